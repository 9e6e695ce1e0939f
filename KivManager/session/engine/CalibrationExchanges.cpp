/*
 * Changes one calibration value in the settings file first and then, in a live session, on the
 * controller. The two kinds of value recover differently. A factor's old text is kept and put back
 * when the exchange fails. A ProgZo change stays stored, a refused send is only reported, and the
 * read-back then brings in the controller's values. The link is asked for only when something must
 * go out, so edits without a live session work with a null link.
 */
#include "CalibrationExchanges.h"

#include "CalTables.h"
#include "ControllerEngine.h"
#include "Database.h"
#include "KivError.h"
#include "ProgDef.h"
#include "SessionPageLink.h"

#include <QStringList>

namespace {
const QString kSource = QStringLiteral("UpdateTableField");

// A grid text in the user's locale as the file stores it, with ".".
QString storedNumber(const QString& typed)
{
    // Callers convert before they open a table, so a text that is no number ends the change with
    // the file untouched.
    const auto n = CellNumberText(typed);
    if (!n)
        throw KivError(KivErr::BadData, kSource, QStringLiteral("\"%1\" is not a number.").arg(typed));
    return *n;
}
} // namespace

// In any mode but 2 a change ends once the file holds it.
bool CalibrationExchanges::live() const { return mEngine.session().mode == 2; }

SessionLink& CalibrationExchanges::link() const
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

void CalibrationExchanges::SetKFactor(const QString& name, const QString& column, const QString& text, int form,
                                      const Reads& reads)
{
    Database& db = mEngine.database();
    // The factor the file held comes back when the controller does not take
    // the new one, so the file never holds an unsent factor.
    QString before;
    // With no row of that name, or a table that cannot be read, `before` stays empty and the edit
    // still goes on to the save, which raises its own error.
    try {
        Recordset rs = db.openRecordset(Query(QStringLiteral("kFactors")).where(QStringLiteral("Name"), name));
        if (!rs.eof())
            before = rs.textOr(column);
    } catch (const KivError&) {
    }
    ::SaveKFactor(db, name, column, text);
    if (!live())
        return;
    // A missing link, a controller running another form and a refused send all arrive here as
    // KivError, so each leads to the same undo.
    try {
        UpdatekFactors(true, form, reads);
    } catch (const KivError&) {
        // A failure of the undo is swallowed so that the rethrow below hands the caller the error
        // of the exchange itself.
        try {
            ::SaveKFactor(db, name, column, before.isEmpty() ? QStringLiteral("NaN") : before);
        } catch (const KivError&) {
        }
        throw;
    }
}

void CalibrationExchanges::UpdatekFactors(bool send, int form, const Reads& reads)
{
    SessionPageLink page(link());
    const ControllerIdentity& id = mEngine.identity();
    ::UpdatekFactors(page, mEngine.database(), {id.mModel, id.mMOD, id.mFirmwareRev, form}, send, reads.form,
                     reads.kFactors);
}

void CalibrationExchanges::SetProgZoDirect(int form, const QString& impedance, const Reads& reads)
{
    const QString zo = storedNumber(impedance);
    storeProgZo([&](Recordset& rs) { rs.setValue(QStringLiteral("Direct Form %1").arg(form), zo); }, reads);
}

void CalibrationExchanges::SetProgZoXfmr(int row, const QString& ratio, const QString& impedance, const Reads& reads)
{
    // Both texts are converted before either is stored, so a bad impedance cannot leave a new
    // ratio beside the old impedance.
    const QString r = storedNumber(ratio);
    const QString zo = storedNumber(impedance);
    storeProgZo(
        [&](Recordset& rs) {
            rs.setValue(QStringLiteral("Xfmr Ratio %1").arg(row), r);
            rs.setValue(QStringLiteral("Xfmr %1").arg(row), zo);
        },
        reads);
}

void CalibrationExchanges::storeProgZo(const std::function<void(Recordset&)>& set, const Reads& reads)
{
    Database& db = mEngine.database();
    Recordset rs;
    // The recordset stays closed when the file is closed or has no ProgZo table, so the one check
    // below covers these cases as well as a table without a row.
    if (db.isOpen() && db.tableExists(QStringLiteral("ProgZo")))
        rs = db.openTable(QStringLiteral("ProgZo"));
    if (!rs.isOpen() || rs.eof())
        throw KivError(3021, kSource, QStringLiteral("No current record."));
    rs.edit();
    try {
        set(rs);
        rs.update();
    } catch (...) {
        // The record must not stay in edit mode when `set` or the update fails; the test is there
        // because update() may already have ended the edit.
        if (rs.isEditing())
            rs.cancelUpdate();
        throw;
    }
    if (!live())
        return;
    QStringList values;
    // The command carries the fields of the record by position, in field order. One value that is
    // no number therefore stops the send, even if it is not the one just edited, and the edit
    // stays in the file.
    rs.moveFirst();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const QString v = rs.textOr(rs.fieldName(i));
        if (!IsCommandValue(v))
            throw KivError(KivErr::BadData, kSource,
                           QStringLiteral("\"%1\" of %2 is not a number.").arg(v, rs.fieldName(i)));
        values << v.trimmed();
    }
    try {
        // link() is called inside the try, so a missing session is reported like a refused send
        // and does not end the change.
        link().Wr(QStringLiteral(":SOUR:IMPED:CAL ") + values.join(QLatin1Char(',')));
    } catch (const KivError& e) {
        if (reads.reported)
            reads.reported(e);
    }
    // Closed before the read-back, which writes to the same table.
    rs.close();
    if (reads.progZo)
        reads.progZo();
}
