// A test sequence as a rich-text document: heading, objective, preferences
// and every step with its number, enable mark, type picture, description,
// summary and comment.

#include "TestSequenceDocument.h"

#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "RichAppender.h"
#include "RichText.h"
#include "RtfFormat.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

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

} // namespace

bool TestSequenceDocument::SaveTestSequenceRTF(const QString& path)
{
    try {
        // The window's composed text, or one of our own without a window.
        QTextDocument ownDoc;
        std::optional<RichAppender> own;
        RichAppender* out = host().composedText();
        if (!out)
            out = &own.emplace(&ownDoc, nullptr, RichAppender::composedOptions());
        QTextDocument& doc = *out->document();
        doc.clear();
        out->caret() = QTextCursor(&doc);
        Rtf::PageSetup page = Rtf::pageSetup(doc);
        page.marginLeft = 720;
        page.marginRight = 432;
        page.marginTop = 720;
        page.marginBottom = 720;
        Rtf::setPageSetup(doc, page);
        // Each picture is drawn once per export.
        QHash<QString, QImage> pictures;
        auto icon = [&pictures, out](const QString& key) {
            auto it = pictures.find(key);
            if (it == pictures.end())
                it = pictures.insert(key, picture(key));
            out->AppendIcon(*it);
        };
        out->setEnableRefresh(false);
        icon(QStringLiteral("TEST_SEQ"));
        out->AppendText(QStringLiteral(" Test Sequence [%1]\r\n").arg(mFileTitle), 10, true);
        out->AppendRTF(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs20\\b Objective:\\b0\\par}"), 300);
        out->AppendRTF(mInfo.Desc, 600);
        out->AppendRTF(host().summarizePreferences(), 300);
        for (int i = 0; i < mSteps.size(); ++i) {
            const TestStepRecord& s = mSteps[i];
            out->AppendText(QStringLiteral("\r\n"), 8, false);
            icon(s.Enable ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
            out->AppendText(QStringLiteral("Step %1 - ").arg(i + 1), 10, true);
            const QString key = host().stepIconKey(i);
            const QString typeKey = key.isEmpty() ? typeIconKey(s.Type) : key;
            if (!typeKey.isEmpty())
                icon(typeKey);
            const QString desc = host().stepDescriptionCell(i).value_or(s.Desc);
            out->AppendText(desc + (s.Enable ? QString() : QStringLiteral(" (Disabled)")) + QStringLiteral("\r\n"), 10, true);
            out->AppendRTF(s.Summary, 300);
            out->AppendRTF(host().summarizeComment(i), 300);
        }
        out->setEnableRefresh(true);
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
