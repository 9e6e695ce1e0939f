#pragma once

#include <QStringList>

class QWidget;

// Checks a window as a user would meet it: every visible, enabled control
// (button, check box, list, text field, spin box, tab strip, grid, tree,
// text box) lies inside the window, is the widget found at its own centre
// (nothing covers it), and takes the focus with Tab (it is in the window's
// focus chain with a Tab focus policy), and Tab goes through the controls
// of a group in reading order (never back up, except to a column further
// right). Parts of a control (a combo box's
// line edit, a tab strip's scroll buttons, a grid's scroll bars) count as
// their control; a tool bar's buttons, which repeat menu commands, need not
// take the focus. Returns one line per problem; empty when all is well.
namespace Reachability {

QStringList problems(QWidget* window);

// The controls the check looks at, in the window's focus chain order first
// and then in creation order.
QList<QWidget*> controls(QWidget* window);

} // namespace Reachability
