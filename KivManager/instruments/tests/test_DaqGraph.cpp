// The digitizer graph's captions: the axis names, the scale captions and
// the traces each have their own place, at the ZAD console's smallest
// graph and at larger ones.
#include "DaqGraph.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

TEST(DaqGraph, NoCaptionCoversAnotherOrTheTraces)
{
    const QFontMetrics fm(QApplication::font());
    const QRect areas[] = {QRect(0, 0, 160, 80), QRect(10, 20, 520, 80), QRect(0, 0, 800, 600)};
    for (const QRect& area : areas) {
        SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
        const DaqGraph::Layout l = DaqGraph::layout(area, fm);
        const QRect captions[] = {l.voltsName, l.ampsName, l.voltsMax, l.voltsMin, l.ampsMax, l.ampsMin};
        ASSERT_GT(l.plot.height(), 0);
        for (size_t i = 0; i < std::size(captions); ++i) {
            EXPECT_TRUE(area.contains(captions[i])) << i;
            EXPECT_FALSE(captions[i].intersects(l.plot)) << i;
            for (size_t j = i + 1; j < std::size(captions); ++j)
                EXPECT_FALSE(captions[i].intersects(captions[j])) << i << " and " << j;
        }
    }
}
