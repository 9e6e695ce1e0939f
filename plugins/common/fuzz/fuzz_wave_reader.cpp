// libFuzzer target of one outside waveform reader (KIV_FUZZ_FORMAT): the
// bytes are the file. Its layout is read; then up to four channels, each
// taken between cursors placed from the file's own counts. Every file must
// be refused or read; a header that claims more samples than the file
// holds must never be sized.

#include "Cp1252.h"
#include "PluginFormats.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_wave";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    using namespace PluginFormats;
    const Format format = Format::KIV_FUZZ_FORMAT;
    const QStringList lines =
        splitLines(KivText::fromCp1252(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))));
    const std::optional<Layout> layout = readLayout(format, lines);
    if (!layout)
        return 0;
    if (layout->pointCount < 1)
        std::abort();
    // Up to four channels are read; the first that reads is also taken
    // between cursors (1024 roundings to two decimals each time).
    const int channels = std::min<int>(int(layout->channels.size()), 4);
    bool taken = false;
    for (int c = 0; c < channels; ++c) {
        const std::optional<std::vector<float>> samples = readChannel(format, lines, *layout, c);
        if (!samples)
            continue;
        if (samples->size() != size_t(layout->pointCount))
            std::abort();
        if (taken)
            continue;
        taken = true;
        const int n = layout->pointCount;
        const int lo = cursorValue(QString::number(n / 3), 0, n);
        const int hi = cursorValue(QString::number(qint64(n) * 2 / 3), 0, n);
        for (float v : takeWaveform(*samples, lo, hi))
            if (!(v >= -100.0f && v <= 100.0f))
                std::abort();
    }
    return 0;
}
