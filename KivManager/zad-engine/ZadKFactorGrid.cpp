#include "ZadKFactorGrid.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionReads.h"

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
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.at(row).size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    mCells[row][column] = text;
}

void ZadKFactorGrid::selectTab() { ReadKFactors(false); }

void ZadKFactorGrid::cmdRefresh()
{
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
    if (query && e.connected() && e.reader())
        mForm = e.reader()->GetForm();
    const CalTable t = ReadCalTable(e.database(), QStringLiteral("kFactors"));
    const QChar sign = KivText::localeDecimalSign().at(0);
    mCells.clear();
    mCells << t.fields;
    for (const QStringList& row : t.rows) {
        QStringList shown{row.value(0)};
        for (int c = 1; c < t.fields.size(); ++c) {
            const auto v = KivText::parseInvariant(row.value(c));
            shown << (v ? KivText::generalText(*v, 15, sign) : row.value(c));
        }
        mCells << shown;
    }
}

void ZadKFactorGrid::cmdExecute() { engine().SetExecute(true); }
