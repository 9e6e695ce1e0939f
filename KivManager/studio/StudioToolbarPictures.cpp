/*
 * Paints the toolbar's icons in code and keeps them for reuse. StudioToolbarPicture looks in its
 * cache first; on a miss, build picks the drawing for the key and passes a paint function to
 * drawn, which supplies a transparent canvas and an antialiased painter. Two shapes that serve
 * several keys, the lamp and the padlock, have functions of their own, while the others are drawn
 * inside build.
 */
#include "StudioToolbarPictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <functional>

namespace {

// Side of the square canvas in pixels. Only lamp derives its boxes from it; padlock and build use
// fixed coordinates meant for 24, so a new value here would leave those drawings off centre or
// cut.
constexpr int kSize = 24;

// The paint function runs before this returns, so a lambda may capture its caller's arguments by
// reference, as lamp does.
QIcon drawn(const std::function<void(QPainter&)>& paint)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pm);
}

const QColor kInk(50, 50, 60);

// A rounded lamp with a short label, for the keys that switch something.
QIcon lamp(const QColor& face, const QString& label)
{
    return drawn([&](QPainter& p) {
        p.setPen(QPen(face.darker(170), 1));
        p.setBrush(face);
        // The half-pixel edges (1.5 to 22.5 across, 4.5 to 19.5 down) let the one-pixel outline
        // fall on whole pixels and stay sharp.
        p.drawRoundedRect(QRectF(1.5, 4.5, kSize - 3, kSize - 9), 4, 4);
        QFont f = p.font();
        // Three letters need the smaller size to fit: "ON" gets 9 pixels, "CSC" and "OFF" get 7.
        f.setPixelSize(label.size() > 2 ? 7 : 9);
        f.setBold(true);
        p.setFont(f);
        // Keeps the label readable on its face: the CSC grey has lightness 220 and takes black,
        // the green of ON (125) and the grey of OFF (150, not above the bound) take white.
        p.setPen(face.lightness() > 150 ? Qt::black : Qt::white);
        p.drawText(QRectF(0, 4, kSize, kSize - 8), Qt::AlignCenter, label);
    });
}

QIcon padlock(bool open)
{
    return drawn([open](QPainter& p) {
        p.setPen(QPen(kInk, 2.2));
        p.setBrush(Qt::NoBrush);
        const QRectF shackle(7, open ? 1 : 3, 10, 12);
        // Angles count in sixteenths of a degree from three o'clock, so this is the upper half of
        // the ellipse.
        p.drawArc(shackle, 0, 180 * 16);
        // The legs start at the arc's ends (y 9 closed, 7 open) and run to 11, just inside the
        // body, which is painted later and covers their tips. An open lock lacks the right leg.
        p.drawLine(QPointF(7, shackle.center().y()), QPointF(7, 11));
        if (!open)
            p.drawLine(QPointF(17, shackle.center().y()), QPointF(17, 11));
        p.setPen(QPen(kInk, 1));
        p.setBrush(open ? QColor(120, 190, 120) : QColor(215, 170, 60));
        p.drawRoundedRect(QRectF(4.5, 10.5, 15, 11), 2, 2);
        p.setBrush(kInk);
        p.drawEllipse(QRectF(10.5, 14, 3, 3));
    });
}

QIcon build(const QString& key)
{
    if (key == QLatin1String("CONTROL"))  // the controller's front panel
        return drawn([](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(200, 205, 215));
            p.drawRoundedRect(QRectF(1.5, 4.5, 21, 15), 2, 2);
            p.setBrush(QColor(40, 60, 90));
            p.drawRect(QRectF(4.5, 7.5, 9, 6));
            p.setBrush(QColor(90, 180, 90));
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QRectF(16, 7 + i * 3.6, 3, 3));
        });
    if (key == QLatin1String("METER"))  // a dial with its needle
        return drawn([](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::white);
            // The box reaches below the canvas, but only its upper half is painted, with the flat
            // side at y 15 where the needle starts.
            p.drawPie(QRectF(1.5, 4.5, 21, 21), 0, 180 * 16);
            p.setPen(QPen(QColor(200, 40, 40), 1.6));
            p.drawLine(QPointF(12, 15), QPointF(12 + 8 * qCos(qDegreesToRadians(55.0)), 15 - 8 * qSin(qDegreesToRadians(55.0))));
        });
    if (key == QLatin1String("WAVE_EDIT"))  // one period of a sine
        return drawn([](QPainter& p) {
            p.setPen(QPen(QColor(170, 170, 180), 1));
            p.drawLine(QPointF(1, 12), QPointF(23, 12));
            QPainterPath sine(QPointF(1, 12));
            // The 22 steps cover a full turn: x 1 gives angle 0, x 12 gives pi and x 23 gives two
            // pi, so the curve ends on the axis again.
            for (int x = 1; x <= 23; ++x)
                sine.lineTo(x, 12 - 8 * qSin((x - 1) * 2 * M_PI / 22));
            p.setPen(QPen(QColor(30, 90, 190), 2));
            p.drawPath(sine);
        });
    if (key == QLatin1String("OUTPUT_SEQ"))  // steps of a sequence
        return drawn([](QPainter& p) {
            QPainterPath steps(QPointF(1, 20));
            steps.lineTo(6, 20);
            steps.lineTo(6, 13);
            steps.lineTo(12, 13);
            steps.lineTo(12, 6);
            steps.lineTo(17, 6);
            steps.lineTo(17, 16);
            steps.lineTo(23, 16);
            p.setPen(QPen(QColor(30, 130, 70), 2));
            p.drawPath(steps);
        });
    if (key == QLatin1String("TEST_MANAGER"))  // a checklist
        return drawn([](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 1.5, 17, 21));
            for (int i = 0; i < 3; ++i) {
                const double y = 6 + i * 5.5;
                p.setPen(QPen(QColor(30, 130, 70), 1.6));
                p.drawLine(QPointF(6, y), QPointF(7.5, y + 1.5));
                p.drawLine(QPointF(7.5, y + 1.5), QPointF(10, y - 1.5));
                p.setPen(QPen(kInk, 1));
                p.drawLine(QPointF(12, y), QPointF(18, y));
            }
        });
    if (key == QLatin1String("CSC"))
        return lamp(QColor(215, 215, 225), QStringLiteral("CSC"));
    if (key == QLatin1String("LOCK"))  // the next press locks
        return padlock(false);
    if (key == QLatin1String("UNLOCK"))  // the next press unlocks
        return padlock(true);
    if (key == QLatin1String("EXECUTE"))  // a play mark
        return drawn([](QPainter& p) {
            p.setPen(QPen(QColor(20, 90, 20), 1));
            p.setBrush(QColor(60, 170, 60));
            QPainterPath play(QPointF(6, 3));
            play.lineTo(20, 12);
            play.lineTo(6, 21);
            play.closeSubpath();
            p.drawPath(play);
        });
    if (key == QLatin1String("OUTPUT_ON"))
        return lamp(QColor(60, 190, 60), QStringLiteral("ON"));
    if (key == QLatin1String("OUTPUT_OFF"))
        return lamp(QColor(150, 150, 150), QStringLiteral("OFF"));
    return QIcon();
}

} // namespace

QIcon StudioToolbarPicture(const QString& key)
{
    // Drawn once per key and font: every Studio, browser and editor, and
    // every switch of a key's picture, shares the same icon from then on.
    static QHash<QString, QIcon> made;
    // Labels are painted in the application's font, so a font change must lead to a new picture.
    // Entries for the former font stay in the table.
    const QString cacheKey = key + QLatin1Char(':') + QGuiApplication::font().key();
    if (const auto it = made.constFind(cacheKey); it != made.constEnd())
        return *it;
    // The empty icon of an unknown key is stored as well, so build runs once for it too.
    return *made.insert(cacheKey, build(key));
}
