/*
 * Formats number, source and description once, at construction, so what() returns a stored string.
 */
#include "KivError.h"

KivError::KivError(long number, QString source, QString description)
    : mNumber(number), mSource(std::move(source)), mDescription(std::move(description))
{
    mWhat = QStringLiteral("%1 (%2): %3").arg(mNumber).arg(mSource, mDescription).toStdString();
}
