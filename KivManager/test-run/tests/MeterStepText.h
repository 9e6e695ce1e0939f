// The text of a Meter step as the editor writes it, for the tests.
#pragma once

#include <QString>
#include <QStringList>

// The type, the names line, the three phase lines (every flag set, the same
// two limit fields on every column), then the sampling line
// ("samples,interval,action,form").
inline QString meterText(int type, const QString& names, const QString& limits, const QString& sampling)
{
    const QString crLf = QStringLiteral("\r\n");
    QString text = QString::number(type) + crLf + QStringLiteral("Phase,") + names + crLf;
    const int columns = int(names.split(u',').size());
    for (const char* phase : {"A", "B", "C"}) {
        text += QLatin1String(phase);
        for (int i = 0; i < columns; ++i)
            text += QStringLiteral(",1,") + limits;
        text += crLf;
    }
    return text + sampling + crLf;
}
