#pragma once

// A session window that borrows the console's controller (KIV Settings)
// shares its link with the run. While that link owes a reply (a query sent
// and not yet read, or a long reply read a piece at a time with events
// running between the pieces), a key or click in the window would send its
// own command and read the run's reply as its answer. Such input is held
// back, with a beep, as an exchange's wait holds back input; so are the
// main menus while the window is the active one (its menus are shown
// there). Once the reply is read the window takes input again.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

class ZadGuestInputHold : public QObject {
public:
    // Lives as long as guest (its parent). owed: whether the shared link
    // owes a reply at this moment.
    ZadGuestInputHold(QWidget* guest, std::function<bool()> owed);
    ~ZadGuestInputHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool aimsAtGuest(QObject* watched) const;

    QPointer<QWidget> mGuest;
    std::function<bool()> mOwed;
};
