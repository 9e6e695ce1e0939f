/*
 * Holds the digitizer's capture settings as the texts and list positions a screen shows, and turns
 * them into the numbers the board needs. setText checks each entry against a table of rules and
 * keeps the old text when it refuses. Duration and total samples determine the sampling rate,
 * which is recalculated after every accepted entry and when the capture mode changes. Connect must
 * succeed before capture, because the board's identity supplies the limits a capture is checked
 * against. Refused entries and connection failures are reported by signal, whereas capture throws
 * and leaves the reporting to its caller.
 */
#include "DaqSetup.h"

#include "KivError.h"
#include "NumberText.h"

#include <QLocale>
#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What an entry takes.
struct Rule {
    const char* caption;
    double min;
    // Whether the minimum itself is allowed: a frequency of 0 is refused, while 1 cycle is
    // accepted.
    bool minIncluded;
    double max;
    bool whole;
    const char* unit;
};

// One rule per entry, in the order of the entry numbers that setText uses as index. Each caption
// ends in a colon, which refuse cuts off for its message.
constexpr Rule kRules[DaqSetup::kEntries] = {
    {"Frequency:", 0, false, 100000, false, " Hz"},
    {"# Cycles:", 1, true, 10000, true, ""},
    {"Total Samples:", 2, true, 16777216, true, ""},
    {"Interval:", 0, false, 100000, false, " ms"},
    {"Volt Scale:", 0, false, 1e6, false, ""},
    {"Amp Scale:", 0, false, 1e6, false, ""},
    {"Samples/Sec:", 0, false, 2.5e6, false, ""},
    {"Threshold:", -1000, true, 1000, false, " V"},
};

std::optional<double> screenNumber(const QString& text)
{
    const QString t = text.trimmed();
    // The locale's notation has priority; a text it cannot read gets a second try in invariant
    // notation. The result is empty if both fail, and callers supply their own fallback.
    if (auto v = KivText::parseLocale(t, QLocale(), false))
        return v;
    return KivText::parseInvariant(t);
}

QString plain(double v) { return KivText::generalText(v, 15, KivText::localeDecimalSign().at(0)); }

double itemValue(const QStringList& items, int index)
{
    return KivText::parseInvariant(items.value(index)).value_or(0.0);
}

QString source() { return QStringLiteral("Daq6133"); }

} // namespace

DaqSetup::DaqSetup(Digitizer& board, QObject* parent) : QObject(parent), mBoard(board)
{
    // The texts stand in entry order. The rate is left empty because updateRate derives it: in the
    // Cycles mode 4 cycles at 60 Hz with 20000 samples make 300000 per second.
    mText = {QStringLiteral("60"), QStringLiteral("4"),   QStringLiteral("20000"), QStringLiteral("100"),
             QStringLiteral("1"),  QStringLiteral("1"),   QString(),              QStringLiteral("2")};
    updateRate();
    mStatusText = QStringLiteral("Not connected");
}

QString DaqSetup::entryCaption(int i)
{
    return i >= 0 && i < kEntries ? QString::fromLatin1(kRules[i].caption) : QString();
}

QStringList DaqSetup::formItems() { return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}; }
QStringList DaqSetup::captureItems() { return {QStringLiteral("Cycles"), QStringLiteral("Interval")}; }
// Largest first, and the order matters: DaqMeter::rangeFor searches from the end for the smallest
// range that fits, and index 0 serves as the widest range for its probe.
QStringList DaqSetup::vpkItems()
{
    return {QStringLiteral("800"), QStringLiteral("400"), QStringLiteral("200"), QStringLiteral("100")};
}
QStringList DaqSetup::apkItems()
{
    return {QStringLiteral("200"), QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("25")};
}
// The position is passed on as the sync source, and DaqMeter::fillGrid tests for 6, "CR", by
// number.
QStringList DaqSetup::syncItems()
{
    return {QStringLiteral("Va"), QStringLiteral("Ia"), QStringLiteral("Vb"), QStringLiteral("Ib"),
            QStringLiteral("Vc"), QStringLiteral("Ic"), QStringLiteral("CR")};
}
QStringList DaqSetup::couplingItems() { return {QStringLiteral("AC+DC"), QStringLiteral("AC")}; }

// ---------------------------------------------------------------- entries

bool DaqSetup::refuse(int entry, const QString& text, const QString& why)
{
    QString name = entryCaption(entry);
    // Removes the caption's colon, so "Frequency:" appears as "Frequency" in the message.
    name.chop(1);
    const QString message = QStringLiteral("%1 \"%2\" refused: enter %3. The set-up is unchanged.").arg(name, text, why);
    // Nothing was stored, but the signal lets a screen put the valid text back over the refused
    // one.
    emit changed();
    reportError(message);
    emit inputRefused(entry, message);
    return false;
}

bool DaqSetup::setText(int i, const QString& text)
{
    if (i < 0 || i >= kEntries)
        return false;
    // The stored text again is accepted at once, without a check or a signal.
    if (mText[size_t(i)] == text)
        return true;
    const Rule& r = kRules[i];
    double max = r.max;
    // Limits reported by the board replace those of the table, both in the check and in the
    // message; without them the table applies.
    if (i == TotalSamples && mIdentity.maxSamples > 0)
        max = mIdentity.maxSamples;
    if (i == SamplesPerSec && mIdentity.maxSampleRate > 0)
        max = mIdentity.maxSampleRate;
    const QString range = r.whole
        ? QStringLiteral("a whole number from %1 to %2").arg(plain(r.min), plain(max))
        : (r.minIncluded ? QStringLiteral("a number from %1 to %2%3") : QStringLiteral("a number above %1 and up to %2%3"))
              .arg(plain(r.min), plain(max), QString::fromLatin1(r.unit));
    const std::optional<double> v = screenNumber(text);
    if (!v || !std::isfinite(*v))
        return refuse(i, text, range);
    // An excluded minimum refuses the value itself as well. Whole entries are compared with their
    // floor, so 4.5 cycles are refused.
    const bool low = r.minIncluded ? *v < r.min : *v <= r.min;
    if (low || *v > max || (r.whole && *v != std::floor(*v)))
        return refuse(i, text, range);

    if (i == SamplesPerSec) {
        // A typed rate is not stored but converted to total samples: 150000 per second over 4
        // cycles at 60 Hz gives 10000 samples. Rounding can alter the rate shown afterwards: 100
        // per second over the same time is 6.67 samples, stored as 7, and reads back as 105.
        const double samples = std::round(*v * duration());
        if (samples < 2 || samples > kRules[TotalSamples].max)
            return refuse(i, text, QStringLiteral("a rate that gives from 2 to %1 samples over the capture")
                                       .arg(plain(kRules[TotalSamples].max)));
        mText[size_t(TotalSamples)] = plain(samples);
    } else {
        // Kept exactly as typed; the number is read from the text whenever it is needed.
        mText[size_t(i)] = text;
    }
    updateRate();
    emit changed();
    return true;
}

double DaqSetup::frequency() const { return screenNumber(mText[Frequency]).value_or(0.0); }

// The length of a capture in seconds. Cycles mode divides the cycles by the frequency, so 4 at 60
// Hz last 0.0667 s; Interval mode converts milliseconds, so 100 becomes 0.1 s. A frequency that is
// not positive gives 0, which callers treat as no length.
double DaqSetup::duration() const
{
    if (mCapture == 0) {
        const double f = frequency();
        return f > 0 ? screenNumber(mText[Cycles]).value_or(0.0) / f : 0.0;
    }
    return screenNumber(mText[Interval]).value_or(0.0) / 1000.0;
}

void DaqSetup::updateRate()
{
    const double d = duration();
    const double n = screenNumber(mText[TotalSamples]).value_or(0.0);
    // Rounded to a whole number for display only; captureSetup works out the exact rate itself.
    // Without a duration the text is empty.
    mText[size_t(SamplesPerSec)] = d > 0 ? KivText::formatLocale(n / d, u"0") : QString();
}

// ---------------------------------------------------------------- lists

template <class F>
void DaqSetup::changeList(int& control, int index, int count, F&& handler)
{
    // An index outside the list or equal to the current one is ignored without a signal.
    if (index < 0 || index >= count || control == index)
        return;
    // Stored before the handler runs, because updateRate reads the new capture mode through
    // duration.
    control = index;
    handler();
    emit changed();
}

void DaqSetup::setForm(int index) { changeList(mForm, index, 3, [] {}); }
// The mode changes the duration and with it the rate: 20000 samples go from 300000 per second over
// 4 cycles at 60 Hz to 200000 over 100 ms.
void DaqSetup::setCapture(int index) { changeList(mCapture, index, 2, [this] { updateRate(); }); }
void DaqSetup::setVpk(int index) { changeList(mVpk, index, 4, [] {}); }
void DaqSetup::setApk(int index) { changeList(mApk, index, 4, [] {}); }
void DaqSetup::setSync(int index) { changeList(mSync, index, 7, [] {}); }
void DaqSetup::setCoupling(int index) { changeList(mCoupling, index, 2, [] {}); }

void DaqSetup::setMaxHarm(int value)
{
    // The value serves as its own index, so the limit plus one as count admits 0 up to and
    // including the limit.
    changeList(mMaxHarm, value, kMaxHarmonicLimit + 1, [] {});
}

QString DaqSetup::lbl(int i) const
{
    // A negative sample count means that no capture result has been shown yet, and the number is
    // left out.
    if (i == 19)
        return QStringLiteral("Samples in Graph: ") + (mSamplesInGraph < 0 ? QString() : QString::number(mSamplesInGraph));
    if (i == 20)
        return QStringLiteral("Measured Freq: ") +
               (mSamplesInGraph < 0 ? QString()
                                    : KivText::formatLocale(mMeasuredFrequency, u"0.00000") + QStringLiteral(" Hz"));
    return QString();
}

void DaqSetup::showCaptureResult(int samples, double measuredFrequency)
{
    mSamplesInGraph = samples;
    mMeasuredFrequency = measuredFrequency;
    emit changed();
}

// ---------------------------------------------------------------- connection

void DaqSetup::setConnectValue(bool on)
{
    if (on == mConnectValue)
        return;
    if (on)
        Connect();
    else
        Disconnect();
}

// Reports its progress in ConnectState: 4 while connecting, then 3 when connected or 1 after a
// failure. Disconnect sends 2 and then 1.
void DaqSetup::Connect()
{
    if (mConnected)
        return;
    mConnectValue = true;
    mStatusText = QStringLiteral("Connecting...");
    emit changed();
    emit ConnectState(4);
    try {
        mIdentity = mBoard.connect();
        mIdn = mIdentity.idn;
        mConnected = true;
        mStatusText = QStringLiteral("Connected");
        emit changed();
        emit ConnectState(3);
    } catch (const KivError& e) {
        // Drops what an earlier board reported, so its limits do not outlive a failed connection.
        mIdentity = DigitizerIdentity();
        mConnected = false;
        // Takes back the value set at the start, and the changed signal from reportError lets the
        // screen follow.
        mConnectValue = false;
        mStatusText = QStringLiteral("Not connected");
        reportError(e.description());
        emit ConnectState(1);
    }
}

void DaqSetup::Disconnect()
{
    if (!mConnected) {
        mConnectValue = false;
        emit changed();
        return;
    }
    mStatusText = QStringLiteral("Disconnecting...");
    emit changed();
    emit ConnectState(2);
    try {
        mBoard.disconnect();
    } catch (const KivError& e) {
        // An error here is reported but does not stop the rest: the state ends as not connected
        // either way.
        reportError(e.description());
    }
    mConnected = false;
    mConnectValue = false;
    mIdn.clear();
    mStatusText = QStringLiteral("Not connected");
    emit changed();
    emit ConnectState(1);
}

void DaqSetup::reportError(const QString& message)
{
    // The text is stored before the signals, so a receiver of either one can already read it.
    mErrorStr = message;
    mErrorShown = true;
    emit changed();
    emit Error(message);
}

void DaqSetup::ClearError()
{
    mErrorStr.clear();
    mErrorShown = false;
    emit changed();
}

// ---------------------------------------------------------------- captures

DigitizerSetup DaqSetup::captureSetup() const
{
    DigitizerSetup s;
    const double d = duration();
    s.samples = int(screenNumber(mText[TotalSamples]).value_or(0.0));
    // A rate of 0 marks a capture without length, which capture refuses. The samples are cut to an
    // integer first, so rate and count agree.
    s.sampleRate = d > 0 ? s.samples / d : 0;
    s.voltsRange = itemValue(vpkItems(), mVpk);
    s.ampsRange = itemValue(apkItems(), mApk);
    s.voltScale = screenNumber(mText[VoltScale]).value_or(1.0);
    s.ampScale = screenNumber(mText[AmpScale]).value_or(1.0);
    s.syncSource = mSync;
    s.threshold = screenNumber(mText[Threshold]).value_or(0.0);
    s.acCoupled = mCoupling == 1;
    return s;
}

DigitizerCapture DaqSetup::capture()
{
    // Comes first because the limits tested below are those of the connected board. DaqMeter
    // catches these errors in its refresh methods.
    if (!mConnected)
        throw KivError(KivErr::BadData, source(), QStringLiteral("The digitizer is not connected."));
    const DigitizerSetup s = captureSetup();
    // Written as a negation so that a rate that is not a number is refused too.
    if (!(s.sampleRate > 0))
        throw KivError(KivErr::BadData, source(), QStringLiteral("The capture has no length: check Frequency, # Cycles and Interval."));
    // setText checks entries one at a time, but the rate follows from several: 1000000 samples
    // pass as an entry, yet within 100 ms they need 10000000 per second. The combination can be
    // judged only here.
    if (s.sampleRate > mIdentity.maxSampleRate)
        throw KivError(KivErr::BadData, source(),
                       QStringLiteral("%1 samples in %2 s need %3 samples per second; the board takes at most %4.")
                           .arg(QString::number(s.samples), plain(s.samples / s.sampleRate),
                                KivText::formatLocale(s.sampleRate, u"0"), plain(mIdentity.maxSampleRate)));
    if (s.samples > mIdentity.maxSamples)
        throw KivError(KivErr::BadData, source(),
                       QStringLiteral("%1 samples do not fit the board's memory of %2 samples.")
                           .arg(QString::number(s.samples), QString::number(mIdentity.maxSamples)));
    return mBoard.capture(s);
}

// ---------------------------------------------------------------- configuration texts

QString DaqSetup::GetConfigShort() const
{
    // A board without a valid calibration date gets an empty field instead of a date.
    const QString due = mIdentity.calibrationDue.isValid()
        ? QLocale().toString(mIdentity.calibrationDue, QLocale::ShortFormat)
        : QString();
    return QStringLiteral("Interface: ") + mIdentity.interfaceName + kCrLf + QStringLiteral("SN: ") + mIdentity.serial +
           kCrLf + QStringLiteral("Calibration Due: ") + due + kCrLf;
}

// Mixes what the board reported with the current entries, which appear as typed. Each line, the
// last included, ends with a line break, so further text can be appended directly.
QString DaqSetup::GetConfigDetail() const
{
    return QStringLiteral("Memory: ") + mIdentity.memory + kCrLf + QStringLiteral("Temperature: ") +
           mIdentity.temperature + kCrLf + QStringLiteral("Sample Rate: ") + mText[SamplesPerSec] +
           QStringLiteral(" S/s") + kCrLf + QStringLiteral("Sync: ") + syncItems().value(mSync) + kCrLf +
           QStringLiteral("Threshold: ") + mText[Threshold] + QStringLiteral(" V") + kCrLf +
           QStringLiteral("Volt Scale: ") + mText[VoltScale] + kCrLf + QStringLiteral("Amp Scale: ") +
           mText[AmpScale] + kCrLf + QStringLiteral("Max Harmonic: ") + QString::number(mMaxHarm) + kCrLf +
           QStringLiteral("kF: ") + plain(mIdentity.kFactor) + kCrLf;
}
