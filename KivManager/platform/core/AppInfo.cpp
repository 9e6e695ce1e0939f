/*
 * Answers where the program runs and what it is called, from two process-wide strings that are
 * read from Qt on first use or set beforehand by a caller. While neither a set value nor a
 * QCoreApplication exists, the getters return an empty string and keep asking, so a later call
 * still finds the real value.
 */
#include "AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString gFolder;
QString gExe;
}

namespace AppInfo {

QString title()
{
    return QStringLiteral("Kiv Manager");
}

QString programFolder()
{
    if (gFolder.isEmpty() && QCoreApplication::instance())
        gFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    return gFolder;
}

void setProgramFolder(const QString& folder)
{
    gFolder = QDir::cleanPath(folder);
}

QString exeName()
{
    if (gExe.isEmpty() && QCoreApplication::instance())
        gExe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return gExe;
}

void setExeName(const QString& name)
{
    gExe = name;
}

QString programPath(const QString& a, const QString& b, const QString& c)
{
    QString p = programFolder() + u'/' + a;
    if (!b.isEmpty())
        p += u'/' + b;
    if (!c.isEmpty())
        p += u'/' + c;
    return p;
}

int versionMajor() { return KIV_VERSION_MAJOR; }
int versionMinor() { return KIV_VERSION_MINOR; }
int versionRevision() { return KIV_VERSION_PATCH; }

} // namespace AppInfo
