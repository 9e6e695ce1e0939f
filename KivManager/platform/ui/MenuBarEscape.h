#pragma once

// Escape in a menu opened from a menu bar closes the menu and gives the
// keyboard back to the control it came from, as on every Linux desktop:
// the bar is not left holding the keyboard with no title lit. Escape in a
// submenu still goes back to its parent menu.
// Alt pressed with another key is that key's chord (a control's Alt+letter):
// letting go of Alt before the letter does not hand the keyboard to the bar,
// also when the control the letter reaches has the keyboard already.
namespace MenuBarEscape {

// For every menu bar of the program (once).
void installEverywhere();

} // namespace MenuBarEscape
