/*
 * Shows the info text held in the engine's database for the current identity; a refresh runs the
 * engine's reader and writer in one step, then the caller's loadDatabase in a second.
 */
#include "InfoPageView.h"

#include "ControllerEngine.h"
#include "InfoPage.h"
#include "InfoText.h"
#include "PageRefresh.h"
#include "SessionReads.h"

#include <QTextEdit>

InfoPageView::InfoPageView(ControllerEngine& engine, QWidget* pageArea)
    : mEngine(engine), mPage(new InfoPage(pageArea))
{
}

void InfoPageView::ReadInfo()
{
    // Clearing comes first, so a closed database or a failed read leaves this text empty instead
    // of showing the previous one.
    mPage->rtfInfo->clear();
    InfoText text;
    Database& db = mEngine.database();
    if (!db.isOpen() || !ReadInfoTable(db, mEngine.identity(), text))
        return;
    mPage->showInfo(text);
}

void InfoPageView::refreshFromController(const PageRefresh& refresh, const std::function<void()>& loadDatabase)
{
    refresh.step([&] {
        refresh.busyPanels(true);
        // Reader and writer are tested separately, as either may be null; its call is then
        // skipped.
        if (mEngine.reader())
            mEngine.reader()->SaveInfo();
        if (mEngine.writer())
            mEngine.writer()->GetKivInfoDB(true);
    });
    refresh.step([&] {
        refresh.busyPanels(false);
        refresh.enableSettings(true);
        loadDatabase();
    });
}
