/*
 * Puts a proxy over the application's Fusion style that draws the plain frame primitive itself, as
 * a thin outline, and hands other primitives to the base style. Under another style, or when the
 * proxy is already set, installing changes nothing.
 */
#include "CrispFrames.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

class CrispFrameStyle : public QProxyStyle {
public:
    explicit CrispFrameStyle(const QString& base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_Frame || !option) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The plain style's frame colour, drawn inside the frame's rectangle.
        painter->save();
        QPen pen(option->palette.window().color().darker(140).lighter(108));
        // Cosmetic keeps the line one device pixel wide when the painter is scaled.
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards centres the line on the edge pixels: a width of 100 runs from 0.5
        // to 99.5.
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

} // namespace

void CrispFrames::install()
{
    QStyle* current = QApplication::style();
    if (!current || dynamic_cast<CrispFrameStyle*>(current))
        return;
    if (current->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    QApplication::setStyle(new CrispFrameStyle(current->name()));
}
