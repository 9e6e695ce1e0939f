// libFuzzer target: any text read and run by the script engine, with the
// built-in functions, a host object and message boxes that answer at once,
// under a 20 ms time-out. Every outcome must be a result or an error with a
// number.

#include "DialogService.h"
#include "FuzzHost.h"
#include "ScriptEngine.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

class AnsweringDialogs : public DialogService {
public:
    int msgBox(const QString&, int, const QString&) override { return vbOK; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString& d) override { return d; }
    std::optional<FileDialogResult> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<FileDialogResult> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
    int runModal(QDialog&) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int qtArgc = 1;
    static char name[] = "fuzz_script_run";
    static char* qtArgv[] = {name, nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    static AnsweringDialogs dialogs;
    DialogService::install(&dialogs);
    (void)argc;
    (void)argv;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString src = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzHost host;
    ScriptEngine engine;
    engine.setTimeoutMs(20);
    engine.addObject(QStringLiteral("Host"), &host);
    bool ok = engine.addCode(src);
    if (ok) {
        ok = engine.run(QStringLiteral("ScriptMain"));
    }
    if (!ok && engine.error().number == 0)
        abort();
    engine.reset();
    return 0;
}
