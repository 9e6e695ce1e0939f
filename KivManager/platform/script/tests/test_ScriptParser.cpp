/*
 * Feeds script text to the parser and compares what comes back, a dumped tree or a ScriptError,
 * with a written expectation. Two tables drive the first two tests: scripts with their trees, and
 * faulty scripts with the number and place of the error. The other tests read sample scripts from
 * the source tree and feed in very long or deeply nested text. Scripts with an expected tree are
 * also printed and parsed again, so a change to printSource can fail here just as a change to the
 * parser can. The tests share the constant tables and helpers but no changing state, so they can
 * run in any order.
 */
#include "ScriptLexer.h"
#include "ScriptParser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace KivScript;

namespace {

// Lets a ScriptError pass through, so a caller that wants the failing script named in the report
// has to catch it.
QString dumpOf(const QString& src)
{
    return dumpTree(Parser::parse(src));
}

// A script that parses gives a default-constructed ScriptError. It is left to the caller's
// comparisons to notice that the expected fault did not come. Exceptions of other types are not
// caught here.
ScriptError errorOf(const QString& src)
{
    try {
        Parser::parse(src);
    } catch (const ScriptError& e) {
        return e;
    }
    return ScriptError();
}

// Parsing the canonical text of a tree gives the same tree.
void expectRoundTrip(const QString& src)
{
    // Stands outside the try on purpose: a fault in the given script goes to the caller, and only
    // a fault in the printed text is reported as a printing problem.
    Module first = Parser::parse(src);
    const QString printed = printSource(first);
    // Declared before the try so that it is still in scope for the comparison at the end.
    Module second;
    try {
        second = Parser::parse(printed);
    } catch (const ScriptError& e) {
        // FAIL returns from this function only. The comparison below is skipped, while the
        // caller's loop goes on with its next script.
        FAIL() << "printed text does not parse: " << e.description.toStdString() << " at " << e.line << ":"
               << e.column << "\n" << printed.toStdString();
    }
    // Compares dumps, not source text, because spacing and letter case may differ without changing
    // the tree. The dump keeps a paren node for each pair of parentheses in an expression, so a
    // printer that dropped or added one would be noticed.
    EXPECT_EQ(dumpTree(second), dumpTree(first)) << printed.toStdString();
}

// One row of the tree table. The dump must match to the last character, line ends included.
struct TreeCase {
    const char* script;
    // The expected dump: one line per statement, two more spaces for each nested block, and a
    // newline after the last line too. An omitted argument shows as "_". A null pointer marks a
    // row that the tree test skips.
    const char* tree;
};

// Each script and the tree it reads into, one construct at a time.
const TreeCase kTrees[] = {
    // lexical: case, comments, continuation, separators, strings, numbers
    {"x = 1 ' note", "Assign x 1\n"},
    {"REM whole line\nx = 1", "Assign x 1\n"},
    {"x = 1: rem after a colon", "Assign x 1\n"},
    {"x = 1 + _\n  2", "Assign x (+ 1 2)\n"},
    {"x = 1: y = 2", "Assign x 1\nAssign y 2\n"},
    {"x = \"say \"\"hi\"\"\"", "Assign x \"say \"\"hi\"\"\"\n"},
    {"x = 1.5 + .25 + 2E3 + &HFF + &h7fffffff", "Assign x (+ (+ (+ (+ 1.5 .25) 2E3) &HFF) &h7fffffff)\n"},
    {"X = tRuE Or fAlSe", "Assign X (Or True False)\n"},
    {"x = Empty: y = Null", "Assign x Empty\nAssign y Null\n"},
    // precedence
    {"x = a + b * c", "Assign x (+ a (* b c))\n"},
    {"x = -2 ^ 2", "Assign x (neg (^ 2 2))\n"},
    {"x = 2 ^ -1", "Assign x (^ 2 (neg 1))\n"},
    {"x = 2 ^ 3 ^ 2", "Assign x (^ (^ 2 3) 2)\n"},
    {"x = -a * b", "Assign x (* (neg a) b)\n"},
    {"x = a * b \\ c", "Assign x (\\ (* a b) c)\n"},
    {"x = a \\ b Mod c", "Assign x (Mod (\\ a b) c)\n"},
    {"x = a Mod b + c", "Assign x (+ (Mod a b) c)\n"},
    {"x = a + b & c", "Assign x (& (+ a b) c)\n"},
    {"x = a & b = c", "Assign x (= (& a b) c)\n"},
    {"x = a < b = c", "Assign x (= (< a b) c)\n"},
    {"x = Not a = b", "Assign x (Not (= a b))\n"},
    {"x = Not a And b", "Assign x (And (Not a) b)\n"},
    {"x = a And b Or c", "Assign x (Or (And a b) c)\n"},
    {"x = a Or b Xor c", "Assign x (Xor (Or a b) c)\n"},
    {"x = a Xor b Eqv c", "Assign x (Eqv (Xor a b) c)\n"},
    {"x = a Eqv b Imp c", "Assign x (Imp (Eqv a b) c)\n"},
    {"x = a Is Nothing", "Assign x (Is a Nothing)\n"},
    {"x = a <> b And c <= d Or e >= f", "Assign x (Or (And (<> a b) (<= c d)) (>= e f))\n"},
    {"x = (a + b) * c", "Assign x (* (paren (+ a b)) c)\n"},
    // member chains
    {"TM.RtfProgress.SelText = \"Hi\"", "Assign (. (. TM RtfProgress) SelText) \"Hi\"\n"},
    {"UI.Button(1).Caption = \"Go\"", "Assign (. (call (. UI Button) 1) Caption) \"Go\"\n"},
    {"x = f(1, , 3)", "Assign x (call f 1 _ 3)\n"},
    {"x = f()", "Assign x (call f)\n"},
    {"x = a(1)(2)", "Assign x (call (call a 1) 2)\n"},
    // calls and parentheses
    {"Foo", "Call Foo\n"},
    {"Foo()", "Call Foo\n"},
    {"Foo 1, 2", "Call Foo 1 2\n"},
    {"Foo(x)", "Call Foo (paren x)\n"},
    {"Foo (x), y", "Call Foo (paren x) y\n"},
    {"Foo (x) + 1, y", "Call Foo (+ (paren x) 1) y\n"},
    {"Foo ((x))", "Call Foo (paren (paren x))\n"},
    {"Call Foo(x, y)", "CallStmt Foo x y\n"},
    {"Call Foo((x))", "CallStmt Foo (paren x)\n"},
    {"Call Foo", "CallStmt Foo\n"},
    {"TM.Report.Append \"a\", 2", "Call (. (. TM Report) Append) \"a\" 2\n"},
    {"obj.Item(1).Run", "Call (. (call (. obj Item) 1) Run)\n"},
    {"Foo a,", "Call Foo a _\n"},
    {"Foo()()", "Call (call Foo)\n"},
    {"Call Foo()()", "CallStmt (call Foo)\n"},
    {"Foo(1)(2)", "Call (call Foo 1) (paren 2)\n"},
    // declarations
    {"Option Explicit\nDim a, b(3), c(), d(1, 2)", "OptionExplicit\nDim a b(3) c() d(1 2)\n"},
    {"Public p: Private q(2)", "Public p\nPrivate q(2)\n"},
    {"ReDim a(n + 1)", "ReDim a((+ n 1))\n"},
    {"ReDim Preserve a(2, m)", "ReDim Preserve a(2 m)\n"},
    {"Const a = 1, b = \"s\", c = -2.5", "Const Dim a=1 b=\"s\" c=(neg 2.5)\n"},
    {"Public Const k = True", "Const Public k=True\n"},
    {"Private Const k = (3)", "Const Private k=(paren 3)\n"},
    {"Erase a", "Erase a\n"},
    {"Set x = y.z", "Set x (. y z)\n"},
    {"Set x = Nothing", "Set x Nothing\n"},
    {"Let x = 1", "Assign x 1\n"},
    // procedures
    {"Sub S(ByVal a, ByRef b, c)\nExit Sub\nEnd Sub", "Sub Dim S ByVal a ByRef b ByRef c\n  Exit Sub\nEndSub\n"},
    {"Public Function F()\nF = 1: Exit Function\nEnd Function", "Function Public F\n  Assign F 1\n  Exit Function\nEndFunction\n"},
    {"private sub s(a())\nend sub", "Sub Private s ByRef a\nEndSub\n"},
    {"Sub S: x = 1: End Sub", "Sub Dim S\n  Assign x 1\nEndSub\n"},
    // If
    {"If a Then b = 1", "If1 a\n  Assign b 1\nEndIf\n"},
    {"If a Then b = 1 Else b = 2: c = 3", "If1 a\n  Assign b 1\nElse\n  Assign b 2\n  Assign c 3\nEndIf\n"},
    {"If a Then b: c Else d", "If1 a\n  Call b\n  Call c\nElse\n  Call d\nEndIf\n"},
    {"If a Then If b Then c Else d", "If1 a\n  If1 b\n    Call c\n  Else\n    Call d\n  EndIf\nEndIf\n"},
    {"If a Then\nb\nElseIf c Then\nd\nElse\ne\nEnd If", "If a\n  Call b\nElseIf c\n  Call d\nElse\n  Call e\nEndIf\n"},
    {"If a Then\nEnd If", "If a\nEndIf\n"},
    {"If (TM.RunErrCode <> TM.RunCodeRun) Then Exit Sub", nullptr},  // needs a Sub: error below
    // Select Case
    {"Select Case x\nCase 1, 2 To 3, Is > 4\ny\nCase Else\nz\nEnd Select",
     "Select x\n  Case 1 (To 2 3) (Is > 4)\n    Call y\n  Case Else\n    Call z\nEndSelect\n"},
    {"Select Case x\n\nCase \"a\": y = 1\nEnd Select", "Select x\n  Case \"a\"\n    Assign y 1\nEndSelect\n"},
    // loops
    {"For i = 1 To 10 Step -2\nExit For\nNext", "For i 1 10 (neg 2)\n  Exit For\nNext\n"},
    {"For i = a To b\nNext i", "For i a b\nNext\n"},
    {"For Each v In arr\nNext", "ForEach v arr\nNext\n"},
    {"Do\nExit Do\nLoop", "Do\n  Exit Do\nLoop\n"},
    {"Do While a\nLoop", "DoWhile a\nLoop\n"},
    {"Do Until a\nLoop", "DoUntil a\nLoop\n"},
    {"Do\nLoop While a", "Do\nLoopWhile a\n"},
    {"Do\nLoop Until a", "Do\nLoopUntil a\n"},
    {"While a\nb\nWend", "While a\n  Call b\nWend\n"},
    {"With UI\n.Caption = .Title & \"!\"\n.Show .Left, 1\nEnd With",
     "With UI\n  Assign (. <with> Caption) (& (. <with> Title) \"!\")\n  Call (. <with> Show) (. <with> Left) 1\nEndWith\n"},
    {"On Error Resume Next\nOn Error GoTo 0", "OnErrorResumeNext\nOnErrorGoto0\n"},
    // names that are words only in their place
    {"Error = 1: x = obj.End + obj.Step", "Assign Error 1\nAssign x (+ (. obj End) (. obj Step))\n"},
};

// One row of the error table. A script holds one fault to look for, since the parser throws at the
// first one it meets.
struct ErrorCase {
    const char* script;
    // One of the Err constants. It also selects the expected description when the row gives none
    // of its own.
    long number;
    int line;
    // Counted from 1 in characters. When something is missing at the end, the column is the one
    // just past the text: "x = " has four characters, so the missing expression is reported at
    // column 5.
    int column;
    const char* description;  // nullptr: the number's own text
};

// Each faulty script and the error it gives: number, line and column.
const ErrorCase kErrors[] = {
    {"x = ", Err::ExpectedExpression, 1, 5, nullptr},
    {"x = 1 2", Err::ExpectedEndOfStatement, 1, 7, nullptr},
    {"x = (1", Err::ExpectedRParen, 1, 7, nullptr},
    {"x = \"open", Err::UnterminatedString, 1, 5, nullptr},
    {"x = 1 $ 2", Err::InvalidCharacter, 1, 7, nullptr},
    {"x = &HZ", Err::InvalidNumber, 1, 5, nullptr},
    {"x = 1E+", Err::InvalidNumber, 1, 5, nullptr},
    {"5", Err::ExpectedStatement, 1, 1, nullptr},
    {"Foo(1, 2)", Err::ParenthesesOnSubCall, 1, 4, nullptr},
    {"obj.Do(1, 2)", Err::ParenthesesOnSubCall, 1, 7, nullptr},
    {"Dim a(n)", Err::ExpectedInteger, 1, 7, nullptr},
    {"Dim 1", Err::ExpectedIdentifier, 1, 5, nullptr},
    {"Const a = b", Err::ExpectedLiteral, 1, 11, nullptr},
    {"Const a", Err::ExpectedEquals, 1, 8, nullptr},
    {"If a\nEnd If", Err::ExpectedThen, 1, 5, nullptr},
    {"If a Then\nb", Err::ExpectedEnd, 2, 2, nullptr},
    {"If a Then\nEnd Sub", Err::ExpectedIf, 2, 5, nullptr},
    {"For i = 1\nNext", Err::ExpectedTo, 1, 10, nullptr},
    {"For i = 1 To 2\n", Err::ExpectedNext, 2, 1, nullptr},
    {"For 1 = 1 To 2\nNext", Err::InvalidForVariable, 1, 5, nullptr},
    {"For Each x arr\nNext", Err::ExpectedIn, 1, 12, nullptr},
    {"Do\nx = 1", Err::ExpectedLoop, 2, 6, nullptr},
    {"Do While a\nLoop Until b", Err::ExpectedEndOfStatement, 2, 6, nullptr},
    {"Loop", Err::LoopWithoutDo, 1, 1, nullptr},
    {"Next", Err::UnexpectedNext, 1, 1, nullptr},
    {"While a\n", Err::ExpectedWend, 2, 1, nullptr},
    {"Select Case x\ny = 1\nEnd Select", Err::ExpectedCase, 2, 1, nullptr},
    {"Select Case x\nCase 1\nEnd", Err::ExpectedSelect, 3, 4, nullptr},
    {"With a\nEnd If", Err::ExpectedWith, 2, 5, nullptr},
    {"Sub S\nEnd Function", Err::ExpectedSub, 2, 5, nullptr},
    {"Function F\nEnd Sub", Err::ExpectedFunction, 2, 5, nullptr},
    {"Sub S\n", Err::ExpectedEnd, 2, 1, nullptr},
    {"Sub S\nSub T\nEnd Sub\nEnd Sub", Err::ExpectedStatement, 2, 1, nullptr},
    {"If a Then\nSub T\nEnd Sub\nEnd If", Err::ExpectedStatement, 2, 1, nullptr},
    {"Sub S(a, A)\nEnd Sub", Err::NameRedefined, 1, 10, nullptr},
    {"Sub S\nPublic x\nEnd Sub", Err::ExpectedStatement, 2, 1, nullptr},
    {"Exit Sub", Err::InvalidExit, 1, 1, nullptr},
    {"Function F\nExit Sub\nEnd Function", Err::InvalidExit, 2, 1, nullptr},
    {"Exit For", Err::InvalidExit, 1, 1, nullptr},
    {"While a\nExit Do\nWend", Err::InvalidExit, 2, 1, nullptr},
    {"If (TM.RunErrCode <> TM.RunCodeRun) Then Exit Sub", Err::InvalidExit, 1, 42, nullptr},
    {"Exit Loop", Err::Syntax, 1, 6, nullptr},
    {"On Error Resume", Err::Syntax, 1, 16, nullptr},
    {"Set = 1", Err::ExpectedIdentifier, 1, 5, nullptr},
    {"Set x", Err::ExpectedEquals, 1, 6, nullptr},
    {"x = 1\nOption Explicit", Err::MustBeFirstStatement, 2, 1, nullptr},
    {"If a Then For i = 1 To 2", Err::ExpectedStatement, 1, 11, nullptr},
    {"x = y _ z", Err::InvalidCharacter, 1, 7, nullptr},
    // refused constructs, named in the description
    {"Class C\nEnd Class", Err::Syntax, 1, 1, "Syntax error: 'Class' is not supported"},
    {"Property Get P\nEnd Property", Err::Syntax, 1, 1, "Syntax error: 'Property' is not supported"},
    {"Public Property Let P(v)\nEnd Property", Err::Syntax, 1, 8, "Syntax error: 'Property' is not supported"},
    {"Execute \"x = 1\"", Err::Syntax, 1, 1, "Syntax error: 'Execute' is not supported"},
    {"executeglobal s", Err::Syntax, 1, 1, "Syntax error: 'executeglobal' is not supported"},
    {"x = Eval(\"1 + 1\")", Err::Syntax, 1, 5, "Syntax error: 'Eval' is not supported"},
    {"GoTo Done", Err::Syntax, 1, 1, "Syntax error: 'GoTo' is not supported"},
    {"On Error GoTo Handler", Err::Syntax, 1, 10, "Syntax error: 'GoTo' is not supported"},
    {"Set x = New C", Err::Syntax, 1, 9, "Syntax error: 'New' is not supported"},
};

} // namespace

// Runs each row twice over, first against the written tree and then through the printer and back.
TEST(ScriptParser, ConstructsReadIntoTheirTrees)
{
    for (const auto& c : kTrees) {
        // A null tree cannot be turned into a std::string. The row that has one stands in kErrors
        // as well, where its Exit Sub outside a Sub is expected to fail.
        if (!c.tree)
            continue;
        const QString src = QString::fromUtf8(c.script);
        // The try is inside the loop, so a script that unexpectedly fails to parse is reported by
        // name and the rows after it still run.
        try {
            // The rows fix the fine points of call syntax. "Foo(x)" as a statement gives "Call Foo
            // (paren x)", because the parentheses belong to the argument, while "Call Foo(x, y)"
            // gives "CallStmt Foo x y", because there they enclose the argument list.
            EXPECT_EQ(dumpOf(src).toStdString(), std::string(c.tree)) << c.script;
            // Runs even when the tree above did not match, since EXPECT_EQ does not stop the test.
            // One row can therefore report two failures.
            expectRoundTrip(src);
        } catch (const ScriptError& e) {
            ADD_FAILURE() << c.script << ": " << e.number << " " << e.description.toStdString() << " at " << e.line
                          << ":" << e.column;
        }
    }
}

// Checks number, position, source and description separately, so a failing row shows which part of
// the error has changed.
TEST(ScriptParser, FaultsGiveNumberLineAndColumn)
{
    for (const auto& c : kErrors) {
        const ScriptError e = errorOf(QString::fromUtf8(c.script));
        // The message adds the description that was really given, which tells more than two
        // differing numbers.
        EXPECT_EQ(e.number, c.number) << c.script << " -> " << e.description.toStdString();
        EXPECT_EQ(e.line, c.line) << c.script;
        EXPECT_EQ(e.column, c.column) << c.script;
        // Every parse fault carries the same source text, whatever its number.
        EXPECT_EQ(e.source, QStringLiteral("Script compilation error")) << c.script;
        // Most rows expect the standard text of their number. The refused constructs share
        // Err::Syntax and differ only in the word they quote, which keeps the spelling of the
        // script: "executeglobal s" must name 'executeglobal' in small letters.
        const QString want = c.description ? QString::fromUtf8(c.description) : errorText(c.number);
        EXPECT_EQ(e.description, want) << c.script;
    }
}

// Checks that the error brings along the text of the faulty line and that lines are counted
// correctly across blank lines, comments and continuations.
TEST(ScriptParser, ErrorCarriesTheOffendingLine)
{
    // The fault on line 7, column 5: the line's own text comes with it.
    const QString src = QStringLiteral("' header\r\n\r\nSub ScriptMain()\r\n\tDim a\r\n\ta = 1\r\n\r\n\tIf = 2\r\nEnd Sub\r\n");
    ScriptError e = errorOf(src);
    EXPECT_EQ(e.number, Err::ExpectedExpression);
    EXPECT_EQ(e.line, 7);
    // The tab counts as one character: tab 1, "I" 2, "f" 3, blank 4, and the "=" that stands where
    // an expression should be is 5.
    EXPECT_EQ(e.column, 5);
    // The line comes with its leading tab, so the column can be applied to it directly, and
    // without its line end.
    EXPECT_EQ(e.lineText, QStringLiteral("\tIf = 2"));
    EXPECT_EQ(e.description, QStringLiteral("Expected expression"));

    // A continued statement reports the line where the fault stands.
    e = errorOf(QStringLiteral("x = 1 + _\n    2 +"));
    // The line number is that of the physical line, not of the line where the statement began.
    EXPECT_EQ(e.line, 2);
    // "    2 +" has seven characters, and the missing operand is reported just after them.
    EXPECT_EQ(e.column, 8);
    EXPECT_EQ(e.lineText, QStringLiteral("    2 +"));
}

// Reads every .vbs file in the data directory, so a script added there is covered without a change
// here. It shows only that parser and printer agree with each other; whether a tree is the right
// one is checked by the tests with written trees.
TEST(ScriptParser, ScriptFilesReadAndRoundTrip)
{
    const QDir dir(TestEnv::sourcePath(QStringLiteral("KivManager/platform/script/tests/data")));
    // entryList gives bare file names, so each one is joined to the directory again before it is
    // opened.
    const QStringList files = dir.entryList({QStringLiteral("*.vbs")}, QDir::Files);
    // Without this check a wrong path or an empty directory would let the test pass with nothing
    // read.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        // ASSERT leaves the whole test, so after a file that cannot be opened the remaining ones
        // are not read. A parse fault, in contrast, only marks its own file as failed.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString src = QString::fromUtf8(f.readAll());
        try {
            expectRoundTrip(src);
        } catch (const ScriptError& e) {
            // The message holds the position and the text of the line, enough to find the fault
            // without running the parser by hand.
            ADD_FAILURE() << name.toStdString() << ": " << e.number << " " << e.description.toStdString() << " at "
                          << e.line << ":" << e.column << " " << e.lineText.toStdString();
        }
    }
}

// Pins the full tree of one real script. There is no try here: a ScriptError leaves the test body
// and GoogleTest reports it as a failure. Whoever edits starter.vbs has to bring the text below
// into line.
TEST(ScriptParser, StarterScriptTree)
{
    QFile f(TestEnv::sourcePath(QStringLiteral("KivManager/platform/script/tests/data/starter.vbs")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two details are easy to lose. The one-line If must dump as "If1", and the parentheses around
    // its condition must stay as a paren node.
    EXPECT_EQ(dumpOf(QString::fromUtf8(f.readAll())).toStdString(),
              "Const Public kScriptTime=0\n"
              "Const Public kTimeOut=10\n"
              "Sub Dim ScriptMain\n"
              "  Assign (. (. TM RtfProgress) SelText) \"Hello World!\"\n"
              "  If1 (paren (<> (. TM RunErrCode) (. TM RunCodeRun)))\n"
              "    Exit Sub\n"
              "  EndIf\n"
              "  Assign (. TM RunErrCode) (. TM RunCodeDone)\n"
              "  Assign (. TM RunErrDate) Now\n"
              "EndSub\n");
}

// Checks that huge input ends in a ScriptError. A recursive parser without a limit on depth would
// use up the stack on such text and take the whole test program down.
TEST(ScriptParser, HostileInputGivesErrorsNotCrashes)
{
    // Holds a QString where the tables hold plain text, because these scripts are put together at
    // run time.
    struct Deep {
        QString script;
        long number;
    };
    // Far more levels than the parser accepts, so the exact limit can change without touching the
    // cases.
    const int n = 20000;
    // The chains of "+", "(1)" and ".b" hold no nested text, yet their trees lean to the left and
    // grow one level per link, so they need a limit as well. The repeated block If also lacks its
    // End If; expecting Syntax there shows that the depth limit strikes before the end of the text
    // is reached. The last case is about length: "x = 1\n" has six characters, and kMaxSourceChars
    // / 6 + 1 copies are always more than kMaxSourceChars, whatever remainder the division drops.
    const Deep cases[] = {
        {QStringLiteral("x = ") + QString(n, u'(') + u'1' + QString(n, u')'), Err::Syntax},
        {QStringLiteral("x = ") + QString(n, u'-') + u'1', Err::Syntax},
        {QStringLiteral("x = ") + QStringLiteral("Not ").repeated(n) + u'1', Err::Syntax},
        {QStringLiteral("x = 1") + QStringLiteral(" + 1").repeated(n), Err::Syntax},
        {QStringLiteral("x = f") + QStringLiteral("(1)").repeated(n), Err::Syntax},
        {QStringLiteral("x = a") + QStringLiteral(".b").repeated(n), Err::Syntax},
        {QStringLiteral("If a Then\n").repeated(n), Err::Syntax},
        {QStringLiteral("If a Then ").repeated(n) + u'x', Err::Syntax},
        {QStringLiteral("x = 1\n").repeated(kMaxSourceChars / 6 + 1), Err::CompileOutOfMemory},
    };
    for (const auto& c : cases) {
        const ScriptError e = errorOf(c.script);
        // Only the start of the script goes into the message, as the whole text would swamp the
        // report.
        EXPECT_EQ(e.number, c.number) << c.script.left(40).toStdString();
    }
    // Within the limits, deep code still reads.
    EXPECT_NO_THROW(Parser::parse(QStringLiteral("x = ") + QString(50, u'(') + u'1' + QString(50, u')')));
    // Forty nested blocks, like the fifty parentheses above, have to stay within the limits. Only
    // the absence of an exception is checked, not the tree.
    EXPECT_NO_THROW(Parser::parse(QStringLiteral("If a Then\n").repeated(40) + QStringLiteral("End If\n").repeated(40)));
}
