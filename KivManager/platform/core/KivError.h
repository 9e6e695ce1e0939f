#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's one error type: a number, the operation that failed (source)
// and a text for the user. Thrown where an operation fails, caught where a
// message box reports it.
class KivError : public std::exception {
public:
    KivError(long number, QString source, QString description);

    long number() const noexcept { return mNumber; }
    const QString& source() const noexcept { return mSource; }
    const QString& description() const noexcept { return mDescription; }
    const char* what() const noexcept override { return mWhat.c_str(); }

private:
    long mNumber;
    QString mSource;
    QString mDescription;
    std::string mWhat;
};

// The program's own error numbers.
namespace KivErr {
constexpr long StatusAfterWrite = -10;   // status failure after a write
constexpr long StatusAfterRead = -11;    // status failure after a read
constexpr long FirmwareTooOld = -100;    // the Studio meets firmware that is too old
constexpr long BadData = -123;           // bad data, a failed action or file
constexpr long LimitViolation = -124;    // a reading or sequence outside its limits
constexpr long StatusPoll = -126;        // a failed status poll
constexpr long SimulatorTimeout = 30521; // the simulator's timeout
}
