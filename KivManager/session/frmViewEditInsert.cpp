// The session window's Edit > Delete (a waveform here, the Programs page's
// selection in its view), and the refresh of a page from the controller.
#include "frmViewEdit.h"

#include "FieldEditing.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ProgramsPage.h"
#include "ProgramsPageView.h"
#include "SetupPage.h"
#include "ToggleButton.h"
#include "WindowPageLink.h"
#include "WaveformsPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>

ProgramEditing frmViewEdit::programEditing()
{
    return ProgramEditing(*mEngine, mRead ? mRead->kiv() : nullptr);
}

void frmViewEdit::mnuEditDelete_Click()
{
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
    mProgramsView->mnuEditDelete_Click();
}

void frmViewEdit::RefreshFromController()
{
    if (mMode != 2)
        return;
    auto step = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const KivError& e) {
            LogError(FailureText(QStringLiteral("Refresh Failed."), e.description()));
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
        PageWaitCursor wait;
        step([this] { UpdatekFactors(false); });
        step([this] {
            emit StatusMessage(QString());
            ReadKFactors(true);
        });
    } else if (key == QLatin1String("ProgZo Cal")) {
        PageWaitCursor wait;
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
