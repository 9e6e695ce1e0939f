#include "AppWindows.h"

#include "MeterViews.h"
#include "RunWindow.h"
#include "StepSummaryCache.h"
#include "TransferWindows.h"
#include "TransientViews.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmKivStudio.h"
#include "frmOutputSeqBrowser.h"
#include "frmReport.h"
#include "frmTestPlan.h"
#include "frmTestSequence.h"
#include "frmUserPrompt.h"
#include "frmViewEdit.h"
#include "frmZAD.h"

namespace AppWindows {

QWidget* openSessionWindow(const QString& title, const QString& path, int mode)
{
    auto* w = new frmViewEdit;
    w->InitTable(title, path, mode);
    if (!w->Load())
        return nullptr;  // it has reported why and is on its way out
    w->ShowWindow();
    return w;
}

WindowFactories factories()
{
    // Session windows made from here on get their transient view.
    TransientViews::install();
    // And their meter.
    MeterViews::install();
    WindowFactories f;
    f.openSessionWindow = &openSessionWindow;
    f.openZadConsole = []() -> QWidget* {
        auto* z = new frmZAD;
        WindowRegistry::showAsChild(z);
        return z;
    };
    f.openStudio = []() -> QWidget* {
        auto* s = new frmKivStudio;
        if (!s->Form_Load()) {
            delete s;  // it has said why
            return nullptr;
        }
        WindowRegistry::showAsChild(s);
        return s;
    };
    return f;
}

void registerAll()
{
    // The main window opens the windows of the later libraries through
    // these factories.
    WindowFactories f = factories();
    RegisterTransferWindows(f);
    SetWindowFactories(f);
    // The Studio's sequence browser, which opens the sequence editor.
    RegisterSequenceBrowser();
    // The Studio's test sequence window, with the summaries of its steps.
    RegisterTestSequenceWindow();
    // And its test plan window, which drives that window.
    RegisterTestPlanWindow();
    StepSummaryCache::install();
    RegisterTestRuns();
    // The report window each test sequence window keeps.
    RegisterReportWindow();
    // And its operator prompt.
    RegisterRunPrompts();
}

} // namespace AppWindows
