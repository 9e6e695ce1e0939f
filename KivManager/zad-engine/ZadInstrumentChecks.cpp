// The instruments' reported errors turned into the running step's error,
// and the run's side of the instruments' connect states.
#include "ZadEngine.h"

#include "KivError.h"
#include "ZadNotBuilt.h"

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

void ZadEngine::ShowConnectState(ZadInstrumentKind, short) { ZadActionNotBuilt(QStringLiteral("ShowConnectState")); }
