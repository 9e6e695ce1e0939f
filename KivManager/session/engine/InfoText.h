#pragma once

#include "ControllerIdentity.h"

#include <QList>
#include <QString>
#include <functional>

class Database;

// A piece of the Info page's text; the block of setup values that could
// not be queried is red, everything else black.
struct InfoRun {
    QString text;
    bool red = false;
    bool operator==(const InfoRun&) const = default;
};
using InfoText = QList<InfoRun>;

// The plain text of the runs (lines end with CR LF, the last one without).
QString InfoPlainText(const InfoText& text);

// Looks up a controller option of the option file for an identity reply
// ("True"/"False"); ReadControllerOptions by default.
using ControllerOptionLookup = std::function<QString(int option, const QString& idn)>;

// Reads the one row of table Info into the identity and builds the Info
// page's text. Each field stands alone: a field that is missing, Null or
// unusable leaves its variable as it was, and a line written straight from
// such a field is left out. False (nothing changed, no text) when the table
// cannot be opened. Raises nothing.
bool ReadInfoTable(Database& db, ControllerIdentity& id, InfoText& text,
                   const ControllerOptionLookup& options = {});
