#include "WaveformPreview.h"

#include <QBuffer>

QImage PreviewImage(std::span<const float> samples)
{
    constexpr int kW = 48, kH = 32, kScale = 4;
    QImage big(kW * kScale, kH * kScale, QImage::Format_RGB32);
    big.fill(Qt::white);
    // Drawing scale: 1536 units across, 210 down, +100 % at the top.
    const double sx = big.width() / 1536.0, sy = big.height() / 210.0;
    for (size_t i = 0; i < samples.size() && i < 1024; ++i) {
        const int x = int(i * sx);
        const int y = int((100.0 - double(samples[i])) * sy);
        if (x >= 0 && x < big.width() && y >= 0 && y < big.height())
            big.setPixel(x, y, qRgb(0, 0, 0));
    }
    QImage small(kW, kH, QImage::Format_RGB32);
    small.fill(Qt::white);
    const int h = big.height() / kScale * kScale;
    for (int x = 0; x + kScale <= h; x += kScale)
        for (int y = 0; y + kScale <= h; y += kScale) {
            int sum = 0;
            for (int dx = 0; dx < kScale; ++dx)
                for (int dy = 0; dy < kScale; ++dy)
                    sum += qRed(big.pixel(x + dx, y + dy));
            const int g = sum / (kScale * kScale);
            small.setPixel(x / kScale, y / kScale, qRgb(g, g, g));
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
