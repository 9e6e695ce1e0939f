// The operator prompt's input form: an Input prompt of 10,000 items shown
// and drawn once, against filling a bare QTableWidget with the same texts
// and drawing it once (goal: within 2x). Besides, the time from ShowPrompt
// to the drawn window for a form of 50 items (goal: within one 60 Hz frame,
// 16.7 ms).

#include "PairedRatio.h"
#include "frmUserPrompt.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

int itemCount()
{
    return PairedRatio::shortMode() ? 500 : 10000;
}

struct Item {
    QString label, value, field;
};

std::vector<Item> items(int n)
{
    std::vector<Item> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("Serial number %1").arg(i), QStringLiteral("SN-%1").arg(i * 7),
                       QStringLiteral("Field%1").arg(i)});
    return out;
}

QString definition(const std::vector<Item>& list)
{
    QString text = QStringLiteral("Enter the values");
    for (const Item& i : list)
        text += QStringLiteral("\r\n%1,0,%2,%3").arg(i.label, i.value, i.field);
    return text;
}

// One prompt window for the whole run, made in main once the application exists.
frmUserPrompt* gPrompt = nullptr;

frmUserPrompt& thePrompt()
{
    return *gPrompt;
}

PairedRatio::Times showPrompt(const QString& text)
{
    frmUserPrompt& prompt = thePrompt();
    const PairedRatio::Times t = PairedRatio::timed([&] {
        prompt.ShowPrompt(QStringLiteral("Input"), frmUserPrompt::Input, text, -1, -1);
        QImage shot = prompt.grab().toImage();
        benchmark::DoNotOptimize(shot.bits());
    });
    prompt.ClosePrompt();
    // Closing stores the window's size; the settings file is written when
    // the event loop next runs, which in the program is long before the
    // next prompt. Here it runs now, outside the figure, so that the next
    // ShowPrompt (which lets pending events run) does not time the disk.
    QCoreApplication::processEvents();
    return t;
}

const bool registered = [] {
    using namespace PairedRatio;
    auto list = std::make_shared<std::vector<Item>>(items(itemCount()));
    auto text = std::make_shared<QString>(definition(*list));
    add("Input prompt of 10,000 items against a bare QTableWidget", "ShowPrompt + draw",
        "QTableWidget fill + draw", 9,
        [text] { return Side([text] { return showPrompt(*text); }); },
        [list] {
            return Side([list] {
                QTableWidget table;
                table.resize(480, 300);
                table.horizontalHeader()->hide();
                table.verticalHeader()->hide();
                return timed([&] {
                    table.setColumnCount(3);
                    table.setRowCount(int(list->size()));
                    int r = 0;
                    for (const Item& i : *list) {
                        table.setItem(r, 0, new QTableWidgetItem(i.label));
                        table.setItem(r, 1, new QTableWidgetItem(i.value));
                        table.setItem(r, 2, new QTableWidgetItem(i.field));
                        ++r;
                    }
                    table.setColumnHidden(2, true);
                    table.show();
                    QImage shot = table.grab().toImage();
                    benchmark::DoNotOptimize(shot.bits());
                });
            });
        },
        "within 2x");

    auto small = std::make_shared<QString>(definition(items(50)));
    benchmark::RegisterBenchmark("Prompt/50 items from ShowPrompt to drawn", [small](benchmark::State& state) {
        std::vector<double> t;
        for (auto _ : state)
            t.push_back(showPrompt(*small).wall);
        std::sort(t.begin(), t.end());
        char buf[200];
        std::snprintf(buf, sizeof buf, "50-item Input prompt from ShowPrompt to drawn: median %.2f ms (range %.2f..%.2f, "
                      "%d runs; goal within one 60 Hz frame, 16.7 ms)",
                      PairedRatio::quantile(t, 0.5) * 1e3, t.front() * 1e3, t.back() * 1e3, int(t.size()));
        PairedRatio::note(buf);
        state.counters["median_ms"] = PairedRatio::quantile(t, 0.5) * 1e3;
    })->Iterations(PairedRatio::shortMode() ? 1 : 30);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frmUserPrompt prompt;
    gPrompt = &prompt;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
