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
        readOnly = !QFileInfo(path).isWritable();
        return db;
    } catch (const KivError& e) {
        throw KivError(e.number(), source, e.description());
    }
}

std::vector<ProgramNode> ReadProgramNodes(Database& db)
{
    std::vector<ProgramNode> nodes(kProgramNodes);
    for (int i = 0; i < kProgramNodes; ++i) {
        nodes[i].program = i;
        nodes[i].key = QStringLiteral("P%1").arg(i);
        nodes[i].text = i == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(i);
    }
    // One pass over each table gives what a query per program would: the
    // programs present, and their segments in SEG order.
    auto number = [](const QVariant& v) -> std::optional<int> {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        const auto d = KivText::parseInvariant(v.toString());
        if (!d)
            return std::nullopt;
        const auto i = KivText::toInt16(*d);
        return i ? std::optional<int>(*i) : std::nullopt;
    };
    // A table without the field reads as no programs (or no segments).
    auto hasField = [&db](const QString& table, const QString& field) {
        try {
            return db.hasField(table, field);
        } catch (const KivError&) {
            return false;
        }
    };
    try {
        if (!hasField(QStringLiteral("Program"), QStringLiteral("Program")))
            return nodes;
        for (const QVariant& v : db.readField(Query(QStringLiteral("Program")), QStringLiteral("Program")))
            if (const auto p = number(v); p && *p >= 0 && *p < kProgramNodes)
                nodes[*p].stored = true;
    } catch (const KivError&) {
        return nodes;
    }
    try {
        if (!hasField(QStringLiteral("Segment"), QStringLiteral("Program"))
            || !hasField(QStringLiteral("Segment"), QStringLiteral("SEG")))
            return nodes;
        const QList<QVariantList> rows =
            db.readFields(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")),
                          {QStringLiteral("Program"), QStringLiteral("SEG")});
        for (const QVariantList& row : rows) {
            const auto p = number(row[0]);
            if (!p || *p < 0 || *p >= kProgramNodes || !nodes[*p].stored)
                continue;
            const auto s = number(row[1]);
            if (s)
                nodes[*p].segments.push_back(*s);
        }
    } catch (const KivError&) {
    }
    return nodes;
}

QList<QPair<QString, QString>> AddedTabs(bool hasProgZo, const WindowKind& kind)
{
    QList<QPair<QString, QString>> tabs;
    if (hasProgZo)
        tabs.append({QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal")});
    tabs.append({QStringLiteral("Dump"), QStringLiteral("Text Dump")});
    if (kind.live())
        tabs.append({QStringLiteral("Probe"), QStringLiteral("Probe")});
    return tabs;
}

QueryFlagFields QueryFlagRules(int flags, bool hasProgZo, bool editable, const QString& model)
{
    QueryFlagFields f;
    f.redOhms = hasProgZo && (flags & QueryFlag::Impedance);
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
