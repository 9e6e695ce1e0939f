/*
 * Turns the change of one program field into a single controller message and sends it.
 * BuildProgDefCommand checks the value, picks one of three forms from the controller's
 * capabilities and the program number, and only composes text. SendProgDefCommand then does the
 * traffic.
 */
#include "ProgDef.h"

#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PageLink.h"
#include "QueryReply.h"
#include "ReplyParsing.h"

bool IsCommandValue(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("XFMR"), Qt::CaseInsensitive) == 0)
        return true;
    const auto n = KivText::parseInvariant(v);
    // Text that parses to infinity or NaN is refused as well.
    return n && std::isfinite(*n);
}

ProgDefCommand BuildProgDefCommand(int prog, const QString& field, const QString& value, const QString& extra,
                                   const ProgDefTarget& target)
{
    if (!IsCommandValue(value))
        throw KivError(KivErr::BadData, QStringLiteral("ProgDefField"),
                       QStringLiteral("The value \"%1\" of %2 is not a number.").arg(value, field));
    ProgDefCommand c;
    const QString name = QStringLiteral(":PROG:NAME %1").arg(prog);
    const ControllerCapabilities caps = ControllerCapabilities::of(target.model, target.firmwareRev, {});
    // Tested before the program number, so program 0 can take this form too. For field VOLT and
    // value 60 it ends in SEG,1,VOLT,60, where the stored form ends in VOLT,60.
    if (caps.smallFamily && !caps.extendedQuery && target.hasSegments) {
        c.form = ProgDefForm::OldSegments;
        c.text = name + QStringLiteral(";:PROG:DEF SEG,1,") + field + QLatin1Char(',') + value;
        return c;
    }
    if (prog != 0) {
        c.form = ProgDefForm::Stored;
        c.text = name + QStringLiteral(";:PROG:DEF ") + field + QLatin1Char(',') + value;
        return c;
    }
    c.form = ProgDefForm::Manual;
    c.text = extra;
    if (field.contains(QLatin1Char(',')))
        AppendCommand(c.text, name + QStringLiteral(";:PROG:DEF ") + field + QLatin1Char(',') + value
                                  + QStringLiteral(";:PROG:EXEC"));
    else
        AppendCommand(c.text, QStringLiteral(":SOUR:") + field + QLatin1Char(' ') + value);
    // Each header of the extra set becomes a query: VOLT,120;FREQ,60 gives VOLT? and FREQ?. An
    // empty item or header ends the loop.
    int pos = 1;
    for (;;) {
        const QString item = NextSemicolonField(extra, pos);
        if (item.isEmpty())
            break;
        int ip = 1;
        const QString header = NextCommaField(item, ip);
        if (header.isEmpty())
            break;
        AppendCommand(c.queries, header + QLatin1Char('?'));
    }
    // The queries follow the writes so that they read the changed values; the status queries come
    // last because ProgDefField takes what follows the read-back as status.
    AppendCommand(c.text, c.queries);
    AppendCommand(c.text, QStringLiteral("*OPC;*STB?;:STAT:OPER:COND?;*OPC?"));
    return c;
}

QString SendProgDefCommand(PageLink& link, const ProgDefCommand& command)
{
    link.Wr(command.text);
    // The other two forms contain no query, so there is no reply to wait for.
    if (command.form != ProgDefForm::Manual)
        return QString();
    return link.Rd();
}
