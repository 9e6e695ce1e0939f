#pragma once

// The preview graph as the editor's code sees it: axes, plots, cursors and
// text annotations addressed by name. The window draws it with Qt Charts;
// tests read it directly.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class SeqGraphModel : public QObject {
    Q_OBJECT
public:
    struct Axis {
        QString name;
        QString caption;
        double minimum = 0;
        double maximum = 1;
        bool visible = false;
    };
    struct Plot {
        QString name;
        QString yAxis;          // "Freq" or "Volts"; empty for none
        bool visible = true;
        QColor color;
        double firstX = 0;
        double xIncrement = 0;
        std::vector<float> data;
    };
    struct Cursor {
        QString name;
        double x = 0;
        bool visible = false;
    };
    struct Annotation {
        QString name;
        QString text;
        int x = 0;              // caption position in pixels from the left
        bool visible = false;
    };

    explicit SeqGraphModel(QObject* parent = nullptr);

    Axis& axis(const QString& name);
    const Axis* findAxis(const QString& name) const;
    Cursor& cursor(const QString& name);
    Annotation& annotation(const QString& name);
    const Annotation* findAnnotation(const QString& name) const;

    // Plots in order; plot(1) is the first.
    int plotCount() const { return static_cast<int>(mPlots.size()); }
    Plot& plot(int oneBased) { return mPlots.at(oneBased - 1); }
    const Plot& plot(int oneBased) const { return mPlots.at(oneBased - 1); }
    const Plot* findPlot(const QString& name) const;
    Plot& addPlot();
    void removePlot(int oneBased);
    void clearPlots();

    const std::vector<Axis>& axes() const { return mAxes; }
    const std::vector<Cursor>& cursors() const { return mCursors; }
    const std::vector<Annotation>& annotations() const { return mAnnotations; }

    // The sample spacing of the current plots.
    double defaultXIncrement = 0;

    // Tells the views that the graph changed (after a batch of changes).
    void changed() { emit graphChanged(); }

signals:
    void graphChanged();

private:
    std::vector<Axis> mAxes;
    std::vector<Plot> mPlots;
    std::vector<Cursor> mCursors;
    std::vector<Annotation> mAnnotations;
};

// A plot's samples reduced to what a view of `columns` pixel columns can
// show: for each column the first, lowest, highest and last sample it
// covers, as (x, y) points in order. A plot of fewer samples than twice the
// columns comes back point by point.
std::vector<std::pair<double, double>> DecimatePlot(const SeqGraphModel::Plot& plot, int columns);
