/*
 * Checks the helpers behind the waveform display: the text for a cursor position, the filling of
 * the sample table, the menu entries allowed for a waveform, and the small button pictures. Each
 * test calls one helper directly with made-up samples or flags, without opening a window.
 */
#include "WaveformView.h"

#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

using namespace WaveformView;

TEST(WaveformView, CursorReadOut)
{
    Samples data{};
    data[512] = 0.0f;
    data[1023] = -12.345f;
    const QLocale c = QLocale::c();
    // The full 360 degrees span 1024 samples and the index shown counts from 1: 180 / 360 x 1024 =
    // 512, shown as 513. At 359.9 the result is 1023.7, cut to 1023 and shown as 1024. At 360
    // there is no sample left, so only the angle appears.
    EXPECT_EQ(CursorText(180, data, c), "Index=513, Deg=180.00, 0.00%");
    EXPECT_EQ(CursorText(359.9, data, c), "Index=1024, Deg=359.90, -12.35%");
    EXPECT_EQ(CursorText(360, data, c), "Deg=360.00");
    EXPECT_EQ(CursorText(0, data, c), "Index=1, Deg=0.00, 0.00%");
    // The locale's decimal sign.
    EXPECT_EQ(CursorText(180, data, QLocale(QLocale::German)), "Index=513, Deg=180,00, 0,00%");
}

TEST(WaveformView, AShortTableLeavesNoSamplesOfTheWaveformBefore)
{
    Samples data;
    // Old values everywhere make any sample that LoadSamples fails to reset visible as 50.
    data.fill(50.0f);
    LoadSamples(data, {1.0f, 2.0f});
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[1], 2.0f);
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_EQ(data[1023], 0.0f);
}

TEST(WaveformView, EditMenuOfTheSelectedWaveform)
{
    // Import needs an editable waveform other than index 0. Delete needs the same and, when live
    // is set, sim as well.
    struct Case {
        int index;
        bool editable, live, sim, import, del;
    } cases[] = {
        {0, true, false, false, false, false}, {3, true, false, false, true, true},
        {3, false, false, false, false, false}, {3, true, true, false, true, false},
        {3, true, true, true, true, true},       {0, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        const WaveMenu m = EditMenuFor(c.index, c.editable, c.live, c.sim);
        EXPECT_EQ(m.importEnabled, c.import) << c.index << c.editable << c.live << c.sim;
        EXPECT_EQ(m.deleteEnabled, c.del) << c.index << c.editable << c.live << c.sim;
    }
}

TEST(WaveformView, ButtonPicturesDrawTheSamplesOnTheirGround)
{
    QList<float> flat(1024, 0.0f);
    const QImage off = ButtonPicture(7, flat, false).toImage();
    const QImage on = ButtonPicture(7, flat, true).toImage();
    ASSERT_EQ(off.size(), QSize(32, 26));
    EXPECT_EQ(on.pixelColor(0, 25), QColor(255, 255, 0));
    // A zero sample lies 100 of 220 units down (between rows 11 and 12).
    auto blackNear = [](const QImage& img) {
        // 100 / 220 of 26 rows is about 11.8, so rounding may put the line on either row.
        return img.pixelColor(3, 11) == QColor(Qt::black) || img.pixelColor(3, 12) == QColor(Qt::black);
    };
    EXPECT_TRUE(blackNear(off));
    EXPECT_TRUE(blackNear(on));
    // Without samples no line is drawn, which is different from a flat line of zeros.
    EXPECT_FALSE(blackNear(ButtonPicture(7, std::nullopt, false).toImage()));
}
