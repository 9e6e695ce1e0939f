/*
 * Keeps the last reported error with its time, and builds the longer text that errors of the
 * Studio engine (slaveMode 6) get.
 */
#include "SessionErrors.h"

#include "Durations.h"
#include "KivError.h"
#include "ProgramValues.h"

QString SessionErrors::record(const QString& error, int slaveMode, long callerErrNumber, const QString& source)
{
    date = QDateTime::currentDateTime();
    text = error;
    if (slaveMode == 6) {
        // An equals sign anywhere in the text counts as a command already named.
        if (text.contains(QLatin1Char('=')) || callerErrNumber == KivErr::LimitViolation)
            text = source + text;
        else
            text = source + QStringLiteral("Last command = \"") + LastWrittenCommand() + QStringLiteral("\"\r\n") + text;
    }
    return text;
}

QString SessionErrors::boxTitle() const
{
    return QStringLiteral("KIV Error - ") + FormatTimeStamp(date);
}
