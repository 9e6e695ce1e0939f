#pragma once

#include <functional>
#include <memory>

class CalibrationPageView;
class ControllerEngine;
class PageShowing;
class PageTabsView;
class ProgramsPageView;
class SessionMenusView;
class SessionPage;
class WaveformsPageView;

// The wiring of a session window's views among themselves and to the
// engine, made here so the window only places what the views build; what
// only the window knows comes in as hooks.
namespace SessionViews {

// What each page does when its tab is selected: the pages that show
// themselves, the views that read them, and the window's own steps.
struct PageParts {
    ControllerEngine& engine;
    PageTabsView& tabs;
    SessionMenusView& menus;
    CalibrationPageView& calibration;
    ProgramsPageView& programs;
    WaveformsPageView& waveforms;
    SessionPage* info = nullptr;
    SessionPage* programsPage = nullptr;
    SessionPage* waveformsPage = nullptr;
    SessionPage* dumpPage = nullptr;
    SessionPage* probePage = nullptr;
    std::function<void()> readSetup;           // reads the Setup page and shows it
    std::function<void()> dump;                // the settings dump, waveforms included
    std::function<void(bool quiet)> refresh;   // the shown page from the controller
};
std::unique_ptr<PageShowing> pageShowing(const PageParts& p);

} // namespace SessionViews
