/*
 * Lists a folder tree as a flat vector and looks entries up again by menu id. The walk records
 * each entry with its parent's index, and ids are given out only after it ends.
 */
#include "StudioTestFiles.h"

#include <QDir>
#include <QFileInfo>

namespace StudioTestFiles {

namespace {
QString withSeparator(const QString& folder)
{
    // cleanPath drops a trailing separator except on a root such as "/", hence the test before
    // adding one.
    QString p = QDir::cleanPath(folder);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

void walk(const QString& folder, int parent, std::vector<StudioTestFileEntry>& out)
{
    const QFileInfoList names =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : names) {
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            out.push_back({withSeparator(fi.absoluteFilePath()), true, parent, 0});
            // The folder just added is the last entry, so its index is size - 1: the first folder
            // under the root gets 1, and its contents carry parent 1.
            walk(fi.absoluteFilePath(), int(out.size()) - 1, out);
        } else if (fi.fileName().endsWith(QLatin1String(".tsq")) || fi.fileName().endsWith(QLatin1String(".tpl"))) {
            out.push_back({fi.absoluteFilePath(), false, parent, 0});
        }
    }
}
} // namespace

std::vector<StudioTestFileEntry> collect(const QString& root)
{
    std::vector<StudioTestFileEntry> out;
    out.push_back({withSeparator(root), true, -1, 0});
    // A root that is missing, a plain file or a link still yields entry 0, with nothing below it.
    if (QFileInfo(root).isDir() && !QFileInfo(root).isSymLink())
        walk(root, 0, out);
    // Folders use up no id: root, a.tpl, a folder, b.tsq get 0, 24836, 0, 24837.
    int id = kFirstFile;
    for (StudioTestFileEntry& e : out)
        if (!e.folder)
            e.id = id++;
    return out;
}

QString caption(const StudioTestFileEntry& e)
{
    // The trailing separator must go first, since QFileInfo gives an empty file name for a path
    // ending in one.
    QString name = e.folder ? QFileInfo(e.path.chopped(1)).fileName() : QFileInfo(e.path).fileName();
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Id 0 is refused because every folder has it. The pointer refers into the caller's vector and is
// valid only while that stays unchanged.
const StudioTestFileEntry* byId(const std::vector<StudioTestFileEntry>& entries, int id)
{
    for (const StudioTestFileEntry& e : entries)
        if (e.id == id && id != 0)
            return &e;
    return nullptr;
}

bool isPlan(const QString& path)
{
    return path.right(4).toLower() == QLatin1String(".tpl");
}

} // namespace StudioTestFiles
