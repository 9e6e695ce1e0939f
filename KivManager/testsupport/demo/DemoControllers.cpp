/*
 * Turns a demo controller's embedded text into a simulator store, in memory or in a database file.
 * The model name picks the text, and both ways end in the same builder, SimDemoSource.
 */
#include "DemoControllers.h"

#include "Database.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimStore.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

// The resource lives in a static library: it is linked only when named.
static void initDemoResource()
{
    // The macro must expand outside any namespace, hence this global function.
    Q_INIT_RESOURCE(demo);
}

namespace DemoControllers {

QString source(const QString& model)
{
    initDemoResource();
    QFile f(QStringLiteral(":/demo/%1.txt").arg(model));
    // A failed check does not return: an unknown model goes on with an empty text.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "no demo controller " << model.toStdString();
    return QString::fromUtf8(f.readAll());
}

std::unique_ptr<SimStore> storeFromText(const QString& text)
{
    auto store = std::make_unique<SimStore>();
    SimDemoSource::build(text, *store);
    return store;
}

std::unique_ptr<SimStore> store(const QString& model)
{
    return storeFromText(source(model));
}

QString fileFromText(const QString& text, const QString& path)
{
    QFile::remove(path);
    // The new database is closed again before the backend gets its path.
    Database::create(path).close();
    SimStore store(std::make_unique<SimDbBackend>(path));
    SimDemoSource::build(text, store);
    store.close();
    return path;
}

QString file(const QString& model)
{
    return fileFromText(source(model), TestEnv::freshFolder(QStringLiteral("sim")) + u'/' + model +
                                           QStringLiteral(".mdb"));
}

} // namespace DemoControllers
