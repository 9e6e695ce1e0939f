#include "TextDumpPage.h"

#include <QTextEdit>
#include <QVBoxLayout>

TextDumpPage::TextDumpPage(QWidget* parent)
    : SessionPage(QStringLiteral("Dump"), QStringLiteral("Text Dump"), parent)
{
    setObjectName(QStringLiteral("pageDump"));
    rtfDump = new QTextEdit(this);
    rtfDump->setObjectName(QStringLiteral("rtfDump"));
    rtfDump->setReadOnly(true);
    rtfDump->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtfDump->setFocusPolicy(Qt::StrongFocus);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(rtfDump);
}

void TextDumpPage::setDumpText(const QString& text)
{
    rtfDump->setPlainText(text);
}

void TextDumpPage::databaseClosed()
{
    rtfDump->clear();
}
