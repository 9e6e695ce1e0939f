/*
 * Holds the waveform page's calculations as free functions that keep no state between calls: the
 * cursor's read-out, the fixed-size sample array, the button pictures and the Edit menu states.
 */
#include "WaveformView.h"

#include "NumberText.h"

#include <QPainter>
#include <cmath>

namespace WaveformView {

QString CursorText(double x, const Samples& data, const QLocale& locale)
{
    const QString deg = QStringLiteral("Deg=") + KivText::formatLocale(x, u"0.00", locale);
    const double scaled = x * kSamples / 360.0;
    // Written as a negation so that NaN stops here as well, before it is converted to an array
    // index.
    if (!(scaled >= 0))
        return deg;
    // 90 degrees gives 90 * 1024 / 360 = 256, shown as Index=257 because the read-out counts from
    // 1; 360 gives 1024, one past the last sample.
    const long i = long(std::floor(scaled));
    if (i > kSamples - 1)
        return deg;
    return QStringLiteral("Index=%1, ").arg(i + 1) + deg + QStringLiteral(", ") +
           KivText::formatLocale(data[size_t(i)], u"0.00", locale) + QStringLiteral("%");
}

void LoadSamples(Samples& data, const QList<float>& samples)
{
    data.fill(0.0f);
    for (int i = 0; i < kSamples && i < samples.size(); ++i)
        data[size_t(i)] = samples[i];
}

QPixmap ButtonPicture(int wfNum, const std::optional<QList<float>>& samples, bool on)
{
    QPixmap pm(32, 26);
    pm.fill(on ? QColor(255, 255, 0) : QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&pm);
    p.setPen(QColor(128, 128, 255));
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(0, 0, 28, 26), Qt::AlignRight | Qt::AlignTop, QString::number(wfNum));
    if (samples) {
        p.setPen(Qt::black);
        // One call for all the points: the painter's set-up per call costs
        // more than a point.
        QList<QPointF> points;
        points.reserve(samples->size());
        for (int i = 0; i < samples->size(); ++i) {
            const double v = KivText::roundHalfEven((*samples)[i]);
            // 32 samples share a pixel column. 100 maps to y = 0, 0 to about 11.8 and -100 to
            // about 23.6, so the curve stays inside the 26 pixels.
            points.append(QPointF(i * 32.0 / 1024.0, (100.0 - v) * 26.0 / 220.0));
        }
        p.drawPoints(points.constData(), int(points.size()));
    }
    return pm;
}

WaveMenu EditMenuFor(int index, bool editable, bool live, bool simulator)
{
    WaveMenu m;
    if (index == 0)
        return m;
    m.importEnabled = editable;
    // In the live case editable has no say in deleting; only the simulator allows it.
    m.deleteEnabled = live ? simulator : editable;
    return m;
}

} // namespace WaveformView
