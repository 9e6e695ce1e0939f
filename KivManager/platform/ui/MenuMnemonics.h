#pragma once

class QMenu;
class QMenuBar;
class QString;

// Every menu item can be chosen with its underlined letter: an item that
// has no mnemonic of its own gets one as its menu opens, a letter no other
// item of that menu uses (the first letter of a word where it can, else any
// letter of the caption). Items that already carry one keep it. The menu
// bar's titles are given theirs the same way.
namespace MenuMnemonics {

// Gives every menu of the program its mnemonics as it opens (once).
void installEverywhere();
// Gives the items of one menu, or the titles of a menu bar, their mnemonics now.
void give(QMenu* menu);
void give(QMenuBar* bar);
// The caption with a mnemonic that none of `used` (lower-case letters) has;
// the caption unchanged when it has one already or no letter is free.
QString withMnemonic(const QString& caption, QString& used);

} // namespace MenuMnemonics
