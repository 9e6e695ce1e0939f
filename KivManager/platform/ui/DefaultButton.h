#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

// The default button of a part of a window that is no dialog (a connection
// page): Return or Enter pressed anywhere in `area` that no control takes
// for itself presses `button`, as in a dialog. With the focus on another
// button the key is left to that button; a hidden or disabled default
// button is not pressed.
class DefaultButton : public QObject {
public:
    // Installs the behaviour on `area` (owned by it).
    static DefaultButton* install(QWidget* area, QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    DefaultButton(QWidget* area, QAbstractButton* button);
    QPointer<QAbstractButton> mButton;
};
