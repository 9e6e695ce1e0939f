/*
 * Draws a small picture for a text key. The key is tried in a fixed order: check boxes, the blank
 * gap, the round result signs, then the step tiles, and the first match returns. The signs and
 * tiles come from two tables that are built on first use and kept. typeKey() supplies the tile key
 * for a step type number, to which a caller can add "_LINK".
 */
#include "StepPictures.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPolygon>

namespace StepPictures {

namespace {

// The fill colour of a sign or tile and the white character drawn on it; both tables in picture()
// use it.
struct Sign {
    QColor colour;
    QChar letter;
};

void drawCheckBox(QPainter& p, bool on)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    if (on) {
        p.setPen(QPen(QColor(0, 128, 0), 2));
        // The tick runs down from (4, 8) to (7, 11) and up to (12, 4), inside the box.
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    }
}

} // namespace

QImage picture(const QString& key)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before drawing. The blank gap and
    // the corners around a sign stay transparent this way.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("CHECK_ON") || key == QLatin1String("CHECKED")
        || key == QLatin1String("CHECK_OFF") || key == QLatin1String("UNCHECKED")) {
        drawCheckBox(p, key == QLatin1String("CHECK_ON") || key == QLatin1String("CHECKED"));
        return img;
    }
    // A gap as wide as a picture.
    if (key == QLatin1String("BLANK"))
        return img;
    // Results: a round sign.
    static const QHash<QString, Sign> results = {
        {"PASS", {QColor(0, 150, 0), u'\u2713'}}, {"STOP", {QColor(200, 0, 0), u'\u25A0'}},
        {"WARN", {QColor(220, 160, 0), u'!'}},    {"ERROR", {QColor(200, 0, 0), u'\u2717'}},
        {"INFO", {QColor(0, 90, 200), u'i'}},     {"SHOW", {QColor(0, 90, 200), u'\u25B6'}},
        {"NO_EXEC", {QColor(128, 128, 128), u'-'}}, {"INVALID", {QColor(220, 0, 0), u'!'}},
        {"PROTECT", {QColor(230, 150, 0), u'!'}}, {"MISSING", {QColor(128, 128, 128), u'?'}},
    };
    QFont f;
    // A size in pixels keeps the character fitted to the 14-pixel shapes whatever the resolution
    // of the screen.
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    if (const auto r = results.constFind(key); r != results.cend()) {
        p.setPen(Qt::NoPen);
        p.setBrush(r->colour);
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(Qt::white);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(r->letter));
        return img;
    }
    // Step types and the sequence: a coloured tile with a letter; a linked
    // step carries a chain mark in its lower right corner.
    QString type = key;
    // "TRANS_LINK" loses its last 5 characters and is looked up as "TRANS". Results were compared
    // with the whole key above, so "PASS_LINK" finds nothing in either table and gives a null
    // picture.
    const bool link = type.endsWith(QLatin1String("_LINK"));
    if (link)
        type.chop(5);
    static const QHash<QString, Sign> tiles = {
        {"TEST_SEQ", {QColor(0, 64, 160), u'T'}},   {"TEST_PLAN", {QColor(0, 96, 64), u'P'}},
        {"SS", {QColor(0, 128, 0), u'S'}},        {"SS_T", {QColor(0, 128, 0), u'T'}},
        {"TRANS", {QColor(192, 96, 0), u'~'}},    {"TIMER", {QColor(96, 96, 96), u'W'}},
        {"PROMPT", {QColor(128, 0, 128), u'?'}},  {"METER", {QColor(0, 128, 128), u'M'}},
        {"CONTROL", {QColor(160, 0, 0), u'C'}},   {"VISA", {QColor(64, 64, 0), u'V'}},
        {"INPUT", {QColor(0, 96, 192), u'I'}},    {"SCRIPT", {QColor(64, 0, 96), u'#'}},
        {"TEXTBOX", {QColor(0, 96, 192), u'a'}},  {"CHECKBOX", {QColor(0, 96, 192), u'\u2713'}},
        {"LISTBOX", {QColor(0, 96, 192), u'\u2261'}}, {"REPORT", {QColor(96, 96, 96), u'R'}},
    };
    const auto t = tiles.constFind(type);
    if (t == tiles.cend() || (link && type == QLatin1String("TEST_SEQ")))
        return QImage();
    p.setPen(Qt::NoPen);
    p.setBrush(t->colour);
    p.drawRoundedRect(1, 1, 14, 14, 3, 3);
    p.setPen(Qt::white);
    // This rectangle is centred on (7, 7) and the tile on (8, 8), so the letter sits slightly up
    // and to the left, away from the chain mark.
    p.drawText(QRect(1, 0, 12, 14), Qt::AlignCenter, QString(t->letter));
    if (link) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        // The two links span 9.5 to 13.5 and 11.5 to 15.5 across, so they overlap by 2 pixels.
        p.drawEllipse(QRectF(9.5, 10.5, 4, 3));
        p.drawEllipse(QRectF(11.5, 10.5, 4, 3));
    }
    return img;
}

QString typeKey(int type)
{
    // The empty first entry lets the type number serve as the index: 5 gives "METER". The range
    // test comes before the lookup and must follow the length of the array.
    static const char* const keys[] = {"", "SS", "TRANS", "TIMER", "PROMPT", "METER", "CONTROL", "VISA", "INPUT", "SCRIPT"};
    return type >= 1 && type <= 9 ? QString::fromLatin1(keys[type]) : QString();
}

} // namespace StepPictures
