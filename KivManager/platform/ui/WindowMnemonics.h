#pragma once

#include <QList>
#include <QString>

class QAction;
class QEvent;
class QKeyEvent;
class QWidget;

// The Alt+letter keys of a window's own controls (a label's marked letter
// takes the keyboard to the control beside it, a button's clicks it), kept
// to the window the user works in. The toolkit leaves such keys open to the
// whole main window, where a child window's letter may be one the menu bar
// or another control uses too, and a field with the keyboard may take the
// letter for a search; here the window in use decides.
namespace WindowMnemonics {

// The control Alt+letter of `e` reaches in `window`: the control beside a
// shown, enabled label marking that letter, or a shown, enabled button
// marking it; the first in the window's Tab order when several do. Null
// when none does or `e` is no Alt+letter.
QWidget* target(QWidget* window, const QKeyEvent* e);

// For a window's event(): on the key's shortcut check, when the window
// holds the keyboard and has a control for the letter, that control takes
// the keyboard (a field with its text selected; a button is clicked) and
// the key itself goes nowhere. True when taken. Letters in `reserved` (the
// marked letters of a menu bar's titles, say) are left to their owner.
bool take(QWidget* window, QEvent* e, const QString& reserved = QString());

// The marked letters of the shown items among `actions` (a menu bar's
// titles), lower case.
QString markedLetters(const QList<QAction*>& actions);

} // namespace WindowMnemonics
