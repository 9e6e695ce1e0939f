/*
 * Ties the list of report templates to a folder and a per-user setting: Build reads both, and
 * choose writes the setting back. The file list and the caption list run in parallel, one entry
 * apart.
 */
#include "ReportTemplates.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "PathHelpers.h"
#include "ProgramValues.h"

#include <QDir>

QString ReportTemplates::defaultFolder()
{
    return AppInfo::programPath(QStringLiteral("Test Reports"), QStringLiteral("Templates"));
}

ReportTemplates::ReportTemplates(QString folder) : mFolder(std::move(folder)) {}

void ReportTemplates::Build()
{
    mFiles = QDir(mFolder).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    const QString saved = GetSetting(SettingsSection(), settingKey());
    mCaptions = QStringList{QStringLiteral("Blank")};
    mChosen = 0;
    // Blank takes entry 0, so file i is entry i + 1: with a.rtf and b.rtf, a stored "b" chooses
    // entry 2.
    for (int i = 0; i < mFiles.size(); ++i) {
        mCaptions.append(StripExtension(mFiles[i]));
        if (saved == mCaptions.last())
            mChosen = i + 1; // a later match wins
    }
    if (!saved.isEmpty() && mChosen != 0) {
        mTemplateName = saved;
    } else {
        mTemplateName = QStringLiteral("Blank");
        SaveSetting(SettingsSection(), settingKey(), QString());
    }
}

QString ReportTemplates::chosenFile() const
{
    if (mChosen <= 0 || mChosen > mFiles.size())
        return QString();
    return QDir(mFolder).filePath(mFiles[mChosen - 1]);
}

void ReportTemplates::choose(int k)
{
    // Entry 0 stores an empty name, which Build reads back as Blank.
    mChosen = k > 0 && k <= mFiles.size() ? k : 0;
    SaveSetting(SettingsSection(), settingKey(), mChosen == 0 ? QString() : StripExtension(mFiles[mChosen - 1]));
}
