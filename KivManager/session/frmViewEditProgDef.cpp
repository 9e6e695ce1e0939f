// The session window's one-exchange write of program fields, with the
// front-panel commands that go with it.
#include "frmViewEdit.h"

#include "ReplyParsing.h"

QString frmViewEdit::ProgDefField(int prog, const QString& fields, const QString& value, const QString& controlSet)
{
    QString message, queries;
    int pos = 1;
    int queried = 0;
    for (;;) {
        const QString item = NextSemicolonField(controlSet, pos);
        if (item.isEmpty())
            break;
        message += item + QLatin1Char(';');
        int ip = 1;
        queries += NextCommaField(item, ip) + QStringLiteral("?;");
        ++queried;
    }
    if (fields.contains(QLatin1Char(',')))
        message += QStringLiteral(":PROG:NAME %1;:PROG:DEF ").arg(prog) + fields + QLatin1Char(',') + value +
                   QStringLiteral(";:PROG:EXEC;");
    else
        message += QStringLiteral(":SOUR:") + fields + QLatin1Char(' ') + value + QLatin1Char(';');
    message += queries + QStringLiteral("*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
    BusyGuard busy(mBusy);
    link().Wr(message);
    const QString reply = link().Rd();
    // The queried states come first, then the status of the exchange, which
    // raises a controller error.
    if (queried > 0)
        ParseQueryResponse(queries.left(queries.size() - 1), reply);
    int rp = 1;
    for (int i = 0; i < queried; ++i)
        NextSemicolonField(reply, rp);
    StatusAndRampCheck(reply.mid(rp - 1));
    return message;
}
