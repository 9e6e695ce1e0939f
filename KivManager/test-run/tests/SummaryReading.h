#pragma once

// A summary read back the way the rich-text boxes read it: its lines, and
// the colour, weight and tab stops at a piece of its text.

#include "RichText.h"
#include "RtfFormat.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

class ShownSummary {
public:
    explicit ShownSummary(const QString& rtf) { SetDocumentRtf(&mDoc, rtf); }

    QStringList lines() const
    {
        QStringList out;
        for (QTextBlock b = mDoc.begin(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
    QString line(int n) const { return lines().value(n); }
    // The colour of the first character of `piece`, searched from line
    // `from` on; invalid when the piece is not there.
    QColor colourAt(const QString& piece, int from = 0) const
    {
        const QTextCursor c = find(piece, from);
        return c.isNull() ? QColor() : c.charFormat().foreground().color();
    }
    bool boldAt(const QString& piece, int from = 0) const
    {
        const QTextCursor c = find(piece, from);
        return !c.isNull() && c.charFormat().fontWeight() >= QFont::Bold;
    }
    double pointSizeAt(const QString& piece, int from = 0) const
    {
        const QTextCursor c = find(piece, from);
        return c.isNull() ? 0 : c.charFormat().fontPointSize();
    }
    // The tab stops of line n, in twips.
    QList<int> tabStops(int n) const
    {
        QList<int> out;
        for (const QTextOption::Tab& t : mDoc.findBlockByNumber(n).blockFormat().tabPositions())
            out << Rtf::pixelsToTwips(t.position);
        return out;
    }

    // Line n laid out on one line as a rich-text box shows it: where each
    // of its tab-separated cells starts, and its tab stops, in pixels.
    QList<qreal> cellStarts(int n)
    {
        mDoc.setTextWidth(1e6);
        (void)mDoc.documentLayout()->documentSize();
        const QTextBlock b = mDoc.findBlockByNumber(n);
        const QTextLine l = b.layout()->lineAt(0);
        QList<qreal> out{l.cursorToX(0)};
        const QString text = b.text();
        for (int i = 0; i < text.size(); ++i)
            if (text[i] == u'\t')
                out << l.cursorToX(i + 1);
        return out;
    }
    QList<qreal> tabStopPixels(int n) const
    {
        QList<qreal> out;
        for (const QTextOption::Tab& t : mDoc.findBlockByNumber(n).blockFormat().tabPositions())
            out << t.position;
        return out;
    }

private:
    QTextCursor find(const QString& piece, int from) const
    {
        QTextCursor c = mDoc.find(piece, mDoc.findBlockByNumber(from).position(), QTextDocument::FindCaseSensitively);
        if (c.isNull())
            return c;
        QTextCursor at(const_cast<QTextDocument*>(&mDoc));
        at.setPosition(c.selectionStart() + 1);
        return at;
    }
    QTextDocument mDoc;
};
