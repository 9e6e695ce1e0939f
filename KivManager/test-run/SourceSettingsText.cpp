#include "SourceSettingsText.h"

#include "CalTables.h"
#include "ControllerEngine.h"
#include "Database.h"
#include "KivError.h"
#include "SetupText.h"

namespace {

// The first row of a table, every field as text (Null as ""); the fields
// empty when the table has no row. Nothing when the cache has no table.
std::optional<QStringList> firstRow(Database& db, const QString& table)
{
    if (!db.isOpen())
        return std::nullopt;
    try {
        Recordset rs = db.openTable(table);
        QStringList values;
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << (rs.eof() || rs.value(i).isNull() ? QString() : rs.value(i).toString());
        return values;
    } catch (const KivError&) {
        return std::nullopt;
    }
}

}

QString EngineSettingsText::setupText()
{
    Database& db = mEngine.database();
    if (!db.isOpen())
        return QString();
    try {
        const Recordset rs = db.openTable(QStringLiteral("Setup"));
        // Built on copies: writing the text changes nothing the session shows.
        ControllerIdentity id = mEngine.identity();
        SetupControls controls = SetupControlsOf(mEngine.setup(), true);
        const SetupContext ctx{mEngine.session().editable, mEngine.frontPanel().output(), mEngine.frontPanel().locked()};
        return LoadSetupRecord(rs, id, ctx, controls);
    } catch (const KivError&) {
        return QString();
    }
}

QString EngineSettingsText::kFactorsText()
{
    Database& db = mEngine.database();
    if (!db.isOpen())
        return QString();
    try {
        return KFactorsText(ReadCalTable(db, QStringLiteral("kFactors")));
    } catch (const KivError&) {
        return QString();
    }
}

bool EngineSettingsText::hasProgZo() const
{
    return mEngine.identity().mHasProgZo;
}

QString EngineSettingsText::progZoCalText()
{
    if (!hasProgZo())
        return QString();
    const std::optional<QStringList> values = firstRow(mEngine.database(), QStringLiteral("ProgZo"));
    if (!values)
        return QString();
    return ProgZoDirectText(*values) + QStringLiteral("\r\n") + ProgZoXfmrText(*values);
}
