/*
 * Turns the calibration tables into three grids of cells and takes edits back through them. An
 * edit is checked against the grid and the value limits, put into its cell, handed to
 * CalibrationExchanges, and followed by a fresh read of the table, so the cells end up with the
 * file's texts and not the typed one. Grids 1 and 2 come from the same ProgZo record and are
 * always rebuilt together. Row numbers count from the heading row 0, while the stored rows start
 * at index 0, hence the `row - 1` throughout.
 */
#include "CalibrationRows.h"

#include "CalTables.h"
#include "ControllerEngine.h"
#include "Database.h"
#include "KivError.h"
#include "ProgZoLimits.h"
#include "QueryFlags.h"
#include "SettingsDatabase.h"
#include "ValueCheck.h"

namespace {
const QString kUpdate = QStringLiteral("UpdateTableField");

// A calibration table of the settings file; nothing when the file is not
// open or has no such table.
std::optional<CalTable> readTable(Database& db, const QString& name)
{
    // A table that fails to read counts as absent; callers get no error, only an empty result.
    try {
        if (db.isOpen())
            return ReadCalTable(db, name);
    } catch (const KivError&) {
    }
    return std::nullopt;
}
} // namespace

bool CalibrationRows::ReadKFactors(int form)
{
    // Read before the grid is reset, so a failure leaves the previous rows and text in place.
    const std::optional<CalTable> read = readTable(mEngine.database(), QStringLiteral("kFactors"));
    if (!read)
        return false;
    const CalTable& t = *read;
    const bool live = mEngine.session().mode == 2;
    const bool editable = mEngine.session().editable;
    Grid& g = mGrids[0];
    g = Grid{};
    g.headings = t.fields;
    for (int k = 0; k < t.rows.size(); ++k) {
        QList<Cell> row;
        for (int i = 0; i < t.fields.size(); ++i) {
            Cell c{t.rows[k].value(i)};
            // KFactorUnused takes the record index, so k is passed as it is although the record is
            // shown as row k + 1.
            c.gray = live && KFactorUnused(mEngine.identity().mModel, form, k, i);
            // Names and factors of another form are not edited.
            c.editable = i > 0 && editable && !c.gray;
            row << c;
        }
        g.rows << row;
    }
    mKFactorsText = KFactorsText(t);
    return true;
}

bool CalibrationRows::ReadProgZoCal()
{
    // Unlike the factors, the old rows are dropped before the read, so a file without the table
    // leaves both grids empty, headings included.
    mGrids[1] = Grid{};
    mGrids[2] = Grid{};
    mDirectText.clear();
    mXfmrText.clear();
    mProgZoPresent = mProgZoHasRow = false;
    const std::optional<CalTable> read = readTable(mEngine.database(), QStringLiteral("ProgZo"));
    if (!read)
        return false;
    const CalTable& t = *read;
    mProgZoPresent = true;
    mProgZoHasRow = !t.rows.isEmpty();
    QStringList values = mProgZoHasRow ? t.rows.first() : QStringList();
    // Padded to one text per field, because the number of values also decides how many transformer
    // rows are built below; a table without a row still shows its empty cells.
    while (values.size() < t.fields.size())
        values << QString();
    const bool editable = mEngine.session().editable;

    Grid& direct = mGrids[1];
    direct.headings = QStringList{QStringLiteral("Form"), QStringLiteral("Impedance")};
    // The first three fields of the record, 0 to 2, are the direct impedances of forms 1 to 3.
    for (int n = 1; n <= 3; ++n)
        direct.rows << QList<Cell>{Cell{QString::number(n)}, Cell{values.value(n - 1), false, editable}};

    // Ratios that could not be queried are defaults: gray under a red heading.
    Grid& xfmr = mGrids[2];
    const bool defaults = (mEngine.identity().mQueryFlags & QueryFlag::XfmrRatios) != 0;
    xfmr.headings = QStringList{QStringLiteral("Xfmr Ratio"), QStringLiteral("Impedance")};
    xfmr.redHeading = defaults;
    const int rows = ProgZoXfmrRows(int(values.size()));
    // The pairs follow the three direct fields: row 1 takes fields 3 and 4, row 3 takes fields 7
    // and 8. The loop stops below `rows`, as row 0 is the heading.
    for (int r = 1; r < rows; ++r) {
        // Only the ratio is locked when it is a default; the impedance beside it stays editable.
        const bool gray = defaults && r <= 3;
        xfmr.rows << QList<Cell>{Cell{values.value(2 * r + 1), gray, editable && !gray},
                                 Cell{values.value(2 * r + 2), false, editable}};
    }
    mDirectText = ProgZoDirectText(values);
    mXfmrText = ProgZoXfmrText(values);
    return true;
}

const CalibrationRows::Grid& CalibrationRows::grid(int index) const
{
    static const Grid none;
    // An index outside 0 to 2 gives this empty grid, so callers can look at its sizes without
    // testing the index first. It is static because a reference to it is returned.
    return index >= 0 && index < 3 ? mGrids[index] : none;
}

QString CalibrationRows::text(int index, int row, int col) const
{
    const Grid& g = grid(index);
    if (row == 0)
        return g.headings.value(col);
    return row <= g.rows.size() && col >= 0 && col < g.rows[row - 1].size() ? g.rows[row - 1][col].text : QString();
}

CalibrationRows::Cell* CalibrationRows::cell(int index, int row, int col)
{
    if (!hasValueCell(index, row, col))
        return nullptr;
    QList<Cell>& r = mGrids[index].rows[row - 1];
    return col < r.size() ? &r[col] : nullptr;
}

bool CalibrationRows::hasValueCell(int index, int row, int col) const
{
    // Goes by position alone; whether the cell is gray or editable is not asked here.
    const Grid& g = grid(index);
    if (index < 0 || index > 2 || row < 1 || row > g.rows.size() || col < 0 || col >= g.headings.size())
        return false;
    // The factors' names and the form numbers are no values.
    return index == 0 ? col >= 1 : index == 1 ? col == 1 : col == 0 || col == 1;
}

std::optional<QString> CalibrationRows::problem(int index, int row, int col, const QString& value) const
{
    // `field` names the cell in the message, `key` picks the limits. Direct and transformer
    // impedances share one key. The cell must exist, which refusal() makes sure of before it calls
    // this.
    QString field, key;
    if (index == 0) {
        field = QStringLiteral("kFactor \"%1\" %2").arg(text(0, row, 0), text(0, 0, col));
        key = QStringLiteral("kFactor");
    } else if (index == 1) {
        field = QStringLiteral("Direct Form %1").arg(row);
        key = QStringLiteral("ProgZo Impedance");
    } else {
        field = col == 0 ? QStringLiteral("Xfmr Ratio %1").arg(row) : QStringLiteral("Xfmr %1").arg(row);
        key = col == 0 ? QStringLiteral("ProgZo Ratio") : QStringLiteral("ProgZo Impedance");
    }
    const auto number = CellNumberText(value);
    if (!number)
        return QStringLiteral("%1: \"%2\" is not a number.").arg(field, value.trimmed().left(40));
    // The limits are checked on the converted number, so "1,5" under a "," locale is weighed as
    // "1.5".
    return ValueCheck(SettingsDb::ValueLimitsOf(mEngine.database())).problem(field, key, *number);
}

std::optional<QString> CalibrationRows::refusal(int index, int row, int col, const QString& value) const
{
    if (!hasValueCell(index, row, col))
        return QStringLiteral("Grid %1 has no cell (%2, %3) to change.").arg(index).arg(row).arg(col);
    return problem(index, row, col, value);
}

void CalibrationRows::SaveKFactor(int row, int col)
{
    if (!hasValueCell(0, row, col))
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(col));
    ::SaveKFactor(mEngine.database(), text(0, row, 0), text(0, 0, col), text(0, row, col));
}

void CalibrationRows::UpdateTableField(int index, int row, int col, const QString& value, int form, SessionLink* link,
                                       const CalibrationExchanges::Reads& reads)
{
    // Must stay ahead of everything else: past it the cell exists and the value is within limits,
    // so the pointer from cell() can be used without a test.
    if (const auto refused = refusal(index, row, col, value))
        throw KivError(KivErr::BadData, kUpdate, *refused);
    // Written before the exchange because a transformer row is sent as a pair read from the grid:
    // a new ratio goes out with the impedance shown beside it, and the other way round.
    cell(index, row, col)->text = value;
    // The rows show what the file holds afterwards, whatever happened.
    struct Reread {
        CalibrationRows& rows;
        int index, form;
        // A destructor, so it runs on a normal return and also while an exception from the
        // exchange passes through. For that, `reread` has to be declared before the exchange
        // starts.
        ~Reread()
        {
            if (index == 0)
                rows.ReadKFactors(form);
            else
                rows.ReadProgZoCal();
        }
    } reread{*this, index, form};
    CalibrationExchanges calibration(mEngine, link);
    // The factor is addressed by the texts of its name cell and column heading. For the other
    // grids the row number itself is the form or the transformer row.
    if (index == 0)
        calibration.SetKFactor(text(0, row, 0), text(0, 0, col), value, form, reads);
    else if (index == 1)
        calibration.SetProgZoDirect(row, value, reads);
    else
        calibration.SetProgZoXfmr(row, text(2, row, 0), text(2, row, 1), reads);
}
