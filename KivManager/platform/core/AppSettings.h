#pragma once

#include <QString>
#include <QStringList>

// The per-user settings store, addressed by section and key under the
// application name "Kiv Manager". Sections may be nested with "\" (as in
// "C:\Kiv\KivManager" or "Preferences"); every "\"-separated part is one
// level, and "/" inside a part is kept as part of the name, so a section
// built from a folder path never mixes with another copy's section.
namespace AppSettings {

// The INI file behind the store. Defaults to the user's configuration folder;
// tests point it at a temporary file.
QString storeFile();
void setStoreFile(const QString& path);

QString get(const QString& section, const QString& key, const QString& defaultValue = QString());
bool exists(const QString& section, const QString& key);
void save(const QString& section, const QString& key, const QString& value);
// Deletes one key, or the whole section with everything below it when key is empty.
void remove(const QString& section, const QString& key = QString());
// Keys directly in a section, and the sections directly below it.
QStringList keys(const QString& section);
QStringList childSections(const QString& section);
// Writes pending changes to disk.
void sync();

} // namespace AppSettings

// The names the rest of the program uses.
inline QString GetSetting(const QString& section, const QString& key, const QString& def = QString())
{
    return AppSettings::get(section, key, def);
}
inline void SaveSetting(const QString& section, const QString& key, const QString& value)
{
    AppSettings::save(section, key, value);
}
inline void DeleteSetting(const QString& section, const QString& key = QString())
{
    AppSettings::remove(section, key);
}
