#pragma once

// The floating text box of the panel grids: laid over one cell, it edits
// that cell's text in place. The edit ends with Enter, with Tab or when the
// box loses the focus (the opener's commit then gets the text) or with
// Escape (nothing is committed). It also plugs into the grid's keyboard:
// typing or F2 on a cell opens it there.

#include <QLineEdit>
#include <QPointer>
#include <functional>

class QAbstractItemView;
#include <QTableWidget>

class CellTextEditor : public QLineEdit {
    Q_OBJECT
public:
    using Commit = std::function<void(const QString& text)>;
    explicit CellTextEditor(QWidget* parent = nullptr);

    // Opens over cell (row, column) of `grid`, aligned as given. The box
    // starts with `first` when it is not empty (a typed character), else
    // with the cell's text; `commit` gets the text when the edit ends.
    void open(QTableWidget* grid, int row, int column, Qt::Alignment alignment, const QString& first, Commit commit);
    // Ends an open edit and commits it (a command that reads the values
    // first ends every edit).
    void commitPending();
    // Ends an open edit without committing it.
    void cancel();
    bool isOpen() const { return mOpen; }
    QTableWidget* grid() const { return mGrid; }
    int row() const { return mRow; }
    int column() const { return mColumn; }

    // Gives `grid` the keys of the editor: typing or F2 on a cell for which
    // `opens` says yes calls it with the typed character (empty for F2).
    static void installKeys(QTableWidget* grid, CellTextEditor* editor,
                            std::function<bool(int row, int column, const QString& first)> opens);

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<QTableWidget> mGrid;
    int mRow = -1;
    int mColumn = -1;
    bool mOpen = false;
    QString mSaved;
    Commit mCommit;
};
