#pragma once

#include <functional>

class ControllerEngine;
class InfoPage;
class PageRefresh;
class QWidget;

// The Info page of a session window: the identity of the controller whose
// settings the window shows, read from table Info of the engine's
// settings file into the engine's identity.
class InfoPageView {
public:
    InfoPageView(ControllerEngine& engine, QWidget* pageArea);

    InfoPage* page() const { return mPage; }
    // Reads table Info (the engine takes the identity) and shows it; the
    // page stays empty without a settings file or an Info row.
    void ReadInfo();
    // The controller's identity read afresh into the settings file, which
    // the window then loads again (loadDatabase).
    void refreshFromController(const PageRefresh& refresh, const std::function<void()>& loadDatabase);

private:
    ControllerEngine& mEngine;
    InfoPage* mPage = nullptr;
};
