#include "WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

// The label's text with each line break as one line separator.
QString shownText(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays the text out in lines of `width`, drawn at `origin` when a painter is
// given; returns the height of the lines (one line at least).
int layOut(const QString& text, const QFont& font, int width, Qt::Alignment align, QPainter* painter = nullptr,
           QPointF origin = {})
{
    QTextLayout layout(shownText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(align & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    return std::max(QFontMetrics(font).height(), qCeil(height));
}

} // namespace

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    return layOut(text(), font(), inner, alignment()) + m.top() + m.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int lineWidth = QFontMetrics(font()).horizontalAdvance(shownText(text()));
    const int width = std::max(lineWidth + m.left() + m.right() + 2 * margin(), this->width());
    return QSize(width, heightForWidth(this->width()));
}

QSize WrappingLabel::minimumSizeHint() const
{
    // As narrow as the layout makes it, never lower than its text at the
    // width it has.
    return QSize(QFontMetrics(font()).averageCharWidth() * 4, heightForWidth(width()));
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    p.setPen(palette().color(foregroundRole()));
    const int height = layOut(text(), font(), r.width(), alignment());
    QPointF origin = r.topLeft();
    if (alignment() & Qt::AlignVCenter)
        origin.ry() += std::max(0, (r.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        origin.ry() += std::max(0, r.height() - height);
    layOut(text(), font(), r.width(), alignment(), &p, origin);
}

void WrappingLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    // A new width may need another number of lines: the layout hears of it
    // once per change of height.
    const int needed = heightForWidth(width());
    if (needed != mLaidOutHeight) {
        mLaidOutHeight = needed;
        updateGeometry();
    }
}
