/*
 * Makes connecting and capturing fail with one shared reason, as a KivError, when the computer has
 * no digitizer board.
 */
#include "Digitizer.h"

#include "KivError.h"

QString AbsentDigitizer::reason()
{
    return QStringLiteral("No digitizer board is installed in this computer.");
}

DigitizerIdentity AbsentDigitizer::connect()
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), reason());
}

DigitizerCapture AbsentDigitizer::capture(const DigitizerSetup&)
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), reason());
}
