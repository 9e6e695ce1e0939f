// The interface page of the session window and the cache database choice.
#include "frmViewEdit.h"

#include "clsKiv.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "VisaSession.h"
#include "frmConnectSettings.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "ToggleButton.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>

namespace {

// Shows a path in a label, shortened in the middle to the label's width; the
// full path is the tool tip.
void fitPathToLabel(const QString& path, QLabel* label)
{
    const QString shown = QDir::toNativeSeparators(path);
    const int width = std::max(200, label->width());
    label->setText(QFontMetrics(label->font()).elidedText(shown, Qt::ElideMiddle, width));
    label->setToolTip(shown);
}

// Connect stays disabled on the Simulate page while its folder holds no
// simulation file; the page says so.
void showConnectAllowed(frmViewEdit& w)
{
    frmConnectSettings::showSimulationFileState(w.fileList(), w.cmdConnect(), w.tabInterface()->currentIndex() == 2,
                                                w.tabInterface()->isEnabled());
}
} // namespace

void frmViewEdit::showInterfaceFrame(int tabIndex)
{
    frmConnectSettings::showInterfaceGroup(tabIndex, mFraGPIB, mFraSerial, mFraSimulate);
    fraConnectImage->setVisible(tabIndex != 3 && !mConnected);
    showConnectAllowed(*this);
}

void frmViewEdit::tabInterfaceChanged(int qtIndex)
{
    showInterfaceFrame(qtIndex + 1);
    SaveInterface();
}

void frmViewEdit::fillFileList(const QString& folder, const QString& selectFile)
{
    mFileListFilling = true;
    fileListFolder = folder;
    mFileList->setProperty("Path", folder);
    mFileList->clear();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    mFileList->addItems(files);
    for (int i = 0; i < mFileList->count(); ++i)
        if (mFileList->item(i)->text() == selectFile)
            mFileList->setCurrentRow(i);
    mFileListFilling = false;
    showConnectAllowed(*this);
}

void frmViewEdit::fileListClicked()
{
    if (mFileListFilling)
        return;
    SaveInterface();
}

QString frmViewEdit::UpdateInterface()
{
    // The stored choice as the connection dialog reads it; the reader's own
    // VISA session is set up from the same settings when it connects.
    VisaSession scratch;
    QString rsrc = mRsrcName;
    const QString desc = frmConnectSettings::GetVISA(scratch, rsrc);
    frmConnectSettings* dlg = frmConnectSettings::instance();
    const int iface = frmConnectSettings::storedInterface();
    {
        BusyGuard busy(mBusy);
        dlg->showChoiceIn(mNumBoard, mNumAddress, mNumPort, mCboBaud, mCboParity, mCboFlow, mCboEOS, mCkbAutoConnect);
        if (mTabInterface->currentIndex() == iface)
            showInterfaceFrame(iface + 1);
        else
            mTabInterface->setCurrentIndex(iface);
    }
    mRsrcName = rsrc;
    const QString folder = dlg->fileList->property("Path").toString();
    const QListWidgetItem* sel = dlg->fileList->currentItem();
    fillFileList(folder, sel && sel->isSelected() ? sel->text() : QString());
    fitPathToLabel(folder, lblDir);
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
    const QString start = list == mFileList ? fileListFolder : QString();
    auto chosen = DialogService::instance().chooseFolder(
        QStringLiteral("Specify folder containing simulation file:"), start);
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(*chosen));
    if (list == mFileList) {
        fillFileList(folder, QString());
    } else {
        list->clear();
        list->addItems(QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name));
        list->setProperty("Path", folder);  // where the settings code finds the folder
    }
    list->clearSelection();
    list->setCurrentRow(-1);
    fitPathToLabel(folder, dirLabel);
}

void frmViewEdit::cmdBrowse_Click()
{
    mFileListFilling = true;
    UpdateBrowse(mFileList, lblDir);
    mFileListFilling = false;
    SaveInterface();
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
    mLblFilePath->setText(QDir::toNativeSeparators(mFileName));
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
    putProgressOnInterfacePage();
    mPrgStatus->setValue(mPrgStatus->minimum());
    mPrgStatus->show();
    // 3.
    bool ok = false;
    const int iface = GetSetting(SettingsSection(), QStringLiteral("Interface"),
                                 QString::number(frmConnectSettings::gpibAvailable() ? 0 : 2)).toInt(&ok);
    BusyGuard busy(mBusy);
    const int idx = ok ? std::clamp(iface, 0, 2) : 0;
    if (mTabInterface->currentIndex() == idx)
        showInterfaceFrame(idx + 1);
    else
        mTabInterface->setCurrentIndex(idx);
}

void frmViewEdit::EnableInterfaceControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{mCmdConnect, mCkbAutoConnect, cmdChange, mTabInterface, mCboBaud,
                                                       mNumPort, mCboEOS, mCboFlow, mCboParity, mNumBoard, mNumAddress})
        w->setEnabled(enable);
    showConnectAllowed(*this);
    mLblStatus->clear();
    mPrgStatus->setValue(mPrgStatus->minimum());
}

void frmViewEdit::ShowConnectedLayout(bool connected)
{
    mInterfacePage->setVisible(!connected);
    for (QWidget* w : std::initializer_list<QWidget*>{mCmdConnect, cmdChange, fraFile, fraConnectImage, mTabInterface,
                                                       mLblStatus})
        w->setVisible(!connected);
    mCkbAutoConnect->setVisible(!connected);
    panel(QStringLiteral("PROGRESS"))->setPanelVisible(!connected);
    panel(QStringLiteral("STATUS"))->setPanelVisible(!connected);
    panel(QStringLiteral("PROG"))->setPanelText(QString());
    mLblStatus->clear();
    emit StatusMessage(QString());
    mPrgStatus->setVisible(!connected);
    for (QWidget* w : std::initializer_list<QWidget*>{mTabGroup, mStaStatus, mCmdRefresh, mCmdStatus, mCmdLock, mCmdBeep,
                                                       mCmdTrans, mCmdOutput, mCmdExecute, cmdProgView})
        w->setVisible(connected);
    if (connected) {
        mFraGPIB->hide();
        mFraSerial->hide();
        mFraSimulate->hide();
        placeFrontPanelButtons();
        // The selected tab's pane comes into view with the tabs.
        if (mTabGroup->currentIndex() >= 0)
            tabGroupChanged(mTabGroup->currentIndex());
        // The pages may need more room than the interface page did.
        if (isVisible())
            WindowRegistry::keepInside(this);
    }
}
