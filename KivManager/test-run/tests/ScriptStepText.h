#pragma once

#include "TestDocument.h"
#include "TestSteps.h"

#include <QStringList>

// A script as a Script step keeps it: rich text, one paragraph a line.
inline QString scriptRtf(const QStringList& lines)
{
    QString body = lines.join(QStringLiteral("\n"));
    body.replace(u'\\', QStringLiteral("\\\\")).replace(u'{', QStringLiteral("\\{")).replace(u'}', QStringLiteral("\\}"));
    return QStringLiteral("{\\rtf1\\ansi ") + body.split(u'\n').join(QStringLiteral("\\par ")) + QStringLiteral("\\par}");
}

inline TestStepRecord scriptStep(const QStringList& lines, const QString& desc = QStringLiteral("Script"))
{
    return TestSteps::plainStep(TestStepType::Script, desc, scriptRtf(lines));
}
