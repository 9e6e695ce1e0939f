#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1252 ("ANSI" on Western systems), the code page of RTF
// files and of the program's plain text files (combo lists and other
// "ANSI" texts). Our own table: Qt does not promise this code page on every
// build.
namespace Cp1252 {

// The character of one byte. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control character of
// the same number, as Windows does.
char16_t toUnicode(unsigned char byte);
QString decode(const QByteArray& bytes);

// The byte of a character, or -1 when the code page has none.
int fromUnicode(char16_t ch);
// Characters without a byte become replacement (default '?').
QByteArray encode(const QString& text, char replacement = '?');

} // namespace Cp1252

namespace KivText {

// Characters outside the code page become "?".
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);
// A text file's bytes: UTF-8 when they are valid UTF-8 (with or without a
// byte-order mark), else Windows-1252.
QString decodeTextFile(const QByteArray& bytes);

} // namespace KivText
