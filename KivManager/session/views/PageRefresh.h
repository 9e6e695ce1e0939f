#pragma once

#include "FieldEditing.h"
#include "KivError.h"

#include <QString>
#include <functional>

// A refresh of the shown page from the controller, as each page's view
// runs it: every step runs on its own (a failure is reported as "Refresh
// Failed." and the next step still runs), the status bar shows the read
// as busy, and the settings controls wait while it reads.
class PageRefresh {
public:
    struct Hooks {
        std::function<void(const QString&)> report;
        std::function<void(bool busy)> busyPanels;
        std::function<void(bool enable)> enableSettings;
    };
    explicit PageRefresh(Hooks hooks) : mHooks(std::move(hooks)) {}

    void step(const std::function<void()>& f) const
    {
        try {
            f();
        } catch (const KivError& e) {
            mHooks.report(FailureText(QStringLiteral("Refresh Failed."), e.description()));
        }
    }
    void busyPanels(bool busy) const { mHooks.busyPanels(busy); }
    void enableSettings(bool enable) const { mHooks.enableSettings(enable); }

private:
    Hooks mHooks;
};
