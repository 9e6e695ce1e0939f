#pragma once

#include <QByteArray>
#include <QString>

// The Windows-1252 code page, in which the program's plain text files
// (combo lists and other "ANSI" texts) are written.
namespace KivText {

// Characters outside the code page become "?".
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);
// A text file's bytes: UTF-8 when they are valid UTF-8 (with or without a
// byte-order mark), else Windows-1252.
QString decodeTextFile(const QByteArray& bytes);

} // namespace KivText
