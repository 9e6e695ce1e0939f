#include "WindowRegistry.h"

#include "frmMDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
// Kept for the whole run: a window destroyed while the program exits still
// takes itself off the list.
QList<QPointer<QWidget>>& registry()
{
    static auto* list = new QList<QPointer<QWidget>>;
    return *list;
}
} // namespace

namespace WindowRegistry {

void add(QWidget* window)
{
    if (!window)
        return;
    for (const auto& p : registry())
        if (p == window)
            return;
    registry().append(window);
}

void remove(QWidget* window)
{
    registry().removeIf([window](const QPointer<QWidget>& p) { return p.isNull() || p == window; });
}

QList<QWidget*> windows()
{
    QList<QWidget*> out;
    for (const auto& p : registry())
        if (p)
            out.append(p.data());
    return out;
}

QWidget* frameOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return sub;
    return window;
}

void activate(QWidget* window)
{
    if (!window)
        return;
    QWidget* frame = frameOf(window);
    if (frame->isMinimized())
        frame->showNormal();
    window->show();
    frame->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        frame->raise();
        frame->activateWindow();
    }
    takeKeyboard(window);
}

void focusInside(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    QWidget* now = QApplication::focusWidget();
    if (now && (now == window || window->isAncestorOf(now)))
        return;
    // The control it had the focus on last, or the one it starts on.
    auto usable = [window](QWidget* c) {
        return c && c->isVisible() && c->isEnabled() && window->isAncestorOf(c);
    };
    QWidget* f = window->focusWidget();
    if (!usable(f))
        f = qobject_cast<QWidget*>(window->property("kivStartControl").value<QObject*>());
    if (!usable(f))
        f = nullptr;
    for (QWidget* c = window->nextInFocusChain(); c && c != window && !f; c = c->nextInFocusChain())
        if (window->isAncestorOf(c) && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            f = c;
    if (f)
        f->setFocus(Qt::ActiveWindowFocusReason);
}

void setStartControl(QWidget* window, QWidget* control)
{
    if (window)
        window->setProperty("kivStartControl", QVariant::fromValue<QObject*>(control));
}

namespace {

// Whether a window is the one in front: the active child of its MDI area,
// or the active window of its own.
bool inFront(QWidget* window)
{
    if (!window || !window->isVisible())
        return false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frameOf(window)))
        return sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub && sub->isVisible() && !sub->isMinimized();
    return window->isActiveWindow();
}

// Puts the focus into a window once its top window is activated (the
// window system activates a new main window some time after it shows, and
// then gives the focus back to where it was in it).
class FocusOnActivation : public QObject {
public:
    FocusOnActivation(QWidget* top, QWidget* window) : QObject(top), mTop(top), mWindow(window)
    {
        top->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == mTop && e->type() == QEvent::WindowActivate) {
            QPointer<QWidget> w = mWindow;
            // After the activation's own hand-back of the focus.
            QTimer::singleShot(0, mTop, [w] {
                if (w && inFront(w))
                    focusInside(w);
            });
            mTop->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* mTop;
    QPointer<QWidget> mWindow;
};

} // namespace

namespace {
// The first time a window takes the keyboard it goes to its start control,
// wherever the toolkit put the focus when the window was activated.
void focusFirstTime(QWidget* window)
{
    auto* start = qobject_cast<QWidget*>(window->property("kivStartControl").value<QObject*>());
    if (!window->property("kivStarted").toBool() && start && start->isVisible() && start->isEnabled()
        && window->isAncestorOf(start)) {
        window->setProperty("kivStarted", true);
        start->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    focusInside(window);
}
} // namespace

void takeKeyboard(QWidget* window)
{
    if (!window)
        return;
    if (inFront(window))
        focusFirstTime(window);
    QPointer<QWidget> w = window;
    // Once what opened it has finished (a click's release, a menu closing).
    QTimer::singleShot(0, window, [w] {
        if (w && inFront(w))
            focusFirstTime(w);
    });
    QWidget* top = frameOf(window)->window();
    if (top && !top->isActiveWindow())
        new FocusOnActivation(top, window);
}

namespace {
frmMDI* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<frmMDI*>(w))
            return main;
    return nullptr;
}

// The available area of the screen a rectangle lies on most.
QRect screenArea(const QRect& r)
{
    QScreen* best = QGuiApplication::primaryScreen();
    int bestArea = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect i = s->availableGeometry().intersected(r);
        const int a = i.isValid() ? i.width() * i.height() : 0;
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

// A rectangle moved (and, when larger, shrunk) into a bounding rectangle.
QRect fitInto(QRect r, const QRect& bound, const QSize& minimum)
{
    r.setWidth(std::max(std::min(r.width(), bound.width()), minimum.width()));
    r.setHeight(std::max(std::min(r.height(), bound.height()), minimum.height()));
    r.moveLeft(std::max(bound.left(), std::min(r.left(), bound.right() + 1 - r.width())));
    r.moveTop(std::max(bound.top(), std::min(r.top(), bound.bottom() + 1 - r.height())));
    return r;
}

// Grows a main window that is neither maximised nor full screen by what a
// child needs beyond the area's viewport, within its screen.
void growFor(frmMDI* main, const QSize& need)
{
    if (main->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QSize view = main->mdiArea()->viewport()->size();
    const QSize more(std::max(0, need.width() - view.width()), std::max(0, need.height() - view.height()));
    if (more.width() == 0 && more.height() == 0)
        return;
    const QRect frame = main->frameGeometry();
    const QSize decoration = frame.size() - main->size();
    const QRect bound = screenArea(frame);
    const QRect want = fitInto(QRect(frame.topLeft(), frame.size() + more), bound, QSize());
    main->resize(want.size() - decoration);
    main->move(want.topLeft());
    if (main->layout())
        main->layout()->activate();
}

void keepSubInArea(QMdiSubWindow* sub)
{
    QMdiArea* area = sub->mdiArea();
    if (!area || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect view(QPoint(0, 0), area->viewport()->size());
    const QRect g = fitInto(sub->geometry(), view, sub->minimumSize());
    if (g != sub->geometry())
        sub->setGeometry(g);
}
} // namespace

namespace {
// Where a new child with no place of its own opens, for a frame of this
// size and this title bar height: the first spot (from the top, then from
// the left) beside or below the children in view that covers none of them;
// where the area has no such spot, the one that covers least of them,
// a child's title bar and the strip below it (its toolbar) counting most.
QPoint freeSpot(const QMdiArea* area, const QSize& frame, int titleHeight)
{
    QList<QRect> others;
    for (const QMdiSubWindow* o : area->subWindowList()) {
        if (!o->isVisible() || o->isMinimized())
            continue;
        if (o->isMaximized())
            return QPoint(0, 0);
        others << o->geometry();
    }
    const QRect view(QPoint(0, 0), area->viewport()->size());
    QList<int> xs = {0}, ys = {0};
    for (const QRect& o : others) {
        xs << o.right() + 1 << o.left();
        ys << o.bottom() + 1 << o.top();
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (int y : ys)
        for (int x : xs) {
            const QRect r(QPoint(x, y), frame);
            if (view.contains(r) && std::none_of(others.begin(), others.end(), [&](const QRect& o) { return o.intersects(r); }))
                return r.topLeft();
        }
    auto covered = [](const QRect& a, const QRect& b) {
        const QRect i = a.intersected(b);
        return i.isValid() ? qint64(i.width()) * i.height() : 0;
    };
    QPoint best(0, 0);
    qint64 bestCost = -1;
    for (int y : ys)
        for (int x : xs) {
            const QRect r = fitInto(QRect(QPoint(x, y), frame), view, QSize());
            qint64 cost = 0;
            for (const QRect& o : others)
                cost += covered(r, o) + 16 * covered(r, QRect(o.topLeft(), QSize(o.width(), 3 * titleHeight)));
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = r.topLeft();
            }
        }
    return best;
}

// showAsChild without the keyboard: the caller decides where it goes.
void place(QWidget* window)
{
    frmMDI* main = mainWindow();
    if (main && main->mdiArea()) {
        // A window moved before it shows (a stored placement) keeps its
        // place; any other opens where it covers the least of the others.
        const bool ownPlace = window->testAttribute(Qt::WA_Moved);
        QPoint pos = window->pos();
        const QSize size = window->size().expandedTo(window->minimumSizeHint());
        QMdiSubWindow* sub = main->mdiArea()->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose, window->testAttribute(Qt::WA_DeleteOnClose));
        // A window its owner deletes (the meter of a session) takes its
        // frame along.
        QObject::connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
        // The frame takes the window's own size plus its title bar and
        // borders, before it shows: a child that opens maximised (because
        // the active one is) restores to that size.
        const int fw = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
        QStyleOptionTitleBar title;
        title.initFrom(sub);
        title.titleBarFlags = Qt::Window | Qt::WindowTitleHint;
        const int th = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, sub);
        if (!ownPlace)
            pos = freeSpot(main->mdiArea(), size + QSize(2 * fw, th + fw), th);
        sub->setGeometry(QRect(pos, size + QSize(2 * fw, th + fw)));
        growFor(main, sub->size());
        keepSubInArea(sub);
        sub->show();
        if (sub->layout())
            sub->layout()->activate();
        if (!sub->isMaximized()) {
            const QSize decoration = sub->size() - window->size();
            if (window->size() != size)
                sub->resize(size + decoration);
            growFor(main, sub->size());
            keepSubInArea(sub);
        }
        return;
    }
    window->show();
    keepInside(window);
}
} // namespace

void showAsChild(QWidget* window)
{
    if (!window)
        return;
    if (qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        activate(window);
        return;
    }
    place(window);
    takeKeyboard(window);
}

void showBeside(QWidget* window)
{
    if (!window)
        return;
    frmMDI* main = mainWindow();
    QMdiSubWindow* active = main && main->mdiArea() ? main->mdiArea()->activeSubWindow() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->setAttribute(Qt::WA_ShowWithoutActivating);
        if (sub->isMinimized())
            sub->showNormal();
        window->show();
        sub->show();
    } else {
        place(window);
        if (auto* sub2 = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            sub2->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    if (active && main->mdiArea()->activeSubWindow() != active)
        main->mdiArea()->setActiveSubWindow(active);
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus(Qt::OtherFocusReason);
}

void keepInside(QWidget* window)
{
    if (!window)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frameOf(window))) {
        if (frmMDI* main = mainWindow(); main && sub->mdiArea() == main->mdiArea())
            growFor(main, sub->isMaximized() ? sub->minimumSize() : sub->size());
        keepSubInArea(sub);
        return;
    }
    if (!window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect frame = window->frameGeometry();
    const QRect fit = fitInto(frame, screenArea(frame), window->minimumSize() + (frame.size() - window->size()));
    if (fit != frame) {
        window->resize(fit.size() - (frame.size() - window->size()));
        window->move(fit.topLeft());
    }
}

void growToFit(QWidget* window)
{
    if (!window || !window->layout())
        return;
    QWidget* frame = frameOf(window);
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    if (frame->windowState() & Qt::WindowMaximized) {
        // Its area is the main window's: that one grows when it must.
        keepInside(window);
        return;
    }
    const QSize missing = window->layout()->totalMinimumSize() - window->size();
    if (missing.width() <= 0 && missing.height() <= 0)
        return;
    frame->resize(frame->size() + missing.expandedTo(QSize(0, 0)));
    keepInside(window);
}

namespace {

// Looks at a window after each layout request it handled.
class GrowWatcher : public QObject {
public:
    explicit GrowWatcher(QWidget* window) : QObject(window), mWindow(window) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == mWindow && e->type() == QEvent::LayoutRequest && !mQueued) {
            // After the window has laid itself out again.
            mQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    mQueued = false;
                    if (mWindow->isVisible())
                        growToFit(mWindow);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* mWindow;
    bool mQueued = false;
};

} // namespace

void growWithContents(QWidget* window)
{
    if (window)
        window->installEventFilter(new GrowWatcher(window));
}

bool acceptClose(QWidget* window, QCloseEvent* e, bool& unloading, const std::function<bool()>& cancelled,
                 const std::function<void()>& unload)
{
    if (unloading) {
        e->accept();
        return false;
    }
    if (cancelled()) {
        e->ignore();
        return false;
    }
    e->accept();
    unloading = true;
    unload();
    remove(window);
    return true;
}

} // namespace WindowRegistry
