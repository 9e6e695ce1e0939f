/*
 * Shows the text dump in the inherited box, replacing all of it as plain text on each call.
 */
#include "TextDumpPage.h"

#include <QTextEdit>

TextDumpPage::TextDumpPage(QWidget* parent)
    : TextPage(QStringLiteral("Dump"), QStringLiteral("Text Dump"), QStringLiteral("rtfDump"), parent)
{
    setObjectName(QStringLiteral("pageDump"));
    rtfDump = box;
}

void TextDumpPage::setDumpText(const QString& text)
{
    rtfDump->setPlainText(text);
}
