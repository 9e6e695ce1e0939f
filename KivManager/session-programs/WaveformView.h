#pragma once

#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <array>
#include <optional>

// The logic of the Waveforms page that needs no window.
namespace WaveformView {

constexpr int kSamples = 1024;
using Samples = std::array<float, kSamples>;

// The cursor read-out at x degrees: "Index=513, Deg=180.00, 0.00%"; at
// 360 degrees (no sample there) only "Deg=360.00". Numbers in the locale's
// form.
QString CursorText(double xDegrees, const Samples& data, const QLocale& locale = QLocale());

// Loads samples into the shown data: the first 1024 in order; positions
// beyond a short table are cleared (a short table is never shown over the
// samples of the waveform shown before).
void LoadSamples(Samples& data, const QList<float>& samples);

// A button's picture (32 x 26 pixels, 1024 x 220 units): the number in
// light blue at the right, the samples as black points; on: yellow ground.
QPixmap ButtonPicture(int wfNum, const std::optional<QList<float>>& samples, bool on);

// Edit menu states for the selected waveform.
struct WaveMenu {
    bool importEnabled = false;
    bool deleteEnabled = false;
};
WaveMenu EditMenuFor(int index, bool editable, bool live, bool simulator);

} // namespace WaveformView
