/*
 * Implements the database handle over SQLite: opening and creating files, table definitions, row
 * selections and nested transactions, with failures turned into the program's own errors. Copies
 * of a handle share one DatabaseImpl, which owns the connection, its file lock, prepared
 * statements, table descriptions and write counters. Opening a file locks it, connects, installs
 * the hooks that count writes, and checks names and pages before a handle is returned. revisionOf
 * combines those counters into a mark that moves when data may have changed. Changes to tables run
 * in a Transaction, which rolls back unless commit() was reached.
 */
#include "Database.h"

#include "DbInternal.h"
#include "DbRevision.h"
#include "KivError.h"

#include <QDir>
#include <QMutex>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace DbInternal;

namespace {

const QString kMetaTable = QStringLiteral("MSysTableDefs");

// Matches by prefix and without regard to case, so "MSysTableDefs", "msysLog" and
// "sqlite_sequence" are all hidden. createTableSql refuses such names, since a table created under
// one could not be listed or described afterwards.
bool isHiddenTable(const QString& name)
{
    return name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// These are SQLite's built-in names for a row's key. A field with one of these names would take
// its place, and the prepared "WHERE rowid = ?1" statements of describeTable would then compare
// that field instead of the key.
bool isReservedField(const QString& name)
{
    return name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString fileTitle(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A write cut short by a crash leaves a journal beside the file; a read-only
// connection cannot roll it back ("attempt to write a readonly database"), so
// a connection that may write does it first.
void finishInterruptedWrite(const QString& path, const QString& src)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    const QFileInfo wal(path + QStringLiteral("-wal"));
    // A journal counts when it has content, a write-ahead log as soon as it exists. With neither,
    // the file is left alone and no writing connection is opened.
    if (!(journal.exists() && journal.size() > 0) && !wal.exists())
        return;
    const QString name = QFileInfo(path).fileName();
    try {
        SQLite::Database rw(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 1000);
        // Opening a connection reads nothing yet. This first read makes SQLite look at the journal
        // or log and bring the file back to its last whole transaction.
        rw.exec("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        // The low byte is the primary result code and the higher bits give detail.
        // SQLITE_BUSY_RECOVERY, for example, is 261, and 261 & 0xFF is 5, which is SQLITE_BUSY.
        if ((e.getErrorCode() & 0xFF) == SQLITE_BUSY || (e.getErrorCode() & 0xFF) == SQLITE_LOCKED)
            fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(name));
        fail(DbErr::FileError, src,
             QStringLiteral("The file \"%1\" was left unfinished by a program that ended during a write, and it "
                            "cannot be repaired here (%2). Open it once where it may be written, or copy it back "
                            "from a backup.")
                 .arg(name, QString::fromUtf8(e.getErrorStr())));
    }
}

// SQLite's quick check of the file's pages: a damaged file is named, never
// read as if it were whole.
void requireUndamaged(DatabaseImpl& impl, const QString& fileTitle, const QString& src)
{
    sqlite3* h = impl.conn(src).getHandle();
    sqlite3_stmt* st = nullptr;
    // The argument 1 stops the check at the first problem, which is enough to refuse the file. A
    // statement that cannot even be prepared means that the schema is unreadable, so it is
    // reported as damage too.
    if (sqlite3_prepare_v2(h, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK)
        fail(DbErr::DamagedFile, src,
             QStringLiteral("The file \"%1\" is damaged: %2").arg(fileTitle, QString::fromUtf8(sqlite3_errmsg(h))));
    QString result;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        result = t ? QString::fromUtf8(t) : QString();
    } else {
        result = QString::fromUtf8(sqlite3_errmsg(h));
    }
    // Both the column text and the error message belong to SQLite and may change here, so they
    // were copied into result first.
    sqlite3_finalize(st);
    if (result != QLatin1String("ok"))
        fail(DbErr::DamagedFile, src, QStringLiteral("The file \"%1\" is damaged: %2").arg(fileTitle, result.left(200)));
}

} // namespace

void detachRecordset(RecordsetImpl* rs); // Recordset.cpp

// ---------------------------------------------------------------- DatabaseImpl

namespace {

// One counter per file, shared by every connection of the program to it.
std::shared_ptr<std::atomic<quint64>> writesOf(const QString& path)
{
    // The key is the absolute path that create() and open() store. Entries stay in the map after
    // the last connection closes, so a file opened again goes on from its old count. The mutex
    // guards the map; the counters are atomic because connections on different threads may raise
    // them.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<std::atomic<quint64>>> counters;
    QMutexLocker hold(&mutex);
    std::shared_ptr<std::atomic<quint64>>& c = counters[path];
    if (!c)
        c = std::make_shared<std::atomic<quint64>>(0);
    return c;
}

} // namespace

// Leads from a raw SQLite handle back to the object that owns it, which is how DatabaseImpl::of
// finds the object behind a public Database. watchWrites adds the entry and close() removes it.
static QMutex gConnectionsMutex;
static QHash<sqlite3*, DatabaseImpl*> gConnections;

void DatabaseImpl::watchWrites()
{
    if (!db)
        return;
    {
        QMutexLocker hold(&gConnectionsMutex);
        gConnections.insert(db->getHandle(), this);
    }
    // An in-memory database is private to its connection and has no path, so it gets a counter of
    // its own instead of sharing one under the empty path.
    fileWrites = memory ? std::make_shared<std::atomic<quint64>>(0) : writesOf(path);
    sqlite3* h = db->getHandle();
    // The hooks get this object as a plain pointer, so it must stay at its address until the
    // connection is gone; close() destroys the connection first. Returning 0 lets the commit
    // proceed, while any other value would turn it into a rollback. Own commits are counted beside
    // the shared counter so that they can be subtracted from it later.
    sqlite3_commit_hook(
        h,
        [](void* impl) {
            auto* i = static_cast<DatabaseImpl*>(impl);
            ++*i->fileWrites;
            ++i->ownCommits;
            return 0;
        },
        this);
    sqlite3_rollback_hook(
        h,
        [](void* impl) {
            auto* i = static_cast<DatabaseImpl*>(impl);
            ++*i->fileWrites;
            ++i->ownRollbacks;
        },
        this);
    sqlite3_update_hook(
        h,
        [](void* impl, int op, const char*, const char* table, sqlite3_int64 rowid) {
            static_cast<DatabaseImpl*>(impl)->rowWritten(op, table, rowid);
        },
        this);
}

void DatabaseImpl::rowWritten(int op, const char* table, qint64 rowid)
{
    // Must run before the test below: it leaves lastTableKey pointing at the lower-case name of
    // the table just written.
    tableWritten(table);
    if (!rowUpdate)
        return;
    ++rowUpdate->rowWrites;
    // Recognises an update that hit exactly the expected row of the expected table as the first
    // write since the count began. Further writes, such as those of a trigger, do not set thisRow;
    // they show as a rowWrites above 1.
    if (op == SQLITE_UPDATE && rowid == rowUpdate->rowid && rowUpdate->rowWrites == 1)
        rowUpdate->thisRow = *lastTableKey == *rowUpdate->table;
}

void DatabaseImpl::tableWritten(const char* table)
{
    // Row writes come in runs on one table: its counter is kept at hand.
    if (lastTableWrites && lastWrittenTable == table) {
        ++*lastTableWrites;
        return;
    }
    // SQLite table names ignore case, so "Readings" and "READINGS" must share one counter, here
    // "readings". A spelling that differs from the last one merely misses the shortcut above and
    // arrives at the same entry.
    std::string key = QString::fromUtf8(table).toLower().toStdString();
    auto& counted = *tableWrites.try_emplace(std::move(key), 0).first;
    // These pointers go into the map's own entries, which keep their addresses while other tables
    // are added. Clearing the map would leave them dangling, so close() nulls them together with
    // it.
    lastTableWrites = &++counted.second;
    lastTableKey = &counted.first;
    lastWrittenTable = table;
}

DatabaseImpl& DatabaseImpl::of(const Database& handle)
{
    sqlite3* h = handle.handle(); // fails for a closed database
    QMutexLocker hold(&gConnectionsMutex);
    DatabaseImpl* impl = gConnections.value(h);
    if (!impl)
        fail(DbErr::ObjectClosed, QStringLiteral("Database"), QStringLiteral("The database is not open."));
    return *impl;
}

DatabaseImpl::DataVersion DatabaseImpl::dataVersion() const
{
    DataVersion v;
    v.fileWrites = fileWrites ? fileWrites->load() : 0;
    // Counts the rows this connection has changed so far, including those of a transaction that is
    // still open; fileWrites moves only when a transaction ends.
    v.changes = db ? sqlite3_total_changes64(db->getHandle()) : 0;
    v.rollbacks = rollbacks;
    return v;
}

DatabaseImpl::~DatabaseImpl()
{
    close();
}

quint64 DatabaseImpl::nextSerial()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

qint64 DatabaseImpl::outsideCommits()
{
    // Moves whenever another connection, in this process or another one,
    // committed to the file since this connection last looked.
    const QString source = QStringLiteral("Database");
    Stmt& s = statement(QStringLiteral("PRAGMA data_version"), source);
    StatementUse use(s);
    return s.step(source) ? qint64(sqlite3_column_int64(s.get(), 0)) : 0;
}

DbRevision DatabaseImpl::tableMark(const TableInfo& info)
{
    DbRevision m;
    m.connection = serial;
    // Read first: a commit of another connection that falls between it and
    // the caller's reads moves it, so rows read after it are never kept
    // under a mark older than they are.
    m.outsideCommits = outsideCommits();
    // The shared counter includes this connection's own commits, which would move the mark of a
    // table they did not touch. Taking them out leaves the rest: with 9 events on the file and 4
    // own commits the mark holds 5. Own writes to this table come in through its own counter
    // below.
    m.fileWrites = (fileWrites ? fileWrites->load() : 0) - ownCommits;
    m.rollbacks = rollbacks + ownRollbacks;
    const auto it = tableWrites.find(info.writesKey);
    // A table not written since the connection opened has no entry and counts as 0, so its first
    // write moves the mark to 1.
    m.changes = it != tableWrites.end() ? qint64(it->second) : 0;
    return m;
}

DbRevision revisionOf(const Database& db)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    // The mark for the whole database uses the connection's total of changed rows, so a write to
    // any table moves it, unlike the two variants below, which look at named tables.
    const DatabaseImpl::DataVersion v = i.dataVersion();
    return DbRevision{i.serial, v.fileWrites, v.changes, v.rollbacks, i.outsideCommits()};
}

DbRevision revisionOf(const Database& db, const QStringList& tables)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    DbRevision r;
    r.connection = i.serial;
    r.outsideCommits = i.outsideCommits();
    // What other connections committed (or rolled back) on the file.
    r.fileWrites = (i.fileWrites ? i.fileWrites->load() : 0) - i.ownCommits;
    // The counters only grow while the connection is open, so one sum can stand for them all. With
    // 3 writes on one table and 5 on another it is 8, and a write to either makes it 9. A name
    // without an entry adds nothing and is not checked.
    for (const QString& t : tables) {
        const auto it = i.tableWrites.find(t.toLower().toStdString());
        if (it != i.tableWrites.end())
            r.changes += qint64(it->second);
    }
    // Two counts are needed because SQLite's rollback hook does not run for a return to a
    // savepoint. rollback() counts those itself, and the hook catches transactions that SQLite
    // ends on its own, for example after a full disk.
    r.rollbacks = i.rollbacks + i.ownRollbacks;
    return r;
}

DbFields::DbFields(const QString& table, const QStringList& fields)
    : mTable(table.toLower().toStdString())
{
    for (const QString& f : fields)
        mFields.push_back(f.toLower().toStdString());
}

DbRevision revisionOf(const Database& db, const std::vector<DbFields>& parts)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    DbRevision r;
    r.connection = i.serial;
    r.outsideCommits = i.outsideCommits();
    r.fileWrites = (i.fileWrites ? i.fileWrites->load() : 0) - i.ownCommits;
    r.rollbacks = i.rollbacks + i.ownRollbacks;
    for (const DbFields& part : parts) {
        // Row writes are counted by field from the first mark of the table
        // by field on.
        const auto known = part.fields().empty() ? i.fieldWrites.end()
                                                 : i.fieldWrites.try_emplace(part.table()).first;
        const auto rows = i.tableWrites.find(part.table());
        if (rows == i.tableWrites.end())
            continue;
        // Say the table had 10 row writes, 6 of them recorded by field, and 2 of those wrote the
        // field asked for. The part then adds 10 - 6 + 2 = 6: the 4 writes of unknown extent and
        // the 2 that matter. A row that wrote two of the asked fields counts twice, which does no
        // harm, as the sum is compared and not read as a number of rows.
        r.changes += qint64(rows->second);
        if (known == i.fieldWrites.end())
            continue;
        // The rows written by fields count only by the fields asked for.
        // Both parts only grow, so the sum moves with every write that
        // counts and with nothing else.
        r.changes -= qint64(known->second.rows);
        for (const std::string& f : part.fields()) {
            const auto it = known->second.fields.find(f);
            if (it != known->second.fields.end())
                r.changes += qint64(it->second);
        }
    }
    return r;
}

void DatabaseImpl::close()
{
    // A new serial keeps marks taken before the close from matching later ones, although the
    // counters below start again from zero.
    serial = nextSerial();
    tableWrites.clear();
    fieldWrites.clear();
    lastTableWrites = nullptr;
    lastTableKey = nullptr;
    lastWrittenTable.clear();
    // Works on a copy, so the member may change while the recordsets are being detached.
    auto open = recordsets;
    for (RecordsetImpl* rs : open)
        detachRecordset(rs);
    recordsets.clear();
    // SQLite does not close a connection that still has prepared statements, so the cache has to
    // be emptied before db.reset() below.
    statements.clear();
    tables.clear();
    if (db) {
        if (transDepth > 0) {
            sqlite3_exec(db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            transDepth = 0;
        }
        // Leaving write-ahead mode moves the log's content into the database and removes the extra
        // files, so that the database is a single file again. The result is not looked at: with
        // another connection still on the file the mode simply stays.
        if (writeAheadLog)
            sqlite3_exec(db->getHandle(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        writeAheadLog = false;
        {
            // Has to come before the connection is freed. SQLite may give a later connection the
            // same address, and a leftover entry would then lead to this closed object.
            QMutexLocker hold(&gConnectionsMutex);
            gConnections.remove(db->getHandle());
        }
        db.reset();
    }
    // The file lock goes last, after SQLite has finished with the file. A second close() finds
    // nothing open and passes through harmlessly, which the destructor relies on.
    lock.release();
    key.reset();
}

SQLite::Database& DatabaseImpl::conn(const QString& source)
{
    if (!db)
        fail(DbErr::ObjectClosed, source, QStringLiteral("The database is closed."));
    return *db;
}

// The reference belongs to the cache and ends when the cache is cleared, as dropTableIfExists,
// addField and close() do. Code that needs a statement for longer takes sharedStatement, whose
// pointer keeps it alive.
Stmt& DatabaseImpl::statement(const QString& sql, const QString& source)
{
    return *sharedStatement(sql, source);
}

std::shared_ptr<Stmt> DatabaseImpl::sharedStatement(const QString& sql, const QString& source)
{
    // The exact SQL text is the key, so two texts that differ by a space are two statements.
    // Values are therefore bound as parameters and not written into the text, which lets one
    // statement serve many values. A cached statement keeps the source name of whoever prepared it
    // first.
    auto it = statements.find(sql);
    if (it != statements.end())
        return *it;
    auto st = std::make_shared<Stmt>(conn(source).getHandle(), sql, source);
    statements.insert(sql, st);
    return st;
}

void DatabaseImpl::ensureWritable(const QString& source) const
{
    if (!db)
        fail(DbErr::ObjectClosed, source, QStringLiteral("The database is closed."));
    if (readOnly)
        fail(DbErr::NotUpdatable, source, QStringLiteral("The database \"%1\" is open read-only.").arg(fileTitle(path)));
}

void DatabaseImpl::ensureMetaTable()
{
    // Run before each use, because a file made elsewhere may lack the table; on an existing one it
    // changes nothing. The NOCASE key lets a table be found by any ASCII spelling of its name.
    conn(QStringLiteral("Database")).exec(
        "CREATE TABLE IF NOT EXISTS \"MSysTableDefs\" (\"Name\" TEXT PRIMARY KEY COLLATE NOCASE, "
        "\"DateCreated\" TEXT, \"LastUpdated\" TEXT)");
}

void DatabaseImpl::touchTable(const QString& table, bool created)
{
    ensureMetaTable();
    const QString src = QStringLiteral("Database");
    // Both forms insert a row when the table has none, with the same time in both dates. On an
    // existing row, created resets both dates, as for a table made anew under an old name, while
    // the other form moves LastUpdated and keeps DateCreated.
    Stmt& st = statement(
        created ? QStringLiteral("INSERT INTO \"MSysTableDefs\" (\"Name\", \"DateCreated\", \"LastUpdated\") "
                                 "VALUES (?1, ?2, ?2) ON CONFLICT(\"Name\") DO UPDATE SET "
                                 "\"DateCreated\" = ?2, \"LastUpdated\" = ?2")
                : QStringLiteral("INSERT INTO \"MSysTableDefs\" (\"Name\", \"DateCreated\", \"LastUpdated\") "
                                 "VALUES (?1, ?2, ?2) ON CONFLICT(\"Name\") DO UPDATE SET \"LastUpdated\" = ?2"),
        src);
    StatementUse use(st);
    bindValue(st.get(), 1, table);
    bindValue(st.get(), 2, nowText());
    st.step(src);
}

// ---------------------------------------------------------------- Database: handle

Database::Database() = default;
Database::~Database() = default;
Database::Database(const Database&) = default;
Database& Database::operator=(const Database&) = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::Database(std::shared_ptr<DatabaseImpl> impl) : d(std::move(impl)) {}

DatabaseImpl& Database::impl() const
{
    if (!d || !d->db)
        fail(DbErr::ObjectClosed, QStringLiteral("Database"), QStringLiteral("The database is not open."));
    return *d;
}

bool Database::isOpen() const
{
    return d && d->db;
}

QString Database::path() const
{
    return d ? d->path : QString();
}

bool Database::isReadOnly() const
{
    return d && d->readOnly;
}

bool Database::isProtected() const
{
    return d && d->key;
}

sqlite3* Database::handle() const
{
    return impl().conn(QStringLiteral("Database")).getHandle();
}

void Database::close()
{
    // Copies of a handle share this object, so closing one closes them all; afterwards impl()
    // fails for each of them with ObjectClosed.
    if (d)
        d->close();
}

// ---------------------------------------------------------------- create / open

Database Database::create(const QString& path)
{
    const QString src = QStringLiteral("CreateDatabase");
    QFileInfo fi(path);
    if (fi.exists())
        fail(DbErr::AlreadyExists, src, QStringLiteral("Database \"%1\" already exists.").arg(fi.fileName()));
    // O_EXCL makes the creation itself the decisive test: a file that appears after the check
    // above makes this fail instead of being taken over.
    int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(DbErr::FileError, src,
             QStringLiteral("Cannot create \"%1\": %2").arg(fi.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);

    auto impl = std::make_shared<DatabaseImpl>();
    impl->path = fi.absoluteFilePath();
    try {
        impl->lock.acquire(impl->path, false);
        // An empty file is an empty database; the first table writes the rest.
        impl->db = std::make_unique<SQLite::Database>(QFile::encodeName(impl->path).toStdString(),
                                                      SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 1000);
        impl->watchWrites();
    } catch (const SQLite::Exception& e) {
        // The file was made by this call and is still empty, so it can be deleted. The connection
        // and the lock are given up first.
        impl->close();
        QFile::remove(path);
        rethrow(e, src);
    } catch (...) {
        impl->close();
        QFile::remove(path);
        throw;
    }
    return Database(impl);
}

Database Database::createInMemory()
{
    auto impl = std::make_shared<DatabaseImpl>();
    impl->memory = true;
    impl->db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    impl->watchWrites();
    return Database(impl);
}

Database Database::open(const QString& path, OpenFlags flags)
{
    const QString src = QStringLiteral("OpenDatabase");
    QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        fail(DbErr::FileError, src, QStringLiteral("Could not find file \"%1\".").arg(path));
    auto impl = std::make_shared<DatabaseImpl>();
    impl->path = fi.absoluteFilePath();
    impl->readOnly = flags.testFlag(ReadOnly);
    impl->exclusive = flags.testFlag(Exclusive);
    // The lock comes before SQLite touches the file, so a file held elsewhere is reported as in
    // use before any recovery or check starts.
    if (!impl->lock.acquire(impl->path, impl->exclusive))
        fail(DbErr::FileInUse, src,
             QStringLiteral("The file \"%1\" is already in use.").arg(fi.fileName()));
    // Failing here needs no cleanup of its own: the last pointer to impl goes away, and its
    // destructor calls close(), which releases the lock.
    if (!impl->readOnly && !fi.isWritable())
        fail(DbErr::FileError, src, QStringLiteral("The file \"%1\" is read-only.").arg(fi.fileName()));
    if (impl->readOnly)
        finishInterruptedWrite(impl->path, src);
    try {
        // The last argument is the time in milliseconds that SQLite waits for another connection's
        // lock before it reports busy. OPEN_NOMUTEX leaves out SQLite's own locking, so two
        // threads must not use this connection at the same time.
        impl->db = std::make_unique<SQLite::Database>(QFile::encodeName(impl->path).toStdString(),
                                                      (impl->readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE)
                                                          | SQLite::OPEN_NOMUTEX,
                                                      1000);
        impl->watchWrites();
        if (impl->exclusive)
            impl->db->exec("PRAGMA locking_mode=EXCLUSIVE");
        // Touch the schema: a file of another kind fails here.
        impl->db->exec("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        impl->close();
        if ((e.getErrorCode() & 0xFF) == SQLITE_NOTADB)
            fail(DbErr::NotADatabase, src, QStringLiteral("\"%1\" is not a database file.").arg(fi.fileName()));
        rethrow(e, src);
    }
    try {
        // The names are checked first, which reads just the schema; the page check goes through
        // the whole file and can take long on a large one. It is skipped when isBuiltFileUnchanged
        // accepts the path, for which ReplacingFile::commit records the databases it has built.
        impl->requireUsableNames(fi.fileName(), src);
        if (!isBuiltFileUnchanged(impl->path))
            requireUndamaged(*impl, fi.fileName(), src);
    } catch (...) {
        impl->close();
        throw;
    }
    return Database(impl);
}

void Database::removeFile(const QString& path)
{
    const QString src = QStringLiteral("Kill");
    QFileInfo fi(path);
    // A missing file counts as deleted. exists() follows links and says no for a link whose target
    // is gone, so isSymLink() is asked as well and such a link is still removed.
    if (!fi.exists() && !fi.isSymLink())
        return;
    FileLock probe;
    if (!probe.acquire(path, true))
        fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(fi.fileName()));
    if (!QFile::remove(path))
        fail(DbErr::FileError, src, QStringLiteral("The file \"%1\" cannot be deleted.").arg(fi.fileName()));
    // A log left beside the file by a program that ended mid-write belongs
    // to this file only: a new file of the same name must not take it up.
    for (const char* kept : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(kept));
}

bool Database::useWriteAheadLog()
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("SetOption");
    // SQLite cannot switch to write-ahead mode inside a transaction, and a read-only connection
    // cannot change the file. Returning false is not an error: the database goes on in the mode it
    // had.
    if (i.memory || i.key || i.readOnly || i.transDepth > 0)
        return false;
    sqlite3* h = i.conn(src).getHandle();
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(h, "PRAGMA journal_mode = WAL", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    if (!wal)
        return false;
    // In this mode a commit that does not wait for the disk still cannot
    // damage the file: the log's frames carry checksums, and recovery keeps
    // whole transactions only.
    sqlite3_exec(h, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    i.writeAheadLog = true;
    return true;
}

bool Database::isInUse(const QString& path)
{
    // The answer describes this moment only; another program may take the file right after the
    // probe.
    FileLock probe;
    return !probe.acquire(path, true);
}

// ---------------------------------------------------------------- tables

QStringList Database::tableNames() const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("TableDefs");
    Stmt& st = i.statement(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"), src);
    StatementUse use(st);
    QStringList out;
    while (st.step(src)) {
        QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        if (!isHiddenTable(n))
            out.append(n);
    }
    return out;
}

bool Database::tableExists(const QString& table) const
{
    DatabaseImpl& i = impl();
    // Tables described since the last schema change through this connection.
    if (i.tables.contains(table.toLower()))
        return true;
    const QString src = QStringLiteral("TableDefs");
    Stmt& st = i.statement(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"), src);
    StatementUse use(st);
    bindValue(st.get(), 1, table);
    // A hidden table is reported as absent even though the file holds it. The shortcut above
    // agrees, because tableInfo fails for hidden names and so adds no description of them.
    return st.step(src) && !isHiddenTable(table);
}

void DatabaseImpl::requireUsableNames(const QString& fileTitle, const QString& src)
{
    sqlite3* h = conn(src).getHandle();
    // The left join still returns a row for a table whose fields cannot be listed, with NULL as
    // the field name. In the LIKE pattern a bare underscore would match any character and so pass
    // over a table called "sqliteX"; the escape limits it to real "sqlite_" names.
    sqlite3_stmt* st = nullptr;
    // Every table (hidden ones included, as the layer reads them too) and
    // every field of each, in file order.
    if (sqlite3_prepare_v2(h,
                           "SELECT m.name, p.name FROM sqlite_master AS m LEFT JOIN pragma_table_info(m.name) AS p "
                           "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                           "ORDER BY m.rowid, p.cid",
                           -1, &st, nullptr)
        != SQLITE_OK)
        rethrowCode(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)), src);
    auto text = [st](int col) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return t ? QString::fromUtf8(t) : QString();
    };
    // The names shown are ones that just failed the test, so they may be very long or hold control
    // characters. They are cut to 80 characters, and a tab, for example, becomes "?".
    auto shown = [](QString name) {
        name.truncate(80);
        for (QChar& c : name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char('?');
        return name;
    };
    QString problem;
    int rc = SQLITE_ROW;
    // The scan ends at the first bad name, and rc is then still SQLITE_ROW. That is why the test
    // for a failed read below applies only when no problem was found.
    while (problem.isEmpty() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString table = text(0);
        const bool hasField = sqlite3_column_type(st, 1) != SQLITE_NULL;
        if (!DbName::isValid(table))
            problem = QStringLiteral("its table \"%1\" has a name this program cannot use").arg(shown(table));
        else if (hasField && !DbName::isValid(text(1)))
            problem = QStringLiteral("the field \"%1\" of its table \"%2\" has a name this program cannot use")
                          .arg(shown(text(1)), table);
    }
    // Code and message are fetched before the statement is finalized, since a later call on the
    // connection may replace them.
    const int err = sqlite3_errcode(h);
    const QString errText = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    if (problem.isEmpty() && rc != SQLITE_DONE)
        rethrowCode(err, errText, src);
    if (!problem.isEmpty())
        fail(DbErr::InvalidName, src, QStringLiteral("The file \"%1\" cannot be used: %2.").arg(fileTitle, problem));
}

namespace {
// A table's description from its stored name and its fields.
std::shared_ptr<TableInfo> describeTable(const QString& storedName, FieldList fields)
{
    auto info = std::make_shared<TableInfo>();
    info->name = storedName;
    // Has to be lower-cased in the same way as in tableWritten, or tableMark would look for a
    // counter that does not exist.
    info->writesKey = storedName.toLower().toStdString();
    info->fields = std::move(fields);
    info->quotedName = DbName::quoted(info->name);
    QString cols;
    // fields, names, fieldKeys and the column list are filled in the same order. Position k in one
    // is position k in the others, and also result column k of a select built from columnsSql.
    for (int k = 0; k < info->fields.size(); ++k) {
        const QString& n = info->fields[k].name;
        info->names.append(n);
        info->fieldKeys.push_back(n.toLower().toStdString());
        cols += (k ? QStringLiteral(", ") : QString()) + quotedAny(n);
    }
    info->columnsSql = cols;
    info->selectRowSql = QStringLiteral("SELECT ") + cols + QStringLiteral(" FROM ") + info->quotedName
                       + QStringLiteral(" WHERE rowid = ?1");
    info->deleteRowSql = QStringLiteral("DELETE FROM ") + info->quotedName + QStringLiteral(" WHERE rowid = ?1");
    return info;
}
} // namespace

std::shared_ptr<const TableInfo> DatabaseImpl::tableInfo(const QString& table, const QString& src)
{
    const QString key = table.toLower();
    auto it = tables.constFind(key);
    if (it != tables.constEnd())
        return *it;
    FieldList fields;
    if (!isHiddenTable(table) && DbName::isValid(table)) {
        Stmt& st = statement(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"), src);
        StatementUse use(st);
        bindValue(st.get(), 1, table);
        while (st.step(src)) {
            QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
            QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
            fields.append(FieldDef(n, typeFromDeclared(t)));
        }
    }
    if (fields.isEmpty())
        fail(DbErr::TableNotFound, src, QStringLiteral("Table \"%1\" not found.").arg(table.left(80)));
    // The stored spelling of the name.
    QString name = table;
    {
        // A caller may ask for "meters" where the file says "Meters". The description carries the
        // file's spelling, while the cache key is lower case, so both spellings share one entry.
        Stmt& st = statement(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"), src);
        StatementUse use(st);
        bindValue(st.get(), 1, table);
        if (st.step(src))
            name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    }
    std::shared_ptr<const TableInfo> info = describeTable(name, std::move(fields));
    tables.insert(key, info);
    return info;
}

void DatabaseImpl::tableCreated(const QString& table, const FieldList& fields)
{
    // Described as tableInfo() would read it back: the name as created, each
    // field's type as its declared type reads.
    FieldList stored;
    stored.reserve(fields.size());
    for (const FieldDef& f : fields)
        stored.append(FieldDef(f.name, typeFromDeclared(QLatin1String(declaredType(f.type)))));
    tables.insert(table.toLower(), describeTable(table, std::move(stored)));
}

FieldList Database::fields(const QString& table) const
{
    return impl().tableInfo(table, QStringLiteral("TableDefs"))->fields;
}

bool Database::hasField(const QString& table, const QString& field) const
{
    for (const FieldDef& f : fields(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QDateTime Database::tableLastUpdated(const QString& table) const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("TableDefs");
    if (!tableExists(table))
        fail(DbErr::TableNotFound, src, QStringLiteral("Table \"%1\" not found.").arg(table.left(80)));
    // Preparing a query on a table that does not exist is an error, so the presence of the
    // bookkeeping table is asked for first.
    Stmt& probe = i.statement(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'MSysTableDefs'"), src);
    bool hasMeta = false;
    {
        StatementUse use(probe);
        hasMeta = probe.step(src);
    }
    if (hasMeta) {
        Stmt& st = i.statement(QStringLiteral("SELECT \"LastUpdated\" FROM \"MSysTableDefs\" WHERE \"Name\" = ?1"), src);
        StatementUse use(st);
        bindValue(st.get(), 1, table);
        if (st.step(src)) {
            // An empty or unreadable date does not come back as a date and time, and the file's
            // own time below is used instead. An in-memory database has no file, so there the
            // result is an invalid QDateTime.
            QVariant v = readColumn(st.get(), 0, FieldType::Date);
            if (v.typeId() == QMetaType::QDateTime)
                return v.toDateTime();
        }
    }
    // A file made without the layer's bookkeeping: the file's own time.
    return QFileInfo(i.path).lastModified();
}

namespace {
// The statement that makes a table of these fields (as SQLite keeps it in
// the file's schema); fails on a name the layer cannot use.
QString createTableSql(const QString& table, const FieldList& fieldList, const QString& src)
{
    DbName::require(table, "table");
    if (isHiddenTable(table))
        fail(DbErr::InvalidName, src, QStringLiteral("\"%1\" is not a valid table name.").arg(table));
    if (fieldList.isEmpty())
        fail(DbErr::EngineError, src, QStringLiteral("Table \"%1\" needs at least one field.").arg(table));
    // isTableMadeAs compares this text with the one SQLite stored when the table was made. Even a
    // change in spacing here would make existing tables look as if they had been made differently.
    QString sql = QStringLiteral("CREATE TABLE ") + DbName::quoted(table) + QStringLiteral(" (");
    QStringList seen;
    for (int k = 0; k < fieldList.size(); ++k) {
        const FieldDef& f = fieldList[k];
        DbName::require(f.name, "field");
        if (isReservedField(f.name))
            fail(DbErr::InvalidName, src, QStringLiteral("\"%1\" is not a valid field name.").arg(f.name));
        // SQLite treats "Value" and "VALUE" as the same column, so the comparison ignores case and
        // the clash is reported by name before the statement runs.
        if (seen.contains(f.name, Qt::CaseInsensitive))
            fail(DbErr::AlreadyExists, src, QStringLiteral("Field \"%1\" appears twice.").arg(f.name));
        seen.append(f.name);
        if (k)
            sql += QStringLiteral(", ");
        sql += DbName::quoted(f.name) + QLatin1Char(' ') + QLatin1String(declaredType(f.type));
    }
    sql += QLatin1Char(')');
    return sql;
}
} // namespace

void Database::createTable(const QString& table, const FieldList& fieldList)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("CreateTableDef");
    i.ensureWritable(src);
    DbName::require(table, "table");
    if (isHiddenTable(table))
        fail(DbErr::InvalidName, src, QStringLiteral("\"%1\" is not a valid table name.").arg(table));
    if (fieldList.isEmpty())
        fail(DbErr::EngineError, src, QStringLiteral("Table \"%1\" needs at least one field.").arg(table));
    if (tableExists(table))
        fail(DbErr::AlreadyExists, src, QStringLiteral("Table \"%1\" already exists.").arg(table));
    const QString sql = createTableSql(table, fieldList, src);
    // Inside a transaction that is already open this becomes a savepoint, so a failure undoes only
    // this table and leaves the outer work. On an exception commit() is not reached, and the
    // destructor rolls back.
    Transaction t(*this);
    try {
        i.conn(src).exec(sql.toUtf8().constData());
        // A new table changes no other table's description.
        i.tableChanged(table);
        i.tableCreated(table, fieldList);
        // Creating a table does not call the row hook for it, so its counter is moved by hand.
        // Otherwise a mark taken before an empty table was created would still match after it.
        i.tableWritten(table);
        i.touchTable(table, true);
    } catch (const SQLite::Exception& e) {
        rethrow(e, src);
    }
    t.commit();
}

void Database::dropTable(const QString& table)
{
    if (!dropTableIfExists(table))
        fail(DbErr::TableNotFound, QStringLiteral("DeleteTableDef"),
             QStringLiteral("Table \"%1\" not found.").arg(table.left(80)));
}

bool Database::isTableMadeAs(const QString& table, const FieldList& fields) const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("TableDefs");
    QString made;
    try {
        made = createTableSql(table, fields, src);
    } catch (const KivError&) {
        return false;
    }
    // Everything the file's schema holds on the table: the table itself and
    // any index or trigger on it (a constraint shows in the table's text).
    Stmt& st = i.statement(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE"), src);
    StatementUse use(st);
    bindValue(st.get(), 1, table);
    int entries = 0;
    bool same = false;
    while (st.step(src)) {
        ++entries;
        const auto text = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), c)));
        };
        same = text(0) == QLatin1String("table") && text(1) == made;
    }
    // A table that gained an index through ensureIndex has two schema entries and so does not
    // count as made this way, even when its own text is identical. No entries at all, for a
    // missing table, is false as well.
    return entries == 1 && same;
}

bool Database::dropTableIfExists(const QString& table)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("DeleteTableDef");
    i.ensureWritable(src);
    DbName::require(table, "table");
    if (!tableExists(table))
        return false;
    // Statements prepared on the table would keep it busy.
    i.statements.clear();
    // Groups the drop with the removal of the bookkeeping row, so a failure in either leaves both
    // as they were.
    Transaction t(*this);
    try {
        i.conn(src).exec((QStringLiteral("DROP TABLE ") + DbName::quoted(table)).toUtf8().constData());
        i.tableChanged(table);
        i.tableWritten(table);
        Stmt& st = i.statement(QStringLiteral("DELETE FROM \"MSysTableDefs\" WHERE \"Name\" = ?1"), src);
        StatementUse use(st);
        bindValue(st.get(), 1, table);
        st.step(src);
    } catch (const SQLite::Exception& e) {
        rethrow(e, src);
    }
    t.commit();
    return true;
}

void Database::addField(const QString& table, const FieldDef& field)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("CreateField");
    i.ensureWritable(src);
    DbName::require(table, "table");
    DbName::require(field.name, "field");
    if (isReservedField(field.name))
        fail(DbErr::InvalidName, src, QStringLiteral("\"%1\" is not a valid field name.").arg(field.name));
    // Also settles whether the table exists: hasField reads its description, and that fails with
    // TableNotFound for an unknown table.
    if (hasField(table, field.name))
        fail(DbErr::AlreadyExists, src, QStringLiteral("Field \"%1\" already exists.").arg(field.name));
    Transaction t(*this);
    try {
        i.conn(src).exec((QStringLiteral("ALTER TABLE ") + DbName::quoted(table) + QStringLiteral(" ADD COLUMN ")
                          + DbName::quoted(field.name) + QLatin1Char(' ') + QLatin1String(declaredType(field.type)))
                             .toUtf8()
                             .constData());
        i.tableChanged(table);
        i.tableWritten(table);
        // Cleared before touchTable, which takes its own statement from the same cache and must
        // not have it removed while using it. Statements prepared from here on see the new field,
        // which holds NULL in the rows already there.
        i.statements.clear();
        i.touchTable(table, false);
    } catch (const SQLite::Exception& e) {
        rethrow(e, src);
    }
    t.commit();
}

void Database::ensureIndex(const QString& table, const QString& field)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("CreateIndex");
    i.ensureWritable(src);
    DbName::require(table, "table");
    DbName::require(field, "field");
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    if (info->indexOf(field) < 0)
        fail(DbErr::MissingField, src, QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(field, table));
    // For a table "Readings" and a field "Serial" the name is "kiv index Readings Serial". Since
    // the name depends only on these two, asking again finds the existing index and changes
    // nothing.
    const QString name = QStringLiteral("kiv index ") + table + QLatin1Char(' ') + field;
    try {
        i.conn(src).exec((QStringLiteral("CREATE INDEX IF NOT EXISTS ") + DbName::quoted(name) + QStringLiteral(" ON ")
                          + info->quotedName + QLatin1Char('(') + DbName::quoted(field) + QLatin1Char(')'))
                             .toUtf8()
                             .constData());
    } catch (const SQLite::Exception& e) {
        rethrow(e, src);
    }
}

// ---------------------------------------------------------------- selections

namespace DbInternal {

// "FROM "t" WHERE "a" = ?1 AND "b" = ?2" for a query; checks the names.
QString selectionSql(DatabaseImpl& db, const Query& q, const QString& src, std::shared_ptr<const TableInfo>* infoOut)
{
    DbName::require(q.table(), "table");
    std::shared_ptr<const TableInfo> info = db.tableInfo(q.table(), src);
    auto check = [&](const QString& f) {
        DbName::require(f, "field");
        if (info->indexOf(f) < 0)
            fail(DbErr::MissingField, src,
                 QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(f, q.table()));
    };
    QString sql = QStringLiteral(" FROM ") + info->quotedName;
    int n = 0;
    // Field names cannot be bound as parameters, so they are checked against the table and quoted
    // into the text. The values are numbered in the order of the conditions, and callers must bind
    // condition k to parameter k + 1, as deleteRows and countRows do.
    for (const auto& c : q.conditions()) {
        check(c.first);
        sql += (n ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + DbName::quoted(c.first)
             + QStringLiteral(" = ?") + QString::number(n + 1);
        ++n;
    }
    // The order fields are checked here although orderSql writes them. orderSql does no checking,
    // so this function has to run first for the same query.
    for (const QString& o : q.order())
        check(o);
    if (infoOut)
        *infoOut = info;
    return sql;
}

QString orderSql(const Query& q)
{
    // The row key comes last so that rows with equal values keep a definite order. With no order
    // fields the result is just "ORDER BY rowid".
    QString sql = QStringLiteral(" ORDER BY ");
    for (const QString& o : q.order())
        sql += DbName::quoted(o) + QStringLiteral(", ");
    return sql + QStringLiteral("rowid");
}

} // namespace DbInternal

int Database::deleteRows(const Query& query)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("Delete");
    i.ensureWritable(src);
    QString sql = QStringLiteral("DELETE") + selectionSql(i, query, src, nullptr);
    Stmt& st = i.statement(sql, src);
    StatementUse use(st);
    for (int k = 0; k < query.conditions().size(); ++k)
        bindCondition(st.get(), k + 1, query.conditions()[k].second);
    st.step(src);
    // A delete of every row skips the row hook.
    i.tableWritten(query.table());
    // SQLite keeps this count for the latest write on the connection, so no other write may come
    // between the delete and this line.
    return sqlite3_changes(i.conn(src).getHandle());
}

int Database::countRows(const Query& query) const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("RecordCount");
    QString sql = QStringLiteral("SELECT count(*)") + selectionSql(i, query, src, nullptr);
    Stmt& st = i.statement(sql, src);
    StatementUse use(st);
    for (int k = 0; k < query.conditions().size(); ++k)
        bindCondition(st.get(), k + 1, query.conditions()[k].second);
    // count(*) gives one row even for an empty table, so the column can be read without testing
    // for a row.
    st.step(src);
    return sqlite3_column_int(st.get(), 0);
}

// ---------------------------------------------------------------- transactions

namespace {
// Transaction control runs often (every group of writes): its statements
// are kept prepared like any other.
void runKept(DatabaseImpl& i, const QString& sql, const QString& src)
{
    Stmt& st = i.statement(sql, src);
    StatementUse use(st);
    st.step(src);
}
} // namespace

void Database::beginTrans()
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("BeginTrans");
    i.conn(src);
    // The outermost level is a real transaction and deeper ones are savepoints named after the
    // depth: BEGIN at depth 0, kiv_sp1 at 1, kiv_sp2 at 2. BEGIN IMMEDIATE takes the write lock at
    // once, so a busy file shows here and not halfway through the writes. The depth is raised
    // after the statement, so a failed begin leaves it unchanged.
    if (i.transDepth == 0)
        runKept(i, i.readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), src);
    else
        runKept(i, QStringLiteral("SAVEPOINT kiv_sp%1").arg(i.transDepth), src);
    ++i.transDepth;
}

void Database::commitTrans()
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("CommitTrans");
    if (i.transDepth == 0)
        fail(DbErr::EngineError, src, QStringLiteral("CommitTrans without BeginTrans."));
    i.conn(src);
    // The depth already includes the level being ended, hence the minus one: at depth 3 the
    // innermost savepoint is kiv_sp2. If the statement fails, for instance because the file is
    // busy, the depth stays, and the caller can still roll back.
    if (i.transDepth == 1)
        runKept(i, QStringLiteral("COMMIT"), src);
    else
        runKept(i, QStringLiteral("RELEASE kiv_sp%1").arg(i.transDepth - 1), src);
    --i.transDepth;
}

void Database::rollback()
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("Rollback");
    if (i.transDepth == 0)
        fail(DbErr::EngineError, src, QStringLiteral("Rollback without BeginTrans."));
    // Statements on rows that vanish must not keep stale state.
    for (auto& s : i.statements)
        s->reset();
    ++i.rollbacks; // rows read before may be gone or changed back
    try {
        if (i.transDepth == 1) {
            i.conn(src).exec("ROLLBACK");
        } else {
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it,
            // so that the names keep matching the depth.
            const QString sp = QStringLiteral("kiv_sp%1").arg(i.transDepth - 1);
            i.conn(src).exec((QStringLiteral("ROLLBACK TO ") + sp + QStringLiteral("; RELEASE ") + sp).toUtf8().constData());
        }
    } catch (const SQLite::Exception& e) {
        // The level is given up even when the rollback reports an error, since SQLite may have
        // ended the transaction by itself before.
        --i.transDepth;
        i.schemaChanged();
        rethrow(e, src);
    }
    --i.transDepth;
    // The work undone may have created or altered tables, so descriptions read during it may no
    // longer fit the file.
    i.schemaChanged();
}

bool Database::inTransaction() const
{
    return d && d->db && d->transDepth > 0;
}

ReadTransaction::ReadTransaction(Database& db) : mDb(db)
{
    // An open transaction already gives its reads one consistent view, so nothing is started;
    // mOpen stays false, and the destructor leaves that transaction to its owner.
    if (!mDb.isOpen() || mDb.inTransaction())
        return;
    DatabaseImpl& i = DatabaseImpl::of(mDb);
    // Deferred: the first read takes the file's read lock and keeps it to
    // the end; nothing is locked for writing.
    try {
        runKept(i, QStringLiteral("BEGIN"), QStringLiteral("BeginTrans"));
    } catch (const KivError&) {
        return; // the reads then run one by one, as without it
    }
    // Set directly because beginTrans was bypassed. A beginTrans inside this scope then makes a
    // savepoint instead of a second BEGIN, which SQLite would refuse.
    i.transDepth = 1;
    mOpen = true;
}

ReadTransaction::~ReadTransaction()
{
    if (!mOpen || !mDb.isOpen())
        return;
    DatabaseImpl& i = DatabaseImpl::of(mDb);
    // Another depth means that the transaction was ended by other code or that an inner level is
    // still open, and committing here would end work that belongs to someone else.
    if (i.transDepth != 1)
        return;
    try {
        // A destructor must not throw, so a failed commit falls back to a plain rollback, which
        // also releases the read lock.
        runKept(i, QStringLiteral("COMMIT"), QStringLiteral("CommitTrans"));
    } catch (const KivError&) {
        sqlite3_exec(mDb.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    i.transDepth = 0;
}

Transaction::Transaction(Database& db) : mDb(db)
{
    mDb.beginTrans();
}

Transaction::~Transaction()
{
    // Errors are swallowed because this often runs while another exception is on its way, and a
    // second one would end the program. A database closed in the meantime has already rolled back.
    if (!mDone && mDb.isOpen()) {
        try {
            mDb.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    mDb.commitTrans();
    // Reached only when the commit succeeded; after a failed one the destructor still rolls back.
    mDone = true;
}
