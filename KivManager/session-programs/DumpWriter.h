#pragma once

#include <QString>

class QTextDocument;
class QTextDocumentFragment;

// Writes the settings dump into a rich-text document the way a rich-text
// box is written at its insertion point: each piece goes at the end and
// takes the paragraph indent and tab stops set just before it; the
// paragraphs that follow keep them until they are set again. Lengths are
// in twips; "\r\n" in a text ends a paragraph.
class DumpWriter {
public:
    explicit DumpWriter(QTextDocument& doc) : mDoc(doc) {}

    // Empties the document; its first paragraph gets four tab stops 2100
    // twips apart.
    void clear();
    // The indent of the current paragraph.
    void setIndent(int twips);
    // Four tab stops at indent + 2100, 4200, 6300 and 8400 twips.
    void setTabStops(int indentTwips);
    // Appends text, plain or bold.
    void append(const QString& text, bool bold = false);
    // Appends rich text with its own formatting.
    void appendFragment(const QTextDocumentFragment& fragment);

private:
    QTextDocument& mDoc;
};

// A waveform's samples as one dump line: each in the general form of a
// single-precision value with "." as decimal sign, joined by ",".
QString DumpWaveformLine(const QList<float>& samples);
