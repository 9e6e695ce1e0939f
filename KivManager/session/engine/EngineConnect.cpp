/*
 * Takes a controller session from closed to open and back, and polls its status in between.
 * Connect runs Open, a status update, TakePanel and then Connected; if one of the first three
 * throws a KivError, Release undoes what was reached and the error goes on with its text adapted.
 * Two flags, mOpened and mPanelTaken, record how far the opening got, so that releasing undoes no
 * more than needed. Connected must follow Open, because the capabilities it tests come from the
 * identity that Open reads from the Info table.
 */
#include "EngineConnect.h"

#include "ControllerEngine.h"
#include "FrontPanelExchanges.h"
#include "InfoText.h"
#include "KivError.h"
#include "SessionReads.h"
#include "clsKiv.h"

namespace ConnectSequence {

// A KivError from beforeOpen is reworded like one from the open itself. Both leave with the number
// BadData, so failureText later passes their text on without a second prefix.
void openLink(SessionReader& reader, const QString& fileTitle, const QString& fileName, const QString& rsrcName,
              bool slave, const std::function<void()>& beforeOpen)
{
    reader.InitCacheTable(fileTitle, fileName);
    reader.setSlaveMode(slave);
    try {
        reader.rsrcName(rsrcName);
        if (beforeOpen)
            beforeOpen();
        reader.OpenRsrc();
    } catch (const KivError& e) {
        throw KivError(KivErr::BadData, e.source(), openFailureText(e));
    }
}

void readSettings(SessionReader& reader, SessionWriter* writer)
{
    reader.SetInBufferSize();
    if (writer)
        writer->setKiv(reader.mKiv());
    reader.SaveInfo();
    SessionLink* link = reader.kiv();
    if (!link)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"), QStringLiteral("No controller session is open."));
    link->Wr(QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193"));
    reader.SaveKFactors();
}

QString openFailureText(const KivError& e)
{
    if (e.number() == 3051 || e.number() == 3045)
        return QStringLiteral("Error Opening KIV Interface Connection.\r\n") + e.description();
    return QStringLiteral("Error Opening KIV Interface Connection.\r\n"
                          "Make sure you specify a valid GPIB address, serial port or simulation file.\r\n") +
           e.description();
}

// Number 0 and BadData mark texts that are already complete. Another number, such as 3051 raised
// while the settings are read, gets the prefix.
QString failureText(long number, const QString& description)
{
    if (number != 0 && number != KivErr::BadData)
        return QStringLiteral("Error reading KIV Settings. ") + description;
    return description;
}

} // namespace ConnectSequence

EngineConnect::EngineConnect(ControllerEngine& engine, Report report, QObject* parent)
    : QObject(parent), mEngine(engine), mReport(std::move(report))
{
    mPoll.setInterval(0);
    connect(&mPoll, &QTimer::timeout, this, &EngineConnect::Poll);
}

EngineConnect::~EngineConnect() = default;

// Without a report callback the engine records the error, lights ERR and informs its error view.
void EngineConnect::report(const KivError& e) const
{
    if (mReport)
        mReport(e.description(), e.number());
    else
        mEngine.LogError(e.description(), e.number());
}

void EngineConnect::Open(const Target& target, const std::function<void()>& beforeOpen)
{
    SessionReader* reader = mEngine.reader();
    if (!reader)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                       QStringLiteral("Error Opening KIV Interface Connection."));
    ControllerEngine::Session& s = mEngine.session();
    s.fileTitle = target.fileTitle;
    s.fileName = target.fileName;
    s.rsrcName = target.rsrcName;
    s.slaveMode = target.slaveMode;
    // Cleared before the attempt, so a failure in openLink leaves nothing from an earlier session
    // for ReleaseLink to undo.
    mOpened = false;
    mPanelTaken = false;
    ConnectSequence::openLink(*reader, target.fileTitle, target.fileName, target.rsrcName, target.slaveMode != 0,
                              [this, &beforeOpen] {
                                  if (beforeOpen)
                                      beforeOpen();
                                  // Set just before OpenRsrc, not after it: an open that fails
                                  // halfway is still closed by ReleaseLink, while a throw from
                                  // beforeOpen leaves nothing to close.
                                  mOpened = true;
                              });
    ConnectSequence::readSettings(*reader, mEngine.writer());
    mEngine.database() = reader->mdb();
    if (SessionWriter* writer = mEngine.writer()) {
        writer->setDatabase(mEngine.database());
        writer->GetKivInfoDB(true);
    }
    InfoText shown;
    ReadInfoTable(mEngine.database(), mEngine.identity(), shown);
}

void EngineConnect::TakePanel()
{
    if (mEngine.session().slaveMode == 3)
        return;
    // Set before the write, so that if WriteLockKey throws, the release still sends *GTL.
    mPanelTaken = true;
    FrontPanelExchanges(mEngine).WriteLockKey(false);
}

void EngineConnect::Connected()
{
    mEngine.session().connected = true;
    if (mEngine.capabilities().feature438 && mEngine.session().slaveMode != 3) {
        mPoll.setInterval(1000);
        mPoll.start();
        mPollArmed = true;
    }
}

void EngineConnect::Release()
{
    mEngine.session().connected = false;
    ReleaseLink();
    ReleaseCache();
}

// Every exception is swallowed, and the two steps have separate try blocks, so a failed *GTL
// cannot keep the resource from being closed. The flags are cleared either way, which makes a
// second call without givePanelBack do nothing on the link.
void EngineConnect::ReleaseLink(bool givePanelBack)
{
    mPoll.stop();
    mPollArmed = false;
    SessionReader* reader = mEngine.reader();
    // The front panel goes back first: raw, without a status check, so a
    // dead controller costs nothing more.
    try {
        if ((mPanelTaken || givePanelBack) && reader && reader->kiv())
            reader->kiv()->WrRaw(QStringLiteral("*GTL"));
    } catch (...) {
    }
    mPanelTaken = false;
    try {
        if (reader && mOpened)
            reader->closeResource();
    } catch (...) {
    }
    mOpened = false;
}

// Moves the duty to close the link and give the panel back from one object to the other. With its
// flags cleared, a later plain ReleaseLink on the old owner leaves the link alone, and the two
// timers never poll side by side.
void EngineConnect::TakeOver(EngineConnect& from)
{
    if (&from == this)
        return;
    mOpened = mOpened || from.mOpened;
    mPanelTaken = mPanelTaken || from.mPanelTaken;
    const bool polled = from.mPollArmed;
    from.mPoll.stop();
    from.mPollArmed = false;
    from.mOpened = false;
    from.mPanelTaken = false;
    if (polled && !mPollArmed) {
        mPoll.setInterval(1000);
        mPoll.start();
        mPollArmed = true;
    }
}

void EngineConnect::ReleaseCache()
{
    try {
        // The writer is handed an empty Database first, so it no longer holds the session's one
        // when that is closed below.
        if (SessionWriter* writer = mEngine.writer())
            writer->setDatabase(Database());
        mEngine.database().close();
        if (SessionReader* reader = mEngine.reader())
            reader->mdb().close();
    } catch (...) {
    }
}

void EngineConnect::Connect(const Target& target)
{
    if (mEngine.connected())
        return;
    try {
        Open(target);
        FrontPanelExchanges(mEngine).UpdateStatus();
        TakePanel();
    } catch (const KivError& e) {
        Release();
        throw KivError(e.number(), e.source(), ConnectSequence::failureText(e.number(), e.description()));
    }
    Connected();
}

void EngineConnect::Disconnect()
{
    if (!mEngine.connected())
        return;
    // Cleared before the link goes, so a poll without a mayPoll hook already turns back.
    // ReleaseLink then gets true and sends *GTL even where TakePanel took nothing, as in slave
    // mode 3.
    mEngine.session().connected = false;
    ReleaseLink(true);
    ReleaseCache();
}

// State 1 pauses the poll and 0 resumes it; 2 merely puts the next poll off by a full interval,
// and does not wake a paused one. Nothing happens unless the poll was armed, so a session that
// does not poll never starts to.
void EngineConnect::VisaActive(int state)
{
    if (!mPollArmed)
        return;
    switch (state) {
    case 0: mPoll.start(); break;
    case 1: mPoll.stop(); break;
    case 2:
        if (mPoll.isActive())
            mPoll.start();  // restarts the wait
        break;
    default: break;
    }
}

// A mayPoll hook replaces the connected test rather than adding to it.
void EngineConnect::Poll()
{
    // Never inside another exchange.
    if (mayPoll ? !mayPoll() : !mEngine.connected())
        return;
    // Nor between a query and its reply: events run while a caller waits
    // for a reply (or between the pieces of a long one), and the poll's own
    // query would take that reply. The poll skips its turn.
    if (SessionReader* reader = mEngine.reader())
        if (clsKiv* kiv = reader->mKiv(); kiv && kiv->ReplyOwed())
            return;
    SessionLink* link = mEngine.link();
    if (!link)
        return;
    const bool remote = mEngine.capabilities().feature438;
    // Catches the KivError itself, so neither the around hook nor the timer's slot sees it, and
    // the next tick polls again.
    auto exchange = [this, link, remote] {
        try {
            link->RemoteStatus(remote, false);
        } catch (const KivError& e) {
            report(e);
        }
    };
    if (around)
        around(exchange);
    else
        exchange();
}
