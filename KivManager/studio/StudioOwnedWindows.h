#pragma once

#include "StudioServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The windows a Studio owns once it has connected, and the part of the
// Studio's close that asks them: the test sequence window, the test plan
// window, the sequence browser and the waveform library, in that order.
class StudioOwnedWindows {
public:
    std::unique_ptr<StudioTestSequence> testSequence;
    std::unique_ptr<StudioTestPlan> testPlan;
    std::unique_ptr<StudioBrowser> browser;
    std::unique_ptr<StudioWaveLibrary> library;
    std::unique_ptr<StudioAdjustPanel> adjust;

    bool any() const { return testSequence || testPlan || browser || library || adjust; }

    // Asks each window that exists, in order, to close for its owner. The
    // first refusal ends the walk: the windows asked before stay open, the
    // others are not asked, and a refusing library comes to the front. When
    // the library agrees, its placement and split are stored, it is
    // unloaded, and closeReferenceDatabase runs (the reference database is
    // closed and compacted there, failures ignored). When all agreed, the
    // other three are unloaded too. False when a window refused.
    bool queryClose(const std::function<void()>& closeReferenceDatabase);

    // Unloads every owned window without asking (a failed connect): the test
    // sequence, the test plan, the browser, the library, the adjust panel.
    void unloadAll();

    // ---- relays of the engine's events, each in its fixed order; a window
    // that does not exist is passed over ----
    // progress, StatusMessage, EnableControls: browser, library, test plan,
    // test sequence.
    void progress(int percent);
    // Progress the engine reports inside an exchange, kept until
    // flushProgress, which the Studio calls from its progress timer: each
    // window's bar then repaints at most once a timer period. Every other
    // relay sends a value still waiting first, so the windows hear the
    // events in their order.
    void progressLater(int percent) { mProgressWaiting = percent; }
    void flushProgress();
    void StatusMessage(const QString& status);
    void EnableControls(bool enable);
    // StatusEvent: the same and then the test sequence's prompt window.
    void StatusEvent(StatusPanel* panel);
    // The "PROG" panel to the library, the test plan, the test sequence and
    // its prompt window.
    void spreadProgPanel(const QString& text, const QString& picture);
    // ButtonStatus after the browser's: test plan, test sequence, adjust panel.
    void buttonStatusAfterBrowser(int item, bool value);

    // The status relay set of every window of the relays' order above.
    std::vector<StudioStatusRelay*> statusRelays() const;

    // Stores the library's placement ("Kiv Studio Waveform Top", "...  Left",
    // "... Width", "... Height", in twips, of its normal frame) and its split
    // ("Kiv Studio Waveform Splitter", with "." as decimal sign).
    static void storeLibraryPlacement(StudioWaveLibrary& library);

private:
    std::optional<int> mProgressWaiting;
};
