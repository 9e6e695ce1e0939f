// Build step: turns the text source of a demo simulation file into the
// settings database the program ships.
//
//   kiv_simdemo <source.txt> <target.mdb.bak>
//
// The target is replaced atomically: the database is built in a temporary
// file beside it and renamed over it.

#include "Database.h"
#include "KivError.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kiv_simdemo <source.txt> <target.mdb.bak>\n");
        return 2;
    }
    const QString source = args[1];
    const QString target = args[2];
    const QString temp = target + QStringLiteral(".tmp");
    try {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
            throw KivError(KivErr::BadData, QStringLiteral("kiv_simdemo"),
                           QStringLiteral("Cannot read \"%1\".").arg(source));
        const QString text = QString::fromUtf8(in.readAll());
        QFile::remove(temp);
        Database::create(temp).close();
        {
            SimStore store(std::make_unique<SimDbBackend>(temp));
            SimDemoSource::build(text, store);
            store.close();
        }
        QFile::remove(target);
        if (!QFile::rename(temp, target))
            throw KivError(KivErr::BadData, QStringLiteral("kiv_simdemo"),
                           QStringLiteral("Cannot write \"%1\".").arg(target));
    } catch (const KivError& e) {
        QFile::remove(temp);
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(source).fileName()), qPrintable(e.description()));
        return 1;
    }
    return 0;
}
