// What the test sequence window tests share: a fresh program folder with
// the folders the window uses, the event settling after a user action, and
// the mouse and keys on the window's panel grids.
#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "CellListEditor.h"
#include "Database.h"
#include "PopupMenuPicker.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "WindowRegistry.h"
#include "TestSequenceDocument.h"
#include "frmTestSequence.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace TestSequenceUi {

using PopupMenuPicker::pickInNextMenu;
using PopupMenuPicker::shownCaption;

// A fresh program folder named `name`, made the program's, with the
// folders the test sequence window writes to.
inline QString enterFreshFolder(const QString& name)
{
    const QString folder = TestEnv::freshFolder(name);
    AppInfo::setProgramFolder(folder);
    QDir(folder).mkpath(QStringLiteral("Temp"));
    QDir(folder).mkpath(QStringLiteral("Output Sequences/Test Steps"));
    return folder;
}

// A sequence file at `path` holding these steps, written before any window
// holds the scratch database; `edit` sets more of the sequence before it is
// saved.
inline QString writeSequenceFile(const QString& path, const QList<TestStepRecord>& steps,
                                 const std::function<void(TestSequenceDocument&)>& edit = {})
{
    TestSequenceDocument doc;
    doc.CreateScratchSequence();
    doc.mSteps = steps;
    if (edit)
        edit(doc);
    EXPECT_TRUE(doc.SaveTestSequence(path));
    return path;
}

inline void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QCoreApplication::processEvents();
}


// The texts of a grid's column, top to bottom.
inline QStringList columnTexts(QTableWidget* g, int c)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->item(r, c)->text();
    return out;
}

inline void clickCell(QTableWidget* g, int row, int col, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseClick(g->viewport(), b, {}, g->visualRect(g->model()->index(row, col)).center());
    settle();
}

// Chooses an entry of the window's open floating list with the keyboard.
inline void chooseInList(frmTestSequence& w, const QString& text)
{
    CellListEditor* list = w.cboCell;
    ASSERT_TRUE(list->isOpen());
    const int target = list->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(view->isVisible());
    int at = std::max(0, view->currentIndex().row());
    while (at < target) {
        QTest::keyClick(view, Qt::Key_Down);
        ++at;
    }
    while (at > target) {
        QTest::keyClick(view, Qt::Key_Up);
        --at;
    }
    QTest::keyClick(view, Qt::Key_Return);
    settle();
}
inline void chooseInList(frmTestSequence* w, const QString& text)
{
    chooseInList(*w, text);
}


// A test sequence window of its own, shown (and made the active window
// when `active`), with the file opened through File, Open, the file chosen
// through `answers`.
inline std::unique_ptr<frmTestSequence> openSequenceWindow(const QString& path, ScriptedDialogService& answers,
                                                           bool active = false)
{
    auto w = std::make_unique<frmTestSequence>();
    w->show();
    if (active) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    } else {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    answers.answerFile(path, 1);
    w->mnuFileOpen->trigger();
    settle();
    return w;
}

// A right-click on the step list: on the cell of `row` and `col`, or below
// the steps when `row` is negative.
inline void rightClickStep(frmTestSequence& w, int row, int col = 1)
{
    const QPoint at = row < 0 ? QPoint(10, w.gridSteps->viewport()->height() - 5)
                              : w.gridSteps->visualRect(w.stepModel->index(row, col)).center();
    QTest::mousePress(w.gridSteps->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(w.gridSteps->viewport(), Qt::RightButton, {}, at);
    settle();
}

} // namespace TestSequenceUi

// A test of test sequence windows made on their own (no Studio): each starts
// in a fresh program folder with no stored settings, and the windows left
// open go at its end.
class TestSequenceWindowTest : public ::testing::Test {
protected:
    explicit TestSequenceWindowTest(const char* folderName) : mFolderName(QString::fromLatin1(folderName)) {}

    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestSequenceUi::enterFreshFolder(mFolderName);
        DeleteSetting(SettingsSection());
        Database::setPasswordHashCost(1, 8192);
    }
    void TearDown() override
    {
        for (QWidget* w : WindowRegistry::windows())
            delete WindowRegistry::frameOf(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void settle() { TestSequenceUi::settle(); }
    // A sequence file of the program folder holding these steps.
    QString writeSequence(const QList<TestStepRecord>& steps, const QString& name = QStringLiteral("seq.tsq"))
    {
        return TestSequenceUi::writeSequenceFile(QDir(folder).filePath(name), steps);
    }
    // The window, shown, with the file opened through File, Open.
    std::unique_ptr<frmTestSequence> openWindow(const QString& path)
    {
        return TestSequenceUi::openSequenceWindow(path, dialogs);
    }

    QString oldFolder, folder;
    ScriptedDialogService dialogs;

private:
    QString mFolderName;
};
