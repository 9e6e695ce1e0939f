/*
 * Works out where a session window and its meter open, and stores both in the settings section.
 * restore hands the stored corner to set, moveFrame applies it again and pulls the window into
 * view, and save writes what frameTopTwips and frameLeftTwips report. The meter is stored as an
 * offset from the window's corner, so it follows when the window opens elsewhere. Stored positions
 * are in twips and become pixels when a widget is moved.
 */
#include "WindowPlacement.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Setup and waveforms share the area below the tabs, so the taller one counts: 500 and 620 pixels
// give 620, plus the strip above and 240 twips.
QSize WindowPlacement::defaultSize(const Extent& e)
{
    const int width = std::max({e.tabsWidth, e.panelsWidth, e.keysWidth, e.setup.width() + Twips::toPixels(120)});
    const int paneTop = std::max(Twips::toPixels(360), e.tabStripHeight + 2);
    const int height = paneTop + std::max(e.setup.height(), e.waveformsHeight) + Twips::toPixels(240);
    return {std::max(Twips::toPixels(6660), width), std::max(Twips::toPixels(5560), height)};
}

// A visible window, or one inside a separate frame, reports where it is now. A hidden window that
// is its own frame reports the corner given to set, or its plain position before set has run.
int WindowPlacement::frameTopTwips() const
{
    QWidget* frame = WindowRegistry::frameOf(mWindow);
    if (frame != mWindow || mWindow->isVisible())
        return Twips::fromPixels(frame->y());
    return mPlaced ? mTopTwips : Twips::fromPixels(mWindow->y());
}

int WindowPlacement::frameLeftTwips() const
{
    QWidget* frame = WindowRegistry::frameOf(mWindow);
    if (frame != mWindow || mWindow->isVisible())
        return Twips::fromPixels(frame->x());
    return mPlaced ? mLeftTwips : Twips::fromPixels(mWindow->x());
}

void WindowPlacement::set(int topTwips, int leftTwips)
{
    mTopTwips = topTwips;
    mLeftTwips = leftTwips;
    mPlaced = true;
    WindowRegistry::frameOf(mWindow)->move(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
}

// Unless both values are stored, nothing moves. Each corner is compared with the position as
// already shifted: a stored 1000, 1000 with others at 1000, 1000 and 1300, 1300 ends at 1600,
// 1600.
void WindowPlacement::restore(const std::vector<std::pair<int, int>>& others)
{
    const QString sec = SettingsSection();
    const std::optional<int> top = Twips::fromSetting(GetSetting(sec, QStringLiteral("Control Top")));
    const std::optional<int> left = Twips::fromSetting(GetSetting(sec, QStringLiteral("Control Left")));
    if (!top || !left)
        return;
    int t = *top;
    int l = *left;
    for (const auto& [otherTop, otherLeft] : others) {
        if (otherTop == t && otherLeft == l) {
            t += 300;
            l += 300;
        }
    }
    set(t, l);
}

void WindowPlacement::moveFrame()
{
    if (!mPlaced)
        return;
    QWidget* frame = WindowRegistry::frameOf(mWindow);
    frame->move(Twips::toPixels(mLeftTwips), Twips::toPixels(mTopTwips));
    // A placement stored on a larger screen or main window comes back
    // into view.
    WindowRegistry::keepInside(mWindow);
}

void WindowPlacement::placeMeter(QWidget* m) const
{
    if (!m)
        return;
    const QString sec = SettingsSection();
    const QString dTop = GetSetting(sec, QStringLiteral("Meter Delta Top"));
    if (dTop.isEmpty()) {
        // No stored placement: the meter opens to the right of this window.
        QWidget* frame = WindowRegistry::frameOf(mWindow);
        m->move(frame->x() + frame->width(), frame->y());
        return;
    }
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    auto twips = [](const QString& s) { return s.trimmed().toDouble(); };
    int top = int(std::lround(Twips::held(frameTopTwips() + twips(dTop))));
    int left = int(std::lround(Twips::held(frameLeftTwips() + twips(GetSetting(sec, QStringLiteral("Meter Delta Left"))))));
    const int screenH = Twips::fromPixels(screen.height()), screenW = Twips::fromPixels(screen.width());
    // Each axis is judged alone: a window top of 3000 with an offset of -3500 gives -500, so the
    // meter keeps its current y while its left may still come from the settings.
    if (top > screenH - 100 || top < 0)
        top = Twips::fromPixels(m->y());
    if (left > screenW - 100 || left < 0)
        left = Twips::fromPixels(m->x());
    m->move(Twips::toPixels(left), Twips::toPixels(top));
    // A missing size reads as 0 and leaves the meter's size alone.
    const double w = twips(GetSetting(sec, QStringLiteral("Meter Width")));
    const double h = twips(GetSetting(sec, QStringLiteral("Meter Height")));
    if (w > 0 && h > 0)
        m->resize(Twips::toPixels(w), Twips::toPixels(h));
}

void WindowPlacement::save(QWidget* inner) const
{
    const QString sec = SettingsSection();
    QWidget* frame = WindowRegistry::frameOf(mWindow);
    // This comes before the corner is read, or the position of a minimized or maximized frame
    // would be stored.
    if (frame->isMinimized() || frame->isMaximized())
        frame->showNormal();
    SaveSetting(sec, QStringLiteral("Control Top"), QString::number(frameTopTwips()));
    SaveSetting(sec, QStringLiteral("Control Left"), QString::number(frameLeftTwips()));
    if (!inner)
        return;
    QWidget* m = WindowRegistry::frameOf(inner);
    SaveSetting(sec, QStringLiteral("Meter Delta Top"), QString::number(Twips::fromPixels(m->y()) - frameTopTwips()));
    SaveSetting(sec, QStringLiteral("Meter Delta Left"),
                QString::number(Twips::fromPixels(m->x()) - frameLeftTwips()));
    // The meter's own size, as placeMeter gives it back (its frame adds the
    // title bar and borders again).
    SaveSetting(sec, QStringLiteral("Meter Width"), QString::number(Twips::fromPixels(inner->width())));
    SaveSetting(sec, QStringLiteral("Meter Height"), QString::number(Twips::fromPixels(inner->height())));
}
