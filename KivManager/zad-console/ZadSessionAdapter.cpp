/*
 * Answers the ZAD steps' questions about the connected controller from the live engine, and keeps
 * the kFactors page as a grid of strings. Identity and setup values are passed straight through,
 * so nothing about the controller is stored here except the output form. The grid is a copy of the
 * cache table: ReadKFactors fills it, setCellText changes the copy, and SaveKFactor writes one
 * cell back to the database. Edits that were not saved are lost at the next ReadKFactors.
 */
#include "ZadSessionAdapter.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "SettingsLoad.h"

namespace {
const QString kKiv = QStringLiteral("KIV");
}

ControllerEngine& ZadSessionAdapter::engine() const
{
    // The getter is tested before it is called because calling an empty std::function throws an
    // exception of its own; an unset getter and a null engine both end in the same KivError.
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    if (!e)
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Not Connected"));
    return *e;
}

QString ZadSessionAdapter::mIdn() const { return engine().identity().mIdn; }
QString ZadSessionAdapter::mModel() const { return engine().identity().mModel; }
QString ZadSessionAdapter::mSerialNum() const { return engine().identity().mSerialNum; }
QString ZadSessionAdapter::mSupportedForms() const { return engine().identity().mSupportedForms; }
float ZadSessionAdapter::mFirmwareRev() const { return engine().identity().mFirmwareRev; }
bool ZadSessionAdapter::mHasProgZo() const { return engine().identity().mHasProgZo; }
bool ZadSessionAdapter::mHasPHAS1() const { return engine().identity().mHasPHAS1; }
bool ZadSessionAdapter::mHasCurrProt() const { return engine().identity().mHasCurrProt; }
QString ZadSessionAdapter::numText(int index) const { return engine().setup().text(index); }
QString ZadSessionAdapter::cboText(int index) const { return engine().setup().currentText(index); }

QRgb ZadSessionAdapter::lblColor(int index) const
{
    const ControllerIdentity& id = engine().identity();
    // The rules are worked out again at each call from the current query flags. Five indexes can
    // turn red; any other index gives black.
    const QueryFlagFields f = QueryFlagRules(id.mQueryFlags, id.mHasProgZo, engine().session().editable, id.mModel);
    bool red = false;
    switch (index) {
    case 22: red = f.redVoltLimits; break;
    case 29: red = f.redRange; break;
    case 31: red = f.redAmpsVolts; break;
    case 32: red = f.redCtLocation; break;
    case 33: red = f.redAmplifiers; break;
    default: break;
    }
    return red ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
}

void ZadSessionAdapter::setCellText(int row, int column, const QString& text)
{
    // Row 0 holds the field names and column 0 the first field of each record, so editable cells
    // start at (1, 1).
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.at(row).size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    mCells[row][column] = text;
}

void ZadSessionAdapter::selectTab() { ReadKFactors(false); }

void ZadSessionAdapter::cmdRefresh()
{
    // The grid does not follow changes in the table by itself, so it is read again once the
    // exchange is done.
    UpdatekFactors(false);
    ReadKFactors(true);
}

// The first cell of the row and the heading of the column tell the free function which record and
// field to write. The leading :: is needed, since the plain name would find this method instead.
void ZadSessionAdapter::SaveKFactor(int row, int column)
{
    if (row < 1 || row >= mCells.size() || column < 1 || column >= mCells.first().size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(column));
    ::SaveKFactor(engine().database(), mCells.at(row).value(0), mCells.first().at(column), mCells.at(row).value(column));
}

void ZadSessionAdapter::UpdatekFactors(bool send)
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

void ZadSessionAdapter::ReadKFactors(bool query)
{
    ControllerEngine& e = engine();
    // Without a query or a connection the form from the last successful question stays in use,
    // starting from 3.
    if (query && e.connected() && e.reader())
        mForm = e.reader()->GetForm();
    const CalTable t = ReadCalTable(e.database(), QStringLiteral("kFactors"));
    const QChar sign = KivText::localeDecimalSign().at(0);
    mCells.clear();
    mCells << t.fields;
    for (const QStringList& row : t.rows) {
        // value() gives an empty string for a field the record lacks, so a short record still
        // fills the width of the headings.
        QStringList shown{row.value(0)};
        for (int c = 1; c < t.fields.size(); ++c) {
            // The cache stores numbers with a point: where the user's decimal sign is a comma,
            // 1.0025 is shown as 1,0025. Text that does not parse as a number is shown as stored.
            const auto v = KivText::parseInvariant(row.value(c));
            shown << (v ? KivText::generalText(*v, 15, sign) : row.value(c));
        }
        mCells << shown;
    }
}

void ZadSessionAdapter::cmdExecute() { engine().SetExecute(true); }
