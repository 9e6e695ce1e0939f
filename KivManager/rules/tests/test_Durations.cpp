/*
 * Checks the conversion of seconds to duration text and back, and the text form of time stamps.
 * Expected texts depend on the decimal sign and date order, so the tests set a locale before they
 * compare; the German one shows that the sign follows it. Negative results of parsing carry
 * meaning: -1 stands for infinite and -2 for text that cannot be read.
 */
#include "Durations.h"
#include "ProgramValues.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(Durations, FormatDuration)
{
    // The full form pads to two digits and four decimals. The compact form drops leading zero
    // parts and trailing zeros but keeps one decimal, so 65 s is "1:05.0".
    struct {
        double seconds;
        const char* full;
        const char* compact;
    } cases[] = {
        {-1, "Infinite", "Infinite"},
        {0, "00:00:00.0000", "0.0"},
        {3725.5, "01:02:05.5000", "1:02:05.5"},
        {65, "00:01:05.0000", "1:05.0"},
        {5.25, "00:00:05.2500", "5.25"},
        {59.5, "00:00:59.5000", "59.5"},
        {60, "00:01:00.0000", "1:00.0"},
        {59.99996, "00:01:00.0000", "1:00.0"},  // rounded before it is split
        {3599.99999, "01:00:00.0000", "1:00:00.0"},
        {0.12345, "00:00:00.1235", "0.1235"},  // 0.1 ms
        {40000.0 * 3600 + 1, "40000:00:01.0000", "40000:00:01.0"},  // beyond 16-bit hours
        {0.1, "00:00:00.1000", "0.1"},
        {61.0005, "00:01:01.0005", "1:01.0005"},
        {3600, "01:00:00.0000", "1:00:00.0"},
        {36005.25, "10:00:05.2500", "10:00:05.25"},
    };
    ScopedLocale c(QStringLiteral("C"));
    for (const auto& k : cases) {
        EXPECT_EQ(FormatDuration(k.seconds, false), QString::fromLatin1(k.full)) << k.seconds;
        EXPECT_EQ(FormatDuration(k.seconds, true), QString::fromLatin1(k.compact)) << k.seconds;
    }
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(FormatDuration(3725.5, false), QStringLiteral("01:02:05,5000"));
    EXPECT_EQ(FormatDuration(5.25, true), QStringLiteral("5,25"));
}

TEST(Durations, ParseDuration)
{
    // Parts count from the right as seconds, minutes, hours and days. A fifth part is ignored, so
    // "9:1:0:0:0" is one day, 86400 s. An empty part between or beside colons makes the text
    // unreadable, while an entirely blank text means infinite.
    struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"", -1}, {"   ", -1}, {"abc", -2}, {"1:", -2}, {":30", -2}, {"1::30", -2}, {"10", 10},
        {"1:30", 90}, {"1 : 30", 90}, {"2:00:00.5", 7200.5}, {"1:0:0:0", 86400}, {"9:1:0:0:0", 86400},
        {"0.25", 0.25}, {"-5", -5}, {"-1", -1}, {"-0.5", -0.5}, {"1:x", -2}, {"1.5.5", -2}, {"01:02:05.5000", 3725.5},
    };
    ScopedLocale c(QStringLiteral("C"));
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(ParseDuration(QString::fromLatin1(k.text)), k.seconds) << k.text;
    // In the C locale a comma is neither a decimal sign nor a group sign, so the text is refused
    // rather than read as 15.
    EXPECT_EQ(ParseDuration(QStringLiteral("1,5")), -2);
}

TEST(Durations, ParseDurationReadsTheLocalesDecimalSign)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("1,5")), 1.5);
    // The point is still accepted under a locale with a comma, so machine text and typed text both
    // parse.
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("2:00:00.5")), 7200.5);
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("2:00:00,5")), 7200.5);
    // What FormatDuration writes reads back.
    for (double s : {0.0, 5.25, 65.0, 3725.5, 86399.9999}) {
        // These values have at most four decimals, so formatting loses nothing and the tolerance
        // only covers floating-point error.
        EXPECT_NEAR(ParseDuration(FormatDuration(s, false)), s, 1e-9) << s;
        EXPECT_NEAR(ParseDuration(FormatDuration(s, true)), s, 1e-9) << s;
    }
}

TEST(Durations, FormatTimeStamp)
{
    const QDateTime t(QDate(2024, 3, 3), QTime(14, 5, 9));
    {
        ScopedLocale us(QStringLiteral("en_US"));
        EXPECT_EQ(FormatTimeStamp(t), QStringLiteral("03/03/2024 14:05:09"));
    }
    {
        ScopedLocale c(QStringLiteral("C"));
        EXPECT_EQ(FormatTimeStamp(t), QStringLiteral("03/03/2024 14:05:09"));
        // An invalid date and time gives this fixed stamp instead of an empty text.
        EXPECT_EQ(FormatTimeStamp(QDateTime()), QStringLiteral("12/30/1899 00:00:00"));
    }
    ScopedLocale de(QStringLiteral("de_DE"));
    // German changes the order to day first and the separators to dots; the time part is the same.
    EXPECT_EQ(FormatTimeStamp(t), QStringLiteral("03.03.2024 14:05:09"));
}
