/*
 * Builds the single query for the selected volts-and-amps functions and spreads its reply over a
 * grid. measureQuery() and VIGrid::fill() walk functions and phases in the same order, and that
 * order is all that ties a reply field to its cell, so a change to one loop needs the same change
 * in the other. The grid keeps full-width rows in storage, while layout() decides how many columns
 * count and which rows are hidden. A data file can replace the whole grid until layout() or fill()
 * restores its size.
 */
#include "VoltsAmps.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <algorithm>

namespace VI {

namespace {
struct FunctionInfo {
    const char* label;
    const char* item;
};
// Indexed by the Function enum, so the entries must stay in its order. Degrees has no item because
// it comes from the program definition.
constexpr FunctionInfo kFunctions[FunctionCount] = {
    {"Vrms(L-N)", "VOLT"},         {"Vrms(L-L)", "VLL"}, {"Irms", "CURR:RMS"}, {"Ipeak", "CURR:PEAK"},
    {"Icrest", "CURR:CREST"},      {"KW", "POW"},        {"KVA", "KVA"},       {"PF", "PF"},
    {"Frequency", "FREQ"},         {"Degrees", ""},
};
} // namespace

QString rowLabel(int function)
{
    return function >= 0 && function < FunctionCount ? QString::fromLatin1(kFunctions[function].label) : QString();
}

QString queryItem(int function)
{
    return function >= 0 && function < FunctionCount ? QString::fromLatin1(kFunctions[function].item) : QString();
}

QString measureQuery(const Selection& selection, int form)
{
    const int phases = std::clamp(form, 0, PhaseCount);
    QString body;
    // Stops before Degrees, the last function, which is not part of the query.
    for (int f = 0; f < Degrees; ++f) {
        for (int p = 0; p < phases; ++p) {
            if (!selection[f][p])
                continue;
            // The first item follows ":MEAS" with a colon, later ones with a semicolon. Volts L-N
            // and Irms on two phases give ":MEAS:VOLT1;VOLT2;CURR:RMS1;CURR:RMS2?".
            body += body.isEmpty() ? u':' : u';';
            if (f == Frequency) {
                body += QStringLiteral("FREQ");
                break;
            }
            body += queryItem(f) + QString::number(p + 1);
        }
    }
    return body.isEmpty() ? QString() : QStringLiteral(":MEAS") + body + u'?';
}

int formOfDefinition(const QString& definition)
{
    QString value;
    GetListValue(definition, QStringLiteral("FORM"), value);
    const std::optional<double> n = KivText::parseInvariant(value);
    if (!n)
        throw KivError(KivErr::BadData, QStringLiteral("RefreshVoltsAmps"),
                       QStringLiteral("The controller's program 0 names no output form."));
    // Limited to the 16-bit range before the conversion, so a huge number cannot overflow the int.
    return int(KivText::roundHalfEven(std::clamp(*n, -32768.0, 32767.0)));
}

} // namespace VI

VIGrid::VIGrid()
{
    restoreSize();
    mCells[0][0] = QStringLiteral("Function");
    for (int f = 0; f < VI::FunctionCount; ++f)
        mCells[f + 1][0] = VI::rowLabel(f);
}

QString VIGrid::cell(int row, int column) const
{
    // Columns beyond the current layout read as empty, although setCell can write to them as long
    // as the row has storage there.
    if (row < 0 || row >= rows() || column < 0 || column >= mColumns)
        return QString();
    return mCells[size_t(row)][size_t(column)];
}

void VIGrid::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= rows() || column < 0 || size_t(column) >= mCells[size_t(row)].size())
        return;
    mCells[size_t(row)][size_t(column)] = text;
}

bool VIGrid::rowHidden(int row) const
{
    return row >= 0 && row < rows() && mHidden[size_t(row)];
}

bool VIGrid::restoreSize()
{
    // Reports whether any size differed, so that layout() clears the hidden flags only after a
    // file had changed the grid.
    bool changed = mCells.size() != size_t(Rows);
    mCells.resize(Rows);
    for (std::vector<QString>& r : mCells) {
        changed = changed || r.size() != size_t(MaxColumns);
        r.resize(MaxColumns);
    }
    mHidden.resize(Rows);
    return changed;
}

void VIGrid::layout(int form)
{
    // After a file that was larger or smaller: the layout's rows and columns,
    // every row shown again.
    if (restoreSize())
        mHidden.assign(Rows, false);
    // Written again on every layout, since a file may have put its own text in these cells.
    mCells[0][0] = QStringLiteral("Function");
    for (int f = 0; f < VI::FunctionCount; ++f)
        mCells[f + 1][0] = VI::rowLabel(f);
    mColumns = MaxColumns;
    switch (form) {
    case 3:
        mCells[0][1] = QStringLiteral("Phase A");
        mCells[0][2] = QStringLiteral("Phase B");
        mCells[0][3] = QStringLiteral("Phase C");
        // Row 1 is line-to-neutral and row 2 line-to-line; three phases show both.
        mHidden[1] = mHidden[2] = false;
        break;
    case 2:
        mColumns = 2;
        mCells[0][1] = QStringLiteral("Phase AB");
        mHidden[1] = true;
        mHidden[2] = false;
        break;
    case 1:
        mColumns = 2;
        mCells[0][1] = QStringLiteral("Phase 1");
        mHidden[1] = false;
        mHidden[2] = true;
        break;
    default:
        for (int c = 1; c < MaxColumns; ++c)
            mCells[0][c].clear();
        break;
    }
    // Laying out the same form again keeps the readings; another form would show them under the
    // wrong headers.
    if (form != mLayoutForm) {
        blankValues();
        mLayoutForm = form;
    }
}

void VIGrid::blankValues()
{
    // Goes by storage, not by visible columns, so old values cannot come back when a wider layout
    // follows.
    for (size_t r = 1; r < mCells.size(); ++r)
        for (size_t c = 1; c < mCells[r].size(); ++c)
            mCells[r][c].clear();
}

void VIGrid::fill(const VI::Selection& selection, int form, const QString& reply, const QString& programDefinition)
{
    if (mCells.size() != size_t(Rows) || mColumns > MaxColumns)
        layout(mLayoutForm);
    const int phases = std::clamp(form, 0, VI::PhaseCount);
    // One position runs through the whole reply and moves only when a field is read; an unselected
    // cell takes none.
    int position = 1;
    for (int f = 0; f < VI::FunctionCount; ++f) {
        for (int p = 0; p < phases; ++p) {
            QString value;
            if (selection[f][p]) {
                if (f == VI::Degrees) {
                    GetListValue(programDefinition, QStringLiteral("PHAS") + QString::number(p + 1), value);
                    if (value.isEmpty())
                        value = QStringLiteral("0");
                } else {
                    value = NextSemicolonField(reply, position);
                }
            }
            // The query asks for frequency once, so the first value found fills every phase column
            // and ends the row. Going on would take fields that belong to nothing.
            if (!value.isEmpty() && f == VI::Frequency) {
                for (int c = 1; c < mColumns; ++c)
                    mCells[f + 1][c] = value;
                break;
            }
            // With two columns only phase 0 has a cell. A value for phase 1 has still been read
            // above, which keeps the later fields in step.
            if (p < mColumns - 1)
                mCells[f + 1][p + 1] = value;
        }
    }
}

void VIGrid::importRows(const QVector<QStringList>& rows)
{
    int columns = 1;
    for (const QStringList& r : rows)
        columns = std::max(columns, int(r.size()));
    mColumns = columns;
    // An empty file still leaves one blank row with one visible column.
    const size_t count = std::max<size_t>(1, size_t(rows.size()));
    // Rows are never narrower than MaxColumns, and shorter file rows are padded with blanks.
    mCells.assign(count, std::vector<QString>(size_t(std::max(columns, MaxColumns))));
    for (size_t r = 0; r < size_t(rows.size()); ++r)
        for (size_t c = 0; c < size_t(rows[qsizetype(r)].size()); ++c)
            mCells[r][c] = rows[qsizetype(r)][qsizetype(c)];
    mHidden.assign(count, false);
}
