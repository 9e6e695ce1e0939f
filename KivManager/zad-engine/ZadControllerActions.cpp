// The controller actions of the steps: each shows its status, operates the
// controller engine of the unit under test as the operator would and then
// checks the instruments' errors.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "ZadNotBuilt.h"

void ZadEngine::SetKivOutput(bool) { ZadActionNotBuilt(QStringLiteral("SetKivOutput")); }
void ZadEngine::SetKivCsc(bool) { ZadActionNotBuilt(QStringLiteral("SetKivCsc")); }
void ZadEngine::SetKivProgZo(bool) { ZadActionNotBuilt(QStringLiteral("SetKivProgZo")); }
void ZadEngine::SetKivProgZoOhms(float) { ZadActionNotBuilt(QStringLiteral("SetKivProgZoOhms")); }
void ZadEngine::SetKivSense(bool) { ZadActionNotBuilt(QStringLiteral("SetKivSense")); }
void ZadEngine::SetKivRange(short) { ZadActionNotBuilt(QStringLiteral("SetKivRange")); }
void ZadEngine::SetKivCoupling(bool) { ZadActionNotBuilt(QStringLiteral("SetKivCoupling")); }
void ZadEngine::SetKivVolts(float) { ZadActionNotBuilt(QStringLiteral("SetKivVolts")); }
void ZadEngine::SetKivWaveform(short) { ZadActionNotBuilt(QStringLiteral("SetKivWaveform")); }
void ZadEngine::SetKivFreq(float) { ZadActionNotBuilt(QStringLiteral("SetKivFreq")); }
void ZadEngine::SetKivFormVolts(short, float) { ZadActionNotBuilt(QStringLiteral("SetKivFormVolts")); }
void ZadEngine::SetProgramXfmrRatio(short) { ZadActionNotBuilt(QStringLiteral("SetProgramXfmrRatio")); }
void ZadEngine::SetKivLockout(bool) { ZadActionNotBuilt(QStringLiteral("SetKivLockout")); }
void ZadEngine::KivInit() { ZadActionNotBuilt(QStringLiteral("KivInit")); }
void ZadEngine::KivWrite(const QString&) { ZadActionNotBuilt(QStringLiteral("KivWrite")); }
void ZadEngine::ClickKivStatusPanel(const QString&) { ZadActionNotBuilt(QStringLiteral("ClickKivStatusPanel")); }
void ZadEngine::ClearKivShutdown() { ZadActionNotBuilt(QStringLiteral("ClearKivShutdown")); }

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
