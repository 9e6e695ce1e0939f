#pragma once

#include "ControllerCapabilities.h"
#include "ControllerIdentity.h"
#include "Database.h"
#include "FrontPanelState.h"
#include "ProgramCells.h"
#include "ProgramNodes.h"
#include "ProgramShow.h"
#include "SessionErrors.h"
#include "SetupEditing.h"
#include "SetupValues.h"
#include "StatusExchange.h"
#include "StatusLamps.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class SessionLink;
class SessionReader;
class SessionWriter;

// The controls of a session that a window over the engine still works for
// it (the exchange, its read-back and the failure report), as the user's
// press or entry would.
class SessionControls {
public:
    virtual ~SessionControls() = default;
    virtual void pressOutput(bool on) = 0;
    virtual void pressExecute(bool on) = 0;
    virtual void pressLock(bool on) = 0;
    virtual void pressTransient(bool on) = 0;
    // The CSC switch of the setup (:VOLT:ALC).
    virtual void pressCsc(bool on) = 0;
    // A setup value field takes a text, which it writes through.
    virtual void enterSetupText(int field, const QString& text) = 0;
    // A setup list's item is chosen, and written through.
    virtual void chooseSetupItem(int list, int index) = 0;
    // What the next EXECUTE asks of the output ("ON": switch it on in the
    // same write); the execute clears it.
    virtual QString outputRequest() const = 0;
    virtual void setOutputRequest(const QString& request) = 0;
    // Reads the setup afresh from the controller (its page is shown).
    virtual void refreshSetup() = 0;
    // Reads the shown page afresh.
    virtual void refreshShownPage() = 0;
    // Asks the controller for its status.
    virtual void refreshStatus() = 0;
    // What the window adds to the engine's setup and program edits (its
    // failure messages, the read-backs its keys show); the engine's own
    // behaviour fills in what it leaves empty.
    virtual SetupEditing::Hooks editingHooks() { return {}; }
};

// One controller session without windows: the connection, the identity and
// what the controller can do, the setup values, the front-panel keys, the
// status exchange's state and the error state. The session window is one
// view over an engine; the Studio, the sequence editor and the adjust panel
// read the session here and ask for its operations here.
class ControllerEngine : public QObject {
    Q_OBJECT
public:
    explicit ControllerEngine(QObject* parent = nullptr);
    ~ControllerEngine() override;

    // ---- the connection ----
    struct Session {
        QString fileName, fileTitle, rsrcName;
        int mode = 0;       // 0 view, 1 edit a file, 2 live, 3 ZAD engine, 6 Studio engine
        int slaveMode = 0;
        bool connected = false;
        // Whether the session may change its settings file (a view of a
        // file changes nothing).
        bool editable = false;
    };
    Session& session() { return mSession; }
    const Session& session() const { return mSession; }
    bool connected() const { return mSession.connected; }
    // The controller link while one is open (null otherwise).
    SessionLink* link() const { return mLink; }
    void setLink(SessionLink* link) { mLink = link; }

    // ---- the settings reads and writes ----
    // The session's reader (its controller link and the reads into the
    // settings cache) and its writer; every window over the engine shares
    // them. nullptr while the session has none.
    SessionReader* reader() const { return mReader.get(); }
    SessionWriter* writer() const { return mWriter.get(); }
    // Takes the reader (the link becomes the reader's) or the writer;
    // nullptr lets the present one go.
    void setReader(std::unique_ptr<SessionReader> reader);
    void setWriter(std::unique_ptr<SessionWriter> writer);

    // ---- what the session knows ----
    ControllerIdentity& identity() { return mIdentity; }
    const ControllerIdentity& identity() const { return mIdentity; }
    ControllerCapabilities capabilities() const { return ControllerCapabilities::of(mIdentity); }
    SetupValues& setup() { return mSetup; }
    const SetupValues& setup() const { return mSetup; }
    FrontPanelState& frontPanel() { return mFrontPanel; }
    const FrontPanelState& frontPanel() const { return mFrontPanel; }
    StatusExchange& status() { return mStatus; }
    const StatusExchange& status() const { return mStatus; }
    SessionErrors& errors() { return mErrors; }
    const SessionErrors& errors() const { return mErrors; }
    // The event lamps and what a click on one does.
    StatusLamps& lamps() { return mLamps; }
    const StatusLamps& lamps() const { return mLamps; }
    // The settings file of the session (for a live session its cache of
    // the controller's settings); closed while none is open.
    Database& database() { return mDatabase; }
    const Database& database() const { return mDatabase; }

    // ---- programs ----
    // The program the session works on (its Programs page's selection):
    // 0 is the manual-mode program P0, -1 none; and whether it has segments
    // (old small-family firmware then defines its fields in segment 1).
    struct ProgramSelection {
        int selected = -1;
        bool hasSegments = false;
    };
    ProgramSelection& programs() { return mPrograms; }
    const ProgramSelection& programs() const { return mPrograms; }
    // The program tree: which programs and segments the settings file
    // holds, as the windows over the engine show them.
    ProgramNodes& programNodes() { return mProgramNodes; }
    const ProgramNodes& programNodes() const { return mProgramNodes; }
    // The phase cells of the shown program and segment, with their links.
    ProgramCells& cells() { return mCells; }
    const ProgramCells& cells() const { return mCells; }
    // The rows of the settings file the session shows: the setup, the
    // shown program and the shown segment (each closed while none is
    // shown). Every window over the engine shows these same rows.
    struct ShownRows {
        Recordset setup, program, segment;
        // The row of table "Setup", "Program" or "Segment" when one is
        // shown; nullptr otherwise.
        Recordset* record(const QString& table);
    };
    ShownRows& shown() { return mShown; }
    // A phase cell of the shown program (grid 3) or segment (grid 4) takes
    // a value: it goes into the cell and every cell linked with it; a live
    // session sends it with the key its links call for and reads the
    // program back; a session over a file takes the typed number. Only a
    // value the controller confirmed (or, in a file, the typed one) is
    // kept in the settings file; the cells then show what the file holds,
    // and PhaseCellWritten follows. Failures are reported (through the
    // window over the engine, else by LogError), never thrown.
    // Any other grid, column or row changes nothing.
    void UpdateTableField(int index, int row, int col, const QString& value);
    // The setup and program edits of this engine, with the hooks of the
    // window over it.
    SetupEditing setupEditing();
    // Removes the selected program and its segments from the settings file
    // (a view of a file, no selection or no open file: nothing happens) and
    // then emits ProgramDeleted. A file that refuses the change is left as
    // it was and ProgramDeleted still follows: a writer that has just
    // deleted the program on the controller goes on to define it again.
    // True when the rows were removed.
    bool DeleteSelectedProgram(bool refresh);

    // ---- waveforms ----
    // Replaces waveform wfNum (2..100) of bank `bank` with `samples`: in the
    // settings file and, live, on the controller, with the output switched
    // off first when it may be on (see WaveformExchanges::SendWaveform).
    // Views draw it on WaveformChanged (also when a failed send puts the
    // old one back); once it is stored and sent, UpdateWaveform announces
    // it with its description. Failures are thrown as KivError.
    void SendWaveform(int wfNum, int bank, const QString& title, const QString& source, const QDateTime& dateTime,
                      const QString& comments, const QList<float>& samples);
    // Announces that the settings file's waveform wfNum changed (views draw
    // it afresh).
    void ShowWaveformChanged(int wfNum) { emit WaveformChanged(wfNum); }
    // Announces waveform wfNum, read from or sent to the controller, with
    // its description (see UpdateWaveform).
    void AnnounceWaveform(int wfNum, const QString& title, const QString& source, const QDateTime& dateTime,
                          const QString& comments)
    {
        emit UpdateWaveform(wfNum, title, source, dateTime, comments);
    }
    // Announces the program the controller executes as the last status
    // exchange found it (see ExecutingProgram).
    void ShowExecutingProgram() { emit ExecutingProgram(mStatus.executingProgram); }

    // ---- the controls ----
    // The controls that work the engine's requests are the ones bound last
    // that are still bound; nothing happens without any. A window over the
    // engine binds its controls while it exists and unbinds them as it
    // goes, which hands the requests back to the controls bound before it.
    // Binding controls that are bound already brings them to the top.
    void bindControls(SessionControls* controls);
    void unbindControls(SessionControls* controls);
    // Binds these controls alone (nullptr: none).
    void setControls(SessionControls* controls);
    SessionControls* controls() const { return mControls.empty() ? nullptr : mControls.back(); }
    // The status exchange shows what the controller reports in this
    // engine's front-panel state (so it does from the start); a window over
    // the engine shows it on its keys instead while it is open, and calls
    // this as it goes.
    void showStatusInState();
    // Switches the output as the OUTPUT key does; true when the output is
    // in that state afterwards (a refused or failed switch leaves it).
    bool SetOutput(bool on);
    void SetExecute(bool on);
    void SetLock(bool on);
    void SetTransient(bool on);
    void SetCsc(bool on);
    void SetSetupText(int field, const QString& text);
    // Chooses item index of setup list `list`; an item the list does not
    // have is refused with a KivError and nothing is written.
    void ChooseSetupItem(int list, int index);
    QString OutputRequest() const;
    void SetOutputRequest(const QString& request);
    void RefreshSetup();
    void RefreshShownPage();
    void RefreshStatus();

    // Announces a setup value as shown: its field in the settings file and
    // its text ("" and "" when the whole setup was shown afresh).
    void ShowSetupValue(const QString& field, const QString& value) { emit SetupChanged(field, value); }

signals:
    // A setup value is shown (see ShowSetupValue); every reply the engine
    // shows announces each value it named.
    void SetupChanged(const QString& field, const QString& value);
    // Program `program`'s rows left the settings file; `refresh` asks the
    // windows over the engine to show the selection afresh.
    void ProgramDeleted(int program, bool refresh);
    // A program or segment was shown as the session's selection (what the
    // show found): every window over the engine shows that selection.
    void ProgramShown(const ProgramShow::Shown& shown);
    // A phase cell write of program `program` has ended and the cells show
    // the settings file again; `changed`: a value was kept.
    void PhaseCellWritten(int program, bool changed);
    // The settings file's waveform wfNum changed: views draw it afresh.
    void WaveformChanged(int wfNum);
    // Waveform wfNum is the controller's, with this description.
    void UpdateWaveform(int wfNum, const QString& title, const QString& source, const QDateTime& dateTime,
                        const QString& comments);
    // The program the controller executes (-1 none), after a status
    // exchange or an execute.
    void ExecutingProgram(int program);

    // ---- reported errors ----
public:
    // The view that shows what a reported error stops and says: a running
    // data log ends and, when `box`, the message box shows the text. One
    // view at a time is the engine's, so an error is shown once however
    // many windows are open over the engine.
    class ErrorView {
    public:
        virtual ~ErrorView() = default;
        virtual void showError(const QString& text, bool box) = 0;
    };
    void setErrorView(ErrorView* view) { mErrorView = view; }
    ErrorView* errorView() const { return mErrorView; }
    // The failed operation that a Studio engine's errors start with
    // ("Execute failed.\r\n"), asked as each error is recorded.
    void setErrSource(std::function<QString()> source) { mErrSource = std::move(source); }
    QString ErrSource() const { return mErrSource ? mErrSource() : QString(); }
    // Records an error as the session reports it (see SessionErrors::record),
    // lights ERR and has the error view show it: with its box unless the
    // error was reported quietly (errors().verbose false) or the session is
    // the ZAD engine's, which keeps the text for its caller; any other
    // session forgets it again. Error follows. Returns the recorded text.
    QString LogError(const QString& text, long callerErrNumber = 0);
    // Forgets the last error and puts the ERR lamp out.
    void ClearError();
signals:
    // An error was reported, with its text and time.
    void Error(const QString& text, const QDateTime& dateTime);

private:
    ErrorView* mErrorView = nullptr;
    std::function<QString()> mErrSource;

private:
    Session mSession;
    SessionLink* mLink = nullptr;
    ControllerIdentity mIdentity;
    SetupValues mSetup;
    FrontPanelState mFrontPanel;
    StatusExchange mStatus;
    SessionErrors mErrors;
    StatusLamps mLamps{*this};
    ProgramSelection mPrograms;
    ProgramNodes mProgramNodes;
    ProgramCells mCells;
    Database mDatabase;
    ShownRows mShown;
    QList<SessionControls*> mControls;
    // Counts the transient key's requests: an end held back by a wait is
    // dropped once a later request came.
    quint64 mTransientRequests = 0;
    // Destroyed before the state above: a reader's link may still report.
    std::unique_ptr<SessionWriter> mWriter;
    std::unique_ptr<SessionReader> mReader;
};
