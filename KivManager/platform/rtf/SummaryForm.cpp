/*
 * Composes a small RTF document by text assembly. Calls append control words and escaped text to a
 * body string, while tab stops and colours are kept apart because they belong earlier in the
 * document. The result joins these with the blank document, which is cut into four parts once and
 * then shared by every form. Asking for the result changes nothing, so more text can be added
 * afterwards.
 */
#include "SummaryForm.h"

#include "Cp1252.h"
#include "RichText.h"

namespace {

// The blank document cut where a summary adds to it: up to the end of the
// font table (the colour table follows it), up to its paragraph's "\pard"
// (the tab stops follow it), and from its final paragraph mark on.
struct BlankParts {
    QString head;
    QString pard;
    QString rest;
    QString tail;
};

const BlankParts& blankParts()
{
    static const BlankParts parts = [] {
        const QString& blank = BlankRtf();
        BlankParts p;
        const qsizetype table = blank.indexOf(QLatin1String("{\\fonttbl"));
        qsizetype end = -1;
        if (table >= 0) {
            int depth = 0;
            for (qsizetype i = table; i < blank.size(); ++i) {
                // An escaped brace is text and must not count, so the character after a backslash
                // is skipped.
                if (blank[i] == u'\\') {
                    ++i;
                    continue;
                }
                if (blank[i] == u'{')
                    ++depth;
                else if (blank[i] == u'}' && --depth == 0) {
                    end = i + 1;
                    break;
                }
            }
        }
        const qsizetype pard = end < 0 ? -1 : blank.indexOf(QLatin1String("\\pard"), end);
        const qsizetype last = blank.lastIndexOf(QLatin1String("\\par"));
        // The search for "\par" also finds "\pard". With no paragraph mark after the "\pard", last
        // equals pard, and this test catches it; 5 is the length of "\pard".
        if (end < 0 || pard < 0 || last < pard + 5) {
            // Not the shape the resource has always had: the same document
            // written out.
            p.head = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}");
            p.pard = QStringLiteral("\r\n\\viewkind4\\uc1\\pard");
            p.rest = QStringLiteral("\\f0\\fs17 ");
            p.tail = QStringLiteral("\\par }\r\n");
            return p;
        }
        p.head = blank.left(end);
        p.pard = blank.mid(end, pard + 5 - end);
        p.rest = blank.mid(pard + 5, last - pard - 5);
        p.tail = blank.mid(last);
        return p;
    }();
    return parts;
}

void appendEscaped(QString& out, char16_t c)
{
    static const char hex[] = "0123456789abcdef";
    if (c == u'\\' || c == u'{' || c == u'}') {
        out += u'\\';
        out += QChar(c);
    } else if (c >= 32 && c < 127) {
        out += QChar(c);
    } else if (c < 32) {
        out += u' ';
    } else if (const int b = Cp1252::fromUnicode(c); b >= 0) {
        out += QLatin1String("\\'");
        out += QChar(hex[b >> 4]);
        out += QChar(hex[b & 15]);
    } else {
        out += QStringLiteral("\\u%1?").arg(int(qint16(c)));
    }
}

} // namespace

SummaryForm::SummaryForm()
{
    mBody.reserve(1024);
}

void SummaryForm::reset()
{
    mTabs.clear();
    mBody.clear();
    mColours.clear();
    mBold = false;
}

// Replaces the earlier stops. They hold for the whole document, text already appended included,
// since result() puts them in front of the body.
void SummaryForm::tabStops(const QList<int>& twips)
{
    mTabs.clear();
    for (int t : twips)
        mTabs += QStringLiteral("\\tx%1").arg(t);
}

void SummaryForm::bold(bool on)
{
    // mBold mirrors the last bold word in mBody, so repeated calls add nothing.
    if (on == mBold)
        return;
    mBold = on;
    mBody += on ? QLatin1String("\\b ") : QLatin1String("\\b0 ");
}

void SummaryForm::size(int points)
{
    // \fs counts half points: 10 points become \fs20.
    mBody += QStringLiteral("\\fs%1 ").arg(points * 2);
}

void SummaryForm::colour(const QColor& c)
{
    const QRgb rgb = c.rgb();
    qsizetype k = mColours.indexOf(rgb);
    if (k < 0) {
        mColours.append(rgb);
        k = mColours.size() - 1;
    }
    // Entry 0 of the colour table is the empty default, so the first colour used is \cf1. A colour
    // used again keeps its number.
    mBody += QStringLiteral("\\cf%1 ").arg(k + 1);
}

void SummaryForm::append(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            mBody += QLatin1String("\\tab ");
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one paragraph end. The look-ahead stops at the end of text, so a pair split
            // over two calls would end two paragraphs.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            mBody += QLatin1String("\\par\r\n");
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendEscaped(mBody, c);
            appendEscaped(mBody, text[++i].unicode());
        } else {
            appendEscaped(mBody, c);
        }
    }
}

QString SummaryForm::result() const
{
    const BlankParts& p = blankParts();
    QString out;
    // 40 characters a colour are enough: the longest entry, \red255\green255\blue255; has 25.
    out.reserve(p.head.size() + p.pard.size() + p.rest.size() + p.tail.size() + mTabs.size() + mBody.size()
                + 40 * mColours.size() + 16);
    out += p.head;
    if (!mColours.isEmpty()) {
        out += QLatin1String("{\\colortbl ;");
        for (QRgb c : mColours)
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
        out += u'}';
    }
    // The stops must follow "\pard", which would clear any set before it. "\par" keeps them for
    // the next paragraph.
    out += p.pard;
    out += mTabs;
    out += p.rest;
    out += mBody;
    out += p.tail;
    return out;
}
