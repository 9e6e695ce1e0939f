#include "ZadFakes.h"
#include "ZadLoadBanks.h"
#include "NumberText.h"
#include "ZadShutdownWait.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

namespace {

// A clock that records the pauses it was asked for.
struct PauseClock : ZadFakeClock {
    std::vector<int> pauses;
    void pause(int ms) override
    {
        pauses.push_back(ms);
        ZadFakeClock::pause(ms);
    }
};

// A controller seen through its status polls: it reports the shutdown from
// `shutdownAt` seconds after the wait began (never when negative), each
// poll takes `pollSeconds`, and Cancel is pressed at `cancelAt`.
struct Source {
    double shutdownAt = -1;
    double pollSeconds = 0.0002;
    double cancelAt = -1;
};

struct Outcome {
    double seconds = 0;
    int polls = 0;
    QStringList shown;
    std::vector<int> pauses;
};

Outcome waitOn(const Source& src, const QString& limitText = QStringLiteral("0.5"))
{
    PauseClock clock;
    const double t0 = clock.now;
    Outcome out;
    bool seen = false;
    bool cancel = false;
    ZadShutdownWait wait{
        clock,
        [&] { return KivText::leadingNumber(limitText); },
        [&](double elapsed) { out.shown << KivText::formatInvariant(elapsed, u"0.0"); },
        [&] {
            if (src.cancelAt >= 0 && clock.now - t0 >= src.cancelAt)
                cancel = true;
        },
        [&] {
            ++out.polls;
            clock.now += src.pollSeconds;
            if (src.shutdownAt >= 0 && clock.now - t0 >= src.shutdownAt)
                seen = true;
        },
        [&] { return seen; },
        [&] { return cancel; },
    };
    out.seconds = wait.run();
    out.pauses = clock.pauses;
    return out;
}

} // namespace

// A shutdown, none at all, a Cancel and a controller whose every poll times
// out: each wait ends, and the time it records is true to two decimals.
TEST(ZadShutdownWait, EndsAtTheShutdownTheLimitOrCancelAndRecordsTheTimeSoFar)
{
    struct Case {
        const char* name;
        Source src;
        const char* text; // as the short-circuit table writes it
        double low, high; // bounds of the recorded seconds
    } cases[] = {
        {"shutdown at 0.12 s", {0.12, 0.0002, -1}, "0.12", 0.12, 0.1215},
        {"no shutdown", {-1, 0.0002, -1}, "> 0.5", 5.5, 5.502},
        {"cancel at 0.3 s", {-1, 0.0002, 0.3}, "0.30", 0.3, 0.305},
        {"silent controller, 1 s a poll", {-1, 1.0, -1}, "> 0.5", 5.5, 7.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome out = waitOn(k.src);
        EXPECT_GE(out.seconds, k.low);
        EXPECT_LE(out.seconds, k.high);
        EXPECT_EQ(ZadLoadBanks::shutdownTimeText(float(out.seconds), 0.5f, QStringLiteral("0.5")),
                  QLatin1String(k.text));
        // The wait asks the clock for a pause of exactly 1 ms between polls,
        // and none after the poll that saw the shutdown.
        EXPECT_EQ(std::count(out.pauses.begin(), out.pauses.end(), 1), std::ssize(out.pauses));
        EXPECT_GE(out.polls, 1);
        EXPECT_EQ(out.shown.size(), out.polls);
        EXPECT_EQ(out.shown.front(), QStringLiteral("0.0"));
    }
    EXPECT_EQ(waitOn({0.12, 0.0002, -1}).pauses.size() + 1, size_t(waitOn({0.12, 0.0002, -1}).polls));
}

TEST(ZadShutdownWait, TheLimitIsTheFieldsLeadingNumber)
{
    // "0.5 s" reads as 0.5; a field without a number as 0, so the wait
    // gives up after 5 s.
    EXPECT_NEAR(waitOn({}, QStringLiteral("0.5 s")).seconds, 5.5, 0.002);
    EXPECT_NEAR(waitOn({}, QStringLiteral("none")).seconds, 5.0, 0.002);
}
