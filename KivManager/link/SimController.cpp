/*
 * Answers instrument messages as a controller would, with its settings held in the tables of a
 * simulation file. Text enters through send(), is split into commands by runMessage(), gets a
 * header number in dispatchCommand() and is carried out by the handler of that header's family.
 * Replies collect in one output queue until they are read, while errors and finished operations
 * show up as bits in the status registers. A store must be open before commands that touch a table
 * can work, and changes go to the file when the outermost message ends.
 */
#include "SimController.h"

#include "ControllerOptions.h"
#include "KivError.h"
#include "ProgZoCalibration.h"
#include "SimDbBackend.h"
#include "SimHeaders.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kNoError = QStringLiteral("0, \"No error\"");
// The most waveforms a controller model holds in one bank.
constexpr int kMaxWaveformsOfAModel = 99;
// The longest voltage ramp a controller runs, in seconds.
constexpr double kMaxRampSeconds = 300;
constexpr long kVisaMoreData = 0x3FFF0006L;

// Gives the Setup column behind a header number. The numbers are those returned by
// SimHeaders::findHeader(), so the two lists have to change together. Headers 26 and 45 share one
// column, and a number without a column gives a null string.
QString setupFieldOf(int header)
{
    switch (header) {
    case 24: return QStringLiteral("Key Lock State");
    case 26:
    case 45: return QStringLiteral("Xfmr Ratio");
    case 27: return QStringLiteral("Amplifiers");
    case 28: return QStringLiteral("Amps Volts Ratio");
    case 29: return QStringLiteral("CT Location");
    case 34: return QStringLiteral("Sense Path");
    case 37: return QStringLiteral("ProgZo State");
    case 42: return QStringLiteral("CSC");
    case 44: return QStringLiteral("Volt Ramp");
    case 49: return QStringLiteral("Output Range");
    case 50: return QStringLiteral("Freq Span");
    case 51: return QStringLiteral("Current Protect State");
    case 54: return QStringLiteral("Voltage Protect State");
    case 57: return QStringLiteral("Transient RMS State");
    case 58: return QStringLiteral("System State");
    case 59: return QStringLiteral("Initial Voltage");
    case 60: return QStringLiteral("Volt Lim Min");
    case 61: return QStringLiteral("Volt Lim Max");
    case 63: return QStringLiteral("Freq Lim Min");
    case 64: return QStringLiteral("Freq Lim Max");
    default: return QString();
    }
}

// A number is tried first, so "0" is false and any other number, such as "-1", is true. After that
// the words True and False count in any case; other text throws a type mismatch.
bool toBoolText(const QString& text)
{
    if (auto n = SimNum::parse(text))
        return *n != 0.0;
    if (text.trimmed().compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.trimmed().compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    throw SimFailure(QStringLiteral("Type mismatch"), SimFailure::TypeMismatch);
}

// The function-local static is built on first use, so it is ready whatever order the program's
// other statics are initialised in.
std::function<void()>& programBeep()
{
    static std::function<void()> f;
    return f;
}

} // namespace

// The constructor copies this function, so it reaches controllers made after the call and leaves
// existing ones as they are.
void SimController::setProgramBeep(std::function<void()> beep)
{
    programBeep() = std::move(beep);
}

SimController::SimController()
{
    beep = programBeep();
    reset();
}

// An exception leaving a destructor would end the program, so a failed save is logged here. A
// caller that needs to know about it has to call close() itself first.
SimController::~SimController()
{
    try {
        close();
    } catch (const std::exception& e) {
        qWarning("Simulator: closing the simulation file failed: %s", e.what());
    }
}

// Empties both queues and ends any pending operation. The open store and the output state are left
// alone, so this is no substitute for close().
void SimController::reset()
{
    mOutputQueue.clear();
    mErrorQueue = kNoError;
    mSTB = 0;
    mOperationDone = 1;
    mSelectionKind = 1;
    mOpcPending = false;
}

// The controller's own clock goes first. The global one is looked up on each call, so a clock set
// by a test later on still takes effect.
double SimController::timerSeconds() const
{
    return (mClock ? *mClock : SimClock::global()).timerSeconds();
}

// The result is nonzero exactly while unread reply text remains, which tells a caller of
// readChunk() whether to go on reading.
long SimController::visaStatus() const
{
    return mOutputQueue.isEmpty() ? 0 : kVisaMoreData;
}

// ---------------------------------------------------------------------------
// Opening and closing

void SimController::open(const QString& path)
{
    // The old store is closed before the new backend is made, so opening the same path again does
    // not have two stores on one file.
    close();
    open(std::make_unique<SimStore>(std::make_unique<SimDbBackend>(path)));
}

// Takes ownership of the store. Either openSteps() and the first flush both succeed, or the store
// is dropped and the controller is left closed. The flush saves the P0 row and any Setup fields
// that openSteps() added.
void SimController::open(std::unique_ptr<SimStore> store)
{
    close();
    mStore = std::move(store);
    try {
        openSteps();
        mStore->flush();
    } catch (const SimFailure& f) {
        // Simulator failures leave as KivError with their number and text kept; other exceptions
        // pass through unchanged, but in both cases the store goes first.
        mStore.reset();
        throw KivError(f.number(), QStringLiteral("OpenRsrc"), f.text());
    } catch (...) {
        mStore.reset();
        throw;
    }
}

// Reads the model's identity and limits, makes sure that program P0 exists and restores the Setup
// state. Problems in Info or Program end the opening, while those in Setup do not.
void SimController::openSteps()
{
    SimStore& s = *mStore;
    // A value the simulator cannot use names its table and field.
    auto at = [](QStringView table, QStringView field, const auto& read) -> decltype(auto) {
        // The decltype(auto) return type lets a reference come out as a reference, which the
        // SimTable& lookup of the Program table further down depends on.
        try {
            return read();
        } catch (const SimFailure& f) {
            throw SimFailure(QStringLiteral("The simulation file cannot be used: table \"%1\", field \"%2\": %3")
                                 .arg(table, field, f.text()),
                             f.number());
        }
    };
    auto info = [&](QStringView field) { return at(u"Info", field, [&] { return s.readFirst(u"Info", field); }); };
    // Identity and limits of the simulated model.
    mModel = info(u"Model");
    // Model and firmware are read ahead of the limits because the choice between stored and fixed
    // ranges below is made from these two.
    mFirmware = at(u"Info", u"Firmware Rev", [&] { return SimNum::toSingle(info(u"Firmware Rev")); });
    mSupportsExecPhase =
        at(u"Info", u"Supports Exec Phase", [&] { return toBoolText(info(u"Supports Exec Phase")); });
    // Later waveform numbers are limited by this value, so it is checked at opening: 0 and 99 are
    // accepted, -1 and 100 are not.
    mMaxWaveforms = at(u"Info", u"Max Waveforms", [&] {
        const std::int16_t n = SimNum::toInt16(info(u"Max Waveforms"));
        if (n < 0 || n > kMaxWaveformsOfAModel)
            throw SimFailure(QStringLiteral("%1 is not a number of waveforms (0 to %2).").arg(n).arg(kMaxWaveformsOfAModel),
                             SimFailure::Overflow);
        return n;
    });
    if (SimModelInfo::firmwareFeature438(mFirmware, mModel)) {
        // A range is stored as two numbers in one text: "45,500" gives a low of 45 and a high of
        // 500. Equal ends are allowed; a reversed or non-finite pair is refused, because the limit
        // commands clamp to these values.
        auto range = [&](QStringView field, float& low, float& high) {
            at(u"Info", field, [&] {
                const QString text = info(field);
                // nextCommaField() moves this position on, so the second call picks up after the
                // first comma. Positions start at 1.
                int p = 1;
                low = SimNum::toSingle(SimNum::nextCommaField(text, p));
                high = SimNum::toSingle(SimNum::nextCommaField(text, p));
                if (!std::isfinite(low) || !std::isfinite(high) || low > high)
                    throw SimFailure(QStringLiteral("\"%1\" is not a range.").arg(text.left(40)), SimFailure::Overflow);
                return 0;
            });
        };
        range(u"Freq Lim Range", mFreqRangeLow, mFreqRangeHigh);
        range(u"Volt Lim Range", mVoltRangeLow, mVoltRangeHigh);
    } else {
        // Without the firmware feature the file's range fields are not read and the limits are
        // fixed by family.
        if (SimModelInfo::isFamilySmall(mModel)) {
            mFreqRangeLow = 15;
            mFreqRangeHigh = 1200;
        } else {
            mFreqRangeLow = 20;
            mFreqRangeHigh = 5000;
        }
        mVoltRangeLow = 0;
        mVoltRangeHigh = 600;
    }

    // The manual program P0 must exist: copy the lowest program into it.
    SimTable& prog = at(u"Program", u"Program", [&]() -> SimTable& { return s.requireTable(u"Program"); });
    const int numField = at(u"Program", u"Program", [&] { return prog.requireField(u"Program"); });
    // Finds the row with the smallest program number; -1 means none so far. Rows without a number
    // are passed over, and among equal numbers the first row wins. With programs 3, 1 and 2, the
    // row of program 1 is the one copied.
    int lowest = -1;
    double lowestNumber = 0;
    for (int r = 0; r < prog.rowCount(); ++r) {
        auto n = prog.number(r, numField);
        if (!n)
            continue;
        if (lowest < 0 || *n < lowestNumber) {
            lowest = r;
            lowestNumber = *n;
        }
    }
    if (lowest < 0)
        throw SimFailure(QStringLiteral("The simulation file cannot be used: table \"Program\" holds no program."),
                         SimFailure::NoCurrentRecord);
    if (lowestNumber != 0) {
        // The copy takes all columns of the lowest program except the number, which becomes 0, so
        // P0 starts with usable values in every field that program has filled.
        const int r = prog.addRow();
        for (int f = 0; f < prog.fieldCount(); ++f)
            prog.setValue(r, f, f == numField ? QVariant(0) : prog.value(lowest, f));
    }

    // Setup: output state, running program and system state; missing fields
    // are added. Failures here are passed over.
    SimTable* setup = s.table(u"Setup");
    if (!setup)
        return;
    // Adds the column as text if it is absent; an existing column keeps its type and contents.
    auto ensureField = [&](const QString& name) {
        if (setup->fieldIndex(name) < 0)
            setup->addField({name, SimFieldType::Text});
    };
    // Writes to the first row if there is one. A failure is swallowed so that a Setup table that
    // takes no writes does not prevent opening.
    auto trySet = [&](const QString& name, const QString& value) {
        try {
            if (setup->rowCount() > 0)
                setup->setText(0, name, value);
        } catch (const SimFailure&) {
        }
    };
    bool outputRead = true;
    try {
        mOutputState = SimNum::toInt16(setup->text(0, u"Output State"));
    } catch (const SimFailure&) {
        outputRead = false;
    }
    // When the output state cannot be read, the running program is set to 0 along with it, so the
    // two start out as a matching pair.
    if (!outputRead) {
        ensureField(QStringLiteral("Output State"));
        ensureField(QStringLiteral("Executing Program"));
        trySet(QStringLiteral("Output State"), QStringLiteral("0"));
        trySet(QStringLiteral("Executing Program"), QStringLiteral("0"));
    }
    // The values are read again after the repair, so that the members hold what the table now
    // holds. A member whose field still cannot be read keeps its earlier value.
    bool allRead = true;
    try {
        mOutputState = SimNum::toInt16(setup->text(0, u"Output State"));
    } catch (const SimFailure&) {
        allRead = false;
    }
    try {
        mExecutingProgram = SimNum::toInt16(setup->text(0, u"Executing Program"));
    } catch (const SimFailure&) {
        allRead = false;
    }
    bool systemStateMissing = false;
    try {
        (void)setup->text(0, u"System State");
    } catch (const SimFailure&) {
        allRead = false;
        systemStateMissing = true;
    }
    // Only a missing or empty (Null) "System State" is set to 0; a stored
    // state is never overwritten because another field was unreadable.
    if (!allRead && systemStateMissing) {
        ensureField(QStringLiteral("System State"));
        trySet(QStringLiteral("System State"), QStringLiteral("0"));
    }
}

void SimController::close()
{
    if (mStore) {
        // Moving the store out first means the controller counts as closed even if the store's
        // close() throws.
        auto store = std::move(mStore);
        store->close();
    }
    // Half a message collected for the old file must not be joined to the first message for the
    // next one.
    mPendingCommand.clear();
}

// Saves on request and lets a failure reach the caller, unlike afterMessage(), which turns it into
// a queued error.
void SimController::flush()
{
    if (mStore)
        mStore->flush();
}

// Writes the changes made so far to the file, at the end of every message
// and before a status reply: what the simulator has acknowledged is in the
// file before the caller reads the reply, so a crash of the program loses no
// setting. A failure queues an execution error and keeps the changes
// pending for the next exchange.
void SimController::afterMessage()
{
    // A message that changed nothing costs no file access, so plain queries do not write.
    if (!mStore || !mStore->isDirty())
        return;
    // This runs from a destructor in runMessage(), so a failed flush is caught and reported
    // through the error queue instead of being thrown on.
    try {
        mStore->flush();
    } catch (const std::exception& e) {
        const auto* k = dynamic_cast<const KivError*>(&e);
        pushError(16, QStringLiteral("ERROR - SETTINGS NOT SAVED: ") +
                          (k ? k->description() : QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------------------
// Hand-off and replies

void SimController::send(const QString& text, bool endOfMessage)
{
    // Pieces are stored as they come until the end is marked: ":VO" followed by "lt 10" with the
    // end mark runs as ":VOLT 10".
    if (!endOfMessage) {
        mPendingCommand += text;
        return;
    }
    // Upper case is applied once to the whole message, and the handlers rely on it when they look
    // for words such as "ON", "MIN" or ":RES". The collected text is cleared before the run, so a
    // message that throws is not repeated by the next send().
    QString message = (mPendingCommand + text).toUpper();
    mPendingCommand.clear();
    runMessage(std::move(message));
}

void SimController::runMessage(QString message)
{
    // Counts runs within runs, so that saving waits for the outermost message to finish.
    ++mNesting;
    // The destructor does the counting down, which keeps the count right and still saves the
    // settings when a measurement throws out of the loop.
    struct Done {
        SimController* c;
        ~Done()
        {
            if (--c->mNesting == 0)
                c->afterMessage();
        }
    } done{this};
    // A short that has lasted long enough switches the output off before the first command of this
    // message is carried out, so the replies already show the shutdown.
    checkShort();
    do {
        if (message.startsWith(u":MEAS") || message.startsWith(u":FETC")) {
            // Failures here are not the command's own: they end the write.
            try {
                if (message.startsWith(u":MEAS"))
                    simulateMeasure(message);
                else
                    simulateFetch(message);
            } catch (const SimFailure& f) {
                throw KivError(f.number(), QStringLiteral("VISA Simulator"), f.text());
            }
        } else {
            QString command = SimHeaders::nextCommand(message);
            // The header search works on the form with a leading colon: "VOLT 10" becomes ":VOLT
            // 10", and common commands such as "*CLS" stay as they are.
            if (!command.startsWith(u'*') && !command.startsWith(u':'))
                command.prepend(u':');
            // The optional source prefix is cut off at the second colon: ":SOUR:VOLT 10" and
            // ":SOURCE:VOLT 10" both become ":VOLT 10".
            if (command.startsWith(u":SOUR")) {
                const qsizetype second = command.indexOf(u':', 1);
                if (second > 0)
                    command.remove(0, second);
            }
            dispatchCommand(std::move(command));
        }
    } while (!message.isEmpty());
}

// Takes the whole queue in one go, including several replies joined by ";", and clears status bit
// 16. Reading when no query has answered fails like a timeout on a real link.
QString SimController::readReply()
{
    if (mOutputQueue.isEmpty())
        throw KivError(KivErr::SimulatorTimeout, QStringLiteral("VISA Simulator"),
                       QStringLiteral("Timeout expired before operation completed."));
    QString reply;
    reply.swap(mOutputQueue);
    mSTB &= ~16;
    return reply;
}

// Takes at most `count` characters and leaves the rest. Ten queued characters read by fours come
// as 4, 4 and 2, and a further read times out. A negative count is treated as 0.
QString SimController::readChunk(int count)
{
    if (mOutputQueue.isEmpty())
        throw KivError(KivErr::SimulatorTimeout, QStringLiteral("VISA Simulator"),
                       QStringLiteral("Timeout expired before operation completed."));
    const int n = std::max(0, count);
    QString piece = mOutputQueue.left(n);
    mOutputQueue.remove(0, piece.size());
    return piece;
}

// ---------------------------------------------------------------------------
// State helpers

QString SimController::nextParam(const QString& command)
{
    // The parameter is everything after the first blank or comma, so a list such as "1,2,3" comes
    // back whole for the calibration handlers to split. A command without a separator gives a null
    // string. A lone ON or OFF is turned into 1 or 0.
    qsizetype i = 0;
    while (i < command.size() && command[i] != u' ' && command[i] != u',')
        ++i;
    if (i >= command.size())
        return QString();
    QString p = command.mid(i + 1);
    if (p == u"OFF")
        return QStringLiteral("0");
    if (p == u"ON")
        return QStringLiteral("1");
    return p;
}

// Replies are appended, not replaced, because one message may hold several queries;
// executeCommand() puts the ";" between them. Bit 16 marks that a reply is waiting.
void SimController::queueReply(const QString& text)
{
    mOutputQueue += text;
    mSTB |= 16;
}

// The bit is stored in the event register and also picks the error text. The four listed bits
// replace the queue, so the latest of these errors is the one reported; any other bit adds its
// text to what is there. Bit 4 of the status byte tells :SYST:ERR that an error is waiting.
void SimController::pushError(int bit, const QString& text)
{
    mESR |= bit;
    switch (bit) {
    case 4: mErrorQueue = QStringLiteral("-100, \"Query error\";") + text; break;
    case 8: mErrorQueue = QStringLiteral("-100, \"Device-specific error\";") + text; break;
    case 16: mErrorQueue = QStringLiteral("-100, \"Execution error\";") + text; break;
    case 32: mErrorQueue = QStringLiteral("-100, \"Command error\";") + text; break;
    default: mErrorQueue += text; break;
    }
    mSTB |= 4;
}

// No timer ends an operation: its end is noticed when *STB, *ESR or *OPC? asks. A delay of 5 s
// started at 1000 s is still pending at 1004.9 and done at 1005.
void SimController::updateOperationComplete()
{
    if (mOperationDelay <= 0 || mOperationDone == 1)
        return;
    const SimClock& clock = mClock ? *mClock : SimClock::global();
    if (clock.elapsedSeconds(mOperationStart) < mOperationDelay)
        return;
    mOperationDone = 1;
    // The completion bit is raised just for a caller who armed it with *OPC; otherwise the
    // operation ends without a trace in the event register.
    if (mOpcPending)
        mESR |= 1;
    mOpcPending = false;
}

// The check follows at once, so timing starts when the short is applied and not at the next
// message.
void SimController::setOutputShorted(bool shorted)
{
    mShorted = shorted;
    checkShort();
}

void SimController::checkShort()
{
    // A short counts only while the output is on. Removing it or switching off drops the time
    // gathered so far, so the next short begins from zero.
    if (!mShorted || mOutputState != 1) {
        mShortTimed = false;
        return;
    }
    const SimClock& clock = mClock ? *mClock : SimClock::global();
    if (!mShortTimed) {
        mShortTimed = true;
        mShortStart = clock.timerSeconds();
    }
    // A negative delay means the output is never shut down, and a delay of 0 shuts it down on the
    // first check that finds the short.
    if (mShutdownDelay < 0 || clock.elapsedSeconds(mShortStart) < mShutdownDelay)
        return;
    // The shutdown is recorded in the member, in the file and in status bit 1. That bit stays set
    // until an output command or *CLS clears it.
    mShortTimed = false;
    mOutputState = 0;
    if (mStore)
        writeDbValue(u"Setup", u"Output State", QStringLiteral("0"));
    mSTB |= 1;
}

// Begins a timed operation, which replaces one still running: the delay and the start are simply
// set anew. Bit 1024 of the operation events is raised for ramps that take time.
void SimController::startOperation(double seconds, bool ramp)
{
    mOperationDelay = seconds;
    if (seconds > 0) {
        if (ramp)
            mOperEvent |= 1024;
        // The start must come from the clock that updateOperationComplete() measures with, and
        // both use the controller's own clock if there is one.
        mOperationStart = timerSeconds();
        mOperationDone = 0;
    } else if (mOperationDone == 0) {
        // A change without a ramp takes effect at once and ends whatever was
        // still pending, so "*OPC?" does not hang on a finished ramp.
        mOperationDone = 1;
        if (mOpcPending)
            mESR |= 1;
        mOpcPending = false;
    }
}

// Reads from the table's first record, which suits one-row tables such as Info and Setup; programs
// are looked up by number instead.
QString SimController::readDbValue(QStringView table, QStringView field)
{
    if (!mStore)
        throw SimFailure(QStringLiteral("Object is closed."), 3420);
    return mStore->readFirst(table, field);
}

void SimController::writeDbValue(QStringView table, QStringView field, const QString& value)
{
    if (!mStore)
        throw SimFailure(QStringLiteral("Object is closed."), 3420);
    mStore->writeFirst(table, field, value);
}

// ---------------------------------------------------------------------------
// Dispatch and the executor frame

void SimController::dispatchCommand(QString command)
{
    // Everything from the question mark on is cut off and remembered in `query`, so ":VOLT2?" goes
    // on as ":VOLT2". Handlers that look for a digit or a word at the end of a query depend on
    // this.
    const qsizetype q = command.indexOf(u'?');
    const bool query = q >= 0;
    if (query)
        command.truncate(q);
    // ":PROG EXEC", the keyword given as the argument of ":PROG", executes
    // the selected program as ":PROG:EXEC" does.
    if (!query && command.trimmed().compare(QLatin1String(":PROG EXEC"), Qt::CaseInsensitive) == 0)
        command = QStringLiteral(":PROG:EXEC");
    // ":CAL:KFACTOR:VINT n" (small family) chooses the internal-sense factors
    // the next ":CAL:KFACTORS" sets; the simulated controller has one set.
    if (!query && command.startsWith(QLatin1String(":CAL:KFACTOR:VINT "), Qt::CaseInsensitive))
        return;
    // Header number 0 means that the text matches no known command, which is reported as a command
    // error.
    const int header = SimHeaders::findHeader(command);
    if (header == 0) {
        pushError(32, command);
        return;
    }
    executeCommand(header, command, query);
}

void SimController::executeCommand(int header, const QString& command, bool query)
{
    // Separates this reply from one still unread: two queries answering 1 and 60 are read as
    // "1;60".
    if (!mOutputQueue.isEmpty() && query)
        mOutputQueue += u';';
    try {
        using F = SimHeaders::Family;
        switch (SimHeaders::family(header)) {
        case F::CommonStatus: executeCommonStatus(header, command, query); break;
        case F::SystemIdentity: executeSystem(header, command, query); break;
        case F::SetupField: executeSetupField(header, command, query); break;
        case F::Calibration: executeCalibration(header, command, query); break;
        case F::Output: executeOutput(header, command, query); break;
        case F::Programs: executePrograms(header, command, query); break;
        case F::Waveforms: executeWaveforms(header, command, query); break;
        case F::None: pushError(32, command); break;
        }
    } catch (const std::exception&) {
        // A query that fails ends without a reply (the read then times out).
        // A setting that fails queues an execution error, so the status
        // query that follows it reports the failure.
        if (!query)
            pushError(16, command);
    }
}

// Handles the status registers and the operation-complete commands. Summary bits in the status
// byte are worked out when *STB asks for them, while reading an event register clears it together
// with its summary bit.
void SimController::executeCommonStatus(int header, const QString& command, bool query)
{
    switch (header) {
    case 1: // *CLS
        mOutputQueue.clear();
        mSTB = 0;
        mOpcPending = false;
        break;
    case 2: // *STB
        afterMessage();   // the status byte tells whether the settings so far are saved
        updateOperationComplete();
        // The summary bit is set when a raised event is also enabled: an execution error (16) with
        // an enable mask of 48 gives 16, so bit 32 goes on.
        if (mESR & mESE)
            mSTB |= 32;
        if (mOperEvent & mOperEnable)
            mSTB |= 128;
        queueReply(SimNum::intText(mSTB));
        break;
    case 4: // *ESE
        if (query)
            queueReply(SimNum::intText(mESE));
        else
            mESE = SimNum::toInt16(nextParam(command));
        break;
    case 5: // *ESR
        // An operation whose time has just run out must be noted first, or its completion bit
        // would be absent from this reply.
        updateOperationComplete();
        queueReply(SimNum::intText(mESR));
        mESR = 0;
        mSTB &= ~32;
        break;
    case 6:  // *RST
    case 91: // :PROG:EXEC:TRANS:RESET
        // Both commands end a pending operation without raising the completion bit, and a waiting
        // *OPC is dropped with it.
        mOperationDone = 1;
        mOpcPending = false;
        break;
    case 9: // *TST
        queueReply(QStringLiteral("0"));
        break;
    case 10: // *LLO
        mLocalLockout = true;
        break;
    case 11: // *GTL
        mLocalLockout = false;
        break;
    case 13: // *OPC
        if (query) {
            // The query answers at once with 0 or 1 and does not wait for the operation, so a
            // caller has to ask again until it reads 1.
            updateOperationComplete();
            queueReply(SimNum::intText(mOperationDone));
        } else {
            // An old completion bit is cleared when arming, so that a later one belongs to the
            // operation being waited for.
            mESR &= ~1;
            mOpcPending = true;
        }
        break;
    case 16: // :STAT:OPER:ENAB
        if (query)
            queueReply(SimNum::intText(mOperEnable));
        else
            mOperEnable = SimNum::toInt16(nextParam(command));
        break;
    case 15: // :STAT:OPER:COND
    case 17: // :STAT:OPER:EVEN
        queueReply(SimNum::intText(mOperEvent));
        mOperEvent = 0;
        mSTB &= ~128;
        break;
    default: // *SRE, *WAI, :STAT:QUES:*: accepted, no effect
        break;
    }
}

void SimController::executeSystem(int header, const QString& command, bool query)
{
    switch (header) {
    case 14: queueReply(readDbValue(u"Info", u"IDN")); break;
    case 23: queueReply(readDbValue(u"Info", u"SCPI Version")); break;
    case 25: queueReply(readDbValue(u"Info", u"Serial Number")); break;
    case 62: queueReply(readDbValue(u"Info", u"Volt Lim Range")); break;
    case 65: queueReply(readDbValue(u"Info", u"Freq Lim Range")); break;
    case 21:
        if (beep)
            beep();
        break;
    case 22: // :SYST:ERR
        // The status bit decides whether an error is pending, because the queue text itself may be
        // empty or hold the "no error" line from a reset.
        queueReply((mSTB & 4) ? mErrorQueue : kNoError);
        mErrorQueue.clear();
        // 195 is 128 + 64 + 2 + 1, so bits 4, 8, 16 and 32 go: the four error kinds that
        // pushError() names. The completion bit stays for *ESR to report.
        mESR &= 195;
        mSTB &= ~4;
        break;
    default:
        pushError(32, command);
        break;
    }
}

void SimController::executeSetupField(int header, const QString& command, bool query)
{
    simulateSetupField(setupFieldOf(header), query, command);
}

// Headers 31 and 32 deal with the factors of the form now set in P0, and header 33 with the
// factors of all forms in one list.
void SimController::executeCalibration(int header, const QString& command, bool query)
{
    switch (header) {
    case 36:
    case 40:
    case 41: simulateImpedance(command, query); break;
    case 38:
    case 39: simulateProgZoCal(query, command); break;
    case 33: simulateKFactors(true, query, command); break;
    case 31:
    case 32: simulateKFactors(false, query, command); break;
    default: pushError(32, command); break;
    }
}

// ---------------------------------------------------------------------------
// Output, protection and the manual program

void SimController::executeOutput(int header, const QString& command, bool query)
{
    // Headers with a case of their own are answered here and return. The rest fall through to the
    // fields of the manual program P0 below.
    switch (header) {
    case 75: // :OUTP
    case 76: // :OUTP:STAT
        if (query) {
            queueReply(SimNum::intText(mOutputState));
        } else {
            // The member and the file are set together, as queries use the member while the next
            // opening reads the file.
            mOutputState = SimNum::toInt16(nextParam(command));
            writeDbValue(u"Setup", u"Output State", SimNum::intText(mOutputState));
            // Switching the output, on or off, acknowledges a shutdown: the
            // operator's answer to the lamp is ":OUTP 0".
            mSTB &= ~1;
            // Switching on into an existing short starts its timing here, and switching off ends
            // it.
            checkShort();
        }
        return;
    case 52: queueReply(SimNum::intText(mCurrentTripped)); return;
    case 55: queueReply(SimNum::intText(mVoltageTripped)); return;
    case 53: mCurrentTripped = 0; return;
    case 56: mVoltageTripped = 0; return;
    case 35: queueReply(currentRange()); return;
    default: break;
    }

    // The manual program P0: :VOLT, :FREQ, :CURR:LIM, :CURR:PROT:LEV,
    // :CURR:PROT:TOUT, :PHAS, :WAVEFORM, :FORM, :COUPL.
    QString key = SimHeaders::header(header).mid(1).toString();
    if (query) {
        // A closing digit picks one phase: ":VOLT2?" reads the column "VOLT2".
        if (!command.isEmpty() && command.back().isDigit())
            key += command.back();
        queueReply(readProgramField(0, key));
        return;
    }
    // A setting needs a blank before its value. Without one it throws, and executeCommand() turns
    // that into an execution error.
    const qsizetype blank = command.indexOf(u' ');
    if (blank < 1)
        throw SimFailure(QStringLiteral("Invalid procedure call or argument"), 5);
    // The digit before the blank is a phase number: ":VOLT2 120" writes the column "VOLT2",
    // whereas ":VOLT 120" keeps the key "VOLT", which sets all three phases.
    if (command[blank - 1].isDigit())
        key += command[blank - 1];
    // Changing the manual program by hand also makes it the running one, in memory and in the
    // file.
    mExecutingProgram = 0;
    writeDbValue(u"Setup", u"Executing Program", QStringLiteral("0"));
    writeProgramField(0, key, nextParam(command));
    // The new value is in the table at once; just the completion is held back by the set ramp
    // time, and a ramp of 0 completes immediately.
    startOperation(SimNum::toSingle(readDbValue(u"Setup", u"Volt Ramp")), true);
}

// The range is ten times the stored ratio, divided among the phases for forms above 1. A ratio of
// 2.5 gives 25 in form 1 and 8.333 in form 3. On the small family, two amplifiers in form 1 halve
// it to 12.5.
QString SimController::currentRange()
{
    float x = SimNum::toSingle(readDbValue(u"Setup", u"Amps Volts Ratio")) * 10.0f;
    float d = 1;
    const int form = SimNum::toInt16(readProgramField(0, u"FORM"));
    if (SimModelInfo::isFamilySmall(mModel)) {
        if (SimNum::toDouble(readDbValue(u"Setup", u"Amplifiers")) == 2.0 && form == 1)
            d = 2;
        x = x / d;
    }
    if (form > 1)
        x = x / 3.0f;
    // Always "." as decimal sign, whatever the locale.
    return SimNum::fixed(x, 3);
}

// Returns the row holding this program number. A negative result means there is none, so callers
// have to check before using it.
int SimController::programRow(int program)
{
    if (!mStore)
        throw SimFailure(QStringLiteral("Object is closed."), 3420);
    SimTable& t = mStore->requireTable(u"Program");
    return t.findRow(t.requireField(u"Program"), program);
}

QString SimController::readProgramField(int program, QStringView field)
{
    SimTable& t = mStore->requireTable(u"Program");
    const int f = t.requireField(field);
    const int row = programRow(program);
    if (row < 0)
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    return t.text(row, f);
}

// Drops the fraction and brings the number into the model's range: with 99 waveforms, "0" gives 1,
// "3.7" gives 3 and "150" gives 99. The upper limit is applied last, so a model with no waveforms
// gets 0.
QString SimController::waveformNumberText(const QString& value) const
{
    double n = std::floor(SimNum::toDouble(value));
    if (n < 1)
        n = 1;
    if (n > mMaxWaveforms)
        n = mMaxWaveforms;
    return SimNum::intText(int(n));
}

void SimController::writeProgramField(int program, const QString& key, const QString& value)
{
    QString v = value;
    if (key.contains(u"VOLT") || key.contains(u"FREQ")) {
        v = SimNum::fixed(SimNum::toSingle(value), 6);
    } else if (key.contains(u"PHAS")) {
        double n = std::floor(SimNum::toDouble(value));
        // Angles are limited, not wrapped round: 400 becomes 359 and -10 becomes 0.
        n = std::clamp(n, 0.0, 359.0);
        v = SimNum::intText(int(n));
    } else if (key.contains(u"WAVEFORM")) {
        v = waveformNumberText(value);
    }
    SimTable& t = mStore->requireTable(u"Program");
    const int row = programRow(program);
    if (row < 0)
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    // Only the bare names spread to all three phases; "VOLT2" is a different key and goes to its
    // single column below. The three columns are looked up before the first write, so a missing
    // one leaves the record unchanged.
    if (key == u"VOLT" || key == u"WAVEFORM") {
        const int f1 = t.requireField(key + u'1');
        const int f2 = t.requireField(key + u'2');
        const int f3 = t.requireField(key + u'3');
        t.setValue(row, f1, v);
        t.setValue(row, f2, v);
        t.setValue(row, f3, v);
    } else {
        t.setValue(row, t.requireField(key), v);
    }
}

// ---------------------------------------------------------------------------
// Setup fields, impedance and calibration

void SimController::simulateSetupField(const QString& field, bool query, const QString& command)
{
    if (query) {
        queueReply(readDbValue(u"Setup", field));
        return;
    }
    QString value = nextParam(command);
    // Limits the value first to the model's range and then to the opposite limit, so the minimum
    // cannot pass the maximum. With a range starting at 20 and a stored maximum of 400, a minimum
    // of 10 becomes 20 and one of 500 becomes 400.
    auto clampLimits = [&](bool isMin, float rangeLimit, QStringView otherField) {
        if (isMin ? SimNum::toSingle(value) < rangeLimit : SimNum::toSingle(value) > rangeLimit)
            value = SimNum::singleText(rangeLimit);
        const QString other = readDbValue(u"Setup", otherField);
        if (isMin ? SimNum::toSingle(other) < SimNum::toSingle(value)
                  : SimNum::toSingle(other) > SimNum::toSingle(value))
            value = other;
    };
    if (field == u"Volt Ramp") {
        // A ramp is a time the controller can run: 0 to 300 seconds.
        const auto seconds = SimNum::parse(value);
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kMaxRampSeconds)
            throw SimFailure(QStringLiteral("Invalid procedure call or argument"), 5);
    } else if (field == u"Volt Lim Min") {
        clampLimits(true, mVoltRangeLow, u"Volt Lim Max");
    } else if (field == u"Volt Lim Max") {
        clampLimits(false, mVoltRangeHigh, u"Volt Lim Min");
    } else if (field == u"Freq Lim Min") {
        clampLimits(true, mFreqRangeLow, u"Freq Lim Max");
    } else if (field == u"Freq Lim Max") {
        clampLimits(false, mFreqRangeHigh, u"Freq Lim Min");
    } else if (field == u"CT Location" || field == u"Amps Volts Ratio" || field == u"CSC") {
        // These hardware settings take as long as a voltage ramp to complete, so *OPC? reads 0 in
        // the meantime if a ramp time is set.
        double delay = SimNum::toSingle(readDbValue(u"Setup", u"Volt Ramp"));
        if (field == u"CSC" && SimModelInfo::firmwareFeature438(mFirmware, mModel)) {
            mOperationDone = 1;
            delay = 0;
        }
        startOperation(delay, true);
    }
    writeDbValue(u"Setup", field, value);
}

ProgZoInputs SimController::storedProgZoInputs()
{
    // What the simulator itself holds: its hardware configuration (Setup),
    // its identity (Info) and its impedance calibration (ProgZo), whatever a
    // window shows.
    ProgZoInputs in;
    in.xfmrRatio = readDbValue(u"Setup", u"Xfmr Ratio");
    in.ampsVoltsRatio = readDbValue(u"Setup", u"Amps Volts Ratio");
    in.amplifiers = readDbValue(u"Setup", u"Amplifiers");
    // Anything other than 1 counts as location 0, so the calibration code sees just these two
    // values.
    in.ctLocation = SimNum::toInt16(readDbValue(u"Setup", u"CT Location")) == 1 ? 1 : 0;
    in.model = mModel;
    in.includesM5151 = ReadControllerOptions(ControllerOption::IncludesM5151, readDbValue(u"Info", u"IDN"))
                       == QLatin1String("True");
    SimTable& t = mStore->requireTable(u"ProgZo");
    // Values are matched by column position, so an empty cell must still add an empty string;
    // leaving it out would shift the later ones. Without a record the list stays empty.
    QStringList values;
    for (int f = 0; t.rowCount() > 0 && f < t.fieldCount(); ++f)
        values << (t.value(0, f).isValid() && !t.value(0, f).isNull() ? t.text(0, f) : QString());
    SetProgZoCalibration(in, values);
    return in;
}

double SimController::outputOhms()
{
    const double own = std::isfinite(mOwnOhms) ? std::max(0.0, mOwnOhms) : 0.0;
    try {
        if (SimNum::toDouble(readDbValue(u"Setup", u"ProgZo State")) != 1.0)
            return own;
        const double programmed = SimNum::toSingle(readDbValue(u"Setup", u"ProgZo Value"));
        // What the unit takes away of its own impedance: the calibration of
        // the form and coupling, worked out as the impedance's range has it.
        double calibration = 0;
        try {
            const ProgZoInputs in = storedProgZoInputs();
            // A stored form outside 1 to 3 is brought to the nearest one, so the calibration is
            // asked for a form that exists.
            const int form = std::clamp(int(SimNum::toInt16(readProgramField(0, u"FORM"))), 1, 3);
            const bool xfmr = readProgramField(0, u"COUPL").trimmed().toUpper() == QLatin1String("XFMR");
            calibration = ProgZoCalibrationOhms(in, form, xfmr ? QStringLiteral("XFMR") : QStringLiteral("DIRECT"));
        } catch (const std::exception&) {
            calibration = 0; // no calibration held: nothing corrected
        }
        if (!std::isfinite(calibration))
            calibration = 0;
        // Below the calibration the impedance is negative: the output's
        // volts rise with its load, as a programmed negative impedance asks
        // (loadedShare() keeps what the load sees finite).
        const double z = programmed + own - calibration;
        return std::isfinite(z) ? z : own;
    } catch (const std::exception&) {
        return own;
    }
}

// A result of 0 stands for a limit that is absent, unreadable or not positive, and failures do not
// reach the caller.
double SimController::currentLimit()
{
    try {
        const double amps = SimNum::toSingle(readProgramField(0, u"CURR:LIM"));
        return std::isfinite(amps) && amps > 0 ? amps : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Works out the programmable range from the stored settings. On failure it returns false and
// leaves `min` and `max` as they were, so the caller must look at the result first. A coupling
// other than XFMR is taken as DIRECT.
bool SimController::storedProgZoLimits(short form, const QString& coupling, float& min, float& max)
{
    try {
        const ProgZoInputs in = storedProgZoInputs();
        float lo = 0, hi = 0;
        CalcProgZoLimits(in, form, coupling == QLatin1String("XFMR") ? coupling : QStringLiteral("DIRECT"), lo, hi);
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
            return false;
        min = lo;
        max = hi;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SimController::simulateImpedance(const QString& command, bool query)
{
    const bool wantsMin = command.contains(u"MIN");
    const bool wantsMax = command.contains(u"MAX");
    float min = 0, max = 0;
    bool limited = true;
    // The limits are needed for a setting and for MIN or MAX queries. A plain query skips them, so
    // it answers even when the settings give no range.
    if (!query || wantsMin || wantsMax) {
        const short form = SimNum::toInt16(readProgramField(0, u"FORM"));
        const QString coupling = readProgramField(0, u"COUPL").trimmed().toUpper();
        limited = storedProgZoLimits(form, coupling, min, max);
        if (!limited)
            min = max = 0;
    }
    if (query) {
        if (wantsMin)
            queueReply(SimNum::singleText(min));
        else if (wantsMax)
            queueReply(SimNum::singleText(max));
        else
            queueReply(readDbValue(u"Setup", u"ProgZo Value"));
        return;
    }
    // Settings that give no range (a zero Amps Volts Ratio, no calibration)
    // let no impedance be programmed: the value stays as it was.
    if (!limited) {
        pushError(16, command);
        return;
    }
    QString value = nextParam(command);
    const float v = SimNum::toSingle(value);
    if (!std::isfinite(v)) {
        pushError(16, command);
        return;
    }
    // A value outside the range is stored as the nearest limit and is not refused: with limits of
    // 0 and 2, 3 is stored as 2. A value inside keeps the text that was sent.
    if (v < min)
        value = SimNum::singleText(min);
    else if (v > max)
        value = SimNum::singleText(max);
    writeDbValue(u"Setup", u"ProgZo Value", value);
}

void SimController::simulateProgZoCal(bool query, const QString& command)
{
    SimTable& t = mStore->requireTable(u"ProgZo");
    if (query) {
        QString reply;
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (f > 0)
                reply += u',';
            // An empty cell leaves its place between the commas, as in "1.5000,,0.0000", so the
            // reader can still go by position.
            const QVariant& v = t.value(0, f);
            if (v.isValid() && !v.isNull())
                reply += t.text(0, f);
        }
        queueReply(reply);
        return;
    }
    // All values are prepared before the first is written, so a list with an unreadable number
    // leaves the stored calibration whole.
    QStringList values;
    if (command.contains(u":RES")) {
        for (int f = 0; f < t.fieldCount(); ++f) {
            const QString& name = t.fields()[f].name;
            if (name.compare(u"Xfmr Ratio 1", Qt::CaseInsensitive) == 0)
                values << QStringLiteral("1.5000");
            else if (name.compare(u"Xfmr Ratio 2", Qt::CaseInsensitive) == 0)
                values << QStringLiteral("2.0000");
            else if (name.compare(u"Xfmr Ratio 3", Qt::CaseInsensitive) == 0)
                values << QStringLiteral("2.5000");
            else
                values << QStringLiteral("0.0000");
        }
    } else {
        const QString list = nextParam(command);
        int pos = 1;
        for (int f = 0; f < t.fieldCount(); ++f)
            values << SimNum::fixed(SimNum::toSingle(SimNum::nextCommaField(list, pos)), 4);
    }
    (void)t.value(0, 0); // the row must exist before anything is written
    for (int f = 0; f < t.fieldCount(); ++f)
        t.setValue(0, f, values[f]);
}

void SimController::simulateKFactors(bool allFactors, bool query, const QString& command)
{
    // The form of the manual program decides which factors the short commands mean, so changing
    // the form in P0 changes the column or entry they reach.
    const int form = SimNum::toInt16(readProgramField(0, u"FORM"));
    SimTable& t = mStore->requireTable(u"kFactors");
    const bool large = SimModelInfo::isFamilyLarge(mModel);
    auto textOrEmpty = [&](int row, int field) {
        const QVariant& v = t.value(row, field);
        return (v.isValid() && !v.isNull()) ? t.text(row, field) : QString();
    };
    const QString formColumn = QStringLiteral("Form %1").arg(form);

    if (query) {
        QStringList parts;
        if (allFactors) {
            if (large) {
                const int vf = t.requireField(u"Value");
                for (int r = 0; r < t.rowCount(); ++r)
                    parts << textOrEmpty(r, vf);
            } else {
                for (int k = 1; k <= 3; ++k) {
                    const int f = t.requireField(QStringLiteral("Form %1").arg(k));
                    for (int r = 0; r < t.rowCount(); ++r)
                        parts << textOrEmpty(r, f);
                }
            }
        } else if (large) {
            const int vf = t.requireField(u"Value");
            // The array below has ten places, so a longer table has to be refused before it is
            // filled.
            if (t.rowCount() > 10)
                throw SimFailure(QStringLiteral("Subscript out of range"), 9);
            QString entries[10];
            for (int r = 0; r < t.rowCount(); ++r)
                entries[r] = textOrEmpty(r, vf);
            // The large family reports nine entries. In form 1 the seventh comes from the tenth
            // row instead of its own, and setting the factors further down uses the same exchange.
            for (int i = 0; i <= 8; ++i)
                parts << ((form == 1 && i == 6) ? entries[9] : entries[i]);
        } else {
            const int f = t.requireField(formColumn);
            for (int r = 0; r < t.rowCount(); ++r)
                parts << textOrEmpty(r, f);
        }
        queueReply(parts.join(u','));
        return;
    }

    if (command.contains(u"ZERO")) {
        const bool small = SimModelInfo::isFamilySmall(mModel);
        for (int r = 0; r < t.rowCount(); ++r) {
            const QString name = textOrEmpty(r, 0);
            // Column 0 holds the factor's name, so the reset begins at column 1.
            for (int f = 1; f < t.fieldCount(); ++f) {
                const QString& col = t.fields()[f].name;
                // On the small family, forms 1 and 2 use just the factors whose name ends in A;
                // the others are marked "NaN" where the rest get 1.0000.
                const bool nan = small && !name.endsWith(u'A')
                    && (col.compare(u"Form 1", Qt::CaseInsensitive) == 0
                        || col.compare(u"Form 2", Qt::CaseInsensitive) == 0);
                t.setValue(r, f, nan ? QStringLiteral("NaN") : QStringLiteral("1.0000"));
            }
        }
        return;
    }

    const QString list = nextParam(command);
    int pos = 1;
    // Each call takes the next field and moves the shared position on, so the calls must be made
    // in the order of the list.
    auto nextValue = [&]() { return SimNum::fixed(SimNum::toSingle(SimNum::nextCommaField(list, pos)), 4); };

    if (allFactors) {
        // A list of all factors fills them in the order the all-factors query
        // reports them: every row of form 1, then of form 2, then of form 3
        // (one "Value" per row on the large family). "NaN" stays "NaN".
        auto nextAllValue = [&]() {
            const QString field = SimNum::nextCommaField(list, pos);
            if (field.compare(u"NAN", Qt::CaseInsensitive) == 0)
                return QStringLiteral("NaN");
            return SimNum::fixed(SimNum::toSingle(field), 4);
        };
        if (large) {
            const int vf = t.requireField(u"Value");
            for (int r = 0; r < t.rowCount(); ++r)
                t.setValue(r, vf, nextAllValue());
        } else {
            for (int k = 1; k <= 3; ++k) {
                const int f = t.requireField(QStringLiteral("Form %1").arg(k));
                for (int r = 0; r < t.rowCount(); ++r)
                    t.setValue(r, f, nextAllValue());
            }
        }
        return;
    }

    if (large) {
        const int vf = t.requireField(u"Value");
        QString kept;
        bool haveKept = false;
        for (int i = 0; i < t.rowCount(); ++i) {
            // In form 1 the seventh value belongs in the tenth row, so it is held back until the
            // loop gets there, and the seventh row keeps its old content. With fewer than ten rows
            // the held value is not stored.
            if (form == 1 && i == 6) {
                kept = nextValue();
                haveKept = true;
            } else if (i == 9) {
                if (haveKept)
                    t.setValue(i, vf, kept);
            } else if (i < 9) {
                t.setValue(i, vf, nextValue());
            }
        }
    } else {
        const int f = t.requireField(formColumn);
        // Counts down through groups of three rows; 0 means the next row is the first of a group.
        int k = 0;
        for (int r = 0; r < t.rowCount(); ++r) {
            // In forms 1 and 2 the first row of each group takes its value, so rows 0, 3 and 6 are
            // filled and the two after each become "NaN". Their fields in the list are still read
            // past, as otherwise the next group would take the wrong values. Form 3 fills every
            // row.
            if (form < 3 && k != 0) {
                t.setValue(r, f, QStringLiteral("NaN"));
                (void)SimNum::nextCommaField(list, pos);
            } else {
                t.setValue(r, f, nextValue());
                k = 3;
            }
            --k;
        }
    }
}

