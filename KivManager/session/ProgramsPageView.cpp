// The session window's Programs page bound to the engine's programs: the
// program tree's handlers, the program and segment view, the phase grids'
// link clicks, program and segment insert and delete, and the program dump.
#include "ProgramsPageView.h"

#include "ControlShow.h"
#include "ControllerEngine.h"
#include "DumpWriter.h"
#include "EscapeLatch.h"
#include "FieldEditing.h"
#include "KivError.h"
#include "NumberText.h"
#include "PageRefresh.h"
#include "PathHelpers.h"
#include "PhaseGrid.h"
#include "PhaseGridView.h"
#include "ProgramEditing.h"
#include "ProgramRecords.h"
#include "ProgramShow.h"
#include "ProgramValues.h"
#include "ProgramView.h"
#include "ProgramsPage.h"
#include "RangeWalk.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "SessionParts.h"
#include "SessionMenusView.h"
#include "SessionReads.h"
#include "SetupPageView.h"
#include "ToggleButton.h"
#include "WindowPageLink.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

namespace {
// Counts a run of the page's own for its length.
struct CountScope {
    // A count and not a flag, because runs nest: trvProgSeg_NodeClick holds one while the
    // ShowProgram it calls takes another, and followProgramShown has to stay off until the
    // outermost has ended.
    explicit CountScope(int& n) : count(n) { ++count; }
    ~CountScope() { --count; }
    int& count;
};

// Sets a flag for a scope and puts back the value it had before, not plain false. That lets uses
// nest: showSelection inside ShowProgram leaves mBypassEvent true when it ends. The old value also
// comes back when an exception leaves the scope.
struct FlagSet {
    FlagSet(bool& f, bool value) : flag(f), old(f) { flag = value; }
    ~FlagSet() { flag = old; }
    bool& flag;
    bool old;
};


// Gives the fallback when the set is closed, at its end, without the field, or fails with a
// KivError. Callers that pass the text a control already shows thus leave that control unchanged
// when the field is missing.
QString fieldOr(const Recordset& rs, const QString& field, const QString& fallback)
{
    try {
        if (rs.isOpen() && !rs.eof() && rs.hasField(field))
            return rs.textOr(field);
    } catch (const KivError&) {
    }
    return fallback;
}
// The program of a tree node, and its segment (0 for a program node).
std::pair<int, int> nodeProgram(QTreeWidgetItem* node)
{
    if (QTreeWidgetItem* parent = node->parent())
        return {ProgramView::programOfKey(ProgramsPage::keyOf(parent)), ProgramView::segmentOfKey(ProgramsPage::keyOf(node))};
    return {ProgramView::programOfKey(ProgramsPage::keyOf(node)), 0};
}

void bringForward(QWidget* w)
{
    if (w && w->isVisible()) {
        WindowRegistry::activate(w);
        WindowRegistry::focusInside(w);
    }
}

// Brings a window forward once its top window has been activated again.
class ForwardOnReturn : public QObject {
public:
    // Owned by the top window, so it goes with it if no activation ever comes. The window to bring
    // forward is held by a guarded pointer because it may be destroyed earlier than that.
    ForwardOnReturn(QWidget* top, QWidget* window) : QObject(top), mWindow(window) { top->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::WindowActivate) {
            // After the activation's own focus hand-back.
            QPointer<QWidget> w = mWindow;
            QTimer::singleShot(0, static_cast<QWidget*>(parent()), [w] { bringForward(w); });
            deleteLater();
        }
        // It only watches: the activation still reaches the top window.
        return false;
    }

private:
    QPointer<QWidget> mWindow;
};

// Brings a window forward once the events queued now have run, and again
// once its top window is active again when it is not: a message box that
// has just closed gives the activation back to the window and the control
// that had it when it opened, and the window system may do that after the
// box's call has returned.
void bringForwardWhenNoticesClosed(QWidget* window)
{
    QPointer<QWidget> w(window);
    // The window is the timer's context, so the call is dropped if the window is destroyed before
    // the timer fires.
    QTimer::singleShot(0, window, [w] {
        if (!w || !w->isVisible())
            return;
        bringForward(w);
        if (QWidget* top = w->window(); top && !top->isActiveWindow()) {
            // One pending hand-back per window (no meta-object: by type).
            for (QObject* o : top->children())
                if (auto* old = dynamic_cast<ForwardOnReturn*>(o))
                    delete old;
            new ForwardOnReturn(top, w);
        }
    });
}



} // namespace

// Engine and page are both used at once here, so they must exist before the view does. No signal
// is connected yet; bind() does that.
ProgramsPageView::ProgramsPageView(Window window, SettingsFields& fields, ControllerEngine* engine, ProgramsPage* page)
    : mW(std::move(window)), mFields(fields), mEngine(engine), mPagePrograms(page), mTrvProgSeg(page->trvProgSeg),
      mProgSel(engine->programs().selected), mHasSegments(engine->programs().hasSegments),
      mProgRSet(engine->shown().program), mSegRSet(engine->shown().segment), mMode(engine->session().mode),
      mEditable(engine->session().editable)
{
}

// The helper is made anew for each use, so it works with the reader the engine has at that moment,
// or with a null pointer when there is none.
ProgramEditing ProgramsPageView::programEditing() const
{
    return ProgramEditing(*mEngine, mEngine->reader() ? mEngine->reader()->kiv() : nullptr);
}

// An open segment set means that a segment is shown; otherwise the transient view gets a null
// pointer and only the program number. Without a transient window nothing happens.
void ProgramsPageView::refreshTransient(bool changed)
{
    if (SessionTransient* t = mW.frmTrans())
        t->UpdateGrid(mEngine->database(), mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, changed);
}

// The cells' texts hold only the grid part of the view's texts. Assigning them drops the tails, so
// these are added again from the controls. This is done even when the write changed nothing; only
// the transient view and the change notice depend on the changed flag.
void ProgramsPageView::phaseCellWritten(int program, bool changed)
{
    if (mProgRSet.isOpen()) {
        const ProgramView::PhaseTexts& t = mEngine->cells().texts();
        mW.mProgramStr = t.program;
        mW.mSegmentStr = t.segment;
        appendViewTextTails();
    }
    if (!changed)
        return;
    refreshTransient();
    mW.ProgramChanged(program);
}

void ProgramsPageView::refreshFromController(const PageRefresh& refresh)
{
    refresh.step([this] {
        if (mPagePrograms->selectedNode()) {
            mW.DeleteSelectedProgram(true);
            mW.ProgramChanged(mProgSel);
        }
    });
}

ProgramsPageView::~ProgramsPageView() = default;

// The grids go by number, 3 for the program's and 4 for the segment's, the same numbers that
// bind() passes to table_MouseDown. Any other number does nothing.
void ProgramsPageView::AutoSizeTable(int grid)
{
    if (grid == 3)
        mPagePrograms->programGrid->autoSize();
    else if (grid == 4)
        mPagePrograms->segmentGrid->autoSize();
}

// A click counts only on a valid row of a link column, and there only inside the link strip. The
// strip is measured from the column's left edge, so x has to be in the same unit as
// columnLeftTwips.
void ProgramsPageView::table_MouseDown(int index, int row, int col, double x)
{
    PhaseGrid* g = mEngine->cells().grid(index);
    if (!g || row < 0 || !g->linkColumnAt(col))
        return;
    PhaseGridView* view = index == 3 ? mPagePrograms->programGrid : mPagePrograms->segmentGrid;
    if (!PhaseGrid::inLinkStrip(x - view->columnLeftTwips(col)))
        return;
    mEngine->cells().TableLinkClick(index, row, col);
    view->setCurrentIndex(view->model()->index(0, col));
}

// Draws the phase grids in the form picked in the list, whose index 0 stands for form 1, so the
// list must be set before this is called. Both view texts are replaced by their grid part, and the
// caller adds the tails afterwards. If Show throws, the texts keep what they held.
void ProgramsPageView::ShowSegmentTable()
{
    FlagSet locked(mW.mGridLocked, true);
    const int form = mPagePrograms->cbo[0]->currentIndex() + 1;
    const ProgramView::PhaseTexts t =
        mEngine->cells().Show(form, mProgRSet, mSegRSet.isOpen() ? &mSegRSet : nullptr);
    mW.mProgramStr = t.program;
    mW.mSegmentStr = t.segment;
}

// Shows a node without the locking and menu work of a click. The result flag is cleared first, so
// it reads false after a null node or an exception. The own-show count keeps followProgramShown
// from showing the same program a second time, and the bypass flag makes frmTrans_Selected ignore
// what the transient view signals meanwhile.
void ProgramsPageView::ShowProgram(QTreeWidgetItem* node, bool readFlag, bool& found)
{
    found = false;
    if (!node)
        return;
    const CountScope own(mOwnShows);
    FlagSet bypass(mW.mBypassEvent, true);
    const auto [program, segment] = nodeProgram(node);
    const ProgramShow::Shown s = ProgramShow(*mEngine).ShowProgram(program, segment, readFlag, mSkipRead);
    showSelection(s);
    found = s.found;
}

// Fills the page from the open record sets, guided by the flags in s. The segment's part comes
// first and doesn't depend on the program having been found; everything after the found check
// does. Within the program's part the lists are set before the code that reads them back: the form
// list before the grids, the coupling list before the ratio field, and all the fields before the
// text tails.
void ProgramsPageView::showSelection(const ProgramShow::Shown& s)
{
    FlagSet bypass(mW.mBypassEvent, true);
    ProgramsPage* page = mPagePrograms;
    if (s.firstCycle)
        page->showFieldPair(*s.firstCycle);
    if (s.segmentsFound)
        ShowControl(mW.mFra[3]);
    if (s.segmentShown) {
        page->frames[2]->setTitle(QStringLiteral("Transient Segment %1").arg(s.segment));
        ShowControl(mW.mFra[4]);
        ShowControl(mW.mFra[3]);
        mFields.setFieldText(15, fieldOr(mSegRSet, QStringLiteral("FSEG"), mPagePrograms->num[15]->text()));
        mFields.setFieldText(16, fieldOr(mSegRSet, QStringLiteral("TSEG"), mPagePrograms->num[16]->text()));
    }
    if (s.lastSegment)
        page->lbl[10]->setText(QString::number(*s.lastSegment));
    if (!s.found) {
        // Only an absent program hides the frame; in other cases of not found the values shown
        // before stay in view.
        if (s.absent)
            mW.mFra[2]->hide();
        return;
    }
    ShowControl(mW.mFra[2]);
    mPagePrograms->frames[0]->setTitle(mProgSel == 0 ? QStringLiteral("Manual Mode Steady State Values")
                                   : QStringLiteral("Program %1 Steady State Values").arg(mProgSel));
    {
        // Signals are blocked so that showing a value isn't taken for a choice by the user. FORM 1
        // to 3 selects entry 0 to 2; a missing, unreadable or other value leaves the list as it
        // is.
        QSignalBlocker b(mPagePrograms->cbo[0]);
        const auto form = KivText::parseInvariant(fieldOr(mProgRSet, QStringLiteral("FORM"), QString()));
        if (form && *form >= 1 && *form <= 3)
            mPagePrograms->cbo[0]->setCurrentIndex(int(*form) - 1);
    }
    // The form list has to be set by now, since the grids take their form from it. A failure is
    // dropped so that the fields below are still filled.
    try {
        ShowSegmentTable();
    } catch (const KivError&) {
    }
    {
        QSignalBlocker b(mPagePrograms->cbo[1]);
        const QString coupl = fieldOr(mProgRSet, QStringLiteral("COUPL"), QString());
        // A null text leaves the list alone. DIRECT selects entry 0 and any other text entry 1.
        if (!coupl.isNull())
            mPagePrograms->cbo[1]->setCurrentIndex(coupl == QLatin1String("DIRECT") ? 0 : 1);
    }
    // Taken from the list and not from the record, so the ratio field also fits the list when the
    // record has no coupling. The ratio's text is set below even while the field is hidden.
    const bool xfmr = mPagePrograms->cbo[1]->currentIndex() == 1;
    mPagePrograms->num[2]->setVisible(xfmr);
    for (const char* f : {"XFMRRATIO", "FREQ", "CURR:LIM"}) {
        const QString name = QString::fromLatin1(f);
        const int i = name == QLatin1String("XFMRRATIO") ? 2 : name == QLatin1String("FREQ") ? 0 : 1;
        mFields.setFieldText(i, fieldOr(mProgRSet, name, mPagePrograms->num[size_t(i)]->text()));
    }
    QWidget* protect[] = {page->lbl[5], page->lbl[6], page->lbl[7], mPagePrograms->num[3], mPagePrograms->num[4]};
    for (QWidget* w : protect)
        w->setVisible(mEngine->identity().mHasCurrProt);
    if (mEngine->identity().mHasCurrProt) {
        mPagePrograms->num[3]->setEnabled(mEditable);
        mPagePrograms->num[4]->setEnabled(mEditable);
        mFields.setFieldText(3, fieldOr(mProgRSet, QStringLiteral("CURR:PROT:LEV"), mPagePrograms->num[3]->text()));
        mFields.setFieldText(4, fieldOr(mProgRSet, QStringLiteral("CURR:PROT:TOUT"), mPagePrograms->num[4]->text()));
    }
    mPagePrograms->ckb[6]->setVisible(mEngine->identity().mTransRmsMode == 1);
    if (mEngine->identity().mTransRmsMode == 1) {
        QSignalBlocker b(mPagePrograms->ckb[6]);
        // A missing or unreadable value leaves the box as it is; any number other than 0 checks
        // it.
        const auto v = KivText::parseInvariant(fieldOr(mProgRSet, QStringLiteral("AUTORMS"), QString()));
        if (v)
            mPagePrograms->ckb[6]->setChecked(*v != 0);
    }
    mFields.valuesShown();   // the quiet changes above
    mFields.setFieldText(14, fieldOr(mProgRSet, QStringLiteral("EVENTS"), mPagePrograms->num[14]->text()));

    appendViewTextTails();
}

// Completes the view's texts from what the controls show, not from the record sets, so the
// controls must be filled first. It adds to the texts, so a fresh grid part has to be assigned
// before each call, or a second tail would follow the first.
void ProgramsPageView::appendViewTextTails()
{
    ProgramsPage* page = mPagePrograms;
    mW.mSegmentStr += ProgramView::SegmentTextTail(mPagePrograms->num[15]->text(), page->cycleBased(),
                                                   mPagePrograms->num[16]->text());
    ProgramView::ProgramFields f;
    f.coupling = mPagePrograms->cbo[1]->currentText();
    f.xfmrRatio = mPagePrograms->num[2]->text();
    f.freq = mPagePrograms->num[0]->text();
    f.currentLimit = mPagePrograms->num[1]->text();
    f.hasCurrProt = mEngine->identity().mHasCurrProt;
    f.protectLevel = mPagePrograms->num[3]->text();
    f.protectTime = mPagePrograms->num[4]->text();
    f.hasSegments = mHasSegments;
    f.events = mPagePrograms->num[14]->text();
    f.showAutoRms = mEngine->identity().mTransRmsMode == 1;
    f.autoRms = mPagePrograms->ckb[6]->isChecked();
    mW.mProgramStr += ProgramView::ProgramTextTail(f);
}

void ProgramsPageView::redrawForForm()
{
    // The phase grids and the view's texts follow the form the list shows.
    if (!mProgRSet.isOpen() || mProgRSet.eof())
        return;
    try {
        ShowSegmentTable();
    } catch (const KivError&) {
        // ShowSegmentTable throws before it assigns the texts, so they still carry their old tails
        // and must not get new ones.
        return;
    }
    appendViewTextTails();
}

// Leaves the state that the following node click uses: the right button shows without reading, Alt
// asks a range walk to refresh, and a press at x up to 165 lets the click expand or collapse the
// node. With Shift, Ctrl or Alt held, the program selected so far becomes the start of a range.
// With P3 or one of its segments selected, Shift and a click on P7 give the range 3 to 7. A start
// of -1 means no range.
void ProgramsPageView::trvProgSeg_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x)
{
    mSkipRead = button == Qt::RightButton;
    mW.mAltRefresh = modifiers.testFlag(Qt::AltModifier);
    mToggleExpand = x <= 165;
    mW.mRangeStart = -1;
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QTreeWidgetItem* sel = mPagePrograms->selectedNode();
        if (sel)
            mW.mRangeStart = ProgramView::programOfKey(ProgramsPage::keyOf(sel->parent() ? sel->parent() : sel));
    }
}

void ProgramsPageView::trvProgSeg_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    // The right button's skip applies only from press to release, so a later click reads again.
    mSkipRead = false;
    if (button == Qt::RightButton)
        mW.menus.edit->popup(globalPos);
}

void ProgramsPageView::trvProgSeg_KeyDown(int key)
{
    // Mode 2 is the live session, where the Delete key does nothing; mnuEditDelete_Click does the
    // deleting there through ProgramEditing.
    if (mMode != 2 && key == Qt::Key_Delete)
        mW.DeleteSelectedProgram(true);
}

// Sets up what a range click would leave behind and then clicks the last program. With a P0 node
// in the tree the range is 0 to 99, without one 1 to 99.
void ProgramsPageView::SelectAllPrograms(bool alt)
{
    mW.mRangeStart = mPagePrograms->node(QStringLiteral("P0")) ? 0 : 1;
    mW.mAltRefresh = alt;
    if (QTreeWidgetItem* last = mPagePrograms->node(QStringLiteral("P99"))) {
        mPagePrograms->selectNode(last);
        trvProgSeg_NodeClick(last);
    }
}

// A description with an equals sign is logged as it stands, which covers those that already quote
// the last command after "Last command = ". The others get the heading and the command added here.
void ProgramsPageView::reportShowFailure(const QString& description)
{
    if (description.contains(QLatin1Char('=')))
        mW.LogError(description);
    else
        mW.LogError(QStringLiteral("Show Program Failed.\r\nLast command = \"") + LastWrittenCommand() +
                 QStringLiteral("\"\r\n") + description);
}

// Shows a node in two stages: beforeProgramRead shows what is there and locks the page, and
// showRead shows the outcome. An exception skips the second stage, leaving found false and the
// page locked, so the caller has to unlock it as trvProgSeg_NodeClick does in its last steps.
void ProgramsPageView::showAndRead(QTreeWidgetItem* node, bool& found, bool inWalk)
{
    found = false;
    if (!node)
        return;
    const auto [program, segment] = nodeProgram(node);
    const ProgramShow::Shown s = ProgramShow(*mEngine).ShowAndRead(
        program, segment, mSkipRead, [this](const ProgramShow::Shown& first) { beforeProgramRead(first); });
    showRead(s, inWalk);
    found = s.found;
}

void ProgramsPageView::beforeProgramRead(const ProgramShow::Shown& first)
{
    showSelection(first);
    // From here the tree and the settings take no input until the click that started the read has
    // finished; steps 8 and 10 of trvProgSeg_NodeClick undo this.
    mTrvProgSeg->setEnabled(false);
    mW.EnableSettingsControls(false);
    mW.UpdatePanels(true);
}

void ProgramsPageView::showRead(const ProgramShow::Shown& s, bool inWalk)
{
    showSelection(s);
    if (s.read && inWalk)
        mW.progressReset();
}

// Carries out a node click from start to end. Steps 1 to 4 use up the state left by the mouse
// press and do the reading; the later ones bring menus, frames and the transient view in line with
// the result and unlock the page. Failures are caught step by step, so a failed read still gets to
// the unlocking. Code that selects a node itself calls this too, which is why the mouse state is
// cleared as soon as it has been used.
void ProgramsPageView::trvProgSeg_NodeClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const CountScope own(mOwnShows);
    // Turns null if the window is destroyed while a read is under way; the checks after the reads
    // then leave without running the later steps.
    QPointer<QWidget> self(mW.window);
    // The tree is off while programs are read, which takes the keyboard
    // from it; it gets the keyboard back at the end.
    const bool treeHadKeys = mW.window->window()->focusWidget() == mTrvProgSeg;
    auto guarded = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const KivError& e) {
            reportShowFailure(e.description());
        } catch (const std::exception& e) {
            reportShowFailure(QString::fromLocal8Bit(e.what()));
        }
    };
    // 1.
    if (node->childCount() > 0 && mToggleExpand)
        node->setExpanded(!node->isExpanded());
    mToggleExpand = false;
    // 2.
    QTreeWidgetItem* work = node;
    bool found = false;
    // 3. The range walk.
    // Escape ends a walk: seen between reads, the walk stops at the program
    // it reached (read as step 4 reads it); pressed while a read waits for
    // the controller (or the wait's Cancel key clicked), it ends that read
    // and the walk with it, quietly and with nothing more sent. The first
    // read that fails ends the walk too, with its one message: a silent
    // controller costs one timeout, not one per program.
    std::optional<EscapeLatch> escape;
    bool endedInRead = false;
    // Like guarded, except that a failure that came with Escape is not reported. It asks the
    // latch, so it may run only after escape has been filled.
    auto walkRead = [&](QTreeWidgetItem* n, bool inWalk) {
        try {
            showAndRead(n, found, inWalk);
            return true;
        } catch (const KivError& e) {
            if (escape->read())
                return false;
            reportShowFailure(e.description());
        } catch (const std::exception& e) {
            if (escape->read())
                return false;
            reportShowFailure(QString::fromLocal8Bit(e.what()));
        }
        return !inWalk;
    };
    if (mW.mRangeStart >= 0) {
        // A range covers whole programs, so a click on a segment counts for its program.
        if (work->parent())
            work = work->parent();
        const int last = ProgramView::programOfKey(ProgramsPage::keyOf(work));
        const int first = mW.mRangeStart;
        // Cleared before the walk, so that a click made during it or after it doesn't start the
        // same range again.
        mW.mRangeStart = -1;
        escape.emplace();
        // The answer is dropped, so an Escape seen at this point doesn't end the walk.
        escape->read();
        // The reads' status and progress show at most every 100 ms while
        // the walk runs; the last of them shows when it ends.
        struct Throttled {
            QPointer<QWidget> w;
            std::function<void(bool)> throttle;
            Throttled(QWidget* w, std::function<void(bool)> f) : w(w), throttle(std::move(f)) { throttle(true); }
            // Ends the throttling on every way out of this block, including the early return, and
            // before step 4 reads. Once the window is gone the callback is left alone.
            ~Throttled()
            {
                if (w)
                    throttle(false);
            }
        } throttled(mW.window, mW.statusThrottled);
        // When both ends are the same program there is nothing to walk, and step 4 reads that one.
        if (first != last) {
            ProgramShow::WalkHooks walk;
            walk.reached = [&](int i) {
                // The node to work on moves with the walk, so after an early stop the remaining
                // steps deal with the program reached and not the one clicked.
                work = mPagePrograms->node(ProgramView::programKey(i));
                mPagePrograms->selectNode(work);
            };
            walk.beforeRead = [this](const ProgramShow::Shown& s) { beforeProgramRead(s); };
            walk.shown = [&](const ProgramShow::Shown& s) {
                showRead(s, true);
                found = s.found;
            };
            // A read that Escape ended ends the walk quietly.
            walk.failed = [&](const QString& description, bool read) {
                // The latch is asked only about failed reads; any other failure is reported even
                // if Escape was pressed.
                if (!read || !escape->read())
                    reportShowFailure(description);
            };
            walk.stop = [&] { return escape->read(); };
            walk.alive = [&] { return !self.isNull(); };
            walk.skipRead = mSkipRead;
            const RangeWalk::End end = ProgramShow(*mEngine).Walk(first, last, mW.mAltRefresh, walk).end;
            if (end == RangeWalk::End::Gone)
                return;
            endedInRead = end == RangeWalk::End::ReadEnded;
        }
    }
    // 4.
    mW.mAltRefresh = false;
    // When a read has ended the walk, the program is shown without another read, which could run
    // into the same timeout. After a walk that ended otherwise the last program is read with
    // Escape still heeded, and a plain click reports every failure.
    if (endedInRead)
        guarded([&] { ShowProgram(work, false, found); });
    else if (escape)
        walkRead(work, false);
    else
        guarded([&] { showAndRead(work, found, false); });
    if (!self)
        return;
    // 5.
    mW.menus.editImport->setEnabled(mProgSel > 0 && mEditable);
    mW.menus.editExport->setEnabled(found);
    mW.menus.editPrint->setEnabled(found);
    // 6.
    if (!mHasSegments) {
        mW.mFra[3]->hide();
        mW.mFra[4]->hide();
    }
    // 7.
    if (QTreeWidgetItem* sel = mPagePrograms->selectedNode(); sel && !sel->parent()) {
        mW.mFra[4]->hide();
        mSegRSet.close();
    }
    // 8.
    guarded([this] {
        mW.UpdatePanels(false);
        mW.EnableSettingsControls(true);
    });
    // 9.
    guarded([this] { showInTransientView(); });
    mW.mBypassEvent = false;
    // 10.
    guarded([this] { UpdateEditMenu(true); });
    mTrvProgSeg->setEnabled(true);
    if (treeHadKeys && mTrvProgSeg->isVisible())
        mTrvProgSeg->setFocus(Qt::OtherFocusReason);
    mW.ProgramSelected(mProgSel);
}

// Brings the page in line with a program shown through the engine by someone else, with the same
// menu and frame rules as a node click but without reading or locking. A program that has no node
// in this tree is still shown; only the tree's selection stays where it was.
void ProgramsPageView::followProgramShown(const ProgramShow::Shown& s)
{
    // This window's own shows are shown where it makes them.
    if (mOwnShows > 0 || mW.mUnloading)
        return;
    const QString key = s.segment != 0 ? ProgramView::segmentKey(s.program, s.segment) : ProgramView::programKey(s.program);
    if (QTreeWidgetItem* n = mPagePrograms->node(key))
        mPagePrograms->selectNode(n);
    showSelection(s);
    if (!mHasSegments) {
        mW.mFra[3]->hide();
        mW.mFra[4]->hide();
    }
    if (s.segment == 0)
        mW.mFra[4]->hide();
    mW.menus.editImport->setEnabled(mProgSel > 0 && mEditable);
    mW.menus.editExport->setEnabled(s.found);
    mW.menus.editPrint->setEnabled(s.found);
    UpdateEditMenu(true);
    // The page itself is complete by now, so a failure of the transient view is dropped without a
    // message.
    try {
        showInTransientView();
    } catch (const KivError&) {
    }
}

void ProgramsPageView::showInTransientView()
{
    // While the view is being filled, a selection it signals must not come back through
    // frmTrans_Selected and start another node click.
    FlagSet bypass(mW.mBypassEvent, true);
    if (SessionTransient* t = mW.frmTrans()) {
        const QString title = mMode == 2 ? ResourceDisplayName(mEngine->session().rsrcName) : mEngine->session().fileTitle;
        if (QWidget* v = t->window())
            v->setWindowTitle((mProgSel == 0 ? QStringLiteral("Manual Mode - ")
                                                : QStringLiteral("Program %1 - ").arg(mProgSel)) + title);
        refreshTransient(true);
    }
}

void ProgramsPageView::selectShownNode()
{
    // A negative number means that no program has been selected yet. Only the selection is set
    // here; trvProgSeg_NodeClick isn't called.
    if (mProgSel >= 0)
        mPagePrograms->selectNode(shownNodeKey());
}

// Runs the whole node click, not just a repaint, so unless mSkipRead is set it can read from the
// controller again.
void ProgramsPageView::RefreshSelectedNode()
{
    if (QTreeWidgetItem* n = mPagePrograms->selectedNode())
        trvProgSeg_NodeClick(n);
}

void ProgramsPageView::ClickProgramNode(const QString& key)
{
    if (QTreeWidgetItem* n = mPagePrograms->node(key)) {
        mPagePrograms->selectNode(n);
        trvProgSeg_NodeClick(n);
    }
}

void ProgramsPageView::selectProgramNode(int program)
{
    const QString nodeKey = QStringLiteral("P%1").arg(program);
    QTreeWidget* tree = mPagePrograms->trvProgSeg;
    // Only the top level is searched, so this finds program nodes and never a segment. An unknown
    // program leaves the selection as it was.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == nodeKey) {
            tree->setCurrentItem(item);
            RefreshSelectedNode();
            break;
        }
    }
}

void ProgramsPageView::frmRead_ProgramUpdated(int prog)
{
    QTreeWidgetItem* n = mPagePrograms->node(ProgramView::programKey(prog));
    if (!n)
        return;
    mPagePrograms->selectNode(n);
    // The read window has just reported this program as updated, so the click shows it without
    // reading it again. The flag's earlier value comes back afterwards.
    FlagSet skip(mSkipRead, true);
    trvProgSeg_NodeClick(n);
}

void ProgramsPageView::cmdProgView_Click()
{
    SessionTransient* t = mW.frmTrans();
    if (!t || !t->window())
        return;
    // The view was hidden at connect: it shows again inside its frame.
    WindowRegistry::showAsChild(t->window());
    t->window()->show();
    t->ClearWaves();
    refreshTransient(true);
    // In front, and again once any notice the update showed has closed.
    if (QWidget* v = t->window(); v && v->isVisible()) {
        WindowRegistry::activate(v);
        bringForwardWhenNoticesClosed(v);
    }
}

// Follows a selection made in the transient view, where segment 0 stands for the program itself.
// It is ignored while the page is filling that view, and when the node is already selected, so the
// two can't keep selecting each other in turn.
void ProgramsPageView::frmTrans_Selected(int segment)
{
    if (mW.mBypassEvent)
        return;
    const QString key = segment != 0 ? ProgramView::segmentKey(mProgSel, segment) : ProgramView::programKey(mProgSel);
    QTreeWidgetItem* n = mPagePrograms->node(key);
    if (!n || n == mPagePrograms->selectedNode())
        return;
    mPagePrograms->selectNode(n);
    trvProgSeg_NodeClick(n);
}

// Gathers the state and leaves the decision to EditMenuFor, so the menu's rules stay apart from
// the widgets. The execute state is applied even when nothing else is to change. An insert setting
// without a value leaves the menu item as it is.
void ProgramsPageView::UpdateEditMenu(bool enable)
{
    ProgramView::ShownNode n;
    n.segmentShown = mSegRSet.isOpen() && !mSegRSet.isEmpty();
    n.inCache = mProgRSet.isOpen();
    n.program = mProgSel;
    n.live = mMode == 2;
    n.editable = mEditable;
    n.hasSegments = mHasSegments;
    const ProgramView::EditMenuState m = ProgramView::EditMenuFor(enable, n);
    mW.executeEnabled(m.executeEnabled);
    if (!m.change)
        return;
    mW.menus.editInsert->setText(m.insertCaption);
    if (m.insertVisible)
        mW.menus.editInsert->setVisible(*m.insertVisible);
    if (m.insertEnabled)
        mW.menus.editInsert->setEnabled(*m.insertEnabled);
    mW.menus.editDelete->setText(m.deleteCaption);
    mW.menus.editDelete->setEnabled(m.deleteEnabled);
}

// Meant to be called once: a second call would connect everything again, and each click would then
// run twice.
void ProgramsPageView::bind()
{
    ProgramsPage* p = mPagePrograms;
    connect(p->trvProgSeg, &ProgramTree::mouseDown, this, &ProgramsPageView::trvProgSeg_MouseDown);
    connect(p->trvProgSeg, &ProgramTree::mouseUp, this, &ProgramsPageView::trvProgSeg_MouseUp);
    connect(p->trvProgSeg, &ProgramTree::keyDown, this, [this](int key, Qt::KeyboardModifiers) { trvProgSeg_KeyDown(key); });
    connect(p, &ProgramsPage::nodeClick, this, [this](QTreeWidgetItem* n) { trvProgSeg_NodeClick(n); });
    connect(p, &ProgramsPage::selectAllPrograms, this, &ProgramsPageView::SelectAllPrograms);
    connect(p->programGrid, &PhaseGridView::mouseDown, this,
            [this](int row, int col, double x) { table_MouseDown(3, row, col, x); });
    connect(p->segmentGrid, &PhaseGridView::mouseDown, this,
            [this](int row, int col, double x) { table_MouseDown(4, row, col, x); });
    // The cells are the engine's: whoever changes them, the grids follow.
    connect(&mEngine->cells(), &ProgramCells::Changed, p, &ProgramsPage::refreshGrids);
    connect(&mEngine->cells(), &ProgramCells::LinksChanged, mW.window, mW.UpdateTableLinks);
    // The selection is the session's: a program shown in another window
    // over the engine is shown here too.
    connect(mEngine, &ControllerEngine::ProgramShown, this, &ProgramsPageView::followProgramShown);
}

void ProgramsPageView::CountSegments()
{
    // The writer reports its own progress over the program's segments.
}

// Sends the program selected in the engine. Without a writer it throws, so it has to be called
// where a KivError is caught, as the insert, delete and send commands do.
void ProgramsPageView::sendShownProgram()
{
    if (!mEngine->writer())
        throw KivError(KivErr::BadData, QStringLiteral("SendProgram"), QStringLiteral("The window has no writer."));
    CountSegments();
    mEngine->writer()->SendProgram(mProgSel, true);
}

// Returns true both for a file and for a controller; a failure leaves as an exception, which the
// insert and delete commands turn into "not sent".
bool ProgramsPageView::resendChangedSegments()
{
    if (mMode != 2) {
        // A file keeps the change; the node is shown again.
        RefreshSelectedNode();
        return true;
    }
    // The controller runs P0 while its copy of the program is replaced.
    mW.EnableSettingsControls(false);
    mW.UpdatePanels(true);
    // Lets the locked controls and panels repaint before the send begins.
    QCoreApplication::processEvents();
    programEditing().RunManualProgram();
    sendShownProgram();
    return true;
}

// What is inserted depends on what is shown: without a program record the program is defined, on a
// program without segments its first segment, and on a segment a copy of that segment, after which
// the whole program is sent again. Afterwards a live session drops its cached copy if this worked,
// or shows the node again if it failed.
void ProgramsPageView::mnuEditInsert_Click()
{
    PageWaitCursor wait;
    QCoreApplication::processEvents();
    const bool live = mMode == 2;
    const bool segmentShown = mSegRSet.isOpen() && !mSegRSet.eof();
    bool sent = true;
    try {
        ProgramEditing edits = programEditing();
        if (!segmentShown && !mProgRSet.isOpen()) {
            edits.DefineProgram(mProgSel);
        } else if (!segmentShown) {
            mW.EnableSettingsControls(false);
            if (!mHasSegments)
                edits.DefineFirstSegment(mProgSel);
        } else {
            edits.InsertSegmentCopy(mProgSel, mSegRSet);
            sent = resendChangedSegments();
        }
    } catch (const KivError& e) {
        // Nothing reached the controller for sure: the cache keeps its copy.
        sent = false;
        mW.LogError(FailureText(QStringLiteral("Insert Program/Segment failed."), e.description()));
    }
    if (live) {
        // The cache keeps its copy until the controller has the program.
        if (sent)
            mW.DeleteSelectedProgram(true);
        else
            RefreshSelectedNode();
    }
    mW.ProgramChanged(mProgSel);
}

// Deletes the shown segment or, with none shown, the whole program. A segment has its own handler
// inside the outer one because success and failure show different things afterwards: a sent change
// is fetched back from the controller, while a failed one shows the cached program again.
void ProgramsPageView::mnuEditDelete_Click()
{
    const bool live = mMode == 2;
    PageWaitCursor wait;
    QCoreApplication::processEvents();
    const bool segmentShown = mSegRSet.isOpen() && !mSegRSet.eof();
    try {
        if (segmentShown) {
            bool sent = true;
            try {
                programEditing().DeleteSegment(mProgSel, mSegRSet);
                sent = resendChangedSegments();
            } catch (const KivError& e) {
                sent = false;
                mW.LogError(FailureText(QStringLiteral("Delete Program/Segment failed."), e.description()));
            }
            // A failed send keeps the cached program: it is shown as it stands.
            if (sent)
                mW.RefreshFromController();
            else
                RefreshSelectedNode();
        } else if (live) {
            mW.EnableSettingsControls(false);
            programEditing().DeleteProgram(mProgSel);
            mW.DeleteSelectedProgram(true);
        } else {
            mW.DeleteSelectedProgram(false);
        }
    } catch (const KivError& e) {
        mW.LogError(FailureText(QStringLiteral("Delete Program/Segment failed."), e.description()));
        // The live branch may have locked the settings before it failed, so they are unlocked
        // here.
        mW.EnableSettingsControls(true);
    }
    mW.ProgramChanged(mProgSel);
}

void ProgramsPageView::SendSelectedProgram()
{
    try {
        // The node is shown again first, so that the program sent is the one selected in the tree.
        // The send itself happens only in a live session with an open program record.
        RefreshSelectedNode();
        if (mProgRSet.isOpen() && mMode == 2) {
            mW.EnableSettingsControls(false);
            mW.UpdatePanels(true);
            QCoreApplication::processEvents();
            sendShownProgram();
        }
    } catch (const KivError& e) {
        mW.LogError(e.description());
    }
    // Runs after success and failure alike, so a failed send doesn't leave the page locked.
    mW.EnableSettingsControls(true);
    mW.UpdatePanels(false);
}

// Starts from a blank document so that nothing of an earlier dump is left. The widget's plain text
// separates lines with a bare LF, which becomes CR LF here. A program that can't be shown gives
// just the blank document's text.
QString ProgramsPageView::ProgramDumpText(int program)
{
    SetRichTextRtf(mW.mRtfDump, BlankRtf());
    DumpProgram(program);
    return mW.mRtfDump->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

// Writes a program by showing each of its nodes on the page, without a read, and taking the text
// that leaves in mProgramStr or mSegmentStr. The page therefore ends up on the last node shown,
// and a caller that cares has to restore it. A failure ends the dump without a message and keeps
// what has been written so far.
void ProgramsPageView::DumpProgram(int program)
{
    mW.mProgramStr.clear();
    try {
        QTreeWidgetItem* node = mPagePrograms->node(ProgramView::programKey(program));
        if (!node)
            return;
        bool found = false;
        ShowProgram(node, false, found);
        if (!found)
            return;
        DumpWriter w(*mW.mRtfDump->document());
        w.setIndent(0);
        w.append(node->text(0) + QStringLiteral(" Steady State\r\n"), true);
        w.setIndent(400);
        w.setTabStops(400);
        w.append(mW.mProgramStr);
        for (int s = 1; s <= 100; ++s) {
            QTreeWidgetItem* segNode = mPagePrograms->node(ProgramView::segmentKey(program, s));
            // Segments are expected to be numbered from 1 without gaps: the first missing node
            // ends the dump, while a node whose data isn't found is just passed over.
            if (!segNode)
                break;
            ShowProgram(segNode, false, found);
            if (!found)
                continue;
            w.setIndent(400);
            w.append(QStringLiteral("Transient ") + segNode->text(0) + QStringLiteral("\r\n"), true);
            w.setIndent(800);
            w.setTabStops(800);
            w.append(mW.mSegmentStr);
        }
        w.append(QStringLiteral("\r\n"));
    } catch (const KivError&) {
    } catch (const std::exception&) {
    }
}

void ProgramsPageView::mnuEditPrint_Click()
{
    mW.ClearDump();
    // The import item's caption decides what is printed: with "Program" in it, the selected
    // program is dumped first.
    if (mW.menus.editImport->text().contains(QStringLiteral("Program"), Qt::CaseInsensitive)) {
        // The dump walks the program's nodes; afterwards the node that was
        // shown is shown again, with record sets of its own.
        const QString shown = shownNodeKey();
        struct Reshow {
            ProgramsPageView* v;
            QString key;
            // Done in a destructor so that the former node also comes back when printing throws.
            // The KivError is caught because an exception must not leave a destructor.
            ~Reshow()
            {
                if (QTreeWidgetItem* n = v->mPagePrograms->node(key)) {
                    bool found = false;
                    try {
                        v->ShowProgram(n, false, found);
                    } catch (const KivError&) {
                    }
                }
            }
        } reshow{this, shown};
        DumpProgram(mProgSel);
        mW.PrintSettings(2);
    } else {
        mW.PrintSettings(3);
    }
}

// Goes by the engine's open segment record and not by the tree's selection, so it names what is
// really shown even while the two differ. Without a segment record it is the program's key.
QString ProgramsPageView::shownNodeKey()
{
    if (Recordset* seg = mEngine->shown().record(QStringLiteral("Segment")))
        return ProgramView::segmentKey(mProgSel, seg->toInteger16(QStringLiteral("SEG")));
    return ProgramView::programKey(mProgSel);
}

// Both sets are closed before the node is shown again, so that nothing goes on using records of
// the deleted program. If showing it fails, the error is dropped and the sets may stay closed.
void ProgramsPageView::programDeleted(bool refresh)
{
    mProgRSet.close();
    mSegRSet.close();
    if (refresh) {
        try {
            RefreshSelectedNode();
        } catch (const KivError&) {
        }
    }
}
