/*
 * Checks the functions that cut reply texts into fields and lines, look up values in comma lists
 * and turn numbers into text, together with a few program-wide values. The field and line readers
 * take a 1-based position by reference: a read moves it past the delimiter, and a read that cannot
 * be done leaves it alone. Several tests compare a function with a plainly written version of the
 * same rule, so that a faster implementation must give identical results. The decimal sign, the
 * last written command and the Zad mode are shared by the whole program, so each test that sets
 * them puts them back or clears them.
 */
#include "KivError.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "TestEnv.h"

#include <gtest/gtest.h>
#include <optional>

namespace {
const QChar CR(u'\r'), LF(u'\n'), TAB(u'\t');

// Reads every field with `reader` and returns them with the final position.
template <typename Reader>
QStringList allFields(const QString& text, Reader reader, int& pos, int max = 10)
{
    // The loop ends as soon as the position passes the text, so an empty field after a last
    // delimiter is not collected: "a,b," gives only "a" and "b", because the position is then 5
    // and the text has 4 characters. The limit `max` ends the loop if a reader stops moving the
    // position.
    QStringList out;
    pos = 1;
    for (int i = 0; i < max && pos <= text.size(); ++i)
        out << reader(text, pos);
    return out;
}

// Sets the program-wide decimal sign for one scope. The destructor clears it and does not restore
// an earlier value, so two guards must not overlap if the outer one is still needed after the
// inner one ends.
struct DecimalSeparatorGuard {
    explicit DecimalSeparatorGuard(const QString& s) { SetDecimalSeparator(s); }
    ~DecimalSeparatorGuard() { SetDecimalSeparator(QString()); }
};
} // namespace

TEST(ReplyParsing, ScrubControlChars)
{
    // CR and LF become spaces first and are trimmed only then, which is why a line end at the edge
    // of the text vanishes.
    EXPECT_EQ(ScrubControlChars(QStringLiteral(" 1.5") + CR + LF), QStringLiteral("1.5"));
    // Inside the text the space that replaces a control character remains, so the two letters do
    // not run together.
    EXPECT_EQ(ScrubControlChars(QStringLiteral("A") + QChar(1) + QStringLiteral("B")), QStringLiteral("A B"));
    const QString tabbed = QString(TAB) + u'A' + TAB;
    EXPECT_EQ(ScrubControlChars(tabbed), tabbed);  // TAB stays, only blanks are trimmed
    // Character 127 is not below 32, so it counts as ordinary text and stays; only the blank at
    // the end goes.
    EXPECT_EQ(ScrubControlChars(QString(QChar(127)) + QStringLiteral("\u00e9 ")), QString(QChar(127)) + QStringLiteral("\u00e9"));
    EXPECT_EQ(ScrubControlChars(QString(QChar(0)) + QChar(31)), QString());
    EXPECT_EQ(ScrubControlChars(QString()), QString());
}

// Scrubbing written plainly: every control character but TAB made a space,
// then the blanks at both ends trimmed. The fields and the scrubbed texts the
// replies give are exactly these, empty or null alike, however the text is
// laid out in memory (a field scrubbed where it stands, a text given back
// shared).
TEST(ReplyParsing, ScrubbedTextsAndFieldsAreThePlainScrubOfTheirText)
{
    // The reference for the comparison below: it works on a copy, character by character, and
    // shares nothing with ScrubControlChars but the final trimming.
    const auto plainScrub = [](const QString& text) {
        QString out = text;
        for (qsizetype i = 0; i < out.size(); ++i)
            if (out[i].unicode() < 32 && out[i].unicode() != 9)
                out[i] = u' ';
        return KivText::trimBlanks(out).toString();
    };
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral(" "),
        QStringLiteral("   "),
        QString(CR) + LF,
        QStringLiteral("a"),
        QStringLiteral(" a"),
        QStringLiteral("a "),
        QString(TAB) + QStringLiteral("1.5") + TAB,
        QStringLiteral("1.5") + CR + LF,
        QStringLiteral("x") + QChar(1) + QStringLiteral("y "),
        QString(QChar(0)),
        QStringLiteral("\u00e9 \u03a9"),
        QStringLiteral("VOLT1,120.0,FREQ, 60.0 ,,COUPL,DIRECT") + LF,
        QStringLiteral(",, ,") + CR + QStringLiteral(",x"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString scrubbed = ScrubControlChars(text);
        EXPECT_EQ(scrubbed, plainScrub(text));
        // QString's == treats a null and an empty text as equal, so nullness needs a check of its
        // own.
        EXPECT_EQ(scrubbed.isNull(), plainScrub(text).isNull());
        // Every comma field from every start, as the plain reading gives it.
        for (int start = -1; start <= int(text.size()) + 2; ++start) {
            // The starts run from two before the first position to two past the end, so refused
            // positions are covered on both sides.
            int pos = start, plainPos = start;
            // Stays null when the start is out of range, which demands a null field and an unmoved
            // position from NextCommaField. The position just past the end, size + 1, is still a
            // valid start and gives an empty field.
            QString plain;
            if (plainPos >= 1 && plainPos <= text.size() + 1) {
                const qsizetype d = text.indexOf(u',', plainPos - 1);
                const qsizetype len = d >= 0 ? d - (plainPos - 1) : text.size() + 1 - plainPos;
                plain = plainScrub(text.mid(plainPos - 1, len));
                // `d` counts from 0 and positions from 1, so the comma itself is at d + 1 and the
                // next field starts at d + 2. Without a comma the position ends at size + 1: for
                // "a" read from 1 that is 2.
                plainPos = int(d >= 0 ? d + 2 : text.size() + 1);
            }
            const QString field = NextCommaField(text, pos);
            EXPECT_EQ(field, plain) << start;
            EXPECT_EQ(field.isNull(), plain.isNull()) << start;
            EXPECT_EQ(pos, plainPos) << start;
        }
    }
}

TEST(ReplyParsing, FlattenWhitespace)
{
    // The CR LF and the TAB each leave one space, while the lone LF between c and d leaves
    // nothing, so those two join.
    const QString t = QStringLiteral("a") + CR + LF + u'b' + TAB + u'c' + LF + u'd';
    EXPECT_EQ(FlattenWhitespace(t), QStringLiteral("a b cd"));
}

TEST(ReplyParsing, CommaFields)
{
    int pos = 0;
    // The text has 10 characters, so after the last field the position is 11, and a further read
    // there returns an empty text without moving.
    EXPECT_EQ(allFields(QStringLiteral("12.5, 3 ,x"), NextCommaField, pos), (QStringList{"12.5", "3", "x"}));
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(NextCommaField(QStringLiteral("12.5, 3 ,x"), pos), QString());
    EXPECT_EQ(pos, 11);

    EXPECT_EQ(allFields(QStringLiteral("a,,b"), NextCommaField, pos), (QStringList{"a", "", "b"}));
    const QString trailing = QStringLiteral("a,b,");
    pos = 1;
    QStringList f;
    // Read by count and not with allFields, which would stop at position 5 before taking the empty
    // field after the last comma.
    for (int i = 0; i < 3; ++i)
        f << NextCommaField(trailing, pos);
    EXPECT_EQ(f, (QStringList{"a", "b", ""}));
    EXPECT_EQ(pos, 5);

    // Fields are cleaned: control characters and blanks around them go.
    pos = 1;
    EXPECT_EQ(NextCommaField(QStringLiteral(" 7") + CR + LF + u',', pos), QStringLiteral("7"));
}

TEST(ReplyParsing, FieldReadersFailWithoutMoving)
{
    const QString empty;
    int pos = 1;
    EXPECT_EQ(NextCommaField(empty, pos), QString());
    EXPECT_EQ(pos, 1);
    // "a,b" can be read from positions 1 to 4. Outside that range the result is just an empty
    // text, so a caller that loops must notice for itself that the position has not moved.
    for (int start : {0, -5, 6, 100}) {
        pos = start;
        EXPECT_EQ(NextCommaField(QStringLiteral("a,b"), pos), QString()) << start;
        EXPECT_EQ(pos, start);
        EXPECT_EQ(NextLine(QStringLiteral("a,b"), pos), QString()) << start;
        EXPECT_EQ(pos, start);
    }
    // Nothing is read past position 32767.
    const QString longText = QString(40000, u'x');
    pos = 1;
    EXPECT_EQ(NextCommaField(longText, pos), QString());
    EXPECT_EQ(pos, 1);
    // The comma is at 32766, so the first field may move the position to exactly 32767. Reading
    // "y" would have to move it to 32769, so that read fails and the position stays.
    const QString nearEnd = QString(32765, u'x') + QStringLiteral(",y,z");
    pos = 1;
    EXPECT_EQ(NextCommaField(nearEnd, pos).size(), 32765);
    EXPECT_EQ(pos, 32767);
    EXPECT_EQ(NextCommaField(nearEnd, pos), QString());  // would pass 32767
    EXPECT_EQ(pos, 32767);
}

TEST(ReplyParsing, SemicolonAndTabFields)
{
    int pos = 0;
    EXPECT_EQ(allFields(QStringLiteral("1;2 ; 3"), NextSemicolonField, pos), (QStringList{"1", "2", "3"}));
    const QString t = QStringLiteral("a") + TAB + QStringLiteral(" b ") + TAB + TAB + u'c';
    EXPECT_EQ(allFields(t, NextTabField, pos), (QStringList{"a", "b", "", "c"}));
}

TEST(ReplyParsing, NextLine)
{
    int pos = 0;
    // CR LF counts as one line end, and a CR alone ends a line too.
    const QString t = QStringLiteral("a") + CR + LF + u'b' + CR + u'c';
    EXPECT_EQ(allFields(t, NextLine, pos), (QStringList{"a", "b", "c"}));
    const QString lf = QStringLiteral("a") + LF + u'b';
    pos = 1;
    EXPECT_EQ(NextLine(lf, pos), lf);  // a lone LF does not end a line
    EXPECT_EQ(pos, 4);
    // A text that ends with CR LF has an empty last line; lines are not trimmed.
    const QString ends = QStringLiteral(" x ") + CR + LF;
    pos = 1;
    EXPECT_EQ(NextLine(ends, pos), QStringLiteral(" x "));
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(NextLine(ends, pos), QString());
    EXPECT_EQ(pos, 6);
}

TEST(ReplyParsing, GetListValue)
{
    struct {
        const char* list;
        const char* name;
        const char* value;
    } cases[] = {
        {"FREQ,60,VOLT1,120", "volt1", "120"},
        {"TSEG,5,SEG,3", "SEG", "5"},  // the first occurrence lies inside TSEG
        {"A,,B", "A", ""},
        {"FREQ,60", "VOLT", ""},
        {"FREQ,60", "FREQ", "60"},
        {"X,1,FREQ", "FREQ", ""},
        {"", "FREQ", ""},
    };
    for (const auto& c : cases) {
        // Starts with a leftover value to show that a name that is not found empties the result
        // instead of leaving it untouched.
        QString v = QStringLiteral("stale");
        GetListValue(QString::fromLatin1(c.list), QString::fromLatin1(c.name), v);
        EXPECT_EQ(v, QString::fromLatin1(c.value)) << c.list << " / " << c.name;
    }
    // The exact lookup compares whole keys, so TSEG and WAVEFORM1 are passed over although they
    // contain the wanted name. In "A,1,5,B" the pairs are A with 1 and 5 with B, which puts B
    // where a value stands.
    EXPECT_EQ(GetListValueExact(QStringLiteral("TSEG,5,SEG,3"), QStringLiteral("SEG")), QStringLiteral("3"));
    EXPECT_EQ(GetListValueExact(QStringLiteral("WAVEFORM1,2,FORM,3"), QStringLiteral("form")), QStringLiteral("3"));
    EXPECT_EQ(GetListValueExact(QStringLiteral("A,1,5,B"), QStringLiteral("B")), QString());  // a value is no name
}

// A whole-name lookup gives what reading the list field by field with
// NextCommaField gives: the value after the first key that equals the name
// in any letter case, and whether there was one.
TEST(ReplyParsing, AWholeNameLookupGivesWhatReadingEveryFieldGives)
{
    auto fieldByField = [](const QString& list, const QString& name) -> std::optional<QString> {
        int pos = 1;
        while (pos <= list.size()) {
            const int before = pos;
            const QString key = NextCommaField(list, pos);
            // The value is read before the key is compared, because the position has to pass it to
            // reach the next key.
            const QString value = NextCommaField(list, pos);
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
            // Past the furthest readable position both reads fail without moving, and without this
            // check the loop would never end.
            if (pos == before)
                break;
        }
        return std::nullopt;
    };
    QString longList;
    // Every piece ends with a comma, so LAST starts a new key. At 33000 characters or more it lies
    // beyond position 32767, where no field can be read.
    for (int i = 0; longList.size() < 33000; ++i)
        longList += QStringLiteral("K%1,%2,").arg(i).arg(i * 7);
    longList += QStringLiteral("LAST,1");
    const struct {
        QString list, name;
        // No value means that the name is not in the list; an empty text means that it is there
        // with an empty value.
        std::optional<QString> value;
    } cases[] = {
        {"FREQ,60,VOLT1,120", "volt1", "120"},
        {"TSEG,5,SEG,3", "SEG", "3"},
        {" volt1 ,  120 ", "VOLT1", "120"},                     // blanks around key and value
        {QString("VO") + QChar(1) + "LT,5", "VO LT", "5"},       // a control character is a blank
        {QChar(2) + QString("FREQ") + CR + ",6" + LF, "FREQ", "6"},
        {TAB + QString("FREQ,60"), "FREQ", std::nullopt},        // a TAB stays
        {TAB + QString("FREQ,60"), TAB + QString("FREQ"), "60"},
        {"A,1,5,B", "B", std::nullopt},                          // a value is no name
        {"A,1,B", "B", ""},                                      // a key with no value
        {"A,1,B,", "B", ""},
        {"A,,B,2", "A", ""},
        {",5", "", "5"},                                         // an empty key
        {"A,1", "", std::nullopt},
        {"", "", std::nullopt},
        {"", "FREQ", std::nullopt},
        {"FREQ,60,FREQ,50", "freq", "60"},
        {longList, "K0", "0"},
        {longList, "K100", "700"},
        {longList, "LAST", std::nullopt},                        // beyond the furthest position
    };
    for (const auto& c : cases) {
        // The expected value is first held against the plain reading, and a mismatch there ends
        // the test, since the checks after it rely on that value.
        ASSERT_EQ(fieldByField(c.list, c.name), c.value) << c.list.left(40).toStdString() << " / " << c.name.toStdString();
        EXPECT_EQ(FindListValueExact(c.list, c.name), c.value) << c.list.left(40).toStdString() << " / " << c.name.toStdString();
        // GetListValueExact gives an empty text for a missing name, so only FindListValueExact can
        // tell it from an empty value.
        EXPECT_EQ(GetListValueExact(c.list, c.name), c.value.value_or(QString()))
            << c.list.left(40).toStdString() << " / " << c.name.toStdString();
    }
}

TEST(ReplyParsing, DecimalConversion)
{
    {
        DecimalSeparatorGuard comma(QStringLiteral(","));
        EXPECT_EQ(ToLocaleDecimal(QStringLiteral("1.5")), QStringLiteral("1,5"));
        EXPECT_EQ(ToInvariantDecimal(QStringLiteral("1,5")), QStringLiteral("1.5"));
        // Every dot is exchanged, whether or not the text is a number.
        EXPECT_EQ(ToLocaleDecimal(QStringLiteral("1.2.3")), QStringLiteral("1,2,3"));
    }
    // The comma guard had to end with its own block; its destructor would otherwise clear the dot
    // set here.
    DecimalSeparatorGuard dot(QStringLiteral("."));
    EXPECT_EQ(ToLocaleDecimal(QStringLiteral("1.5")), QStringLiteral("1.5"));
    EXPECT_EQ(ToInvariantDecimal(QStringLiteral("1,5")), QStringLiteral("1,5"));
}

TEST(ReplyParsing, DecimalSeparatorFollowsLocaleUntilSet)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(DecimalSeparator(), QStringLiteral(","));
    DecimalSeparatorGuard dot(QStringLiteral("."));
    // The locale is still de_DE, so the dot can only come from the value that was set.
    EXPECT_EQ(DecimalSeparator(), QStringLiteral("."));
}

TEST(ReplyParsing, FormatInvariant)
{
    for (const char* loc : {"C", "de_DE"}) {
        ScopedLocale scoped(QString::fromLatin1(loc));
        // Fixes the sign that the current locale gives. The results below must have a dot even
        // where that sign is a comma.
        DecimalSeparatorGuard sep(DecimalSeparator());
        EXPECT_EQ(FormatInvariant(1.25, QStringLiteral("0.000")), QStringLiteral("1.250"));
        EXPECT_EQ(FormatInvariant(0.1, QStringLiteral("0.0#####")), QStringLiteral("0.1"));
        // An empty format shows 15 significant digits, enough to reveal that 0.1 has passed
        // through single precision.
        EXPECT_EQ(FormatInvariant(0.1, QString()), QStringLiteral("0.100000001490116"));
        // The dot of the format is written even when no optional digit follows it.
        EXPECT_EQ(FormatInvariant(100, QStringLiteral("0.##")), QStringLiteral("100."));
        EXPECT_EQ(FormatInvariant(-60, QStringLiteral("0.000000")), QStringLiteral("-60.000000"));
        // A negative value keeps its "-" where it rounds to zero; zero has none.
        EXPECT_EQ(FormatInvariant(-0.0001, QStringLiteral("0.00")), QStringLiteral("-0.00"));
        EXPECT_EQ(FormatInvariant(-0.4, QStringLiteral("0")), QStringLiteral("-0"));
        EXPECT_EQ(FormatInvariant(-0.0, QStringLiteral("0.00")), QStringLiteral("0.00"));
        EXPECT_EQ(FormatInvariant(QStringLiteral("-0.001"), QStringLiteral("0.0#")), QStringLiteral("-0.0"));
        // Through Single: about seven significant digits are kept.
        EXPECT_EQ(FormatInvariant(123456789.0, QStringLiteral("0")), QStringLiteral("123456792"));
        EXPECT_EQ(FormatInvariant(QStringLiteral("2.5"), QStringLiteral("0.00")), QStringLiteral("2.50"));
    }
    EXPECT_THROW(FormatInvariant(QStringLiteral("abc"), QStringLiteral("0")), KivError);
    {
        ScopedLocale de(QStringLiteral("de_DE"));
        EXPECT_EQ(FormatInvariant(QStringLiteral("1,5"), QStringLiteral("0.00")), QStringLiteral("1.50"));
    }
    ScopedLocale c(QStringLiteral("C"));
    EXPECT_THROW(FormatInvariant(QStringLiteral("1,5"), QStringLiteral("0")), KivError);  // never read as 15
    // The largest Single is about 3.4e38, so this value has no finite form there and is refused.
    EXPECT_THROW(FormatInvariant(1e40, QStringLiteral("0")), KivError);
}

// The program-wide values keep what start-up set; the decimal sign follows
// the locale until it is set and again after it is cleared.
TEST(ProgramValues, LastWrittenCommand)
{
    SetLastWrittenCommand(QStringLiteral(":OUTP 1"));
    SetLastWrittenCommand(QStringLiteral(":VOLT 5"));
    EXPECT_EQ(LastWrittenCommand(), QStringLiteral(":VOLT 5")); // the newest command
    SetLastWrittenCommand(QString());
    EXPECT_TRUE(LastWrittenCommand().isEmpty());

    for (const auto& [locale, sign] : {std::pair{"de_DE", ","}, std::pair{"C", "."}}) {
        ScopedLocale scoped(QString::fromLatin1(locale));
        EXPECT_EQ(DecimalSeparator(), QLatin1String(sign)) << locale;
        // Sets the sign that the locale does not use, so that a kept value can be told from one
        // read from the locale.
        SetDecimalSeparator(QLatin1String(sign[0] == ',' ? "." : ","));
        EXPECT_NE(DecimalSeparator(), QLatin1String(sign)) << locale; // set at start-up, kept
        SetDecimalSeparator(QString());
        EXPECT_EQ(DecimalSeparator(), QLatin1String(sign)) << locale;
    }

    // The mode is turned over from whatever it was, so the check holds for either starting value,
    // and is then put back.
    const bool zad = ZadMode();
    SetZadMode(!zad);
    EXPECT_EQ(ZadMode(), !zad);
    SetZadMode(zad);
}

TEST(ProgramValues, SettingsSectionKeepsTheFolderOneLevel)
{
    EXPECT_EQ(MakeSettingsSection(QStringLiteral("/opt/kiv"), QStringLiteral("KivManager")),
              QStringLiteral("/opt/kiv\\KivManager"));
    // The backslash separates folder and name, so one inside the folder is written as %5C. The
    // percent sign becomes %25, which keeps a folder that really contains "%5C" distinct.
    EXPECT_EQ(MakeSettingsSection(QStringLiteral("/opt/a\\b%"), QStringLiteral("KivManager")),
              QStringLiteral("/opt/a%5Cb%25\\KivManager"));
    // Unescaped, both pairs would give the same section, /opt/a\b\x.
    EXPECT_NE(MakeSettingsSection(QStringLiteral("/opt/a\\b"), QStringLiteral("x")),
              MakeSettingsSection(QStringLiteral("/opt/a"), QStringLiteral("b\\x")));
}
