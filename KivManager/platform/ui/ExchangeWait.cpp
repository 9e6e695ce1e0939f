/*
 * Turns a session's wait reports into a bar with a Cancel button and holds back user input in the
 * meantime. The first unfinished report starts the wait: it filters the events of the whole
 * application, makes room if the window asks for it and shows the bar. Each unfinished report then
 * updates the text and lets Qt process events, during which Escape or the button may set the
 * cancel flag. onWait turns that flag into an exception, but the bar and the filter stay until a
 * report marked finished arrives.
 */
#include "ExchangeWait.h"

#include "KivError.h"
#include "VisaErrors.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <algorithm>
#include <atomic>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

namespace {
// Shared by all waits and never reset, so a caller compares two readings instead of testing for
// zero.
std::atomic<quint64> gEscapesTaken{0};
}

quint64 ExchangeWait::escapesTaken()
{
    return gEscapesTaken.load();
}

ExchangeWait::ExchangeWait(QWidget* host) : QObject(host), mHost(host)
{
    mBar = new QFrame(host);
    mBar->setObjectName(QStringLiteral("exchangeWaitBar"));
    static_cast<QFrame*>(mBar)->setFrameShape(QFrame::StyledPanel);
    mBar->setAutoFillBackground(true);
    auto* l = new QHBoxLayout(mBar);
    l->setContentsMargins(4, 1, 4, 1);
    mText = new QLabel(mBar);
    // The text can quote a resource name or a command, whose characters must not be read as
    // markup.
    mText->setTextFormat(Qt::PlainText);
    mCancel = new QPushButton(QStringLiteral("Cancel"), mBar);
    mCancel->setToolTip(QStringLiteral("Stop waiting for the controller (Esc)"));
    l->addWidget(mText, 1);
    l->addWidget(mCancel);
    connect(mCancel, &QPushButton::clicked, this, &ExchangeWait::cancel);
    mBar->hide();
}

ExchangeWait::~ExchangeWait()
{
    if (mActive)
        QCoreApplication::instance()->removeEventFilter(this);
}

VisaWaitHook ExchangeWait::hook()
{
    // The session may keep the hook longer than this object lives; the guarded pointer then makes
    // each call do nothing.
    QPointer<ExchangeWait> self(this);
    return [self](const VisaWaitInfo& info) {
        if (self)
            self->onWait(info);
    };
}

// Without a wait object the session is stored as null, and the lease leaves the existing hook
// alone. mOwned remembers that an owner was given, because a guarded pointer whose object has died
// looks the same as one never set.
ExchangeWait::Lease::Lease(VisaSession* session, ExchangeWait* wait, QObject* sessionOwner)
    : mSession(wait ? session : nullptr), mOwner(sessionOwner), mOwned(sessionOwner != nullptr)
{
    if (!mSession)
        return;
    mPrevious = mSession->waitHook();
    mSession->setWaitHook(wait->hook());
}

ExchangeWait::Lease::~Lease()
{
    // Leases on the same session must end in reverse order. If the older one ended first, the
    // newer one would later put the older one's hook back.
    if (mSession && (!mOwned || mOwner))
        mSession->setWaitHook(std::move(mPrevious));
}

void ExchangeWait::begin()
{
    mActive = true;
    // A cancel left over from before this wait must not end it.
    mCancelled = false;
    QCoreApplication::instance()->installEventFilter(this);
    QWidget* shownOn = mHost && !mHost->isVisible() && mStandIn ? mStandIn.data() : mHost.data();
    if (shownOn && mBar->parentWidget() != shownOn)
        mBar->setParent(shownOn);
    if (shownOn && shownOn->property(kMakesRoomForBar).toBool() && shownOn->layout()) {
        QLayout* layout = shownOn->layout();
        QMargins m = layout->contentsMargins();
        mRoomLayout = layout;
        mRoomBottom = m.bottom();
        // Only the bottom margin grows: a margin of 9 and a bar 26 high give 35.
        m.setBottom(m.bottom() + mBar->sizeHint().height());
        layout->setContentsMargins(m);
        // The layout must be recalculated at once, because growForRoom reads a minimum height that
        // has to include the new margin.
        layout->activate();
        growForRoom(shownOn);
    }
    placeBar();
    // Changing a widget's parent hides it, so showing comes after any move; raising then puts the
    // bar above its siblings.
    mBar->show();
    mBar->raise();
}

void ExchangeWait::end()
{
    // A finished report may come with no wait begun, and then there is nothing to undo.
    if (!mActive)
        return;
    mActive = false;
    QCoreApplication::instance()->removeEventFilter(this);
    mBar->hide();
    if (mRoomLayout) {
        // The margins are read afresh and only the bottom one is put back, so changes made to the
        // others during the wait survive.
        QMargins m = mRoomLayout->contentsMargins();
        m.setBottom(mRoomBottom);
        mRoomLayout->setContentsMargins(m);
    }
    mRoomLayout = nullptr;
    // The window goes back to the height it had, unless the user sized it
    // in the meantime.
    if (mGrownFrame && mGrownFrame->height() == mGrownTo && !(mGrownFrame->windowState() & Qt::WindowMaximized))
        mGrownFrame->resize(mGrownFrame->width(), mGrownFrame->height() - mGrownBy);
    mGrownFrame = nullptr;
    mGrownBy = mGrownTo = 0;
    // Back on the host: the stand-in may go before the host does.
    if (mHost && mBar->parentWidget() != mHost)
        mBar->setParent(mHost);
}

void ExchangeWait::growForRoom(QWidget* shownOn)
{
    // The room comes from the window, not from its controls: a window at
    // its smallest height grows by what it now lacks (a child of the main
    // window does not grow by itself), so no frame is cut while the bar
    // shows. A maximised window has its room already.
    mGrownFrame = nullptr;
    mGrownBy = mGrownTo = 0;
    const int lack = shownOn->minimumSizeHint().height() - shownOn->height();
    if (lack <= 0)
        return;
    QWidget* frame = shownOn;
    // Stops at a real window or at a child window inside the main window's area, whichever comes
    // first.
    while (frame && !frame->isWindow() && frame->windowType() != Qt::SubWindow)
        frame = frame->parentWidget();
    if (!frame || (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const int before = frame->height();
    frame->resize(frame->width(), before + lack);
    // A maximum size can limit the resize, so the growth is measured, not assumed: from 320,
    // lacking 20, with a maximum of 330, mGrownBy is 10 and mGrownTo is 330.
    if (frame->height() > before) {
        mGrownFrame = frame;
        mGrownBy = frame->height() - before;
        mGrownTo = frame->height();
    }
}

void ExchangeWait::placeBar()
{
    QWidget* shownOn = mBar->parentWidget();
    if (!shownOn)
        return;
    const int h = mBar->sizeHint().height();
    // In a window shorter than the bar the top is held at 0, so the start of the bar stays in
    // view.
    mBar->setGeometry(0, std::max(0, shownOn->height() - h), shownOn->width(), h);
}

void ExchangeWait::onWait(const VisaWaitInfo& info)
{
    if (info.finished) {
        end();
        return;
    }
    if (!mActive)
        begin();
    const QString awaited = !info.activity.isEmpty() ? info.activity
                            : info.connecting ? QStringLiteral("Connecting to \"%1\"").arg(info.resource)
                            : info.awaited.isEmpty()
                                ? QStringLiteral("Waiting for the reply to the controller")
                                : QStringLiteral("Waiting for the reply to \"%1\"").arg(info.awaited);
    // Elapsed time is rounded down and the limit up: 2500 ms of 2500 ms reads "2 s of 3 s", while
    // a limit of 3000 ms stays 3.
    const QString text = QStringLiteral("%1: %2 s of %3 s")
                             .arg(awaited)
                             .arg(info.elapsedMs / 1000)
                             .arg((info.timeoutMs + 999) / 1000);
    if (text != mText->text())
        mText->setText(text);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (mCancelled) {
        // Cleared before the throw, so that one cancel raises one error.
        mCancelled = false;
        throw KivError(VisaErr::Cancelled, VisaErr::source(), VisaErr::cancelledText());
    }
}

void ExchangeWait::cancel()
{
    // Only a flag is set here, since this runs inside Qt's event handling, which exceptions must
    // not cross; onWait throws once processEvents has returned.
    mCancelled = true;
    ++gEscapesTaken;
}

bool isUserInputEvent(const QEvent* e)
{
    // Mouse movement is not listed, so hovering still works during a wait.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool ExchangeWait::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // A held Escape counts once, yet its repeats still set the flag below, so a wait that
        // begins while the key is down is cancelled too.
        if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
            cancel();
        mCancelled = true;
        return true;
    }
    // Only a close that comes from the window system is swallowed; one requested by the program's
    // own code goes through.
    if (e->type() == QEvent::Close)
        return e->spontaneous();  // the close box of any window
    if (!isUserInputEvent(e))
        return false;
    // The Cancel key is the one thing the user can press, and the keys that
    // take a click while the controller is busy (they queue it or say why
    // not). Anything else is not taken, with a beep.
    const bool click = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                       e->type() == QEvent::MouseButtonDblClick;
    // A click from the window system reaches the top-level window first;
    // judge it when it arrives at the widget under the mouse.
    if (click && watched->isWindowType())
        return false;
    if (click && watched == mCancel)
        return false;
    if (watched->property(kTakesClicksWhileWaiting).toBool()) {
        if (click || e->type() == QEvent::Shortcut)
            return false;
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
                return false;
        }
    }
    // The beep is tied to the first press, so releases and repeats of a held key are dropped
    // silently.
    if (e->type() == QEvent::MouseButtonPress ||
        (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
         static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier))
        QApplication::beep();
    return true;
}
