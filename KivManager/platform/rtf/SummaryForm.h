#pragma once

// The scratch document every step summary is composed in: the program's
// blank rich-text document, columns made of TAB characters and tab stops,
// bold on and off, and text colours. The result is the blank document with
// the composed text before its final paragraph mark, so every summary ends
// with a paragraph end. No widgets and no text layout: the RTF is written
// as the text is appended.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

class SummaryForm {
public:
    static inline const QColor Black{0, 0, 0};
    static inline const QColor Red{255, 0, 0};
    static inline const QColor Grey{128, 128, 128};
    static inline const QColor LightRed{255, 128, 128};

    SummaryForm();

    // The blank document again: no text, no tab stops, bold off, the
    // default colour and size.
    void reset();
    // The tab stops of the paragraphs, in twips from the left edge.
    void tabStops(const QList<int>& twips);
    void bold(bool on);
    // The size in points of the text that follows.
    void size(int points);
    // The colour of the text that follows.
    void colour(const QColor& c);
    // Text at the end: TAB moves to the next tab stop; CR LF (or a lone CR
    // or LF) ends the paragraph, and the next one keeps the tab stops.
    void append(QStringView text);
    // The whole document as RTF.
    QString result() const;

private:
    QString mTabs;
    QString mBody;
    QList<QRgb> mColours;
    bool mBold = false;
};
