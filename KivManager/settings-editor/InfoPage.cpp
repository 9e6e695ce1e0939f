#include "InfoPage.h"

#include "SettingsWidgets.h"

#include <QTextEdit>
#include <QVBoxLayout>

InfoPage::InfoPage(QWidget* parent) : SessionPage(QStringLiteral("Info"), QStringLiteral("Info"), parent)
{
    setObjectName(QStringLiteral("pageInfo"));
    rtfInfo = new QTextEdit(this);
    rtfInfo->setObjectName(QStringLiteral("rtfInfo"));
    rtfInfo->setReadOnly(true);
    // Read-only text still takes the focus, so the keyboard can scroll and
    // select it.
    rtfInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtfInfo->setFocusPolicy(Qt::StrongFocus);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(rtfInfo);
}

void InfoPage::showInfo(const InfoText& text)
{
    ShowInfoText(rtfInfo, text);
}

void InfoPage::databaseClosed()
{
    rtfInfo->clear();
}
