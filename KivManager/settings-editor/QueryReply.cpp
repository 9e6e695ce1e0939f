/*
 * Pairs each query of a combined setup query with its value in the reply, then writes the values
 * with a known header into the Setup record. StoreSetupReplies takes the list that SplitQueryReply
 * builds; nothing is kept between calls.
 */
#include "QueryReply.h"

#include "Database.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <cmath>

QList<ReplyItem> SplitQueryReply(const QString& queries, const QString& replies, int& position)
{
    QList<ReplyItem> items;
    position = 1;
    int qp = 1;
    for (;;) {
        QString query = NextSemicolonField(queries, qp);
        query.remove(QLatin1Char('?'));
        // An empty query ends the loop before a value is taken, so the reply position stays just
        // after the last value.
        if (query.isEmpty())
            break;
        ReplyItem item;
        item.query = query;
        item.value = NextSemicolonField(replies, position);
        item.header = FindQueryHeader(query);
        items.append(item);
    }
    return items;
}

QString SpanBoxText(const QString& value)
{
    const auto v = KivText::parseInvariant(value);
    if (!v)
        return value;
    // Rounds down: "299.9" shows as 299.
    return QString::number(std::floor(*v), 'f', 0);
}

void StoreSetupReplies(Recordset& setup, const QList<ReplyItem>& items)
{
    bool any = false;
    // Looks for something to store first, so a reply without usable values opens no edit.
    for (const ReplyItem& i : items)
        any = any || (i.header && *i.header->field && !i.value.isEmpty() && setup.hasField(i.header->field));
    if (!any)
        return;
    setup.edit();
    try {
        for (const ReplyItem& i : items)
            if (i.header && *i.header->field && !i.value.isEmpty() && setup.hasField(i.header->field))
                setup.setValue(QLatin1String(i.header->field), i.value);
        setup.update();
    } catch (...) {
        if (setup.isEditing())
            setup.cancelUpdate();
        throw;
    }
}
