/*
 * Turns picture data into something a QTextDocument can hold, and document pictures back into PNG.
 * decode routes each kind to a common form: PNG and JPEG stay encoded, while a bare bitmap, or the
 * first usable one found in a WMF or EMF, gets a BMP file header from dibToBmp and is then decoded
 * by Qt. The metafile functions only search the records for an embedded bitmap and draw nothing. A
 * failed step returns an empty array, which the next step passes on and decode turns into an error
 * message. toPng works on its own, in the other direction.
 */
#include "RtfPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>

#include <algorithm>

namespace {

// Reads byte by byte, so neither alignment nor the machine's byte order matters. A read outside
// the data gives 0, which the callers' checks on header and record sizes then reject.
quint32 le32(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 4 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

void putLe32(QByteArray& d, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d.append(char((v >> (8 * i)) & 0xFF));
}

// The string literal adds a terminating zero that is not part of the signature, so comparisons
// must pass the length 8.
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

int allocationLimitMb(qint64 maxPixels)
{
    // Allows four bytes per pixel plus one spare megabyte: 25,000,000 pixels give 95 + 1 = 96. The
    // lower bound of 1 matters because QImageReader takes 0 as no limit.
    return int(std::clamp<qint64>(maxPixels * 4 / (1024 * 1024) + 1, 1, 1024));
}

} // namespace

namespace RtfPicture {

// Puts the 14-byte BMP file header in front of a bitmap that starts with its info header. The work
// lies in finding where the pixels begin, which depends on the header form, the colour masks and
// the palette size. Returns an empty array for a header, size or depth it does not accept.
QByteArray dibToBmp(const QByteArray& dib, qint64 maxPixels)
{
    if (dib.size() < 12)
        return {};
    quint32 hdr = le32(dib, 0);
    qint64 width = 0, height = 0;
    int bitCount = 0;
    qint64 paletteBytes = 0;
    qint64 maskBytes = 0;
    // The old 12-byte header has 16-bit dimensions and three-byte palette entries, so 8 bits per
    // pixel means 3 << 8 = 768 palette bytes.
    if (hdr == 12) {
        width = le16(dib, 4);
        height = le16(dib, 6);
        bitCount = le16(dib, 10);
        if (bitCount <= 8)
            paletteBytes = 3LL << bitCount;
    } else if (hdr >= 40 && hdr <= 124 && dib.size() >= qsizetype(hdr)) {
        width = qint32(le32(dib, 4));
        height = qint32(le32(dib, 8));
        bitCount = le16(dib, 14);
        quint32 compression = le32(dib, 16);
        qint64 used = le32(dib, 32);
        // A colour count of zero, or one above what the depth allows, means the full palette: 4
        // bits per pixel with count 0 gives 16 entries, 64 bytes.
        if (bitCount <= 8) {
            qint64 max = 1LL << bitCount;
            paletteBytes = 4 * ((used > 0 && used <= max) ? used : max);
        } else if (used > 0 && used <= 256) {
            paletteBytes = 4 * used;
        }
        // Masks follow the header only in the 40-byte form; longer headers hold them inside and
        // already count them in hdr.
        if (hdr == 40 && compression == 3)
            maskBytes = 12;
        else if (hdr == 40 && compression == 6)
            maskBytes = 16;
    } else {
        return {};
    }
    // A negative height marks rows stored top to bottom. Only this local value is turned positive
    // for the checks; the copied header keeps its sign.
    if (height < 0)
        height = -height;
    // Limiting both sides to 65535 also keeps the 64-bit product from overflowing.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > maxPixels)
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return {};
    // For example, 24 bits per pixel with a 40-byte header gives 54, and 8 bits with a full
    // palette gives 14 + 40 + 1024 = 1078.
    qint64 offBits = 14 + hdr + maskBytes + paletteBytes;
    if (offBits - 14 > dib.size())
        return {};
    QByteArray bmp;
    bmp.reserve(14 + dib.size());
    bmp.append("BM");
    putLe32(bmp, quint32(14 + dib.size()));
    putLe32(bmp, 0);
    putLe32(bmp, quint32(offBits));
    bmp.append(dib);
    return bmp;
}

// Walks the records of a Windows metafile and returns the first embedded bitmap, from its info
// header to the end of its record. Drawing records of other types are passed over.
QByteArray dibFromWmf(const QByteArray& wmf)
{
    qsizetype pos = 0;
    if (le32(wmf, 0) == 0x9AC6CDD7u)
        pos = 22; // placeable header
    // The metafile header states its own length in 16-bit words; 9 words, or 18 bytes, is the
    // standard size. Data that is too short reads as 0 and ends here.
    quint16 headerWords = le16(wmf, pos + 2);
    if (headerWords < 9)
        return {};
    pos += qsizetype(headerWords) * 2;
    int records = 0;
    while (pos + 6 <= wmf.size() && records++ < 100000) {
        // Record lengths count 16-bit words and include the six bytes of length and function
        // number. The minimum of 3 therefore makes each pass move forward, and the 64-bit type
        // keeps the doubling from overflowing.
        qint64 words = le32(wmf, pos);
        quint16 fn = le16(wmf, pos + 4);
        qint64 bytes = words * 2;
        if (words < 3 || pos + bytes > wmf.size())
            return {};
        qsizetype params = pos + 6;
        // The distance from the parameters to the bitmap, past the raster operation, coordinates
        // and other fixed fields of each record type; -1 marks a record without one.
        qsizetype skip = -1;
        switch (fn) {
        case 0x0F43: skip = 22; break; // StretchDIBits
        case 0x0B41: skip = 20; break; // DIBStretchBlt
        case 0x0940: skip = 16; break; // DIBBitBlt
        case 0x0D33: skip = 18; break; // SetDIBitsToDevice
        case 0x0000: return {};        // end of file
        default: break;
        }
        if (skip >= 0) {
            qsizetype start = params + skip;
            qsizetype end = pos + bytes;
            // DIBStretchBlt and DIBBitBlt without a bitmap have no room for a header
            if (end - start >= 40 && le32(wmf, start) >= 12 && le32(wmf, start) <= 124)
                return wmf.mid(start, end - start);
        }
        pos += bytes;
    }
    return {};
}

QByteArray dibFromEmf(const QByteArray& emf)
{
    // An enhanced metafile must open with its header record, which has type 1.
    if (le32(emf, 0) != 1)
        return {};
    qsizetype pos = 0;
    int records = 0;
    while (pos + 8 <= emf.size() && records++ < 100000) {
        quint32 type = le32(emf, pos);
        qint64 size = le32(emf, pos + 4);
        // The minimum size of 8 keeps the walk moving, and the end check keeps a record's fields
        // and the copies below within the data.
        if (size < 8 || size % 4 || pos + size > emf.size())
            return {};
        if (type == 14) // end of file
            return {};
        if ((type == 80 || type == 81) && size >= 64) { // SetDIBitsToDevice, StretchDIBits
            // The offsets count from the start of the record, not of the file. Header and pixels
            // may lie apart there, so the two pieces are joined into the contiguous form that
            // dibToBmp expects.
            qint64 offBmi = le32(emf, pos + 48), cbBmi = le32(emf, pos + 52);
            qint64 offBits = le32(emf, pos + 56), cbBits = le32(emf, pos + 60);
            if (cbBmi >= 12 && offBmi + cbBmi <= size && offBits + cbBits <= size && cbBits > 0)
                return emf.mid(pos + offBmi, cbBmi) + emf.mid(pos + offBits, cbBits);
        }
        pos += size;
    }
    return {};
}

Decoded decode(Kind kind, const QByteArray& data, qint64 maxPixels)
{
    Decoded out;
    // The key is the picture's data as it came in, set before any conversion, so failed results
    // carry it too.
    out.key = data;
    QByteArray bytes;
    const char* format = nullptr;
    switch (kind) {
    case Kind::Png:
        bytes = data;
        format = "png";
        break;
    case Kind::Jpeg:
        bytes = data;
        format = "jpeg";
        break;
    case Kind::Dib:
        bytes = dibToBmp(data, maxPixels);
        format = "bmp";
        break;
    case Kind::Wmf:
        // No check is needed between the two calls: an empty result from the search is under 12
        // bytes, and dibToBmp returns empty for it.
        bytes = dibToBmp(dibFromWmf(data), maxPixels);
        format = "bmp";
        if (bytes.isEmpty()) {
            out.error = QStringLiteral("A metafile picture without a bitmap was left out.");
            return out;
        }
        break;
    case Kind::Emf:
        bytes = dibToBmp(dibFromEmf(data), maxPixels);
        format = "bmp";
        if (bytes.isEmpty()) {
            out.error = QStringLiteral("A metafile picture without a bitmap was left out.");
            return out;
        }
        break;
    case Kind::None:
    case Kind::Unsupported:
        out.error = QStringLiteral("A picture of an unsupported kind was left out.");
        return out;
    }
    if (bytes.isEmpty()) {
        out.error = QStringLiteral("A damaged or too large picture was left out.");
        return out;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(allocationLimitMb(maxPixels));
    // The dimensions are checked before the pixels are decoded, so an oversized picture is turned
    // down without allocating its image.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels) {
        out.error = QStringLiteral("A damaged or too large picture was left out.");
        return out;
    }
    if (kind == Kind::Png || kind == Kind::Jpeg) {
        // kept encoded: the document decodes it when it is shown, the
        // writer passes PNG through unchanged
        out.resource = bytes;
    } else {
        QImage image = reader.read();
        if (image.isNull()) {
            out.error = QStringLiteral("A damaged or too large picture was left out.");
            return out;
        }
        size = image.size();
        out.resource = image;
    }
    out.size = size;
    out.ok = true;
    return out;
}

// Gives a document's picture resource as PNG bytes with its size in pixels. Encoded bytes, QImage
// and QPixmap are accepted; other types return false. The outputs are written only on success.
bool toPng(const QVariant& resource, QByteArray* png, QSize* size)
{
    QImage image;
    switch (resource.userType()) {
    case QMetaType::QByteArray: {
        QByteArray bytes = resource.toByteArray();
        // PNG data passes through without being decoded. Its width and height are big-endian
        // numbers at bytes 16 and 20, after the 8-byte signature and the first chunk's length and
        // type, hence the minimum of 24 bytes. The bytes 00 00 01 40 read as 320.
        if (bytes.startsWith(QByteArrayView(kPngSignature, 8)) && bytes.size() >= 24) {
            auto be32 = [&](int at) {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
                return int(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]));
            };
            *png = bytes;
            *size = QSize(be32(16), be32(20));
            return true;
        }
        // Other encoded data, such as a JPEG that decode kept as it was, is decoded here and
        // written again as PNG below.
        image = QImage::fromData(bytes);
        break;
    }
    case QMetaType::QImage:
        image = resource.value<QImage>();
        break;
    case QMetaType::QPixmap:
        image = resource.value<QPixmap>().toImage();
        break;
    default:
        return false;
    }
    if (image.isNull())
        return false;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return false;
    *png = out;
    *size = image.size();
    return true;
}

} // namespace RtfPicture
