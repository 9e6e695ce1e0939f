#include "TransferWindows.h"

#include "DialogService.h"
#include "ShellInterfaces.h"
#include "frmReceiveSettings.h"
#include "frmSendSettings.h"

#include <QPointer>

namespace {

// The main window's view of a transfer window: it owns the window until it
// has been shown (the run unloads it) or unloaded.
template <class Window>
class TransferWindowAdapter : public SettingsTransferWindow {
public:
    TransferWindowAdapter() : mWindow(new Window) {}
    ~TransferWindowAdapter() override { delete mWindow.data(); }
    void InitTable(const QString& fileTitle, const QString& fileName) override
    {
        mWindow->InitTable(fileTitle, fileName);
    }
    void showModal() override
    {
        if (mWindow)
            ShowModal(*mWindow);
    }
    void unload() override
    {
        if (mWindow)
            mWindow->close();
    }

private:
    QPointer<Window> mWindow;
};

} // namespace

void RegisterTransferWindows(WindowFactories& factories)
{
    factories.newSettingsReader = [] {
        return std::unique_ptr<SettingsTransferWindow>(new TransferWindowAdapter<frmReceiveSettings>);
    };
    factories.newSettingsWriter = [] {
        return std::unique_ptr<SettingsTransferWindow>(new TransferWindowAdapter<frmSendSettings>);
    };
    // A file just read opens read-only (kind 0) in a new session window.
    frmReceiveSettings::openFileHook() = [](const QString& title, const QString& path) {
        if (const auto& open = GetWindowFactories().openSessionWindow)
            open(title, path, 0);
    };
}
