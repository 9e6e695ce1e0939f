/*
 * Keeps settings in one INI file, opened through QSettings on first use and shared by the
 * functions here. A section such as "C:\Kiv" is split at its backslashes, each part is escaped,
 * and the parts are joined with "/" into QSettings groups; listing keys or child sections reverses
 * the escaping. The path and the open store are function-local statics, so changing the file means
 * closing the store first and letting the next call reopen it.
 */
#include "AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

QString& storePath()
{
    static QString path;
    return path;
}

std::unique_ptr<QSettings>& store()
{
    static std::unique_ptr<QSettings> s;
    if (!s) {
        QString file = storePath();
        if (file.isEmpty()) {
            QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            if (dir.isEmpty())
                dir = QDir::homePath() + QStringLiteral("/.config");
            file = dir + QStringLiteral("/Kiv Manager/Kiv Manager.ini");
            storePath() = file;
        }
        s = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return s;
}

// One section part as a QSettings group name: "/", "\" and "%" are escaped
// so that only our own separators make levels.
QString encodePart(const QString& part)
{
    QString out;
    out.reserve(part.size());
    for (QChar c : part) {
        // "/" becomes "%2F", "\" becomes "%5C" and "%" itself becomes "%25", which lets decodePart
        // tell an escape from a percent sign that was in the name.
        if (c == u'%' || c == u'/' || c == u'\\')
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString decodePart(const QString& part)
{
    QString out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == u'%' && i + 2 < part.size()) {
            bool ok = false;
            const int v = part.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(v);
                i += 2;
                continue;
            }
        }
        out += part[i];
    }
    return out;
}

QString group(const QString& section)
{
    const QStringList parts = section.split(u'\\');
    QStringList enc;
    // QSettings merges repeated slashes, so an empty part needs a name of its own to remain a
    // level; after escaping it is stored as "%2500". An empty section therefore still yields a
    // group name, and remove() cannot pass QSettings an empty name, which would clear the whole
    // store.
    for (const QString& p : parts)
        enc << encodePart(p.isEmpty() ? QStringLiteral("%00") : p);
    return enc.join(u'/');
}

QString encodeKey(const QString& key)
{
    return encodePart(key);
}

} // namespace

namespace AppSettings {

QString storeFile()
{
    store();
    return storePath();
}

void setStoreFile(const QString& path)
{
    if (store())
        store()->sync();
    // No call to store() may come between this reset and the new path, or it would open the old
    // file again.
    store().reset();
    storePath() = path;
    // Plug-in libraries keep their own settings beside the program's.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty("kivSettingsFolder", QFileInfo(path).absolutePath());
}

QString get(const QString& section, const QString& key, const QString& defaultValue)
{
    const QVariant v = store()->value(group(section) + u'/' + encodeKey(key));
    return v.isValid() ? v.toString() : defaultValue;
}

bool exists(const QString& section, const QString& key)
{
    return store()->contains(group(section) + u'/' + encodeKey(key));
}

void save(const QString& section, const QString& key, const QString& value)
{
    store()->setValue(group(section) + u'/' + encodeKey(key), value);
}

void remove(const QString& section, const QString& key)
{
    if (key.isEmpty())
        store()->remove(group(section));
    else
        store()->remove(group(section) + u'/' + encodeKey(key));
}

QStringList keys(const QString& section)
{
    QSettings& s = *store();
    // The store is shared, so the group must be closed before returning, or later lookups would be
    // resolved inside it.
    s.beginGroup(group(section));
    QStringList out;
    for (const QString& k : s.childKeys())
        out << decodePart(k);
    s.endGroup();
    return out;
}

QStringList childSections(const QString& section)
{
    QSettings& s = *store();
    s.beginGroup(group(section));
    QStringList out;
    for (const QString& g : s.childGroups())
        out << decodePart(g);
    s.endGroup();
    return out;
}

void sync()
{
    store()->sync();
}

} // namespace AppSettings
