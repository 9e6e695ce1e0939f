/*
 * Wraps one interpreter for the host and turns the exceptions of a run into a stored error and a
 * false result. addCode() and run() both go through enter(), which refuses a second run, clears
 * the last error, publishes this engine and its interpreter to the thread and starts the clock,
 * and both end in leave(), which undoes that. A reset asked for in between waits for leave(),
 * since the interpreter must outlive the code it is running.
 */
#include "ScriptEngine.h"
#include "ScriptInterp.h"
#include "ScriptLexer.h"
#include "ScriptParser.h"
#include "ScriptHostValue.h"

#include <new>

using namespace KivScript;

namespace {

// One per thread; set by enter() and null again after leave(), so that host code can find the
// engine that called it.
thread_local ScriptEngine* tRunning = nullptr;

ScriptError runtimeError(const RuntimeError& e, const QString& code)
{
    ScriptError out;
    out.number = e.number;
    out.source = e.source.isEmpty() ? kRuntimeSource : e.source;
    out.description = e.description;
    out.line = e.line;
    out.column = e.column;
    out.lineText = sourceLine(code, e.line);
    return out;
}

} // namespace

ScriptEngine::ScriptEngine()
    : mIn(std::make_unique<Interp>())
{
}

ScriptEngine::~ScriptEngine() = default;

ScriptEngine* ScriptEngine::running() { return tRunning; }

void ScriptEngine::addObject(const QString& name, QObject* object)
{
    mIn->addObject(name, object);
}

void ScriptEngine::setTimeoutMs(int ms) { mTimeoutMs = ms; }
int ScriptEngine::timeoutMs() const { return mTimeoutMs; }
const ScriptError& ScriptEngine::error() const { return mError; }
void ScriptEngine::clearError() { mError = ScriptError(); }
bool ScriptEngine::isRunning() const { return mRunning; }

bool ScriptEngine::enter(const QString& what)
{
    // A host object called by a script may call back into this engine. The refusal replaces mError
    // but leaves the clock and the thread's current interpreter as they are.
    if (mRunning) {
        mError = ScriptError();
        mError.number = Err::InvalidCall;
        mError.source = kRuntimeSource;
        mError.description = QStringLiteral("%1 refused: a script is already running").arg(what);
        return false;
    }
    mRunning = true;
    mError = ScriptError();
    tRunning = this;
    setCurrentInterp(mIn.get());
    mIn->startClock(mTimeoutMs);
    return true;
}

void ScriptEngine::leave()
{
    mRunning = false;
    tRunning = nullptr;
    setCurrentInterp(nullptr);
    // mRunning is already false here, otherwise reset() would only postpone itself again.
    if (mResetPending) {
        mResetPending = false;
        reset();
    }
}

void ScriptEngine::reset()
{
    if (mRunning) {
        mResetPending = true;
        return;
    }
    mIn = std::make_unique<Interp>();
}

bool ScriptEngine::addCode(const QString& code)
{
    if (!enter(QStringLiteral("addCode")))
        return false;
    bool ok = false;
    try {
        auto module = std::make_unique<Module>(Parser::parse(code));
        Module& m = *module;
        // A syntax error has thrown by now, so nothing of such code is kept. The module must stay
        // in this list for as long as its procedures can be called, because the interpreter's
        // procedure table points into it; the text is kept for the source line of an error.
        mIn->modules.push_back(std::move(module));
        mIn->codeTexts.push_back(code);
        mIn->currentCode = int(mIn->codeTexts.size()) - 1;
        mIn->runModule(m);
        ok = true;
    } catch (const ScriptError& e) {
        mError = e;
    } catch (const RuntimeError& e) {
        mError = runtimeError(e, mIn->codeOf(e.code));
    } catch (const TimeoutError& t) {
        mError.number = Err::TimeOut;
        mError.source = kRuntimeSource;
        mError.description = QStringLiteral("Script ended: time-out of %1 ms reached.").arg(mTimeoutMs);
        mError.line = t.line;
        mError.column = t.column;
        mError.lineText = sourceLine(mIn->codeOf(t.code), t.line);
    } catch (const std::bad_alloc&) {
        mError.number = Err::OutOfMemory;
        mError.source = kRuntimeSource;
        mError.description = errorText(Err::OutOfMemory);
    }
    // Reached after the errors caught above as well, so that the engine is free for the next call.
    leave();
    return ok;
}

bool ScriptEngine::run(const QString& name, const QVariantList& args, QVariant* result)
{
    if (!enter(QStringLiteral("run")))
        return false;
    bool ok = false;
    try {
        std::vector<Value> values;
        for (const QVariant& a : args)
            values.push_back(fromVariant(a));
        const Value r = mIn->callByName(name, std::move(values));
        // Converted inside the try, since toVariant() can raise too, for example on a date out of
        // range.
        if (result)
            *result = toVariant(r);
        ok = true;
    } catch (const RuntimeError& e) {
        mError = runtimeError(e, mIn->codeOf(e.code));
    } catch (const TimeoutError& t) {
        mError.number = Err::TimeOut;
        mError.source = kRuntimeSource;
        mError.description = QStringLiteral("Script ended: time-out of %1 ms reached.").arg(mTimeoutMs);
        mError.line = t.line;
        mError.column = t.column;
        mError.lineText = sourceLine(mIn->codeOf(t.code), t.line);
    } catch (const std::bad_alloc&) {
        mError.number = Err::OutOfMemory;
        mError.source = kRuntimeSource;
        mError.description = errorText(Err::OutOfMemory);
    }
    leave();
    return ok;
}

ScriptWaitScope::ScriptWaitScope()
    : mIn(currentInterp())
{
    if (mIn)
        mIn->pauseClock();
}

ScriptWaitScope::~ScriptWaitScope()
{
    if (mIn)
        mIn->resumeClock();
}
