#pragma once

#include <QByteArray>
#include <QStringView>

class QTextDocument;

// Writes a QTextDocument as RTF: fonts and colours, bold, italic,
// underline, strike-out, size, super/subscript, paragraphs with indents,
// spacing, alignment, tab stops and background, page breaks, page size and
// margins, tables (cell widths, spans, backgrounds, borders), pictures as
// PNG, hyperlinks and form fields. The output is 7-bit ASCII: characters of
// code page 1252 as \'hh, all others as \uN with a '?' fallback.
class RtfWriter {
public:
    static QByteArray write(const QTextDocument& doc);
    // Appends the text of a paragraph as write() puts it into a document's
    // body: the same escapes, for a writer that builds its RTF in pieces.
    static void appendText(QByteArray& out, QStringView text);
};
