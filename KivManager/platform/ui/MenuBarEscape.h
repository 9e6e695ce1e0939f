#pragma once

// Escape in a menu opened from a menu bar closes the menu and gives the
// keyboard back to the control it came from, as on every Linux desktop:
// the bar is not left holding the keyboard with no title lit. Escape in a
// submenu still goes back to its parent menu.
namespace MenuBarEscape {

// For every menu bar of the program (once).
void installEverywhere();

} // namespace MenuBarEscape
