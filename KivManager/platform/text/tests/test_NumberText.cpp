#include "NumberText.h"
#include "TestEnv.h"

#include <gtest/gtest.h>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace KivText;

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Machine text never depends on the locale: the same table holds under "C"
// and under a locale with "," as decimal sign.
const FormatCase kFormat[] = {
    {1.25, "0.000", "1.250"},
    {1.25, "0", "1"},
    {2.5, "0", "3"},          // halves away from zero
    {-2.5, "0", "-3"},
    {1.005, "0.00", "1.01"},  // on the 15-digit decimal form
    {0.125, "0.00", "0.13"},
    {100, "0.##", "100."},    // trailing point for whole numbers
    {100.5, "0.##", "100.5"},
    {0.004, "0.##", "0."},
    {12.3456, "0.0##", "12.346"},
    {12, "0.0##", "12.0"},
    {12.3, "0.0###", "12.3"},
    {1234567.891, "#,##0.0###", "1,234,567.891"},
    {999.99999, "#,##0.0###", "1,000.0"},
    {0.5, "0.000000", "0.500000"},
    {-0.0001, "0.00", "0.00"},  // no sign on a value that rounds to zero
    {-1.5, "0.00", "-1.50"},
    {0.5, "#.##", ".5"},
    {0.95, "0.0", "1.0"},
    {9.9999, "0.000", "10.000"},
    {1e20, "0", "100000000000000000000"},
    {0.1, "0.0#####", "0.1"},
    {5, "0.00 V", "5.00 V"},
    // The sign goes before the text in front, and not on a value that rounds to zero.
    {-1.5, "$0.00", "-$1.50"}, {-0.004, "$0.00 A", "$0.00 A"},
    // Grouping: leading zeros too, a carry that adds a group, zeros past the digits.
    {5, "0,000", "0,005"}, {999999.5, "#,##0", "1,000,000"}, {12345.678, "#,##0.00", "12,345.68"},
    {12, "#,###", "12"}, {1.5e20, "#,##0", "150,000,000,000,000,000,000"},
    // Zeros between the decimal sign and the first digit; rounding at the last place.
    {0.000123, "0.000000", "0.000123"}, {0.000123, "0.00####", "0.000123"}, {0.0005, "0.000", "0.001"},
    {0.00049, "0.000", "0.000"}, {0.0401, "#.##", ".04"}, {1e-20, "0.00", "0.00"}, {-1e-20, "#.##", "."},
    // Zero, and digits only where the pattern asks for them.
    {0, "0.00", "0.00"}, {0, "#.##", "."}, {0, "#", ""}, {-0.0, "0", "0"},
    {123.456, "0", "123"}, {123.456, "00000.0", "00123.5"},
    // 15 significant digits, then zeros; as many places as the pattern has.
    {1.0 / 3.0, "0.00000000000000000000", "0.33333333333333300000"},
    {2.0 / 3.0, "0.0###################", "0.666666666666667"},
    // Text between placeholders is dropped; its "0"s count.
    {7, "0x0", "07"}, {7.25, "0 . 0#", "7.25"},
};

} // namespace

TEST(NumberText, PatternsAreInvariantInEveryLocale)
{
    for (const char* loc : {"C", "de_DE", "fr_FR"}) {
        ScopedLocale scoped(QString::fromLatin1(loc));
        for (const auto& c : kFormat)
            EXPECT_EQ(formatInvariant(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
                << loc << " " << c.value << " " << c.pattern << " gave "
                << formatInvariant(c.value, QString::fromLatin1(c.pattern)).toStdString();
    }
}

TEST(NumberText, LocalePatternsUseLocaleSigns)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(formatLocale(1234567.891, u"#,##0.0###"), QStringLiteral("1.234.567,891"));
    EXPECT_EQ(formatLocale(1.25, u"0.000"), QStringLiteral("1,250"));
    EXPECT_EQ(formatLocale(0, u"."), QStringLiteral(","));
    EXPECT_EQ(localeDecimalSign(), QStringLiteral(","));
    ScopedLocale c(QStringLiteral("C"));
    EXPECT_EQ(formatLocale(0, u"."), QStringLiteral("."));
}

TEST(NumberText, GeneralForm)
{
    struct {
        double v;
        int digits;
        const char* expected;
    } cases[] = {
        {double(0.1f), 15, "0.100000001490116"},  // a Single widened shows its binary rounding
        {double(0.1f), 7, "0.1"},
        {0.1, 15, "0.1"},
        {120, 15, "120"},
        {-2.5, 15, "-2.5"},
        {0, 15, "0"},
        {-0.0, 15, "0"},
        {1e15, 15, "1E+15"},
        {123456789012345.0, 15, "123456789012345"},
        {0.0001, 15, "0.0001"},
        {0.00001, 15, "1E-05"},
        {1.5e-7, 15, "1.5E-07"},
        {double(4.38f), 7, "4.38"},
        {1.0 / 3.0, 7, "0.3333333"},
        {2.0 / 3.0, 15, "0.666666666666667"},
        {0.1, 17, "0.10000000000000001"}, // as many digits as a double holds
        {-1.7976931348623157e308, 17, "-1.7976931348623157E+308"},
        {4.9406564584124654e-324, 17, "4.9406564584124654E-324"},
        {123456.789, 3, "1.23E+05"},
        {999.96, 4, "1000"},
        {0.000123456, 2, "0.00012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalText(c.v, c.digits), QString::fromLatin1(c.expected))
            << c.v << " gave " << generalText(c.v, c.digits).toStdString();
    EXPECT_EQ(singleText(60.0f), QStringLiteral("60"));
    EXPECT_EQ(generalText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
    EXPECT_EQ(formatInvariant(0.1, u""), QStringLiteral("0.1"));
    EXPECT_EQ(generalText(2.5, 15, u','), QStringLiteral("2,5"));
}

TEST(NumberText, SingleRoundTrip)
{
    // What is written from a Single reads back as the same Single.
    for (float f : {0.1f, 4.38f, 2.63f, 1e-7f, 123456.7f, -0.0002f, 3.4e38f, 16777217.0f}) {
        const QString t = singleText(f);
        const auto back = parseInvariantSingle(t);
        ASSERT_TRUE(back.has_value()) << t.toStdString();
        EXPECT_EQ(*back, f) << t.toStdString();
    }
    EXPECT_FALSE(parseInvariantSingle(u"1e39").has_value());
    EXPECT_EQ(singleText(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(singleText(4.38f), QStringLiteral("4.38"));
    EXPECT_EQ(singleText(16777216.0f), QStringLiteral("16777216"));
    EXPECT_EQ(singleText(-0.0002f), QStringLiteral("-0.0002"));
    EXPECT_EQ(singleText(1e-7f), QStringLiteral("1E-07"));
}

TEST(NumberText, ParseInvariantIsStrictAndLocaleFree)
{
    for (const char* loc : {"C", "de_DE"}) {
        ScopedLocale scoped(QString::fromLatin1(loc));
        EXPECT_EQ(parseInvariant(u"1.5"), 1.5);
        EXPECT_EQ(parseInvariant(u"  -2.25e2 "), -225.0);
        EXPECT_EQ(parseInvariant(u"+.5"), 0.5);
        EXPECT_EQ(parseInvariant(u"7."), 7.0);
        for (const char16_t* bad : {u"", u"  ", u"1,5", u"1.5.2", u"abc", u"1e", u"NaN", u"inf",
                                    u"1 000", u"--1", u".", u"1e999"})
            EXPECT_FALSE(parseInvariant(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    }
}

TEST(NumberText, ParseLocale)
{
    {
        ScopedLocale de(QStringLiteral("de_DE"));
        EXPECT_EQ(parseLocale(u"1,5"), 1.5);
        EXPECT_EQ(parseLocale(u"-0,25"), -0.25);
        EXPECT_EQ(parseLocale(u"1.000,5"), 1000.5);
        EXPECT_FALSE(parseLocale(u"1,5,2").has_value());
        EXPECT_FALSE(parseLocale(u"").has_value());
        EXPECT_FALSE(parseLocale(u"x").has_value());
    }
    ScopedLocale c(QStringLiteral("C"));
    EXPECT_EQ(parseLocale(u"1.5"), 1.5);
    EXPECT_FALSE(parseLocale(u"1.5x").has_value());
}

TEST(NumberText, ParseLocaleGroupSignsOnlyGroupThousands)
{
    // A group sign that groups no thousands is a mistyped decimal sign: no
    // number, never a value ten or a hundred times too large.
    for (const char* loc : {"de_DE", "en_US"}) {
        ScopedLocale scoped(QString::fromLatin1(loc));
        const QString g = QLocale().groupSeparator();
        const QString d = QLocale().decimalPoint();
        struct {
            QString text;
            std::optional<double> value;
        } cases[] = {
            {"1" + g + "5", std::nullopt},
            {"1" + g + "50", std::nullopt},
            {"1" + g + "5000", std::nullopt},
            {"1234" + g + "567", std::nullopt},
            {"1" + g + "000" + g + "00", std::nullopt},
            {"1" + g + "000", 1000.0},
            {"-12" + g + "345" + g + "678" + d + "5", -12345678.5},
            {"999" + g + "000", 999000.0},
        };
        for (const auto& k : cases)
            EXPECT_EQ(parseLocale(k.text), k.value) << loc << " " << k.text.toStdString();
        EXPECT_FALSE(parseLocale("1" + g + "5", QLocale(), false).has_value());
    }
}

TEST(NumberText, LeadingNumber)
{
    struct {
        const char16_t* text;
        double expected;
    } cases[] = {
        {u"12.5V", 12.5},
        {u"  -3.25 amps", -3.25},
        {u" 1615 198th Street", 1615198},  // blanks inside are skipped
        {u"1,5", 1},                        // "," is not a decimal sign
        {u"abc", 0},
        {u"", 0},
        {u".5", 0.5},
        {u"1e3x", 1000},
        {u"2.5E", 2.5},
        {u"1D2", 100},
        {u"&H1F", 31},
        {u"&o17", 15},
        {u"+7", 7},
        {u"-", 0},
        {u"60.000000", 60},
        {u"3\t4\n5", 345},
        {u"1e999", std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingNumber(c.text), c.expected) << QString::fromUtf16(c.text).toStdString();
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(leadingNumber(u"2.5"), 2.5);
}

// Plain decimals take a short route; every reading must still be the
// correctly rounded value, to the bit (sign of zero included), as the full
// conversion gives it: digits at the edge of the short route (15 and 16),
// the point at every place, values whose float rounding is close.
TEST(NumberText, PlainDecimalsReadExactlyAsTheFullConversion)
{
    std::vector<std::string> texts = {"0",  "-0",  "-0.0", "+0.", "0.1",  "0.3", "-.5", "7.",
                                      "1.0000001", "0.100000001490116", "16777217", "3.4028234e38",
                                      "123456789012345", "1234567890123456", "999999999999999",
                                      "0.000000000000001", "9007199254740993", "00000000000000001"};
    // 15 and 16 digits with the point at every place.
    for (const std::string digits : {"987654321098765", "9876543210987654", "100000000000001"})
        for (std::size_t point = 0; point <= digits.size(); ++point)
            texts.push_back(digits.substr(0, point) + "." + digits.substr(point));
    // A spread of values, written the way the settings files hold them.
    quint64 x = 88172645463325252ULL;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const int places = int(x % 10);
        std::string t = std::to_string((x >> 8) % 100000000ULL);
        if (places > 0 && std::size_t(places) < t.size())
            t.insert(t.size() - std::size_t(places), ".");
        texts.push_back((x & 1) ? "-" + t : t);
    }
    for (const std::string& t : texts) {
        double expected = 0;
        const char* b = t.data() + (t[0] == '+' ? 1 : 0);
        std::from_chars(b, t.data() + t.size(), expected);
        const QString q = QString::fromStdString(t);
        const auto v = parseInvariant(q);
        ASSERT_TRUE(v.has_value()) << t;
        EXPECT_EQ(std::bit_cast<quint64>(*v), std::bit_cast<quint64>(expected)) << t;
        EXPECT_EQ(std::bit_cast<quint64>(leadingNumber(q)), std::bit_cast<quint64>(expected)) << t;
        EXPECT_EQ(std::bit_cast<quint32>(*parseInvariantSingle(q)), std::bit_cast<quint32>(float(expected))) << t;
    }
}

TEST(NumberText, HalfToEven)
{
    struct {
        double v;
        double expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {-0.4, -0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfEven(c.v), c.expected) << c.v;
    EXPECT_EQ(roundHalfEvenTo(2.675, 2), 2.68);
    EXPECT_EQ(roundHalfEvenTo(0.125, 2), 0.12);
    EXPECT_EQ(roundHalfEvenTo(0.135, 2), 0.14);
    EXPECT_EQ(roundHalfEvenTo(1234.5, 0), 1234.0);
    EXPECT_EQ(roundHalfEvenTo(-1.25, 1), -1.2);
    EXPECT_EQ(toInt16(32767.4), std::optional<std::int16_t>(32767));
    EXPECT_EQ(toInt16(-32768.5), std::optional<std::int16_t>(-32768));
    EXPECT_FALSE(toInt16(32767.5).has_value());
    EXPECT_FALSE(toInt16(std::nan("")).has_value());
    EXPECT_EQ(toInt32(2.5), std::optional<std::int32_t>(2));
    EXPECT_FALSE(toInt32(3e9).has_value());
}
