/*
 * Collects sampled waveforms from the instrument's text replies and keeps the graph, axes and
 * cursor readout in step with them. WaveFetch cuts one reply into samples. A refresh runs
 * beginRefresh(), then for traces 0 to 5 in order beginFetch(), fetchProgress() and endFetch(),
 * then deriveDifferences() and stamp(). Traces 0 to 5 alternate volts and amps by phase, traces 6
 * to 11 are their differences between phases, and mLine says which half is drawn. importGraph()
 * fills the same state from saved data instead.
 */
#include "WaveCapture.h"

#include "Durations.h"
#include "KivError.h"
#include "NumberText.h"
#include "PhaseHelpers.h"
#include "VisaErrors.h"

#include <cmath>

namespace {

bool isBlankOrControl(QChar c)
{
    // Covers the space and all control characters below it, so tabs and line ends count as blank.
    return c.unicode() <= 32;
}

bool onlyBlanks(QStringView text)
{
    for (QChar c : text)
        if (!isBlankOrControl(c))
            return false;
    return true;
}

// Whether the field starts with a number (after blanks): a sign, then a
// digit or a decimal point and a digit.
bool startsWithNumber(QStringView field)
{
    qsizetype i = 0;
    while (i < field.size() && isBlankOrControl(field[i]))
        ++i;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-'))
        ++i;
    if (i < field.size() && field[i] == u'.')
        ++i;
    // The limit to ASCII is needed because isDigit() also accepts the digits of other scripts.
    return i < field.size() && field[i].isDigit() && field[i].unicode() < 128;
}

// The line choice's captions by form (1, 2, 3) and choice; empty: hidden.
QString formCaption(int form, int line, int index)
{
    static const char* const form1[6] = {"Volts Phase 1", "Amps Phase 1", "", "", "", ""};
    static const char* const form2[2][6] = {{"Volts Phase A", "Amps Phase AB", "Volts Phase B", "", "", ""},
                                            {"Volts Phase A-B", "Amps Phase AB", "", "", "", ""}};
    static const char* const form3[2][6] = {
        {"Volts Phase A", "Amps Phase A", "Volts Phase B", "Amps Phase B", "Volts Phase C", "Amps Phase C"},
        {"Volts Phase A-B", "Amps Phase A-B", "Volts Phase B-C", "Amps Phase B-C", "Volts Phase C-A",
         "Amps Phase C-A"}};
    // Any form but 1 and 2 uses the three-phase table. The form 1 table ignores the line choice.
    // Line and index are not checked here, so callers must keep them to 0 or 1 and 0 to 5.
    const char* text = form == 1 ? form1[index] : form == 2 ? form2[line][index] : form3[line][index];
    return QString::fromLatin1(text);
}

// Names for plots 6 to 11. PlotTrace picks the axis from the word "Volts" in them.
const char* const kDifferenceNames[6] = {"Volts Phase A-B", "Amps Phase A-B", "Volts Phase B-C",
                                          "Amps Phase B-C",  "Volts Phase C-A", "Amps Phase C-A"};

} // namespace

// ---------------------------------------------------------------- WaveFetch

bool WaveFetch::feed(const QString& piece, long status)
{
    // A piece may end inside a number, so text without a separator after it waits in the buffer.
    // "1.2,3." gives 1.2 and keeps "3."; a next piece "4,5" and a line end then give 3.4 and 5.
    mBuffer += piece;
    // Before the first sample, blanks and line ends in front of it are
    // nothing.
    if (mSamples.isEmpty()) {
        qsizetype lead = 0;
        while (lead < mBuffer.size() && isBlankOrControl(mBuffer[lead]))
            ++lead;
        mBuffer.remove(0, lead);
    }
    for (;;) {
        const qsizetype comma = mBuffer.indexOf(u',');
        if (comma >= 0) {
            take(QStringView(mBuffer).left(comma));
            mBuffer.remove(0, comma + 1);
            continue;
        }
        qsizetype end = -1;
        for (qsizetype i = 0; i < mBuffer.size(); ++i)
            if (mBuffer[i].unicode() < 32) {
                end = i;
                break;
            }
        if (end < 0)
            break;
        take(QStringView(mBuffer).left(end));
        // A CR LF pair goes whole.
        mBuffer.remove(0, std::min(mBuffer.size(), end + 2));
    }
    // With any other status more is to come, and the rest of the buffer is left for the next
    // piece.
    const bool ended = ends(status);
    // A reply that ends without a line end still has its last sample.
    if (ended && !onlyBlanks(mBuffer)) {
        take(mBuffer);
        mBuffer.clear();
    }
    return ended;
}

bool WaveFetch::ends(long status)
{
    return status == 0 || status == VisaStatusCode::TermChar;
}

void WaveFetch::take(QStringView field)
{
    // An empty field, such as one left by a comma before the line end, is no sample and no error.
    if (onlyBlanks(field))
        return;
    if (!startsWithNumber(field))
        throw KivError(KivErr::BadData, QStringLiteral("FetchWaveform"),
                       QStringLiteral("The reply to \":FETCH:%1?\" holds \"%2\" where sample %3 belongs.")
                           .arg(mName, field.left(20).toString().simplified())
                           .arg(mSamples.size()));
    // Tested before the append, so the samples never exceed the capacity.
    if (mSamples.size() >= mCapacity)
        throw KivError(9, QStringLiteral("FetchWaveform"),
                       QStringLiteral("The reply to \":FETCH:%1?\" holds more than %2 samples.").arg(mName).arg(mCapacity));
    // maxValue follows the size without its sign, because the axes are symmetric about zero.
    const float v = float(KivText::leadingNumber(field));
    if (std::abs(v) > maxValue)
        maxValue = std::abs(v);
    mSamples.append(v);
}

// ---------------------------------------------------------------- helpers

namespace Wave {

QString traceName(int index)
{
    static const char* const names[6] = {"VOLT1", "CURR1", "VOLT2", "CURR2", "VOLT3", "CURR3"};
    return index >= 0 && index < 6 ? QString::fromLatin1(names[index]) : QString();
}

QString designCaption(int index)
{
    return formCaption(3, 0, index);
}

int scaleLimit(float maximum)
{
    // Rounds up to 1, 2 or 5 times a power of ten. 170 becomes 1.7 with decade 100 and gives 200;
    // 30 gives 50; 60 is divided twice to 0.6 and gives 100. Anything up to 1, zero included,
    // gives 1.
    double value = maximum;
    long decade = 1;
    while (value > 5) {
        value /= 10;
        decade *= 10;
    }
    const long limit = value > 2 ? 5 * decade : value > 1 ? 2 * decade : decade;
    // The scale is a 16-bit whole number.
    if (decade > 32767 || limit > 32767)
        throw KivError(6, QStringLiteral("ScaleWaveAxis"),
                       QStringLiteral("Overflow: the largest sample %1 has no axis range.")
                           .arg(KivText::generalText(double(maximum), 7)));
    // 20000 is the largest value that passes: above it the next step would be 50000.
    return int(limit);
}

} // namespace Wave

// ---------------------------------------------------------------- WaveCapture

WaveCapture::WaveCapture()
{
    for (int i = 0; i < 6; ++i)
        mSelectors[size_t(i)].caption = Wave::designCaption(i);
    // Flat traces stand in until a reading comes, so the cursor readout has samples to index.
    for (auto& t : mTraceData)
        t = QVector<float>(512, 0.0f);
}

QVector<float> WaveCapture::GetWaveform(int index) const
{
    // Hands out only the six measured traces; graphData() reaches the differences as well.
    return index >= 0 && index < 6 ? mTraceData[size_t(index)] : QVector<float>();
}

QVector<float> WaveCapture::graphData(int index) const
{
    return index >= 0 && index < 12 ? mTraceData[size_t(index)] : QVector<float>();
}

float WaveCapture::GetPhaseAngle(int voltsAmps, int phase, QColor* color) const
{
    if (voltsAmps < 0 || voltsAmps > 1 || phase < 0 || phase > 2)
        throw KivError(9, QStringLiteral("GetPhaseAngle"), QStringLiteral("Subscript out of range"));
    // The colour is optional, so a caller that wants only the angle passes null.
    if (color)
        *color = mTraceColor[voltsAmps][phase];
    return mPhaseAngle[voltsAmps][phase];
}

bool WaveCapture::PlotVisible(int index) const
{
    // Reports the tick alone, even for a trace that the form or the line choice keeps off the
    // graph.
    return index >= 0 && index < 6 && mSelectors[size_t(index)].ticked;
}

bool WaveCapture::drawn(int index) const
{
    // A trace and its difference six places on share one selector, and the line choice decides
    // which of the two may show.
    const Selector& s = mSelectors[size_t(index % 6)];
    return s.ticked && s.shown && (index < 6 ? mLine == 0 : mLine == 1);
}

void WaveCapture::UpdatePhaseSelectors()
{
    // Unknown forms get the three-phase captions, while mForm itself keeps its value.
    const int form = mForm == 1 || mForm == 2 ? mForm : 3;
    mLineShown = form != 1;
    for (int i = 0; i < 6; ++i) {
        Selector& s = mSelectors[size_t(i)];
        const QString c = formCaption(form, mLine, i);
        // A hidden item keeps the caption it had.
        if (!c.isEmpty())
            s.caption = c;
        s.shown = i < 2 || !c.isEmpty();
    }
    // Only a full set is updated here; during a first fetch the plots are still being added.
    if (graph.plots.size() == 12)
        for (int i = 0; i < 12; ++i)
            graph.plots[i].visible = drawn(i);
}

void WaveCapture::selectTrace(int index)
{
    if (index < 0 || index > 5)
        return;
    Selector& s = mSelectors[size_t(index)];
    s.ticked = !s.ticked;
    // Plots that exist follow (a fetch under way may have drawn only some).
    if (graph.plots.size() >= index + 1) {
        graph.plots[index].visible = s.ticked && mLine == 0;
        if (graph.plots.size() >= index + 7)
            graph.plots[index + 6].visible = s.ticked && mLine == 1;
        UpdateCursorReadout();
    }
}

void WaveCapture::setLine(int line)
{
    // The line is set first because captions, readout and axis ranges all depend on it. The traces
    // of both halves are already held, so nothing is read again.
    mLine = line == 1 ? 1 : 0;
    UpdatePhaseSelectors();
    UpdateCursorReadout();
    ScaleWaveAxis(true);
    ScaleWaveAxis(false);
}

void WaveCapture::ScaleWaveAxis(bool isVolts)
{
    const float value = isVolts ? (mLine == 0 ? mMaxVolts : mMaxVoltsLL) : (mLine == 0 ? mMaxAmps : mMaxAmpsLL);
    // Computed before anything is stored: if the value is too large and this throws, the axis and
    // its scale stay as they were.
    const int limit = Wave::scaleLimit(value);
    TraceAxis& axis = isVolts ? graph.volts : graph.amps;
    (isVolts ? mVoltScale : mAmpScale) = float(limit);
    axis.min = -limit;
    axis.max = limit;
}

void WaveCapture::defaultAxes()
{
    // Puts the axes back to the stored scales without looking at the samples.
    graph.volts.min = -mVoltScale;
    graph.volts.max = mVoltScale;
    graph.amps.min = -mAmpScale;
    graph.amps.max = mAmpScale;
    graph.phase.min = 0;
    graph.phase.max = mPhaseScale;
}

void WaveCapture::moveCursor(double x)
{
    graph.cursorX = std::clamp(x, 0.0, mPhaseScale);
    UpdateCursorReadout();
}

void WaveCapture::UpdateCursorReadout()
{
    QString text = graph.phase.caption + u'=' + KivText::formatInvariant(graph.cursorX, u"0.00");
    const QVector<float>& first = mTraceData[0];
    // With 512 samples over 360 degrees, 90 degrees is sample 128. The right edge gives 512, one
    // past the end, so the readout then shows only the angle.
    const int k = mPhaseScale > 0 ? int(std::floor(graph.cursorX / mPhaseScale * first.size())) : first.size();
    if (k >= 0 && k < first.size()) {
        // Volts A, B, C, then amps A, B, C.
        for (int i : {0, 2, 4, 1, 3, 5}) {
            const Selector& s = mSelectors[size_t(i)];
            if (!s.ticked || !s.shown)
                continue;
            const QVector<float>& data = mTraceData[size_t(mLine == 0 ? i : i + 6)];
            // A shorter trace ends the readout where it is.
            if (k >= data.size())
                break;
            // The last word of the caption is the label: "Volts Phase A" reads "Va=" and "Amps
            // Phase A-B" reads "Ia-b=".
            const QString label = s.caption.mid(s.caption.lastIndexOf(u' ') + 1).toLower();
            text += QStringLiteral(", ") + (s.caption.contains(u"Volt") ? u'V' : u'I') + label + u'=' +
                    KivText::formatInvariant(double(data[k]), u"0.00");
        }
    }
    graph.readout = text;
}

// ---------------------------------------------------------------- a refresh

void WaveCapture::beginRefresh(int form)
{
    // Cleared so that a trace not read this time counts as zero, not as its old samples.
    for (auto& t : mTraceData)
        t = QVector<float>(512, 0.0f);
    mForm = form;
    UpdatePhaseSelectors();
    // The line-to-line maxima start again in deriveDifferences().
    mMaxVolts = mMaxAmps = 0;
}

float& WaveCapture::maxFor(int index)
{
    // All volts traces share one maximum and all amps traces another, so each axis fits its
    // largest phase.
    return Wave::isVolts(index) ? mMaxVolts : mMaxAmps;
}

bool WaveCapture::beginFetch(int index)
{
    // Must be set before PlotTrace, which copies it into the plot.
    graph.defaultDx = mDegreesPerSample;
    PlotTrace(graph, index, mSelectors[size_t(index)].caption, TraceColor(index), mTraceData[size_t(index)],
              drawn(index) && mLine == 0);
    // For form 2 with the line-to-line choice, trace 2 is hidden, yet its samples are needed for
    // the A-B difference.
    return mSelectors[size_t(index)].shown || (index == 2 && mForm == 2);
}

void WaveCapture::fetchProgress(int index, const WaveFetch& fetch)
{
    const bool volts = Wave::isVolts(index);
    float& max = maxFor(index);
    max = std::max(max, fetch.maxValue);
    // While samples arrive the axis is changed only when one exceeds it; endFetch() fits it again,
    // and may then make it smaller.
    if (mLine == 0 && max > (volts ? mVoltScale : mAmpScale))
        ScaleWaveAxis(volts);
    TracePlot& plot = graph.plots[index];
    // Only the plot shows the partial samples. mTraceData takes them in endFetch(), so a broken
    // reading does not end up there.
    plot.y = fetch.samples();
    plot.visible = mSelectors[size_t(index)].ticked && mLine == 0;
}

void WaveCapture::endFetch(int index, const WaveFetch& fetch)
{
    const bool volts = Wave::isVolts(index);
    float& max = maxFor(index);
    max = std::max(max, fetch.maxValue);
    const QVector<float>& data = fetch.samples();
    // Also guards the division by the number of samples below.
    if (data.isEmpty())
        throw KivError(11, QStringLiteral("FetchWaveform"),
                       QStringLiteral("The reply to \":FETCH:%1?\" holds no sample.").arg(Wave::traceName(index)));
    mTraceData[size_t(index)] = data;
    ScaleWaveAxis(volts);
    mPhaseScale = 360;
    // The samples are taken as one full cycle: 512 of them stand 0.703125 degrees apart.
    mDegreesPerSample = 360.0 / data.size();
    graph.phase.max = 360;
    graph.phase.caption = QStringLiteral("Degrees");
    TracePlot& plot = graph.plots[index];
    plot.dx = mDegreesPerSample;
    plot.y = data;
    plot.visible = mSelectors[size_t(index)].ticked && mLine == 0;
    const int kind = volts ? 0 : 1;
    // Trace 3 is amps (kind 1) of phase 1, the second one.
    const int phase = index / 2;
    mTraceColor[kind][phase] = TraceColor(index);
    const QString angle = ZeroCrossPhase(data);
    // The angle comes back from its locale text, so it is stored rounded to two decimals.
    mPhaseAngle[kind][phase] = float(KivText::parseLocale(angle).value_or(0.0));
}

void WaveCapture::deriveDifferences()
{
    const QVector<float>& a = mTraceData[0];
    const int n = int(a.size());
    // Built apart from mTraceData, so an error halfway leaves the earlier difference traces in
    // place.
    std::array<QVector<float>, 6> diff;
    for (auto& d : diff)
        d = QVector<float>(n, 0.0f);
    mMaxVoltsLL = mMaxAmpsLL = 0;
    // A-B, B-C and C-A of the volts (0, 2, 4) and of the amps (1, 3, 5).
    static const int from[6] = {0, 1, 2, 3, 4, 5};
    // Trace j less trace minus[j], sample by sample: for j = 4 that is volts C (4) less volts A
    // (0). Samples of 100 and -50 give 150.
    static const int minus[6] = {2, 3, 4, 5, 0, 1};
    for (int j = 0; j < 6; ++j) {
        const QVector<float>& x = mTraceData[size_t(from[j])];
        const QVector<float>& y = mTraceData[size_t(minus[j])];
        for (int k = 0; k < n; ++k) {
            // The first trace sets the length. A shorter one is an error; the extra samples of a
            // longer one are ignored.
            if (k >= x.size() || k >= y.size())
                throw KivError(9, QStringLiteral("RefreshWaveforms"),
                               QStringLiteral("Trace %1 holds %2 samples, trace 1 holds %3.")
                                   .arg(k >= x.size() ? from[j] + 1 : minus[j] + 1)
                                   .arg(std::min(x.size(), y.size()))
                                   .arg(n));
            const float v = x[k] - y[k];
            diff[size_t(j)][k] = v;
            float& max = Wave::isVolts(j) ? mMaxVoltsLL : mMaxAmpsLL;
            max = std::max(max, std::abs(v));
        }
    }
    for (int j = 0; j < 6; ++j)
        mTraceData[size_t(6 + j)] = diff[size_t(j)];
    graph.defaultDx = mDegreesPerSample;
    for (int j = 0; j < 6; ++j) {
        const Selector& s = mSelectors[size_t(j)];
        // Plots 0 to 5 must be on the graph already, since PlotTrace accepts no gap.
        PlotTrace(graph, 6 + j, QString::fromLatin1(kDifferenceNames[j]), TraceColor(j), mTraceData[size_t(6 + j)],
                  s.ticked && s.shown && mLine == 1);
    }
    ScaleWaveAxis(true);
    ScaleWaveAxis(false);
}

void WaveCapture::importGraph(const MeterData::Graph& g, int form)
{
    // A saved axis whose name the graph does not have is passed over.
    for (auto [name, scale] : {std::pair{g.firstAxis, g.firstScale}, std::pair{g.secondAxis, g.secondScale}})
        if (TraceAxis* axis = graph.axis(name)) {
            axis->min = -scale;
            axis->max = scale;
        }
    SetDefaultScale(g.firstScale, g.secondScale);
    graph.phase.caption = g.xCaption;
    graph.phase.max = g.xMax;
    // Emptied so that the PlotTrace calls below can number the plots from 0 again.
    graph.plots.clear();
    tag = g.tag;
    const int n = int(g.traces[0].size());
    for (int i = 0; i < 6; ++i) {
        QVector<float> t = g.traces[size_t(i)];
        // All traces take the length of the first, filled up with zeros, so deriveDifferences()
        // cannot fail on unequal lengths.
        t.resize(n);
        mTraceData[size_t(i)] = t;
    }
    mForm = form;
    mPhaseScale = graph.phase.max;
    // One sample has no step: it stands at 0.
    mDegreesPerSample = n > 1 ? mPhaseScale / (n - 1) : mPhaseScale;
    // The step above divides by n - 1, so the last sample stands at the axis end: 361 samples over
    // 360 degrees are 1 degree apart. A fetched trace divides by the full count instead.
    graph.defaultDx = mDegreesPerSample;
    // The file's axis range stands in for the largest sample here.
    mMaxVolts = float(graph.volts.max);
    mMaxAmps = float(graph.amps.max);
    for (int i = 0; i < 6; ++i) {
        Selector& s = mSelectors[size_t(i)];
        s.shown = i < g.names.size();
        if (s.shown)
            s.caption = g.names[i];
        PlotTrace(graph, i, s.caption, TraceColor(i), mTraceData[size_t(i)], s.ticked && s.shown && mLine == 0);
    }
    try {
        // Scaling is its last step, so even when that throws, the difference traces and all twelve
        // plots exist for the calls below.
        deriveDifferences();
    } catch (const KivError&) {
        // An axis range the scale cannot take keeps the last one.
    }
    // Replaces the file's captions in the selectors with those of the form and sets which plots
    // show, so the readout must come after it.
    UpdatePhaseSelectors();
    defaultAxes();
    UpdateCursorReadout();
}

void WaveCapture::stamp(const QDateTime& when, const QString& rsrcDisplayName)
{
    mDateTime = when;
    // Two lines of comma-separated text: the field names, then their values.
    tag = QStringLiteral("Source,Type,Date/Time\r\nKIV Waveform,Graph,") +
          mDateTime.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    caption = QStringLiteral("KIV Waveform - ") + rsrcDisplayName + QStringLiteral(" - ") + FormatTimeStamp(mDateTime);
    UpdateCursorReadout();
}
