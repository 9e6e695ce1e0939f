#pragma once

#include "KivError.h"

#include <QString>

// A step or action this version of the program cannot run yet: it fails
// with the error naming it and never reports a result it did not get.
[[noreturn]] inline void ZadNotBuilt(const QString& name)
{
    throw KivError(KivErr::BadData, name, QStringLiteral("This step cannot run in this version of the program."));
}
[[noreturn]] inline void ZadActionNotBuilt(const QString& name)
{
    throw KivError(KivErr::BadData, name, QStringLiteral("This action cannot run in this version of the program."));
}
