// The session window as the lender of its connection to the transfer windows.
#include "frmViewEdit.h"

#include "ProgramRecords.h"

#include "Database.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "SettingsDatabase.h"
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

void frmViewEdit::ReloadWriterIdentity()
{
    if (mWrite)
        mWrite->GetKivInfoDB(true);
}

void frmViewEdit::DeleteSelectedProgram(bool refresh)
{
    // The engine removes the rows; the window follows (programDeleted).
    mEngine->DeleteSelectedProgram(refresh);
}

void frmViewEdit::programDeleted(bool refresh)
{
    mProgRS().close();
    mSegRS().close();
    if (refresh) {
        try {
            RefreshSelectedNode();
        } catch (const KivError&) {
        }
    }
}
