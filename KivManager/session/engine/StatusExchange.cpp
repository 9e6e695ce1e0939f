/*
 * Sends status queries joined in one message and takes the reply apart field by field. The fields
 * carry no names, so readReply and rampCheck must read them in the order in which statusTail asks.
 * What is read goes into the public state and to the key callbacks, which may be unset.
 */
#include "StatusExchange.h"

#include "ControlSet.h"
#include "ReplyParsing.h"
#include "SessionLink.h"
#include "Timing.h"

namespace {

// Shows the output key pending for its length.
struct Pending {
    Pending(const std::function<void(bool)>& f, bool on) : show(on ? f : nullptr)
    {
        if (show)
            show(true);
    }
    // Runs also when the exchange throws, so the key does not stay pending after a failure.
    ~Pending()
    {
        if (show)
            show(false);
    }
    std::function<void(bool)> show;
};

} // namespace

QString StatusExchange::statusTail(bool extended)
{
    QString tail = QStringLiteral(":OUTP?;");
    if (extended)
        tail += QStringLiteral(":PROG:EXEC?;");
    return tail + QStringLiteral("*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
}

QString StatusExchange::updateMessage(bool extended)
{
    return QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193;") + statusTail(extended);
}

void StatusExchange::update(SessionLink& link, bool extended)
{
    link.Wr(updateMessage(extended));
    readReply(link, link.Rd(), extended, -1);
}

QString StatusExchange::execute(SessionLink& link, int program, bool outputOn, bool extended)
{
    // Program 3 with the output on starts the message ":PROG:NAME 3;:PROG:EXEC;:OUTP 1;:OUTP?;".
    QString msg = QStringLiteral(":PROG:NAME %1;:PROG:EXEC").arg(program);
    if (outputOn)
        msg += QStringLiteral(";:OUTP 1");
    msg += QLatin1Char(';') + statusTail(extended);
    QString reply;
    {
        // The inner scope ends the pending look before readReply shows the actual output state.
        Pending pending(showOutputPending, outputOn);
        link.Wr(msg);
        reply = link.Rd();
    }
    executeStartTime = TimerSeconds();
    readReply(link, reply, extended, program);
    link.Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
    return link.Rd();
}

void StatusExchange::readReply(SessionLink& link, const QString& reply, bool extended, int executed)
{
    int pos = 1;
    const bool on = ReplyInt(NextSemicolonField(reply, pos)) != 0;
    if (showOutput)
        showOutput(on);
    // The controller's own answer wins over the program just sent; a plain update without extended
    // queries keeps the number already held.
    if (extended)
        executingProgram = ReplyInt(NextSemicolonField(reply, pos));
    else if (executed >= 0)
        executingProgram = executed;
    // The position counts from 1 and mid from 0, hence the subtraction.
    rampCheck(link, reply.mid(pos - 1));
}

void StatusExchange::rampCheck(SessionLink& link, const QString& tail)
{
    int pos = 1;
    const int stb = ReplyInt(NextSemicolonField(tail, pos));
    link.InterpretSTB(stb, -11, QStringLiteral("Status and Ramp Check"));
    const int cond = ReplyInt(NextSemicolonField(tail, pos));
    const int opc = ReplyInt(NextSemicolonField(tail, pos));
    // With condition 1024, an operation flag of 0 means a soft start, while 1 means everything is
    // complete and the bit is ignored.
    softStart = opc != 1 && (cond & 1024) != 0;
    if (showTransient)
        showTransient(opc != 1, softStart);
}

bool StatusExchange::powerOnEvent(SessionLink& link)
{
    link.Wr(QStringLiteral("*ESE?"));
    // updateMessage sets this register to 193, so a controller that still holds it gives false,
    // and one answering 0 gives true.
    return ReplyInt(link.Rd()) <= 0;
}

bool StatusExchange::readOutput(SessionLink& link)
{
    link.Wr(QStringLiteral(":OUTP?"));
    return ReplyInt(link.Rd()) != 0;
}

QString StatusExchange::programPanelText(bool extended) const
{
    if (extended && executingProgram == 0)
        return QStringLiteral("MANUAL MODE");
    if (extended && executingProgram > 0)
        return QStringLiteral("PROGRAM %1").arg(executingProgram);
    // Reached in extended mode only for a negative program number.
    return extended ? QStringLiteral("NULL") : QString();
}
