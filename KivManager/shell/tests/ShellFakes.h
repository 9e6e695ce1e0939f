/*
 * Records what the main window calls, so that tests can compare it with what they expect. Doc
 * appends a name to calls in its overrides, and several classes derived from it differ only in
 * their class name, on which the toolbar's dispatch branches. A test fills public fields such as
 * activeSet and calls open(); once activated, the window hands those states to
 * frmMDI::FormActivate. Some fakes add a second interface, such as ZadResultsWindow, which the
 * dispatch reaches by dynamic_cast.
 */
#pragma once

// Small windows standing in for the later windows the main window serves.
// They live in a namespace; the main window knows a window's kind by its
// class name without namespace.

#include "KivError.h"
#include "ShellInterfaces.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAction>
#include <QComboBox>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <memory>

namespace fake {

// A document window that records which members were called.
class Doc : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit Doc(const QString& caption = QString())
    {
        setWindowTitle(caption);
        // Closing deletes the window, so a test that closes one needs a guarded pointer to look at
        // it afterwards.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(300, 200);
    }
    // Keeps the registry free of dangling entries, however the window is destroyed.
    ~Doc() override { WindowRegistry::remove(this); }

    // What the window passes when activated.
    ToolbarSet activeSet;
    // In the order of the calls, so a test can also check that one came before another.
    QStringList calls;
    // Seen while New ran: the Tag; while Print ran: whether Print was enabled.
    QString tagDuringNew;
    // Starts as true, so false proves that a print member ran while the button was disabled.
    bool printEnabledDuringCall = true;
    QToolButton* dropButton = nullptr;

    void Form_Activate() override
    {
        calls << "Form_Activate";
        if (frmMDI* m = frmMDI::instance()) {
            // A copy, because FormActivate may fill in an empty print tip and activeSet should
            // stay as the test wrote it.
            ToolbarSet s = activeSet;
            m->FormActivate(true, 10, s);
        }
    }
    void Form_Deactivate() override
    {
        calls << "Form_Deactivate";
        // The base class puts the toolbar back to the idle set.
        DocumentWindow::Form_Deactivate();
    }
    void mnuFileNew_Click() override
    {
        calls << "mnuFileNew_Click";
        // Copied during the call, since NewTagScope clears the Tag as soon as this returns.
        tagDuringNew = mnuFileNewTag;
    }
    void mnuFileOpen_Click() override { calls << "mnuFileOpen_Click"; }
    void mnuFileImport_Click() override { calls << "mnuFileImport_Click"; }
    void mnuFileSave_Click() override { calls << "mnuFileSave_Click"; }
    void mnuFileExport_Click() override { calls << "mnuFileExport_Click"; }
    void mnuFileSaveAs_Click() override { calls << "mnuFileSaveAs_Click"; }
    void mnuFileRevert_Click() override { calls << "mnuFileRevert_Click"; }
    void mnuFilePrint_Click() override { print("mnuFilePrint_Click"); }
    void ImportWaveform() override { calls << "ImportWaveform"; }
    void ExportWaveform() override { calls << "ExportWaveform"; }
    void PrintWaveform() override { print("PrintWaveform"); }
    void SaveRTF() override { calls << "SaveRTF"; }
    void PrintSequence() override { print("PrintSequence"); }
    void ExportData() override { calls << "ExportData"; }
    void PrintData() override { print("PrintData"); }
    void ButtonDropDown(QToolButton* button) override
    {
        calls << "ButtonDropDown";
        dropButton = button;
    }

    // Shows the window in the main window and registers it.
    void open()
    {
        // Registered first, so the window is already known if showing it activates it.
        WindowRegistry::add(this);
        WindowRegistry::showAsChild(this);
    }

private:
    // A click on the toolbar disables Print around the call, which this observes from inside.
    // Called directly, it sees whatever state the button has.
    void print(const char* name)
    {
        calls << QString::fromLatin1(name);
        if (frmMDI* m = frmMDI::instance())
            printEnabledDuringCall = m->tlbButton(QStringLiteral("Print"))->isEnabled();
    }
};

// Each class needs its own Q_OBJECT, although it adds nothing: without it the meta object would
// report the name Doc and the dispatch would take the wrong branch.
class frmWaves : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmKivMeter : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmTestSequence : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmTestPlan : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmReport : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmOutputSeq : public Doc { Q_OBJECT public: using Doc::Doc; };
class frmTransient : public Doc { Q_OBJECT public: using Doc::Doc; };
// A kind the dispatch doesn't name, for its fallbacks: Open, for example, ends in the File menu's
// own command.
class frmSomethingElse : public Doc { Q_OBJECT public: using Doc::Doc; };

// A session window.
class frmViewEdit : public Doc, public SessionWindowView {
    Q_OBJECT
public:
    frmViewEdit(const QString& title, const QString& file, int mode) : Doc(QStringLiteral("View KIV Settings - ") + title)
    {
        fileTitle = title;
        fileName = file;
        // Modes 3 and 6 are folded into mode 2 and remembered in slave. Passing 3 gives mode 2 and
        // slave 3; passing 1 gives mode 1 and slave 0.
        this->mode = mode == 3 || mode == 6 ? 2 : mode;
        slave = mode == 3 || mode == 6 ? mode : 0;
        // Tests the member, not the parameter, so 3 and 6 get this title as well as 2.
        if (this->mode == 2)
            setWindowTitle(QStringLiteral("KIV Control Setup"));
    }
    int mode = 0, slave = 0;
    bool connected = false;
    QString fileName, fileTitle, rsrc;
    int unloads = 0;

    int sessionMode() const override { return mode; }
    int sessionSlaveMode() const override { return slave; }
    bool sessionConnected() const override { return connected; }
    QString sessionFileName() const override { return fileName; }
    QString sessionFileTitle() const override { return fileTitle; }
    QString sessionRsrcName() const override { return rsrc; }
    void unloadSession() override
    {
        ++unloads;
        WindowRegistry::remove(this);
        // Deleted later, not at once, so the caller can finish with this window first. The
        // destructor then calls remove a second time.
        WindowRegistry::frameOf(this)->deleteLater();
    }
};

class frmKivStudio : public Doc, public StudioWindow {
    Q_OBJECT
public:
    frmKivStudio() : Doc(QStringLiteral("KIV Studio")) {}
    bool connected = false;
    bool engineConnected() const override { return connected; }
    void unloadStudio() override
    {
        WindowRegistry::remove(this);
        WindowRegistry::frameOf(this)->deleteLater();
    }
};

class frmZADResults : public Doc, public ZadResultsWindow {
    Q_OBJECT
public:
    frmZADResults(const QString& caption, const QString& tag) : Doc(caption), mTag(tag) {}
    // title is empty at first, which sends the Save button to SaveAs; a test has to set it to
    // reach SaveFile.
    QString folder, base, title;
    bool protect = false;
    void SetFile(const QString& f, const QString& b) override
    {
        folder = f;
        base = b;
        calls << "SetFile";
    }
    // Leaves protect alone: the main window sets it in a call of its own after saving.
    void SaveFile() override { calls << "SaveFile"; }
    bool PROTECT() const override { return protect; }
    void setPROTECT(bool p) override { protect = p; }
    QString resultsFileTitle() const override { return title; }
    void SaveAs() override { calls << "SaveAs"; }
    void PrintReport() override { calls << "PrintReport"; }
    QString resultsTag() const override { return mTag; }

private:
    QString mTag;
};

class frmZAD : public Doc, public ZadConsole {
    Q_OBJECT
public:
    frmZAD() : Doc(QStringLiteral("ZAD"))
    {
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    }
    // Both results windows are null until a test sets them, and the Save button skips a null one.
    frmZADResults* data = nullptr;
    frmZADResults* report = nullptr;
    QComboBox* combo = nullptr;
    QStringList runs;
    // Tells a newly opened console, which is cleaned up once, from one that was only brought
    // forward.
    int cleanups = 0;
    void Cleanup() override { ++cleanups; }
    void Resume() override { runs << QStringLiteral("Resume"); }
    void StepCurrentRow() override { runs << QStringLiteral("Step"); }
    void ShowLastError() override { runs << QStringLiteral("Error"); }
    ZadResultsWindow* dataDocument() const override { return data; }
    ZadResultsWindow* reportDocument() const override { return report; }
    QComboBox* comboBox(int index) const override { return index == 0 ? combo : nullptr; }
};

// A settings read or write window; what happened to it is kept in `log`.
class TransferWindow : public SettingsTransferWindow {
public:
    // Shared with the test, which can thus still read it after the window has been destroyed.
    struct Log {
        QStringList calls;
        QString failWith;  // InitTable throws with this description when set
    };
    explicit TransferWindow(std::shared_ptr<Log> log) : mLog(std::move(log)) {}
    void InitTable(const QString& title, const QString& file) override
    {
        // Logged before the throw, so a failed attempt shows up too. The two-argument arg()
        // replaces both places in one pass, so a title containing %2 is not expanded.
        mLog->calls << QStringLiteral("InitTable %1 %2").arg(title, file);
        if (!mLog->failWith.isEmpty())
            throw KivError(-123, QStringLiteral("InitTable"), mLog->failWith);
    }
    void showModal() override { mLog->calls << QStringLiteral("showModal"); }
    void unload() override { mLog->calls << QStringLiteral("unload"); }

private:
    std::shared_ptr<Log> mLog;
};

} // namespace fake
