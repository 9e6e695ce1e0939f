#pragma once

#include "SetupMap.h"
#include "SetupText.h"
#include "KivError.h"

#include <optional>

#include <QList>
#include <QString>

class PageLink;
class Recordset;

// The reply to a combined setup query ("H1?;H2?;..." answered "v1;v2;..."),
// taken apart item by item.
struct ReplyItem {
    const QueryHeader* header = nullptr;  // nullptr: a header that is not applied
    QString query;                        // the header, every "?" removed
    QString value;
};

// The items of a query list with their reply values, in query order; a
// header outside the header map is listed with a null header (its value is
// consumed). `position` receives the reply position after the last value
// consumed (1 for an empty query list), where any status values start.
QList<ReplyItem> SplitQueryReply(const QString& queries, const QString& replies, int& position);

// The text a list shows for a replied frequency span: its whole-number part.
QString SpanBoxText(const QString& value);

// Stores the replied values of the applied headers in the Setup record, in
// one edit. An empty value (a reply shorter than the query list) leaves its
// field as stored. Fields the table lacks are skipped. Database errors reach
// the caller; a failed edit is cancelled.
void StoreSetupReplies(Recordset& setup, const QList<ReplyItem>& items);

// Appends an item to a ";"-joined list; an empty item changes nothing.
void AppendCommand(QString& list, const QString& item);

// A combined reply applied to the settings controls: each item of an
// applied header shows in its control (a text field in its display format,
// a box state, a list index, the span's whole-number part); ":OUTP" only
// gives the output state. Applying stops at the first value that does not
// fit its control (no number, an index outside the list): `failure` then
// holds the error and `applied` the items shown before it.
struct AppliedReply {
    QList<ReplyItem> applied;       // table headers, in query order
    std::optional<bool> output;     // the last ":OUTP" value
    int position = 1;               // where the values after the list start
    std::optional<KivError> failure;
};
AppliedReply ApplyQueryReply(const QString& queries, const QString& replies, SetupControls& controls);

// Reads one reply; a non-empty one replaces `target`.
void ReadReplyString(PageLink& link, QString& target);

// Reads one "key,value,..." reply and returns it whole. When the key is in
// it with a value (whole key names first, then the first occurrence
// anywhere), that value replaces `value`; otherwise `value` stays as it was.
QString QueryField(PageLink& link, const QString& key, QString& value);
