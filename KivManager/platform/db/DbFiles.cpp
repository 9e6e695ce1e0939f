// Whole-file operations: compaction, copies, and password-protected files.
//
// A protected file is the SQLite image of the database, encrypted with
// XChaCha20-Poly1305 under a key derived from the password with Argon2id:
//
//   offset  size  content
//        0     8  "KivPDB01"
//        8     8  Argon2id operations limit (little-endian)
//       16     8  Argon2id memory limit in bytes
//       24    16  salt
//       40     8  length of the image
//       48    24  nonce of the password check
//       72    16  password check: the tag of an empty message under the key
//       88    24  nonce of the image
//      112     -  the encrypted image and its 16-byte tag
//
// Everything before the image is authenticated with it. The password check
// tells a wrong password apart from a damaged file.

#include "AtomicFile.h"
#include "Database.h"
#include "DbInternal.h"
#include "KivError.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <sodium.h>
#include <sqlite3.h>

using namespace DbInternal;

// Creates, opens, saves, copies and compacts whole database files. A protected database runs in
// memory: openProtected decrypts the image and hands it to SQLite, and saving serializes the
// connection and encrypts it with the ProtectedKey kept in the DatabaseImpl, so the password is
// needed just once. createProtected ends in the same save path that later saves take. Databases
// without a key are copied and compacted by SQLite's own VACUUM. The cost settings gOps and gMem
// are shared by all threads, and initSodium must run before a ProtectedKey is made.
struct ProtectedKey {
    unsigned char* key = nullptr; // crypto_aead_xchacha20poly1305_ietf_KEYBYTES, in guarded memory
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    // The cost and the salt are written to the header, because the same password gives the same
    // key only with the same three values.
    quint64 ops = 0;
    quint64 mem = 0;

    ProtectedKey() { key = static_cast<unsigned char*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES)); }
    // sodium_free also wipes the key before it gives the memory back.
    ~ProtectedKey()
    {
        if (key)
            sodium_free(key);
    }
    // A copy would free the same guarded memory twice; sharing goes through shared_ptr instead.
    ProtectedKey(const ProtectedKey&) = delete;
    ProtectedKey& operator=(const ProtectedKey&) = delete;
};

namespace {

constexpr char kMagic[8] = {'K', 'i', 'v', 'P', 'D', 'B', '0', '1'};
constexpr int kHeader = 112;
constexpr int kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr quint64 kMaxOps = 32;
constexpr quint64 kMaxMem = quint64(1) << 30;

// The cost of keys for new files, and also the ceiling openProtected puts on the cost a file may
// ask for.
std::atomic<quint64> gOps{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<quint64> gMem{crypto_pwhash_MEMLIMIT_INTERACTIVE};

void initSodium()
{
    // Runs once per process. sodium_init gives 1 when the library was already started, so only a
    // negative result is a failure, and that result then stays for every later call.
    static const int ok = sodium_init();
    if (ok < 0)
        fail(DbErr::EngineError, QStringLiteral("Database"), QStringLiteral("The encryption library cannot start."));
}

// Expects salt, ops and mem to be set; fills k.key. The same call serves a new file and an
// existing one.
void deriveKey(ProtectedKey& k, const QString& password, const QString& src)
{
    QByteArray pw = password.toUtf8();
    int rc = crypto_pwhash(k.key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, pw.constData(),
                           quint64(pw.size()), k.salt, k.ops, size_t(k.mem), crypto_pwhash_ALG_ARGON2ID13);
    // The UTF-8 copy is wiped before the result is looked at, so a failure leaves no password text
    // in it either.
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        fail(DbErr::FileError, src, QStringLiteral("Not enough memory to derive the file key."));
}

// The check tag of a header (bytes 0..72 with the check nonce at 48).
void checkTag(const ProtectedKey& k, const unsigned char* header, unsigned char* tagOut)
{
    // With an empty message the output is the 16-byte tag alone. The first 72 header bytes go in
    // as associated data, so the tag depends on cost, salt, length and nonce as well as on the
    // key.
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(tagOut, &len, nullptr, 0, header, 72, nullptr, header + 48, k.key);
}

QByteArray encryptImage(const ProtectedKey& k, const unsigned char* image, quint64 size)
{
    // The buffer may stay uninitialized because each byte of it is written below. An image of 4096
    // bytes gives 112 + 4096 + 16 = 4224 bytes.
    QByteArray out(qsizetype(kHeader + size + kTag), Qt::Uninitialized);
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    memcpy(h, kMagic, 8);
    qToLittleEndian<quint64>(k.ops, h + 8);
    qToLittleEndian<quint64>(k.mem, h + 16);
    memcpy(h + 24, k.salt, sizeof k.salt);
    qToLittleEndian<quint64>(size, h + 40);
    // The key stays the same from save to save, so both nonces must be drawn anew for each file
    // written.
    randombytes_buf(h + 48, kNonce);
    // Must follow all writes to bytes 0 to 71, which the tag covers. The image is encrypted last
    // for the same reason: it authenticates the full 112 bytes, check tag included.
    checkTag(k, h, h + 72);
    randombytes_buf(h + 88, kNonce);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(h + kHeader, &clen, image, size, h, kHeader, nullptr, h + 88, k.key);
    return out;
}

// The current content of a connection as an encrypted file image.
QByteArray encryptedImage(DatabaseImpl& d, const QString& src)
{
    // The changes of an open transaction may still be rolled back, so they must not reach a file.
    if (d.transDepth > 0)
        fail(DbErr::EngineError, src, QStringLiteral("Cannot save while a transaction is open."));
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a copy of its own that the caller has to free. The copy is the
    // unencrypted database, hence the wipe before sqlite3_free.
    unsigned char* image = sqlite3_serialize(d.conn(src).getHandle(), "main", &size, 0);
    if (!image)
        fail(DbErr::FileError, src, QStringLiteral("Not enough memory to save the database."));
    QByteArray out = encryptImage(*d.key, image, quint64(size));
    sodium_memzero(image, size_t(size));
    sqlite3_free(image);
    return out;
}

// The connection is to ":memory:"; the path only says where save() writes. It is made absolute
// because saveAs and saveCopyAs compare it with absolute targets.
std::shared_ptr<DatabaseImpl> newProtected(std::shared_ptr<ProtectedKey> key, const QString& path)
{
    auto impl = std::make_shared<DatabaseImpl>();
    impl->path = QFileInfo(path).absoluteFilePath();
    impl->key = std::move(key);
    impl->db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    impl->watchWrites();
    return impl;
}

} // namespace

// Out-of-range values are pulled to the nearest limit, not refused: an opsLimit of 100 becomes 32.
// Files that exist already keep the cost in their header.
void Database::setPasswordHashCost(quint64 opsLimit, quint64 memLimitBytes)
{
    gOps = std::clamp<quint64>(opsLimit, crypto_pwhash_OPSLIMIT_MIN, kMaxOps);
    gMem = std::clamp<quint64>(memLimitBytes, crypto_pwhash_MEMLIMIT_MIN, kMaxMem);
}

Database Database::createProtected(const QString& path, const QString& password, bool replace)
{
    const QString src = QStringLiteral("CreateDatabase");
    initSodium();
    QFileInfo fi(path);
    if (fi.exists() && !replace)
        fail(DbErr::AlreadyExists, src, QStringLiteral("Database \"%1\" already exists.").arg(fi.fileName()));
    // Tested before the slow key derivation; saveAs tests again right before it writes.
    if (fi.exists() && isInUse(path))
        fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(fi.fileName()));
    auto key = std::make_shared<ProtectedKey>();
    key->ops = gOps;
    key->mem = gMem;
    randombytes_buf(key->salt, sizeof key->salt);
    deriveKey(*key, password, src);
    auto impl = newProtected(key, path);
    // openProtected refuses an image under 100 bytes, so the database must hold something before
    // its first save.
    impl->ensureMetaTable(); // an image of at least one page
    Database db(impl);
    db.save();
    return db;
}

// The checks run from cheap to costly: magic, lengths and cost limits come before the key
// derivation, and the password check before the image is decrypted.
Database Database::openProtected(const QString& path, const QString& password, OpenFlags flags)
{
    const QString src = QStringLiteral("OpenDatabase");
    initSodium();
    QFileInfo fi(path);
    const QString title = fi.fileName();
    if (!fi.exists() || !fi.isFile())
        fail(DbErr::FileError, src, QStringLiteral("Could not find file \"%1\".").arg(path));
    // Held while the file is read, so that no cooperating program replaces it meanwhile.
    DbInternal::FileLock lock;
    if (!lock.acquire(fi.absoluteFilePath(), flags.testFlag(Exclusive)))
        fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is already in use.").arg(title));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(DbErr::FileError, src, QStringLiteral("Cannot read \"%1\": %2").arg(title, f.errorString()));
    // The limit is 2 GiB, tested before readAll so that an oversized file is never loaded into
    // memory.
    if (f.size() > qint64(kMaxMem) * 2)
        fail(DbErr::NotADatabase, src, QStringLiteral("\"%1\" is not a password-protected database.").arg(title));
    QByteArray data = f.readAll();
    f.close();

    if (data.size() < 8 || memcmp(data.constData(), kMagic, 8) != 0) {
        if (data.startsWith(QByteArrayLiteral("SQLite format 3")))
            fail(DbErr::NotADatabase, src,
                 QStringLiteral("\"%1\" is a database without password protection.").arg(title));
        fail(DbErr::NotADatabase, src, QStringLiteral("\"%1\" is not a password-protected database.").arg(title));
    }
    const auto damaged = [&](const QString& why) {
        fail(DbErr::DamagedFile, src, QStringLiteral("The file \"%1\" is damaged (%2).").arg(title, why));
    };
    // At least 112 + 16 = 128 bytes must be there, which keeps every header read below inside the
    // buffer.
    if (data.size() < kHeader + kTag)
        damaged(QStringLiteral("it is cut short"));
    const auto* h = reinterpret_cast<const unsigned char*>(data.constData());
    auto key = std::make_shared<ProtectedKey>();
    key->ops = qFromLittleEndian<quint64>(h + 8);
    key->mem = qFromLittleEndian<quint64>(h + 16);
    memcpy(key->salt, h + 24, sizeof key->salt);
    const quint64 size = qFromLittleEndian<quint64>(h + 40);
    if (key->ops < crypto_pwhash_OPSLIMIT_MIN || key->ops > kMaxOps || key->mem < crypto_pwhash_MEMLIMIT_MIN
        || key->mem > kMaxMem)
        damaged(QStringLiteral("bad header"));
    // The key of a file costs no more than the program itself spends on one:
    // a file that asks for more time or memory is not one it wrote.
    if (key->ops > std::max<quint64>(gOps, crypto_pwhash_OPSLIMIT_INTERACTIVE)
        || key->mem > std::max<quint64>(gMem, crypto_pwhash_MEMLIMIT_INTERACTIVE))
        damaged(QStringLiteral("its key costs more than this program spends on one"));
    // The first test keeps the sum from wrapping around for a huge stored length. For a length of
    // 4096 exactly 4224 bytes are right: 4000 is reported as cut short, 4225 as a bad length.
    if (size > quint64(data.size()) || quint64(data.size()) != kHeader + size + kTag)
        damaged(quint64(data.size()) < kHeader + size + kTag ? QStringLiteral("it is cut short")
                                                              : QStringLiteral("bad length"));
    deriveKey(*key, password, src);
    unsigned char tag[kTag];
    checkTag(*key, h, tag);
    if (sodium_memcmp(tag, h + 72, kTag) != 0)
        fail(DbErr::WrongPassword, src, QStringLiteral("Not a valid password for \"%1\".").arg(title));

    // Must come from SQLite's allocator, because the connection later resizes and frees this
    // buffer itself. A request for 0 bytes would give null and look like a lack of memory, hence
    // the 1.
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(size ? size : 1));
    if (!image)
        fail(DbErr::FileError, src, QStringLiteral("Not enough memory to open \"%1\".").arg(title));
    unsigned long long plainLen = 0;
    // The order of the tests matters: size < 100 stops a short image before memcmp reads 16 bytes,
    // the text and its closing zero.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(image, &plainLen, nullptr, h + kHeader, size + kTag, h, kHeader,
                                                   h + 88, key->key)
            != 0
        || plainLen != size || size < 100 || memcmp(image, "SQLite format 3", 16) != 0) {
        sodium_memzero(image, size_t(size));
        sqlite3_free(image);
        damaged(QStringLiteral("its content does not check"));
    }

    auto impl = newProtected(key, path);
    impl->readOnly = flags.testFlag(ReadOnly);
    impl->exclusive = flags.testFlag(Exclusive);
    sqlite3* hdb = impl->db->getHandle();
    // FREEONCLOSE passes the buffer to SQLite even when the call fails, so image must not be freed
    // from here on. RESIZEABLE lets the database grow past its stored size.
    int rc = sqlite3_deserialize(hdb, "main", image, sqlite3_int64(size), sqlite3_int64(size),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK)
        damaged(QString::fromUtf8(sqlite3_errstr(rc)));
    // Deserializing does not read the schema; this first query does, so a broken one shows up here
    // and not in later use.
    if (sqlite3_exec(hdb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        damaged(QString::fromUtf8(sqlite3_errmsg(hdb)));
    impl->requireUsableNames(title, src);
    // The in-memory connection was opened for writing, so SQLite itself has to be told to refuse
    // changes.
    if (impl->readOnly)
        sqlite3_exec(hdb, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    impl->lock.acquire(impl->path, impl->exclusive); // re-taken on the same file; `lock` is released below
    lock.release();
    // flock sees two descriptors as two holders, even in one process. A shared lock was granted
    // beside `lock` above; a sole one can only be granted after the release.
    if (!impl->lock.held())
        impl->lock.acquire(impl->path, impl->exclusive);
    return Database(impl);
}

// A database without a key returns at once. For a protected one, changes stay in memory until this
// or saveAs writes them.
void Database::save()
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("Save");
    if (!i.key)
        return;
    i.ensureWritable(src);
    saveAs(i.path);
}

void Database::saveAs(const QString& path)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("Save");
    const QString target = QFileInfo(path).absoluteFilePath();
    // Without a key this makes a copy only: the connection stays on its old path. A protected
    // database moves to the target instead.
    if (!i.key) {
        saveCopyAs(target);
        return;
    }
    const bool same = target == i.path;
    // Nobody else may hold the file while it is replaced.
    if (same && i.lock.held()) {
        if (!i.lock.change(true))
            fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(QFileInfo(target).fileName()));
    } else if (QFileInfo::exists(target) && isInUse(target)) {
        fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(QFileInfo(target).fileName()));
    }
    try {
        AtomicFile::write(target, encryptedImage(i, src));
    } catch (...) {
        // The lock was made sole for the write, so a failed save goes back to the mode the
        // database was opened with.
        if (same)
            i.lock.change(i.exclusive);
        throw;
    }
    // Hold the new file from now on.
    i.path = target;
    // A lock belongs to the opened file, not to its name, so the path is opened again to hold the
    // file that now stands there.
    i.lock.release();
    i.lock.acquire(target, i.exclusive);
}

// Leaves path and lock alone, unlike saveAs. A copy of a protected database keeps its key and salt
// and so opens with the same password.
void Database::saveCopyAs(const QString& target) const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("Save");
    const QString abs = QFileInfo(target).absoluteFilePath();
    if (abs == i.path)
        fail(DbErr::FileInUse, src, QStringLiteral("Cannot copy a database onto itself."));
    if (i.key) {
        if (QFileInfo::exists(abs) && isInUse(abs))
            fail(DbErr::FileInUse, src, QStringLiteral("The file \"%1\" is in use.").arg(QFileInfo(abs).fileName()));
        AtomicFile::write(abs, encryptedImage(i, src));
        return;
    }
    ReplacingFile out(abs);
    {
        // VACUUM INTO needs a target that is missing or empty, so it writes to the temporary path.
        // The inner scope finalizes the statement before commit() puts the file in place.
        Stmt st(i.conn(src).getHandle(), QStringLiteral("VACUUM INTO ?1"), src);
        bindValue(st.get(), 1, out.tempPath());
        st.step(src);
    }
    out.commit();
}

void Database::compact(const QString& path)
{
    const QString src = QStringLiteral("CompactDatabase");
    // VACUUM rewrites the whole file, so nobody else may have it open.
    Database db = open(path, Exclusive);
    try {
        db.impl().conn(src).exec("VACUUM");
    } catch (const SQLite::Exception& e) {
        rethrow(e, src);
    }
    db.close();
}
