/*
 * Moves programs and waveforms between files and the engine's settings file. Both directions first
 * ask which page is shown, then let the user choose a file, and only then read or write. An import
 * parses the whole file before anything stored is replaced, so a file that cannot be read or
 * parsed changes nothing. Errors travel as KivError up to the transfer methods, which turn them
 * into a message box or a log entry.
 */
#include "SessionFiles.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ControllerEngine.h"
#include "DialogService.h"
#include "Identity.h"
#include "KivError.h"
#include "ProgramFile.h"
#include "ProgramValues.h"
#include "SettingsPrint.h"
#include "ValueCheck.h"
#include "WaveformFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>

namespace {
// Texts and folder setting of one kind of file. The default folder serves until a folder is stored
// under the key.
struct FileKind {
    QString exportTitle, importTitle, filter, folderKey, defaultFolder;
};

// Both records are built once and live until the program ends, so the returned reference stays
// valid.
const FileKind& kindOf(SessionFiles::Kind kind)
{
    static const FileKind programs{QStringLiteral("Export program to:"), QStringLiteral("Import program from:"),
                                   QStringLiteral("Program File (*.prg)|*.prg"), QStringLiteral("Output Sequence Path"),
                                   QStringLiteral("Output Sequences")};
    static const FileKind waveforms{QStringLiteral("Export waveform data to:"),
                                    QStringLiteral("Import waveform data from:"),
                                    QStringLiteral("Waveform Data (*.wfd)|*.wfd"), QStringLiteral("Waveform Path"),
                                    QStringLiteral("Waveforms")};
    return kind == SessionFiles::Kind::Program ? programs : waveforms;
}
} // namespace

// Export and import of one kind share the folder key, so an export to a folder makes the next
// import start there.
std::optional<QString> SessionFiles::choose(Kind which, bool forExport)
{
    const FileKind& kind = kindOf(which);
    FileDialogRequest req;
    req.title = forExport ? kind.exportTitle : kind.importTitle;
    req.initialDir = GetSetting(SettingsSection(), kind.folderKey, AppInfo::programPath(kind.defaultFolder));
    req.filter = kind.filter;
    req.overwritePrompt = false;
    const auto chosen =
        forExport ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    // An empty file name counts as a cancel, and the remembered folder stays as it was.
    if (!chosen || chosen->fileName.isEmpty())
        return std::nullopt;
    // The folder is stored before the file is read or written, so it is remembered even when the
    // transfer then fails.
    SaveSetting(SettingsSection(), kind.folderKey,
                QDir::toNativeSeparators(QFileInfo(chosen->fileName).absolutePath()));
    return chosen->fileName;
}

void SessionFiles::reportSaveFailure(const QString& file, const KivError& e)
{
    MsgBox(QStringLiteral("Unable to save \"") + QFileInfo(file).fileName() +
               QStringLiteral("\". Make sure this file is not currently in use.\r\n") + e.description(),
           vbCritical, QStringLiteral("Error"));
}

void SessionFiles::reportOpenFailure(const QString& file, const KivError& e)
{
    MsgBox(QStringLiteral("Unable to open \"") + QFileInfo(file).fileName() +
               QStringLiteral("\". Make sure this file is not currently in use or is the right format.\r\n") +
               e.description(),
           vbCritical, QStringLiteral("Error"));
}

// The system's reason goes into the error, so callers handle an unreadable file in the same catch
// as one with bad contents.
QByteArray SessionFiles::readWhole(const QString& path, const QString& source)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, source, f.errorString());
    return f.readAll();
}

using namespace SessionFiles;

Transfer::Transfer(ControllerEngine& engine, Hooks hooks) : mEngine(engine), mHooks(std::move(hooks)) {}

void Transfer::Export()
{
    // Asked once, before the dialog, so the kind of file chosen and the data written to it always
    // agree.
    const bool programs = mHooks.programsShown();
    const auto file = choose(programs ? Kind::Program : Kind::Waveform, true);
    if (!file)
        return;
    try {
        if (programs) {
            ProgramFile::exportFile(mEngine.database(), mEngine.programs().selected, *file);
        } else {
            const auto samples = ReadWaveformSamples(mEngine.database(), mHooks.waveform(), mHooks.bank());
            // Thrown rather than shown here so that the catch below reports it like any other
            // failed save. The file has not been written at this point.
            if (!samples)
                throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"),
                               QStringLiteral("Waveform %1 is not in the settings.").arg(mHooks.waveform()));
            WaveformFile::exportFile(*samples, *file);
        }
    } catch (const KivError& e) {
        reportSaveFailure(*file, e);
    }
}

void Transfer::Import()
{
    if (!mHooks.programsShown()) {
        importWaveform();
        return;
    }
    // Checked before the dialog: the import needs an editable session and a selected program,
    // numbered from 1.
    if (!mEngine.session().editable || mEngine.programs().selected <= 0)
        return;
    const auto file = choose(Kind::Program, false);
    if (!file)
        return;
    const QString name = QFileInfo(*file).fileName();
    // A file may give the large family more segments than a sequence holds.
    const ControllerCapabilities caps = mEngine.capabilities();
    // INT_MAX in effect means no limit. Only the small family has its extra segments dropped by
    // the parser.
    const int limit = caps.smallFamily ? caps.maxSegments : INT_MAX;
    ProgramFile::Parsed parsed;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor runs on every way out of the try block, an exception included, so the
        // wait cursor is gone before the message box of the catch opens.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        parsed = ProgramFile::parse(readWhole(*file, QStringLiteral("Import Program")), limit, mHooks.valueCheck());
        // The whole file is checked; the program is replaced in one step.
        mEngine.shown().program.close();
        mEngine.shown().segment.close();
        ProgramFile::store(mEngine.database(), mEngine.programs().selected, parsed);
    } catch (const KivError& e) {
        reportOpenFailure(*file, e);
        // The failure may have come from the store, after the shown program and segment were
        // closed, so the selected node is refreshed.
        mHooks.refreshSelectedNode();
        return;
    }
    // Dropped segments are a warning, not a failure: the program is already stored. With 10
    // segments kept and 2 dropped, the message gives 12 as the file's total.
    if (parsed.droppedSegments > 0)
        MsgBox(QStringLiteral("\"%1\" holds %2 segments; this controller takes %3, so the last %4 were left out.")
                   .arg(name)
                   .arg(parsed.segments.size() + parsed.droppedSegments)
                   .arg(limit)
                   .arg(parsed.droppedSegments),
               vbExclamation, QStringLiteral("Import Program"));
    // Reached only after a successful store, since each failure above returns.
    mHooks.sendSelectedProgram();
    mHooks.programChanged(mEngine.programs().selected);
}

// Takes the waveform and bank from the hooks when sending, after the dialog has closed, and hands
// storing and writing to the window's hook.
void Transfer::importWaveform()
{
    if (!mEngine.session().editable)
        return;
    const auto file = choose(Kind::Waveform, false);
    if (!file)
        return;
    // The whole line is read and checked before the waveform is replaced.
    QList<float> samples;
    try {
        samples = WaveformFile::parse(readWhole(*file, QStringLiteral("Waveform Import")));
    } catch (const KivError& e) {
        reportOpenFailure(*file, e);
        return;
    }
    const QFileInfo info(*file);
    // A separate try, because the file itself was good: a failure from here on is logged through
    // the engine instead of being reported as a file that would not open.
    try {
        // The title is the file name without its last suffix: "sine.v2.wfd" gives the title
        // "sine.v2" and the source "sine.v2.wfd". The file's modification time becomes the
        // waveform's date.
        mHooks.sendWaveform(mHooks.waveform(), mHooks.bank(), info.completeBaseName(), info.fileName(),
                            info.lastModified(), QString(), samples);
        // Mode 2 is a window that controls a controller; the other modes have no status to update.
        if (mEngine.session().mode == 2)
            mHooks.updateStatus();
    } catch (const KivError& e) {
        mEngine.LogError(QStringLiteral("Import Waveform failed.\r\n") + e.description());
    }
}
