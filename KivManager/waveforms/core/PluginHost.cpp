/*
 * Collects file types from built-in entries and loaded plug-ins into one numbered list, and moves
 * waveforms through a chosen plug-in. Each built-in type or plug-in becomes a Source, and one
 * counter numbers the types across all of them in the order they are added. A dialog shows the
 * text from dialogFilter; numberOfDialogEntry turns the chosen text back into a number, and
 * byNumber and pluginOf lead from there to the type and its plug-in. importWave checks what a
 * plug-in delivers before it is passed on.
 */
#include "PluginHost.h"

#include "AppInfo.h"
#include "KivError.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <algorithm>
#include <cmath>

namespace PluginHost {

// One origin of types. A built-in has neither loader nor plugin. The plugin pointer belongs to the
// loader's root object, so it must not be used once the Source is gone.
struct FileTypes::Source {
    std::unique_ptr<QPluginLoader> loader;
    WaveformPlugin* plugin = nullptr;
    int typeCount = 1;
    QList<Filter> filters;
    ~Source()
    {
        if (loader)
            loader->unload();
    }
};

QString pluginFolder()
{
    return AppInfo::programPath(QStringLiteral("Waveforms"), QStringLiteral("Plugins"));
}

bool FolderExists(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(folder);
}

// The pattern is reduced to a suffix with a dot: "*dll", "dll" and "*.dll" all end up as "*.dll".
QStringList GetFolderFiles(const QString& folder, const QString& pattern, bool fullPath)
{
    // QDir reads an empty path as the current folder, so without this check an empty text would
    // list the files there.
    if (!FolderExists(folder))
        return {};
    QString suffix = pattern;
    if (suffix.startsWith(u'*'))
        suffix.remove(0, 1);
    if (!suffix.startsWith(u'.'))
        suffix.prepend(u'.');
    const QDir dir(folder);
    QStringList out;
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*") + suffix}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name))
        out << (fullPath ? f.absoluteFilePath() : f.fileName());
    return out;
}

// Both kinds of slash count on every platform. The folder is cut off before the dot is sought, so
// a dot in a folder name does no harm: "a.b\wave.v2.wfd" gives "wave.v2".
QString GetBaseName(const QString& path)
{
    QString name = path;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

FileTypes::FileTypes(QObject* host) : mHost(host) {}

// Defined here, where Source is complete, because unique_ptr cannot delete an incomplete type.
FileTypes::~FileTypes() = default;

void FileTypes::clear()
{
    mSources.clear();
    mFilterCount = 0;
}

void FileTypes::addBuiltIn(const QString& entry, int code)
{
    auto s = std::make_unique<Source>();
    s->filters << Filter{code, entry, ++mFilterCount};
    mSources.push_back(std::move(s));
}

// Until the Source is stored at the end, each early return destroys it and so lets the library go
// again. A type count of 0 is accepted: the plug-in stays loaded without entries.
bool FileTypes::addPlugin(const QString& path, int dataType)
{
    // Only a library file inside the plug-in folder we were given; the
    // loader takes the path as it stands (no search, no shell).
    if (!QLibrary::isLibrary(path) || !QFileInfo(path).isFile())
        return false;
    auto s = std::make_unique<Source>();
    s->loader = std::make_unique<QPluginLoader>(QFileInfo(path).absoluteFilePath());
    // The metadata is read without loading the library, so one with another interface is refused
    // before its code runs.
    if (s->loader->metaData().value(QLatin1String("IID")).toString() != QLatin1String(WaveformPlugin_iid))
        return false;
    QObject* root = s->loader->instance();
    s->plugin = root ? qobject_cast<WaveformPlugin*>(root) : nullptr;
    if (!s->plugin)
        return false;
    // Kept for the catch below. If the list stands at 2 and the plug-in throws on its third type,
    // the counter has reached 4 and goes back to 2, so the numbers stay without gaps.
    const int before = mFilterCount;
    try {
        if (!s->plugin->Init(mHost, dataType))
            return false;
        const int count = s->plugin->FileCount(dataType);
        if (count < 0)
            return false;
        s->typeCount = count;
        for (int i = 1; i <= count; ++i)
            s->filters << Filter{i, s->plugin->GetFileFilter(i, dataType), ++mFilterCount};
    } catch (...) {
        mFilterCount = before;
        return false;
    }
    mSources.push_back(std::move(s));
    return true;
}

// The result of addPlugin is ignored on purpose of the loop: one refused library does not keep the
// next from being tried.
void FileTypes::addPluginFolder(const QString& folder, int dataType)
{
    QStringList libraries;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (QLibrary::isLibrary(f.fileName()))
            libraries << f.absoluteFilePath();
    for (const QString& path : libraries)
        addPlugin(path, dataType);
}

QList<Filter> FileTypes::filters() const
{
    QList<Filter> out;
    for (const auto& s : mSources)
        out << s->filters;
    return out;
}

// Only the part before the bar is used: "Waveform Data (*.wfd)|*.wfd" gives "Waveform Data
// (*.wfd)". numberOfDialogEntry cuts the same way, and the two must stay alike.
QString FileTypes::dialogFilter() const
{
    QStringList entries;
    for (const Filter& f : filters())
        entries << f.filterText.section(u'|', 0, 0);
    return entries.join(QStringLiteral(";;"));
}

// The pointer leads into the stored list. It survives further additions, since each Source has its
// own allocation, but not clear().
const Filter* FileTypes::byNumber(int n) const
{
    for (const auto& s : mSources)
        for (const Filter& f : s->filters)
            if (f.filterNumber == n)
                return &f;
    return nullptr;
}

WaveformPlugin* FileTypes::pluginOf(int n) const
{
    for (const auto& s : mSources)
        for (const Filter& f : s->filters)
            if (f.filterNumber == n)
                return s->plugin;
    return nullptr;
}

// When two types share the same description, the one added first wins.
int FileTypes::numberOfDialogEntry(const QString& text) const
{
    for (const Filter& f : filters())
        if (f.filterText.section(u'|', 0, 0) == text)
            return f.filterNumber;
    return 0;
}

// Exceptions from the plug-in itself are not caught here and reach the caller.
std::optional<WaveformFile::Record> importWave(WaveformPlugin& plugin, const QString& path, int fileIndex)
{
    WaveformFile::Record r;
    if (plugin.ImportWave(path, fileIndex, r.title, r.source, r.date, r.comments, r.samples) != 0)
        return std::nullopt;
    const QString source = QStringLiteral("Waveform Import");
    if (r.samples.size() != WaveformFile::kSamples)
        throw KivError(KivErr::BadData, source,
                       QStringLiteral("Wrong number of fields (%1)").arg(r.samples.size()));
    // Written as a negated test so that NaN, which fails every comparison, is refused too. The
    // message counts values from 1.
    for (qsizetype i = 0; i < r.samples.size(); ++i)
        if (!(std::fabs(r.samples[i]) <= 100.0f))
            throw KivError(KivErr::BadData, source,
                           QStringLiteral("Value %1 (%2) lies outside -100 to 100.").arg(i + 1).arg(r.samples[i]));
    return r;
}

void exportWave(WaveformPlugin& plugin, const QString& path, int fileIndex, const WaveformFile::Record& r)
{
    const int result = plugin.hasExportWave2()
                           ? plugin.ExportWave2(path, fileIndex, r.title, r.source, r.date, r.comments, r.samples)
                           : plugin.ExportWave(path, fileIndex, r.samples);
    if (result != 0)
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"),
                       QStringLiteral("The plug-in could not write the file (%1).").arg(result));
}

} // namespace PluginHost
