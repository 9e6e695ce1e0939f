#pragma once

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;
class QTextEdit;

// Rich-text helpers shared by every window with a rich-text box.
//
// RTF held in a QString (a text field, a setting, a resource) carries one
// character per byte of the RTF, as read through code page 1252; the
// helpers convert between that form and the bytes of a file.

// The whole content of a rich-text box as RTF text. The box is not changed.
QString GetRichTextRtf(const QTextEdit* box);

// An RTF document that the program carries as a resource (kind "TEXTRTF"),
// its bytes read through code page 1252. An unknown identifier throws
// KivError (BadData, source "LoadRtfResource").
QString LoadRtfResource(int id);

// The program's empty rich-text document (resource 103): one font
// (MS Sans Serif, 8.5 points) and one empty paragraph. Windows load it to
// clear a rich-text box.
const QString& BlankRtf();

// Replaces the content of a box by an RTF text; a text that is not RTF is
// shown as plain text, as rich-text boxes do.
void SetRichTextRtf(QTextEdit* box, const QString& rtf);
void SetDocumentRtf(QTextDocument* doc, const QString& rtf);

// Inserts an RTF text at the cursor (replacing the selection) and leaves
// the cursor after it; a text that is not RTF is inserted as plain text.
void InsertRtf(QTextCursor& cursor, const QString& rtf);

// The RTF of a document, as text.
QString DocumentRtf(const QTextDocument& doc);

// RTF text <-> the bytes of an RTF file. Characters that code page 1252
// lacks become \u escapes.
QByteArray RtfTextToBytes(const QString& rtf);
QString RtfBytesToText(const QByteArray& bytes);

// Reads an RTF file into a document; false (with a message in *error) when
// the file cannot be read or is not RTF, the document then stays as it was.
bool LoadRtfFile(QTextDocument* doc, const QString& path, QString* error = nullptr);
// Writes a document as an RTF file, replacing the file only when the whole
// new file is written; false (with a message in *error) otherwise.
bool SaveRtfFile(const QTextDocument& doc, const QString& path, QString* error = nullptr);
