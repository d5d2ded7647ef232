#include "plots/ui/Pickplotpaint.h"

#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Overlapping marks of the three colours, some on the same pixel, later over
// earlier, and some at the picture's edges.
std::vector<PickMark> Crowd() {
    std::vector<PickMark> marks;
    const TColor colours[3] = {0x008000, 0x00FFFF, 0x0000FF};
    int32_t k = 0;
    for (int32_t y = 3; y < 200; y += 5)
        for (int32_t x = 2; x < 300; x += 3 + (y / 5) % 4) {
            marks.push_back({k, x, y, colours[k % 3]});
            ++k;
        }
    marks.push_back({k++, 150, 100, 0x0000FF});
    marks.push_back({k++, 150, 100, 0x008000});
    marks.push_back({k++, 0, 0, 0x00FFFF});
    marks.push_back({k++, 299, 199, 0x00FFFF});
    return marks;
}

QImage Paper(int32_t ppi) {
    QImage image = MakePlotImage(320, 220, ppi);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(PickPlotPaint, PrintedMarksAsOnePictureMatchTheMarksDrawnOneByOne) {
    // At 300 pixels per inch the picture has the page's own pixels: each
    // mark stamped is the ring the painter draws, in the same order.
    for (const int32_t ppi : {96, 300}) {
        SCOPED_TRACE(ppi);
        const std::vector<PickMark> marks = Crowd();
        QImage drawn = Paper(ppi), stamped = Paper(ppi);
        {
            QPainter painter(&drawn);
            ASSERT_TRUE(PaintPrintedMarks(painter, marks, kWhite, ppi, false));
        }
        {
            QPainter painter(&stamped);
            ASSERT_TRUE(PaintPrintedMarks(painter, marks, kWhite, ppi, true));
        }
        int differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differ += drawn.pixel(x, y) != stamped.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}

TEST(PickPlotPaint, PrintedMarksGoIntoOnePictureOnceThePageCannotShowThemApart) {
    // At 1200 per inch a mark is 36 pixels across: a data area of 3600 x
    // 1800 shows 101 x 51 of them side by side.
    EXPECT_FALSE(PrintedMarksAsImage(101 * 51, 3600, 1800, 1200));
    EXPECT_TRUE(PrintedMarksAsImage(101 * 51 + 1, 3600, 1800, 1200));
    EXPECT_TRUE(PrintedMarksAsImage(2, 0, 0, 1200));
    EXPECT_FALSE(PrintedMarksAsImage(0, 0, 0, 96));
    // About 300 pixels per inch, never finer than the page, and coarser when
    // the box is huge.
    EXPECT_EQ(PrintedMarksStep(1200, 10000, 8000), 4);
    EXPECT_EQ(PrintedMarksStep(600, 5000, 4000), 2);
    EXPECT_EQ(PrintedMarksStep(300, 2500, 2000), 1);
    EXPECT_EQ(PrintedMarksStep(96, 800, 600), 1);
    const int32_t step = PrintedMarksStep(1200, 100000, 100000);
    EXPECT_GT(step, 4);
    const int64_t side = 100000 / step + 2;
    EXPECT_LE(side * side, kPrintedMarksMaxPixels + 4 * side);
}

TEST(PickPlotPaint, PrintedMarksStopWhenAsked) {
    const std::vector<PickMark> marks = Crowd();
    for (const bool asImage : {false, true}) {
        QImage page = Paper(300);
        QPainter painter(&page);
        EXPECT_FALSE(PaintPrintedMarks(painter, marks, kWhite, 300, asImage,
                                       [](std::size_t) { return false; }));
    }
}
