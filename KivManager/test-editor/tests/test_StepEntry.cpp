// The commit rules of the test sequence window's entry boxes as tables, each
// run under the "C" locale and under a "," locale.

#include "LocaleRuns.h"
#include "StepEntry.h"
#include "StepRows.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace {

// An empty optional means the entry is refused. It differs from QString(), which is an accepted
// entry stored as empty text, so the tables must not swap the two.
const std::optional<QString> kRefused;

TEST(StepEntry, MeterLimitsKeepAKnownOperatorAndThreeDecimals)
{
    // An accepted limit is rewritten as operator, one blank and three decimals: "=<5" and "< = 5"
    // both become "<= 5.000", and "><1" becomes "<> 1.000". A number without an operator is
    // refused, while blank input is stored as empty.
    const struct {
        const char* typed;
        std::optional<QString> stored;
    } cases[] = {
        {"<= 125.2", QStringLiteral("<= 125.200")},
        {"=<5", QStringLiteral("<= 5.000")},
        {"< = 5", QStringLiteral("<= 5.000")},
        {"=> 3", QStringLiteral(">= 3.000")},
        {"><1", QStringLiteral("<> 1.000")},
        {"!= 2", QStringLiteral("!= 2.000")},
        {"> -0.5", QStringLiteral("> -0.500")},
        {"", QString()},
        {"   ", QString()},
        {"125", kRefused},
        {"<= abc", kRefused},
        {"\u2264 5", kRefused},
        {"=< 5 5", kRefused},
    };
    inBothLocales([&](const QString&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            // The table holds a non-ASCII sign, so the text has to be decoded as UTF-8.
            EXPECT_EQ(StepEntry::meterLimit(QString::fromUtf8(c.typed)), c.stored);
        }
    });
    // The locale's own decimal sign reads too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(StepEntry::meterLimit("<= 125,2"), QStringLiteral("<= 125.200"));
    // The default locale belongs to the whole process. Without this reset the tests that run later
    // would start with German numbers.
    QLocale::setDefault(QLocale::c());
}

TEST(StepEntry, TimeLimitsAreEmptyOrReadableWithAMaximum)
{
    // An accepted limit keeps its spelling apart from outer blanks; no number format is applied. A
    // maximum of zero means no limit and is stored empty. "5-" is refused because it lacks the
    // maximum, but "60-30" passes although its minimum is the larger number.
    const struct {
        const char* typed;
        std::optional<QString> stored;
    } cases[] = {
        {"", QString()},
        {"-5", QStringLiteral("-5")},
        {"0", QString()},
        {"0-0", QString()},
        {"60-30", QStringLiteral("60-30")},
        {"56-5:30", QStringLiteral("56-5:30")},
        {"00:01:00-00:02:00", QStringLiteral("00:01:00-00:02:00")},
        {" 20.5 ", QStringLiteral("20.5")},
        {"5-", kRefused},
        {"1:2x", kRefused},
        {"x-5", kRefused},
    };
    inBothLocales([&](const QString&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            EXPECT_EQ(StepEntry::timeLimit(QString::fromUtf8(c.typed)), c.stored);
        }
    });
    // Both limits come back in seconds, with -1 for one that is absent. "56-5:30" gives 56 and 5 *
    // 60 + 30 = 330, and "-30" has a maximum alone.
    const struct {
        const char* text;
        double lower, upper;
    } parsed[] = {
        {"00:01:00-00:02:00", 60, 120}, {"90", -1, 90}, {"-30", -1, 30}, {"56-5:30", 56, 330}, {"", -1, -1},
    };
    for (const auto& p : parsed) {
        SCOPED_TRACE(p.text);
        const auto [lower, upper] = StepRows::ParseTimeLimit(QString::fromUtf8(p.text));
        EXPECT_DOUBLE_EQ(lower, p.lower);
        EXPECT_DOUBLE_EQ(upper, p.upper);
    }
}

TEST(StepEntry, TimerBoxesMakeTheDuration)
{
    // Hours are padded to four digits, minutes and whole seconds to two, and a fraction appears
    // only if there is one: 1, 2 and 3.5 give "0001:02:03.5". The point stays a "." in both
    // locales.
    const struct {
        double h, m, s;
        const char* text;
        double seconds;
    } cases[] = {
        {1, 2, 3.5, "0001:02:03.5", 3723.5},
        {1, 2, 3, "0001:02:03", 3723},
        {0, 0, 0, "0000:00:00", 0},
        {125, 5, 30.25, "0125:05:30.25", 125 * 3600 + 5 * 60 + 30.25},
        {9999, 59, 59.9999, "9999:59:59.9999", 9999 * 3600 + 59 * 60 + 59.9999},
    };
    inBothLocales([&](const QString&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            const QString text = StepEntry::timerText(c.h, c.m, c.s);
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        }
    });
}

TEST(StepEntry, CellAndBoxValues)
{
    // The expected values depend on dp, the decimal sign of the current run, so the table is built
    // anew inside the lambda for each locale.
    inBothLocales([&](const QString& dp) {
        // Control items.
        const struct {
            // Beep is held between 1 and 100 and cut to a whole number, so 150 becomes 100 and 2.5
            // becomes 2. Transition Time is written with four decimals and ProgZo Ohms with three.
            const char* item;
            QString typed;
            std::optional<QString> stored;
        } control[] = {
            {"Beep", "150", QStringLiteral("100")},
            {"Beep", "0", QStringLiteral("1")},
            {"Beep", "2.5", QStringLiteral("2")},
            {"Transition Time", "0.0001", QStringLiteral("0.0000")},
            {"Transition Time", "1" + dp + "5", QStringLiteral("1.5000")},
            {"ProgZo Ohms", "1.5", QStringLiteral("1.500")},
            {"Output Enable", "7", QStringLiteral("7")},
            {"Beep", "abc", kRefused},
            {"ProgZo Ohms", "", kRefused},
        };
        for (const auto& c : control) {
            SCOPED_TRACE(std::string(c.item) + " " + c.typed.toStdString());
            EXPECT_EQ(StepEntry::controlValue(QString::fromLatin1(c.item), c.typed), c.stored);
        }
        // VISA attributes by kind, sequence limits, user-input cells.
        EXPECT_EQ(StepEntry::visaValue(1, "5000.4"), QStringLiteral("5000"));
        EXPECT_EQ(StepEntry::visaValue(1, "x"), kRefused);
        // Kind 2 takes an empty entry as well as a number, and the next check shows that the
        // number keeps the locale's decimal sign as typed.
        EXPECT_EQ(StepEntry::visaValue(2, ""), QString());
        EXPECT_EQ(StepEntry::visaValue(2, "1" + dp + "5"), "1" + dp + "5");
        EXPECT_EQ(StepEntry::visaValue(2, "x"), kRefused);
        // Kind 0 is free text and is stored unchanged, commas included.
        EXPECT_EQ(StepEntry::visaValue(0, "CONF:VOLT 10,0.001"), QStringLiteral("CONF:VOLT 10,0.001"));
        EXPECT_EQ(StepEntry::sequenceLimit("45.5"), QStringLiteral("45.5"));
        EXPECT_EQ(StepEntry::sequenceLimit("4x"), kRefused);
        // A comma separates the fields of a User Input step's parameter, so one inside a cell
        // becomes a blank. With the blank already after it, "Name, first" ends up with two.
        EXPECT_EQ(StepEntry::userInputCell(" Name, first "), QStringLiteral("Name  first"));
        // Samples and interval.
        EXPECT_EQ(StepEntry::samples("1"), 1);
        EXPECT_EQ(StepEntry::samples("65535"), 65535);
        EXPECT_EQ(StepEntry::samples("12.9"), 12);
        // The count must lie between 1 and 65535. Values just outside either end are refused, not
        // clamped as Beep is.
        EXPECT_EQ(StepEntry::samples("0"), std::nullopt);
        EXPECT_EQ(StepEntry::samples("65536"), std::nullopt);
        EXPECT_EQ(StepEntry::samples("x"), std::nullopt);
        // Unlike the other boxes, the interval turns unreadable text into zero instead of refusing
        // it. The result has at least one decimal and a "." in either locale.
        EXPECT_EQ(StepEntry::interval("abc"), QStringLiteral("0.0"));
        EXPECT_EQ(StepEntry::interval("2"), QStringLiteral("2.0"));
        EXPECT_EQ(StepEntry::interval("0" + dp + "25"), QStringLiteral("0.25"));
    });
}

} // namespace
