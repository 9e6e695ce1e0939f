// The session window as the lender of its connection to the transfer windows.
#include "frmViewEdit.h"

#include "Database.h"
#include "SettingsDatabase.h"

clsKiv* frmViewEdit::lenderKiv()
{
    return mRead ? mRead->mKiv() : nullptr;
}

Database* frmViewEdit::lenderDatabase()
{
    return mDb.isOpen() ? &mDb : nullptr;
}

void frmViewEdit::CopyTable(Database& source, const QString& table)
{
    if (table == QLatin1String("Setup"))
        mSetupRSet.close();
    SettingsDb::CopyTable(source, mDb, table);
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
    // The engine removes the rows; the Programs page follows.
    mEngine->DeleteSelectedProgram(refresh);
}
