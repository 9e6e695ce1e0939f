/*
 * Holds the table's cells and its row and column geometry, and reports edits to attached views.
 * Setters write the cell, drop the cached number the edit makes stale and go through changed(),
 * which emits dataChanged or, while redraw is off, only notes that a reset is due. setRedraw(true)
 * then sends that one reset. Cell and geometry access outside the grid throws std::out_of_range,
 * while data() answers views with an empty variant.
 */
#include "SeqGrid.h"

#include "SeqNumbers.h"

#include <QColor>
#include <stdexcept>

SeqGrid::SeqGrid(int rows, int cols, QObject* parent)
    : QAbstractTableModel(parent), mCols(cols), mColWidths(cols, 1000), mColHidden(cols, false)
{
    setRows(rows);
}

void SeqGrid::setRows(int rows)
{
    if (rows < 0)
        throw std::out_of_range("SeqGrid: negative row count");
    if (rows == this->rows())
        return;
    if (mRedraw)
        beginResetModel();
    // Each added row is copied from this one, so it has a cell for every column, as cell() relies
    // on. Rows that remain keep their contents.
    Row empty;
    empty.cells.resize(mCols);
    mRows.resize(rows, empty);
    if (mRedraw)
        endResetModel();
    else
        mPendingReset = true;
}

void SeqGrid::outOfRange()
{
    throw std::out_of_range("SeqGrid: cell out of range");
}

void SeqGrid::changed(int row, int col)
{
    if (mRedraw) {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    } else {
        mPendingReset = true;
    }
}

QString SeqGrid::text(int row, int col) const { return cell(row, col).text; }
QVariant SeqGrid::value(int row, int col) const { return cell(row, col).value; }
QString SeqGrid::picture(int row, int col) const { return cell(row, col).picture; }
int SeqGrid::foreColor(int row, int col) const { return cell(row, col).color; }

void SeqGrid::parseText(const Cell& c)
{
    c.textNumber = SeqNum::parse(c.text);
    // The flag is set even when the text is no number, so a failed reading is also kept and not
    // repeated.
    c.parsed |= Cell::TextParsed;
}

void SeqGrid::parseValue(const Cell& c)
{
    c.valueNumber = SeqNum::parse(c.value);
    c.parsed |= Cell::ValueParsed;
}

void SeqGrid::setText(int row, int col, const QString& text)
{
    Cell& c = cellRef(row, col);
    c.text = text;
    // Only the text's flag is cleared; the number read from the kept value still holds.
    c.parsed &= ~Cell::TextParsed;
    changed(row, col);
}

void SeqGrid::setValue(int row, int col, const QVariant& value)
{
    Cell& c = cellRef(row, col);
    c.value = value;
    c.parsed &= ~Cell::ValueParsed;
    changed(row, col);
}

void SeqGrid::setPicture(int row, int col, const QString& key)
{
    cellRef(row, col).picture = key;
    changed(row, col);
}

void SeqGrid::setForeColor(int row, int col, int color)
{
    Cell& c = cellRef(row, col);
    if (c.color == color)
        return;
    c.color = color;
    changed(row, col);
}

void SeqGrid::clearRow(int row)
{
    // A fresh Cell also clears both parsed flags. Views get one signal for the row instead of one
    // per cell.
    for (int c = 0; c < mCols; ++c)
        cellRef(row, c) = Cell{};
    if (mRedraw)
        emit dataChanged(index(row, 0), index(row, mCols - 1));
    else
        mPendingReset = true;
}

int SeqGrid::rowHeight(int row) const
{
    // Called for its bounds check alone: it throws for a bad row before mRows is indexed.
    cell(row, 0);
    return mRows[row].height;
}

void SeqGrid::setRowHeight(int row, int twips)
{
    cell(row, 0);
    if (mRows[row].height == twips)
        return;
    mRows[row].height = twips;
    // Geometry changes are announced even while redraw is off, unlike cell changes.
    emit geometryChanged();
}

bool SeqGrid::rowHidden(int row) const
{
    cell(row, 0);
    return mRows[row].hidden;
}

void SeqGrid::setRowHidden(int row, bool hidden)
{
    cell(row, 0);
    if (mRows[row].hidden == hidden)
        return;
    mRows[row].hidden = hidden;
    emit geometryChanged();
}

int SeqGrid::colWidth(int col) const
{
    if (col < 0 || col >= mCols)
        throw std::out_of_range("SeqGrid: column out of range");
    return mColWidths[col];
}

void SeqGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= mCols)
        throw std::out_of_range("SeqGrid: column out of range");
    if (mColWidths[col] == twips)
        return;
    mColWidths[col] = twips;
    emit geometryChanged();
}

bool SeqGrid::colHidden(int col) const
{
    if (col < 0 || col >= mCols)
        throw std::out_of_range("SeqGrid: column out of range");
    return mColHidden[col];
}

void SeqGrid::setColHidden(int col, bool hidden)
{
    if (col < 0 || col >= mCols)
        throw std::out_of_range("SeqGrid: column out of range");
    if (mColHidden[col] == hidden)
        return;
    mColHidden[col] = hidden;
    emit geometryChanged();
}

void SeqGrid::setRedraw(bool on)
{
    // The switch does not nest: a single call with true ends the pause, however many calls with
    // false came before.
    if (on == mRedraw)
        return;
    mRedraw = on;
    if (on && mPendingReset) {
        // The flag is cleared before the reset goes out, so edits made in answer to it are
        // signalled normally. The data has already changed, and the empty reset just makes views
        // read it again.
        mPendingReset = false;
        beginResetModel();
        endResetModel();
    }
}

int SeqGrid::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int SeqGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mCols;
}

QVariant SeqGrid::data(const QModelIndex& index, int role) const
{
    // While redraw is off, setRows() can shrink the grid without telling the views, so an older
    // index may lie past the end.
    if (!index.isValid() || index.row() >= rows() || index.column() >= mCols)
        return {};
    const Cell& c = mRows[index.row()].cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::UserRole:
        return c.value;
    case Qt::DecorationRole:
        return c.picture.isEmpty() ? QVariant() : QVariant(c.picture);
    case Qt::ForegroundRole:
        // The lowest byte is red: 255 gives (255, 0, 0), and 0x808080 gives 128 for all three.
        return QColor(c.color & 0xFF, (c.color >> 8) & 0xFF, (c.color >> 16) & 0xFF);
    default:
        return {};
    }
}
