#pragma once

#include <QString>

// The last command written to a controller; error texts quote it after
// "Last command = ". The controller session sets it before each write.
QString lastWrittenCommand();
void setLastWrittenCommand(const QString& command);
