#include "ResultDocument.h"

#include "Cp1252.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "RtfWriter.h"

#include <QBuffer>
#include <QMutex>
#include <algorithm>
#include <charconv>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextImageFormat>
#include <QUrl>

namespace {
QByteArray pictureRtf(const QImage& image);
}

QString ResultDocument::Paragraph::text() const
{
    QString out;
    for (const Run& r : runs)
        out += r.text;
    return out;
}

ResultDocument::ResultDocument()
    : mText(std::make_unique<QTextDocument>())
{
    mText->setUndoRedoEnabled(false);
    clear();
}

ResultDocument::~ResultDocument() = default;

void ResultDocument::clear()
{
    mParagraphs.assign(1, Paragraph{});
    mBold = false;
    mColour = qRgb(0, 0, 0);
    mLoaded = false;
    mText->clear();
    mEncoded.clear();
    mEncodedPictures.clear();
    mEncodedCount = 0;
    mColourTable.clear();
    mRunHeads.clear();
    mHead.clear();
    mImageRtf.clear();
    mLoadedRtf.clear();
    mIconFormats.clear(); // the shown document's resources went with clear()
    mParagraphFormatSet = false;
    mHeld.clear();
    mHeldParagraph = -1;
    mHeldFormat.reset();
    mHeldPictureWidth = 0;
    // The emptied document holds none of its formats any more.
    for (RunFormat& f : mRunFormats)
        f.shown.own = false;
    for (auto& [key, f] : mPlainFormats)
        f.own = false;
    mCaret = QTextCursor(mText.get());
    mCaret.setBlockFormat(QTextBlockFormat());
}

bool ResultDocument::showFile(const QString& path, QString* error)
{
    clear();
    if (!LoadRtfFile(mText.get(), path, error))
        return false;
    mCaret.movePosition(QTextCursor::End);
    mLoaded = !mText->isEmpty();
    return true;
}

bool ResultDocument::atStart() const
{
    return mParagraphs.size() == 1 && mParagraphs.front().runs.empty() && !mLoaded;
}

void ResultDocument::setParagraphFormat(int leftIndent, const Tabs& tabs)
{
    Paragraph& p = mParagraphs.back();
    // A run sets the same stops again and again: the shown paragraph
    // changes only when they differ.
    if (mParagraphFormatSet && p.leftIndent == leftIndent && p.tabs == tabs)
        return;
    mParagraphFormatSet = true;
    p.leftIndent = leftIndent;
    p.tabs = tabs;
    // The format is that of the paragraph that holds the insertion point:
    // one begun in this batch is made with it when the batch is shown; one
    // shown already changes with the batch too, in its edit (text held for
    // it goes into it after), or now when nothing is batched.
    if (mHeldParagraph >= 0) {
        QTextBlockFormat& held = mHeld[size_t(mHeldParagraph)].paragraph;
        held = blockFormatFor(held, leftIndent, tabs);
    } else if (mBatched) {
        mHeldFormat = blockFormatFor(mHeldFormat ? *mHeldFormat : mCaret.blockFormat(), leftIndent, tabs);
        postShow();
    } else {
        mCaret.setBlockFormat(blockFormatFor(mCaret.blockFormat(), leftIndent, tabs));
    }
}

QTextBlockFormat ResultDocument::blockFormatFor(const QTextBlockFormat& base, int leftIndent, const Tabs& tabs)
{
    auto make = [&](QTextBlockFormat f) {
        f.setLeftMargin(Rtf::twipsToPixels(leftIndent));
        QList<QTextOption::Tab> qtabs;
        qtabs.reserve(qsizetype(tabs.size()));
        for (int t : tabs)
            qtabs.append(QTextOption::Tab(Rtf::twipsToPixels(t), QTextOption::LeftTab));
        f.setTabPositions(qtabs);
        return f;
    };
    // A run's paragraphs have an indent and tab stops and nothing else, and
    // few different ones: each is made once.
    const int own = int(base.hasProperty(QTextFormat::BlockLeftMargin)) + int(base.hasProperty(QTextFormat::TabPositions));
    if (base.propertyCount() != own)
        return make(base);
    auto it = mPlainFormats.find({leftIndent, tabs});
    if (it == mPlainFormats.end())
        it = mPlainFormats.emplace(std::pair{leftIndent, tabs}, Shown<QTextBlockFormat>{make(QTextBlockFormat())}).first;
    else
        ownCopy(it->second);
    return it->second.format;
}

namespace {
QTextCharFormat asFormat(const QTextFormat& f, const QTextCharFormat*) { return f.toCharFormat(); }
QTextImageFormat asFormat(const QTextFormat& f, const QTextImageFormat*) { return f.toImageFormat(); }
QTextBlockFormat asFormat(const QTextFormat& f, const QTextBlockFormat*) { return f.toBlockFormat(); }
} // namespace

template <class Format> void ResultDocument::ownCopy(Shown<Format>& f)
{
    if (f.own)
        return;
    // An equal format is the same format to the document: its own copy in
    // place of ours changes nothing it shows. The list shares them.
    const QList<QTextFormat> held = mText->allFormats();
    for (const QTextFormat& h : held) {
        if (h == f.format) {
            f.format = asFormat(h, static_cast<const Format*>(nullptr));
            f.own = true;
            return;
        }
    }
}

void ResultDocument::hold(Held&& piece)
{
    mHeld.push_back(std::move(piece));
    postShow();
}

void ResultDocument::postShow()
{
    if (!mShowPosted) {
        // Before the next turn of the event loop paints anything.
        mShowPosted = true;
        QMetaObject::invokeMethod(
            mText.get(),
            [this] {
                mShowPosted = false;
                showPending();
            },
            Qt::QueuedConnection);
    }
}

void ResultDocument::newParagraph()
{
    Paragraph next;
    next.leftIndent = mParagraphs.back().leftIndent;
    next.tabs = mParagraphs.back().tabs;
    mParagraphs.push_back(std::move(next));
    if (!mBatched) {
        mCaret.insertBlock(); // keeps the block format
        return;
    }
    // The new paragraph starts with the format of the one before it.
    Held end;
    end.kind = Held::Kind::ParagraphEnd;
    end.paragraph = mHeldParagraph >= 0 ? mHeld[size_t(mHeldParagraph)].paragraph
                    : mHeldFormat       ? *mHeldFormat
                                        : mCaret.blockFormat();
    hold(std::move(end));
    mHeldParagraph = qsizetype(mHeld.size()) - 1;
}

void ResultDocument::showText(const QString& text, bool bold, QRgb colour)
{
    auto it = std::find_if(mRunFormats.begin(), mRunFormats.end(),
                           [&](const RunFormat& f) { return f.bold == bold && f.colour == colour; });
    if (it == mRunFormats.end()) {
        QTextCharFormat made;
        made.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        made.setForeground(QColor::fromRgb(colour));
        it = mRunFormats.insert(mRunFormats.end(), RunFormat{bold, colour, {made}});
    }
    mCaret.insertText(text, it->shown.format);
    ownCopy(it->shown);
}

void ResultDocument::appendTextRun(const QString& text)
{
    if (text.isEmpty())
        return;
    std::vector<Run>& runs = mParagraphs.back().runs;
    if (!runs.empty() && runs.back().iconKey.isEmpty() && runs.back().bold == mBold
        && runs.back().colour == mColour)
        runs.back().text += text;
    else
        runs.push_back(Run{text, {}, mBold, mColour});
    if (!mBatched) {
        showText(text, mBold, mColour);
        return;
    }
    // Text in the format of the text held last joins it: one insert.
    if (!mHeld.empty() && mHeld.back().kind == Held::Kind::Text && mHeld.back().bold == mBold
        && mHeld.back().colour == mColour) {
        mHeld.back().text += text;
        return;
    }
    Held run;
    run.text = text;
    run.bold = mBold;
    run.colour = mColour;
    hold(std::move(run));
}

void ResultDocument::showHeld()
{
    mShowing = true;
    mCaret.beginEditBlock();
    // The paragraph shown already first: what the batch adds to it and the
    // paragraphs begun after it follow its new format.
    if (mHeldFormat) {
        mCaret.setBlockFormat(*mHeldFormat);
        mHeldFormat.reset();
    }
    // The format of the paragraph that holds the insertion point, once it
    // is needed.
    std::optional<QTextBlockFormat> current;
    const size_t n = mHeld.size();
    for (size_t k = 0; k < n;) {
        const Held& h = mHeld[k];
        switch (h.kind) {
        case Held::Kind::Text: {
            // Text, the paragraph ends after it and the text of the
            // paragraphs they begin go in as one insert while they keep
            // this text's bold and colour and the paragraph format of the
            // paragraph it starts in: the shown document makes each of
            // those paragraphs as it makes a paragraph end after text in
            // that format (the paragraph format carried on, the text's
            // character format for the paragraph mark).
            size_t end = k + 1;
            for (; end < n; ++end) {
                const Held& next = mHeld[end];
                if (next.kind == Held::Kind::Text) {
                    if (next.bold != h.bold || next.colour != h.colour)
                        break;
                } else if (next.kind == Held::Kind::ParagraphEnd) {
                    if (!current)
                        current = mCaret.blockFormat();
                    if (next.paragraph != *current)
                        break;
                } else {
                    break;
                }
            }
            if (end == k + 1) {
                showText(h.text, h.bold, h.colour);
            } else {
                QString joined = h.text;
                for (size_t j = k + 1; j < end; ++j) {
                    if (mHeld[j].kind == Held::Kind::Text)
                        joined += mHeld[j].text;
                    else
                        joined += QChar::ParagraphSeparator;
                }
                showText(joined, h.bold, h.colour);
            }
            k = end;
            break;
        }
        case Held::Kind::ParagraphEnd:
            mCaret.insertBlock(h.paragraph);
            current = h.paragraph;
            ++k;
            break;
        case Held::Kind::Picture:
            mCaret.insertImage(*h.picture);
            ++k;
            break;
        }
    }
    mCaret.endEditBlock();
    mHeld.clear();
    mHeldParagraph = -1;
    mHeldPictureWidth = 0;
    mShowing = false;
}

void ResultDocument::setBatched(bool on)
{
    if (!on)
        showAll();
    mBatched = on;
}

void ResultDocument::insertText(const QString& text)
{
    // One edit of the shown document: it settles once for the whole text.
    const bool edit = !mBatched;
    if (edit)
        mCaret.beginEditBlock();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        appendTextRun(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        newParagraph();
        start = i + 1;
    }
    appendTextRun(text.mid(start));
    if (edit)
        mCaret.endEditBlock();
}

void ResultDocument::insertIcon(const QString& key)
{
    // One resource per picture key: the shown document and its RTF hold
    // each status picture once however often it appears.
    mParagraphs.back().runs.push_back(Run{{}, key, mBold, mColour});
    auto it = mIconFormats.find(key);
    if (it == mIconFormats.end()) {
        const QString name = QStringLiteral("zadicon:") + key;
        const QUrl url(name);
        QImage image;
        const QVariant held = mText->resource(QTextDocument::ImageResource, url);
        if (held.isNull()) {
            image = iconFor(key);
            mText->addResource(QTextDocument::ImageResource, url, image);
        } else {
            image = held.value<QImage>();
        }
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(image.width());
        f.setHeight(image.height());
        it = mIconFormats.emplace(key, Shown<QTextImageFormat>{f}).first;
    } else {
        ownCopy(it->second);
    }
    showPicture(it->second.format);
}

void ResultDocument::showPicture(const QTextImageFormat& picture)
{
    if (mBatched) {
        mHeldPictureWidth = std::max(mHeldPictureWidth, int(std::ceil(picture.width())));
        Held p;
        p.kind = Held::Kind::Picture;
        p.picture = picture;
        hold(std::move(p));
        return;
    }
    // In an edit block of its own, as text is: the shown document settles
    // once, without placing the caret on a laid-out line.
    mCaret.beginEditBlock();
    mCaret.insertImage(picture);
    mCaret.endEditBlock();
}

void ResultDocument::insertImage(const QImage& image)
{
    mParagraphs.back().runs.push_back(Run{{}, QString(), mBold, mColour, int(mImageRtf.size())});
    mImageRtf.push_back(pictureRtf(image));
    const QString name = QStringLiteral("zadimage:%1").arg(++mImageCount);
    mText->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    showPicture(f);
}

// ---------------------------------------------------------------------------
// RTF

namespace {

// A picture of at most 256 colours as a palette of exactly those colours
// (no change to any pixel), else as it is.
QImage withOwnPalette(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (!colours.contains(line[x])) {
                if (colours.size() == 256)
                    return image;
                colours.append(line[x]);
            }
        }
    }
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(colours);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            out[x] = uchar(colours.indexOf(line[x]));
    }
    return indexed;
}

QByteArray encodePicture(const QImage& image)
{
    // Each appearance of a picture is written in full: keep it small.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    withOwnPalette(image).save(&buffer, "PNG", 0);
    const QByteArray hex = png.toHex();
    QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
                     + QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(image.width() * 15)
                     + "\\pichgoal" + QByteArray::number(image.height() * 15) + "\r\n";
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += hex.mid(i, 128);
        out += "\r\n";
    }
    out += '}';
    return out;
}

// The RTF of a picture. The status pictures are few and the same in every
// document of a run and of the next: each is encoded once per process.
QByteArray pictureRtf(const QImage& image)
{
    struct Known {
        QImage image;
        QByteArray rtf;
    };
    static QMutex lock;
    static std::vector<Known> known;
    constexpr size_t kKept = 32;
    QMutexLocker held(&lock);
    for (const Known& k : known)
        if (k.image == image)
            return k.rtf;
    QByteArray rtf = encodePicture(image);
    if (known.size() < kKept && image.width() * image.height() <= 64 * 64)
        known.push_back(Known{image, rtf});
    return rtf;
}

void appendNumber(QByteArray& out, int n)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

template <qsizetype N> void appendLiteral(QByteArray& out, const char (&text)[N])
{
    out.append(text, N - 1);
}

} // namespace

int ResultDocument::colourIndex(QRgb colour)
{
    auto it = std::find(mColourTable.begin(), mColourTable.end(), colour);
    if (it == mColourTable.end())
        it = mColourTable.insert(mColourTable.end(), colour);
    return int(it - mColourTable.begin()) + 1;
}

const QByteArray& ResultDocument::runHead(bool bold, QRgb colour)
{
    for (const RunHead& h : mRunHeads)
        if (h.bold == bold && h.colour == colour)
            return h.rtf;
    // The first run of a colour gives it its place in the colour table.
    QByteArray made;
    if (bold)
        appendLiteral(made, "{\\b\\cf");
    else
        appendLiteral(made, "{\\cf");
    appendNumber(made, colourIndex(colour));
    made.append(' ');
    return mRunHeads.emplace_back(RunHead{bold, colour, std::move(made)}).rtf;
}

void ResultDocument::encodeParagraph(QByteArray& out, const Paragraph& p, std::vector<Piece>* pictures)
{
    auto picture = [&](const QByteArray& rtf) {
        if (pictures)
            pictures->push_back(Piece{out.size(), &rtf});
        else
            out += rtf;
    };
    // A document has few different paragraph formats: each one's RTF is
    // made once.
    auto head = mParagraphHeads.find({p.leftIndent, p.tabs});
    if (head == mParagraphHeads.end()) {
        QByteArray made;
        appendLiteral(made, "\\pard\\plain\\fs17\\li");
        appendNumber(made, p.leftIndent);
        for (int t : p.tabs)
            if (t > 0) {
                appendLiteral(made, "\\tx");
                appendNumber(made, t);
            }
        made.append(' ');
        head = mParagraphHeads.emplace(std::pair{p.leftIndent, p.tabs}, std::move(made)).first;
    }
    out += head->second;
    for (const Run& r : p.runs) {
        if (!r.text.isEmpty()) {
            out += runHead(r.bold, r.colour);
            RtfWriter::appendText(out, r.text);
            out.append('}');
        } else if (r.image >= 0) {
            picture(mImageRtf.at(size_t(r.image)));
        } else if (!r.iconKey.isEmpty()) {
            auto it = mPictureRtf.find(r.iconKey);
            if (it == mPictureRtf.end())
                it = mPictureRtf.emplace(r.iconKey, pictureRtf(iconFor(r.iconKey))).first;
            picture(it->second);
        }
    }
}

std::vector<QByteArrayView> ResultDocument::rtfPieces()
{
    if (mLoaded) {
        showAll();
        mLoadedRtf = RtfWriter::write(*mText);
        return {mLoadedRtf};
    }
    // The colour table comes first but may grow with the last paragraphs:
    // encode them before the header.
    for (; mEncodedCount + 1 < mParagraphs.size(); ++mEncodedCount) {
        encodeParagraph(mEncoded, mParagraphs[mEncodedCount], &mEncodedPictures);
        mEncoded += "\\par\r\n";
    }
    mTail.clear();
    encodeParagraph(mTail, mParagraphs.back());
    mTail += "\\par\r\n}\r\n";

    // The header changes only when the colour table grows.
    if (mHead.isEmpty() || mHeadColours != mColourTable.size()) {
        mHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n"
                "{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n{\\colortbl ;";
        for (QRgb c : mColourTable)
            mHead += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
                     + QByteArray::number(qBlue(c)) + ';';
        mHead += "}\r\n\\viewkind4\\uc1\r\n";
        mHeadColours = mColourTable.size();
    }

    std::vector<QByteArrayView> pieces;
    pieces.reserve(2 * mEncodedPictures.size() + 3);
    pieces.emplace_back(mHead);
    qsizetype at = 0;
    for (const Piece& p : mEncodedPictures) {
        pieces.emplace_back(mEncoded.constData() + at, p.textEnd - at);
        pieces.emplace_back(*p.picture);
        at = p.textEnd;
    }
    pieces.emplace_back(mEncoded.constData() + at, mEncoded.size() - at);
    pieces.emplace_back(mTail);
    return pieces;
}

QByteArray ResultDocument::toRtf()
{
    const std::vector<QByteArrayView> pieces = rtfPieces();
    qsizetype size = 0;
    for (QByteArrayView piece : pieces)
        size += piece.size();
    QByteArray all;
    all.reserve(size);
    for (QByteArrayView piece : pieces)
        all += piece;
    return all;
}

QString ResultDocument::plainText() const
{
    QStringList lines;
    for (const Paragraph& p : mParagraphs) {
        QString line;
        for (const Run& r : p.runs)
            line += r.image >= 0          ? QStringLiteral("[IMAGE]")
                    : r.iconKey.isEmpty() ? r.text
                                          : QStringLiteral("[%1]").arg(r.iconKey);
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList ResultDocument::iconKeys() const
{
    QStringList keys;
    for (const Paragraph& p : mParagraphs)
        for (const Run& r : p.runs)
            if (!r.iconKey.isEmpty())
                keys << r.iconKey;
    return keys;
}

QImage ResultDocument::iconFor(const QString& key) const
{
    const QImage image = mIcons ? mIcons(key) : QImage();
    return image.isNull() ? builtInIcon(key) : image;
}

QImage ResultDocument::builtInIcon(const QString& key)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QString base = key.endsWith(QLatin1String("_ICON")) ? key.chopped(5) : key;
    auto disc = [&](QColor fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(1, 1, 14, 14));
    };
    QPen white(Qt::white, 2);
    if (base == QLatin1String("PASS")) {
        disc(QColor(0, 160, 0));
        p.setPen(white);
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
    } else if (base == QLatin1String("FAIL")) {
        disc(QColor(210, 0, 0));
        p.setPen(white);
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    } else if (base == QLatin1String("WARN")) {
        QPainterPath tri;
        tri.moveTo(8, 1);
        tri.lineTo(15, 15);
        tri.lineTo(1, 15);
        tri.closeSubpath();
        p.fillPath(tri, QColor(250, 210, 0));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 13));
    } else if (base == QLatin1String("CANCEL")) {
        p.setPen(QPen(QColor(120, 80, 40), 1));
        p.setBrush(QColor(250, 210, 170));
        p.drawRoundedRect(QRectF(3, 6, 10, 9), 2, 2);
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(3 + i * 2.5, 1.5 + (i % 3 ? 0 : 1), 2.2, 6), 1, 1);
    } else if (base == QLatin1String("TOL")) {
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(250, 220, 80));
        p.drawRect(QRectF(2.5, 2.5, 10, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 0, 0));
        p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
        p.setPen(QPen(Qt::white, 1.2));
        p.drawLine(QPointF(10, 10), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 10), QPointF(10, 13.5));
    } else {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 10), 3, 3);
        p.setPen(QPen(QColor(0, 70, 200), 2));
        p.drawPoint(QPointF(8, 4));
        p.drawLine(QPointF(8, 6.5), QPointF(8, 10));
    }
    return image;
}
