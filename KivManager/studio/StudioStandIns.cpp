/*
 * Keeps one set of window factories for the whole process and, on each request, hands out a copy
 * whose empty members are filled with defaults.
 */
#include "StudioStandIns.h"

#include "StudioAdjust.h"
#include "StudioLibrary.h"
#include "StudioVoltageChecks.h"
#include "frmAdjust.h"
#include "frmKivStudio.h"

namespace {
StudioWindowFactories& registered()
{
    static StudioWindowFactories f;
    return f;
}

class MinimalTestPlan : public StudioTestPlan {
public:
    QWidget* window() override { return nullptr; }
    // Leaves the cancel flag untouched, so the caller must set it to false before asking.
    void Form_QueryUnload(bool*, int) override {}
};

class MinimalTestSequence : public StudioTestSequence {
public:
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
};

} // namespace

StudioWindowFactories StudioWindows()
{
    // Works on a copy, so the defaults never enter the registered set and a factory registered
    // later still takes effect at the next call.
    StudioWindowFactories f = registered();
    if (!f.browser)
        f.browser = [](frmKivStudio*) { return std::make_unique<MinimalBrowser>(); };
    if (!f.testPlan)
        f.testPlan = [](frmKivStudio*) { return std::make_unique<MinimalTestPlan>(); };
    if (!f.testSequence)
        f.testSequence = [](frmKivStudio*) { return std::make_unique<MinimalTestSequence>(); };
    if (!f.library)
        f.library = [](frmKivStudio* studio) { return std::make_unique<StudioLibrary>(studio); };
    if (!f.adjust)
        f.adjust = [](frmKivStudio* studio) { return std::make_unique<StudioAdjust>(studio); };
    return f;
}

void SetStudioWindowFactories(StudioWindowFactories factories)
{
    // Replaces the whole set: a member left empty here drops its earlier registration and falls
    // back to the default.
    registered() = std::move(factories);
}

void ExecutingProgramPanel(int prog, QString& text, QString& picture)
{
    if (prog < 0) {
        text = QStringLiteral("Not Executing");
        picture = QStringLiteral("NO_EXEC");
    } else {
        text = prog == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(prog);
        picture = QStringLiteral("SS");
    }
}
