#pragma once

// The volts-and-amps reading of the meter: the ten functions it measures per
// phase, the selection of what to measure, the one ":MEAS" query that reads
// every selected function, and the grid the reply fills.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace VI {

constexpr int FunctionCount = 10;
constexpr int PhaseCount = 3;

// In grid-row order (grid row = function + 1), which is also the order of a
// template's data lines and of the values in the query.
enum Function { VrmsLN = 0, VrmsLL, Irms, Ipeak, Icrest, KW, KVA, PF, Frequency, Degrees };

// 10 functions by 3 phases: 0 skip, anything else measure (the template
// reader stores 1).
using Selection = std::array<std::array<int, PhaseCount>, FunctionCount>;

inline Selection none() { return Selection{}; }
inline Selection all()
{
    Selection s{};
    for (auto& row : s)
        row.fill(1);
    return s;
}

// "Vrms(L-N)" ... "Degrees".
QString rowLabel(int function);
// The item of a function in the query, without its phase digit ("VOLT",
// "CURR:RMS"); "FREQ" for frequency, "" for degrees (never asked).
QString queryItem(int function);

// The one query for everything selected among the first `form` phases:
// ":MEAS:VOLT1;VOLT2;CURR:RMS1;FREQ?"; frequency once, at its first
// selected phase; degrees never. Empty when nothing is to be asked.
QString measureQuery(const Selection& selection, int form);

// The output form named by a program definition ("...,FORM,3,..."); throws
// KivError when the definition names none.
int formOfDefinition(const QString& definition);

} // namespace VI

// The grid of the volts-and-amps view as data: 11 rows (the header row, then
// one per function) and 4 columns (labels, then phases A to C), of which the
// layout for an output form shows 2 or 4 columns and hides the line-to-line
// row of one phase, or the line-to-neutral row of a split phase. A data file
// read into it makes it as large as the file until the next layout or
// reading.
class VIGrid {
public:
    static constexpr int Rows = 11;
    static constexpr int MaxColumns = 4;

    VIGrid();

    int rows() const { return int(mCells.size()); }
    int columns() const { return mColumns; }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    bool rowHidden(int row) const;
    // The form of the last layout (0 before the first).
    int layoutForm() const { return mLayoutForm; }

    // Lays the grid out for a form (1, 2 or 3; another form keeps 4 columns
    // without phase headers). The values are blanked only when the form
    // differs from the last layout's.
    void layout(int form);
    // Takes the rows of a data file: as many rows as the file, as many
    // columns as its longest row, none hidden.
    void importRows(const QVector<QStringList>& rows);
    // Blanks every value cell (rows and columns from 1 on).
    void blankValues();

    // Fills the value cells from a reply to measureQuery, field by field in
    // query order: unselected cells become blank, degrees come from the
    // "PHASn" keys of the program definition ("0" when missing), frequency
    // shows in every phase column, and values of phases the layout has no
    // column for are read and not shown. A short reply leaves blanks. A grid
    // that a file made larger or smaller takes its layout again first.
    void fill(const VI::Selection& selection, int form, const QString& reply, const QString& programDefinition);

    // The export header of the grid's data.
    QString tag;

private:
    // Back to the layout's 11 rows and 4 columns; false when it had them.
    bool restoreSize();

    // Rows of at least MaxColumns cells.
    std::vector<std::vector<QString>> mCells;
    std::vector<bool> mHidden;
    int mColumns = MaxColumns;
    int mLayoutForm = 0;
};
