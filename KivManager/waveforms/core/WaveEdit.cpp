/*
 * Editing operations on a waveform's samples: generating, flipping, shifting, pasting and freehand
 * drawing. Apart from RemoveDcOffset, which only computes, they all store through SetSample, so
 * rounding, limits, the mirrored half and the notice to the caller are handled in one place. The
 * notice comes after each single write, while the rest of the operation may still be pending.
 */
#include "WaveEdit.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace WaveEdit {

namespace {

// Sine amplitude (percent of the clip level) for 0, 1, ... 47 % THD, as
// measured; the values are single-precision constants.
constexpr float kThdAmplitude[48] = {
    100.0f,  102.95f, 105.48f, 108.0f,  110.6f,  113.2f,  116.0f,  118.9f,  121.9f,  125.1f,  128.5f,  132.0f,
    135.7f,  139.7f,  143.9f,  148.4f,  153.2f,  158.2f,  163.7f,  169.6f,  175.8f,  182.5f,  189.75f, 197.6f,
    206.6f,  215.4f,  225.5f,  236.6f,  248.8f,  262.3f,  277.3f,  294.1f,  312.9f,  334.3f,  358.6f,  386.7f,
    419.4f,  457.5f,  504.0f,  560.0f,  629.0f,  725.0f,  717.0f,  834.0f,  995.0f,  1605.0f, 2308.0f, 5000.0f,
};

bool validRange(int first, int last) { return first >= 0 && last < kSamples && first <= last; }

} // namespace

float SampleValue(float value)
{
    if (std::isnan(value))
        return 0.0f;
    const float rounded =
        KivText::parseInvariantSingle(KivText::formatInvariant(double(value), u"0.00")).value_or(value);
    return std::clamp(rounded, -100.0f, 100.0f);
}

// With mirror, the sample half a cycle away gets the negated value, so 30 at index 0 also puts -30
// at kSamples / 2, and written is called for both. An index out of range changes nothing, not even
// the vector's size.
void SetSample(std::vector<float>& samples, int index, float value, bool mirror, const Written& written)
{
    if (index < 0 || index >= kSamples)
        return;
    samples.resize(kSamples, 0.0f);
    const float v = SampleValue(value);
    samples[size_t(index)] = v;
    if (written)
        written(index);
    if (mirror) {
        const int m = (index + kSamples / 2) % kSamples;
        samples[size_t(m)] = -v;
        if (written)
            written(m);
    }
}

// Interpolates between the table's whole percents: 2.5 takes n = 3 and gives 108 - (108 - 105.48)
// * 0.5 = 106.74. Negative values and NaN count as 0, values above 47 as 47, which keeps the index
// inside the table.
float ClippedSineAmplitude(float thd)
{
    if (!(thd >= 0.0f))
        thd = 0.0f;
    if (thd > 47.0f)
        thd = 47.0f;
    const int n = int(std::ceil(thd));
    if (n == 0)
        return kThdAmplitude[0];
    const float hi = kThdAmplitude[n], lo = kThdAmplitude[n - 1];
    return hi - (hi - lo) * (float(n) - thd);
}

// The sine is computed too tall and SetSample's limit of 100 cuts its tops, which makes the
// clipping.
void ClippedSine(std::vector<float>& samples, float thd, bool mirror, const Written& written)
{
    const float a = ClippedSineAmplitude(thd);
    for (int i = 0; i < kSamples; ++i)
        SetSample(samples, i, a * std::sin(float(i) * 6.283185307f / float(kSamples)), mirror, written);
}

void FlipVertical(std::vector<float>& samples, int first, int last, bool mirror, const Written& written)
{
    if (!validRange(first, last))
        return;
    // The loop reads samples[i] before SetSample could lengthen the vector, so it must have its
    // full size already.
    samples.resize(kSamples, 0.0f);
    for (int i = first; i <= last; ++i)
        SetSample(samples, i, -samples[size_t(i)], mirror, written);
}

void FlipHorizontal(std::vector<float>& samples, int first, int last, bool mirror, const Written& written)
{
    if (!validRange(first, last))
        return;
    samples.resize(kSamples, 0.0f);
    // Read from a copy, because the second half of the range needs values the first half has
    // overwritten: for 10 to 14, sample 14 takes the old sample 10.
    const std::vector<float> copy = samples;
    for (int i = first; i <= last; ++i)
        SetSample(samples, i, copy[size_t(last - i + first)], mirror, written);
}

// The shifted values are neither rounded nor limited, so peak may pass 100. A peak of 130 calls
// for k = 100 / 130 in ApplyDcRemoval if nothing is to be cut off.
DcRemoval RemoveDcOffset(const std::vector<float>& samples, float d)
{
    DcRemoval r;
    r.shifted.resize(kSamples, 0.0f);
    float largest = -1000000.0f, smallest = 1000000.0f;
    for (int i = 0; i < kSamples; ++i) {
        const float w = (i < int(samples.size()) ? samples[size_t(i)] : 0.0f) - d;
        r.shifted[size_t(i)] = w;
        largest = std::max(largest, w);
        smallest = std::min(smallest, w);
    }
    r.peak = std::max(std::fabs(largest), std::fabs(smallest));
    return r;
}

void ApplyDcRemoval(std::vector<float>& samples, const DcRemoval& removal, float k, bool mirror,
                    const Written& written)
{
    for (int i = 0; i < kSamples && i < int(removal.shifted.size()); ++i)
        SetSample(samples, i, k * removal.shifted[size_t(i)], mirror, written);
}

// Rows count from 1, and pasting runs on from the last sample to the first: three values at row
// kSamples fill the last sample and the first two, and 2 is returned, the row written last. 0
// means nothing was pasted.
int PasteSamples(std::vector<float>& samples, const std::vector<float>& buffer, int firstRow, bool mirror,
                 const Written& written)
{
    // Without a selected row there is no place to paste to; the index is
    // never taken of a row below 1 (it would lie before the samples).
    if (buffer.empty() || firstRow < 1)
        return 0;
    int index = 0;
    for (size_t k = 0; k < buffer.size(); ++k) {
        index = int((size_t(firstRow) - 1 + k) % size_t(kSamples));
        SetSample(samples, index, buffer[k], mirror, written);
    }
    return index + 1;
}

// 360 degrees would give kSamples, one past the end, so it is held at the last sample.
int DrawIndex(double phase)
{
    const double i = KivText::roundHalfEven(phase * double(kSamples) / 360.0);
    return int(std::clamp(i, 0.0, double(kSamples - 1)));
}

// Joins the new point to the previous one, so a fast pointer leaves no gaps. A negative mIndex
// means there is no previous point, and a single sample is set. A phase outside 0 to 360 changes
// nothing, and the stroke later goes on from its last point. With the modifier the run is level at
// mAnchorY.
bool Stroke::drawTo(std::vector<float>& samples, double phase, double amplitude, bool modifier, bool mirror,
                    const Written& written)
{
    if (phase < 0.0 || phase > 360.0)
        return false;
    samples.resize(kSamples, 0.0f);
    const int i = DrawIndex(phase);
    const int p = mIndex;
    int from = i, to = i;
    float v = float(amplitude), d = 0.0f;
    if (p >= 0 && i != p) {
        from = std::min(i, p);
        to = std::max(i, p);
        v = i > p ? samples[size_t(p)] : float(amplitude);
        if (modifier) {
            v = float(mAnchorY);
        } else {
            // From 20 at sample 10 to 40 at sample 14 the step is 5. Drawn leftwards to sample 6
            // it is -5, starting from 40, since the loop always runs upwards.
            d = (float(amplitude) - samples[size_t(p)]) / float(i - p);
            mAnchorY = amplitude;
        }
    }
    for (int k = from; k <= to; ++k) {
        SetSample(samples, k, v, mirror, written);
        v += d;
    }
    mIndex = i;
    return true;
}

// Forgetting the index keeps the next stroke from being joined to this one.
bool Stroke::finish()
{
    const bool drawn = mIndex >= 0;
    mIndex = -1;
    return drawn;
}

} // namespace WaveEdit
