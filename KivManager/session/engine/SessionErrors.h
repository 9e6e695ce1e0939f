#pragma once

#include <QDateTime>
#include <QString>

// The error state of a session window and how a reported error reads.
class SessionErrors {
public:
    QString text;          // the last error, until cleared
    QDateTime date;        // when it was reported
    bool verbose = true;   // the next error shows its message box

    // Records an error reported by a window of kind slaveMode (0 a user's
    // window, 3 the ZAD engine, 6 the Studio engine) and returns its text:
    // the Studio engine's errors start with the failed operation (source)
    // and name the last command unless the text names one already (or is a
    // limit violation).
    QString record(const QString& error, int slaveMode, long callerErrNumber, const QString& source);

    // The title of the error message box: "KIV Error - " and the time.
    QString boxTitle() const;
};
