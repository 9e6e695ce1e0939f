#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DemoControllers.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "QuietMeter.h"
#include "StudioServices.h"
#include "TestEnv.h"
#include "WaveformRefFile.h"
#include "WindowRegistry.h"
#include "frmConnectSettings.h"
#include "frmKivStudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

// What the fake owned windows were asked and when they went.
struct OwnedLog {
    QStringList asked;     // "name:unloadMode"
    QStringList unloaded;  // names, in order
};

// An owned window that answers its owner's close request as told.
template <class Base>
class FakeOwned : public Base {
public:
    FakeOwned(QString name, OwnedLog& log, bool refuse = false) : name(std::move(name)), log(log), refuse(refuse) {}
    ~FakeOwned() override { log.unloaded << name; }
    QWidget* window() override { return &w; }
    void Form_QueryUnload(bool* cancel, int unloadMode) override
    {
        log.asked << name + QLatin1Char(':') + QString::number(unloadMode);
        if (refuse)
            *cancel = true;
    }
    QString name;
    OwnedLog& log;
    bool refuse;
    QWidget w;
};

class FakeLibrary : public FakeOwned<StudioWaveLibrary> {
public:
    using FakeOwned::FakeOwned;
    QString splitterTag() const override { return tag; }
    void setSplitterTag(const QString& t) override { tag = t; }
    QByteArray CreatePreview(const std::vector<float>&) override { return QByteArray(); }
    QString tag = QStringLiteral("0.41");
};

class FakeBrowser : public FakeOwned<StudioBrowser> {
public:
    using FakeOwned::FakeOwned;
    void setExecutingProgram(int) override {}
    QString progPanelText() const override { return QString(); }
    QString progPanelPicture() const override { return QString(); }
};

// A demo controller's simulation file, built afresh from the program's demo text.
inline QString demoFile(const QString& name)
{
    return DemoControllers::file(name);
}

// Each test starts with no stored settings, no open windows and no
// reference database in the program folder.
class StudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetting(SettingsSection());
        frmConnectSettings::forceGpibAvailable(true);
        QDir(AppInfo::programPath(QStringLiteral("Simulate"))).removeRecursively();
        QFile::remove(WaveformRefFile::databasePath(AppInfo::programFolder()));
        QFile::remove(WaveformRefFile::compactPath(AppInfo::programFolder()));
        // A meter that takes no readings: these tests are not about the meter's.
        QuietMeter::install();
    }
    void TearDown() override
    {
        // A Studio takes its engine with it, so each window is checked again.
        QList<QPointer<QWidget>> open;
        for (QWidget* w : WindowRegistry::windows())
            open << w;
        for (const QPointer<QWidget>& w : open)
            if (w)
                delete WindowRegistry::frameOf(w);
        flush();
        frmConnectSettings::forceGpibAvailable(std::nullopt);
        // The quiet meter stays: some tests close everything halfway and
        // connect again.
    }
    static void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    static frmKivStudio* open()
    {
        auto* s = new frmKivStudio;
        if (!s->Form_Load()) {
            delete s;
            return nullptr;
        }
        return s;
    }
    // The settings of a Studio that connects over the network to the
    // simulation of a demo controller, with no backup prompt.
    static void storeSimulation(const QString& demo)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile(demo));
    }
    static QString setting(const QString& key) { return GetSetting(SettingsSection(), key); }
    static bool hasSetting(const QString& key) { return AppSettings::exists(SettingsSection(), key); }
    // Demo simulation files in the program's Simulate folder.
    static QString simulateFolder(const QStringList& files)
    {
        const QString folder = AppInfo::programPath(QStringLiteral("Simulate"));
        QDir().mkpath(folder);
        for (const QString& f : files) {
            QFile file(folder + QLatin1Char('/') + f);
            file.open(QIODevice::WriteOnly);
        }
        return folder;
    }
};

