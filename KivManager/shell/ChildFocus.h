#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Gives each child window of an MDI area the keyboard back on the control
// that had it when the child went behind another, however it comes to the
// front again (a key, the Window list, a click on its title bar). Left to
// itself the toolkit forgets that control when another child comes to the
// front, and on the way back hands the keyboard to the child's first
// control, as if by Tab. A child never worked in yet starts on its start
// control (WindowRegistry::setStartControl) when it has one.
class ChildFocus : public QObject {
public:
    explicit ChildFocus(QMdiArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Memory {
        // The control that had the keyboard, and the nearest enclosing
        // control that takes it (a grid for the cell editor in it).
        QPointer<QWidget> control, enclosing;
    };
    void focusChanged(QWidget* now);
    void activated(QMdiSubWindow* sub);
    void giveBack(QMdiSubWindow* sub, const Memory& memory);
    QMdiSubWindow* subOf(QWidget* w) const;

    QMdiArea* mArea;
    QWidget* mViewport;
    QHash<const QObject*, Memory> mLast;
};
