#include "InfoPageView.h"

#include "ControllerEngine.h"
#include "InfoPage.h"
#include "InfoText.h"

#include <QTextEdit>

InfoPageView::InfoPageView(ControllerEngine& engine, QWidget* pageArea)
    : mEngine(engine), mPage(new InfoPage(pageArea))
{
}

void InfoPageView::ReadInfo()
{
    mPage->rtfInfo->clear();
    InfoText text;
    Database& db = mEngine.database();
    if (!db.isOpen() || !ReadInfoTable(db, mEngine.identity(), text))
        return;
    mPage->showInfo(text);
}
