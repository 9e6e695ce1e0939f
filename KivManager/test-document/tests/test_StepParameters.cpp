// The parameter texts of User Input, VISA, Transient and Script steps: what
// the writers produce and what the readers take back.

#include "StepParameters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace StepParameters;

// Each table row is checked in both directions: the text must write to exactly the given string,
// and that string must read back to an equal text, so a change of format on one side alone fails
// here.
TEST(StepParameters, UserInputTextsRoundTrip)
{
    const struct {
        const char* name;
        UserInputText text;
        // The preamble comes first, then a CRLF and four comma-separated fields per item. An empty
        // preamble with one item therefore starts with the CRLF, while no preamble and no items
        // give an empty string.
        QString written;
    } cases[] = {
        {"empty", {}, QString()},
        {"empty preamble and a new item", {QString(), {newUserInputItem()}}, QStringLiteral("\r\nPrompt...,0,VALUE,")},
        {"list input",
         {QStringLiteral("Operator"),
          {{QStringLiteral("Name"), QStringLiteral("2"), QStringLiteral("Bob\tBob\tAnn"), QStringLiteral("Who")},
           {QStringLiteral("Ok"), QStringLiteral("1"), QStringLiteral("Off"), QString()}}},
         QStringLiteral("Operator\r\nName,2,Bob\tBob\tAnn,Who\r\nOk,1,Off,")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeUserInput(c.text), c.written);
        EXPECT_EQ(readUserInput(c.written), c.text);
    }
    // Reading stops at the first empty line; fields are trimmed and lose
    // their control characters but keep their TABs.
    const UserInputText read = readUserInput(QStringLiteral("P\r\n a , 0 ,x\ty\x01z,\r\nb,1,On,\r\n\r\nc,0,,"));
    // Item c stands after the blank line, so two items remain. In the first, \x01 comes back as a
    // space while the TAB stays: "x\ty\x01z" reads as "x\ty z".
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_EQ(read.items[0].prompt, QStringLiteral("a"));
    EXPECT_EQ(read.items[0].initial, QStringLiteral("x\ty z"));
    EXPECT_EQ(readType(read.items[1].type), 1);
    // Blanks around the digit are accepted, but "1.5" is not rounded: whatever is not a whole
    // number from 0 to 2 gives -1.
    const struct {
        const char* text;
        int type;
    } types[] = {{"0", 0}, {"2", 2}, {" 1 ", 1}, {"3", -1}, {"-1", -1}, {"1.5", -1}, {"x", -1}, {"", -1}};
    for (const auto& t : types)
        EXPECT_EQ(readType(QString::fromLatin1(t.text)), t.type) << t.text;
}

TEST(StepParameters, VisaPairsCarryCommasAsTabs)
{
    QList<std::pair<QString, QString>> pairs;
    for (const char* name : kVisaAttributeNames)
        pairs.append({QString::fromLatin1(name), QString()});
    // The indexes follow the order of kVisaAttributeNames: 0 is Interface, 14 Interface Number and
    // 32 Command. Reordering the names would put these values under others.
    pairs[0].second = QStringLiteral("GPIB");
    pairs[14].second = QStringLiteral("3");
    pairs[32].second = QStringLiteral(":VOLT 1,2");
    const QString text = writeVisaPairs(pairs);
    // 34 names with their values make 68 fields and so 67 commas. The comma inside ":VOLT 1,2"
    // would be the 68th if it were not written as a TAB; reading turns it back.
    EXPECT_EQ(text.count(u','), 2 * 34 - 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Command,:VOLT 1\t2,Response,")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Interface,GPIB,GPIB Board,,")));
    // Response and Nothing both give an empty value, so found alone tells an empty attribute from
    // an absent one.
    const struct {
        const char* name;
        bool found;
        const char* value;
    } reads[] = {
        {"Interface", true, "GPIB"},
        {"Interface Number", true, "3"},
        {"Command", true, ":VOLT 1,2"},
        {"Response", true, ""},
        {"Nothing", false, ""},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        const VisaValue v = readVisaValue(text, QString::fromLatin1(r.name));
        EXPECT_EQ(v.found, r.found);
        EXPECT_EQ(v.value, QString::fromLatin1(r.value));
    }
    // A name at the very end, with no field after it, is found empty.
    EXPECT_TRUE(readVisaValue(QStringLiteral("Interface"), QStringLiteral("Interface")).found);
}

TEST(StepParameters, ScriptsGiveTheirPlannedTime)
{
    // A mention in a remark does not hide the assignment below it. A value that is no number, or a
    // name without a value, gives 0 and no error.
    const struct {
        const char* script;
        double seconds;
    } cases[] = {
        {"' Title\r\nPublic Const kScriptTime = 12.5\r\n", 12.5},
        {"Const kScriptTime = fast", 0},
        {"' kScriptTime is set below\r\nkScriptTime = 3", 3},
        {"no time here", 0},
        {"kScriptTime", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(scriptSeconds(scriptText(QString::fromLatin1(c.script))), c.seconds) << c.script;
}

} // namespace
