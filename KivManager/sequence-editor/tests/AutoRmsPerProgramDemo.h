#pragma once

// The demo KIV-74 with firmware 5.20, which defines Auto RMS per program
// (the program's AUTORMS decides, not the setup's "Transient Auto RMS"):
// every stored program gets the column, set to 1.

#include "DemoControllers.h"

#include <QStringList>

inline QString AutoRmsPerProgramDemoText()
{
    QString text = DemoControllers::source("KIV-74");
    text.replace("v2.70", "v5.20").replace("Firmware Rev = 2.70", "Firmware Rev = 5.20");
    QStringList lines = text.split(u'\n');
    bool inProgram = false;
    for (QString& line : lines) {
        if (line.startsWith(u'['))
            inProgram = line.trimmed() == "[Program]";
        else if (inProgram && line.startsWith(u'|'))
            line += line.contains("Program {") ? QStringLiteral(" AUTORMS |") : QStringLiteral(" 1 |");
    }
    return lines.join(u'\n');
}
