#include "WaveformPreview.h"

#include <QBuffer>
#include <QImageReader>

#include <array>

QImage PreviewImage(std::span<const float> samples)
{
    constexpr int kW = 48, kH = 32, kScale = 4;
    constexpr int kBigW = kW * kScale, kBigH = kH * kScale;
    // The curve at four times the size: the points a sample falls on.
    std::array<bool, kBigW * kBigH> ink {};
    // Drawing scale: 1536 units across, 210 down, +100 % at the top.
    const double sx = kBigW / 1536.0, sy = kBigH / 210.0;
    for (size_t i = 0; i < samples.size() && i < 1024; ++i) {
        const int x = int(i * sx);
        const int y = int((100.0 - double(samples[i])) * sy);
        if (x >= 0 && x < kBigW && y >= 0 && y < kBigH)
            ink[size_t(y * kBigW + x)] = true;
    }
    // Each pixel the mean of its 4 x 4 block, white (255) where no point
    // fell and black (0) where one did; the square part left of the label.
    QImage small(kW, kH, QImage::Format_RGB32);
    small.fill(Qt::white);
    for (int y = 0; y + kScale <= kBigH; y += kScale) {
        auto* line = reinterpret_cast<QRgb*>(small.scanLine(y / kScale));
        for (int x = 0; x + kScale <= kBigH; x += kScale) {
            int white = 0;
            for (int dy = 0; dy < kScale; ++dy)
                for (int dx = 0; dx < kScale; ++dx)
                    white += !ink[size_t((y + dy) * kBigW + x + dx)];
            const int g = white * 255 / (kScale * kScale);
            line[x / kScale] = qRgb(g, g, g);
        }
    }
    return small;
}

QByteArray CreatePreview(std::span<const float> samples)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PreviewImage(samples).save(&buffer, "BMP");
    return bytes;
}

namespace {
quint32 le32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 le16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
}

bool DecodeOwnPreview(const QByteArray& bytes, QImage* image)
{
    // File header (14 bytes), then the 40-byte info header, then the rows
    // at once: what the BMP writer makes of an RGB32 picture.
    constexpr qsizetype kHeader = 14 + 40;
    // Far above any preview; larger pictures are left to the reader.
    constexpr quint32 kMaxSide = 4096;
    if (bytes.size() < kHeader)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    if (p[0] != 'B' || p[1] != 'M' || le32(p + 10) != quint32(kHeader) || le32(p + 14) != 40)
        return false;
    // Width and height are signed: a negative height (rows top down) is
    // not ours, and neither is a huge side.
    const quint32 w = le32(p + 18), h = le32(p + 22);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return false;
    if (le16(p + 26) != 1 || le16(p + 28) != 24 || le32(p + 30) != 0 || le32(p + 46) != 0)
        return false;
    const qint32 dpmX = qint32(le32(p + 38)), dpmY = qint32(le32(p + 42));
    if (dpmX <= 0 || dpmY <= 0)
        return false;
    const qsizetype rowBytes = qsizetype((w * 24 + 31) / 32 * 4);
    if (bytes.size() - kHeader < rowBytes * qsizetype(h))
        return false;
    QImage img(int(w), int(h), QImage::Format_RGB32);
    if (img.isNull())
        return false;
    // The last row of the picture comes first; each pixel is blue, green, red.
    for (int y = 0; y < int(h); ++y) {
        const uchar* src = p + kHeader + rowBytes * qsizetype(int(h) - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < int(w); ++x, src += 3)
            line[x] = qRgb(src[2], src[1], src[0]);
    }
    img.setDotsPerMeterX(dpmX);
    img.setDotsPerMeterY(dpmY);
    *image = std::move(img);
    return true;
}

QImage DecodePreview(const QByteArray& bytes)
{
    QImage img;
    if (bytes.isEmpty() || DecodeOwnPreview(bytes, &img))
        return img;
    img.loadFromData(bytes, "BMP");
    return img;
}
