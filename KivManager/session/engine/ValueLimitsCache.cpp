#include "ValueLimitsCache.h"

#include "AppInfo.h"
#include "Database.h"
#include "DbRevision.h"
#include "KivError.h"
#include "SettingsDatabase.h"

#include <QFile>
#include <QHash>

#include <optional>

#include <sys/stat.h>

namespace ValueLimitsCache {

namespace {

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

// The options file says whether the controller includes an M5151: whether
// it is there, its size and times.
struct OptionsFile {
    bool exists = false;
    qint64 size = 0, modified = 0, changed = 0; // times in nanoseconds
    bool operator==(const OptionsFile&) const = default;
};

// The options file's name for the system, made again only when the program
// folder changes.
const QByteArray& optionsPath()
{
    thread_local QString folder;
    thread_local QByteArray path;
    const QString now = AppInfo::programFolder();
    if (path.isEmpty() || now != folder) {
        folder = now;
        path = QFile::encodeName(AppInfo::programPath(QStringLiteral("Kiv.cfg")));
    }
    return path;
}

OptionsFile optionsFile()
{
    struct stat st {};
    if (::stat(optionsPath().constData(), &st) != 0)
        return {};
    const auto ns = [](const auto& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {true, qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

QString optionsKey(const OptionsFile& o)
{
    return o.exists ? QStringLiteral("%1,%2,%3\n").arg(o.size).arg(o.modified).arg(o.changed) : QString();
}

// Everything the ranges are worked out from (the options file as `options`
// found it); empty when it cannot be told (the ranges are then read in full
// and not kept).
QString inputsKey(Database& db, const QString& program, const OptionsFile& options)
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
    return key + optionsKey(options);
}

// What the ranges are made of within the file besides program 0, by field
// where a field tells: the Setup fields they use, Info and ProgZo. A Setup
// without one of those fields gives no bound for it; adding it changes the
// table, which counts.
const std::vector<DbFields>& otherInputFields()
{
    static const std::vector<DbFields> parts{
        DbFields(QStringLiteral("Setup"), setupInputs()),
        DbFields(QStringLiteral("Info")),
        DbFields(QStringLiteral("ProgZo")),
    };
    return parts;
}

// The same with program 0's form and coupling (and which row is program 0).
const std::vector<DbFields>& inputFields()
{
    static const std::vector<DbFields> parts = [] {
        std::vector<DbFields> all{
            DbFields(QStringLiteral("Program"), {QStringLiteral("Program"), QStringLiteral("FORM"), QStringLiteral("COUPL")})};
        all.insert(all.end(), otherInputFields().begin(), otherInputFields().end());
        return all;
    }();
    return parts;
}

// A mark of inputs of the ranges: the file's and the options file's.
struct Mark {
    DbRevision file;
    OptionsFile options;
    bool operator==(const Mark&) const = default;
};

Mark markOf(Database& db, const std::vector<DbFields>& parts, const OptionsFile& options)
{
    return {revisionOf(db, parts), options};
}

struct Cache {
    // The last ranges given and the mark of what they came from: while
    // nothing of that was written, they are the answer as they are.
    struct Last {
        Mark mark;
        ValueLimits limits;
    };
    std::optional<Last> last;
    // The mark of what the ranges below were read under besides program 0,
    // by program 0's form and coupling.
    std::optional<Mark> others;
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

// The ranges by program 0's form and coupling (read from the file) while the
// rest of what they are made of stays, else by all of it; read in full for
// inputs not seen before.
ValueLimits lookupByKeys(Database& db, Cache& c, const OptionsFile& options)
{
    const QString program = programKey(db);
    Mark others;
    try {
        others = markOf(db, otherInputFields(), options);
    } catch (const KivError&) {
        return readInFull(db);
    }
    if (!c.others || *c.others != others) {
        c.others = others;
        c.byProgram.clear();
    }
    if (const auto it = c.byProgram.constFind(program); it != c.byProgram.constEnd())
        return *it;
    const QString inputs = inputsKey(db, program, options);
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

} // namespace

ValueLimits lookup(Database& db)
{
    if (!db.isOpen())
        return readInFull(db);
    // The key and any ranges read under it come from one state of the file.
    ReadTransaction reads(db);
    Cache& c = cache();
    // The options file is looked at once for all the marks and keys below.
    const OptionsFile options = optionsFile();
    Mark mark;
    try {
        mark = markOf(db, inputFields(), options);
    } catch (const KivError&) {
        c.last.reset();
        return readInFull(db);
    }
    if (c.last && c.last->mark == mark)
        return c.last->limits;
    c.last.reset();
    const ValueLimits limits = lookupByKeys(db, c, options);
    c.last.emplace(Cache::Last{mark, limits});
    return limits;
}

quint64 fullReads()
{
    return cache().fullReads;
}

} // namespace ValueLimitsCache
