#pragma once

#include <QString>

// The program-wide values: set once while the main window starts, read
// everywhere else.

// The locale's decimal sign as text ("." or ","). Until start-up sets it, it
// follows the current default locale; setting an empty text returns to that.
QString DecimalSeparator();
void SetDecimalSeparator(const QString& separator);

// The settings section of this copy: its program folder, "\" and the
// executable's name. Until start-up sets it, it is built from AppInfo.
// A "\" or "%" inside the folder's name is written as "%5C" / "%25", so the
// folder is always one level of the settings store and two copies never
// share a section.
QString SettingsSection();
void SetSettingsSection(const QString& section);
QString MakeSettingsSection(const QString& programFolder, const QString& exeName);

// Windows 2000 or later: always true on the platforms this program runs on,
// so the Studio command is always offered.
inline bool IsWin2000OrLater() { return true; }

// The switch of ZAD mode. It starts off and nothing in the program turns it
// on; tests of the ZAD parts of the main window switch it.
bool ZadMode();
void SetZadMode(bool on);

// The last command written to a controller, quoted by error texts
// ("Last command = ...").
QString LastWrittenCommand();
void SetLastWrittenCommand(const QString& command);
