#pragma once

#include <QColor>
#include <QFont>
#include <optional>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;

// The printer as printed pages see it: a printable area measured in twips
// from its top left corner, a current text position (currentX, currentY),
// a current font, and text that is printed at the current position and
// moves the position to the left edge of the next line.
//
// A page opens the document when it is made and ends it with endDoc() (or
// when it is destroyed). Every text printed is also kept in drawn(), so
// that a layout can be checked exactly.
class PrinterPage {
public:
    // Opens the document on the printer; throws KivError when the printer
    // cannot be opened.
    explicit PrinterPage(QPrinter& printer);
    ~PrinterPage();
    PrinterPage(const PrinterPage&) = delete;
    PrinterPage& operator=(const PrinterPage&) = delete;

    // The printable area, in whole twips.
    double width() const { return mWidth; }
    double height() const { return mHeight; }

    double currentX = 0;
    double currentY = 0;

    // The printer's font list: the installed font families, then those of
    // the usual document font names that the system's font substitution
    // maps onto an installed font of the same metrics.
    const QStringList& fonts() const { return mFonts; }
    // Stands in for that list in pages made from now on (a printer without
    // the usual fonts, in tests); nothing restores the system's list.
    static void setFontListOverride(std::optional<QStringList> fonts);
    int fontCount() const { return int(mFonts.size()); }

    QString fontName() const { return mFontName; }
    // Sets the font by its entry in the font list; an entry outside the
    // list throws KivError (5, "Invalid procedure call or argument").
    void setFontIndex(int index);
    void setFontName(const QString& name);
    double fontSize() const { return mFontSize; }
    void setFontSize(double points);
    bool fontBold() const { return mBold; }
    void setFontBold(bool bold);

    // Width and height of a text in the current font, in twips.
    double textWidth(const QString& text) const;
    double textHeight(const QString& text) const;

    // Prints the text at the current position; the position moves to the
    // left edge of the next line.
    void print(const QString& text);
    // Prints the text at the current position and leaves the position at
    // its end, on the same line.
    void printOn(const QString& text);

    // Line width for line() and box(), in printer pixels (1/600 inch).
    void setDrawWidth(int pixels) { mDrawWidth = pixels; }
    void setForeColor(const QColor& c) { mForeColor = c; }
    void line(double x1, double y1, double x2, double y2);
    // A polyline through points given in twips.
    void polyline(const std::vector<QPointF>& points);
    void box(const QRectF& rect, bool filled);
    // A box outlined in the current colour and filled with another.
    void box(const QRectF& rect, const QColor& fill);

    int page() const { return mPage; }
    void newPage();
    void endDoc();

    // What was printed, in order.
    struct Drawn {
        int page;
        double x, y;
        QString text;
        QString font;
        double size;
        bool bold;
    };
    const std::vector<Drawn>& drawn() const { return mDrawn; }

private:
    QFont currentFont() const;
    void drawText(const QString& text);
    QPen pen() const;

    QPrinter& mPrinter;
    QPainter mPainter;
    double mWidth = 0, mHeight = 0;
    QStringList mFonts;
    QString mFontName;
    double mFontSize = 10;
    bool mBold = false;
    int mDrawWidth = 1;
    QColor mForeColor = Qt::black;
    int mPage = 1;
    bool mEnded = false;
    std::vector<Drawn> mDrawn;
};

// The printer font list of this system (see PrinterPage::fonts).
QStringList PrinterFonts();

// True when the system's font substitution maps the name onto an installed
// font chosen for that name (the font itself or one made to its metrics),
// not onto the general fallback of its kind.
bool FontNameResolves(const QString& name);
