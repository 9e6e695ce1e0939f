#pragma once

#include "SetupMap.h"

#include <QList>
#include <QString>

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
