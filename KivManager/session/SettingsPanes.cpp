#include "SettingsPanes.h"

#include "KivError.h"
#include "frmViewEdit.h"

#include <QFile>
#include <QTableWidget>
#include <QMenu>
#include <QTextEdit>

void SettingsPanes::LoadDatabase(bool openFile)
{
    if (w.mMode != 2)
        w.setWindowTitle((w.editable() ? QStringLiteral("Edit KIV Settings - ") : QStringLiteral("View KIV Settings - ")) +
                         w.mFileTitle);
    if (openFile) {
        QFile f(w.mFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw KivError(KivErr::BadData, QStringLiteral("LoadDatabase"),
                           QStringLiteral("Load Database failed. ") + f.errorString());
        if (!f.read(16).startsWith("SQLite format 3"))
            throw KivError(26, QStringLiteral("LoadDatabase"),
                           QStringLiteral("The file is not a database."));
        mOpen = true;
    }
    w.RemoveTab(QStringLiteral("Probe"));
    w.RemoveTab(QStringLiteral("Dump"));
    w.RemoveTab(QStringLiteral("ProgZo Cal"));
    if (w.mHasProgZo)
        w.AddTab(QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal"));
    w.AddTab(QStringLiteral("Dump"), QStringLiteral("Text Dump"));
    if (w.mMode == 2)
        w.AddTab(QStringLiteral("Probe"), QStringLiteral("Probe"));
    w.SelectTab(QStringLiteral("Info"));
    emit w.RefreshPrograms();
}

void SettingsPanes::ReadInfo() {}
void SettingsPanes::ReadSetup(bool show)
{
    if (show)
        w.fra[0]->show();
}
void SettingsPanes::ReadKFactors(bool show)
{
    if (show)
        w.table[0]->show();
}
void SettingsPanes::ReadProgZoCal(bool show)
{
    if (show)
        w.fra[5]->show();
}
void SettingsPanes::RefreshFromController() {}
void SettingsPanes::RefreshSelectedNode() {}
void SettingsPanes::ShowWaveform(int) {}
void SettingsPanes::UpdateEditMenu(bool programs)
{
    w.mnuEdit->menuAction()->setVisible(programs && w.mMode != 0);
}
void SettingsPanes::DumpSettings(bool) {}
void SettingsPanes::closeDatabase()
{
    mOpen = false;
}
