/*
 * Shows three resistor banks, a control module and a status bar as a window over a LoadPanel,
 * which holds their state and does the work. A user action runs from a control through the
 * connections of bindControls into the panel; when the panel signals a change, sync copies its
 * state back into the controls. Ohms and amps text reaches the panel at each change, while the end
 * of an entry, by Enter or by leaving the field, goes through eventFilter and fieldDone. The panel
 * needs the board first, and the controls must exist before they are bound and shown.
 */
#include "frmLoad.h"

#include "KeyedStatusBar.h"
#include "ListFit.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The program's waits: windows repaint and timers run, the user's input
// waits until the panel's work is done.
LoadPanel::Waits programWaits()
{
    LoadPanel::Waits w;
    w.sleep = [](double seconds) {
        QEventLoop loop;
        // The loop is also the timer's context, so the shot cannot outlive it. Seconds are rounded
        // to whole milliseconds: 0.0125 s becomes 12.5 and waits 13 ms.
        QTimer::singleShot(int(std::lround(seconds * 1000.0)), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    };
    w.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    return w;
}

// Splits a value laid out as 0xRRGGBB: 0xFFD200 gives red 255, green 210, blue 0. Bits above the
// lowest 24 are ignored, and 0 gives black, which ConnectToggle::show treats as no colour.
QColor rgb(unsigned value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Runs apply on the widget with its signals blocked; the blocker restores the earlier state when
// the function returns. Only this one widget is silenced, so others that change as a consequence
// still emit.
template <class W, class V>
void quietly(W* widget, const V& apply)
{
    const QSignalBlocker block(widget);
    apply(widget);
}

// Rebuilds the list only when its texts differ, so an unchanged list is not cleared at each sync.
// The index is set last because clear() drops the current one; -1 selects nothing.
void setItems(QComboBox* box, const QStringList& items, int index)
{
    const QSignalBlocker block(box);
    QStringList now;
    for (int i = 0; i < box->count(); ++i)
        now.append(box->itemText(i));
    if (now != items) {
        box->clear();
        box->addItems(items);
        fitListToItems(box);
    }
    box->setCurrentIndex(index);
}

// An equal text is left alone because setText moves the cursor to the end and clears the modified
// flag. Without the test, a sync in the middle of typing would make fieldDone believe that the
// user had changed nothing.
void setFieldText(QLineEdit* field, const QString& text)
{
    if (field->text() != text) {
        const QSignalBlocker block(field);
        field->setText(text);
    }
}

} // namespace

// ---------------------------------------------------------------- small controls

UpDownArrows::UpDownArrows(QWidget* parent) : QAbstractSpinBox(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

// Only the direction counts, since the control keeps no value of its own: steps of 1 and of 10
// both emit a single arrowClicked(true), -1 emits arrowClicked(false) and 0 emits nothing. The
// panel works out the new field text.
void UpDownArrows::stepBy(int steps)
{
    if (steps != 0)
        emit arrowClicked(steps > 0);
}

// Just wide enough for the arrows: with an up button of 16 pixels and a frame of 2 the width is 16
// + 2 * 2 + 6 = 26. The 12 is a floor for styles that report a very narrow button. The height
// stays that of an ordinary spin box.
QSize UpDownArrows::sizeHint() const
{
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
    const int h = QAbstractSpinBox::sizeHint().height();
    return {std::max(up.width(), 12) + 2 * style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &opt, this) + 6, h};
}

ConnectToggle::ConnectToggle(QWidget* parent) : QPushButton(parent)
{
    // Being checkable makes the button emit toggled, the signal that bindControls hands to
    // setConnectValue.
    setCheckable(true);
}

// Sets the caption and colour only; the checked state is set apart from it, in sync. The colour is
// applied only when on, valid and not black; otherwise an empty style sheet brings back the normal
// look, so a colour from an earlier connection does not stay.
void ConnectToggle::show(bool on, const QString& onText, const QColor& onColor)
{
    mOnColor = onColor;
    setText(on ? onText : QStringLiteral("&Connect"));
    setStyleSheet(on && onColor.isValid() && onColor != Qt::black
                      ? QStringLiteral("QPushButton { background-color: %1; color: black; }").arg(onColor.name())
                      : QString());
}

// ---------------------------------------------------------------- window

frmLoad::frmLoad(std::unique_ptr<DigitalIoBoard> board, std::optional<LoadPanel::Waits> waits, QWidget* parent)
    : InstrumentWindow(5, parent), mBoard(board ? std::move(board) : std::make_unique<AbsentDigitalIoBoard>())
{
    setObjectName(QStringLiteral("frmLoad"));
    setWindowTitle(QStringLiteral("Load Controls"));
    beep = [] { QApplication::beep(); };
    // The panel is built over *mBoard, which is never null here: without a board the initializer
    // list puts an AbsentDigitalIoBoard in its place. The board has to outlive the panel. Waits
    // passed by the caller replace the program's own.
    mPanel = std::make_unique<LoadPanel>(*mBoard, waits ? *waits : programWaits());

    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int b = 0; b < 3; ++b)
        row->addWidget(buildBank(b), 1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildModule());
    cmdConnect = new ConnectToggle(this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    right->addWidget(cmdConnect);
    right->addStretch(1);
    row->addLayout(right, 1);
    root->addLayout(row, 1);
    buildStatusBar();
    root->addWidget(staStatus);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    // The timer is only set up here; the panel starts and stops it through refreshTimerChanged. As
    // the program's waits hold back user input but not timers, a tick can arrive while the panel
    // is inside one of them.
    tmrRefresh->setInterval(300);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { mPanel->tmrRefresh_Timer(); });

    connect(mPanel.get(), &LoadPanel::changed, this, &frmLoad::sync);
    connect(mPanel.get(), &LoadPanel::refreshTimerChanged, this, [this](bool on) {
        if (on)
            tmrRefresh->start();
        else
            tmrRefresh->stop();
    });
    connect(mPanel.get(), &LoadPanel::busyChanged, this, &frmLoad::showBusy);
    connect(mPanel.get(), &LoadPanel::inputRefused, this, &frmLoad::refused);
    connect(mPanel.get(), &LoadPanel::Error, this, &frmLoad::Error);
    connect(mPanel.get(), &LoadPanel::ConnectState, this, &frmLoad::ConnectState);
    bindControls();

    // Runs after all connections are made, so that signals raised while loading already reach the
    // window. The sync that follows shows the starting state even if no change was signalled.
    mPanel->Form_Load();
    sync();
    // The design size is in twips: at 15 twips a pixel, 8715 by 5205 is 581 by 347 pixels.
    // expandedTo takes the larger value in each direction, so the layout is not squeezed below its
    // size hint.
    const QSize design(Twips::toPixels(8715), Twips::toPixels(5205));
    resize(design.expandedTo(sizeHint()));
    WindowRegistry::add(this);
    // The status bar that a connect shows needs its room.
    WindowRegistry::growWithContents(this);
}

frmLoad::~frmLoad()
{
    WindowRegistry::remove(this);
    // The members are destroyed after this body. Cutting the connections first keeps a signal
    // raised during the panel's destruction from calling sync or another handler on a window that
    // is already half gone.
    disconnect(mPanel.get(), nullptr, this, nullptr);
}

// Fills slot b of each per-bank array and returns the frame. Grid rows 0 to 7 hold the resistor
// boxes, 8 the reset button, 9 to 13 the labelled values, and 14 takes the spare height.
QWidget* frmLoad::buildBank(int b)
{
    static const char* const kLabels[] = {"Range:", "Ohms:", "Amps:", "Volts:", "Watts:"};
    auto* frame = new QGroupBox(this);
    fraBank[size_t(b)] = frame;
    frame->setObjectName(QStringLiteral("fraBank%1").arg(b));
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(2);
    for (int k = 0; k < 8; ++k) {
        // The 24 boxes share one array indexed 8 * bank + position, so position 3 of bank 2 is box
        // 19. Only the eighth box of a bank has a fixed caption; the other seven get theirs in
        // sync.
        auto* box = new QCheckBox(k == 7 ? QStringLiteral("Short") : QString(), frame);
        box->setObjectName(QStringLiteral("ckbResistor%1").arg(8 * b + k));
        ckbResistor[size_t(8 * b + k)] = box;
        grid->addWidget(box, k, 0, 1, 3);
    }
    auto* reset = new QPushButton(QStringLiteral("Reset Resistors"), frame);
    reset->setObjectName(QStringLiteral("cmdReset%1").arg(b));
    cmdReset[size_t(b)] = reset;
    grid->addWidget(reset, 8, 0, 1, 3);

    auto& labels = lblBank[size_t(b)];
    for (int i = 0; i < 5; ++i) {
        labels[size_t(i)] = new QLabel(QString::fromLatin1(kLabels[i]), frame);
        grid->addWidget(labels[size_t(i)], 9 + i, 0);
    }
    auto* range = new QComboBox(frame);
    range->setObjectName(QStringLiteral("cboRange%1").arg(b));
    cboRange[size_t(b)] = range;
    grid->addWidget(range, 9, 1, 1, 2);
    // Makes one edit field with its arrows in grid row at. The label index is at - 9 because the
    // labels start in row 9: row 10 belongs to labels[1], "Ohms:". Dropping the first three
    // letters of the name turns txtOhms into UpDnOhms for the arrows.
    const auto field = [&](const QString& name, int at, std::array<QLineEdit*, 3>& edits,
                           std::array<UpDownArrows*, 3>& arrows) {
        auto* edit = new QLineEdit(frame);
        edit->setObjectName(name + QString::number(b));
        // The filter is what brings Enter and the loss of focus to fieldDone; a field without it
        // would never have its entry ended.
        edit->installEventFilter(this);
        edits[size_t(b)] = edit;
        auto* updown = new UpDownArrows(frame);
        updown->setObjectName(QStringLiteral("UpDn") + name.mid(3) + QString::number(b));
        arrows[size_t(b)] = updown;
        grid->addWidget(edit, at, 1);
        grid->addWidget(updown, at, 2);
        labels[size_t(at - 9)]->setBuddy(edit);
    };
    field(QStringLiteral("txtOhms"), 10, txtOhms, UpDnOhms);
    field(QStringLiteral("txtAmps"), 11, txtAmps, UpDnAmps);
    auto* volts = new QDoubleSpinBox(frame);
    volts->setObjectName(QStringLiteral("numVolts%1").arg(b));
    volts->setRange(0.0, 1000.0);
    volts->setDecimals(1);
    // With tracking off, valueChanged waits until the typing is finished: entering 120 sends 120
    // to the panel, not 1, 12 and 120.
    volts->setKeyboardTracking(false);
    numVolts[size_t(b)] = volts;
    grid->addWidget(volts, 12, 1, 1, 2);
    auto* watts = new QLabel(frame);
    watts->setObjectName(QStringLiteral("lblWatts%1").arg(b));
    lblWatts[size_t(b)] = watts;
    grid->addWidget(watts, 13, 1, 1, 2);
    labels[0]->setBuddy(range);
    labels[3]->setBuddy(volts);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(14, 1);
    return frame;
}

QWidget* frmLoad::buildModule()
{
    fraModule = new QGroupBox(QStringLiteral("Load Control Module"), this);
    fraModule->setObjectName(QStringLiteral("fraModule"));
    auto* box = new QVBoxLayout(fraModule);

    fraContactor = new QGroupBox(QStringLiteral("Load Contactor/Form"), fraModule);
    auto* contactor = new QGridLayout(fraContactor);
    static const char* const kOptions[] = {"&Off", "&1 Phase", "&2 Phase", "&3 Phase"};
    // The index i is the value passed to setContactor, so the order of the captions matters. The
    // buttons share one parent, which makes them exclude each other. They fill two columns: option
    // 3 lands in row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        optContactor[size_t(i)] = new QRadioButton(QString::fromLatin1(kOptions[i]), fraContactor);
        optContactor[size_t(i)]->setObjectName(QStringLiteral("optContactor%1").arg(i));
        contactor->addWidget(optContactor[size_t(i)], i / 2, i % 2);
    }
    ckbNeutral = new QCheckBox(QStringLiteral("&Neutral"), fraContactor);
    contactor->addWidget(ckbNeutral, 2, 0, 1, 2);
    box->addWidget(fraContactor);

    ckbLoadOnOff = new QCheckBox(QStringLiteral("&Power"), fraModule);
    box->addWidget(ckbLoadOnOff);

    fraCapacitor = new QGroupBox(QStringLiteral("Capacitor Load"), fraModule);
    auto* caps = new QHBoxLayout(fraCapacitor);
    for (int i = 0; i < 3; ++i) {
        ckbCapacitor[size_t(i)] = new QCheckBox(QStringLiteral("40uF"), fraCapacitor);
        ckbCapacitor[size_t(i)]->setObjectName(QStringLiteral("ckbCapacitor%1").arg(i));
        caps->addWidget(ckbCapacitor[size_t(i)]);
    }
    box->addWidget(fraCapacitor);

    ckbIsolation = new QCheckBox(QStringLiteral("&Isolation"), fraModule);
    ckbChassis = new QCheckBox(QStringLiteral("&Leakage"), fraModule);
    ckbDcOffset = new QCheckBox(QStringLiteral("&DC Offset"), fraModule);
    for (QCheckBox* c : {ckbIsolation, ckbChassis, ckbDcOffset})
        box->addWidget(c);

    auto* lists = new QGridLayout;
    cboSense = new QComboBox(fraModule);
    // Filling an empty list selects its first item and emits currentIndexChanged. This runs before
    // bindControls, so that selection does not reach the panel as a user's choice.
    cboSense->addItems(LoadPanel::senseItems());
    cboHpPhase = new QComboBox(fraModule);
    cboHpPhase->addItems(LoadPanel::hpPhaseItems());
    auto* senseLabel = new QLabel(QStringLiteral("&Sense:"), fraModule);
    senseLabel->setBuddy(cboSense);
    auto* hpLabel = new QLabel(QStringLiteral("HP Phas&e:"), fraModule);
    hpLabel->setBuddy(cboHpPhase);
    lists->addWidget(senseLabel, 0, 0);
    lists->addWidget(cboSense, 0, 1);
    lists->addWidget(hpLabel, 1, 0);
    lists->addWidget(cboHpPhase, 1, 1);
    lists->setColumnStretch(1, 1);
    box->addLayout(lists);
    box->addStretch(1);

    ckbNeutral->setObjectName(QStringLiteral("ckbNeutral"));
    ckbLoadOnOff->setObjectName(QStringLiteral("ckbLoadOnOff"));
    ckbIsolation->setObjectName(QStringLiteral("ckbIsolation"));
    ckbChassis->setObjectName(QStringLiteral("ckbChassis"));
    ckbDcOffset->setObjectName(QStringLiteral("ckbDcOffset"));
    cboSense->setObjectName(QStringLiteral("cboSense"));
    cboHpPhase->setObjectName(QStringLiteral("cboHpPhase"));
    return fraModule;
}

// Registers the indicator pictures under their names, then adds a panel for each design. The keys
// given here are those by which sync looks the panels up, and by which a click is reported back to
// the LoadPanel.
void frmLoad::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    staStatus->setImage(QStringLiteral("OFF"), KeyedStatusBar::indicatorImage(QColor(170, 170, 170), QString()));
    staStatus->setImage(QStringLiteral("ON"), KeyedStatusBar::indicatorImage(QColor(0, 200, 0), QString()));
    staStatus->setImage(QStringLiteral("ERR"), KeyedStatusBar::indicatorImage(QColor(230, 0, 0), QStringLiteral("S")));
    staStatus->setImage(QStringLiteral("WARN"), KeyedStatusBar::indicatorImage(QColor(255, 210, 0), QStringLiteral("!")));
    staStatus->setImage(QStringLiteral("ERROR"), KeyedStatusBar::indicatorImage(QColor(230, 0, 0), QStringLiteral("!")));
    for (const LoadPanel::PanelDesign& d : LoadPanel::panelDesigns())
        staStatus->addPanel(QString::fromLatin1(d.key), QString::fromLatin1(d.toolTip), QString::fromLatin1(d.text),
                            Twips::toPixels(d.width));
}

// Connects the controls to the panel, with the panel as context so that the connections end with
// it. Indexes are captured by value, since the loop variables are gone when a signal arrives.
// Signals also fire when code changes a control, which is why sync blocks them.
void frmLoad::bindControls()
{
    LoadPanel* p = mPanel.get();
    for (int b = 0; b < 3; ++b) {
        connect(cboRange[size_t(b)], &QComboBox::currentIndexChanged, p, [p, b](int i) { p->setRange(b, i); });
        connect(txtOhms[size_t(b)], &QLineEdit::textChanged, p, [p, b](const QString& t) { p->setOhmsText(b, t); });
        connect(txtAmps[size_t(b)], &QLineEdit::textChanged, p, [p, b](const QString& t) { p->setAmpsText(b, t); });
        connect(numVolts[size_t(b)], &QDoubleSpinBox::valueChanged, p, [p, b](double v) { p->setVolts(b, v); });
        connect(UpDnOhms[size_t(b)], &UpDownArrows::arrowClicked, p, [p, b](bool up) { p->UpDnOhms_Click(b, up); });
        connect(UpDnAmps[size_t(b)], &UpDownArrows::arrowClicked, p, [p, b](bool up) { p->UpDnAmps_Click(b, up); });
        connect(cmdReset[size_t(b)], &QPushButton::clicked, p, [p, b] { p->cmdReset_Click(b); });
    }
    for (int i = 0; i < 24; ++i)
        connect(ckbResistor[size_t(i)], &QCheckBox::toggled, p, [p, i](bool on) { p->setResistor(i, on); });
    // A change of option toggles two buttons. Going from Off to 2 Phase gives toggled(false) on
    // option 0, which is ignored, and toggled(true) on option 2, which calls setContactor(2) once.
    for (int i = 0; i < 4; ++i)
        connect(optContactor[size_t(i)], &QRadioButton::toggled, p, [p, i](bool on) {
            if (on)
                p->setContactor(i);
        });
    for (int i = 0; i < 3; ++i)
        connect(ckbCapacitor[size_t(i)], &QCheckBox::toggled, p, [p, i](bool on) { p->setCapacitor(i, on); });
    connect(ckbNeutral, &QCheckBox::toggled, p, &LoadPanel::setNeutral);
    connect(ckbLoadOnOff, &QCheckBox::toggled, p, &LoadPanel::setPower);
    connect(ckbIsolation, &QCheckBox::toggled, p, &LoadPanel::setIsolation);
    connect(ckbChassis, &QCheckBox::toggled, p, &LoadPanel::setLeakage);
    connect(ckbDcOffset, &QCheckBox::toggled, p, &LoadPanel::setDcOffset);
    connect(cboSense, &QComboBox::currentIndexChanged, p, &LoadPanel::setSense);
    connect(cboHpPhase, &QComboBox::currentIndexChanged, p, &LoadPanel::setHpPhase);
    connect(cmdConnect, &QPushButton::toggled, p, &LoadPanel::setConnectValue);
    connect(staStatus, &KeyedStatusBar::panelClicked, p, [p](StatusPanel* panel) { p->staStatus_PanelClick(panel->key()); });
}

// Shows the panel's state. Signals of the controls stay blocked, so that
// showing a value runs no handling a second time.
void frmLoad::sync()
{
    // Keeps a change signalled while the controls are being set from starting a second pass inside
    // this one. The flag is cleared on the last line, so an early return added in between would
    // stop all later updates.
    if (mSyncing)
        return;
    mSyncing = true;
    const LoadPanel& p = *mPanel;
    for (int b = 0; b < 3; ++b) {
        const LoadPanel::Bank& bank = p.bank(b);
        const size_t i = size_t(b);
        fraBank[i]->setTitle(bank.frameCaption);
        fraBank[i]->setVisible(bank.frameVisible);
        fraBank[i]->setEnabled(bank.frameEnabled);
        for (int k = 0; k < 8; ++k) {
            QCheckBox* box = ckbResistor[size_t(8 * b + k)];
            quietly(box, [&](QCheckBox* c) { c->setChecked(bank.resistor[size_t(k)]); });
            box->setEnabled(bank.resistorEnabled[size_t(k)]);
            if (k < 7)
                box->setText(bank.caption[size_t(k)]);
        }
        setItems(cboRange[i], bank.rangeItems, bank.range);
        setFieldText(txtOhms[i], bank.ohms);
        setFieldText(txtAmps[i], bank.amps);
        quietly(numVolts[i], [&](QDoubleSpinBox* s) {
            // Setting even an equal value rewrites the text of the spin box. With keyboard
            // tracking off, a half-typed number is not yet in value(), so it would be lost at the
            // next sync.
            if (s->value() != bank.volts)
                s->setValue(bank.volts);
        });
        lblWatts[i]->setText(bank.watts);
        cboRange[i]->setEnabled(bank.rangeEnabled);
        cmdReset[i]->setEnabled(bank.resetEnabled);
        txtOhms[i]->setEnabled(bank.ohmsEnabled);
        txtAmps[i]->setEnabled(bank.ampsEnabled);
        numVolts[i]->setEnabled(bank.voltsEnabled);
        UpDnOhms[i]->setEnabled(bank.upDnOhmsEnabled);
        UpDnAmps[i]->setEnabled(bank.upDnAmpsEnabled);
        for (QWidget* w : std::initializer_list<QWidget*>{cboRange[i], txtOhms[i], UpDnOhms[i], numVolts[i], txtAmps[i],
                                                          UpDnAmps[i], lblWatts[i]})
            w->setVisible(bank.detailsVisible);
        for (QLabel* l : lblBank[i])
            l->setVisible(bank.detailsVisible);
    }
    // Only the chosen button is set, because an exclusive radio button cannot be cleared directly;
    // checking one clears the other. That other button is not blocked here and emits
    // toggled(false), which the handler in bindControls ignores.
    for (int i = 0; i < 4; ++i)
        quietly(optContactor[size_t(i)], [&](QRadioButton* r) {
            if (i == p.contactor())
                r->setChecked(true);
        });
    const std::pair<QCheckBox*, bool> boxes[] = {
        {ckbNeutral, p.neutral()},       {ckbLoadOnOff, p.power()},        {ckbIsolation, p.isolation()},
        {ckbChassis, p.leakage()},       {ckbDcOffset, p.dcOffset()},      {ckbCapacitor[0], p.capacitor(0)},
        {ckbCapacitor[1], p.capacitor(1)}, {ckbCapacitor[2], p.capacitor(2)},
    };
    for (const auto& [box, on] : boxes) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const bool checked = on;
        quietly(box, [checked](QCheckBox* c) { c->setChecked(checked); });
    }
    quietly(cboSense, [&](QComboBox* c) { c->setCurrentIndex(p.sense()); });
    quietly(cboHpPhase, [&](QComboBox* c) { c->setCurrentIndex(p.hpPhase()); });
    for (QWidget* w : std::initializer_list<QWidget*>{fraContactor, ckbLoadOnOff, fraCapacitor, ckbIsolation, ckbChassis,
                                                      ckbDcOffset, cboSense, cboHpPhase})
        w->setEnabled(p.moduleEnabled());

    staStatus->setVisible(p.statusBarVisible());
    for (const LoadPanel::Panel& from : p.panels()) {
        // The result is used without a test, so each key in panels() must also occur in
        // panelDesigns(), from which buildStatusBar made the bar.
        StatusPanel* to = staStatus->panel(from.key);
        to->setPicture(from.picture);
        to->setPanelText(from.text);
        to->setPanelEnabled(from.enabled);
        to->setBevel(from.raised ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
    }

    // Checking the button unblocked would emit toggled and so call setConnectValue again, as if
    // the user had clicked.
    quietly(cmdConnect, [&](ConnectToggle* c) { c->setChecked(p.connectValue()); });
    cmdConnect->setEnabled(p.connectEnabled());
    cmdConnect->show(p.connectValue(), p.connectOnText(), rgb(p.connectOnColor()));
    mSyncing = false;
}

// ---------------------------------------------------------------- value fields

bool frmLoad::eventFilter(QObject* watched, QEvent* e)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            fieldDone(field, true);
            // Enter is consumed here, so neither the field nor the window handles it a second
            // time. A loss of focus is passed on below, because the field needs that event itself.
            return true;
        }
    } else if (field && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // Leaving the window, or opening a menu, is no end of an entry.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !mRefocusing)
            fieldDone(field, false);
    }
    return QWidget::eventFilter(watched, e);
}

// The end of an entry in an ohms or amps field: Enter always takes it;
// leaving the field takes it when the user changed it.
void frmLoad::fieldDone(QLineEdit* field, bool always)
{
    if (!always && !field->isModified())
        return;
    for (int b = 0; b < 3; ++b) {
        bool taken = true;
        if (field == txtOhms[size_t(b)])
            taken = mPanel->txtOhms_LostFocus(b);
        else if (field == txtAmps[size_t(b)])
            taken = mPanel->txtAmps_LostFocus(b);
        else
            continue;
        // A taken entry clears the flag, so leaving the field after Enter does not process it
        // again. A refused one stays marked and is tried again the next time the field is left.
        field->setModified(!taken);
        return;
    }
}

// Ends an amps entry on a direct call, whether or not the user changed the field. The text is
// handed over first so that the panel judges what the field shows now; the modified flag is then
// set as in fieldDone.
void frmLoad::txtAmps_LostFocus(int bank)
{
    mPanel->setAmpsText(bank, txtAmps[size_t(bank)]->text());
    txtAmps[size_t(bank)]->setModified(!mPanel->txtAmps_LostFocus(bank));
}

void frmLoad::refused(LoadPanel::Field which, int bank)
{
    QLineEdit* field = which == LoadPanel::Field::Ohms ? txtOhms[size_t(bank)] : txtAmps[size_t(bank)];
    // With the whole text selected, the next key typed replaces the refused entry.
    field->selectAll();
    if (beep)
        beep();
    // After Enter the keyboard is still in the field, so there is nothing to bring back.
    if (field->hasFocus())
        return;
    // The keyboard goes back once the move that left the field is done.
    mRefocusing = true;
    // A delay of 0 runs this on the next pass of the event loop. If Tab moved from a refused ohms
    // field to amps, amps gets the focus first and then loses it here; mRefocusing is cleared only
    // after that. The field is the context, so the call is dropped if the field is destroyed.
    QTimer::singleShot(0, field, [this, field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        mRefocusing = false;
    });
}
