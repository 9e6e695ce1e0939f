// A Studio test whose program folder is a fresh one with the folders the
// test sequence window uses, and whose New menu makes real test sequence
// windows.
#pragma once

#include "../../studio/tests/StudioTestSupport.h"

#include "TestSequenceWindowTest.h"

#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "TestSequenceDocument.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <functional>

class TestSequenceStudioTest : public StudioTest {
protected:
    explicit TestSequenceStudioTest(const char* folderName) : mFolderName(QString::fromLatin1(folderName)) {}

    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestSequenceUi::enterFreshFolder(mFolderName);
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        StudioTest::SetUp();
        saved = StudioWindows();
        RegisterTestSequenceWindow();
        Database::setPasswordHashCost(1, 8192);
    }
    void TearDown() override
    {
        StudioTest::TearDown();
        SetStudioWindowFactories(saved);
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void settle() { TestSequenceUi::settle(); }
    // Shows the window `top` at a size by name: "default" (`normal`),
    // "maximised" or "minimum".
    static void showAtSize(QWidget* top, const char* size, const QSize& normal)
    {
        if (QString(size) == "maximised") {
            top->showMaximized();
        } else {
            top->showNormal();
            settle();
            top->resize(QString(size) == "default" ? normal : top->minimumSizeHint().expandedTo(top->minimumSize()));
        }
        settle();
    }

    // A Studio connected to this simulation file, and its test sequence
    // window after the user picked New, Test Sequence in the Studio's menu.
    frmTestSequence* windowOnController(const QString& simulation)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", simulation);
        studio = open();
        if (!studio)
            return nullptr;
        studio->cmdConnect_Click();
        EXPECT_TRUE(studio->engine().connected())
            << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        return newSequenceWindow();
    }
    // The test sequence window the user gets with New, Test Sequence in the
    // Studio's menu.
    frmTestSequence* newSequenceWindow()
    {
        studio->BuildTestManagerMenu();
        QAction* item = nullptr;
        for (QAction* a : studio->NewMenu->actions())
            if (a->text() == "Test Sequence")
                item = a;
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        item->trigger();
        settle();
        for (QWidget* w : QApplication::allWidgets())
            if (auto* t = qobject_cast<frmTestSequence*>(w))
                return t;
        return nullptr;
    }
    // The same on a demo controller.
    frmTestSequence* windowOnDemo(const QString& model = QStringLiteral("KIV-74"))
    {
        return windowOnController(demoFile(model));
    }
    // A sequence file of these steps in the program folder, written before
    // any window holds the scratch database; `edit` sets more of the
    // sequence before it is saved.
    QString writeSequence(const QString& name, const QList<TestStepRecord>& steps,
                          const std::function<void(TestSequenceDocument&)>& edit = {})
    {
        return TestSequenceUi::writeSequenceFile(QDir(folder).filePath(name), steps, edit);
    }
    // File, Open of that file, a changed sequence given up unsaved (no
    // answer is left queued for a later question when none is asked).
    void openFile(frmTestSequence* w, const QString& path)
    {
        if (w->document().IsSequenceChanged())
            dialogs.answerMsgBox(vbNo);
        dialogs.answerFile(path, 1);
        w->mnuFileOpen->trigger();
        settle();
    }
    // A click on the step's value cell in the step list shows its panel.
    static void selectStep(frmTestSequence* w, int row)
    {
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                          w->gridSteps->visualRect(w->stepModel->index(row, 2)).center());
        settle();
    }

    StudioWindowFactories saved;
    QString oldFolder, folder;
    ScriptedDialogService dialogs;
    frmKivStudio* studio = nullptr;

private:
    QString mFolderName;
};
