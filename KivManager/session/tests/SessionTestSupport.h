#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"
#include "QuietMeter.h"
#include "frmConnectSettings.h"
#include "Database.h"
#include "DemoControllers.h"
#include "DialogService.h"
#include "ScriptedDialogService.h"
#include "FakeLink.h"
#include "KivError.h"
#include "SessionParts.h"
#include "TransientViews.h"
#include "TestEnv.h"
#include "WindowRegistry.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class FakeReader : public SessionReader {
public:
    FakeLink link;
    Database db;
    bool open = false;
    SessionLink* kiv() override { return &link; }
    void InitCacheTable(const QString&, const QString& file) override
    {
        Database::removeFile(file);
        db = Database::create(file);
    }
    void setSlaveMode(bool) override {}
    void rsrcName(const QString&) override {}
    void OpenRsrc() override { open = true; }
    void SetInBufferSize() override {}
    void closeResource() override { open = false; }
    std::function<void()> onSaveInfo;  // runs inside the identity read
    void SaveInfo() override
    {
        if (onSaveInfo)
            onSaveInfo();
    }
    void SaveKFactors() override {}
    Database& mdb() override { return db; }
};

class FakeMeter : public SessionMeter {
public:
    QWidget w;
    QList<int> stopReasons;
    QWidget* window() override { return &w; }
    bool DataLogging() const override { return false; }
    void StopDataLog(int reason) override { stopReasons << reason; }
};

// Programs 0 and 5 in tables Program and Segment, program 5 with
// segments stored in the order given.
inline void addPrograms(Database& db, std::initializer_list<int> segmentsOfP5)
{
    db.createTable("Program", {{"Program", FieldType::Integer16}, {"FREQ"}});
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"FSEG"}});
    Recordset p = db.openTable("Program");
    for (int n : {0, 5}) {
        p.addNew();
        p.setValue("Program", n);
        p.setValue("FREQ", "60");
        p.update();
    }
    Recordset s = db.openTable("Segment");
    for (int seg : segmentsOfP5) {
        s.addNew();
        s.setValue("Program", 5);
        s.setValue("SEG", seg);
        s.setValue("FSEG", "50");
        s.update();
    }
}

// Each test starts with no stored settings and no open windows.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetting(SettingsSection());
        frmConnectSettings::forceGpibAvailable(true);
        QDir(AppInfo::programPath("Simulate")).removeRecursively();
        SessionParts::setReaderFactory([](frmViewEdit*) { return std::make_unique<FakeReader>(); });
        TransientViews::install();
        // A meter that takes no readings: these tests are not about the meter's.
        QuietMeter::install();
    }
    void TearDown() override
    {
        // One at a time: a window may end others it owns.
        for (QList<QWidget*> open = WindowRegistry::windows(); !open.isEmpty(); open = WindowRegistry::windows())
            delete WindowRegistry::frameOf(open.first());
        flush();
        frmConnectSettings::forceGpibAvailable(std::nullopt);
        SessionParts::setReaderFactory(nullptr);
        SessionParts::setTransientFactory(nullptr);
        QuietMeter::uninstall();
    }
    static void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A new window of a kind, loaded.
    // Over the given engine, or one of its own.
    frmViewEdit* open(int mode, const QString& file = QString(), const QString& name = QString(),
                      std::shared_ptr<ControllerEngine> engine = nullptr)
    {
        auto* w = engine ? new frmViewEdit(std::move(engine)) : new frmViewEdit;
        const QString f = file.isEmpty() ? TestEnv::freshFolder("cache") + "/KIV Cache.mdb" : file;
        w->InitTable(name.isEmpty() ? QFileInfo(f).fileName() : name, f, mode);
        if (!w->Load())
            return nullptr;
        return w;
    }
    // A live window showing a settings database as if it had connected.
    frmViewEdit* openLive(int mode = 2, bool progZo = false, std::shared_ptr<ControllerEngine> engine = nullptr)
    {
        frmViewEdit* w = open(mode, QString(), QString(), std::move(engine));
        if (w) {
            w->setDatabase(Database::open(settingsFile("Cache.mdb", progZo)));
            w->LoadDatabase(false);
        }
        return w;
    }
    // A live window connected, through the real reader, to the built-in
    // simulator on a demo controller ("KIV-7", "KIV-74"), and shown;
    // nullptr when the connect failed.
    frmViewEdit* openSimulated(const QString& demo)
    {
        SessionParts::setReaderFactory(nullptr);
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file(demo));
        frmViewEdit* w = open(2);
        if (!w)
            return nullptr;
        w->Connect();
        w->show();
        return w->sessionConnected() ? w : nullptr;
    }
    static FakeLink& linkOf(frmViewEdit* w) { return static_cast<FakeReader*>(w->frmRead())->link; }
    // Clicks the tab of that caption, as the user does.
    static void clickTab(frmViewEdit* w, const QString& caption)
    {
        QTabBar* tabs = w->tabGroup();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).remove(QLatin1Char('&')) == caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                return;
            }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }
    // Two live windows over one engine, shown (a session window opened over
    // the Studio's).
    void openTwoOver(std::shared_ptr<ControllerEngine> engine, QPointer<frmViewEdit>& first,
                     QPointer<frmViewEdit>& second)
    {
        first = openLive(2, false, engine);
        second = openLive(2, false, engine);
        ASSERT_TRUE(first && second);
        for (frmViewEdit* w : {first.data(), second.data()}) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
    }
    // A file the settings panes accept as a settings database.
    static QString settingsFile(const QString& name = "Unit.mdb", bool progZo = false)
    {
        const QString path = TestEnv::freshFolder("settings") + "/" + name;
        Database db = Database::create(path);
        db.createTable("Info", {{"Date", FieldType::Date}, {"IDN"}, {"Model"}, {"Assembly"}, {"MOD"},
                                {"Firmware Rev"}, {"Supports ProgZo"}, {"Supported Forms"},
                                {"Query Flags", FieldType::Integer16}, {"Max Banks"}, {"Max Waveforms"}});
        Recordset rs = db.openTable("Info");
        rs.addNew();
        rs.setValue("IDN", "HLXC KIV-5 v4.40 M5160-2 M123");
        rs.setValue("Model", "KIV-5");
        rs.setValue("Assembly", "M5160-2");
        rs.setValue("Firmware Rev", "4.40");
        rs.setValue("Supports ProgZo", progZo ? "1" : "0");
        rs.setValue("Supported Forms", "1,2,3");
        rs.setValue("Query Flags", 0);
        rs.setValue("Max Banks", "1");
        rs.setValue("Max Waveforms", "22");
        rs.update();
        addPrograms(db, {2, 1});
        db.close();
        return path;
    }
};
