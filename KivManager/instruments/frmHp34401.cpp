/*
 * Builds the multimeter window and ties it to a MultimeterController, which holds the state and
 * does the measuring. The buttons and the function list call the controller, and its changed
 * signal runs sync(), which rewrites the widgets from it. The three set-up fields are the
 * exception: they are filled once after Form_Load() and read back by takeSetupFields() before a
 * connect and on closing, so sync() never overwrites what is being typed there. The status bar's
 * panels are reached by key, which ties buildStatusBar() to sync() and to the click handler.
 */
#include "frmHp34401.h"

#include "DialogService.h"
#include "ExchangeWait.h"
#include "KeyedStatusBar.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmKivOsc.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The order matters: the widgets exist before the signals are connected, because sync() uses them
// without a null check, and the signals are connected before Form_Load() so that what it reports
// is heard.
frmHp34401::frmHp34401(QWidget* parent) : InstrumentWindow(6, parent), mMeter(std::make_unique<MultimeterController>())
{
    setObjectName(QStringLiteral("frmHp34401"));
    setWindowTitle(QStringLiteral("HP34401A"));

    auto* root = new QVBoxLayout(this);
    buildSetup(this);
    buildMeasure(this);
    root->addWidget(fraSetup);
    root->addWidget(fraMeasure, 1);
    buildStatusBar();
    root->addWidget(staStatus);

    mWait = new ExchangeWait(this);
    // The status bar sits at the window's bottom edge: the wait's bar gets
    // room below it.
    setProperty(ExchangeWait::kMakesRoomForBar, true);
    mMeter->hpVISA.setWaitHook(mWait->hook());

    connect(mMeter.get(), &MultimeterController::changed, this, &frmHp34401::sync);
    connect(mMeter.get(), &MultimeterController::Error, this, &frmHp34401::Error);
    connect(mMeter.get(), &MultimeterController::ConnectState, this, &frmHp34401::ConnectState);
    connect(mMeter.get(), &MultimeterController::StatusMessage, this, &frmHp34401::StatusMessage);
    connect(mMeter.get(), &MultimeterController::busyChanged, this, &frmHp34401::showBusy);
    connect(cmdConnect, &QPushButton::clicked, this, [this] {
        // One button serves both directions. Connecting goes through the window's own Connect(),
        // which first hands over the set-up fields.
        if (mMeter->mConnected)
            mMeter->Disconnect();
        else
            Connect();
    });
    connect(cmdMeasure, &QPushButton::clicked, mMeter.get(), &MultimeterController::cmdMeasure_Click);
    // Connected after buildMeasure() has filled the list: the first addItem() moves the index from
    // -1 to 0, which would otherwise reach the controller as a choice of function.
    connect(cboFunction, &QComboBox::currentIndexChanged, mMeter.get(), &MultimeterController::setFunction);
    connect(staStatus, &KeyedStatusBar::panelClicked, this, [this](StatusPanel* p) {
        if (p->key() != QLatin1String("ERR") || mMeter->mErrorStr().isEmpty())
            return;
        // The text is copied before ClearError() empties it. Clearing comes before the message
        // box, so an error that arrives while the box is open isn't wiped when it closes.
        const QString text = mMeter->mErrorStr();
        mMeter->ClearError();
        MsgBox(text, vbCritical, QStringLiteral("HP34401 Error"));
    });

    mMeter->Form_Load();
    {
        // Form_Load() has set these values by now; the blockers keep filling the fields from
        // looking like an edit.
        const QSignalBlocker b1(txtResource), b2(txtSerialNum), b3(monthView);
        txtResource->setText(mMeter->resource);
        txtSerialNum->setText(mMeter->serialNumber);
        monthView->setDate(mMeter->calDue);
    }
    sync();
    // The window opens no smaller than 5400 by 4200 twips, which is 360 by 280 pixels at 96 dpi,
    // and larger if the contents ask for it.
    resize(sizeHint().expandedTo(QSize(Twips::toPixels(5400), Twips::toPixels(4200))));
    WindowRegistry::add(this);
}

// The controller's signals are cut first, so nothing Unload() reports runs sync() on a closing
// window. The fields are handed over before Unload() so that it works with the values last typed.
// showBusy(false) stands in for the busyChanged that can no longer arrive, and the wait hook stays
// in place until Unload() is done with the meter.
frmHp34401::~frmHp34401()
{
    WindowRegistry::remove(this);
    disconnect(mMeter.get(), nullptr, this, nullptr);
    takeSetupFields();
    mMeter->Unload();
    showBusy(false);
    mMeter->hpVISA.setWaitHook({});
}

void frmHp34401::buildSetup(QWidget* parent)
{
    fraSetup = new QGroupBox(QStringLiteral("Setup"), parent);
    fraSetup->setObjectName(QStringLiteral("fraSetup"));
    auto* row = new QHBoxLayout(fraSetup);
    auto* form = new QFormLayout;
    txtResource = new QLineEdit(fraSetup);
    txtResource->setObjectName(QStringLiteral("txtResource"));
    txtResource->setToolTip(QStringLiteral("The meter's VISA resource name, such as GPIB0::8::INSTR or "
                                           "TCPIP0::host::5025::SOCKET"));
    txtSerialNum = new QLineEdit(fraSetup);
    txtSerialNum->setObjectName(QStringLiteral("txtSerialNum"));
    monthView = new DateField(fraSetup);
    monthView->setObjectName(QStringLiteral("monthView"));
    monthView->setCalendarPopup(true);
    monthView->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    form->addRow(QStringLiteral("&Resource:"), txtResource);
    form->addRow(QStringLiteral("&Serial Number:"), txtSerialNum);
    form->addRow(QStringLiteral("Calibration &Due:"), monthView);
    row->addLayout(form, 1);
    cmdConnect = new QPushButton(QStringLiteral("&Connect"), fraSetup);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    row->addWidget(cmdConnect, 0, Qt::AlignBottom);
}

void frmHp34401::buildMeasure(QWidget* parent)
{
    fraMeasure = new QGroupBox(QStringLiteral("Measurement"), parent);
    fraMeasure->setObjectName(QStringLiteral("fraMeasure"));
    auto* box = new QVBoxLayout(fraMeasure);
    auto* top = new QHBoxLayout;
    cboFunction = new QComboBox(fraMeasure);
    cboFunction->setObjectName(QStringLiteral("cboFunction"));
    // The entries follow the order of functions(), so a list index is also the controller's
    // function number; setFunction() and sync() both rely on that.
    for (const MultimeterController::Function& f : MultimeterController::functions())
        cboFunction->addItem(QString::fromLatin1(f.caption));
    auto* functionLabel = new QLabel(QStringLiteral("F&unction:"), fraMeasure);
    functionLabel->setBuddy(cboFunction);
    cmdMeasure = new QPushButton(QStringLiteral("&Measure"), fraMeasure);
    cmdMeasure->setObjectName(QStringLiteral("cmdMeasure"));
    top->addWidget(functionLabel);
    top->addWidget(cboFunction, 1);
    top->addWidget(cmdMeasure);
    box->addLayout(top);

    auto* facts = new QGridLayout;
    // Puts a caption in the given column and its value in the next, which takes the spare width.
    // The calls therefore pass 0, 2 and 4, filling columns 0 to 5.
    const auto fact = [&](const char* caption, const char* name, int column) {
        auto* label = new QLabel(fraMeasure);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addWidget(new QLabel(QString::fromLatin1(caption), fraMeasure), 0, column);
        facts->addWidget(label, 0, column + 1);
        facts->setColumnStretch(column + 1, 1);
        return label;
    };
    lblRange = fact("Range:", "lblRange", 0);
    lblResolution = fact("Resolution:", "lblResolution", 2);
    lblAperture = fact("Aperture:", "lblAperture", 4);
    box->addLayout(facts);

    lblResult = new QLabel(fraMeasure);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setFrameShape(QFrame::Panel);
    lblResult->setFrameShadow(QFrame::Sunken);
    lblResult->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps room for a reading while the label is still empty: 2400 twips are 160 pixels at 96
    // dpi.
    lblResult->setMinimumWidth(Twips::toPixels(2400));
    QFont big = lblResult->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    lblResult->setFont(big);
    box->addWidget(lblResult);
    box->addStretch(1);
}

void frmHp34401::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    staStatus->addPanel(QStringLiteral("ERR"), QStringLiteral("Error (click to read it)"), QStringLiteral("ERR"),
                        Twips::toPixels(520));
    // The overload marks and the status are read, never greyed.
    staStatus->addPanel(QStringLiteral("OVLD"), QStringLiteral("Overload"), QString(), Twips::toPixels(1800))
        ->setPanelEnabled(true);
    StatusPanel* status = staStatus->addPanel(QStringLiteral("STATUS"), QString(), QString(), 0);
    status->setPanelEnabled(true);
    // A long text ends with "..." instead of widening the window.
    status->fitToText(Twips::toPixels(1200));
    // "ERROR" names the image, "ERR" the panel; sync() passes the image's name to setPicture().
    staStatus->setImage(QStringLiteral("ERROR"), KeyedStatusBar::indicatorImage(QColor(230, 0, 0), QStringLiteral("!")));
}

void frmHp34401::takeSetupFields()
{
    // Only the resource name is trimmed, so " GPIB0::8::INSTR " connects as "GPIB0::8::INSTR"; the
    // serial number is kept as typed.
    mMeter->resource = txtResource->text().trimmed();
    mMeter->serialNumber = txtSerialNum->text();
    mMeter->calDue = monthView->date();
}

void frmHp34401::Connect()
{
    takeSetupFields();
    mMeter->Connect();
}

void frmHp34401::sync()
{
    const MultimeterController& m = *mMeter;
    const bool connected = m.mConnected;
    // Busy counts as well as connected: while a connect is still under way the fields are already
    // locked, so they keep matching what was handed over.
    for (QWidget* w : std::initializer_list<QWidget*>{txtResource, txtSerialNum, monthView})
        w->setEnabled(!connected && !m.busy());
    cmdConnect->setText(connected ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect"));
    cmdMeasure->setEnabled(connected);
    // Without the blocker, showing the controller's function would call setFunction() again.
    if (cboFunction->currentIndex() != m.function()) {
        const QSignalBlocker block(cboFunction);
        cboFunction->setCurrentIndex(m.function());
    }
    lblRange->setText(m.rangeText());
    lblResolution->setText(m.resolutionText());
    lblAperture->setText(m.apertureText());
    lblResult->setText(m.lblResult());

    StatusPanel* err = staStatus->panel(QStringLiteral("ERR"));
    const bool failed = !m.mErrorStr().isEmpty();
    err->setPicture(failed ? QStringLiteral("ERROR") : QString());
    err->setBevel(failed ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
    // The panel is live only with an error to read; the click handler tests for an empty text too.
    err->setPanelEnabled(failed);
    err->setToolTip(failed ? m.mErrorStr() : QStringLiteral("Error (click to read it)"));
    StatusPanel* overload = staStatus->panel(QStringLiteral("OVLD"));
    overload->setPanelText(m.overloads().join(QStringLiteral(", ")));
    overload->setBevel(m.overloads().isEmpty() ? StatusPanel::Bevel::Inset : StatusPanel::Bevel::Raised);
    // Idle, the status names the last error (the panel's click shows it whole).
    QString status = m.statusText();
    if (status.isEmpty() && failed)
        status = m.mErrorStr().section(QStringLiteral("\r\n"), 0, 0);
    // The last choice of three: the controller's own text wins, then the first line of an error,
    // then the connection. After an error on a connected meter, "Connected to" returns once
    // ClearError() has emptied the text and no status is set.
    if (status.isEmpty())
        status = connected ? QStringLiteral("Connected to ") + m.mIdn : QStringLiteral("Not connected");
    staStatus->panel(QStringLiteral("STATUS"))->setPanelText(status);
}
