#pragma once

#include "ScriptError.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace KivScript {
class Interp;
}

// Runs VBScript code: the language subset that test scripts use, with the
// host's objects reached through Qt's meta-object system (properties and
// Q_INVOKABLE methods). Scripts have no route to files, processes or the
// network: they reach only the objects the host adds.
//
// Everything runs on the calling thread. A run ends by itself when its
// time-out expires (checked at every statement and loop turn), except while
// a host call waits for the operator (see ScriptWaitScope).
class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Makes an object known to scripts under a name; its members stay behind
    // the name (TM.RunErrCode, not RunErrCode). An object added while a
    // script runs is visible from the next statement. The engine does not
    // own it; an object deleted meanwhile reads as Nothing.
    void addObject(const QString& name, QObject* object);
    // Reads code and runs its module-level statements (under the time-out).
    // False on an error, which error() then holds; procedures read before
    // a run-time error in the module code stay defined.
    bool addCode(const QString& code);
    // Runs a procedure of the code with arguments; its result in *result.
    // False on an error (error() holds it), or when a run is under way.
    bool run(const QString& name, const QVariantList& args = {}, QVariant* result = nullptr);
    // Drops all code, variables and objects. During a run it takes effect
    // when the run ends.
    void reset();

    // Milliseconds a run may take (0 or less: no limit). 10000 at first.
    void setTimeoutMs(int ms);
    int timeoutMs() const;

    // The error of the last failing call.
    const ScriptError& error() const;
    void clearError();
    bool isRunning() const;

    // The engine running on this thread, if any.
    static ScriptEngine* running();

private:
    std::unique_ptr<KivScript::Interp> mIn;
    ScriptError mError;
    int mTimeoutMs = 10000;
    bool mRunning = false;
    bool mResetPending = false;
    QList<QPair<QString, QPointer<QObject>>> mObjects;

    bool enter(const QString& what);
    void leave();
    friend class ScriptWaitScope;
};

// While one exists, the time-out clock of the engine running on this thread
// stands still: a host member holds one while it waits for the operator.
class ScriptWaitScope {
public:
    ScriptWaitScope();
    ~ScriptWaitScope();
    ScriptWaitScope(const ScriptWaitScope&) = delete;
    ScriptWaitScope& operator=(const ScriptWaitScope&) = delete;

private:
    KivScript::Interp* mIn = nullptr;
};
