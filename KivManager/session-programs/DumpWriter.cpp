/*
 * Builds the dump strictly at the end of the document. No cursor is kept between calls: each call
 * finds the end afresh, so paragraph settings apply to the last paragraph and text continues in
 * it. The order therefore matters, with indent and tab stops set before the text they are meant
 * for.
 */
#include "DumpWriter.h"

#include "NumberText.h"
#include "RtfFormat.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {
QTextCursor endCursor(QTextDocument& doc)
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    return c;
}
} // namespace

void DumpWriter::clear()
{
    mDoc.clear();
    setTabStops(0);
}

void DumpWriter::setIndent(int twips)
{
    QTextCursor c = endCursor(mDoc);
    QTextBlockFormat f = c.blockFormat();
    f.setLeftMargin(Rtf::twipsToPixels(twips));
    c.setBlockFormat(f);
}

void DumpWriter::setTabStops(int indentTwips)
{
    QTextCursor c = endCursor(mDoc);
    QTextBlockFormat f = c.blockFormat();
    QList<QTextOption::Tab> tabs;
    for (int k = 1; k <= 4; ++k)
        tabs << QTextOption::Tab(Rtf::twipsToPixels(indentTwips + 2100 * k), QTextOption::LeftTab);
    f.setTabPositions(tabs);
    c.setBlockFormat(f);
}

void DumpWriter::append(const QString& text, bool bold)
{
    QTextCursor c = endCursor(mDoc);
    QTextCharFormat cf;
    cf.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // A new paragraph starts plain: bold goes off again after the text.
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    // "A\r\nB" gives two paragraphs. "A\r\n" splits into "A" and an empty piece, which opens a new
    // paragraph for the next call to fill.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        // Passing on the current block format is what carries indent and tab stops to the next
        // paragraph.
        if (i > 0)
            c.insertBlock(c.blockFormat(), plain);
        if (!lines[i].isEmpty())
            c.insertText(lines[i], cf);
    }
}

void DumpWriter::appendFragment(const QTextDocumentFragment& fragment)
{
    QTextCursor c = endCursor(mDoc);
    c.insertFragment(fragment);
}

QString DumpWaveformLine(const QList<float>& samples)
{
    QStringList parts;
    parts.reserve(samples.size());
    for (float v : samples)
        parts << KivText::generalText(v, 7);
    return parts.join(QLatin1Char(','));
}
