/*
 * Takes file paths apart, shortens them for display, compares them and remembers some of them in
 * the settings. The splitting helpers work on the text alone and accept both slash and backslash;
 * only the comparison asks the file system. The ones that store a path split it first, so that
 * folder and file name can be kept apart.
 */
#include "PathHelpers.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "VisaResource.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <cmath>

namespace {

// The result is -1 when the path has no separator. Callers rely on this: adding 1 then gives 0,
// the start of the name.
qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}

} // namespace

QString FitPathText(const QString& path, const QFontMetrics& metrics, int width)
{
    QString s = path;
    int ellipsis = 0;
    QString left, right;
    bool dropped = false;
    // The whole path is first measured against the full width; the room for the dots is taken off
    // only once something has been cut.
    while (width - ellipsis < metrics.horizontalAdvance(s)) {
        if (s.isEmpty())
            break;  // narrower than "...": nothing more to drop
        ellipsis = int(std::lround(metrics.horizontalAdvance(QStringLiteral("..."))));
        // Each round removes one character from the middle. Ten characters leave 5 on the left and
        // 4 on the right. Halves round to the even number, so 7 characters leave 4 and 2, and a
        // single one leaves nothing.
        const qsizetype half = qsizetype(KivText::roundHalfEven(double(s.size()) / 2.0));
        left = s.left(half);
        right = s.right(s.size() - left.size() - 1);
        s = left + right;
        dropped = true;
    }
    return dropped ? left + QStringLiteral("...") + right : path;
}

void FitPathToLabel(const QString& path, const QFontMetrics& metrics, QLabel* label)
{
    if (!label)
        return;
    label->setText(FitPathText(path, metrics, label->width()));
    // The tooltip keeps the full path, as the label may show only part of it.
    label->setToolTip(path);
}

QString GetTestSequencePath()
{
    return GetSetting(SettingsSection(), QStringLiteral("Test Sequence Path"),
                      AppInfo::programPath(QStringLiteral("Duva Reridav")));
}

// Only the folder is stored. A path without a separator has none, so an empty folder is saved.
void SaveTestSequencePath(const QString& filePath)
{
    QString folder, name;
    SplitPath(filePath, folder, name);
    SaveSetting(SettingsSection(), QStringLiteral("Test Sequence Path"), folder);
}

void SplitPath(const QString& path, QString& folder, QString& name)
{
    folder.clear();
    name.clear();
    const qsizetype sep = lastSeparator(path);
    // Without a separator both results stay empty, the name too; FileTitleOfPath returns the whole
    // text in that case.
    if (sep < 0)
        return;
    folder = path.left(sep);
    name = path.mid(sep + 1);
}

QString FolderOfPath(const QString& path)
{
    const qsizetype sep = lastSeparator(path);
    if (sep < 0)
        return QString();
    if (sep == 0)
        return path.left(1);  // "/file": the root folder
    return path.left(sep);
}

QString SettingsFileFilter()
{
    return QStringLiteral("Settings Database (*.mdb)|*.mdb");
}

QString FileTitleOfPath(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString BlankToSpace(const QString& value)
{
    const QStringView t = KivText::trimBlanks(value);
    return t.isEmpty() ? QStringLiteral(" ") : t.toString();
}

QString StripExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must come after the last separator, so "C:\a.b\file" stays whole while
    // "C:\a.b\file.mdb" loses ".mdb".
    if (dot >= 0 && dot > lastSeparator(path))
        return path.left(dot);
    return path;
}

QString ResourceDisplayName(const QString& resource)
{
    // A VISA resource name (a serial port may be named by its device path)
    // is shown as it is; only a simulation file becomes "SIM::" and its name.
    const qsizetype sep = lastSeparator(resource);
    if (sep < 0 || !VisaResource::isSimulationPath(resource))
        return resource;
    QString name = resource.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: a name "unit.one.mdb" is shown as "SIM::unit.one".
    if (dot >= 0)
        name.truncate(dot);
    return QStringLiteral("SIM::") + name;
}

// Works in place and keeps the length: "a:b?.mdb" becomes "a_b_.mdb" and the result is true. It
// expects a bare name, since the separators of a path would be replaced too.
bool SanitizeFileName(QString& name)
{
    bool replaced = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        switch (name[i].unicode()) {
        case u'\\': case u'/': case u':': case u'*': case u'?':
        case u'"': case u'<': case u'>': case u'|':
            name[i] = u'_';
            replaced = true;
            break;
        default:
            break;
        }
    }
    return replaced;
}

QString NextCacheFileName(const QStringList& heldTitles)
{
    // The names run from "Kiv Cache.mdb" through "Kiv Cache1.mdb" to "Kiv Cache99.mdb". When all
    // 100 are held the result is empty, which the caller has to check.
    for (int i = 0; i <= 99; ++i) {
        const QString candidate = (i == 0 ? QStringLiteral("Kiv Cache") : QStringLiteral("Kiv Cache%1").arg(i))
                                  + QStringLiteral(".mdb");
        if (!heldTitles.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
    return QString();
}

void SaveSettingsFilePath(const QString& fullPath)
{
    const QString title = FileTitleOfPath(fullPath);
    // A path that ends in a separator names no file. Neither setting is written then, so the
    // stored folder and title still belong together.
    if (title.isEmpty())
        return;
    SaveSetting(SettingsSection(), QStringLiteral("Settings File Path"), FolderOfPath(fullPath));
    SaveSetting(SettingsSection(), QStringLiteral("Kiv Settings"), title);
}

QString ComparablePath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo fi(QDir::fromNativeSeparators(path));
    const QString canonical = fi.canonicalFilePath();
    // The canonical path is empty for a file that doesn't exist; the cleaned absolute path stands
    // in, so paths not yet created can be compared too.
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

bool SamePath(const QString& a, const QString& b)
{
    // An empty path matches nothing, not even another empty one.
    return !a.isEmpty() && !b.isEmpty() && ComparablePath(a) == ComparablePath(b);
}
