// The session window as the lender of its connection to the transfer windows.
#include "frmViewEdit.h"

#include "Database.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ReadWindowReader.h"
#include "SettingsDatabase.h"
#include "frmReceiveSettings.h"
#include "ToggleButton.h"

#include <QPushButton>
#include <QTreeWidget>

clsKiv* frmViewEdit::lenderKiv()
{
    return mRead ? mRead->mKiv() : nullptr;
}

Database* frmViewEdit::lenderDatabase()
{
    return mdb().isOpen() ? &mdb() : nullptr;
}

void frmViewEdit::CopyTable(Database& source, const QString& table)
{
    if (table == QLatin1String("Setup"))
        mSetupRS().close();
    if (table == QLatin1String("ProgZo"))
        mProgZoRSet.close();
    SettingsDb::CopyTable(source, mdb(), table);
    if (table == QLatin1String("Info"))
        ReadInfo();
    else if (table == QLatin1String("Setup"))
        ReadSetup(selectedTabKey() == QLatin1String("Setup"));
    else if (table == QLatin1String("kFactors"))
        ReadKFactors(selectedTabKey() == QLatin1String("kFactors"));
    else if (table == QLatin1String("ProgZo"))
        ReadProgZoCal(selectedTabKey() == QLatin1String("ProgZo Cal"));
}

void frmViewEdit::DrawButtonWaveform(int)
{
    // The waveform buttons show their numbers; the thumbnails belong to the
    // waveform views.
}

void frmViewEdit::ReadWaveform(int index)
{
    auto* reader = dynamic_cast<ReadWindowReader*>(mRead.get());
    if (!reader || !reader->window())
        throw KivError(KivErr::BadData, QStringLiteral("ReadWaveform"),
                       QStringLiteral("The controller's waveforms cannot be read."));
    const int n = index + 1;
    reader->window()->SaveWaveform(reader->waveformBank(), n);
    ShowWaveform(index);
    DrawButtonWaveform(n);
    emit UpdateWaveform(n, QString(), ResourceDisplayName(mRsrcName), QDateTime::currentDateTime(), QString());
}

bool frmViewEdit::IsWaveformShown(int index)
{
    return graph->isVisible() && index >= 0 && index < int(optWave.size()) && optWave[index]->isChecked();
}

void frmViewEdit::ReloadWriterIdentity()
{
    if (mWrite)
        mWrite->GetKivInfoDB(true);
}

void frmViewEdit::ClickProgramNode(const QString& key)
{
    for (int i = 0; i < trvProgSeg->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = trvProgSeg->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key) {
            trvProgSeg->setCurrentItem(item);
            RefreshSelectedNode();
            return;
        }
    }
}

void frmViewEdit::DeleteSelectedProgram(bool refresh)
{
    // A view window changes nothing in the file it shows.
    if (mProgSel < 0 || !mEditable || !mdb().isOpen())
        return;
    const int p = mProgSel;
    mProgRS().close();
    mSegRS().close();
    try {
        Transaction t(mdb());
        if (mdb().tableExists(QStringLiteral("Segment")))
            mdb().deleteRows(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), p));
        if (mdb().tableExists(QStringLiteral("Program")))
            mdb().deleteRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), p));
        t.commit();
    } catch (const KivError&) {
    }
    // The deletion never fails its caller: a writer that has just deleted the
    // program on the controller goes on to define it again.
    if (refresh) {
        try {
            RefreshSelectedNode();
        } catch (const KivError&) {
        }
    }
}
