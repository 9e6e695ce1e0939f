/*
 * Picks the models database path afresh at each call, without checking that the file exists.
 */
#include "ZadModelsFile.h"

#include "AppInfo.h"
#include "AppSettings.h"

#include <QDir>

namespace ZadModelsFile {

QString path()
{
    const QString set = GetSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"));
    return set.isEmpty() ? QDir(AppInfo::programFolder()).filePath(QStringLiteral("Models.mdb")) : set;
}

} // namespace ZadModelsFile
