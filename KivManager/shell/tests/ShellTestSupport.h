/*
 * Gives each shell test a real main window whose surroundings are replaced: settings, program
 * folder, child window factories and dialogs. SetUp installs the replacements before it builds and
 * shows the window, and the factories report back through the fixture's own fields, so a test
 * triggers a command and then reads what was opened or asked. TearDown runs the other way, ending
 * windows first and restoring global state last.
 */
#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "ShellFakes.h"
#include "TestEnv.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "ScriptedDialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <memory>

// A shown main window on its own program folder, with factories that open
// the stand-in windows of ShellFakes.h, and a scripted dialog service.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the folder is replaced, so that TearDown can put it back.
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder(QStringLiteral("shell"));
        AppInfo::setProgramFolder(folder);
        SetSettingsSection(QString());
        readerLog = std::make_shared<fake::TransferWindow::Log>();
        writerLog = std::make_shared<fake::TransferWindow::Log>();
        WindowFactories f;
        // The factories capture this fixture, so TearDown clears them before it goes away.
        f.openSessionWindow = [this](const QString& title, const QString& path, int mode) -> QWidget* {
            auto* w = new fake::frmViewEdit(title, path, mode);
            w->open();
            opened << w;
            return w;
        };
        f.newSettingsReader = [this] { return std::make_unique<fake::TransferWindow>(readerLog); };
        f.newSettingsWriter = [this] { return std::make_unique<fake::TransferWindow>(writerLog); };
        f.openStudio = [this]() -> QWidget* {
            auto* s = new fake::frmKivStudio;
            s->open();
            ++studiosOpened;
            return s;
        };
        SetWindowFactories(f);
        main = std::make_unique<frmMDI>();
        main->MDIForm_Load(StartupKeys{false, true});
        main->show();
    }
    void TearDown() override
    {
        // One at a time: a window may end others it owns.
        for (QList<QWidget*> open = WindowRegistry::windows(); !open.isEmpty(); open = WindowRegistry::windows())
            delete WindowRegistry::frameOf(open.first());
        main.reset();
        flush();
        SetWindowFactories({});
        SetZadMode(false);
        // Needs the section name still in force, so it comes before the name is reset.
        DeleteSetting(SettingsSection());
        DeleteSetting(QStringLiteral("Preferences"));
        SetSettingsSection(QString());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void flush()
    {
        // Deferred deletes are sent explicitly, since processEvents alone does not deliver those
        // posted at the current loop level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A file that exists, below the test folder.
    QString file(const QString& relative)
    {
        const QString path = folder + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // WriteOnly truncates, so the file is left empty even if it existed.
        f.open(QIODevice::WriteOnly);
        return QFileInfo(path).absoluteFilePath();
    }
    // A session window opened directly (not through a command).
    fake::frmViewEdit* session(const QString& path, int mode, bool shown = true)
    {
        auto* w = new fake::frmViewEdit(QFileInfo(path).fileName(), path, mode);
        if (shown) {
            w->open();
        } else {
            WindowRegistry::add(w);  // a hidden engine: loaded, never shown
        }
        return w;
    }
    std::vector<ScriptedDialogService::Prompt> messages() const { return dialogs.prompts(QStringLiteral("msgbox")); }
    QWidget* activeChild() const { return main->activeChild(); }

    ScriptedDialogService dialogs;
    QString oldFolder, folder;
    std::shared_ptr<fake::TransferWindow::Log> readerLog, writerLog;
    // A closed window's entry turns null but stays in the list, so the size counts openings, not
    // windows still open.
    QList<QPointer<fake::frmViewEdit>> opened;
    int studiosOpened = 0;
    std::unique_ptr<frmMDI> main;
};
