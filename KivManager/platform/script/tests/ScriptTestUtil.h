#pragma once

#include "ScriptEngine.h"

#include <QString>
#include <QVariant>

// What an expression gives inside a script function: "TypeName value", or
// "error N at L:C" (the expression stands on line 4, column 3). decls are
// module-level statements before the function.
inline QString scriptValue(const QString& expr, const QString& decls = QString(), ScriptEngine* shared = nullptr)
{
    ScriptEngine own;
    ScriptEngine& engine = shared ? *shared : own;
    const QString code = decls + QStringLiteral("\nFunction F()\n  Dim v\n  v = ") + expr
        + QStringLiteral("\n  F = TypeName(v) & \" \" & v\nEnd Function\n");
    QVariant result;
    if (!engine.addCode(code) || !engine.run(QStringLiteral("F"), {}, &result)) {
        const ScriptError& e = engine.error();
        return QStringLiteral("error %1 at %2:%3").arg(e.number).arg(e.line).arg(e.column);
    }
    return result.toString();
}
