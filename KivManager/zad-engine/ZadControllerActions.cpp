// The controller actions of the steps: each shows its status, operates the
// controller engine of the unit under test as the operator would (its
// switches, lists, fields, phase cells and keys, whose own handling writes
// to the controller and reads back) and then checks the instruments'
// errors. Numbers go to the controller with "." as decimal sign.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "FrontPanelExchanges.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionLink.h"
#include "SetupEditing.h"
#include "StatusLamps.h"
#include "ZadKivProgram.h"

#include <QScopeGuard>

#include <cmath>
#include <optional>
#include <utility>

namespace {

const QString kKiv = QStringLiteral("KIV");

// A number in a status text: its shortest text, in the locale's form.
QString screenNumber(float value)
{
    QString t = KivText::singleText(value);
    return t.replace(u'.', KivText::localeDecimalSign());
}

// A number for the controller.
QString machineNumber(float value)
{
    if (!std::isfinite(value))
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("\"%1\" is not a number.").arg(value));
    return KivText::singleText(value);
}

// Chooses an item of a setup list as the operator would; an item the list
// lacks is the controller's error.
void chooseItem(ControllerEngine& kiv, int list, int index)
{
    if (index < 0 || index >= kiv.setup().items(list).size())
        throw KivError(KivErr::BadData, kKiv,
                       QStringLiteral("The list has no item %1 (it holds \"%2\").")
                           .arg(index)
                           .arg(kiv.setup().items(list).join(QStringLiteral("\", \""))));
    if (kiv.setup().current(list) != index)
        kiv.ChooseSetupItem(list, index);
}

// A setup field takes a text, as typed; it is written when it changes the
// field (a number that equals the one shown changes nothing).
void enterText(ControllerEngine& kiv, int field, const QString& text)
{
    const QString shown = kiv.setup().text(field);
    const std::optional<double> now = KivText::parseInvariant(shown);
    const std::optional<double> next = KivText::parseInvariant(text);
    if (now && next ? *now != *next : shown != text)
        kiv.SetSetupText(field, text);
}

} // namespace

void ZadEngine::SetKivOutput(bool on)
{
    ShowStepStatus(on ? QStringLiteral("KIV Output On") : QStringLiteral("KIV Output Off"));
    ControllerEngine& kiv = Kiv();
    kiv.SetOutput(on);
    if (kiv.frontPanel().output() != on) {
        // The link's own failure says more than the state it left.
        CheckInstrumentErrors();
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Output On/Off state is wrong."));
    }
    CheckInstrumentErrors();
}

void ZadEngine::SetKivCsc(bool on)
{
    ShowStepStatus(on ? QStringLiteral("KIV CSC On") : QStringLiteral("KIV CSC Off"));
    Kiv().SetCsc(on);
    CheckInstrumentErrors();
}

void ZadEngine::SetKivProgZo(bool on)
{
    ControllerEngine& kiv = Kiv();
    if (!kiv.identity().mHasProgZo)
        return;
    ShowStepStatus(on ? QStringLiteral("KIV ProgZo On") : QStringLiteral("KIV ProgZo Off"));
    if (kiv.setup().checked(1) != on) {
        // The ProgZo switch of the setup: written, read back and kept as
        // the controller then holds it.
        QStringList failures;
        SetupEditing::Hooks hooks;
        hooks.report = [&failures](const QString& text, long) { failures << text; };
        SetupEditing edits(kiv, kiv.link(), hooks);
        bool shownOn = on;
        const std::optional<QString> kept = edits.WriteSwitch(1, on, shownOn);
        kiv.setup().setChecked(1, shownOn);
        if (kept)
            edits.StoreAndAnnounce(QStringLiteral("Setup"), QStringLiteral("ProgZo State"), *kept);
        if (!failures.isEmpty())
            throw KivError(KivErr::BadData, kKiv, failures.join(QStringLiteral("\r\n")));
    }
    CheckInstrumentErrors();
}

void ZadEngine::SetKivProgZoOhms(float ohms)
{
    ControllerEngine& kiv = Kiv();
    if (!kiv.identity().mHasProgZo)
        return;
    ShowStepStatus(QStringLiteral("KIV ProgZo = ") + screenNumber(ohms) + QStringLiteral("  ohms"));
    enterText(kiv, 5, machineNumber(ohms));
    CheckInstrumentErrors();
}

void ZadEngine::SetKivSense(bool internal)
{
    ShowStepStatus(internal ? QStringLiteral("KIV Sense Internal") : QStringLiteral("KIV Sense External"));
    chooseItem(Kiv(), 4, internal ? 0 : 1);
    CheckInstrumentErrors();
}

void ZadEngine::SetKivRange(short range)
{
    ShowStepStatus(QStringLiteral("KIV Range ") + QString::number(range));
    chooseItem(Kiv(), 5, range);
    CheckInstrumentErrors();
}

void ZadEngine::SetKivCoupling(bool direct)
{
    ShowStepStatus(direct ? QStringLiteral("KIV Direct Couple") : QStringLiteral("KIV Transformer Couple"));
    chooseItem(Kiv(), 1, direct ? 0 : 1);
    CheckInstrumentErrors();
}

void ZadEngine::SetKivVolts(float volts)
{
    ShowStepStatus(QStringLiteral("KIV Output = ") + screenNumber(volts) + u'V');
    ControllerEngine& kiv = Kiv();
    kiv.cells().LinkColumn(3, 1, true);
    kiv.UpdateTableField(3, 1, 1, machineNumber(volts));
    CheckInstrumentErrors();
}

void ZadEngine::SetKivWaveform(short waveform)
{
    ShowStepStatus(QStringLiteral("KIV Waveform = ") + QString::number(waveform));
    ControllerEngine& kiv = Kiv();
    kiv.cells().LinkColumn(3, 2, true);
    kiv.UpdateTableField(3, 1, 2, QString::number(waveform));
    CheckInstrumentErrors();
}

void ZadEngine::SetKivFreq(float hertz)
{
    ShowStepStatus(QStringLiteral("KIV Freq = ") + screenNumber(hertz) + QStringLiteral("Hz"));
    ControllerEngine& kiv = Kiv();
    const QString text = machineNumber(hertz);
    if (IsFamilySmall(kiv.identity().mModel)) {
        // The first span that holds the frequency; past the last one there
        // is none.
        const QStringList spans = kiv.setup().items(2);
        int i = 0;
        double span = 0;
        for (; i < spans.size(); ++i) {
            span = KivText::leadingNumber(spans[i]);
            if (!(span < hertz))
                break;
        }
        if (i != kiv.setup().current(2)) {
            SetKivOutput(false);
            if (i >= spans.size())
                throw KivError(KivErr::BadData, kKiv,
                               QStringLiteral("No frequency span of the controller holds %1 Hz (the largest is %2 Hz).")
                                   .arg(screenNumber(hertz), spans.isEmpty() ? QStringLiteral("0") : spans.last()));
            // The present frequency must fit into a smaller span.
            if (span < KivText::parseInvariant(kiv.setup().text(0)).value_or(0.0))
                enterText(kiv, 0, text);
            chooseItem(kiv, 2, i);
        }
    }
    enterText(kiv, 0, text);
}

void ZadEngine::SetKivFormVolts(short form, float volts)
{
    mErrSource = QStringLiteral("Set KIV Form/Volts");
    ControllerEngine& kiv = Kiv();
    if (KivText::leadingNumber(kiv.setup().currentText(0)) != form) {
        SetKivOutput(false);
        SetKivVolts(0);
        const int coupling = kiv.setup().current(1);
        if (coupling == 1)
            SetKivCoupling(true);
        ShowStepStatus(QStringLiteral("KIV Form = ") + QString::number(form));
        const int item = int(kiv.setup().items(0).indexOf(QString::number(form)));
        if (item < 0)
            throw KivError(KivErr::BadData, kKiv, QStringLiteral("The controller has no form %1.").arg(form));
        chooseItem(kiv, 0, item);
        ZadKivProgram::Redraw(kiv);
        CheckInstrumentErrors();
        if (coupling == 1)
            SetKivCoupling(false);
    }
    SetKivVolts(volts);
    mErrSource.clear();
}

void ZadEngine::SetProgramXfmrRatio(short program)
{
    // The ratio comes from the setup's field: only a number goes out, with
    // "." as decimal sign.
    const QString typed = Kiv().setup().text(11);
    const std::optional<double> ratio = KivText::parseLocale(typed.trimmed(), QLocale(), false);
    const std::optional<double> invariant = KivText::parseInvariant(typed.trimmed());
    const std::optional<double> value = invariant ? invariant : ratio;
    if (!value || !std::isfinite(*value))
        throw KivError(KivErr::BadData, QStringLiteral("Xfmr Ratio"),
                       QStringLiteral("The Xfmr Ratio \"%1\" is not a number, so nothing was sent.").arg(typed.left(40)));
    const QString text = KivText::doubleText(*value);
    ShowStepStatus(QStringLiteral("Set Program #") + QString::number(program) + QStringLiteral(" XFMR Ratio = ") +
                   QString(text).replace(u'.', KivText::localeDecimalSign()));
    KivWrite(QStringLiteral(":PROG:NAME ") + QString::number(program) + QStringLiteral(";:PROG:DEF XFMRRATIO,") + text);
    CheckInstrumentErrors();
}

void ZadEngine::SetKivLockout(bool lock)
{
    Kiv().SetLock(!lock);
    CheckInstrumentErrors();
}

void ZadEngine::KivInit()
{
    mErrSource = QStringLiteral("Init KIV");
    ZadKivProgram::SelectManualMode(*this, QStringLiteral("KivInit"));
    ControllerEngine& kiv = Kiv();
    SetKivOutput(false);
    SetKivCsc(false);
    SetKivProgZo(false);
    SetKivProgZoOhms(0);
    SetKivSense(true);
    SetKivVolts(ModelNumber(QStringLiteral("Form 1 Volt Set")));
    SetKivWaveform(1);
    SetKivFreq(50);
    enterText(kiv, 1, QStringLiteral("100"));
    SetKivCoupling(true);
    SetKivRange(0);
    mErrSource.clear();
}

void ZadEngine::KivWrite(const QString& command)
{
    ControllerEngine& kiv = Kiv();
    try {
        SessionLink* link = kiv.link();
        if (!link)
            throw KivError(KivErr::BadData, kKiv, QStringLiteral("No controller session is open."));
        link->Wr(command);
    } catch (const KivError& e) {
        throw KivError(e.number(), e.source(),
                       QStringLiteral("Last command = \"") + command + QStringLiteral("\"\r\n") + e.description());
    }
}

void ZadEngine::ClickKivStatusPanel(const QString& key)
{
    StatusLamps& lamps = Kiv().lamps();
    // The shutdown panel acts whether or not its lamp shows yet: the
    // controller's status byte has just reported it. Lit as the session
    // window lights it, picture and all.
    if (key == QLatin1String("SHUTDOWN") && !lamps.lamp(key).lit)
        lamps.LightShutdown();
    // What the click could not do is the step's error, not a message for a
    // window that a run keeps quiet (the shutdown may still be on, the
    // output too). The windows' own report hooks stay theirs: one may open
    // or close while the click waits for the controller.
    std::optional<KivError> failed;
    lamps.Click(key, &failed);
    if (failed)
        throw KivError(failed->number(), kKiv, failed->description());
}

void ZadEngine::ClearKivShutdown()
{
    ControllerEngine& kiv = Kiv();
    try {
        FrontPanelExchanges(kiv).FastStatus();
    } catch (const KivError&) {
        // A failed fast status request is not the step's failure.
    }
    if (mKivShutdown) {
        // A failed clear leaves the shutdown pending and ends the step.
        ClickKivStatusPanel(QStringLiteral("SHUTDOWN"));
        mKivShutdown = false;
        mConsole.clearInstrumentError(ZadInstrumentKind::Kiv);
    }
}

float ZadEngine::ScaleFormCurrent(short form, float& current)
{
    if (form == 1) {
        const QString forms = Kiv().identity().mSupportedForms;
        if (forms.contains(u'3'))
            current = current * 3;
        else if (forms.contains(u'2'))
            current = current + current;
    }
    return current;
}
