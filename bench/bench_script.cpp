// The script engine's costs.
//
//   Parse against lex: reading a generated script of 10,000 lines into a
//   syntax tree, against splitting the same text into tokens alone. Floor:
//   the parse under 50 ms.
//   Loop against C++: a 1,000,000-pass For loop with arithmetic and an If,
//   against the same loop in C++ over doubles. Floor: 300 times.
//   Time-out check: the same loop with a time-out against none (the check
//   is then skipped). Floor: under 5 % (ratio under 1.05).
//   Host calls: 100,000 reads of a host property and 100,000 calls of a
//   three-argument method with one out-argument from a script, against
//   calling the same C++ members directly. Floor: under 1 us a call.

#include "PairedRatio.h"
#include "ScriptLexer.h"
#include "ScriptEngine.h"
#include "ScriptParser.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <benchmark/benchmark.h>

// The object the scripts know as Host. The script reaches Volts and Scale by name through Qt's
// meta-object, so it needs Q_OBJECT, and the .moc file included at the end of this source. The C++
// sides call the same members directly.
class BenchHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Volts READ volts WRITE setVolts)
public:
    double volts() const { return mVolts; }
    void setVolts(double v) { mVolts = v; }
    // Gives back two results, one through the out-argument and one as the return value. With the
    // 1.5 and 3 used here both are 4.5, so the script function Calls ends with 9.
    Q_INVOKABLE double Scale(double x, int factor, QVariant& out)
    {
        out = x * factor;
        return x + factor;
    }

private:
    double mVolts = 120.5;
};

namespace {

// The script text below has both counts written out as 1000000 and 100000. A change here must be
// made there too, or the two sides of a ratio do different amounts of work.
constexpr int kLoopPasses = 1000000;
constexpr int kHostCalls = 100000;

// The functions are loaded together and started by name, one for each figure. Empty1 has the same
// loop as Reads and Calls but no host access, so it shows how much of their time is the loop
// itself.
const char* kLoopScript =
    "Function Loop1()\n"
    "  Dim i, x\n"
    "  x = 0\n"
    "  For i = 1 To 1000000\n"
    "    x = x + i * 0.5\n"
    "    If x > 1000 Then x = x - 1000\n"
    "  Next\n"
    "  Loop1 = x\n"
    "End Function\n"
    "Function Reads()\n"
    "  Dim i, v\n"
    "  For i = 1 To 100000\n"
    "    v = Host.Volts\n"
    "  Next\n"
    "  Reads = v\n"
    "End Function\n"
    "Function Calls()\n"
    "  Dim i, v, o\n"
    "  For i = 1 To 100000\n"
    "    v = Host.Scale(1.5, 3, o)\n"
    "  Next\n"
    "  Calls = v + o\n"
    "End Function\n"
    "Function Empty1()\n"
    "  Dim i, v\n"
    "  For i = 1 To 100000\n"
    "    v = i\n"
    "  Next\n"
    "End Function\n";

// Does the same arithmetic as Loop1, step for step. One subtraction a pass does not hold x below
// 1000: from pass 2001 on more than 1000 is added each time, so the condition is then true in each
// pass and x keeps growing. Any change has to be made in both versions.
double loopInCpp()
{
    double x = 0;
    for (int i = 1; i <= kLoopPasses; ++i) {
        // Passing x through DoNotOptimize in each pass stops the compiler from working the loop
        // out in advance or merging passes.
        benchmark::DoNotOptimize(x = x + i * 0.5);
        if (x > 1000)
            x = x - 1000;
    }
    return x;
}

// A script engine with its host object and the code already loaded, so that run() costs the
// execution and not the parsing. The engine is given the address of host, so an Engine must stay
// where it was made; the figures keep it behind a shared pointer. host is declared first and is
// therefore destroyed after the engine.
struct Engine {
    BenchHost host;
    ScriptEngine engine;
    explicit Engine(int timeoutMs)
    {
        engine.setTimeoutMs(timeoutMs);
        engine.addObject(QStringLiteral("Host"), &host);
        // qFatal ends the program, so a script that does not load cannot show up as a very fast
        // one. run() treats a failed call the same way.
        if (!engine.addCode(QString::fromLatin1(kLoopScript)))
            qFatal("bench script: %s", qPrintable(engine.error().description));
    }
    void run(const char* name)
    {
        if (!engine.run(QString::fromLatin1(name)))
            qFatal("bench script: %s", qPrintable(engine.error().description));
    }
};

// A script of `lines` lines in the style of test scripts: procedures with
// loops, conditions, calls into host objects and string work.
QString generatedScript(int lines)
{
    QString s;
    // These three lines are what n starts from below. The script is only split and parsed, not
    // run, so names such as TM and UI need no object behind them.
    s += QStringLiteral("Option Explicit\nPublic Const kTimeOut = 10\nDim gTotal, gNames(20)\n");
    int n = 3;
    int proc = 0;
    // Whole procedures are added until the count is reached, so the result can be a little longer
    // than asked. For 10,000 lines it takes 500 procedures: 3 + 500 * 20 = 10,003 lines.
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
        // Must equal the number of line breaks added in one pass; a line added to the procedure
        // above needs a change here.
        n += 20;
        ++proc;
    }
    return s;
}

const QString& script()
{
    // Made at the first call and kept, so lexer and parser work on the very same text.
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
        // The parser gets the text and not the tokens of the lexer, so the figure is for the whole
        // way from text to tree.
        KivScript::Module m = KivScript::Parser::parse(script());
        benchmark::DoNotOptimize(m.body.data());
    }
    state.counters["lines"] = double(script().count(u'\n'));
}
BENCHMARK(BM_ScriptParse)->Unit(benchmark::kMillisecond);

// Filled in before main runs. The engines are made inside the lambdas, so nothing is loaded or run
// by this body itself.
const bool registered = [] {
    using namespace PairedRatio;
    add("Parse against lex (10,000 lines)", "Parser::parse", "Lexer::tokenize", 21,
        [] {
            return Side([] {
                // The module is declared outside the timed part, so taking the tree down again is
                // not counted. The token list on the other side is handled alike.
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
    add("Script loop against C++ (1,000,000 passes)", "script For loop", "C++ loop over doubles", 9,
        [] {
            // The engine is made once in the outer lambda and captured by the Side, so loading the
            // script stays out of the time and the samples reuse one engine. The limit of
            // 1,000,000 ms is about 17 minutes.
            auto e = std::make_shared<Engine>(1000000);
            return Side([e] { return timed([&] { e->run("Loop1"); }); });
        },
        [] {
            return Side([] {
                double x = 0;
                const Times t = timed([&] { x = loopInCpp(); });
                benchmark::DoNotOptimize(x);
                return t;
            });
        },
        "under 300 times");
    add("Time-out check (1,000,000 passes)", "with a time-out", "without", 15,
        [] {
            // Both sides run the same function on engines of their own that differ only in the
            // limit, here a positive one and below 0 for none. A ratio of 1.05 would mean that the
            // check adds 5 % to the loop.
            auto e = std::make_shared<Engine>(1000000);
            return Side([e] { return timed([&] { e->run("Loop1"); }); });
        },
        [] {
            auto e = std::make_shared<Engine>(0);
            return Side([e] { return timed([&] { e->run("Loop1"); }); });
        },
        "under 1.05");
    add("Host property read (100,000 reads)", "script Host.Volts", "C++ volts()", 15,
        [] {
            // The script time includes the For loop around the reads. 100 ms over 100,000 reads is
            // the 1 us a read of the floor.
            auto e = std::make_shared<Engine>(1000000);
            return Side([e] { return timed([&] { e->run("Reads"); }); });
        },
        [] {
            auto h = std::make_shared<BenchHost>();
            return Side([h] {
                return timed([&] {
                    for (int i = 0; i < kHostCalls; ++i) {
                        double v = h->volts();
                        // volts() is inline and returns the same value each time, so without this
                        // the compiler could drop the loop altogether.
                        benchmark::DoNotOptimize(v);
                    }
                });
            });
        },
        "script side under 100 ms (1 us a read)");
    add("Host call with an out-argument (100,000 calls)", "script Host.Scale(1.5, 3, o)", "C++ Scale()", 15,
        [] {
            auto e = std::make_shared<Engine>(1000000);
            return Side([e] { return timed([&] { e->run("Calls"); }); });
        },
        [] {
            auto h = std::make_shared<BenchHost>();
            return Side([h] {
                return timed([&] {
                    for (int i = 0; i < kHostCalls; ++i) {
                        // Made anew in each pass, so the C++ side also pays for constructing and
                        // destroying the QVariant.
                        QVariant out;
                        double v = h->Scale(1.5, 3, out);
                        benchmark::DoNotOptimize(v);
                        benchmark::DoNotOptimize(out);
                    }
                });
            });
        },
        "script side under 100 ms (1 us a call)");
    // Taking this script time from those of the two host figures leaves the cost of the host
    // access. If Reads took 30 ms and this loop 10 ms, the reads would cost 20 ms, or 0.2 us each.
    add("Script loop of 100,000 plain assignments (loop cost in the host figures)", "script loop", "C++ loop", 9,
        [] {
            auto e = std::make_shared<Engine>(1000000);
            return Side([e] { return timed([&] { e->run("Empty1"); }); });
        },
        [] {
            return Side([] {
                return timed([&] {
                    for (int i = 0; i < kHostCalls; ++i)
                        benchmark::DoNotOptimize(i);
                });
            });
        },
        "");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    // The core application is enough here, as nothing in this program opens a window or paints.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}

#include "bench_script.moc"

