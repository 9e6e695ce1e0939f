// Simulated metering: volts, amps, power, spectra and sampled waveforms,
// computed from the manual program P0, the output impedance and the load
// (unless one is given, a resistive load of 6 ohms per phase); the current
// into a given load held at the programmed limit.

#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "SimController.h"
#include "SimHeaders.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// A real transform of 1024 samples gives 1024 / 2 + 1 = 513 complex lines. The struct owns the
// plan and frees it, so it must not be copied; the controller holds it through a shared pointer.
struct SimController::Fft {
    kiss_fftr_cfg cfg = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
    QVector<kiss_fft_cpx> out = QVector<kiss_fft_cpx>(513);
    ~Fft() { kiss_fftr_free(cfg); }
};

namespace {

constexpr double kLoadOhms = 6.0;

// The measurement keys in matching order.
const char16_t* const kKeys[20] = {
    u"VOLT",       u"VLL",            u"CURR",           u"CURR:RMS",   u"CURR:PEAK",
    u"CURR:CREST", u"POW",            u"KVA",            u"PF",         u"FREQ",
    u"SPECT:VOLT", u"SPECT:VOLT:MAG", u"SPECT:VOLT:ABS", u"SPECT:PHAS", u"SPECT:CURR",
    u"SPECT:CURR:MAG", u"SPECT:CURR:ABS", u"SPECT:EHD",  u"SPECT:OHD",  u"SPECT:THD"};

// The phase (or line) number at the end of a command, 0-based.
int phaseIndex(const QString& command)
{
    if (command.isEmpty())
        throw SimFailure(QStringLiteral("No phase number."), 5);
    const QChar c = command.back();
    // The digit must be the last character, so callers cut a trailing "?" first: "VOLT2" gives 1.
    if (c < u'1' || c > u'3')
        throw SimFailure(QStringLiteral("Phase number out of range."), 9);
    return c.unicode() - u'1';
}

float rmsDifference(const QVector<float>& a, const QVector<float>& b)
{
    float sum = 0;
    // The length of a rules the loop, so b needs at least as many samples.
    for (int i = 0; i < a.size(); ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum / float(a.size()));
}

// "0.000": a measurement value with "." as decimal sign.
QString value3(double v)
{
    return SimNum::fixed(v, 3);
}

} // namespace

const SimController::Wave& SimController::waveData(int waveform)
{
    // The table is looked up even when the waveform is cached, because its version decides whether
    // the cached copy still holds. The returned reference points into the cache; finish with it
    // before asking for another waveform.
    SimTable& t = mStore->requireTable(ProgramTables::waveformTableName(waveform, 1));
    auto it = mWaves.find(waveform);
    if (it != mWaves.end() && it->version == t.version())
        return *it;
    Wave w;
    const int vf = t.requireField(u"Value");
    w.values.resize(t.rowCount());
    w.codes.resize(t.rowCount());
    long long sum = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QVariant& v = t.value(r, vf);
        // Throwing here, before the insert at the end, keeps a half-read waveform out of the
        // cache.
        if (!v.isValid() || v.isNull())
            throw SimFailure(QStringLiteral("Invalid use of Null"), SimFailure::InvalidUseOfNull);
        w.values[r] = v.toFloat();
        w.codes[r] = SimNum::sampleCode(w.values[r]);
        sum += w.codes[r];
    }
    if (!w.values.isEmpty()) {
        w.largest = *std::max_element(w.values.begin(), w.values.end());
        w.smallest = *std::min_element(w.values.begin(), w.values.end());
    }
    if (!w.codes.isEmpty()) {
        // Integer division cuts the mean to a whole code: a sum of 1500 over 1024 codes gives 1.
        // The squares below are summed around this whole code and passed on undivided.
        const long long mean = sum / w.codes.size();
        double squares = 0;
        for (int c : w.codes)
            squares += double(c - mean) * double(c - mean);
        w.rmsFactor = SimNum::waveformRmsFactor(squares);
    }
    w.version = t.version();
    return *mWaves.insert(waveform, std::move(w));
}

float SimController::synthesizeWaveform(float rmsValue, int waveform, float angle, QVector<float>& samples)
{
    const Wave& w = waveData(waveform);
    const int n = int(w.values.size());
    samples.resize(n);
    // An empty table has to leave here, since the index below is taken modulo n.
    if (n == 0)
        return w.rmsFactor;
    // The angle becomes a number of samples: 90 degrees of 1024 samples is a shift of 256, so the
    // waveform's first value lands at index 256.
    const int shift = int(SimNum::roundHalfEven(double(angle) / 360.0 * n));
    // Table values are percent of full scale. With an rmsFactor of 1, 120 V gives a scale of about
    // 1.697, and a sample of 100 becomes 169.7 V.
    const float scale = rmsValue * float(std::numbers::sqrt2) * w.rmsFactor / 100.0f;
    // The remainder of a negative shift is negative in C++, hence the added n: -90 degrees gives
    // -256, which becomes index 768.
    int index = ((shift % n) + n) % n;
    for (int k = 0; k < n; ++k) {
        samples[index] = w.values[k] * scale;
        if (++index == n)
            index = 0;
    }
    return w.rmsFactor;
}

// Fills the form and the per-phase volts, amps, angles and waveform numbers from program 0.
// Measuring and fetching read these fields, so both call this first.
void SimController::computeOutputLevels()
{
    if (programRow(0) < 0)
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    mForm = SimNum::toInt16(readProgramField(0, u"FORM"));
    const double z = outputOhms();
    float volts[3];
    if (mForm == 2) {
        // In form 2 VOLT1 is the line voltage: 240 is split into 120 at 0 degrees and 120 at 180
        // degrees, and phase 3 is zero. All three phases take WAVEFORM1.
        const float v1 = SimNum::toSingle(readProgramField(0, u"VOLT1"));
        const int wf = SimNum::toInt16(readProgramField(0, u"WAVEFORM1"));
        volts[0] = v1 / 2;
        volts[1] = v1 / 2;
        volts[2] = 0;
        mPhaseAngle[0] = 0;
        mPhaseAngle[1] = 180;
        mPhaseAngle[2] = 0;
        for (int& w : mPhaseWaveform)
            w = wf;
    } else {
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            volts[i] = SimNum::toSingle(readProgramField(0, QStringLiteral("VOLT") + n));
            mPhaseWaveform[i] = SimNum::toInt16(readProgramField(0, QStringLiteral("WAVEFORM") + n));
            mPhaseAngle[i] = (i == 0 && !mSupportsExecPhase)
                ? 0.0f
                : SimNum::toSingle(readProgramField(0, QStringLiteral("PHAS") + n));
        }
    }
    std::optional<Admittances> given;
    // The load callback is asked only while the output is on, and it may still return nothing;
    // both cases fall back to the 6 ohms.
    if (mLoad && mOutputState == 1)
        given = mLoad(mForm, SimNum::toSingle(readProgramField(0, u"FREQ")));
    const Admittances load = given ? *given : Admittances{1 / kLoadOhms, 1 / kLoadOhms, 1 / kLoadOhms};
    // A load the output is given (a test station's) draws at most the
    // programmed current limit. The 6 ohms that stand in for none only give
    // the meter something to read: they are never limited.
    const double limit = given ? currentLimit() : 0.0;
    for (int i = 0; i < 3; ++i) {
        // Form 2: phases 1 and 2 drive the load across the line in
        // opposition, each with half the line's impedance.
        const double driven = mForm == 2 ? (i < 2 ? 2.0 * double(volts[0]) : 0.0) : double(volts[i]);
        std::complex<double> share = 1;
        float amps = 0;
        if (mOutputState == 1) {
            // The share is complex because the load may be reactive; its magnitude scales both
            // volts and amps. With form 2 at 240 V, 6 ohms and a share of 1, this gives 40 A. With
            // the output off it stays 1, leaving the programmed volts and no amps.
            share = limitedShare(z, load[size_t(i)], driven, limit);
            amps = float(std::abs(driven * load[size_t(i)] * share));
        }
        mPhaseAmps[i] = amps;
        mPhaseVolts[i] = float(double(volts[i]) * std::abs(share));
    }
}

// Answers a run of measurement commands with one reply. The levels, peaks and line voltages are
// worked out once up front, so all values of the run come from the same state.
void SimController::simulateMeasure(QString& message)
{
    // ":MEAS" (and ":AC") are dropped, then the leading ":".
    const qsizetype second = message.indexOf(u':', 1);
    if (second < 0) {
        const QString command = SimHeaders::nextCommand(message);
        pushError(32, command);
        return;
    }
    message.remove(0, second);
    if (message.startsWith(u":AC")) {
        // ":AC:VOLT1?" becomes ":VOLT1?". With no further ":" the message is emptied, and the loop
        // below still runs once and answers "0.000".
        const qsizetype next = message.indexOf(u':', 1);
        message.remove(0, next < 0 ? message.size() : next);
    }
    if (message.startsWith(u':'))
        message.remove(0, 1);
    // The first value gets a leading ";" only if an earlier reply is still queued.
    QString sep = mOutputQueue.isEmpty() ? QString() : QStringLiteral(";");

    computeOutputLevels();
    QVector<float> a, b, c;
    for (int i = 0; i < 3; ++i) {
        // The largest sample of the load current synthesized at angle 0: the
        // waveform's largest (or, scaled by a negative, smallest) value
        // times the scale.
        const Wave& w = waveData(mPhaseWaveform[i]);
        const float scale = mPhaseAmps[i] * float(std::numbers::sqrt2) * w.rmsFactor / 100.0f;
        float peak = -1e30f;
        if (!w.values.isEmpty())
            peak = scale >= 0 ? w.largest * scale : w.smallest * scale;
        mPeakAmps[i] = peak;
        // The crest factor is peak over rms; a phase without current reads 0 instead of dividing
        // by zero.
        mCrest[i] = mPhaseAmps[i] != 0 ? peak / mPhaseAmps[i] : 0.0f;
    }
    // Line voltages are taken sample by sample, so phase angles and waveform shapes both count:
    // two 120 V sines 120 degrees apart give about 207.8 V.
    synthesizeWaveform(mPhaseVolts[0], mPhaseWaveform[0], mPhaseAngle[0], a);
    synthesizeWaveform(mPhaseVolts[1], mPhaseWaveform[1], mPhaseAngle[1], b);
    synthesizeWaveform(mPhaseVolts[2], mPhaseWaveform[2], mPhaseAngle[2], c);
    mLineVolts[0] = rmsDifference(a, b);
    mLineVolts[1] = rmsDifference(b, c);
    mLineVolts[2] = rmsDifference(c, a);

    QString reply;
    // A rest that starts with ":" is a new full header and stays in the message for the caller.
    // From ":MEAS:VOLT1?;VOLT2?;:OUTP?" this loop answers two values and leaves ":OUTP?".
    do {
        QString command = SimHeaders::nextCommand(message);
        if (command.endsWith(u'?'))
            command.chop(1);
        int key = 0;
        // A short key does not swallow a longer one, as no ":" may follow a match: "CURR:PEAK2"
        // fails CURR, then CURR:RMS, and gets key 5. Key 0 means no match.
        for (int k = 0; k < 20 && !key; ++k)
            if (SimHeaders::matchHeader(command, QStringView(kKeys[k])))
                key = k + 1;
        reply += sep;
        try {
            // A command that fails still yields a value, so the answers stay in step with the
            // commands. Nothing partial is left behind, because the text is appended only after
            // the call returns.
            reply += measureValue(command, key);
        } catch (const std::exception&) {
            reply += QStringLiteral("0.000");
        }
        sep = QStringLiteral(";");
    } while (!message.isEmpty() && !message.startsWith(u':'));
    queueReply(reply);
}

QString SimController::measureValue(QString command, int key)
{
    switch (key) {
    case 1: return value3(mPhaseVolts[phaseIndex(command)]);
    case 2: return value3(mLineVolts[phaseIndex(command)]);
    case 3:
    case 4: return value3(mPhaseAmps[phaseIndex(command)]);
    case 5: return value3(mPeakAmps[phaseIndex(command)]);
    case 6: return value3(mCrest[phaseIndex(command)]);
    case 7:
    case 8: {
        const int i = phaseIndex(command);
        float kw = mPhaseVolts[i] * mPhaseAmps[i] / 1000.0f;
        // Form 2 holds half the line voltage per phase: 120 V and 40 A give 4.8, doubled to 9.6
        // kW, the power of the whole 240 V line.
        if (mForm == 2)
            kw *= 2;
        return value3(kw);
    }
    case 9: return QStringLiteral("1.000");
    case 10: return value3(SimNum::toSingle(readProgramField(0, u"FREQ")));
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17: {
        // This must be read before the suffixes are removed. They are removed because the digit
        // may stand in front of them: "SPECT:VOLT1:ABS" has to end in "1" for the phase number.
        const bool percent = !command.contains(u":ABS");
        command.remove(QStringLiteral(":ABS"));
        command.remove(QStringLiteral(":MAG"));
        const int i = phaseIndex(command);
        const bool volts = key <= 13;
        float signal = volts ? mPhaseVolts[i] : mPhaseAmps[i];
        if (volts && mForm == 2)
            signal *= 2;
        QString reply;
        // Besides the reply, this call leaves the phase and percent lines that keys 14 and 18 to
        // 20 answer from.
        spectrum(signal, mPhaseWaveform[i], percent, reply, QString());
        return reply;
    }
    case 14: {
        // The phases are those of the last spectrum computed, whatever phase number the command
        // carries. Before the first one the list is too short, and the throw ends up as "0.000".
        if (mSpectrumPhase.size() < 52)
            throw SimFailure(QStringLiteral("Subscript out of range"), 9);
        QString reply;
        for (int k = 1; k <= 51; ++k) {
            // The transform measures against a cosine, where a sine sits at -90 degrees; adding 90
            // makes a sine read 0. A raw -180 becomes -90 and then 270.
            double deg = double(mSpectrumPhase[k]) * 180.0 / std::numbers::pi + 90.0;
            if (deg < 0)
                deg += 360.0;
            // Values just below a full turn are set to 0, so rounding cannot show 360.000.
            if (deg > 359.9)
                deg = 0;
            if (k > 1)
                reply += u',';
            reply += value3(deg);
        }
        return reply;
    }
    case 18:
    case 19:
    case 20: {
        if (mSpectrumPercent.size() < 52)
            throw SimFailure(QStringLiteral("Subscript out of range"), 9);
        double sum = 0;
        // The fundamental is left out, and the rest is combined as a root of squares: harmonics of
        // 3 % and 4 % give 5.000. Key 18 takes the even ones, 19 the odd ones, 20 both.
        for (int k = 2; k <= 51; ++k) {
            const bool even = k % 2 == 0;
            if (key == 20 || (key == 18 && even) || (key == 19 && !even))
                sum += double(mSpectrumPercent[k]) * double(mSpectrumPercent[k]);
        }
        return value3(std::sqrt(sum));
    }
    default:
        return QStringLiteral("0.000");
    }
}

void SimController::spectrum(float signal, int waveform, bool percent, QString& reply, const QString& sep)
{
    QVector<float> samples;
    // Angle 0 keeps the program's phase angle out of the spectrum, so the phases describe the
    // waveform itself.
    synthesizeWaveform(signal, waveform, 0, samples);
    // The transform plan reads exactly 1024 samples, so any other length has to stop here.
    if (samples.size() != 1024)
        throw SimFailure(QStringLiteral("A waveform needs 1024 samples."), 9);
    if (!mFft)
        mFft = std::make_shared<Fft>();
    kiss_fftr(mFft->cfg, samples.constData(), mFft->out.data());
    // Amplitude and phase spectrum; line k is harmonic k. Only the lines
    // up to the 51st harmonic are ever answered.
    const int lines = 53;
    QVector<float> amplitude(lines);
    mSpectrumPhase.resize(lines);
    for (int k = 0; k < lines; ++k) {
        const kiss_fft_cpx x = mFft->out[k];
        const float mag = std::sqrt(x.r * x.r + x.i * x.i) / 1024.0f;
        amplitude[k] = k == 0 ? mag : 2.0f * mag;
        mSpectrumPhase[k] = std::atan2(x.i, x.r);
    }
    // Slot 0 now holds the fundamental as the reference for the percentages; the DC part is
    // dropped.
    amplitude[0] = amplitude[1];
    mSpectrumPercent.resize(lines);
    mSpectrumPercent[0] = 100.0f;
    reply += sep;
    for (int k = 1; k <= 51; ++k) {
        // With a fundamental of 170, an amplitude of 17 gives 10 %. A zero signal gives 0 instead
        // of a division by zero.
        mSpectrumPercent[k] = (amplitude[k] == 0 || amplitude[0] == 0) ? 0.0f : amplitude[k] * 100.0f / amplitude[0];
        if (k > 1)
            reply += u',';
        reply += value3(percent ? mSpectrumPercent[k] : amplitude[k]);
    }
}

void SimController::simulateFetch(QString& message)
{
    const QString command = SimHeaders::nextCommand(message);
    // ":FETC:VOLT1?" leaves "VOLT1". A command without a ":" beyond its first character gets no
    // reply.
    const qsizetype lastColon = command.lastIndexOf(u':');
    if (lastColon < 1)
        return;
    QString node = command.mid(lastColon + 1);
    if (node.endsWith(u'?'))
        node.chop(1);
    const QString sep = mOutputQueue.isEmpty() ? QString() : QStringLiteral(";");
    computeOutputLevels();
    // Unlike in simulateMeasure, a bad phase number is not caught here and goes on to the caller.
    const int i = phaseIndex(node);
    float signal = 0;
    if (node.contains(u"VOLT"))
        signal = mPhaseVolts[i];
    else if (node.contains(u"CURR"))
        signal = mPhaseAmps[i];
    else
        return;
    QVector<float> samples;
    // The program's phase angle is applied here, so the fetched phases keep their shift against
    // each other.
    synthesizeWaveform(signal, mPhaseWaveform[i], mPhaseAngle[i], samples);
    QString reply = sep;
    reply.reserve(512 * 8);
    // Every second sample is sent, so a 1024-sample waveform answers 512 values; the reserve above
    // allows 8 characters for each.
    for (int k = 0; k < samples.size(); k += 2) {
        if (k > 0)
            reply += u',';
        reply += SimNum::fixed(samples[k], 2);
    }
    queueReply(reply + QStringLiteral("\r\n"));
}
