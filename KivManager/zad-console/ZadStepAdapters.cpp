/*
 * Turns what a run asks of the multimeter, the oscillator and the phase graph into calls on the
 * console's windows and its graph model. Refusals that a window would report by a return value or
 * a busy state become KivError here, so a step stops instead of going on with an old reading or
 * setting. The graph part counts plots and cursors from 1, and a change to a plot or cursor refits
 * the volts axis before the view repaints.
 */
#include "ZadStepAdapters.h"

#include "DaqGraph.h"
#include "KivError.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- multimeter

void ZadMultimeterWindow::Connect() { mWindow()->Connect(); }
void ZadMultimeterWindow::Disconnect() { mWindow()->Disconnect(); }
void ZadMultimeterWindow::ClearError() { mWindow()->ClearError(); }
QString ZadMultimeterWindow::mIdn() const { return mWindow()->mIdn(); }

// The index counts from 0 in the window's list: with six items 0 to 5 are accepted and 6 is an
// error. An empty list refuses any index.
void ZadMultimeterWindow::setFunction(int index)
{
    frmHp34401* w = mWindow();
    if (index < 0 || index >= w->cboFunction->count())
        throw KivError(KivErr::BadData, QStringLiteral("HP34401"),
                       QStringLiteral("The multimeter has no function %1.").arg(index));
    if (w->cboFunction->currentIndex() != index)
        w->cboFunction->setCurrentIndex(index);
}

void ZadMultimeterWindow::cmdMeasure_Click()
{
    // The window is fetched once, so the busy test and the measurement concern the same meter.
    frmHp34401* w = mWindow();
    if (w->controller().busy())
        throw KivError(KivErr::BadData, QStringLiteral("HP34401"),
                       QStringLiteral("The multimeter is still busy with an earlier action: no reading was taken."));
    w->cmdMeasure_Click();
}

QString ZadMultimeterWindow::lblResult() const { return mWindow()->controller().lblResult(); }

// ---------------------------------------------------------------- oscillator

frmKivOsc& ZadAuxAmOscillator::oscWindow() const
{
    // The guarded pointer turns null when the window is deleted, so this test also covers a window
    // closed in the middle of a run.
    if (!mOscWindow)
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The window \"frmKivOsc\" does not exist."));
    return *mOscWindow;
}

void ZadAuxAmOscillator::LinkColumn(int table, int column, bool linked)
{
    oscWindow().LinkColumn(table, column, linked);
}

void ZadAuxAmOscillator::UpdateTableField(int table, int row, int column, const QString& value)
{
    if (!oscWindow().UpdateTableField(table, row, column, value))
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The oscillator refused the value \"%1\" for row %2, column %3.")
                           .arg(value)
                           .arg(row)
                           .arg(column));
}

void ZadAuxAmOscillator::setFrequencyText(const QString& text)
{
    frmKivOsc& w = oscWindow();
    // The text is tested before it reaches the window, so a refused frequency leaves the entry as
    // it was.
    if (!OscController::numberText(text, false))
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The oscillator's frequency \"%1\" is no number.").arg(text));
    w.setFrequencyText(text);
}

// ---------------------------------------------------------------- the graph

namespace {

// Plot 1 is plots[0]. A number outside the list gives null, and the callers then change nothing.
DaqPlot* plotAt(DaqGraph& g, int plot)
{
    return plot >= 1 && plot <= g.plots.size() ? &g.plots[plot - 1] : nullptr;
}

// Cursors are found by their name, which is the number as text: 2 looks for "2".
DaqCursor* cursorAt(DaqGraph& g, int cursor)
{
    return g.cursor(QString::number(cursor));
}

// The volts axis spans what is shown, around 0.
void fitAxis(DaqGraph& g)
{
    // Takes the largest absolute value shown, adds a quarter and goes up to the next power of ten:
    // 8 gives 10 and an axis of -10 to 10, while 9 gives 11.25 and so -100 to 100. Hidden plots
    // and cursors do not count. With nothing but zeros the edge is 1, which also keeps log10 away
    // from 0.
    double largest = 0;
    for (const DaqPlot& p : g.plots)
        if (p.visible)
            for (float v : p.y)
                largest = std::max(largest, double(std::fabs(v)));
    for (const DaqCursor& c : g.cursors)
        if (c.display)
            largest = std::max(largest, std::fabs(c.y));
    // A round span (0.1, 1, 10, ...) keeps the axis captions short.
    const double edge = largest > 0 ? std::pow(10.0, std::ceil(std::log10(largest * 1.25))) : 1.0;
    g.volts.min = -edge;
    g.volts.max = edge;
}

} // namespace

// The axis runs over the plots' samples: 0 to the last one.
void ZadPhaseGraphView::setSampleAxisMaximum(double)
{
    mView.update();
}

void ZadPhaseGraphView::setPlot(int plot, const std::vector<float>& y)
{
    if (DaqPlot* p = plotAt(mGraph, plot)) {
        p->y = QVector<float>(y.begin(), y.end());
        fitAxis(mGraph);
        mView.update();
    }
}

void ZadPhaseGraphView::setPlotVisible(int plot, bool visible)
{
    if (DaqPlot* p = plotAt(mGraph, plot)) {
        // Refitting is needed for hiding too: the axis may shrink once a large plot no longer
        // counts.
        p->visible = visible;
        fitAxis(mGraph);
        mView.update();
    }
}

QRgb ZadPhaseGraphView::plotColour(int plot) const
{
    const DaqPlot* p = plotAt(mGraph, plot);
    return p ? p->color.rgb() : qRgb(0, 0, 0);
}

void ZadPhaseGraphView::setCursor(int cursor, double y)
{
    if (DaqCursor* c = cursorAt(mGraph, cursor)) {
        // The cursor has to name the volts axis for y to be read as volts. It takes the colour of
        // the plot with the same number, and y must be set before the fit, which reads it.
        c->axis = mGraph.volts.name;
        c->x = 0;
        c->y = y;
        if (const DaqPlot* p = plotAt(mGraph, cursor))
            c->color = p->color;
        fitAxis(mGraph);
        mView.update();
    }
}

void ZadPhaseGraphView::setCursorVisible(int cursor, bool visible)
{
    if (DaqCursor* c = cursorAt(mGraph, cursor)) {
        c->display = visible;
        fitAxis(mGraph);
        mView.update();
    }
}

QImage ZadPhaseGraphView::picture() const
{
    // Width and height are raised separately: a view of 200 by 500 gives a picture of 400 by 500.
    const QSize size = mView.size().expandedTo(QSize(400, 300));
    return mGraph.image(size.width(), size.height());
}
