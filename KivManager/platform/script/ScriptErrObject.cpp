/*
 * Clears the script's stored error and raises new ones; the shorter forms of Raise pass empty
 * texts on to the three-argument form, which does the work.
 */
#include "ScriptErrObject.h"
#include "ScriptLexer.h"
#include "ScriptValue.h"

void ScriptErrObject::Clear()
{
    mNumber = 0;
    mSource.clear();
    mDescription.clear();
}

void ScriptErrObject::Raise(int number)
{
    Raise(number, QString(), QString());
}

void ScriptErrObject::Raise(int number, const QString& source)
{
    Raise(number, source, QString());
}

void ScriptErrObject::Raise(int number, const QString& source, const QString& description)
{
    // Number 0 stands for no error, so it cannot be raised.
    if (number == 0)
        KivScript::raise(KivScript::Err::InvalidCall);
    const QString text = description.isEmpty() ? KivScript::errorText(number) : description;
    KivScript::raiseWith(number, source, text);
}
