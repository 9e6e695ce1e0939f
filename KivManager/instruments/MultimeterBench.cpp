/*
 * Answers SCPI queries as a bench meter would, computing each reading at the moment it is asked
 * for from the simulated controller's output and the load fixture's relays. A message enters
 * through answer(), which holds the mutex for the whole message, splits it at semicolons and
 * passes the parts in order to answerOne(). Fetch and read queries go on to reading(), which
 * depends on the function chosen by an earlier CONF: command. The function key and the event
 * register persist between messages, so the order of commands matters.
 */
#include "MultimeterBench.h"

#include "DigitalIoBoard.h"
#include "DigitizerBench.h"
#include "SimProgramZero.h"

#include <QStringList>

MultimeterBench::MultimeterBench(SimController* controller, const SimulatedLoadFixture* load)
    : mController(controller), mLoad(load)
{
}

void MultimeterBench::setOverload(int bits)
{
    const std::lock_guard lock(mMutex);
    mOverload = bits;
}

// Takes the mutex itself, so code that already runs under answer() must read mFunction directly:
// std::mutex is not recursive and a second lock on the same thread would hang.
QString MultimeterBench::function() const
{
    const std::lock_guard lock(mMutex);
    return mFunction;
}

QString MultimeterBench::meterNumber(double value)
{
    const QString digits = QString::number(value, 'E', 8);
    return value < 0 ? digits : QLatin1Char('+') + digits;
}

double MultimeterBench::reading() const
{
    // When controllerOf is set its result is used as it is, with no fallback to the controller
    // given at construction.
    SimController* controller = controllerOf ? controllerOf() : mController;
    const SimProgramZero program(controller);
    // The validity test comes first, so the controller is dereferenced only when its program is
    // valid.
    const bool on = program.valid() && controller->outputState() == 1;
    // The fixture's relays, decoded as the digitizer and the controller's
    // load decode them.
    const BenchLoad relays = mLoad ? BenchLoad::of(*mLoad) : BenchLoad{};
    const bool isolation = relays.isolation;
    const bool dcOffset = relays.dcOffset;
    const int phase = relays.meterPhase;
    const double f = on ? program.number("FREQ") : 0.0;
    if (mFunction == QLatin1String("VOLT:DC"))
        return on && dcOffset ? settings.dcOffsetVolts : 0.0;
    if (mFunction == QLatin1String("FREQ"))
        return f;
    if (mFunction == QLatin1String("PER"))
        return f > 0 ? 1.0 / f : 0.0;
    // Below this point the output is on and the program is valid, so its fields can be read
    // without further checks.
    if (mFunction != QLatin1String("VOLT:AC") || !on)
        return 0.0;
    const int form = int(program.number("FORM"));
    if (form == 1 && phase > 1)
        return 0.0;
    if (form == 2 && phase > 2)
        return 0.0;
    double gain = 1;
    if (program.text("COUPL").trimmed().toUpper() == QLatin1String("XFMR")) {
        const double ratio = program.number("XFMRRATIO");
        gain = ratio > 0 ? ratio : 1;
    }
    // Form 2 takes VOLT1 for either phase and halves it below. With VOLT1 at 240 and a gain of 1,
    // phases 1 and 2 both read 120 V, or 120 x 0.0004 = 0.048 V with the isolation relay closed.
    const QByteArray key = "VOLT" + QByteArray::number(form == 2 ? 1 : phase);
    double volts = gain * program.number(key.constData());
    if (form == 2)
        volts /= 2;
    return isolation ? volts * settings.isolationVoltsPerVolt : volts;
}

std::optional<QString> MultimeterBench::answerOne(const QString& raw)
{
    // Case and one leading colon are dropped, so ":init" and "INIT" compare alike.
    QString command = raw.trimmed().toUpper();
    if (command.startsWith(QLatin1Char(':')))
        command.remove(0, 1);
    if (command == QLatin1String("*CLS")) {
        mQuestionable = 0;
        return std::nullopt;
    }
    if (command.startsWith(QLatin1String("CONF:"))) {
        mFunction = command.mid(5);
        return std::nullopt;
    }
    if (command == QLatin1String("*IDN?"))
        return idn;
    if (command == QLatin1String("*OPC?"))
        return QStringLiteral("1");
    if (command == QLatin1String("FETCH?") || command == QLatin1String("READ?")) {
        // The bits are merged in rather than assigned, so events of earlier readings stay until
        // the register is read or cleared. mOverload itself survives both, and the next reading
        // sets its bits again.
        mQuestionable |= mOverload;
        return meterNumber(reading());
    }
    if (command == QLatin1String("STAT:QUES:EVEN?")) {
        const int bits = mQuestionable;
        mQuestionable = 0;
        return QString::number(bits);
    }
    if (command == QLatin1String("CONF?")) {
        const QString& name = mFunction;
        if (mFunction == QLatin1String("CONT") || mFunction == QLatin1String("DIOD"))
            return QLatin1Char('"') + name + QLatin1Char('"');
        return QLatin1Char('"') + name + QLatin1Char(' ') + meterNumber(10) + QLatin1Char(',') + meterNumber(3e-6) +
               QLatin1Char('"');
    }
    if (command.endsWith(QLatin1String(":NPLC?")))
        return meterNumber(10);
    if (command.endsWith(QLatin1String(":APER?")))
        return meterNumber(0.1);
    if (command == QLatin1String("DET:BAND?"))
        return meterNumber(20);
    if (command == QLatin1String("ROUT:TERM?"))
        return QStringLiteral("FRON");
    return std::nullopt;
}

std::optional<QString> MultimeterBench::answer(const QString& message)
{
    // Held across all parts, so a setOverload() from another thread cannot fall between a reading
    // and an event query sent in the same message.
    const std::lock_guard lock(mMutex);
    QStringList replies;
    for (const QString& command : message.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const std::optional<QString> reply = answerOne(command))
            replies << *reply;
    if (replies.isEmpty())
        return std::nullopt;
    return replies.join(QLatin1Char(';'));
}
