/*
 * Locates the code list beside the models file and searches it for one exact line. The whole file
 * is loaded under a size limit and decoded before the lines are compared, and nothing is cached,
 * so a changed list counts at the next call.
 */
#include "ZadMasterSlaveList.h"

#include "Cp1252.h"
#include "KivError.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace ZadMasterSlaveList {

namespace {
// A list of codes is a few lines; anything far larger is no such list.
constexpr qint64 kLargestList = 64 * 1024;
} // namespace

QString path(const QString& modelsPath)
{
    return QFileInfo(modelsPath).absoluteDir().filePath(QStringLiteral("MasterSlave Mods.txt"));
}

Match find(const QString& filePath, const QString& code)
{
    const QFileInfo info(filePath);
    if (!info.exists() || !info.isFile() || info.isHidden())
        return Match::NoFile;
    if (info.size() > kLargestList)
        return Match::NoMatch;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, QStringLiteral("MasterSlave Mods.txt"),
                       QStringLiteral("\"%1\" cannot be read: %2").arg(filePath, file.errorString()));
    // Asks for one byte more than the limit, so a file that has grown since the size check is
    // still recognised as too large.
    const QByteArray bytes = file.read(kLargestList + 1);
    file.close();
    if (bytes.size() > kLargestList || bytes.contains('\0'))
        return Match::NoMatch;
    QString text = KivText::decodeTextFile(bytes);
    QTextStream lines(&text, QIODevice::ReadOnly);
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        // An empty code or one starting with "#" can therefore never match.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line == code)
            return Match::Match;
    }
    return Match::NoMatch;
}

} // namespace ZadMasterSlaveList
