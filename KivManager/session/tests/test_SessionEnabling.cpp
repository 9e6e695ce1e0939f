// Which of a session window's controls can be used and which show, without
// the window: the program controls by the switch, the running program and
// the meter's data log; the settings controls' switch by the program
// selection and the switch's last state; the connected layout.
#include "SessionEnabling.h"

#include <gtest/gtest.h>

// Checks three functions that turn a few flags into the enabled or visible state of a session
// window's controls. Each test walks a table whose rows hold the inputs first and the expected
// results after them, and compares result by result. The functions get all they need as arguments,
// the settings switch's last state included, so the rows don't depend on each other or on their
// order.
TEST(SessionEnablingRules, ProgramControlsFollowTheSwitch)
{
    struct Case {
        bool enable, executing, extendedQuery, dataLogging;
        bool keys, gridLocked, programPanel, meterToolbar, wavePhase;
    };
    // The keys and the wave phase follow the switch, and the grid is locked when it is off. The
    // program panel needs the switch, a running program and the extended query together: of the
    // first four rows only the fourth has all three. The meter toolbar goes away with data
    // logging, whether the switch is on or off.
    const Case cases[] = {
        {true, false, false, false, true, false, false, true, true},
        {true, true, false, false, true, false, false, true, true},
        {true, false, true, false, true, false, false, true, true},
        {true, true, true, false, true, false, true, true, true},
        {true, true, true, true, true, false, true, false, true},
        {false, false, false, false, false, true, false, true, false},
        {false, true, true, false, false, true, false, true, false},
        {false, true, true, true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The checks below don't name their row, so the trace adds its inputs to each failure
        // message.
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << " executing " << c.executing << " extended "
                                        << c.extendedQuery << " logging " << c.dataLogging);
        const auto got = SessionEnabling::programControls({c.enable, c.executing, c.extendedQuery, c.dataLogging});
        EXPECT_EQ(got.keys, c.keys);
        EXPECT_EQ(got.gridLocked, c.gridLocked);
        EXPECT_EQ(got.programPanel, c.programPanel);
        EXPECT_EQ(got.meterToolbar, c.meterToolbar);
        EXPECT_EQ(got.wavePhase, c.wavePhase);
    }
}

TEST(SessionEnablingRules, SettingsControlsChangeOnlyWhenTheSwitchDoes)
{
    struct Case {
        bool enable, programSelected, lockEnabled;
        bool programView, change;
    };
    // A change is reported when the wanted switch differs from the last state: on against off in
    // the first row gives true, on against on in the third gives false. The program view needs
    // both the switch and a selected program, and is worked out even when nothing changes.
    const Case cases[] = {
        {true, true, false, true, true},
        {true, false, false, false, true},
        {true, true, true, true, false},
        {false, true, true, false, true},
        {false, false, true, false, true},
        {false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << " selected " << c.programSelected << " lock "
                                        << c.lockEnabled);
        const auto got = SessionEnabling::settingsControls({c.enable, c.programSelected, c.lockEnabled});
        EXPECT_EQ(got.programView, c.programView);
        EXPECT_EQ(got.change, c.change);
    }
}

TEST(SessionEnablingRules, TheConnectedLayoutShowsTheTabsAndKeys)
{
    struct Case {
        bool connected, tabSelected, shown;
        bool interfacePanels, keys, placeKeys, showTab, keepInside;
    };
    // The interface panels show only while disconnected, the keys only while connected. Once
    // connected, the tab follows the tab selection, and keeping the window inside follows whether
    // it is shown; disconnected, both stay false whatever the other inputs are.
    const Case cases[] = {
        {true, true, true, false, true, true, true, true},
        {true, false, true, false, true, true, false, true},
        {true, true, false, false, true, true, true, false},
        {false, true, true, true, false, false, false, false},
        {false, false, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connected " << c.connected << " tab " << c.tabSelected << " shown "
                                        << c.shown);
        const auto got = SessionEnabling::connectedLayout({c.connected, c.tabSelected, c.shown});
        EXPECT_EQ(got.interfacePanels, c.interfacePanels);
        EXPECT_EQ(got.keys, c.keys);
        EXPECT_EQ(got.placeKeys, c.placeKeys);
        EXPECT_EQ(got.showTab, c.showTab);
        EXPECT_EQ(got.keepInside, c.keepInside);
    }
}
