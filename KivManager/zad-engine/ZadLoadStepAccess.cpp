// What the load steps read and set of the controller engine and the load
// panel, by the controls' numbers.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "FrontPanelExchanges.h"
#include "KivError.h"

ZadDigitizer& ZadEngine::loadStepDaq()
{
    if (!mWiring.digitizer)
        throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("The ZAD window holds no digitizer."));
    return *mWiring.digitizer;
}

ZadDigitizerMeter& ZadEngine::loadStepMeter()
{
    if (!mWiring.digitizerMeter)
        throw KivError(KivErr::BadData, QStringLiteral("Daq6133"),
                       QStringLiteral("The ZAD window holds no digitizer meter."));
    return *mWiring.digitizerMeter;
}

QString ZadEngine::kivNum(int index)
{
    return Kiv().setup().text(index);
}

// The field takes the text as typed; it is written when it differs.
void ZadEngine::setKivNum(int index, const QString& text)
{
    ControllerEngine& kiv = Kiv();
    if (kiv.setup().text(index) != text)
        kiv.SetSetupText(index, text);
}

QString ZadEngine::kivSupportedForms()
{
    return Kiv().identity().mSupportedForms;
}

// One status-byte exchange; a shutdown it reports reaches mKivShutdown
// through the controller's event. Errors inside are ignored.
void ZadEngine::kivFastStatus()
{
    try {
        FrontPanelExchanges(Kiv()).FastStatus();
    } catch (const KivError&) {
    }
}

void ZadEngine::kivOutputOff()
{
    SetKivOutput(false);
}

QString ZadEngine::loadOhms(int channel)
{
    return Load().ohmsText(channel);
}

void ZadEngine::loadCapacitor(int bank, bool on)
{
    Load().setCapacitor(bank, on);
}

void ZadEngine::loadNeutral(bool closed)
{
    Load().setNeutral(closed);
}

void ZadEngine::loadSense(int listIndex)
{
    Load().setSense(listIndex);
}
