#include "TraceLine.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Transient {

namespace {

// The trace's value at time x, on the straight line between the points
// around it; none outside the points.
std::optional<double> valueAt(const std::vector<float>& y, double start, double dt, double x)
{
    const double u = (x - start) / dt;
    if (y.empty() || u < 0 || u > double(y.size() - 1))
        return std::nullopt;
    const auto i = size_t(std::floor(u));
    if (i + 1 >= y.size())
        return double(y.back());
    const double f = u - double(i);
    return double(y[i]) + f * (double(y[i + 1]) - double(y[i]));
}

} // namespace

QList<QPointF> traceLine(const Plot& plot, int phase, double x0, double x1, int columns)
{
    QList<QPointF> line;
    if (phase < 0 || phase >= 3)
        return line;
    const std::vector<float>& y = plot.points[size_t(phase)];
    const size_t n = y.size();
    if (n == 0)
        return line;
    const double dt = plot.dt;
    const double w = columns > 0 ? (x1 - x0) / columns : 0;
    auto exact = [&] {
        line.reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i)
            line.append(QPointF(plot.start + double(i) * dt, double(y[i])));
        return line;
    };
    if (!(w > 0) || !(dt > 0) || !std::isfinite(w))
        return exact();
    // The cycle at a point, in seconds (0: the waveform stands still).
    auto cycleAt = [&](size_t i) { return i < plot.period.size() ? double(plot.period[i]) : 0.0; };
    auto narrow = [&](double period) { return period > 0 && period / w < kBandCycleColumns; };
    bool anyNarrow = false;
    for (size_t i = 0; i < n && !anyNarrow; ++i)
        anyNarrow = narrow(cycleAt(i));
    const double span = double(n - 1) * dt;
    const double shown = std::clamp(span / (x1 - x0), 0.0, 1.0) * columns;
    if (!anyNarrow && double(n) <= 2 * std::max(1.0, shown))
        return exact();

    line.reserve(2 * columns);
    double lastEnd = 0;
    bool haveLast = false;
    for (int c = 0; c < columns; ++c) {
        const double left = x0 + c * w;
        const double right = left + w;
        const double middle = left + w / 2;
        double from = left;
        double to = right;
        // A narrow cycle: the whole cycle around the column's middle.
        const double u = std::clamp((middle - plot.start) / dt, 0.0, double(n - 1));
        const double period = cycleAt(size_t(std::lround(u)));
        if (narrow(period)) {
            from = std::min(from, middle - period / 2);
            to = std::max(to, middle + period / 2);
        }
        std::optional<double> lo, hi;
        auto take = [&](std::optional<double> v) {
            if (!v)
                return;
            lo = lo ? std::min(*lo, *v) : *v;
            hi = hi ? std::max(*hi, *v) : *v;
        };
        // The line where it crosses the window's edges, and every point inside.
        take(valueAt(y, plot.start, dt, from));
        take(valueAt(y, plot.start, dt, to));
        const double a = std::ceil((from - plot.start) / dt);
        const double b = std::floor((to - plot.start) / dt);
        for (double k = std::max(a, 0.0); k <= std::min(b, double(n - 1)); ++k)
            take(double(y[size_t(k)]));
        if (!lo)
            continue;
        // Start where the last stroke ended, so the join stays short.
        const bool upward = !haveLast || std::abs(lastEnd - *lo) <= std::abs(lastEnd - *hi);
        line.append(QPointF(middle, upward ? *lo : *hi));
        line.append(QPointF(middle, upward ? *hi : *lo));
        lastEnd = upward ? *hi : *lo;
        haveLast = true;
    }
    return line;
}

} // namespace Transient
