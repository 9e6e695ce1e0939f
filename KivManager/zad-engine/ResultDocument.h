#pragma once

#include <QColor>
#include <QByteArrayView>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextImageFormat>
#include <QImage>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A result document of the ZAD run, kept in two forms: a plain model of
// what was written (paragraphs with their indent and seven tab stops in
// twips, runs of text with bold and colour, pictures by key) that tests and
// callers can read, and the rich-text document shown in the result window
// and saved as RTF. Everything goes in at the end.
//
// The format at the insertion point: bold and colour apply to what is
// written after they are set; the paragraph format (left indent and tab
// stops) applies to the paragraph that holds the insertion point and to
// every paragraph begun after it.
class ResultDocument {
public:
    using Tabs = std::array<int, 7>;

    struct Run {
        QString text;     // empty for a picture
        QString iconKey;  // a status picture's key, empty for text
        bool bold = false;
        QRgb colour = qRgb(0, 0, 0);
        int image = -1; // a picture given as an image: its number
    };
    struct Paragraph {
        int leftIndent = 0; // twips
        Tabs tabs{};        // twips from the left edge of the text area
        std::vector<Run> runs;
        QString text() const; // the text runs joined (pictures left out)
    };

    // Gives the picture for a key; the ZAD window's image list. Without one
    // the document draws its own 16 x 16 status pictures.
    using IconSource = std::function<QImage(const QString& key)>;

    ResultDocument();
    ~ResultDocument();
    ResultDocument(const ResultDocument&) = delete;
    ResultDocument& operator=(const ResultDocument&) = delete;

    void setIconSource(IconSource source) { mIcons = std::move(source); }

    // ---- writing
    // Text in the current format; CR LF (or a lone CR or LF) ends the
    // paragraph.
    void insertText(const QString& text);
    void insertIcon(const QString& key);
    void insertImage(const QImage& image);
    void setBold(bool on) { mBold = on; }
    void setColour(QRgb colour) { mColour = colour; }
    void setParagraphFormat(int leftIndent, const Tabs& tabs);
    // Empties the document; black, not bold, no indent or tab stops.
    void clear();
    // Shows a result file read from disk in place of the content; the model
    // then holds nothing (it describes only what is written). False, with
    // the reason in *error and the document empty, when the file cannot be
    // read as RTF.
    bool showFile(const QString& path, QString* error);

    // ---- reading
    bool bold() const { return mBold; }
    QRgb colour() const { return mColour; }
    int leftIndent() const { return mParagraphs.back().leftIndent; }
    const Tabs& tabs() const { return mParagraphs.back().tabs; }
    // The insertion point stands at the very start of an empty document.
    bool atStart() const;
    const std::vector<Paragraph>& paragraphs() const { return mParagraphs; }
    // All written text, paragraphs joined by CR LF, pictures as "[KEY]".
    QString plainText() const;
    // The keys of all pictures, in order.
    QStringList iconKeys() const;

    // The document as an RTF file in pieces, to be written one after the
    // other; they stay valid until the document changes. Paragraphs already
    // encoded are kept, so saving after each step costs the new paragraphs
    // only, and each picture's RTF is kept once however often it appears. A
    // document that shows a loaded file is written from its rich text.
    std::vector<QByteArrayView> rtfPieces();
    // The same as one file's bytes.
    QByteArray toRtf();

    // The shown document, with everything written so far.
    QTextDocument& textDocument()
    {
        showAll();
        return *mText;
    }
    const QTextDocument& textDocument() const
    {
        const_cast<ResultDocument*>(this)->showAll();
        return *mText;
    }

    // While a run writes, text, paragraph ends, paragraph formats and
    // pictures may reach the shown document in batches: they are held until
    // the next of these comes: a read of the shown document or of the RTF,
    // showPending(), the end of the batches, or the next turn of the event
    // loop (so a window that shows the document never paints it without
    // them). Each batch is one edit of the shown document instead of one per
    // piece; a paragraph begun in a batch is made with its format at once.
    void setBatched(bool on);
    bool batched() const { return mBatched; }
    // Brings the shown document up to date. A run asks at every turn of
    // its event loop, mostly with nothing held: that costs a test. What
    // the window says it would not show yet (see setUnseen) stays held.
    void showPending()
    {
        if ((!mHeld.empty() || mHeldFormat) && !mShowing && !(mUnseen && mUnseen(mHeldPictureWidth)))
            showHeld();
    }
    // Brings the shown document up to date, all that is held included.
    void showAll()
    {
        if ((!mHeld.empty() || mHeldFormat) && !mShowing)
            showHeld();
    }
    // The window that shows the document may keep a run's batches held past
    // the turns of the event loop while showing them would change nothing it
    // shows: `unseen` says so of what is held now (given the widest picture
    // among it, in pixels) and of anything a run may add to it. Every turn
    // asks again; the window shows all that is held (showAll()) before it
    // lets the user look further. None: every turn shows what is held.
    using Unseen = std::function<bool(int widestPicture)>;
    void setUnseen(Unseen unseen) { mUnseen = std::move(unseen); }

    // The picture drawn for a key when no source is set.
    static QImage builtInIcon(const QString& key);

private:
    void newParagraph();
    void appendTextRun(const QString& text);
    QImage iconFor(const QString& key) const;
    // Appends the paragraph's RTF to `out`; its pictures too, or, with
    // `pictures`, a piece for each (the text before it ending at out's end).
    struct Piece {
        qsizetype textEnd = 0;            // of the encoded text before the picture
        const QByteArray* picture = nullptr;
    };
    void encodeParagraph(QByteArray& out, const Paragraph& p, std::vector<Piece>* pictures = nullptr);
    int colourIndex(QRgb colour);
    // The RTF that begins a text run of a bold and colour.
    const QByteArray& runHead(bool bold, QRgb colour);

    // Shows what is held, in one edit.
    void showHeld();
    void showText(const QString& text, bool bold, QRgb colour);
    // The shown paragraph format for `leftIndent` and `tabs` on the
    // paragraph format `base`.
    QTextBlockFormat blockFormatFor(const QTextBlockFormat& base, int leftIndent, const Tabs& tabs);
    // Holds a piece for the shown document and makes sure it is shown
    // before the next turn of the event loop.
    struct Held;
    void hold(Held&& piece);
    // Makes sure what is held is shown before the next turn of the event
    // loop.
    void postShow();
    // A picture at the insertion point, held while batched.
    void showPicture(const QTextImageFormat& picture);

    std::vector<Paragraph> mParagraphs;
    bool mBold = false;
    QRgb mColour = qRgb(0, 0, 0);
    bool mLoaded = false;
    IconSource mIcons;
    std::unique_ptr<QTextDocument> mText;
    QTextCursor mCaret;
    int mImageCount = 0;
    // A format of the shown document, made once and used again and again.
    // Once the document holds it, it is the document's own copy: the
    // document finds a format it is handed among those it holds by
    // comparing their properties, and a copy that shares them compares at
    // once.
    template <class Format> struct Shown {
        Format format;
        bool own = false; // the document's own copy
    };
    // Makes `f` the document's own copy once the document holds it.
    template <class Format> void ownCopy(Shown<Format>& f);
    // The character format of each bold and colour written, in the order
    // first written.
    struct RunFormat {
        bool bold = false;
        QRgb colour = qRgb(0, 0, 0);
        Shown<QTextCharFormat> shown;
    };
    std::vector<RunFormat> mRunFormats;
    // Whether the insertion point's paragraph has a format set since the
    // last clear (the model's indent and tabs then hold what it shows).
    bool mParagraphFormatSet = false;
    // The shown document's picture format for each status picture key.
    std::map<QString, Shown<QTextImageFormat>> mIconFormats;
    // A loaded file's RTF, as last written.
    QByteArray mLoadedRtf;
    // RTF of the finished paragraphs, their number, the colour table and
    // the pictures as RTF, by key.
    QByteArray mEncoded;
    std::vector<Piece> mEncodedPictures; // where the pictures stand in it
    size_t mEncodedCount = 0;
    QByteArray mHead, mTail;
    size_t mHeadColours = 0; // the colours mHead's table holds
    std::vector<QRgb> mColourTable;
    struct RunHead {
        bool bold = false;
        QRgb colour = qRgb(0, 0, 0);
        QByteArray rtf;
    };
    std::vector<RunHead> mRunHeads; // made as first encoded
    std::map<QString, QByteArray> mPictureRtf;
    // The RTF that begins a paragraph of an indent and tab stops.
    std::map<std::pair<int, Tabs>, QByteArray> mParagraphHeads;
    std::deque<QByteArray> mImageRtf; // pictures inserted as images, in order
    // Held for the shown document while batched, in order: text runs (with
    // their bold and colour), paragraph ends (with the format of the
    // paragraph they begin) and pictures.
    struct Held {
        enum class Kind { Text, ParagraphEnd, Picture };
        Kind kind = Kind::Text;
        QString text;
        bool bold = false;
        QRgb colour = qRgb(0, 0, 0);
        QTextBlockFormat paragraph;              // a paragraph end's
        std::optional<QTextImageFormat> picture; // made only for a picture
    };
    std::vector<Held> mHeld;
    // Where the last held paragraph end is in mHeld; -1 while the paragraph
    // that holds the insertion point is shown already.
    qsizetype mHeldParagraph = -1;
    // While batched, the new format of the paragraph that holds the
    // insertion point when that paragraph is shown already: set with the
    // batch, in its edit, however often it changes before.
    std::optional<QTextBlockFormat> mHeldFormat;
    // The shown paragraph formats made for indents and tab stops on a
    // paragraph format that has nothing else.
    std::map<std::pair<int, Tabs>, Shown<QTextBlockFormat>> mPlainFormats;
    bool mBatched = false;
    bool mShowPosted = false;
    Unseen mUnseen;
    // The widest picture held, in pixels (0: none).
    int mHeldPictureWidth = 0;
    // Within showHeld(): what the shown document's edit signals on the way
    // (its cursors moved, its length) shows nothing again.
    bool mShowing = false;
};
