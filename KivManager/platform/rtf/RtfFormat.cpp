/*
 * Stores a document's paper size and margins as dynamic properties on the QTextDocument object
 * itself, so they travel with the object and not with its text. setPageSetup writes all six
 * values, and pageSetup reads them back one by one.
 */
#include "RtfFormat.h"

#include <QTextDocument>
#include <QVariant>

namespace {
// Kept as dynamic properties of the document object.
constexpr const char* kPaperW = "kivPaperWidth";
constexpr const char* kPaperH = "kivPaperHeight";
constexpr const char* kMargL = "kivMarginLeft";
constexpr const char* kMargR = "kivMarginRight";
constexpr const char* kMargT = "kivMarginTop";
constexpr const char* kMargB = "kivMarginBottom";

int get(const QTextDocument& doc, const char* name, int fallback)
{
    // A property that was never set gives an invalid QVariant, whose toInt reports failure and so
    // leads to the fallback.
    QVariant v = doc.property(name);
    bool ok = false;
    int i = v.toInt(&ok);
    return ok ? i : fallback;
}
} // namespace

namespace Rtf {

PageSetup pageSetup(const QTextDocument& doc)
{
    // Holds the defaults from PageSetup's initialisers; a document with only some values set gets
    // the rest from here.
    PageSetup d;
    PageSetup s;
    s.paperWidth = get(doc, kPaperW, d.paperWidth);
    s.paperHeight = get(doc, kPaperH, d.paperHeight);
    s.marginLeft = get(doc, kMargL, d.marginLeft);
    s.marginRight = get(doc, kMargR, d.marginRight);
    s.marginTop = get(doc, kMargT, d.marginTop);
    s.marginBottom = get(doc, kMargB, d.marginBottom);
    return s;
}

void setPageSetup(QTextDocument& doc, const PageSetup& s)
{
    doc.setProperty(kPaperW, s.paperWidth);
    doc.setProperty(kPaperH, s.paperHeight);
    doc.setProperty(kMargL, s.marginLeft);
    doc.setProperty(kMargR, s.marginRight);
    doc.setProperty(kMargT, s.marginTop);
    doc.setProperty(kMargB, s.marginBottom);
}

} // namespace Rtf
