// The Meter step's text without a window: the readers the step list and the
// run use, the limit, sample and interval entries, the table the panel
// shows read from and written back to text (presets, damaged texts), and the
// item edits with the column drag's pair rule.

#include "KivError.h"
#include "LocaleRuns.h"
#include "MeterParameter.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace MeterParameter;

namespace {

// Joins the pieces with CR LF and puts none at the end, so six pieces give exactly six lines when
// the text is split again. An empty piece stays as an empty line.
QString lines(std::initializer_list<const char*> l)
{
    QStringList out;
    for (const char* s : l)
        out << QString::fromUtf8(s);
    return out.join(QStringLiteral("\r\n"));
}

// A type-0 text with two items, where only the sixth line varies. Each phase line is a label and
// then a flag, a low and a high limit per item, so "A,1,,,1,," has both flags at 1 and no limits.
// The sixth line holds samples, interval, action and form in that order.
QString withSampling(const char* line6)
{
    return lines({"0", "Phase,Vrms,Irms", "A,1,,,1,,", "B,1,,,1,,", "C,1,,,1,,", line6});
}

// The text is in the full format: six lines, three fields per item on every
// phase line, and the readers take it without a conversion failure.
void expectWellFormed(const QString& text)
{
    const QStringList l = text.split(QStringLiteral("\r\n"));
    // The assertion guards the fixed indexes below. On failure it leaves just this helper, and the
    // calling test goes on.
    ASSERT_EQ(l.size(), 6) << text.toStdString();
    // Counts the header's leading "Phase" as well, so there are fields - 1 items.
    // "Phase,Vrms,Irms" gives 3, and a phase line then needs 1 + 3 * 2 = 7 fields. In type 5 an
    // item has a flag and no limits, so there a line needs as many fields as the header.
    const int fields = int(l[1].split(u',').size());
    const bool waveform = l[0] == QLatin1String("5");
    for (int p = 2; p <= 4; ++p)
        EXPECT_GE(l[p].split(u',').size(), waveform ? fields : 1 + 3 * (fields - 1)) << l[p].toStdString();
    EXPECT_NO_THROW(ParseMeterParameter(text)) << text.toStdString();
}

} // namespace

// The seconds are the time between the first and the last sample: 10 samples at 0.5 give 9 * 0.5 =
// 4.5, and a single sample gives 0 whatever its interval. An empty form reads as 3. In type 5 the
// sixth line has just action and form, so samples and interval come out as 0.
TEST(MeterParameter, ReadersGiveTypeSamplingDurationAndValueText)
{
    const struct {
        const char* name;
        QString text;
        Sampling want;
        const char* value;
    } cases[] = {
        {"type-0 preset", QStringLiteral("0") + MeterPresets()[0], {0, 1, 1.0f, 0, 3, 0.0f}, "Vrms,Irms"},
        {"form left empty", withSampling("10,0.5,1,"), {0, 10, 0.5f, 1, 3, 4.5f}, "Vrms,Irms"},
        {"interval that is no number counts 0", withSampling("5,abc,0,1"), {0, 5, 0.0f, 0, 1, 0.0f}, "Vrms,Irms"},
        {"harmonic preset", QStringLiteral("3") + MeterPresets()[1], {3, 1, 10.0f, 0, 3, 0.0f}, "THD,MAG 3,MAG 5"},
        {"waveform preset", QStringLiteral("5") + MeterPresets()[2], {5, 0, 0.0f, 0, 3, 0.0f},
         "Va, Vb, Vc, Ia, Ib, Ic"},
        {"waveform, one phase", lines({"5", "Phase,Volts,Amps", "1,1,0", "B,1,1", "C,1,1", "0,1"}),
         {5, 0, 0.0f, 0, 1, 0.0f}, "V1"},
        {"waveform, some flags", lines({"5", "Phase,Volts,Amps", "A,1,1", "B,1,0", "C,0,0", "0,"}),
         {5, 0, 0.0f, 0, 3, 0.0f}, "Va, Vb, Ia"},
        {"waveform, two phases", lines({"5", "Phase,Volts,Amps", "AB,1,1", "B,1,1", "C,1,1", "0,2"}),
         {5, 0, 0.0f, 0, 2, 0.0f}, "Vab, Iab"},
        {"header without items", lines({"1", "Phase", "A", "B", "C", "3,2,0,3"}), {1, 3, 2.0f, 0, 3, 4.0f}, ""},
    };
    // The expected numbers and texts do not change between the runs, so a stored "0.5" has to read
    // as one half under each default locale.
    inBothLocales([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Sampling s = ParseMeterParameter(c.text);
            EXPECT_EQ(s.type, c.want.type);
            EXPECT_EQ(s.samples, c.want.samples);
            EXPECT_FLOAT_EQ(s.interval, c.want.interval);
            EXPECT_EQ(s.action, c.want.action);
            EXPECT_EQ(s.form, c.want.form);
            EXPECT_FLOAT_EQ(s.seconds, c.want.seconds);
            EXPECT_EQ(FillMeterValue(c.text), QString::fromUtf8(c.value));
        }
    });
}

// The strict side of the reader: type, samples, action and form must be numbers. Two gaps are
// tolerated elsewhere, an interval such as "abc" that counts as 0 and an empty form that counts as
// 3, but a form spelled "three" throws.
TEST(MeterParameter, UnreadableNumbersAreConversionFailures)
{
    const QString texts[] = {
        lines({"x", "Phase,Vrms", "A,1,,", "B,1,,", "C,1,,", "1,1,0,3"}),
        withSampling(",1,0,3"),
        withSampling("1,1,Fail,3"),
        withSampling("1,1,0,three"),
        QString(),
    };
    for (const QString& t : texts)
        EXPECT_THROW(ParseMeterParameter(t), KivError) << t.toStdString();
    // The value text has no such failure: for the unreadable type "x" it comes back empty instead
    // of throwing.
    EXPECT_EQ(FillMeterValue(texts[0]), QString());
}

// Numbers 0 to 2 are fixed names, 3 to 53 are "MAG" with n - 2, and from 54 on "PHASE" with n -
// 53. So 53 gives 51, 54 starts again at 1, and 200 gives 147, since the count does not stop at
// 51.
TEST(MeterParameter, HarmonicItemNamesByNumber)
{
    const std::pair<int, const char*> cases[] = {{0, "THD"},      {1, "OHD"},       {2, "EHD"},
                                                 {3, "MAG 1"},    {53, "MAG 51"},   {54, "PHASE 1"},
                                                 {104, "PHASE 51"}, {200, "PHASE 147"}};
    for (const auto& [n, name] : cases)
        EXPECT_EQ(HarmonicItemName(n), QString::fromLatin1(name)) << n;
    EXPECT_EQ(MeterItems().size(), 10);
    EXPECT_EQ(MeterItems().at(9), QStringLiteral("Degrees"));
}

TEST(MeterParameter, LimitSampleAndIntervalEntries)
{
    // A null pointer marks a refused entry, while "" marks an accepted one that stores no limit.
    // Accepted operators are brought to one spelling ("=<" and "< =" become "<=", "><" becomes
    // "<>") and the number gets three decimals. A bare number, trailing characters and a thousands
    // separator are refused.
    const std::pair<const char*, const char*> limits[] = {
        {"<= 125.2", "<= 125.200"}, {"=<5", "<= 5.000"},  {"< = 5", "<= 5.000"},   {"=> 3", ">= 3.000"},
        {"><1", "<> 1.000"},        {"!= 2", "!= 2.000"}, {"= -0.5", "= -0.500"},  {">+7", "> 7.000"},
        {"", ""},                   {"   ", ""},          {"125", nullptr},        {"<= abc", nullptr},
        {"\u2264 5", nullptr},      {"=< 5x", nullptr},   {"<<5", nullptr},        {"<= 1,000.5", nullptr},
    };
    // Decimals are cut off, not rounded, so 12.9 gives 12. The accepted range is 1 to 65535; the 0
    // in this table is what value_or yields for an entry that gives no value.
    const std::pair<const char*, int> samples[] = {{"1", 1},   {"65535", 65535}, {"12.9", 12}, {"0", 0},
                                                   {"65536", 0}, {"x", 0},        {"", 0},      {"-3", 0}};
    // The stored interval has one or two decimals, and text that is no number becomes "0.0"
    // without a refusal. 1.005 has no exact binary form and lies slightly below the half, so a
    // plain two-decimal print would give 1.00 where 1.01 is expected.
    const std::pair<const char*, const char*> intervals[] = {{"abc", "0.0"}, {"2", "2.0"}, {"0.25", "0.25"},
                                                             {"1.005", "1.01"}, {"", "0.0"}};
    inBothLocales([&] {
        for (const auto& [typed, stored] : limits) {
            const auto got = limitEntry(QString::fromUtf8(typed));
            if (stored) {
                // Compares whole optionals, so that an empty stored text and a refusal cannot pass
                // for each other.
                EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(stored))) << typed;
            } else {
                EXPECT_FALSE(got.has_value()) << typed << " gave " << got.value_or("").toStdString();
            }
        }
        for (const auto& [typed, n] : samples)
            EXPECT_EQ(samplesEntry(QString::fromLatin1(typed)).value_or(0), n) << typed;
        for (const auto& [typed, stored] : intervals)
            EXPECT_EQ(intervalEntry(QString::fromLatin1(typed)), QString::fromLatin1(stored)) << typed;
    });
    // The locale's own decimal sign is read too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(limitEntry(QStringLiteral("<= 1,5")), std::optional<QString>(QStringLiteral("<= 1.500")));
    EXPECT_EQ(samplesEntry(QStringLiteral("12,9")), std::optional<qint32>(12));
    EXPECT_EQ(intervalEntry(QStringLiteral("0,5")), QStringLiteral("0.5"));
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QLocale::setDefault(QLocale::c());
}

// A preset is the text after the type digit, so putting the digit in front makes a complete text.
// Reading and writing must return it character for character, or opening a step and closing it
// unedited would change the sequence.
TEST(MeterParameter, EveryPresetComesBackExactly)
{
    for (int type = 0; type <= 5; ++type) {
        const QString text = QString::number(type) + presetFor(type);
        const MeterTable t = MeterTable::fromText(text);
        EXPECT_EQ(t.type, type);
        EXPECT_EQ(t.toText(), text) << type;
        EXPECT_EQ(t.seconds(), 0.0);
    }
    const MeterTable zero = MeterTable::fromText(QStringLiteral("0") + MeterPresets()[0]);
    EXPECT_EQ(zero.items, (QStringList{"Vrms", "Irms"}));
    // Every phase carries one cell per item, here two, with the flag set and both limits empty.
    for (const auto& cells : zero.phases)
        EXPECT_EQ(cells, (QList<Cell>{{1, {}, {}}, {1, {}, {}}}));
}

// Labels are worked out from type, form and action when the text is written. Form 1 names the
// first phase "1" and form 2 names it "AB", while the other two lines keep their letters. The
// pairs "A-B", "B-C", "C-A" need type 5, form 3 and action 1 together; type 0 with the same form
// and action keeps the plain letters.
TEST(MeterParameter, LabelsFollowFormAndReference)
{
    const struct {
        const char* text;
        int form;
        int action;
        QStringList labels;
    } cases[] = {
        {"0", 1, 0, {"1", "B", "C"}},        {"0", 2, 1, {"AB", "B", "C"}},      {"0", 3, 1, {"A", "B", "C"}},
        {"5", 3, 0, {"A", "B", "C"}},        {"5", 3, 1, {"A-B", "B-C", "C-A"}}, {"5", 1, 1, {"1", "B", "C"}},
        {"5", 2, 1, {"AB", "B", "C"}},
    };
    for (const auto& c : cases) {
        // Form and action are changed after the text has been read, so labels remembered from the
        // preset would fail here.
        MeterTable t = MeterTable::fromText(QString::fromLatin1(c.text) + presetFor(QString(c.text).toInt()));
        t.form = c.form;
        t.action = c.action;
        const QStringList l = t.toText().split(QStringLiteral("\r\n"));
        QStringList labels;
        for (int p = 2; p <= 4; ++p)
            labels << l[p].section(u',', 0, 0);
        EXPECT_EQ(labels, c.labels) << c.text << " form " << c.form << " action " << c.action;
        EXPECT_EQ(t.phaseShown(1), c.form == 3);
    }
}

TEST(MeterParameter, DamagedTextsShowWhatTheyCanAndWriteWellFormed)
{
    QStringList many{"Phase"};
    QString phase = QStringLiteral("A");
    // More items than the table takes. The reader must stop at kMaxItems, and the lines for phases
    // B and C are left empty to show that missing cells are filled in.
    for (int k = 0; k < 200; ++k) {
        many << QStringLiteral("MAG %1").arg(k);
        phase += QStringLiteral(",1,<= 1,");
    }
    const struct {
        const char* name;
        QString text;
        int items;
        const char* samples;
        const char* interval;
        QList<int> flagsOfA;
        const char* value; // the value text of what is written back
    } cases[] = {
        {"short: three lines", lines({"0", "Phase,Vrms,KW", "A,1,,"}), 2, "1", "0.0", {1, 0}, "Vrms,KW"},
        {"extra lines and fields", lines({"0", "Phase,Vrms", "A,1,,,9,9,9", "B,0,,", "C,1,,", "2,0.5,1,1", "junk"}), 1,
         "2", "0.5", {1}, "Vrms"},
        {"200 items", lines({"1", qPrintable(many.join(u',')), qPrintable(phase), "", "", "1,10,0,3"}), kMaxItems, "1",
         "10", QList<int>(kMaxItems, 1), nullptr},
        {"samples and flags that are no numbers", lines({"0", "Phase,Vrms,Irms", "A,x,,,1,,", "B,1,,,?,,", "C,1,,,1,,",
                                                        "many,1,0,3"}),
         2, "1", "1", {0, 1}, "Vrms,Irms"},
        {"samples with decimals", withSampling("12.9,2,0,3"), 2, "12", "2", {1, 1}, "Vrms,Irms"},
        {"samples out of range", withSampling("70000,1,0,3"), 2, "65535", "1", {1, 1}, "Vrms,Irms"},
        {"type, action and form out of range", lines({"9", "Phase,Vrms", "A,1,=< 5,bad", "B,1,,", "C,1,,", "1,1,7,4"}),
         1, "1", "1", {1}, "Vrms"},
        {"empty text", QString(), 0, "1", "0.0", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's reader repairs where ParseMeterParameter throws. Samples "many" become 1,
        // "12.9" becomes 12 and "70000" is held at 65535; a missing or unreadable flag counts as
        // 0, as with KW in the first case.
        const MeterTable t = MeterTable::fromText(c.text);
        EXPECT_EQ(t.items.size(), c.items);
        EXPECT_EQ(t.samples, QString::fromLatin1(c.samples));
        EXPECT_EQ(t.interval, QString::fromLatin1(c.interval));
        QList<int> flags;
        for (const Cell& cell : t.phases[0])
            flags << cell.flag;
        EXPECT_EQ(flags, c.flagsOfA);
        const QString written = t.toText();
        expectWellFormed(written);
        // The null pointer skips this check for the long case; the empty text has "" and is still
        // compared.
        if (c.value) {
            EXPECT_EQ(FillMeterValue(written), QString::fromLatin1(c.value));
        }
        // Written once, the text reads back to itself.
        EXPECT_EQ(MeterTable::fromText(written).toText(), written);
    }
    // Picks the out-of-range case by its position in the table, so a row added before it shifts
    // this index. Type 9 and action 7 fall back to 0 and form 4 to 3, the limit "=< 5" is
    // rewritten, and the unreadable limit "bad" is dropped.
    const MeterTable odd = MeterTable::fromText(cases[6].text);
    EXPECT_EQ(odd.type, 0);
    EXPECT_EQ(odd.action, 0);
    EXPECT_EQ(odd.form, 3);
    EXPECT_EQ(odd.phases[0][0], (Cell{1, QStringLiteral("<= 5.000"), QString()}));
}

TEST(MeterParameter, ItemEditsKeepEveryPhaseInStep)
{
    MeterTable t = MeterTable::fromText(withSampling("1,1,0,3"));
    // A limit on phase B's Irms marks that cell, so the edits below show whether the cells travel
    // with their item.
    t.phases[1][1].low = QStringLiteral("< 2.000");
    t.addItem(QStringLiteral("Freq"), 0); // after Vrms
    EXPECT_EQ(t.toText().split(QStringLiteral("\r\n"))[1], QStringLiteral("Phase,Vrms,Freq,Irms"));
    EXPECT_EQ(t.toText().split(QStringLiteral("\r\n"))[3], QStringLiteral("B,1,,,1,,,1,< 2.000,"));
    // The second argument is the item to insert behind, and -1 puts the new one first. New cells
    // start with flag 1 and no limits.
    t.addItem(QStringLiteral("KW"), -1);
    EXPECT_EQ(t.items, (QStringList{"KW", "Vrms", "Freq", "Irms"}));
    // The arguments are phase and item; the same item on phase A must keep its flag.
    t.toggle(1, 3);
    EXPECT_EQ(t.phases[1][3].flag, 0);
    EXPECT_EQ(t.phases[0][3].flag, 1);
    // The second argument is the place the item has afterwards. Phase B's cell has to arrive with
    // both its cleared flag and its limit.
    t.moveItem(3, 0);
    EXPECT_EQ(t.items, (QStringList{"Irms", "KW", "Vrms", "Freq"}));
    EXPECT_EQ(t.phases[1][0], (Cell{0, QStringLiteral("< 2.000"), QString()}));
    // Removes the item with the cleared flag and the limit, so phase B's line must be back to
    // three plain cells.
    t.deleteItem(0);
    EXPECT_EQ(t.toText().split(QStringLiteral("\r\n"))[3], QStringLiteral("B,1,,,1,,,1,,"));
    expectWellFormed(t.toText());
}

TEST(MeterParameter, AColumnDragMovesWholePairs)
{
    // Three items: columns 1-2, 3-4, 5-6. (dragged column, dropped on) ->
    // (item moved, its new place), or none.
    const struct {
        int col, pos;
        // Column c belongs to item (c - 1) / 2, so dragging 3 onto 6 moves item 1 to place 2.
        // Dropping on column 0, the phase names, counts as the first place, but column 0 itself
        // cannot be dragged. A drop inside the same pair, such as 1 onto 2, moves nothing.
        std::optional<std::pair<int, int>> move;
    } cases[] = {
        {3, 6, std::pair{1, 2}}, {3, 5, std::pair{1, 2}}, {4, 6, std::pair{1, 2}}, {1, 3, std::pair{0, 1}},
        {1, 4, std::pair{0, 1}}, {5, 1, std::pair{2, 0}}, {6, 1, std::pair{2, 0}}, {5, 2, std::pair{2, 0}},
        {6, 3, std::pair{2, 1}}, {3, 0, std::pair{1, 0}}, {1, 2, std::nullopt},   {4, 3, std::nullopt},
        {3, 3, std::nullopt},    {0, 3, std::nullopt},    {2, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dragMove(c.col, c.pos, 3), c.move) << c.col << " -> " << c.pos;
    // The second item of three dragged to the far right.
    MeterTable t = MeterTable::fromText(lines({"0", "Phase,Vrms,Irms,KW", "A,1,,,0,,,1,,", "B,1,,,1,,,1,,",
                                               "C,1,,,1,,,1,,", "1,1,0,3"}));
    // Irms sits in columns 3 and 4 and is the one item with flag 0 on phase A. After the move its
    // 0 must stand last, turning 1, 0, 1 into 1, 1, 0.
    const auto m = dragMove(3, 6, 3);
    ASSERT_TRUE(m);
    t.moveItem(m->first, m->second);
    const QStringList l = t.toText().split(QStringLiteral("\r\n"));
    EXPECT_EQ(l[1], QStringLiteral("Phase,Vrms,KW,Irms"));
    EXPECT_EQ(l[2], QStringLiteral("A,1,,,1,,,0,,"));
}
