#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>

class PhaseGrid;

// A phase grid as an item model: texts, gray cells, right alignment and the
// link pictures drawn from the grid's link states.
class PhaseGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PhaseGridModel(PhaseGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    PhaseGrid& grid() { return mGrid; }
    // Every cell gray (a window that edits nothing).
    void setAllGray(bool gray);
    bool allGray() const { return mAllGray; }
    // Tells the views that the grid changed.
    void refresh();

    // The four link pictures (18 x 16 pixels): "BOX_OFF", "BOX_ON",
    // "UNLINK", "LINK".
    static QPixmap linkPicture(const QString& key);

private:
    PhaseGrid& mGrid;
    bool mAllGray = false;
};

// The view of a phase grid: no header sections of its own (row 0 and
// column 0 are the grid's), rows hidden as the grid says. A left press
// reports its cell and its distance from the grid's left edge in twips.
class PhaseGridView : public QTableView {
    Q_OBJECT
public:
    PhaseGridView(PhaseGrid& grid, QWidget* parent = nullptr);

    PhaseGridModel* gridModel() const { return mModel; }
    PhaseGrid& grid() const;
    // Re-reads the grid (texts, pictures, hidden rows).
    void refresh();
    // Fits the view to its visible rows and columns (60 and 75 twips of
    // margin).
    void autoSize();
    // The left edge of a column, in twips from the grid's left edge.
    double columnLeftTwips(int col) const;

signals:
    // row -1 when the press was below the rows.
    void mouseDown(int row, int col, double xTwips);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The width of a cell's text in the view's font (bold for row 0); the
    // widths measured so far are kept until the font changes.
    int textWidth(const QString& text, bool bold);

    PhaseGridModel* mModel;
    QHash<QString, int> mWidths[2];
};
