#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

// Window placements and layout values are stored in twips (1/1440 inch).
namespace Twips {

// Placements come from the settings store, which anyone can edit: a value
// beyond this many twips (about 7,000 inches) is held to it, so that no
// conversion to a whole number leaves the range of int.
constexpr double kLimit = 1e7;

// The value held to -kLimit..kLimit; not a number gives 0.
inline double held(double twips)
{
    return std::isnan(twips) ? 0.0 : std::clamp(twips, -kLimit, kLimit);
}

inline double dpi()
{
    if (auto* s = QGuiApplication::primaryScreen())
        return s->logicalDotsPerInch();
    return 96.0;
}
inline int toPixels(double twips) { return int(std::lround(held(twips) * dpi() / 1440.0)); }
inline int fromPixels(double pixels) { return int(std::lround(held(pixels * 1440.0 / dpi()))); }

// A stored placement value: a finite number (blanks around it allowed),
// rounded and held to the limit; nothing for any other text.
inline std::optional<int> fromSetting(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return int(std::lround(held(v)));
}

} // namespace Twips
