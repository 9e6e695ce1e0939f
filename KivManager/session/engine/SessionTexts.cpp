/*
 * Builds the texts of the Setup, kFactors and ProgZo views from the engine's database and the
 * values it holds. Each function first checks that its table can be had and returns an empty text
 * otherwise; the formatting itself is left to the shared text helpers.
 */
#include "SessionTexts.h"

#include "CalTables.h"
#include "ControllerEngine.h"
#include "KivError.h"
#include "SetupText.h"

namespace {

// A table of the settings file opened for reading; closed when the file is
// closed or lacks the table.
Recordset OpenTable(Database& db, const QString& table)
{
    try {
        if (db.isOpen() && db.tableExists(table))
            return db.openTable(table);
    } catch (const KivError&) {
    }
    // A closed recordset stands for every failure, so callers need only test isOpen().
    return {};
}

} // namespace

QString SetupText(ControllerEngine& engine)
{
    const Recordset row = OpenTable(engine.database(), QStringLiteral("Setup"));
    if (!row.isOpen() || row.eof() || row.bof())
        return {};
    // Loading the record works on this local set of controls.
    SetupControls c = SetupControlsOf(engine.setup(), true);
    const FrontPanelState& keys = engine.frontPanel();
    const SetupContext context{engine.session().editable, keys.output(), keys.locked()};
    return LoadSetupRecord(row, engine.identity(), context, c);
}

QString kFactorsText(ControllerEngine& engine)
{
    Database& db = engine.database();
    try {
        if (db.isOpen() && db.tableExists(QStringLiteral("kFactors")))
            return KFactorsText(ReadCalTable(db, QStringLiteral("kFactors")));
    } catch (const KivError&) {
    }
    return {};
}

QString ProgZoCalText(ControllerEngine& engine)
{
    if (!engine.identity().mHasProgZo)
        return {};
    const Recordset rs = OpenTable(engine.database(), QStringLiteral("ProgZo"));
    if (!rs.isOpen())
        return {};
    QStringList values;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        // A null cell, or a table without a row, gives empty texts, so each value keeps its
        // column's position.
        const QVariant v = rs.eof() ? QVariant() : rs.value(i);
        values << (v.isNull() ? QString() : v.toString());
    }
    return ProgZoDirectText(values) + QStringLiteral("\r\n") + ProgZoXfmrText(values);
}
