/*
 * Keeps one process-wide command text, empty until the first set.
 */
#include "LastCommand.h"

namespace {
QString gLast;
}

QString lastWrittenCommand()
{
    return gLast;
}

void setLastWrittenCommand(const QString& command)
{
    gLast = command;
}
