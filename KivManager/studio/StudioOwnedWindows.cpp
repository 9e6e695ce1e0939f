#include "StudioOwnedWindows.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"

#include <QWidget>

namespace {
bool refuses(StudioOwnedWindow* w)
{
    if (!w)
        return false;
    bool cancel = false;
    w->Form_QueryUnload(&cancel, -1);
    return cancel;
}
} // namespace

bool StudioOwnedWindows::queryClose(const std::function<void()>& closeReferenceDatabase)
{
    if (refuses(testSequence.get()) || refuses(testPlan.get()) || refuses(browser.get()))
        return false;
    if (library) {
        if (refuses(library.get())) {
            if (QWidget* w = library->window())
                ActivateForm(w);
            return false;
        }
        storeLibraryPlacement(*library);
        library.reset();
        if (closeReferenceDatabase)
            closeReferenceDatabase();
    }
    testSequence.reset();
    testPlan.reset();
    browser.reset();
    return true;
}

void StudioOwnedWindows::unloadAll()
{
    testSequence.reset();
    testPlan.reset();
    browser.reset();
    library.reset();
}

void StudioOwnedWindows::storeLibraryPlacement(StudioWaveLibrary& library)
{
    const QString sec = SettingsSection();
    if (QWidget* w = library.window()) {
        QWidget* frame = WindowRegistry::frameOf(w);
        if (frame->isMinimized() || frame->isMaximized())
            frame->showNormal();
        const QRect g = frame->geometry();
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Top"), QString::number(Twips::fromPixels(g.y())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform  Left"), QString::number(Twips::fromPixels(g.x())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Width"), QString::number(Twips::fromPixels(g.width())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Height"), QString::number(Twips::fromPixels(g.height())));
    }
    SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Splitter"), ToInvariantDecimal(library.splitterTag()));
}
