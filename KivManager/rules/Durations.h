#pragma once

#include <QDateTime>
#include <QString>

// Time stamps and durations on screen.

// "mm/dd/yyyy hh:mm:ss" (month first, 24-hour clock) with the locale's date
// and time separators; a time never set is written as the zero date,
// "12/30/1899 00:00:00".
QString FormatTimeStamp(const QDateTime& value);

// A duration in seconds as "hh:mm:ss.ssss", or compact ("h:mm:ss.s###",
// "m:ss.s###", "s.s###"); negative gives "Infinite". The seconds are rounded
// to 0.1 ms before they are split, and hours are not limited to 16 bits.
// The decimal sign is the locale's (DecimalSeparator()).
QString FormatDuration(double seconds, bool compact);

// Reads a duration: a plain number of seconds in the locale's reading, or
// up to four fields "d:h:m:s" (more to the left are ignored) whose decimal
// sign is "." or the locale's. Blanks are ignored. -1 for an empty text, -2
// for a text that is no duration (an empty field, a stray character, a
// negative number).
double ParseDuration(const QString& text);
