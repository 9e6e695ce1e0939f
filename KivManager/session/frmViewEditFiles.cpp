// The session window's program and waveform files: Edit > Export and Import
// on the Programs page (".prg") and on the Waveforms page (".wfd").
#include "frmViewEdit.h"

#include "DialogService.h"
#include "SessionFiles.h"
#include "Identity.h"
#include "KivError.h"
#include "ProgramFile.h"
#include "ProgramValues.h"
#include "SettingsPrint.h"
#include "WaveformFile.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <climits>

using namespace SessionFiles;

// Tells whether the Export and Import commands now mean programs or waveforms, going by the Export
// item's text. Both handlers branch on it, so that text must contain "Program" while the Programs
// page is in front and must not on the Waveforms page.
bool frmViewEdit::programFilesShown() const
{
    return mMnuEditExport->text().contains(QStringLiteral("Program"));
}

void frmViewEdit::mnuEditExport_Click()
{
    const bool programs = programFilesShown();
    const auto file = choose(programs ? Kind::Program : Kind::Waveform, true);
    if (!file)
        return;
    try {
        if (programs) {
            ProgramFile::exportFile(mDb, mProgSel, *file);
        } else {
            // mWaveIndex counts from 0 and waveforms from 1, so index 0 exports waveform 1 of the
            // shown bank.
            const auto samples = ReadWaveformSamples(mDb, mWaveIndex + 1, shownBank());
            if (!samples)
                throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"),
                               QStringLiteral("Waveform %1 is not in the settings.").arg(mWaveIndex + 1));
            WaveformFile::exportFile(*samples, *file);
        }
    } catch (const KivError& e) {
        reportSaveFailure(*file, e);
    }
}

void frmViewEdit::mnuEditImport_Click()
{
    if (!programFilesShown()) {
        importWaveformFile();
        return;
    }
    // Program 0 cannot be replaced by an import, nor can anything while editing is off.
    if (!mEditable || mProgSel <= 0)
        return;
    const auto file = choose(Kind::Program, false);
    if (!file)
        return;
    const QString name = QFileInfo(*file).fileName();
    // A file may give the large family more segments than a sequence holds.
    const ControllerCapabilities caps = mEngine->capabilities();
    const int limit = caps.smallFamily ? caps.maxSegments : INT_MAX;
    ProgramFile::Parsed parsed;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Leaving the try block restores the cursor on success and on an exception alike, and does
        // so before the catch below reports the failure.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // Parsing comes first, so a file that is refused throws before the record sets are closed
        // or the stored program is touched.
        parsed = ProgramFile::parse(readWhole(*file, QStringLiteral("Import Program")), limit, valueCheck());
        // The whole file is checked; the program is replaced in one step.
        mProgRSet.close();
        mSegRSet.close();
        ProgramFile::store(mDb, mProgSel, parsed);
    } catch (const KivError& e) {
        reportOpenFailure(*file, e);
        // The failure may have come after the record sets were closed, so the selected node is
        // loaded again.
        RefreshSelectedNode();
        return;
    }
    // With a limit of 50, a file of 60 segments leaves 50 parsed and 10 dropped, and the message
    // gives 60, 50 and 10.
    if (parsed.droppedSegments > 0)
        MsgBox(QStringLiteral("\"%1\" holds %2 segments; this controller takes %3, so the last %4 were left out.")
                   .arg(name)
                   .arg(parsed.segments.size() + parsed.droppedSegments)
                   .arg(limit)
                   .arg(parsed.droppedSegments),
               vbExclamation, QStringLiteral("Import Program"));
    // Reached only after a successful store, so a failed import sends nothing to the controller.
    SendSelectedProgram();
    emit ProgramChanged(mProgSel);
}

void frmViewEdit::importWaveformFile()
{
    if (!mEditable)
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
    try {
        // The name drops only the last suffix: "ramp.v2.wfd" is sent as "ramp.v2", with the full
        // file name beside it.
        SendWaveform(mWaveIndex + 1, shownBank(), info.completeBaseName(), info.fileName(), info.lastModified(),
                     QString(), samples);
        if (mMode == 2)
            UpdateStatus();
    } catch (const KivError& e) {
        // The file itself was read well by now, so this is logged as a failed command instead of
        // being reported as a file that would not open.
        LogError(QStringLiteral("Import Waveform failed.\r\n") + e.description());
    }
}
