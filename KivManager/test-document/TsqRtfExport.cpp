// A test sequence as a rich-text document: heading, objective, preferences
// and every step with its number, enable mark, type picture, description,
// summary and comment.

#include "TestSequenceDocument.h"

#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "RichText.h"
#include "RtfFormat.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// The small pictures of the export, drawn once per document.
QImage picture(const QString& key)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("CHECKED") || key == QLatin1String("UNCHECKED")) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 11, 11);
        if (key == QLatin1String("CHECKED")) {
            p.setPen(QPen(QColor(0, 128, 0), 2));
            p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
        }
        return img;
    }
    // Type pictures: a coloured tile with the type's letter.
    static const QMap<QString, QPair<QColor, QChar>> tiles = {
        {"TEST_SEQ", {QColor(0, 64, 160), u'T'}}, {"STEADY", {QColor(0, 128, 0), u'S'}},
        {"TRANSIENT", {QColor(192, 96, 0), u'~'}}, {"TIMER", {QColor(96, 96, 96), u'W'}},
        {"PROMPT", {QColor(128, 0, 128), u'?'}},  {"METER", {QColor(0, 128, 128), u'M'}},
        {"CONTROL", {QColor(160, 0, 0), u'C'}},   {"VISA", {QColor(64, 64, 0), u'V'}},
        {"INPUT", {QColor(0, 96, 192), u'I'}},    {"SCRIPT", {QColor(64, 0, 96), u'#'}},
    };
    const auto t = tiles.value(key, {QColor(128, 128, 128), u' '});
    p.setPen(Qt::NoPen);
    p.setBrush(t.first);
    p.drawRoundedRect(1, 1, 14, 14, 3, 3);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(t.second));
    return img;
}

QString typeIconKey(int type)
{
    static const char* keys[] = {"", "STEADY", "TRANSIENT", "TIMER", "PROMPT", "METER", "CONTROL", "VISA", "INPUT", "SCRIPT"};
    return type >= 1 && type <= 9 ? QString::fromLatin1(keys[type]) : QString();
}

class Composer {
public:
    explicit Composer(QTextDocument& doc) : mDoc(doc), mCursor(&doc) {}

    void icon(const QString& key)
    {
        if (key.isEmpty())
            return;
        const QString name = QStringLiteral("kiv-export:") + key;
        if (mDoc.resource(QTextDocument::ImageResource, QUrl(name)).isNull())
            mDoc.addResource(QTextDocument::ImageResource, QUrl(name), picture(key));
        mCursor.insertImage(name);
    }
    void text(const QString& text, int points, bool bold)
    {
        QTextCharFormat f;
        f.setFontPointSize(points);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                mCursor.insertBlock(QTextBlockFormat(), f);
            mCursor.insertText(lines[i], f);
        }
    }
    // An RTF fragment in blocks of its own, indented by `indent` twips.
    void rtf(const QString& rtf, int indent)
    {
        if (rtf.isEmpty())
            return;
        const int first = mCursor.block().blockNumber();
        if (!mCursor.block().text().isEmpty() || first > 0)
            mCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int start = mCursor.block().blockNumber();
        InsertRtf(mCursor, rtf);
        for (QTextBlock b = mDoc.findBlockByNumber(start); b.isValid() && b.blockNumber() <= mCursor.block().blockNumber();
             b = b.next()) {
            QTextCursor c(b);
            QTextBlockFormat f = b.blockFormat();
            f.setLeftMargin(Rtf::twipsToPixels(indent) + f.leftMargin());
            c.setBlockFormat(f);
        }
        mCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }

private:
    QTextDocument& mDoc;
    QTextCursor mCursor;
};

} // namespace

bool TestSequenceDocument::SaveTestSequenceRTF(const QString& path)
{
    try {
        QTextDocument doc;
        Rtf::PageSetup page = Rtf::pageSetup(doc);
        page.marginLeft = 720;
        page.marginRight = 432;
        page.marginTop = 720;
        page.marginBottom = 720;
        Rtf::setPageSetup(doc, page);
        Composer out(doc);
        out.icon(QStringLiteral("TEST_SEQ"));
        out.text(QStringLiteral(" Test Sequence [%1]\r\n").arg(mFileTitle), 10, true);
        out.rtf(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs20\\b Objective:\\b0\\par}"), 300);
        out.rtf(mInfo.Desc, 600);
        out.rtf(host().summarizePreferences(), 300);
        for (int i = 0; i < mSteps.size(); ++i) {
            const TestStepRecord& s = mSteps[i];
            out.text(QStringLiteral("\r\n"), 8, false);
            out.icon(s.Enable ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
            out.text(QStringLiteral("Step %1 - ").arg(i + 1), 10, true);
            const QString key = host().stepIconKey(i);
            out.icon(key.isEmpty() ? typeIconKey(s.Type) : key);
            const QString desc = host().stepDescriptionCell(i).value_or(s.Desc);
            out.text(desc + (s.Enable ? QString() : QStringLiteral(" (Disabled)")) + QStringLiteral("\r\n"), 10, true);
            out.rtf(s.Summary, 300);
            out.rtf(host().summarizeComment(i), 300);
        }
        QString error;
        if (!SaveRtfFile(doc, path, &error))
            throw KivError(KivErr::BadData, QStringLiteral("SaveTestSequenceRTF"), QStringLiteral("File busy or in use."));
        return true;
    } catch (const KivError& e) {
        QString folder, name;
        SplitPath(path, folder, name);
        MsgBox(QStringLiteral("Error saving test sequence \"%1\".\r\n%2").arg(name, e.description()),
               vbCritical | vbOKOnly, QStringLiteral("Error"));
        return false;
    }
}
