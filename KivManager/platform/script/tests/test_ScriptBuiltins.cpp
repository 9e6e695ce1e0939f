/*
 * Checks the built-in functions, the message and input boxes, and the Err object by running small
 * scripts and comparing what comes out. The table of calls goes through scriptValue, which wraps
 * each expression in a function and returns its type and text or its error, once per locale. The
 * other tests load a whole script into one engine, run a function by name and then look at the
 * result, the recorded prompts or the engine's error. A load must succeed before a run means
 * anything, hence the fatal assertions there.
 */
#include "ScriptEngine.h"
#include "ScriptTestUtil.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// The rows also fix rules that are easy to break. CInt and Round take halves to the even neighbour
// (2.5 gives 2, 3.5 gives 4), but FormatNumber turns 1234.5 without decimals into 1235. Round goes
// by decimal digits: 2.675 is stored slightly below that value as a double, yet two places must
// give 2.68. DateDiff with "h" counts hour boundaries, so 10:59:59 to 11:00:00 is 1, while "w"
// counts full weeks, so 1 to 7 March is 0.
struct Case {
    // Placed directly after "v = " on the fourth line of the generated script. A fault is reported
    // at the start of that statement, after two blanks of indent, so it is at 4:3 wherever in the
    // expression it happens.
    const char* expr;
    // Starts with the type name, so a right number of the wrong type fails too: Int(7) must stay
    // Integer while Int(-2.5) is Double. A Null or empty result still has the blank after the type
    // name, which is why "Null " and "String " end in one.
    const char* c;      // under "C"
    // Needed where a number or date is written as text or read from it. CLng("1,5") is error 13
    // under "C" but Long 2 with a decimal comma, since 1.5 rounds to the even 2; CLng("1.5") is
    // the reverse.
    const char* comma;  // under a locale with "," as decimal sign; nullptr: as under "C"
};

// Built-in calls and what they give; faults stand on line 4, column 3.
const Case kCalls[] = {
    // conversions
    {"CInt(2.5)", "Integer 2", nullptr},
    {"CInt(3.5)", "Integer 4", nullptr},
    {"CInt(-2.5)", "Integer -2", nullptr},
    {"CInt(\"12\")", "Integer 12", nullptr},
    {"CInt(\"x\")", "error 13 at 4:3", nullptr},
    {"CLng(\"1,5\")", "error 13 at 4:3", "Long 2"},
    {"CLng(\"1.5\")", "Long 2", "error 13 at 4:3"},
    {"CSng(1.1)", "Single 1.1", "Single 1,1"},
    {"CDbl(\"1E3\")", "Double 1000", nullptr},
    {"CBool(\"true\") And CBool(-1)", "Boolean True", nullptr},
    {"CBool(0)", "Boolean False", nullptr},
    {"CByte(255.4)", "Byte 255", nullptr},
    {"CByte(256)", "error 6 at 4:3", nullptr},
    {"CStr(True)", "String True", nullptr},
    {"CStr(Null)", "error 94 at 4:3", nullptr},
    {"CDate(\"2024-03-14\")", "Date 3/14/2024", "Date 14.03.24"},
    {"CDate(\"2024-03-14 10:15:02\")", "Date 3/14/2024 10:15:02 AM", "Date 14.03.24 10:15:02"},
    // maths
    {"Int(-2.5)", "Double -3", nullptr},
    {"Fix(-2.5)", "Double -2", nullptr},
    {"Int(7)", "Integer 7", nullptr},
    {"Abs(-3)", "Integer 3", nullptr},
    {"Abs(-32768)", "Long 32768", nullptr},
    {"Sgn(-0.5)", "Integer -1", nullptr},
    {"Round(2.5)", "Double 2", nullptr},
    {"Round(3.5)", "Double 4", nullptr},
    {"Round(-2.5)", "Double -2", nullptr},
    {"Round(2.675, 2)", "Double 2.68", "Double 2,68"},
    {"Round(0.125, 2)", "Double 0.12", "Double 0,12"},
    {"Round(1234.5678, 1)", "Double 1234.6", "Double 1234,6"},
    {"Round(7)", "Integer 7", nullptr},
    {"Round(1.5, -1)", "error 5 at 4:3", nullptr},
    {"Sqr(16)", "Double 4", nullptr},
    {"Sqr(-1)", "error 5 at 4:3", nullptr},
    {"Log(0)", "error 5 at 4:3", nullptr},
    {"Exp(1000)", "error 6 at 4:3", nullptr},
    {"Round(Atn(1) * 4, 6)", "Double 3.141593", "Double 3,141593"},
    {"Sin(0) + Cos(0)", "Double 1", nullptr},
    {"Hex(255)", "String FF", nullptr},
    {"Hex(-1)", "String FFFF", nullptr},
    {"Hex(65536)", "String 10000", nullptr},
    {"Rnd(-1) = Rnd(-1)", "Boolean True", nullptr},
    {"Rnd() >= 0 And Rnd() < 1", "Boolean True", nullptr},
    // strings
    {"Len(\"abc\")", "Long 3", nullptr},
    {"Len(Null)", "Null ", nullptr},
    {"Left(\"abc\", 2) & Right(\"abc\", 2)", "String abbc", nullptr},
    {"Left(\"abc\", -1)", "error 5 at 4:3", nullptr},
    {"Mid(\"abcdef\", 2, 3)", "String bcd", nullptr},
    {"Mid(\"abc\", 2)", "String bc", nullptr},
    {"Mid(\"abc\", 5)", "String ", nullptr},
    {"Mid(\"abc\", 2, 10)", "String bc", nullptr},
    {"Mid(\"abc\", 0)", "error 5 at 4:3", nullptr},
    {"Mid(\"abc\", 1, -1)", "error 5 at 4:3", nullptr},
    {"Mid(Null, 1)", "Null ", nullptr},
    {"InStr(\"abcabc\", \"c\")", "Long 3", nullptr},
    {"InStr(4, \"abcabc\", \"c\")", "Long 6", nullptr},
    {"InStr(\"abc\", \"\")", "Long 1", nullptr},
    {"InStr(\"abc\", \"d\")", "Long 0", nullptr},
    {"InStr(1, \"ABC\", \"b\", 1)", "Long 2", nullptr},
    {"InStr(1, \"ABC\", \"b\")", "Long 0", nullptr},
    {"InStr(0, \"a\", \"a\")", "error 5 at 4:3", nullptr},
    {"InStr(\"a\", Null)", "Null ", nullptr},
    {"InStrRev(\"abcabc\", \"c\")", "Long 6", nullptr},
    {"InStrRev(\"abcabc\", \"c\", 5)", "Long 3", nullptr},
    {"Replace(\"aaa\", \"a\", \"b\")", "String bbb", nullptr},
    {"Replace(\"abcabc\", \"b\", \"X\", 3)", "String caXc", nullptr},
    {"Replace(\"abab\", \"A\", \"x\", 1, -1, 1)", "String xbxb", nullptr},
    {"Replace(\"aaa\", \"a\", \"b\", 1, 2)", "String bba", nullptr},
    {"UBound(Split(\"\"))", "Long -1", nullptr},
    {"UBound(Split(\"a b c\"))", "Long 2", nullptr},
    {"Join(Split(\"a,b,,c\", \",\"), \"|\")", "String a|b||c", nullptr},
    {"Join(Split(\"a,b,c\", \",\", 2), \"|\")", "String a|b,c", nullptr},
    {"Join(Split(\"aXbxc\", \"x\", -1, 1), \"|\")", "String a|b|c", nullptr},
    {"Join(Split(\"abc\", \"\"), \"|\")", "String abc", nullptr},
    {"Join(Array(1, 2.5, \"x\"))", "String 1 2.5 x", "String 1 2,5 x"},
    {"\"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\" a \") & \"][\" & RTrim(\" a \") & \"]\"", "String [a b][a ][ a]", nullptr},
    {"UCase(\"aBc\") & LCase(\"aBc\")", "String ABCabc", nullptr},
    {"Space(3) & \"|\"", "String    |", nullptr},
    {"String(3, \"xy\") & String(2, 65)", "String xxxAA", nullptr},
    {"StrComp(\"a\", \"B\")", "Integer 1", nullptr},
    {"StrComp(\"a\", \"B\", vbTextCompare)", "Integer -1", nullptr},
    {"Chr(65) & Chr(128)", "String A\u20ac", nullptr},
    {"Asc(\"A\") + Asc(\"\u20ac\")", "Integer 193", nullptr},
    {"Asc(\"\")", "error 5 at 4:3", nullptr},
    {"Chr(256)", "error 5 at 4:3", nullptr},
    // tests
    {"IsNumeric(\"1.5\")", "Boolean True", "Boolean False"},
    {"IsNumeric(\"1,5\")", "Boolean False", "Boolean True"},
    {"IsNumeric(\"abc\") Or IsNumeric(Null)", "Boolean False", nullptr},
    {"IsNumeric(Empty) And IsNumeric(3)", "Boolean True", nullptr},
    {"IsDate(\"2024-03-14\") And Not IsDate(\"x\") And IsDate(Now)", "Boolean True", nullptr},
    // dates and times
    {"DateSerial(2024, 3, 14)", "Date 3/14/2024", "Date 14.03.24"},
    {"DateSerial(2024, 14, 1)", "Date 2/1/2025", "Date 01.02.25"},
    {"TimeSerial(13, 5, 0)", "Date 1:05:00 PM", "Date 13:05:00"},
    {"Year(DateSerial(2024, 3, 14)) & Month(DateSerial(2024, 3, 14)) & Day(DateSerial(2024, 3, 14))", "String 2024314",
     nullptr},
    {"Hour(TimeSerial(13, 5, 7)) & Minute(TimeSerial(13, 5, 7)) & Second(TimeSerial(13, 5, 7))", "String 1357", nullptr},
    {"Weekday(DateSerial(2024, 3, 14))", "Integer 5", nullptr},
    {"Weekday(DateSerial(2024, 3, 14), vbMonday)", "Integer 4", nullptr},
    {"Day(DateAdd(\"m\", 1, DateSerial(2024, 1, 31)))", "Integer 29", nullptr},
    {"DateAdd(\"d\", -1, DateSerial(2024, 3, 1))", "Date 2/29/2024", "Date 29.02.24"},
    {"DateAdd(\"h\", 25, DateSerial(2024, 3, 1))", "Date 3/2/2024 1:00:00 AM", "Date 02.03.24 01:00:00"},
    {"DateAdd(\"x\", 1, Now)", "error 5 at 4:3", nullptr},
    {"DateDiff(\"d\", DateSerial(2024, 2, 28), DateSerial(2024, 3, 1))", "Long 2", nullptr},
    {"DateDiff(\"d\", DateSerial(2024, 3, 1), DateSerial(2024, 2, 28))", "Long -2", nullptr},
    {"DateDiff(\"m\", DateSerial(2024, 1, 31), DateSerial(2024, 2, 1))", "Long 1", nullptr},
    {"DateDiff(\"yyyy\", DateSerial(2023, 12, 31), DateSerial(2024, 1, 1))", "Long 1", nullptr},
    {"DateDiff(\"q\", DateSerial(2024, 3, 31), DateSerial(2024, 4, 1))", "Long 1", nullptr},
    {"DateDiff(\"h\", TimeSerial(10, 59, 59), TimeSerial(11, 0, 0))", "Long 1", nullptr},
    {"DateDiff(\"n\", TimeSerial(10, 0, 59), TimeSerial(10, 1, 0))", "Long 1", nullptr},
    {"DateDiff(\"s\", TimeSerial(0, 0, 0), TimeSerial(1, 0, 0))", "Long 3600", nullptr},
    {"DateDiff(\"w\", DateSerial(2024, 3, 1), DateSerial(2024, 3, 7))", "Long 0", nullptr},
    {"DateDiff(\"ww\", DateSerial(2024, 3, 9), DateSerial(2024, 3, 10))", "Long 1", nullptr},
    {"DateDiff(\"d\", \"2024-03-14\", \"2024-03-15\")", "Long 1", nullptr},
    {"Year(Now) >= 2024 And Date <= Now And Time < 1 And Timer < 86400", "Boolean True", nullptr},
    {"FormatNumber(1234.567)", "String 1,234.57", "String 1.234,57"},
    {"FormatNumber(1234.5, 0, , , 0)", "String 1235", nullptr},
    {"FormatNumber(-0.5, 1, 0)", "String -.5", "String -,5"},
    {"FormatNumber(-1234.5, 2, -1, -1, 0)", "String (1234.50)", "String (1234,50)"},
    {"FormatNumber(0.001)", "String 0.00", "String 0,00"},
    // constants
    {"Len(vbCrLf) & Asc(vbTab) & Asc(vbLf)", "String 2910", nullptr},
    {"vbYesNo + vbQuestion + vbDefaultButton2", "Integer 292", nullptr},
    {"vbObjectError", "Long -2147221504", nullptr},
    {"vbTrue = True", "Boolean True", nullptr},
    {"IsNull(Null) And IsEmpty(Empty) And Nothing Is Nothing", "Boolean True", nullptr},
    // argument counts
    {"Len()", "error 450 at 4:3", nullptr},
    {"Left(\"a\")", "error 450 at 4:3", nullptr},
};

} // namespace

TEST(ScriptBuiltins, CallsGiveTheirResultsInEachLocale)
{
    for (const char* loc : {"C", "de_DE"}) {
        // Must be in place before the scripts run, because both parsing and printing of numbers
        // and dates follow the user's locale. Declared inside the loop, it covers the rows of one
        // locale.
        ScopedLocale scoped(QString::fromLatin1(loc));
        // Every locale but "C" is checked against the comma column, so a locale added to the list
        // has to write numbers and dates as de_DE does.
        const bool comma = QString::fromLatin1(loc) != u"C";
        for (const auto& c : kCalls) {
            // A row without a comma text is still run in both locales, which checks that its
            // result does not depend on them.
            const char* want = comma && c.comma ? c.comma : c.c;
            // No engine is shared, so each row gets a fresh one and neither variables nor an error
            // carry over to the next. A mismatch does not stop the loop; the locale and expression
            // in the message identify the row.
            EXPECT_EQ(scriptValue(QString::fromUtf8(c.expr)).toStdString(), std::string(want)) << loc << ": " << c.expr;
        }
    }
}

TEST(ScriptBuiltins, MsgBoxAndInputBoxGoThroughTheDialogService)
{
    // Nothing hands this object to the engine; the built-ins find it through the dialog service,
    // so it has to exist before the script runs.
    ScriptedDialogService dialogs;
    // One message box answer is queued for two boxes. The second MsgBox is called as a statement,
    // so the script reads no answer from it.
    dialogs.answerMsgBox(vbNo);
    dialogs.answerInput(QStringLiteral("42"));
    // Input answers are used in order: "42" goes to b, and this one, a cancelled box, goes to c.
    dialogs.answerInput(std::nullopt);
    ScriptEngine engine;
    ASSERT_TRUE(engine.addCode(QStringLiteral(
        "Function F()\n"
        "  Dim a, b, c\n"
        "  a = MsgBox(\"Continue?\", vbYesNo + vbQuestion, \"Check\")\n"
        "  b = InputBox(\"Serial number\", \"Input\", \"0\")\n"
        "  c = InputBox(\"Again\")\n"
        "  MsgBox \"Done\"\n"
        "  F = a & \"|\" & b & \"|\" & c & \"|\" & (c = \"\")\n"
        "End Function")));
    QVariant r;
    ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &r)) << engine.error().description.toStdString();
    // vbNo is 7. The cancelled box leaves nothing between the bars, and c = "" is True, so a
    // script sees cancelling as an empty text.
    EXPECT_EQ(r.toString(), QStringLiteral("7|42||True"));
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    // Fatal on a wrong count, because the elements are indexed below.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Continue?"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Check"));
    // The style arrives as the plain sum of the script's flags, 4 + 32 = 36.
    EXPECT_EQ(boxes[0].style, vbYesNo + vbQuestion);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Done"));
    // A call without a buttons argument reaches the service as vbOKOnly.
    EXPECT_EQ(boxes[1].style, vbOKOnly);
    const auto inputs = dialogs.prompts(QStringLiteral("input"));
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].title, QStringLiteral("Input"));
}

// Follows one error state through nested calls. The module-level variable log collects text from
// all the procedures, so its final content shows which statements ran and what Err held at each
// point.
TEST(ScriptBuiltins, OnErrorResumeNextAndErr)
{
    ScriptEngine engine;
    // The pieces join into one script, and the line number expected at the end counts its line
    // breaks. Adding or removing a script line before Unguarded's Err.Raise shifts that number.
    ASSERT_TRUE(engine.addCode(QStringLiteral(
        "Dim log\n"
        "Sub Inner()\n"
        "  Dim x\n"
        "  x = 1 / 0\n"
        "  log = log & \"not here;\"\n"
        "End Sub\n"
        "Sub Guarded()\n"
        "  On Error Resume Next\n"
        "  Inner\n"
        "  log = log & \"after Inner \" & Err.Number & \";\"\n"
        "End Sub\n"
        "Function F()\n"
        "  On Error Resume Next\n"
        "  x = 1 / 0\n"
        "  log = log & Err.Number & \" \" & Err.Description & \" \" & Err.Source & \";\"\n"
        "  Err.Clear\n"
        "  log = log & Err.Number & \";\"\n"
        "  Err.Raise vbObjectError + 1, \"MyScript\", \"Custom\"\n"
        "  log = log & Err.Number & \" \" & Err.Source & \" \" & Err.Description & \";\"\n"
        "  Err.Raise 6\n"
        "  log = log & Err.Description & \";\"\n"
        "  Guarded\n"
        "  log = log & \"Guarded left Err at \" & Err.Number & \";\"\n"
        "  On Error GoTo 0\n"
        "  log = log & Err.Number & \";\"\n"
        "  F = log\n"
        "End Function\n"
        "Function Unguarded()\n"
        "  Err.Raise 1000, \"Here\", \"Raised\"\n"
        "End Function\n")));
    QVariant r;
    ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &r)) << engine.error().description.toStdString();
    // Inner has no handler, so its division error leaves it at once and "not here" is never
    // logged; Guarded goes on after the call and sees 11. Returning from Guarded keeps Err at 11,
    // and On Error GoTo 0 sets it back to 0. The custom number is -2147221504 + 1 = -2147221503.
    // Err.Raise 6 gives no description, so the standard text Overflow is filled in.
    EXPECT_EQ(r.toString(),
              QStringLiteral("11 Division by zero Script runtime error;0;-2147221503 MyScript Custom;Overflow;"
                             "after Inner 11;Guarded left Err at 11;0;"));
    // Without On Error the raised error ends the run with its own number,
    // source and description, at the statement that raised it.
    EXPECT_FALSE(engine.run(QStringLiteral("Unguarded")));
    EXPECT_EQ(engine.error().number, 1000);
    EXPECT_EQ(engine.error().source, QStringLiteral("Here"));
    EXPECT_EQ(engine.error().description, QStringLiteral("Raised"));
    EXPECT_EQ(engine.error().line, 29);
}
