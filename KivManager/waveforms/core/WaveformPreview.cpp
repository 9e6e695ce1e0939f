#include "WaveformPreview.h"

#include <QBuffer>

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
