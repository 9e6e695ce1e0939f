#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "ConnectChoice.h"
#include "DialogService.h"
#include "KivError.h"
#include "SessionParts.h"
#include "TestEnv.h"
#include "WindowRegistry.h"
#include "frmViewEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <deque>
#include <gtest/gtest.h>

// A controller session that records what the window writes and answers
// from a queue; a command listed in failOn fails with a controller error.
class FakeLink : public SessionLink {
public:
    QStringList written;
    std::deque<QString> replies;
    QStringList failOn;

    void Wr(const QString& c) override
    {
        written << c;
        if (failOn.contains(c))
            throw KivError(-10, QStringLiteral("Wr"), QStringLiteral("Unable to get status byte"));
    }
    QString Rd() override
    {
        if (replies.empty())
            throw KivError(-11, QStringLiteral("Rd"), QStringLiteral("Timeout"));
        QString r = replies.front();
        replies.pop_front();
        return r;
    }
    void WrRaw(const QString& c) override { written << c; }
};

class FakeReader : public SessionReader {
public:
    FakeLink link;
    SessionLink* kiv() override { return &link; }
};

class FakeMeter : public SessionMeter {
public:
    QWidget w;
    QList<int> stopReasons;
    QWidget* window() override { return &w; }
    bool DataLogging() const override { return false; }
    void StopDataLog(int reason) override { stopReasons << reason; }
};

// Each test starts with no stored settings and no open windows.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetting(ConnectSettings::section());
        ConnectSettings::forceGpibAvailable(true);
        QDir(AppInfo::programPath("Simulate")).removeRecursively();
        SessionParts::setReaderFactory([](frmViewEdit*) { return std::make_unique<FakeReader>(); });
    }
    void TearDown() override
    {
        for (QWidget* w : WindowRegistry::windows())
            delete WindowRegistry::frameOf(w);
        flush();
        ConnectSettings::forceGpibAvailable(std::nullopt);
        SessionParts::setReaderFactory(nullptr);
    }
    static void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A new window of a kind, loaded.
    frmViewEdit* open(int mode, const QString& file = QString(), const QString& name = QString())
    {
        auto* w = new frmViewEdit;
        const QString f = file.isEmpty() ? TestEnv::freshFolder("cache") + "/KIV Cache.mdb" : file;
        w->InitTable(name.isEmpty() ? QFileInfo(f).fileName() : name, f, mode);
        if (!w->Load())
            return nullptr;
        return w;
    }
    static FakeLink& linkOf(frmViewEdit* w) { return static_cast<FakeReader*>(w->frmRead())->link; }
    // A file the settings panes accept as a settings database.
    static QString settingsFile(const QString& name = "Unit.mdb")
    {
        const QString path = TestEnv::freshFolder("settings") + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(100, '\0'));
        return path;
    }
};
