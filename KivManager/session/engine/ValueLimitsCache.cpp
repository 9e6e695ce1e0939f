#include "ValueLimitsCache.h"

#include "AppInfo.h"
#include "Database.h"
#include "DbRevision.h"
#include "KivError.h"
#include "SettingsDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <optional>

namespace ValueLimitsCache {

namespace {

const QStringList& allTables()
{
    static const QStringList tables{QStringLiteral("Info"), QStringLiteral("Setup"), QStringLiteral("ProgZo")};
    return tables;
}

const QStringList& infoAndProgZo()
{
    static const QStringList tables{QStringLiteral("Info"), QStringLiteral("ProgZo")};
    return tables;
}

// The Setup fields the ranges are made of: the frequency and voltage
// limits and the hardware the impedance range depends on.
const QStringList& setupInputs()
{
    static const QStringList fields{
        QStringLiteral("Freq Lim Min"), QStringLiteral("Freq Lim Max"),     QStringLiteral("Volt Lim Max"),
        QStringLiteral("Xfmr Ratio"),   QStringLiteral("Amps Volts Ratio"), QStringLiteral("Amplifiers"),
        QStringLiteral("CT Location"),
    };
    return fields;
}

void appendValue(QString& key, const QVariant& v)
{
    if (v.isNull())
        key += QStringLiteral("<null>");
    else
        key += QLatin1String(v.typeName()) + QLatin1Char(':') + v.toString();
    key += QChar(0x1f);
}

void appendRows(QString& key, const QList<QVariantList>& rows)
{
    for (const QVariantList& row : rows) {
        for (const QVariant& v : row)
            appendValue(key, v);
        key += QLatin1Char('\n');
    }
    key += QStringLiteral("<end>\n");
}

void appendRevision(QString& key, const DbRevision& r)
{
    key += QStringLiteral("%1,%2,%3,%4,%5\n")
               .arg(r.connection)
               .arg(r.fileWrites)
               .arg(r.changes)
               .arg(r.rollbacks)
               .arg(r.outsideCommits);
}

// Program 0's form and coupling as stored (missing table, no row and an
// unreadable row each have their own text).
QString programKey(Database& db)
{
    QString key;
    try {
        if (!db.tableExists(QStringLiteral("Program")))
            return QStringLiteral("<no program table>");
        appendRows(key, db.readFields(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0),
                                      {QStringLiteral("FORM"), QStringLiteral("COUPL")}));
    } catch (const KivError&) {
        return QStringLiteral("<unread>");
    }
    return key;
}

// Everything the ranges are worked out from; empty when it cannot be told
// (the ranges are then read in full and not kept).
QString inputsKey(Database& db, const QString& program)
{
    QString key = program;
    try {
        appendRevision(key, revisionOf(db, infoAndProgZo()));
        if (!db.tableExists(QStringLiteral("Setup"))) {
            key += QStringLiteral("<no setup>\n");
        } else {
            QList<QVariantList> rows;
            bool whole = false;
            try {
                rows = db.readFields(Query(QStringLiteral("Setup")), setupInputs());
            } catch (const KivError&) {
                // A Setup without one of the fields: all of its fields count.
                whole = true;
            }
            if (whole) {
                key += QStringLiteral("<whole setup>\n");
                rows = db.readRows(Query(QStringLiteral("Setup")));
            }
            appendRows(key, rows);
        }
    } catch (const KivError&) {
        return QString();
    }
    // The options file says whether the controller includes an M5151.
    const QFileInfo options(AppInfo::programPath(QStringLiteral("Kiv.cfg")));
    if (options.exists())
        key += QStringLiteral("%1,%2,%3\n")
                   .arg(options.size())
                   .arg(options.lastModified().toMSecsSinceEpoch())
                   .arg(options.metadataChangeTime().toMSecsSinceEpoch());
    return key;
}

struct Cache {
    // The mark of Info, Setup and ProgZo the ranges below were read under,
    // by program 0's form and coupling.
    std::optional<DbRevision> tables;
    QHash<QString, ValueLimits> byProgram;
    // The ranges by everything they are made of.
    QHash<QString, ValueLimits> byInputs;
    quint64 fullReads = 0;
};

// Few distinct inputs come up in a session; the kept ones are dropped
// together when there are more (of either kind).
constexpr qsizetype kMostInputs = 64;

Cache& cache()
{
    thread_local Cache c;
    return c;
}

ValueLimits readInFull(Database& db)
{
    ++cache().fullReads;
    return SettingsDb::ReadValueLimits(db);
}

} // namespace

ValueLimits lookup(Database& db)
{
    if (!db.isOpen())
        return readInFull(db);
    // The key and any ranges read under it come from one state of the file.
    ReadTransaction reads(db);
    Cache& c = cache();
    const QString program = programKey(db);
    DbRevision tables;
    try {
        tables = revisionOf(db, allTables());
    } catch (const KivError&) {
        return readInFull(db);
    }
    if (!c.tables || *c.tables != tables) {
        c.tables = tables;
        c.byProgram.clear();
    }
    if (const auto it = c.byProgram.constFind(program); it != c.byProgram.constEnd())
        return *it;
    const QString inputs = inputsKey(db, program);
    ValueLimits limits;
    const auto known = inputs.isEmpty() ? c.byInputs.constEnd() : c.byInputs.constFind(inputs);
    if (known != c.byInputs.constEnd()) {
        limits = *known;
    } else {
        limits = readInFull(db);
        if (!inputs.isEmpty()) {
            if (c.byInputs.size() >= kMostInputs)
                c.byInputs.clear();
            c.byInputs.insert(inputs, limits);
        }
    }
    if (c.byProgram.size() >= kMostInputs)
        c.byProgram.clear();
    c.byProgram.insert(program, limits);
    return limits;
}

quint64 fullReads()
{
    return cache().fullReads;
}

} // namespace ValueLimitsCache
