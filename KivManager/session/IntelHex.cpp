/*
 * Turns Intel HEX text into one contiguous byte image. The file reader limits how much it loads
 * and hands the bytes to the text reader, which splits them into lines and gives each to the
 * record parser, together with the image and the extended base that carry over from line to line.
 * The parser throws a bare reason; the line loop empties the image, adds the file name, line
 * number and text, and throws a KivError instead. Reading ends at the end-of-file record, or with
 * the text if there is none.
 */
#include "IntelHex.h"

#include "KivError.h"

#include <QFile>
#include <algorithm>

namespace {

// A HEX file for the whole flash is about 1.3 MB; records below the base may
// add more, but nothing real comes near this.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// A line is shown in an error up to this many characters.
constexpr int kShownLineChars = 120;

struct LineError {
    QString reason;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString shownLine(const QByteArray& line)
{
    QString text = QString::fromLatin1(line.left(kShownLineChars));
    if (line.size() > kShownLineChars)
        text += QStringLiteral("...");
    return text;
}

[[noreturn]] void fail(const QString& fileName, const QString& reason, long lineNo, const QByteArray& line)
{
    throw KivError(KivErr::BadData, QStringLiteral("LoadIntelHex"),
                   QStringLiteral("Load HEX code failed\r\n%1\r\n%2\r\nLine %3=%4")
                       .arg(reason, fileName, QString::number(lineNo), shownLine(line)));
}

// Parses one record into image; false at the end-of-file record.
bool parseRecord(const QByteArray& line, std::uint32_t base, std::uint64_t& extBase,
                 std::vector<std::uint8_t>& image, std::size_t maxBytes, const QString& tooLongText)
{
    // The shortest record has 11 characters: the colon and the digits of count, two address bytes,
    // type and checksum. A blank line before the end-of-file record therefore refuses the file.
    if (line.size() < 11 || line.at(0) != ':')
        throw LineError{QStringLiteral("Invalid HEX Format")};
    if ((line.size() - 1) % 2 != 0)
        throw LineError{QStringLiteral("Invalid HEX Format: odd number of digits")};
    const qsizetype n = (line.size() - 1) / 2;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexValue(line.at(1 + 2 * i));
        const int lo = hexValue(line.at(2 + 2 * i));
        if (hi < 0 || lo < 0)
            throw LineError{QStringLiteral("Invalid HEX Format: not a hexadecimal digit")};
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // The checksum is the two's complement of the sum of the other bytes. In :020000040001F9 they
    // add up to 0x07, and 0x100 - 0x07 = 0xF9. The outer mask turns 0x100 into 0 when the low byte
    // of the sum is 0.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    if (((0x100 - (sum & 0xFF)) & 0xFF) != bytes.back())
        throw LineError{QStringLiteral("Checksum error")};

    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5)
        throw LineError{QStringLiteral("Invalid HEX Format: record length does not match its byte count")};
    const std::uint32_t address = (std::uint32_t(bytes[1]) << 8) | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;

    switch (type) {
    case 0x00: {
        const std::uint64_t first = extBase + address;
        const std::uint64_t end = first + count;
        if (end <= base)
            return true;  // below the image
        // A record that straddles the base keeps only its upper part. With base 0x10000, 16 bytes
        // at 0xFFF8 end at 0x10008: the first 8 are skipped and the rest land at index 0 to 7.
        const std::uint64_t from = std::max<std::uint64_t>(first, base);
        const std::uint64_t endIndex = end - base;
        if (endIndex > maxBytes)
            throw LineError{tooLongText.isEmpty()
                                ? QStringLiteral("Data beyond the image limit of %1 bytes").arg(maxBytes)
                                : tooLongText};
        // The image only grows here, so records may come in any order; gaps read 0 and a later
        // record overwrites an earlier one.
        if (image.size() < endIndex)
            image.resize(static_cast<std::size_t>(endIndex), 0);
        std::copy(data + (from - first), data + count, image.begin() + static_cast<std::ptrdiff_t>(from - base));
        return true;
    }
    case 0x01:
        return false;
    case 0x02:
    case 0x04:
        if (count != 2)
            throw LineError{QStringLiteral("Invalid HEX Format: an address record holds two bytes")};
        // The new base replaces the old one. The value 0x0001 gives 0x10000 in a type 4 record,
        // and 0x1000 gives the same in a type 2 record.
        extBase = ((std::uint64_t(data[0]) << 8) | data[1]) * (type == 0x02 ? 16u : 65536u);
        return true;
    default:
        return true;  // start addresses and unknown records carry nothing for the image
    }
}

} // namespace

long LoadIntelHexText(const QByteArray& text, const QString& fileName, std::uint32_t base,
                      std::vector<std::uint8_t>& image, std::size_t maxBytes, const QString& tooLongText)
{
    image.clear();
    std::uint64_t extBase = 0;
    long lineNo = 0;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        // A line ends at CR LF, LF or CR.
        qsizetype end = pos;
        while (end < size && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        const QByteArray line = text.mid(pos, end - pos);
        // CR LF is taken as one line end; otherwise the LF would make a blank line, which the
        // parser refuses.
        if (end < size && text.at(end) == '\r' && end + 1 < size && text.at(end + 1) == '\n')
            pos = end + 2;
        else
            pos = end + 1;
        ++lineNo;
        try {
            if (!parseRecord(line, base, extBase, image, maxBytes, tooLongText))
                break;
        } catch (const LineError& e) {
            image.clear();
            fail(fileName, e.reason, lineNo, line);
        }
    }
    if (image.empty())
        fail(fileName, QStringLiteral("No data in file"), lineNo, QByteArray());
    return static_cast<long>(image.size());
}

long LoadIntelHex(const QString& fileName, std::uint32_t base, std::vector<std::uint8_t>& image,
                  std::size_t maxBytes, const QString& tooLongText)
{
    image.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileName, file.errorString(), 0, QByteArray());
    if (file.size() > kMaxFileBytes)
        fail(fileName, QStringLiteral("The file is larger than any firmware file"), 0, QByteArray());
    // The read has its own limit, so a file that grows after the size check can't fill the memory.
    const QByteArray text = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(fileName, file.errorString(), 0, QByteArray());
    file.close();
    return LoadIntelHexText(text, fileName, base, image, maxBytes, tooLongText);
}
