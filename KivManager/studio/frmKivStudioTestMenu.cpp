// The Studio's Duva Reridav menu: new and open test plans and sequences,
// and the test files of the "Duva Reridav" folder tree.
#include "frmKivStudio.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "PathHelpers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// Builds the test menu from the folder tree and carries out what is picked in it. Each build frees
// the previous menus, collects the entries into mTestFiles and gives each item an id. A click
// sends that id to RunTestManagerChoice, which opens a new document, shows the file dialog or
// looks the id up in mTestFiles. The toolbar button repeats the build whenever its menu is about
// to show, so ids are valid only against the latest mTestFiles.
QMenu* frmKivStudio::BuildTestManagerMenu()
{
    // 1.
    while (!TestManagerMenus.empty()) {
        delete TestManagerMenus.back();
        TestManagerMenus.pop_back();
    }
    delete NewMenu;
    NewMenu = nullptr;
    // 2. to 5.
    mTestFiles = StudioTestFiles::collect(AppInfo::programPath(QStringLiteral("Duva Reridav")));
    // Parallel to mTestFiles: a folder's slot gets its menu, a file's slot stays null. All folder
    // menus exist before linking starts, so a parent may stand anywhere in the list.
    std::vector<QMenu*> menuOf(mTestFiles.size(), nullptr);
    for (size_t i = 0; i < mTestFiles.size(); ++i)
        if (mTestFiles[i].folder) {
            menuOf[i] = new QMenu(StudioTestFiles::caption(mTestFiles[i]));
            TestManagerMenus.push_back(menuOf[i]);
        }
    auto item = [this](QMenu* menu, const QString& text, int id) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { RunTestManagerChoice(id); });
    };
    // 6.
    NewMenu = new QMenu(QStringLiteral("New"));
    item(NewMenu, QStringLiteral("Test Plan"), StudioTestFiles::kNewPlan);
    item(NewMenu, QStringLiteral("Test Sequence"), StudioTestFiles::kNewSequence);
    // 7.
    QMenu* top = menuOf[0];
    top->addMenu(NewMenu);
    item(top, QStringLiteral("Open..."), StudioTestFiles::kOpen);
    // With the root alone (size 1) the menu ends at "Open...", without a separator.
    if (mTestFiles.size() > 1)
        top->addSeparator()->setData(StudioTestFiles::kSeparator);
    // 8.
    for (size_t i = 1; i < mTestFiles.size(); ++i) {
        const StudioTestFileEntry& e = mTestFiles[i];
        // The parent is an index into mTestFiles and must name a folder; 0 puts the entry directly
        // in the top menu.
        QMenu* parent = menuOf[size_t(e.parent)];
        if (e.folder)
            parent->addMenu(menuOf[i]);
        else
            item(parent, StudioTestFiles::caption(e), e.id);
    }
    return top;
}

void frmKivStudio::RunTestManagerChoice(int id)
{
    switch (id) {
    case 0:
        return;
    case StudioTestFiles::kNewPlan:
        if (mOwned.testPlan)
            mOwned.testPlan->mnuFileNew_Click();
        return;
    case StudioTestFiles::kNewSequence:
        if (mOwned.testSequence)
            mOwned.testSequence->mnuFileNew_Click();
        return;
    case StudioTestFiles::kOpen:
        OpenTestManagerFile();
        return;
    default:
        break;
    }
    const StudioTestFileEntry* e = StudioTestFiles::byId(mTestFiles, id);
    if (!e)
        return;
    // Override cursors stack, so each set needs one restore; the return for an unknown id comes
    // before it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (e->path.endsWith(QLatin1String(".tsq"))) {
        if (mOwned.testSequence)
            mOwned.testSequence->OpenFile(e->path);
    } else if (mOwned.testPlan) {
        mOwned.testPlan->OpenFile(e->path);
    }
    QApplication::restoreOverrideCursor();
}

void frmKivStudio::OpenTestManagerFile()
{
    // 1. and 2.
    FileDialogRequest req;
    req.title = QStringLiteral("Open Duva Reridav:");
    req.initialDir = GetTestSequencePath();
    req.filter = QStringLiteral("Test Plan and Test Sequence (*.tpl; *.tsq)|*.tpl;*.tsq");
    const std::optional<FileDialogResult> chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    // 3. and 4.
    openTestFile(chosen->fileName);
}

bool frmKivStudio::openTestFile(const QString& path)
{
    const bool plan = StudioTestFiles::isPlan(path);
    // Only the window this kind of file needs has to exist; false means nothing was opened.
    if (plan ? !mOwned.testPlan : !mOwned.testSequence)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (plan)
        mOwned.testPlan->FileOpen(path);
    else
        mOwned.testSequence->FileOpen(path);
    QApplication::restoreOverrideCursor();
    return true;
}

void frmKivStudio::attachTestManagerMenu()
{
    // The arrow shows the menu built afresh from the folder tree.
    mTestManagerButtonMenu = new QMenu(this);
    QAction* button = tlbButton(QStringLiteral("TEST_MANAGER"));
    button->setMenu(mTestManagerButtonMenu);
    if (auto* tool = qobject_cast<QToolButton*>(tlbMain->widgetForAction(button)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    connect(mTestManagerButtonMenu, &QMenu::aboutToShow, this, [this] {
        mTestManagerButtonMenu->clear();
        // The actions are only borrowed: they still belong to the built menus, which must
        // therefore live until the next build deletes them.
        mTestManagerButtonMenu->addActions(BuildTestManagerMenu()->actions());
    });
}
