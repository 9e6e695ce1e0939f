/*
 * Draws the transfer windows' pictures in code, so no image files are needed. Both functions paint
 * on a fresh pixmap and keep no state between calls.
 */
#include "TransferPictures.h"

#include <QPainter>
#include <QPolygon>

namespace TransferPictures {

QIcon checkImage(bool ticked, bool grey)
{
    QPixmap pm(17, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = grey ? QColor(160, 160, 160) : QColor(0, 0, 0);
    p.setPen(QPen(ink, 1));
    p.setBrush(grey ? QColor(235, 235, 235) : QColor(255, 255, 255));
    // The half-pixel corner puts the one-pixel pen exactly on whole pixels, columns 2 and 14 and
    // rows 0 and 12, so antialiasing does not blur the frame.
    p.drawRect(QRectF(2.5, 0.5, 12, 12));
    if (ticked) {
        p.setPen(QPen(ink, 2));
        p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(7.5, 9.5), QPointF(12, 3.5)}));
    }
    return QIcon(pm);
}

QPixmap banner(bool down)
{
    QPixmap pm(90, 300);
    pm.fill(QColor(0, 0, 96));
    QPainter p(&pm);
    p.setPen(QColor(40, 80, 160));
    QFont f = p.font();
    f.setPointSize(7);
    p.setFont(f);
    // y is the text's baseline, so the first row starts at 12 rather than 0, where it would lie
    // above the picture.
    for (int y = 12; y < 300; y += 12)
        p.drawText(4, y, QStringLiteral("0110100101101"));
    p.setBrush(QColor(200, 200, 210));
    p.setPen(Qt::black);
    p.drawRect(20, 20, 50, 35);      // screen
    p.drawRect(30, 58, 30, 6);       // base
    p.drawRect(15, 240, 60, 40);     // instrument
    p.setBrush(QColor(255, 220, 0));
    QPolygon arrow({QPoint(45, 80), QPoint(30, 105), QPoint(40, 105), QPoint(40, 230), QPoint(50, 230),
                    QPoint(50, 105), QPoint(60, 105)});
    // The arrow spans y 80 to 230, and 310 - y mirrors it within that span: the tip moves from 80
    // to 230 and the head's base from 105 to 205.
    if (down)
        for (QPoint& pt : arrow)
            pt.setY(310 - pt.y());
    p.drawPolygon(arrow);
    return pm;
}

} // namespace TransferPictures
