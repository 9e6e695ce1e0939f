#pragma once

#include <QString>
#include <functional>
#include <map>

// What a session window's pages do when their tab is selected, without
// the window: each page shows itself and reads what it shows from the
// settings cache; a page of a live session whose rows the cache does not
// hold yet asks the controller for them; the Edit menu then names what the
// shown page holds. A window that is not shown (the engine of a Studio or
// a browser) reads what the engine needs, and a page that draws (the
// waveform graph) waits until the window shows.
class PageShowing {
public:
    // One page's part; every member may be left empty.
    struct Page {
        std::function<void()> show;     // the page alone in the page area (else its read shows it)
        std::function<void()> read;     // reads the cache and shows it (throws on failure)
        std::function<bool()> cached;   // after the read: the cache held the page's rows
        bool files = false;             // the Edit menu's Import and Export name the page's files
        bool drawsWhenShown = false;    // a hidden window leaves its read until it shows
    };
    // What the window does around its pages.
    struct Hooks {
        std::function<void(const QString& key)> pageFiles;  // the Edit menu's file items for the page
        std::function<void(bool quiet)> refresh;            // reads the page from the controller; quiet:
                                                            // the controls' enabled states stay as they are
        std::function<void(bool programs)> editMenu;        // the Edit menu for the page (Programs or other)
        std::function<void(const QString& text, long number)> logError;
    };

    explicit PageShowing(Hooks hooks) : mHooks(std::move(hooks)) {}
    void add(const QString& key, Page page) { mPages[key] = std::move(page); }

    // The tab of `key` was selected (the pages are all hidden). `live`: a
    // controller session; `hidden`: the window is not shown.
    void shown(const QString& key, bool live, bool hidden);
    // True once after a hidden window showed a page that draws: the window
    // reads it now that it shows.
    bool takeWaiting() { return std::exchange(mWaiting, false); }
    // The window now shows: the page of `key` (the selected tab) draws what
    // it left waiting while the window was hidden; a failure is logged.
    void windowShown(const QString& key);

private:
    // A step's failure is logged and the next step runs.
    void guarded(const std::function<void()>& step);

    Hooks mHooks;
    std::map<QString, Page> mPages;
    bool mWaiting = false;
};
