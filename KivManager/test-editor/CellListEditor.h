#pragma once

// The floating list of the panel grids: laid over one cell, it offers the
// cell's choices with its text chosen. Picking an entry (mouse, or the
// arrow keys and Enter in the open list) commits it; Escape or leaving the
// list commits nothing.

#include <QComboBox>
#include <QPointer>
#include <QTableWidget>
#include <functional>

class CellListEditor : public QComboBox {
    Q_OBJECT
public:
    using Commit = std::function<void(const QString& text)>;
    explicit CellListEditor(QWidget* parent = nullptr);

    // Opens over cell (row, column) of `grid` with `choices`, the cell's
    // text chosen (or none), and drops its list.
    void open(QTableWidget* grid, int row, int column, const QStringList& choices, Commit commit);
    void cancel();
    // What the Delete key does in the open list (nothing unless set; each
    // open forgets it). The list closes first.
    void setErase(std::function<void()> erase) { mErase = std::move(erase); }
    bool isOpen() const { return mOpen; }
    QTableWidget* grid() const { return mGrid; }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void chosen(int index);
    QPointer<QTableWidget> mGrid;
    bool mOpen = false;
    Commit mCommit;
    std::function<void()> mErase;
};
