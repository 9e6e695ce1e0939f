#include "AppInfo.h"
#include "DemoFiles.h"
#include "AppWindows.h"
#include "DialogService.h"
#include "FocusMarker.h"
#include "SimController.h"
#include "ShellInterfaces.h"
#include "Startup.h"
#include "frmMDI.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &b, 1);
}

// SIGTERM, SIGINT and SIGHUP close the main window as if the user closed it,
// so the placement is stored and the lock released.
void closeOnTerminateSignals(frmMDI& w)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &w);
    QObject::connect(notifier, &QSocketNotifier::activated, &w, [&w] {
        char b;
        [[maybe_unused]] const auto n = ::read(gSignalPipe[0], &b, 1);
        if (!w.close())
            return;  // a window kept the program open
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The keys held at start-up, read once.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();

    SingleInstanceLock instance(AppInfo::programFolder());
    if (!instance.acquire()) {
        const QString message = AlreadyRunningMessage(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                                      AppInfo::programFolder());
        const QString platform = QGuiApplication::platformName();
        if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
            // Nobody could answer a message box here.
            std::fprintf(stderr, "%s\n", qPrintable(message));
        } else {
            MsgBox(message, vbOKOnly | vbInformation, AppInfo::title());
        }
        return 0;
    }

    // The demo controllers, from the sources built into the program when
    // neither their files nor their backups are in the Simulate folder.
    DemoFiles::restoreMissing(AppInfo::programFolder());
    // Lists and text panes show when they have the keyboard focus.
    FocusMarker::install();
    // A simulated controller's ":SYST:BEEP" sounds the window system's beep.
    SimController::setProgramBeep([] { QApplication::beep(); });

    // Every window the main window opens through factories.
    AppWindows::registerAll();

    frmMDI w;
    w.setEndProgramOnUnload(true);
    closeOnTerminateSignals(w);
    w.MDIForm_Load(StartupKeys{mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier)});
    w.show();
    return app.exec();
}
