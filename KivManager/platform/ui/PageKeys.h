#pragma once

class QTabBar;
class QWidget;

// Ctrl+PageDown and Ctrl+PageUp turn the pages of a window's page strip (a
// tab bar of its own or a tab widget's) wherever the keyboard is in the
// part of the window the strip heads, from the last page round to the
// first, skipping pages that are off.
namespace PageKeys {

// Gives every window of the program these keys (once).
void installEverywhere();
// The page strip for a control with the keyboard, or none.
QTabBar* stripFor(QWidget* focus);
// Makes `strip` the page strip of all of `window`: the keys turn it also
// from a control outside the pages it heads (a list beside them), unless a
// nearer strip heads that control.
void setWindowStrip(QWidget* window, QTabBar* strip);
// Turns a strip's page one on (or back), round the ends; false when no
// other page is on.
bool turn(QTabBar* strip, bool forward);

} // namespace PageKeys
