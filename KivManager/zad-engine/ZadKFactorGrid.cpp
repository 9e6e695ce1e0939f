/*
 * Holds the kFactors table as a grid of texts, with the field names in row 0 and each record's
 * first field in column 0. ReadKFactors rebuilds the grid from the cache database; setCellText
 * changes only the grid, and SaveKFactor then writes a single cell back. UpdatekFactors runs the
 * exchange with the controller but leaves the grid as it was, so a ReadKFactors has to follow
 * before the result shows.
 */
#include "ZadKFactorGrid.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "ZadKFactor.h"

#include <cmath>
#include <limits>

namespace {
const QString kKiv = QStringLiteral("KIV");
}

ControllerEngine& ZadKFactorGrid::engine() const
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    if (!e)
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Not Connected"));
    return *e;
}

void ZadKFactorGrid::setCellText(int row, int column, const QString& text)
{
    // Row 0 and column 0 are refused, since SaveKFactor uses their texts to find the record and
    // field to write.
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.at(row).size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    mCells[row][column] = text;
}

void ZadKFactorGrid::selectTab() { ReadKFactors(false); }

void ZadKFactorGrid::cmdRefresh()
{
    // The exchange comes first because the grid is filled from the database, not from the
    // controller.
    UpdatekFactors(false);
    ReadKFactors(true);
}

void ZadKFactorGrid::SaveKFactor(int row, int column)
{
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.first().size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    ::SaveKFactor(engine().database(), mCells.at(row).value(0), mCells.first().at(column), mCells.at(row).value(column));
}

void ZadKFactorGrid::UpdatekFactors(bool send)
{
    ControllerEngine& e = engine();
    SessionReader* reader = e.reader();
    if (!reader || !e.connected())
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Not Connected"));
    CalibrationExchanges::Reads reads;
    reads.form = [reader] { return reader->GetForm(); };
    reads.kFactors = [reader] { reader->SaveKFactors(); };
    CalibrationExchanges(e, reader->kiv()).UpdatekFactors(send, mForm, reads);
}

void ZadKFactorGrid::ReadKFactors(bool query)
{
    ControllerEngine& e = engine();
    // Without a query or a connection the last known form stays, 3 at the start.
    if (query && e.connected() && e.reader())
        mForm = e.reader()->GetForm();
    // Read before the grid is cleared, so a throw here leaves the old contents standing.
    const CalTable t = ReadCalTable(e.database(), QStringLiteral("kFactors"));
    mCells.clear();
    mCells << t.fields;
    // A factor is shown as a calibration writes it: the single-precision
    // value in the user's locale ("1,028571" for a stored
    // "1.02857148647308" under a "," locale); text that is no number as it
    // is stored ("NaN").
    for (const QStringList& row : t.rows) {
        QStringList shown{row.value(0)};
        for (int c = 1; c < t.fields.size(); ++c) {
            const auto v = KivText::parseInvariant(row.value(c));
            // The range is tested before the cast to float: 1e39 does not fit a single and is
            // shown as stored.
            const bool single = v && std::isfinite(*v) && std::abs(*v) <= double(std::numeric_limits<float>::max());
            shown << (single ? KFactorText(float(*v)) : row.value(c));
        }
        mCells << shown;
    }
}

void ZadKFactorGrid::cmdExecute() { engine().SetExecute(true); }
