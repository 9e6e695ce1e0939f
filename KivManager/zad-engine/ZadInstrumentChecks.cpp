// The instruments' reported errors turned into the running step's error,
// and the run's side of the instruments' connect states.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"

void ZadEngine::CheckInstrumentErrors()
{
    static const struct {
        ZadInstrumentKind kind;
        const char* source;
    } order[] = {{ZadInstrumentKind::Daq, "Daq6133"},
                 {ZadInstrumentKind::Kiv, "KIV"},
                 {ZadInstrumentKind::Hp, "HP34401"},
                 {ZadInstrumentKind::Load, "Load"},
                 {ZadInstrumentKind::KivOsc, "KIV Oscillator"}};
    for (const auto& o : order) {
        const QString text = mConsole.instrumentError(o.kind);
        if (!text.isEmpty())
            throw KivError(KivErr::BadData, QLatin1String(o.source), text);
    }
}

void ZadEngine::ShowConnectState(ZadInstrumentKind kind, short state)
{
    if (kind != ZadInstrumentKind::Kiv)
        return;
    if (state == 1) {
        // Whatever the last controller could not run, the next one may.
        mConsole.CellCheckbox(StepRowState::Checked, 14);
        mConsole.CellCheckbox(StepRowState::Checked, 12);
        return;
    }
    if (state != 3)
        return;
    // An error while connecting leaves the rows as they are; the next
    // check raises it.
    if (!mConsole.instrumentError(ZadInstrumentKind::Kiv).isEmpty())
        return;
    ControllerEngine& kiv = Kiv();
    const short step = mTestStep;
    auto notApplicable = [this](short row) {
        mConsole.CellCheckbox(StepRowState::NotApplicable, row);
        mTestStep = row;
        const int current = mConsole.currentRow();
        mConsole.setRedraw(false);
        mConsole.selectRow(row, 0, 2);
        SetStepResult(short(ZadStepResult::NotApplicable));
        // The highlighted row stays where it was.
        mConsole.selectRow(current, 0, 2);
        mConsole.setRedraw(true);
    };
    try {
        if (!kiv.identity().mHasProgZo)
            notApplicable(14);
        // No output transformer: an empty ratio counts as 0.
        if (KivText::leadingNumber(kiv.setup().text(11)) == 0)
            notApplicable(12);
    } catch (...) {
        mTestStep = step;
        mConsole.setRedraw(true);
        throw;
    }
    mTestStep = step;
}
