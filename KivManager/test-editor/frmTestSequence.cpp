/*
 * Runs the test sequence window: it builds the tabs, run band, step grid and popup menus, and
 * carries edits between them and mDoc, whose step list the grid shows a copy of. List changes go
 * into mDoc.mSteps first; RefreshStepRow then rebuilds the grid and calls ShowStepPanel, which
 * fills the panel for the selection and sets CurrentStep. Updating guards against fills being
 * taken for edits. TxtFocus and RtfFocus name the box being edited, whose text has to be stored
 * before CurrentStep moves on. mRun and mFrmReport may be absent, and the code then does without
 * them.
 */
#include "frmTestSequence.h"
#include "ProgressValue.h"
#include "ScriptEngine.h"

#include "AppSettings.h"
#include "AppInfo.h"
#include "AtomicFile.h"
#include "Cp1252.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "RichTextBoxCommands.h"
#include "PathHelpers.h"
#include "Durations.h"
#include "GridKeys.h"
#include "KivError.h"
#include "StepEditing.h"
#include "StepEntry.h"
#include "StepGridMouse.h"
#include "StepReportLines.h"
#include "StepRows.h"
#include "WaitCursor.h"
#include "KeyedStatusBar.h"
#include "ControllerEngine.h"
#include "RunPrompt.h"
#include "SequenceStatusPanels.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "StudioBrowserFiles.h"
#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "StudioStandIns.h"
#include "Timing.h"
#include "Twips.h"
#include "ChildWindowParts.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <algorithm>
#include <QDateTime>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QValidator>
#include <QKeyEvent>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>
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
#include <QPointer>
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
#include "PageKeys.h"
#include "StudioWindowLink.h"
#include "TestWindowParts.h"
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The step types a sequence's steps are described by, as new steps name
// themselves; the program steps' name first.
const QStringList& stepTypeNames()
{
    // buildPopupMenus drops the first name and numbers the others from StepEditing::NewTransient
    // upwards, so the order here has to follow the order of those command numbers.
    static const QStringList names{"Steady State", "Transient", "Timer", "User Prompt", "User Input",
                                   "Meter",        "Control",   "VISA",  "Script"};
    return names;
}

// The report template choice: its list is read from the template folder
// anew whenever it opens, so files added or removed meanwhile show.
class TemplateBox : public QComboBox {
public:
    explicit TemplateBox(std::function<void()> refresh) : mRefresh(std::move(refresh)) {}
    void showPopup() override
    {
        // Comes before the base class opens the list, so the popup is laid out with the entries
        // just read.
        if (mRefresh)
            mRefresh();
        QComboBox::showPopup();
    }

private:
    std::function<void()> mRefresh;
};

// The range of a Timer box: digits and, with decimals, one decimal sign
// ("." or the locale's) and at most that many decimals; a value above the
// top is not taken.
class BoxRange : public QValidator {
public:
    BoxRange(double top, int decimals, QObject* parent) : QValidator(parent), mTop(top), mDecimals(decimals) {}
    State validate(QString& input, int& /*pos*/) const override
    {
        // An empty box has to be allowed for the moment between clearing a value and typing the
        // next one.
        if (input.isEmpty())
            return Intermediate;
        const QString dp = QLocale().decimalPoint();
        int signs = 0, after = 0;
        for (QChar c : input) {
            if (c.isDigit()) {
                // `signs` is 0 or 1, so only digits behind the decimal sign are counted: "12.345"
                // leaves `after` at 3.
                after += signs;
                continue;
            }
            if (mDecimals > 0 && signs == 0 && (c == u'.' || QString(c) == dp)) {
                ++signs;
                continue;
            }
            return Invalid;
        }
        if (after > mDecimals)
            return Invalid;
        // "5." is a number still being typed: not refused, but not complete either.
        if (signs > 0 && after == 0)
            return Intermediate;
        // Invalid makes the line edit refuse the key. With a top of 59, "5" can be followed by
        // "9", while "60" is never taken.
        const std::optional<double> v = StepEntry::typedNumber(input);
        return v && *v <= mTop ? Acceptable : Invalid;
    }

private:
    double mTop;
    int mDecimals;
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
    // Old spans go first, because the texts may have changed since the last call and a span left
    // over would hide cells that now differ.
    grid->clearSpans();
    int start = 0;
    // The loop goes one past the last row so that the last run is closed too. For the texts A, A,
    // B, B it sets a span of two at row 0 when r is 2, and one at row 2 when r is 4.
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
    // Neither pane can be dragged shut; a drag stops at the pane's least height.
    splitter->setChildrenCollapsible(false);
    tabGroup = new QTabWidget;
    // The tabs are built before the step grid, because buildStepGrid hands the Allow Edit box made
    // there to the grid's mouse handling.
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
    // Ctrl+PageDown turns the pages from the step list too.
    PageKeys::setWindowStrip(this, tabGroup->tabBar());
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
    root->addWidget(splitter, 1);

    buildStatusBar();
    root->addWidget(staStatus);

    buildMenus();
    mDoc.setHost(this);
    // Listed before the report window it creates, which the Window list
    // offers while a test sequence window is shown.
    WindowRegistry::add(this);
    // Comes last: it writes into the controls, the menus and the document that the lines above set
    // up.
    Form_Load();
}

frmTestSequence::~frmTestSequence()
{
    // StudioWindowLink has usually called this already when it let the window go; mUnloaded turns
    // the second call into nothing.
    Form_Unload();
    // The document is a member and is destroyed after this body has run, so it must not keep a
    // host that is already being taken apart.
    mDoc.setHost(nullptr);
    WindowRegistry::remove(this);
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
    // Tab moves on to the next control instead of going from cell to cell.
    gridLimits->setTabKeyNavigation(false);
    const QStringList names{QStringLiteral("Frequency Min"), QStringLiteral("Frequency Max"),
                            QStringLiteral("Voltage Min"), QStringLiteral("Voltage Max")};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? names[r] : QString());
            // Without the editable flag the cells can be selected but not typed in; their texts
            // come from showLimits.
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
    // The name is read when the list opens, not now, so the refresh selects the template the
    // sequence has at that moment.
    gridTemplate = new TemplateBox([this] { fillTemplates(mDoc.mInfo.ReportTemplate); });
    gridTemplate->setObjectName(QStringLiteral("gridTemplate"));
    lbl[34]->setBuddy(gridTemplate);
    // cmdLoadTemplate does not exist yet at this first fill, which is why fillTemplates tests it
    // before use.
    fillTemplates(QString());
    // `activated` reports a choice made by the user only, so the setCurrentIndex in fillTemplates
    // does not come back as a choice.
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
    buildEditLock(left, 4);
    left->setRowStretch(5, 1);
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
    lbl[21] = makeLabel(QString(), fra[0]);
    lbl[21]->setFont(headerFont);
    lbl[21]->hide(); // measures the header's prefix only
    picStep = new QLabel(lbl[0]);
    picStep->setObjectName(QStringLiteral("picStep"));
    picStep->hide();
    // The filter calls placeStepPicture when the header is resized.
    lbl[0]->installEventFilter(this);
    lbl[0]->setMinimumHeight(16); // room for the picture
    header->addWidget(lbl[0], 1);
    fra[13] = new QWidget;
    auto* limit = new QHBoxLayout(fra[13]);
    limit->setContentsMargins(0, 0, 0, 0);
    lbl[31] = makeLabel(QStringLiteral("Time Limit:"));
    txt[6] = new QLineEdit;
    txt[6]->setObjectName(QStringLiteral("txtTimeLimit"));
    lbl[31]->setBuddy(txt[6]);
    limit->addWidget(lbl[31]);
    limit->addWidget(txt[6]);
    fra[13]->hide();
    header->addWidget(fra[13]);
    v->addWidget(fra[0]);
    // The Timer panel: hours, minutes, seconds.
    fra[1] = new QWidget;
    auto* timer = new QHBoxLayout(fra[1]);
    timer->setContentsMargins(0, 0, 0, 0);
    lbl[1] = makeLabel(QStringLiteral("Delay Time (hours : minutes : seconds):"));
    timer->addWidget(lbl[1]);
    // Index 2 is hours, 1 minutes and 0 seconds; the boxes are made in that order so that they
    // stand, and are tabbed through, from left to right.
    for (int i : {2, 1, 0}) {
        num[i] = new QLineEdit;
        num[i]->setObjectName(QStringLiteral("num%1").arg(i));
        // The seconds box alone takes decimals, up to four of them, which is why its top is
        // 59.9999 and not 59.
        num[i]->setValidator(new BoxRange(i == 2 ? 9999 : i == 1 ? 59 : 59.9999, i == 0 ? 4 : 0, num[i]));
        // textEdited reports typing but not setText, so ShowStepPanel can fill the boxes without
        // num_Change writing the step again.
        connect(num[i], &QLineEdit::textEdited, this, [this] { num_Change(); });
        num[i]->setAlignment(Qt::AlignRight);
        num[i]->setMaximumWidth(Twips::toPixels(1000));
        timer->addWidget(num[i]);
        if (i > 0)
            timer->addWidget(makeLabel(QStringLiteral(":")));
    }
    lbl[1]->setBuddy(num[2]);
    timer->addStretch(1);
    fra[1]->hide();
    v->addWidget(fra[1]);
    fra[2] = new QWidget;
    auto* valueLayout = new QVBoxLayout(fra[2]);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    rtf[1] = new QTextEdit;
    rtf[1]->setObjectName(QStringLiteral("rtfValue"));
    rtf[1]->setReadOnly(true);
    rtf[1]->setTabChangesFocus(true);
    valueLayout->addWidget(rtf[1]);
    fra[2]->hide();
    v->addWidget(fra[2], 1);
    buildStepPanels(v);
    bindMeterPanel(v);
    bindUserInputPanel(v);
    v->addStretch(0);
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
    fra[11]->hide();
    v->addWidget(fra[11]);
    tabGroup->addTab(value, QStringLiteral("Step Value/Comment"));

    // Step Result.
    fra[5] = new QWidget;
    auto* result = new QVBoxLayout(fra[5]);
    rtf[4] = new QTextEdit;
    rtf[4]->setObjectName(QStringLiteral("rtfResult"));
    rtf[4]->setReadOnly(true);
    rtf[4]->setTabChangesFocus(true);
    // The view's own document stays the view's while a run lends it a
    // running step's result buffer.
    mResultText = rtf[4]->document();
    mResultText->setParent(rtf[4]);
    result->addWidget(rtf[4]);
    fra[5]->hide();
    auto* resultPage = new QWidget;
    auto* rp = new QVBoxLayout(resultPage);
    rp->addWidget(fra[5], 1);
    tabGroup->addTab(resultPage, QStringLiteral("Step Result"));

    rtf[0] = new QTextEdit(this); // scratch document, never shown
    rtf[0]->hide();
    rtf[3] = new QTextEdit(this); // run progress text, shown by the run
    rtf[3]->hide();

    // Turning to another page fills that page from the current step. Code that turns pages itself
    // can therefore leave the fill to this connection.
    connect(tabGroup, &QTabWidget::currentChanged, this, [this] {
        if (!Updating)
            ShowStepPanel();
    });
    connect(txt[2], &QLineEdit::textEdited, this, [this] { headerBoxEdited(); });
    // The entry boxes report their focus and keys to the window.
    for (int i : {0, 6})
        txt[i]->installEventFilter(this);
    for (int i : {1, 2})
        rtf[i]->installEventFilter(this);
}

void frmTestSequence::buildRunBand(QWidget* lower)
{
    // The run toolbar has a row of its own with the run state beside it, so
    // every run button shows at any width the window takes; the progress
    // figures follow below.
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
        a->setEnabled(false); // the runs enable them
        // The keyboard reaches the run buttons with Tab (Space presses one).
        if (QWidget* button = tlbRun->widgetForAction(a))
            button->setFocusPolicy(Qt::TabFocus);
        const QString key = QString::fromLatin1(b.first);
        connect(a, &QAction::triggered, this, [this, key] {
            // A press on the run toolbar ends a pending edit first.
            EndStepEdit();
            // A run the user starts here is a new session, named by the
            // tick count (a test plan names its own).
            if (key == QLatin1String("START") || key == QLatin1String("STEP") || key == QLatin1String("RESUME")
                || key == QLatin1String("NEXT"))
                mSessionID = qint64(std::llround(TimerSeconds() * 1000.0));
            // SHOW, STOP and REPORT arrive here with mSessionID left as it was, so they do not
            // begin a new session.
            ToolbarRun(key);
        });
    }
    // Never folded behind the toolbar's overflow button: Stop must show.
    tlbRun->setMinimumWidth(tlbRun->sizeHint().width());
    runState->addWidget(tlbRun);
    lbl[20] = makeLabel(QStringLiteral("Idle"));
    lbl[20]->setAlignment(Qt::AlignCenter);
    runState->addWidget(lbl[20], 1);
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
    // Two lines of figures share one layout. The first line has labels 12 to 15 and the second 16
    // to 19, in the order step, total, elapsed, remaining, with the line's progress bar in the
    // Completed column between step and total.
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
    // These are the widgets of the second line, which ShowStepPanel hides while no step is
    // selected.
    KeepPlaceWhenHidden({lbl[16], lbl[17], lbl[18], lbl[19], prgTest[1]});
    figures->setColumnStretch(5, 1);
    band->addWidget(fra[3]);
    // The cast is not checked: the constructor has to give `lower` its vertical box layout before
    // it calls this.
    static_cast<QVBoxLayout*>(lower->layout())->addLayout(band);
}

void frmTestSequence::buildStepGrid()
{
    gridSteps = new QTableView;
    gridSteps->setObjectName(QStringLiteral("gridSteps"));
    stepModel = new StepGridModel(gridSteps);
    gridSteps->setModel(stepModel);
    gridSteps->setTabKeyNavigation(false);
    gridSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A selection without gaps is what allows selectedRows to describe it by its first and last
    // row.
    gridSteps->setSelectionMode(QAbstractItemView::ContiguousSelection);
    gridSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSteps->setContextMenuPolicy(Qt::NoContextMenu);
    gridSteps->verticalHeader()->hide();
    gridSteps->verticalHeader()->setDefaultSectionSize(gridSteps->fontMetrics().height() + 6);
    gridSteps->setIconSize(QSize(16, 16));
    gridSteps->setWordWrap(false);
    const int widths[] = {1000, 1630, 3200, 3200};
    for (int c = 0; c < 4; ++c)
        gridSteps->setColumnWidth(c, Twips::toPixels(widths[c]));
    // The Description column shows a step's picture and its type's name in
    // full, also with the mark of a program's unsaved changes: wider than
    // its design width where the font asks for it.
    const QFontMetrics metrics(gridSteps->font());
    int widest = 0;
    for (const QString& name : stepTypeNames())
        widest = std::max(widest, metrics.horizontalAdvance(name + u'*'));
    const int margin = gridSteps->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, gridSteps) + 1;
    // The picture and the text each have a margin on both sides, which makes the four margins.
    gridSteps->setColumnWidth(1, std::max(gridSteps->columnWidth(1),
                                          gridSteps->iconSize().width() + widest + 4 * margin + 2));
    gridSteps->horizontalHeader()->setStretchLastSection(true);
    gridSteps->horizontalHeader()->setSectionsClickable(false);
    // Enter opens the program of the current step, as a double click does.
    GridKeys::install(gridSteps)->setOpenCell([this](const QModelIndex&) { gridSteps_DblClick(); });
    StepGridMouse::Window window;
    StepGridMouse::readSteps(window, &mDoc.mSteps, ckb[0], [this] { return selectedRows(); });
    // The model keeps its own copy of the rows, so the switch is written to the document and to
    // the model; with only one of them set, the grid and the sequence would disagree.
    window.setEnabled = [this](int row, bool enable) {
        mDoc.mSteps[row].Enable = enable;
        stepModel->setEnable(row, enable);
    };
    window.toggled = [this](bool) {
        UpdateMaxFrequency();
        ShowStepPanel();
        mDoc.UpdateFormTitle();
    };
    // Whether a run was on is noted as the button goes down. ShowStepPanel reads the flag when the
    // press leaves no step selected, keeps the run's header and figures in that case, and then
    // clears it.
    window.pressStarted = [this] { PressDuringRun = mDoc.mRunState == 2; };
    window.noStep = [this] { noStepSelected(); };
    window.pressed = [this](int row, int col) { stepGridClicked(stepModel->index(row, col)); };
    window.doubleClicked = [this] { gridSteps_DblClick(); };
    window.menuAt = [this](const QPoint& at) { stepMenuAt(at); };
    window.key = [this](QKeyEvent* k) { return stepGridKey(k); };
    mGridMouse = new StepGridMouse(gridSteps, {&Updating}, {}, std::move(window));
    gridSteps->setMouseTracking(true);
    // setModel gave the view the selection model used here. Another setModel later would bring a
    // new one and leave this connection on the old.
    connect(gridSteps->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!Updating)
            ShowStepPanel();
    });
}

void frmTestSequence::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    prgStatus = BuildTestStatusBar(staStatus, mStudio);
    connect(staStatus, &KeyedStatusBar::panelClicked, this, &frmTestSequence::staStatus_PanelClick);
}

void frmTestSequence::StatusEvent(StatusPanel* panel)
{
    if (panel)
        staStatus->mirror(*panel);
}

void frmTestSequence::StatusMessage(const QString& status)
{
    // A text starts the progress display and an empty one ends it. The text left in the STATUS
    // panel is not cleared here.
    if (!status.isEmpty()) {
        ShowProgressMode(true);
        staStatus->panel(QStringLiteral("STATUS"))->setPanelText(status);
    } else {
        ShowProgressMode(false);
    }
    if (RunPrompt* prompt = mRun ? mRun->shownPrompt() : nullptr)
        prompt->StatusMessage(status);
}

void frmTestSequence::progress(int percent)
{
    // The bar gets the value held to its own range, while an open prompt gets the percentage as it
    // came.
    ShowProgressValue(prgStatus, std::clamp(percent, prgStatus->minimum(), prgStatus->maximum()));
    if (RunPrompt* prompt = mRun ? mRun->shownPrompt() : nullptr)
        prompt->progress(percent);
}

void frmTestSequence::EnableControls(bool enable)
{
    // State 2 is a run in progress. The toolbar stays usable then even when the controls are
    // switched off, or Stop could not be pressed.
    tlbRun->setEnabled(enable || mDoc.mRunState == 2);
}

void frmTestSequence::ButtonStatus(int item, bool value)
{
    // Only button 3 going on matters, and only to a run; each other change is dropped.
    if (item != 3 || !value || !mRun)
        return;
    if (mStudio && !mStudio->engine().status().softStart)
        mRun->TransientStarted();
}

void frmTestSequence::ShowProgressMode(bool show)
{
    if (show)
        setCursor(Qt::WaitCursor);
    // A running step keeps the hourglass.
    if (ShowStatusProgressLayout(staStatus, prgStatus, show) && !show && mDoc.mRunState != 2)
        unsetCursor();
}

void frmTestSequence::staStatus_PanelClick(StatusPanel* panel)
{
    ForwardStatusPanelClick(mStudio, panel);
}

void frmTestSequence::setProgPanel(const QString& text, const QString& picture)
{
    StatusPanel* p = staStatus->panel(QStringLiteral("PROG"));
    p->setPanelText(text);
    p->setPicture(picture);
}

void frmTestSequence::buildMenus()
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
    mnuHelpTopics = m.helpItems.topics;
    mnuHelpAbout = m.helpItems.about;
}

// ---------------------------------------------------------------- loading

void frmTestSequence::Form_Load()
{
    // Without a registered factory there is no report. reportCloseRequest and reportPromptSave
    // then answer true, so a missing report does not hold anything up.
    if (const SequenceReportFactory& makeReport = GetSequenceReportFactory())
        mFrmReport = makeReport(this);
    if (mFrmReport) {
        mFrmReport->Init();
        // A new template can have the report fields the User Input steps
        // name, or lack them: their summaries are checked again.
        mFrmReport->subscribeTemplateReload(this, [this] {
            // Queued, so that this runs from the event loop after the report has finished sending
            // its notice. Form_Unload may have let the report go by then, hence the null test
            // below; if the window itself is gone, the call is dropped.
            QMetaObject::invokeMethod(this, [this] {
                UpdateTemplate(mDoc.mInfo.ReportTemplate);
                lbl[30]->setText(QStringLiteral("Right-click \"#\" column in table to add/remove item. Drag \"#\" "
                                                "column to reorder rows.\r\n       Report Template: ")
                                 + (mFrmReport ? mFrmReport->templateName() : QString()));
                userInputFieldsChanged();
            }, Qt::QueuedConnection);
        });
        // The template choice marks the report's unsaved changes.
        mFrmReport->subscribeFileDirty(this, [this] {
            QMetaObject::invokeMethod(this, [this] { UpdateTemplate(mDoc.mInfo.ReportTemplate); }, Qt::QueuedConnection);
        });
    }
    if (const SequenceRunFactory& makeRun = sequenceRunFactory())
        mRun = makeRun(*this);
    ScriptHost = std::make_shared<ScriptEngine>();
    buildPopupMenus();
    CurrentStep = -1;
    showRunState(0);
    {
        // Held while the rows, size and share are loaded: a resize must not apply mSplitShare
        // before it has been read, and a selection change must not fill the panel yet.
        const QScopedValueRollback updating(Updating, true);
        stepModel->setRows({});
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
    // The text is read back from the box instead of using BlankRtf directly, so mInfo holds it in
    // the form the box writes. Comparing it later with what the box gives then shows no difference
    // that nobody typed.
    mDoc.mInfo.Desc = GetRichTextRtf(rtf[2]);
    mDoc.mInfo.ProgramList.clear();
    mDoc.mInfo.AllowEdit = ckb[0]->isChecked() ? 1 : 0;
    // Saved and current settings start out equal, so the new sequence begins without a change in
    // them.
    mDoc.mSavedInfo = mDoc.mInfo;
    TxtFocus = RtfFocus = CboFocus = -1;
    mDoc.UpdateFormTitle();
}

void frmTestSequence::restoreSize()
{
    RestoreTestWindowSize(this, TestEditorSettings::widthKey(), TestEditorSettings::heightKey(),
                          QSize(TestEditorSettings::kDesignWidth, TestEditorSettings::kDesignHeight));
}

// ---------------------------------------------------------------- layout

void frmTestSequence::resizeEvent(QResizeEvent* e)
{
    // The layout has placed the splitter by now: the tab area gets its share.
    QWidget::resizeEvent(e);
    QWidget* frame = WindowRegistry::frameOf(this);
    // Only a normal window's size is remembered, since Form_Unload stores it for the next start. A
    // window without a frame counts as normal.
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
        // What the title bar and borders add around the client area. It is taken off the screen's
        // room, because resize sets the client size alone.
        const QSize frame = frameGeometry().size() - size();
        const QSize fits = size().boundedTo(room.size() - frame).expandedTo(minimumSizeHint());
        if (fits != size())
            resize(fits);
        QRect placed = frameGeometry();
        // QRect::right() is left plus width minus one, hence the + 1: on a screen from 0 to 1919 a
        // window 800 wide may start at 1120 at most. The inner max keeps the upper limit from
        // falling below the lower one, which clamp does not allow; a window wider than the screen
        // then starts at its left edge.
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
    ApplySplitShare(splitter, mSplitShare);
}

void frmTestSequence::splitterMoved()
{
    const QList<int> sizes = splitter->sizes();
    // setSizes does not emit splitterMoved, so the share changes only when the split is moved by
    // hand. The pixel rounding of repeated resizes does not creep into it.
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
    // Handling the close below can close the window again from inside. mClosing lets that inner
    // event through instead of asking a second time.
    if (mUnloaded || mClosing) {
        e->accept();
        return;
    }
    // The close box: the sequence stays with its window, which hides.
    e->ignore();
    const QScopedValueRollback closing(mClosing, true);
    // The answer is not needed, as the event has been refused already; the document decides what
    // happens to the window.
    Form_QueryUnload(0);
}

void frmTestSequence::Form_Unload()
{
    if (mUnloaded)
        return;
    // Set before the work, so a call that comes back in while the members are let go returns at
    // once.
    mUnloaded = true;
    // The normal size, also of a maximised or minimised window.
    const QSize size = mNormalSize.isValid() ? mNormalSize : this->size();
    const QString section = SettingsSection();
    // Sizes are stored in twips, the unit RestoreTestWindowSize reads them in, which keeps them
    // independent of the screen's resolution.
    SaveSetting(section, TestEditorSettings::widthKey(), QString::number(Twips::fromPixels(size.width())));
    SaveSetting(section, TestEditorSettings::heightKey(), QString::number(Twips::fromPixels(size.height())));
    SaveSetting(section, TestEditorSettings::splitterKey(), TestEditorSettings::shareSetting(mSplitShare));
    // The submenus are in this hash too. addMenu does not take ownership of them, so each menu is
    // deleted exactly once.
    qDeleteAll(popupMenus);
    popupMenus.clear();
    if (ScriptHost)
        ScriptHost->reset();
    // The run is let go before the report, the reverse of the order in which Form_Load made them.
    mRun.reset();
    mFrmReport.reset();
    // The Studio lets its browser go right after this window.
    mFrmOutputSeqBrowser = nullptr;
    mSeqEditor.clear();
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
    // Merged anew after each fill: where the minimum and maximum rows have the same range text, it
    // shows once across both.
    mergeEqualCells(gridLimits, 2);
}

void frmTestSequence::UpdateFileMenu()
{
    showLimits();
    // The marks are texts, and a non-empty one means invalid. They are the same three that
    // markPreferencesTab looks at, so a further mark has to be added in both places.
    const QStringList marks{mDoc.mLimits.Tag, gridTemplate->property("tag").toString(),
                            lbl[22]->property("tag").toString()};
    const TestFileMenuState state = TestFileMenuState::of(mDoc, marks);
    emit Changed(mDoc.filePath(), mDoc.TestPlanName(), mDoc.mPlanStep, state.savable, state.invalid, true);
    mnuFileNew->setEnabled(state.newEnabled());
    mnuFileOpen->setEnabled(state.openEnabled());
    mnuFileSaveAs->setEnabled(state.saveAsEnabled());
    mnuFileSave->setEnabled(state.saveEnabled());
    mnuFileRevert->setEnabled(state.revertEnabled());
    // The toolbar is the main window's and shared by its children, so a window in the background
    // must not set it. Form_Activate brings it up to date when this window's turn comes.
    if (WindowActive)
        if (frmMDI* main = frmMDI::instance()) {
            ToolbarSet set = state.toolbar();
            main->FormActivate(true, 10, set);
        }
}

void frmTestSequence::Form_Activate()
{
    // Has to be set before UpdateFileMenu, which leaves the main toolbar alone while the flag is
    // false.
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

void frmTestSequence::cmdLoadTemplate_Click()
{
    LoadReportTemplate(false);
}

namespace {

// The tabs of the step panel.
const int kTabObjective = 0;
// These numbers follow the order of the addTab calls in buildTabs. Moving a page means changing
// them, and also the plain 0 in Form_Load and 1 in LoadReportTemplate.
const int kTabPrefs = 1;
const int kTabValue = 2;
const int kTabResult = 3;

QString templateFolder()
{
    return AppInfo::programPath(QStringLiteral("Test Reports/Templates"));
}

QString templateFile(const QString& name)
{
    return QDir(templateFolder()).filePath(name + QStringLiteral(".rtf"));
}

// A template is a file of the template folder named by its base name:
// a name with a path in it (a separator or "..") names none. The blank
// report needs no file.
bool templateMissing(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("Blank"))
        return false;
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
        return true;
    return !QFileInfo::exists(templateFile(name));
}

// The Preferences tab carries the "INVALID" picture while one of its
// settings is marked: the program list, the template or the limits.
void markPreferencesTab(frmTestSequence& w)
{
    const bool invalid = !w.document().mLimits.Tag.isEmpty() || !w.gridTemplate->property("tag").toString().isEmpty()
                         || !w.lbl[22]->property("tag").toString().isEmpty();
    w.tabGroup->setTabIcon(kTabPrefs, invalid ? QIcon(StepGridModel::picture(QStringLiteral("INVALID"))) : QIcon());
}

} // namespace

void frmTestSequence::fillTemplates(const QString& name)
{
    // Clearing and refilling changes the current index several times; none of that may look like a
    // choice.
    const QSignalBlocker block(gridTemplate);
    gridTemplate->clear();
    // The report's own template ("Manual"), the blank report and the
    // template files; the report's template marked "*" while the report
    // has unsaved changes.
    const QString current = mFrmReport ? mFrmReport->templateName() : mReportTemplate;
    const QString star = mFrmReport && mFrmReport->Dirty() ? QStringLiteral("*") : QString();
    gridTemplate->addItem(QStringLiteral("Manual <") + current + star + QStringLiteral(">"));
    QStringList names{QStringLiteral("Blank")};
    for (const QString& f : QDir(templateFolder()).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
        names << QFileInfo(f).completeBaseName();
    // An empty name means the report's own template, which is entry 0. Otherwise -1 stands for
    // "not found yet".
    int at = name.isEmpty() ? 0 : -1;
    for (const QString& entry : names) {
        // The count before the entry is added is the index it is about to get.
        if (at < 0 && entry == name)
            at = gridTemplate->count();
        gridTemplate->addItem(entry == current ? entry + star : entry);
    }
    const bool missing = templateMissing(name);
    // A name the folder does not list gets an entry of its own at the end, so the sequence's
    // choice stays visible and is not swapped for another.
    if (at < 0) {
        gridTemplate->addItem(name);
        at = gridTemplate->count() - 1;
    }
    gridTemplate->setCurrentIndex(at);
    // The choice's state: 0 for the report's own template, 1 for one that
    // can be given to the report, -1 for a missing file. It can be loaded
    // now when it is there and the report has another one.
    const int status = name.isEmpty() ? 0 : (missing ? -1 : 1);
    // With "A" chosen and the report on "Blank", "A" shows in italics and Load is on. Once the
    // report uses "A", both go back.
    const bool loadable = status == 1 && current != name;
    gridTemplate->setItemData(at, QString::number(status), Qt::UserRole);
    QFont font = gridTemplate->font();
    font.setItalic(loadable);
    gridTemplate->setFont(font);
    if (cmdLoadTemplate)
        cmdLoadTemplate->setEnabled(loadable);
    // The mark outlives this call: UpdateFileMenu, markPreferencesTab and LoadReportTemplate read
    // it from the property instead of checking the file again.
    gridTemplate->setProperty("tag", missing ? QStringLiteral("INVALID") : QString());
    QPalette pal = gridTemplate->palette();
    pal.setColor(QPalette::Text, missing ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    pal.setColor(QPalette::ButtonText, missing ? QColor(Qt::red) : QApplication::palette().color(QPalette::ButtonText));
    gridTemplate->setPalette(pal);
    QString tip;
    if (missing)
        tip = QStringLiteral("The template \"%1\" is missing: it is no file of %2.")
                  .arg(name, QDir::toNativeSeparators(templateFolder()));
    else if (loadable)
        tip = QStringLiteral("\"Load\" starts the report anew from \"%1\".").arg(name);
    else if (status == 1)
        tip = QStringLiteral("The report already uses \"%1\".").arg(name);
    else
        tip = QStringLiteral("The report keeps its own template.");
    gridTemplate->setToolTip(tip);
    if (cmdLoadTemplate)
        cmdLoadTemplate->setToolTip(tip);
}

void frmTestSequence::UpdateTemplate(const QString& name)
{
    mDoc.mInfo.ReportTemplate = name;
    fillTemplates(name);
    markPreferencesTab(*this);
    // A template set by the test plan running the sequence is no change of
    // the sequence's own.
    const bool inPlan = !mDoc.TestPlanName().isEmpty();
    // Current and saved setting are changed together, so comparing them finds no difference.
    if (inPlan)
        mDoc.mSavedInfo.ReportTemplate = name;
    lbl[34]->setText(inPlan ? QStringLiteral("Test Plan Report Template:") : QStringLiteral("Report Template:"));
    mDoc.UpdateFormTitle();
}

void frmTestSequence::templateChosen(int index)
{
    if (Updating)
        return;
    // Entry 0 is the "Manual <...>" line, whose text is no template name. The "*" is the mark for
    // unsaved changes that fillTemplates appends, so it has to come off before the name is
    // compared or stored.
    const QString name = index <= 0 ? QString() : gridTemplate->itemText(index).remove(u'*');
    if (name == mDoc.mInfo.ReportTemplate)
        return;
    UpdateTemplate(name);
    // While a test plan runs the sequence, the choice is reported to the listeners of
    // TemplateChanged as well.
    if (!mDoc.TestPlanName().isEmpty())
        emit TemplateChanged(name);
    mDoc.UpdateFormTitle();
}

bool frmTestSequence::LoadReportTemplate(bool force)
{
    const QString chosen = mDoc.mInfo.ReportTemplate;
    // The folder is read again, because the file may have been removed since the choice was made;
    // the mark tested next is then current.
    fillTemplates(chosen);
    const bool marked = !gridTemplate->property("tag").toString().isEmpty();
    // mReportTemplate is the name last given to the report. An unchanged choice loads nothing, but
    // a marked one still goes on to the message and the refusal.
    const bool take = chosen != mReportTemplate || marked;
    if (take && marked) {
        tabGroup->setCurrentIndex(1);
        MsgBox(QStringLiteral("The report template specified in the Preferences panel is missing or invalid."),
               vbCritical | vbOKOnly, QStringLiteral("Unable to Run Test Step(s)"));
        return false;
    }
    if (take || force) {
        // When the user does not let the old report go, mReportTemplate keeps its value, so the
        // next call asks again.
        if (!reportPromptSave())
            return false;
        mReportTemplate = chosen;
        // The report starts anew from the chosen template (the manual
        // choice keeps the report's own).
        if (mFrmReport && !chosen.isEmpty())
            mFrmReport->SetReportTemplate(chosen);
        else
            reportInit();
        // The report now has the chosen template: nothing is left to load.
        fillTemplates(chosen);
    }
    // True also when there was nothing to load: the result says whether the caller may go on, not
    // whether the report was started anew.
    return true;
}

bool frmTestSequence::reportCloseRequest()
{
    // The report answers true to stay open, so its answer is turned round: true here means it may
    // close.
    return !mFrmReport || !mFrmReport->Form_QueryUnload(-1);
}

void frmTestSequence::reportInit()
{
    if (mFrmReport)
        mFrmReport->Init();
}

bool frmTestSequence::reportPromptSave()
{
    return !mFrmReport || mFrmReport->PromptSave();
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
    // Held for the whole fill: these are the document's own values and must not come back to it as
    // edits.
    const QScopedValueRollback updating(Updating, true);
    SetRichTextRtf(rtf[2], info.Desc);
    // rtf_LostFocus stores a box whose document is marked as modified, and loading a text is no
    // edit.
    rtf[2]->document()->setModified(false);
    txt[2]->setText(info.ProgramList);
    ParseProgramList();
    txt[7]->setText(info.AllowEditPassword);
    ckb[0]->setChecked(info.AllowEdit != 0);
    // Editing needs both the sequence's permission and no run in progress.
    LockEditControls(info.AllowEdit != 0 && mDoc.mRunState != 2);
    lbl[25]->setText(QStringLiteral("Part Number: ") + info.PartNumber);
    lbl[26]->setText(QStringLiteral("Version: ") + info.Version);
    fillTemplates(info.ReportTemplate);
    RefreshFrequencySpanLock();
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

QAction* frmTestSequence::runButton(const QString& key) const
{
    // The keys are the object names given in buildRunBand, such as "STOP"; an unknown key gives
    // nullptr.
    for (QAction* a : tlbRun->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void frmTestSequence::ToolbarRun(const QAction* button)
{
    if (button)
        ToolbarRun(button->objectName());
}

void frmTestSequence::ToolbarRun(const QString& key)
{
    if (mRun)
        mRun->ToolbarRun(key);
}

void frmTestSequence::interruptRun()
{
    if (mRun)
        mRun->CloseRequested();
}

void frmTestSequence::RunError(int errCode, const QString& errDesc, const QDateTime& errDate)
{
    if (mRun)
        mRun->RunError(errCode, errDesc, errDate);
}

void frmTestSequence::showRunState(int state)
{
    // Where there is a run, it sets the state and the label itself. The lines below serve a window
    // without one.
    if (mRun) {
        mRun->ShowRunState(state);
        return;
    }
    mDoc.mRunState = state;
    static const QStringList texts{QStringLiteral("Idle"),    QString(),             QStringLiteral("Running"),
                                   QStringLiteral("Stopped"), QStringLiteral("Done"), QStringLiteral("Failed"),
                                   QStringLiteral("Skipped")};
    // The state is the index into the texts: 5 shows "Failed", while 1 and numbers outside the
    // list show nothing.
    lbl[20]->setText(state >= 0 && state < texts.size() ? texts[state] : QString());
    LockEditControls(ckb[0]->isChecked() && state != 2);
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
    // Inside the main window the frame is a widget of its own around this one. Hiding this one
    // alone would leave the empty frame standing.
    if (QWidget* frame = WindowRegistry::frameOf(this))
        frame->hide();
    hide();
}

QString frmTestSequence::resourceName() const
{
    return mStudio ? mStudio->engine().session().rsrcName : QString();
}

// The controller the Studio is connected to; nullptr while none is.
static frmViewEdit* connectedEngine(frmKivStudio* studio)
{
    // The callers take nullptr as "no limits known" and return an empty list or no range, so
    // values of a controller that is no longer connected are not used.
    if (!studio || !studio->engine().connected())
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


// ---------------------------------------------------------------- the step list

namespace {

QString durationText(double seconds)
{
    // A negative number of seconds is how a time without end is passed to this function.
    return seconds < 0 ? QStringLiteral("Infinite") : FormatDuration(seconds, false);
}

} // namespace

std::pair<int, int> frmTestSequence::selectedRows() const
{
    const QModelIndexList rows = gridSteps->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {-1, -1};
    int first = INT_MAX, last = -1;
    for (const QModelIndex& r : rows) {
        first = std::min(first, r.row());
        last = std::max(last, r.row());
    }
    // Counted from 1, with -1 for no selection: model rows 2 to 4 come out as 3 and 5. Callers
    // subtract 1 to get an index into mDoc.mSteps.
    return {first + 1, last + 1};
}

void frmTestSequence::selectRows(int first, int last)
{
    QItemSelectionModel* sel = gridSteps->selectionModel();
    // Rows count from 1 here too. A first row outside the list clears the selection, while a last
    // row outside it is only pulled in.
    if (first < 1 || first > stepModel->rowCount()) {
        sel->clear();
        return;
    }
    last = std::clamp(last, first, stepModel->rowCount());
    const QItemSelection range(stepModel->index(first - 1, 0), stepModel->index(last - 1, 4));
    // The current cell is moved without touching the selection, and the next line replaces the
    // selection in one step. Listeners therefore see one change and no state in between.
    sel->setCurrentIndex(stepModel->index(first - 1, 0), QItemSelectionModel::NoUpdate);
    sel->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void frmTestSequence::RefreshStepRow()
{
    // Read before setRows, which replaces the rows the selection refers to.
    const auto [r1, r2] = selectedRows();
    const int before = stepModel->rowCount();
    if (!mControlsBound)
        Init(mStudio);
    QList<StepRow> rows = StepRows::refresh(mDoc, before, &ControlItems, mSummaries.get(), summarySource());
    {
        const QScopedValueRollback updating(Updating, true);
        const int col = std::max(0, gridSteps->currentIndex().column());
        stepModel->setRows(std::move(rows));
        // The same row numbers are selected again if the first still exists: of a selection from 4
        // to 6, 4 and 5 remain when five rows are left. The current column is kept, so the
        // keyboard stays in the cell it was in.
        if (r1 >= 1 && r1 <= stepModel->rowCount()) {
            selectRows(r1, r2);
            gridSteps->selectionModel()->setCurrentIndex(stepModel->index(r1 - 1, col), QItemSelectionModel::NoUpdate);
        }
    }
    // Outside the block above, because ShowStepPanel returns at once while Updating is set.
    UpdateMaxFrequency();
    ShowStepPanel();
    mDoc.UpdateFormTitle();
    RefreshTestStepsFolder();
}

void frmTestSequence::RefreshTestStepsFolder()
{
    auto* browser = mStudio ? dynamic_cast<StudioBrowserFiles*>(mStudio->mOwned.browser.get()) : nullptr;
    if (!browser)
        return;
    const QString listed = browser->listedFolder();
    // Both paths are cleaned first, so different spellings of one folder still match. Any other
    // listed folder is left as it is.
    if (!listed.isEmpty() && QDir::cleanPath(listed) == QDir::cleanPath(TestSequenceDocument::stepSequenceFolder()))
        browser->RefreshFileListing();
}

void frmTestSequence::UpdateMaxFrequency()
{
    const QCheckBox* lock = ckb.value(1);
    // The lock box may not have been made yet; that counts as not locked.
    mMaxFreq = StepRows::UpdateMaxFrequency(mDoc.mSteps, lock && lock->isChecked());
}

QString frmTestSequence::stepIconKey(int step) const
{
    return step >= 0 && step < stepModel->rows().size() ? stepModel->rows()[step].iconKey : QString();
}

void frmTestSequence::SetStepHeader(const QString& prefix, const QString& iconKey, const QString& text)
{
    if (!iconKey.isEmpty()) {
        // The hidden label gets the prefix alone, because placeStepPicture reads it to find out
        // where the prefix ends. The five blanks in the visible text make the room for the
        // picture.
        lbl[21]->setText(prefix);
        picStep->setProperty("tag", iconKey);
        picStep->setPixmap(StepGridModel::picture(iconKey));
        picStep->setFixedSize(16, 16);
        lbl[0]->setText(prefix + QStringLiteral("     ") + text);
        placeStepPicture();
        picStep->show();
        picStep->raise();
    } else {
        picStep->setProperty("tag", QString());
        picStep->hide();
        lbl[0]->setText(prefix + text);
    }
}

void frmTestSequence::placeStepPicture()
{
    // The picture sits in the room the blanks leave after the prefix. The
    // header's height is only known once the page is laid out (a page shown
    // for the first time, the time limit box coming or going), so this runs
    // again whenever the header changes size.
    const QFontMetrics fm(lbl[0]->font());
    // Centred in the header: a height of 24 puts the 16 pixel picture at 4. A header lower than
    // the picture gives 0 and not a negative place.
    picStep->move(lbl[0]->contentsRect().left() + fm.horizontalAdvance(lbl[21]->text()),
                  std::max(0, (lbl[0]->height() - picStep->height()) / 2));
}

void frmTestSequence::UpdateStepStatus(int first, int last)
{
    const StepRows::StepStatus st = StepRows::UpdateStepStatus(mDoc.mSteps, first, last);
    lbl[12]->setText(st.count);
    lbl[16]->setText(st.selection);
    lbl[17]->setText(st.selected);
    lbl[18]->setText(FormatDuration(0, false));
    // Nothing of the selection has run yet, so its remaining time equals its total.
    lbl[19]->setText(lbl[17]->text());
    for (int i : {16, 17, 18, 19})
        lbl[i]->show();
    prgTest[1]->show();
    lbl[14]->setText(st.before);
    lbl[15]->setText(st.remaining);
    prgTest[0]->setValue(std::min(st.bar, prgTest[0]->maximum()));
    prgTest[1]->setValue(0);
}

void frmTestSequence::showRunningResult(int step, QTextDocument* buffer)
{
    if (!buffer) {
        // The end of a step that is no longer the one noted here is ignored, so a late notice for
        // step 2 does not take away the buffer of step 3. A negative step clears whatever is
        // noted.
        if (step >= 0 && step != mRunningResultStep)
            return;
        mRunningResult = nullptr;
        mRunningResultStep = -1;
        viewResultDocument(nullptr);
        return;
    }
    mRunningResult = buffer;
    mRunningResultStep = step;
    // The buffer is shown at once only if the user is looking at this step's result page.
    // Otherwise ShowStepPanel picks it up from mRunningResult when they turn to it.
    if (tabGroup->currentIndex() == kTabResult && CurrentStep == step && step < mDoc.mSteps.size()
        && mDoc.mSteps[step].Result.Code == ResultCode::Run)
        viewResultDocument(buffer);
}

void frmTestSequence::viewResultDocument(QTextDocument* lent)
{
    // No lent document means going back to the view's own.
    QTextDocument* target = lent ? lent : mResultText;
    if (rtf[4]->document() == target)
        return;
    // The view lays out what it shows at its own width: a document it gives
    // back is laid out as its owner kept it.
    const QPointer<QTextDocument> was = mLentShown;
    // Copied here because mLentPageSize is overwritten two lines below when one lent document
    // follows another.
    const QSizeF wasPageSize = mLentPageSize;
    // Taken before setDocument, after which the view lays the document out at its own width.
    if (lent)
        mLentPageSize = lent->pageSize();
    mLentShown = lent;
    rtf[4]->setDocument(target);
    // `was` is a guarded pointer, as the owner may have deleted the buffer in the meantime.
    if (was && was != target)
        was->setPageSize(wasPageSize);
}

void frmTestSequence::ShowStepPanel()
{
    if (Updating)
        return;
    // An entry still open is stored before the panel is filled again.
    txt_LostFocus(TxtFocus);
    // Both calls come before CurrentStep changes below, so an open entry goes to the step it was
    // typed for.
    rtf_LostFocus(RtfFocus);
    const bool edit = ckb[0]->isChecked() && mDoc.mRunState != 2;
    txt[0]->setEnabled(edit);
    txt[6]->setReadOnly(!edit);
    for (int i : {0, 1, 2})
        num[i]->setReadOnly(!edit);
    rtf[2]->setReadOnly(!edit);
    const QList<TestStepRecord>& steps = mDoc.mSteps;
    fra[3]->setVisible(!steps.isEmpty());
    // Passing the present state again changes no state; it brings the label and the edit lock in
    // line with the Allow Edit box.
    showRunState(mDoc.mRunState);
    mDoc.mTotalSeconds = StepRows::SumStepTimes(steps, 0, int(steps.size()) - 1);
    lbl[13]->setText(durationText(mDoc.mTotalSeconds));
    markPreferencesTab(*this);
    const auto [r1, r2] = selectedRows();
    const int tab = tabGroup->currentIndex();
    // A run requested (START waits for its first tick) counts as running:
    // a panel shown again meanwhile (the report's template reloaded) must
    // not undo the request.
    const bool running = mDoc.mRunState == 1 || mDoc.mRunState == 2;
    // The running step's result as it is being written, while it is shown.
    QTextDocument* live = nullptr;
    if (tab == kTabResult && r1 >= 1 && r2 >= 1 && r2 <= steps.size() && r1 - 1 == mRunningResultStep
        && steps[r1 - 1].Result.Code == ResultCode::Run)
        live = mRunningResult.data();
    // Has to come before the result view is filled. Otherwise clear() or SetRichTextRtf below
    // would write into the buffer of the running step.
    viewResultDocument(live);
    if (r1 >= 1 && r2 >= 1 && r2 <= steps.size()) {
        // During a run the figures and the state belong to the run. Without one, selecting a step
        // takes the state back to "Idle", also after "Done" or "Failed".
        if (!running) {
            UpdateStepStatus(r1, r2);
            showRunState(0);
        }
        CurrentStep = r1 - 1;
        const TestStepRecord& s = steps[CurrentStep];
        const QString prefix = QStringLiteral("Step %1 - ").arg(r1);
        tabGroup->setTabIcon(kTabValue, s.Invalid ? QIcon(StepGridModel::picture(QStringLiteral("INVALID"))) : QIcon());
        // Both casts rely on buildTabs, which gives these two pages vertical box layouts.
        auto* valueLayout = static_cast<QVBoxLayout*>(tabGroup->widget(kTabValue)->layout());
        auto* resultLayout = static_cast<QVBoxLayout*>(tabGroup->widget(kTabResult)->layout());
        if (tab == kTabResult) {
            fra[13]->hide();
            // There is one header for two pages. It moves to the page being shown, and inserting
            // it here takes it out of the other page's layout.
            if (resultLayout->indexOf(fra[0]) < 0)
                resultLayout->insertWidget(0, fra[0]);
            if (s.Result.Code == 0) {
                SetStepHeader(prefix, QString(), QStringLiteral("No Results"));
                rtf[4]->clear();
            } else {
                QString line = s.Result.Title;
                if (s.Result.Code != 2)
                    line += QStringLiteral(" - ") + FormatTimeStamp(s.Result.Date)
                            + QStringLiteral(" [Elapsed Time HH:MM:SS = ") + FormatDuration(s.Result.Elapsed, false)
                            + u']';
                SetStepHeader(prefix, s.Result.IconKey, line);
                // While the live buffer is on view, its text is the result; setting the stored
                // text would overwrite what the run is writing.
                if (!live)
                    SetRichTextRtf(rtf[4], s.Result.Rtf);
            }
            fra[5]->show();
            fra[0]->show();
        } else if (tab == kTabValue) {
            if (valueLayout->indexOf(fra[0]) < 0)
                valueLayout->insertWidget(0, fra[0]);
            txt[0]->setText(s.Comment);
            // The property keeps the stored text, which Escape puts back in entryKey.
            txt[0]->setProperty("tag", s.Comment);
            // Frames are only hidden when the type shows none: hiding the
            // one being typed in would take the keyboard from it (the Meter
            // panel stays up from one Meter step to the next likewise).
            fra[1]->setVisible(s.isType(TestStepType::Timer));
            fra[2]->setVisible(s.isType(TestStepType::SteadyState) || s.isType(TestStepType::Transient)
                               || s.isType(TestStepType::UserPrompt) || s.isType(TestStepType::Script));
            fra[7]->setVisible(s.isType(TestStepType::Meter));
            if (!s.isType(TestStepType::Control))
                fra[8]->hide();
            if (!s.isType(TestStepType::Visa))
                fra[9]->hide();
            if (!s.isType(TestStepType::UserInput))
                fra[10]->hide();
            // Only a prompt's or a script's value box takes typing.
            if (!s.isType(TestStepType::UserPrompt) && !s.isType(TestStepType::Script))
                rtf[1]->setReadOnly(true);
            // The time limit box stays up only between Transient steps; the case below then
            // decides whether this step needs it.
            fra[13]->setVisible(fra[13]->isVisible() && s.isType(TestStepType::Transient));
            switch (s.Type) {
            case int(TestStepType::SteadyState):
            case int(TestStepType::Transient):
                SetRichTextRtf(rtf[1], s.Summary);
                rtf[1]->setLineWrapMode(QTextEdit::NoWrap);
                rtf[1]->setReadOnly(true);
                fra[2]->show();
                if (s.isType(TestStepType::Transient)) {
                    txt[6]->setText(s.Parameter);
                    txt[6]->setProperty("tag", s.Parameter);
                    // The limit applies when the program this step belongs to has event mode "1".
                    // BaseStep can be outside the list for a Transient step with no program above
                    // it, and the box then stays hidden.
                    const bool untilStopped =
                        s.BaseStep >= 0 && s.BaseStep < steps.size() && steps[s.BaseStep].EventMode.trimmed() == "1";
                    fra[13]->setVisible(untilStopped);
                }
                break;
            case int(TestStepType::Timer): {
                const QScopedValueRollback updating(Updating, true);
                const QString& t = s.Parameter;
                // "12:05:07.5" has its colons at 2 and 5 and gives "12", "05" and "07.5", the last
                // with the locale's decimal sign. A text without a colon goes into the hours box
                // whole.
                const qsizetype c1 = t.indexOf(u':');
                const qsizetype c2 = c1 < 0 ? -1 : t.indexOf(u':', c1 + 1);
                // The box being typed in keeps the text as typed.
                auto fill = [this](int i, const QString& text) {
                    if (!num[i]->hasFocus())
                        num[i]->setText(text);
                };
                fill(2, c1 < 0 ? t : t.left(c1));
                fill(1, c1 < 0 ? QString() : t.mid(c1 + 1, 2));
                fill(0, c2 < 0 ? QString() : QString(t.mid(c2 + 1)).replace(u'.', QLocale().decimalPoint()));
                fra[1]->show();
                break;
            }
            case int(TestStepType::UserPrompt):
            case int(TestStepType::Script):
                SetRichTextRtf(rtf[1], s.Parameter);
                rtf[1]->setLineWrapMode(s.isType(TestStepType::UserPrompt) ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
                rtf[1]->setReadOnly(!edit);
                fra[2]->show();
                break;
            case int(TestStepType::Meter):
                showMeterPanel(s);
                break;
            case int(TestStepType::Control):
                FillControlPanel(s.Parameter);
                fra[8]->show();
                break;
            case int(TestStepType::Visa):
                FillVisaPanel(s.Parameter);
                fra[9]->show();
                break;
            case int(TestStepType::UserInput):
                ShowUserInputPanel(s.Parameter);
                fra[10]->show();
                break;
            default:
                break;
            }
            // Name and picture come from the grid's type cell, so the header shows the same as the
            // row.
            const QModelIndex typeCell = stepModel->index(r1 - 1, 1);
            SetStepHeader(prefix, typeCell.data(Qt::UserRole).toString(), typeCell.data().toString());
            fra[0]->show();
            fra[11]->show();
        }
    } else {
        tabGroup->setTabIcon(kTabValue, QIcon());
        // When a press during a run selects no step, the header and figures stay with the run;
        // only the type's own panels are hidden.
        if (!PressDuringRun) {
            SetStepHeader(QString(), QString(), QStringLiteral("No Selection"));
            fra[13]->hide();
            fra[11]->hide();
            fra[5]->hide();
            fra[0]->setVisible(tab == kTabResult || tab == kTabValue);
            lbl[12]->setText(StepRows::allStepsCount(int(steps.size())));
            lbl[14]->setText(FormatDuration(0, false));
            lbl[15]->setText(lbl[13]->text());
            prgTest[0]->setValue(0);
            for (int i : {16, 17, 18, 19})
                lbl[i]->hide();
            prgTest[1]->hide();
        }
        for (int f : {1, 2, 7, 8, 9, 10})
            fra[f]->hide();
        // With no step current, the functions that store an entry find no step to write to.
        CurrentStep = -1;
    }
    // The flag holds for a single fill.
    PressDuringRun = false;
}

// ---------------------------------------------------------------- entry boxes

bool frmTestSequence::windowActiveForEdits() const
{
    // Inside the main window the activation says; a window of its own
    // (no main window) is active while it has the keyboard.
    return WindowActive || (isWindow() && isActiveWindow());
}

void frmTestSequence::showEntryError(const QString& title, const QString& text)
{
    MsgBox(text, vbCritical | vbOKOnly, title);
}

void frmTestSequence::txt_GotFocus(int index)
{
    TxtFocus = index;
}

void frmTestSequence::txt_LostFocus(int index)
{
    // A negative TxtFocus means the entry has been stored already. ShowStepPanel and EndStepEdit
    // call this directly, and the focus event that follows must not store a second time.
    if (index < 0 || Updating || TxtFocus < 0)
        return;
    // Cleared before anything is stored: RefreshStepRow leads back here through ShowStepPanel, and
    // a message box takes the focus. Either would otherwise store the same entry again.
    TxtFocus = -1;
    QLineEdit* box = txt.value(index);
    if (!box)
        return;
    const QString e = box->text().trimmed();
    const bool stepCurrent = CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size();
    QString saved = e;
    switch (index) {
    case 0:
        if (tabGroup->currentIndex() == kTabValue && stepCurrent) {
            TestStepRecord& s = mDoc.mSteps[CurrentStep];
            s.Comment = e;
            stepModel->setText(CurrentStep, 3, e);
            if (s.isType(TestStepType::Transient))
                RefreshTestStepsFolder();
            mDoc.UpdateFormTitle();
        }
        box->setText(e);
        break;
    case 5:
        // The preamble of a User Input step: the panel goes back into it.
        box->setText(e);
        box->setProperty("tag", e);
        if (tabGroup->currentIndex() == kTabValue && stepCurrent
            && mDoc.mSteps[CurrentStep].isType(TestStepType::UserInput))
            StoreUserInputPanel(CurrentStep);
        return;
    case 6: {
        // No value means the text is not a valid limit. The box then goes back to the last stored
        // text, and the step is left as it was.
        const std::optional<QString> limit = StepEntry::timeLimit(e);
        if (!limit) {
            box->setText(box->property("tag").toString());
            showEntryError(StepEntry::kEntryErrorTitle, StepEntry::timeLimitMessage());
            return;
        }
        box->setText(*limit);
        saved = *limit;
        box->setProperty("tag", saved);
        // ApplyTimeLimit reads the box, so the box has to hold the tidied text by now.
        if (stepCurrent)
            ApplyTimeLimit(CurrentStep);
        return;
    }
    default:
        break;
    }
    box->setProperty("tag", saved);
}

bool frmTestSequence::entryKey(int index, QKeyEvent* k)
{
    QLineEdit* box = txt.value(index);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        EndStepEdit();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        // The old text is put back before the edit ends, so the store that follows writes the
        // value the step already had.
        box->setText(box->property("tag").toString());
        EndStepEdit();
        return true;
    }
    // The comment of a program open in the output sequence editor is edited
    // there.
    const bool typing = !k->text().isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Only keys that type something are stopped. Arrow keys bring no text, and Ctrl or Alt
    // combinations are excluded, so moving and copying still work.
    if (index == 0 && typing && tabGroup->currentIndex() == kTabValue && CurrentStep >= 0
        && CurrentStep < mDoc.mSteps.size() && editorMode() == 2
        && mDoc.mSteps[CurrentStep].isType(TestStepType::SteadyState)
        && mDoc.OutputSeqPathToStep(editorFileName()) == CurrentStep) {
        MsgBox(QStringLiteral("Edit the comments in the currently open output sequence then press the \"Save\" button in "
                              "the toolbar to update the test step."),
               vbInformation | vbOKOnly, QStringLiteral("Output Sequence Open"));
        return true;
    }
    return false;
}

void frmTestSequence::rtf_GotFocus(int index)
{
    RtfFocus = index;
    // The flag is cleared as the edit starts, so rtf_LostFocus can tell whether this edit changed
    // anything.
    if (QTextEdit* box = rtf.value(index))
        box->document()->setModified(false);
}

void frmTestSequence::rtf_LostFocus(int index)
{
    if (index < 0 || Updating || RtfFocus < 0)
        return;
    RtfFocus = -1;
    QTextEdit* box = rtf.value(index);
    if (box && box->document()->isModified()) {
        box->document()->setModified(false);
        if (index == 2) {
            mDoc.mInfo.Desc = GetRichTextRtf(box);
        } else if (index == 1 && CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size()) {
            TestStepRecord& s = mDoc.mSteps[CurrentStep];
            if (s.isType(TestStepType::UserPrompt)) {
                // The grid shows the prompt on one line without formatting; the step below keeps
                // the full rich text.
                stepModel->setText(CurrentStep, 2,
                                   FlattenWhitespace(QString(box->toPlainText()).replace(u'\n', QStringLiteral("\r\n"))));
                s.Parameter = GetRichTextRtf(box);
                s.Summary = s.Parameter;
            } else if (s.isType(TestStepType::Script)) {
                // This rebuilds the grid and comes back through ShowStepPanel. RtfFocus is -1 by
                // then, so nothing is stored twice.
                ApplyScriptValue(CurrentStep);
            }
        }
    }
    mDoc.UpdateFormTitle();
}

bool frmTestSequence::richTextKey(int index, QKeyEvent* k)
{
    QTextEdit* box = rtf.value(index);
    // A script is indented with Tab; Ctrl+Tab leaves its box. The objective
    // and a prompt keep Tab for moving on, so Tab goes round the window.
    const bool script = index == 1 && CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size()
                        && mDoc.mSteps[CurrentStep].isType(TestStepType::Script);
    if (k->key() == Qt::Key_Tab && script && !box->isReadOnly()) {
        if (k->modifiers() == Qt::NoModifier) {
            // Inserted by hand, because buildTabs set the box to let Tab change the focus.
            box->textCursor().insertText(QStringLiteral("\t"));
            return true;
        }
        if (k->modifiers() == Qt::ControlModifier) {
            focusNextChild();
            return true;
        }
    }
    if (k->key() == Qt::Key_Escape && box->document()->isModified()) {
        {
            const QScopedValueRollback updating(Updating, true);
            if (index == 2)
                SetRichTextRtf(box, mDoc.mInfo.Desc);
            else if (CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size())
                SetRichTextRtf(box, mDoc.mSteps[CurrentStep].Parameter);
        }
        // Cleared before the edit ends, so rtf_LostFocus does not store the text just put back.
        box->document()->setModified(false);
        EndStepEdit();
        return true;
    }
    return false;
}

void frmTestSequence::EndStepEdit()
{
    // A window that is not active must not pull the keyboard to itself.
    if (!windowActiveForEdits() || !tabGroup->isVisible() || !tabGroup->isEnabled())
        return;
    // Taking the focus from a box stores its entry through the event filter. The two calls after
    // it cover a box that is noted as being edited but no longer has the keyboard.
    tabGroup->tabBar()->setFocus(Qt::OtherFocusReason);
    txt_LostFocus(TxtFocus);
    rtf_LostFocus(RtfFocus);
    // The floating box over a panel grid commits as well: moving the focus
    // commits it only while it has the keyboard. The floating list, whose
    // choice commits at once, just closes.
    if (mCellEditor)
        mCellEditor->commitPending();
    if (cboCell)
        cboCell->cancel();
}

void frmTestSequence::num_Change()
{
    if (Updating || CurrentStep < 0 || CurrentStep >= mDoc.mSteps.size())
        return;
    TestStepRecord& s = mDoc.mSteps[CurrentStep];
    if (!s.isType(TestStepType::Timer))
        return;
    auto value = [this](int i) {
        // An empty or unreadable box counts as 0, so the step has a valid time after each key.
        return StepEntry::typedNumber(num[i]->text()).value_or(0);
    };
    const QString d = StepEntry::timerText(value(2), value(1), value(0));
    s.Parameter = d;
    stepModel->setText(CurrentStep, 2, d);
    // The seconds are worked out from the stored text and not from the boxes, so the two cannot
    // drift apart.
    s.Seconds = ParseDuration(d);
    // Brings the totals up to date after each key. The fill leaves the box with the focus alone,
    // so typing is not disturbed.
    ShowStepPanel();
    mDoc.UpdateFormTitle();
}

void frmTestSequence::ApplyTimeLimit(int step)
{
    if (step < 0 || step >= mDoc.mSteps.size())
        return;
    mDoc.mSteps[step].Parameter = txt[6]->text();
    RefreshStepRow();
}

void frmTestSequence::ApplyScriptValue(int step)
{
    if (step < 0 || step >= mDoc.mSteps.size())
        return;
    mDoc.mSteps[step].Parameter = GetRichTextRtf(rtf[1]);
    RefreshStepRow();
}

// ---------------------------------------------------------------- grid keys and mouse

bool frmTestSequence::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == img.value(1)) {
        if (e->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return QWidget::eventFilter(watched, e);
        // The User Input panel's note sign acts as the Show Report button.
        EndStepEdit();
        ToolbarRun(QStringLiteral("REPORT"));
        return true;
    }
    if (watched == lbl.value(0)) {
        if (e->type() == QEvent::Resize)
            placeStepPicture();
        return QWidget::eventFilter(watched, e);
    }
    // The panel grids are tested for null first, since events can arrive before those panels are
    // built.
    if (gridControl && (watched == gridControl || watched == gridControl->viewport()) && controlGridEvent(watched, e))
        return true;
    if (gridUserInput && (watched == gridUserInput || watched == gridUserInput->viewport())
        && userInputGridEvent(watched, e))
        return true;
    for (int i : {0, 5, 6}) {
        if (watched != txt.value(i))
            continue;
        // Focus events are only noted and then passed on; the box needs them itself to show its
        // cursor and selection.
        if (e->type() == QEvent::FocusIn)
            txt_GotFocus(i);
        else if (e->type() == QEvent::FocusOut)
            txt_LostFocus(i);
        else if (e->type() == QEvent::KeyPress)
            return entryKey(i, static_cast<QKeyEvent*>(e));
        return QWidget::eventFilter(watched, e);
    }
    for (int i : {1, 2}) {
        if (watched != rtf.value(i))
            continue;
        if (e->type() == QEvent::FocusIn)
            rtf_GotFocus(i);
        else if (e->type() == QEvent::FocusOut)
            rtf_LostFocus(i);
        else if (e->type() == QEvent::KeyPress)
            return richTextKey(i, static_cast<QKeyEvent*>(e));
        return QWidget::eventFilter(watched, e);
    }
    return QWidget::eventFilter(watched, e);
}

bool frmTestSequence::stepGridKey(QKeyEvent* k)
{
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const int key = k->key();
    if (key == Qt::Key_F5 && !ctrl) {
        WaitCursor wait;
        RefreshStepRow();
        return true;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (k->modifiers() & Qt::ShiftModifier))) {
        const QModelIndex cur = gridSteps->currentIndex();
        const QRect r = cur.isValid() ? gridSteps->visualRect(cur) : QRect();
        // Opened by key, the menu appears at the current cell, or in the corner of the grid when
        // there is none.
        stepMenuAt(r.isValid() ? r.center() : QPoint(0, 0));
        return true;
    }
    // Space switches the current step on or off as a click on its box does;
    // Shift+Space sets the whole selection to the current step's new state.
    if (key == Qt::Key_Space && !ctrl) {
        // Without Allow Edit the key still counts as handled, so the view does not use Space to
        // change the selection.
        if (ckb[0]->isChecked() && gridSteps->currentIndex().isValid())
            toggleStepEnable(gridSteps->currentIndex().row(), k->modifiers() == Qt::ShiftModifier);
        return true;
    }
    const bool del = key == Qt::Key_Delete && !ctrl;
    const bool shortcut = ctrl && (key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_A);
    if (!del && !shortcut)
        return false;
    // If the open program is to stay, the command is dropped, but the key is still used up.
    if (PromptSaveOutputSequence())
        return true;
    // commandEnabled reads the menu items, whose state is from the last time the menu was
    // prepared. They are renewed first so that a key can do no more than the menu would offer.
    UpdateStepMenu();
    // The numbers are those of CmdDelete, CmdCut, CmdCopy, CmdPaste and CmdSelectAll in the enum
    // further down and have to change with them.
    const int command = del ? 24583 : key == Qt::Key_X ? 24580 : key == Qt::Key_C ? 24581 : key == Qt::Key_V ? 24582 : 24584;
    if (commandEnabled(command))
        runMenuCommand(command);
    return true;
}

bool frmTestSequence::toggleStepEnable(int row, bool wholeSelection)
{
    return mGridMouse->toggle(row, wholeSelection);
}

void frmTestSequence::noStepSelected()
{
    // The panel is shown once, below, knowing whether a run owns the header
    // and the figures.
    mGridMouse->clearSelection();
    PressDuringRun = mDoc.mRunState == 2;
    ShowStepPanel();
}

void frmTestSequence::stepGridClicked(const QModelIndex& cell)
{
    const int col = cell.column();
    // Value and comment lead to the value page, column 4 to the result page; the other columns
    // keep the page. When the page changes, its signal fills the panel, hence the return before
    // ShowStepPanel.
    if (col == 2 || col == 3) {
        if (tabGroup->currentIndex() != kTabValue) {
            tabGroup->setCurrentIndex(kTabValue);
            return;
        }
    } else if (col == 4) {
        if (tabGroup->currentIndex() != kTabResult) {
            tabGroup->setCurrentIndex(kTabResult);
            return;
        }
    }
    ShowStepPanel();
}

void frmTestSequence::stepMenuAt(const QPoint& viewportPos)
{
    if (PromptSaveOutputSequence())
        return;
    UpdateStepMenu();
    // DoMenuCommand expects a point in window coordinates, while the mouse reports one in the
    // grid's viewport.
    DoMenuCommand(popupMenus.value(QStringLiteral("StepMenu")), gridSteps->viewport()->mapTo(this, viewportPos));
}

// ---------------------------------------------------------------- step programs

void frmTestSequence::gridSteps_DblClick()
{
    const QModelIndex current = gridSteps->currentIndex();
    const int r = current.isValid() ? current.row() + 1 : 0;
    const int i = r - 1;
    if (i < 0 || i >= mDoc.mSteps.size())
        return;
    const TestStepRecord& s = mDoc.mSteps[i];
    if (!s.isType(TestStepType::SteadyState) && !s.isType(TestStepType::Transient))
        return;
    if (!ckb[0]->isChecked()) {
        tabGroup->setCurrentIndex(kTabPrefs);
        MsgBox(QStringLiteral("The output sequence for step %1 cannot be opened because the \"Allow Edit\" checkbox"
                              " in the Preferences panel is not checked.")
                   .arg(r),
               vbExclamation | vbOKOnly, QStringLiteral("Unable To Open Output Sequence"));
        return;
    }
    // The program belongs to the base step, so that step's form decides whether it can be edited,
    // while the messages name the row that was clicked.
    const int k = s.BaseStep;
    if (k < 0 || k >= mDoc.mSteps.size())
        return; // a Transient step with no program above it
    if (mDoc.mSteps[k].FormInvalid) {
        MsgBox(QStringLiteral("The output sequence for step %1 cannot be edited because Form %2 is not supported by "
                              "your power source.")
                   .arg(r)
                   .arg(mDoc.mSteps[k].Form),
               vbExclamation | vbOKOnly, QStringLiteral("Output Form Not Supported"));
        return;
    }
    // Unsaved changes in the editor are settled before another program takes its place; if the
    // user keeps the editor open, nothing is opened.
    if (editorDirty() && !editorQueryUnload())
        return;
    if (mRun)
        mRun->OpenStepProgram(i);
}

void frmTestSequence::OpenOutputSequence(const QString& path)
{
    const int i = mDoc.OutputSeqPathToStep(path);
    if (i < 0)
        return;
    {
        // The selection alone must not fill the panel, as ShowStepPanel follows once the row is in
        // view.
        const QScopedValueRollback updating(Updating, true);
        selectRows(i + 1, i + 1);
    }
    gridSteps->scrollTo(stepModel->index(i, 0));
    ShowStepPanel();
    // Works on the current cell, which selectRows has just set to this step.
    gridSteps_DblClick();
}

bool frmTestSequence::PromptSaveOutputSequence()
{
    if (editorMode() != 2 || !editorDirty())
        return false;
    // True means stop: the user chose to keep the open program. The callers then give up their
    // command.
    return !editorQueryUnload();
}

bool frmTestSequence::PutAwayStepProgram()
{
    // Counted before anything is saved. If closing the program removes steps, the selected rows no
    // longer mean the steps the user picked, and the result tells the caller to stop.
    const qsizetype count = mDoc.mSteps.size();
    if (PromptSaveOutputSequence())
        return false;
    CloseOutputSequence();
    // A saved program without transient segments drops its Transient steps.
    return mDoc.mSteps.size() == count;
}

// ---------------------------------------------------------------- popup menus

namespace {

// The numbers are kept as data of the menu items. runMenuCommand tests the control, new-step and
// meter numbers before its switch, so a new number here has to stay clear of those.
enum StepCommand {
    CmdImport = 24577,
    CmdExport = 24578,
    CmdCut = 24580,
    CmdCopy = 24581,
    CmdPaste = 24582,
    CmdDelete = 24583,
    CmdSelectAll = 24584,
    CmdClearResults = 24586,
    CmdTextLoad = 24608,
    CmdTextSave = 24609,
    CmdTextGoto = 24610,
    CmdInputAdd = 24612,
    CmdInputDelete = 24613,
    CmdInputImport = 24615,
    CmdInputExport = 24616,
};

QAction* addCommand(QMenu* menu, const QString& caption, int command)
{
    QAction* a = menu->addAction(caption);
    a->setData(command);
    return a;
}

const QString kImportExportKey = QStringLiteral("Duva Reridav Import/Export Path");

QString importExportFolder()
{
    // Until a folder has been stored, the program's own folder is offered.
    return GetSetting(SettingsSection(), kImportExportKey, AppInfo::programPath(QStringLiteral("Duva Reridav")));
}

void storeImportExportFolder(const QString& file)
{
    SaveSetting(SettingsSection(), kImportExportKey, QFileInfo(file).absolutePath());
}

} // namespace

void frmTestSequence::buildPopupMenus()
{
    // Each menu is a child of the window and is filed under its name, the key by which the callers
    // fetch it.
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        popupMenus.insert(QString::fromLatin1(name), m);
        return m;
    };
    QMenu* step = menu("StepMenu");
    QMenu* newStep = menu("NewStepMenu");
    newStep->setTitle(QStringLiteral("New"));
    step->addMenu(newStep);
    addCommand(step, QStringLiteral("Import..."), CmdImport);
    addCommand(step, QStringLiteral("Export..."), CmdExport);
    step->addSeparator();
    addCommand(step, QStringLiteral("Cut\tCtrl+X"), CmdCut);
    addCommand(step, QStringLiteral("Copy\tCtrl+C"), CmdCopy);
    addCommand(step, QStringLiteral("Paste\tCtrl+V"), CmdPaste);
    addCommand(step, QStringLiteral("Delete\tDEL"), CmdDelete);
    addCommand(step, QStringLiteral("Select All\tCtrl+A"), CmdSelectAll);
    step->addSeparator();
    addCommand(step, QStringLiteral("Clear Results"), CmdClearResults);
    // The first name belongs to program steps, which come in by import and have no entry in the
    // New menu.
    const QStringList types = stepTypeNames().mid(1);
    for (int k = 0; k < types.size(); ++k)
        addCommand(newStep, types[k], StepEditing::NewTransient + k);

    QMenu* text = menu("TextMenu");
    addCommand(text, QStringLiteral("Load..."), CmdTextLoad);
    addCommand(text, QStringLiteral("Save..."), CmdTextSave);
    addCommand(text, QStringLiteral("Goto..."), CmdTextGoto);

    QMenu* input = menu("UserInputMenu");
    addCommand(input, QStringLiteral("Add"), CmdInputAdd);
    addCommand(input, QStringLiteral("Delete\tDEL"), CmdInputDelete);
    input->addSeparator();
    addCommand(input, QStringLiteral("Import"), CmdInputImport);
    addCommand(input, QStringLiteral("Export"), CmdInputExport);

    // The meter and harmonic items start greyed; the meter table's mouse
    // sets them before it shows its menu, as the control table does its own.
    QMenu* meter = menu("MeterMenu");
    QMenu* meterAdd = menu("MeterAddMenu");
    meterAdd->setTitle(QStringLiteral("Add"));
    meter->addMenu(meterAdd);
    addCommand(meter, QStringLiteral("Delete\tDEL"), 24641)->setEnabled(false);
    const QStringList items{"Vrms", "Vrms(L-L)", "Irms", "Ipeak", "Icrest", "KW", "KVA", "PF", "Freq", "Degrees"};
    for (int k = 0; k < items.size(); ++k)
        addCommand(meterAdd, items[k], 24624 + k)->setEnabled(false);
    QMenu* harmonic = menu("HarmonicMenu");
    QMenu* harmonicAdd = menu("HarmonicAddMenu");
    harmonicAdd->setTitle(QStringLiteral("Add"));
    harmonic->addMenu(harmonicAdd);
    addCommand(harmonic, QStringLiteral("Delete\tDEL"), 24641)->setEnabled(false);
    addCommand(harmonicAdd, QStringLiteral("THD"), 24656)->setEnabled(false);
    addCommand(harmonicAdd, QStringLiteral("OHD"), 24657)->setEnabled(false);
    addCommand(harmonicAdd, QStringLiteral("EHD"), 24658)->setEnabled(false);
    QMenu* magnitude = menu("MagnitudeMenu");
    magnitude->setTitle(QStringLiteral("Magnitude"));
    QMenu* phase = menu("PhaseMenu");
    phase->setTitle(QStringLiteral("Phase"));
    harmonicAdd->addMenu(magnitude);
    harmonicAdd->addMenu(phase);
    // Magnitudes take 24672 to 24722 and phases 24723 to 24773, so the two blocks of 51 do not
    // overlap.
    for (int n = 1; n <= 51; ++n) {
        addCommand(magnitude, QStringLiteral("Harmonic %1").arg(n), 24671 + n)->setEnabled(false);
        addCommand(phase, QStringLiteral("Harmonic %1").arg(n), 24671 + 51 + n)->setEnabled(false);
    }
    QMenu* control = menu("ControlMenu");
    QMenu* controlAdd = menu("ControlAddMenu");
    controlAdd->setTitle(QStringLiteral("Add"));
    control->addMenu(controlAdd);
    addCommand(control, QStringLiteral("Delete\tDEL"), 24832);

    // The rich-text boxes offer the text commands.
    for (int t : {1, 2, 4}) {
        rtf[t]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(rtf[t], &QWidget::customContextMenuRequested, this,
                [this, t](const QPoint& p) { richTextMenu(t, rtf[t]->mapTo(this, p)); });
    }
}

void frmTestSequence::richTextMenu(int index, const QPoint& at)
{
    const bool stepCurrent = CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size();
    // The objective belongs to the sequence and needs no step; the value and result boxes do.
    if (index != 2 && !stepCurrent)
        return;
    bool editable = index == 2;
    if (index == 1) {
        const TestStepRecord& s = mDoc.mSteps[CurrentStep];
        editable = s.isType(TestStepType::Script) || s.isType(TestStepType::UserPrompt);
    }
    editable = editable && ckb[0]->isChecked() && mDoc.mRunState != 2;
    if (index == 4)
        composeResultCopy();
    // For the result the commands work on the composed copy in box 0, so saving writes the header
    // along with the text and the view is not touched.
    mTextMenuBox = index == 4 ? 0 : index;
    // Only Load changes the text; Save and Goto stay on when editing is locked.
    menuAction(CmdTextLoad)->setEnabled(editable);
    DoMenuCommand(popupMenus.value(QStringLiteral("TextMenu")), at);
}

void frmTestSequence::composeResultCopy()
{
    // The copy is composed in the scratch box: the step header's number, its
    // picture, the type, then the result. The picture goes straight into the
    // document; the clipboard is not used.
    const QString result = GetRichTextRtf(rtf[4]);
    QTextDocument resultDoc;
    SetDocumentRtf(&resultDoc, result);
    SetRichTextRtf(rtf[0], BlankRtf());
    QTextCursor c(rtf[0]->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(10);
    const QString caption = lbl[0]->text();
    const qsizetype dash = caption.indexOf(u'-');
    // "Step 3 -" goes in front of the picture and the rest after it. A caption without a dash
    // gives -1, so the first part is empty and the whole caption follows the picture.
    c.insertText(caption.left(dash + 1) + u' ', bold);
    const QString key = picStep->isVisible() ? picStep->property("tag").toString() : QString();
    if (!key.isEmpty()) {
        const QUrl name(QStringLiteral("step-picture:") + key);
        // The format names the picture only; the document has to hold it under that name to be
        // able to draw it.
        rtf[0]->document()->addResource(QTextDocument::ImageResource, name, StepGridModel::picture(key).toImage());
        QTextImageFormat image;
        image.setName(name.toString());
        c.insertImage(image);
    }
    c.insertText(u' ' + caption.mid(dash + 1).trimmed(), bold);
    c.insertBlock();
    c.insertFragment(QTextDocumentFragment(&resultDoc));
}

QAction* frmTestSequence::menuAction(int command) const
{
    // Entries that open a submenu carry no command number and are passed over. A number no menu
    // has gives nullptr.
    for (QMenu* m : popupMenus)
        for (QAction* a : m->actions())
            if (!a->menu() && a->data().toInt() == command)
                return a;
    return nullptr;
}

bool frmTestSequence::commandEnabled(int command) const
{
    const QAction* a = menuAction(command);
    return a && a->isEnabled();
}

void frmTestSequence::UpdateStepMenu()
{
    const bool idle = mDoc.mRunState != 2;
    const bool edit = ckb[0]->isChecked() && idle;
    const int current = gridSteps->currentIndex().isValid() ? gridSteps->currentIndex().row() + 1 : 0;
    // The items are used without a null test, so buildPopupMenus must have run before this.
    for (int c : {CmdCut, CmdCopy, CmdDelete, CmdClearResults})
        menuAction(c)->setEnabled(edit && current >= 1);
    menuAction(CmdPaste)->setEnabled(edit && !ClipboardSteps.isEmpty());
    menuAction(CmdExport)->setEnabled(current >= 1 && idle);
    menuAction(CmdImport)->setEnabled(edit);
    // The loop relies on the numbers from NewTimer to NewScript being consecutive.
    for (int c = StepEditing::NewTimer; c <= StepEditing::NewScript; ++c)
        menuAction(c)->setEnabled(edit);
    // A Transient step belongs to a program above it, so it needs a current row to go after.
    menuAction(StepEditing::NewTransient)->setEnabled(edit && !mDoc.mSteps.isEmpty() && current != 0);
}

void frmTestSequence::DoMenuCommand(QMenu* menu, const QPoint& at)
{
    if (!menu)
        return;
    // The control the menu was opened from (a cell's floating box stands
    // for its grid) takes the keyboard back afterwards: ending the edit
    // parks it on the tab strip.
    QPointer<QWidget> from = focusWidget();
    if (from && mCellEditor && from == mCellEditor)
        from = mCellEditor->grid();
    else if (from && cboCell && (from == cboCell || cboCell->isAncestorOf(from)))
        from = cboCell->grid();
    endStepEdit();
    QAction* chosen = nullptr;
    {
        // While the menu is open, changes of focus and selection must neither store an entry nor
        // fill the panel.
        const QScopedValueRollback updating(Updating, true);
        chosen = menu->exec(mapToGlobal(at));
    }
    // Null when the menu was closed without a choice.
    if (chosen)
        runMenuCommand(chosen->data().toInt());
    // Unless the command gave the keyboard to something of its own.
    QWidget* now = focusWidget();
    if (from && from != now && from->isVisible() && from->isEnabled() && (!now || now == tabGroup->tabBar()))
        from->setFocus(Qt::PopupFocusReason);
}

void frmTestSequence::runMenuCommand(int command)
{
    if (command == 24832) {
        DeleteControlItem();
        return;
    }
    if (command >= 24833 && command < 24833 + ControlItemTable::kCount) {
        // The offset into the block is the item's place in the control table: 24833 adds item 0.
        AddControlItem(command - 24833);
        return;
    }
    if (command >= StepEditing::NewTransient && command <= StepEditing::NewScript) {
        const QString prompt = command == StepEditing::NewUserPrompt ? promptRtf() : QString();
        const QString script = command == StepEditing::NewScript ? scriptRtf() : QString();
        // A new step takes the same way as a pasted one, so the place, refresh and selection are
        // worked out in one spot. The clipboard is emptied afterwards, so Paste does not offer the
        // new step.
        ClipboardSteps = {StepEditing::newStep(command, prompt, script)};
        PasteSteps();
        ClipboardSteps.clear();
        return;
    }
    // True when the number was one of the meter panel's.
    if (meterCommand(command))
        return;
    switch (command) {
    case CmdImport:
        importStep();
        return;
    case CmdExport:
        exportStep();
        return;
    case CmdCut:
        CutSelectedSteps();
        return;
    case CmdCopy:
        CopySelectedSteps();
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
        const auto [r1, r2] = selectedRows();
        // Without a selection r starts at -1 and the loop does not run.
        for (int r = r1; r >= 1 && r <= r2; ++r)
            mDoc.mSteps[r - 1].Result = StepResult();
        RefreshStepRow();
        return;
    }
    case CmdTextLoad:
    case CmdTextSave:
    case CmdTextGoto:
        textCommand(command);
        return;
    case CmdInputAdd:
    case CmdInputDelete:
    case CmdInputImport:
    case CmdInputExport:
        userInputCommand(command);
        return;
    default:
        // The meter, harmonic and control items belong to their panels; any
        // other number does nothing.
        return;
    }
}

QString frmTestSequence::promptRtf()
{
    // The scratch box is shared by several functions, so each of them starts from a blank text.
    SetRichTextRtf(rtf[0], BlankRtf());
    QTextCursor c(rtf[0]->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("Message..."));
    return GetRichTextRtf(rtf[0]);
}

QString frmTestSequence::scriptRtf()
{
    SetRichTextRtf(rtf[0], BlankRtf());
    QTextCursor c(rtf[0]->document());
    QTextBlockFormat f = c.blockFormat();
    QList<QTextOption::Tab> stops;
    // A tab stop every 200 twips, 32 in all, so the last stands at 6400.
    for (int i = 0; i < 32; ++i)
        stops << QTextOption::Tab(Twips::toPixels((i + 1) * 200), QTextOption::LeftTab);
    f.setTabPositions(stops);
    c.setBlockFormat(f);
    const QStringList lines = StepEditing::scriptStarterText().split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        // The first line has the format already; each further line is a new paragraph that has to
        // be given the tab stops too.
        if (i > 0)
            c.insertBlock(f);
        c.insertText(lines[i]);
    }
    return GetRichTextRtf(rtf[0]);
}

// ---------------------------------------------------------------- step clipboard and list editing

void frmTestSequence::SelectAllSteps()
{
    if (stepModel->rowCount() == 0)
        return;
    selectRows(1, stepModel->rowCount());
}

void frmTestSequence::CopySelectedSteps()
{
    auto [r1, r2] = selectedRows();
    // With nothing selected the last step is taken. In an empty list that is row 0, which the next
    // test turns away.
    if (r1 < 1)
        r1 = r2 = stepModel->rowCount();
    if (r2 < r1 || r1 < 1)
        return;
    ClipboardSteps = StepEditing::copySteps(mDoc.mSteps, r1 - 1, r2 - 1);
}

void frmTestSequence::CutSelectedSteps()
{
    if (!PutAwayStepProgram())
        return;
    // Read after the program is put away, since closing it can rebuild the rows.
    auto [r1, r2] = selectedRows();
    if (r1 < 1)
        r1 = r2 = stepModel->rowCount();
    if (r2 < r1 || r1 < 1)
        return;
    ClipboardSteps = StepEditing::copySteps(mDoc.mSteps, r1 - 1, r2 - 1);
    DeleteSteps(r1, r2);
}

void frmTestSequence::DeleteSelectedSteps()
{
    if (!PutAwayStepProgram())
        return;
    const auto [r1, r2] = selectedRows();
    // Unlike Cut, this does not fall back on the last step when nothing is selected.
    if (r1 >= 1 && r2 >= r1)
        DeleteSteps(r1, r2);
}

void frmTestSequence::DeleteSteps(int row1, int row2)
{
    CloseOutputSequence();
    StepEditing::deleteSteps(mDoc.mSteps, row1 - 1, row2 - 1);
    // The refresh selects the same row numbers again, which now hold the steps that followed the
    // deleted ones. The block below clears that, so a second Delete does not remove steps nobody
    // chose.
    RefreshStepRow();
    {
        const QScopedValueRollback updating(Updating, true);
        gridSteps->selectionModel()->clear();
        gridSteps->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    ShowStepPanel();
    showRunState(0);
}

void frmTestSequence::PasteSteps()
{
    // Saving a step program passes through the clipboard: what the user
    // pastes is kept aside meanwhile.
    const QList<TestStepRecord> pasted = ClipboardSteps;
    if (!PutAwayStepProgram())
        return;
    // Put back, because closing the program may have left something else in the clipboard.
    ClipboardSteps = pasted;
    const auto [r1, r2] = selectedRows();
    (void)r1;
    // After the selection; after the last step when nothing is selected.
    const int ins = r2 < 1 ? int(mDoc.mSteps.size()) : r2;
    // `ins` is an index from 0 and r2 a row from 1, so the same number means "after the
    // selection": with rows 2 to 3 selected the steps go in at index 3, as row 4.
    const int count = StepEditing::pasteSteps(mDoc.mSteps, ClipboardSteps, ins);
    RefreshStepRow();
    if (count > 0) {
        {
            const QScopedValueRollback updating(Updating, true);
            // The new steps become the selection, so a further paste goes in after them.
            selectRows(ins + 1, ins + count);
        }
        gridSteps->scrollTo(stepModel->index(ins, 0));
        ShowStepPanel();
    }
    showRunState(0);
}

void frmTestSequence::PruneOrphanTransientSteps()
{
    StepEditing::pruneOrphanTransientSteps(mDoc.mSteps);
}

// ---------------------------------------------------------------- import and export

void frmTestSequence::importStep()
{
    FileDialogRequest req;
    req.title = QStringLiteral("Import Test Step:");
    req.initialDir = importExportFolder();
    req.filter = QStringLiteral("Output Sequence (*.fm1;*.fm2;*.fm3)|*.fm1;*.fm2;*.fm3|Test Step (*.tsp)|*.tsp");
    const std::optional<FileDialogResult> chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    const QString path = chosen->fileName;
    storeImportExportFolder(path);
    // Filter 1 is the output sequence and anything else a single test step; the choice goes by the
    // filter, not by the file's ending.
    if (chosen->filterIndex == 1) {
        try {
            WaitCursor wait;
            // Emptied first, so that after the import the buffer holds this file's steps and no
            // older ones.
            mDoc.mStepBuffer.clear();
            mDoc.ImportStepOutputSequence(path, true);
            ClipboardSteps = mDoc.mStepBuffer;
        } catch (const KivError& e) {
            ClipboardSteps.clear();
            MsgBox(QStringLiteral("Error opening Output Sequence \"%1\".\r\n%2").arg(path, e.description()),
                   vbCritical | vbOKOnly, QStringLiteral("Test Sequence Error"));
            return;
        }
    } else {
        try {
            QFile f(path);
            // Thrown as the same error type as a bad content, so both end in the one message
            // below.
            if (!f.open(QIODevice::ReadOnly))
                throw KivError(DbErr::FileError, QStringLiteral("Import"), f.errorString());
            ClipboardSteps = {StepEditing::readTestStepFile(f.readAll())};
        } catch (const KivError& e) {
            ClipboardSteps.clear();
            MsgBox(QStringLiteral("Error opening test step \"%1\".\r\n%2").arg(path, e.description()),
                   vbCritical | vbOKOnly, QStringLiteral("Test Sequence Error"));
            return;
        }
    }
    PasteSteps();
    // The imported steps only passed through the clipboard; leaving them there would offer them
    // for Paste.
    ClipboardSteps.clear();
}

void frmTestSequence::exportStep()
{
    const auto [r1, r2] = selectedRows();
    (void)r2;
    if (r1 < 1)
        return;
    // One step goes out: the first of the selection, which also becomes the current row.
    gridSteps->selectionModel()->setCurrentIndex(stepModel->index(r1 - 1, 0), QItemSelectionModel::NoUpdate);
    const int i = r1 - 1;
    const TestStepRecord& s = mDoc.mSteps[i];
    FileDialogRequest req;
    req.initialDir = importExportFolder();
    req.fileName = QDir(req.initialDir).filePath(StepEditing::defaultExportName(mDoc.mFileTitle, i + 1, s));
    const bool program = s.isType(TestStepType::SteadyState);
    if (program) {
        // The form number makes the file ending: form "2" gives "*.fm2", and a form that is no
        // number counts as 1.
        const QString f = QString::number(KivText::parseInvariant(KivText::trimBlanks(s.Form)).value_or(1));
        req.filter = QStringLiteral("Form %1 (*.fm%1)|*.fm%1").arg(f);
        req.title = QStringLiteral("Export Output Sequence:");
    } else {
        req.filter = QStringLiteral("Test Step (*.tsp)|*.tsp");
        req.title = QStringLiteral("Export Test Step:");
    }
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    const QString path = chosen->fileName;
    storeImportExportFolder(path);
    WaitCursor wait;
    try {
        if (program)
            StepEditing::ExportStepOutputSequence(path, s);
        else
            StepEditing::ExportTestStep(path, s, i + 1);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Error saving %1 \"%2\".\r\n%3")
                   .arg(program ? QStringLiteral("output sequence") : QStringLiteral("test step"), path, e.description()),
               vbCritical | vbOKOnly, QStringLiteral("Test Sequence Error"));
        return;
    }
    // A file written into the browser's folder gets its entry renewed there.
    const QString root = QDir::cleanPath(AppInfo::programPath(QStringLiteral("Output Sequences")));
    auto* files = mStudio ? dynamic_cast<StudioBrowserFiles*>(mStudio->mOwned.browser.get()) : nullptr;
    // The "/" after the root keeps out a neighbouring folder whose name merely begins the same
    // way.
    if (program && files && QDir::cleanPath(path).startsWith(root + u'/')) {
        // Removed and added again, so a file that was overwritten is listed once and with its new
        // contents.
        files->FileListDeleteItem(path);
        files->FileListAddItem(path);
    }
}

// ---------------------------------------------------------------- rich-text and user-input commands

void frmTestSequence::textCommand(int command)
{
    QTextEdit* box = rtf.value(mTextMenuBox);
    if (!box)
        return;
    // Goto and Save leave the text as it is, so they return before the part that stores it.
    if (command == CmdTextGoto) {
        RichTextBoxCommands::Goto(box);
        return;
    }
    if (command == CmdTextSave) {
        RichTextBoxCommands::Save(box);
        return;
    }
    if (!RichTextBoxCommands::Load(box))
        return;
    if (mTextMenuBox == 2) {
        // Stored at once, since a text loaded from the menu need not be followed by the focus
        // change that makes rtf_LostFocus store it.
        mDoc.mInfo.Desc = GetRichTextRtf(box);
    } else if (mTextMenuBox == 1 && CurrentStep >= 0 && CurrentStep < mDoc.mSteps.size()) {
        TestStepRecord& s = mDoc.mSteps[CurrentStep];
        if (s.isType(TestStepType::UserPrompt) || s.isType(TestStepType::Script)) {
            s.Parameter = GetRichTextRtf(box);
            // A prompt keeps its text in both fields, as rtf_LostFocus does; a script's summary is
            // left to the refresh.
            if (s.isType(TestStepType::UserPrompt))
                s.Summary = s.Parameter;
            RefreshStepRow();
        }
    }
    mDoc.UpdateFormTitle();
}

void frmTestSequence::userInputCommand(int command)
{
    // The command works on the current step, so it is dropped when that step is not a User Input
    // step.
    if (CurrentStep < 0 || CurrentStep >= mDoc.mSteps.size()
        || !mDoc.mSteps[CurrentStep].isType(TestStepType::UserInput))
        return;
    switch (command) {
    case CmdInputAdd:
        insertUserInputLine(QStringLiteral("Prompt...,0,VALUE,"));
        return;
    case CmdInputDelete:
        DeleteUserInputRow();
        return;
    case CmdInputExport:
        exportUserInputItem();
        return;
    default:
        break;
    }
    // What remains after the switch is the import.
    FileDialogRequest req;
    req.title = QStringLiteral("Import User Input:");
    req.initialDir = importExportFolder();
    req.filter = QStringLiteral("Text (*.txt)|*.txt");
    const std::optional<FileDialogResult> chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    storeImportExportFolder(chosen->fileName);
    QFile f(chosen->fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Error opening file.\r\n") + f.errorString(), vbCritical | vbOKOnly,
               QStringLiteral("Import File Error"));
        return;
    }
    const QString text = KivText::decodeTextFile(f.readAll());
    int pos = 1;
    // Only the first line of the file is used, as one file holds one item. NextLine may leave the
    // line end on it, which must not get into the step's text.
    QString line = NextLine(text, pos);
    if (line.endsWith(u'\n'))
        line.chop(1);
    insertUserInputLine(line);
}

void frmTestSequence::exportUserInputItem()
{
    // Only the current item goes out; with none there is nothing to write.
    const int item = gridUserInput->currentRow() + 1;
    if (item < 1)
        return;
    FileDialogRequest req;
    req.title = QStringLiteral("Export User Input:");
    req.initialDir = importExportFolder();
    req.filter = QStringLiteral("Text (*.txt)|*.txt");
    req.fileName = QStringLiteral("User Input");
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    storeImportExportFolder(chosen->fileName);
    try {
        // CurrentStep is known to be valid here, because userInputCommand checked it before
        // calling.
        StepEditing::exportUserInputItem(chosen->fileName, mDoc.mSteps[CurrentStep].Parameter, item);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Error saving file \"%1\".\r\n%2").arg(chosen->fileName, e.description()),
               vbCritical | vbOKOnly, QStringLiteral("Export User Input"));
    }
}

// ---------------------------------------------------------------- the Studio's link

namespace {

// The Studio's handle on its test sequence window; letting it go unloads
// the window.
class TestSequenceLink : public StudioWindowLink<frmTestSequence, StudioTestSequence> {
public:
    // The link makes the window itself and its base class unloads it, so the window lasts no
    // longer than the link.
    explicit TestSequenceLink(frmKivStudio* studio) : StudioWindowLink(studio, new frmTestSequence(studio)) {}
    int GetBrowserInfo(const QString& path, qint16& crc, QString& comment) const override
    {
        // -1 also stands for a window that is already gone.
        return mWindow ? mWindow->document().GetBrowserInfo(path, crc, comment) : -1;
    }
    void RunError(int code, const QString& text, const QDateTime& dateTime) override
    {
        if (mWindow)
            mWindow->RunError(code, text, dateTime);
    }
    bool OpenOutputSequence(const QString& path) override
    {
        // A path that belongs to no step is refused before the window is touched, so its selection
        // stays as it is.
        if (!mWindow || mWindow->document().OutputSeqPathToStep(path) < 0)
            return false;
        mWindow->OpenOutputSequence(path);
        return true;
    }
};

} // namespace

void RegisterTestSequenceWindow()
{
    // Starts from the factories registered so far and replaces one, so the entries of other
    // windows are kept.
    StudioWindowFactories f = StudioWindows();
    f.testSequence = [](frmKivStudio* studio) { return std::make_unique<TestSequenceLink>(studio); };
    SetStudioWindowFactories(std::move(f));
}
