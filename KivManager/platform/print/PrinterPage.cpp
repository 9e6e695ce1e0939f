/*
 * Draws text, lines and boxes on a printer in twips, and works out which font names the printer
 * can offer. The constructor takes the font list, opens the document and scales the painter, so
 * that later drawing can pass twips straight on. Measuring and drawing both build their font from
 * the same name, size and bold setting, so widths agree with what is drawn. A name that is not
 * installed is tried through fontconfig and counts only if the match is among its own substitutes.
 */
#include "PrinterPage.h"

#include "KivError.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPrinter>
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <cmath>
#include <set>

namespace {
// The document font names that printed pages ask for.
const char* const kSubstitutedNames[] = {"MS Sans Serif", "Arial", "Helvetica", "Palatino", "Courier"};

// The family list fontconfig builds for a name: the name, the families
// configured for it, then the general fallbacks.
std::vector<QString> substitutedFamilies(const QString& name)
{
    std::vector<QString> families;
    FcPattern* p = FcPatternCreate();
    if (!p)
        return families;
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        families.push_back(QString::fromUtf8(reinterpret_cast<const char*>(s)));
    FcPatternDestroy(p);
    return families;
}

QString matchedFamily(const QString& name)
{
    FcPattern* p = FcPatternCreate();
    if (!p)
        return QString();
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // FcFontMatch() expects a pattern that has been through both substitutions. It returns the
    // nearest font even for an unknown name, so a result alone does not show that the name
    // resolves.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    QString family;
    FcChar8* s = nullptr;
    // The string belongs to the matched pattern, so it is copied before that pattern is destroyed.
    if (m && FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch)
        family = QString::fromUtf8(reinterpret_cast<const char*>(s));
    if (m)
        FcPatternDestroy(m);
    FcPatternDestroy(p);
    return family;
}

// The first families of the general fallbacks: where a name's own
// substitutes end in its substitution list.
const std::set<QString>& fallbackStarts()
{
    // Built once, on first use. The families are case-folded because the lookup in
    // FontNameResolves() folds its side too.
    static const std::set<QString> all = [] {
        std::set<QString> s;
        for (const char* generic : {"sans-serif", "serif", "monospace"}) {
            s.insert(QString::fromLatin1(generic));
            const std::vector<QString> list = substitutedFamilies(QString::fromLatin1(generic));
            if (!list.empty())
                s.insert(list.front().toCaseFolded());
        }
        return s;
    }();
    return all;
}

// Printer pixels for line widths.
constexpr double kDrawPixelTwips = 1440.0 / 600.0;
} // namespace

bool FontNameResolves(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    const QString matched = matchedFamily(name);
    if (matched.isEmpty())
        return false;
    if (matched.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    // The font must be one of the substitutes configured for the name, which
    // come before the general fallbacks in its list.
    const std::vector<QString> list = substitutedFamilies(name);
    // For a list of X, A, B, sans-serif, D, where A and B start no fallback, a match on B counts.
    // A match on D does not, because the walk ends at sans-serif.
    for (size_t i = 1; i < list.size(); ++i) {
        if (fallbackStarts().count(list[i].toCaseFolded()))
            break;
        if (list[i].compare(matched, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList PrinterFonts()
{
    QStringList fonts = QFontDatabase::families();
    for (const char* n : kSubstitutedNames) {
        const QString name = QString::fromLatin1(n);
        // The check for an installed name comes first: FontNameResolves() accepts installed fonts
        // too, and the name would be listed twice.
        if (!fonts.contains(name) && FontNameResolves(name))
            fonts << name;
    }
    return fonts;
}

namespace {
std::optional<QStringList>& fontListOverride()
{
    static std::optional<QStringList> list;
    return list;
}
} // namespace

void PrinterPage::setFontListOverride(std::optional<QStringList> fonts)
{
    fontListOverride() = std::move(fonts);
}

PrinterPage::PrinterPage(QPrinter& printer) : mPrinter(printer)
{
    // The list is copied, so a later override leaves this page alone. An override with an empty
    // list still counts as set and gives a page without fonts.
    mFonts = fontListOverride() ? *fontListOverride() : PrinterFonts();
    if (!mPainter.begin(&mPrinter))
        throw KivError(482, QStringLiteral("Printer"), QStringLiteral("The printer could not be opened."));
    const int res = mPrinter.resolution();
    const QRectF area = mPrinter.pageLayout().paintRectPixels(res);
    // Whole twips: a part of a twip at the edge is not printed on, and
    // layouts that fill the page to its bottom stay on it.
    mWidth = std::floor(area.width() * 1440.0 / res);
    // For example, 4961 dots at 600 per inch are 11906.4 twips, kept as 11906.
    mHeight = std::floor(area.height() * 1440.0 / res);
    // Must follow begin(), which resets the painter's transformation. At 600 dots per inch one
    // twip becomes about 0.417 dots.
    mPainter.scale(res / 1440.0, res / 1440.0);
    mFontName = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

PrinterPage::~PrinterPage()
{
    // A failure to end the document is not reported here, unlike in endDoc(), as a destructor must
    // not throw.
    if (!mEnded && mPainter.isActive())
        mPainter.end();
}

void PrinterPage::setFontIndex(int index)
{
    if (index < 0 || index >= mFonts.size())
        throw KivError(5, QStringLiteral("Printer"), QStringLiteral("Invalid procedure call or argument"));
    mFontName = mFonts[index];
}

// The name is not checked against the font list, unlike an index in setFontIndex().
void PrinterPage::setFontName(const QString& name) { mFontName = name; }
void PrinterPage::setFontSize(double points) { mFontSize = points; }
void PrinterPage::setFontBold(bool bold) { mBold = bold; }

QFont PrinterPage::currentFont() const
{
    QFont f(mFontName);
    // One font pixel is one twip here: the painter scales twips to the
    // printer's dots.
    f.setPixelSize(std::max(1, int(std::lround(mFontSize * 20.0))));
    f.setBold(mBold);
    return f;
}

double PrinterPage::textWidth(const QString& text) const
{
    return QFontMetricsF(currentFont()).horizontalAdvance(text);
}

double PrinterPage::textHeight(const QString&) const
{
    // The text itself plays no part, so an empty text is as high as any other; print(QString())
    // relies on this to leave a blank line.
    return QFontMetricsF(currentFont()).height();
}

void PrinterPage::drawText(const QString& text)
{
    const QFont f = currentFont();
    mPainter.setFont(f);
    mPainter.setPen(mForeColor);
    const QFontMetricsF fm(f);
    // Qt places text by its baseline, while currentY is the top of the line; the ascent makes up
    // the difference.
    mPainter.drawText(QPointF(currentX, currentY + fm.ascent()), text);
    // Recorded before print() or printOn() moves the position, so x and y are where the text
    // starts.
    mDrawn.push_back({mPage, currentX, currentY, text, f.family(), mFontSize, mBold});
}

void PrinterPage::print(const QString& text)
{
    drawText(text);
    currentY += textHeight(text);
    currentX = 0;
}

void PrinterPage::printOn(const QString& text)
{
    drawText(text);
    currentX += textWidth(text);
}

QPen PrinterPage::pen() const
{
    QPen p(mForeColor);
    // Draw widths below 1 count as 1, which is 2.4 twips. A pen of width zero would be one dot
    // wide in Qt whatever the scale.
    p.setWidthF(std::max(1, mDrawWidth) * kDrawPixelTwips);
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void PrinterPage::line(double x1, double y1, double x2, double y2)
{
    mPainter.setPen(pen());
    mPainter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PrinterPage::polyline(const std::vector<QPointF>& points)
{
    if (points.empty())
        return;
    QPen p = pen();
    p.setJoinStyle(Qt::RoundJoin);
    mPainter.setPen(p);
    mPainter.drawPolyline(points.data(), int(points.size()));
}

void PrinterPage::box(const QRectF& rect, bool filled)
{
    mPainter.setPen(pen());
    mPainter.setBrush(filled ? QBrush(mForeColor) : QBrush(Qt::NoBrush));
    mPainter.drawRect(rect);
    // The brush stays set in the painter, so it is cleared to keep later shapes from being filled.
    mPainter.setBrush(Qt::NoBrush);
}

void PrinterPage::box(const QRectF& rect, const QColor& fill)
{
    mPainter.setPen(pen());
    mPainter.setBrush(QBrush(fill));
    mPainter.drawRect(rect.normalized());
    mPainter.setBrush(Qt::NoBrush);
}

void PrinterPage::newPage()
{
    mPrinter.newPage();
    // Font, colours and line width carry over to the new page; only the position goes back to the
    // top left corner.
    ++mPage;
    currentX = 0;
    currentY = 0;
}

void PrinterPage::endDoc()
{
    if (mEnded)
        return;
    // Set before the painter ends, so a failure is thrown once and neither a second call nor the
    // destructor tries again.
    mEnded = true;
    if (mPainter.isActive() && !mPainter.end())
        throw KivError(482, QStringLiteral("Printer"), QStringLiteral("The document could not be completed."));
}
