/*
 * Measures digitizer captures into the reading grid, the angle texts and the graph.
 * RefreshVoltsAmps picks the ranges from a probe capture, takes the real one and works out the
 * grid, while RefreshWaveforms takes a capture for the graph without recalculating the grid. Both
 * leave the samples in mCapture, which CalcRmsAmps and GetMinMax read later, so a refresh must
 * have succeeded before those two can measure. Plots share their numbering with the channels of
 * the capture, with the sync trace after them as plot 6. Views learn of new content through the
 * changed signal, and errors go out through the set-up object.
 */
#include "DaqMeter.h"

#include "AppSettings.h"
#include "DaqSetup.h"
#include "KivError.h"
#include "NumberText.h"
#include "TraceColors.h"
#include "Twips.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

using namespace DaqAnalysis;

namespace {

// The order is fixed because fillGrid writes by row number: 1 to 10 come straight from the
// samples, 11 to 13 are the distortion of the volts and 14 to 16 that of the amps.
const char* const kRowCaptions[DaqMeter::kRows] = {
    "Function", "Vrms", "Arms", "VA", "Watts", "PF", "Vpk", "Apk", "Vcf",
    "Acf", "Freq", "Vthd", "Vthd+N", "Vfund", "Athd", "Athd+N", "Afund",
};

const QString kVoltAmpFailure = QStringLiteral("NI-DAQ-6133 volt/amp measurement failed.");
const QString kWaveFailure = QStringLiteral("NI-DAQ-6133 waveform capture failed.");
const QString kCursorKey = QStringLiteral("NI-DAQ-6133 Cursor");

// Readings as the screen shows them, the locale's signs taken once.
struct Texts {
    // These signs stay in force when the locale gives an empty one; of a longer sign the first
    // character is used.
    QChar dec = u'.', grp = u',';
    Texts()
    {
        const QLocale l;
        const QString d = l.decimalPoint(), g = l.groupSeparator();
        if (!d.isEmpty())
            dec = d.at(0);
        if (!g.isEmpty())
            grp = g.at(0);
    }
    QString cell(double v) const { return KivText::formatPattern(v, u"0.000", dec, grp); }
    QString angle(double v) const { return KivText::formatPattern(v, u"0.00", dec, grp); }
};

// The smallest range of the list (index 0 the largest) that takes the peak
// with a tenth to spare; the largest when none does.
int rangeFor(const QStringList& items, double peak)
{
    // Searches from the smallest range upwards. With 800, 400, 200, 100 a peak of 170 needs 187
    // and gets index 2 (200), a peak of 190 needs 209 and gets index 1 (400), and a peak of 750
    // needs 825, which no entry offers, so index 0 is returned.
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (KivText::parseInvariant(items[i]).value_or(0.0) >= peak * 1.1)
            return i;
    return 0;
}

} // namespace

// Appends the plots in channel order, since plotCapture and applyVisibility find them by number.
// The set-up is held by reference and must outlive the meter's use of it.
DaqMeter::DaqMeter(DaqSetup& setup, QObject* parent) : QObject(parent), mSetup(setup)
{
    static const char* const kNames[] = {"Volts A", "Amps A", "Volts B", "Amps B", "Volts C", "Amps C", "Sync"};
    for (int c = 0; c < 7; ++c) {
        DaqPlot p;
        p.name = QString::fromLatin1(kNames[c]);
        // Odd numbers below 6 are currents. The sync trace, number 6, is drawn against the volts
        // axis.
        p.axis = c % 2 == 1 && c < 6 ? QStringLiteral("Amps") : QStringLiteral("Volts");
        p.color = c < 6 ? TraceColor(c) : syncColor();
        mGraph.plots.append(p);
    }
    mCursorMenu = savedCursorSetting();
    mGraph.showCursors(mCursorMenu);
    clearReadings();
    applyVisibility();
    // Readings of one form say nothing in another form's columns: a new
    // form shows its captions at once and the grid empty until the next
    // measurement.
    connect(&mSetup, &DaqSetup::changed, this, [this] {
        // clearReadings records the new form in mGridForm, so further changed signals from the
        // set-up, such as those autorange causes, do not wipe the grid again.
        if (mSetup.form() != mGridForm) {
            clearReadings();
            emit changed();
        }
    });
}

QColor DaqMeter::voltsColor(int i) { return TraceColor(2 * i); }
QColor DaqMeter::ampsColor(int i) { return TraceColor(2 * i + 1); }
QColor DaqMeter::syncColor() { return QColor(200, 200, 200); }

QString DaqMeter::rowCaption(int row)
{
    return row >= 0 && row < kRows ? QString::fromLatin1(kRowCaptions[row]) : QString();
}

QString DaqMeter::gridVI(int row, int column) const
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return QString();
    return mGrid[size_t(row)][size_t(column)];
}

// Empties every reading but leaves the captions of the current form, so the grid can be shown at
// any time. Form 3 names three columns; the others name column 1 alone, even though form 2 later
// puts phase B's current in column 2.
void DaqMeter::clearReadings()
{
    for (int r = 0; r < kRows; ++r) {
        mGrid[size_t(r)].fill(QString());
        mGrid[size_t(r)][0] = rowCaption(r);
    }
    const int form = mSetup.form();
    mGridForm = form;
    if (form == 3) {
        mGrid[0][1] = QStringLiteral("Phase A");
        mGrid[0][2] = QStringLiteral("Phase B");
        mGrid[0][3] = QStringLiteral("Phase C");
    } else {
        mGrid[0][1] = form == 2 ? QStringLiteral("Phase AB") : QStringLiteral("Phase 1");
    }
    mVoltPhase.fill(QString());
    mAmpPhase.fill(QString());
    mSync.clear();
}

// The grid is emptied and announced before the error goes out, so whoever handles the error no
// longer finds readings of an earlier measurement.
void DaqMeter::fail(const QString& message, const QString& reason)
{
    clearReadings();
    emit changed();
    mSetup.reportError(reason.isEmpty() ? message : message + QStringLiteral("\r\n") + reason);
}

// ---------------------------------------------------------------- captures

void DaqMeter::takeCapture()
{
    // When the capture throws, the assignment never happens, and the previous capture and its
    // traces stay in place.
    mCapture = mSetup.capture();
    plotCapture();
}

void DaqMeter::plotCapture()
{
    for (int c = 0; c < DaqChannel::Count; ++c)
        mGraph.plots[c].y = mCapture.channels[size_t(c)];
    mGraph.plots[6].y = mCapture.sync;
    // The axes take the ranges chosen in the set-up, not the extremes of the data, so autorange
    // has to set them before the capture is plotted.
    const DigitizerSetup s = mSetup.captureSetup();
    mGraph.volts.min = -s.voltsRange;
    mGraph.volts.max = s.voltsRange;
    mGraph.amps.min = -s.ampsRange;
    mGraph.amps.max = s.ampsRange;
    applyVisibility();
}

void DaqMeter::autorange()
{
    // Index 0 is the largest range of each list, so the probe is taken at 800 V and 200 A and a
    // small range cannot cut off the peaks it looks for.
    mSetup.setVpk(0);
    mSetup.setApk(0);
    const DigitizerCapture probe = mSetup.capture();
    float volts = 0, amps = 0;
    // One range serves all three phases, so the largest peak among them decides.
    for (int p = 0; p < 3; ++p) {
        volts = std::max(volts, peakOf(probe.channels[size_t(DaqChannel::volts(p))]));
        amps = std::max(amps, peakOf(probe.channels[size_t(DaqChannel::amps(p))]));
    }
    mSetup.setVpk(rangeFor(DaqSetup::vpkItems(), volts));
    mSetup.setApk(rangeFor(DaqSetup::apkItems(), amps));
}

void DaqMeter::RefreshVoltsAmps()
{
    emit StatusMessage(QStringLiteral("Autorange DAQ 6133 Volts and Amps..."));
    try {
        // The order matters: the ranges chosen here apply to the capture that follows, and
        // fillGrid reads only the stored capture.
        autorange();
        takeCapture();
        fillGrid();
    } catch (const KivError& e) {
        fail(kVoltAmpFailure, e.description());
    } catch (const std::exception& e) {
        fail(kVoltAmpFailure, QString::fromLocal8Bit(e.what()));
    }
}

void DaqMeter::RefreshWaveforms()
{
    emit StatusMessage(QStringLiteral("Read DAQ 6133 waveforms..."));
    try {
        takeCapture();
        const QVector<float>& va = mCapture.channels[DaqChannel::VoltsA];
        const Window w = wholeCycles(risingCrossings(va, hysteresisOf(va)), int(va.size()));
        // The frequency is whole cycles over their duration: 3 cycles in 15000 samples at 300000
        // samples per second last 0.05 s, which gives 60 Hz. Without a whole cycle 0 is shown and
        // the division is skipped.
        mSetup.showCaptureResult(mCapture.samples(),
                                 w.cycles > 0 ? w.cycles / (w.length() / mCapture.sampleRate) : 0.0);
        emit changed();
    } catch (const KivError& e) {
        fail(kWaveFailure, e.description());
    }
}

// Works in two stages. RMS, power, peaks, frequency and angles are written and announced first,
// then the distortion is added from the same columns and the same windows.
void DaqMeter::fillGrid()
{
    emit StatusMessage(QStringLiteral("Calculate DAQ 6133 Volt, Amp, Power, Frequency..."));
    clearReadings();
    const Texts texts;
    const int n = mCapture.samples();
    const double rate = mCapture.sampleRate;
    const int form = mSetup.form();
    const int maxHarm = mSetup.numMaxHarm();
    const int columns = form == 3 ? 3 : 1;

    // Each channel's peak and rising crossings, found once.
    std::array<float, DaqChannel::Count> peak{};
    std::array<QVector<double>, DaqChannel::Count> at;
    for (int c = 0; c < DaqChannel::Count; ++c) {
        const QVector<float>& x = mCapture.channels[size_t(c)];
        peak[size_t(c)] = peakOf(x);
        // The crossing search gets 5 % of the channel's own peak as its hysteresis, 8.5 V for a
        // 170 V peak, so that noise around zero does not count as extra cycles.
        at[size_t(c)] = risingCrossings(x, 0.05 * peak[size_t(c)]);
    }

    struct Column {
        QVector<float> v, i;
        Window w;
        float vpk = 0, apk = 0;
        int from = 0, to = 0; // the whole cycles measured
    };
    std::array<Column, 3> cols;
    double measured = 0;
    for (int c = 0; c < columns; ++c) {
        Column& col = cols[size_t(c)];
        col.i = mCapture.channels[size_t(DaqChannel::amps(c))];
        col.apk = peak[size_t(DaqChannel::amps(c))];
        // Form 2 measures the voltage between the two legs, sample by sample. Two opposed legs of
        // 170 V peak give 340 V peak. The difference is a trace of its own, so its peak and
        // crossings have to be found anew.
        if (form == 2) {
            const QVector<float>& a = mCapture.channels[DaqChannel::VoltsA];
            const QVector<float>& b = mCapture.channels[DaqChannel::VoltsB];
            col.v.resize(n);
            for (int k = 0; k < n; ++k)
                col.v[k] = a[k] - b[k];
            col.vpk = peakOf(col.v);
            col.w = wholeCycles(risingCrossings(col.v, 0.05 * col.vpk), n);
        } else {
            col.v = mCapture.channels[size_t(DaqChannel::volts(c))];
            col.vpk = peak[size_t(DaqChannel::volts(c))];
            col.w = wholeCycles(at[size_t(DaqChannel::volts(c))], n);
        }
        // A voltage without a whole cycle leaves the timing to the current of the same phase.
        if (col.w.cycles == 0)
            col.w = wholeCycles(at[size_t(DaqChannel::amps(c))], n);

        // The window has fractional ends. Rounding and clamping keep 0 <= from <= to <= n, so the
        // sums stay inside the samples.
        const int from = col.from = std::clamp(int(std::lround(col.w.start)), 0, n);
        const int to = col.to = std::clamp(int(std::lround(col.w.end)), from, n);
        const Products sums = productsOf(col.v.constData(), col.i.constData(), from, to);
        const double vv = sums.vv, ii = sums.ii, vi = sums.vi;
        // At least 1, so an empty window does not divide by zero.
        const int m = std::max(1, to - from);
        const double vrms = std::sqrt(vv / m), arms = std::sqrt(ii / m);
        // Watts are the mean of the products of volts and amps, VA the product of the two RMS
        // values. With 120 V, 10 A and 600 W, VA is 1200 and the power factor 0.5. The sign of the
        // watts carries over to the power factor.
        const double watts = vi / m, va = vrms * arms;
        const double vpk = col.vpk, apk = col.apk;
        const double freq = col.w.cycles > 0 && rate > 0 ? col.w.cycles / (col.w.length() / rate) : 0.0;
        // Keeps the frequency of the first column that has one, so a dead phase A does not hide
        // the frequency of phase B or C.
        if (measured == 0)
            measured = freq;
        // Column 0 holds the row captions, so phase index 0 goes to column 1.
        const size_t into = size_t(c + 1);
        mGrid[1][into] = texts.cell(vrms);
        mGrid[2][into] = texts.cell(arms);
        mGrid[3][into] = texts.cell(va);
        mGrid[4][into] = texts.cell(watts);
        mGrid[5][into] = texts.cell(va > 0 ? watts / va : 0.0);
        mGrid[6][into] = texts.cell(vpk);
        mGrid[7][into] = texts.cell(apk);
        mGrid[8][into] = texts.cell(vrms > 0 ? vpk / vrms : 0.0);
        mGrid[9][into] = texts.cell(arms > 0 ? apk / arms : 0.0);
        mGrid[10][into] = texts.cell(freq);
    }

    // Form 2: one loop through phases A and B. The line-to-line column
    // carries phase A's current; phase B's current stands beside it over
    // the same cycles, so the two can be compared or averaged.
    if (form == 2) {
        const Column& ab = cols[0];
        const QVector<float>& ib = mCapture.channels[DaqChannel::AmpsB];
        const int m = std::max(1, ab.to - ab.from);
        // Passing the same trace twice makes the vv sum the sum of phase B's squared current.
        const double arms = std::sqrt(productsOf(ib.constData(), ib.constData(), ab.from, ab.to).vv / m);
        const double apk = peak[DaqChannel::AmpsB];
        mGrid[2][2] = texts.cell(arms);
        mGrid[7][2] = texts.cell(apk);
        mGrid[9][2] = texts.cell(arms > 0 ? apk / arms : 0.0);
    }

    // The angles of every trace from the trigger, and of phase A's volts
    // from the controller's reference on the sync input.
    const double nominal = mSetup.frequency() > 0 && rate > 0 ? rate / mSetup.frequency() : 0.0;
    const auto periodOf = [&](const QVector<double>& x) {
        // The mean distance between crossings: 100, 5100 and 10100 give 10000 / 2 = 5000 samples.
        return x.size() > 1 ? (x.last() - x.first()) / double(x.size() - 1) : nominal;
    };
    const auto angleOf = [&](const QVector<double>& x) {
        const double period = periodOf(x);
        // A trace without a crossing or a usable period gets an empty text rather than an angle of
        // 0. The negated comparison also catches a period that is not a number.
        return x.isEmpty() || !(period > 0) ? QString() : texts.angle(crossingAngle(x.first(), period));
    };
    for (int p = 0; p < 3; ++p) {
        mVoltPhase[size_t(p)] = angleOf(at[size_t(DaqChannel::volts(p))]);
        mAmpPhase[size_t(p)] = angleOf(at[size_t(DaqChannel::amps(p))]);
    }
    const QVector<double>& vaAt = at[DaqChannel::VoltsA];
    const QVector<float>& sync = mCapture.sync;
    // Negative means no edge found yet.
    double edge = -1;
    const float half = 2.5f;
    // Source 6 is "CR" in the set-up's sync list. If that input is already high at the first
    // sample, the edge counts as sample 0; the loop below needs a low sample before a high one and
    // would otherwise take a later edge.
    if (!sync.isEmpty() && mSetup.cboSync() == 6 && sync[0] >= half)
        edge = 0;
    for (qsizetype k = 1; edge < 0 && k < sync.size(); ++k)
        if (sync[k - 1] < half && sync[k] >= half)
            edge = double(k);
    const double period = periodOf(vaAt);
    if (!vaAt.isEmpty() && edge >= 0 && period > 0) {
        // The distance from edge to crossing in degrees: 1250 samples of a 5000 sample period are
        // 90. The result is folded to lie above -30 and up to 330, so a crossing 100 samples
        // before the edge goes from -7.2 to 352.8 and back to -7.2 instead of reading as almost a
        // full turn.
        double a = std::fmod((vaAt.first() - edge) / period * 360.0, 360.0);
        if (a < 0)
            a += 360.0;
        if (a > 330.0)
            a -= 360.0;
        mSync = texts.angle(a);
    }
    mSetup.showCaptureResult(n, measured);
    // Shows the finished readings before the distortion is calculated.
    emit changed();

    emit StatusMessage(QStringLiteral("Calculate DAQ 6133 Distortion..."));
    for (int c = 0; c < columns; ++c) {
        const Column& col = cols[size_t(c)];
        const size_t into = size_t(c + 1);
        // Distortion is relative to a fundamental: none, no distortion.
        const auto put = [&](const Distortion& d, int row) {
            // The cells stay empty, as clearReadings left them, when the analysis has no valid
            // result.
            if (!d.valid)
                return;
            if (d.fundamental > 0) {
                // THD needs at least the second harmonic; with a lower limit its cell stays empty
                // while THD+N is still shown.
                if (maxHarm >= 2)
                    mGrid[size_t(row)][into] = texts.cell(d.thd);
                mGrid[size_t(row + 1)][into] = texts.cell(d.thdN);
            }
            mGrid[size_t(row + 2)][into] = texts.cell(d.fundamental);
        };
        // Element 0 is the result for the volts and element 1 that for the amps. Each fills three
        // rows from the one given: THD, THD+N and the fundamental.
        const std::array<Distortion, 2> d = mSpectrum.analyze(col.v, col.i, col.w, maxHarm);
        put(d[0], 11);
        put(d[1], 14);
    }
    emit changed();
}

// ---------------------------------------------------------------- evaluations

QString DaqMeter::rmsAmpsRefusal(int phaseIndex) const
{
    if (phaseIndex < 0 || phaseIndex > 2)
        return QStringLiteral("RMS amps: phase index %1 is not 0 to 2.").arg(phaseIndex);
    // The cursors of an earlier capture are never this one's.
    if (!hasCapture())
        return QStringLiteral("RMS amps: no waveform has been captured.");
    return QString();
}

// Measures from the point where the current has left its initial level up to the end of the
// capture, and marks that stretch and its extremes with the four cursors. It also changes the
// trace check boxes, leaving the measured current as the only visible trace. On refusal rms is 0
// and the traces stay as they were.
void DaqMeter::CalcRmsAmps(int phaseIndex, float frequency, float& rms)
{
    (void)frequency;
    rms = 0;
    if (const QString refusal = rmsAmpsRefusal(phaseIndex); !refusal.isEmpty()) {
        mSetup.reportError(refusal);
        return;
    }
    for (int p = 0; p < 3; ++p) {
        mShowVolts[size_t(p)] = false;
        mShowAmps[size_t(p)] = p == phaseIndex;
    }
    mShowSync = false;
    applyVisibility();

    const QVector<float>& s = mCapture.channels[size_t(DaqChannel::amps(phaseIndex))];
    const int n = int(s.size());
    const int last = n - 1;
    const float first = s[0];
    int start = -1;
    // The start is the eleventh sample that differs from the first by more than 2. The count is
    // not reset by samples in between, so the eleven need not be consecutive.
    for (int k = 0, count = 0; k < n; ++k)
        if (std::fabs(s[k] - first) > 2.0f && ++count == 11) {
            start = k;
            break;
        }
    // Leaves at least 99 samples to measure if the capture has that many: with 20000 the latest
    // start is 19901. A current that never departs from its first value is measured from there
    // too.
    const int latest = std::max(0, n - 99);
    if (start < 0 || start > latest)
        start = latest;

    int high = start, low = start;
    if (start < last) {
        // The search for the extremes begins one sample after the start; among equal values the
        // earliest is kept.
        high = low = start + 1;
        for (int k = start + 2; k <= last; ++k) {
            if (s[k] > s[high])
                high = k;
            if (s[k] < s[low])
                low = k;
        }
    }
    double sum = 0;
    for (int k = start; k <= last; ++k)
        sum += double(s[k]) * s[k];
    // Start and last coincide only in a capture of one sample, where the division would be by
    // zero.
    rms = start == last ? 0.0f : float(std::sqrt(sum / (last - start)));

    const QColor colour = ampsColor(phaseIndex);
    // Sets position, axis and colour but not whether the cursor is shown, which remains with
    // AnnotateWave.
    const auto place = [&](const char* name, int at) {
        DaqCursor* c = mGraph.cursor(QString::fromLatin1(name));
        c->x = at;
        c->y = s[at];
        c->axis = QStringLiteral("Amps");
        c->color = colour;
    };
    place("ZC1", start);
    place("ZC2", last);
    place("Peak1", high);
    place("Peak2", low);
    emit changed();
}

// Finds one peak per positive half-wave of a phase's volts and returns the smallest and largest of
// them. The channel counts from 1, unlike the phase index of CalcRmsAmps. Without a peak the
// results stay at 1e38 and 0, so a minimum above the maximum tells the caller that nothing was
// found.
void DaqMeter::GetMinMax(int channel, float& minPeak, float& maxPeak)
{
    minPeak = 1e38f;
    maxPeak = 0;
    if (channel < 1 || channel > 3 || !hasCapture())
        return;
    const QVector<float>& s = mCapture.channels[size_t(DaqChannel::volts(channel - 1))];
    const int n = int(s.size());
    // The look-ahead that confirms a peak is 1 % of the capture, 200 samples out of 20000. The
    // loop stops that far before the end so that s[j] stays in range.
    const int m = int(KivText::roundHalfEven(0.01 * n));
    bool armed = false, done = false, haveCandidate = false;
    float candidate = 0;
    for (int k = 0; k <= n - 1 - m; ++k) {
        const float x = s[k];
        // A sample at or below zero ends the half-wave and arms the search for the next one. A
        // capture that begins inside a positive half-wave therefore skips that incomplete one.
        if (x <= 0) {
            armed = true;
            done = false;
            haveCandidate = false;
            continue;
        }
        if (!armed || done)
            continue;
        if (!haveCandidate || x > candidate) {
            candidate = x;
            haveCandidate = true;
            continue;
        }
        if (x < candidate) {
            bool peak = true;
            // The candidate counts only if every sample of the look-ahead is lower than it and
            // none is negative. If not, it is kept, and the next samples either raise it or test
            // it again.
            for (int j = k; j <= k + m && peak; ++j)
                peak = s[j] < candidate && s[j] >= 0;
            if (peak) {
                minPeak = std::min(minPeak, candidate);
                maxPeak = std::max(maxPeak, candidate);
                done = true;
            }
        }
    }
}

// ---------------------------------------------------------------- views and traces

void DaqMeter::mnuMeterVoltsAmps_Click()
{
    mView = View::VI;
    emit changed();
}

void DaqMeter::mnuMeterWave_Click()
{
    mView = View::WAVE;
    emit changed();
}

// Copies the check box states to the plots. Any change to these flags needs this call before the
// graph shows it.
void DaqMeter::applyVisibility()
{
    for (int p = 0; p < 3; ++p) {
        mGraph.plots[DaqChannel::volts(p)].visible = mShowVolts[size_t(p)];
        mGraph.plots[DaqChannel::amps(p)].visible = mShowAmps[size_t(p)];
    }
    mGraph.plots[6].visible = mShowSync;
}

void DaqMeter::setVolts(int i, bool on)
{
    // An unchanged state sends no signal, so a check box updated from changed does not set off
    // another round.
    if (i < 0 || i > 2 || mShowVolts[size_t(i)] == on)
        return;
    mShowVolts[size_t(i)] = on;
    applyVisibility();
    emit changed();
}

void DaqMeter::setAmps(int i, bool on)
{
    if (i < 0 || i > 2 || mShowAmps[size_t(i)] == on)
        return;
    mShowAmps[size_t(i)] = on;
    applyVisibility();
    emit changed();
}

void DaqMeter::setSync(bool on)
{
    if (mShowSync == on)
        return;
    mShowSync = on;
    applyVisibility();
    emit changed();
}

bool DaqMeter::savedCursorSetting()
{
    // Only the exact text "True" counts as on; a missing entry reads as "False".
    return GetSetting(QStringLiteral("Preferences"), kCursorKey, QStringLiteral("False")) == QLatin1String("True");
}

void DaqMeter::AnnotateWave(bool& show)
{
    mCursorMenu = show;
    mGraph.showCursors(show);
    SaveSetting(QStringLiteral("Preferences"), kCursorKey, show ? QStringLiteral("True") : QStringLiteral("False"));
    emit changed();
}

void DaqMeter::setWindowSize(int width, int height)
{
    // The size is stored before the signal, so a receiver that asks for graphImage gets the new
    // one.
    widthTwips = width;
    heightTwips = height;
    emit sizeRequested(width, height);
}

QImage DaqMeter::graphImage() const
{
    return mGraph.image(Twips::toPixels(widthTwips), Twips::toPixels(heightTwips));
}
