/*
 * Default bodies of three reads: a reader that does not override them reports a bad-data error
 * under the operation's name.
 */
#include "SessionReads.h"

int SessionReader::GetForm()
{
    throw KivError(KivErr::BadData, QStringLiteral("GetForm"), QStringLiteral("No settings reader."));
}

void SessionReader::SaveSetup()
{
    throw KivError(KivErr::BadData, QStringLiteral("SaveSetup"), QStringLiteral("No settings reader."));
}

void SessionReader::SaveProgZoCal()
{
    throw KivError(KivErr::BadData, QStringLiteral("SaveProgZoCal"), QStringLiteral("No settings reader."));
}
