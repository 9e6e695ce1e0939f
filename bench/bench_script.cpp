// The script engine's costs.
//
//   Parse against lex: reading a generated script of 10,000 lines into a
//   syntax tree, against splitting the same text into tokens alone. Floor:
//   the parse under 50 ms.

#include "PairedRatio.h"
#include "ScriptLexer.h"
#include "ScriptParser.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A script of `lines` lines in the style of test scripts: procedures with
// loops, conditions, calls into host objects and string work.
QString generatedScript(int lines)
{
    QString s;
    s += QStringLiteral("Option Explicit\nPublic Const kTimeOut = 10\nDim gTotal, gNames(20)\n");
    int n = 3;
    int proc = 0;
    while (n < lines) {
        s += QStringLiteral("Function Step%1(ByVal a, b)\n").arg(proc);
        s += QStringLiteral("    Dim i, j, text\n");
        s += QStringLiteral("    For i = 1 To a Step 2\n");
        s += QStringLiteral("        If i Mod 3 = 0 And Not b Then\n");
        s += QStringLiteral("            gTotal = gTotal + i * 2.5 - (a \\ 4) ^ 2\n");
        s += QStringLiteral("        ElseIf i > 10 Then\n");
        s += QStringLiteral("            text = \"Step \" & CStr(i) & \" of \"\"%1\"\"\" ' note\n").arg(proc);
        s += QStringLiteral("        Else\n");
        s += QStringLiteral("            TM.RtfProgress.SelText = Left(text, 4) & UI.Button(1).Caption\n");
        s += QStringLiteral("        End If\n");
        s += QStringLiteral("    Next\n");
        s += QStringLiteral("    Select Case a\n");
        s += QStringLiteral("        Case 1, 2 To 4, Is > 100\n");
        s += QStringLiteral("            Call TM.KivWrite(\":VOLT1 \" & a, b, True)\n");
        s += QStringLiteral("        Case Else\n");
        s += QStringLiteral("            Do While j < 3: j = j + 1: Loop\n");
        s += QStringLiteral("    End Select\n");
        s += QStringLiteral("    If TM.RunErrCode <> TM.RunCodeRun Then Exit Function\n");
        s += QStringLiteral("    Step%1 = gTotal\n").arg(proc);
        s += QStringLiteral("End Function\n");
        n += 20;
        ++proc;
    }
    return s;
}

const QString& script()
{
    static const QString s = generatedScript(10000);
    return s;
}

void BM_ScriptLex(benchmark::State& state)
{
    size_t tokens = 0;
    for (auto _ : state) {
        auto t = KivScript::Lexer::tokenize(script());
        tokens = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_ScriptLex)->Unit(benchmark::kMillisecond);

void BM_ScriptParse(benchmark::State& state)
{
    for (auto _ : state) {
        KivScript::Module m = KivScript::Parser::parse(script());
        benchmark::DoNotOptimize(m.body.data());
    }
    state.counters["lines"] = double(script().count(u'\n'));
}
BENCHMARK(BM_ScriptParse)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    using namespace PairedRatio;
    add("Parse against lex (10,000 lines)", "Parser::parse", "Lexer::tokenize", 21,
        [] {
            return Side([] {
                KivScript::Module m;
                const Times t = timed([&] { m = KivScript::Parser::parse(script()); });
                benchmark::DoNotOptimize(m.body.data());
                return t;
            });
        },
        [] {
            return Side([] {
                std::vector<KivScript::Token> toks;
                const Times t = timed([&] { toks = KivScript::Lexer::tokenize(script()); });
                benchmark::DoNotOptimize(toks.data());
                return t;
            });
        },
        "parse under 50 ms");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
