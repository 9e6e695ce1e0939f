#include "SeqPointers.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A magnifying glass: the lens centred on the hot spot, the handle to the
// lower right, and a plus (zoom in) or minus (zoom out) in the lens.
QCursor magnifier(bool plus)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12, 12);
    // A white rim first so the glass shows on dark and light plots alike.
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 8.5, 8.5);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18.5, 18.5), QPointF(27, 27));
    p.setPen(QPen(Qt::black, 1.6));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(centre, 8, 8);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    if (plus)
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.end();
    return QCursor(pm, 12, 12);
}

} // namespace

QCursor SeqPointer(const QString& picture)
{
    if (picture == QLatin1String("ZOOM_UP"))
        return magnifier(true);
    if (picture == QLatin1String("ZOOM_DN"))
        return magnifier(false);
    if (picture == QLatin1String("HAND"))
        return QCursor(Qt::OpenHandCursor);
    return QCursor(Qt::ArrowCursor);
}
