#pragma once

#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

class QImage;
class QWidget;

// Writes a document piece by piece at its end: blocks of rich text moved
// right by an indent, plain text in a size with bold on or off, and small
// pictures. Test runs write their results into a report this way, and the
// sequence and plan exports compose their documents with it.
//
// The appender keeps the caret: switching refresh off and reading the
// indent put it at the end of the document; text and pictures go in at the
// caret and leave it after them; rich text always goes in at the end.
// Indents and tab stops are in twips.
class RichAppender {
public:
    // Which indent the indent members read and write: the paragraphs' left
    // indent (reports), or their first-line indent (composed exports).
    enum class Indent { Left, FirstLine };

    struct Options {
        Indent indent = Indent::Left;
        // Each appended paragraph's tab stops move by the indent; otherwise
        // they move only when all appended paragraphs share one set of tab
        // stops.
        bool shiftEveryParagraph = true;
        // Appended paragraphs take the background of the paragraph at the
        // end of the document.
        bool takeEndBackground = true;
        // Every appended paragraph but the last stays on the page of the
        // next one.
        bool keepWithNext = true;
        // A paragraph that appended text begins starts with the plain
        // paragraph format, not the one of the paragraph before it.
        bool plainNewParagraphs = false;
    };
    // The report's way and the composed exports' way.
    static Options reportOptions() { return {}; }
    static Options composedOptions() { return {Indent::FirstLine, false, false, false, true}; }

    // The document must outlive the appender. The view, when given, stops
    // repainting while refresh is off; a QTextEdit view shows the caret.
    explicit RichAppender(QTextDocument* doc, QWidget* view = nullptr, Options options = reportOptions());

    QTextDocument* document() const { return mDoc; }
    void setView(QWidget* view) { mView = view; }
    QTextCursor& caret() { return mCaret; }

    // Runs after every append (the owner marks its document changed).
    std::function<void()> appended;

    // Switches repainting of the view; off also moves the caret to the end.
    // Reads give the last value written (false before the first write).
    bool EnableRefresh() const { return mRefreshOn; }
    void setEnableRefresh(bool on);

    // Moves the caret to the end and gives the indent of the last paragraph.
    int LeftIndent();
    // Gives the paragraph at the caret, or each selected paragraph, the
    // change that brings the caret's paragraph to `twips`. An indent that
    // leaves the 32-bit range throws KivError (6, "Overflow").
    void setLeftIndent(qint64 twips);

    // Appends an RTF document at the end, moved right by `indent` twips. The
    // block keeps its sizes, colours and styles; it takes the typeface of
    // the document's end. Text that is not RTF goes in as plain text.
    void AppendRTF(const QString& rtf, qint64 indent);
    // Inserts text at the caret in `pointSize` points, bold when styleOn;
    // CR LF (or a lone CR or LF) ends the paragraph.
    void AppendText(const QString& text, int pointSize, bool styleOn);
    // Inserts a picture at the caret, at its own size.
    void AppendIcon(const QImage& picture);

private:
    int indentOf(const QTextBlockFormat& f) const;
    void showCaret();
    void changed();

    QTextDocument* mDoc;
    QWidget* mView;
    Options mOptions;
    QTextCursor mCaret;
    bool mRefreshOn = false;
};
