/*
 * Drives a bench multimeter over a VISA session: it connects, selects a function, reads back the
 * setup, takes measurements and builds the report texts. Connect(), setFunction() and
 * cmdMeasure_Click() each set the busy state, run their queries through wr() and rd(), and turn a
 * KivError into one report() to the owner. Those two go through exchange(), which also notices
 * when the session has closed and drops the connected state. Replies are stripped of control
 * characters and checked before they reach a displayed field. The busy flag keeps these actions
 * from starting inside one another while events are pumped.
 */
#include "MultimeterController.h"

#include "AppSettings.h"
#include "KivError.h"
#include "NumberText.h"
#include "VisaErrors.h"
#include "VisaSessionFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSection = QStringLiteral("Preferences");
// Form_Load() reads what SaveSettings() stored under these same keys, so renaming one loses the
// value already saved on a user's machine.
const QString kResourceKey = QStringLiteral("HP34401 Resource");
const QString kSerialKey = QStringLiteral("HP34401 Serial Number");
const QString kCalDueKey = QStringLiteral("HP34401 Cal Due");
const QString kSource = QStringLiteral("HP34401");
const QString kResultPattern = QStringLiteral("#,##0.0###########");

[[noreturn]] void badReply(const QString& what)
{
    throw KivError(KivErr::BadData, kSource, what);
}

// The reply without its control characters (line ends, NUL and the like).
QString printable(const QString& reply)
{
    QString out;
    out.reserve(reply.size());
    for (QChar c : reply)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    return out;
}

// The number a reply starts with. A reply that starts with no number
// (blanks aside), an empty one and one too long for a reading give none.
std::optional<double> leadingReading(const QString& text)
{
    if (text.size() > MultimeterController::kLongestReply)
        return std::nullopt;
    // Requires a digit, or a point followed by a digit, after the optional sign. "-.5" passes,
    // while "E+01" and a lone "." are refused here instead of being left to the number parser.
    static const QRegularExpression start(QStringLiteral("^\\s*[+-]?(\\d|\\.\\d)"));
    if (!start.match(text).hasMatch())
        return std::nullopt;
    const double value = KivText::leadingNumber(text);
    // An infinite or NaN result counts as no reading, so it never reaches the result field.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole reply as a number, in machine text.
std::optional<double> wholeNumber(const QString& reply)
{
    // Unlike leadingReading(), this is meant for replies that hold nothing but a number, such as
    // the aperture and the bandwidth.
    return KivText::parseInvariant(printable(reply).trimmed());
}

// A number for the screen: up to seven significant digits in the locale's
// decimal sign.
QString shown(double value)
{
    return KivText::generalText(value, 7, QLocale().decimalPoint().at(0));
}

} // namespace

const std::vector<MultimeterController::Function>& MultimeterController::functions()
{
    // setFunction() takes an index into this table, so the order of the rows is part of the
    // interface. An empty aperture query makes configure() skip that step and leave the aperture
    // blank.
    static const std::vector<Function> table = {
        {"DC Voltage", "VOLT:DC", "VOLT:DC:NPLC?"},
        {"AC Voltage", "VOLT:AC", ""},
        {"2-Wire Ohms", "RES", "RES:NPLC?"},
        {"4-Wire Ohms", "FRES", "FRES:NPLC?"},
        {"DC Current", "CURR:DC", "CURR:DC:NPLC?"},
        {"AC Current", "CURR:AC", ""},
        {"Frequency", "FREQ", "FREQ:APER?"},
        {"Period", "PER", "PER:APER?"},
        {"Continuity", "CONT", ""},
        {"Diode Check", "DIOD", ""},
        {"VDC:VDC Ratio", "VOLT:DC:RAT", "VOLT:DC:NPLC?"},
    };
    return table;
}

const std::vector<MultimeterController::OverloadBit>& MultimeterController::overloadBits()
{
    static const std::vector<OverloadBit> table = {
        {0, "Volts Overload"},
        {1, "Current Overload"},
        {9, "Ohms Overload"},
    };
    return table;
}

// Bits without a name of their own share one general mark. For example, 513 (bits 0 and 9) gives
// "Volts Overload" and "Ohms Overload", while 516 (bits 2 and 9) gives "Ohms Overload" and
// "Overload".
QStringList MultimeterController::overloadMarks(int eventRegister)
{
    QStringList marks;
    int named = 0;
    for (const OverloadBit& b : overloadBits()) {
        named |= 1 << b.bit;
        if (eventRegister & (1 << b.bit))
            marks << QString::fromLatin1(b.mark);
    }
    if (eventRegister & ~named)
        marks << QStringLiteral("Overload");
    return marks;
}

const QString& MultimeterController::fetchCommand()
{
    // The leading *CLS empties the event register before the measurement starts, so an event query
    // sent afterwards tells only of this reading. The colon after each semicolon restarts the
    // command path at the root, as SCPI requires when the next command belongs to another
    // subsystem.
    static const QString command = QStringLiteral("*CLS;:SAMP:COUN 1;:TRIG:DELAY 0;:INIT;:FETCH?");
    return command;
}

MultimeterController::MultimeterController(QObject* parent) : QObject(parent)
{
    mLookup = [](const QString& name) { return VisaSessionFactory::global().transportFor(name); };
    mClock = [] {
        // The timer is static and therefore shared by all controllers. That is harmless because
        // settle() uses only differences between two clock values.
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    // User input is held back while other events run, so windows repaint during an exchange but
    // clicks and keys wait.
    mPump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

MultimeterController::~MultimeterController()
{
    hpVISA.Close();
}

// ---------------------------------------------------------------- window life

void MultimeterController::Form_Load()
{
    // The current member value is passed as the default, so a setting that was never saved leaves
    // it unchanged.
    resource = GetSetting(kSection, kResourceKey, resource);
    serialNumber = GetSetting(kSection, kSerialKey, serialNumber);
    const QDate due = QDate::fromString(GetSetting(kSection, kCalDueKey).trimmed(), Qt::ISODate);
    // A missing or unreadable date keeps the due date the object already has.
    if (due.isValid())
        calDue = due;
    refresh();
}

void MultimeterController::SaveSettings() const
{
    SaveSetting(kSection, kResourceKey, resource);
    SaveSetting(kSection, kSerialKey, serialNumber);
    SaveSetting(kSection, kCalDueKey, calDue.toString(Qt::ISODate));
}

void MultimeterController::Unload()
{
    if (mConnected)
        Disconnect();
    SaveSettings();
}

// ---------------------------------------------------------------- exchanges

template <class Exchange>
auto MultimeterController::exchange(Exchange&& fn) -> decltype(fn())
{
    // A failed exchange does not always mean a lost link. Only when the session is no longer open
    // is the connection given up; a bad reply or a timeout that leaves it open keeps the meter
    // connected. The error is thrown on in both cases, so the calling action can report it.
    try {
        return mExchanges.run(fn);
    } catch (const KivError&) {
        if (!hpVISA.IsOpen())
            lost();
        throw;
    }
}

void MultimeterController::lost()
{
    hpVISA.Close();
    // During Connect() the flag is not yet set, so a failure there returns here and Connect()
    // announces the disconnected state itself. Afterwards the guard keeps a second failure from
    // announcing the loss again.
    if (!mConnected)
        return;
    mConnected = false;
    refresh();
    emit ConnectState(1);
}

void MultimeterController::wr(const QString& command)
{
    exchange([&] { hpVISA.Write(command); });
}

QString MultimeterController::rd()
{
    const QString reply = exchange([&] { return hpVISA.Read(); });
    // The rest of a reply cut at the buffer's size is dropped before the
    // next query goes out.
    if (hpVISA.VisaStatus() == VisaStatusCode::MoreData) {
        hpVISA.MarkOutOfStep();
        badReply(QStringLiteral("The meter's reply is too long (more than %1 characters).").arg(reply.size()));
    }
    return reply;
}

QString MultimeterController::query(const QString& command)
{
    wr(command);
    return rd();
}

// Waits while keeping the program responsive: each round calls the session's wait hook if there is
// one, otherwise the pump, then sleeps 5 ms so the loop does not take a whole processor core.
void MultimeterController::settle(double seconds)
{
    const VisaWaitHook hook = hpVISA.waitHook();
    VisaWaitInfo info;
    info.resource = hpVISA.RsrcName();
    // The hook gets the current status without its trailing dots, so "Measuring HP DC Voltage..."
    // becomes "Measuring HP DC Voltage".
    info.activity = mStatus.isEmpty() ? QStringLiteral("Settling") : mStatus.chopped(mStatus.endsWith(QLatin1String("...")) ? 3 : 0);
    info.timeoutMs = int(std::lround(seconds * 1000));
    const double start = mClock();
    // Must run on every way out, also when the hook or the pump throws, because the hook learns
    // only from the finished flag that this wait is over.
    const auto finish = [&] {
        if (hook) {
            info.finished = true;
            hook(info);
        }
    };
    try {
        for (double elapsed = 0; elapsed < seconds; elapsed = mClock() - start) {
            info.elapsedMs = int(elapsed * 1000);
            if (hook)
                hook(info);
            else if (mPump)
                mPump();
            QThread::msleep(5);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void MultimeterController::report(const QString& firstLine, const QString& reason)
{
    // Without a reason the first line stands alone, with no empty second line. The text is stored
    // before refresh() and the signal, so whoever reacts to either already finds it.
    mErrorText = reason.isEmpty() ? firstLine : firstLine + kCrLf + reason;
    refresh();
    emit Error(mErrorText);
}

void MultimeterController::setBusy(bool busy, const QString& status)
{
    mStatus = busy ? status : QString();
    // busyChanged is emitted only when the flag really changes, whereas a new status text is shown
    // each time. The flag is set before the pump runs, so an action triggered by a pumped event
    // finds the controller busy and returns.
    if (mBusy != busy) {
        mBusy = busy;
        emit busyChanged(busy);
    }
    refresh();
    if (mPump)
        mPump();
}

void MultimeterController::ClearError()
{
    mErrorText.clear();
    refresh();
}

// ---------------------------------------------------------------- connection

void MultimeterController::Connect()
{
    if (mConnected || mBusy)
        return;
    Action action(mExchanges);
    emit ConnectState(4);
    setBusy(true, QStringLiteral("Connecting to ") + resource + QStringLiteral("..."));
    try {
        // The resource name and its transport must be in place before Open(), which uses them to
        // reach the meter.
        hpVISA.setRsrcName(resource);
        hpVISA.setTransport(mLookup ? mLookup(resource) : nullptr);
        hpVISA.Open();
        const QString idn = printable(query(QStringLiteral("*CLS;*IDN?"))).trimmed();
        if (idn.isEmpty() || idn.size() > kLongestReply)
            badReply(QStringLiteral("The meter gave no identity."));
        mIdn = idn;
    } catch (const KivError& e) {
        // The session is closed and the busy state ended before the error goes out, so a receiver
        // of the signal can call Connect() again at once.
        hpVISA.Close();
        setBusy(false);
        emit ConnectState(1);
        report(QStringLiteral("Error connecting to the multimeter at ") + resource + QStringLiteral("."), e.description());
        return;
    } catch (const SkipRest&) {
    }
    // Reached after success and also after SkipRest, so the session is asked whether it is still
    // open instead of success being assumed.
    mConnected = hpVISA.IsOpen();
    if (!mConnected) {
        setBusy(false);
        emit ConnectState(1);
        return;
    }
    refresh();
    // From here on a failure no longer undoes the connection: the error is reported, the
    // unconfirmed fields stay blank and the meter remains usable as long as the session is open.
    try {
        configure();
        readSetup();
    } catch (const KivError& e) {
        report(QStringLiteral("HP34401 configuration failed."), e.description());
    } catch (const SkipRest&) {
    }
    setBusy(false);
    // configure() or readSetup() may have lost the link, in which case lost() has already
    // announced state 1. Sending state 3 as well would show a dead session as connected.
    if (mConnected)
        emit ConnectState(3);
}

void MultimeterController::Disconnect()
{
    if (mBusy)
        return;
    if (mConnected) {
        emit ConnectState(2);
        hpVISA.Close();
        mConnected = false;
        refresh();
    }
    // Emitted even when nothing was connected, so an owner that asked for a disconnect gets its
    // answer in either case.
    emit ConnectState(1);
}

// ---------------------------------------------------------------- function

QString MultimeterController::functionText() const
{
    return QString::fromLatin1(functions()[size_t(mFunction)].caption);
}

void MultimeterController::setFunction(int index)
{
    // This range check is what lets functionText() and configure() index the table without one of
    // their own.
    if (index < 0 || index >= int(functions().size()) || mBusy)
        return;
    mFunction = index;
    refresh();
    // Without a connection the choice is only remembered; Connect() sends it later through
    // configure().
    if (!mConnected)
        return;
    Action action(mExchanges);
    setBusy(true, QStringLiteral("Configure HP ") + functionText() + QStringLiteral("..."));
    try {
        configure();
    } catch (const KivError& e) {
        report(QStringLiteral("HP34401 configuration failed."), e.description());
    } catch (const SkipRest&) {
    }
    setBusy(false);
}

// Sends the function and shows the range, resolution and aperture the
// meter reports for it. Fields it did not confirm stay empty.
void MultimeterController::configure()
{
    const Function& f = functions()[size_t(mFunction)];
    // Cleared before anything is sent, so values of the previous function cannot stand beside the
    // new one if a query fails.
    mRange.clear();
    mResolution.clear();
    mAperture.clear();
    refresh();
    wr(QStringLiteral("*CLS;:CONF:") + QString::fromLatin1(f.key));
    // "VOLT +1.000000E+01,+3.000000E-06": the function, then range and
    // resolution when it has them.
    const QString conf = printable(query(QStringLiteral("CONF?"))).trimmed().remove(QLatin1Char('"'));
    // Continuity and diode check answer with a bare name. indexOf() then gives -1, and range and
    // resolution stay empty without an error.
    const qsizetype blank = conf.indexOf(QLatin1Char(' '));
    if (conf.isEmpty() || conf.size() > kLongestReply || !conf.at(0).isLetter())
        badReply(QStringLiteral("The meter's configuration makes no sense: \"%1\"").arg(conf.left(40)));
    if (blank > 0) {
        const QStringList values = conf.mid(blank + 1).split(QLatin1Char(','));
        const std::optional<double> range = KivText::parseInvariant(values.value(0).trimmed());
        const std::optional<double> resolution = KivText::parseInvariant(values.value(1).trimmed());
        // value(1) yields an empty string when there is no second part, so the size is tested too:
        // a missing resolution is accepted, an unreadable one is not.
        if (!range || (values.size() > 1 && !resolution))
            badReply(QStringLiteral("The meter's configuration makes no sense: \"%1\"").arg(conf.left(40)));
        mRange = shown(*range);
        if (resolution)
            mResolution = shown(*resolution);
    }
    refresh();
    const QString apertureQuery = QString::fromLatin1(f.apertureQuery);
    if (!apertureQuery.isEmpty()) {
        const std::optional<double> aperture = wholeNumber(query(apertureQuery));
        if (!aperture)
            badReply(QStringLiteral("The meter's aperture is no number."));
        // The unit follows from the query: NPLC answers in power line cycles, APER in seconds.
        mAperture = shown(*aperture) + (apertureQuery.contains(QLatin1String("NPLC")) ? QStringLiteral(" PLC")
                                                                                      : QStringLiteral(" s"));
    }
    refresh();
}

// The input bandwidth of the AC functions and the terminals in use.
void MultimeterController::readSetup()
{
    mBandwidth.clear();
    mTerminals.clear();
    // The bandwidth comes first, so if its reply is refused the terminals are not asked for and
    // both fields stay empty.
    const std::optional<double> band = wholeNumber(query(QStringLiteral("DET:BAND?")));
    if (!band)
        badReply(QStringLiteral("The meter's bandwidth is no number."));
    mBandwidth = shown(*band) + QStringLiteral(" Hz");
    refresh();
    const QString terminals = printable(query(QStringLiteral("ROUT:TERM?"))).trimmed().toUpper();
    if (terminals == QLatin1String("FRON"))
        mTerminals = QStringLiteral("Front");
    else if (terminals == QLatin1String("REAR"))
        mTerminals = QStringLiteral("Rear");
    else
        badReply(QStringLiteral("The meter names no terminals: \"%1\"").arg(terminals.left(40)));
    refresh();
}

// ---------------------------------------------------------------- measurement

void MultimeterController::cmdMeasure_Click()
{
    if (mBusy)
        return;
    const QString failed = QStringLiteral("HP34401 measurement failed.");
    if (!mConnected) {
        report(failed, QStringLiteral("The multimeter is not connected."));
        return;
    }
    Action action(mExchanges);
    const QString status = QStringLiteral("Measuring HP ") + functionText() + QStringLiteral("...");
    // Marks of the previous measurement go before the new one starts, so a failure on the way
    // cannot leave them beside it.
    mOverloads.clear();
    setBusy(true, status);
    emit StatusMessage(status);
    try {
        settle(1.0);
        // This first reading is taken and discarded; only the second one is checked and shown. A
        // communication error here still ends the measurement.
        query(fetchCommand());
        const QString reply = printable(query(fetchCommand()));
        const std::optional<double> value = leadingReading(reply);
        if (!value)
            badReply(reply.isEmpty() ? QStringLiteral("The meter's reading is empty.")
                     : reply.size() > kLongestReply
                         ? QStringLiteral("The meter's reading is too long (%1 characters).").arg(reply.size())
                         : QStringLiteral("The meter's reading is no number: \"%1\"").arg(reply.left(40)));
        // The grouped pattern with at least one decimal serves values up to 99999. Larger ones,
        // such as 100000, are written with up to 15 significant digits instead.
        if (*value > 99999)
            mResult = KivText::generalText(*value, 15, QLocale().decimalPoint().at(0));
        else
            mResult = KivText::formatLocale(*value, kResultPattern);
        // The reading is shown before the event register is asked for, so it stays visible even if
        // that query fails or reports an overload.
        refresh();
        const QString events = printable(query(QStringLiteral("STAT:QUES:EVEN?"))).trimmed();
        // One to five digits with an optional plus always fit an int, so toInt() cannot overflow.
        // The limit of 65535 then refuses what a 16-bit register cannot hold, such as 70000.
        static const QRegularExpression whole(QStringLiteral("^\\+?\\d{1,5}$"));
        if (!whole.match(events).hasMatch() || events.toInt() > 65535)
            badReply(QStringLiteral("The meter's event register makes no sense: \"%1\"").arg(events.left(40)));
        mOverloads = overloadMarks(events.toInt());
        // An overload is reported through the same error path as a failure, one mark to a line,
        // but the result is kept.
        if (!mOverloads.isEmpty())
            report(mOverloads.join(kCrLf), QString());
    } catch (const KivError& e) {
        report(failed, e.description());
    } catch (const SkipRest&) {
    }
    setBusy(false);
}

// ---------------------------------------------------------------- report texts

QString MultimeterController::GetConfigShort() const
{
    // The interface name comes from the session, so it is the one Connect() last set, even if the
    // resource member was changed since. The identity also remains after a disconnect.
    return QStringLiteral("IDN:") + mIdn + kCrLf + QStringLiteral("Interface: ") + hpVISA.RsrcName() +
           QStringLiteral("\tSN: ") + serialNumber + QStringLiteral("\tCalibration Due: ") +
           QLocale().toString(calDue, QLocale::ShortFormat) + kCrLf;
}

QString MultimeterController::GetConfigDetail() const
{
    // Fields the meter did not confirm appear as empty text after their labels.
    return QStringLiteral("Aperature: ") + mAperture + QStringLiteral("\tBandwidth: ") + mBandwidth +
           QStringLiteral("\tTerminals: ") + mTerminals + kCrLf;
}
