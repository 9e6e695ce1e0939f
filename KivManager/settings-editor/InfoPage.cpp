/*
 * Sets up a text page whose rtfInfo aliases the inherited box, and fills it through ShowInfoText.
 */
#include "InfoPage.h"

#include "SettingsWidgets.h"

#include <QTextEdit>

InfoPage::InfoPage(QWidget* parent)
    : TextPage(QStringLiteral("Info"), QStringLiteral("Info"), QStringLiteral("rtfInfo"), parent)
{
    setObjectName(QStringLiteral("pageInfo"));
    rtfInfo = box;
}

void InfoPage::showInfo(const InfoText& text)
{
    ShowInfoText(rtfInfo, text);
}
