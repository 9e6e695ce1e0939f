// The session window's Programs page: the program tree's handlers, the
// program and segment view, the phase grids and their column links.
#include "frmViewEdit.h"

#include "EscapeLatch.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "PhaseGrid.h"
#include "PhaseGridView.h"
#include "ProgramEditing.h"
#include "ProgramShow.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ProgramView.h"
#include "ProgramsPage.h"
#include "RangeWalk.h"
#include "ShowThrottle.h"
#include "ToggleButton.h"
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
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

namespace {
struct FlagSet {
    FlagSet(bool& f, bool value) : flag(f), old(f) { flag = value; }
    ~FlagSet() { flag = old; }
    bool& flag;
    bool old;
};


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
    ForwardOnReturn(QWidget* top, QWidget* window) : QObject(top), mWindow(window) { top->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::WindowActivate) {
            // After the activation's own focus hand-back.
            QPointer<QWidget> w = mWindow;
            QTimer::singleShot(0, static_cast<QWidget*>(parent()), [w] { bringForward(w); });
            deleteLater();
        }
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

PhaseGrid* frmViewEdit::phaseGrid(int index) const
{
    return mEngine->cells().grid(index);
}

// ---- links: the engine's cells hold them ----

int frmViewEdit::CheckBoxState(int index, int row, int col) const
{
    return mEngine->cells().CheckBoxState(index, row, col);
}

void frmViewEdit::TableLinkClick(int index, int row, int col)
{
    mEngine->cells().TableLinkClick(index, row, col);
}

void frmViewEdit::LinkColumn(int index, int col, bool link)
{
    mEngine->cells().LinkColumn(index, col, link);
}

bool frmViewEdit::linkState(int grid, int column) const
{
    return mEngine->cells().linkState(grid, column);
}

void frmViewEdit::SetLinkPicture(int index, int state, int row, int col)
{
    mEngine->cells().SetLinkPicture(index, state, row, col);
}

void frmViewEdit::AutoSizeTable(int grid)
{
    if (grid == 3)
        mPagePrograms->programGrid->autoSize();
    else if (grid == 4)
        mPagePrograms->segmentGrid->autoSize();
}

void frmViewEdit::table_MouseDown(int index, int row, int col, double x)
{
    PhaseGrid* g = phaseGrid(index);
    if (!g || row < 0 || !g->linkColumnAt(col))
        return;
    PhaseGridView* view = index == 3 ? mPagePrograms->programGrid : mPagePrograms->segmentGrid;
    if (!PhaseGrid::inLinkStrip(x - view->columnLeftTwips(col)))
        return;
    TableLinkClick(index, row, col);
    view->setCurrentIndex(view->model()->index(0, col));
}

// ---- the phase grids ----

void frmViewEdit::ShowSegmentTable()
{
    FlagSet locked(mGridLocked, true);
    const int form = mCbo[0]->currentIndex() + 1;
    const ProgramView::PhaseTexts t =
        mEngine->cells().Show(form, mProgRSet, mSegRSet.isOpen() ? &mSegRSet : nullptr);
    mProgramStr = t.program;
    mSegmentStr = t.segment;
}

// ---- the program and segment view ----

void frmViewEdit::ShowProgram(QTreeWidgetItem* node, bool readFlag, bool& found)
{
    found = false;
    if (!node)
        return;
    OperationScope own(mOwnShows);
    FlagSet bypass(mBypassEvent, true);
    const auto [program, segment] = nodeProgram(node);
    const ProgramShow::Shown s = ProgramShow(*mEngine).ShowProgram(program, segment, readFlag, mSkipRead);
    showSelection(s);
    found = s.found;
}

void frmViewEdit::showSelection(const ProgramShow::Shown& s)
{
    FlagSet bypass(mBypassEvent, true);
    ProgramsPage* page = mPagePrograms;
    if (s.firstCycle)
        page->showFieldPair(*s.firstCycle);
    if (s.segmentsFound)
        mFra[3]->show();
    if (s.segmentShown) {
        page->frames[2]->setTitle(QStringLiteral("Transient Segment %1").arg(s.segment));
        mFra[4]->show();
        mFra[3]->show();
        setFieldText(15, fieldOr(mSegRSet, QStringLiteral("FSEG"), mNum[15]->text()));
        setFieldText(16, fieldOr(mSegRSet, QStringLiteral("TSEG"), mNum[16]->text()));
    }
    if (s.lastSegment)
        page->lbl[10]->setText(QString::number(*s.lastSegment));
    if (!s.found) {
        if (s.absent)
            mFra[2]->hide();
        return;
    }
    mFra[2]->show();
    mPagePrograms->frames[0]->setTitle(mProgSel == 0 ? QStringLiteral("Manual Mode Steady State Values")
                                   : QStringLiteral("Program %1 Steady State Values").arg(mProgSel));
    {
        QSignalBlocker b(mCbo[0]);
        const auto form = KivText::parseInvariant(fieldOr(mProgRSet, QStringLiteral("FORM"), QString()));
        if (form && *form >= 1 && *form <= 3)
            mCbo[0]->setCurrentIndex(int(*form) - 1);
    }
    try {
        ShowSegmentTable();
    } catch (const KivError&) {
    }
    {
        QSignalBlocker b(mCbo[1]);
        const QString coupl = fieldOr(mProgRSet, QStringLiteral("COUPL"), QString());
        if (!coupl.isNull())
            mCbo[1]->setCurrentIndex(coupl == QLatin1String("DIRECT") ? 0 : 1);
    }
    const bool xfmr = mCbo[1]->currentIndex() == 1;
    mNum[2]->setVisible(xfmr);
    for (const char* f : {"XFMRRATIO", "FREQ", "CURR:LIM"}) {
        const QString name = QString::fromLatin1(f);
        const int i = name == QLatin1String("XFMRRATIO") ? 2 : name == QLatin1String("FREQ") ? 0 : 1;
        setFieldText(i, fieldOr(mProgRSet, name, mNum[size_t(i)]->text()));
    }
    QWidget* protect[] = {page->lbl[5], page->lbl[6], page->lbl[7], mNum[3], mNum[4]};
    for (QWidget* w : protect)
        w->setVisible(mHasCurrProt);
    if (mHasCurrProt) {
        mNum[3]->setEnabled(mEditable);
        mNum[4]->setEnabled(mEditable);
        setFieldText(3, fieldOr(mProgRSet, QStringLiteral("CURR:PROT:LEV"), mNum[3]->text()));
        setFieldText(4, fieldOr(mProgRSet, QStringLiteral("CURR:PROT:TOUT"), mNum[4]->text()));
    }
    mCkb[6]->setVisible(mTransRmsMode == 1);
    if (mTransRmsMode == 1) {
        QSignalBlocker b(mCkb[6]);
        const auto v = KivText::parseInvariant(fieldOr(mProgRSet, QStringLiteral("AUTORMS"), QString()));
        if (v)
            mCkb[6]->setChecked(*v != 0);
    }
    syncEngineSetup();   // the quiet changes above
    setFieldText(14, fieldOr(mProgRSet, QStringLiteral("EVENTS"), mNum[14]->text()));

    appendViewTextTails();
}

void frmViewEdit::appendViewTextTails()
{
    ProgramsPage* page = mPagePrograms;
    mSegmentStr += ProgramView::SegmentTextTail(mNum[15]->text(), page->cycleBased(), mNum[16]->text());
    ProgramView::ProgramFields f;
    f.coupling = mCbo[1]->currentText();
    f.xfmrRatio = mNum[2]->text();
    f.freq = mNum[0]->text();
    f.currentLimit = mNum[1]->text();
    f.hasCurrProt = mHasCurrProt;
    f.protectLevel = mNum[3]->text();
    f.protectTime = mNum[4]->text();
    f.hasSegments = mHasSegments;
    f.events = mNum[14]->text();
    f.showAutoRms = mTransRmsMode == 1;
    f.autoRms = mCkb[6]->isChecked();
    mProgramStr += ProgramView::ProgramTextTail(f);
}

void frmViewEdit::redrawForForm()
{
    // The phase grids and the view's texts follow the form the list shows.
    if (!mProgRSet.isOpen() || mProgRSet.eof())
        return;
    try {
        ShowSegmentTable();
    } catch (const KivError&) {
        return;
    }
    appendViewTextTails();
}

// ---- the tree ----

void frmViewEdit::trvProgSeg_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x)
{
    mSkipRead = button == Qt::RightButton;
    mAltRefresh = modifiers.testFlag(Qt::AltModifier);
    mToggleExpand = x <= 165;
    mRangeStart = -1;
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QTreeWidgetItem* sel = mPagePrograms->selectedNode();
        if (sel)
            mRangeStart = ProgramView::programOfKey(ProgramsPage::keyOf(sel->parent() ? sel->parent() : sel));
    }
}

void frmViewEdit::trvProgSeg_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    mSkipRead = false;
    if (button == Qt::RightButton)
        mMnuEdit->popup(globalPos);
}

void frmViewEdit::trvProgSeg_KeyDown(int key)
{
    if (mMode != 2 && key == Qt::Key_Delete)
        DeleteSelectedProgram(true);
}

void frmViewEdit::SelectAllPrograms(bool alt)
{
    mRangeStart = mPagePrograms->node(QStringLiteral("P0")) ? 0 : 1;
    mAltRefresh = alt;
    if (QTreeWidgetItem* last = mPagePrograms->node(QStringLiteral("P99"))) {
        mPagePrograms->selectNode(last);
        trvProgSeg_NodeClick(last);
    }
}

void frmViewEdit::reportShowFailure(const QString& description)
{
    if (description.contains(QLatin1Char('=')))
        LogError(description);
    else
        LogError(QStringLiteral("Show Program Failed.\r\nLast command = \"") + LastWrittenCommand() +
                 QStringLiteral("\"\r\n") + description);
}

void frmViewEdit::showAndRead(QTreeWidgetItem* node, bool& found, bool inWalk)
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

void frmViewEdit::beforeProgramRead(const ProgramShow::Shown& first)
{
    showSelection(first);
    mTrvProgSeg->setEnabled(false);
    EnableSettingsControls(false);
    UpdatePanels(true);
}

void frmViewEdit::showRead(const ProgramShow::Shown& s, bool inWalk)
{
    showSelection(s);
    if (s.read && inWalk && mPrgStatus)
        mStatusShow->value(mPrgStatus->minimum());
}

void frmViewEdit::trvProgSeg_NodeClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    OperationScope own(mOwnShows);
    QPointer<frmViewEdit> self(this);
    // The tree is off while programs are read, which takes the keyboard
    // from it; it gets the keyboard back at the end.
    const bool treeHadKeys = window()->focusWidget() == mTrvProgSeg;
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
    if (mRangeStart >= 0) {
        if (work->parent())
            work = work->parent();
        const int last = ProgramView::programOfKey(ProgramsPage::keyOf(work));
        const int first = mRangeStart;
        mRangeStart = -1;
        escape.emplace();
        escape->read();
        // The reads' status and progress show at most every 100 ms while
        // the walk runs; the last of them shows when it ends.
        struct Throttled {
            QPointer<frmViewEdit> w;
            explicit Throttled(frmViewEdit* w) : w(w) { w->mStatusShow->begin(); }
            ~Throttled()
            {
                if (w)
                    w->mStatusShow->end();
            }
        } throttled(this);
        if (first != last) {
            ProgramShow::WalkHooks walk;
            walk.reached = [&](int i) {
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
                if (!read || !escape->read())
                    reportShowFailure(description);
            };
            walk.stop = [&] { return escape->read(); };
            walk.alive = [&] { return !self.isNull(); };
            walk.skipRead = mSkipRead;
            const RangeWalk::End end = ProgramShow(*mEngine).Walk(first, last, mAltRefresh, walk).end;
            if (end == RangeWalk::End::Gone)
                return;
            endedInRead = end == RangeWalk::End::ReadEnded;
        }
    }
    // 4.
    mAltRefresh = false;
    if (endedInRead)
        guarded([&] { ShowProgram(work, false, found); });
    else if (escape)
        walkRead(work, false);
    else
        guarded([&] { showAndRead(work, found, false); });
    if (!self)
        return;
    // 5.
    mMnuEditImport->setEnabled(mProgSel > 0 && mEditable);
    mMnuEditExport->setEnabled(found);
    mnuEditPrint->setEnabled(found);
    // 6.
    if (!mHasSegments) {
        mFra[3]->hide();
        mFra[4]->hide();
    }
    // 7.
    if (QTreeWidgetItem* sel = mPagePrograms->selectedNode(); sel && !sel->parent()) {
        mFra[4]->hide();
        mSegRSet.close();
    }
    // 8.
    guarded([this] {
        UpdatePanels(false);
        EnableSettingsControls(true);
    });
    // 9.
    guarded([this] {
        FlagSet bypass(mBypassEvent, true);
        if (SessionTransient* t = frmTrans()) {
            const QString title = mMode == 2 ? ResourceDisplayName(mRsrcName) : mFileTitle;
            if (QWidget* v = t->window())
                v->setWindowTitle((mProgSel == 0 ? QStringLiteral("Manual Mode - ")
                                                 : QStringLiteral("Program %1 - ").arg(mProgSel)) + title);
            t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, true);
        }
    });
    mBypassEvent = false;
    // 10.
    guarded([this] { UpdateEditMenu(true); });
    mTrvProgSeg->setEnabled(true);
    if (treeHadKeys && mTrvProgSeg->isVisible())
        mTrvProgSeg->setFocus(Qt::OtherFocusReason);
    emit ProgramSelected(mProgSel);
}

void frmViewEdit::followProgramShown(const ProgramShow::Shown& s)
{
    // This window's own shows are shown where it makes them.
    if (mOwnShows > 0 || mUnloading)
        return;
    const QString key = s.segment != 0 ? ProgramView::segmentKey(s.program, s.segment) : ProgramView::programKey(s.program);
    if (QTreeWidgetItem* n = mPagePrograms->node(key))
        mPagePrograms->selectNode(n);
    showSelection(s);
    if (!mHasSegments) {
        mFra[3]->hide();
        mFra[4]->hide();
    }
    if (s.segment == 0)
        mFra[4]->hide();
    mMnuEditImport->setEnabled(mProgSel > 0 && mEditable);
    mMnuEditExport->setEnabled(s.found);
    mnuEditPrint->setEnabled(s.found);
    UpdateEditMenu(true);
}

void frmViewEdit::selectShownNode()
{
    if (mProgSel >= 0)
        mPagePrograms->selectNode(shownNodeKey());
}

void frmViewEdit::RefreshSelectedNode()
{
    if (QTreeWidgetItem* n = mPagePrograms->selectedNode())
        trvProgSeg_NodeClick(n);
}

void frmViewEdit::ClickProgramNode(const QString& key)
{
    if (QTreeWidgetItem* n = mPagePrograms->node(key)) {
        mPagePrograms->selectNode(n);
        trvProgSeg_NodeClick(n);
    }
}

void frmViewEdit::frmRead_ProgramUpdated(int prog)
{
    QTreeWidgetItem* n = mPagePrograms->node(ProgramView::programKey(prog));
    if (!n)
        return;
    mPagePrograms->selectNode(n);
    FlagSet skip(mSkipRead, true);
    trvProgSeg_NodeClick(n);
}

void frmViewEdit::cmdProgView_Click()
{
    SessionTransient* t = frmTrans();
    if (!t || !t->window())
        return;
    // The view was hidden at connect: it shows again inside its frame.
    WindowRegistry::showAsChild(t->window());
    t->window()->show();
    t->ClearWaves();
    t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, true);
    // In front, and again once any notice the update showed has closed.
    if (QWidget* v = t->window(); v && v->isVisible()) {
        WindowRegistry::activate(v);
        bringForwardWhenNoticesClosed(v);
    }
}

void frmViewEdit::frmTrans_Selected(int segment)
{
    if (mBypassEvent)
        return;
    const QString key = segment != 0 ? ProgramView::segmentKey(mProgSel, segment) : ProgramView::programKey(mProgSel);
    QTreeWidgetItem* n = mPagePrograms->node(key);
    if (!n || n == mPagePrograms->selectedNode())
        return;
    mPagePrograms->selectNode(n);
    trvProgSeg_NodeClick(n);
}

void frmViewEdit::UpdateEditMenu(bool enable)
{
    ProgramView::ShownNode n;
    n.segmentShown = mSegRSet.isOpen() && !mSegRSet.isEmpty();
    n.inCache = mProgRSet.isOpen();
    n.program = mProgSel;
    n.live = mMode == 2;
    n.editable = mEditable;
    n.hasSegments = mHasSegments;
    const ProgramView::EditMenuState m = ProgramView::EditMenuFor(enable, n);
    mCmdExecute->setEnabled(m.executeEnabled);
    if (!m.change)
        return;
    mMnuEditInsert->setText(m.insertCaption);
    if (m.insertVisible)
        mMnuEditInsert->setVisible(*m.insertVisible);
    if (m.insertEnabled)
        mMnuEditInsert->setEnabled(*m.insertEnabled);
    mMnuEditDelete->setText(m.deleteCaption);
    mMnuEditDelete->setEnabled(m.deleteEnabled);
}

void frmViewEdit::bindProgramsPage()
{
    ProgramsPage* p = mPagePrograms;
    connect(p->trvProgSeg, &ProgramTree::mouseDown, this, &frmViewEdit::trvProgSeg_MouseDown);
    connect(p->trvProgSeg, &ProgramTree::mouseUp, this, &frmViewEdit::trvProgSeg_MouseUp);
    connect(p->trvProgSeg, &ProgramTree::keyDown, this, [this](int key, Qt::KeyboardModifiers) { trvProgSeg_KeyDown(key); });
    connect(p, &ProgramsPage::nodeClick, this, [this](QTreeWidgetItem* n) { trvProgSeg_NodeClick(n); });
    connect(p, &ProgramsPage::selectAllPrograms, this, &frmViewEdit::SelectAllPrograms);
    connect(mnuEditPrint, &QAction::triggered, this, [this] { mnuEditPrint_Click(); });
    connect(mMnuEditInsert, &QAction::triggered, this, [this] { mnuEditInsert_Click(); });
    connect(mMnuEditDelete, &QAction::triggered, this, [this] { mnuEditDelete_Click(); });
    connect(mMnuEditExport, &QAction::triggered, this, [this] { mnuEditExport_Click(); });
    connect(mMnuEditImport, &QAction::triggered, this, [this] { mnuEditImport_Click(); });
    connect(p->programGrid, &PhaseGridView::mouseDown, this,
            [this](int row, int col, double x) { table_MouseDown(3, row, col, x); });
    connect(p->segmentGrid, &PhaseGridView::mouseDown, this,
            [this](int row, int col, double x) { table_MouseDown(4, row, col, x); });
    // The cells are the engine's: whoever changes them, the grids follow.
    connect(&mEngine->cells(), &ProgramCells::Changed, p, &ProgramsPage::refreshGrids);
    connect(&mEngine->cells(), &ProgramCells::LinksChanged, this, &frmViewEdit::UpdateTableLinks);
    // The selection is the session's: a program shown in another window
    // over the engine is shown here too.
    connect(mEngine, &ControllerEngine::ProgramShown, this, &frmViewEdit::followProgramShown);
}
