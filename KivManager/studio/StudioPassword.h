#pragma once

#include <QString>

// The password that unlocks the Studio's Immediate mode. The program keeps
// no password text: the setting "Immediate Password Hash" holds a salted
// hash (Argon2id, libsodium's string form), and a typed text is checked
// against it exactly as typed, case and blanks included.
namespace StudioPassword {

// The hash in use: the stored setting, else the program's default.
QString storedHash();
// Whether the typed text is the password.
bool matches(const QString& typed);
// A new salted hash of a password, for the setting.
QString hash(const QString& password);

} // namespace StudioPassword
