/*
 * Keeps the program-wide values in plain variables without a lock. An empty separator or section
 * means "not set", and its getter then works the value out anew on each call.
 */
#include "ProgramValues.h"

#include "AppInfo.h"
#include "NumberText.h"

namespace {
QString gDecimalSeparator;
QString gSettingsSection;
QString gLastWrittenCommand;
}

QString DecimalSeparator()
{
    if (!gDecimalSeparator.isEmpty())
        return gDecimalSeparator;
    return KivText::localeDecimalSign();
}

void SetDecimalSeparator(const QString& separator)
{
    gDecimalSeparator = separator;
}

QString MakeSettingsSection(const QString& programFolder, const QString& exeName)
{
    QString folder = programFolder;
    // "%" is escaped first, or the "%" of each "%5C" would be escaped again. The folder "C:\A%"
    // becomes "C:%5CA%25", so the "\" added below is the only one from this side.
    folder.replace(u'%', QStringLiteral("%25"));
    folder.replace(u'\\', QStringLiteral("%5C"));
    return folder + u'\\' + exeName;
}

QString SettingsSection()
{
    if (!gSettingsSection.isEmpty())
        return gSettingsSection;
    return MakeSettingsSection(AppInfo::programFolder(), AppInfo::exeName());
}

void SetSettingsSection(const QString& section)
{
    gSettingsSection = section;
}

QString LastWrittenCommand()
{
    return gLastWrittenCommand;
}

void SetLastWrittenCommand(const QString& command)
{
    gLastWrittenCommand = command;
}

namespace {
bool gZadMode = false;
}

bool ZadMode()
{
    return gZadMode;
}

void SetZadMode(bool on)
{
    gZadMode = on;
}
