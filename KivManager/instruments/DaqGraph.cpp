/*
 * Draws sampled traces, a grid and named cursors over two vertical axes, one captioned at the left
 * and one at the right. Callers find axes, plots and cursors by name and change them through the
 * returned pointers; painting only reads that state. The geometry is worked out afresh from the
 * area and the painter's font on every paint, and the image export runs the same painting on a
 * bitmap of its own.
 */
#include "DaqGraph.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

DaqGraph::DaqGraph()
{
    for (const char* name : {"ZC1", "ZC2", "Peak1", "Peak2"})
        cursors.append(DaqCursor{QString::fromLatin1(name)});
}

// Should both axes bear the same name, the volts axis is the one found.
DaqAxis* DaqGraph::axis(const QString& name)
{
    if (name == volts.name)
        return &volts;
    if (name == amps.name)
        return &amps;
    return nullptr;
}

// The first match wins. The pointer leads into the list itself, so adding or removing cursors can
// leave it dangling.
DaqCursor* DaqGraph::cursor(const QString& name)
{
    for (DaqCursor& c : cursors)
        if (c.name == name)
            return &c;
    return nullptr;
}

const DaqCursor* DaqGraph::cursor(const QString& name) const
{
    return const_cast<DaqGraph*>(this)->cursor(name);
}

DaqPlot* DaqGraph::plot(const QString& name)
{
    for (DaqPlot& p : plots)
        if (p.name == name)
            return &p;
    return nullptr;
}

void DaqGraph::showCursors(bool show)
{
    for (DaqCursor& c : cursors)
        c.display = show;
}

// Hidden plots count too, so hiding a trace does not shift the cursors, whose scale rests on this
// number.
int DaqGraph::samples() const
{
    int n = 0;
    for (const DaqPlot& p : plots)
        n = std::max(n, int(p.y.size()));
    return n;
}

DaqGraph::Layout DaqGraph::layout(const QRect& area, const QFontMetrics& fm)
{
    Layout l;
    const int margin = fm.horizontalAdvance(QStringLiteral("-8888")) + 6;
    const int h = fm.height();
    // The axis names take the top line; the top captions, centred on the
    // plot's top edge, start below it.
    l.plot = area.adjusted(margin, h + h / 2 + 1, -margin, -h);
    l.voltsName = QRect(area.left(), area.top(), margin, h);
    l.ampsName = QRect(area.right() - margin + 1, area.top(), margin, h);
    // With a text height of 16 and the area at 0, the plot starts at 25 and this box at 17, just
    // clear of the name line, which ends at 15.
    l.voltsMax = QRect(area.left(), l.plot.top() - h / 2, margin - 4, h);
    l.voltsMin = QRect(area.left(), l.plot.bottom() - h / 2, margin - 4, h);
    l.ampsMax = QRect(l.plot.right() + 4, l.plot.top() - h / 2, margin - 4, h);
    l.ampsMin = QRect(l.plot.right() + 4, l.plot.bottom() - h / 2, margin - 4, h);
    return l;
}

void DaqGraph::paint(QPainter& painter, const QRect& area) const
{
    painter.save();
    painter.fillRect(area, Qt::black);
    const QFontMetrics fm = painter.fontMetrics();
    const Layout l = layout(area, fm);
    const QRect plotArea = l.plot;
    // Too small an area stays plain black; this early way out needs its own restore to match the
    // save.
    if (plotArea.width() < 4 || plotArea.height() < 4) {
        painter.restore();
        return;
    }
    const int n = samples();
    const auto xOf = [&](double sample) {
        return plotArea.left() + (n > 1 ? sample / (n - 1) : 0.0) * plotArea.width();
    };
    // An axis from -10 to 10 puts 5 at 0.75 of the height; 30 would give 2 and is held at 1.05,
    // just past the edge. An axis without span puts every value at mid-height.
    const auto yOf = [&](const DaqAxis& a, double v) {
        const double span = a.max - a.min;
        const double f = span != 0 ? (v - a.min) / span : 0.5;
        return plotArea.bottom() - std::clamp(f, -0.05, 1.05) * plotArea.height();
    };

    // Grid and axis captions.
    painter.setPen(QColor(0, 90, 0));
    // Multiplying before dividing keeps rounding from adding up: at height 100 the last line falls
    // at 100, not at 96.
    for (int i = 0; i <= 8; ++i) {
        const int y = plotArea.top() + i * plotArea.height() / 8;
        painter.drawLine(plotArea.left(), y, plotArea.right(), y);
        const int x = plotArea.left() + i * plotArea.width() / 8;
        painter.drawLine(x, plotArea.top(), x, plotArea.bottom());
    }
    painter.setPen(Qt::white);
    const auto caption = [&](double v) { return QString::number(v, 'g', 4); };
    painter.drawText(l.voltsMax, Qt::AlignRight | Qt::AlignVCenter, caption(volts.max));
    painter.drawText(l.voltsMin, Qt::AlignRight | Qt::AlignVCenter, caption(volts.min));
    painter.drawText(l.ampsMax, Qt::AlignLeft | Qt::AlignVCenter, caption(amps.max));
    painter.drawText(l.ampsMin, Qt::AlignLeft | Qt::AlignVCenter, caption(amps.min));
    painter.drawText(l.voltsName, Qt::AlignLeft, volts.name);
    painter.drawText(l.ampsName, Qt::AlignRight, amps.name);

    // Traces: one vertical stroke per pixel column from its smallest to its
    // largest sample, joined to the next column.
    painter.setClipRect(plotArea.adjusted(-1, -1, 1, 1));
    // The clip is set only after the captions, which lie outside the plot.
    for (const DaqPlot& p : plots) {
        if (!p.visible || p.y.isEmpty())
            continue;
        // An unknown axis name falls back to volts here, but to amps for cursors.
        const DaqAxis& a = p.axis == amps.name ? amps : volts;
        painter.setPen(QPen(p.color, 1));
        QPainterPath path;
        const int columns = std::max(1, plotArea.width());
        const qsizetype count = p.y.size();
        bool first = true;
        for (int c = 0; c < columns; ++c) {
            // 1000 samples on 400 columns give column 1 samples 2 to 4. With fewer samples than
            // columns, each column still takes one, and neighbours repeat it.
            const qsizetype from = qsizetype(double(c) * count / columns);
            const qsizetype to = std::max(from + 1, qsizetype(double(c + 1) * count / columns));
            float lo = p.y[from], hi = p.y[from];
            for (qsizetype k = from + 1; k < to && k < count; ++k) {
                lo = std::min(lo, p.y[k]);
                hi = std::max(hi, p.y[k]);
            }
            const double x = plotArea.left() + c;
            if (first)
                path.moveTo(x, yOf(a, p.y[from]));
            else
                path.lineTo(x, yOf(a, p.y[from]));
            first = false;
            // Samples 1, 5, -2, 3 are drawn as 1, -2, 5, 3: ending on the last sample lets the
            // joint to the next column start where the trace leaves this one.
            if (lo != hi) {
                path.lineTo(x, yOf(a, lo));
                path.lineTo(x, yOf(a, hi));
                path.lineTo(x, yOf(a, p.y[std::min(to, count) - 1]));
            }
        }
        painter.drawPath(path);
    }
    for (const DaqCursor& c : cursors) {
        if (!c.display)
            continue;
        const DaqAxis& a = c.axis == volts.name ? volts : amps;
        painter.setPen(QPen(c.color.isValid() ? c.color : QColor(Qt::white), 1, Qt::DashLine));
        const double x = xOf(c.x);
        const double y = yOf(a, c.y);
        painter.drawLine(QPointF(x, plotArea.top()), QPointF(x, plotArea.bottom()));
        painter.drawLine(QPointF(plotArea.left(), y), QPointF(plotArea.right(), y));
        painter.drawText(QPointF(x + 3, plotArea.top() + fm.ascent()), c.name);
    }
    painter.restore();
}

QImage DaqGraph::image(int width, int height) const
{
    // A size of zero would give a null image, which cannot be painted on.
    QImage img(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    paint(p, img.rect());
    return img;
}
