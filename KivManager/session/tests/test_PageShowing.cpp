// What a session window's pages do when their tab is selected, without the
// window: the steps each page runs in order, live or on a settings file,
// with the window shown or hidden, with its rows cached or not.
#include "PageShowing.h"

#include "KivError.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The session window's pages as it registers them; every step writes
// its name into the log.
struct Pages {
    QStringList log;
    bool cached = true;
    QString failing;  // a step that throws
    // hooks() runs while this object is being built, which works because the members above it
    // already exist. The hooks and page steps keep a pointer to this object, so it must not be
    // copied or moved.
    PageShowing showing{hooks()};

    // Each hook folds its arguments into the logged name, so the log tells a quiet refresh from a
    // loud one. logError appends directly instead of through step(), so setting failing cannot
    // make it throw.
    PageShowing::Hooks hooks()
    {
        PageShowing::Hooks h;
        h.pageFiles = [this](const QString& key) { step("files " + key); };
        h.refresh = [this](bool quiet) { step(quiet ? "refresh quiet" : "refresh"); };
        h.editMenu = [this](bool programs) { step(programs ? "edit programs" : "edit"); };
        h.logError = [this](const QString& text, long number) { log << QString("error %1 %2").arg(text).arg(number); };
        return h;
    }
    std::function<void()> did(const QString& name)
    {
        return [this, name] { step(name); };
    }
    // The name is logged before the throw, so a failing step still appears, followed by its error
    // entry.
    void step(const QString& name)
    {
        log << name;
        if (name == failing)
            throw KivError(5, QStringLiteral("step"), name + " failed");
    }
    Pages()
    {
        // After the key come the step that shows the page, the step that reads or draws it, the
        // test for cached rows, whether its files step runs first, and whether drawing waits for a
        // hidden window. An empty function leaves its part out: kFactors has no cache test, so it
        // is not refreshed even when live with cached false.
        showing.add("Info", {did("show Info"), {}, {}, false, false});
        showing.add("Setup", {{}, did("read Setup"), [this] { return cached; }, false, false});
        showing.add("kFactors", {{}, did("read kFactors"), {}, false, false});
        showing.add("Programs", {did("show Programs"), did("read node"), {}, true, false});
        showing.add("Waveforms", {did("show Waveforms"), did("draw graph"), {}, true, true});
        showing.add("ProgZo Cal", {{}, did("read ProgZo"), [this] { return cached; }, false, false});
        showing.add("Dump", {did("show Dump"), did("dump"), {}, false, false});
        showing.add("Probe", {did("show Probe"), {}, {}, false, false});
    }
};

} // namespace

TEST(PageShowingRules, EachPageRunsItsStepsInOrder)
{
    struct Case {
        const char* key;
        bool live;
        bool hidden;
        bool cached;
        const char* steps;
        bool waiting;  // the graph waits for the window to show
    };
    // Setup with cached false is refreshed when live but not on a file. Hiding the window makes
    // that refresh quiet and holds back the Waveforms graph, but not the Programs read. An
    // unregistered key still gets the edit menu step.
    const Case cases[] = {
        {"Info", true, false, true, "show Info|edit", false},
        {"Setup", false, false, false, "read Setup|edit", false},
        {"Setup", true, false, true, "read Setup|edit", false},
        {"Setup", true, false, false, "read Setup|refresh|edit", false},
        {"Setup", true, true, false, "read Setup|refresh quiet|edit", false},
        {"kFactors", true, false, false, "read kFactors|edit", false},
        {"Programs", true, false, true, "files Programs|show Programs|read node|edit programs", false},
        {"Programs", false, true, true, "files Programs|show Programs|read node|edit programs", false},
        {"Waveforms", true, false, true, "files Waveforms|show Waveforms|draw graph|edit", false},
        {"Waveforms", true, true, true, "files Waveforms|show Waveforms|edit", true},
        {"ProgZo Cal", false, false, false, "read ProgZo|edit", false},
        {"ProgZo Cal", true, false, false, "read ProgZo|refresh|edit", false},
        {"ProgZo Cal", true, true, true, "read ProgZo|edit", false},
        {"Dump", true, false, false, "show Dump|dump|edit", false},
        {"Probe", true, false, false, "show Probe|edit", false},
        {"Nothing", true, false, false, "edit", false},
    };
    for (const Case& c : cases) {
        Pages p;
        p.cached = c.cached;
        p.showing.shown(QString::fromLatin1(c.key), c.live, c.hidden);
        EXPECT_EQ(p.log.join('|'), QString::fromLatin1(c.steps))
            << c.key << " live " << c.live << " hidden " << c.hidden << " cached " << c.cached;
        // takeWaiting() clears what it reports, so the second call must answer false even where
        // the first was true.
        EXPECT_EQ(p.showing.takeWaiting(), c.waiting) << c.key;
        EXPECT_FALSE(p.showing.takeWaiting()) << c.key << ": taken once";
    }
}

TEST(PageShowingRules, AFailedStepIsLoggedAndTheEditMenuStillFollows)
{
    struct Case {
        const char* key;
        const char* failing;
        const char* steps;
    };
    // A failure skips the page's remaining steps but not the edit menu. A failing edit menu step
    // is logged too, and does not escape from shown().
    const Case cases[] = {
        // A read that fails asks nothing of the controller.
        {"Setup", "read Setup", "read Setup|error read Setup failed 5|edit"},
        {"Setup", "refresh", "read Setup|refresh|error refresh failed 5|edit"},
        {"Programs", "read node", "files Programs|show Programs|read node|error read node failed 5|edit programs"},
        {"Dump", "edit", "show Dump|dump|edit|error edit failed 5"},
    };
    for (const Case& c : cases) {
        Pages p;
        // Without cached rows Setup gets as far as its refresh, which the second case needs in
        // order to fail there.
        p.cached = false;
        p.failing = QString::fromLatin1(c.failing);
        p.showing.shown(QString::fromLatin1(c.key), true, false);
        EXPECT_EQ(p.log.join('|'), QString::fromLatin1(c.steps)) << c.key << " " << c.failing;
    }
}

TEST(PageShowingRules, AnotherPageDropsTheWaitingGraph)
{
    Pages p;
    p.showing.shown("Waveforms", true, true);
    // Selecting Setup must forget the graph left waiting by Waveforms, although the window is
    // still hidden.
    p.showing.shown("Setup", true, true);
    EXPECT_FALSE(p.showing.takeWaiting());
}

TEST(PageShowingRules, TheWaitingGraphDrawsWhenTheWindowShows)
{
    struct Case {
        const char* shownKey;   // the page selected before the window shows
        bool hidden;
        const char* failing;
        const char* selected;   // the selected tab when the window shows
        const char* steps;      // what the window's showing adds
    };
    // The graph is drawn if it is waiting and Waveforms is still the selected tab. With hidden
    // false, shown() has drawn it already and nothing is left to do.
    const Case cases[] = {
        {"Waveforms", true, "", "Waveforms", "draw graph"},
        {"Waveforms", true, "draw graph", "Waveforms", "draw graph|error draw graph failed 5"},
        {"Waveforms", false, "", "Waveforms", ""},
        {"Setup", true, "", "Setup", ""},
        {"Waveforms", true, "", "Info", ""},
        {"Waveforms", true, "", "Setup", ""},
    };
    for (const Case& c : cases) {
        Pages p;
        p.showing.shown(QString::fromLatin1(c.shownKey), true, c.hidden);
        p.log.clear();
        p.failing = QString::fromLatin1(c.failing);
        p.showing.windowShown(QString::fromLatin1(c.selected));
        EXPECT_EQ(p.log.join('|'), QString::fromLatin1(c.steps)) << c.shownKey << " hidden " << c.hidden << " " << c.selected;
        // Shown once: a second show draws nothing more.
        p.log.clear();
        // The failing step is still set here, so the second case also shows that a graph whose
        // drawing failed is not tried again.
        p.showing.windowShown(QString::fromLatin1(c.selected));
        EXPECT_TRUE(p.log.isEmpty()) << c.shownKey;
    }
}
