/*
 * Builds the object that ties each tab key to closures over the views and the engine. Nothing is
 * read or shown here; the work happens when a closure is called. The shared hooks go in first,
 * then one entry per page.
 */
#include "SessionViews.h"

#include "CalibrationPageView.h"
#include "CalibrationRows.h"
#include "ControllerEngine.h"
#include "PageShowing.h"
#include "PageTabsView.h"
#include "ProgramsPageView.h"
#include "SessionMenusView.h"
#include "WaveformsPageView.h"

// The closures outlive `p`, so they capture the addresses of the views and the engine, or copies
// of its functions, and not `p` itself. Those objects must live as long as the closures can be
// called.
std::unique_ptr<PageShowing> SessionViews::pageShowing(const PageParts& p)
{
    PageShowing::Hooks h;
    SessionMenusView* menus = &p.menus;
    ProgramsPageView* programs = &p.programs;
    ControllerEngine* engine = &p.engine;
    h.pageFiles = [menus](const QString& key) { menus->showPageFiles(key); };
    h.refresh = p.refresh;
    h.editMenu = [programs](bool forPrograms) { programs->UpdateEditMenu(forPrograms); };
    h.logError = [engine](const QString& text, long number) { engine->LogError(text, number); };
    auto showing = std::make_unique<PageShowing>(std::move(h));
    PageTabsView* tabs = &p.tabs;
    // The inner closure copies both pointers, so it stays valid after this function returns.
    auto shows = [tabs](SessionPage* page) { return [tabs, page] { tabs->showPage(page); }; };
    CalibrationPageView* calibration = &p.calibration;
    WaveformsPageView* waveforms = &p.waveforms;
    showing->add(QStringLiteral("Info"), {shows(p.info), {}, {}, false, false});
    // The open state is asked at call time: SetupPageView::readSetup closes the record set first
    // and leaves it closed when table Setup can't be opened.
    showing->add(QStringLiteral("Setup"),
                 {{}, p.readSetup, [engine] { return engine->shown().setup.isOpen(); }, false, false});
    showing->add(QStringLiteral("kFactors"), {{}, [calibration] { calibration->ReadKFactors(true); }, {}, false, false});
    showing->add(QStringLiteral("Programs"),
                 {shows(p.programsPage), [programs] { programs->RefreshSelectedNode(); }, {}, true, false});
    showing->add(QStringLiteral("Waveforms"),
                 {shows(p.waveformsPage), [waveforms] { waveforms->ShowCheckedWaveform(); }, {}, true, true});
    // Registered whether or not the controller has this tab; SettingsFileLoad::load removes and
    // adds the tab under the same key, so the two spellings must match.
    showing->add(QStringLiteral("ProgZo Cal"), {{}, [calibration] { calibration->ReadProgZoCal(true); },
                                                [calibration] { return calibration->rows().progZoHasRow(); }, false,
                                                false});
    showing->add(QStringLiteral("Dump"), {shows(p.dumpPage), p.dump, {}, false, false});
    showing->add(QStringLiteral("Probe"), {shows(p.probePage), {}, {}, false, false});
    return showing;
}
