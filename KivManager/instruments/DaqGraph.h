#pragma once

// The digitizer meter's graph as data: its plots (the six traces and the
// sync input, x in samples), its two axes "Volts" and "Amps" (the amps
// plots are drawn against "Amps"), and its named cursors "ZC1", "ZC2",
// "Peak1" and "Peak2" (shown or not, place, Y position, colour). It draws
// itself with a painter, at any size; long traces are drawn from the
// smallest and largest sample of each pixel column.

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;
class QRect;

struct DaqPlot {
    QString name;
    QString axis;  // "Volts" or "Amps"
    QColor color;
    QVector<float> y;
    bool visible = true;
};

struct DaqAxis {
    QString name;
    double min = -1;
    double max = 1;
};

struct DaqCursor {
    QString name;
    bool display = false;
    double x = 0;  // sample
    double y = 0;  // in the unit of the axis it was placed on
    QString axis = QStringLiteral("Amps");
    QColor color = Qt::black;
};

class DaqGraph {
public:
    DaqGraph();

    QList<DaqPlot> plots;
    DaqAxis volts{QStringLiteral("Volts"), -800, 800};
    DaqAxis amps{QStringLiteral("Amps"), -200, 200};
    QList<DaqCursor> cursors;

    // nullptr for a name the graph lacks.
    DaqAxis* axis(const QString& name);
    DaqCursor* cursor(const QString& name);
    const DaqCursor* cursor(const QString& name) const;
    DaqPlot* plot(const QString& name);
    // Every cursor shown or hidden.
    void showCursors(bool show);
    int samples() const;

    void paint(QPainter& painter, const QRect& area) const;
    // Where paint() puts the traces and the six captions in `area` for a
    // font of metrics `fm`: the axis names stand above the top captions,
    // none covers another.
    struct Layout {
        QRect plot;
        QRect voltsName, ampsName, voltsMax, voltsMin, ampsMax, ampsMin;
    };
    static Layout layout(const QRect& area, const QFontMetrics& fm);
    QImage image(int width, int height) const;
};
