// What the steps reach (the controller engine, the instruments, the model's
// record), the step plans and the dispatch of a step to its procedure.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "ZadNotBuilt.h"

ControllerEngine& ZadEngine::Kiv()
{
    ControllerEngine* kiv = mConsole.mFrmKiv();
    if (!kiv)
        throw KivError(KivErr::BadData, QStringLiteral("KIV"), QStringLiteral("The ZAD window holds no controller."));
    return *kiv;
}

ZadLoad& ZadEngine::Load()
{
    if (!mWiring.load)
        throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("The ZAD window holds no load."));
    return *mWiring.load;
}

ZadOscillator& ZadEngine::KivOsc()
{
    if (!mWiring.oscillator)
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The ZAD window holds no oscillator."));
    return *mWiring.oscillator;
}

QString ZadEngine::ModelText(const QString& field) const
{
    if (!mWiring.model)
        throw KivError(KivErr::BadData, QStringLiteral("Models"), QStringLiteral("No model is selected."));
    return mWiring.model->text(field);
}

float ZadEngine::ModelNumber(const QString& field) const
{
    if (!mWiring.model)
        throw KivError(KivErr::BadData, QStringLiteral("Models"), QStringLiteral("No model is selected."));
    return mWiring.model->number(field);
}

QString ZadEngine::StepPlan(short) { ZadActionNotBuilt(QStringLiteral("StepPlan")); }

void ZadDigitizer::SetStandardSettings()
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"),
                   QStringLiteral("The digitizer's standard settings cannot be set in this version of the program."));
}
