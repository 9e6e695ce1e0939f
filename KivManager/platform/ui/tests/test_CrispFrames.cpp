#include "CrispFrames.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The darkest grey of a device pixel row (or column) across the middle of
// the frame: a border line is clearly darker than the window behind it.
int darkestAcross(const QImage& img, int fixed, int from, int to, bool row)
{
    int darkest = 255;
    for (int i = from; i < to; ++i)
        darkest = std::min(darkest, qGray(row ? img.pixel(i, fixed) : img.pixel(fixed, i)));
    return darkest;
}

} // namespace

// Frames of the program keep all four border lines, each one device pixel
// thick, at the display scales users choose, wherever the layout put them
// (at 1.5 a frame on an odd position lost its top line).
TEST(CrispFrames, EveryFrameKeepsItsFourBorderLinesAtEachScale)
{
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << "another style draws its own frames";
    CrispFrames::install();
    CrispFrames::install();   // once is enough; again changes nothing
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(3, 3, 3, 3);
    l->setSpacing(0);
    std::vector<QFrame*> frames;
    for (int gap = 1; gap <= 4; ++gap) {
        auto* spacer = new QWidget(&window);
        spacer->setFixedHeight(gap);
        l->addWidget(spacer);
        auto* f = new QFrame(&window);
        f->setFrameShape(QFrame::StyledPanel);
        f->setFrameShadow(QFrame::Sunken);
        f->setFixedHeight(21 + gap);
        l->addWidget(f);
        frames.push_back(f);
    }
    window.resize(121, 160);
    window.show();
    const int background = qGray(window.palette().window().color().rgb());

    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        QImage img((QSizeF(window.size()) * scale).toSize(), QImage::Format_ARGB32);
        img.setDevicePixelRatio(scale);
        img.fill(window.palette().window().color());
        window.render(&img);
        for (QFrame* f : frames) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", frame at " << f->y());
            const QRect g = f->geometry();
            // The device pixels the frame paints, and a look just inside each edge.
            const int top = int(std::ceil(g.top() * scale - 1e-9));
            const int bottom = int(std::ceil((g.bottom() + 1) * scale - 1e-9)) - 1;
            const int left = int(std::ceil(g.left() * scale - 1e-9));
            const int right = int(std::ceil((g.right() + 1) * scale - 1e-9)) - 1;
            const int midX0 = left + (right - left) / 4, midX1 = right - (right - left) / 4;
            const int midY0 = top + (bottom - top) / 4, midY1 = bottom - (bottom - top) / 4;
            auto lineNear = [&](int edge, int inward, bool row) {
                int lines = 0;
                for (int k = 0; k < 2; ++k)
                    if (darkestAcross(img, edge + k * inward, row ? midX0 : midY0, row ? midX1 : midY1, row) < background - 20)
                        ++lines;
                return lines;
            };
            EXPECT_EQ(lineNear(top, 1, true), 1) << "top";
            EXPECT_EQ(lineNear(bottom, -1, true), 1) << "bottom";
            EXPECT_EQ(lineNear(left, 1, false), 1) << "left";
            EXPECT_EQ(lineNear(right, -1, false), 1) << "right";
        }
    }
}
