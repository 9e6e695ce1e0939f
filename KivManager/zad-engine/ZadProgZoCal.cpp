/*
 * Reads the output impedance calibration from the engine's cache table and changes it through the
 * calibration exchanges. The grid copies the cached row when it is built, so one built before an
 * edit keeps showing the old values. Refresh and the two updates need a connected controller,
 * while the grid and the limits work from the cache alone. Errors from the layers below are raised
 * again under a source name that the callers of this code expect.
 */
#include "ZadProgZoCal.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "SessionReads.h"
#include "SettingsDatabase.h"

#include <functional>

namespace {

const QString kKiv = QStringLiteral("KIV");

SessionReader& reader(ControllerEngine& kiv)
{
    SessionReader* r = kiv.reader();
    if (!r || !kiv.connected())
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Not Connected"));
    return *r;
}

// The cache's ProgZo row, every field as its text; empty without one.
QStringList progZoValues(ControllerEngine& kiv)
{
    QStringList values;
    Database& db = kiv.database();
    if (!db.isOpen() || !db.tableExists(QStringLiteral("ProgZo")))
        return values;
    // The calibration is a single record, so only the first row counts. Callers read it with
    // value(), which gives an empty text for a missing field instead of failing.
    const CalTable t = ReadCalTable(db, QStringLiteral("ProgZo"));
    if (!t.rows.isEmpty())
        values = t.rows.first();
    return values;
}

void update(ControllerEngine& kiv, const std::function<void(CalibrationExchanges&, const CalibrationExchanges::Reads&)>& edit)
{
    SessionReader& r = reader(kiv);
    QStringList refused;
    CalibrationExchanges::Reads reads;
    reads.form = [&r] { return r.GetForm(); };
    reads.kFactors = [&r] { r.SaveKFactors(); };
    reads.progZo = [&r] { r.SaveProgZoCal(); };
    // A refusal is collected here and not thrown, so the exchange can run to its end; the
    // collected texts are raised together as one error afterwards.
    reads.reported = [&refused](const KivError& e) { refused << e.description(); };
    try {
        // The callbacks hold references to locals of this function, so the exchange object and its
        // reads must not outlive this call.
        CalibrationExchanges calibration(kiv, r.kiv());
        edit(calibration, reads);
    } catch (const KivError& e) {
        throw KivError(KivErr::BadData, kKiv, e.description());
    }
    if (!refused.isEmpty())
        throw KivError(KivErr::BadData, kKiv, refused.join(QStringLiteral("\r\n")));
}

} // namespace

ZadProgZoGrid::ZadProgZoGrid(ControllerEngine& kiv, int table)
{
    const QStringList values = progZoValues(kiv);
    // Table 1 always gets three rows, with blank impedances when the cache has no record. Any
    // other table number gives the transformer grid, which then has only its headings.
    if (table == 1) {
        mCells << QStringList{QStringLiteral("Form"), QStringLiteral("Impedance")};
        for (int n = 1; n <= 3; ++n)
            mCells << QStringList{QString::number(n), values.value(n - 1)};
        return;
    }
    mCells << QStringList{QStringLiteral("Xfmr Ratio"), QStringLiteral("Impedance")};
    const int rows = values.isEmpty() ? 0 : ProgZoXfmrRows(int(values.size()));
    // Fields 0 to 2 are the direct impedances, and the ratio and impedance pairs follow: row 1 is
    // fields 3 and 4, row 3 is fields 7 and 8. The row count includes the heading, so a count of 4
    // fills rows 1 to 3.
    for (int r = 1; r < rows && r <= 3; ++r)
        mCells << QStringList{values.value(2 * r + 1), values.value(2 * r + 2)};
}

namespace ZadProgZoCal {

void Refresh(ControllerEngine& kiv)
{
    SessionReader& r = reader(kiv);
    try {
        r.SaveProgZoCal();
    } catch (const KivError& e) {
        throw KivError(KivErr::BadData, kKiv, e.description());
    }
}

void UpdateDirect(ControllerEngine& kiv, int form, const QString& impedance)
{
    update(kiv, [&](CalibrationExchanges& c, const CalibrationExchanges::Reads& reads) {
        c.SetProgZoDirect(form, impedance, reads);
    });
}

void UpdateTransformer(ControllerEngine& kiv, int row, const QString& ratio, const QString& impedance)
{
    update(kiv, [&](CalibrationExchanges& c, const CalibrationExchanges::Reads& reads) {
        c.SetProgZoXfmr(row, ratio, impedance, reads);
    });
}

void CalcProgZoLimits(ControllerEngine& kiv, int form, const QString& coupling, float& min, float& max)
{
    // The leading :: selects the global function of the same name; without it this function would
    // be meant. Both results come back through min and max.
    try {
        ::CalcProgZoLimits(SettingsDb::ProgZoLimitInputs(kiv.database()), form, coupling, min, max);
    } catch (const KivError& e) {
        throw KivError(KivErr::BadData, QStringLiteral("CalcProgZoLimits"), e.description());
    }
}

} // namespace ZadProgZoCal
