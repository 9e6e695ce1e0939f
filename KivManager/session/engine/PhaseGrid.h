#pragma once

#include <QString>
#include <array>

// One of the two phase grids of the Programs page: four rows (row 0 the
// headings, rows 1 to 3 the phases) of three or four columns (column 0 the
// phase labels). The grid holds the cell texts, which cells are gray
// (never edited), which rows are hidden, and the link state of its cells:
//   rows 1-3: 0 no link box, 1 not linked ("BOX_OFF"), 2 linked ("BOX_ON");
//   row 0:    3 column linked ("LINK"), 4 column not linked ("UNLINK"),
// with each column's link mark (1 linked as a whole, 0 not).
// Views draw the pictures from these states; nothing else keeps them.
class PhaseGrid {
public:
    static constexpr int kRows = 4;

    enum LinkState : short { NoBox = 0, BoxOff = 1, BoxOn = 2, ColumnLinked = 3, ColumnUnlinked = 4 };

    // index: the grid's number in the window (3 the program, 4 the segment).
    PhaseGrid(int index, int columns);

    int index() const { return mIndex; }
    int columns() const { return mColumns; }

    QString text(int row, int col) const;
    void setText(int row, int col, const QString& text);
    bool gray(int row, int col) const;
    void setGray(int row, int col, bool gray);
    bool rowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    // The last row of the grid (hidden rows count).
    int lastRow() const { return kRows - 1; }

    // The link state of a cell; a row or column outside the grid throws
    // KivError.
    int checkBoxState(int row, int col) const;
    int columnMark(int col) const;

    // A click on the link picture of a cell (row 1-3) or of a heading
    // (row 0); true when it acted (the window then announces the links).
    bool tableLinkClick(int row, int col);
    // Links or unlinks a whole column: gray cells lose their box.
    void linkColumn(int col, bool link);
    // Sets the state (and so the picture) of one cell.
    void setLinkPicture(int state, int row, int col);

    // The columns whose link pictures take clicks: Volts and Waveform, and
    // Degrees in the program grid.
    bool linkColumnAt(int col) const;
    // A press dx twips right of a cell's left edge hits its link picture
    // when dx (rounded, halves to even) lies in 0..300.
    static bool inLinkStrip(double dxTwips);

    // Everything back to empty, link states included.
    void clear();

private:
    void check(int row, int col) const;

    int mIndex;
    int mColumns;
    std::array<std::array<QString, 4>, kRows> mText{};
    std::array<std::array<bool, 4>, kRows> mGray{};
    std::array<bool, kRows> mHidden{};
    std::array<std::array<short, 4>, kRows> mState{};
    std::array<short, 4> mMark{};
};
