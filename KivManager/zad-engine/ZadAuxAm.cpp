/*
 * The arithmetic of the auxiliary input step, without state or instrument access: acceptance
 * windows, gain, and the oscillator and load settings derived from them. Divisions go through
 * ZadEngine::CheckedQuotient, each with the message for a zero divisor.
 */
#include "ZadAuxAm.h"

#include "ZadEngine.h"

#include "NumberText.h"

namespace {
const QString kStep = QStringLiteral("Auxillary Input");
const QString kNoAuxVolts = QStringLiteral("\"AUX Volts\" is 0: no gain can be measured.");
} // namespace

ZadAuxAm::Windows ZadAuxAm::windows(float volts, float tolerance)
{
    // The volt limits, then the same limits as gains: 5 V with a tolerance of 0.5 gives 4.5, 5.5,
    // 0.9 and 1.1.
    return {volts - tolerance, volts + tolerance,
            ZadEngine::CheckedQuotient(volts - tolerance, volts, QStringLiteral("AUX Volts"), kNoAuxVolts),
            ZadEngine::CheckedQuotient(volts + tolerance, volts, QStringLiteral("AUX Volts"), kNoAuxVolts)};
}

float ZadAuxAm::gain(float outputVolts, float auxVolts)
{
    return ZadEngine::CheckedQuotient(outputVolts, auxVolts, QStringLiteral("AUX Volts"), kNoAuxVolts);
}

float ZadAuxAm::judgedGain(float gain)
{
    // Rounds by way of text, so that the gain judged is the three-decimal figure: 0.9996 becomes
    // 1. Should the text not parse, the unrounded gain is used.
    return float(KivText::parseInvariant(KivText::formatInvariant(double(gain), u"0.000")).value_or(double(gain)));
}

float ZadAuxAm::oscillatorVolts(float loadVolts, float gain, int phase)
{
    // Inverts gain(): 120 V at a gain of 24 needs 5 V.
    return ZadEngine::CheckedQuotient(loadVolts, gain, kStep,
                                      QStringLiteral("The gain of phase %1 is 0: no output was measured without "
                                                     "load, so the oscillator cannot be set for the loaded pass.")
                                          .arg(phase));
}

float ZadAuxAm::loadAmps(float scaledAmps, float formVolts, float passVolts)
{
    // Keeps the volt-amperes: 10 A at 120 V becomes 20 A at 60 V.
    return ZadEngine::CheckedQuotient(scaledAmps * formVolts, passVolts, QStringLiteral("AUX Load Volts"),
                                      QStringLiteral("\"AUX Load Volts\" is 0: the load current cannot be set."));
}

float ZadAuxAm::expectedSwing(float modulationVolts)
{
    return modulationVolts * 2.4f;
}
