#include "SeqGraphView.h"

#include <QGraphicsSimpleTextItem>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

SeqGraphView::SeqGraphView(SeqGraphModel& model, QWidget* parent) : QChartView(parent), mModel(model)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    mTime = new QValueAxis(chart);
    mTime->setTitleText(QStringLiteral("Time"));
    mTime->setLabelFormat(QStringLiteral("%.4g"));
    mFreq = new QValueAxis(chart);
    mFreq->setTitleText(QStringLiteral("Frequency"));
    mFreq->setLabelFormat(QStringLiteral("%.4g"));
    mVolts = new QValueAxis(chart);
    mVolts->setTitleText(QStringLiteral("Vrms"));
    mVolts->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(mTime, Qt::AlignBottom);
    chart->addAxis(mFreq, Qt::AlignLeft);
    chart->addAxis(mVolts, Qt::AlignRight);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    mSummary = new QGraphicsSimpleTextItem(chart);
    mSummary->setZValue(10);
    connect(&mModel, &SeqGraphModel::graphChanged, this, &SeqGraphView::refresh);
    refresh();
}

QLineSeries* SeqGraphView::series(int plot) const
{
    return plot >= 1 && plot <= mSeries.size() ? mSeries[plot - 1] : nullptr;
}

QValueAxis* SeqGraphView::axis(const QString& name) const
{
    if (name == QLatin1String("Time"))
        return mTime;
    if (name == QLatin1String("Freq"))
        return mFreq;
    if (name == QLatin1String("Volts"))
        return mVolts;
    return nullptr;
}

QString SeqGraphView::summaryText() const
{
    return mSummary->isVisible() ? mSummary->text() : QString();
}

void SeqGraphView::refresh()
{
    QChart* c = chart();
    for (const char* name : {"Time", "Freq", "Volts"}) {
        const SeqGraphModel::Axis* a = mModel.findAxis(QString::fromLatin1(name));
        QValueAxis* ax = axis(QString::fromLatin1(name));
        if (!a || !ax)
            continue;
        ax->setVisible(a->visible);
        ax->setRange(a->minimum, a->maximum > a->minimum ? a->maximum : a->minimum + 1);
    }
    // Plots beyond the model's go; the others are reused.
    while (mSeries.size() > mModel.plotCount()) {
        QLineSeries* s = mSeries.takeLast();
        c->removeSeries(s);
        delete s;
    }
    const int columns = std::max(1, int(c->plotArea().width()));
    for (int i = 1; i <= mModel.plotCount(); ++i) {
        const SeqGraphModel::Plot& p = mModel.plot(i);
        if (i > mSeries.size()) {
            auto* s = new QLineSeries;
            c->addSeries(s);
            s->attachAxis(mTime);
            mSeries.append(s);
        }
        QLineSeries* s = mSeries[i - 1];
        QValueAxis* y = p.yAxis == QLatin1String("Volts") ? mVolts : mFreq;
        if (!s->attachedAxes().contains(y)) {
            for (QAbstractAxis* a : s->attachedAxes())
                if (a != mTime)
                    s->detachAxis(a);
            s->attachAxis(y);
        }
        s->setName(p.name);
        QPen pen(p.color);
        pen.setWidthF(1.5);
        s->setPen(pen);
        const auto points = DecimatePlot(p, columns);
        QList<QPointF> pts;
        pts.reserve(qsizetype(points.size()));
        for (const auto& [x, yv] : points)
            pts.append(QPointF(x, yv));
        s->replace(pts);
        s->setVisible(p.visible && !p.data.empty());
    }
    const SeqGraphModel::Annotation* total = mModel.findAnnotation(QStringLiteral("TotalTime"));
    mSummary->setVisible(total && total->visible);
    mSummary->setText(total ? total->text : QString());
    placeSummary();
}

void SeqGraphView::placeSummary()
{
    const QRectF area = chart()->plotArea();
    const QRectF r = mSummary->boundingRect();
    mSummary->setPos(area.right() - r.width() - 6, area.top() + 4);
}

void SeqGraphView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    refresh();
}
