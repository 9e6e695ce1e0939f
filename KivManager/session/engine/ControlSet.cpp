/*
 * Plans how a control set is applied, without sending anything itself. One pass over the items
 * drops settings that already hold, collects the writes and their queries, and tracks what the
 * output will be at that point. Commands that need the output off share a single ":OUTP,0" at the
 * front, and a wish for the output on is held back until the pass is over. With the output on, a
 * new span X in ":FREQ:SPAN,X;:OUTP,1" gives the writes ":OUTP,0;:FREQ:SPAN,X;:OUTP,1" and the
 * queries ":FREQ:SPAN?;:OUTP?".
 */
#include "ControlSet.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

namespace {

void append(QString& list, const QString& cmd)
{
    // An empty command is how an ":OUTP,0" item passes through here without being written a second
    // time.
    if (cmd.isEmpty())
        return;
    if (!list.isEmpty())
        list += QLatin1Char(';');
    list += cmd;
}

// A header is queried once, however often the set names it.
void appendQuery(QString& list, const QString& query)
{
    // Whole entries are compared, so a query that is only part of a longer one is still added.
    if (!list.split(QLatin1Char(';')).contains(query))
        append(list, query);
}

} // namespace

int ReplyInt(const QString& field)
{
    // A text that does not parse and a number that toInt32 turns down end in the same error.
    const auto v = KivText::parseInvariant(field.trimmed());
    const auto i = v ? KivText::toInt32(*v) : std::nullopt;
    if (!i)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"),
                       QStringLiteral("Unexpected reply \"%1\".").arg(field));
    return *i;
}

ControlPlan PlanControlSet(const QString& controlSet, const ControlSettings& now)
{
    ControlPlan plan;
    plan.locked = now.locked;
    if (controlSet.isEmpty())
        return plan;
    // 1 on, 0 off, -1 off for a change that wants it off, negative while a
    // change that needs the output off waits for it.
    int outState = now.outputOn ? 1 : 0;
    bool outputOnWanted = false;
    QString& writeList = plan.writeList;
    QString& queryList = plan.queryList;
    int pos = 1;
    for (;;) {
        // NextSemicolonField moves `pos` on; the first empty item ends the pass.
        const QString item = NextSemicolonField(controlSet, pos);
        if (item.isEmpty())
            break;
        int ip = 1;
        const QString header = NextCommaField(item, ip);
        const QString value = NextCommaField(item, ip);
        QString command = value.isEmpty() ? header : header + QLatin1Char(',') + value;
        if (header == QLatin1String(":OUTP")) {
            if (value == QLatin1String("0")) {
                if (outState == 0)
                    continue;
                outState = -1;
                // Cleared because the common step below puts ":OUTP,0" at the front of the list,
                // ahead of commands already collected.
                command.clear();
            } else {
                // Only noted here, so it makes no difference where in the set the item stands.
                outputOnWanted = true;
                continue;
            }
        } else if (header == QLatin1String(":FREQ:SPAN")) {
            if (value == now.frequencySpan)
                continue;
            appendQuery(queryList, header + QLatin1Char('?'));
            // Turns 1 into -1, which asks for the switch-off below; an output that is already off
            // stays 0 and gets no extra ":OUTP,0".
            outState = -outState;
        } else if (header == QLatin1String(":IMPED:STAT") || header == QLatin1String(":IMPED")) {
            // The switch is compared as a number, the impedance as text, so another spelling of
            // the same impedance counts as a change.
            const bool same = header == QLatin1String(":IMPED:STAT")
                                  ? int(KivText::leadingNumber(value.trimmed())) == (now.impedanceOn ? 1 : 0)
                                  : value == now.impedance;
            if (same)
                continue;
            appendQuery(queryList, header + QLatin1Char('?'));
            if (now.largeFamily)
                outState = -outState;
        } else if (header == QLatin1String("*GTL")) {
            plan.locked = true;
        } else if (header == QLatin1String("*LLO")) {
            plan.locked = false;
        } else if (header == QLatin1String(":SYST:BEEP")) {
        } else {
            appendQuery(queryList, header + QLatin1Char('?'));
        }
        append(writeList, command);
        if (outState == -1) {
            // Back to 0 at once, so later items find the output off and the prefix is added no
            // more than once.
            outState = 0;
            writeList = writeList.isEmpty() ? QStringLiteral(":OUTP,0") : QStringLiteral(":OUTP,0;") + writeList;
            appendQuery(queryList, QStringLiteral(":OUTP?"));
        }
    }
    // Needed both when the output was off to begin with and when a change above switched it off. A
    // set that does not ask for the output on leaves it off after such a change.
    if (outputOnWanted && outState == 0) {
        append(writeList, QStringLiteral(":OUTP,1"));
        appendQuery(queryList, QStringLiteral(":OUTP?"));
    }
    if (!writeList.isEmpty())
        appendQuery(queryList, QStringLiteral(":OUTP?"));
    return plan;
}
