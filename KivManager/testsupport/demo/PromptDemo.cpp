// kiv_prompt_demo: the operator prompt in the main window, shown as a test
// step would show it, to look at and use it under a real display before the
// test runs show it themselves.
//
//   kiv_prompt_demo prompt|input|transient|script
//
// prompt: a User Prompt message; input: a User Input form with a text, a
// check and a list item; transient: a transient of 20 s with a minimum of
// 5 s, its clock driven from the real time; script: a script that adds a
// button and a text box and shows what it reads from Events in the status
// bar. Each answer is printed ("result 4") and the prompt comes back.

#include "FocusMarker.h"
#include "GridKeys.h"
#include "ScriptEngine.h"
#include "frmMDI.h"
#include "frmUserPrompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

const char* const kScript = R"(
Sub Build
  UI.ShowPrompt "Script Step", 1, "Press the button, then type a word", -1, -1
  If UI.Button.Count = 1 Then
    UI.AddControl UI.Button
    UI.AddControl UI.Text
  End If
  UI.Button(1).Caption = "Again"
  UI.Button(1).Left = UI.UserLeft
  UI.Button(1).Top = UI.UserTop
  UI.Button(1).Visible = True
  UI.Text(1).Left = UI.UserLeft + UI.Button(1).Width + 120
  UI.Text(1).Top = UI.UserTop
  UI.Text(1).Text = ""
  UI.Text(1).Visible = True
End Sub
Function Poll
  Poll = UI.Events
End Function
)";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FocusMarker::install();
    GridKeys::installEverywhere();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("prompt");

    frmMDI main;
    main.resize(1100, 680);
    main.show();
    frmUserPrompt prompt;
    prompt.placeHidden();

    ScriptEngine engine;
    engine.addObject(QStringLiteral("UI"), &prompt);
    engine.addCode(QString::fromLatin1(kScript));
    QString seen;

    QElapsedTimer started;
    QTimer tick;
    tick.setInterval(100);
    const auto open = [&] {
        if (mode == QLatin1String("input")) {
            prompt.ShowPrompt(QStringLiteral("User Input"), frmUserPrompt::Input,
                              QStringLiteral("Enter the unit's details\r\nSerial Number,0,12345,Serial\r\n"
                                             "Repaired,1,Off,Repair\r\nModel,2,XYZ\tABC\tXYZ\tQRS,Model"));
        } else if (mode == QLatin1String("transient")) {
            prompt.ShowPrompt(QStringLiteral("Transient"), frmUserPrompt::Transient,
                              QStringLiteral("Watch the output during the dropout."), 5, 20);
            started.start();
            tick.start();
        } else if (mode == QLatin1String("script")) {
            engine.run(QStringLiteral("Build"));
            seen.clear();
            tick.start();
        } else {
            prompt.ShowPrompt(QStringLiteral("User Prompt"), frmUserPrompt::Prompt,
                              QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Connect the "
                                             "{\\b load bank} to the output terminals, then press "
                                             "{\\b Pass}.\\par If the load is not available press {\\b Stop}.\\par}"));
        }
    };
    QObject::connect(&tick, &QTimer::timeout, &prompt, [&] {
        if (mode == QLatin1String("transient")) {
            prompt.UpdateProgress(started.elapsed() / 1000.0);
            return;
        }
        QVariant events;
        if (engine.run(QStringLiteral("Poll"), {}, &events) && !events.toString().isEmpty()) {
            // The latest records first.
            const QStringList records = events.toString().split(QStringLiteral("\r\n"));
            for (const QString& r : records)
                seen.prepend(r + QStringLiteral(" | "));
            prompt.StatusMessage(QStringLiteral("Events: ") + seen.left(200));
        }
    });
    QObject::connect(&prompt, &frmUserPrompt::TransientResult, &prompt, [&](int code, const QString& text) {
        tick.stop();
        std::printf("result %d %s\n", code, qPrintable(text));
        if (mode == QLatin1String("input"))
            std::printf("data %s\n", qPrintable(QString(prompt.data()).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
        std::fflush(stdout);
        QTimer::singleShot(1500, &prompt, open);
    });
    QTimer::singleShot(0, &prompt, open);
    const int rc = QApplication::exec();
    prompt.setUnloading();
    return rc;
}
