/*
 * Keeps one temporary folder for the whole process, made at first use, with a subfolder for each
 * request, and swaps Qt's default locale for the length of a scope.
 */
#include "TestEnv.h"

#include <QDir>
#include <QLocale>
#include <QUuid>
#include <clocale>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir>& tempRoot()
{
    static std::unique_ptr<QTemporaryDir> d;
    if (!d)
        d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivtest-XXXXXX"));
    return d;
}
} // namespace

namespace TestEnv {

QString root()
{
    return tempRoot()->path();
}

QString freshFolder(const QString& name)
{
    // Eight hex digits of a random id keep two calls with the same name apart.
    QString path = root() + u'/' + name + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

} // namespace TestEnv

ScopedLocale::ScopedLocale(const QString& qtLocaleName) : mOldQt(QLocale().name())
{
    QLocale::setDefault(QLocale(qtLocaleName));
}

ScopedLocale::~ScopedLocale()
{
    QLocale::setDefault(QLocale(mOldQt));
}
