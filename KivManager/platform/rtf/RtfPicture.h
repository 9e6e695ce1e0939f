#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariant>

// Pictures of RTF documents: decoding what a file carries (PNG, JPEG, device
// independent bitmaps, and bitmaps wrapped in Windows metafiles as pasted
// pictures are stored) and encoding document images as PNG.
namespace RtfPicture {

enum class Kind { None, Png, Jpeg, Dib, Wmf, Emf, Unsupported };

struct Decoded {
    bool ok = false;
    QString error;      // why not (empty: nothing worth a warning)
    QVariant resource;  // what the document keeps: PNG/JPEG bytes or a QImage
    QSize size;         // pixels
    QByteArray key;     // identifies the picture's data
};

// maxPixels bounds width x height of the decoded picture.
Decoded decode(Kind kind, const QByteArray& data, qint64 maxPixels);

// A device independent bitmap (header, colours, bits) as a BMP file; empty
// when the header does not make sense or the picture is larger than
// maxPixels.
QByteArray dibToBmp(const QByteArray& dib, qint64 maxPixels);
// The first bitmap drawn by a Windows metafile or enhanced metafile; empty
// when there is none.
QByteArray dibFromWmf(const QByteArray& wmf);
QByteArray dibFromEmf(const QByteArray& emf);

// PNG bytes and pixel size of an image resource of a document (QImage,
// QPixmap, or encoded image bytes). False when it is none of these.
bool toPng(const QVariant& resource, QByteArray* png, QSize* size);

} // namespace RtfPicture
