// The close rules of a session window without a window: what a close
// request does in each state, and which parked request the refresh timer
// takes up.
#include "SessionClose.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <utility>

// Runs the three close decisions of a session window as plain functions over tables of rows. A
// request is answered first; when the answer is to park, the timer's check later turns the waiting
// tag text into an action, and the unload then picks its steps from what the window still holds.
// Nothing is shared between the tests, and a failing row is reported without stopping the rows
// after it.
TEST(SessionCloseRules, WhatACloseRequestDoesInEachState)
{
    using A = SessionClose::Answer;
    // A state is filled by position: firmware update, guest, count of running operations, slave
    // mode (6 the Studio's engine, 3 the ZAD engine), transient running. Fields of the same type
    // could be swapped without a compile error, so keep the order.
    struct Case {
        const char* what;
        SessionClose::State state;
        int unloadMode;
        A answer;
    };
    // The rows also fix which rule wins. The ZAD engine closed by the user hides although an
    // operation runs, while with unload mode 1 a running operation parks the engine's request. A
    // running transient outranks a running operation, except for a guest.
    const Case cases[] = {
        {"a firmware update holds the session", {true, false, 0, 0, false}, 0, A::Refuse},
        {"a firmware update holds a guest's session", {true, true, 0, 0, false}, 1, A::Refuse},
        {"an idle guest", {false, true, 0, 6, false}, 0, A::Close},
        {"a guest during its own operation", {false, true, 1, 0, false}, 0, A::Park},
        {"a guest never stops the session's transient", {false, true, 0, 0, true}, 0, A::Close},
        {"an idle window of its own", {false, false, 0, 0, false}, 0, A::Close},
        {"a window of its own during a connect", {false, false, 1, 0, false}, 0, A::Park},
        {"a window of its own with its transient running", {false, false, 1, 0, true}, 0, A::StopTransientThenPark},
        {"the Studio's engine closed by the user", {false, false, 0, 6, true}, 0, A::Hide},
        {"the ZAD engine closed by the user", {false, false, 1, 3, false}, 0, A::Hide},
        {"the Studio's engine unloaded by the program", {false, false, 0, 6, false}, 1, A::Close},
        {"the engine unloaded during an operation", {false, false, 2, 6, false}, 1, A::Park},
        {"the engine unloaded with its transient running", {false, false, 0, 6, true}, 1, A::StopTransientThenPark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionClose::onRequest(c.state, c.unloadMode), c.answer) << c.what;
}

TEST(SessionCloseRules, AParkedRequestIsTakenUpOnlyOnceNothingRuns)
{
    using P = SessionClose::Parked;
    struct Case {
        const char* tag;
        bool running;
        bool executeDown;
        P parked;
    };
    // Either flag alone holds a known tag back. The last two rows show that an empty or foreign
    // tag gives None even when nothing runs.
    const Case cases[] = {
        {"UNLOAD", false, false, P::Unload},       {"DISCONNECT", false, false, P::Disconnect},
        {"UNLOAD", true, false, P::None},          {"DISCONNECT", true, false, P::None},
        {"UNLOAD", false, true, P::None},          {"DISCONNECT", false, true, P::None},
        {"", false, false, P::None},               {"ON", false, false, P::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionClose::takeUp(QString::fromLatin1(c.tag), c.running, c.executeDown), c.parked)
            << c.tag << " running " << c.running << " down " << c.executeDown;
        // The timer's tick takes the same request up once: its tag is
        // cleared, a request left waiting keeps it.
        QString tag = QString::fromLatin1(c.tag);
        // Unlike takeUp, this call changes the tag it is given, so it needs a variable that
        // outlives the call.
        EXPECT_EQ(SessionClose::takeUpParked(tag, c.running, c.executeDown), c.parked) << c.tag;
        EXPECT_EQ(tag, c.parked == P::None ? QString::fromLatin1(c.tag) : QString()) << c.tag;
        // None is expected in every row: a tag taken up is now empty, and one left waiting meets
        // the same flags again.
        EXPECT_EQ(SessionClose::takeUpParked(tag, c.running, c.executeDown),
                  c.parked == P::None ? c.parked : P::None) << c.tag << " again";
    }
}

TEST(SessionCloseRules, WhatAnUnloadDoesWithTheSession)
{
    struct Case {
        SessionClose::Holding holding;  // guest, session goes on, linked, placed
        const char* steps;
    };
    // A guest only unbinds, whatever else it holds. When the session goes on, it is handed over
    // and neither the file nor the link is closed.
    const Case cases[] = {
        {{false, false, true, true}, "local|close file|placement|drop link"},
        {{false, false, false, true}, "close file|placement|drop link"},
        {{false, false, true, false}, "local|close file|drop link"},
        {{false, true, true, true}, "placement|hand over"},
        {{false, true, false, false}, "hand over"},
        {{true, false, true, true}, "unbind"},
        {{true, true, true, true}, "unbind"},
        {{true, false, false, false}, "unbind"},
    };
    for (const Case& c : cases) {
        const SessionClose::UnloadSteps s = SessionClose::onUnload(c.holding);
        QStringList steps;
        // The result is a set of flags without an order. The order in the joined text comes from
        // this list, so the expected strings must follow it.
        const std::pair<bool, const char*> named[] = {
            {s.goToLocal, "local"}, {s.closeDatabase, "close file"}, {s.savePlacement, "placement"},
            {s.unbind, "unbind"},   {s.handOver, "hand over"},       {s.dropLink, "drop link"},
        };
        for (const auto& [on, name] : named)
            if (on)
                steps << QString::fromLatin1(name);
        EXPECT_EQ(steps.join('|'), QString::fromLatin1(c.steps))
            << "guest " << c.holding.guest << " goes on " << c.holding.sessionGoesOn << " linked "
            << c.holding.linked << " placed " << c.holding.placed;
    }
}
