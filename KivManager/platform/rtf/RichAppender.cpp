#include "RichAppender.h"

#include "KivError.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "RtfReader.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>
#include <limits>

namespace {

constexpr long kOverflow = 6;

qint64 checked(qint64 value, const char* source)
{
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw KivError(kOverflow, QString::fromLatin1(source), QStringLiteral("Overflow"));
    return value;
}

QList<QTextOption::Tab> shifted(QList<QTextOption::Tab> tabs, double pixels)
{
    for (QTextOption::Tab& t : tabs)
        t.position += pixels;
    return tabs;
}

// Puts the cursor at the end of its document. Moving it there by position
// reads nothing of the text before it, so the cost stays the same however
// long the document has grown.
void toEnd(QTextCursor& c)
{
    c.setPosition(c.document()->characterCount() - 1);
}

} // namespace

RichAppender::RichAppender(QTextDocument* doc, QWidget* view, Options options)
    : mDoc(doc), mView(view), mOptions(options), mCaret(doc)
{
}

int RichAppender::indentOf(const QTextBlockFormat& f) const
{
    return Rtf::pixelsToTwips(mOptions.indent == Indent::Left ? f.leftMargin() : f.textIndent());
}

void RichAppender::showCaret()
{
    if (!mRefreshOn)
        return;
    if (auto* edit = qobject_cast<QTextEdit*>(mView))
        if (edit->document() == mDoc)
            edit->setTextCursor(mCaret);
}

void RichAppender::changed()
{
    showCaret();
    if (appended)
        appended();
}

void RichAppender::setEnableRefresh(bool on)
{
    if (mView)
        mView->setUpdatesEnabled(on);
    mRefreshOn = on;
    mCaret.clearSelection();
    if (!on)
        toEnd(mCaret);
    showCaret();
}

int RichAppender::LeftIndent()
{
    toEnd(mCaret);
    return indentOf(mCaret.block().blockFormat());
}

void RichAppender::setLeftIndent(qint64 twips)
{
    const qint64 change = checked(twips - indentOf(mCaret.block().blockFormat()), "LeftIndent");
    if (change == 0)
        return;
    const double pixels = Rtf::twipsToPixels(double(change));
    QTextBlock first = mDoc->findBlock(mCaret.selectionStart());
    const QTextBlock last = mDoc->findBlock(mCaret.selectionEnd());
    QTextCursor edit(mDoc);
    edit.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (mOptions.indent == Indent::Left)
            f.setLeftMargin(f.leftMargin() + pixels);
        else
            f.setTextIndent(f.textIndent() + pixels);
        edit.setPosition(b.position());
        edit.setBlockFormat(f);
        if (b == last)
            break;
    }
    edit.endEditBlock();
}

void RichAppender::AppendRTF(const QString& rtf, qint64 indent)
{
    checked(indent, "AppendRTF");

    // The end of the report: its indent, background and typeface.
    mCaret.clearSelection();
    toEnd(mCaret);
    // The empty paragraph a composed block goes into is a new one: it
    // starts plain, so the block's first lines move by the indent alone.
    if (mOptions.plainNewParagraphs && mCaret.block().length() == 1)
        mCaret.setBlockFormat(QTextBlockFormat());
    const int start = mCaret.position();
    const QTextBlockFormat endFormat = mCaret.block().blockFormat();
    const qint64 endIndent = Rtf::pixelsToTwips(endFormat.leftMargin());
    const QBrush background = endFormat.background();
    const qint64 wanted = checked(endIndent + indent, "AppendRTF");

    // The block goes in once, read straight into the report at its end.
    // Empty text brings nothing in: only the end paragraph moves by the
    // indent, and nothing is looked up in the text before it.
    const bool empty = rtf.isEmpty();
    bool isRtf = false;
    int end = start;
    mCaret.beginEditBlock();
    if (!empty) {
        QStringList typeface = mCaret.charFormat().fontFamilies().toStringList();
        if (typeface.isEmpty())
            typeface = mCaret.block().charFormat().fontFamilies().toStringList();
        if (typeface.isEmpty())
            typeface = QStringList{mDoc->defaultFont().family()};
        const QByteArray bytes = RtfTextToBytes(rtf);
        isRtf = RtfReader::looksLikeRtf(bytes);
        if (isRtf) {
            RtfReader::insert(bytes, mCaret);
        } else {
            // Plain text comes in as a rich-text box gives it back: its last
            // line ends its paragraph, as an RTF block's last \par does, so
            // what is appended next starts on a line of its own.
            QString text = rtf;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            mCaret.insertText(text + u'\n');
        }
        mCaret.setPosition(start, QTextCursor::KeepAnchor);
        end = mCaret.anchor();

        QTextCharFormat face;
        face.setFontFamilies(typeface);
        mCaret.mergeCharFormat(face);
    }
    const QTextBlock first = empty ? mCaret.block() : mDoc->findBlock(start);
    const QTextBlock last = empty ? first : mDoc->findBlock(end);

    // The block's own paragraphs are all but the last one, which keeps the
    // format of the report's end; their tab stops move by the indent. The
    // composed exports move them only when they share one set of tab stops
    // (an empty first paragraph left out).
    QTextBlock from = first;
    double tabShift = 0;
    if (isRtf && indent != 0 && first != last) {
        tabShift = Rtf::twipsToPixels(double(indent));
        if (!mOptions.shiftEveryParagraph) {
            if (first.position() + first.length() - 1 == start && first.next() != last)
                from = first.next();
            for (QTextBlock b = from.next(); b.isValid() && b != last; b = b.next())
                if (b.blockFormat().tabPositions() != from.blockFormat().tabPositions())
                    tabShift = 0;
        }
    }
    QTextCursor para(mDoc);
    bool shifting = false;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        shifting = (shifting || b == from) && b != last;
        if (shifting && tabShift != 0 && !f.tabPositions().isEmpty())
            f.setTabPositions(shifted(f.tabPositions(), tabShift));
        if (mOptions.takeEndBackground) {
            if (background.style() == Qt::NoBrush)
                f.clearBackground();
            else
                f.setBackground(background);
        }
        if (mOptions.keepWithNext && b != last)
            f.setProperty(Rtf::KeepWithNext, true);
        // A paragraph whose format stays as it was is not written again
        // (the end paragraph, when nothing came in).
        if (f != b.blockFormat()) {
            para.setPosition(b.position());
            para.setBlockFormat(f);
        }
        if (b == last)
            break;
    }
    // The caret stands at the end with the block selected: the indent goes
    // to every appended paragraph.
    if (!empty) {
        mCaret.setPosition(start);
        mCaret.setPosition(end, QTextCursor::KeepAnchor);
    }
    setLeftIndent(wanted);
    mCaret.endEditBlock();
    mCaret.clearSelection();
    toEnd(mCaret);
    changed();
}

void RichAppender::AppendText(const QString& text, int pointSize, bool styleOn)
{
    QTextCharFormat f = mCaret.charFormat();
    if (f.isImageFormat()) {
        // after a picture: its character format without the picture
        f.clearProperty(QTextFormat::ObjectType);
        for (int p : {int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight)})
            f.clearProperty(p);
    }
    f.setFontWeight(styleOn ? QFont::Bold : QFont::Normal);
    if (pointSize > 0)
        f.setFontPointSize(pointSize);
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = t.split(QLatin1Char('\n'));
    mCaret.beginEditBlock();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            mCaret.insertBlock(mOptions.plainNewParagraphs ? QTextBlockFormat() : mCaret.blockFormat(), f);
        if (!lines[i].isEmpty())
            mCaret.insertText(lines[i], f);
    }
    mCaret.setCharFormat(f);
    mCaret.endEditBlock();
    changed();
}

void RichAppender::AppendIcon(const QImage& picture)
{
    if (picture.isNull())
        return changed();
    // A picture is named by its pixels; the same picture appended again
    // (the same image, unchanged) keeps the name it was given.
    thread_local QHash<qint64, QString> names;
    QString name = names.value(picture.cacheKey());
    QImage image;
    if (name.isEmpty()) {
        image = picture.convertToFormat(QImage::Format_ARGB32);
        const QByteArray key = QCryptographicHash::hash(
                                   QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
                                   QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(24);
        name = QStringLiteral("kivicon:%1x%2:").arg(image.width()).arg(image.height()) + QString::fromLatin1(key);
        if (names.size() >= 256)
            names.clear();
        names.insert(picture.cacheKey(), name);
    }
    const QUrl url(name);
    if (!mDoc->resource(QTextDocument::ImageResource, url).isValid())
        mDoc->addResource(QTextDocument::ImageResource, url,
                          image.isNull() ? picture.convertToFormat(QImage::Format_ARGB32) : image);
    QTextImageFormat f;
    f.merge(mCaret.charFormat());
    // a picture, whatever the text before it was
    f.setObjectType(QTextFormat::ImageObject);
    f.setName(name);
    f.setWidth(picture.width());
    f.setHeight(picture.height());
    mCaret.insertImage(f);
    changed();
}
