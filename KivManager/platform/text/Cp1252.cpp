/*
 * Converts between UTF-16 text and bytes of Windows code page 1252. Decoding cannot fail, since
 * each byte has a character; encoding searches the same table backwards and puts a replacement
 * where no byte exists. The KivText functions build on both and choose the encoding of text files.
 */
#include "Cp1252.h"

#include <QStringDecoder>

namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace Cp1252 {

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

QString decode(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

int fromUnicode(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Characters from U+0080 to U+009F are looked up too: U+0081 is in the table and gives 0x81,
    // while U+0080 is not and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

QByteArray encode(const QString& text, char replacement)
{
    QByteArray out;
    out.reserve(text.size());
    // A character outside the BMP is two UTF-16 units and becomes two replacements.
    for (QChar c : text) {
        int b = fromUnicode(c.unicode());
        out.append(b < 0 ? replacement : char(b));
    }
    return out;
}

} // namespace Cp1252

namespace KivText {

QByteArray toCp1252(const QString& text)
{
    return Cp1252::encode(text);
}

QString fromCp1252(const QByteArray& bytes)
{
    return Cp1252::decode(bytes);
}

QString decodeTextFile(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes);
}

} // namespace KivText
