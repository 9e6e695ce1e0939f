// The test plan window's step grid, its commands and the selected step's
// panel with the time table.

#include "frmTestPlan.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "GridKeys.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "RichTextBoxCommands.h"
#include "StepGridModel.h"
#include "StepGridMouse.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>

namespace {

// Settings key of the folder in which the Add command's file dialog opens. runCommand reads it and
// writes the chosen file's folder back under the same text, so a changed key loses the remembered
// folder.
const QString kImportExportKey = QStringLiteral("Duva Reridav Import/Export Path");

// The command id travels in the action's data: menuAction finds an action by it and DoPopupMenu
// reads the choice from it. An id of 0 would not work, because DoPopupMenu takes 0 for no choice.
QAction* addCommand(QMenu* menu, const QString& caption, int command)
{
    QAction* a = menu->addAction(caption);
    a->setData(command);
    return a;
}

} // namespace

// ---------------------------------------------------------------- building

void frmTestPlan::buildStepGrid()
{
    gridSteps = new QTableView;
    gridSteps->setObjectName(QStringLiteral("gridSteps"));
    // The model gets a pointer to the document's step list, so code that changes mSteps has to
    // tell the model through rowChanged or reload before the grid shows the change.
    stepModel = new PlanStepModel(&mDoc.mSteps, gridSteps);
    gridSteps->setModel(stepModel);
    // Each column at least as wide as its bold title.
    const int widths[] = {700, 4900, 3145, 600, 1300};
    for (int c = 0; c < 5; ++c)
        gridSteps->setColumnWidth(c, std::max(Twips::toPixels(widths[c]), gridSteps->horizontalHeader()->sectionSizeHint(c)));
    // The time column holds a whole duration in any font.
    const int timeWidth = gridSteps->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0000")) + 16;
    gridSteps->setColumnWidth(4, std::max(gridSteps->columnWidth(4), timeWidth));
    // The hidden column keeps its index, so the columns after it still count as 3 and 4 in
    // gridSteps_MouseDown.
    gridSteps->setColumnHidden(2, true);
    gridSteps->horizontalHeader()->setStretchLastSection(true);
    gridSteps->verticalHeader()->hide();
    gridSteps->verticalHeader()->setDefaultSectionSize(gridSteps->fontMetrics().height() + 6);
    gridSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    // An unbroken selection is what lets selectedRows describe it by its first and last row alone.
    gridSteps->setSelectionMode(QAbstractItemView::ContiguousSelection);
    gridSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSteps->setTabKeyNavigation(false);
    gridSteps->setWordWrap(false);
    // However low the window, the grid shows its header and one whole step
    // above the scroll bar that a narrow window gives it.
    gridSteps->setMinimumHeight(gridSteps->horizontalHeader()->sizeHint().height()
                                + gridSteps->verticalHeader()->defaultSectionSize()
                                + gridSteps->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, gridSteps)
                                + 2 * gridSteps->frameWidth());
    GridKeys* keys = GridKeys::install(gridSteps);
    keys->setOpenCell([this](const QModelIndex&) { gridSteps_DblClick(); });
    StepGridMouse::Window window;
    StepGridMouse::readSteps(window, &mDoc.mSteps, ckb[0], [this] { return selectedRows(); });
    window.setEnabled = [this](int row, bool enable) {
        mDoc.mSteps[row].Enable = enable;
        stepModel->rowChanged(row);
    };
    window.toggled = [this](bool whole) {
        if (whole)
            ShowSelectedStep();
        mDoc.UpdateCaption();
    };
    // Notes whether a run was in progress when the press began. ShowSelectedStep reads this when
    // the press leaves no step selected, to decide whether the times and header may be reset, and
    // then clears it.
    window.pressStarted = [this] { mPressDuringRun = mDoc.runInProgress(); };
    window.noStep = [this] { noStepSelected(); };
    window.pressed = [this](int row, int col) { gridSteps_MouseDown(row, col); };
    window.doubleClicked = [this] { gridSteps_DblClick(); };
    // The point arrives in viewport coordinates and is mapped to this window, since DoPopupMenu
    // maps from the window to the screen.
    window.menuAt = [this](const QPoint& at) {
        UpdateStepMenu();
        DoPopupMenu(mnuStep, gridSteps->viewport()->mapTo(this, at));
    };
    window.key = [this](QKeyEvent* k) { return stepGridKey(k); };
    mGridMouse = new StepGridMouse(gridSteps, {&mForwardingPress}, {&mDoc.mBypassSelection}, std::move(window));
    // Both this signal and currentChanged are watched, because the current cell can move without
    // the selection changing, and the reverse. mForwardingPress mutes the two handlers while code
    // changes rows in several steps; RefreshSteps, DeleteSteps and PasteSteps then call
    // ShowSelectedStep themselves once the rows are settled.
    connect(gridSteps->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!mForwardingPress)
            ShowSelectedStep();
    });
    connect(gridSteps->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!mForwardingPress)
            ShowSelectedStep();
    });
}

void frmTestPlan::buildPopupMenus()
{
    mnuStep = new QMenu(this);
    mnuStep->setObjectName(QStringLiteral("StepMenu"));
    addCommand(mnuStep, QStringLiteral("Add..."), CmdAdd);
    // The text after the tab is for display; no shortcut is set on the action. The key itself is
    // handled in stepGridKey, so a change here needs the matching change there.
    addCommand(mnuStep, QStringLiteral("Cut\tCtrl+X"), CmdCut);
    addCommand(mnuStep, QStringLiteral("Copy\tCtrl+C"), CmdCopy);
    addCommand(mnuStep, QStringLiteral("Paste\tCtrl+V"), CmdPaste);
    addCommand(mnuStep, QStringLiteral("Delete\tDEL"), CmdDelete);
    addCommand(mnuStep, QStringLiteral("Select All\tCtrl+A"), CmdSelectAll);
    mnuStep->addSeparator();
    addCommand(mnuStep, QStringLiteral("Clear Results"), CmdClearResults);
    mnuRichText = new QMenu(this);
    mnuRichText->setObjectName(QStringLiteral("RichTextMenu"));
    addCommand(mnuRichText, QStringLiteral("Load"), CmdTextLoad);
    addCommand(mnuRichText, QStringLiteral("Save"), CmdTextSave);
    addCommand(mnuRichText, QStringLiteral("Goto..."), CmdTextGoto);
    // The two text boxes share one menu. The index is captured by value, so richTextMenu learns
    // which box the request came from.
    for (int t : {1, 2}) {
        rtf[t]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(rtf[t], &QWidget::customContextMenuRequested, this,
                [this, t](const QPoint& p) { richTextMenu(t, rtf[t]->mapTo(this, p)); });
    }
}

// ---------------------------------------------------------------- rows

void frmTestPlan::RefreshSteps()
{
    // Selection and current cell are read first because they have to be put back after the model
    // reloads. Painting stays off until that is done, so the grid does not show the states in
    // between.
    const auto [first, last] = selectedRows();
    const QModelIndex current = gridSteps->currentIndex();
    gridSteps->setUpdatesEnabled(false);
    {
        // Two guards for two ways in: mForwardingPress stops the selection signals from calling
        // ShowSelectedStep, and mBypassSelection makes that method return at once if something
        // else calls it. Both go back to their former values at the end of this block, ahead of
        // the closing call to ShowSelectedStep.
        const QScopedValueRollback bypass(mDoc.mBypassSelection, true);
        const QScopedValueRollback forwarding(mForwardingPress, true);
        // The summary text is stored in the step records and shown from there on the STEP_INFO
        // tab, so it is rebuilt for the whole list whenever steps were replaced or moved.
        for (int i = 0; i < mDoc.mSteps.size(); ++i)
            mDoc.mSteps[i].SummaryRtf = BuildStepInfoRtf(i);
        stepModel->reload();
        // The rows that still exist stay selected.
        const int count = int(mDoc.mSteps.size());
        if (const auto rows = PlanSteps::stepRows(first, last, count)) {
            // The former current row is held inside the range that is selected again. If rows is
            // {3, 4}, the limits are 2 and 3, so a current row of 4 becomes 3. Without a current
            // cell the value is -1 and none is restored.
            const int cur = current.isValid() ? std::clamp(current.row(), rows->first - 1, rows->second - 1) : -1;
            // selectRows makes the first row of its range the current one, so the former current
            // cell is set after it. NoUpdate there leaves the new selection alone.
            selectRows(rows->first, rows->second);
            if (cur >= 0)
                gridSteps->selectionModel()->setCurrentIndex(stepModel->index(cur, std::max(current.column(), 0)),
                                                             QItemSelectionModel::NoUpdate);
        }
    }
    mDoc.UpdateCaption();
    gridSteps->setUpdatesEnabled(true);
    ShowSelectedStep();
}

void frmTestPlan::ShowStepResult(int index)
{
    // The index counts from 0. The new result must already be in mSteps, because this just tells
    // the model that the row has changed.
    stepModel->rowChanged(index);
}

QString frmTestPlan::BuildStepInfoRtf(int index) const
{
    // An index outside the list gives an empty text instead of a read past its end.
    if (index < 0 || index >= mDoc.mSteps.size())
        return QString();
    return PlanSteps::stepInfoRtf(mDoc.mSteps[index]);
}

std::pair<int, int> frmTestPlan::selectedRows() const
{
    // The result is a pair of step numbers counted from 1, both ends included, or {-1, -1} when no
    // row is selected. Rows 2, 3 and 4 of the model give {3, 5}. The loop takes minimum and
    // maximum because the indexes are not promised in row order.
    const QModelIndexList rows = gridSteps->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {-1, -1};
    int first = rows.first().row();
    int last = first;
    for (const QModelIndex& r : rows) {
        first = std::min(first, r.row());
        last = std::max(last, r.row());
    }
    return {first + 1, last + 1};
}

void frmTestPlan::selectRows(int first, int last)
{
    // Takes step numbers from 1 that must lie within the list: 3 and 5 become model rows 2 to 4.
    // The current cell is set first with NoUpdate, so ClearAndSelect alone decides what ends up
    // selected.
    const QItemSelection range(stepModel->index(first - 1, 0), stepModel->index(last - 1, stepModel->columnCount() - 1));
    gridSteps->selectionModel()->setCurrentIndex(stepModel->index(first - 1, 0), QItemSelectionModel::NoUpdate);
    gridSteps->selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void frmTestPlan::TestSequenceChanged(const QString& path, const QString& planame, int planStep, bool Dirty,
                                      bool invalid, bool opened)
{
    (void)planame;
    bool any = false;
    // The same file can stand in several steps, so the loop goes on after a match and updates each
    // step with that path.
    for (int i = 0; i < mDoc.mSteps.size(); ++i) {
        if (mDoc.mSteps[i].FilePath != path)
            continue;
        // ReadStepSummary leaves a fresh record in mStepScratch, and that record replaces the
        // step. The result is saved beforehand and put back, while the dirty, invalid and opened
        // states come from the caller.
        const StepResult kept = mDoc.mSteps[i].Result;
        mDoc.ReadStepSummary(path, mDoc.mSteps[i].Enable);
        TestPlanStepRecord s = mDoc.mStepScratch.value(0);
        s.Dirty = Dirty;
        s.Invalid = invalid;
        // planStep counts from 1. Where several steps share the file, only the one it names can be
        // marked as opened: planStep 3 matches index 2.
        s.Opened = planStep == i + 1 && opened;
        s.Result = kept;
        mDoc.mSteps[i] = s;
        any = true;
    }
    if (any)
        RefreshSteps();
}

void frmTestPlan::RefreshStepSummaries()
{
    WaitCursor wait;
    // The plan step that the sequence window works on, counted from 1. Without a window it is 0,
    // which equals no i + 1, so no step stays marked as opened.
    const int servedStep = mFrmTestSequence ? mFrmTestSequence->document().TestPlanStep().toInt() : 0;
    for (int i = 0; i < mDoc.mSteps.size(); ++i) {
        mDoc.ReadStepSummary(mDoc.mSteps[i].FilePath, mDoc.mSteps[i].Enable);
        TestPlanStepRecord s = mDoc.mStepScratch.value(0);
        s.Opened = s.Opened && servedStep == i + 1;
        // The record read from the file replaces the whole step; the old path and Enable flag went
        // into the call that produced it.
        mDoc.mSteps[i] = s;
    }
    RefreshSteps();
}

void frmTestPlan::gridSteps_DblClick()
{
    const QModelIndex current = gridSteps->currentIndex();
    // Without a current cell the row becomes -1, which the range test below turns away together
    // with a row past the end of the list.
    const int i = current.isValid() ? current.row() : -1;
    if (i < 0 || i >= mDoc.mSteps.size() || !mFrmTestSequence)
        return;
    WaitCursor wait;
    mFrmTestSequence->document().OpenFile(mDoc.mSteps[i].FilePath, true, mDoc.mFileTitle, i + 1,
                                          mDoc.mInfo.ReportTemplate);
}

// ---------------------------------------------------------------- mouse and keys

bool frmTestPlan::toggleStepEnable(int row, bool wholeSelection)
{
    return mGridMouse->toggle(row, wholeSelection);
}

void frmTestPlan::noStepSelected()
{
    // The panel is refreshed by an explicit call because the selection signals do nothing while
    // mForwardingPress is set.
    mGridMouse->clearSelection();
    ShowSelectedStep();
}

void frmTestPlan::gridSteps_MouseDown(int row, int col)
{
    // ShowSelectedStep returns at once while this flag is set, so it is dropped before a tab is
    // chosen or the panel refreshed.
    mDoc.mBypassSelection = false;
    if (row >= 0 && row < mDoc.mSteps.size() && col == 1) {
        const TestPlanStepRecord& s = mDoc.mSteps[row];
        // A step whose file is missing or invalid leads to the information tab instead of the
        // objective.
        selectTab(s.Invalid || s.Missing ? QStringLiteral("STEP_INFO") : QStringLiteral("STEP_OBJECTIVE"));
    } else if (col == 3 || col == 4) {
        selectTab(QStringLiteral("STEP_INFO"));
    } else if (col == 5) {
        selectTab(QStringLiteral("STEP_RESULT"));
    } else {
        ShowSelectedStep();
    }
}

void frmTestPlan::selectTab(const QString& key)
{
    // QTabBar emits no change signal when the current tab is set again, so in that case the panel
    // is refreshed directly. A key that no tab carries leaves the current tab as it is.
    if (selectedTabKey() == key) {
        ShowSelectedStep();
        return;
    }
    for (int i = 0; i < tabGroup->count(); ++i)
        if (tabGroup->tabData(i).toString() == key)
            tabGroup->setCurrentIndex(i);
}

bool frmTestPlan::stepGridKey(QKeyEvent* k)
{
    // Returns true for the keys taken here, even when the command behind them is disabled at the
    // moment, and false for the rest.
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const int key = k->key();
    if (key == Qt::Key_F5) {
        RefreshStepSummaries();
        return true;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (k->modifiers() & Qt::ShiftModifier))) {
        const QModelIndex cur = gridSteps->currentIndex();
        // Without a current cell the rectangle is invalid and the menu opens at the top left
        // corner of the viewport.
        const QRect r = cur.isValid() ? gridSteps->visualRect(cur) : QRect();
        UpdateStepMenu();
        DoPopupMenu(mnuStep, gridSteps->viewport()->mapTo(this, r.isValid() ? r.center() : QPoint(0, 0)));
        return true;
    }
    // Space switches the current step on or off as a click on its box does;
    // Shift+Space gives the whole selection the current step's new state.
    if (key == Qt::Key_Space && !ctrl) {
        if (ckb[0]->isChecked() && gridSteps->currentIndex().isValid())
            toggleStepEnable(gridSteps->currentIndex().row(), k->modifiers() == Qt::ShiftModifier);
        return true;
    }
    const bool del = key == Qt::Key_Delete;
    const bool shortcut = ctrl && (key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_A);
    if (!del && !shortcut)
        return false;
    // The enabled states are otherwise refreshed only when the menu opens. They are brought up to
    // date here because the key runs its command just when the matching action is enabled, which
    // gives keys and menu the same rules.
    UpdateStepMenu();
    const int command = del                 ? CmdDelete
                        : key == Qt::Key_X ? CmdCut
                        : key == Qt::Key_C ? CmdCopy
                        : key == Qt::Key_V ? CmdPaste
                                           : CmdSelectAll;
    if (const QAction* a = menuAction(command); a && a->isEnabled())
        runCommand(command);
    return true;
}

// ---------------------------------------------------------------- popup menus and commands

QAction* frmTestPlan::menuAction(int command) const
{
    // Searches both menus by the id that addCommand stored, so an id must not occur twice across
    // them. Separators are skipped because their empty data would read as 0. UpdateStepMenu uses
    // the result untested, so buildPopupMenus must have added those commands.
    for (QMenu* m : {mnuStep, mnuRichText})
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->data().toInt() == command)
                return a;
    return nullptr;
}

void frmTestPlan::UpdateStepMenu()
{
    // Editing needs the check box on and no run in progress. Add and Paste do without a current
    // step, since PasteSteps appends at the end when nothing is selected; Paste needs a filled
    // buffer as well.
    const bool editable = ckb[0]->isChecked() && !mDoc.runInProgress();
    const bool current = gridSteps->currentIndex().isValid();
    menuAction(CmdAdd)->setEnabled(editable);
    for (int c : {CmdCut, CmdCopy, CmdDelete, CmdClearResults})
        menuAction(c)->setEnabled(editable && current);
    menuAction(CmdPaste)->setEnabled(editable && !mDoc.mStepScratch.isEmpty());
    menuAction(CmdSelectAll)->setEnabled(true);
}

void frmTestPlan::DoPopupMenu(QMenu* menu, const QPoint& at)
{
    // The rows are read before the menu opens, and Clear Results works on them even if the
    // selection changes while the menu is up.
    const auto [first, last] = selectedRows();
    QAction* chosen = nullptr;
    {
        // exec runs an event loop of its own in which selection signals can arrive; the flag keeps
        // the panel still until the menu closes. The block ends before the command runs, so the
        // command's own refresh is not held back.
        const QScopedValueRollback bypass(mDoc.mBypassSelection, true);
        chosen = menu->exec(mapToGlobal(at));
    }
    const int command = chosen ? chosen->data().toInt() : 0;
    if (command == CmdClearResults)
        ClearStepResults(first, last);
    else if (command != 0)
        runCommand(command);
}

void frmTestPlan::runCommand(int command)
{
    switch (command) {
    case CmdAdd: {
        FileDialogRequest req;
        req.initialDir =
            GetSetting(SettingsSection(), kImportExportKey, AppInfo::programPath(QStringLiteral("Duva Reridav")));
        req.filter = QStringLiteral("Test Sequence (*.tsq)|*.tsq");
        req.title = QStringLiteral("Add Test Sequence:");
        const auto chosen = DialogService::instance().openFile(req);
        // A cancelled dialog leaves the remembered folder and the step buffer as they were.
        if (!chosen || chosen->fileName.isEmpty())
            return;
        SaveSetting(SettingsSection(), kImportExportKey, QFileInfo(chosen->fileName).absolutePath());
        // Add is a paste of one step: ReadStepSummary puts the new record into mStepScratch, where
        // PasteSteps takes it from. Steps copied earlier are replaced by it.
        mDoc.ReadStepSummary(chosen->fileName, true);
        PasteSteps();
        return;
    }
    case CmdCut:
        CutSteps();
        return;
    case CmdCopy:
        CopySteps();
        return;
    case CmdPaste:
        PasteSteps();
        return;
    case CmdDelete:
        DeleteSelectedSteps();
        return;
    case CmdSelectAll:
        SelectAllSteps();
        return;
    case CmdClearResults: {
        const auto [first, last] = selectedRows();
        ClearStepResults(first, last);
        return;
    }
    case CmdTextLoad: {
        QTextEdit* box = rtf.value(mTextMenuBox);
        if (!box || !RichTextBoxCommands::Load(box))
            return;
        // Box 2 edits the plan's description, so the loaded text goes into the document at once.
        // The modified mark is cleared because box and document now agree.
        if (mTextMenuBox == 2) {
            mDoc.mInfo.Desc = GetRichTextRtf(box);
            box->document()->setModified(false);
        }
        mDoc.UpdateCaption();
        return;
    }
    case CmdTextSave:
        if (QTextEdit* box = rtf.value(mTextMenuBox))
            RichTextBoxCommands::Save(box);
        return;
    case CmdTextGoto:
        if (QTextEdit* box = rtf.value(mTextMenuBox))
            RichTextBoxCommands::Goto(box);
        return;
    default:
        return;
    }
}

void frmTestPlan::richTextMenu(int index, const QPoint& at)
{
    menuAction(CmdTextLoad)->setEnabled(index == 2 && ckb[0]->isChecked() && !mDoc.runInProgress());
    // Set before the menu opens, because runCommand looks up the box by this index once a command
    // is chosen.
    mTextMenuBox = index;
    DoPopupMenu(mnuRichText, at);
}

std::optional<std::pair<int, int>> frmTestPlan::CopyStepsToBuffer()
{
    // With no selection the last step is taken: in a plan of 7 steps both ends become 7. The rows
    // actually copied are returned, so that CutSteps deletes exactly those.
    auto [first, last] = selectedRows();
    if (first < 1)
        first = last = int(mDoc.mSteps.size());
    const auto rows = PlanSteps::stepRows(first, last, int(mDoc.mSteps.size()));
    if (!rows)
        return std::nullopt;
    mDoc.mStepScratch = PlanSteps::copySteps(mDoc.mSteps, rows->first, rows->second);
    return rows;
}

void frmTestPlan::CutSteps()
{
    // Nothing is deleted unless the copy succeeded. DeleteSteps can still refuse, and then the
    // copied steps simply stay in the buffer.
    if (const auto rows = CopyStepsToBuffer())
        DeleteSteps(rows->first, rows->second);
}

void frmTestPlan::DeleteSelectedSteps()
{
    const auto [first, last] = selectedRows();
    // Without a selection the pair is {-1, -1} and nothing happens; there is no fallback to the
    // last step as there is for Copy.
    if (first >= 1 && last >= first)
        DeleteSteps(first, last);
}

void frmTestPlan::SelectAllSteps()
{
    if (!mDoc.mSteps.isEmpty())
        selectRows(1, int(mDoc.mSteps.size()));
}

void frmTestPlan::DeleteSteps(int row1, int row2)
{
    // When the sequence window carries a plan name, its unload query comes first. A true answer
    // abandons the delete before the list is touched.
    if (!sequencePlanName().isEmpty() && sequenceQueryUnload(-2))
        return;
    if (!PlanSteps::removeSteps(mDoc.mSteps, row1, row2))
        return;
    {
        const QScopedValueRollback forwarding(mForwardingPress, true);
        // RefreshSteps restores the selection it finds, which after a delete would fall on the
        // steps that moved up. Clearing it first prevents that.
        gridSteps->selectionModel()->clear();
    }
    RefreshSteps();
    {
        const QScopedValueRollback forwarding(mForwardingPress, true);
        // Leaves neither a selection nor a current cell after the reload, so ShowSelectedStep
        // takes its branch for no selection.
        gridSteps->selectionModel()->clear();
        gridSteps->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    ShowSelectedStep();
    ShowRunState(0);
}

void frmTestPlan::PasteSteps()
{
    if (!sequencePlanName().isEmpty() && sequenceQueryUnload(-2))
        return;
    if (mDoc.mStepScratch.isEmpty())
        return;
    const auto [first, last] = selectedRows();
    // New steps go in after the last selected one, or at the end. With steps 3 and 4 selected the
    // row is 5 and insertSteps gets index 4; with no selection in a plan of 6 the row is 7 and the
    // index 6.
    const int insertionRow = last >= 1 ? last + 1 : int(mDoc.mSteps.size()) + 1;
    // p is the index, from 0, of the first inserted step. With p at 4 and two steps pasted, steps
    // 5 and 6 are selected afterwards.
    const int p = PlanSteps::insertSteps(mDoc.mSteps, insertionRow - 1, mDoc.mStepScratch);
    const int n = int(mDoc.mStepScratch.size());
    {
        const QScopedValueRollback forwarding(mForwardingPress, true);
        gridSteps->selectionModel()->clear();
    }
    RefreshSteps();
    {
        const QScopedValueRollback forwarding(mForwardingPress, true);
        selectRows(p + 1, p + n);
    }
    gridSteps->scrollTo(stepModel->index(p, 0));
    ShowSelectedStep();
    ShowRunState(0);
}

void frmTestPlan::ClearStepResults(int row1, int row2)
{
    const auto rows = PlanSteps::stepRows(row1, row2, int(mDoc.mSteps.size()));
    if (!rows)
        return;
    // Step numbers count from 1 and records from 0, so rows 2 to 4 reset records 1 to 3.
    for (int r = rows->first; r <= rows->second; ++r) {
        mDoc.mSteps[r - 1].Result = StepResult();
        ShowStepResult(r - 1);
    }
    // The loop redraws the grid's rows; this refreshes the panel, which may be showing the result
    // just cleared.
    ShowSelectedStep();
}

// ---------------------------------------------------------------- the selected step

void frmTestPlan::SetStepHeader(const QString& title, const QString& iconKey, const QString& text)
{
    // With an icon, title and text go into separate labels. Without one they are joined in lbl[0],
    // and the second label is emptied and hidden along with the picture.
    if (!iconKey.isEmpty()) {
        picStep->setProperty("tag", iconKey);
        picStep->setPixmap(StepGridModel::picture(iconKey));
        lbl[0]->setText(title);
        lblStepText->setText(text);
        picStep->show();
        lblStepText->show();
    } else {
        picStep->setProperty("tag", QString());
        picStep->hide();
        lbl[0]->setText(title + text);
        lblStepText->clear();
        lblStepText->hide();
    }
}

void frmTestPlan::ShowSelectionTimes(int first, int last)
{
    const PlanSteps::SelectionTimes t = PlanSteps::selectionTimes(mDoc.mSteps, first, last);
    lbl[12]->setText(t.position);
    lbl[16]->setText(t.range);
    mSelectionTime = t.selectionTime;
    lbl[17]->setText(t.stepTotal);
    lbl[18]->setText(t.stepElapsed);
    lbl[19]->setText(t.stepRemaining);
    // ShowSelectedStep hides these labels and the second bar when nothing is selected, so they
    // have to be shown again here.
    for (int i = 16; i <= 19; ++i)
        lbl[i]->show();
    prgTest[1]->show();
    lbl[14]->setText(t.before);
    lbl[15]->setText(t.remaining);
    // The bar takes whole numbers, so the value before the cast is kept separately.
    mPlanProgress = t.progress;
    prgTest[0]->setValue(int(t.progress));
    prgTest[1]->setValue(0);
}

void frmTestPlan::ShowSelectedStep()
{
    // Set while rows are being rebuilt or a menu is open, when the selection may be half way
    // between two states.
    if (mDoc.mBypassSelection)
        return;
    const int count = int(mDoc.mSteps.size());
    fra[3]->setVisible(count >= 1);
    ShowRunState(mDoc.mRunState);
    mDoc.mTotalTime = mDoc.SumStepTimes(0, count - 1);
    lbl[13]->setText(PlanSteps::duration(mDoc.mTotalTime));
    commitFields();

    const auto [first, last] = selectedRows();
    const QModelIndex current = gridSteps->currentIndex();
    const QString key = selectedTabKey();
    const bool stepTab = key == QLatin1String("STEP_OBJECTIVE") || key == QLatin1String("STEP_INFO")
                         || key == QLatin1String("STEP_RESULT");
    // The tab is looked up by its key, so its position may change. If it is not found the index is
    // -1, which setTabIcon ignores.
    const int infoTab = [this] {
        for (int i = 0; i < tabGroup->count(); ++i)
            if (tabGroup->tabData(i).toString() == QLatin1String("STEP_INFO"))
                return i;
        return -1;
    }();
    // A current cell can exist without a selected row, and a range past the end would read outside
    // the list, so both are tested before a record is used.
    if (current.isValid() && first >= 1 && last <= count) {
        // During a run the times and bars stay as the run has set them, and selecting another step
        // changes just the header and the text.
        if (!mDoc.runInProgress()) {
            ShowSelectionTimes(first, last);
            ShowRunState(0);
        }
        // Of several selected steps the first one is described. mSelectedStep counts from 0, the
        // title from 1.
        mSelectedStep = first - 1;
        const TestPlanStepRecord& s = mDoc.mSteps[mSelectedStep];
        const QString title = QStringLiteral("Step %1 - ").arg(first);
        tabGroup->setTabIcon(infoTab, s.Invalid || s.Missing ? QIcon(StepGridModel::picture(QStringLiteral("INVALID")))
                                                             : QIcon());
        if (key == QLatin1String("STEP_OBJECTIVE") || key == QLatin1String("STEP_INFO")) {
            const bool objective = key == QLatin1String("STEP_OBJECTIVE");
            SetRichTextRtf(rtf[1], objective ? s.Desc : s.SummaryRtf);
            rtf[1]->setLineWrapMode(objective ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
            fra[2]->show();
            SetStepHeader(title, QStringLiteral("TEST_SEQ"), PlanSteps::stepName(s));
            fra[0]->show();
        } else if (key == QLatin1String("STEP_RESULT")) {
            const QString text = PlanSteps::resultText(s.Result);
            // A result code of 0 passes an empty key, which makes SetStepHeader drop the picture
            // and join title and text.
            SetStepHeader(title, s.Result.Code != 0 ? s.Result.IconKey : QString(), text);
            SetRichTextRtf(rtf[1], s.Result.Rtf);
            rtf[1]->setLineWrapMode(QTextEdit::NoWrap);
            fra[2]->show();
            fra[0]->show();
        }
        mPressDuringRun = false;
        return;
    }
    tabGroup->setTabIcon(infoTab, QIcon());
    // A press that began during a run and left nothing selected keeps the header and times as they
    // are; otherwise they are reset to the state for no selection.
    if (!mPressDuringRun) {
        SetStepHeader(QStringLiteral("No Selection"), QString(), QString());
        fra[0]->setVisible(stepTab);
        const PlanSteps::SelectionTimes t = PlanSteps::selectionTimes(mDoc.mSteps, -1, -1);
        lbl[12]->setText(t.position);
        lbl[14]->setText(t.before);
        // With no step selected the time remaining is the total, already written to lbl[13] above.
        lbl[15]->setText(lbl[13]->text());
        mPlanProgress = 0;
        prgTest[0]->setValue(0);
        for (int i = 16; i <= 19; ++i)
            lbl[i]->hide();
        prgTest[1]->hide();
    }
    fra[2]->hide();
    mSelectedStep = -1;
    mPressDuringRun = false;
}
