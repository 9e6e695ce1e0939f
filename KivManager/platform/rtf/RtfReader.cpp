/*
 * Turns RTF bytes into the content of a QTextDocument, replacing it whole or inserting at a
 * cursor. One pass splits the bytes into groups, control words and text; a group inherits the
 * formatting state and its closing brace restores the outer one. Text gathers into runs and runs
 * into paragraphs, which go straight to the document or into table cells. Tables are held back
 * until they end, because column count and merges depend on the rows together. Parser reads and
 * Emitter writes text, blocks and tables, while pictures become document resources. The caller's
 * limits bound depth, sizes and counts.
 */
#include "RtfReader.h"

#include "Cp1252.h"
#include "RtfFormat.h"
#include "RtfPicture.h"

#include <QColor>
#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Keywords

enum class Kw {
    // Result for a word the table does not hold. With \* before it the rest of its group is
    // skipped; without it the word alone is ignored and the group's text is kept.
    Unknown,
    // destinations
    Rtf, FontTbl, ColorTbl, SkipDest, Pict, Field, FldInst, FldRslt, FormField, FfName, FfDefText,
    Transparent, // shppict, result, pntext, ...: their text belongs to the document
    ListText,    // a list item's number as plain text: kept unless it is blank
    // document
    AnsiCpg, Deff, PaperW, PaperH, MargL, MargR, MargT, MargB,
    // font table
    FCharset, Cpg,
    // colour table
    Red, Green, Blue,
    // character
    Plain, B, I, Ul, UlNone, Strike, Fs, F, Cf, Cb, Super, Sub, NoSuperSub, Hidden,
    // paragraph
    Pard, Par, Sect, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Tqr, Tqc, Tqdec, Tx, IntBl, Itap, KeepN, PageBB, CbPat,
    // special characters
    Tab, Line, Page, EmDash, EnDash, EmSpace, EnSpace, QmSpace, Bullet, LQuote, RQuote, LDblQuote, RDblQuote,
    Zwj, Zwnj, U, Uc, Bin,
    // tables
    Cell, Row, NestCell, NestRow, TRowD, CellX, ClMgf, ClMrg, ClVmgf, ClVmrg, ClCbPat, ClBrdr, TrLeft, TrQc, TrQr,
    // pictures
    PngBlip, JpegBlip, DiBitmap, WBitmap, WMetafile, EmfBlip, OtherPict, PicW, PicH, PicWGoal, PicHGoal,
    PicScaleX, PicScaleY,
    // form fields
    FfType, FfRes, FfDefRes, FfMaxLen,
};

// Maps control words to Kw values; several spellings share one value, so uld, uldb and ulwave all
// give a plain underline. A destination whose text must stay out of the document needs a SkipDest
// entry unless files mark it with \*, because an unknown word without \* leaves its text in place.
const std::unordered_map<std::string_view, Kw>& keywords()
{
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program, so none of them can dangle.
    static const std::unordered_map<std::string_view, Kw> table = {
        {"rtf", Kw::Rtf}, {"urtf", Kw::Rtf}, {"fonttbl", Kw::FontTbl}, {"colortbl", Kw::ColorTbl},
        {"stylesheet", Kw::SkipDest}, {"info", Kw::SkipDest}, {"header", Kw::SkipDest},
        {"headerl", Kw::SkipDest}, {"headerr", Kw::SkipDest}, {"headerf", Kw::SkipDest},
        {"footer", Kw::SkipDest}, {"footerl", Kw::SkipDest}, {"footerr", Kw::SkipDest},
        {"footerf", Kw::SkipDest}, {"footnote", Kw::SkipDest}, {"annotation", Kw::SkipDest},
        {"atnid", Kw::SkipDest}, {"atnauthor", Kw::SkipDest}, {"nonshppict", Kw::SkipDest},
        {"listtable", Kw::SkipDest}, {"listoverridetable", Kw::SkipDest}, {"pn", Kw::SkipDest},
        {"pnseclvl", Kw::SkipDest}, {"xe", Kw::SkipDest}, {"tc", Kw::SkipDest}, {"txe", Kw::SkipDest},
        {"bkmkstart", Kw::SkipDest}, {"bkmkend", Kw::SkipDest}, {"revtbl", Kw::SkipDest},
        {"filetbl", Kw::SkipDest}, {"objdata", Kw::SkipDest}, {"objclass", Kw::SkipDest},
        {"template", Kw::SkipDest}, {"docvar", Kw::SkipDest}, {"shpinst", Kw::SkipDest},
        {"pict", Kw::Pict}, {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt},
        {"formfield", Kw::FormField}, {"ffname", Kw::FfName}, {"ffdeftext", Kw::FfDefText},
        {"shppict", Kw::Transparent}, {"result", Kw::Transparent}, {"shprslt", Kw::Transparent},
        {"listtext", Kw::ListText}, {"pntext", Kw::Transparent}, {"object", Kw::Transparent},
        {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"paperw", Kw::PaperW}, {"paperh", Kw::PaperH},
        {"margl", Kw::MargL}, {"margr", Kw::MargR}, {"margt", Kw::MargT}, {"margb", Kw::MargB},
        {"marglsxn", Kw::MargL}, {"margrsxn", Kw::MargR}, {"margtsxn", Kw::MargT}, {"margbsxn", Kw::MargB},
        {"pgwsxn", Kw::PaperW}, {"pghsxn", Kw::PaperH},
        {"fcharset", Kw::FCharset}, {"cpg", Kw::Cpg},
        {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
        {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"uld", Kw::Ul}, {"uldb", Kw::Ul},
        {"ulw", Kw::Ul}, {"ulth", Kw::Ul}, {"uldash", Kw::Ul}, {"uldashd", Kw::Ul}, {"uldashdd", Kw::Ul},
        {"ulwave", Kw::Ul}, {"ulhwave", Kw::Ul}, {"ululdbwave", Kw::Ul}, {"ulthd", Kw::Ul},
        {"ulthdash", Kw::Ul}, {"ulldash", Kw::Ul}, {"ulnone", Kw::UlNone}, {"strike", Kw::Strike},
        {"striked", Kw::Strike}, {"fs", Kw::Fs}, {"f", Kw::F}, {"cf", Kw::Cf}, {"cb", Kw::Cb},
        {"highlight", Kw::Cb}, {"chcbpat", Kw::Cb}, {"super", Kw::Super}, {"sub", Kw::Sub},
        {"nosupersub", Kw::NoSuperSub}, {"v", Kw::Hidden},
        {"pard", Kw::Pard}, {"par", Kw::Par}, {"sect", Kw::Sect}, {"ql", Kw::Ql}, {"qc", Kw::Qc},
        {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"qd", Kw::Qj}, {"li", Kw::Li}, {"lin", Kw::Li}, {"ri", Kw::Ri},
        {"rin", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"tqr", Kw::Tqr}, {"tqc", Kw::Tqc},
        {"tqdec", Kw::Tqdec}, {"tx", Kw::Tx}, {"tb", Kw::Tx}, {"intbl", Kw::IntBl}, {"itap", Kw::Itap},
        {"keepn", Kw::KeepN}, {"pagebb", Kw::PageBB}, {"cbpat", Kw::CbPat},
        {"tab", Kw::Tab}, {"line", Kw::Line}, {"page", Kw::Page}, {"emdash", Kw::EmDash},
        {"endash", Kw::EnDash}, {"emspace", Kw::EmSpace}, {"enspace", Kw::EnSpace},
        {"qmspace", Kw::QmSpace}, {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote}, {"rquote", Kw::RQuote},
        {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote}, {"zwj", Kw::Zwj}, {"zwnj", Kw::Zwnj},
        {"u", Kw::U}, {"uc", Kw::Uc}, {"bin", Kw::Bin},
        {"cell", Kw::Cell}, {"row", Kw::Row}, {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow},
        {"trowd", Kw::TRowD}, {"cellx", Kw::CellX}, {"clmgf", Kw::ClMgf}, {"clmrg", Kw::ClMrg},
        {"clvmgf", Kw::ClVmgf}, {"clvmrg", Kw::ClVmrg}, {"clcbpat", Kw::ClCbPat}, {"clbrdrt", Kw::ClBrdr},
        {"clbrdrb", Kw::ClBrdr}, {"clbrdrl", Kw::ClBrdr}, {"clbrdrr", Kw::ClBrdr}, {"trleft", Kw::TrLeft},
        {"trqc", Kw::TrQc}, {"trqr", Kw::TrQr},
        {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip}, {"dibitmap", Kw::DiBitmap},
        {"wbitmap", Kw::WBitmap}, {"wmetafile", Kw::WMetafile}, {"emfblip", Kw::EmfBlip},
        {"macpict", Kw::OtherPict}, {"pmmetafile", Kw::OtherPict}, {"picw", Kw::PicW}, {"pich", Kw::PicH},
        {"picwgoal", Kw::PicWGoal}, {"pichgoal", Kw::PicHGoal}, {"picscalex", Kw::PicScaleX},
        {"picscaley", Kw::PicScaleY},
        {"fftype", Kw::FfType}, {"ffres", Kw::FfRes}, {"ffdefres", Kw::FfDefRes}, {"ffmaxlen", Kw::FfMaxLen},
    };
    return table;
}

// ---------------------------------------------------------------------------
// Reader state

enum class Dest : uint8_t { Main, Skip, FontTable, ColorTable, Pict, FldInst, FormField, FfName, FfDefText };

// Character formatting of a group, kept as the file's own numbers: fonts and colours are table
// indexes, resolved when a run's format is built. The defaulted comparison decides where a new run
// starts, so a field added here takes part in that by itself.
struct CharProps {
    int font = -1; // -1: the default font
    int fs = 24;   // half points
    bool b = false, i = false, ul = false, strike = false, hidden = false;
    int cf = 0, cb = 0;
    int vert = 0; // 1 superscript, 2 subscript
    bool operator==(const CharProps&) const = default;
};

// Paragraph formatting, lengths in twips. It stays in force across \par, so following paragraphs
// share it until a word changes it, \pard resets it or the group ends.
struct ParaProps {
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    QList<QTextOption::Tab> tabs;
    int tabKind = 0; // kind of the next \tx: 0 left, 1 right, 2 centre, 3 decimal
    bool intbl = false, keepn = false, pagebb = false;
    int cbpat = 0;
};

// What a group inherits and what its closing brace restores. Only properties scoped to a group
// belong here; the open paragraph, the row definitions and the field records live in Parser, so
// they outlive the group that wrote them.
struct State {
    Dest dest = Dest::Main;
    CharProps chr;
    ParaProps para;
    int uc = 1;
    int field = -1;           // the innermost field this group belongs to
    bool fieldResult = false; // inside that field's result
    bool fieldOwner = false;  // this group is the field's own group
    bool listText = false;    // this group is a list item's text
};

// A stretch of text in one format. For a picture the format is an image format, and the emitter
// inserts the image instead of the text.
struct Run {
    QString text;
    QTextCharFormat fmt;
};

// A finished or growing paragraph. The mark is the character format in force at its end, which
// gives an empty paragraph its font and height.
struct Para {
    QTextBlockFormat fmt;
    QTextCharFormat mark;
    std::vector<Run> runs;
};

// One cell as the row definition describes it. x is the right edge in twips; the left edge is the
// x of the cell before it, or the row's left for the first. A merge has a first cell and
// continuation cells, flagged separately for each direction.
struct CellDef {
    int x = 0;
    bool hmergeFirst = false, hmerge = false, vmergeFirst = false, vmerge = false, borders = false;
    int bg = 0;
};

struct Cell {
    std::vector<Para> paras;
};

// Cells hold the content, defs the layout. The two come from different control words, so their
// counts may differ and each index needs checking against its own vector.
struct Row {
    std::vector<Cell> cells;
    std::vector<CellDef> defs;
    int left = 0;
    int align = 0;
};

struct Table {
    std::vector<Row> rows;
};

// The entry is made when \f names its number, before the font's name has been read, so an empty
// name means not known yet.
struct Font {
    QString name;
    int codepage = 0; // 0: the document's
};

enum class FieldKind { None, Link, Text, CheckBox };

// One field of the document. Records stay in the parser's vector for the whole read and are
// referred to by index, since growth of the vector would leave pointers dangling.
struct Field {
    QString inst;
    FieldKind kind = FieldKind::None;
    QString href;
    QString name, defText;
    // The initial res of 25 is neither 0 nor 1, so a check box without an \ffres takes its state
    // from defRes.
    int type = -1, res = 25, defRes = 0, maxLen = 0;
    // Set once the result holds text or a picture; a text field that ends without any gets a
    // placeholder.
    bool hadText = false;
};

// Characters kept of a font name, form field name or default text; further ones are dropped
// without a warning.
constexpr int kMaxName = 256;
// The same bound for a field instruction, which is longer because it carries link targets.
constexpr int kMaxInst = 4096;
constexpr int kMaxFields = 100000;
// 126720 twips, or 88 inches at 1440 twips to the inch.
constexpr int kMaxMeasure = 31680 * 4; // twips; larger values are clamped
constexpr int kMaxCellX = 31680 * 66;   // right edge of the last of 64 widest cells
constexpr int kMaxWarnings = 50;

// For measures that may be negative, such as indents; those that may not are clamped from 0 where
// they are read.
int clampMeasure(int v) { return std::clamp(v, -kMaxMeasure, kMaxMeasure); }

// Code page for the \fcharset number of a font, for example 204 to 1251. Zero means the charset
// says nothing useful, and the caller then leaves the font's code page as it was.
int codepageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Putting paragraphs and tables into the document

class Emitter {
public:
    // The format of the block at the cursor is saved here, before anything is written, because the
    // first paragraph overwrites it and finish() may need it for the text that follows the
    // insertion.
    Emitter(QTextCursor cursor, bool documentMode)
        : mCur(cursor), mDocMode(documentMode), mOrigFmt(cursor.blockFormat()),
          mOrigChar(cursor.blockCharFormat())
    {
    }

    // Writes a complete paragraph. The break is put before a paragraph and not after it, so the
    // first one fills the block the cursor is already in and no empty block is left at the end.
    void paragraph(const Para& p)
    {
        put(mCur, p, mNeedBreak);
        mNeedBreak = true;
    }

    // mergeBudget: how many more cells the document may join by merging;
    // every joined cell costs time in proportion to the table's size
    void table(const QTextTableFormat& fmt, int rows, int cols, const std::vector<Row>& src, bool merges,
               const QList<QColor>& colours, qint64& mergeBudget)
    {
        // a table inserted at the cursor keeps the paragraph before it
        QTextTable* t = mCur.insertTable(rows, cols, fmt);
        // merge first, while the cells are empty: a merge joins the cells'
        // paragraphs and would lose the formats of filled ones
        if (merges && !mergeCells(t, rows, cols, src, mergeBudget))
            mMergesDropped = true;
        // Merges are done by now, so cellAt() gives the merged cell for each position it covers,
        // and its row and column tell whether this position is the one that owns the content.
        for (int r = 0; r < rows; ++r) {
            const Row& row = src[size_t(r)];
            for (int c = 0; c < cols && c < int(row.cells.size()); ++c) {
                QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue; // covered by a merged cell: its content is the first cell's
                QTextCursor cc = cell.firstCursorPosition();
                bool first = true;
                // the last column also takes the surplus cells of an
                // over-long row
                int to = (c == cols - 1) ? int(row.cells.size()) : c + 1;
                // With 3 columns and a row of 5 cells, column 2 takes cells 2, 3 and 4 one after
                // another, so their text is kept.
                for (int k = c; k < to; ++k) {
                    for (const Para& p : row.cells[size_t(k)].paras) {
                        // the first block's character format is the cell's
                        // own format (its background): leave it alone
                        put(cc, p, !first, !first);
                        // The first paragraph uses the block each cell already has; those after
                        // it, also from surplus cells, start blocks of their own.
                        first = false;
                    }
                }
                // Rows may have fewer definitions than cells, and colour index 0 or an index
                // outside the table means no fill.
                if (c < int(row.defs.size())) {
                    const CellDef& d = row.defs[size_t(c)];
                    if (d.bg > 0 && d.bg < colours.size() && colours[d.bg].isValid()) {
                        QTextTableCellFormat cf = cell.format().toTableCellFormat();
                        cf.setBackground(colours[d.bg]);
                        cell.setFormat(cf);
                    }
                }
            }
        }
        // Steps out of the table into the block behind it. That block is still empty, so the next
        // paragraph fills it without a break; a break here would leave a blank line after each
        // table.
        mCur = t->lastCursorPosition();
        mCur.movePosition(QTextCursor::NextBlock);
        mNeedBreak = false;
    }

    // Ends the output with the text that had no closing \par, or null when there was none. In a
    // whole document it is a paragraph like the others.
    void finish(const Para* trailing)
    {
        if (mDocMode) {
            if (trailing)
                paragraph(*trailing);
            return;
        }
        // Inserted text ends inside a paragraph of the host. Putting "a\par b" between x and y
        // gives "xa" and "by": the break after a takes the saved format, so the paragraph holding
        // y keeps its look, and b goes in as runs only.
        if (mNeedBreak)
            mCur.insertBlock(mOrigFmt, mOrigChar);
        if (trailing)
            putRuns(mCur, trailing->runs);
    }

    QTextCursor cursor() const { return mCur; }
    bool mergesDropped() const { return mMergesDropped; }

private:
    // An image run is inserted by its format; its text is not used, since insertImage() supplies
    // the object character itself.
    static void putRuns(QTextCursor& c, const std::vector<Run>& runs)
    {
        for (const Run& r : runs) {
            if (r.fmt.isImageFormat())
                c.insertImage(r.fmt.toImageFormat());
            else
                c.insertText(r.text, r.fmt);
        }
    }

    // Writes a paragraph into a new block or into the one at the cursor. The block must have its
    // format before the runs go in, and markFormat is off for the first block of a table cell.
    static void put(QTextCursor& c, const Para& p, bool newBlock, bool markFormat = true)
    {
        if (newBlock) {
            c.insertBlock(p.fmt, p.mark);
        } else {
            c.setBlockFormat(p.fmt);
            if (markFormat)
                c.setBlockCharFormat(p.mark);
        }
        putRuns(c, p.runs);
    }

    // false when merges past the budget were left out
    static bool mergeCells(QTextTable* t, int rows, int cols, const std::vector<Row>& src, qint64& budget)
    {
        // Cells are visited from the top left, so a merge is made at its first cell before the
        // cells it covers are reached; the check below then passes those over.
        for (int r = 0; r < rows; ++r) {
            const Row& row = src[size_t(r)];
            int n = std::min<int>(cols, int(row.defs.size()));
            for (int c = 0; c < n; ++c) {
                const CellDef& d = row.defs[size_t(c)];
                if (!d.hmergeFirst && !d.vmergeFirst)
                    continue;
                // a cell already covered by a merge above or to its left
                // starts none of its own (and is not scanned again)
                QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.rowSpan() != 1 || cell.columnSpan() != 1)
                    continue;
                int colSpan = 1, rowSpan = 1;
                // The span grows over the continuation cells directly to the right and stops at
                // the first cell that is not one. A first cell without continuations keeps span 1
                // and is not merged.
                if (d.hmergeFirst) {
                    while (c + colSpan < n && row.defs[size_t(c + colSpan)].hmerge)
                        ++colSpan;
                }
                // Downwards only the definition in this same column counts, so a block merged both
                // ways takes its width from the top row and its height from its first column.
                if (d.vmergeFirst) {
                    while (r + rowSpan < rows) {
                        const Row& below = src[size_t(r + rowSpan)];
                        if (c < int(below.defs.size()) && below.defs[size_t(c)].vmerge)
                            ++rowSpan;
                        else
                            break;
                    }
                }
                if (colSpan > 1 || rowSpan > 1) {
                    // The price is the area: 2 rows by 3 columns takes 6 from the budget. The
                    // first merge that does not fit ends merging for this table, and its remaining
                    // cells stay single.
                    qint64 cost = qint64(rowSpan) * colSpan;
                    if (cost > budget)
                        return false;
                    t->mergeCells(r, c, rowSpan, colSpan);
                    budget -= cost;
                }
            }
        }
        return true;
    }

    QTextCursor mCur;
    bool mDocMode;
    bool mMergesDropped = false;
    // True when the block at the cursor already holds a finished paragraph, so that the next one
    // must open a new block.
    bool mNeedBreak = false;
    // Formats of the block the cursor was in at the start, for the remainder of a paragraph that
    // text is inserted into.
    QTextBlockFormat mOrigFmt;
    QTextCharFormat mOrigChar;
};

// ---------------------------------------------------------------------------
// The parser

class Parser {
public:
    // Keeps pointers into data and references to doc and em, so all three must outlive the parser.
    // The limits are copied.
    Parser(const QByteArray& data, const RtfLimits& limits, QTextDocument* doc, Emitter& em)
        : mP(reinterpret_cast<const unsigned char*>(data.constData())),
          mEnd(reinterpret_cast<const unsigned char*>(data.constData()) + data.size()), mLim(limits),
          mDoc(doc), mEm(em)
    {
        mColours.append(QColor()); // in case a file has no colour table
        mMergeBudget = limits.maxMergedCells;
    }

    void run();

    QStringList warnings;
    bool truncated = false;
    Rtf::PageSetup page;

private:
    // input
    void openGroup();
    bool closeGroup();
    void controlWord();
    void controlSymbol(unsigned char c);
    void keyword(std::string_view name, bool hasParam, int param);
    void textByte(unsigned char c);
    void destChar(char16_t c);
    void binary(int count);
    void skipOverflow();
    void warn(const QString& text);

    // text
    void appendByte(unsigned char c);
    void appendChar(char16_t c);
    void appendUnicode(int value);
    bool textSuppressed() const;
    void ensureRunFormat();
    void flushBytes();
    void flushRun();
    QTextCharFormat buildCharFormat() const;
    QTextBlockFormat buildBlockFormat() const;
    int currentCodepage() const;
    QString decode(const QByteArray& bytes, int codepage);
    QColor colour(int index) const;

    // structure
    Para takeParagraph();
    void endParagraph();
    void pageBreak();
    void endCell();
    void endRow();
    void dropBlankListText();
    void alignCellsToEdges(Table& table) const;
    void closeTable();
    void emitTable(Table& table);
    void finish();

    // destinations
    void commitFont();
    void commitColour();
    void finishPicture();
    void parseFieldInst(int index);
    void finishField(int index);

    // Next byte to read. Each look ahead compares with mEnd first, as the data may stop inside an
    // escape.
    const unsigned char* mP;
    const unsigned char* mEnd;
    RtfLimits mLim;
    QTextDocument* mDoc;
    Emitter& mEm;

    // State of the innermost open group; mStack holds the states of the groups around it.
    State mCur;
    std::vector<State> mStack;
    // Becomes true with the first group and stays so; it tells a brace before the document from
    // one after its end.
    bool mStarted = false;
    // Depth inside a group that is being skipped for its nesting; zero while reading normally.
    // Such groups are never pushed on mStack.
    int mOverflow = 0;
    int mUcSkip = 0;
    // A \* was just read. It applies to the next word only, so symbols and text clear it, as do
    // braces.
    bool mStar = false;

    // Code page for text whose font names none; 1252 until \ansicpg says otherwise.
    int mDocCodepage = 1252;
    int mDefaultFont = 0;
    QHash<int, Font> mFonts;
    // Number of the font whose name is being read, -1 before the first \f of a table.
    int mFontDef = -1;
    QString mFontName;
    QList<QColor> mColours;
    bool mColourTableSeen = false;
    // Components of the colour being read; -1 means not given, which tells an empty entry from
    // black.
    int mRed = -1, mGreen = -1, mBlue = -1;

    // current paragraph and run
    Para mPara;
    // Decoded text of the open run. Bytes in mPendBytes come after it, so they must be decoded
    // into it before anything else is appended.
    QString mRunText;
    size_t mListTextStart = 0;   // the first run of the open list item text
    QTextCharFormat mRunFmt;
    // The state that mRunFmt was built from, compared with mCur to see whether the open run may go
    // on.
    CharProps mRunProps;
    // -2 is a value no state has, since "no field" is -1, so the first comparison fails and a
    // format gets built.
    int mRunField = -2;
    bool mRunFieldResult = false;
    // Raw bytes not decoded yet. They wait because one character may take two bytes, each written
    // as its own \' escape.
    QByteArray mPendBytes;
    // Code page the waiting bytes were written in. The current font may have changed by the time
    // they are decoded.
    int mPendCp = 0;
    // Set by \page and used up by the next paragraph taken, which then starts a new page.
    bool mPageBreakPending = false;
    // Decoders by code page. A null entry records that none was found, so the names are not tried
    // again for each piece of text.
    QHash<int, std::shared_ptr<QStringDecoder>> mDecoders;

    // tables
    std::optional<Table> mTable;
    // The row being filled; \row moves it into mTable.
    Row mRow;
    Cell mCell;
    // True while mCell has paragraphs but no \cell has closed it.
    bool mCellOpen = false;
    // Definitions of the current row. They stay until the next \trowd, so a row written without
    // its own reuses those of the row before.
    std::vector<CellDef> mRowDefs;
    CellDef mPendingDef;
    int mRowLeft = 0;
    int mRowAlign = 0;
    // Grid cells made so far in all tables, counted against the limit for the whole document.
    qint64 mCellsUsed = 0;
    qint64 mMergeBudget = 0;

    // pictures
    RtfPicture::Kind mPictKind = RtfPicture::Kind::None;
    QByteArray mPictData;
    // First hex digit of a byte whose second has not come yet, or -1. It is a member because line
    // breaks may fall between the two.
    int mPictNibble = -1;
    bool mPictTooBig = false;
    int mPicW = 0, mPicH = 0, mPicWGoal = 0, mPicHGoal = 0, mPicScaleX = 100, mPicScaleY = 100;
    // Bytes read for all pictures together, repeats included. It is never reduced when a picture
    // is dropped, so it also bounds the work done.
    qint64 mPictTotal = 0;
    // pictures read so far, by resource name: their pixel sizes; a
    // compressed bitmap of a few bytes may unpack to a large image, so the
    // pixels of all pictures are bounded too
    QHash<QString, QSize> mPictSizes;
    qint64 mPixelsUsed = 0;

    std::vector<Field> mFields;
};

// Each text is kept once and the list stops at kMaxWarnings, so callers may warn for every
// occurrence without flooding the result.
void Parser::warn(const QString& text)
{
    if (warnings.size() < kMaxWarnings && !warnings.contains(text))
        warnings.append(text);
}

void Parser::run()
{
    while (mP < mEnd) {
        if (mOverflow > 0) {
            skipOverflow();
            continue;
        }
        unsigned char c = *mP++;
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            if (!closeGroup())
                return finish();
            break;
        case '\\':
            controlWord();
            break;
        case '\r':
        case '\n':
        case 0:
            break;
        default:
            textByte(c);
            break;
        }
    }
    // Groups left open here mean the data was cut short. What was read is still delivered, and
    // finish() closes the groups.
    if (!mStack.empty()) {
        truncated = true;
        warn(QStringLiteral("The document ends before all its groups are closed."));
    }
    finish();
}

void Parser::openGroup()
{
    mUcSkip = 0;
    mStar = false;
    if (int(mStack.size()) >= mLim.maxDepth) {
        warn(QStringLiteral("Groups nested too deeply were skipped."));
        // One for the brace just read. No state is pushed, so skipOverflow() has to consume the
        // matching closing brace itself.
        mOverflow = 1;
        return;
    }
    mStarted = true;
    mStack.push_back(mCur);
    // The copied state would otherwise make each inner group an owner too, and the field would be
    // finished several times.
    mCur.fieldOwner = false;
}

// Skips a group nested past the depth bound, braces, escapes and binary
// data included.
void Parser::skipOverflow()
{
    // Only what affects brace counting is understood here: an escaped brace is no group, and the
    // bytes of \bin may contain any value, braces too.
    while (mP < mEnd && mOverflow > 0) {
        unsigned char c = *mP++;
        if (c == '{') {
            ++mOverflow;
        } else if (c == '}') {
            --mOverflow;
        } else if (c == '\\' && mP < mEnd) {
            if (std::isalpha(*mP)) {
                const unsigned char* start = mP;
                while (mP < mEnd && std::isalpha(*mP))
                    ++mP;
                std::string_view name(reinterpret_cast<const char*>(start), size_t(mP - start));
                bool neg = false;
                if (mP + 1 < mEnd && *mP == '-' && std::isdigit(mP[1])) {
                    neg = true;
                    ++mP;
                }
                long long v = 0;
                while (mP < mEnd && std::isdigit(*mP)) {
                    // Digits past this size are still consumed but no longer added, so a very long
                    // number cannot overflow.
                    if (v < 1000000000000LL)
                        v = v * 10 + (*mP - '0');
                    ++mP;
                }
                if (mP < mEnd && *mP == ' ')
                    ++mP;
                if (name == "bin" && !neg) {
                    // Never more than the bytes left, so mP stays within the data.
                    long long n = std::min<long long>(v, mEnd - mP);
                    mP += n;
                }
            } else {
                ++mP; // the escaped character
            }
        }
    }
}

// Closes a group and runs what depends on its end. Returns false when the document is over, that
// is when the outermost group has closed.
bool Parser::closeGroup()
{
    mUcSkip = 0;
    mStar = false;
    if (mStack.empty())
        return !mStarted; // a stray brace before the document: ignore
    // The outer state is restored before the handlers below run, so a picture or a form field gets
    // the formatting of the text around its group and not that set inside it.
    State closing = std::move(mCur);
    mCur = std::move(mStack.back());
    mStack.pop_back();

    // Covers a font entry whose name lacks the closing semicolon; after a semicolon the name is
    // empty and nothing happens.
    if (closing.dest == Dest::FontTable)
        commitFont();
    // Subgroups of a picture share its destination, so the comparison with the outer state makes
    // this run once, at the end of the picture's own group.
    if (closing.dest == Dest::Pict && mCur.dest != Dest::Pict)
        finishPicture();
    // The instruction may be spread over nested groups; it is parsed when the outermost of them
    // closes. The kind of the field is then known before its result is read, provided the
    // instruction comes first, as formats and suppression of the result need it.
    if (closing.dest == Dest::FldInst && mCur.dest != Dest::FldInst)
        parseFieldInst(closing.field);
    // After the instruction and result groups, which lie inside this one and have closed already.
    if (closing.fieldOwner)
        finishField(closing.field);
    if (closing.listText && !mCur.listText)
        dropBlankListText();
    return !mStack.empty();
}

void Parser::controlWord()
{
    if (mP >= mEnd)
        return;
    // Handles everything after a backslash: a \' byte, a one-character symbol, or a word with an
    // optional number.
    unsigned char c = *mP;
    if (!std::isalpha(c)) {
        ++mP;
        if (c == '\'') {
            // \'e9 gives 14 * 16 + 9 = 233. Without two hex digits the value stays -1 and nothing
            // is added, though the escape still counts as one fallback character.
            int value = -1;
            if (mEnd - mP >= 2 && std::isxdigit(mP[0]) && std::isxdigit(mP[1])) {
                auto hex = [](unsigned char h) { return std::isdigit(h) ? h - '0' : (std::tolower(h) - 'a' + 10); };
                value = hex(mP[0]) * 16 + hex(mP[1]);
                mP += 2;
            }
            if (mUcSkip > 0) {
                --mUcSkip;
                return;
            }
            mStar = false;
            if (value >= 0) {
                // Body text waits for decoding in the font's code page, while names and
                // instructions are read as 1252 at once.
                if (mCur.dest == Dest::Main)
                    appendByte(static_cast<unsigned char>(value));
                else
                    destChar(Cp1252::toUnicode(static_cast<unsigned char>(value)));
            }
            return;
        }
        if (mUcSkip > 0) {
            --mUcSkip;
            return;
        }
        controlSymbol(c);
        return;
    }
    const unsigned char* start = mP;
    while (mP < mEnd && std::isalpha(*mP))
        ++mP;
    // Longer names are cut to 32 letters, though all of them are consumed; no word in the table is
    // that long, so a cut name cannot match.
    size_t len = std::min<size_t>(size_t(mP - start), 32);
    std::string_view name(reinterpret_cast<const char*>(start), len);
    bool neg = false, hasParam = false;
    // A minus belongs to the word only if a digit follows. In "\b-x" it is text.
    if (mP + 1 < mEnd && *mP == '-' && std::isdigit(mP[1])) {
        neg = true;
        ++mP;
    }
    long long v = 0;
    while (mP < mEnd && std::isdigit(*mP)) {
        hasParam = true;
        // Limits the value before it can overflow; the exact size no longer matters, since it is
        // clamped to int below.
        if (v < 100000000000LL)
            v = v * 10 + (*mP - '0');
        ++mP;
    }
    // One space ends the word and is not text; a second one would be.
    if (mP < mEnd && *mP == ' ')
        ++mP;
    if (neg)
        v = -v;
    int param = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
    // As fallback a whole word counts as one character and has no effect. \bin is the exception:
    // its bytes must still be passed, or they would be read as text and braces.
    if (mUcSkip > 0) {
        --mUcSkip;
        if (name == "bin")
            binary(param);
        return;
    }
    keyword(name, hasParam, param);
}

// Handles a backslash followed by a character that is no letter. Escaped backslashes and braces go
// on as ordinary text of the current destination, which is how the switches of a field instruction
// arrive.
void Parser::controlSymbol(unsigned char c)
{
    bool star = mStar;
    mStar = false;
    switch (c) {
    case '*':
        mStar = true;
        return;
    case '\\':
    case '{':
    case '}':
        textByte(c);
        return;
    // No-break space, soft hyphen and no-break hyphen, wanted in body text only.
    case '~':
        if (mCur.dest == Dest::Main) appendChar(0x00A0);
        return;
    case '-':
        if (mCur.dest == Dest::Main) appendChar(0x00AD);
        return;
    case '_':
        if (mCur.dest == Dest::Main) appendChar(0x2011);
        return;
    // A backslash before a line break means the same as \par.
    case '\r':
    case '\n':
        if (mCur.dest == Dest::Main) endParagraph();
        return;
    case '\t':
        if (mCur.dest == Dest::Main) appendChar('\t');
        return;
    default:
        (void)star;
        return;
    }
}

// Passes over count raw bytes, and keeps them if a picture is being read. The bytes are consumed
// in every destination, since they may look like braces or control words.
void Parser::binary(int count)
{
    if (count < 0)
        count = 0;
    qint64 avail = mEnd - mP;
    if (count > avail) {
        warn(QStringLiteral("Binary data runs past the end of the document."));
        count = int(avail);
    }
    if (mCur.dest == Dest::Pict && !mPictTooBig) {
        // A picture may reach the limit exactly. Once it is too big its data is freed, and the
        // flag makes the remaining data of the same picture be ignored.
        if (mPictData.size() + count > mLim.maxPictureBytes || mPictTotal + count > mLim.maxTotalPictureBytes) {
            mPictTooBig = true;
            mPictData.clear();
        } else {
            mPictData.append(reinterpret_cast<const char*>(mP), count);
            mPictTotal += count;
        }
    }
    mP += count;
}

// Sends a plain character where the current destination wants it. Destinations without a case,
// such as skipped groups, drop it.
void Parser::textByte(unsigned char c)
{
    if (mUcSkip > 0) {
        --mUcSkip;
        return;
    }
    mStar = false;
    switch (mCur.dest) {
    case Dest::Main:
        if (c == '\t')
            appendChar('\t');
        else
            appendByte(c);
        break;
    case Dest::FontTable:
        if (c == ';')
            commitFont();
        else
            destChar(Cp1252::toUnicode(c));
        break;
    // Only the semicolon matters here, as the components come as control words.
    case Dest::ColorTable:
        if (c == ';')
            commitColour();
        break;
    case Dest::Pict: {
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        // Spaces and other characters between the digits are ignored.
        if (nibble < 0 || mPictTooBig)
            break;
        if (mPictNibble < 0) {
            mPictNibble = nibble;
        } else {
            if (mPictData.size() >= mLim.maxPictureBytes || mPictTotal >= mLim.maxTotalPictureBytes) {
                mPictTooBig = true;
                mPictData.clear();
                break;
            }
            // The digits f and f give 15 * 16 + 15 = 255.
            mPictData.append(char(mPictNibble * 16 + nibble));
            ++mPictTotal;
            mPictNibble = -1;
        }
        break;
    }
    case Dest::FldInst:
    case Dest::FfName:
    case Dest::FfDefText:
        destChar(Cp1252::toUnicode(c));
        break;
    default:
        break;
    }
}

// A character of a font name, field instruction or form field name.
void Parser::destChar(char16_t c)
{
    if (c < 0x20 || c == 0x7F)
        return;
    QString* target = nullptr;
    // Text past the bound is dropped while the file is read on normally, so one endless name
    // cannot fill the memory.
    qsizetype max = kMaxName;
    switch (mCur.dest) {
    case Dest::FontTable: target = &mFontName; break;
    case Dest::FldInst:
        if (mCur.field >= 0) {
            target = &mFields[size_t(mCur.field)].inst;
            max = kMaxInst;
        }
        break;
    case Dest::FfName:
        if (mCur.field >= 0)
            target = &mFields[size_t(mCur.field)].name;
        break;
    case Dest::FfDefText:
        if (mCur.field >= 0)
            target = &mFields[size_t(mCur.field)].defText;
        break;
    default: break;
    }
    if (target && target->size() < max)
        target->append(QChar(c));
}

// Applies a control word in stages: \bin first, then words that change the destination, then those
// that have a meaning within the current destination, and last the formatting and text words of
// the body. The order keeps, say, \f in a font table from changing the font of the text.
void Parser::keyword(std::string_view name, bool hasParam, int param)
{
    bool star = mStar;
    mStar = false;
    auto it = keywords().find(name);
    Kw kw = it == keywords().end() ? Kw::Unknown : it->second;
    State& s = mCur;
    // Toggle words: \b and \b1 switch on, \b0 switches off.
    auto on = [&] { return !hasParam || param != 0; };

    // Before the test for skipped groups, because raw bytes have to be passed there as well.
    if (kw == Kw::Bin) {
        binary(param);
        return;
    }
    if (s.dest == Dest::Skip)
        return;

    // Destinations
    switch (kw) {
    case Kw::Unknown:
        // The \* mark says that a reader which does not know the word should drop the whole group.
        if (star)
            s.dest = Dest::Skip;
        return;
    case Kw::Rtf:
        return;
    case Kw::FontTbl:
        s.dest = Dest::FontTable;
        mFontDef = -1;
        mFontName.clear();
        return;
    case Kw::ColorTbl:
        s.dest = Dest::ColorTable;
        // The first table replaces the placeholder entry set by the constructor; entries of a
        // further table are added behind those already read.
        if (!mColourTableSeen) {
            mColours.clear();
            mColourTableSeen = true;
        }
        mRed = mGreen = mBlue = -1;
        return;
    case Kw::SkipDest:
        s.dest = Dest::Skip;
        return;
    case Kw::Pict:
        // Pictures count only in the body; elsewhere their hex digits would end up in a name or an
        // instruction.
        if (s.dest != Dest::Main) {
            s.dest = Dest::Skip;
            return;
        }
        s.dest = Dest::Pict;
        mPictKind = RtfPicture::Kind::None;
        mPictData.clear();
        mPictNibble = -1;
        mPictTooBig = false;
        mPicW = mPicH = mPicWGoal = mPicHGoal = 0;
        mPicScaleX = mPicScaleY = 100;
        return;
    case Kw::Field:
        if (s.dest != Dest::Main || int(mFields.size()) >= kMaxFields)
            return;
        // The text before the field must be closed as a run of its own before the state starts to
        // refer to the new field.
        flushRun();
        mFields.emplace_back();
        s.field = int(mFields.size()) - 1;
        s.fieldResult = false;
        s.fieldOwner = true;
        return;
    case Kw::FldInst:
        // An instruction outside any field has nothing to belong to and is skipped, so that its
        // text does not show in the document.
        s.dest = (s.field >= 0 && s.dest == Dest::Main) ? Dest::FldInst : Dest::Skip;
        return;
    case Kw::FldRslt:
        // The result stays in the main destination: it is normal document text, which the flag
        // ties to the field for links and form fields.
        if (s.field >= 0 && s.dest == Dest::Main)
            s.fieldResult = true;
        else if (s.dest != Dest::Main)
            s.dest = Dest::Skip;
        return;
    case Kw::FormField:
        // Form field data is expected inside the instruction, so that type and name are known when
        // the instruction group closes.
        s.dest = (s.dest == Dest::FldInst && s.field >= 0) ? Dest::FormField : Dest::Skip;
        return;
    case Kw::FfName:
    case Kw::FfDefText:
        if (s.dest == Dest::FormField && s.field >= 0)
            s.dest = kw == Kw::FfName ? Dest::FfName : Dest::FfDefText;
        else
            s.dest = Dest::Skip;
        return;
    case Kw::Transparent:
        return;
    case Kw::ListText:
        // The number of a list item as text for readers without lists.
        // LibreOffice writes one for unnumbered headings too, holding only
        // a tab: that one is no text of the document.
        if (s.dest == Dest::Main && !s.listText) {
            // The text before is closed first, so the list text starts a run of its own and can be
            // removed by run index if it proves blank.
            flushRun();
            s.listText = true;
            mListTextStart = mPara.runs.size();
        }
        return;
    default:
        break;
    }

    switch (s.dest) {
    case Dest::FontTable:
        switch (kw) {
        case Kw::F:
            // Saves a name that had no semicolon before this number takes over.
            commitFont();
            mFontDef = param;
            // Numbers past the limit get no entry; their names and code pages are then ignored,
            // and their text takes the document's code page.
            if (!mFonts.contains(param) && mFonts.size() < mLim.maxTableEntries)
                mFonts.insert(param, Font());
            return;
        case Kw::FCharset:
            if (mFonts.contains(mFontDef) && codepageOfCharset(param))
                mFonts[mFontDef].codepage = codepageOfCharset(param);
            return;
        case Kw::Cpg:
            if (mFonts.contains(mFontDef) && param > 0)
                mFonts[mFontDef].codepage = param;
            return;
        case Kw::U:
            // The parameter is a signed 16 bit number, so codes from 32768 on come as negatives.
            destChar(char16_t(param < 0 ? param + 65536 : param));
            mUcSkip = s.uc;
            return;
        default:
            return;
        }
    case Dest::ColorTable:
        switch (kw) {
        case Kw::Red: mRed = std::clamp(param, 0, 255); return;
        case Kw::Green: mGreen = std::clamp(param, 0, 255); return;
        case Kw::Blue: mBlue = std::clamp(param, 0, 255); return;
        default: return;
        }
    case Dest::Pict:
        switch (kw) {
        case Kw::PngBlip: mPictKind = RtfPicture::Kind::Png; return;
        case Kw::JpegBlip: mPictKind = RtfPicture::Kind::Jpeg; return;
        case Kw::DiBitmap: mPictKind = RtfPicture::Kind::Dib; return;
        case Kw::WMetafile: mPictKind = RtfPicture::Kind::Wmf; return;
        case Kw::EmfBlip: mPictKind = RtfPicture::Kind::Emf; return;
        case Kw::WBitmap:
        case Kw::OtherPict: mPictKind = RtfPicture::Kind::Unsupported; return;
        // The clamps on the picture words keep later size calculations within range, whatever the
        // file says.
        case Kw::PicW: mPicW = std::clamp(param, 0, 1 << 20); return;
        case Kw::PicH: mPicH = std::clamp(param, 0, 1 << 20); return;
        case Kw::PicWGoal: mPicWGoal = std::clamp(param, 0, kMaxMeasure); return;
        case Kw::PicHGoal: mPicHGoal = std::clamp(param, 0, kMaxMeasure); return;
        case Kw::PicScaleX: mPicScaleX = std::clamp(param, 1, 1000); return;
        case Kw::PicScaleY: mPicScaleY = std::clamp(param, 1, 1000); return;
        default: return;
        }
    case Dest::FormField: {
        Field& f = mFields[size_t(s.field)];
        switch (kw) {
        case Kw::FfType: f.type = param; return;
        case Kw::FfRes: f.res = param; return;
        case Kw::FfDefRes: f.defRes = param; return;
        case Kw::FfMaxLen: f.maxLen = std::clamp(param, 0, 32767); return;
        default: return;
        }
    }
    case Dest::FldInst:
    case Dest::FfName:
    case Dest::FfDefText:
        if (kw == Kw::U) {
            destChar(char16_t(param < 0 ? param + 65536 : param));
            mUcSkip = s.uc;
        } else if (kw == Kw::Uc) {
            // Writers may change the fallback length inside names too; the value ends with the
            // group.
            s.uc = std::clamp(param, 0, 16);
        }
        return;
    case Dest::Main:
        break;
    default:
        return;
    }

    // Main text: document, character, paragraph and table words
    ParaProps& pp = s.para;
    CharProps& cp = s.chr;
    switch (kw) {
    case Kw::AnsiCpg: if (param > 0) mDocCodepage = param; break;
    case Kw::Deff: mDefaultFont = param; break;
    case Kw::PaperW: if (param > 0) page.paperWidth = std::min(param, kMaxMeasure); break;
    case Kw::PaperH: if (param > 0) page.paperHeight = std::min(param, kMaxMeasure); break;
    case Kw::MargL: page.marginLeft = std::clamp(param, 0, kMaxMeasure); break;
    case Kw::MargR: page.marginRight = std::clamp(param, 0, kMaxMeasure); break;
    case Kw::MargT: page.marginTop = std::clamp(param, 0, kMaxMeasure); break;
    case Kw::MargB: page.marginBottom = std::clamp(param, 0, kMaxMeasure); break;

    case Kw::Plain: cp = CharProps(); break;
    case Kw::B: cp.b = on(); break;
    case Kw::I: cp.i = on(); break;
    case Kw::Ul: cp.ul = on(); break;
    case Kw::UlNone: cp.ul = false; break;
    case Kw::Strike: cp.strike = on(); break;
    case Kw::Hidden: cp.hidden = on(); break;
    // A bare \fs means the default 24 half points, not zero.
    case Kw::Fs: cp.fs = hasParam ? std::clamp(param, 2, 3276) : 24; break;
    case Kw::F: cp.font = param; break;
    case Kw::Cf: cp.cf = std::max(param, 0); break;
    case Kw::Cb: cp.cb = std::max(param, 0); break;
    case Kw::Super: cp.vert = on() ? 1 : 0; break;
    case Kw::Sub: cp.vert = on() ? 2 : 0; break;
    case Kw::NoSuperSub: cp.vert = 0; break;

    case Kw::Pard: pp = ParaProps(); break;
    case Kw::Par: endParagraph(); break;
    // Sections are not kept; the break only ends the paragraph.
    case Kw::Sect: endParagraph(); break;
    case Kw::Ql: pp.align = 0; break;
    case Kw::Qc: pp.align = 1; break;
    case Kw::Qr: pp.align = 2; break;
    case Kw::Qj: pp.align = 3; break;
    case Kw::Li: pp.li = clampMeasure(param); break;
    case Kw::Ri: pp.ri = clampMeasure(param); break;
    case Kw::Fi: pp.fi = clampMeasure(param); break;
    case Kw::Sb: pp.sb = std::clamp(param, 0, kMaxMeasure); break;
    case Kw::Sa: pp.sa = std::clamp(param, 0, kMaxMeasure); break;
    case Kw::Tqr: pp.tabKind = 1; break;
    case Kw::Tqc: pp.tabKind = 2; break;
    case Kw::Tqdec: pp.tabKind = 3; break;
    // A kind word applies to the next stop alone: \tqr\tx1440\tx2880 gives a right stop at 1440
    // and a left one at 2880. The kind is reset even if the stop is dropped.
    case Kw::Tx:
        if (pp.tabs.size() < mLim.maxTabStops) {
            QTextOption::Tab tab;
            tab.position = Rtf::twipsToPixels(std::clamp(param, 0, kMaxMeasure));
            tab.type = pp.tabKind == 1 ? QTextOption::RightTab
                       : pp.tabKind == 2 ? QTextOption::CenterTab
                       : pp.tabKind == 3 ? QTextOption::DelimiterTab
                                         : QTextOption::LeftTab;
            if (pp.tabKind == 3)
                tab.delimiter = QLatin1Char('.');
            pp.tabs.append(tab);
        } else {
            warn(QStringLiteral("Tab stops past the limit were dropped."));
        }
        pp.tabKind = 0;
        break;
    case Kw::IntBl: pp.intbl = true; break;
    case Kw::Itap: pp.intbl = param > 0; break;
    case Kw::KeepN: pp.keepn = on(); break;
    case Kw::PageBB: pp.pagebb = on(); break;
    case Kw::CbPat: pp.cbpat = std::max(param, 0); break;

    case Kw::Tab: appendChar('\t'); break;
    case Kw::Line: appendChar(0x2028); break;
    case Kw::Page: pageBreak(); break;
    case Kw::EmDash: appendChar(0x2014); break;
    case Kw::EnDash: appendChar(0x2013); break;
    case Kw::EmSpace: appendChar(0x2003); break;
    case Kw::EnSpace: appendChar(0x2002); break;
    case Kw::QmSpace: appendChar(0x2005); break;
    case Kw::Bullet: appendChar(0x2022); break;
    case Kw::LQuote: appendChar(0x2018); break;
    case Kw::RQuote: appendChar(0x2019); break;
    case Kw::LDblQuote: appendChar(0x201C); break;
    case Kw::RDblQuote: appendChar(0x201D); break;
    case Kw::Zwj: appendChar(0x200D); break;
    case Kw::Zwnj: appendChar(0x200C); break;
    // The character is added before the count is set, so that exactly the uc characters after it
    // are skipped.
    case Kw::U: appendUnicode(param); mUcSkip = s.uc; break;
    case Kw::Uc: s.uc = std::clamp(param, 0, 16); break;

    case Kw::Cell: endCell(); break;
    case Kw::Row: endRow(); break;
    // Tables inside cells are flattened: their cells are separated by tabs, and each of their rows
    // becomes a paragraph of the outer cell.
    case Kw::NestCell: appendChar('\t'); break;
    case Kw::NestRow: endParagraph(); break;
    // Starts a new row definition. The cell words collect in mPendingDef, and \cellx completes the
    // cell with its right edge, so they must come before it.
    case Kw::TRowD:
        mRowDefs.clear();
        mPendingDef = CellDef();
        mRowLeft = 0;
        mRowAlign = 0;
        break;
    case Kw::CellX:
        // More definitions than columns are allowed, as merged cells may be written one by one,
        // but the number stays bounded.
        if (int(mRowDefs.size()) < 4 * mLim.maxTableColumns) {
            mPendingDef.x = std::clamp(param, -kMaxMeasure, kMaxCellX);
            mRowDefs.push_back(mPendingDef);
        }
        mPendingDef = CellDef();
        break;
    case Kw::ClMgf: mPendingDef.hmergeFirst = true; break;
    case Kw::ClMrg: mPendingDef.hmerge = true; break;
    case Kw::ClVmgf: mPendingDef.vmergeFirst = true; break;
    case Kw::ClVmrg: mPendingDef.vmerge = true; break;
    case Kw::ClCbPat: mPendingDef.bg = std::max(param, 0); break;
    case Kw::ClBrdr: mPendingDef.borders = true; break;
    case Kw::TrLeft: mRowLeft = clampMeasure(param); break;
    case Kw::TrQc: mRowAlign = 1; break;
    case Kw::TrQr: mRowAlign = 2; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Text

bool Parser::textSuppressed() const
{
    // Text that must not reach the document is dropped as it arrives: hidden text, and the result
    // of a check box, which finishField() replaces with a symbol of its own.
    if (mCur.chr.hidden)
        return true;
    if (mCur.fieldResult && mCur.field >= 0) {
        const Field& f = mFields[size_t(mCur.field)];
        if (f.kind == FieldKind::CheckBox)
            return true;
    }
    return false;
}

// The font's own code page wins over that of the document, so one paragraph can mix scripts by
// switching fonts.
int Parser::currentCodepage() const
{
    int font = mCur.chr.font < 0 ? mDefaultFont : mCur.chr.font;
    auto it = mFonts.constFind(font);
    if (it != mFonts.constEnd() && it->codepage > 0)
        return it->codepage;
    return mDocCodepage;
}

QString Parser::decode(const QByteArray& bytes, int codepage)
{
    // Falls back to 1252 whenever no decoder exists, so unknown code pages still yield text.
    if (codepage == 1252 || codepage <= 0)
        return Cp1252::decode(bytes);
    auto it = mDecoders.find(codepage);
    if (it == mDecoders.end()) {
        std::shared_ptr<QStringDecoder> dec;
        // The name of a code page depends on the converter at hand, so several are tried and the
        // first accepted one is kept: for 1251, windows-1251, then cp1251, then ibm1251. The last
        // is the usual name of some East Asian and Macintosh sets.
        const QByteArray names[] = {
            "windows-" + QByteArray::number(codepage), "cp" + QByteArray::number(codepage),
            "ibm" + QByteArray::number(codepage),
            codepage == 932 ? QByteArray("Shift_JIS") : codepage == 936 ? QByteArray("GBK")
            : codepage == 949 ? QByteArray("EUC-KR") : codepage == 950 ? QByteArray("Big5")
            : codepage == 10000 ? QByteArray("macintosh") : QByteArray(),
        };
        for (const QByteArray& n : names) {
            if (n.isEmpty())
                continue;
            // Stateless, because the decoder is shared by unrelated pieces of text; half a
            // character at the end of one must not leak into the next.
            auto d = std::make_shared<QStringDecoder>(n.constData(), QStringConverter::Flag::Stateless);
            if (d->isValid()) {
                dec = d;
                break;
            }
        }
        it = mDecoders.insert(codepage, dec);
    }
    if (!*it)
        return Cp1252::decode(bytes);
    QString out = (**it)(bytes);
    return out;
}

void Parser::ensureRunFormat()
{
    // Keeps the open run while nothing that shapes its format has changed. A word pair such as
    // \b\b0 with no text between therefore does not split a run.
    if (mRunField == mCur.field && mRunFieldResult == mCur.fieldResult && mRunProps == mCur.chr)
        return;
    // Must come before the members below change: the text collected so far belongs to the old
    // format.
    flushRun();
    mRunProps = mCur.chr;
    mRunField = mCur.field;
    mRunFieldResult = mCur.fieldResult;
    mRunFmt = buildCharFormat();
}

void Parser::flushBytes()
{
    if (mPendBytes.isEmpty())
        return;
    // Bytes are decoded together: in code page 932 the escapes \'82\'a0 make one character, which
    // would be lost if each byte were decoded alone.
    mRunText += decode(mPendBytes, mPendCp);
    mPendBytes.clear();
}

// Characters that would break the document's structure (block and object
// markers, control characters) never reach it.
static void dropStructureCharacters(QString& text)
{
    text.removeIf([](QChar c) {
        char16_t u = c.unicode();
        return (u < 0x20 && u != '\t') || u == 0x7F || u == QChar::ObjectReplacementCharacter
               || u == QChar::ParagraphSeparator;
    });
}

void Parser::dropBlankListText()
{
    flushRun();
    if (mListTextStart > mPara.runs.size())
        return;   // the paragraph ended inside the group: nothing to take back
    for (size_t i = mListTextStart; i < mPara.runs.size(); ++i) {
        const Run& r = mPara.runs[i];
        // A picture or any visible character makes the list text worth keeping, and then all of it
        // stays, tabs included.
        if (r.fmt.isImageFormat())
            return;
        for (QChar c : r.text)
            if (!c.isSpace())
                return;
    }
    mPara.runs.erase(mPara.runs.begin() + std::ptrdiff_t(mListTextStart), mPara.runs.end());
}

// Closes the open run and adds it to the paragraph. Runs left empty are not added, so callers may
// flush at any time; mRunFmt stays valid for text that follows.
void Parser::flushRun()
{
    flushBytes();
    dropStructureCharacters(mRunText);
    if (mRunText.isEmpty())
        return;
    mPara.runs.push_back(Run{mRunText, mRunFmt});
    mRunText.clear();
}

void Parser::appendByte(unsigned char c)
{
    if (textSuppressed())
        return;
    // First the format, then the bytes: if the format changed, this closes the old run together
    // with its waiting bytes.
    ensureRunFormat();
    int cp = currentCodepage();
    // Covers a code page that changes while the format stays the same.
    if (!mPendBytes.isEmpty() && cp != mPendCp)
        flushBytes();
    mPendCp = cp;
    mPendBytes.append(char(c));
    if (mCur.fieldResult && mCur.field >= 0)
        mFields[size_t(mCur.field)].hadText = true;
}

void Parser::appendChar(char16_t c)
{
    if (textSuppressed())
        return;
    ensureRunFormat();
    // Bytes that came earlier have to be decoded first, or this character would overtake them.
    flushBytes();
    mRunText.append(QChar(c));
    if (mCur.fieldResult && mCur.field >= 0)
        mFields[size_t(mCur.field)].hadText = true;
}

void Parser::appendUnicode(int value)
{
    if (value < 0)
        value += 65536;
    if (value <= 0)
        return;
    if (value > 0xFFFF) {
        if (value > 0x10FFFF)
            return;
        char32_t cp = char32_t(value);
        appendChar(QChar::highSurrogate(cp));
        appendChar(QChar::lowSurrogate(cp));
        return;
    }
    appendChar(char16_t(value));
}

QColor Parser::colour(int index) const
{
    // Index 0 stands for the automatic colour, so it gives an invalid QColor like an index outside
    // the table. Callers then set no colour and the default applies.
    if (index <= 0 || index >= mColours.size())
        return QColor();
    return mColours[index];
}

// Builds the format for the current state. Font and colour numbers are looked up now, so the
// tables must come before the text that uses them.
QTextCharFormat Parser::buildCharFormat() const
{
    QTextCharFormat f;
    const CharProps& c = mCur.chr;
    int font = c.font < 0 ? mDefaultFont : c.font;
    auto it = mFonts.constFind(font);
    if (it != mFonts.constEnd() && !it->name.isEmpty())
        f.setFontFamilies(QStringList{it->name});
    // 21 half points are 10.5 points.
    f.setFontPointSize(c.fs / 2.0);
    if (c.b)
        f.setFontWeight(QFont::Bold);
    if (c.i)
        f.setFontItalic(true);
    if (c.ul)
        f.setFontUnderline(true);
    if (c.strike)
        f.setFontStrikeOut(true);
    QColor fg = colour(c.cf);
    if (fg.isValid())
        f.setForeground(fg);
    QColor bg = colour(c.cb);
    if (bg.isValid())
        f.setBackground(bg);
    if (c.vert == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vert == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Only the result of a field carries its link or form field properties. They were filled in
    // when the instruction group closed.
    if (mCur.fieldResult && mCur.field >= 0) {
        const Field& fld = mFields[size_t(mCur.field)];
        if (fld.kind == FieldKind::Link) {
            f.setAnchor(true);
            f.setAnchorHref(fld.href);
        } else if (fld.kind == FieldKind::Text) {
            f.setProperty(Rtf::FormFieldName, fld.name);
            f.setProperty(Rtf::FormFieldType, Rtf::FormFieldText);
            f.setProperty(Rtf::FormFieldDefault, fld.defText);
            if (fld.maxLen > 0)
                f.setProperty(Rtf::FormFieldMaxLength, fld.maxLen);
        }
    }
    return f;
}

// Turns the twips of the paragraph state into pixels. Zero values are left unset, which keeps the
// format's defaults.
QTextBlockFormat Parser::buildBlockFormat() const
{
    const ParaProps& p = mCur.para;
    QTextBlockFormat f;
    if (p.li)
        f.setLeftMargin(Rtf::twipsToPixels(p.li));
    if (p.ri)
        f.setRightMargin(Rtf::twipsToPixels(p.ri));
    if (p.fi)
        f.setTextIndent(Rtf::twipsToPixels(p.fi));
    if (p.sb)
        f.setTopMargin(Rtf::twipsToPixels(p.sb));
    if (p.sa)
        f.setBottomMargin(Rtf::twipsToPixels(p.sa));
    switch (p.align) {
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    // With AlignAbsolute left and right mean the sides of the page, so they do not swap in
    // right-to-left paragraphs.
    case 2: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case 3: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    }
    if (!p.tabs.isEmpty()) {
        QList<QTextOption::Tab> tabs = p.tabs;
        // Files may list the stops in any order; those at equal positions keep the order of the
        // file.
        std::stable_sort(tabs.begin(), tabs.end(),
                         [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
        f.setTabPositions(tabs);
    }
    if (p.keepn)
        f.setProperty(Rtf::KeepWithNext, true);
    if (p.pagebb)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QColor bg = colour(p.cbpat);
    if (bg.isValid())
        f.setBackground(bg);
    return f;
}

// ---------------------------------------------------------------------------
// Structure

Para Parser::takeParagraph()
{
    // Both calls are needed: the flush stores the last text in its own format, then the format is
    // brought up to date for the paragraph mark, also when the paragraph is empty.
    flushRun();
    ensureRunFormat();
    Para p = std::move(mPara);
    // A moved-from paragraph has no defined content, so it is set afresh for the next one.
    mPara = Para();
    p.fmt = buildBlockFormat();
    p.mark = mRunFmt;
    if (mPageBreakPending) {
        p.fmt.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        mPageBreakPending = false;
    }
    return p;
}

void Parser::endParagraph()
{
    // Inside a table the paragraph only joins the open cell; \cell closes that cell later.
    if (mCur.para.intbl) {
        mCell.paras.push_back(takeParagraph());
        mCellOpen = true;
        return;
    }
    // The first paragraph outside ends the table, which has to be written before it to keep the
    // order. Rows that follow each other without such a paragraph form one table.
    closeTable();
    mEm.paragraph(takeParagraph());
}

void Parser::pageBreak()
{
    // Without the flush, text still in the open run would not show in the test below. An empty
    // paragraph is not ended, so a \page right after \par adds no blank line.
    flushRun();
    if (!mPara.runs.empty())
        endParagraph();
    mPageBreakPending = true;
}

void Parser::endCell()
{
    // The text before \cell has no \par of its own, so a closed cell has at least one paragraph,
    // possibly empty.
    mCell.paras.push_back(takeParagraph());
    mRow.cells.push_back(std::move(mCell));
    mCell = Cell();
    mCellOpen = false;
}

void Parser::endRow()
{
    flushRun();
    // Text after the last \cell becomes a further cell instead of being lost.
    if (mCellOpen || !mPara.runs.empty())
        endCell();
    if (mRow.cells.empty())
        return;
    // Copied, not moved, as the next row may rely on the same definitions. They are read at the
    // end of the row, so it does not matter whether the file puts them before or after the cells.
    mRow.defs = mRowDefs;
    mRow.left = mRowLeft;
    mRow.align = mRowAlign;
    if (!mTable)
        mTable.emplace();
    mTable->rows.push_back(std::move(mRow));
    mRow = Row();
}

void Parser::closeTable()
{
    // A row still open when the table ends is completed first, so its cells are not lost.
    if (mCellOpen || !mRow.cells.empty())
        endRow();
    if (!mTable)
        return;
    Table t = std::move(*mTable);
    // Reset before emitting, so the next row starts a new table.
    mTable.reset();
    emitTable(t);
}

// Rows whose cells end at different edges (LibreOffice writes a merged cell
// as one wider cell, with fewer \cellx in its row) are laid on the grid of
// all the table's edges: each cell takes the columns between its edges, as a
// merge across them.
void Parser::alignCellsToEdges(Table& table) const
{
    // With edges 1000, 2000, 3000 in one row and 2000, 3000 in another, the grid has three
    // columns. The second row's first cell ends at index 1, so it takes columns 0 and 1 as a
    // merge, and its second cell takes column 2.
    std::vector<int> edges;
    bool differ = false;
    const std::vector<CellDef>* first = nullptr;
    for (const Row& row : table.rows) {
        if (row.defs.empty())
            continue;
        if (!first)
            first = &row.defs;
        else if (row.defs.size() != first->size()
                 || !std::equal(row.defs.begin(), row.defs.end(), first->begin(),
                                [](const CellDef& a, const CellDef& b) { return a.x == b.x; }))
            differ = true;
        for (const CellDef& d : row.defs)
            edges.push_back(d.x);
    }
    if (!differ)
        return;
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (int(edges.size()) > mLim.maxTableColumns)
        return;   // too many to lay out: the cells stay in their order
    for (Row& row : table.rows) {
        // Only rows that say where each of their cells ends, in order.
        if (row.defs.empty() || row.cells.size() > row.defs.size())
            continue;
        bool ordered = true;
        // Edges that do not grow give no usable column span, so such a row is left as it is.
        for (size_t i = 1; i < row.defs.size(); ++i)
            ordered = ordered && row.defs[i].x > row.defs[i - 1].x;
        if (!ordered)
            continue;
        std::vector<Cell> cells;
        std::vector<CellDef> defs;
        size_t col = 0;
        for (size_t i = 0; i < row.defs.size(); ++i) {
            const CellDef& d = row.defs[i];
            // Each edge of the row is in the list, so the search finds its exact index, which is
            // the last column the cell covers.
            const size_t last = size_t(std::lower_bound(edges.begin(), edges.end(), d.x) - edges.begin());
            if (last < col)
                break;
            for (size_t k = col; k <= last; ++k) {
                CellDef nd = d;
                nd.x = edges[k];
                if (k == col) {
                    nd.hmergeFirst = d.hmergeFirst || last > col;
                    // Only the first column gets the content; a definition without a cell gets an
                    // empty one, so cells and definitions stay in step.
                    cells.push_back(i < row.cells.size() ? std::move(row.cells[i]) : Cell());
                } else {
                    nd.hmergeFirst = false;
                    nd.hmerge = true;
                    // The columns a cell was spread over take no part in vertical merges of their
                    // own, as the first column carries the whole merge downwards.
                    nd.vmergeFirst = nd.vmerge = false;
                    cells.push_back(Cell());
                }
                defs.push_back(nd);
            }
            // The next cell starts right after this one, so no column is used twice.
            col = last + 1;
        }
        // Cells past the last edge stay after it, as before.
        for (size_t i = row.defs.size(); i < row.cells.size(); ++i)
            cells.push_back(std::move(row.cells[i]));
        while (!cells.empty() && cells.size() > defs.size() && cells.back().paras.empty())
            cells.pop_back();
        row.cells = std::move(cells);
        row.defs = std::move(defs);
    }
}

void Parser::emitTable(Table& table)
{
    if (table.rows.empty())
        return;
    // Has to come first, as it can change how many cells and definitions a row has, and the column
    // count is taken from the cells.
    alignCellsToEdges(table);
    int cols = 1;
    size_t widest = 0;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        int n = int(table.rows[r].cells.size());
        if (n > cols) {
            cols = n;
        }
        if (table.rows[r].defs.size() > table.rows[widest].defs.size())
            widest = r;
    }
    if (cols > mLim.maxTableColumns) {
        warn(QStringLiteral("Table cells past the column limit were joined into the last column."));
        cols = mLim.maxTableColumns;
    }
    qint64 budget = mLim.maxTableCells - mCellsUsed;
    // Only whole rows fit: with 10 cells left and 3 columns, 3 rows stay a table. With nothing
    // left there are none, and all the rows become paragraphs.
    int rows = int(std::min<qint64>(qint64(table.rows.size()), std::max<qint64>(0, budget / cols)));
    std::vector<Row> overflow;
    if (rows < int(table.rows.size())) {
        warn(QStringLiteral("Table rows past the cell limit were read as paragraphs."));
        overflow.assign(std::make_move_iterator(table.rows.begin() + rows),
                        std::make_move_iterator(table.rows.end()));
        table.rows.resize(size_t(rows));
    }
    if (rows > 0) {
        mCellsUsed += qint64(rows) * cols;
        QTextTableFormat fmt;
        fmt.setCellSpacing(0);
        fmt.setCellPadding(Rtf::twipsToPixels(108));
        fmt.setBorderCollapse(true);
        bool borders = false;
        bool merges = false;
        for (const Row& row : table.rows)
            for (const CellDef& d : row.defs) {
                // Borders are kept per table: one cell with a border gives the whole table a thin
                // one.
                borders = borders || d.borders;
                merges = merges || d.hmergeFirst || d.vmergeFirst;
            }
        fmt.setBorder(borders ? 1 : 0);
        fmt.setBorderStyle(borders ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
        const Row& wide = table.rows[widest];
        if (wide.align == 1)
            fmt.setAlignment(Qt::AlignHCenter);
        else if (wide.align == 2)
            fmt.setAlignment(Qt::AlignRight);
        if (!wide.defs.empty()) {
            QList<QTextLength> widths;
            int prev = wide.left;
            for (int c = 0; c < cols; ++c) {
                // A width is the distance from the previous edge: left 0 and edges 1000, 3000 give
                // 1000 and 2000 twips. A column whose edge is absent or not further right gets no
                // fixed width and is laid out freely.
                if (c < int(wide.defs.size()) && wide.defs[size_t(c)].x > prev) {
                    widths.append(QTextLength(QTextLength::FixedLength,
                                              Rtf::twipsToPixels(wide.defs[size_t(c)].x - prev)));
                    prev = wide.defs[size_t(c)].x;
                } else {
                    widths.append(QTextLength());
                }
            }
            fmt.setColumnWidthConstraints(widths);
        }
        mEm.table(fmt, rows, cols, table.rows, merges, mColours, mMergeBudget);
        if (mEm.mergesDropped())
            warn(QStringLiteral("Table cells past the merge limit were left apart."));
    }
    // The rows that did not fit follow the table, one paragraph after another in reading order, so
    // their text is kept.
    for (Row& row : overflow)
        for (Cell& cell : row.cells)
            for (Para& p : cell.paras)
                mEm.paragraph(p);
}

void Parser::finish()
{
    // The data may end inside a skipped group. Closing the real groups runs the same handlers as
    // their braces would, which may still add a picture or a field to the paragraph, so the last
    // flush comes after it.
    mOverflow = 0;
    // close what the file left open, so pictures and fields end properly
    while (!mStack.empty())
        closeGroup();
    flushRun();
    bool pending = !mPara.runs.empty();
    if (pending && mCur.para.intbl) {
        endCell();
        pending = false;
    }
    closeTable();
    if (pending) {
        Para p = takeParagraph();
        mEm.finish(&p);
    } else {
        mEm.finish(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Destinations

void Parser::commitFont()
{
    // Called at each semicolon, \f and group end, often with nothing to store. The first name
    // given to a number stays.
    QString name = mFontName.trimmed();
    mFontName.clear();
    if (mFontDef < 0 || name.isEmpty())
        return;
    auto it = mFonts.find(mFontDef);
    if (it != mFonts.end() && it->name.isEmpty())
        it->name = name;
}

void Parser::commitColour()
{
    if (mColours.size() >= mLim.maxTableEntries)
        return;
    // An entry without components, as in the usual leading semicolon, stays invalid and means
    // automatic. With \red255 alone the other two count as 0.
    if (mRed < 0 && mGreen < 0 && mBlue < 0)
        mColours.append(QColor());
    else
        mColours.append(QColor(std::max(mRed, 0), std::max(mGreen, 0), std::max(mBlue, 0)));
    mRed = mGreen = mBlue = -1;
}

void Parser::finishPicture()
{
    if (mPictTooBig) {
        warn(QStringLiteral("A picture larger than the limit was dropped."));
        mPictData.clear();
        return;
    }
    // The name comes from the data, so equal pictures share one resource, and one already in the
    // document is found again when text is inserted later.
    QByteArray hash = QCryptographicHash::hash(mPictData, QCryptographicHash::Sha1).toHex().left(24);
    QString name = QStringLiteral("rtfimage:") + QString::fromLatin1(hash);
    QSize size;
    auto known = mPictSizes.constFind(name);
    if (known != mPictSizes.constEnd()) {
        size = *known; // the same picture again: decoded once
    } else {
        RtfPicture::Decoded pic = RtfPicture::decode(mPictKind, mPictData, mLim.maxImagePixels);
        if (!pic.ok) {
            mPictData.clear();
            if (!pic.error.isEmpty())
                warn(pic.error);
            return;
        }
        QUrl url(name);
        if (!mDoc->resource(QTextDocument::ImageResource, url).isValid()) {
            // Only pictures newly added to the document count towards the total. The product is
            // taken in 64 bits because two int sides could overflow.
            qint64 pixels = qint64(pic.size.width()) * pic.size.height();
            if (pixels > mLim.maxTotalImagePixels - mPixelsUsed) {
                mPictData.clear();
                warn(QStringLiteral("Pictures past the limit of their total size were left out."));
                return;
            }
            mPixelsUsed += pixels;
            mDoc->addResource(QTextDocument::ImageResource, url, pic.resource);
        }
        size = pic.size;
        mPictSizes.insert(name, size);
    }
    mPictData.clear();
    // display size: the goal size when the file gives one, else the
    // picture's own size (pixels for bitmaps), in whole twips from 1 on
    double wt = mPicWGoal > 0 ? mPicWGoal : size.width() * Rtf::TwipsPerPixel;
    double ht = mPicHGoal > 0 ? mPicHGoal : size.height() * Rtf::TwipsPerPixel;
    double w = Rtf::twipsToPixels(std::clamp(std::round(wt * mPicScaleX / 100.0), 1.0, double(kMaxMeasure)));
    double h = Rtf::twipsToPixels(std::clamp(std::round(ht * mPicScaleY / 100.0), 1.0, double(kMaxMeasure)));

    // Text before the picture has to become a run first. The second call is needed when the format
    // did not change, as the first one then leaves the run open.
    ensureRunFormat();
    flushRun();
    QTextImageFormat img;
    img.merge(mRunFmt);
    img.setName(name);
    img.setWidth(w);
    img.setHeight(h);
    // Added directly and not through the run text, where the object character would be filtered
    // out.
    mPara.runs.push_back(Run{QString(QChar::ObjectReplacementCharacter), img});
    if (mCur.fieldResult && mCur.field >= 0)
        mFields[size_t(mCur.field)].hadText = true;
}

void Parser::parseFieldInst(int index)
{
    if (index < 0 || index >= int(mFields.size()))
        return;
    Field& f = mFields[size_t(index)];
    QString inst = f.inst.trimmed();
    // The first word decides the kind, in any case of letters; other instructions leave it None,
    // and their results read as plain text.
    QString word = inst.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
    if (word == QLatin1String("HYPERLINK")) {
        QString rest = inst.mid(inst.indexOf(QLatin1String("HYPERLINK"), 0, Qt::CaseInsensitive) + 9).trimmed();
        QString target, anchor;
        // arguments: "url" or url, and the switch \l "anchor"
        int i = 0;
        // Reads one argument from position i and moves past it. A quoted one may hold spaces, and
        // without a closing quote it runs to the end.
        auto readArg = [&](QString& out) {
            while (i < rest.size() && rest[i].isSpace())
                ++i;
            if (i < rest.size() && rest[i] == QLatin1Char('"')) {
                int j = rest.indexOf(QLatin1Char('"'), i + 1);
                if (j < 0)
                    j = rest.size();
                out = rest.mid(i + 1, j - i - 1);
                i = j + 1;
            } else {
                int j = i;
                while (j < rest.size() && !rest[j].isSpace())
                    ++j;
                out = rest.mid(i, j - i);
                i = j;
            }
        };
        while (i < rest.size()) {
            QString arg;
            readArg(arg);
            if (arg == QLatin1String("\\l")) {
                readArg(anchor);
            } else if (arg.startsWith(QLatin1Char('\\'))) {
                // other switches (\o, \t, ...) carry one argument or none
                continue;
            } else if (target.isEmpty()) {
                target = arg;
            }
        }
        f.kind = FieldKind::Link;
        // From HYPERLINK "a.htm" \l "top" come the target a.htm and the anchor top, joined as
        // a.htm#top. A link within the document has no target and becomes #top.
        f.href = target + (anchor.isEmpty() ? QString() : QLatin1Char('#') + anchor);
    } else if (word == QLatin1String("FORMTEXT")) {
        f.kind = FieldKind::Text;
    } else if (word == QLatin1String("FORMCHECKBOX")) {
        f.kind = FieldKind::CheckBox;
    }
    // The type in the form field data overrides the instruction word.
    if (f.kind == FieldKind::Text && f.type == 1)
        f.kind = FieldKind::CheckBox;
}

void Parser::finishField(int index)
{
    if (index < 0 || index >= int(mFields.size()))
        return;
    const Field& f = mFields[size_t(index)];
    // Links and text fields with a result are already in the text through their formats; only
    // check boxes and empty text fields need a run made here.
    if (f.kind != FieldKind::CheckBox && !(f.kind == FieldKind::Text && !f.hadText))
        return;
    ensureRunFormat();
    flushRun();
    QTextCharFormat fmt = mRunFmt;
    fmt.setProperty(Rtf::FormFieldName, f.name);
    if (f.kind == FieldKind::CheckBox) {
        // A result of 0 or 1 is the state itself; any other value leaves it to the default, so res
        // 25 with defRes 1 is checked.
        bool checked = (f.res == 0 || f.res == 1) ? f.res == 1 : f.defRes == 1;
        fmt.setProperty(Rtf::FormFieldType, Rtf::FormFieldCheckBox);
        fmt.setProperty(Rtf::FormFieldChecked, checked);
        fmt.setProperty(Rtf::FormFieldDefault, f.defRes == 1);
        mPara.runs.push_back(Run{QString(QChar(checked ? Rtf::CheckBoxOn : Rtf::CheckBoxOff)), fmt});
    } else {
        // an empty text field keeps a place in the text, as word processors do
        fmt.setProperty(Rtf::FormFieldType, Rtf::FormFieldText);
        fmt.setProperty(Rtf::FormFieldDefault, f.defText);
        if (f.maxLen > 0)
            fmt.setProperty(Rtf::FormFieldMaxLength, f.maxLen);
        mPara.runs.push_back(Run{QString(5, QChar(0x2002)), fmt});
    }
}

// Runs one parse and hands back the cursor behind the inserted content. The result is ok even for
// damaged input, with truncated and the warnings telling what was lost. page may be null when the
// caller does not want the page setup.
RtfReadResult readInto(const QByteArray& rtf, QTextCursor& cursor, bool documentMode, const RtfLimits& limits,
                       Rtf::PageSetup* page)
{
    RtfReadResult result;
    Emitter em(cursor, documentMode);
    Parser parser(rtf, limits, cursor.document(), em);
    parser.run();
    cursor = em.cursor();
    result.ok = true;
    result.warnings = parser.warnings;
    result.truncated = parser.truncated;
    if (page)
        *page = parser.page;
    return result;
}

} // namespace

// Tests the start only: an optional UTF-8 byte order mark, then blanks, then the opening group.
// Empty data gives false.
bool RtfReader::looksLikeRtf(const QByteArray& data)
{
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    QByteArrayView rest = QByteArrayView(data).sliced(i);
    return rest.startsWith("{\\rtf") || rest.startsWith("{\\urtf");
}

RtfReadResult RtfReader::read(const QByteArray& rtf, QTextDocument* doc, const RtfLimits& limits)
{
    RtfReadResult result;
    if (!doc) {
        result.error = QStringLiteral("No document to read into.");
        return result;
    }
    if (!looksLikeRtf(rtf)) {
        result.error = QStringLiteral("The data is not an RTF document.");
        return result;
    }
    // Only after both checks, so a failed call leaves the document as it was.
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    Rtf::PageSetup page;
    result = readInto(rtf, cursor, true, limits, &page);
    cursor.endEditBlock();
    // Stored after reading because the sizes are known only then, and before setModified(), so
    // that a freshly read document counts as unmodified.
    Rtf::setPageSetup(*doc, page);
    doc->setModified(false);
    return result;
}

RtfReadResult RtfReader::insert(const QByteArray& rtf, QTextCursor& cursor, const RtfLimits& limits)
{
    RtfReadResult result;
    if (cursor.isNull()) {
        result.error = QStringLiteral("No document to read into.");
        return result;
    }
    if (!looksLikeRtf(rtf)) {
        result.error = QStringLiteral("The data is not an RTF document.");
        return result;
    }
    // Removing the selection and inserting form one edit block, so a single undo takes back both.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextCursor work = cursor;
    // Passes no page, so the page setup of the inserted text does not touch that of the document.
    result = readInto(rtf, work, false, limits, nullptr);
    cursor.endEditBlock();
    // Leaves the caller's cursor behind the new text, without a selection.
    cursor.setPosition(work.position());
    return result;
}
