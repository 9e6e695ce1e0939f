/*
 * Runs the drag and menu handling for graphs that supply their own plot area and axes. A left
 * press inside the plot keeps the axes and starts a drag; moves then either pan from the kept axes
 * or stretch a rectangle, which the release turns into a zoom. Moves outside a drag go to the
 * hover hook. Axis changes are announced by a signal after the subclass has made them.
 */
#include "ZoomPanGraph.h"

#include "NumberText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ZoomPanGraph::ZoomPanGraph(const QString& name, const QString& accessibleName, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is down and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAccessibleName(accessibleName);
}

double ZoomPanGraph::tickStep(double span, int count)
{
    // Written as a negation so that NaN is caught too; callers divide by the step, so it must not
    // be zero.
    if (!(span > 0) || count < 1)
        return 1;
    const double raw = span / count;
    // A span of 360 with 8 ticks gives 45 raw and a power of 10; 45 is above 20 but not above 50,
    // so the step is 50.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString ZoomPanGraph::tickText(double v)
{
    // Stepping by additions can leave a tiny remainder where the tick should be zero.
    QString t = KivText::formatInvariant(std::abs(v) < 1e-9 ? 0.0 : v, u"0.###");
    if (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

QSize ZoomPanGraph::sizeHint() const
{
    return QSize(600, 320);
}

void ZoomPanGraph::paintGround(QPainter& p, const QRectF& area)
{
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(area);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -2, -2));
    }
}

void ZoomPanGraph::paintZoomRect(QPainter& p)
{
    if (mDragging && !mPan) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(QRectF(mPressPos, mDragPos).normalized());
    }
}

void ZoomPanGraph::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && hasAxes() && plotArea().contains(e->position())) {
        mDragging = true;
        mPressPos = mDragPos = e->position();
        keepAxes();
    }
    QWidget::mousePressEvent(e);
}

void ZoomPanGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (mDragging && hasAxes()) {
        mDragPos = e->position();
        if (mPan) {
            const QRectF a = plotArea();
            // Measured from the press point, not the previous move, to match the kept axes.
            panKeptAxes((mDragPos.x() - mPressPos.x()) / a.width(), (mDragPos.y() - mPressPos.y()) / a.height());
            emit axesChanged();
        }
        update();
        return;
    }
    hoverMove(e);
}

void ZoomPanGraph::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        emit menuRequested(e->globalPosition().toPoint());
    } else if (mDragging && hasAxes() && !mPan) {
        const QRectF r = QRectF(mPressPos, e->position()).normalized();
        // A drag of 4 pixels or less in either direction counts as a click and leaves the axes
        // alone.
        if (r.width() > 4 && r.height() > 4) {
            zoomInto(r);
            emit axesChanged();
        }
    }
    mDragging = false;
    update();
}

void ZoomPanGraph::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse's menu comes with the right button's release; the keyboard's
    // here.
    if (e->reason() != QContextMenuEvent::Mouse)
        emit menuRequested(mapToGlobal(plotArea().center().toPoint()));
}

void ZoomPanGraph::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        e->accept();
        emit menuRequested(mapToGlobal(plotArea().center().toPoint()));
        return;
    }
    if (e->key() == Qt::Key_Escape && mDragging) {
        mDragging = false;
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}
