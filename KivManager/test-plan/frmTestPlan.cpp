/*
 * Builds the test plan window and carries edits between its widgets and the plan document in mDoc.
 * The commit methods bring field values into mDoc.mInfo when a field loses the focus, the tab
 * changes or the window is clicked; in the other direction the document reaches the widgets
 * through host calls such as showInfo and showTemplate. While mDoc.mBypassSelection is set,
 * commits and the split share are held back. The report and the sequence's plan name, file path
 * and info come from the linked test sequence window, which Init looks up, so the accessors for
 * them also cope with its absence.
 */
#include "frmTestPlan.h"
#include "ProgressValue.h"

#include "PlanRunWindow.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"
#include "ChildWindowParts.h"
#include "DialogService.h"
#include "GridKeys.h"
#include "KeyboardSplitter.h"
#include "KeyedStatusBar.h"
#include "PathHelpers.h"
#include "RichText.h"
#include "RunPrompt.h"
#include "SequenceRun.h"
#include "SequenceReport.h"
#include "SequenceStatusPanels.h"
#include "StepGridModel.h"
#include "SummaryForm.h"
#include "StudioServices.h"
#include "StudioStandIns.h"
#include "StudioWindowLink.h"
#include "PageKeys.h"
#include "TestWindowParts.h"
#include "TestEditorState.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace TestPlanSettings {
// The three keys are local statics, built on the first call, so the returned reference stays valid
// afterwards and does not depend on the order in which globals are initialised.
const QString& widthKey()
{
    static const QString k = QStringLiteral("Test Plan Width");
    return k;
}
const QString& heightKey()
{
    static const QString k = QStringLiteral("Test Plan Height");
    return k;
}
const QString& splitterKey()
{
    static const QString k = QStringLiteral("Test Plan Splitter");
    return k;
}
} // namespace TestPlanSettings

namespace {

// The tabs in their order: caption, key and the page that shows them.
struct TabDef {
    const char* caption;
    // Stored as the tab's data; ShowPanel and selectedTabKey go by this key, not by the caption or
    // the position.
    const char* key;
    // Index into tabPages, so it must match the order in which buildTabs adds the pages: 0 the
    // objective editor, 1 the preferences, 2 the step page that three tabs share.
    int page;
};
// tabGroup_Click uses the tab index as the index into this table, so the tabs must be added in
// table order. The constructor and selectObjectiveTab also count on Objective being at index 0.
constexpr TabDef kTabs[] = {
    {"Objective", "OBJECTIVE", 0},           {"Preferences", "PREFS", 1}, {"Step Objective", "STEP_OBJECTIVE", 2},
    {"Step Info", "STEP_INFO", 2},           {"Step Result", "STEP_RESULT", 2},
};

// The label starts without a parent; the layout it is added to gives it one, and with that an
// owner.
QLabel* makeLabel(const QString& text)
{
    return new QLabel(text);
}

// The report template folder and whether a template of that name is there.
bool templateExists(const QString& name)
{
    // The name becomes part of a path. A name such as "../x" would be looked up outside the
    // template folder, so separators and ".." count as not found.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
        return false;
    // The suffix is added here, so "Summary" is looked up as Summary.rtf; fillTemplateList strips
    // the same suffix when it lists the folder.
    return QFileInfo::exists(QDir(AppInfo::programPath(QStringLiteral("Test Reports"), QStringLiteral("Templates")))
                                 .filePath(name + QStringLiteral(".rtf")));
}

} // namespace

frmTestPlan::frmTestPlan(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTestPlan"));
    setWindowTitle(QStringLiteral("Test Plan"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    splitter = new KeyboardSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    // Creates both tabGroup and tabPages, so it has to run before the two lines that add them to
    // the layout.
    buildTabs();
    topLayout->addWidget(tabGroup);
    topLayout->addWidget(tabPages, 1);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    buildRunBand(lower);
    buildStepGrid();
    lowerLayout->addWidget(gridSteps, 1);
    splitter->addWidget(top);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // A drag of the splitter is kept as a share and not as pixel heights, so that applyShare can
    // set the same proportion at another window size.
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = splitter->sizes();
        if (sizes.size() == 2)
            mSplitShare = TestEditorSettings::shareFromHeights(sizes[0], sizes[1], mSplitShare);
    });
    root->addWidget(splitter, 1);
    // Ctrl+PageDown and Ctrl+PageUp turn the pages from anywhere in the
    // window, the step grid below them included.
    PageKeys::setWindowStrip(this, tabGroup);

    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    prgStatus = BuildTestStatusBar(staStatus, nullptr);
    connect(staStatus, &KeyedStatusBar::panelClicked, this, &frmTestPlan::staStatus_PanelClick);
    root->addWidget(staStatus);

    // UpdateFileMenu, at the end of the constructor, uses the menu actions, so the menus have to
    // exist by then.
    buildMenus();
    buildPopupMenus();
    buildRun();
    // The document gets its host only now, because host calls such as showInfo and showTemplate
    // use the widgets without checking that they exist.
    mDoc.setHost(this);
    WindowRegistry::add(this);

    // Form_Load.
    {
        // Setting the size can raise a resize event. With the bypass on, resizeEvent does not
        // apply a split share that has not been read from the settings yet; the former value
        // returns at the end of the block.
        const QScopedValueRollback bypass(mDoc.mBypassSelection, true);
        restoreSize();
        mSplitShare = TestEditorSettings::shareFromSetting(
            GetSetting(SettingsSection(), TestPlanSettings::splitterKey(), QStringLiteral("0.5")));
    }
    tabGroup->setCurrentIndex(0);
    // The first tab became current while it was being added, before currentChanged was connected,
    // so setCurrentIndex(0) emits nothing and the page is brought up by hand.
    tabGroup_Click();
    // The editor may write the blank text differently from BlankRtf, so the objective is stored in
    // the form the editor gives back. A later read of the untouched editor then yields the same
    // text.
    mDoc.mInfo.Desc = objectiveRoundTrip(BlankRtf());
    mDoc.mInfo.AllowEdit = ckb[0]->isChecked() ? 1 : 0;
    // Copied after the objective and the edit flag are set, so that a fresh window starts with its
    // information equal to the saved information.
    mDoc.mSavedInfo = mDoc.mInfo;
    showTemplate(mDoc.mInfo.ReportTemplate);
    ShowRunState(TestPlanState::Idle);
    UpdateFileMenu();
}

frmTestPlan::~frmTestPlan()
{
    // Settings are saved while the window is still whole. Clearing the host next keeps the
    // document from calling into a window that is being taken down.
    Form_Unload();
    mDoc.setHost(nullptr);
    WindowRegistry::remove(this);
}

// ---------------------------------------------------------------- building

void frmTestPlan::buildTabs()
{
    tabGroup = new QTabBar;
    tabGroup->setObjectName(QStringLiteral("tabGroup"));
    tabGroup->setExpanding(false);
    tabGroup->setDrawBase(true);
    tabPages = new QStackedWidget;

    // Objective.
    rtf[2] = new QTextEdit;
    rtf[2]->setObjectName(QStringLiteral("rtfObjective"));
    rtf[2]->setAcceptRichText(true);
    // Tab leaves the editor instead of typing a tab character; the loss of focus then commits the
    // text through eventFilter.
    rtf[2]->setTabChangesFocus(true);
    rtf[2]->installEventFilter(this);
    tabPages->addWidget(rtf[2]);

    // Preferences.
    fra[6] = new QWidget;
    auto* prefs = new QGridLayout(fra[6]);
    ckb[0] = new QCheckBox(QStringLiteral("Allow &Edit"));
    ckb[0]->setObjectName(QStringLiteral("ckbAllowEdit"));
    ckb[0]->setChecked(true);
    // Connected to clicked and not toggled, so that setChecked calls from code do not run
    // ckb_Click and its password question.
    connect(ckb[0], &QCheckBox::clicked, this, [this] { ckb_Click(); });
    lbl[32] = makeLabel(QStringLiteral("&Password:"));
    txt[0] = new QLineEdit;
    txt[0]->setObjectName(QStringLiteral("txtPassword"));
    txt[0]->installEventFilter(this);
    lbl[32]->setBuddy(txt[0]);
    lbl[25] = makeLabel(QStringLiteral("Part Number:"));
    lbl[26] = makeLabel(QStringLiteral("Version:"));
    lbl[27] = makeLabel(QStringLiteral("File Path:"));
    lbl[28] = makeLabel(QStringLiteral("File Last Updated:"));
    for (int i : {25, 26, 27, 28})
        lbl[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl[27]->setWordWrap(true);
    lbl[33] = makeLabel(QStringLiteral("Report &Template:"));
    lbl[33]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A table of one cell stands for the template field. Its cell shows the name, and cbo is laid
    // over it while the user chooses.
    gridTemplate = new QTableWidget(1, 1);
    gridTemplate->setObjectName(QStringLiteral("gridTemplate"));
    gridTemplate->horizontalHeader()->hide();
    gridTemplate->verticalHeader()->hide();
    gridTemplate->horizontalHeader()->setStretchLastSection(true);
    gridTemplate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridTemplate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of staying in the one-cell table.
    gridTemplate->setTabKeyNavigation(false);
    // The cell must have an item from the start, because showTemplate, gridTemplate_Click and
    // BuildPreferencesRtf use item(0, 0) without a null check.
    gridTemplate->setItem(0, 0, new QTableWidgetItem);
    gridTemplate->setFixedSize(Twips::toPixels(2475), gridTemplate->fontMetrics().height() + 10);
    gridTemplate->verticalHeader()->setDefaultSectionSize(gridTemplate->fontMetrics().height() + 8);
    lbl[33]->setBuddy(gridTemplate);
    gridTemplate->installEventFilter(this);
    connect(gridTemplate, &QTableWidget::cellClicked, this, [this] { gridTemplate_Click(); });
    // Given its parent directly and left out of the layout, because gridTemplate_Click positions
    // it over the cell itself.
    cbo = new QComboBox(fra[6]);
    cbo->setObjectName(QStringLiteral("cboTemplate"));
    cbo->hide();
    cbo->installEventFilter(this);
    // A pick in the open list commits; the arrow keys on the closed box
    // only move the choice, Enter commits it.
    mTemplateList = cbo->view();
    // Both are watched because key events go to the list view while mouse events go to its
    // viewport.
    mTemplateList->installEventFilter(this);
    mTemplateList->viewport()->installEventFilter(this);
    connect(cbo, &QComboBox::activated, this, [this] {
        if (!mTemplatePicked || mDoc.mBypassSelection)
            return;
        mTemplatePicked = false;
        // Moving the focus is what commits the pick: the box loses the focus and eventFilter calls
        // commitTemplate, provided the list is no longer visible.
        tabGroup->setFocus(Qt::OtherFocusReason);
    });
    cmdLoadTemplate = new QPushButton(QStringLiteral("&Load"));
    cmdLoadTemplate->setObjectName(QStringLiteral("cmdLoadTemplate"));
    cmdLoadTemplate->setEnabled(false);
    connect(cmdLoadTemplate, &QPushButton::clicked, this, [this] { cmdLoadTemplate_Click(); });

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(ckb[0]);
    firstRow->addSpacing(Twips::toPixels(135));
    firstRow->addWidget(lbl[32]);
    firstRow->addWidget(txt[0]);
    firstRow->addSpacing(Twips::toPixels(210));
    firstRow->addWidget(lbl[25]);
    firstRow->addWidget(lbl[26]);
    firstRow->addStretch(1);
    prefs->addLayout(firstRow, 0, 0, 1, 3);
    prefs->addWidget(lbl[27], 1, 0, 1, 3);
    prefs->addWidget(lbl[28], 2, 0, 1, 3);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(lbl[33]);
    templateRow->addWidget(gridTemplate);
    templateRow->addWidget(cmdLoadTemplate);
    templateRow->addStretch(1);
    prefs->addLayout(templateRow, 3, 0, 1, 3);
    // The empty row 4 takes the spare height, which keeps the rows above it together at the top.
    prefs->setRowStretch(4, 1);
    tabPages->addWidget(fra[6]);

    // The selected step: its header and its text.
    auto* stepPage = new QWidget;
    auto* stepLayout = new QVBoxLayout(stepPage);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    fra[0] = new QWidget;
    auto* header = new QHBoxLayout(fra[0]);
    header->setContentsMargins(4, 2, 4, 2);
    picStep = new QLabel;
    picStep->setFixedSize(16, 16);
    lbl[0] = makeLabel(QString());
    QFont arial = lbl[0]->font();
    arial.setFamily(QStringLiteral("Arial"));
    lbl[0]->setFont(arial);
    lblStepText = makeLabel(QString());
    lblStepText->setFont(arial);
    header->addWidget(lbl[0]);
    header->addWidget(picStep);
    header->addWidget(lblStepText);
    header->addStretch(1);
    fra[2] = new QWidget;
    auto* panel = new QVBoxLayout(fra[2]);
    panel->setContentsMargins(Twips::toPixels(135), 0, 0, 0);
    rtf[1] = new QTextEdit;
    rtf[1]->setObjectName(QStringLiteral("rtfStep"));
    rtf[1]->setReadOnly(true);
    rtf[1]->setTabChangesFocus(true);
    panel->addWidget(rtf[1]);
    stepLayout->addWidget(fra[0]);
    stepLayout->addWidget(fra[2], 1);
    tabPages->addWidget(stepPage);

    // The hidden scratch box other parts compose rich text in.
    rtf[0] = new QTextEdit(this);
    rtf[0]->hide();

    for (const TabDef& t : kTabs) {
        const int i = tabGroup->addTab(QString::fromLatin1(t.caption));
        tabGroup->setTabData(i, QString::fromLatin1(t.key));
    }
    // A click on the tab strip takes the focus, which commits the field
    // being edited, as a change of tab does.
    tabGroup->setFocusPolicy(Qt::StrongFocus);
    connect(tabGroup, &QTabBar::currentChanged, this, [this] {
        // A field being edited is committed; a change made from the step
        // grid leaves the keyboard there.
        QWidget* focus = QApplication::focusWidget();
        // commitEdits moves the focus to the tab strip and then commits; commitFields commits and
        // leaves the focus where it is.
        if (focus && tabPages->isAncestorOf(focus))
            commitEdits();
        else
            commitFields();
        tabGroup_Click();
    });
}

// The lower widget must already have a QVBoxLayout, since the last line casts to it without a
// check. The constructor calls this before it adds the step grid, which puts the band above the
// grid.
void frmTestPlan::buildRunBand(QWidget* lower)
{
    auto* band = new QVBoxLayout;
    band->setContentsMargins(4, 0, 4, 0);
    band->setSpacing(0);
    fra[4] = new QWidget;
    auto* runState = new QHBoxLayout(fra[4]);
    runState->setContentsMargins(0, 0, 0, 0);
    tlbRun = new QToolBar;
    tlbRun->setObjectName(QStringLiteral("tlbRun"));
    tlbRun->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const QList<QPair<const char*, const char*>> buttons{
        {"START", "Start"}, {"RESUME", "Continue"}, {"STEP", "Run Step"}, {"NEXT", "Run To Next Step"},
        {"SHOW", "Show Running Step"}, {"STOP", "Stop"}, {"REPORT", "Show Report"}};
    for (const auto& b : buttons) {
        QAction* a = tlbRun->addAction(QString::fromLatin1(b.second));
        a->setObjectName(QString::fromLatin1(b.first));
        a->setToolTip(QString::fromLatin1(b.second));
        // The runs enable them.
        a->setEnabled(false);
        // The buttons can be reached with Tab, but a click on one does not take the keyboard focus
        // away from where it was.
        if (QWidget* button = tlbRun->widgetForAction(a))
            button->setFocusPolicy(Qt::TabFocus);
    }
    // Holds the toolbar at the width of its buttons; in a narrow window some of them would
    // otherwise move into the toolbar's overflow menu.
    tlbRun->setMinimumWidth(tlbRun->sizeHint().width());
    runState->addWidget(tlbRun);
    lbl[20] = makeLabel(QStringLiteral("Idle"));
    lbl[20]->setAlignment(Qt::AlignCenter);
    QFont bold = lbl[20]->font();
    bold.setBold(true);
    lbl[20]->setFont(bold);
    runState->addWidget(lbl[20], 1);
    band->addWidget(fra[4]);

    fra[3] = new QWidget;
    auto* figures = new QGridLayout(fra[3]);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setVerticalSpacing(0);
    const QStringList captions{QStringLiteral("Step"), QStringLiteral("Completed"), QStringLiteral("Total"),
                               QStringLiteral("Elapsed"), QStringLiteral("Remaining")};
    // The captions take lbl[7] to lbl[11]; "Elapsed", with i = 3, is lbl[10] in column 3.
    for (int i = 0; i < 5; ++i) {
        lbl[7 + i] = makeLabel(captions[i]);
        lbl[7 + i]->setFont(bold);
        figures->addWidget(lbl[7 + i], 0, i, i == 1 ? Qt::AlignHCenter : (i == 0 ? Qt::AlignRight : Qt::AlignLeft));
    }
    for (int line = 0; line < 2; ++line) {
        const int first = line == 0 ? 12 : 16;
        lbl[first] = makeLabel(QString());
        lbl[first]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(lbl[first], line + 1, 0);
        prgTest[line] = new QProgressBar;
        prgTest[line]->setTextVisible(false);
        prgTest[line]->setRange(0, 100);
        prgTest[line]->setValue(0);
        prgTest[line]->setFixedSize(Twips::toPixels(1530), Twips::toPixels(195));
        figures->addWidget(prgTest[line], line + 1, 1);
        for (int k = 0; k < 3; ++k) {
            lbl[first + 1 + k] = makeLabel(QString());
            figures->addWidget(lbl[first + 1 + k], line + 1, 2 + k);
        }
    }
    KeepPlaceWhenHidden({lbl[16], lbl[17], lbl[18], lbl[19], prgTest[1]});
    // Column 5 is empty and takes the spare width, so the five columns of figures stay together on
    // the left.
    figures->setColumnStretch(5, 1);
    band->addWidget(fra[3]);
    static_cast<QVBoxLayout*>(lower->layout())->addLayout(band);
}

// Copies the pointers from the shared builder into the members that UpdateFileMenu, childMenus and
// Form_Activate use.
void frmTestPlan::buildMenus()
{
    const TestWindowMenus m = BuildTestWindowMenus(this, this);
    mnuFile = m.file;
    mnuFileNew = m.fileNew;
    mnuFileOpen = m.fileOpen;
    mnuFileSave = m.fileSave;
    mnuFileSaveAs = m.fileSaveAs;
    mnuFileRevert = m.fileRevert;
    mnuFileExit = m.fileExit;
    mnuWindow = m.window;
    mnuWindowView = m.windowView;
    mnuHelp = m.help;
}

// ---------------------------------------------------------------- size and split

void frmTestPlan::restoreSize()
{
    RestoreTestWindowSize(this, TestPlanSettings::widthKey(), TestPlanSettings::heightKey(),
                          QSize(TestPlanSettings::kDesignWidth, TestPlanSettings::kDesignHeight));
}

void frmTestPlan::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    QWidget* frame = WindowRegistry::frameOf(this);
    // mNormalSize is what Form_Unload saves. The size under a maximised or minimised frame is left
    // out, so the window does not come back at that size; without a frame the current size counts
    // as normal.
    if (!frame || (!frame->isMaximized() && !frame->isMinimized()))
        mNormalSize = size();
    if (!mDoc.mBypassSelection)
        applyShare();
}

void frmTestPlan::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The share is turned into heights again here, since the height may have changed while the
    // window was hidden.
    if (!mDoc.mBypassSelection)
        applyShare();
    // Catches up with the report: the handler that Init subscribes does nothing while this window
    // is not visible.
    showTemplate(mDoc.mInfo.ReportTemplate);
}

void frmTestPlan::applyShare()
{
    ApplySplitShare(splitter, mSplitShare);
}

void frmTestPlan::Form_Unload()
{
    // The destructor calls this too, so the flag keeps a second call from saving again. The same
    // flag makes closeEvent let a close go through.
    if (mUnloaded)
        return;
    mUnloaded = true;
    // Falls back on the present size when no resize in the normal state has been recorded.
    const QSize size = mNormalSize.isValid() ? mNormalSize : this->size();
    const QString section = SettingsSection();
    // Width and height are stored in twips and not in pixels, so they need converting on the way
    // in and out.
    SaveSetting(section, TestPlanSettings::widthKey(), QString::number(Twips::fromPixels(size.width())));
    SaveSetting(section, TestPlanSettings::heightKey(), QString::number(Twips::fromPixels(size.height())));
    SaveSetting(section, TestPlanSettings::splitterKey(), TestEditorSettings::shareSetting(mSplitShare));
}

// ---------------------------------------------------------------- tabs

void frmTestPlan::tabGroup_Click()
{
    const int i = tabGroup->currentIndex();
    // The index is -1 when the strip has no current tab; the upper bound guards the table access
    // below.
    if (i < 0 || i >= int(std::size(kTabs)))
        return;
    tabPages->setCurrentIndex(kTabs[i].page);
    // Three tabs share page 2, so going from Step Info to Step Result leaves the stacked page as
    // it is, and the step has to be shown again for the new tab.
    ShowSelectedStep();
}

QString frmTestPlan::selectedTabKey() const
{
    // With no current tab, tabData gives an invalid variant and the result is an empty string.
    return tabGroup->tabData(tabGroup->currentIndex()).toString();
}

void frmTestPlan::ShowPanel(const QString& key)
{
    // An unknown key matches no tab: the current tab stays, and the window is still brought to the
    // front. Changing the tab emits currentChanged, which commits a pending edit first.
    for (int i = 0; i < tabGroup->count(); ++i)
        if (tabGroup->tabData(i).toString() == key)
            tabGroup->setCurrentIndex(i);
    activate();
}

void frmTestPlan::selectObjectiveTab()
{
    tabGroup->setCurrentIndex(0);
}

// ---------------------------------------------------------------- information fields

bool frmTestPlan::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true swallows an event; whatever is not handled goes on to the base class at the
    // end. The checks for the bypass flag are in the commit methods and not here.
    if (watched == gridTemplate && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_F2
            || k->key() == Qt::Key_Space || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier))) {
            gridTemplate_Click();
            return true;
        }
    }
    if (mTemplateList && (watched == mTemplateList || watched == mTemplateList->viewport())) {
        // The flag tells a real pick from a mere move of the choice; the handler of activated
        // reads and clears it. The event is not swallowed, so the list still acts on it.
        if (e->type() == QEvent::MouseButtonRelease)
            mTemplatePicked = true;
        else if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter)
                mTemplatePicked = true;
        }
    }
    if (watched == cbo) {
        // Opening the list takes the focus from the box as well, and that loss must not commit
        // while the user is still choosing.
        if (e->type() == QEvent::FocusOut && !(mTemplateList && mTemplateList->isVisible())) {
            commitTemplate();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter commits by way of the focus: the box loses it, and the branch above calls
                // commitTemplate.
                tabGroup->setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                // Leaves the plan's template as it was.
                cbo->setProperty("open", false);
                // Hiding a focused box makes it lose the focus, which leads to commitTemplate.
                // That finds the "open" property already false and returns, so the choice is
                // dropped.
                cbo->hide();
                gridTemplate->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    if (watched == rtf[2]) {
        if (e->type() == QEvent::FocusOut) {
            commitObjective();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Escape is taken only when there is a change to undo; otherwise it goes on to the
            // base class.
            if (k->key() == Qt::Key_Escape && rtf[2]->document()->isModified()) {
                {
                    const QSignalBlocker block(rtf[2]);
                    SetRichTextRtf(rtf[2], mDoc.mInfo.Desc);
                    // With the modified flag cleared, the commitObjective that commitEdits reaches
                    // returns early, and the restored text is not written back to the plan.
                    rtf[2]->document()->setModified(false);
                }
                commitEdits();
                return true;
            }
        }
    } else if (watched == txt[0]) {
        if (e->type() == QEvent::FocusOut) {
            commitPassword();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                commitEdits();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                // The "tag" property holds the password as showInfo last showed it or
                // commitPassword last took it, so Escape goes back to that text.
                txt[0]->setText(txt[0]->property("tag").toString());
                commitEdits();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void frmTestPlan::commitObjective()
{
    // The editor's modified flag decides and not a comparison of texts, so the RTF is produced
    // only after a real edit.
    if (mDoc.mBypassSelection || !rtf[2]->document()->isModified())
        return;
    mDoc.mInfo.Desc = GetRichTextRtf(rtf[2]);
    // One user action can commit twice, once through the loss of focus and once through
    // commitFields; clearing the flag makes the second call do nothing.
    rtf[2]->document()->setModified(false);
    mDoc.UpdateCaption();
}

void frmTestPlan::commitPassword()
{
    if (mDoc.mBypassSelection)
        return;
    // Blanks at both ends are dropped: " ab " is stored as "ab".
    const QString value = txt[0]->text().trimmed();
    // Set even when the password is unchanged, so that a later Escape restores the trimmed text.
    txt[0]->setProperty("tag", value);
    if (value == mDoc.mInfo.AllowEditPassword)
        return;
    mDoc.mInfo.AllowEditPassword = value;
    mDoc.UpdateCaption();
}

void frmTestPlan::commitEdits()
{
    // Taking the focus makes the field being edited lose it, which already commits it. The
    // commitFields call below covers the case where the strip is disabled or hidden; after a
    // commit by focus it finds nothing new.
    if (tabGroup->isEnabled() && tabGroup->isVisible())
        tabGroup->setFocus(Qt::OtherFocusReason);
    commitFields();
}

void frmTestPlan::commitFields()
{
    commitPassword();
    commitObjective();
    commitTemplate();
}

void frmTestPlan::ckb_Click()
{
    if (mDoc.mBypassSelection)
        return;
    // The password is asked for when editing is switched on and one is set; switching editing off
    // needs none.
    if (ckb[0]->isChecked() && !mDoc.mInfo.AllowEditPassword.isEmpty()) {
        const std::optional<QString> answer =
            PasswordBox(QStringLiteral("Enter Password:"), QStringLiteral("Enable \"Allow Edit\" Checkbox"));
        // A cancelled box gives no answer, which counts as empty text and cannot equal the
        // password, as that is not empty here. The box is then unticked; setChecked emits no
        // clicked signal, so this handler is not entered again.
        if (answer.value_or(QString()) != mDoc.mInfo.AllowEditPassword)
            ckb[0]->setChecked(false);
    }
    // Read from the box after the password question, so that a refused answer ends as 0.
    mDoc.mInfo.AllowEdit = ckb[0]->isChecked() ? 1 : 0;
    EnableEditing(mDoc.mInfo.AllowEdit != 0);
    mDoc.UpdateCaption();
}

// ---------------------------------------------------------------- TestPlanHost

void frmTestPlan::showInfo(const TestPlanInfo& info)
{
    {
        const QSignalBlocker block(rtf[2]);
        SetRichTextRtf(rtf[2], info.Desc);
        // Loading must not look like an edit, or the next loss of focus would commit the text that
        // was just shown.
        rtf[2]->document()->setModified(false);
    }
    const bool allow = info.AllowEdit != 0;
    {
        const QSignalBlocker block(ckb[0]);
        ckb[0]->setChecked(allow);
    }
    // Without permission to edit, the objective can only be read, the password is disabled and
    // masked, and the template cell is disabled. The check box is not disabled here, since it is
    // the way back to editing.
    rtf[2]->setReadOnly(!allow);
    txt[0]->setEnabled(allow);
    txt[0]->setEchoMode(allow ? QLineEdit::Normal : QLineEdit::Password);
    gridTemplate->setEnabled(allow);
    txt[0]->setText(info.AllowEditPassword);
    // Gives Escape in the password field a value to go back to.
    txt[0]->setProperty("tag", txt[0]->text());
}

QString frmTestPlan::objectiveRoundTrip(const QString& text)
{
    // The text stays in the editor as a side effect. What is returned is the editor's own RTF for
    // it, which may differ from the text passed in.
    const QSignalBlocker block(rtf[2]);
    SetRichTextRtf(rtf[2], text);
    rtf[2]->document()->setModified(false);
    return GetRichTextRtf(rtf[2]);
}

std::optional<int> frmTestPlan::allowEditBoxValue() const
{
    // Reads the box itself and not mDoc.mInfo. This window has the box, so the optional holds a
    // value in both cases.
    return ckb[0]->isChecked() ? 1 : 0;
}

void frmTestPlan::showFileLabels(const QString& partNumber, const QString& version, const QString& path,
                                 const QString& updated)
{
    // An empty value blanks the label together with its caption; BuildPreferencesRtf leaves blank
    // labels out of its text.
    lbl[25]->setText(partNumber.isEmpty() ? QString() : QStringLiteral("Part Number: ") + partNumber);
    lbl[26]->setText(version.isEmpty() ? QString() : QStringLiteral("Version: ") + version);
    lbl[27]->setText(path.isEmpty() ? QString() : QStringLiteral("File Path: ") + path);
    // Depends on the path and not on the time: without a path the update time is dropped, even if
    // one was passed.
    lbl[28]->setText(path.isEmpty() ? QString() : QStringLiteral("Last Updated: ") + updated);
}

void frmTestPlan::showTemplate(const QString& name)
{
    // Without a report, current is empty and dirty is false, so a named template is shown as not
    // loaded.
    SequenceReport* r = report();
    const QString current = r ? r->templateName() : QString();
    const bool dirty = r && r->Dirty();
    QTableWidgetItem* cell = gridTemplate->item(0, 0);
    QFont font = gridTemplate->font();
    QBrush colour;
    QString text;
    QString tag;
    bool load = false;
    if (name.isEmpty()) {
        // No name means the report is chosen by hand, so the report's own template is shown:
        // "Manual <Summary>", or "Manual <Summary*>" when the report has unsaved changes.
        text = QStringLiteral("Manual <") + current + (dirty ? QStringLiteral("*") : QString()) + u'>';
    } else if (name == QLatin1String("Blank") || templateExists(name)) {
        text = name + (name == current && dirty ? QStringLiteral("*") : QString());
        // Italic type and the Load button mark a template that the plan names but the report does
        // not currently hold. The name Blank is accepted without a file.
        font.setItalic(name != current);
        load = name != current;
    } else {
        // A name without a template file is shown in red, and Load stays off because there is
        // nothing to load.
        text = name;
        colour = QBrush(QColor(255, 0, 0));
        tag = QStringLiteral("INVALID");
    }
    cell->setText(text);
    // Font, brush and tag are built afresh on each call, so the red or italic of an earlier call
    // does not linger.
    cell->setFont(font);
    cell->setForeground(colour);
    gridTemplate->setProperty("tag", tag);
    cmdLoadTemplate->setEnabled(load);
    // Puts the warning picture on the Preferences tab, where it can be seen while another page is
    // up, and takes it away when the name is good again.
    for (int i = 0; i < tabGroup->count(); ++i)
        if (tabGroup->tabData(i).toString() == QLatin1String("PREFS"))
            tabGroup->setTabIcon(i, tag.isEmpty() ? QIcon() : QIcon(StepGridModel::picture(QStringLiteral("INVALID"))));
}

void frmTestPlan::fillTemplateList()
{
    SequenceReport* r = report();
    const QString current = r ? r->templateName() : QString();
    const bool dirty = r && r->Dirty();
    // The asterisk marks unsaved changes in the current template. It is not part of the name and
    // has to be removed before an entry is used as one.
    auto mark = [&](const QString& name) { return name + (name == current && dirty ? QStringLiteral("*") : QString()); };
    cbo->clear();
    // The manual entry must stay at index 0: commitTemplate turns that index into an empty name.
    cbo->addItem(QStringLiteral("Manual <") + current + (dirty ? QStringLiteral("*") : QString()) + u'>');
    cbo->addItem(mark(QStringLiteral("Blank")));
    const QDir folder(AppInfo::programPath(QStringLiteral("Test Reports"), QStringLiteral("Templates")));
    // completeBaseName drops only the last suffix, so "Weekly.v2.rtf" is listed as "Weekly.v2",
    // which templateExists finds again by adding ".rtf".
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
        cbo->addItem(mark(f.completeBaseName()));
}

void frmTestPlan::gridTemplate_Click()
{
    if (!gridTemplate->isEnabled())
        return;
    fillTemplateList();
    const QString name = mDoc.mInfo.ReportTemplate;
    // Stays -1 when the plan's template is not in the list; commitTemplate then keeps the plan's
    // name unless the user picks another.
    int select = -1;
    if (name.isEmpty()) {
        select = 0;
    } else {
        // Starts at 1 to pass over the manual entry. The asterisk is removed, so that "Summary*"
        // matches the plan's "Summary".
        for (int i = 1; i < cbo->count(); ++i)
            if (QString(cbo->itemText(i)).remove(u'*') == name)
                select = i;
    }
    cbo->setCurrentIndex(select);
    const QRect cell = gridTemplate->visualItemRect(gridTemplate->item(0, 0));
    // The box is a child of fra[6], so the cell's corner is converted from the table's viewport to
    // that widget's coordinates.
    const QPoint at = gridTemplate->viewport()->mapTo(fra[6], cell.topLeft());
    cbo->setGeometry(at.x(), at.y(), std::max(cell.width() + Twips::toPixels(30), cbo->sizeHint().width()),
                     cbo->sizeHint().height());
    // Marks a choice as pending; commitTemplate does nothing unless this property is set.
    cbo->setProperty("open", true);
    cbo->show();
    cbo->raise();
    cbo->setFocus(Qt::OtherFocusReason);
}

void frmTestPlan::commitTemplate()
{
    if (mDoc.mBypassSelection || !cbo || !cbo->property("open").toBool())
        return;
    // Cleared first, because hiding the box below can take its focus and lead back here; the
    // second call then returns at once.
    cbo->setProperty("open", false);
    const int i = cbo->currentIndex();
    // Index 0 gives an empty name, an entry such as "Summary*" gives "Summary" after the next
    // line, and -1 keeps the name the plan already has.
    QString name = i == 0 ? QString() : i > 0 ? cbo->itemText(i) : mDoc.mInfo.ReportTemplate;
    name.remove(u'*');
    mDoc.UpdateTemplate(name);
    cbo->hide();
    // The sequence window is told of the new template only when its sequence names a plan.
    if (mFrmTestSequence && !mFrmTestSequence->document().TestPlanName().isEmpty())
        mFrmTestSequence->UpdateTemplate(name);
}

void frmTestPlan::cmdLoadTemplate_Click()
{
    LoadReportTemplate(false);
    // The report may hold another template now, so the italic type, the asterisk and the Load
    // button are worked out again.
    showTemplate(mDoc.mInfo.ReportTemplate);
}

QString frmTestPlan::BuildPreferencesRtf()
{
    SummaryForm form;
    form.tabStops({300, 4000});
    form.bold(true);
    form.size(10);
    form.append(u"Preferences:\r\n");
    form.size(8);
    form.bold(false);
    form.append(QStringLiteral("\tAllow Edit: ") + (ckb[0]->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No")));
    // The part number and the version share a line; the path and the last
    // update have lines of their own; the template follows the last line.
    QString lineBreak = QStringLiteral("\r\n");
    if (!lbl[25]->text().isEmpty()) {
        form.append(lineBreak + u'\t' + lbl[25]->text());
        // The part number has used up the line break, so the version follows on the same line
        // after a tab. Without a part number the break is still there and the version starts its
        // own line.
        lineBreak.clear();
    }
    if (!lbl[26]->text().isEmpty())
        form.append(lineBreak + u'\t' + lbl[26]->text());
    for (int i : {27, 28})
        if (!lbl[i]->text().isEmpty())
            form.append(QStringLiteral("\r\n\t") + lbl[i]->text());
    // Takes out the shortcut mark of the label and the asterisk of the cell: "Report &Template:"
    // and "Summary*" become "Report Template: Summary".
    form.append(u'\t' + QString(lbl[33]->text()).remove(u'&') + u' ' + gridTemplate->item(0, 0)->text().remove(u'*'));
    return form.result();
}

RichAppender* frmTestPlan::composedText()
{
    // Null without a sequence window, so callers have to check the result.
    return mFrmTestSequence ? mFrmTestSequence->composedText() : nullptr;
}

void frmTestPlan::setCaption(const QString& caption)
{
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void frmTestPlan::UpdateFileMenu()
{
    const TestPlanDocument::FileMenuState state = mDoc.fileMenuState();
    mnuFileNew->setEnabled(state.idle);
    mnuFileOpen->setEnabled(state.idle);
    mnuFileSaveAs->setEnabled(state.idle);
    mnuFileSave->setEnabled(state.saveable);
    mnuFileRevert->setEnabled(state.saveable);
    // This window's own menus are kept up to date at any time. The main window's toolbar is
    // shared, so it is set only while this window is active and does not overwrite the buttons of
    // another.
    if (!WindowActive)
        return;
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        // In these fields 0 stands for a command that can be used and 1 for one that cannot; print
        // is fixed at 1 for this window.
        set.newState = state.idle ? 0 : 1;
        set.newTip = QStringLiteral("New");
        set.openState = state.idle ? 0 : 1;
        set.openTip = QStringLiteral("Open...");
        set.saveState = state.saveable ? 0 : 1;
        set.saveTip = QStringLiteral("Save");
        set.saveAsState = state.idle ? 0 : 1;
        set.saveAsTip = QStringLiteral("Save As...");
        set.revertState = state.saveable ? 0 : 1;
        set.revertTip = QStringLiteral("Revert");
        set.printState = 1;
        set.printTip = QString();
        main->FormActivate(true, 10, set);
    }
}

void frmTestPlan::activate()
{
    WindowRegistry::showAsChild(this);
    WindowRegistry::activate(this);
}

void frmTestPlan::hideWindow()
{
    // The surrounding frame is hidden as well, so that no empty frame stays up in the main window.
    if (QWidget* frame = WindowRegistry::frameOf(this))
        frame->hide();
    hide();
}

void frmTestPlan::setBusy(bool busy)
{
    if (busy) {
        // Busy calls nest: true, true, false, false sets the cursor once and restores it at the
        // last call. A surplus false is ignored, so it does not remove an override cursor that
        // other code has set.
        if (mBusy++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (mBusy > 0 && --mBusy == 0) {
        QApplication::restoreOverrideCursor();
    }
}

QString frmTestPlan::resourceName() const
{
    return mFrmKiv ? mFrmKiv->sessionRsrcName() : QString();
}

QString frmTestPlan::sequencePlanName() const
{
    return mFrmTestSequence ? mFrmTestSequence->document().TestPlanName() : QString();
}

QString frmTestPlan::sequenceFilePath() const
{
    return mFrmTestSequence ? mFrmTestSequence->document().filePath() : QString();
}

TestSequenceDocument::Info frmTestPlan::sequenceInfo() const
{
    if (!mFrmTestSequence)
        return TestPlanHost::sequenceInfo();
    // Reached only with a sequence window; without one the base class supplies the default
    // information.
    return mFrmTestSequence->document().GetInfo();
}

bool frmTestPlan::sequenceQueryUnload(int mode)
{
    return mFrmTestSequence && mFrmTestSequence->Form_QueryUnload(mode);
}

void frmTestPlan::stopSequenceRun()
{
    mRun->stop();
}

SequenceReport* frmTestPlan::report() const
{
    // Null without a sequence window or while that window holds no report. The sequence window
    // keeps ownership, so callers fetch the pointer when they need it and do not delete it.
    return mFrmTestSequence ? mFrmTestSequence->mFrmReport.get() : nullptr;
}

bool frmTestPlan::reportQueryUnload()
{
    SequenceReport* r = report();
    return r && r->Form_QueryUnload(-1);
}

void frmTestPlan::restartReport()
{
    if (SequenceReport* r = report()) {
        // A report may have no window; it is then just initialised again, with nothing to hide.
        if (QWidget* w = r->window()) {
            if (QWidget* frame = WindowRegistry::frameOf(w))
                frame->hide();
            w->hide();
        }
        r->Init();
    }
}

// ---------------------------------------------------------------- closing and activation

bool frmTestPlan::Form_QueryUnload(int mode)
{
    int cancel = 0;
    mDoc.Form_QueryUnload(cancel, mode);
    // The document reports its refusal through a by-reference number; here true means that the
    // unload was cancelled.
    return cancel != 0;
}

void frmTestPlan::closeEvent(QCloseEvent* e)
{
    // After Form_Unload a close goes through. mClosing is set while the query below runs, so a
    // close raised from inside it is accepted instead of starting the query again.
    if (mUnloaded || mClosing) {
        e->accept();
        return;
    }
    // The close box: the window hides and keeps no plan.
    e->ignore();
    const QScopedValueRollback closing(mClosing, true);
    // The result is not needed, since the close event has been refused either way.
    Form_QueryUnload(0);
}

void frmTestPlan::mousePressEvent(QMouseEvent* e)
{
    // Presses that no child widget has taken arrive here, so a click on an empty part of the
    // window commits the field being edited.
    commitEdits();
    QWidget::mousePressEvent(e);
}

void frmTestPlan::mnuFileExit_Click()
{
    if (frmMDI* main = frmMDI::instance())
        main->mnuFileExit_Click();
}

void frmTestPlan::Form_Activate()
{
    // Must be set before UpdateFileMenu, which touches the main window's toolbar only while this
    // flag is true.
    WindowActive = true;
    RefreshWindowList(*mnuWindowView, this);
    // The operator prompt of a running sequence stays in front.
    RunPrompt* prompt = mFrmTestSequence && mFrmTestSequence->mRun ? mFrmTestSequence->mRun->shownPrompt() : nullptr;
    if (prompt && prompt->isShown())
        prompt->bringToFront();
    else
        UpdateFileMenu();
}

void frmTestPlan::Form_Deactivate()
{
    // Cleared first, so that a later UpdateFileMenu leaves the toolbar to whichever window is
    // active next.
    WindowActive = false;
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet idle;
        main->FormActivate(false, 10, idle);
    }
}

QList<QMenu*> frmTestPlan::childMenus() const
{
    return {mnuFile, mnuWindow, mnuHelp};
}

// ---------------------------------------------------------------- the Studio's relays

void frmTestPlan::Init(frmKivStudio* studio)
{
    mFrmKivStudio = studio;
    mFrmKiv = studio ? studio->mFrmKiv : nullptr;
    // Cleared before the lookup, so that a Studio without a sequence window does not leave the
    // former pointer behind.
    mFrmTestSequence = nullptr;
    if (studio && studio->mOwned.testSequence)
        mFrmTestSequence = qobject_cast<frmTestSequence*>(studio->mOwned.testSequence->window());
    if (mFrmTestSequence) {
        // Init may run more than once for the same sequence window; a unique connection keeps each
        // signal from arriving twice.
        connect(mFrmTestSequence, &frmTestSequence::Changed, this, &frmTestPlan::TestSequenceChanged,
                Qt::UniqueConnection);
        connect(mFrmTestSequence, &frmTestSequence::Done, this, &frmTestPlan::mFrmTestSequence_Done,
                Qt::UniqueConnection);
        connect(mFrmTestSequence, &frmTestSequence::Elapsed, this, &frmTestPlan::mFrmTestSequence_Elapsed,
                Qt::UniqueConnection);
        connect(mFrmTestSequence, &frmTestSequence::TemplateChanged, this,
                &frmTestPlan::mFrmTestSequence_TemplateChanged, Qt::UniqueConnection);
    }
    // The template cell follows the report's template and unsaved state
    // while the window is up (a closed window holds no plan; a shown one
    // catches up as it shows).
    QObject::disconnect(mReportDirtyLink);
    // The report subscriptions use a lambda, which a unique connection cannot recognise. The kept
    // handles are therefore cut before the handler is subscribed again, and also when there is no
    // report any more.
    QObject::disconnect(mReportReloadLink);
    if (SequenceReport* r = report()) {
        auto follow = [this] {
            // Queued, so the cell is refreshed once control is back in the event loop and not in
            // the middle of the report's own change. Visibility is tested then, not when the
            // report changes.
            QMetaObject::invokeMethod(this, [this] {
                if (isVisible())
                    mDoc.UpdateTemplate(mDoc.mInfo.ReportTemplate);
            }, Qt::QueuedConnection);
        };
        mReportDirtyLink = r->subscribeFileDirty(this, follow);
        mReportReloadLink = r->subscribeTemplateReload(this, follow);
    }
    MirrorStudioStatus(staStatus, studio);
    showTemplate(mDoc.mInfo.ReportTemplate);
    UpdateFileMenu();
}

void frmTestPlan::ButtonStatus(int item, bool value)
{
    (void)item, (void)value;
}

void frmTestPlan::StatusMessage(const QString& text)
{
    // An empty message ends the progress display; other text turns it on and goes into the STATUS
    // panel.
    if (text.isEmpty()) {
        ShowProgressBar(false);
        return;
    }
    ShowProgressBar(true);
    staStatus->panel(QStringLiteral("STATUS"))->setPanelText(text);
}

void frmTestPlan::progress(int value)
{
    // Values outside the bar's range are pulled to its nearest end: on a bar from 0 to 100, 130 is
    // shown as 100.
    ShowProgressValue(prgStatus, std::clamp(value, prgStatus->minimum(), prgStatus->maximum()));
}

void frmTestPlan::EnableControls(bool enable)
{
    tlbRun->setEnabled(enable);
    gridSteps->setEnabled(enable);
    // A disabled strip also affects commitEdits, which then commits without moving the focus.
    tabGroup->setEnabled(enable);
}

void frmTestPlan::StatusEvent(StatusPanel* panel)
{
    if (panel)
        staStatus->mirror(*panel);
}

void frmTestPlan::setProgPanel(const QString& text, const QString& picture)
{
    StatusPanel* p = staStatus->panel(QStringLiteral("PROG"));
    p->setPanelText(text);
    p->setPicture(picture);
}

void frmTestPlan::ShowProgressBar(bool show)
{
    if (show)
        setCursor(Qt::WaitCursor);
    // The layout call stands first in the condition so that it runs for showing as well as for
    // hiding. The wait cursor is taken away only on hiding, and stays while a run is in progress.
    if (ShowStatusProgressLayout(staStatus, prgStatus, show) && !show && !mDoc.runInProgress())
        unsetCursor();
}

void frmTestPlan::staStatus_PanelClick(StatusPanel* panel)
{
    ForwardStatusPanelClick(mFrmKivStudio, panel);
}

// ---------------------------------------------------------------- the Studio's link

namespace {

// The Studio's handle on its test plan window; letting it go unloads the window.
class TestPlanLink : public StudioWindowLink<frmTestPlan, StudioTestPlan> {
public:
    // The window is created without a parent and handed to the base class together with the
    // Studio.
    explicit TestPlanLink(frmKivStudio* studio) : StudioWindowLink(studio, new frmTestPlan) {}
};

} // namespace

void RegisterTestPlanWindow()
{
    // Starts from the factories already registered and replaces just the one for the test plan, so
    // the entries of other windows survive. No window is created until the factory is called.
    StudioWindowFactories f = StudioWindows();
    f.testPlan = [](frmKivStudio* studio) { return std::make_unique<TestPlanLink>(studio); };
    SetStudioWindowFactories(std::move(f));
}
