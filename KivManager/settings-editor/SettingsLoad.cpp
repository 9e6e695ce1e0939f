/*
 * Holds the decisions of a settings load that need no widgets: the caption, how the file is
 * opened, which tabs are added and which setup fields the query flags lock. Apart from the opening
 * of the file, the results depend on the arguments alone, so the window can apply them in its own
 * order.
 */
#include "SettingsLoad.h"

#include "ControllerIdentity.h"
#include "Database.h"
#include "DbTypes.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"

#include <QFileInfo>
#include <map>

QString LoadCaption(const WindowKind& kind, const QString& fileTitle)
{
    if (kind.live())
        return QString();
    return (kind.editable ? QStringLiteral("Edit KIV Settings - ") : QStringLiteral("View KIV Settings - ")) + fileTitle;
}

Database OpenSettingsDatabase(const QString& path, const WindowKind& kind, bool& readOnly)
{
    readOnly = false;
    const QString source = QStringLiteral("LoadDatabase");
    // The editable kind returns or throws inside this branch, so readOnly stays false for it.
    if (kind.editable) {
        try {
            return Database::open(path, Database::Exclusive);
        } catch (const KivError& e) {
            // A file of another kind keeps the engine's number, so the user
            // is told that it is no settings file.
            if (e.number() == DbErr::NotADatabase || e.number() == DbErr::FileError)
                throw KivError(e.number(), source, e.description());
            throw KivError(KivErr::BadData, source, QStringLiteral("Load Database failed. ") + e.description());
        }
    }
    try {
        Database db = Database::open(path, Database::ReadOnly);
        // Set only after the open succeeded. The database is opened read-only either way; this
        // tells about the file's own permissions.
        readOnly = !QFileInfo(path).isWritable();
        return db;
    } catch (const KivError& e) {
        throw KivError(e.number(), source, e.description());
    }
}

QList<QPair<QString, QString>> AddedTabs(bool hasProgZo, const WindowKind& kind)
{
    QList<QPair<QString, QString>> tabs;
    if (hasProgZo)
        tabs.append({QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal")});
    // The order of the appends is the order of the tabs: ProgZo Cal if present, Text Dump, then
    // Probe in a live session.
    tabs.append({QStringLiteral("Dump"), QStringLiteral("Text Dump")});
    if (kind.live())
        tabs.append({QStringLiteral("Probe"), QStringLiteral("Probe")});
    return tabs;
}

QueryFlagFields QueryFlagRules(int flags, bool hasProgZo, bool editable, const QString& model)
{
    QueryFlagFields f;
    // Impedance only colours a label, and only with ProgZo; no field is locked by it.
    f.redOhms = hasProgZo && (flags & QueryFlag::Impedance);
    // A set bit wins: the label turns red and the field is disabled, whatever whenClear says. With
    // only RangeControl set and editable true, cbo5 is false and redRange true, while num9_10
    // stays true.
    auto rule = [&](int bit, bool& enabled, bool& red, bool whenClear) {
        red = (flags & bit) != 0;
        enabled = red ? false : whenClear;
    };
    rule(QueryFlag::VoltLimits, f.num9_10, f.redVoltLimits, editable);
    rule(QueryFlag::RangeControl, f.cbo5, f.redRange, editable);
    rule(QueryFlag::CtLocation, f.cbo6, f.redCtLocation, editable);
    rule(QueryFlag::AmpsVoltsRatio, f.num11_12, f.redAmpsVolts, editable);
    rule(QueryFlag::Amplifiers, f.num13, f.redAmplifiers, ControllerCapabilities::ofModel(model).smallFamily && editable);
    return f;
}
