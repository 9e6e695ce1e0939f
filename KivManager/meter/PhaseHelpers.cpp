/*
 * Puts one trace on a waveform graph and works out where in a sampled cycle the wave first rises
 * through zero. The two functions share no state: PlotTrace changes only the graph it is given,
 * and ZeroCrossPhase only reads its samples.
 */
#include "PhaseHelpers.h"

#include "KivError.h"
#include "NumberText.h"

void PlotTrace(TraceGraph& graph, int index, const QString& name, const QColor& colour, const QVector<float>& data,
               bool visible)
{
    // An index equal to the number of plots is allowed and appends one; a larger one would leave a
    // gap.
    if (index < 0 || index > graph.plots.size())
        throw KivError(9, QStringLiteral("PlotTrace"), QStringLiteral("Plot %1 does not follow the graph's plots.").arg(index + 1));
    QString axis;
    if (name.contains(u"Marker") || name.contains(u"Volts"))
        axis = QStringLiteral("Volts");
    else if (name.contains(u"Freq"))
        axis = QStringLiteral("Freq");
    else
        axis = QStringLiteral("Amps");
    // Checked before a plot is appended, so a failed call leaves the graph as it was.
    if (!graph.axis(axis))
        throw KivError(KivErr::BadData, QStringLiteral("PlotTrace"), QStringLiteral("The graph has no axis \"%1\".").arg(axis));
    if (index == graph.plots.size())
        graph.plots.append(TracePlot{});
    TracePlot& plot = graph.plots[index];
    plot.axis = axis;
    plot.color = colour;
    plot.dx = graph.defaultDx;
    plot.y = data;
    plot.name = name;
    plot.visible = visible;
}

QString ZeroCrossPhase(const QVector<float>& samples)
{
    const int n = int(samples.size()) - 1;
    int crossing = 0;
    bool armed = false;
    for (int i = 0; i <= n;) {
        if (samples[i] < 0) {
            armed = true;
        } else if (armed) {
            // With 512 samples n is 511, so a rise at 100 is checked at sample 228 (227.75
            // rounded). Past the last sample there is nothing to check and the rise counts.
            const int j = int(KivText::roundHalfEven(n / 4.0 + i));
            if (j > n || samples[j] >= 0) {
                crossing = i;
                break;
            }
            // Only a ripple: on after it, still armed.
            i = j + 1;
            continue;
        }
        ++i;
    }
    // Of 512 samples, a crossing at 128 gives 90.00, and one at 500 gives 351.56, which becomes
    // -8.44.
    float angle = n >= 0 ? float(crossing) * 360.0f / float(n + 1) : 0.0f;
    if (angle > 330)
        angle -= 360;
    return KivText::formatLocale(double(angle), u"#0.00");
}
