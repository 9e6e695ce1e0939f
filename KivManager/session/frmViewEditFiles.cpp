// The session window's program files: Edit > Export and Import on the
// Programs page.
#include "frmViewEdit.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "Identity.h"
#include "KivError.h"
#include "ProgramFile.h"
#include "ProgramValues.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>

namespace {
const QString kProgramFolderKey = QStringLiteral("Output Sequence Path");

FileDialogRequest programDialog(const QString& title)
{
    FileDialogRequest req;
    req.title = title;
    req.initialDir = GetSetting(SettingsSection(), kProgramFolderKey, AppInfo::programPath(QStringLiteral("Output Sequences")));
    req.filter = QStringLiteral("Program File (*.prg)|*.prg");
    req.overwritePrompt = false;
    return req;
}

void keepFolder(const QString& file)
{
    SaveSetting(SettingsSection(), kProgramFolderKey, QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}
} // namespace

bool frmViewEdit::programFilesShown() const
{
    return mnuEditExport->text().contains(QStringLiteral("Program"));
}

void frmViewEdit::mnuEditExport_Click()
{
    if (!programFilesShown())
        return;
    const auto chosen = DialogService::instance().saveFile(programDialog(QStringLiteral("Export program to:")));
    if (!chosen || chosen->fileName.isEmpty())
        return;
    keepFolder(chosen->fileName);
    try {
        ProgramFile::exportFile(mDb, mProgSel, chosen->fileName);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to save \"") + QFileInfo(chosen->fileName).fileName() +
                   QStringLiteral("\". Make sure this file is not currently in use.\r\n") + e.description(),
               vbCritical, QStringLiteral("Error"));
    }
}

void frmViewEdit::mnuEditImport_Click()
{
    if (!programFilesShown() || !mEditable || mProgSel <= 0)
        return;
    FileDialogRequest req = programDialog(QStringLiteral("Import program from:"));
    const auto chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    keepFolder(chosen->fileName);
    const QString name = QFileInfo(chosen->fileName).fileName();
    const int limit = IsFamilySmall(mModel) ? 50 : INT_MAX;
    ProgramFile::Parsed parsed;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        QFile f(chosen->fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw KivError(KivErr::BadData, QStringLiteral("Import Program"), f.errorString());
        parsed = ProgramFile::parse(f.readAll(), limit);
        // The whole file is checked; the program is replaced in one step.
        mProgRSet.close();
        mSegRSet.close();
        ProgramFile::store(mDb, mProgSel, parsed);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to open \"") + name +
                   QStringLiteral("\". Make sure this file is not currently in use or is the right format.\r\n") +
                   e.description(),
               vbCritical, QStringLiteral("Error"));
        RefreshSelectedNode();
        return;
    }
    if (parsed.droppedSegments > 0)
        MsgBox(QStringLiteral("\"%1\" holds %2 segments; this controller takes %3, so the last %4 were left out.")
                   .arg(name)
                   .arg(parsed.segments.size() + parsed.droppedSegments)
                   .arg(limit)
                   .arg(parsed.droppedSegments),
               vbExclamation, QStringLiteral("Import Program"));
    SendSelectedProgram();
    emit ProgramChanged(mProgSel);
}
