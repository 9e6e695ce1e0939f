#pragma once

// The rules of the data-log set-up dialog, apart from its widgets: how its
// number boxes settle their text, the path a choice makes, and which file
// names it refuses.

#include <QString>

namespace DataLogSetup {

// The samples box as it settles when it loses the focus: its leading number,
// rounded (halves to even), at least 1 and at most 2147483647.
QString settleSamples(const QString& text);
// The interval box: its leading number with one or two decimals ("0.0#"),
// "." as decimal sign, without bounds.
QString settleInterval(const QString& text);
// Keys the number boxes take: digits, Backspace and ".".
bool numberBoxTakes(QChar ch);
// Excel works with at most 65532 samples: the warning of a comma-delimited
// log of more.
bool tooManyForSpreadsheet(const QString& samplesText, bool commaDelimited);
// The log's path: the folder, the name without its extension, and the
// extension of the chosen file type (".csv" or ".txt").
QString pathOf(const QString& folder, const QString& fileName, bool commaDelimited);
// The characters a file name may not hold.
QString forbiddenCharacters();
bool nameIsValid(const QString& fileName);

} // namespace DataLogSetup
