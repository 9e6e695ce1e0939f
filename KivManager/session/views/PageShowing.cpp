/*
 * Runs a page's hooks when its tab is selected, and its delayed read when a hidden window appears.
 * For a known key, shown calls show and read, then refresh if a live session's cache lacks the
 * rows. A page that draws in a hidden window sets mWaiting instead, and windowShown does that read
 * once.
 */
#include "PageShowing.h"

#include "KivError.h"

#include <exception>

void PageShowing::shown(const QString& key, bool live, bool hidden)
{
    const auto found = mPages.find(key);
    const Page* page = found == mPages.end() ? nullptr : &found->second;
    mWaiting = page && page->drawsWhenShown && hidden;
    if (page) {
        if (page->files)
            mHooks.pageFiles(key);
        if (page->show)
            page->show();
        if (page->read && !mWaiting) {
            guarded([&] {
                page->read();
                // cached is meaningful only after read; if read throws, the refresh is skipped
                // too.
                if (page->cached && !page->cached() && live)
                    mHooks.refresh(hidden);
            });
        }
    }
    guarded([&] { mHooks.editMenu(key == QLatin1String("Programs")); });
}

void PageShowing::windowShown(const QString& key)
{
    if (!takeWaiting())
        return;
    const auto found = mPages.find(key);
    if (found == mPages.end() || !found->second.drawsWhenShown || !found->second.read)
        return;
    try {
        found->second.read();
    } catch (const KivError& e) {
        mHooks.logError(e.description(), e.number());
    }
}

void PageShowing::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const KivError& e) {
        mHooks.logError(e.description(), e.number());
    } catch (const std::exception& e) {
        mHooks.logError(QString::fromUtf8(e.what()), 0);
    }
}
