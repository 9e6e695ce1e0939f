#include "ScriptSteps.h"

#include "KivError.h"
#include "NumberText.h"
#include "RunControl.h"
#include "ScriptEngine.h"
#include "StepRows.h"

#include <cmath>
#include <utility>
#include <limits>

ScriptRunObject::ScriptRunObject(RunControl& run, QObject* parent) : QObject(parent), mRun(run)
{
}

void ScriptRunObject::RunErrClear()
{
    mRun.mErrCode = ResultCode::Run;
    mRun.mErrDesc.clear();
}

void ScriptRunObject::RunDoEvents()
{
    pump();
}

void ScriptRunObject::pump()
{
    try {
        mRun.RunDoEvents();
    } catch (const KivError&) {
        throw;
    } catch (...) {
        // The run's own ending passes through the script as a script
        // error; the step takes it up again once the script has unwound.
        mEnding = std::current_exception();
        throw KivError(KivErr::BadData, QStringLiteral("TM"), QStringLiteral("The test sequence window was closed."));
    }
}

std::exception_ptr ScriptRunObject::takeEnding()
{
    return std::exchange(mEnding, nullptr);
}

int ScriptRunObject::runErrCode() const
{
    return mRun.mErrCode;
}

void ScriptRunObject::setRunErrCode(int code)
{
    mRun.mErrCode = code;
}

QDateTime ScriptRunObject::runErrDate() const
{
    return mRun.mErrDate;
}

void ScriptRunObject::setRunErrDate(const QDateTime& date)
{
    mRun.mErrDate = date;
}

QString ScriptRunObject::runErrDesc() const
{
    return mRun.mErrDesc;
}

void ScriptRunObject::setRunErrDesc(const QString& text)
{
    mRun.mErrDesc = text;
}

float ScriptRunObject::runStepPercent()
{
    const float percent = mRun.mStepPercent;
    pump();
    return percent;
}

void ScriptRunObject::setRunStepPercent(float percent)
{
    mRun.mStepPercent = percent;
    pump();
}

namespace ScriptSteps {

int TimeoutMs(const QString& code)
{
    const std::optional<double> seconds = KivText::parseInvariant(StepRows::GetAssignedValue(code, QStringLiteral("kTimeOut")));
    if (!seconds || !std::isfinite(*seconds))
        return 10000;
    // Halves go to the even neighbour (the default rounding mode).
    const double ms = std::nearbyint(*seconds * 1000);
    if (ms > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(ms);
}

QString FailureText(const ScriptError& engine, const ScriptError& host)
{
    const QString crlf = QStringLiteral("\r\n");
    if (engine.description.isEmpty()) {
        QString m = host.source.isEmpty() ? QString() : host.source + crlf;
        return m + host.description + QStringLiteral(" (") + QString::number(host.number) + u')';
    }
    QString m = engine.source.isEmpty() ? QString() : engine.source + crlf;
    m += engine.description + QStringLiteral(" (") + QString::number(engine.number) + u')' + crlf;
    if (!engine.lineText.isEmpty())
        m += QStringLiteral("Text = \"") + engine.lineText + u'"' + crlf;
    m += QStringLiteral("Line = ") + QString::number(engine.line) + crlf;
    m += QStringLiteral("Column = ") + QString::number(engine.column) + crlf;
    return m;
}

void RunScriptStep(RunControl& run, ScriptEngine& engine, const Objects& objects, const QString& parameter)
{
    engine.clearError();
    ScriptError host;
    bool failed = false;
    try {
        if (objects.tm)
            engine.addObject(QStringLiteral("TM"), objects.tm);
        if (objects.ui)
            engine.addObject(QStringLiteral("UI"), objects.ui);
        if (objects.fd)
            engine.addObject(QStringLiteral("FD"), objects.fd);
        const QString code = StepRows::plainText(parameter);
        engine.setTimeoutMs(TimeoutMs(code));
        failed = !engine.addCode(code) || !engine.run(QStringLiteral("ScriptMain"));
    } catch (const KivError& e) {
        host.number = e.number();
        host.source = e.source();
        host.description = e.description();
        failed = true;
    }
    // The next Script step starts from nothing.
    const ScriptError error = engine.error();
    engine.reset();
    if (objects.tm)
        if (const std::exception_ptr ending = objects.tm->takeEnding())
            std::rethrow_exception(ending);
    if (failed)
        run.postFailed(FailureText(error, host));
    if (run.mStepDuration == 0)
        run.mStepPercent = 100;
}

} // namespace ScriptSteps
