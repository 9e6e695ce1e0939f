#pragma once

// A test window's rich-text export being composed: the window's composed
// text (or a document of its own when the window has none), emptied and
// given the export's page margins, its pictures drawn once each, and the
// finished document saved.

#include "RichAppender.h"

#include <QHash>
#include <QImage>
#include <QTextDocument>
#include <optional>

class ComposedExport {
public:
    // Writes into `windowText`, or into a document of its own when it is nullptr.
    explicit ComposedExport(RichAppender* windowText);
    ComposedExport(const ComposedExport&) = delete;
    ComposedExport& operator=(const ComposedExport&) = delete;

    RichAppender& out() { return *mOut; }
    // Appends the picture of `key` at the caret.
    void icon(const QString& key);
    // Saves the document as an RTF file; false when it could not be written.
    bool save(const QString& path);

private:
    QTextDocument mOwnDoc;
    std::optional<RichAppender> mOwn;
    RichAppender* mOut = nullptr;
    QHash<QString, QImage> mPictures;
};
