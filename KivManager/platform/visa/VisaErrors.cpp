/*
 * Builds and throws the KivError exceptions of the VISA layer under one common source name. The
 * texts are local statics, created on first use and handed out by reference without a copy.
 */
#include "VisaErrors.h"

namespace VisaErr {

const QString& timeoutText()
{
    static const QString t = QStringLiteral("Timeout expired before operation completed.");
    return t;
}

const QString& source()
{
    static const QString s = QStringLiteral("VISA");
    return s;
}

const QString& cancelledText()
{
    static const QString t = QStringLiteral("The wait for the instrument was cancelled.");
    return t;
}

void raise(long number, const QString& description)
{
    throw KivError(number, source(), description);
}

void raiseTimeout()
{
    throw KivError(Timeout, source(), timeoutText());
}

} // namespace VisaErr
