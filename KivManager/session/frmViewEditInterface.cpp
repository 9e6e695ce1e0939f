// The interface page of the session window and the cache database choice.
#include "frmViewEdit.h"

#include "frmConnectSettings.h"

#include <QFileInfo>
#include <QTabBar>

// Leaves the connection choice to mInterface and keeps the results in the window: the resource
// name, and the path and title of the cache database. Saving the interface and picking a database
// each end in a signal that carries the outcome.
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
    // UpdateInterface also renews mRsrcName, so a listener to the signal finds it current.
    const QString desc = UpdateInterface();
    emit Interface(desc);
}

void frmViewEdit::UpdateBrowse(QListWidget* list, QLabel* dirLabel) { mInterface->UpdateBrowse(list, dirLabel); }
void frmViewEdit::cmdBrowse_Click() { mInterface->cmdBrowse_Click(); }

void frmViewEdit::cmdChange_Click()
{
    // An empty result leaves both names as they were and emits nothing.
    if (const auto chosen = mInterface->cmdChange_Click(this, mFileTitle, mRsrcName)) {
        mFileName = *chosen;
        mFileTitle = QFileInfo(*chosen).fileName();
        emit FilePath(mFileName, mFileTitle);
    }
}

void frmViewEdit::ArrangeTabs()
{
    tabGroup()->hide();
    hideAllPanes();
    mInterface->showForConnect();
}

void frmViewEdit::EnableInterfaceControls(bool enable) { mInterface->EnableInterfaceControls(enable); }
