#pragma once

#include <QScreen>
#include <QGuiApplication>
#include <cmath>

// Window placements and layout values are stored in twips (1/1440 inch).
namespace Twips {

inline double dpi()
{
    if (auto* s = QGuiApplication::primaryScreen())
        return s->logicalDotsPerInch();
    return 96.0;
}
inline int toPixels(double twips) { return int(std::lround(twips * dpi() / 1440.0)); }
inline int fromPixels(double pixels) { return int(std::lround(pixels * 1440.0 / dpi())); }

} // namespace Twips
