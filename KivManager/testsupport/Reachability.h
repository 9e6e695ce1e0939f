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
// their control. A tool bar's button need not take the focus when its
// command has a shortcut or an item in a menu of the window's menu bar (the
// same action, an item of the words the button shows, or the item its
// action names in its property "menuItem"); a button no key reaches is a
// problem, and so is one hidden behind a narrow tool bar's arrow. Words
// show whole: a visible label, button, radio button, check box or group box
// that shows words is not smaller than they need (a push button: its text
// and icon within its frame; the others: their size hint, a word-wrapped
// label: its lines at its width, a group box: its least size), and no frame
// nor the window cuts it off (a scroll area's view may: its contents
// scroll). Values show whole: a list shows the item it shows now, a spin
// box its widest value, a field the widest value its validator or length
// limit lets it hold (a field without either, and a list the user types
// in, hold text that scrolls: they need a line's height only). A grid's
// column titles show whole in the widths the window gives its columns.
// Returns one
// line per problem; empty when all is well.
namespace Reachability {

QStringList problems(QWidget* window);

// The controls the check looks at, in the window's focus chain order first
// and then in creation order.
QList<QWidget*> controls(QWidget* window);

// Walks the Tab chain of `root` (a window, or one child of the main window)
// with Tab key presses, as a keyboard user goes round it: from the first
// control that takes Tab, every visible, enabled control under root that
// takes Tab is visited exactly once (of a group of exclusive radio buttons,
// one), Tab on a grid leaves the grid, and the walk comes back to where it
// started. Tool bar buttons that take Tab are stops of the round like any
// other control. Returns one line per problem; empty when all is well.
QStringList tabWalkProblems(QWidget* root);

} // namespace Reachability
