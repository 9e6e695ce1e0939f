// The interface page of the session window and the cache database choice.
#include "frmViewEdit.h"

#include "clsKiv.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "frmConnectSettings.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "ToggleButton.h"
#include "WindowRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>

QString frmViewEdit::UpdateInterface()
{
    QString rsrc = mRsrcName;
    const QString desc = mInterface->UpdateInterface(rsrc);
    mRsrcName = rsrc;
    return desc;
}

void frmViewEdit::SaveInterface()
{
    if (mBusy)
        return;
    frmConnectSettings::SaveSettings(this);
    const QString desc = UpdateInterface();
    emit Interface(desc);
}

void frmViewEdit::UpdateBrowse(QListWidget* list, QLabel* dirLabel)
{
    mInterface->UpdateBrowse(list, dirLabel);
}

void frmViewEdit::cmdBrowse_Click()
{
    mInterface->cmdBrowse_Click();
}

void frmViewEdit::cmdChange_Click()
{
    const QString sec = SettingsSection();
    FileDialogRequest req;
    req.title = QStringLiteral("Cache KIV Settings To:");
    req.initialDir = GetSetting(sec, QStringLiteral("Cache File Path"), AppInfo::programFolder());
    req.fileName = mFileTitle;
    req.filter = SettingsFileFilter();
    req.overwritePrompt = false;
    std::optional<FileDialogResult> r;
    try {
        r = DialogService::instance().saveFile(req);
    } catch (...) {
        return;
    }
    if (!r || r->fileName.isEmpty())
        return;
    const QString chosen = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(r->fileName)).absoluteFilePath());
    const QString chosenCmp = ComparablePath(chosen);
    const QString refusal = QStringLiteral("This file \"") + QDir::toNativeSeparators(chosen) +
                            QStringLiteral("\" is currently open and cannot be written over.");

    // Any other session window, hidden engines included, that holds the
    // file as its cache or simulates on it.
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>()) {
        if (w == this)
            continue;
        const bool cache = ComparablePath(w->mFileName) == chosenCmp;
        const bool sim = w->mMode == 2 && clsKiv::IsSimulationResource(w->mRsrcName) && ComparablePath(w->mRsrcName) == chosenCmp;
        if (cache || sim) {
            MsgBox(refusal, vbInformation, QStringLiteral("File Open"));
            if (WindowRegistry::frameOf(w)->isVisible())
                WindowRegistry::activate(w);
            return;
        }
    }
    // Nor the simulation file this window is about to open.
    if (clsKiv::IsSimulationResource(mRsrcName) && ComparablePath(mRsrcName) == chosenCmp) {
        MsgBox(refusal, vbInformation, QStringLiteral("File Open"));
        return;
    }

    const QFileInfo fi(chosen);
    mFileName = chosen;
    mInterface->lblFilePath->setText(QDir::toNativeSeparators(mFileName));
    SaveSetting(sec, QStringLiteral("Cache File Path"), fi.absolutePath());
    mFileTitle = fi.fileName();
    emit FilePath(mFileName, mFileTitle);
}

void frmViewEdit::ArrangeTabs()
{
    // 1.
    mTabGroup->hide();
    hideAllPanes();
    // 2.
    mInterface->putProgressOnPage();
    mPrgStatus->setValue(mPrgStatus->minimum());
    mPrgStatus->show();
    // 3.
    bool ok = false;
    const int iface = GetSetting(SettingsSection(), QStringLiteral("Interface"),
                                 QString::number(frmConnectSettings::gpibAvailable() ? 0 : 2)).toInt(&ok);
    mInterface->selectInterface(ok ? std::clamp(iface, 0, 2) : 0);
}

void frmViewEdit::EnableInterfaceControls(bool enable)
{
    mInterface->EnableInterfaceControls(enable);
}

void frmViewEdit::ShowConnectedLayout(bool connected)
{
    mInterface->ShowConnectedLayout(connected);
    panel(QStringLiteral("PROGRESS"))->setPanelVisible(!connected);
    panel(QStringLiteral("STATUS"))->setPanelVisible(!connected);
    panel(QStringLiteral("PROG"))->setPanelText(QString());
    emit StatusMessage(QString());
    for (QWidget* w : std::initializer_list<QWidget*>{mTabGroup, mStaStatus, mCmdRefresh, mCmdStatus, mCmdLock, mCmdBeep,
                                                       mCmdTrans, mCmdOutput, mCmdExecute, cmdProgView})
        w->setVisible(connected);
    if (connected) {
        placeFrontPanelButtons();
        // The selected tab's pane comes into view with the tabs.
        if (mTabGroup->currentIndex() >= 0)
            tabGroupChanged(mTabGroup->currentIndex());
        // The pages may need more room than the interface page did.
        if (isVisible())
            WindowRegistry::keepInside(this);
    }
}
