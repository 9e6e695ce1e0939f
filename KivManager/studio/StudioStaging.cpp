/*
 * Answers questions about the staged flags: whether one is set, which captions stand for it, and
 * which colour a caption takes on the present flash tick.
 */
#include "StudioStaging.h"

#include <algorithm>

bool StudioStaging::any() const
{
    return std::any_of(mFlags.begin(), mFlags.end(), [](bool f) { return f; });
}

bool StudioStaging::captionChanged(Caption caption, bool frequencyLimitChanged) const
{
    auto p = [this](int i) { return pending(i); };
    switch (caption) {
    case FrequencyFrame: return p(Span) || p(Freq) || frequencyLimitChanged;
    case FormFrame: return p(Form);
    case CouplingFrame: return p(Coupling);
    case ImpedanceFrame: return p(ProgZoState) || p(ProgZoOhms);
    case CurrentLimitFrame: return p(CurrLimit);
    case ProtectFrame: return p(ProtState) || p(ProtTimeout) || p(ProtLevel);
    // One header covers three phases, so flag 9 alone (phase B) is enough to flash it.
    case VoltsHeader: return p(Volt1) || p(Volt1 + 1) || p(Volt1 + 2);
    case WaveformHeader: return p(Wave1) || p(Wave1 + 1) || p(Wave1 + 2);
    case DegreeHeader: return p(Phas1) || p(Phas1 + 1) || p(Phas1 + 2);
    case CaptionCount: break;
    }
    return false;
}

// Writes newColour in every case; the result only says whether a repaint is needed.
bool StudioStaging::hilight(const QColor& current, QColor& newColour, bool changed, const QColor& buttonText) const
{
    if (!changed || updateNow())
        newColour = buttonText;
    else
        newColour = mFlashPhase ? QColor(255, 255, 255) : buttonText;
    return current != newColour;
}
