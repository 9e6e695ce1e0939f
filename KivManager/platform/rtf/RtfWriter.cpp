/*
 * Turns a document into RTF in two steps: a Writer builds the body by walking frames, blocks and
 * table cells in document order, then puts the header with the font and colour tables in front of
 * it. Each paragraph starts from a known character state, and its runs write just what differs
 * from the state in force. Links and text form fields are groups opened around runs and closed
 * before the paragraph ends; closing one brings back the state saved at its opening, as the end of
 * a group does for a reader. Output gathers in the Writer's members, so each document needs a new
 * one.
 */
#include "RtfWriter.h"

#include "Cp1252.h"
#include "RtfFormat.h"
#include "RtfPicture.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

namespace {

// Document text; with symbols false (names and field instructions) the
// text symbols (\tab, \line, \~, ...) are written as characters. A
// stretch of printable ASCII goes in at once.
void escapeInto(QByteArray& o, QStringView text, bool symbols)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QChar* chars = text.data();
    qsizetype plainFrom = 0;
    // Copies the pending stretch from plainFrom up to, not including, to. Its characters lie in
    // 0x20..0x7E, so the cast to char loses nothing. Two special characters in a row leave an
    // empty stretch, which adds nothing.
    auto flush = [&](qsizetype to) {
        if (to <= plainFrom)
            return;
        const qsizetype at = o.size();
        o.resize(at + (to - plainFrom));
        char* d = o.data() + at;
        for (qsizetype i = plainFrom; i < to; ++i)
            *d++ = char(chars[i].unicode());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = chars[i].unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\' && u != u'{' && u != u'}')
            continue;
        flush(i);
        // The special character stays out of the next stretch: "a{b" gives "a", then the escape,
        // then "b" from the flush after the loop.
        plainFrom = i + 1;
        switch (u) {
        case u'\\': o += "\\\\"; continue;
        case u'{': o += "\\{"; continue;
        case u'}': o += "\\}"; continue;
        // An object placeholder and a paragraph separator give no text: writeBlock writes pictures
        // from the image format and ends paragraphs itself.
        case QChar::ObjectReplacementCharacter:
        case QChar::ParagraphSeparator:
            continue;
        default: break;
        }
        if (symbols) {
            switch (u) {
            case u'\t': o += "\\tab "; continue;
            case u'\n':
            case 0x2028: o += "\\line "; continue;
            case 0x00A0: o += "\\~"; continue;
            case 0x00AD: o += "\\-"; continue;
            case 0x2011: o += "\\_"; continue;
            default: break;
            }
        }
        // Control characters without a symbol above are dropped; with symbols false that includes
        // tab and newline.
        if (u < 0x20 || u == 0x7F)
            continue;
        if (const int b = Cp1252::fromUnicode(u); b >= 0) {
            const char code[4] = {'\\', '\'', hex[(b >> 4) & 15], hex[b & 15]};
            o.append(code, 4);
        } else {
            o += "\\u";
            o += QByteArray::number(int(qint16(u)));
            o += '?';
        }
    }
    flush(text.size());
}

// The character format in force at a point of the output. The defaults must equal what \plain sets
// in a reader, because writeBlock writes \plain and then assumes a default CharState. Sizes are in
// half points, so 24 is 12 points; cf and cb index the colour table, with 0 for the automatic
// colour; vert is 1 for superscript and 2 for subscript.
struct CharState {
    int f = 0;
    int fs = 24;
    bool b = false, i = false, ul = false, strike = false;
    int cf = 0, cb = 0;
    int vert = 0;
};

// What a run of text belongs to beyond its format: a hyperlink or a form
// field, written as an RTF field around the run.
struct FieldKey {
    int kind = 0; // 0 none, 1 hyperlink, 2 form text
    QString href, name, defText;
    int maxLen = 0;
    // Neighbouring fragments with equal keys share one field, so a link with a bold word in the
    // middle stays a single link.
    bool operator==(const FieldKey&) const = default;
};

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : mDoc(doc)
    {
        // The default family is registered before anything else and so gets index 0, the font that
        // \deff0 in the header names. pointSizeF() is not positive for a font sized in pixels; 12
        // points stand in then.
        QFont def = doc.defaultFont();
        mDefaultFamily = def.family();
        mDefaultSize = def.pointSizeF() > 0 ? def.pointSizeF() : 12.0;
        mDefaultBold = def.bold();
        mDefaultItalic = def.italic();
        fontIndex(mDefaultFamily);
        mPage = Rtf::pageSetup(doc);
    }

    QByteArray run()
    {
        // The body has to come first: writing it fills mFonts and mColours, which the header below
        // lists.
        mBody.reserve(64 * 1024);
        writeFrame(mDoc.rootFrame());

        QByteArray out;
        out.reserve(mBody.size() + 1024);
        out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
        for (int i = 0; i < mFonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            // A semicolon ends a font entry, so it is taken out of the name.
            appendName(out, mFonts[i], QLatin1StringView(";"));
            out += ";}";
        }
        // The lone semicolon is the empty entry 0, the automatic colour; the document's own
        // colours count from 1.
        out += "}\r\n{\\colortbl ;";
        for (const QColor& c : mColours)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
                   + QByteArray::number(c.blue()) + ';';
        out += "}\r\n{\\*\\generator Kiv Manager;}\r\n";
        out += "\\paperw" + QByteArray::number(mPage.paperWidth) + "\\paperh" + QByteArray::number(mPage.paperHeight)
               + "\\margl" + QByteArray::number(mPage.marginLeft) + "\\margr" + QByteArray::number(mPage.marginRight)
               + "\\margt" + QByteArray::number(mPage.marginTop) + "\\margb" + QByteArray::number(mPage.marginBottom)
               + "\r\n\\viewkind4\\uc1\r\n";
        out += mBody;
        out += "}\r\n";
        return out;
    }

private:
    int fontIndex(const QString& family)
    {
        auto it = mFontIndex.constFind(family);
        if (it != mFontIndex.constEnd())
            return *it;
        int i = int(mFonts.size());
        mFonts.append(family);
        mFontIndex.insert(family, i);
        return i;
    }

    // Index of the brush's colour in the colour table, adding it on first use. No brush gives 0,
    // the automatic colour. The key leaves out alpha, which RTF colours lack, so two colours that
    // differ just in opacity share an entry.
    int colourIndex(const QBrush& brush)
    {
        if (brush.style() == Qt::NoBrush)
            return 0;
        QColor c = brush.color();
        QRgb key = c.rgb() & 0xFFFFFF;
        auto it = mColourIndex.constFind(key);
        if (it != mColourIndex.constEnd())
            return *it;
        mColours.append(c);
        int i = int(mColours.size()); // index 0 is "auto"
        mColourIndex.insert(key, i);
        return i;
    }

    // Translates a Qt format into RTF terms, taking family, size, weight and slant from the
    // document's default font where the format doesn't set them. It also registers the font and
    // colours, so calling it can add table entries even if no text follows.
    CharState stateOf(const QTextCharFormat& fmt)
    {
        CharState s;
        QStringList families = fmt.fontFamilies().toStringList();
        s.f = fontIndex(families.isEmpty() || families.first().isEmpty() ? mDefaultFamily : families.first());
        double pt = fmt.hasProperty(QTextFormat::FontPointSize) ? fmt.fontPointSize() : mDefaultSize;
        // Half points, rounded: 10.5 points give 21. The clamp keeps the size between 1 and 1638
        // points.
        s.fs = std::clamp(int(std::lround(pt * 2)), 2, 3276);
        s.b = fmt.hasProperty(QTextFormat::FontWeight) ? fmt.fontWeight() >= QFont::DemiBold : mDefaultBold;
        s.i = fmt.hasProperty(QTextFormat::FontItalic) ? fmt.fontItalic() : mDefaultItalic;
        s.ul = fmt.fontUnderline();
        s.strike = fmt.fontStrikeOut();
        if (fmt.hasProperty(QTextFormat::ForegroundBrush))
            s.cf = colourIndex(fmt.foreground());
        if (fmt.hasProperty(QTextFormat::BackgroundBrush))
            s.cb = colourIndex(fmt.background());
        if (fmt.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            s.vert = 1;
        else if (fmt.verticalAlignment() == QTextCharFormat::AlignSubScript)
            s.vert = 2;
        return s;
    }

    // Writes the control words that lead from mState to s, then makes s the state in force. Output
    // that bypasses it and changes the format would leave mState wrong, and later differences
    // would be missed.
    void switchTo(const CharState& s)
    {
        QByteArray& o = mBody;
        qsizetype before = o.size();
        if (s.f != mState.f)
            o += "\\f" + QByteArray::number(s.f);
        if (s.fs != mState.fs)
            o += "\\fs" + QByteArray::number(s.fs);
        if (s.b != mState.b)
            o += s.b ? "\\b" : "\\b0";
        if (s.i != mState.i)
            o += s.i ? "\\i" : "\\i0";
        if (s.ul != mState.ul)
            o += s.ul ? "\\ul" : "\\ulnone";
        if (s.strike != mState.strike)
            o += s.strike ? "\\strike" : "\\strike0";
        if (s.cf != mState.cf)
            o += "\\cf" + QByteArray::number(s.cf);
        if (s.cb != mState.cb)
            o += "\\highlight" + QByteArray::number(s.cb);
        if (s.vert != mState.vert)
            o += s.vert == 1 ? "\\super" : s.vert == 2 ? "\\sub" : "\\nosupersub";
        // The space ends the last control word, and a reader swallows it. Without it "\b" before
        // "old" would read as the word \bold. If nothing changed there is no word to end, except
        // after \plain, where writeBlock sets mForceSpace.
        if (o.size() != before || mForceSpace)
            o += ' ';
        mForceSpace = false;
        mState = s;
    }

    static void appendEscaped(QByteArray& o, QStringView text, bool symbols = true)
    {
        escapeInto(o, text, symbols);
    }

    // Text inside a font table entry, a field instruction or a form field
    // name: escaped, without control characters and without the given
    // characters, which would end it.
    static QString cleanName(QStringView text, QLatin1StringView drop)
    {
        QString clean;
        for (QChar c : text)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !drop.contains(c))
                clean.append(c);
        return clean;
    }

    static void appendName(QByteArray& o, QStringView text, QLatin1StringView drop)
    {
        appendEscaped(o, cleanName(text, drop), false);
    }

    static int twips(double px) { return Rtf::pixelsToTwips(px); }

    // Starts with \pard, which resets the paragraph, so zero margins and left alignment need no
    // word. A negative text indent is kept and gives a hanging first line. The text ends in one
    // delimiting space, which writeBlock relies on.
    void writeParagraphProps(const QTextBlockFormat& f, bool inTable)
    {
        QByteArray& o = mBody;
        o += "\\pard";
        if (inTable)
            o += "\\intbl";
        Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            o += "\\qc";
        else if (a & Qt::AlignJustify)
            o += "\\qj";
        else if (a & Qt::AlignRight)
            o += "\\qr";
        if (int v = twips(f.leftMargin()))
            o += "\\li" + QByteArray::number(v);
        if (int v = twips(f.rightMargin()))
            o += "\\ri" + QByteArray::number(v);
        if (int v = twips(f.textIndent()))
            o += "\\fi" + QByteArray::number(v);
        if (int v = twips(f.topMargin()))
            o += "\\sb" + QByteArray::number(v);
        if (int v = twips(f.bottomMargin()))
            o += "\\sa" + QByteArray::number(v);
        for (const QTextOption::Tab& t : f.tabPositions()) {
            // The kind of a tab stop applies to the next \tx, so it has to come before the
            // position; a plain left tab has no word.
            if (t.type == QTextOption::RightTab)
                o += "\\tqr";
            else if (t.type == QTextOption::CenterTab)
                o += "\\tqc";
            else if (t.type == QTextOption::DelimiterTab)
                o += "\\tqdec";
            o += "\\tx" + QByteArray::number(std::max(0, twips(t.position)));
        }
        if (f.boolProperty(Rtf::KeepWithNext))
            o += "\\keepn";
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            o += "\\pagebb";
        if (f.hasProperty(QTextFormat::BackgroundBrush)) {
            if (int c = colourIndex(f.background()))
                o += "\\cbpat" + QByteArray::number(c);
        }
        o += ' ';
    }

    // The field a fragment belongs to, if any. A text form field wins over a link on the same run,
    // and a link whose address is empty after cleaning counts as plain text.
    static FieldKey fieldOf(const QTextCharFormat& fmt)
    {
        FieldKey k;
        if (fmt.hasProperty(Rtf::FormFieldType) && fmt.intProperty(Rtf::FormFieldType) == Rtf::FormFieldText) {
            k.kind = 2;
            // as written: two runs that write the same field are one field
            k.name = cleanName(fmt.stringProperty(Rtf::FormFieldName), QLatin1StringView());
            k.defText = cleanName(fmt.stringProperty(Rtf::FormFieldDefault), QLatin1StringView());
            k.maxLen = fmt.intProperty(Rtf::FormFieldMaxLength);
        } else if (fmt.isAnchor()) {
            // The address is written between quotes, so a quote inside would end it early.
            k.href = cleanName(fmt.anchorHref(), QLatin1StringView("\""));
            if (!k.href.isEmpty())
                k.kind = 1;
        }
        return k;
    }

    // Writes the field's instruction and leaves three groups open, with the output standing inside
    // the result group; closeField writes the matching three braces. The caller switches to the
    // run's format first, so the saved state is the one that really holds outside the field.
    void openField(const FieldKey& k)
    {
        mSaved = mState;
        QByteArray& o = mBody;
        o += "{\\field{\\*\\fldinst {";
        if (k.kind == 1) {
            QString href = k.href;
            QString anchor;
            // Splits at the first '#': "page.html#top" becomes HYPERLINK "page.html" \l "top", and
            // "#top" just the \l part. A '#' at the very end has nothing after it and stays in the
            // address.
            int hash = href.indexOf(QLatin1Char('#'));
            if (hash >= 0 && hash + 1 < href.size()) {
                anchor = href.mid(hash + 1);
                href.truncate(hash);
            }
            o += "HYPERLINK ";
            if (!href.isEmpty()) {
                o += '"';
                appendName(o, href, QLatin1StringView("\""));
                o += "\" ";
            }
            if (!anchor.isEmpty()) {
                // The backslash of the field switch \l is itself escaped in RTF, hence two in the
                // output and four here.
                o += "\\\\l \"";
                appendName(o, anchor, QLatin1StringView("\""));
                o += "\" ";
            }
        } else {
            o += "FORMTEXT {\\*\\formfield{\\fftype0";
            if (k.maxLen > 0)
                o += "\\ffmaxlen" + QByteArray::number(k.maxLen);
            o += "{\\*\\ffname ";
            appendName(o, k.name, QLatin1StringView());
            o += '}';
            if (!k.defText.isEmpty()) {
                o += "{\\*\\ffdeftext ";
                appendName(o, k.defText, QLatin1StringView());
                o += '}';
            }
            o += "}}";
        }
        o += "}}{\\fldrslt {";
        mField = k;
    }

    // Does nothing when no field is open, so callers needn't check. A reader drops format changes
    // made inside the groups at their closing braces, so mState goes back too; otherwise the next
    // run would leave out words it needs.
    void closeField()
    {
        if (mField.kind == 0)
            return;
        mBody += "}}}";
        mState = mSaved;
        mField = FieldKey();
    }

    // A check box is a complete field with an empty result, written into the caller's buffer. The
    // box's state comes from the format's properties, not from which box character the text holds.
    void writeCheckBox(QByteArray& o, const QTextCharFormat& fmt)
    {
        bool checked = fmt.boolProperty(Rtf::FormFieldChecked);
        o += "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres";
        o += checked ? '1' : '0';
        o += "\\ffdefres";
        o += fmt.boolProperty(Rtf::FormFieldDefault) ? '1' : '0';
        o += "{\\*\\ffname ";
        appendName(o, fmt.stringProperty(Rtf::FormFieldName), QLatin1StringView());
        o += "}}}}}{\\fldrslt }}";
    }

    // Writes the image as hex PNG, or nothing if it can't be loaded or converted, and then the
    // fragment counts as empty. Both outcomes are cached by name, so a picture used many times is
    // converted once.
    void writePicture(QByteArray& o, const QTextImageFormat& img)
    {
        QString name = img.name();
        auto cached = mPictures.constFind(name);
        QByteArray data;
        QSize px;
        if (cached != mPictures.constEnd()) {
            data = cached->first;
            px = cached->second;
        } else {
            QVariant res = mDoc.resource(QTextDocument::ImageResource, QUrl(name));
            QByteArray png;
            if (!RtfPicture::toPng(res, &png, &px) || px.isEmpty())
                px = QSize();
            else
                data = png.toHex();
            mPictures.insert(name, {data, px});
        }
        if (data.isEmpty())
            return;
        // \picw and \pich give the picture's own pixels, the goal values its size on the page in
        // twips. A width or height the format doesn't set falls back to the pixels, each on its
        // own.
        double w = img.width() > 0 ? img.width() : px.width();
        double h = img.height() > 0 ? img.height() : px.height();
        o += "{\\pict\\pngblip\\picw" + QByteArray::number(px.width()) + "\\pich" + QByteArray::number(px.height())
             + "\\picwgoal" + QByteArray::number(std::max(1, twips(w))) + "\\pichgoal"
             + QByteArray::number(std::max(1, twips(h))) + "\r\n";
        // 128 hex digits a line are 64 bytes of data; line breaks inside the hex mean nothing to a
        // reader.
        for (qsizetype i = 0; i < data.size(); i += 128) {
            o.append(data.constData() + i, std::min<qsizetype>(128, data.size() - i));
            o += "\r\n";
        }
        o += '}';
    }

    // Writes one paragraph, closed by end: "\par", or "\cell" for the last one of a table cell.
    // Each fragment's content is built in a separate buffer first, so that one without output
    // neither opens a field nor registers a font or colour.
    void writeBlock(const QTextBlock& block, bool inTable, const char* end, bool firstInCell = false)
    {
        writeParagraphProps(block.blockFormat(), inTable);
        // every paragraph states its character format from \plain on, as
        // some readers forget it at a paragraph end
        mBody.chop(1);
        mBody += "\\plain";
        mState = CharState();
        mForceSpace = true;
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            QTextCharFormat fmt = frag.charFormat();
            QString text = frag.text();
            bool checkBox = fmt.hasProperty(Rtf::FormFieldType)
                            && fmt.intProperty(Rtf::FormFieldType) == Rtf::FormFieldCheckBox;
            // what the fragment writes; a fragment that writes nothing
            // leaves no trace, so reading the output back gives the same
            QByteArray content;
            if (checkBox) {
                for (QChar c : text)
                    if (c.unicode() == Rtf::CheckBoxOn || c.unicode() == Rtf::CheckBoxOff)
                        writeCheckBox(content, fmt);
            } else if (fmt.isImageFormat()) {
                QTextImageFormat img = fmt.toImageFormat();
                for (QChar c : text)
                    if (c == QChar::ObjectReplacementCharacter)
                        writePicture(content, img);
            } else {
                appendEscaped(content, text);
            }
            if (content.isEmpty())
                continue;
            any = true;
            FieldKey key = checkBox ? FieldKey() : fieldOf(fmt);
            // The format goes out before the field opens, so it also holds in the surrounding
            // paragraph. The switchTo further down then has nothing left to write for this
            // fragment, but it does the work for later fragments in the same field.
            if (!(key == mField)) {
                closeField();
                if (key.kind != 0) {
                    switchTo(stateOf(fmt));
                    openField(key);
                }
            }
            switchTo(stateOf(fmt));
            mBody += content;
        }
        // Fields end with their paragraph: a link running over two paragraphs becomes two fields.
        closeField();
        // the format of an empty paragraph; a cell's first paragraph has
        // the cell's format instead, which the cell definition carries
        if (!any && !firstInCell)
            switchTo(stateOf(block.charFormat()));
        mBody += end;
        mBody += "\r\n";
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            mBody += "\\page\r\n";
    }

    // Tables are written as tables; the contents of other frames are written in place, as if they
    // belonged to the parent.
    void writeFrame(QTextFrame* frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else {
                writeBlock(it.currentBlock(), false, "\\par");
            }
        }
    }

    // Blocks of a cell, with the blocks of frames and tables nested in it.
    static void collectBlocks(QTextFrame::iterator it, std::vector<QTextBlock>& out)
    {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame())
                collectBlocks(child->begin(), out);
            else
                out.push_back(it.currentBlock());
        }
    }

    // Column widths in twips. Fixed and percentage columns are settled first, with at least 1,
    // because 0 marks a column still open. Open columns share what is left: with 9000 in total and
    // one fixed column of 3000, two open ones get 3000 each. If nothing is left, each still gets
    // 360, and the table grows wider than the page.
    std::vector<int> columnTwips(const QTextTable* t)
    {
        int cols = t->columns();
        int total = std::max(1440, mPage.paperWidth - mPage.marginLeft - mPage.marginRight);
        QList<QTextLength> constraints = t->format().columnWidthConstraints();
        std::vector<int> w(size_t(cols), 0);
        int fixed = 0, open = 0;
        for (int c = 0; c < cols; ++c) {
            QTextLength l = c < constraints.size() ? constraints[c] : QTextLength();
            if (l.type() == QTextLength::FixedLength)
                w[size_t(c)] = std::max(1, twips(l.rawValue()));
            else if (l.type() == QTextLength::PercentageLength)
                w[size_t(c)] = std::max(1, int(std::lround(total * l.rawValue() / 100.0)));
            if (w[size_t(c)] > 0)
                fixed += w[size_t(c)];
            else
                ++open;
        }
        if (open > 0) {
            int each = std::max(360, (total - fixed) / open);
            for (int& v : w)
                if (v == 0)
                    v = each;
        }
        for (int& v : w)
            v = std::min(v, 31680); // 22 inches, the widest cell word processors take
        return w;
    }

    void writeTable(QTextTable* t)
    {
        closeField();
        QTextTableFormat tf = t->format();
        int rows = t->rows(), cols = t->columns();
        std::vector<int> widths = columnTwips(t);
        std::vector<int> right(size_t(cols), 0);
        // \cellx takes a cell's right edge, not its width: widths 3000, 2000, 4000 give 3000,
        // 5000, 9000.
        int x = 0;
        for (int c = 0; c < cols; ++c) {
            x += widths[size_t(c)];
            right[size_t(c)] = x;
        }
        bool borders = tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None;
        Qt::Alignment align = tf.alignment() & Qt::AlignHorizontal_Mask;
        QByteArray& o = mBody;
        // A row is the definitions of its cells, then their contents, then \row. Both inner loops
        // visit every column, so the number of \cellx and \cell agrees, which readers depend on to
        // place the contents.
        for (int r = 0; r < rows; ++r) {
            o += "\\trowd\\trgaph108";
            if (align & Qt::AlignHCenter)
                o += "\\trqc";
            else if (align & Qt::AlignRight)
                o += "\\trqr";
            // a cell spanning columns is written as merged cells, one a
            // column, so every row keeps the table's column count
            for (int c = 0; c < cols; ++c) {
                // cellAt gives the same cell for each position a span covers, so comparing its own
                // row and column with r and c tells the first position from the rest. For a cell
                // of two by two the marks are \clmgf\clvmgf and \clmrg\clvmgf in the upper row,
                // \clmgf\clvmrg and \clmrg\clvmrg in the lower.
                QTextTableCell cell = t->cellAt(r, c);
                if (cell.columnSpan() > 1)
                    o += cell.column() == c ? "\\clmgf" : "\\clmrg";
                if (cell.row() != r) {
                    o += "\\clvmrg";
                } else {
                    if (cell.rowSpan() > 1)
                        o += "\\clvmgf";
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    if (cf.hasProperty(QTextFormat::BackgroundBrush)) {
                        if (int bg = colourIndex(cf.background()))
                            o += "\\clcbpat" + QByteArray::number(bg);
                    }
                }
                if (borders)
                    o += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                         "\\clbrdrr\\brdrs\\brdrw10";
                o += "\\cellx" + QByteArray::number(right[size_t(c)]);
            }
            o += "\r\n";
            for (int c = 0; c < cols; ++c) {
                QTextTableCell cell = t->cellAt(r, c);
                // A position covered by a span still needs its own empty cell; the contents go out
                // once, at the span's top left.
                if (cell.row() != r || cell.column() != c) {
                    o += "\\pard\\intbl \\cell\r\n";
                    continue;
                }
                std::vector<QTextBlock> blocks;
                collectBlocks(cell.begin(), blocks);
                if (blocks.empty())
                    o += "\\pard\\intbl \\cell\r\n";
                for (size_t i = 0; i < blocks.size(); ++i)
                    writeBlock(blocks[i], true, i + 1 == blocks.size() ? "\\cell" : "\\par", i == 0);
            }
            o += "\\row\r\n";
        }
    }

    const QTextDocument& mDoc;
    QByteArray mBody;
    QString mDefaultFamily;
    double mDefaultSize = 12;
    bool mDefaultBold = false, mDefaultItalic = false;
    Rtf::PageSetup mPage;
    QStringList mFonts;
    // Family to position in mFonts. Indexes already stand in mBody, so entries of mFonts and
    // mColours must not be moved or removed.
    QHash<QString, int> mFontIndex;
    QList<QColor> mColours;
    QHash<QRgb, int> mColourIndex;
    // Image name to hex data and pixel size; empty data records a picture that couldn't be used.
    QHash<QString, std::pair<QByteArray, QSize>> mPictures;
    // mState is the format a reader has at the end of mBody, mSaved the one to return to when the
    // open field closes.
    CharState mState;
    CharState mSaved;
    bool mForceSpace = false;
    FieldKey mField;
};

} // namespace

QByteArray RtfWriter::write(const QTextDocument& doc)
{
    return Writer(doc).run();
}

// Adds text escapes alone, without paragraph or format words. If out ends in a control word, the
// caller has to add the delimiting space first.
void RtfWriter::appendText(QByteArray& out, QStringView text)
{
    escapeInto(out, text, true);
}
