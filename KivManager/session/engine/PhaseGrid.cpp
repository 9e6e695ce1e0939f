/*
 * Keeps the cells of one phase grid in fixed arrays of four rows by four columns and works out
 * their link states. Cell accessors go through check() before indexing, so a bad subscript throws
 * and changes nothing. Box states, heading state and column mark have to agree: linkColumn and
 * tableLinkClick update them together, while setLinkPicture writes a single cell and leaves the
 * heading and mark alone.
 */
#include "PhaseGrid.h"

#include "KivError.h"
#include "NumberText.h"

PhaseGrid::PhaseGrid(int index, int columns) : mIndex(index), mColumns(columns) {}

void PhaseGrid::check(int row, int col) const
{
    // Columns are held to the array width of 4, not to mColumns.
    if (row < 0 || row >= kRows || col < 0 || col >= 4)
        throw KivError(9, QStringLiteral("PhaseGrid"), QStringLiteral("Subscript out of range"));
}

QString PhaseGrid::text(int row, int col) const
{
    check(row, col);
    return mText[size_t(row)][size_t(col)];
}

void PhaseGrid::setText(int row, int col, const QString& text)
{
    check(row, col);
    mText[size_t(row)][size_t(col)] = text;
}

bool PhaseGrid::gray(int row, int col) const
{
    check(row, col);
    return mGray[size_t(row)][size_t(col)];
}

void PhaseGrid::setGray(int row, int col, bool gray)
{
    check(row, col);
    mGray[size_t(row)][size_t(col)] = gray;
}

bool PhaseGrid::rowHidden(int row) const
{
    check(row, 0);
    return mHidden[size_t(row)];
}

void PhaseGrid::setRowHidden(int row, bool hidden)
{
    check(row, 0);
    mHidden[size_t(row)] = hidden;
}

int PhaseGrid::checkBoxState(int row, int col) const
{
    check(row, col);
    return mState[size_t(row)][size_t(col)];
}

int PhaseGrid::columnMark(int col) const
{
    check(0, col);
    return mMark[size_t(col)];
}

void PhaseGrid::setLinkPicture(int state, int row, int col)
{
    check(row, col);
    mState[size_t(row)][size_t(col)] = short(state);
}

void PhaseGrid::linkColumn(int col, bool link)
{
    check(0, col);
    mMark[size_t(col)] = link ? 1 : 0;
    mState[0][size_t(col)] = link ? ColumnLinked : ColumnUnlinked;
    for (int row = 1; row <= lastRow(); ++row)
        setLinkPicture(gray(row, col) ? NoBox : (link ? BoxOn : BoxOff), row, col);
}

bool PhaseGrid::tableLinkClick(int row, int col)
{
    check(row, col);
    if (row == 0) {
        // Only a heading in state 4 links the column; one in state 3, or still 0, unlinks it.
        linkColumn(col, mState[0][size_t(col)] == ColumnUnlinked);
        return true;
    }
    short& s = mState[size_t(row)][size_t(col)];
    if (s == BoxOff)
        s = BoxOn;
    else if (s == BoxOn)
        s = BoxOff;
    // Cells without a box do not count against the link: with rows 1 to 3 at 2, 1 and 0, a click
    // on row 2 gives 2, 2 and 0, so the mark becomes 1 and the heading 3.
    bool linked = true;
    for (int r = 1; r <= lastRow(); ++r)
        if (mState[size_t(r)][size_t(col)] == BoxOff)
            linked = false;
    mMark[size_t(col)] = linked ? 1 : 0;
    mState[0][size_t(col)] = linked ? ColumnLinked : ColumnUnlinked;
    return true;
}

bool PhaseGrid::linkColumnAt(int col) const
{
    return col == 1 || col == 2 || (col == 3 && mIndex == 3 && mColumns > 3);
}

bool PhaseGrid::inLinkStrip(double dxTwips)
{
    const double dx = KivText::roundHalfEven(dxTwips);
    return dx >= 0 && dx <= 300;
}

void PhaseGrid::clear()
{
    *this = PhaseGrid(mIndex, mColumns);
}
