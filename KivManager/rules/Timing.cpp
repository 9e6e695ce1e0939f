/*
 * Turns a 32-bit millisecond count into seconds, builds waiting on top of it, and does the
 * arithmetic for time steps and waveform RMS. DelaySeconds notes a start value and asks
 * ElapsedSeconds until the wait is over; both read the count through TimerSeconds. A replaced tick
 * source therefore also decides when a wait ends, although the slices slept in between take real
 * time. The source is one shared object without a lock, so set it before other threads use the
 * clock.
 */
#include "Timing.h"

#include "NumberText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace {

std::function<std::uint32_t()>& tickSource()
{
    // Built at first use, so the source exists even when another static initializer asks for the
    // time.
    static std::function<std::uint32_t()> f;
    return f;
}

std::uint32_t systemTicks()
{
    // The monotonic clock's milliseconds (time since boot on Linux), as the
    // 32-bit count that wraps after about 49.7 days.
    return std::uint32_t(std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count())
                         & 0xFFFFFFFFu);
}

} // namespace

void SetTickSource(std::function<std::uint32_t()> source)
{
    tickSource() = std::move(source);
}

double TimerSeconds()
{
    const std::uint32_t ticks = tickSource() ? tickSource()() : systemTicks();
    return double(ticks) / 1000.0;
}

double ElapsedSeconds(double start)
{
    double now = TimerSeconds();
    if (now < start)
        now += 4294967.295;
    return now - start;
}

void DelaySeconds(double seconds)
{
    const double start = TimerSeconds();
    auto* app = QCoreApplication::instance();
    while (true) {
        const double elapsed = ElapsedSeconds(start);
        // Written as a negation so that a NaN duration ends the wait instead of looping forever.
        if (!(elapsed < seconds))
            break;
        // Rounded up: with 0.4 ms left the slice is 1 ms, where truncation would give 0 and a busy
        // loop.
        const int remainingMs = int(std::ceil((seconds - elapsed) * 1000.0));
        if (app && app->thread() == QThread::currentThread()) {
            // Wait for events, but wake up at the end of the wait at the latest.
            QEventLoop loop;
            QTimer::singleShot(std::min(remainingMs, 50), &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::AllEvents);
        } else {
            // Outside the application's thread no events are processed; short sleeps recheck the
            // clock at least about every 10 ms.
            QThread::msleep(std::uint32_t(std::min(remainingMs, 10)));
        }
    }
}

QString PhaseLabel(int phases, int index)
{
    if (phases == 1 && index == 0)
        return QStringLiteral("1");
    if (phases == 2 && index == 0)
        return QStringLiteral("AB");
    return QString(QChar(char16_t(u'A' + index)));
}

void QuantizeTimeBase(float& time, std::int16_t& count, std::int32_t& step)
{
    float t = time;
    if (!(t <= 300.0f))  // also catches NaN
        t = std::isnan(t) ? 0.0f : 300.0f;
    if (t < 0.0f)
        t = 0.0f;
    const double td = double(t);
    std::int32_t c = 0;
    std::int32_t s = 0;
    if (t >= 5.0f) {
        // The 0.001 keeps a product just below a whole number from losing a unit. Odd counts go up
        // before halving: 5.005 s gives 1001, then 1002, so 501 steps of 100 and a time of 5.01 s.
        s = std::int32_t(std::floor(td * 200.0 + 0.001));
        if (s % 2)
            ++s;
        s /= 2;
        c = 100;
    } else if (t >= 1.0f) {
        s = std::int32_t(std::floor(td * 400.0 + 0.001));
        if (s % 2)
            ++s;
        s /= 2;
        c = 50;
    } else {
        const double scale = t < 0.1f ? 100000.0 : 10000.0;
        const std::int32_t k = std::int32_t(std::floor(td * scale + 0.001));
        int tier;
        if (k > 9000)
            tier = 10;
        else if (k > 8000)
            tier = 9;
        else if (k > 7000)
            tier = 8;
        else if (k > 6000)
            tier = 7;
        else if (k > 5009)
            tier = 6;
        else if (k > 4000)
            tier = 5;
        else if (k > 3000)
            tier = 4;
        else if (k > 2000)
            tier = 3;
        else if (k > 1000)
            tier = 2;
        else
            tier = 1;
        // Each tier's upper end keeps this quotient at 200 or less, so the halved count is at most
        // 100. For 0.5 s, k is 5000 and the tier 5: c becomes 200, then 100.
        c = k / (5 * tier);
        if (c % 2)
            ++c;
        c /= 2;
        if (c < 1) {
            // Below 0.00005 s there is no step count: one step of 0.1 ms.
            c = 1;
            s = 1;
        } else {
            std::int32_t q = std::int32_t(KivText::roundHalfEven(double(k) * 20000.0 / (double(c) * 100000.0)));
            if (q % 2)
                ++q;
            q /= 2;
            // Brings the step back to 0.1 ms units when k was counted in the coarser scale. For
            // 0.5 s, q is 10, halved to 5, and s is 50: 100 x 50 x 0.1 ms is 0.5 s again.
            s = q * std::int32_t(100000.0 / scale);
            if (s < 1)
                s = 1;
        }
    }
    count = std::int16_t(c);
    step = s;
    time = float(double(c) * double(s) * 0.0001);
}

float WaveformRmsFactor(double sumOfSquares)
{
    const float rms = float(std::sqrt(sumOfSquares / 1024.0));
    // Also catches the NaN that a negative sum gives, so the division below has a positive
    // divisor.
    if (!(rms > 0.0f))
        return 0.0f;
    return float(1447.8012 / double(rms));
}
