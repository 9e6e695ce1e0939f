// What the test sequence window tests share: a fresh program folder with
// the folders the window uses, the event settling after a user action, and
// the mouse and keys on the window's panel grids.
#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "CellListEditor.h"
#include "Database.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace TestSequenceUi {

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

inline void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QCoreApplication::processEvents();
}

// A menu item's caption as the user reads it: without its shortcut and
// without the marks of its underlined letter (the main window gives every
// item one as its menu first opens).
inline QString shownCaption(const QAction* a)
{
    const QString text = a->text().section(QLatin1Char('\t'), 0, 0);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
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
    // The window, shown, with the file opened through File, Open.
    std::unique_ptr<frmTestSequence> openWindow(const QString& path)
    {
        auto w = std::make_unique<frmTestSequence>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        dialogs.answerFile(path, 1);
        w->mnuFileOpen->trigger();
        settle();
        return w;
    }

    QString oldFolder, folder;
    ScriptedDialogService dialogs;

private:
    QString mFolderName;
};
