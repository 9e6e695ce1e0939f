/*
 * Builds the digitizer's set-up window and keeps its controls in step with a DaqSetup, which holds
 * the values. User input goes to the setup's setters, directly from the lists and through an event
 * filter from the text entries; the setup's changed signal then brings sync(), which copies the
 * state back into the controls. Signals are blocked during that copy so that a shown value is not
 * taken for new input. A refused entry goes back to the kept value and gets the focus again. The
 * meter window works on the same setup and is deleted before it.
 */
#include "frmDaq6133.h"

#include "KeyedStatusBar.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmDaq6133Meter.h"
#include "frmLoad.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QComboBox* list(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// Shows an index that came from the setup. With signals blocked, currentIndexChanged does not
// carry it back into the setter.
void showIndex(QComboBox* box, int index)
{
    if (box->currentIndex() != index) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
}

} // namespace

frmDaq6133::frmDaq6133(std::unique_ptr<Digitizer> board, QWidget* parent)
    : InstrumentWindow(8, parent), mBoard(board ? std::move(board) : std::make_unique<AbsentDigitizer>())
{
    setObjectName(QStringLiteral("frmDaq6133"));
    setWindowTitle(QStringLiteral("NI-DAQ-6133"));
    beep = [] { QApplication::beep(); };
    // The setup works on a reference to the board. mBoard is declared before mSetup, so the board
    // is built first and destroyed last.
    mSetup = std::make_unique<DaqSetup>(*mBoard);

    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;

    // The entries, in their order, each with its caption as a label that
    // takes the keyboard to it.
    // Their marked letters leave those of the main window's menus free.
    static const char* const kMnemonic[DaqSetup::kEntries] = {
        "Fre&quency:", "# C&ycles:",    "&Total Samples:", "I&nterval (ms):",
        "&Volt Scale:", "Amp Sca&le:", "Sam&ples/Sec:",   "Threshol&d (V):",
    };
    auto* entries = new QGroupBox(QStringLiteral("Capture"), this);
    auto* eg = new QGridLayout(entries);
    for (int i = 0; i < DaqSetup::kEntries; ++i) {
        auto* edit = new QLineEdit(entries);
        edit->setObjectName(QStringLiteral("txt%1").arg(i));
        // The filter sees Enter, Escape and the loss of focus before the field handles them.
        edit->installEventFilter(this);
        txt[size_t(i)] = edit;
        auto* label = new QLabel(QString::fromLatin1(kMnemonic[i]), entries);
        label->setBuddy(edit);
        eg->addWidget(label, i, 0);
        eg->addWidget(edit, i, 1);
    }
    eg->setColumnStretch(1, 1);
    row->addWidget(entries, 1);

    auto* inputs = new QGroupBox(QStringLiteral("Inputs"), this);
    auto* ig = new QGridLayout(inputs);
    cboForm = list(inputs, QStringLiteral("cboForm"), DaqSetup::formItems());
    cboCapture = list(inputs, QStringLiteral("cboCapture"), DaqSetup::captureItems());
    cboVpk = list(inputs, QStringLiteral("cboVpk"), DaqSetup::vpkItems());
    cboApk = list(inputs, QStringLiteral("cboApk"), DaqSetup::apkItems());
    cboSync = list(inputs, QStringLiteral("cboSync"), DaqSetup::syncItems());
    cboCoupling = list(inputs, QStringLiteral("cboCoupling"), DaqSetup::couplingItems());
    numMaxHarm = new QSpinBox(inputs);
    numMaxHarm->setObjectName(QStringLiteral("numMaxHarm"));
    numMaxHarm->setRange(0, DaqSetup::kMaxHarmonicLimit);
    // Without this, typing 25 would report 2 and then 25; now the value is reported when the
    // typing is finished.
    numMaxHarm->setKeyboardTracking(false);
    const std::pair<const char*, QWidget*> lists[] = {
        {"F&orm:", cboForm},     {"Capt&ure:", cboCapture},    {"Volts P&k:", cboVpk},        {"&Amps Pk:", cboApk},
        {"&Sync:", cboSync},     {"Coupl&ing:", cboCoupling}, {"Ma&x Harmonic:", numMaxHarm},
    };
    int r = 0;
    for (const auto& [caption, control] : lists) {
        auto* label = new QLabel(QString::fromLatin1(caption), inputs);
        label->setBuddy(control);
        ig->addWidget(label, r, 0);
        ig->addWidget(control, r, 1);
        ++r;
    }
    ig->setColumnStretch(1, 1);
    // After the loop r is the row below the last list. It takes the spare height, so the lists
    // stay together at the top.
    ig->setRowStretch(r, 1);
    row->addWidget(inputs, 1);
    root->addLayout(row, 1);

    lbl19 = new QLabel(this);
    lbl19->setObjectName(QStringLiteral("lbl19"));
    lbl20 = new QLabel(this);
    lbl20->setObjectName(QStringLiteral("lbl20"));
    auto* results = new QHBoxLayout;
    results->addWidget(lbl19, 1);
    results->addWidget(lbl20, 1);
    root->addLayout(results);

    auto* buttons = new QHBoxLayout;
    cmdConnect = new ConnectToggle(this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdMeter = new QPushButton(QStringLiteral("M&eter"), this);
    cmdMeter->setObjectName(QStringLiteral("cmdMeter"));
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdMeter);
    buttons->addStretch(1);
    root->addLayout(buttons);

    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    staStatus->setImage(QStringLiteral("ERR"), KeyedStatusBar::indicatorImage(QColor(230, 0, 0), QStringLiteral("!")));
    StatusPanel* status = staStatus->addPanel(QStringLiteral("STATUS"), QStringLiteral("Digitizer state"));
    status->setPanelEnabled(true);
    // A long message ends with "..." instead of widening the window.
    status->fitToText(Twips::toPixels(2400));
    staStatus->addPanel(QStringLiteral("ERR"), QStringLiteral("Last error: click to see it and clear it"),
                        QStringLiteral("ERR"), Twips::toPixels(900));
    root->addWidget(staStatus);

    DaqSetup* s = mSetup.get();
    // The connections are made after the lists were filled, so the index that filling selects does
    // not reach the setup as a user's choice.
    connect(s, &DaqSetup::changed, this, &frmDaq6133::sync);
    connect(s, &DaqSetup::Error, this, &frmDaq6133::Error);
    connect(s, &DaqSetup::ConnectState, this, &frmDaq6133::ConnectState);
    connect(s, &DaqSetup::inputRefused, this, [this](int entry, const QString&) { refused(entry); });
    connect(cboForm, &QComboBox::currentIndexChanged, s, &DaqSetup::setForm);
    connect(cboCapture, &QComboBox::currentIndexChanged, s, &DaqSetup::setCapture);
    connect(cboVpk, &QComboBox::currentIndexChanged, s, &DaqSetup::setVpk);
    connect(cboApk, &QComboBox::currentIndexChanged, s, &DaqSetup::setApk);
    connect(cboSync, &QComboBox::currentIndexChanged, s, &DaqSetup::setSync);
    connect(cboCoupling, &QComboBox::currentIndexChanged, s, &DaqSetup::setCoupling);
    connect(numMaxHarm, &QSpinBox::valueChanged, s, &DaqSetup::setMaxHarm);
    connect(cmdConnect, &QPushButton::toggled, s, &DaqSetup::setConnectValue);
    connect(cmdMeter, &QPushButton::clicked, this, &frmDaq6133::showMeter);
    connect(staStatus, &KeyedStatusBar::panelClicked, this, [this](StatusPanel* panel) {
        if (panel->key() == QLatin1String("ERR") && mSetup->errorShown()) {
            staStatus->panel(QStringLiteral("STATUS"))->setPanelText(mSetup->mErrorStr.section(QStringLiteral("\r\n"), 0, 0));
            mSetup->ClearError();
        }
    });

    // The meter gets no parent here, so the destructor has to delete it. mMeter is a QPointer and
    // turns null if something else deletes the meter first.
    mMeter = new frmDaq6133Meter(*mSetup);
    // The controls get their texts before sizeHint() is taken for the window's first size.
    sync();
    resize(QSize(Twips::toPixels(6400), Twips::toPixels(4600)).expandedTo(sizeHint()));
    WindowRegistry::add(this);
    WindowRegistry::growWithContents(this);
}

frmDaq6133::~frmDaq6133()
{
    WindowRegistry::remove(this);
    // Cuts the setup's signals to this window first, so that a change raised during the teardown
    // cannot run sync() on controls that are going away. The meter is deleted next, while the
    // setup it refers to still exists; the members follow after this body.
    disconnect(mSetup.get(), nullptr, this, nullptr);
    if (mMeter) {
        mMeter->setUnloading();
        // An MDI child goes with its frame.
        QWidget* frame = WindowRegistry::frameOf(mMeter);
        delete (frame ? frame : mMeter.data());
    }
}

QWidget* frmDaq6133::meterWindow() const
{
    return mMeter;
}

void frmDaq6133::showMeter()
{
    if (mMeter)
        WindowRegistry::showAsChild(mMeter);
}

void frmDaq6133::sync()
{
    // A changed signal that arrives while the controls are being filled is dropped instead of
    // starting a nested refresh.
    if (mSyncing)
        return;
    mSyncing = true;
    const DaqSetup& s = *mSetup;
    for (int i = 0; i < DaqSetup::kEntries; ++i) {
        QLineEdit* e = txt[size_t(i)];
        // A modified field holds typing that has not been taken yet, and a refresh must not
        // overwrite it. setText() clears the modified flag, so text set here does not count as
        // typing.
        if (e->text() != s.txt(i) && !e->isModified()) {
            const QSignalBlocker block(e);
            e->setText(s.txt(i));
        }
    }
    showIndex(cboForm, s.cboForm());
    showIndex(cboCapture, s.cboCapture());
    showIndex(cboVpk, s.cboVpk());
    showIndex(cboApk, s.cboApk());
    showIndex(cboSync, s.cboSync());
    showIndex(cboCoupling, s.cboCoupling());
    if (numMaxHarm->value() != s.numMaxHarm()) {
        const QSignalBlocker block(numMaxHarm);
        numMaxHarm->setValue(s.numMaxHarm());
    }
    lbl19->setText(s.lbl(19));
    lbl20->setText(s.lbl(20));
    {
        // setChecked() would emit toggled and so ask the setup to connect or disconnect again.
        const QSignalBlocker block(cmdConnect);
        cmdConnect->setChecked(s.connectValue());
    }
    // A button that is down without a connection yet reads "Connecting..." in yellow; it turns
    // green once mConnected is set.
    cmdConnect->show(s.connectValue(), s.mConnected ? QStringLiteral("&Connected") : QStringLiteral("Connecting..."),
                     s.mConnected ? QColor(0, 255, 0) : QColor(255, 255, 0));
    cmdMeter->setEnabled(s.mConnected);
    StatusPanel* err = staStatus->panel(QStringLiteral("ERR"));
    err->setPicture(s.errorShown() ? QStringLiteral("ERR") : QString());
    err->setPanelEnabled(s.errorShown());
    err->setPanelText(s.errorShown() ? QStringLiteral("ERR") : QString());
    err->setToolTip(s.errorShown() ? s.mErrorStr : QStringLiteral("No error"));
    // An error takes precedence over the normal status. The panel shows the message up to its
    // first line break, while the tool tip above holds all of it.
    staStatus->panel(QStringLiteral("STATUS"))
        ->setPanelText(s.errorShown() ? s.mErrorStr.section(QStringLiteral("\r\n"), 0, 0) : s.statusText());
    mSyncing = false;
}

bool frmDaq6133::eventFilter(QObject* watched, QEvent* e)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    // For a line edit that is not in txt, find() returns the end, which gives kEntries; the range
    // check below rejects that as it does -1.
    const int entry = field ? int(std::find(txt.begin(), txt.end(), field) - txt.begin()) : -1;
    if (entry >= 0 && entry < DaqSetup::kEntries) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                entryDone(entry, true);
                // Enter is consumed here and does not travel on to the field or the window.
                return true;
            }
            // Escape takes back typing that is not yet accepted. In an unmodified field it passes
            // on to the normal handling.
            if (key == Qt::Key_Escape && field->isModified()) {
                field->setModified(false);
                field->setText(mSetup->txt(entry));
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            // Switching to another window or opening a popup such as the context menu does not end
            // the entry. While a refused field waits to get the focus back, the losses of focus on
            // the way are ignored too. The event itself still goes on to the field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !mRefocusing)
                entryDone(entry, false);
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The end of an entry: Enter always takes it, leaving the field when the
// user changed it.
void frmDaq6133::entryDone(int entry, bool always)
{
    QLineEdit* field = txt[size_t(entry)];
    if (!always && !field->isModified())
        return;
    // Cleared before the setup is called, because sync() skips modified fields and could not show
    // the accepted value as the setup holds it. A refusal arrives through inputRefused, which
    // restores the old text.
    field->setModified(false);
    if (mSetup->setText(entry, field->text()))
        sync();
}

void frmDaq6133::refused(int entry)
{
    // The field shows the value kept, ready to be typed over.
    QLineEdit* field = txt[size_t(entry)];
    {
        const QSignalBlocker block(field);
        field->setText(mSetup->txt(entry));
    }
    field->setModified(false);
    if (beep)
        beep();
    field->selectAll();
    // After Enter the field still has the focus, and a hidden window has none to give back, so the
    // text selection is enough.
    if (field->hasFocus() || !isVisible())
        return;
    mRefocusing = true;
    // The refusal may come from within a focus change, so the focus is moved back from the event
    // loop, once that change is complete. The field is the timer's context: if it is destroyed
    // first, the call is dropped. mRefocusing stays set until the focus has moved, so another
    // entry losing it is not taken as finished.
    QTimer::singleShot(0, field, [this, field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        mRefocusing = false;
    });
}
