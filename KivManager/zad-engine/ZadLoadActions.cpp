// The load actions of the steps: the load panel's contactor, bank power and
// per-channel range, volts and amps, operated as the operator would; the
// panel's own handling then switches the relays.
#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"

#include <cmath>

void ZadEngine::SetLoad(short form, float amps, float volts)
{
    mErrSource = QStringLiteral("Set Load");
    // Nothing is switched for a load the panel cannot set: no relay moves
    // for a current that is no number or below zero.
    if (!std::isfinite(amps) || amps < 0)
        throw KivError(KivErr::BadData, QStringLiteral("Load"),
                       QStringLiteral("The load current %1 A is not a current the load can take; nothing was switched.")
                           .arg(KivText::singleText(amps)));
    if (!std::isfinite(volts) || volts < 0)
        throw KivError(KivErr::BadData, QStringLiteral("Load"),
                       QStringLiteral("The load voltage %1 V is not a voltage the load can take; nothing was switched.")
                           .arg(KivText::singleText(volts)));
    if (form < 1 || form > 3)
        throw KivError(KivErr::BadData, QStringLiteral("Load"),
                       QStringLiteral("The load has no form %1; nothing was switched.").arg(form));
    ZadLoad& load = Load();
    ShowStepStatus(QStringLiteral("Load Form ") + QString::number(form) + QStringLiteral(", ")
                   + KivText::formatLocale(amps, u"#.000") + QStringLiteral("A, ")
                   + KivText::formatLocale(volts, u"#.0") + u'V');
    LoadOff(form);
    SetLoadBanks(true);
    const int range = (form == 2 ? volts > 250 : volts > 150) ? 1 : 0;
    const QString voltsText = KivText::formatInvariant(volts, u"0.000");
    const QString ampsText = KivText::formatInvariant(amps, u"0.000");
    for (int channel = 0; channel < (form < 3 ? 1 : 3); ++channel) {
        load.setRange(channel, range);
        pumpEvents();
        load.setVolts(channel, KivText::parseInvariant(voltsText).value_or(0.0));
        load.setAmpsText(channel, ampsText);
        load.txtAmps_LostFocus(channel);
    }
    CheckInstrumentErrors();
    mErrSource.clear();
}

void ZadEngine::LoadOff(short form)
{
    ShowStepStatus(form == 0 ? QStringLiteral("Load Off") : QStringLiteral("Load Form = ") + QString::number(form));
    ZadLoad& load = Load();
    if (form < 0 || form > 3)
        throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("The load has no form %1.").arg(form));
    // The position is applied again even when it is the selected one.
    if (load.contactor() == form)
        load.optContactor_Click(form);
    else
        load.setContactor(form);
    CheckInstrumentErrors();
}

void ZadEngine::SetLoadBanks(bool on)
{
    mErrSource = QStringLiteral("Load Banks");
    ShowStepStatus(on ? QStringLiteral("Power Load Banks On") : QStringLiteral("Power Load Banks Off"));
    Load().setLoadOnOff(on);
}
