// The size a session window opens at, from what its parts need, without the
// window: every tab, the indicator panels, the keys and the setup fields fit
// side by side, the tallest pane fits below the tabs and the menu bar, and
// the window is never smaller than its designed 6660 x 5560 twips.
#include "WindowPlacement.h"

#include "Twips.h"

#include <gtest/gtest.h>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }
} // namespace

TEST(WindowDefaultSize, TheWidestAndTheTallestPartDecide)
{
    struct Case {
        const char* what;
        WindowPlacement::Extent extent;
        int width;
        int height;
    };
    const int top = tw(360);      // the tabs and the menu bar
    const int bottom = tw(240);   // below the tallest pane
    const int wide = tw(6660) + 100;
    const int tall = tw(5560);
    const Case cases[] = {
        {"nothing needs more than the design", {}, tw(6660), tw(5560)},
        {"the tabs side by side", {wide, 10, 10, {}, 0, 0}, wide, tw(5560)},
        {"the indicator panels", {10, wide + 7, 10, {}, 0, 0}, wide + 7, tw(5560)},
        {"the front-panel keys", {10, 10, wide + 9, {}, 0, 0}, wide + 9, tw(5560)},
        {"the setup fields and their margin", {wide, 10, 10, QSize(wide, 20), 0, 0}, wide + tw(120), tw(5560)},
        {"a tall setup page", {0, 0, 0, QSize(10, tall), 0, 0}, tw(6660), top + tall + bottom},
        {"eleven rows of waveform buttons", {0, 0, 0, QSize(10, 20), 0, tall + 50}, tw(6660), top + tall + 50 + bottom},
        {"a tab strip taller than its room", {0, 0, 0, QSize(10, tall), top + 40, 0}, tw(6660), top + 42 + tall + bottom},
    };
    for (const Case& c : cases) {
        const QSize size = WindowPlacement::defaultSize(c.extent);
        EXPECT_EQ(size.width(), c.width) << c.what;
        EXPECT_EQ(size.height(), c.height) << c.what;
    }
}
