// A program folder of its own for each report test, with the report and
// template folders, and small report templates.
#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ReportTest {

// A template with a text field "Serial" and a check box "Pass".
inline QByteArray fieldTemplate()
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Serial: "
           "{\\field{\\*\\fldinst{ FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Serial}}}}}"
           "{\\fldrslt{\\u8194\\'20\\u8194\\'20\\u8194\\'20\\u8194\\'20\\u8194\\'20}}}"
           " Pass: {\\field{\\*\\fldinst{ FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0{\\*\\ffname Pass}}}}}"
           "{\\fldrslt }}\\par Report of the line test.\\par}";
}

// Returns void because ASSERT_TRUE needs it. A failed open ends only this function, so the calling
// test runs on with the failure recorded.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// An empty result can mean an empty file or one that could not be opened.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

class ReportFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have slashes in their names, which would nest folders: suite "A/B"
        // with test "C/0" gives "report-A_B-C_0".
        folder = TestEnv::freshFolder(QStringLiteral("report-%1-%2")
                                          .arg(QString::fromLatin1(info->test_suite_name()),
                                               QString::fromLatin1(info->name()))
                                          .replace(u'/', u'_'));
        AppInfo::setProgramFolder(folder);
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        QDir(folder).mkpath(QStringLiteral("Temp"));
        reports = QDir(folder).filePath(QStringLiteral("Test Reports"));
        templates = QDir(reports).filePath(QStringLiteral("Templates"));
    }
    void TearDown() override
    {
        // Drops the choice chooseTemplate saved, so it does not carry over into the next test.
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    // Overwrites a template of the same name but does not select it; chooseTemplate does that.
    void addTemplate(const QString& name, const QByteArray& bytes = fieldTemplate())
    {
        writeFile(QDir(templates).filePath(name), bytes);
    }
    static void chooseTemplate(const QString& name)
    {
        SaveSetting(SettingsSection(), QStringLiteral("Test Report Template"), name);
    }

    QString oldFolder, folder, reports, templates;
};

} // namespace ReportTest
