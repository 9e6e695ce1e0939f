#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCursor;
class QTextDocument;

// Bounds that keep a damaged or hostile file from taking unbounded memory
// or time. Everything past a bound is dropped with a warning.
struct RtfLimits {
    int maxDepth = 256;                            // nested groups
    qint64 maxPictureBytes = 32LL << 20;           // data of one picture
    qint64 maxTotalPictureBytes = 256LL << 20;     // data of all pictures
    qint64 maxImagePixels = 40LL * 1000 * 1000;    // width x height of one decoded picture
    qint64 maxTotalImagePixels = 100LL * 1000 * 1000; // of all different pictures of a document
    int maxTableColumns = 64;                      // cells past this join the last column
    qint64 maxTableCells = 200000;                 // rows past this become paragraphs
    qint64 maxMergedCells = 10000;                 // cells joined by merges; past this cells stay apart
    int maxTabStops = 64;                          // per paragraph
    int maxTableEntries = 4096;                    // fonts and colours
};

struct RtfReadResult {
    bool ok = false;        // a document was read (perhaps with repairs)
    QString error;          // why not, when ok is false
    QStringList warnings;   // what was repaired or dropped
    bool truncated = false; // the data ended before all its groups were closed
};

// Reads RTF (the subset that word processors and rich-text boxes write:
// fonts, colours, bold/italic/underline/strike, size, super/subscript,
// paragraphs with indents, spacing, alignment and tab stops, page breaks,
// page size and margins, tables, PNG/JPEG/BMP pictures, hyperlinks and form
// fields, code page 1252 and other code pages, \u escapes) into a
// QTextDocument. Unknown control words and destinations are skipped.
class RtfReader {
public:
    // Replaces the content of doc. Input that is not RTF leaves doc as it
    // was and gives ok = false.
    static RtfReadResult read(const QByteArray& rtf, QTextDocument* doc, const RtfLimits& limits = {});
    // Inserts the document at the cursor (replacing its selection) and
    // leaves the cursor after it. Every paragraph end of the input becomes
    // a paragraph break at the cursor.
    static RtfReadResult insert(const QByteArray& rtf, QTextCursor& cursor, const RtfLimits& limits = {});

    // True when the bytes begin (after blanks) with "{\rtf".
    static bool looksLikeRtf(const QByteArray& data);
};
