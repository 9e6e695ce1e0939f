/*
 * Keeps the preview graph's axes, plots, cursors and annotations in plain lists and thins long
 * plots for drawing. Axes, cursors and annotations are made on first request by name, while the
 * find functions leave the lists alone and give nullptr for an unknown name. Nothing here emits
 * graphChanged, so code that edits the model calls changed() when its batch is done.
 */
#include "SeqGraphModel.h"

#include <algorithm>

namespace {

// Adding an item can move the whole vector, so a reference from an earlier call may dangle once a
// new name is asked for.
template <class T>
T& byName(std::vector<T>& list, const QString& name)
{
    for (T& item : list)
        if (item.name == name)
            return item;
    list.push_back(T{});
    list.back().name = name;
    return list.back();
}

template <class T>
const T* findByName(const std::vector<T>& list, const QString& name)
{
    for (const T& item : list)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace

SeqGraphModel::SeqGraphModel(QObject* parent) : QObject(parent)
{
    axis("Time").caption = QStringLiteral("Time");
    axis("Freq").caption = QStringLiteral("Frequency");
    axis("Volts").caption = QStringLiteral("Vrms");
    for (const char* c : {"T", "T1", "T2"})
        cursor(QString::fromLatin1(c));
    for (const char* a : {"Cursor", "Segment", "TotalTime"})
        annotation(QString::fromLatin1(a));
}

SeqGraphModel::Axis& SeqGraphModel::axis(const QString& name) { return byName(mAxes, name); }
const SeqGraphModel::Axis* SeqGraphModel::findAxis(const QString& name) const { return findByName(mAxes, name); }
SeqGraphModel::Cursor& SeqGraphModel::cursor(const QString& name) { return byName(mCursors, name); }
SeqGraphModel::Annotation& SeqGraphModel::annotation(const QString& name) { return byName(mAnnotations, name); }
const SeqGraphModel::Annotation* SeqGraphModel::findAnnotation(const QString& name) const
{
    return findByName(mAnnotations, name);
}
const SeqGraphModel::Plot* SeqGraphModel::findPlot(const QString& name) const { return findByName(mPlots, name); }

SeqGraphModel::Plot& SeqGraphModel::addPlot()
{
    mPlots.push_back(Plot{});
    return mPlots.back();
}

void SeqGraphModel::removePlot(int oneBased)
{
    // A number outside 1..plotCount() is ignored here, whereas plot() throws for it.
    if (oneBased >= 1 && oneBased <= plotCount())
        mPlots.erase(mPlots.begin() + (oneBased - 1));
}

void SeqGraphModel::clearPlots()
{
    mPlots.clear();
}

std::vector<std::pair<double, double>> DecimatePlot(const SeqGraphModel::Plot& plot, int columns)
{
    std::vector<std::pair<double, double>> out;
    const size_t n = plot.data.size();
    if (n == 0)
        return out;
    auto xOf = [&](size_t i) { return plot.firstX + double(i) * plot.xIncrement; };
    if (columns <= 0 || n <= size_t(columns) * 2) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i)
            out.emplace_back(xOf(i), plot.data[i]);
        return out;
    }
    out.reserve(size_t(columns) * 4);
    size_t begin = 0;
    for (int c = 0; c < columns; ++c) {
        // Integer division spreads the samples evenly: 10 samples over 4 columns end at 2, 5, 7
        // and 10. The last end equals n, so no sample is left out.
        const size_t end = (n * size_t(c + 1)) / size_t(columns);
        if (end <= begin)
            continue;
        size_t lo = begin, hi = begin;
        for (size_t i = begin + 1; i < end; ++i) {
            if (plot.data[i] < plot.data[lo])
                lo = i;
            if (plot.data[i] > plot.data[hi])
                hi = i;
        }
        // First, the extremes in their own order, and last: the line keeps
        // its shape and its steps.
        size_t picks[4] = {begin, std::min(lo, hi), std::max(lo, hi), end - 1};
        // The picks ascend, so repeats are neighbours and comparing with the last one written is
        // enough. A flat column over samples 5 to 9 picks 5, 5, 5, 9 and writes 5 and 9.
        size_t last = size_t(-1);
        for (size_t i : picks) {
            if (i == last)
                continue;
            out.emplace_back(xOf(i), plot.data[i]);
            last = i;
        }
        begin = end;
    }
    return out;
}
