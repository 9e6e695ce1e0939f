/*
 * Shows a dialog that adds ringing to a base waveform and sends out a new result after each change
 * of a setting. InitRing must load the base and the selectable ring waveforms first; from then on
 * the control signals lead to ComputeRing, which hands the base, the chosen ring and settings() to
 * RingWave::Compute. A successful result is kept in mResultWave and emitted through
 * WaveformUpdated. Accept turns that result into the new base, so further ringing builds on it,
 * while cancelling emits the base again.
 */
#include "frmRing.h"

#include "DialogService.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position in kFields is the index into num, and the label of field i is lbl[2 + i].
// settings(), checkPhases() and envelopeChosen() use these indexes as plain numbers, so reordering
// the table means changing them too.
struct Field {
    const char* caption;
    double initial, min, max, step;
    int decimals;
};

// Ring Amplitude, Start Phase, End Phase, Base Freq, Ring Freq, Ring Phase, Decay.
constexpr Field kFields[7] = {
    {"Ring Amplitude:", 20, 0, 1000, 1, 2},      {"Start Phase:", 150, 0, 360, 1, 2},
    {"End Phase:", 220, 0, 360, 1, 2},           {"Base Freq:", 60, 1, 9999, 1, 2},
    {"Ring Freq:", 2400, 1, 1000000, 1, 2},      {"Ring Phase:", 0, 0, 360, 1, 2},
    {"Decay:", 0.005, -100, 100, 0.01, 4},
};

} // namespace

frmRing::frmRing(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRing"));
    setWindowTitle(QStringLiteral("Ring"));
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* form = new QFormLayout(frame);
    cboWave = new QComboBox(frame);
    cboWave->setObjectName(QStringLiteral("cboWave"));
    cboWave->setIconSize(QSize(48, 32));
    lbl[0] = new QLabel(QStringLiteral("Ring &Waveform:"), frame);
    lbl[0]->setBuddy(cboWave);
    form->addRow(lbl[0], cboWave);
    cboEnvelope = new QComboBox(frame);
    cboEnvelope->setObjectName(QStringLiteral("cboEnvelope"));
    // The item's index is passed on as the envelope and compared with the RingWave constants, so
    // the order here has to match them.
    cboEnvelope->addItems({QStringLiteral("Constant"), QStringLiteral("Linear Rise"), QStringLiteral("Linear Fall"),
                           QStringLiteral("Exponential Fall"), QStringLiteral("Exponential Rise")});
    lbl[1] = new QLabel(QStringLiteral("Ring &Envelope:"), frame);
    lbl[1]->setBuddy(cboEnvelope);
    form->addRow(lbl[1], cboEnvelope);
    for (int i = 0; i < 7; ++i) {
        const Field& f = kFields[i];
        auto* box = new QDoubleSpinBox(frame);
        box->setObjectName(QStringLiteral("num%1").arg(i));
        // Decimals and range come before the value: with a spin box's defaults of two decimals and
        // a maximum of 99.99, the decay 0.005 would be rounded and the ring frequency 2400 cut to
        // 99.99.
        box->setDecimals(f.decimals);
        box->setRange(f.min, f.max);
        box->setSingleStep(f.step);
        box->setValue(f.initial);
        // Every change shows at once, typed digits included.
        box->setKeyboardTracking(true);
        num[i] = box;
        lbl[2 + i] = new QLabel(QString::fromLatin1(f.caption), frame);
        lbl[2 + i]->setBuddy(box);
        if (i == 6) {
            // The decay with its formula, shown with the exponential envelopes.
            auto* row = new QWidget(frame);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(box, 1);
            lbl[9] = new QLabel(QStringLiteral("e**(-t/Decay)"), row);
            lbl[9]->setObjectName(QStringLiteral("lblFormula"));
            h->addWidget(lbl[9]);
            form->addRow(lbl[2 + i], row);
        } else {
            form->addRow(lbl[2 + i], box);
        }
    }
    cmdAccept = new QPushButton(QStringLiteral("&Accept"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    // In a QDialog an auto-default button takes over the Enter key when it has the focus;
    // switching that off here and on Cancel leaves Enter to OK.
    cmdAccept->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    for (int i = 0; i < 7; ++i)
        connect(num[i], &QDoubleSpinBox::valueChanged, this, [this, i] {
            // The phases are put in order before computing, so ComputeRing never sees a start
            // beyond the end.
            if (i == 1 || i == 2)
                checkPhases(i);
            if (!mInitialising)
                ComputeRing();
        });
    connect(cboEnvelope, &QComboBox::currentIndexChanged, this, [this] { envelopeChosen(); });
    connect(cboWave, &QComboBox::currentIndexChanged, this, [this] {
        if (!mInitialising)
            ComputeRing();
    });
    // A waveform picked from the list leaves the focus on OK.
    connect(cboWave, &QComboBox::activated, this, [this] { cmdOK->setFocus(); });
    // Accept: the result becomes the base; the dialog stays.
    connect(cmdAccept, &QPushButton::clicked, this, [this] { mBaseWave = mResultWave; });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    // OK emits nothing itself, because ComputeRing has already sent each result as it was made.
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    envelopeChosen();
}

// Can be called again for another base. The seven number fields are not reset, so they keep what
// was last entered, while the ring waveform and envelope go back to their starting choices.
void frmRing::InitRing(const std::vector<float>& base, const QList<Choice>& waves)
{
    // Filling and selecting in the combo boxes fires their change signals; the flag holds back
    // those computations until everything is loaded, and one explicit ComputeRing follows.
    mInitialising = true;
    mBaseWave = base;
    // A shorter base is filled up with zeros and a longer one cut to 1024 samples.
    mBaseWave.resize(1024, 0.0f);
    // If the first computation fails, the result is still the base rather than one from an earlier
    // use.
    mResultWave = mBaseWave;
    mWaves = waves;
    cboWave->clear();
    for (const Choice& c : mWaves)
        cboWave->addItem(c.picture, c.text);
    cboWave->setCurrentIndex(mWaves.isEmpty() ? -1 : 0);
    cboEnvelope->setCurrentIndex(RingWave::LinearFall);
    // Called directly because setCurrentIndex sends no signal when Linear Fall is already
    // selected.
    envelopeChosen();
    mInitialising = false;
    ComputeRing();
    cmdOK->setFocus();
}

RingWave::Settings frmRing::settings() const
{
    RingWave::Settings s;
    s.amplitude = num[0]->value();
    s.startPhase = num[1]->value();
    s.endPhase = num[2]->value();
    s.baseFreq = num[3]->value();
    s.ringFreq = num[4]->value();
    s.ringPhase = num[5]->value();
    s.decay = num[6]->value();
    s.envelope = cboEnvelope->currentIndex();
    return s;
}

void frmRing::ComputeRing()
{
    const int chosen = cboWave->currentIndex();
    // With no selection, index -1, Compute is given an empty ring.
    const std::vector<float> ring = chosen >= 0 && chosen < mWaves.size() ? mWaves[chosen].samples : std::vector<float>();
    const std::optional<std::vector<float>> result = RingWave::Compute(mBaseWave, ring, settings());
    if (!result) {
        // The library keeps the last result it was sent.
        MsgBox(QStringLiteral("The ring cannot be made with these settings: its samples would grow beyond any "
                              "value a waveform can hold. Choose a shorter window or another decay."),
               vbExclamation, QStringLiteral("Ring"));
        // mResultWave stays at the last good result, which is what Accept would then take as the
        // base.
        return;
    }
    mResultWave = *result;
    emit WaveformUpdated(mResultWave);
}

void frmRing::envelopeChosen()
{
    const int e = cboEnvelope->currentIndex();
    const bool exponential = e == RingWave::ExponentialFall || e == RingWave::ExponentialRise;
    // lbl[8] is the caption of the decay, field 6, and lbl[9] its formula.
    lbl[8]->setVisible(exponential);
    num[6]->setVisible(exponential);
    lbl[9]->setVisible(exponential);
    lbl[9]->setText(e == RingWave::ExponentialRise ? QStringLiteral("1-e**(-t/Decay)") : QStringLiteral("e**(-t/Decay)"));
    // The constructor also calls this before any waveforms are loaded; the empty list then
    // prevents a computation.
    if (!mInitialising && !mWaves.isEmpty())
        ComputeRing();
}

// The field just changed gives way, not the other one: with an end of 220, a start of 250 becomes
// 220. Signals of both boxes are blocked, so the correction does not trigger a second computation.
void frmRing::checkPhases(int changed)
{
    // The start never passes the end, nor the end the start.
    const QSignalBlocker b1(num[1]), b2(num[2]);
    if (changed == 1 && num[1]->value() > num[2]->value())
        num[1]->setValue(num[2]->value());
    if (changed == 2 && num[2]->value() < num[1]->value())
        num[2]->setValue(num[1]->value());
}

void frmRing::reject()
{
    // Cancel (and Escape): the base goes back to the library.
    emit WaveformUpdated(mBaseWave);
    // After an Accept the base just emitted is the accepted result, so cancelling undoes only what
    // came later.
    QDialog::reject();
}

void frmRing::closeEvent(QCloseEvent* event)
{
    // The close box keeps the last result, as OK does.
    event->accept();
    // QDialog's own closeEvent would call reject() and so emit the base; ending with done() avoids
    // that.
    QDialog::done(QDialog::Accepted);
}
