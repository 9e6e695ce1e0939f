/*
 * Answers one option question by scanning a configuration text from top to bottom and stopping at
 * the first entry that fits the controller. ReadControllerOptions supplies the path and
 * ReadControllerOptionsFile does the work, reading the file afresh on each call, so no state is
 * kept between calls. Headers pass through sectionOf, which turns them into option numbers, and
 * entries count only while that number equals the requested one.
 */
#include "ControllerOptions.h"

#include "AppInfo.h"
#include "Cp1252.h"
#include "KivError.h"
#include "NumberText.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString trimBlanks(const QString& s)
{
    return KivText::trimBlanks(s).toString();
}

int sectionOf(const QString& header)
{
    static const struct {
        const char16_t* name;
        int option;
    } kSections[] = {
        {u"Voltage Protect", 4},
        {u"Master/Slave", 6},
        {u"Line Sync", 7},
        {u"Supported Forms", 8},
        {u"INCLUDES M5151/M5155", 9},
    };
    for (const auto& s : kSections)
        if (header.contains(QString::fromUtf16(s.name)))
            return s.option;
    return -1;
}

} // namespace

QString ReadControllerOptionsFile(const QString& path, int option, const QString& idn)
{
    const QString fallback = option == 8 ? QString() : QStringLiteral("False");
    if (!QFileInfo::exists(path))
        return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, QStringLiteral("ReadControllerOptions"),
                       QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll hands back whatever it got before a failure, so this check is what tells a broken
    // read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw KivError(KivErr::BadData, QStringLiteral("ReadControllerOptions"),
                       QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()));
    file.close();

    QString text = KivText::decodeTextFile(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    int section = -1;
    for (QString line : text.split(u'\n')) {
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0) {
            // The cut comes before the test for "[", so a bracket inside a comment starts no
            // section.
            line.truncate(hash);
            line.remove(u'\t');
        }
        line = trimBlanks(line);
        if (line.isEmpty())
            continue;
        if (line.contains(u'[')) {
            // An unknown header gives -1, the value that also holds before the first header;
            // entries there match none of the options 4 and 6 to 9.
            section = sectionOf(line);
            continue;
        }
        if (section != option)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString name = trimBlanks(eq < 0 ? line : line.left(eq));
        if (!idn.contains(name, Qt::CaseSensitive))
            continue;
        if (option == 8)
            return eq < 0 ? QString() : trimBlanks(line.mid(eq + 1));
        return QStringLiteral("True");
    }
    return fallback;
}

QString ReadControllerOptions(int option, const QString& idn)
{
    return ReadControllerOptionsFile(AppInfo::programPath(QStringLiteral("Kiv.cfg")), option, idn);
}
