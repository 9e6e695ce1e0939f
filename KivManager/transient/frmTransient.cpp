/*
 * Shows a table of transient steps beside a graph of the simulated output voltage. The owner calls
 * Init to load the layout, UpdateGrid while the window is visible to bring in a program, and
 * Unload to save the layout. UpdateGrid fills the model, PlotSimulation turns the model and the
 * two time fields into mPlot, and grid_RowColChange turns the current row into status texts and
 * graph cursors. Clicks and arrow keys on the graph choose a table row, so a selection goes
 * through the table. The mUpdating flag stops signals raised by the window's own changes from
 * starting another round.
 */
#include "frmTransient.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "MeterTraces.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "TransientGraph.h"
#include "TransientGridModel.h"
#include "TransientReadouts.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "WindowRegistry.h"
#include "ZoomPointer.h"
#include "frmMDI.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets a flag for the life of a block.
class Flag {
public:
    // The old value is kept and put back, not simply cleared, so blocks that use the same flag can
    // nest.
    explicit Flag(bool& f, bool value = true) : mF(f), mOld(f) { mF = value; }
    ~Flag() { mF = mOld; }

private:
    // A reference to the caller's flag, which must outlive this object.
    bool& mF;
    bool mOld;
};

} // namespace

// ---- time fields ------------------------------------------------------------------------

void TransientTimeField::stepBy(int steps)
{
    // The size of a step can depend on the current value, so a jump of several steps is made one
    // at a time: steps = -3 calls the stepper three times with -1.
    if (!stepper) {
        QDoubleSpinBox::stepBy(steps);
        return;
    }
    for (int i = 0; i < std::abs(steps); ++i)
        stepper(steps < 0 ? -1 : 1);
}

QAbstractSpinBox::StepEnabled TransientTimeField::stepEnabled() const
{
    if (!stepper)
        return QDoubleSpinBox::stepEnabled();
    // Up stays enabled even at the maximum, while down is enabled above the minimum.
    StepEnabled e = StepUpEnabled;
    if (value() > minimum())
        e |= StepDownEnabled;
    return e;
}

QString TransientTimeField::textFromValue(double value) const
{
    // Shows one to seven decimals, so 2 reads as 2.0 and 0.02 as 0.02. The field itself keeps
    // nine, so a value can be finer than its text.
    return KivText::formatLocale(value, u"0.0######", locale());
}

double TransientTimeField::valueFromText(const QString& text) const
{
    // Text that is not a number leaves the present value in force.
    return KivText::parseLocale(text, locale(), false).value_or(value());
}

QValidator::State TransientTimeField::validate(QString& text, int& pos) const
{
    Q_UNUSED(pos)
    const QString t = text.trimmed();
    // These are beginnings of a number still being typed; calling them Invalid would make the spin
    // box refuse the keystroke.
    if (t.isEmpty() || t == QLatin1String("-") || t.endsWith(locale().decimalPoint()))
        return QValidator::Intermediate;
    const std::optional<double> v = KivText::parseLocale(t, locale(), false);
    if (!v)
        return QValidator::Invalid;
    // A number out of range is Intermediate, not Invalid, because further digits may still bring
    // it into range.
    return *v >= minimum() && *v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// ---- the window -------------------------------------------------------------------------

frmTransient::frmTransient(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTransient"));
    setWindowTitle(QStringLiteral("Transient Data"));
    mGridModel = new TransientGridModel(mModel, this);
    buildControls();
    resize(Twips::toPixels(10770), Twips::toPixels(6030));
}

frmTransient::~frmTransient() = default;

void frmTransient::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->setObjectName(QStringLiteral("lblSplitter"));
    mSplitter->setChildrenCollapsible(false);
    layout->addWidget(mSplitter, 1);

    mGrid = new QTableView(mSplitter);
    mGrid->setObjectName(QStringLiteral("grid"));
    // Setting the model gives the view a new selection model, so the currentRowChanged connection
    // below has to come after this.
    mGrid->setModel(mGridModel);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->verticalHeader()->hide();
    mGrid->verticalHeader()->setDefaultSectionSize(mGrid->fontMetrics().height() + 6);
    mGrid->horizontalHeader()->setHighlightSections(false);
    mGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    mGrid->setAccessibleName(QStringLiteral("Transient rows"));
    mGrid->setMinimumWidth(Twips::toPixels(1200));
    connect(mGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopupMenu(mGrid->viewport()->mapToGlobal(pos)); });
    // Shift+F10 opens the menu at the current row, as the menu key does.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), mGrid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        // With no current row, or one scrolled out of sight, the menu opens at the middle of the
        // table instead.
        QRect cell = mGrid->visualRect(mGrid->currentIndex());
        if (!cell.isValid() || !mGrid->viewport()->rect().intersects(cell))
            cell = mGrid->viewport()->rect();
        ShowPopupMenu(mGrid->viewport()->mapToGlobal(cell.center()));
    });
    connect(mGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { grid_RowColChange(); });
    connect(mGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { expandSegmentRows(); });
    // Widths are in twips, and the list needs an entry for every column the model can have. The
    // cast for the first column reaches the public sizeHintForColumn of the base class, which
    // QTableView declares protected.
    const auto columnWidths = [this] {
        const int widths[] = {1600, 1200, 1200, 800, 800, 800, 800};
        for (int c = 0; c < mGridModel->columnCount(); ++c)
            mGrid->setColumnWidth(c, Twips::toPixels(widths[c]));
        // The names ("Transient 1", "Segment 12") show whole beside their
        // pictures; the table scrolls sideways for what then lies beyond.
        if (mGridModel->columnCount() > 0)
            mGrid->setColumnWidth(
                0, std::max(mGrid->columnWidth(0), static_cast<QAbstractItemView*>(mGrid)->sizeHintForColumn(0)));
    };
    columnWidths();
    // This must stay ahead of the modelReset connection that calls placeSplitter. Qt runs slots in
    // the order of connection, and tableWidth adds up the column widths set here.
    connect(mGridModel, &QAbstractItemModel::modelReset, this, columnWidths);

    mRight = new QWidget(mSplitter);
    auto* right = new QVBoxLayout(mRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    mControls = new QFrame(mRight);
    mControls->setObjectName(QStringLiteral("fraControls"));
    auto* controls = new QGridLayout(mControls);
    controls->setContentsMargins(6, 4, 6, 4);
    controls->setHorizontalSpacing(8);
    controls->setVerticalSpacing(2);
    const int traces[3] = {0, 2, 5};
    const char* captions[3] = {"Phase A", "Phase B", "Phase C"};
    auto* phases = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* c = new QCheckBox(QString::fromLatin1(captions[i]), mControls);
        c->setObjectName(QStringLiteral("ckbPhase%1").arg(i));
        c->setChecked(true);
        // The colour of the caption is also the colour of the trace: PlotSimulation and PrintData
        // read it back from this palette.
        QPalette pal = c->palette();
        pal.setColor(QPalette::WindowText, TraceColor(traces[i]));
        c->setPalette(pal);
        // Connected after setChecked, because mGraph is not made until further down and the slot
        // uses it.
        connect(c, &QCheckBox::toggled, this, [this, i](bool on) { mGraph->setTraceVisible(i, on); });
        phases->addWidget(c);
        mPhase[size_t(i)] = c;
    }
    phases->addSpacing(8);
    const char* lines[2] = {"L-N", "L-L"};
    for (int i = 0; i < 2; ++i) {
        auto* o = new QRadioButton(QString::fromLatin1(lines[i]), mControls);
        o->setObjectName(QStringLiteral("optLine%1").arg(i));
        // Both buttons report a switch, one going off and one going on; acting on the one going on
        // gives a single plot.
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !mUpdating)
                PlotSimulation();
        });
        phases->addWidget(o);
        mLine[size_t(i)] = o;
    }
    {
        // The slot is already connected, and a plot now would use time fields and a graph that do
        // not exist yet.
        Flag quiet(mUpdating);
        mLine[0]->setChecked(true);
    }
    phases->addStretch(1);
    controls->addLayout(phases, 1, 0, 1, 2);

    auto* times = new QHBoxLayout;
    auto makeField = [this, times](const QString& label, const QString& name, double lo, double hi) {
        auto* l = new QLabel(label, mControls);
        auto* f = new TransientTimeField(mControls);
        f->setObjectName(name);
        // The decimals come before the range, since the spin box rounds its limits to the decimals
        // in force.
        f->setDecimals(9);
        f->setRange(lo, hi);
        // Without keyboard tracking the value changes when the entry is finished, so a half-typed
        // number starts no simulation.
        f->setKeyboardTracking(false);
        f->setAccelerated(false);
        f->setSuffix(QString());
        f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("00.0000000")) + 30);
        l->setBuddy(f);
        times->addWidget(l);
        times->addWidget(f);
        return f;
    };
    mTimeStart = makeField(QStringLiteral("H &Pos"), QStringLiteral("numTimeStart"), Transient::kMinStart,
                           Transient::kMaxStart);
    mTimeStart->setToolTip(QStringLiteral("Time at the left edge of the graph (seconds)"));
    mTimeDiv = makeField(QStringLiteral("H &Div"), QStringLiteral("numTimeDiv"), Transient::kMinWidth,
                         Transient::kMaxWidth);
    mTimeDiv->setToolTip(QStringLiteral("Width of the time window (seconds)"));
    mTimeDiv->setValue(0.02);
    // The step depends on the window width as well as on the start, so the two fields are read
    // together.
    mTimeStart->stepper = [this](int direction) {
        mTimeStart->setValue(Transient::stepTimeStart(mTimeStart->value(), mTimeDiv->value(), direction));
    };
    mTimeDiv->stepper = [this](int direction) {
        if (direction < 0 && mTimeDiv->value() <= Transient::kMinWidth)
            return;
        StepTimeSpan(mTimeDiv->value(), direction);
    };
    // Connected after the first width is set, so that building the window plots nothing. Code that
    // changes both fields holds mUpdating and then plots once itself.
    for (TransientTimeField* f : {mTimeStart, mTimeDiv})
        connect(f, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!mUpdating)
                PlotSimulation();
        });

    mToolBar = new QToolBar(mControls);
    mToolBar->setObjectName(QStringLiteral("toolBar"));
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* grid = mToolBar->addAction(QStringLiteral("&Table"));
    // Object names serve as the keys by which toolButton finds an action.
    grid->setObjectName(QStringLiteral("GRID"));
    grid->setToolTip(QStringLiteral("Show Table/Grid"));
    grid->setCheckable(true);
    // The triggered signal comes from the user's click and not from setChecked, so loadLayout has
    // to call ShowGrid itself.
    connect(grid, &QAction::triggered, this, [this] { toolBar_ButtonClick(QStringLiteral("GRID")); });
    mToolBar->addSeparator();
    mModes = new QActionGroup(this);
    mModes->setExclusive(true);
    const std::pair<const char*, const char*> modes[] = {{"HAND", "P&an"}, {"ZOOM", "&Zoom"}, {"SELECT", "&Select"}};
    for (auto [key, text] : modes) {
        QAction* a = mToolBar->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString(QString::fromLatin1(text)).remove(u'&'));
        a->setCheckable(true);
        mModes->addAction(a);
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { toolBar_ButtonClick(k); });
    }
    // A toolbar gives its buttons no keyboard focus; the tab order set below needs them to take
    // it.
    for (QAction* a : mToolBar->actions())
        if (QWidget* w = mToolBar->widgetForAction(a))
            w->setFocusPolicy(Qt::TabFocus);
    times->addStretch(1);
    controls->addLayout(times, 2, 0, 1, 2);
    // The toolbar on a row of its own, so no button goes into an overflow menu.
    auto* tools = new QHBoxLayout;
    tools->addWidget(mToolBar);
    tools->addStretch(1);
    controls->addLayout(tools, 0, 0, 1, 2);
    right->addWidget(mControls);

    mGraph = new TransientGraph(mRight);
    mGraph->setMinimumSize(Twips::toPixels(3000), Twips::toPixels(1500));
    right->addWidget(mGraph, 1);
    connect(mGraph, &TransientGraph::plotAreaMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, double x) { graph_PlotAreaMouseDown(b, m, x); });
    connect(mGraph, &TransientGraph::plotAreaMouseMove, this,
            [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, double x) { graph_PlotAreaMouseMove(b, m, x); });
    connect(mGraph, &TransientGraph::menuRequested, this, &frmTransient::ShowPopupMenu);
    connect(mGraph, &TransientGraph::arrowKey, this, [this](int key) { graph_ArrowKey(key); });
    connect(mGraph, &TransientGraph::shiftChanged, this, [this](bool down) {
        mShift = down;
        updateModeCursor();
    });

    mSplitter->addWidget(mGrid);
    mSplitter->addWidget(mRight);
    mSplitter->setStretchFactor(0, 0);
    mSplitter->setStretchFactor(1, 1);
    // This signal comes from dragging the handle and not from setSizes, so placeSplitter does not
    // overwrite the width the user chose.
    connect(mSplitter, &QSplitter::splitterMoved, this, [this] {
        if (!mGrid->isHidden())
            mSplitterPx = mGrid->width();
    });
    // The table's heading columns take their width when rows come in: a
    // table at its first width keeps them whole.
    connect(mGridModel, &QAbstractItemModel::modelReset, this, [this] { placeSplitter(); });

    mStatus = new KeyedStatusBar(this);
    mStatus->setObjectName(QStringLiteral("staStatus"));
    mStatus->setImage(QStringLiteral("DELTA"), TransientGridModel::icon(QStringLiteral("DELTA")).pixmap(16, 16));
    // The panels start hidden; grid_RowColChange shows those that the current row needs.
    for (const char* key : Transient::panelKeys()) {
        StatusPanel* p = mStatus->addPanel(QString::fromLatin1(key), QString(), QString(), Twips::toPixels(1500));
        p->setPanelVisible(false);
    }
    layout->addWidget(mStatus);

    mPopup = new QMenu(this);
    mPopup->setObjectName(QStringLiteral("mPopupMenu"));
    QAction* exportAction = mPopup->addAction(QStringLiteral("Export..."));
    exportAction->setObjectName(QStringLiteral("Export"));
    exportAction->setData(0x6000);
    QAction* printAction = mPopup->addAction(QStringLiteral("Print..."));
    printAction->setObjectName(QStringLiteral("Print"));
    printAction->setData(0x6001);
    connect(exportAction, &QAction::triggered, this, [this] { ExportData(); });
    connect(printAction, &QAction::triggered, this, [this] { PrintData(); });

    // Tab goes through the controls in reading order, the table first.
    QWidget* previous = mGrid;
    // Separators also have a widget in the toolbar, so they are left out of the tab chain by name
    // of their action.
    for (QAction* a : mToolBar->actions())
        if (QWidget* w = mToolBar->widgetForAction(a); w && !a->isSeparator()) {
            setTabOrder(previous, w);
            previous = w;
        }
    setTabOrder(previous, mPhase[0]);
    setTabOrder(mPhase[0], mPhase[1]);
    setTabOrder(mPhase[1], mPhase[2]);
    setTabOrder(mPhase[2], mLine[0]);
    setTabOrder(mLine[0], mLine[1]);
    setTabOrder(mLine[1], mTimeStart);
    setTabOrder(mTimeStart, mTimeDiv);
    setTabOrder(mTimeDiv, mGraph);

    // Without a program: the table is hidden until the layout says otherwise.
    mGrid->hide();
    toolButton(QStringLiteral("SELECT"))->setChecked(true);
    updateModeCursor();
    updatePhaseCaptions(3);
}

QString frmTransient::settingKey(const char* name) const
{
    // The suffix keeps the layouts of different owners apart: "Transient Grid" with suffix 2
    // becomes "Transient Grid2".
    return QString::fromLatin1(name) + QString::number(mSettingsSuffix);
}

// Returns null for an unknown key. The callers that pass a fixed key use the result without a
// test, so those object names must not change alone.
QAction* frmTransient::toolButton(const QString& key) const
{
    for (QAction* a : mToolBar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void frmTransient::Init(std::function<TransientOwnerInfo()> ownerInfo, int settingsSuffix)
{
    // The owner function and the suffix are stored first, as loadLayout builds its setting names
    // from the suffix.
    mOwnerInfo = std::move(ownerInfo);
    mSettingsSuffix = settingsSuffix;
    loadLayout();
}

void frmTransient::loadLayout()
{
    // Sizes are kept in twips, as plain numbers with ".".
    auto setting = [this](const char* name, const char* def) {
        const QString text = GetSetting(SettingsSection(), settingKey(name), QString::fromLatin1(def));
        // A stored text that does not parse as a number gives the default, just as a missing
        // setting does.
        return KivText::parseInvariant(text).value_or(QString::fromLatin1(def).toDouble());
    };
    // Kept in twips because the test for the first width compares the stored number itself, before
    // any rounding to pixels.
    const double splitterTwips = setting("Transient Splitter", "4445");
    const int splitter = Twips::toPixels(splitterTwips);
    const int height = Twips::toPixels(setting("Transient Height", "6030"));
    const int width = Twips::toPixels(setting("Transient Width", "10770"));
    resize(std::max(width, minimumSizeHint().width()), std::max(height, minimumSizeHint().height()));
    // The first width (also as stored by a view that was never moved) shows
    // the names, Elapsed and Duration whole, however wide the names are.
    mSplitterPx = splitterTwips == kFirstSplitterTwips ? 0 : std::max(splitter, mGrid->minimumWidth());
    const bool grid = setting("Transient Grid", "0") == 1;
    // The button is set before ShowGrid so that its state, which Unload saves, agrees with the
    // table.
    toolButton(QStringLiteral("GRID"))->setChecked(grid);
    ShowGrid(grid);
    toolButton(QStringLiteral("SELECT"))->setChecked(true);
    toolBar_ButtonClick(QStringLiteral("SELECT"));
    // From here Unload may save; before this it would write sizes under a suffix that Init had not
    // set.
    mLoaded = true;
}

// Saves the layout once. It also sets mUnloaded, which lets the next close event through, so the
// owner calls it before really closing the window.
void frmTransient::Unload()
{
    if (mUnloaded || !mLoaded)
        return;
    mUnloaded = true;
    // The normal size, also of a maximised window.
    QSize size = this->size();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(this))) {
        if (sub->isMaximized() || sub->isMinimized()) {
            const QRect normal = sub->normalGeometry();
            // The frame's normal size includes its border and title, so their present share is
            // taken off. With a normal frame of 730 x 440, a frame now 1290 x 830 and a view of
            // 1280 x 800, the result is 720 x 410.
            if (normal.isValid())
                size = normal.size() - (sub->size() - this->size());
        }
    }
    const QString section = SettingsSection();
    const bool grid = toolButton(QStringLiteral("GRID"))->isChecked();
    SaveSetting(section, settingKey("Transient Grid"), grid ? QStringLiteral("1") : QStringLiteral("0"));
    // Uses tableWidth and not the widget's own width, so that a hidden table still saves a
    // sensible value.
    SaveSetting(section, settingKey("Transient Splitter"), QString::number(Twips::fromPixels(tableWidth())));
    SaveSetting(section, settingKey("Transient Height"), QString::number(Twips::fromPixels(size.height())));
    SaveSetting(section, settingKey("Transient Width"), QString::number(Twips::fromPixels(size.width())));
}

void frmTransient::closeEvent(QCloseEvent* e)
{
    if (mUnloaded) {
        e->accept();
        return;
    }
    // The close box only hides the view: the owner shows it again.
    e->ignore();
    // The surrounding frame is hidden as well, or it would stay behind empty.
    QWidget* frame = WindowRegistry::frameOf(this);
    if (frame)
        frame->hide();
    hide();
}

void frmTransient::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    expandSegmentRows();
}

void frmTransient::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // After the splitter has taken its new width.
    QTimer::singleShot(0, this, [this] {
        // The timer is tied to this view, so the call is dropped if the view is destroyed first.
        placeSplitter();
        expandSegmentRows();
    });
}

void frmTransient::Form_Activate()
{
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    ToolbarSet set;
    set.newState = 2;
    set.newTip.clear();
    set.openState = 0;
    set.openTip = QStringLiteral("Open Settings File...");
    set.saveState = 0;
    set.saveTip = QStringLiteral("Export");
    set.saveAsState = 2;
    set.saveAsTip.clear();
    set.revertState = 2;
    set.revertTip.clear();
    set.printState = 0;
    set.printTip.clear();
    // The number 10 must match the one in Form_Deactivate.
    main->FormActivate(true, 10, set);
}

void frmTransient::Form_Deactivate()
{
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    ToolbarSet set;
    main->FormActivate(false, 10, set);
}

void frmTransient::ClearWaves()
{
    mModel.ClearWaves();
}

// Loads a program into the view. A hidden window ignores the call, so the owner has to call again
// after showing it. With resetView the time window is fitted to the data; without it the window
// stays and the row under the old cursors is chosen again.
void frmTransient::UpdateGrid(Database& db, int programNo, std::optional<int> segmentNo, bool resetView)
{
    if (!isVisible() || mUpdating)
        return;
    // Before Init there is no owner function, and default values are used.
    mModel.owner = mOwnerInfo ? mOwnerInfo() : TransientOwnerInfo{};
    mModel.caption = windowTitle();
    // The signal works as a question: a receiver fills the list before emit returns. It must be
    // connected directly, since the list is local and gone once the lambda returns. With no
    // receiver the list is empty.
    mModel.getWaveform = [this](int bank, int wfNum) {
        QList<float> samples;
        emit GetWaveform(bank, wfNum, &samples);
        return samples;
    };
    bool shown = false;
    {
        // While the flag is held, neither the time fields nor the change of current row act on
        // their own; otherwise readouts would be made from the previous plot. The plot and
        // readouts follow once below.
        Flag updating(mUpdating);
        shown = mModel.update(db, programNo, segmentNo);
        mGridModel->refresh();
        if (!shown) {
            mStatus->hide();
            mTimeStart->setValue(0);
            mTimeDiv->setValue(Transient::stepTimeSpan(0.01, 0));
        } else {
            mStatus->show();
            if (resetView) {
                mTimeStart->setValue(0);
                // With type None the width comes from two periods, 2.0 / 50 = 0.04 s at 50 Hz;
                // otherwise it comes from the event time. A frequency of 0 gives 0, and the width
                // then stays as it was.
                const double span = mModel.mTransientType == Transient::None
                                        ? (mModel.mSteadyFrequency > 0 ? 2.0 / mModel.mSteadyFrequency : 0.0)
                                        : double(mModel.mEventTime);
                if (span > 0)
                    mTimeDiv->setValue(Transient::stepTimeSpan(span, 0));
            }
            const QModelIndex current = mGridModel->index(TransientGridModel::tableRow(mModel.currentRow()), 0);
            mGrid->setCurrentIndex(current);
            mGrid->scrollTo(current);
        }
    }
    if (!shown) {
        PlotSimulation();
        return;
    }
    if (!resetView) {
        Flag suppress(mSuppressScroll);
        // The middle of the cursors stands for a click there: cursors at 0.010 and 0.014 give
        // 0.012. NoButton chooses a row in whatever mode is active and cannot zoom, and the flag
        // keeps the time window where it is.
        const double x = (mGraph->cursorLeft() + mGraph->cursorRight()) / 2;
        graph_PlotAreaMouseDown(Qt::NoButton, Qt::NoModifier, x);
    }
    // The plot comes before the readouts because they use mPlot.dt.
    PlotSimulation();
    grid_RowColChange();
    expandSegmentRows();

    // The notices come last, when the view is complete; the view may be
    // closed while one waits.
    const QString missing = mModel.takeMissingNotice();
    // Both texts are fetched before the first message box, since the members may be gone when it
    // closes.
    const QString zero = mModel.takeZeroFrequencyNotice();
    // Becomes null if the view is destroyed while a box is open; it is tested before each later
    // use of the view.
    QPointer<frmTransient> self(this);
    mInNotice = true;
    if (!missing.isEmpty())
        DialogService::instance().msgBox(missing, vbInformation, QStringLiteral("Missing Waveform"));
    if (self && !zero.isEmpty())
        DialogService::instance().msgBox(zero, vbExclamation, QStringLiteral("Zero Frequency"));
    if (self)
        mInNotice = false;
}

// Form 1 and form 2 use the first check box alone, and form 3 uses all three with the line choice.
// The & marks the shortcut letter, so "Phase A&B" is seen as "Phase AB".
void frmTransient::updatePhaseCaptions(int form)
{
    const bool three = form == 3;
    if (form == 1) {
        mPhase[0]->setText(QStringLiteral("Phase &1"));
    } else if (form == 2) {
        mPhase[0]->setText(QStringLiteral("Phase A&B"));
    } else if (three) {
        const bool ll = mLine[1]->isChecked();
        mPhase[0]->setText(ll ? QStringLiteral("Phase A-&B") : QStringLiteral("Phase &A"));
        mPhase[1]->setText(ll ? QStringLiteral("Phase B-&C") : QStringLiteral("Phase &B"));
        mPhase[2]->setText(ll ? QStringLiteral("Phase C-A") : QStringLiteral("Phase &C"));
    }
    for (QWidget* w : {static_cast<QWidget*>(mPhase[1]), static_cast<QWidget*>(mPhase[2]),
                       static_cast<QWidget*>(mLine[0]), static_cast<QWidget*>(mLine[1])})
        w->setVisible(three);
}

void frmTransient::PlotSimulation()
{
    const double start = mTimeStart->value();
    const double width = mTimeDiv->value();
    // The axis is set before the form is looked at, so an empty graph also follows the time
    // fields.
    mGraph->setTimeAxis(start, width);
    if (mModel.mForm == 0) {
        mGraph->clearPlot();
        updatePhaseCaptions(3);
        return;
    }
    Transient::Plot plot = Transient::simulate(mModel, start, width, mLine[1]->isChecked());
    // A simulation without phases leaves the last plot in mPlot.
    if (plot.phases == 0)
        return;
    mPlot = std::move(plot);
    // The captions must be right before the loop below, which takes the trace names from them.
    updatePhaseCaptions(mModel.mForm);
    std::array<bool, 3> visible{};
    std::array<QColor, 3> colours{};
    std::array<QString, 3> names{};
    for (int p = 0; p < 3; ++p) {
        visible[size_t(p)] = mPhase[size_t(p)]->isChecked();
        colours[size_t(p)] = mPhase[size_t(p)]->palette().color(QPalette::WindowText);
        names[size_t(p)] = mPhase[size_t(p)]->text().remove(u'&');
    }
    mGraph->showPlot(mPlot, visible, colours, names);
}

void frmTransient::StepTimeSpan(double value, int direction)
{
    const double next = Transient::stepTimeSpan(value, direction);
    // A result of 0 or less means no change. Otherwise the field's own signal starts the plot.
    if (next > 0)
        mTimeDiv->setValue(next);
}

// A width chosen by the user wins. Otherwise the first three columns must fit: 120 + 80 + 80, a
// frame of 1 on both sides and a scroll bar of 16 make 298, which is used if the first width is
// 296.
int frmTransient::tableWidth() const
{
    if (mSplitterPx > 0)
        return mSplitterPx;
    const int first = Twips::toPixels(kFirstSplitterTwips);
    if (mGridModel->columnCount() < 3)
        return first;
    int heading = 2 * mGrid->frameWidth() + mGrid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 3; ++c)
        heading += mGrid->columnWidth(c);
    return std::max(first, heading);
}

void frmTransient::placeSplitter()
{
    // Tests isHidden and not isVisible, so the table is also placed while the window as a whole is
    // not yet shown.
    if (mGrid->isHidden())
        return;
    // The table keeps its width (within the window); the graph takes the rest.
    const int total = mSplitter->width() - mSplitter->handleWidth();
    // The graph is left at least one pixel: a total of 600 and a wanted 900 give 599 and 1. The
    // inner max keeps the upper limit from falling below the lower one, which std::clamp does not
    // allow, when the splitter has no width yet.
    const int left = std::clamp(tableWidth(), 1, std::max(1, total - 1));
    mSplitter->setSizes({left, std::max(1, total - left)});
}

void frmTransient::ShowGrid(bool visible)
{
    // Visibility first, because placeSplitter does nothing for a hidden table.
    mGrid->setVisible(visible);
    placeSplitter();
    expandSegmentRows();
}

void frmTransient::ShowPopupMenu(const QPoint& globalPos)
{
    mPopup->popup(globalPos);
}

void frmTransient::toolBar_ButtonClick(const QString& key)
{
    if (key == QLatin1String("GRID")) {
        ShowGrid(toolButton(key)->isChecked());
        return;
    }
    if (QAction* a = toolButton(key); a && mModes->actions().contains(a)) {
        // Needed for calls from code such as loadLayout; after a user's click the button is
        // already checked.
        a->setChecked(true);
        updateModeCursor();
    }
}

void frmTransient::updateModeCursor()
{
    if (toolButton(QStringLiteral("HAND"))->isChecked())
        mGraph->setModeCursor(Qt::OpenHandCursor);
    else if (toolButton(QStringLiteral("ZOOM"))->isChecked())
        mGraph->setModeCursor(zoomPointer(mShift));
    else if (toolButton(QStringLiteral("SELECT"))->isChecked())
        mGraph->setModeCursor(Qt::CrossCursor);
    else
        mGraph->setModeCursor(Qt::ArrowCursor);
}

void frmTransient::graph_PlotAreaMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x)
{
    // Remembered in every mode, as the time under the pointer from which a pan is measured.
    mPanAnchor = x;
    if (toolButton(QStringLiteral("ZOOM"))->isChecked() && button == Qt::LeftButton) {
        {
            Flag updating(mUpdating);
            // A click at 0.05 with width 0.02 gives width 0.01 and start 0.045; with Shift it
            // gives width 0.04 and start 0.03.
            const double width = modifiers & Qt::ShiftModifier ? mTimeDiv->value() * 2 : mTimeDiv->value() / 2;
            mTimeDiv->setValue(width);
            // The width is read back from the field, which may have limited it, so that the click
            // stays in the middle.
            mTimeStart->setValue(x - mTimeDiv->value() / 2);
        }
        PlotSimulation();
    }
    // NoButton marks a call from UpdateGrid, which chooses a row whatever the mode.
    if (toolButton(QStringLiteral("SELECT"))->isChecked() || button == Qt::NoButton) {
        const Transient::Selection s = Transient::selectAt(mModel, x, mPlot.dt);
        if (!s.found || mGridModel->rowCount() == 0)
            return;
        mGraph->setCursors(s.left, s.right);
        setCurrentTableRow(s.gridRow, true);
    }
}

void frmTransient::graph_PlotAreaMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, double x)
{
    // The start moves against the pointer, so the curve follows it. With the anchor at 0.030, the
    // pointer at 0.033 and the start at 0.020, the new start is 0.017 and the pointer is over
    // 0.030 again; hence the anchor is not moved.
    if (toolButton(QStringLiteral("HAND"))->isChecked() && (buttons & Qt::LeftButton))
        mTimeStart->setValue(mTimeStart->value() - (x - mPanAnchor));
}

void frmTransient::graph_ArrowKey(int key)
{
    const int rows = mGridModel->rowCount();
    if (rows == 0)
        return;
    // Rows count from 1 here. Without a current row the index is -1, which is raised to 0 and so
    // taken as the first table row.
    const int current = TransientGridModel::modelRow(std::max(0, mGrid->currentIndex().row()));
    if ((key == Qt::Key_Left || key == Qt::Key_Up) && current >= 2)
        setCurrentTableRow(current - 1, false);
    else if ((key == Qt::Key_Right || key == Qt::Key_Down) && current < rows)
        setCurrentTableRow(current + 1, false);
}

void frmTransient::setCurrentTableRow(int modelRow, bool scrollToTop)
{
    const QModelIndex idx = mGridModel->index(TransientGridModel::tableRow(modelRow), 0);
    if (!idx.isValid())
        return;
    // Measured before scrolling, since it decides how to scroll. A row cut off at the top or
    // bottom counts as not on screen.
    const QRect r = mGrid->visualRect(idx);
    const bool onScreen = r.isValid() && r.top() >= 0 && r.bottom() <= mGrid->viewport()->height();
    if (scrollToTop && !onScreen)
        mGrid->scrollTo(idx, QAbstractItemView::PositionAtTop);
    else
        mGrid->scrollTo(idx);
    // Choosing the row that is already current raises no currentRowChanged, so the readouts are
    // refreshed directly; otherwise the signal does it.
    if (mGrid->currentIndex().row() == idx.row())
        grid_RowColChange();
    else
        mGrid->setCurrentIndex(idx);
}

void frmTransient::grid_RowColChange()
{
    if (mUpdating)
        return;
    const QModelIndex current = mGrid->currentIndex();
    if (!current.isValid())
        return;
    const int row = TransientGridModel::modelRow(current.row());
    // Held while Selected is emitted, so a receiver that calls UpdateGrid in answer is turned
    // away.
    Flag updating(mUpdating);
    const Transient::RowReadout r = Transient::readoutFor(mModel, row, mPlot.dt);
    if (!r.valid)
        return;
    for (size_t i = 0; i < r.panels.size(); ++i) {
        // The readout's panels are in the same order as panelKeys, which gives the name for the
        // same index.
        StatusPanel* p = mStatus->panel(QString::fromLatin1(Transient::panelKeys()[i]));
        if (!p)
            continue;
        p->setPanelText(r.panels[i].text);
        p->setPicture(r.panels[i].picture);
        p->setPanelVisible(r.panels[i].visible);
    }
    mGraph->setCursors(r.left, r.right);
    emit Selected(r.selected);
    if (!mSuppressScroll && (r.t < mGraph->timeMin() || r.t > mGraph->timeMax())) {
        // Cleared early so that the new start value is plotted. The guard at the top means the
        // flag was false on entry, so the destructor leaves it false. A time of 0.08 with width
        // 0.02 puts the start at 0.07.
        mUpdating = false;
        mTimeStart->setValue(r.t - mTimeDiv->value() / 2);
    }
}

void frmTransient::expandSegmentRows()
{
    if (mUpdating || mGridModel->rowCount() == 0)
        return;
    // Gives the model the first row on screen; rowAt returns -1 when no row lies there, and 0 is
    // used then.
    const int top = std::max(0, mGrid->rowAt(0));
    mGridModel->setTopRow(top);
}

void frmTransient::ExportData()
{
    QStringList lines;
    {
        // Every step row's texts, also of rows never on screen.
        WaitCursor wait;
        // The texts are gathered inside the block so that the wait cursor ends before the export
        // begins.
        lines = mModel.gridLines();
    }
    MeterTraces::ExportMeterData(QStringLiteral("Export Output Voltage Simulation Data To:"), mModel.tag(), lines);
}

void frmTransient::PrintData()
{
    std::vector<MeterTraces::Trace> traces;
    // Prints the last plot over the time range now on the graph. A trace that is switched off is
    // still passed on, marked as not visible.
    for (int p = 0; p < mPlot.phases; ++p) {
        MeterTraces::Trace t;
        t.points = mPlot.points[size_t(p)];
        t.colour = mPhase[size_t(p)]->palette().color(QPalette::WindowText);
        t.visible = mGraph->traceVisible(p);
        t.volts = true;
        traces.push_back(std::move(t));
    }
    MeterTraces::PrintMeterGraph(windowTitle(), mGraph->timeMin(), mGraph->timeMax(), float(mGraph->voltsMax()), 0,
                                 traces);
}
