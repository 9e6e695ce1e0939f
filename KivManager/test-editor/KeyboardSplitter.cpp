/*
 * Makes splitter handles focusable and movable from the keyboard. createHandle() supplies the
 * custom handle, whose keyPressEvent() turns a key into a target position and lets QSplitter limit
 * it to a legal one. The handle also marks itself while it has the focus.
 */
#include "KeyboardSplitter.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

KeyboardSplitterHandle::KeyboardSplitterHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent)
{
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tr("Drag, or use the arrow keys, to share the height"));
}

void KeyboardSplitterHandle::keyPressEvent(QKeyEvent* e)
{
    QSplitter* s = splitter();
    const int index = s->indexOf(this);
    // Handle 0 has no widget before it and QSplitter keeps it hidden, so there is nothing to move.
    if (index <= 0) {
        QSplitterHandle::keyPressEvent(e);
        return;
    }
    const bool vertical = orientation() == Qt::Vertical;
    const int extent = vertical ? s->height() : s->width();
    // A height of 600 gives steps of 12 and 60, a height of 100 gives 4 and 10. The lower bounds
    // keep a key from moving by 0.
    const int small = std::max(4, extent / 50);
    const int large = std::max(small, extent / 10);
    const int at = vertical ? pos().y() : pos().x();
    int to = at;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        to = at - small;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        to = at + small;
        break;
    case Qt::Key_PageUp:
        to = at - large;
        break;
    case Qt::Key_PageDown:
        to = at + large;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = extent;
        break;
    default:
        QSplitterHandle::keyPressEvent(e);
        return;
    }
    // Respects minimum sizes and collapsing, so Home and End may pass the raw ends.
    moveSplitter(closestLegalPosition(to));
    e->accept();
}

void KeyboardSplitterHandle::paintEvent(QPaintEvent* e)
{
    QSplitterHandle::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(this);
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    opt.rect = rect().adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    QColor mark = palette().color(QPalette::Highlight);
    // Translucent, so the grip drawn by the base class shows through.
    mark.setAlpha(96);
    p.fillRect(rect(), mark);
}

void KeyboardSplitterHandle::focusInEvent(QFocusEvent* e)
{
    QSplitterHandle::focusInEvent(e);
    update();
}

void KeyboardSplitterHandle::focusOutEvent(QFocusEvent* e)
{
    QSplitterHandle::focusOutEvent(e);
    update();
}

QSplitterHandle* KeyboardSplitter::createHandle()
{
    return new KeyboardSplitterHandle(orientation(), this);
}
