/*
 * Moves rich text between strings, files, program resources and live documents, leaving the
 * parsing to RtfReader and the output to RtfWriter. Strings pass through RtfTextToBytes first,
 * because the reader takes bytes. When the reader turns a string down, the string goes in as plain
 * text; a file load reports failure instead.
 */
#include "RichText.h"

#include "AtomicFile.h"
#include "KivError.h"

#include "Cp1252.h"
#include "KivError.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

// Q_INIT_RESOURCE has to be expanded outside any namespace, so it sits in a file-level function of
// its own.
static void initRtfResources()
{
    Q_INIT_RESOURCE(kiv_rtf);
}

QString GetRichTextRtf(const QTextEdit* box)
{
    if (!box)
        return QString();
    return QString::fromLatin1(RtfWriter::write(*box->document()));
}

QString LoadRtfResource(int id)
{
    // The local static registers the resources on the first call, before a resource path is
    // opened; later calls skip it.
    static const bool once = (initRtfResources(), true);
    (void)once;
    QFile file(QStringLiteral(":/kiv_rtf/TEXTRTF/%1").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, QStringLiteral("LoadRtfResource"),
                       QStringLiteral("Resource with identifier '%1' not found").arg(id));
    return Cp1252::decode(file.readAll());
}

const QString& BlankRtf()
{
    // If the load throws, the static stays uninitialised and the next call tries again.
    static const QString blank = LoadRtfResource(103);
    return blank;
}

QByteArray RtfTextToBytes(const QString& rtf)
{
    // RTF is mostly ASCII, which code page 1252 keeps as it is.
    const bool ascii = std::all_of(rtf.cbegin(), rtf.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return rtf.toLatin1();
    QByteArray out;
    out.reserve(rtf.size());
    for (QChar c : rtf) {
        int b = Cp1252::fromUnicode(c.unicode());
        if (b >= 0)
            out.append(char(b));
        else
            out += "\\u" + QByteArray::number(int(qint16(c.unicode()))) + '?';
    }
    return out;
}

QString RtfBytesToText(const QByteArray& bytes)
{
    return Cp1252::decode(bytes);
}

void SetDocumentRtf(QTextDocument* doc, const QString& rtf)
{
    if (!doc)
        return;
    QByteArray bytes = RtfTextToBytes(rtf);
    if (!RtfReader::read(bytes, doc).ok)
        doc->setPlainText(rtf);
}

void SetRichTextRtf(QTextEdit* box, const QString& rtf)
{
    if (box)
        SetDocumentRtf(box->document(), rtf);
}

void InsertRtf(QTextCursor& cursor, const QString& rtf)
{
    if (cursor.isNull())
        return;
    if (!RtfReader::insert(RtfTextToBytes(rtf), cursor).ok)
        cursor.insertText(rtf);
}

QString DocumentRtf(const QTextDocument& doc)
{
    return QString::fromLatin1(RtfWriter::write(doc));
}

bool LoadRtfFile(QTextDocument* doc, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever arrived before a failure, so the error state is checked before a
    // partial file can reach the document.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    RtfReadResult r = RtfReader::read(bytes, doc);
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool SaveRtfFile(const QTextDocument& doc, const QString& path, QString* error)
{
    // Replaced as a whole through the program's temporaries, which the next
    // start removes when a save is cut short.
    try {
        AtomicFile::write(path, RtfWriter::write(doc));
    } catch (const KivError& e) {
        if (error)
            *error = e.description();
        return false;
    }
    return true;
}
