// The session window's program and segment insert and delete, and the
// refresh of a page from the controller.
#include "frmViewEdit.h"

#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ProgramsPage.h"
#include "SetupPage.h"
#include "ToggleButton.h"
#include "WaveformsPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>

namespace {
struct WaitCursors {
    WaitCursors() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursors() { QApplication::restoreOverrideCursor(); }
};

QString failure(const QString& head, const QString& description)
{
    return head + QStringLiteral("\r\nLast command = \"") + LastWrittenCommand() + QStringLiteral("\"\r\n") +
           description;
}

} // namespace

void frmViewEdit::CountSegments()
{
    // The writer reports its own progress over the program's segments.
}

ProgramEditing frmViewEdit::programEditing()
{
    return ProgramEditing(*mEngine, mRead ? mRead->kiv() : nullptr);
}

void frmViewEdit::sendShownProgram()
{
    if (!frmWrite())
        throw KivError(KivErr::BadData, QStringLiteral("SendProgram"), QStringLiteral("The window has no writer."));
    CountSegments();
    frmWrite()->SendProgram(mProgSel, true);
}

bool frmViewEdit::resendChangedSegments()
{
    if (mMode != 2) {
        // A file keeps the change; the node is shown again.
        RefreshSelectedNode();
        return true;
    }
    // The controller runs P0 while its copy of the program is replaced.
    EnableSettingsControls(false);
    UpdatePanels(true);
    QCoreApplication::processEvents();
    programEditing().RunManualProgram();
    sendShownProgram();
    return true;
}

void frmViewEdit::mnuEditInsert_Click()
{
    WaitCursors wait;
    QCoreApplication::processEvents();
    const bool live = mMode == 2;
    const bool segmentShown = mSegRSet.isOpen() && !mSegRSet.eof();
    bool sent = true;
    try {
        ProgramEditing edits = programEditing();
        if (!segmentShown && !mProgRSet.isOpen()) {
            edits.DefineProgram(mProgSel);
        } else if (!segmentShown) {
            EnableSettingsControls(false);
            if (!mHasSegments)
                edits.DefineFirstSegment(mProgSel);
        } else {
            edits.InsertSegmentCopy(mProgSel, mSegRSet);
            sent = resendChangedSegments();
        }
    } catch (const KivError& e) {
        // Nothing reached the controller for sure: the cache keeps its copy.
        sent = false;
        LogError(failure(QStringLiteral("Insert Program/Segment failed."), e.description()));
    }
    if (live) {
        // The cache keeps its copy until the controller has the program.
        if (sent)
            DeleteSelectedProgram(true);
        else
            RefreshSelectedNode();
    }
    emit ProgramChanged(mProgSel);
}

void frmViewEdit::mnuEditDelete_Click()
{
    const bool live = mMode == 2;
    if (selectedTabKey() == QLatin1String("Waveforms")) {
        try {
            const int bank = mPageWaveforms->cboViewBank->currentIndex() + 1;
            mDb.dropTableIfExists(ProgramTables::waveformTableName(mWaveIndex + 1, std::max(1, bank)));
            ShowWaveform(mWaveIndex);
            DrawButtonWaveform(mWaveIndex + 1);
        } catch (const KivError&) {
        }
        return;
    }
    WaitCursors wait;
    QCoreApplication::processEvents();
    const bool segmentShown = mSegRSet.isOpen() && !mSegRSet.eof();
    try {
        if (segmentShown) {
            bool sent = true;
            try {
                programEditing().DeleteSegment(mProgSel, mSegRSet);
                sent = resendChangedSegments();
            } catch (const KivError& e) {
                sent = false;
                LogError(failure(QStringLiteral("Delete Program/Segment failed."), e.description()));
            }
            // A failed send keeps the cached program: it is shown as it stands.
            if (sent)
                RefreshFromController();
            else
                RefreshSelectedNode();
        } else if (live) {
            EnableSettingsControls(false);
            programEditing().DeleteProgram(mProgSel);
            DeleteSelectedProgram(true);
        } else {
            DeleteSelectedProgram(false);
        }
    } catch (const KivError& e) {
        LogError(failure(QStringLiteral("Delete Program/Segment failed."), e.description()));
        EnableSettingsControls(true);
    }
    emit ProgramChanged(mProgSel);
}

void frmViewEdit::SendSelectedProgram()
{
    try {
        RefreshSelectedNode();
        if (mProgRSet.isOpen() && mMode == 2) {
            EnableSettingsControls(false);
            UpdatePanels(true);
            QCoreApplication::processEvents();
            sendShownProgram();
        }
    } catch (const KivError& e) {
        LogError(e.description());
    }
    EnableSettingsControls(true);
    UpdatePanels(false);
}

void frmViewEdit::RefreshFromController()
{
    if (mMode != 2)
        return;
    auto step = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const KivError& e) {
            LogError(failure(QStringLiteral("Refresh Failed."), e.description()));
        }
    };
    // A hidden window's page selection leaves its controls (and the
    // owner's, which follow them) as they are while it reads.
    if (!mRefreshHidden)
        EnableSettingsControls(false);
    const QString key = selectedTabKey();
    if (key == QLatin1String("Info")) {
        step([this] {
            UpdatePanels(true);
            if (frmRead())
                frmRead()->SaveInfo();
            if (frmWrite())
                frmWrite()->GetKivInfoDB(true);
        });
        step([this] {
            UpdatePanels(false);
            EnableSettingsControls(true);
            LoadDatabase(false);
        });
    } else if (key == QLatin1String("kFactors")) {
        WaitCursors wait;
        step([this] { UpdatekFactors(false); });
        step([this] {
            emit StatusMessage(QString());
            ReadKFactors(true);
        });
    } else if (key == QLatin1String("ProgZo Cal")) {
        WaitCursors wait;
        step([this] {
            if (frmRead())
                frmRead()->SaveProgZoCal();
        });
        step([this] {
            emit StatusMessage(QString());
            ReadProgZoCal(true);
        });
    } else if (key == QLatin1String("Setup")) {
        step([this] {
            UpdatePanels(true);
            mPageSetup->fraSettings->show();
            mSetupRSet.close();
            if (frmRead())
                frmRead()->SaveSetup();
        });
        step([this] {
            UpdatePanels(false);
            EnableSettingsControls(true);
            ReadSetup(true);
            mEngine->ShowSetupValue(QString(), QString());
        });
    } else if (key == QLatin1String("Waveforms")) {
        step([this] {
            const int on = mPageWaveforms->checkedWaveform();
            if (on >= 0)
                ReadWaveform(on);
        });
    } else if (key == QLatin1String("Programs")) {
        step([this] {
            if (mPagePrograms->selectedNode()) {
                DeleteSelectedProgram(true);
                emit ProgramChanged(mProgSel);
            }
        });
    }
    step([this] { EnableSettingsControls(true); });
    // The button comes up again without asking for another refresh.
    BusyGuard bypass(mBypassEvent);
    if (mCmdRefresh)
        mCmdRefresh->setChecked(false);
}
