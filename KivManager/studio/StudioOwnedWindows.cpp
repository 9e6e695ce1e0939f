/*
 * Closes the Studio's secondary windows and passes its status on to those that exist. Closing asks
 * each window first and destroys them only once none refuses, storing the library's placement
 * while it can still be read. Status calls first deliver a waiting progress percentage, so windows
 * receive events in the order they arose. The remaining functions place the library window and
 * save its position.
 */
#include "StudioOwnedWindows.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"

#include <QWidget>

#include <utility>

namespace {
// A window that does not exist cannot refuse, so callers need no null checks.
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
    // The questions stop at the first refusal, and nothing has been destroyed by then.
    if (refuses(testSequence.get()) || refuses(testPlan.get()) || refuses(browser.get()))
        return false;
    if (library) {
        if (refuses(library.get())) {
            if (QWidget* w = library->window())
                ActivateForm(w);
            return false;
        }
        // Must come before the reset, since the position and splitter are read from the live
        // library. The reference database closes only after the library that reads from it is
        // gone.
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
    // Unlike queryClose(), this asks nothing and stores nothing, and it also takes the adjust
    // panel. The waiting percentage is dropped, not delivered.
    mProgressWaiting.reset();
    testSequence.reset();
    testPlan.reset();
    browser.reset();
    library.reset();
    adjust.reset();
}

std::vector<StudioStatusRelay*> StudioOwnedWindows::statusRelays() const
{
    std::vector<StudioStatusRelay*> out;
    // The element type is spelled out because the windows have different classes and must convert
    // to their common base. The result holds bare pointers, so it is built afresh for each call
    // and not kept.
    for (StudioStatusRelay* r : std::initializer_list<StudioStatusRelay*>{browser.get(), library.get(), testPlan.get(),
                                                                           testSequence.get()})
        if (r)
            out.push_back(r);
    return out;
}

void StudioOwnedWindows::flushProgress()
{
    // The waiting value is taken out before it is passed on, so it is delivered once.
    if (const std::optional<int> percent = std::exchange(mProgressWaiting, std::nullopt))
        progress(*percent);
}

void StudioOwnedWindows::progress(int percent)
{
    // A direct percentage replaces a waiting one; delivered later, the older value would set the
    // bars back.
    mProgressWaiting.reset();
    for (StudioStatusRelay* r : statusRelays())
        r->progress(percent);
}

void StudioOwnedWindows::StatusMessage(const QString& status)
{
    // Without this, an old percentage could arrive after the new message and appear to belong to
    // it.
    flushProgress();
    for (StudioStatusRelay* r : statusRelays())
        r->StatusMessage(status);
}

void StudioOwnedWindows::EnableControls(bool enable)
{
    flushProgress();
    for (StudioStatusRelay* r : statusRelays())
        r->EnableControls(enable);
}

void StudioOwnedWindows::StatusEvent(StatusPanel* panel)
{
    flushProgress();
    for (StudioStatusRelay* r : statusRelays())
        r->StatusEvent(panel);
    // The user prompt belongs to the test sequence and is not among statusRelays(), so it is
    // served separately.
    if (StudioStatusRelay* prompt = testSequence ? testSequence->userPrompt() : nullptr)
        prompt->StatusEvent(panel);
}

void StudioOwnedWindows::spreadProgPanel(const QString& text, const QString& picture)
{
    flushProgress();
    StudioStatusRelay* prompt = testSequence ? testSequence->userPrompt() : nullptr;
    // The browser is left out here, and the prompt is included when there is one.
    for (StudioStatusRelay* r : std::initializer_list<StudioStatusRelay*>{library.get(), testPlan.get(),
                                                                           testSequence.get(), prompt})
        if (r)
            r->setProgPanel(text, picture);
}

void StudioOwnedWindows::buttonStatusAfterBrowser(int item, bool value)
{
    flushProgress();
    for (StudioStatusRelay* r : std::initializer_list<StudioStatusRelay*>{testPlan.get(), testSequence.get(),
                                                                           adjust.get()})
        if (r)
            r->ButtonStatus(item, value);
}

void ApplyLibraryPlacement(QWidget* window, const LibraryPlacement& p)
{
    if (!window)
        return;
    QWidget* frame = WindowRegistry::frameOf(window);
    // A missing left or top keeps the frame's present coordinate, while width and height are
    // always applied. The outer frame is moved, the same widget storeLibraryPlacement() measures.
    frame->setGeometry(p.left.value_or(frame->x()), p.top.value_or(frame->y()), p.width, p.height);
}

void StudioWaveLibrary::setCaption(const QString& caption)
{
    // This default asks for the window, which may create it; StudioLibrary overrides it to
    // remember the caption instead.
    if (QWidget* w = window())
        w->setWindowTitle(caption);
}

void StudioOwnedWindows::storeLibraryPlacement(StudioWaveLibrary& library)
{
    const QString sec = SettingsSection();
    std::optional<QRect> g;
    // A window never made keeps the placement it was given (top and left 0
    // where none was stored, as an unshown window's frame has).
    if (const std::optional<LibraryPlacement> p = library.placementNotShown()) {
        g = QRect(p->left.value_or(0), p->top.value_or(0), p->width, p->height);
    } else if (QWidget* w = library.madeWindow()) {
        // madeWindow() is used so that saving does not create a window. A minimized or maximized
        // frame is restored first, because its geometry would not be the normal size.
        QWidget* frame = WindowRegistry::frameOf(w);
        if (frame->isMinimized() || frame->isMaximized())
            frame->showNormal();
        g = frame->geometry();
    }
    // With neither a waiting placement nor a window, the stored position stays as it was and only
    // the splitter is written.
    if (g) {
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Top"), QString::number(Twips::fromPixels(g->y())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform  Left"), QString::number(Twips::fromPixels(g->x())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Width"), QString::number(Twips::fromPixels(g->width())));
        SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Height"), QString::number(Twips::fromPixels(g->height())));
    }
    // The tag is in the locale's form, so its decimal sign is converted before it is stored.
    SaveSetting(sec, QStringLiteral("Kiv Studio Waveform Splitter"), ToInvariantDecimal(library.splitterTag()));
}
