#pragma once

// What the waveform graph draws: numbered plots bound to named axes, the
// axes "Volts", "Amps" and "Phase", the cursor and its readout. The window
// paints it; the meter's logic and its tests work on it alone.

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

struct TraceAxis {
    QString name;
    QString caption;
    double min = 0;
    double max = 1;
};

struct TracePlot {
    QString name;
    QString axis;
    QColor color;
    QVector<float> y;
    double dx = 1;
    bool visible = true;
};

struct TraceGraph {
    QList<TracePlot> plots;
    // The x step a plot takes when it is drawn.
    double defaultDx = 360.0 / 511;
    TraceAxis volts{QStringLiteral("Volts"), QStringLiteral("Volts"), -200, 200};
    TraceAxis amps{QStringLiteral("Amps"), QStringLiteral("Amps"), -20, 20};
    TraceAxis phase{QStringLiteral("Phase"), QStringLiteral("Degrees"), 0, 360};
    // The cursor "X" (its place in degrees) and the readout beside it.
    double cursorX = 0;
    bool cursorShown = false;
    QString readout;

    // The axis of that name; nullptr when the graph has none.
    TraceAxis* axis(const QString& name)
    {
        return const_cast<TraceAxis*>(static_cast<const TraceGraph*>(this)->axis(name));
    }
    const TraceAxis* axis(const QString& name) const
    {
        if (name == volts.name)
            return &volts;
        if (name == amps.name)
            return &amps;
        if (name == phase.name)
            return &phase;
        return nullptr;
    }
};
