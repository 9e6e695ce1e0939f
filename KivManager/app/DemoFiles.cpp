/*
 * Converts text sources held in the executable's resources into simulation databases on disk. Each
 * name is handled on its own, so one that fails is left out of the result and the loop goes on to
 * the next.
 */
#include "DemoFiles.h"

#include "AtomicFile.h"
#include "Database.h"
#include "KivError.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DemoFiles {

QStringList names()
{
    return {QStringLiteral("KIV-7"), QStringLiteral("KIV-74")};
}

QStringList restoreMissing(const QString& programFolder)
{
    QStringList built;
    const QString folder = QDir(programFolder).filePath(QStringLiteral("Simulate"));
    for (const QString& name : names()) {
        const QString target = QDir(folder).filePath(name + QStringLiteral(".mdb"));
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // to leave such a link alone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink() || QFileInfo::exists(target + QStringLiteral(".bak")))
            continue;
        QFile source(QStringLiteral(":/demo/%1.txt").arg(name));
        if (!source.open(QIODevice::ReadOnly))
            continue;
        try {
            QDir().mkpath(folder);
            ReplacingFile out(target);
            Database::create(out.tempPath()).close();
            {
                // The store is closed and destroyed in this inner scope, so that it no longer
                // holds the temporary file when commit() puts it in place.
                SimStore store(std::make_unique<SimDbBackend>(out.tempPath()));
                SimDemoSource::build(QString::fromUtf8(source.readAll()), store);
                store.close();
            }
            out.commit();
            built << target;
        } catch (const std::exception&) {
            // The Simulate page tells the user that the file is missing.
        }
    }
    return built;
}

} // namespace DemoFiles
