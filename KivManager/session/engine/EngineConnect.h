#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class ControllerEngine;
class KivError;
class SessionReader;
class SessionWriter;

// The controller side of a connect, in its order: a new settings cache,
// the resource opened, the identity and calibration read into the cache
// with the status reports enabled.
namespace ConnectSequence {

// Creates the cache database and opens the resource. A failure to create
// the cache keeps its error; a failure to open the link is a bad-data error
// that says so. beforeOpen runs right before the resource is opened (the
// link may need closing even when the open fails).
void openLink(SessionReader& reader, const QString& fileTitle, const QString& fileName, const QString& rsrcName,
              bool slave, const std::function<void()>& beforeOpen);

// Reads the controller's identity and calibration into the cache with the
// status reports enabled; the writer shares the reader's link.
void readSettings(SessionReader& reader, SessionWriter* writer);

// The message of a failed open.
QString openFailureText(const KivError& e);
// The message of a failed connect: a read that failed says so first.
QString failureText(long number, const QString& description);

} // namespace ConnectSequence

// Connects an engine to its controller over the engine's reader and keeps
// the connection: the reads of a connect, the front panel taken from the
// user (*LLO) and given back (*GTL), the status poll while connected, and
// the release of the link and the cache on a disconnect or a failure. A
// window over the engine runs the steps with its own between them; Connect
// runs them all with no window.
class EngineConnect : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString fileTitle, fileName, rsrcName;
        int slaveMode = 0;   // 3: the front panel stays the controller's
    };
    // A failure's message and number; without one the engine logs it
    // (ERR lit, Error announced).
    using Report = std::function<void(const QString& text, long number)>;

    explicit EngineConnect(ControllerEngine& engine, Report report = {}, QObject* parent = nullptr);
    ~EngineConnect() override;

    // The whole connect with no window: the link opened, the cache read,
    // the identity taken from it, the status asked for, the front panel
    // taken and the poll started. A failure releases everything the connect
    // took and is thrown with the message the user gets.
    void Connect(const Target& target);
    // Stops the poll, gives the front panel back and releases the link and
    // the cache; nothing happens while not connected.
    void Disconnect();

    // The steps, for a window that runs its own between them.
    // Opens the link and reads the identity and calibration into a new
    // cache, which becomes the engine's settings file. beforeOpen as in
    // ConnectSequence::openLink.
    void Open(const Target& target, const std::function<void()>& beforeOpen = {});
    // Locks the controller's front panel unless the slave mode keeps it.
    void TakePanel();
    // The connect is done: the engine is connected, and the poll runs where
    // the controller reports its remote status.
    void Connected();
    // Undoes what a connect took, quietly: the front panel given back when
    // it was taken, the link closed when opened, the cache released; the
    // engine is not connected.
    void Release();
    // Its two halves: the poll stopped, the front panel given back (when
    // taken, or always), the link closed when opened; and the cache
    // released.
    void ReleaseLink(bool givePanelBack = false);
    void ReleaseCache();
    // Takes over the connection another connect over the same engine kept
    // (its window closes while this one goes on with the session): the
    // status poll, when it ran there, and the front panel and the link to
    // give back on a disconnect. The other keeps nothing.
    void TakeOver(EngineConnect& from);

    // ---- the status poll ----
    // Whether the poll belongs to this connection (it runs, or is held by
    // an exchange in progress).
    bool pollArmed() const { return mPollArmed; }
    QTimer& pollTimer() { return mPoll; }
    // The link's activity: 0 idle (the poll runs), 1 an exchange (the poll
    // waits), 2 still busy (the poll's wait starts again).
    void VisaActive(int state);
    // One poll: the controller's remote status, unless mayPoll says no or
    // the link owes a reply (clsKiv::ReplyOwed).
    void Poll();
    // Whether a poll may run now (a window: connected and not busy).
    std::function<bool()> mayPoll;
    // Runs the poll's exchange (a window parks a close until it ends).
    std::function<void(const std::function<void()>&)> around;

private:
    void report(const KivError& e) const;
    ControllerEngine& mEngine;
    Report mReport;
    QTimer mPoll;
    bool mPollArmed = false;
    bool mOpened = false;
    bool mPanelTaken = false;
};
