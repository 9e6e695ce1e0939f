// Status text and progress shown at most every interval while throttled.
#include "ShowThrottle.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Shown {
    QStringList log;
    qint64 now = 0;
    ShowThrottle throttle{[this](const QString& t) { log << "text " + t; },
                          [this](int v) { log << QStringLiteral("value %1").arg(v); }, 100,
                          [this] { return now; }};
    QStringList take() { return std::exchange(log, {}); }
};
} // namespace

TEST(ShowThrottle, ShowsAtOnceUnlessAWalkThrottlesItThenTheLatestShowsWhenDue)
{
    Shown s;
    // Not throttled: every change shows.
    s.throttle.text("a");
    s.throttle.value(1);
    s.throttle.value(2);
    EXPECT_EQ(s.take(), (QStringList{"text a", "value 1", "value 2"}));

    s.throttle.begin();
    s.throttle.text("b");                      // the first change shows at once
    EXPECT_EQ(s.take(), (QStringList{"text b"}));
    s.now = 40;
    s.throttle.value(3);
    s.throttle.text("c");
    s.now = 99;
    s.throttle.value(4);
    EXPECT_TRUE(s.take().isEmpty());           // within the interval: waiting
    s.now = 100;
    s.throttle.text("d");                      // due: the latest of both show
    EXPECT_EQ(s.take(), (QStringList{"text d", "value 4"}));
    s.now = 150;
    s.throttle.value(5);
    s.throttle.flush();                        // flush shows what waits
    EXPECT_EQ(s.take(), (QStringList{"value 5"}));
    s.now = 160;
    s.throttle.text("e");
    EXPECT_TRUE(s.take().isEmpty());
    s.throttle.end();                          // the end shows what waits ...
    EXPECT_EQ(s.take(), (QStringList{"text e"}));
    s.throttle.value(6);                       // ... and lets changes through again
    EXPECT_EQ(s.take(), (QStringList{"value 6"}));
    s.throttle.end();
    EXPECT_TRUE(s.take().isEmpty());           // nothing waits, nothing shows
}

TEST(ShowThrottle, AWaitingChangeShowsWhenItsIntervalIsOverWithoutAnotherChange)
{
    QStringList log;
    ShowThrottle throttle([&](const QString& t) { log << t; }, [&](int) {}, 30);
    throttle.begin();
    throttle.text("Reading Program 1...");
    throttle.text("Reading Program 2...");      // waits: an exchange may now wait long
    EXPECT_EQ(log, QStringList{"Reading Program 1..."});
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, 2000));
    EXPECT_EQ(log.last(), "Reading Program 2...");
    throttle.end();
    EXPECT_EQ(log.size(), 2);
}
