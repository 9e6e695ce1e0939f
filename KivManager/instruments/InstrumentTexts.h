#pragma once

// The identity lines an outside instrument gives the test report: "IDN:"
// with its identity, then its interface, serial number and calibration
// date on one line, apart by tabs.

#include <QDate>
#include <QLocale>
#include <QString>

inline QString InstrumentIdentityLines(const QString& idn, const QString& resource, const QString& serial,
                                       const QDate& calDue)
{
    const QString crLf = QStringLiteral("\r\n");
    return QStringLiteral("IDN:") + idn + crLf + QStringLiteral("Interface: ") + resource + QStringLiteral("\tSN: ") +
           serial + QStringLiteral("\tCalibration Due: ") + QLocale().toString(calDue, QLocale::ShortFormat) + crLf;
}
