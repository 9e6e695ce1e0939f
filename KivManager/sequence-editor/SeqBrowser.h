#pragma once

// The Studio's sequence browser, as far as it goes today: a window that
// lists the sequence files (".fm1" to ".fm3") under the program folder's
// "Output Sequences" folder and opens the chosen one in the browser's
// sequence editor, which is bound to the Studio's session engine. It passes
// the Studio's reports on to that editor. It asks the controller for the
// CRCs of its stored programs, so a file opened here belongs to the first
// program that holds the same sequence (same CRC), as the editor needs to
// tell whether its program is stored. When the editor asks to be saved
// under a name (its save-as command, or an execute of a sequence that no
// program holds) the browser's file panel turns into a save panel: a file
// name and the controller program to store the sequence into (a number
// box, until the browser has its grid of the controller's programs); after
// the save an execute request runs again. The program grid and the file
// commands are not there yet.

#include "SeqStudioLink.h"
#include "StudioServices.h"
#include "frmOutputSeq.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class MinimalSequenceBrowser;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShowEvent;
class QSpinBox;



class SeqBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit SeqBrowserView(QWidget* parent = nullptr);
    QListWidget* FileView = nullptr;
    // The open and save panel: in open mode only its keys show ("Open");
    // in save mode the file name and the program box too ("Save").
    QWidget* fraFileName = nullptr;
    QLineEdit* txtFileName = nullptr;
    QSpinBox* spnProgram = nullptr;   // 0: no program ("None")
    QPushButton* cmdOpenSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdRefresh = nullptr;

signals:
    // The window is shown (again).
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
};

class SeqBrowser : public StudioBrowser {
public:
    // InitBrowser: binds to the Studio and creates the visible editor.
    explicit SeqBrowser(frmKivStudio* studio);
    ~SeqBrowser() override;

    QWidget* window() override;
    void Form_QueryUnload(bool* cancel, int unloadMode) override;

    void setExecutingProgram(int prog) override;
    QString progPanelText() const override { return mProgText; }
    QString progPanelPicture() const override { return mProgPicture; }
    void SetupChanged(const QString& field, const QString& data) override;
    void TransientDone() override;
    void progress(int percent) override;
    void StatusMessage(const QString& status) override;
    void EnableControls(bool enable) override;
    void ButtonStatus(int item, bool value) override;
    void StatusEvent(StatusPanel* panel) override;
    // The controller's programs were reloaded, or the editor's own program
    // changed: their CRCs are asked again and the editor's run state follows.
    void RefreshPrograms() override;
    void ProgramChanged(int prog) override;

    // The CRC text of program p as the controller last listed it: "0" for
    // p 0 and below, "" for an empty slot or while the list is not known.
    QString GetProgNameCRC(int program) const;
    // The first program from 1 whose CRC is crc; -1 when none is.
    int ProgramOfCrc(qint16 crc) const;
    // Asks the controller for its programs' CRCs (":PROG:EXEC?;:PROG:CRC?");
    // a failure is logged by the session and leaves the list unknown.
    void ReadProgramCrcs();

    // The folder the files are listed from.
    static QString sequenceRoot();
    // Lists the sequence files again.
    void RefreshFiles();
    // Opens a sequence file in the editor and shows it; false (after
    // telling the user) when it could not be read, or when the user kept
    // the changed sequence the editor holds.
    bool OpenFile(const QString& path);

    // ---- open and save panel ----
    // The editor's save-as request (0 save only, 1 save and execute, 2 save
    // and execute with trigger): the panel enters save mode.
    void SaveAsRequested(int request);
    void SetOpenSaveMode(bool save);
    // True exactly while the panel's action key reads "Save".
    bool IsSaveMode() const;
    int saveRequest() const { return mSaveRequest; }
    // Open mode: opens the chosen file. Save mode: checks the name and the
    // program, writes the file, stores it into the program and, for an
    // execute request, runs the execution again. A refused save stays in
    // save mode.
    void cmdOpenSave_Click();
    // Save mode: back to open mode; nothing written or stored, the
    // editor's pending execute dropped. Open mode: hides the browser.
    void cmdCancel_Click();
    // The path a save writes: the name without its extension, in folder,
    // with ".fm" and the form digit.
    static QString SavePath(const QString& folder, const QString& typedName, int form);

    frmOutputSeq* mFrmOutputSeq() const { return mEditor; }
    SeqBrowserView* view() const { return mView; }

private:
    void InitWaveCombos();
    void RestoreWindowState();
    // Save mode's end: the editor back in use, and what was asked of it.
    void finishSave(int request);

    QPointer<frmKivStudio> mStudio;
    StudioSeqOwner mOwner;
    QPointer<SeqBrowserView> mView;
    QPointer<frmOutputSeq> mEditor;
    std::unique_ptr<MinimalSequenceBrowser> mEvents;
    QString mProgText, mProgPicture;
    bool mWaveCombos = false;
    // The CRC texts of programs 1 to 99 (index p - 1); empty while unknown.
    QStringList mProgramCrcs;
    int mSaveRequest = 0;
    // The browser's window state when save mode began; -1: it was hidden.
    int mSavedWindowState = -1;
    // The folder the save writes into.
    QString mSaveFolder;
};

// Makes the Studio create this browser when it connects.
void RegisterSequenceBrowser();
