#include "AppWindows.h"

#include "MeterViews.h"
#include "TransientViews.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmKivStudio.h"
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

} // namespace AppWindows
