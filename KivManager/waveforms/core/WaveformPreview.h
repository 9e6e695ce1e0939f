#pragma once

#include <QByteArray>
#include <QImage>
#include <span>

// The small grey picture of a waveform that the library's rows, the Studio's
// waveform lists and the sequence editor show: 48 x 32 pixels, the curve
// drawn at four times that size as single points and reduced by averaging
// 4 x 4 blocks, so it comes out smoothed. The curve fills the left, square
// part (about 32 x 32); the rest stays white for the number label.
QImage PreviewImage(std::span<const float> samples);
// The same picture as the bytes of a BMP file.
QByteArray CreatePreview(std::span<const float> samples);

// The picture held in a preview's bytes (null when they hold none). The
// files CreatePreview writes (uncompressed 24-bit bottom-up BMP, header
// as Qt writes it) are read here directly; anything else goes through
// QImageReader, so a preview from elsewhere reads as before.
QImage DecodePreview(const QByteArray& bytes);
// The direct reading alone: true, with *image set, when bytes are a BMP
// of the shape CreatePreview writes and hold every row; false, leaving
// *image alone, for anything else.
bool DecodeOwnPreview(const QByteArray& bytes, QImage* image);
