#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ProgZoLimits.h"

class Database;
class PageLink;

// The calibration tables of a settings database: the kFactors of the
// output forms and the output impedance calibration (ProgZo), their text
// renderings, the kFactors exchange with the controller, and the range of
// impedance that may be programmed.

// A table as the pages show it: field names and the rows' texts, in record
// order (Null as an empty text).
struct CalTable {
    QStringList fields;
    QList<QStringList> rows;
};
// Reads a whole table; raises the database's error when it cannot.
CalTable ReadCalTable(Database& db, const QString& table);

// The kFactors text: the field names, then one line per row, cells joined
// by Tab, every line ending with CR LF.
QString KFactorsText(const CalTable& t);

// True for a factor the shown form does not use (shown gray in a live
// window): on the small family every form column but the shown form's; on
// any other model row "I A" (6) for form 1 and row "I 1" (9) for forms 2
// and 3. row is the record index, col the field index (0 the names).
bool KFactorUnused(const QString& model, int form, int row, int col);

// What the kFactors exchange needs of the window.
struct KFactorsContext {
    QString model, mod;
    float firmwareRev = 0;
    int form = 3;  // the form the factors are shown for
};

// The factors of the shown form as ":CAL:KFACTORS" takes them, joined by ","
// (five values on an M7160 at form 1, twelve on the small family, nine
// otherwise with "I 1" in place of "I A" at form 1). A stored text that is
// no number raises KivError -123, but for the places the small family's
// controller passes over at forms 1 and 2, which then carry 1.0000: no
// other text is ever sent.
QString KFactorsSendList(const CalTable& t, const KFactorsContext& c);

// Stores a ":CAL:KFACTORS?" reply into table kFactors by position, up to
// its first empty value (the rows after it keep their values).
void StoreKFactorsReply(Database& db, const QString& reply, const KFactorsContext& c);

// Stores one edited factor: the row of that name, the column of that name,
// the text read as a number in the user's locale (a "." taken as decimal
// sign too) and stored with ".". A text that is no number raises KivError
// -123 and stores nothing.
void SaveKFactor(Database& db, const QString& name, const QString& column, const QString& text);

// Sends the shown form's factors (send true) and reads them back into the
// cache. Before sending, the controller's output form is asked for
// (`queryForm`): when it cannot be told or differs from the form the
// factors are for, nothing is sent and KivError -123 says why. Without send
// on firmware that answers for all forms, `readAll` re-reads them all.
void UpdatekFactors(PageLink& link, Database& db, const KFactorsContext& c, bool send,
                    const std::function<int()>& queryForm, const std::function<void()>& readAll);

// The ProgZo renderings: the direct impedances of forms 1 to 3, and the
// transformer ratio pairs.
QString ProgZoDirectText(const QStringList& values);
QString ProgZoXfmrText(const QStringList& values);

// A number typed into a grid cell, read in the user's locale ("1,5" under
// a "," locale) and given back with "." as its decimal sign; no value for
// text that is no finite number.
std::optional<QString> CellNumberText(const QString& typed);

// The key a phase cell of the program (or segment) grid goes out with:
// `key` alone when the whole column is linked as one value (never for
// "PHAS"), key and phase when the cell is not linked, else every other
// linked phase with the value and the edited phase last
// ("PHAS1,90,PHAS3,90,PHAS2"). linked[r] tells whether phase row r (1 to 3)
// is linked.
QString PhaseCellKey(const QString& key, int row, const QString& value, bool columnLinked, const bool linked[4],
                     int lastRow);
