#include "FocusMarker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusFrame>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Item views and text panes: their focus is otherwise shown only by a
// current item or a cursor, which may be missing (an empty list, a
// read-only pane).
bool wantsFrame(const QWidget* w)
{
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

FocusMarker::FocusMarker() : QObject(qApp)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusMarker::focusChanged);
}

FocusMarker* FocusMarker::install()
{
    static QPointer<FocusMarker> marker;
    if (!marker)
        marker = new FocusMarker;
    return marker;
}

QWidget* FocusMarker::marked() const
{
    return mFrame ? mFrame->widget() : nullptr;
}

void FocusMarker::focusChanged(QWidget*, QWidget* now)
{
    QWidget* target = now && wantsFrame(now) ? now : nullptr;
    if (!target) {
        if (mFrame)
            mFrame->setWidget(nullptr);
        return;
    }
    if (!mFrame)
        mFrame = new QFocusFrame(target);
    mFrame->setWidget(target);
}
