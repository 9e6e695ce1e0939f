#pragma once

#include "VisaSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QEvent;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// True for the events by which a user acts on a window: clicks, keys,
// wheel, touch, drops and context menus (not paint, timers or focus).
bool isUserInputEvent(const QEvent* e);

// What a window does while one of its controller exchanges waits for a
// reply or a connection: windows repaint and timers run, but the user's
// clicks and keys reach no window of the program (they would start
// commands out of order), except the Cancel key shown in the window's
// status area and Escape, which end the wait at once with the "cancelled"
// error. The bar with the Cancel key says what is awaited and for how long.
class ExchangeWait : public QObject {
    Q_OBJECT
public:
    // A widget with this property set true still gets mouse clicks, the
    // keys that press it (Space, Return, Enter) and its access key while a
    // wait runs: it queues them or refuses them itself, never silently.
    static constexpr const char* kTakesClicksWhileWaiting = "takesClicksWhileWaiting";
    // A window that shows the bar with this property set true makes room
    // for it below its controls for the wait's length (a window whose last
    // controls sit at its bottom edge, such as a Connect button), instead
    // of having the bar laid over them.
    static constexpr const char* kMakesRoomForBar = "makesRoomForWaitBar";

    // The bar is laid over the bottom of host while a wait runs.
    explicit ExchangeWait(QWidget* host);
    ~ExchangeWait() override;

    // The hook to give the session's VisaSession.
    VisaWaitHook hook();

    // Puts a window's hook on a session for as long as it lives, and the
    // hook it replaced back after: a window that borrows another window's
    // link shows the waits of its own exchanges itself.
    // sessionOwner, when given, is the object whose end ends the session:
    // once it is gone nothing is put back.
    class Lease {
    public:
        Lease(VisaSession* session, ExchangeWait* wait, QObject* sessionOwner = nullptr);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        VisaSession* mSession;
        QPointer<QObject> mOwner;
        bool mOwned;
        VisaWaitHook mPrevious;
    };

    // While the host is hidden (a window that works for another one out of
    // sight), the bar shows on standIn instead. Chosen at each wait's start.
    void setStandIn(QWidget* standIn) { mStandIn = standIn; }

    // Ends the running wait (the Cancel key and Escape do this): one and
    // the same action, which a walk of many exchanges sees as its stop.
    void cancel();

    // How many times the user ended a wait so far (Escape or the Cancel
    // key), in the whole program: a wait keeps the keys from every window,
    // so whoever else wants to know (a long walk deciding whether to go
    // on) compares this count.
    static quint64 escapesTaken();
    bool waiting() const { return mActive; }

    // The bar's parts (tests look at them).
    QWidget* bar() const { return mBar; }
    QLabel* text() const { return mText; }
    QPushButton* cancelButton() const { return mCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void onWait(const VisaWaitInfo& info);
    void begin();
    void end();
    void placeBar();
    void growForRoom(QWidget* shownOn);

    QPointer<QWidget> mHost;
    QPointer<QWidget> mStandIn;
    // The layout that made room for the bar, and its bottom margin before.
    QPointer<QLayout> mRoomLayout;
    int mRoomBottom = 0;
    // The window frame that grew to hold the bar's room, by how much, and
    // the height it grew to (it shrinks back only if still that high).
    QPointer<QWidget> mGrownFrame;
    int mGrownBy = 0;
    int mGrownTo = 0;
    QWidget* mBar = nullptr;
    QLabel* mText = nullptr;
    QPushButton* mCancel = nullptr;
    bool mActive = false;
    bool mCancelled = false;
};
