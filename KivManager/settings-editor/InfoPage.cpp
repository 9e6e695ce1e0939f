#include "InfoPage.h"

#include <QTextEdit>

InfoPage::InfoPage(QWidget* parent)
    : TextPage(QStringLiteral("Info"), QStringLiteral("Info"), QStringLiteral("rtfInfo"), parent)
{
    setObjectName(QStringLiteral("pageInfo"));
    rtfInfo = box;
}

void InfoPage::setInfoText(const QString& text)
{
    rtfInfo->setPlainText(text);
}
