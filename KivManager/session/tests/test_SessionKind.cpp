// What a session window is by the mode it is opened with, without the
// window.
#include "SessionKind.h"

#include <gtest/gtest.h>

TEST(SessionKindRules, TheOpenModeGivesTheKind)
{
    struct Case {
        int openMode;
        int mode;
        int slaveMode;
        bool editable;
    };
    const Case cases[] = {
        {0, 0, 0, false},  // a settings file, viewed
        {1, 1, 0, true},   // a settings file, edited
        {2, 2, 0, true},   // a controller
        {3, 2, 3, true},   // a ZAD window's engine
        {6, 2, 6, true},   // a Studio's engine
        {4, 4, 0, false},  // anything else views
        {-1, -1, 0, false},
    };
    for (const Case& c : cases) {
        const SessionKind k = SessionKind::of(c.openMode);
        EXPECT_EQ(k.mode, c.mode) << c.openMode;
        EXPECT_EQ(k.slaveMode, c.slaveMode) << c.openMode;
        EXPECT_EQ(k.editable, c.editable) << c.openMode;
    }
}
