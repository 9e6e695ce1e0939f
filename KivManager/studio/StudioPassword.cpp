#include "StudioPassword.h"

#include "AppSettings.h"
#include "ProgramValues.h"

#include <sodium.h>

namespace StudioPassword {

namespace {
const char* const kKey = "Immediate Password Hash";
// The hash of the password the Studio has always been delivered with.
const char* const kDefaultHash =
    "$argon2id$v=19$m=16384,t=2,p=1$Lh2AXvcFJiLL06y5cJOAag$O+nD0yn6z1W+GT6sMxjS3sKAquZpJDlAveWz5K1QD3s";
// Hashes stronger than this are refused, so a changed setting cannot make
// every check take minutes or gigabytes.
constexpr unsigned long long kMaxOps = 10;
constexpr size_t kMaxMem = 256u * 1024 * 1024;
} // namespace

QString storedHash()
{
    const QString stored = GetSetting(SettingsSection(), QString::fromLatin1(kKey)).trimmed();
    return stored.isEmpty() ? QString::fromLatin1(kDefaultHash) : stored;
}

bool matches(const QString& typed)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray h = storedHash().toLatin1();
    if (h.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    if (crypto_pwhash_str_needs_rehash(h.constData(), kMaxOps, kMaxMem) == -1)
        return false;  // not a hash this program can check
    // Refuse a hash whose cost exceeds the bounds above.
    const int ops = h.indexOf(",t=");
    const int mem = h.indexOf("$m=");
    if (ops < 0 || mem < 0)
        return false;
    const unsigned long long t = h.mid(ops + 3).split(',').value(0).split('$').value(0).toULongLong();
    const unsigned long long m = h.mid(mem + 3).split(',').value(0).toULongLong();
    if (t == 0 || t > kMaxOps || m == 0 || m * 1024 > kMaxMem)
        return false;
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

QString hash(const QString& password)
{
    if (sodium_init() < 0)
        return QString();
    char out[crypto_pwhash_STRBYTES];
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          16u * 1024 * 1024) != 0)
        return QString();
    return QString::fromLatin1(out);
}

} // namespace StudioPassword
