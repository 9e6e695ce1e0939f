// The main window's commands: open a settings file, read and write a
// controller's settings, KIV Control, KIV Studio, help, about, exit, the
// ZAD run menu and the combo-list popup.
#include "frmMDI.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ComboLists.h"
#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmAbout.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Filled once during static initialisation, so SettingsFileFilter() runs before main(). The open,
// read and write dialogs for settings files all share the result.
const QString kMdbFilter = SettingsFileFilter();

QString settingsFolder()
{
    // Looked up at each call rather than kept, with the program's own Settings folder as the
    // default for a path that was not stored.
    return GetSetting(SettingsSection(), QStringLiteral("Settings File Path"), AppInfo::programPath(QStringLiteral("Settings")));
}

// The open session windows, in load order.
QList<QWidget*> sessionWindows()
{
    // The result is a list of its own, so a caller can activate or unload a window while it walks
    // the list without disturbing the registry's own loop.
    QList<QWidget*> out;
    for (QWidget* w : WindowRegistry::windows())
        if (dynamic_cast<SessionWindowView*>(w))
            out << w;
    return out;
}

SessionWindowView* sessionOf(QWidget* w)
{
    // Gives nullptr for a window that is no session window. The loops below use the result
    // unchecked because sessionWindows() kept only windows that passed this same cast.
    return dynamic_cast<SessionWindowView*>(w);
}

// A test sequence (".tsq") or test plan (".tpl") file, by its name.
bool isTestFile(const QString& path)
{
    // Only the text after the last dot counts, in either case: "a.b.TSQ" is a test file. The file
    // itself is not opened.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("tsq"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("tpl"), Qt::CaseInsensitive) == 0;
}

} // namespace

QWidget* frmMDI::findStudio() const
{
    // Matches by the kind string, not by type. Callers therefore still cast the result to
    // StudioWindow and test that cast before they use it.
    for (QWidget* w : WindowRegistry::windows())
        if (WindowKind(w) == QStringLiteral("frmKivStudio"))
            return w;
    return nullptr;
}

// ---------------------------------------------------------------- open

void frmMDI::mnuFileOpenView_Click()
{
    // OpenFile() takes its argument by reference and may overwrite it, so a local variable is
    // needed. The mode it hands back is not used here.
    int kind = 0;
    // With a ZAD results window in front, the wording of the menu item picks the file type: a text
    // containing "data" gives 4, any other gives 5.
    if (WindowKind(activeChild()) == QStringLiteral("frmZADResults"))
        kind = mnuFileOpenView->text().contains(QStringLiteral("data"), Qt::CaseInsensitive) ? 4 : 5;
    OpenFile(kind);
}

// The argument goes both ways. It selects the dialog on entry, and becomes 0 or 1 only when a
// settings file gets past the checks. After a cancelled dialog, a test file or a file already open
// it keeps the caller's value, so a 0 on return does not prove that a window opened.
void frmMDI::OpenFile(int& kind)
{
    const bool zadResults = kind == 4 || kind == 5;
    FileDialogRequest req;
    if (zadResults) {
        req.title = QStringLiteral("Open ZAD Results:");
        req.filter = QStringLiteral("ZAD Data (*.dat)|*.dat|ZAD Report (*.rpt)|*.rpt");
        // The index counts from 1 in the order of the filter text: kind 4 preselects the *.dat
        // entry, kind 5 the *.rpt entry.
        req.filterIndex = kind == 4 ? 1 : 2;
        req.initialDir = GetSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"),
                                    AppInfo::programPath(QStringLiteral("ZAD Results")));
    } else {
        req.title = QStringLiteral("Open Kiv Settings file:");
        req.filter = kMdbFilter;
        req.initialDir = settingsFolder();
        req.readOnlyBox = true;
    }
    req.mustExist = true;
    const auto chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    const QString path = chosen->fileName;
    const QString title = FileTitleOfPath(path);

    // Must come before the path is stored further down, so that opening a test file leaves the
    // remembered settings path alone.
    if (!zadResults && isTestFile(path)) {
        // A test sequence or test plan is no settings file: it opens in the
        // Studio's window for it, or is refused with the way to open it.
        QWidget* studio = findStudio();
        // Casting a null studio gives null again, so having no Studio and having one that declines
        // the file both end in the message below.
        auto* owner = dynamic_cast<StudioWindow*>(studio);
        if (owner && owner->openTestFile(path))
            return;
        MsgBox(QStringLiteral("\"") + title
                   + QStringLiteral("\" is a test sequence or test plan, not a settings file.\r\n"
                                    "Connect the KIV Studio, then open it with Open... in the Studio's Duva Reridav "
                                    "menu."),
               vbInformation, QStringLiteral("File Open"));
        if (studio)
            ActivateForm(studio);
        return;
    }
    if (!zadResults) {
        // A file that a session window shows, or that a connected simulator
        // runs on, is open already.
        for (QWidget* w : sessionWindows()) {
            SessionWindowView* s = sessionOf(w);
            // The second name counts only while the session is connected. A disconnected session
            // blocks the file through its own file name alone.
            if (SamePath(s->sessionFileName(), path) || (s->sessionConnected() && SamePath(s->sessionRsrcName(), path))) {
                MsgBox(QStringLiteral("This file \"") + path + QStringLiteral("\" is already open."), vbInformation,
                       QStringLiteral("File Open"));
                ActivateForm(w);
                return;
            }
        }
        SaveSettingsFilePath(path);
        // Ticking the read-only box gives mode 0, leaving it clear gives mode 1. The caller sees
        // this value as well as the new window.
        kind = chosen->readOnly ? 0 : 1;
        if (const auto& open = GetWindowFactories().openSessionWindow) {
            WaitCursor busy;
            open(title, path, kind);
        }
        return;
    }

    // ZAD results: the folder is remembered, then both documents open on
    // the file's base name.
    const QString folder = FolderOfPath(path);
    // Stored before the name is examined, so the folder is remembered even when the title has no
    // dot and nothing opens.
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    // Cuts at the first dot, not the last: a title of "run.1.dat" gives the base "run". Data and
    // report files must therefore share everything before that first dot.
    const qsizetype dot = title.indexOf(u'.');
    if (dot < 0)
        return;
    const QString base = title.left(dot);
    // Both documents get the same folder and base name, whichever of the two file types was
    // picked. A document the console does not have is skipped.
    if (ZadConsole* z = zad()) {
        if (ZadResultsWindow* d = z->dataDocument())
            d->SetFile(folder, base);
        if (ZadResultsWindow* r = z->reportDocument())
            r->SetFile(folder, base);
    }
}

// ---------------------------------------------------------------- read and write

void frmMDI::mnuFileRead_Click()
{
    FileDialogRequest req;
    req.title = QStringLiteral("Save KIV Settings To:");
    req.initialDir = settingsFolder();
    req.fileName = QStringLiteral("Kiv Settings");
    req.filter = kMdbFilter;
    // The program asks about replacing the file itself, after it made sure
    // no window holds it: a held file is refused before the user is asked.
    req.overwritePrompt = false;
    const auto chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    QString path = chosen->fileName;
    // A bare "Kiv Settings" becomes "Kiv Settings.mdb". This has to happen before the checks
    // below, so that they test the name that will really be written.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mdb");
    const QString title = FileTitleOfPath(path);

    // The new file replaces the chosen one: refused while any session
    // window holds that file, a hidden engine included, or a connected
    // simulator runs on it.
    for (QWidget* w : sessionWindows()) {
        SessionWindowView* s = sessionOf(w);
        if (SamePath(s->sessionFileName(), path) || (s->sessionConnected() && SamePath(s->sessionRsrcName(), path))) {
            MsgBox(QStringLiteral("This file \"") + path
                       + QStringLiteral("\" is currently open and cannot be written over."),
                   vbInformation, QStringLiteral("File Open"));
            // A hidden window can hold the file too. It blocks the write like any other but is not
            // brought to the front.
            if (IsWindowShown(w))
                ActivateForm(w);
            return;
        }
    }
    // The question appears only for an existing file. The second button, No, is the default, and
    // any answer but Yes leaves before the path is stored or a reader is made.
    if (QFileInfo::exists(path)
        && MsgBox(QStringLiteral("\"") + path + QStringLiteral("\" already exists.\r\nDo you want to replace it?"),
                  vbYesNo | vbExclamation | vbDefaultButton2, req.title)
               != vbYes)
        return;
    SaveSettingsFilePath(path);

    const auto& make = GetWindowFactories().newSettingsReader;
    // With no factory set the pointer stays null and the command ends quietly. Otherwise this
    // method owns the window and destroys it on every way out.
    std::unique_ptr<SettingsTransferWindow> reader = make ? make() : nullptr;
    if (!reader)
        return;
    // The table is set up before the window shows, so a KivError ends in a message and an unload,
    // and the user never sees a half-prepared window.
    try {
        reader->InitTable(title, path);
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Error"));
        reader->unload();
        return;
    }
    reader->showModal();
}

void frmMDI::mnuFileWrite_Click()
{
    FileDialogRequest req;
    req.title = QStringLiteral("Select file to write to Kiv:");
    req.initialDir = settingsFolder();
    req.filter = kMdbFilter;
    req.mustExist = true;
    const auto chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    const QString path = chosen->fileName;
    const QString title = FileTitleOfPath(path);
    // Stored before InitTable() runs, so the path is remembered even if the file then cannot be
    // opened.
    SaveSettingsFilePath(path);

    const auto& make = GetWindowFactories().newSettingsWriter;
    std::unique_ptr<SettingsTransferWindow> writer = make ? make() : nullptr;
    if (!writer)
        return;
    try {
        writer->InitTable(title, path);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to open \"") + title
                   + QStringLiteral("\". Make sure this file is not currently in use.\r\n") + e.description(),
               vbCritical, QStringLiteral("Error"));
        writer->unload();
        return;
    }
    writer->showModal();
}

// ---------------------------------------------------------------- control and studio

void frmMDI::mnuFileControl_Click()
{
    for (QWidget* w : sessionWindows()) {
        SessionWindowView* s = sessionOf(w);
        // A window in mode 2 whose slave mode is 6 is passed over. It does not stand in for KIV
        // Control, and the search goes on.
        if (s->sessionMode() == 2 && s->sessionSlaveMode() != 6) {
            ActivateForm(w);
            return;
        }
    }
    if (QWidget* studio = findStudio()) {
        auto* st = dynamic_cast<StudioWindow*>(studio);
        // A connected Studio blocks KIV Control and is brought forward. One that is not connected
        // is unloaded below, and the command carries on.
        if (st && st->engineConnected()) {
            ActivateForm(studio);
            MsgBox(QStringLiteral("You must close \"") + studio->windowTitle()
                       + QStringLiteral("\" before you can open KIV Control."),
                   vbInformation, QStringLiteral("Unable to open KIV Control"));
            return;
        }
        if (st)
            st->unloadStudio();
    }

    const QString folder = GetSetting(SettingsSection(), QStringLiteral("Cache File Path"), AppInfo::programFolder());
    // Gathered after the Studio was unloaded, so the names come from the session windows that are
    // registered at this point.
    QStringList held;
    for (QWidget* w : sessionWindows())
        held << sessionOf(w)->sessionFileTitle();
    const QString name = NextCacheFileName(held);
    if (name.isEmpty()) {
        // Every cache name is taken: a window on no file would have nowhere
        // to keep the controller's settings.
        MsgBox(QStringLiteral("Every session cache file in \"") + folder
                   + QStringLiteral("\" is in use. Close a KIV Control window first."),
               vbInformation, QStringLiteral("Unable to open KIV Control"));
        return;
    }
    if (const auto& open = GetWindowFactories().openSessionWindow) {
        WaitCursor busy;
        // Mode 2 is what the loop at the top of this method and the one in mnuFileStudio_Click()
        // look for, so the window opened here is found again by both.
        open(name, QDir(folder).filePath(name), 2);
    }
}

void frmMDI::mnuFileStudio_Click()
{
    // This also runs from the first tick of the refresh timer when the opening was armed at
    // start-up, so an existing Studio is reused instead of opening a second one.
    if (QWidget* studio = findStudio()) {
        ActivateForm(studio);
        return;
    }
    for (QWidget* w : sessionWindows()) {
        SessionWindowView* s = sessionOf(w);
        if (s->sessionMode() != 2)
            continue;
        // An unconnected session in mode 2 gives way to the Studio. The break leaves only the
        // loop, so the Studio still opens below; a connected one ends the command instead.
        if (!s->sessionConnected()) {
            s->unloadSession();
            break;
        }
        ActivateForm(w);
        MsgBox(QStringLiteral("You must close \"") + w->windowTitle()
                   + QStringLiteral("\" before you can open KIV Studio."),
               vbInformation, QStringLiteral("Unable to open KIV Studio"));
        return;
    }
    if (const auto& open = GetWindowFactories().openStudio) {
        WaitCursor busy;
        open();
    }
}

void frmMDI::mnuFileExit_Click()
{
    // Goes through closeEvent(), so a child window that refuses to close keeps the program
    // running.
    close();
}

// ---------------------------------------------------------------- help

void frmMDI::mnuHelpTopics_Click()
{
    const QFileInfo file(mHelpFile);
    if (!file.isFile() || !file.isReadable()) {
        if (mHelpWindow)
            mHelpWindow->close();
        // The browser deletes itself on closing, but Qt may do that later. Clearing the pointer
        // now makes the next call build a new window rather than reuse the dying one.
        mHelpWindow = nullptr;
        MsgBox(QStringLiteral("Unable to open \"") + mHelpFile + QStringLiteral("\"."), vbQuestion,
               QStringLiteral("Missing Help File"));
        return;
    }
    // Null both before the first use and after the user closed the help, since the guarded pointer
    // clears itself when the browser is deleted.
    auto* browser = qobject_cast<QTextBrowser*>(mHelpWindow.data());
    if (!browser) {
        browser = new QTextBrowser(this);
        // Having a parent would otherwise embed the browser in the main window. The flag makes it
        // a separate window that is still destroyed with its parent.
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setObjectName(QStringLiteral("helpWindow"));
        browser->setOpenExternalLinks(false);
        browser->resize(640, 560);
        mHelpWindow = browser;
    }
    // The page has to be loaded first: the title and the anchor used below are taken from the
    // loaded document.
    browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    browser->setWindowTitle(browser->documentTitle().isEmpty() ? AppInfo::title() + QStringLiteral(" Help")
                                                               : browser->documentTitle());
    // The help opens at context 1004, the overview.
    browser->scrollToAnchor(QStringLiteral("context-1004"));
    // A reused help window may be covered by others, so showing it is not enough; it is also
    // raised and given the focus.
    browser->show();
    browser->raise();
    browser->activateWindow();
}

void frmMDI::mnuHelpAbout_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmAbout about(this);
    // The wait cursor covers only the building of the dialog. Left in place, it would override
    // every cursor in the program while the dialog is open.
    QApplication::restoreOverrideCursor();
    ShowModal(about);
}

// ---------------------------------------------------------------- window list and run menu

void frmMDI::mnuWindowList_Click(int index)
{
    SelectWindowListItem(index, *mnuWindowList);
}

void frmMDI::loadForm(const QString& name)
{
    // The ZAD entries of the Window list stand there in ZAD mode and while
    // the console is open.
    if (!ZadMode() && !zad())
        return;
    // "Cleanup" is a command rather than a form name, so it returns before the message about a
    // form that is not loaded.
    if (name == QStringLiteral("Cleanup")) {
        if (ZadConsole* z = zad())
            z->Cleanup();
        return;
    }
    MsgBox(QStringLiteral("Form \"") + name + QStringLiteral("\" not loaded!!!"), vbCritical, QStringLiteral("Error"));
}

void frmMDI::mnuRunError_Click()
{
    if (ZadConsole* z = zad())
        z->ShowLastError();
}

void frmMDI::mnuRunResume_Click()
{
    if (ZadConsole* z = zad())
        z->Resume();
}

void frmMDI::mnuRunStep_Click()
{
    if (ZadConsole* z = zad())
        z->StepCurrentRow();
}

void frmMDI::mnuComboListImport_Click()
{
    // The tag must be set before the popup shows, as it alone tells which box is meant. Text that
    // is no number converts to 0, and a null box is skipped.
    if (ZadConsole* z = zad())
        if (QComboBox* combo = z->comboBox(mnuComboListTag.toInt()))
            ImportExportComboList(false, combo, QString());
}

void frmMDI::mnuComboListExport_Click()
{
    // The same path as the import, with true as the first argument to select the export.
    if (ZadConsole* z = zad())
        if (QComboBox* combo = z->comboBox(mnuComboListTag.toInt()))
            ImportExportComboList(true, combo, QString());
}
