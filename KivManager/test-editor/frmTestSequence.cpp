#include "frmTestSequence.h"

#include "AppSettings.h"
#include "AppInfo.h"
#include "KeyedStatusBar.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "StudioStandIns.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include "KeyboardSplitter.h"
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Holds the script engine's settings until the script layer is bound to
// the window.
class BasicScriptHost : public TestScriptHost {
public:
    QString language() const override { return mLanguage; }
    void setLanguage(const QString& language) override { mLanguage = language; }
    void Reset() override { ++mResets; }

private:
    QString mLanguage;
    int mResets = 0;
};

QLabel* makeLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    return l;
}

const QString kNoTime = QStringLiteral("----:--:--");

// Runs of equal, non-empty texts in one column show as one cell.
void mergeEqualCells(QTableWidget* grid, int column)
{
    grid->clearSpans();
    int start = 0;
    for (int r = 1; r <= grid->rowCount(); ++r) {
        const auto text = [&](int row) { return grid->item(row, column) ? grid->item(row, column)->text() : QString(); };
        if (r < grid->rowCount() && text(r) == text(start) && !text(start).isEmpty())
            continue;
        if (r - start > 1)
            grid->setSpan(start, column, r - start, 1);
        start = r;
    }
}

} // namespace

frmTestSequence::frmTestSequence(frmKivStudio* studio, QWidget* parent)
    : QWidget(parent), mStudio(studio)
{
    setObjectName(QStringLiteral("frmTestSequence"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    splitter = new KeyboardSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    tabGroup = new QTabWidget;
    buildTabs();
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    buildRunBand(lower);
    buildStepGrid();
    lowerLayout->addWidget(gridSteps, 1);
    splitter->addWidget(tabGroup);
    splitter->addWidget(lower);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
    root->addWidget(splitter, 1);

    buildStatusBar();
    root->addWidget(staStatus);

    buildMenus();
    mDoc.setHost(this);
    Form_Load();
}

frmTestSequence::~frmTestSequence()
{
    Form_Unload();
    mDoc.setHost(nullptr);
}

// ---------------------------------------------------------------- building

void frmTestSequence::buildTabs()
{
    tabGroup->setObjectName(QStringLiteral("tabGroup"));
    // Objective.
    rtf[2] = new QTextEdit;
    rtf[2]->setObjectName(QStringLiteral("rtfObjective"));
    rtf[2]->setAcceptRichText(true);
    rtf[2]->setTabChangesFocus(true);
    tabGroup->addTab(rtf[2], QStringLiteral("Objective"));

    // Preferences.
    auto* prefs = new QWidget;
    fra[6] = prefs;
    auto* grid = new QGridLayout(prefs);
    lbl[22] = makeLabel(QStringLiteral("Use Programs:"));
    txt[2] = new QLineEdit;
    txt[2]->setObjectName(QStringLiteral("txtProgramList"));
    lbl[22]->setBuddy(txt[2]);
    ckb[0] = new QCheckBox(QStringLiteral("Allow Edit"));
    ckb[0]->setChecked(true);
    lbl[32] = makeLabel(QStringLiteral("Password:"));
    txt[7] = new QLineEdit;
    txt[7]->setObjectName(QStringLiteral("txtPassword"));
    txt[7]->setEchoMode(QLineEdit::Password);
    lbl[32]->setBuddy(txt[7]);
    gridLimits = new QTableWidget(4, 3);
    gridLimits->setObjectName(QStringLiteral("gridLimits"));
    gridLimits->setHorizontalHeaderLabels({QStringLiteral("Limit"), QStringLiteral("Value"), QStringLiteral("Range")});
    gridLimits->verticalHeader()->hide();
    gridLimits->setTabKeyNavigation(false);
    const QStringList names{QStringLiteral("Frequency Min"), QStringLiteral("Frequency Max"),
                            QStringLiteral("Voltage Min"), QStringLiteral("Voltage Max")};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? names[r] : QString());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment((c == 2 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
            gridLimits->setItem(r, c, item);
        }
    }
    QFont bold = gridLimits->horizontalHeader()->font();
    bold.setBold(true);
    gridLimits->horizontalHeader()->setFont(bold);
    gridLimits->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const int widths[] = {1600, 1000, 1600};
    int sum = 60;
    for (int c = 0; c < 3; ++c) {
        gridLimits->setColumnWidth(c, Twips::toPixels(widths[c]));
        sum += widths[c];
    }
    gridLimits->verticalHeader()->setDefaultSectionSize(gridLimits->fontMetrics().height() + 6);
    gridLimits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLimits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLimits->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    gridLimits->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    (void)sum;
    mergeEqualCells(gridLimits, 2);

    lbl[34] = makeLabel(QStringLiteral("Report Template:"));
    gridTemplate = new QComboBox;
    gridTemplate->setObjectName(QStringLiteral("gridTemplate"));
    lbl[34]->setBuddy(gridTemplate);
    fillTemplates(QString());
    connect(gridTemplate, qOverload<int>(&QComboBox::activated), this, [this](int i) { templateChosen(i); });
    cmdLoadTemplate = new QPushButton(QStringLiteral("Load"));
    cmdLoadTemplate->setObjectName(QStringLiteral("cmdLoadTemplate"));
    connect(cmdLoadTemplate, &QPushButton::clicked, this, [this] { cmdLoadTemplate_Click(); });
    lbl[25] = makeLabel(QStringLiteral("Part Number:"));
    lbl[26] = makeLabel(QStringLiteral("Version:"));
    lbl[27] = makeLabel(QStringLiteral("File Path:"));
    lbl[28] = makeLabel(QStringLiteral("File Last Updated:"));
    for (int i : {25, 26, 27, 28})
        lbl[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Left: the sequence's own settings and file facts; right: the report
    // template and the limits.
    auto* left = new QGridLayout;
    left->addWidget(lbl[22], 0, 0);
    left->addWidget(txt[2], 0, 1);
    left->addWidget(ckb[0], 1, 0, 1, 2);
    left->addWidget(lbl[32], 2, 0);
    left->addWidget(txt[7], 2, 1);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    for (int i : {25, 26, 27, 28})
        facts->addWidget(lbl[i]);
    left->addLayout(facts, 3, 0, 1, 2);
    left->setRowStretch(4, 1);
    auto* right = new QGridLayout;
    right->addWidget(lbl[34], 0, 0);
    right->addWidget(gridTemplate, 0, 1);
    right->addWidget(cmdLoadTemplate, 0, 2);
    right->addWidget(gridLimits, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    right->setColumnStretch(1, 1);
    right->setRowStretch(2, 1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    tabGroup->addTab(prefs, QStringLiteral("Preferences"));

    // Step Value/Comment: the step header, the panel area, the comment.
    auto* value = new QWidget;
    auto* v = new QVBoxLayout(value);
    fra[0] = new QWidget;
    auto* header = new QHBoxLayout(fra[0]);
    header->setContentsMargins(0, 0, 0, 0);
    lbl[0] = makeLabel(QStringLiteral("No Selection"));
    QFont headerFont = lbl[0]->font();
    headerFont.setBold(true);
    lbl[0]->setFont(headerFont);
    lbl[21] = makeLabel(QString());
    header->addWidget(lbl[0]);
    header->addWidget(lbl[21], 1);
    v->addWidget(fra[0]);
    fra[2] = new QWidget;
    auto* valueLayout = new QVBoxLayout(fra[2]);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    rtf[1] = new QTextEdit;
    rtf[1]->setObjectName(QStringLiteral("rtfValue"));
    rtf[1]->setReadOnly(true);
    rtf[1]->setTabChangesFocus(true);
    valueLayout->addWidget(rtf[1]);
    v->addWidget(fra[2], 1);
    fra[11] = new QWidget;
    auto* comment = new QHBoxLayout(fra[11]);
    comment->setContentsMargins(0, 0, 0, 0);
    lbl[2] = makeLabel(QStringLiteral("Comment:"));
    txt[0] = new QLineEdit;
    txt[0]->setObjectName(QStringLiteral("txtComment"));
    txt[0]->setEnabled(false);
    lbl[2]->setBuddy(txt[0]);
    comment->addWidget(lbl[2]);
    comment->addWidget(txt[0], 1);
    v->addWidget(fra[11]);
    tabGroup->addTab(value, QStringLiteral("Step Value/Comment"));

    // Step Result.
    fra[5] = new QWidget;
    auto* result = new QVBoxLayout(fra[5]);
    rtf[4] = new QTextEdit;
    rtf[4]->setObjectName(QStringLiteral("rtfResult"));
    rtf[4]->setReadOnly(true);
    rtf[4]->setTabChangesFocus(true);
    result->addWidget(rtf[4]);
    tabGroup->addTab(fra[5], QStringLiteral("Step Result"));

    rtf[0] = new QTextEdit(this); // scratch document, never shown
    rtf[0]->hide();
    rtf[3] = new QTextEdit(this); // run progress text, shown by the run
    rtf[3]->hide();

    connect(ckb[0], &QCheckBox::toggled, this, [this] { headerBoxEdited(); });
    connect(txt[2], &QLineEdit::textEdited, this, [this] { headerBoxEdited(); });
}

void frmTestSequence::buildRunBand(QWidget* lower)
{
    auto* band = new QHBoxLayout;
    band->setContentsMargins(4, 0, 4, 0);
    fra[4] = new QWidget;
    auto* runState = new QVBoxLayout(fra[4]);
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
        a->setEnabled(false); // the run engine enables them
    }
    runState->addWidget(tlbRun);
    lbl[20] = makeLabel(QStringLiteral("Idle"));
    lbl[20]->setAlignment(Qt::AlignCenter);
    runState->addWidget(lbl[20]);
    band->addWidget(fra[4]);

    fra[3] = new QWidget;
    auto* figures = new QGridLayout(fra[3]);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setVerticalSpacing(0);
    const QStringList captions{QStringLiteral("Step"), QStringLiteral("Completed"), QStringLiteral("Total"),
                               QStringLiteral("Elapsed"), QStringLiteral("Remaining")};
    for (int i = 0; i < 5; ++i) {
        lbl[7 + i] = makeLabel(captions[i]);
        figures->addWidget(lbl[7 + i], 0, i, i == 1 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    for (int line = 0; line < 2; ++line) {
        const int count = line == 0 ? 12 : 16;
        lbl[count] = makeLabel(QString());
        figures->addWidget(lbl[count], line + 1, 0);
        prgTest[line] = new QProgressBar;
        prgTest[line]->setTextVisible(false);
        prgTest[line]->setRange(0, 100);
        prgTest[line]->setValue(0);
        prgTest[line]->setMinimumWidth(120);
        figures->addWidget(prgTest[line], line + 1, 1);
        for (int k = 0; k < 3; ++k) {
            lbl[count + 1 + k] = makeLabel(QString());
            figures->addWidget(lbl[count + 1 + k], line + 1, 2 + k);
        }
    }
    figures->setColumnStretch(5, 1);
    band->addWidget(fra[3], 1);
    static_cast<QVBoxLayout*>(lower->layout())->addLayout(band);
}

void frmTestSequence::buildStepGrid()
{
    gridSteps = new QTableWidget(0, 5);
    gridSteps->setObjectName(QStringLiteral("gridSteps"));
    gridSteps->setTabKeyNavigation(false);
    gridSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSteps->verticalHeader()->hide();
    const QStringList headers{QStringLiteral("Step"), QStringLiteral("Description"), QStringLiteral("Value"),
                              QStringLiteral("Comment"), QStringLiteral("Result")};
    QFont bold = gridSteps->horizontalHeader()->font();
    bold.setBold(true);
    for (int c = 0; c < 5; ++c) {
        auto* h = new QTableWidgetItem(headers[c]);
        h->setFont(bold);
        h->setTextAlignment((c <= 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        gridSteps->setHorizontalHeaderItem(c, h);
    }
    const int widths[] = {1000, 1630, 3200, 3200};
    for (int c = 0; c < 4; ++c)
        gridSteps->setColumnWidth(c, Twips::toPixels(widths[c]));
    gridSteps->horizontalHeader()->setStretchLastSection(true);
}

void frmTestSequence::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    frmViewEdit::addStatusImages(staStatus);
    const int indicator = 22;
    const struct {
        const char* key;
        const char* tip;
        int width;
    } panels[] = {
        {"CAPTURE", "Query/Command Capture", indicator},
        {"ERR", "Error", indicator},
        {"PON", "Power On Event", indicator},
        {"SHUTDOWN", "Power Source Shutdown", indicator},
        {"URQ", "User Request (\"Local\" key pressed)", indicator},
        {"PROT", "Current/Voltage Protect", indicator},
        {"REM", "Remote Interface Status", indicator},
        {"PROG", "Program Executing", Twips::toPixels(1500)},
        {"PROGRESS", "Progress", Twips::toPixels(2400)},
        {"STATUS", "", 0},
    };
    for (const auto& p : panels)
        staStatus->addPanel(QString::fromLatin1(p.key), QString::fromLatin1(p.tip), QString(), p.width);
    staStatus->panel(QStringLiteral("STATUS"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    staStatus->panel(QStringLiteral("PROG"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The controller's state as the Studio shows it now; later changes
    // come through the Studio's relays.
    if (mStudio && mStudio->staStatus)
        for (StatusPanel* own : staStatus->panels())
            if (StatusPanel* theirs = mStudio->staStatus->panel(own->key())) {
                staStatus->mirror(*theirs);
                if (own->key() == QLatin1String("PROG"))
                    own->setPanelText(theirs->panelText());
            }
}

void frmTestSequence::StatusEvent(StatusPanel* panel)
{
    if (panel)
        staStatus->mirror(*panel);
}

void frmTestSequence::StatusMessage(const QString& status)
{
    staStatus->panel(QStringLiteral("STATUS"))->setPanelText(status);
}

void frmTestSequence::setProgPanel(const QString& text, const QString& picture)
{
    StatusPanel* p = staStatus->panel(QStringLiteral("PROG"));
    p->setPanelText(text);
    p->setPicture(picture);
}

void frmTestSequence::buildMenus()
{
    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFileNew = mnuFile->addAction(QStringLiteral("&New"));
    mnuFileOpen = mnuFile->addAction(QStringLiteral("&Open..."));
    mnuFile->addSeparator();
    mnuFileSave = mnuFile->addAction(QStringLiteral("&Save"));
    mnuFileSaveAs = mnuFile->addAction(QStringLiteral("Save &As..."));
    mnuFileRevert = mnuFile->addAction(QStringLiteral("&Revert"));
    mnuFile->addSeparator();
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    connect(mnuFileNew, &QAction::triggered, this, [this] { mnuFileNew_Click(); });
    connect(mnuFileOpen, &QAction::triggered, this, [this] { mnuFileOpen_Click(); });
    connect(mnuFileSave, &QAction::triggered, this, [this] { mnuFileSave_Click(); });
    connect(mnuFileSaveAs, &QAction::triggered, this, [this] { mnuFileSaveAs_Click(); });
    connect(mnuFileRevert, &QAction::triggered, this, [this] { mnuFileRevert_Click(); });
    connect(mnuFileExit, &QAction::triggered, this, [this] { mnuFileExit_Click(); });

    mnuWindow = new QMenu(QStringLiteral("&Window"), this);
    mnuWindowView = new WindowListMenu(mnuWindow);
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { RefreshWindowList(*mnuWindowView, this); });

    mnuHelp = new QMenu(QStringLiteral("&Help"), this);
    mnuHelpTopics = mnuHelp->addAction(QStringLiteral("Help &Topics"));
    mnuHelp->addSeparator();
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("&About"));
    connect(mnuHelpTopics, &QAction::triggered, this, [this] { mnuHelpTopics_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
}

void frmTestSequence::buildPopupMenus()
{
    for (const char* name : {"StepMenu", "NewStepMenu", "TextMenu", "UserInputMenu", "MeterMenu", "MeterAddMenu",
                             "HarmonicMenu", "HarmonicAddMenu", "MagnitudeMenu", "PhaseMenu", "ControlMenu",
                             "ControlAddMenu"}) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        popupMenus.insert(QString::fromLatin1(name), m);
    }
}

// ---------------------------------------------------------------- loading

void frmTestSequence::Form_Load()
{
    ScriptHost = std::make_unique<BasicScriptHost>();
    ScriptHost->setLanguage(QStringLiteral("VBScript"));
    buildPopupMenus();
    CurrentStep = -1;
    showRunState(0);
    {
        const QScopedValueRollback updating(Updating, true);
        gridSteps->setRowCount(0);
        restoreSize();
        mSplitShare = TestEditorSettings::shareFromSetting(
            GetSetting(SettingsSection(), TestEditorSettings::splitterKey(), QStringLiteral("0.5")));
    }
    for (int i : {14, 15, 18, 19})
        lbl[i]->setText(kNoTime);
    tabGroup->setCurrentIndex(0);
    {
        const QScopedValueRollback updating(Updating, true);
        SetRichTextRtf(rtf[2], BlankRtf());
        rtf[2]->document()->setModified(false);
    }
    mDoc.mInfo.Desc = GetRichTextRtf(rtf[2]);
    mDoc.mInfo.ProgramList.clear();
    mDoc.mInfo.AllowEdit = ckb[0]->isChecked() ? 1 : 0;
    mDoc.mSavedInfo = mDoc.mInfo;
    TxtFocus = RtfFocus = CboFocus = -1;
    mDoc.UpdateFormTitle();
}

void frmTestSequence::restoreSize()
{
    QSize available;
    if (frmMDI* main = frmMDI::instance())
        available = main->mdiArea()->size();
    if (auto* screen = QGuiApplication::primaryScreen())
        available = available.isValid() && !available.isEmpty() ? available.boundedTo(screen->availableSize())
                                                                 : screen->availableSize();
    const QString section = SettingsSection();
    const QSize size = TestEditorSettings::windowSize(
        GetSetting(section, TestEditorSettings::widthKey()), GetSetting(section, TestEditorSettings::heightKey()),
        available);
    resize(size.expandedTo(minimumSizeHint()).boundedTo(available.isValid() && !available.isEmpty()
                                                            ? available.expandedTo(minimumSizeHint())
                                                            : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
}

// ---------------------------------------------------------------- layout

void frmTestSequence::resizeEvent(QResizeEvent* e)
{
    // The layout has placed the splitter by now: the tab area gets its share.
    QWidget::resizeEvent(e);
    QWidget* frame = WindowRegistry::frameOf(this);
    if (!frame || (!frame->isMaximized() && !frame->isMinimized()))
        mNormalSize = size();
    if (!Updating)
        applyShare();
}

void frmTestSequence::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A window of its own keeps its frame on the screen too.
    if (isWindow() && screen()) {
        const QRect room = screen()->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const QSize fits = size().boundedTo(room.size() - frame).expandedTo(minimumSizeHint());
        if (fits != size())
            resize(fits);
        QRect placed = frameGeometry();
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
        if (placed.topLeft() != frameGeometry().topLeft())
            move(placed.topLeft());
    }
    if (!Updating)
        applyShare();
}

void frmTestSequence::applyShare()
{
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    if (total <= 0)
        return; // nothing to share: the stored share stays
    const int top = int(std::lround(mSplitShare * total));
    splitter->setSizes({top, total - top});
}

void frmTestSequence::splitterMoved()
{
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2)
        mSplitShare = TestEditorSettings::shareFromHeights(sizes[0], sizes[1], mSplitShare);
}

// ---------------------------------------------------------------- closing

bool frmTestSequence::Form_QueryUnload(int mode)
{
    int cancel = 0;
    mDoc.Form_QueryUnload(cancel, mode);
    return cancel != 0;
}

void frmTestSequence::closeEvent(QCloseEvent* e)
{
    if (mUnloaded || mClosing) {
        e->accept();
        return;
    }
    // The close box: the sequence stays with its window, which hides.
    e->ignore();
    const QScopedValueRollback closing(mClosing, true);
    Form_QueryUnload(0);
}

void frmTestSequence::Form_Unload()
{
    if (mUnloaded)
        return;
    mUnloaded = true;
    // The normal size, also of a maximised or minimised window.
    const QSize size = mNormalSize.isValid() ? mNormalSize : this->size();
    const QString section = SettingsSection();
    SaveSetting(section, TestEditorSettings::widthKey(), QString::number(Twips::fromPixels(size.width())));
    SaveSetting(section, TestEditorSettings::heightKey(), QString::number(Twips::fromPixels(size.height())));
    SaveSetting(section, TestEditorSettings::splitterKey(), TestEditorSettings::shareSetting(mSplitShare));
    qDeleteAll(popupMenus);
    popupMenus.clear();
    if (ScriptHost)
        ScriptHost->Reset();
}

// ---------------------------------------------------------------- File menu

void frmTestSequence::showLimits()
{
    for (int r = 0; r < 4; ++r) {
        QTableWidgetItem* item = gridLimits->item(r, 1);
        item->setText(mDoc.mLimits.Value[r]);
        item->setForeground(mDoc.mLimits.Invalid[r] ? QBrush(Qt::red) : QBrush());
        QTableWidgetItem* range = gridLimits->item(r, 2);
        range->setText(mDoc.mLimits.Range[r]);
        range->setForeground(QBrush(QColor(0x80, 0x80, 0x80)));
    }
    mergeEqualCells(gridLimits, 2);
}

void frmTestSequence::UpdateFileMenu()
{
    showLimits();
    const QStringList marks{mDoc.mLimits.Tag, gridTemplate->property("tag").toString(),
                            lbl[22]->property("tag").toString()};
    const TestFileMenuState state = TestFileMenuState::of(mDoc, marks);
    emit Changed(mDoc.filePath(), mDoc.TestPlanName(), mDoc.mPlanStep, state.savable, state.invalid, true);
    mnuFileNew->setEnabled(state.newEnabled());
    mnuFileOpen->setEnabled(state.openEnabled());
    mnuFileSaveAs->setEnabled(state.saveAsEnabled());
    mnuFileSave->setEnabled(state.saveEnabled());
    mnuFileRevert->setEnabled(state.revertEnabled());
    if (WindowActive)
        if (frmMDI* main = frmMDI::instance()) {
            ToolbarSet set = state.toolbar();
            main->FormActivate(true, 10, set);
        }
}

void frmTestSequence::Form_Activate()
{
    WindowActive = true;
    RefreshWindowList(*mnuWindowView, this);
    UpdateFileMenu();
}

void frmTestSequence::Form_Deactivate()
{
    WindowActive = false;
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet idle;
        main->FormActivate(false, 10, idle);
    }
}

QList<QMenu*> frmTestSequence::childMenus() const
{
    return {mnuFile, mnuWindow, mnuHelp};
}

void frmTestSequence::mnuFileNew_Click()
{
    mDoc.mnuFileNew_Click();
}

void frmTestSequence::mnuFileOpen_Click()
{
    mDoc.mnuFileOpen_Click();
}

void frmTestSequence::mnuFileSave_Click()
{
    mDoc.mnuFileSave_Click();
}

void frmTestSequence::mnuFileSaveAs_Click()
{
    mDoc.mnuFileSaveAs_Click();
}

void frmTestSequence::mnuFileRevert_Click()
{
    mDoc.mnuFileRevert_Click();
}

void frmTestSequence::mnuFileExit_Click()
{
    if (frmMDI* main = frmMDI::instance())
        main->mnuFileExit_Click();
}

void frmTestSequence::mnuHelpTopics_Click()
{
    if (frmMDI* main = frmMDI::instance())
        main->mnuHelpTopics_Click();
}

void frmTestSequence::mnuHelpAbout_Click()
{
    if (frmMDI* main = frmMDI::instance())
        main->mnuHelpAbout_Click();
}

void frmTestSequence::cmdLoadTemplate_Click()
{
    LoadReportTemplate(false);
}

namespace {

QString templateFolder()
{
    return AppInfo::programPath(QStringLiteral("Test Reports/Templates"));
}

QString templateFile(const QString& name)
{
    return QDir(templateFolder()).filePath(name + QStringLiteral(".rtf"));
}

} // namespace

void frmTestSequence::fillTemplates(const QString& name)
{
    const QSignalBlocker block(gridTemplate);
    gridTemplate->clear();
    gridTemplate->addItem(QString()); // no template
    for (const QString& f : QDir(templateFolder()).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
        gridTemplate->addItem(QFileInfo(f).completeBaseName());
    const bool missing = !name.isEmpty() && !QFileInfo::exists(templateFile(name));
    int at = name.isEmpty() ? 0 : gridTemplate->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at < 0) {
        gridTemplate->addItem(name);
        at = gridTemplate->count() - 1;
    }
    gridTemplate->setCurrentIndex(at);
    gridTemplate->setProperty("tag", missing ? QStringLiteral("INVALID") : QString());
    QPalette pal = gridTemplate->palette();
    pal.setColor(QPalette::Text, missing ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    pal.setColor(QPalette::ButtonText, missing ? QColor(Qt::red) : QApplication::palette().color(QPalette::ButtonText));
    gridTemplate->setPalette(pal);
    gridTemplate->setToolTip(missing ? QStringLiteral("The template \"%1\" is missing.").arg(name) : QString());
}

void frmTestSequence::UpdateTemplate(const QString& name)
{
    mDoc.mInfo.ReportTemplate = name;
    fillTemplates(name);
}

void frmTestSequence::templateChosen(int index)
{
    if (Updating)
        return;
    const QString name = index <= 0 ? QString() : gridTemplate->itemText(index).remove(u'*');
    if (name == mDoc.mInfo.ReportTemplate)
        return;
    UpdateTemplate(name);
    if (!mDoc.TestPlanName().isEmpty())
        emit TemplateChanged(name);
    mDoc.UpdateFormTitle();
}

bool frmTestSequence::LoadReportTemplate(bool force)
{
    const QString chosen = mDoc.mInfo.ReportTemplate;
    fillTemplates(chosen);
    const bool marked = !gridTemplate->property("tag").toString().isEmpty();
    const bool take = chosen != mReportTemplate || marked;
    if (take && marked) {
        tabGroup->setCurrentIndex(1);
        MsgBox(QStringLiteral("The report template specified in the Preferences panel is missing or invalid."),
               vbCritical | vbOKOnly, QStringLiteral("Unable to Run Test Step(s)"));
        return false;
    }
    if (take || force) {
        if (!reportPromptSave())
            return false;
        mReportTemplate = chosen;
        reportInit();
    }
    return true;
}

void frmTestSequence::CloseOutputSequence()
{
    closeOutputSequence();
}

void frmTestSequence::FileOpen(const QString& path)
{
    mDoc.FileOpen(path);
}

void frmTestSequence::OpenFile(const QString& path)
{
    mDoc.OpenFile(path, true, QString(), -1, QString());
}

void frmTestSequence::runMenuCommand(int command)
{
    (void)command; // the step commands arrive with the step menus
}

void frmTestSequence::mousePressEvent(QMouseEvent* e)
{
    endStepEdit();
    QWidget::mousePressEvent(e);
}

// ---------------------------------------------------------------- host

std::optional<QString> frmTestSequence::programListBoxText() const
{
    return txt.value(2)->text();
}

std::optional<int> frmTestSequence::allowEditBoxValue() const
{
    return ckb.value(0)->isChecked() ? 1 : 0;
}

void frmTestSequence::showHeader(const TestSequenceInfo& info)
{
    const QScopedValueRollback updating(Updating, true);
    SetRichTextRtf(rtf[2], info.Desc);
    rtf[2]->document()->setModified(false);
    txt[2]->setText(info.ProgramList);
    txt[7]->setText(info.AllowEditPassword);
    ckb[0]->setChecked(info.AllowEdit != 0);
    lbl[25]->setText(QStringLiteral("Part Number: ") + info.PartNumber);
    lbl[26]->setText(QStringLiteral("Version: ") + info.Version);
    fillTemplates(info.ReportTemplate);
}

void frmTestSequence::showFileLabels(const QString& pathLine, const QString& updatedLine)
{
    lbl[27]->setText(pathLine.isEmpty() ? QStringLiteral("File Path:") : pathLine);
    lbl[28]->setText(updatedLine.isEmpty() ? QStringLiteral("File Last Updated:") : updatedLine);
}

void frmTestSequence::setCaption(const QString& caption)
{
    TestSequenceHost::setCaption(caption);
    setWindowTitle(caption);
}

void frmTestSequence::changed(const QString& path, const QString& planName, int planStep, bool dirty, bool invalid,
                              bool opened)
{
    emit Changed(path, planName, planStep, dirty, invalid, opened);
}

void frmTestSequence::showRunState(int state)
{
    mDoc.mRunState = state;
    static const QStringList texts{QStringLiteral("Idle"),    QString(),             QStringLiteral("Running"),
                                   QStringLiteral("Stopped"), QStringLiteral("Done"), QStringLiteral("Failed"),
                                   QStringLiteral("Skipped")};
    lbl[20]->setText(state >= 0 && state < texts.size() ? texts[state] : QString());
}

void frmTestSequence::activate()
{
    WindowRegistry::showAsChild(this);
    WindowRegistry::activate(this);
    // The keyboard starts in the window: on the step list, as a click on
    // the window's background does.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        gridSteps->setFocus(Qt::OtherFocusReason);
}

void frmTestSequence::hideWindow()
{
    if (QWidget* frame = WindowRegistry::frameOf(this))
        frame->hide();
    hide();
}

QString frmTestSequence::resourceName() const
{
    if (mStudio && mStudio->mFrmKiv)
        return mStudio->mFrmKiv->sessionRsrcName();
    return QString();
}

// The controller the Studio is connected to; nullptr while none is.
static frmViewEdit* connectedEngine(frmKivStudio* studio)
{
    if (!studio || !studio->mFrmKiv || !studio->mFrmKiv->sessionConnected())
        return nullptr;
    return studio->mFrmKiv;
}

QStringList frmTestSequence::sessionLimitTexts() const
{
    frmViewEdit* engine = connectedEngine(mStudio);
    if (!engine)
        return {};
    // Frequency min and max, voltage min and max as the controller holds them.
    QStringList texts;
    for (int index : {7, 8, 9, 10})
        texts << engine->engine().setup().text(index);
    return texts;
}

std::optional<TestSequenceHost::Range> frmTestSequence::frequencyRange() const
{
    frmViewEdit* engine = connectedEngine(mStudio);
    if (!engine)
        return std::nullopt;
    return Range{engine->mFreqRangeLow, engine->mFreqRangeHigh};
}

std::optional<TestSequenceHost::Range> frmTestSequence::voltageRange() const
{
    frmViewEdit* engine = connectedEngine(mStudio);
    if (!engine)
        return std::nullopt;
    return Range{engine->mVoltRangeLow, engine->mVoltRangeHigh};
}

void frmTestSequence::headerBoxEdited()
{
    if (Updating)
        return;
    mDoc.UpdateFormTitle();
}

// ---------------------------------------------------------------- the Studio's link

namespace {

// The Studio's handle on its test sequence window; letting it go unloads
// the window.
class TestSequenceLink : public StudioTestSequence {
public:
    explicit TestSequenceLink(frmKivStudio* studio) : mWindow(new frmTestSequence(studio)) {}
    ~TestSequenceLink() override
    {
        if (mWindow) {
            mWindow->Form_Unload();
            QWidget* frame = WindowRegistry::frameOf(mWindow);
            if (frame && frame != mWindow.data())
                frame->deleteLater();
            else
                mWindow->deleteLater();
        }
    }
    QWidget* window() override { return mWindow; }
    void StatusEvent(StatusPanel* panel) override
    {
        if (mWindow)
            mWindow->StatusEvent(panel);
    }
    void StatusMessage(const QString& status) override
    {
        if (mWindow)
            mWindow->StatusMessage(status);
    }
    void setProgPanel(const QString& text, const QString& picture) override
    {
        if (mWindow)
            mWindow->setProgPanel(text, picture);
    }
    void Form_QueryUnload(bool* cancel, int unloadMode) override
    {
        if (mWindow && mWindow->Form_QueryUnload(unloadMode))
            *cancel = true;
    }
    void mnuFileNew_Click() override
    {
        if (mWindow)
            mWindow->mnuFileNew_Click();
    }
    void FileOpen(const QString& path) override
    {
        if (mWindow)
            mWindow->FileOpen(path);
    }
    void OpenFile(const QString& path) override
    {
        if (mWindow)
            mWindow->OpenFile(path);
    }

private:
    QPointer<frmTestSequence> mWindow;
};

} // namespace

void RegisterTestSequenceWindow()
{
    StudioWindowFactories f = StudioWindows();
    f.testSequence = [](frmKivStudio* studio) { return std::make_unique<TestSequenceLink>(studio); };
    SetStudioWindowFactories(std::move(f));
}
