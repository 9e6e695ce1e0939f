/*
 * Runs small scripts through the engine and compares the outcome with tables of expected text,
 * error numbers and positions. Single expressions go through scriptValue, while whole scripts are
 * loaded with addCode, which also runs their module-level code, and then started by procedure name
 * with run. When either call returns false, the tests read the reason from engine.error(). The
 * later tests cover what the tables can't: time-outs, host calls made during a run, reset, and a
 * run started while another is active.
 */
#include "ScriptEngine.h"
#include "TestEnv.h"
#include "TestHost.h"
#include "ScriptTestUtil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The expected text is the type name, a space and the value as text. Empty and Null have no text,
// so their rows end in the bare space, as in "Null ". A failure reads "error 11 at 4:3": number,
// line, column.
struct ValueCase {
    const char* expr;
    const char* c;      // under "C"
    const char* comma;  // under a locale with "," as decimal sign; nullptr: as under "C"
};

// Arithmetic, comparison and conversion corner cases. The faulty ones
// stand on line 4, column 3 of the generated function.
const ValueCase kValues[] = {
    {"1 + 2", "Integer 3", nullptr},
    {"32767 + 1", "Long 32768", nullptr},
    {"-32767 - 2", "Long -32769", nullptr},
    {"2147483647 + 1", "Double 2147483648", nullptr},
    {"300 * 200", "Long 60000", nullptr},
    {"65536 * 65536", "Double 4294967296", nullptr},
    {"True + True", "Integer -2", nullptr},
    {"Empty + Empty", "Integer 0", nullptr},
    {"\"3\" + 4", "Double 7", nullptr},
    {"\"3\" + \"4\"", "String 34", nullptr},
    {"\"a\" + Empty", "String a", nullptr},
    {"1.5 + 1", "Double 2.5", "Double 2,5"},
    {"0.1 + 0.2", "Double 0.3", "Double 0,3"},
    {"1E+20 * 10", "Double 1E+21", nullptr},
    {"7 / 2", "Double 3.5", "Double 3,5"},
    {"7 \\ 2", "Integer 3", nullptr},
    {"7.5 \\ 2", "Long 4", nullptr},
    {"6.5 Mod 4", "Long 2", nullptr},
    {"-7 Mod 3", "Integer -1", nullptr},
    {"2.5 \\ 1", "Long 2", nullptr},
    {"2 ^ 10", "Double 1024", nullptr},
    {"-2 ^ 2", "Double -4", nullptr},
    {"&HFFFF", "Integer -1", nullptr},
    {"&H8000&", "Integer -32768", nullptr},
    {"&H10000", "Long 65536", nullptr},
    {"1 / 0", "error 11 at 4:3", nullptr},
    {"0 / 0", "error 6 at 4:3", nullptr},
    {"5 \\ 0", "error 11 at 4:3", nullptr},
    {"5 Mod 0.4", "error 11 at 4:3", nullptr},
    {"2147483647 \\ 0.5", "error 11 at 4:3", nullptr},
    {"CInt(40000)", "error 6 at 4:3", nullptr},
    {"CLng(1E+10)", "error 6 at 4:3", nullptr},
    {"(-8) ^ (1 / 3)", "error 5 at 4:3", nullptr},
    {"\"abc\" * 2", "error 13 at 4:3", nullptr},
    {"Null + 1", "Null ", nullptr},
    {"\"abc\" & Null", "String abc", nullptr},
    {"Null & Null", "Null ", nullptr},
    {"1 & 2.5", "String 12.5", "String 12,5"},
    {"Not 0", "Integer -1", nullptr},
    {"Not True", "Boolean False", nullptr},
    {"5 And 3", "Integer 1", nullptr},
    {"5 Or 8", "Integer 13", nullptr},
    {"True Xor True", "Boolean False", nullptr},
    {"False Imp Null", "Boolean True", nullptr},
    {"True And Null", "Null ", nullptr},
    {"False And Null", "Boolean False", nullptr},
    {"Null = 1", "Null ", nullptr},
    {"1 = \"1\"", "Boolean True", nullptr},
    {"\"10\" > 9", "Boolean True", nullptr},
    {"n = s", "Boolean False", nullptr},
    {"n < s", "Boolean True", nullptr},
    {"s = 1", "Boolean True", nullptr},
    {"n = \"1\"", "Boolean True", nullptr},
    {"s = \"1\"", "Boolean True", nullptr},
    {"\"B\" < \"a\"", "Boolean True", nullptr},
    {"Empty = 0", "Boolean True", nullptr},
    {"Empty = \"\"", "Boolean True", nullptr},
    {"Nothing Is Nothing", "Boolean True", nullptr},
    {"1 Is 1", "error 424 at 4:3", nullptr},
    {"undefinedName", "Empty ", nullptr},
    {"CStr(2.5)", "String 2.5", "String 2,5"},
    {"CDbl(\"2.5\")", "Double 2.5", "error 13 at 4:3"},
    {"CDbl(\"2,5\")", "error 13 at 4:3", "Double 2,5"},
    {"TypeName(Array(1, \"a\"))", "String Variant()", nullptr},
    {"VarType(Array())", "Integer 8204", nullptr},
    {"VarType(1.5)", "Integer 5", nullptr},
    {"IsEmpty(Empty) And IsNull(Null) And IsArray(Array()) And IsObject(Nothing)", "Boolean True", nullptr},
    {"UBound(Array())", "Long -1", nullptr},
    {"UBound(Array(1, 2, 3))", "Long 2", nullptr},
};

} // namespace

// Both the type and the value are checked, because an overflow widens the type instead of failing:
// 32767 + 1 turns from Integer into Long, and 2147483647 + 1 from Long into Double. An explicit
// conversion doesn't widen, so CInt(40000) is error 6.
TEST(ScriptEngine, ValuesFollowTheLanguageRules)
{
    // Comparing two variables differs from comparing a variable with a literal, so the rows need
    // real variables. With n = 1 and s = "1", n = s is False and n < s is True, yet n = "1" and s
    // = 1 are both True.
    const QString decls = QStringLiteral("Dim n, s: n = 1: s = \"1\"");
    for (const char* loc : {"C", "de_DE"}) {
        // Lives for one pass of the outer loop, so the whole table is evaluated once under each
        // locale.
        ScopedLocale scoped(QString::fromLatin1(loc));
        const bool comma = QString::fromLatin1(loc) != u"C";
        for (const auto& c : kValues) {
            // Under de_DE a row with its own comma text must match that one, so 7 / 2 gives
            // "Double 3,5". A row with nullptr falls back to the "C" text. The locale also decides
            // what parses: CDbl("2.5") works under "C" and is error 13 under de_DE.
            const char* want = comma && c.comma ? c.comma : c.c;
            EXPECT_EQ(scriptValue(QString::fromUtf8(c.expr), decls).toStdString(), std::string(want))
                << loc << ": " << c.expr;
        }
    }
}

// The result is compared as text, so a script packs several checks into one string by joining its
// values with &.
struct ScriptCase {
    const char* name;
    const char* code;  // defines Function F
    const char* result;
};

// In the first row x and w come back as 2, since both call forms pass a variable by reference. The
// ByVal parameter, the parenthesised (z) and the array element arr(0) leave their sources at 1,
// which gives "21121". In the loops row the counter is read after its loop: 10, 7, 4, 1 and then
// -2, the first value past the limit. The constants row yields 11x10 because + binds tighter than
// &: total is 6, plus kLocal 5, then "x" and 10 are appended.
const ScriptCase kScripts[] = {
    {"ByRef and ByVal",
     "Sub Inc(a): a = a + 1: End Sub\n"
     "Sub IncV(ByVal a): a = a + 1: End Sub\n"
     "Function F()\n"
     "  Dim x, y, z, w, arr(1)\n"
     "  x = 1: Inc x\n"
     "  y = 1: IncV y\n"
     "  z = 1: Inc (z)\n"
     "  w = 1: Call Inc(w)\n"
     "  arr(0) = 1: Inc arr(0)\n"
     "  F = x & y & z & w & arr(0)\n"
     "End Function",
     "21121"},
    {"ByRef to a global and a function result",
     "Dim g: g = 5\n"
     "Sub Twice(ByRef v): v = v * 2: End Sub\n"
     "Function F()\n"
     "  Twice g: Twice g\n"
     "  F = g\n"
     "End Function",
     "20"},
    {"recursion",
     "Function Fact(n)\n"
     "  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\n"
     "End Function\n"
     "Function F(): F = Fact(10): End Function",
     "3628800"},
    {"arrays and ReDim Preserve",
     "Function F()\n"
     "  Dim a(), m(2, 3), i, t\n"
     "  ReDim a(2)\n"
     "  For i = 0 To 2: a(i) = i * 10: Next\n"
     "  ReDim Preserve a(4)\n"
     "  a(4) = 40\n"
     "  m(2, 3) = 7\n"
     "  For Each i In a: t = t & \"[\" & i & \"]\": Next\n"
     "  F = t & UBound(a) & UBound(m, 1) & UBound(m, 2) & m(2, 3)\n"
     "End Function",
     "[0][10][20][][40]4237"},
    {"arrays are copied on assignment",
     "Function F()\n"
     "  Dim a, b\n"
     "  a = Array(1, 2)\n"
     "  b = a\n"
     "  b(0) = 9\n"
     "  F = a(0) & b(0)\n"
     "End Function",
     "19"},
    {"Erase",
     "Function F()\n"
     "  Dim a(2), d\n"
     "  a(1) = 5: Erase a\n"
     "  ReDim d(3): Erase d\n"
     "  F = IsEmpty(a(1)) & UBound(a) & IsArray(d)\n"
     "End Function",
     "True2True"},
    {"loops",
     "Function F()\n"
     "  Dim i, t, n\n"
     "  For i = 10 To 1 Step -3: t = t & i & \",\": Next\n"
     "  t = t & i & \";\"\n"
     "  For i = 1 To 0: t = t & \"never\": Next\n"
     "  Do While n < 3: n = n + 1: Loop\n"
     "  Do: n = n + 1: If n = 6 Then Exit Do\n"
     "  Loop\n"
     "  Do Until n = 8: n = n + 1: Loop\n"
     "  Do: n = n + 1: Loop While n < 10\n"
     "  Do: n = n + 1: Loop Until n >= 12\n"
     "  While n < 13: n = n + 1: Wend\n"
     "  For i = 0.5 To 1.6 Step 0.5: t = t & i & \" \": Next\n"
     "  F = t & n\n"
     "End Function",
     "10,7,4,1,-2;0.5 1 1.5 13"},
    {"Exit For and Exit Do from nested loops",
     "Function F()\n"
     "  Dim i, j, t\n"
     "  For i = 1 To 3\n"
     "    Do\n"
     "      For j = 1 To 3\n"
     "        If j = 2 Then Exit For\n"
     "        t = t & i & j & \" \"\n"
     "      Next\n"
     "      Exit Do\n"
     "    Loop\n"
     "    If i = 2 Then Exit For\n"
     "  Next\n"
     "  F = t\n"
     "End Function",
     "11 21 "},
    {"Select Case",
     "Function Kind(x)\n"
     "  Select Case x\n"
     "    Case 1, 2: Kind = \"small\"\n"
     "    Case 3 To 5: Kind = \"middle\"\n"
     "    Case \"a\": Kind = \"text\"\n"
     "    Case Is >= 10: Kind = \"large\"\n"
     "    Case Else: Kind = \"other\"\n"
     "  End Select\n"
     "End Function\n"
     "Function F(): F = Kind(2) & Kind(4) & Kind(12) & Kind(7) & Kind(\"a\"): End Function",
     "smallmiddlelargeothertext"},
    {"Exit Sub and Exit Function",
     "Dim t\n"
     "Sub S(n): t = t & \"a\": If n Then Exit Sub\n t = t & \"b\": End Sub\n"
     "Function G(): G = 1: Exit Function: G = 2: End Function\n"
     "Function F(): S True: S False: F = t & G(): End Function",
     "aab1"},
    {"constants and module code",
     "Const kA = 2, kB = \"x\"\n"
     "Public Const kTimeOut = 10\n"
     "Dim total: total = kA * 3\n"
     "Function F(): Const kLocal = 5: F = total + kLocal & kB & kTimeOut: End Function",
     "11x10"},
    {"implicit variables without Option Explicit",
     "Function F()\n  undeclared = 3\n  F = undeclared + 1\nEnd Function",
     "4"},
    {"With on a host object",
     "Function F()\n"
     "  With Host.Button(1)\n"
     "    .Caption = \"Go\"\n"
     "    .Value = .Value + 2.5\n"
     "    F = .Caption & .Value\n"
     "  End With\n"
     "End Function",
     "Go2.5"},
};

// Each case gets its own engine, because the scripts all define F and some keep module variables
// that would otherwise carry over. The host is declared after the engine whose address it takes,
// so it is also destroyed before it.
TEST(ScriptEngine, ScriptsGiveTheirResults)
{
    for (const auto& c : kScripts) {
        ScriptEngine engine;
        TestHost host(&engine);
        engine.addObject(QStringLiteral("Host"), &host);
        QVariant result;
        // Module code runs here, before F is called: in the constants row total is already 6 when
        // F reads it. A failed ASSERT leaves the test function, so the rows after it are not
        // tried.
        ASSERT_TRUE(engine.addCode(QString::fromUtf8(c.code))) << c.name << ": " << engine.error().description.toStdString()
                                                                << " at " << engine.error().line;
        ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &result))
            << c.name << ": " << engine.error().number << " " << engine.error().description.toStdString() << " at "
            << engine.error().line << ":" << engine.error().column;
        EXPECT_EQ(result.toString().toStdString(), std::string(c.result)) << c.name;
    }
}

// Line and column count from 1. The column is where the failing statement starts, not the operand
// at fault: in "  a = b + 1" the undefined b is reported at column 3.
struct ErrorCase {
    const char* name;
    const char* code;
    long number;
    int line;
    int column;
    const char* description;
};

// Unbounded scripts have to end in an ordinary script error. Endless recursion gives error 28, and
// a string that doubles from 16 characters on each pass gives error 7. So does ReDim a(2000,
// 2000), which asks for 2001 * 2001 = 4004001 elements, as bounds are inclusive. CreateObject and
// GetObject are reported like any unknown procedure, with error 35, so a script can't create
// objects through them. The last row fails in module code, before F is ever called.
const ErrorCase kErrors[] = {
    {"undeclared under Option Explicit", "Option Explicit\nFunction F()\n  Dim a\n  a = b + 1\nEnd Function", 500, 4, 3,
     "Variable is undefined: 'b'"},
    {"undeclared assignment under Option Explicit", "Option Explicit\nFunction F()\n  c = 1\nEnd Function", 500, 3, 3,
     "Variable is undefined: 'c'"},
    {"recursion without end", "Function F()\n  F = F() + 1\nEnd Function", 28, 2, 3, "Out of stack space"},
    {"subscript out of range", "Function F()\n  Dim a(2)\n  a(3) = 1\nEnd Function", 9, 3, 3, "Subscript out of range"},
    {"ReDim of a fixed array", "Function F()\n  Dim a(2)\n  ReDim a(5)\nEnd Function", 10, 3, 3,
     "This array is fixed or temporarily locked: 'a'"},
    {"wrong argument count", "Sub S(a)\nEnd Sub\nFunction F()\n  S 1, 2\nEnd Function", 450, 4, 3,
     "Wrong number of arguments or invalid property assignment: 'S'"},
    {"missing procedure", "Function F()\n  Nowhere 1\nEnd Function", 35, 2, 3, "Sub or Function not defined: 'Nowhere'"},
    {"CreateObject is not there", "Function F()\n  Set fs = CreateObject(\"Scripting.FileSystemObject\")\nEnd Function", 35, 2, 3,
     "Sub or Function not defined: 'CreateObject'"},
    {"GetObject is not there", "Function F()\n  x = GetObject(\"x\")\nEnd Function", 35, 2, 3,
     "Sub or Function not defined: 'GetObject'"},
    {"assigning a constant", "Const k = 1\nFunction F()\n  k = 2\nEnd Function", 501, 3, 3, "Illegal assignment: 'k'"},
    {"Set without an object", "Function F()\n  Set x = 5\nEnd Function", 424, 2, 3, "Object required"},
    {"member of Nothing", "Function F()\n  Dim o\n  Set o = Nothing\n  o.Caption = 1\nEnd Function", 91, 4, 3,
     "Object variable not set"},
    {"For Each over a number", "Function F()\n  For Each x In 5\n  Next\nEnd Function", 451, 2, 3, "Object not a collection"},
    {"string too long", "Function F()\n  s = \"xxxxxxxxxxxxxxxx\"\n  Do\n    s = s & s\n  Loop\nEnd Function", 7, 4, 5,
     "Out of memory"},
    {"array too big", "Function F()\n  ReDim a(2000, 2000)\nEnd Function", 7, 2, 3, "Out of memory"},
    {"error in module code", "x = 1\ny = x / 0\nFunction F(): End Function", 11, 2, 1, "Division by zero"},
};

// Number, place, description, source and line text are checked separately, so one wrong field
// doesn't hide the others.
TEST(ScriptEngine, RuntimeErrorsCarryNumberAndPlace)
{
    for (const auto& c : kErrors) {
        ScriptEngine engine;
        const QString code = QString::fromUtf8(c.code);
        // The failure may come from either call. If module code fails, as in the last row, &&
        // skips run, and error() still describes what went wrong in addCode.
        const bool ok = engine.addCode(code) && engine.run(QStringLiteral("F"));
        ASSERT_FALSE(ok) << c.name;
        const ScriptError& e = engine.error();
        EXPECT_EQ(e.number, c.number) << c.name << ": " << e.description.toStdString();
        EXPECT_EQ(e.line, c.line) << c.name;
        EXPECT_EQ(e.column, c.column) << c.name;
        EXPECT_EQ(e.description, QString::fromUtf8(c.description)) << c.name;
        EXPECT_EQ(e.source, QStringLiteral("Script runtime error")) << c.name;
        EXPECT_EQ(e.lineText, code.split(u'\n').value(c.line - 1)) << c.name;
    }
}

// A missing entry procedure is reported with the same error 35 that a script gets for calling an
// unknown name. The engine stays usable afterwards: more code can be added and run without a
// reset.
TEST(ScriptEngine, RunOfAMissingProcedureFails)
{
    ScriptEngine engine;
    ASSERT_TRUE(engine.addCode(QStringLiteral("Sub Other()\nEnd Sub")));
    EXPECT_FALSE(engine.run(QStringLiteral("ScriptMain")));
    EXPECT_EQ(engine.error().number, 35);
    EXPECT_EQ(engine.error().description, QStringLiteral("Sub or Function not defined: 'ScriptMain'"));
    // Names in any case; arguments from the host, by value.
    ASSERT_TRUE(engine.addCode(QStringLiteral("Function Add(a, b)\na = a + b: Add = a\nEnd Function")));
    QVariant r;
    // The function is declared as Add and called as add. It assigns to its own parameter a, 2 +
    // 3.5 = 5.5, and returns that.
    ASSERT_TRUE(engine.run(QStringLiteral("add"), {2, 3.5}, &r));
    EXPECT_DOUBLE_EQ(r.toDouble(), 5.5);
}

// The first line of the script is a valid assignment and the fault is on the third. Volts must
// still be 0 afterwards, which shows that the whole text is parsed before its first statement
// runs.
TEST(ScriptEngine, SyntaxErrorFromAddCodeRunsNothing)
{
    ScriptEngine engine;
    TestHost host(&engine);
    engine.addObject(QStringLiteral("TM"), &host);
    EXPECT_FALSE(engine.addCode(QStringLiteral("TM.Volts = 5\nSub ScriptMain()\n  If Then\nEnd Sub")));
    EXPECT_EQ(engine.error().number, 1023);
    EXPECT_EQ(engine.error().source, QStringLiteral("Script compilation error"));
    EXPECT_EQ(engine.error().line, 3);
    EXPECT_EQ(host.volts(), 0);
    // ScriptMain was part of the rejected text, so it must not have been defined either.
    EXPECT_FALSE(engine.run(QStringLiteral("ScriptMain")));
}

// On Error Resume Next lets a script carry on after ordinary runtime errors. The time-out must not
// be caught that way, or the loop would go on for ever.
TEST(ScriptEngine, EndlessLoopEndsAtItsTimeOut)
{
    ScriptEngine engine;
    engine.setTimeoutMs(200);
    ASSERT_TRUE(engine.addCode(QStringLiteral("Sub ScriptMain()\n  On Error Resume Next\n  Do\n  Loop\nEnd Sub")));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(engine.run(QStringLiteral("ScriptMain")));
    const qint64 ms = t.elapsed();
    // The lower bound shows that the script got its full 200 ms. The upper one is wide so that a
    // slow or busy machine doesn't fail the test.
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(engine.error().description, QStringLiteral("Script ended: time-out of 200 ms reached."));
    EXPECT_EQ(engine.error().source, QStringLiteral("Script runtime error"));
    EXPECT_EQ(engine.error().line, 3);

    // After a reset the engine runs fresh code.
    engine.reset();
    ASSERT_TRUE(engine.addCode(QStringLiteral("Function F()\nF = 42\nEnd Function")));
    QVariant r;
    ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &r));
    EXPECT_EQ(r.toInt(), 42);
    EXPECT_FALSE(engine.run(QStringLiteral("ScriptMain")));  // gone with the reset
    EXPECT_EQ(engine.error().number, 35);
}

// A script can hang before any procedure is called, because addCode executes module code. The
// limit therefore has to be set before addCode, and reaching it makes addCode return false.
TEST(ScriptEngine, ModuleCodeRunsUnderTheTimeOut)
{
    ScriptEngine engine;
    engine.setTimeoutMs(100);
    EXPECT_FALSE(engine.addCode(QStringLiteral("x = 1\nWhile True\nx = x + 1\nWend")));
    EXPECT_EQ(engine.error().description, QStringLiteral("Script ended: time-out of 100 ms reached."));
}

// The limit covers only the script's own time. With a wait of 2000 ms and a limit of 500 ms, the
// run can't end before 2500 ms; if the wait counted, it would end soon after the call returned.
TEST(ScriptEngine, OperatorWaitDoesNotCountTowardsTheTimeOut)
{
    ScriptEngine engine;
    TestHost host(&engine);
    engine.addObject(QStringLiteral("Host"), &host);
    engine.setTimeoutMs(500);
    ASSERT_TRUE(engine.addCode(QStringLiteral("Sub ScriptMain()\n  Host.WaitForOperator 2000\n  Do: Loop\nEnd Sub")));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(engine.run(QStringLiteral("ScriptMain")));
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 2500);
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(engine.error().line, 3);

    // A host call that does not say it waits counts.
    ASSERT_TRUE(engine.addCode(QStringLiteral("Sub Busy()\n  Host.Busy 700\n  Do: Loop\nEnd Sub")));
    // Starts the clock again, so the wait of the first run isn't part of the second measurement.
    t.restart();
    EXPECT_FALSE(engine.run(QStringLiteral("Busy")));
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_LT(t.elapsed(), 2000 + 5000);
}

// The host tries to start a run from inside a call made by F. The refusal must reach the host
// without ending the outer run, which goes on to build its result.
TEST(ScriptEngine, RunDuringARunIsRefused)
{
    ScriptEngine engine;
    TestHost host(&engine);
    engine.addObject(QStringLiteral("Host"), &host);
    ASSERT_TRUE(engine.addCode(QStringLiteral("Dim n\nSub Other(): n = n + 1: End Sub\n"
                                              "Function F()\n  F = Host.RunAgain() & n\nEnd Function")));
    QVariant r;
    ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &r));
    // n is read after the host call and is still Empty, which adds nothing to the text. Had Other
    // run, n would be 1 and the text would end in "1".
    EXPECT_EQ(r.toString(), QStringLiteral("False"));
    EXPECT_TRUE(host.nestedRefused());
}
