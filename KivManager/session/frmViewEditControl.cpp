// Status exchange, relayed controller events, the remote-status poll and
// the front-panel buttons of the session window.
#include "frmViewEdit.h"

#include "CommandConsole.h"
#include "Database.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "VisaErrors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
double KivTextLeading(const QString& s)
{
    return KivText::leadingNumber(s.trimmed());
}

// A whole-number field of a controller reply. Anything else (a stale or
// garbled reply) is a bad reply, never read as 0: an output shown off or a
// transient taken as running on the strength of garbage.
int toInt(const QString& s)
{
    const auto v = KivText::parseInvariant(s.trimmed());
    const auto i = v ? KivText::toInt32(*v) : std::nullopt;
    if (!i)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"),
                       QStringLiteral("Unexpected reply \"%1\".").arg(s));
    return *i;
}

// Reports a failed exchange: title, the last command and the cause.
QString failureText(const QString& title, const QString& cause)
{
    return FailureText(title, cause);
}

// Shows the output key pending for the length of an exchange that may
// switch the output (nothing for nullptr).
struct PendingOutput {
    explicit PendingOutput(ToggleButton* b) : button(b)
    {
        if (button)
            button->setPending(true);
    }
    ~PendingOutput()
    {
        if (button)
            button->setPending(false);
    }
    QPointer<ToggleButton> button;
};

struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};
} // namespace

void frmViewEdit::bindReader()
{
    if (!mRead)
        return;
    SessionReader* r = mRead.get();
    bindReaderCalibration(r);
    connect(r, &SessionReader::OutputEnabled, this, [this](int status) {
        BusyGuard g(mBusy);
        cmdOutput->setValue(status == 1);
    });
    connect(r, &SessionReader::CurrentProtect, this, [this](int) { protectEvent(true); });
    connect(r, &SessionReader::VoltageProtect, this, [this](int) { protectEvent(false); });
    connect(r, &SessionReader::PowerOn, this, [this](int) {
        StatusPanel* p = panel(QStringLiteral("PON"));
        setPanelSet(p, QStringLiteral("POWER"), QStringLiteral("PON"));
        emit StatusEvent(p);
        {
            BusyGuard g(mBusy);
            cmdLock->setValue(true);
        }
        UpdateStatus();
    });
    connect(r, &SessionReader::OperationComplete, this, [this](int) {
        BusyGuard g(mBusy);
        cmdTrans->setValue(false);
    });
    connect(r, &SessionReader::ShutDown, this, &frmViewEdit::frmRead_ShutDown);
    connect(r, &SessionReader::UserRequest, this, [this](int) {
        StatusPanel* p = panel(QStringLiteral("URQ"));
        setPanelSet(p, QStringLiteral("USER"), QStringLiteral("URQ"));
        emit StatusEvent(p);
    });
    connect(r, &SessionReader::RemoteStaus, this, &frmViewEdit::frmRead_RemoteStaus);
    connect(r, &SessionReader::VisaActive, this, &frmViewEdit::frmRead_VisaActive);
    connect(r, &SessionReader::SentString, probe, &CommandConsole::SentString);
    connect(r, &SessionReader::ReceivedString, probe, &CommandConsole::ReceivedString);
    connect(r, &SessionReader::Progress, this, [this](int percent) {
        prgStatus->setValue(percent);
        emit Progress(percent);
    });
    connect(r, &SessionReader::StatusMessage, this, &frmViewEdit::frmRead_StatusMessage);
    connect(r, &SessionReader::InfoUpdated, this, [this] {
        ReadInfo();
        LoadDatabase(false);
    });
    connect(r, &SessionReader::SetupUpdated, this, [this] { ReadSetup(selectedTabKey() == QLatin1String("Setup")); });
    connect(r, &SessionReader::KFactorsUpdated, this,
            [this] { ReadKFactors(selectedTabKey() == QLatin1String("kFactors")); });
    connect(r, &SessionReader::ProgZoCalUpdated, this,
            [this] { ReadProgZoCal(selectedTabKey() == QLatin1String("ProgZo Cal")); });
}

void frmViewEdit::bindWriter()
{
    if (!mWrite)
        return;
    connect(mWrite.get(), &SessionWriter::Progress, this, [this](int percent) {
        prgStatus->setValue(percent);
        emit Progress(percent);
    });
    connect(mWrite.get(), &SessionWriter::ShutDown, this, &frmViewEdit::frmRead_ShutDown);
    connect(mWrite.get(), &SessionWriter::StatusMessage, this, &frmViewEdit::frmRead_StatusMessage);
}

void frmViewEdit::protectEvent(bool current)
{
    StatusPanel* p = panel(QStringLiteral("PROT"));
    setPanelSet(p, QStringLiteral("PROTECT"), current ? QStringLiteral("IPROT") : QStringLiteral("VPROT"));
    p->setToolTip(current ? QStringLiteral("Current Protect") : QStringLiteral("Voltage Protect"));
    emit StatusEvent(p);
    BusyGuard g(mBusy);
    cmdOutput->setValue(false);
    cmdTrans->setValue(false);
}

void frmViewEdit::frmRead_ShutDown(int)
{
    StatusPanel* p = panel(QStringLiteral("SHUTDOWN"));
    setPanelSet(p, QStringLiteral("SHUTDOWN"), QStringLiteral("SHUTDOWN"));
    emit Shutdown();
    emit StatusEvent(p);
}

void frmViewEdit::frmRead_RemoteStaus(int status)
{
    if (status == mLastRemoteStatus)
        return;
    mLastRemoteStatus = status;
    StatusPanel* p = panel(QStringLiteral("REM"));
    if (status == 2) {
        p->setPicture(QStringLiteral("REM_ERR"));
        p->setToolTip(QStringLiteral("Remote Interface Not Responding"));
        p->setTag(QStringLiteral("NR"));
    } else if (status == 3) {
        p->setPicture(QStringLiteral("KIV"));
        p->setToolTip(QStringLiteral("Remote Interface Unavilable - KIV not in V/I mode"));
        p->setTag(QStringLiteral("BSY"));
    } else {
        p->setPicture(QStringLiteral("ERR"));
        p->setToolTip(QStringLiteral("Remote Interface Unknown - %1").arg(status));
        p->setTag(QStringLiteral("REM"));
    }
    p->setBevel(StatusPanel::Bevel::Raised);
    p->setPanelEnabled(true);
    emit StatusEvent(p);
}

void frmViewEdit::frmRead_VisaActive(int state)
{
    if (!mPollArmed)
        return;
    switch (state) {
    case 0: tmrRemoteStatus->start(); break;
    case 1: tmrRemoteStatus->stop(); break;
    case 2:
        if (tmrRemoteStatus->isActive())
            tmrRemoteStatus->start();  // restarts the wait
        break;
    default: break;
    }
}

void frmViewEdit::frmRead_StatusMessage(const QString& text)
{
    lblStatus->setText(text);
    emit StatusMessage(text);
    QString shown = text;
    if (text.size() > 30) {
        const int at = text.indexOf(QLatin1String("ing "), 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown = text.mid(at + 4);
    }
    panel(QStringLiteral("STATUS"))->setPanelText(shown);
}

void frmViewEdit::tmrRemoteStatus_Timer()
{
    // Never inside another exchange.
    if (!mConnected || mBusy || !mRead || !mRead->kiv())
        return;
    // The poll's wait pumps messages: a close meanwhile waits for its end.
    OperationScope op(mOperations);
    try {
        mRead->kiv()->RemoteStatus(FirmwareFeature438(mFirmwareRev, mModel), false);
    } catch (const KivError& e) {
        LogError(e.description(), e.number());
    }
}

void frmViewEdit::UpdateStatus()
{
    if (mFlashRunning)
        return;  // the flash loader knows no status exchange
    const bool saved = mBusy;
    mBusy = true;
    try {
        QString msg = QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193;:OUTP?;");
        if (mExtendedQuery)
            msg += QStringLiteral(":PROG:EXEC?;");
        msg += QStringLiteral("*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
        link().Wr(msg);
        const QString reply = link().Rd();
        int pos = 1;
        cmdOutput->setValue(toInt(NextSemicolonField(reply, pos)) != 0);
        if (mExtendedQuery)
            mExecutingProgram = toInt(NextSemicolonField(reply, pos));
        StatusAndRampCheck(reply.mid(pos - 1));
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Status Update Failed."), e.description()), e.number());
    }
    mBusy = saved;
    UpdateExecutingProgram();
}

void frmViewEdit::StatusAndRampCheck(const QString& reply)
{
    mBusy = true;
    int pos = 1;
    const int stb = toInt(NextSemicolonField(reply, pos));
    link().InterpretSTB(stb, -11, QStringLiteral("Status and Ramp Check"));
    const int cond = toInt(NextSemicolonField(reply, pos));
    mSoftStart = (cond & 1024) != 0;
    const int opc = toInt(NextSemicolonField(reply, pos));
    if (opc != 1) {
        cmdTrans->setOnColor(mSoftStart ? QColor(140, 170, 230) : QColor(255, 255, 0));
        cmdTrans->setValue(true);
    } else {
        mSoftStart = false;
        cmdTrans->setValue(false);
    }
}

void frmViewEdit::UpdateExecutingProgram()
{
    StatusPanel* p = panel(QStringLiteral("PROG"));
    if (mExtendedQuery && mExecutingProgram == 0) {
        p->setPanelText(QStringLiteral("MANUAL MODE"));
        p->setPanelEnabled(true);
        p->setBevel(StatusPanel::Bevel::Raised);
    } else if (mExtendedQuery && mExecutingProgram > 0) {
        p->setPanelText(QStringLiteral("PROGRAM %1").arg(mExecutingProgram));
        p->setPanelEnabled(true);
        p->setBevel(StatusPanel::Bevel::Raised);
    } else {
        p->setPanelText(mExtendedQuery ? QStringLiteral("NULL") : QString());
        p->setPanelEnabled(false);
        p->setBevel(StatusPanel::Bevel::Inset);
    }
    emit ExecutingProgram(mExecutingProgram);
}

void frmViewEdit::FastStatus()
{
    if (mFlashRunning)
        return;
    try {
        link().Wr(QStringLiteral("~"));
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Fast Status Check Failed."), e.description()), e.number());
    }
}

bool frmViewEdit::PowerOnEvent()
{
    try {
        link().Wr(QStringLiteral("*ESE?"));
        return toInt(link().Rd()) <= 0;
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Check Power On Event Failed"), e.description()), e.number());
        return false;
    }
}

void frmViewEdit::cmdStatus_Click()
{
    if (mBusy)
        return;
    BusyGuard g(mBusy);
    Hourglass h;
    QCoreApplication::processEvents();
    UpdateStatus();
}

void frmViewEdit::pumpWhileBusy()
{
    // Input that queued up meanwhile runs now, and finds the session busy.
    BusyGuard g(mBusy);
    QCoreApplication::processEvents();
}

bool frmViewEdit::readBackOutput(long failure)
{
    // After a silent controller, a cancel or a lost connection there is
    // nothing to ask: the output may be on.
    if (VisaErr::endsExchange(failure) || !mRead || !mRead->kiv() || mRead->kiv()->silent())
        return true;
    try {
        link().Wr(QStringLiteral(":OUTP?"));
        return toInt(link().Rd()) != 0;
    } catch (const KivError&) {
        return true;
    }
}

void frmViewEdit::showOutput(bool on)
{
    BusyGuard g(mBusy);
    cmdOutput->setValue(on);
}

// ---------------------------------------------------------------- buttons

void frmViewEdit::cmdOutput_Change(bool v)
{
    emit ButtonStatus(1, v);
    if (mBusy)
        return;
    QString failure;
    long failureNumber = 0;
    {
        BusyGuard g(mBusy);
        PendingOutput pending(cmdOutput);
        Hourglass h;
        QCoreApplication::processEvents();
        try {
            link().Wr(v ? QStringLiteral(":OUTP 1") : QStringLiteral(":OUTP 0"));
            link().Wr(QStringLiteral(":OUTP?"));
            cmdOutput->setValue(toInt(link().Rd()) != 0);
        } catch (const KivError& e) {
            failure = failureText(QStringLiteral("Output On/Off Failed."), e.description());
            failureNumber = e.number();
            // The output may be in either state now: the button shows what
            // the controller reports, and on when it cannot say, never off
            // while the output may be on.
            cmdOutput->setValue(readBackOutput(e.number()));
        }
    }
    if (!failure.isEmpty())
        LogError(failure, failureNumber);
}

void frmViewEdit::SetOutputButton(bool on)
{
    // A transfer over this window's connection switches the output as the
    // button would, but always (the button may show a stale state) and with
    // a failure reported to the transfer, which then stops.
    BusyGuard g(mBusy);
    try {
        link().Wr(on ? QStringLiteral(":OUTP 1") : QStringLiteral(":OUTP 0"));
        link().Wr(QStringLiteral(":OUTP?"));
        cmdOutput->setValue(toInt(link().Rd()) != 0);
    } catch (const KivError&) {
        cmdOutput->setValue(true);  // it may be on
        throw;
    }
    if (cmdOutput->Value() != on)
        throw KivError(KivErr::BadData, QStringLiteral("SetOutputButton"),
                       on ? QStringLiteral("The output did not switch on.") : QStringLiteral("The output did not switch off."));
}

void frmViewEdit::cmdLock_Change(bool v)
{
    emit ButtonStatus(2, v);
    if (mBusy)
        return;
    Hourglass h;
    pumpWhileBusy();
    try {
        if (v) {
            cmdTrans->setValue(false);
            BusyGuard g(mBusy);
            link().Wr(QStringLiteral("*GTL"));
        } else {
            BusyGuard g(mBusy);
            link().Wr(QStringLiteral("*LLO"));
        }
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Local Lockout Failed."), e.description()), e.number());
    }
}

void frmViewEdit::cmdBeep_Change(bool)
{
    if (mBusy)
        return;
    BusyGuard g(mBusy);
    Hourglass h;
    QCoreApplication::processEvents();
    try {
        link().Wr(QStringLiteral(":SYST:BEEP"));
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Beep Failed."), e.description()), e.number());
    }
    cmdBeep->setValue(false);
}

void frmViewEdit::cmdExecute_Change(bool v)
{
    emit ButtonStatus(4, v);
    if (mBusy)
        return;
    Hourglass h;
    pumpWhileBusy();
    cmdTrans->setValue(false);
    if (v) {
        mBusy = true;
        bool switchesOutput = false;
        try {
            Recordset& prog = mProgRS();
            if (prog.isOpen() && !prog.eof()) {
                const int p = int(prog.toDouble(QStringLiteral("Program")));
                QString msg = QStringLiteral(":PROG:NAME %1;:PROG:EXEC").arg(p);
                if (cmdOutput->Tag == QLatin1String("ON") && !cmdOutput->Value()) {
                    msg += QStringLiteral(";:OUTP 1");
                    switchesOutput = true;
                }
                msg += QStringLiteral(";:OUTP?;");
                cmdOutput->Tag.clear();
                if (mExtendedQuery)
                    msg += QStringLiteral(":PROG:EXEC?;");
                msg += QStringLiteral("*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
                QString reply;
                {
                    PendingOutput pending(switchesOutput ? cmdOutput : nullptr);
                    link().Wr(msg);
                    reply = link().Rd();
                }
                int pos = 1;
                cmdOutput->setValue(toInt(NextSemicolonField(reply, pos)) != 0);
                mExecutingProgram = mExtendedQuery ? toInt(NextSemicolonField(reply, pos)) : p;
                mExecuteStartTime = TimerSeconds();
                UpdateExecutingProgram();
                StatusAndRampCheck(reply.mid(pos - 1));
                mBusy = true;
                link().Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
                const QString def = link().Rd();
                if (mProgSel > 0 && mdb().isOpen()) {
                    try {
                        mdb().deleteRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
                    } catch (const KivError&) {
                    }
                    StoreProgramRecord(mdb(), 0, QStringLiteral("Program,0,") + def);
                    emit ProgramChanged(0);
                }
            }
        } catch (const KivError& e) {
            // The output may have been switched on with the program.
            if (switchesOutput)
                showOutput(readBackOutput(e.number()));
            LogError(failureText(QStringLiteral("Execute Program failed."), e.description()), e.number());
            UpdateExecutingProgram();
        }
    }
    mBusy = true;
    cmdExecute->setValue(false);
    mBusy = false;
}

void frmViewEdit::cmdTrans_Change(bool v)
{
    if (v)
        mTriggerStartTime = TimerSeconds();
    emit ButtonStatus(3, v);
    auto resume = [this] {
        frmRead_VisaActive(0);
        mBusy = false;
    };
    if (mBusy && !v) {
        cmdTrans->setOnColor(QColor(255, 255, 0));
        mSoftStart = false;
        return;
    }
    QPointer<frmViewEdit> self(this);
    auto waitForEnd = [this, self]() -> bool {
        // The wait: the status events of the polls switch TRANS off.
        mBusy = false;
        while (self && cmdTrans->Value()) {
            if (!mRead || !mRead->kiv())
                return false;
            mRead->kiv()->RemoteStatus(FirmwareFeature438(mFirmwareRev, mModel), true);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return bool(self);
    };
    if (mBusy && v) {
        try {
            if (!waitForEnd())
                return;
        } catch (const KivError& e) {
            LogError(failureText(QStringLiteral("Transient Trigger Failed."), e.description()), e.number());
            mBusy = true;
            cmdTrans->setValue(false);
            resume();
            return;
        }
        emit TransientDone();
        mBusy = true;
        cmdTrans->setValue(false);
        resume();
        return;
    }
    mBusy = true;
    QCoreApplication::processEvents();
    Hourglass h;
    try {
        if (!v) {
            if (!IsFamilyLarge(mModel) || mFirmwareRev >= 2.37f)
                link().Wr(QStringLiteral(":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"));
            else
                link().Wr(QStringLiteral("*RST"));
            cmdTrans->setOnColor(QColor(255, 255, 0));
            mSoftStart = false;
            resume();
            return;
        }
        if (cmdTrans->Value()) {
            frmRead_VisaActive(1);
            if (link().answersTrigger()) {
                link().WrRaw(QStringLiteral("*OPC;*TRG;*STB?"));
                link().Rd();
            } else {
                link().WrRaw(QStringLiteral("*OPC;*TRG"));
            }
            if (!waitForEnd())
                return;
        }
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Transient Trigger Failed."), e.description()), e.number());
        mBusy = true;
        cmdTrans->setValue(false);
        resume();
        return;
    }
    emit TransientDone();
    mBusy = true;
    cmdTrans->setValue(false);
    resume();
}

// ---------------------------------------------------------------- control sets

QString frmViewEdit::UpdateControl(const QString& controlSet)
{
    if (controlSet.isEmpty())
        return QString();
    int outState = cmdOutput->Value() ? 1 : 0;
    bool outputOnWanted = false;
    bool wantedLock = cmdLock->Value();
    QString writeList, queryList;
    auto append = [](QString& list, const QString& cmd) {
        if (cmd.isEmpty())
            return;
        if (!list.isEmpty())
            list += QLatin1Char(';');
        list += cmd;
    };
    // A header is queried once, however often the set names it.
    auto appendQuery = [&append](QString& list, const QString& query) {
        if (!list.split(QLatin1Char(';')).contains(query))
            append(list, query);
    };
    int pos = 1;
    for (;;) {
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
                command.clear();
            } else {
                outputOnWanted = true;
                continue;
            }
        } else if (header == QLatin1String(":FREQ:SPAN")) {
            if (value == cbo[2]->currentText())
                continue;
            appendQuery(queryList, header + QLatin1Char('?'));
            outState = -outState;
        } else if (header == QLatin1String(":IMPED:STAT") || header == QLatin1String(":IMPED")) {
            if (header == QLatin1String(":IMPED:STAT") ? int(KivTextLeading(value)) == (ckb[1]->isChecked() ? 1 : 0)
                                                       : value == num[5]->text())
                continue;
            appendQuery(queryList, header + QLatin1Char('?'));
            if (IsFamilyLarge(mModel))
                outState = -outState;
        } else if (header == QLatin1String("*GTL")) {
            wantedLock = true;
        } else if (header == QLatin1String("*LLO")) {
            wantedLock = false;
        } else if (header == QLatin1String(":SYST:BEEP")) {
        } else {
            appendQuery(queryList, header + QLatin1Char('?'));
        }
        append(writeList, command);
        if (outState == -1) {
            outState = 0;
            writeList = writeList.isEmpty() ? QStringLiteral(":OUTP,0") : QStringLiteral(":OUTP,0;") + writeList;
            appendQuery(queryList, QStringLiteral(":OUTP?"));
        }
    }
    if (outputOnWanted && outState == 0) {
        append(writeList, QStringLiteral(":OUTP,1"));
        appendQuery(queryList, QStringLiteral(":OUTP?"));
    }
    QString result;
    // A write that switches the output shows the key pending until the
    // controller has said what the output is.
    const bool switchesOutput = writeList.contains(QLatin1String(":OUTP,"));
    bool outputShown = false;
    try {
        BusyGuard busy(mBusy);
        PendingOutput pending(switchesOutput ? cmdOutput : nullptr);
        if (!writeList.isEmpty()) {
            link().Wr(writeList);
            appendQuery(queryList, QStringLiteral(":OUTP?"));
        }
        if (!queryList.isEmpty()) {
            link().Wr(queryList);
            const QString reply = link().Rd();
            result = queryList + QStringLiteral("\r\n") + reply;
            ParseQueryResponse(queryList, reply);
            outputShown = true;
        }
    } catch (const KivError& e) {
        // The output may have switched before the failure: the key shows
        // what the controller says, or on when it cannot tell.
        if (switchesOutput && !outputShown)
            showOutput(readBackOutput(e.number()));
        LogError(failureText(QStringLiteral("Update control failed."), e.description()), e.number());
        return result;
    }
    cmdLock->setValue(wantedLock);
    return result;
}
