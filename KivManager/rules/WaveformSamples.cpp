/*
 * Rounds samples by writing each finite one as two-decimal text and reading it back, so 12.346
 * becomes the float nearest to 12.35.
 */
#include "WaveformSamples.h"

#include "NumberText.h"
#include "ReplyParsing.h"

#include <cmath>

QString WaveformSampleText(float percent)
{
    return FormatInvariant(double(percent), QStringLiteral("0.00"));
}

void KeepHeldWaveformSamples(std::span<float> samples)
{
    for (float& s : samples) {
        if (!std::isfinite(s))
            continue;
        if (const std::optional<float> held = KivText::parseInvariantSingle(WaveformSampleText(s)))
            s = *held;
    }
}
