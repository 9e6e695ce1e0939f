/*
 * Pairs the headers of a combined query with the values of its reply and puts those values to use.
 * SplitQueryReply does the pairing; ApplyQueryReply runs it and shows the values in the controls,
 * while StoreSetupReplies writes a list of such items to the Setup record. The applied list of the
 * one can be handed to the other, so that only values which fitted their controls are stored. The
 * last two functions read single replies from a page link and leave the caller's text alone when
 * nothing usable arrives.
 */
#include "QueryReply.h"

#include "Database.h"
#include "NumberText.h"
#include "PageLink.h"
#include "ReplyParsing.h"

#include <cmath>

// Both lists are walked in step: "A?;B?" answered "5;7;1" pairs A with 5 and B with 7, and
// position is left where the 1 starts.
QList<ReplyItem> SplitQueryReply(const QString& queries, const QString& replies, int& position)
{
    QList<ReplyItem> items;
    position = 1;
    int qp = 1;
    for (;;) {
        QString query = NextSemicolonField(queries, qp);
        query.remove(QLatin1Char('?'));
        // An empty query ends the loop before a reply value is taken, so position does not move
        // past the values that belong to the list. An empty item or a lone "?" in the middle ends
        // it as well.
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

// Rounds down, so "59.9" shows as "59"; text that is no number comes back unchanged.
QString SpanBoxText(const QString& value)
{
    const auto v = KivText::parseInvariant(value);
    if (!v)
        return value;
    return QString::number(std::floor(*v), 'f', 0);
}

void StoreSetupReplies(Recordset& setup, const QList<ReplyItem>& items)
{
    // Checked beforehand so that no edit is opened on the record when there is nothing to store.
    // The test must match the one in the storing loop.
    bool any = false;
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
        // The edit may already be over when update throws, so it is cancelled only if still open;
        // the error then goes on to the caller.
        if (setup.isEditing())
            setup.cancelUpdate();
        throw;
    }
}

void AppendCommand(QString& list, const QString& item)
{
    if (item.isEmpty())
        return;
    if (!list.isEmpty())
        list += QLatin1Char(';');
    list += item;
}

namespace {
// A reply value as a whole number: a number rounded half to even, or a
// type mismatch.
int replyInteger(const ReplyItem& i)
{
    // The range is tested before rounding, which keeps the conversion to int within bounds. Halves
    // go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const auto v = KivText::parseInvariant(i.value);
    if (!v || std::abs(*v) > 32767)
        throw KivError(13, QStringLiteral("ParseQueryResponse"),
                       QStringLiteral("Type mismatch: \"%1\" for %2").arg(i.value, i.query));
    return int(KivText::roundHalfEven(*v));
}

// The item must have a header. Each case checks the value before it writes, so a value that is
// refused leaves its control as it was.
void applyItem(const ReplyItem& i, SetupControls& c)
{
    const QueryHeader& h = *i.header;
    switch (h.show) {
    case ReplyShow::Text: {
        // Every text field holds a number: a reply that is none is garbled,
        // never a value to show or store.
        if (!KivText::parseInvariant(i.value))
            throw KivError(13, QStringLiteral("ParseQueryResponse"),
                           QStringLiteral("Type mismatch: \"%1\" for %2").arg(i.value, i.query));
        const SetupControl* sc = FindSetupControl(ControlKind::Num, h.index);
        c.num[size_t(h.index)].text = SetupDisplayText(i.value, sc ? sc->format : "");
        break;
    }
    case ReplyShow::State: {
        const int v = replyInteger(i);
        // The test sees the rounded number: 0.4 passes as 0, while 1.5 becomes 2 and is refused.
        if (v != 0 && v != 1)
            throw KivError(380, QStringLiteral("ParseQueryResponse"),
                           QStringLiteral("Invalid property value: \"%1\" for %2").arg(i.value, i.query));
        c.ckb[size_t(h.index)].value = v;
        break;
    }
    case ReplyShow::Index: {
        const int v = replyInteger(i);
        ListState& l = c.cbo[size_t(h.index)];
        if (v < 0 || v >= l.items.size())
            throw KivError(380, QStringLiteral("ParseQueryResponse"),
                           QStringLiteral("Invalid property value: \"%1\" for %2").arg(i.value, i.query));
        l.index = v;
        break;
    }
    case ReplyShow::SpanText: {
        if (!KivText::parseInvariant(i.value))
            throw KivError(13, QStringLiteral("ParseQueryResponse"),
                           QStringLiteral("Type mismatch: \"%1\" for %2").arg(i.value, i.query));
        // The list shows the span even where it is none of its items.
        const QString text = SpanBoxText(i.value);
        ListState& l = c.cbo[size_t(h.index)];
        // A span the list lacks is appended and stays there, so the same reply later finds it
        // instead of adding it twice.
        int k = l.items.indexOf(text);
        if (k < 0) {
            l.items << text;
            k = int(l.items.size()) - 1;
        }
        l.index = k;
        break;
    }
    // ApplyQueryReply handles the output state itself and does not pass it here.
    case ReplyShow::Output:
        break;
    }
}
} // namespace

AppliedReply ApplyQueryReply(const QString& queries, const QString& replies, SetupControls& controls)
{
    AppliedReply r;
    // The whole reply is split before anything is applied, so position is right even when a value
    // fails halfway.
    const QList<ReplyItem> items = SplitQueryReply(queries, replies, r.position);
    for (const ReplyItem& i : items) {
        if (!i.header)
            continue;
        // A reply shorter than the list leaves the rest as it was.
        if (i.value.isEmpty())
            continue;
        if (i.header->show == ReplyShow::Output) {
            const auto v = KivText::parseInvariant(i.value);
            if (!v) {
                r.failure = KivError(13, QStringLiteral("ParseQueryResponse"),
                                     QStringLiteral("Type mismatch: \"%1\" for %2").arg(i.value, i.query));
                break;
            }
            // Any number other than zero means on. The item is not added to applied, as no control
            // shows it.
            r.output = *v != 0;
            continue;
        }
        try {
            applyItem(i, controls);
        } catch (const KivError& e) {
            // Items applied before the failure stay in their controls; nothing is rolled back.
            r.failure = e;
            break;
        }
        r.applied << i;
    }
    return r;
}

void ReadReplyString(PageLink& link, QString& target)
{
    const QString reply = link.Rd();
    if (!reply.isEmpty())
        target = reply;
}

// A missing key and a key with an empty value are treated alike: value keeps its text, and the
// caller can tell more only from the returned reply.
QString QueryField(PageLink& link, const QString& key, QString& value)
{
    const QString reply = link.Rd();
    const QString v = PageListValue(reply, key);
    if (!v.isEmpty())
        value = v;
    return reply;
}
