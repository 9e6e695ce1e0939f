/*
 * Presents the kFactors cache table as a grid of texts and passes edits and exchanges on to the
 * session's controller engine. ReadKFactors rebuilds the grid from the cache, with the field names
 * in row 0 and the record names in column 0. Edits reach the cache through SaveKFactor, and
 * UpdatekFactors works on the form that ReadKFactors last learned.
 */
#include "ZadEngineKFactorPage.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "ZadKFactor.h"

#include <cmath>

ControllerEngine& ZadEngineKFactorPage::engine() const
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    if (!e)
        throw KivError(KivErr::BadData, QStringLiteral("KIV"), QStringLiteral("KIV Not Connected"));
    return *e;
}

void ZadEngineKFactorPage::setCellText(int row, int column, const QString& text)
{
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.at(row).size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    // Changes only the shown text: until SaveKFactor stores it, the next ReadKFactors discards the
    // edit.
    mCells[row][column] = text;
}

void ZadEngineKFactorPage::selectTab() { ReadKFactors(false); }

void ZadEngineKFactorPage::cmdRefresh()
{
    UpdatekFactors(false);
    ReadKFactors(true);
}

void ZadEngineKFactorPage::SaveKFactor(int row, int column)
{
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.first().size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    ::SaveKFactor(engine().database(), mCells.at(row).value(0), mCells.first().at(column), mCells.at(row).value(column));
}

void ZadEngineKFactorPage::UpdatekFactors(bool send)
{
    ControllerEngine& e = engine();
    SessionReader* reader = e.reader();
    if (!reader || !e.connected())
        throw KivError(KivErr::BadData, QStringLiteral("KIV"), QStringLiteral("KIV Not Connected"));
    CalibrationExchanges::Reads reads;
    // These callbacks hold a plain reader pointer, so they must not outlive this call.
    reads.form = [reader] { return reader->GetForm(); };
    reads.kFactors = [reader] { reader->SaveKFactors(); };
    // The form is not queried here: after switching forms, call ReadKFactors(true) first, as the
    // factory reset does.
    CalibrationExchanges(e, reader->kiv()).UpdatekFactors(send, mForm, reads);
}

void ZadEngineKFactorPage::ReadKFactors(bool query)
{
    ControllerEngine& e = engine();
    if (query && e.connected() && e.reader())
        mForm = e.reader()->GetForm();
    const CalTable t = ReadCalTable(e.database(), QStringLiteral("kFactors"));
    // Cleared only after the table is read, so a read that throws leaves the old cells.
    mCells.clear();
    mCells << t.fields;
    for (const QStringList& row : t.rows) {
        QStringList shown{row.value(0)};
        for (int c = 1; c < t.fields.size(); ++c) {
            // A stored text that is no Single is shown as it stands.
            const auto v = KivText::parseInvariant(row.value(c));
            // Finiteness is tested after narrowing: 1e39 exceeds a Single's range, so its stored
            // text is shown.
            shown << (v && std::isfinite(float(*v)) ? KFactorText(float(*v)) : row.value(c));
        }
        mCells << shown;
    }
}

void ZadEngineKFactorPage::cmdExecute() { engine().SetExecute(true); }
