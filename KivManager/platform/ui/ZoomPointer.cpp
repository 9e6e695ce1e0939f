/*
 * Paints the pointer afresh on each call, on a transparent pixmap.
 */
#include "ZoomPointer.h"

#include <QPainter>
#include <QPixmap>

QCursor zoomPointer(bool out)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    p.drawLine(QPointF(13, 13), QPointF(21, 21));
    p.drawLine(QPointF(5.5, 8.5), QPointF(11.5, 8.5));
    if (!out)
        p.drawLine(QPointF(8.5, 5.5), QPointF(8.5, 11.5));
    // Painting must end before the pixmap is handed on.
    p.end();
    // The lens spans 2 to 15, so its middle, 8.5, becomes whole pixel 8.
    return QCursor(pm, 8, 8);
}
