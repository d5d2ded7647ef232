#include "plots/ui/Plotpainter.h"

#include "common/ui/Qtgraphicsutils.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Lines as the painter draws them with the plots' pen, one call for all.
// The picture before the lines: a ground colour with a patch already of
// the lines' colour.
QImage Ground(QSize size, QImage::Format format, QRgb colour) {
    QImage image(size, format);
    image.fill(0xFF102030);
    QPainter(&image).fillRect(QRect(size.width() / 3, 7, 45, 38), QColor(colour));
    return image;
}

QImage PainterLines(QSize size, QImage::Format format, const std::vector<QLineF>& lines,
                    QRgb colour) {
    QImage image = Ground(size, format, colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen{QColor(colour)};
    pen.setWidth(0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    return image;
}

QImage ListLines(QSize size, QImage::Format format, const std::vector<QLineF>& lines, QRgb colour) {
    DisplayList list;
    const TColor bgr = QColorToColour(QColor(colour));
    for (const QLineF& l : lines)
        list.Line(bgr, static_cast<float>(l.x1()), static_cast<float>(l.y1()),
                  static_cast<float>(l.x2()), static_cast<float>(l.y2()));
    QImage image = Ground(size, format, colour);
    QPainter p(&image);
    PaintDisplayList(p, list, 96);
    return image;
}

// Every pixel of a display list's lines is the painter's own: fans from one
// point in every direction, steep and flat lines, single pixels, lines on
// and across the picture's edges (ends one pixel outside it), lines far
// outside and ends between pixels; a long run is drawn in parts side by side,
// and a run that crosses the picture many times over passes over what it
// has covered, on pictures whose sides are not whole blocks and with pixels
// of its colour there before it.
TEST(PlotPainter, LinesArePixelForPixelThePaintersOwn) {
    struct Case {
        int width, height, randomLines;
    };
    for (const Case& c : {Case{211, 157, 3000}, Case{640, 410, 160000}, Case{333, 205, 60000}}) {
        std::vector<QLineF> lines;
        const QPointF centre(c.width / 2, c.height / 2);
        for (int k = -60; k <= 60; k += 3) {
            lines.emplace_back(centre, centre + QPointF(k, 60));
            lines.emplace_back(centre, centre + QPointF(k, -61));
            lines.emplace_back(centre, centre + QPointF(75, k));
            lines.emplace_back(centre, centre + QPointF(-74, k));
        }
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> x(-1, c.width + 1), y(-1, c.height + 1), d(-4, 4);
        for (int k = 0; k < c.randomLines; ++k) {
            const QPointF a(x(rng), y(rng));
            lines.emplace_back(a,
                               k % 3 == 0 ? a + QPointF(d(rng), d(rng)) : QPointF(x(rng), y(rng)));
        }
        lines.emplace_back(QPointF(5, 5), QPointF(5, 5));
        lines.emplace_back(QPointF(0, 0), QPointF(c.width - 1, c.height - 1));
        lines.emplace_back(QPointF(-1, c.height + 1), QPointF(c.width + 1, -1));
        lines.emplace_back(QPointF(-30, 20), QPointF(c.width + 40, 90));
        lines.emplace_back(QPointF(10.5, 20.25), QPointF(100.75, 30));
        lines.emplace_back(QPointF(-500, -500), QPointF(-400, -300));
        const QSize size(c.width, c.height);
        for (const QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            const QImage want = PainterLines(size, format, lines, 0xFF00FF80);
            const QImage got = ListLines(size, format, lines, 0xFF00FF80);
            ASSERT_EQ(got.size(), want.size());
            int differing = 0;
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col)
                    differing += got.pixel(col, r) != want.pixel(col, r);
            EXPECT_EQ(differing, 0) << c.width << "x" << c.height << " format " << format;
        }
    }
}

// A run that crosses some pixels many times over and others once, late in
// the run: the rows crossed again and again must not make their blocks look
// covered before the rows between them are drawn, nor covered areas around
// a line's box hide the one it crosses that is not.
TEST(PlotPainter, LinesLateInACrowdedRunAreDrawn) {
    struct Case {
        int width, height;
        std::vector<QLineF> lines;
    };
    std::vector<Case> cases(2);
    // Rows crossed 70 times over, then the rows between them.
    Case& rows = cases[0];
    rows.width = 333, rows.height = 205;
    for (int rep = 0; rep < 70; ++rep)
        for (int y = 0; y < rows.height; y += 2)
            for (int x = 0; x < rows.width; x += 40)
                rows.lines.emplace_back(QPointF(x, y), QPointF(x + 39, y));
    for (int y = 1; y < rows.height; y += 2)
        rows.lines.emplace_back(QPointF(-1, y), QPointF(rows.width + 1, y));
    // Below the patch of the ground, every area covered but the bottom
    // right one; then lines whose box meets four areas, crossing only that
    // one where nothing is drawn yet.
    Case& corner = cases[1];
    corner.width = 512, corner.height = 384;
    for (int rep = 0; rep < 70; ++rep)
        for (int y = 128; y < 384; ++y)
            for (int x = 0; x < (y < 256 ? 512 : 384); x += 32)
                corner.lines.emplace_back(QPointF(x, y), QPointF(x + 31, y));
    for (int k = 0; k < 5; ++k)
        corner.lines.emplace_back(QPointF(300 + k, 200), QPointF(400 + k, 330));
    for (const Case& c : cases) {
        const QSize size(c.width, c.height);
        const QImage want = PainterLines(size, QImage::Format_RGB32, c.lines, 0xFF00FF80);
        const QImage got = ListLines(size, QImage::Format_RGB32, c.lines, 0xFF00FF80);
        int differing = 0;
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                differing += got.pixel(col, r) != want.pixel(col, r);
        EXPECT_EQ(differing, 0) << c.width << "x" << c.height;
    }
}

// Fills are the painter's own: inside, across the edges, empty, between
// pixels (left to the painter), over a large picture shared among threads.
TEST(PlotPainter, FillsArePixelForPixelThePaintersOwn) {
    const QRectF fills[] = {{3, 4, 50, 20},  {-10, -5, 40, 30},   {300, 190, 100, 100},
                            {20, 20, 0, 10}, {10.5, 3.25, 30, 9}, {-1, -1, 2000, 1500},
                            {100, 60, 1, 1}};
    for (const QSize size : {QSize(333, 205), QSize(1900, 1400)})
        for (const QRectF& r : fills) {
            DisplayList list;
            list.Fill(0x3060C0, static_cast<float>(r.x()), static_cast<float>(r.y()),
                      static_cast<float>(r.width()), static_cast<float>(r.height()));
            QImage want(size, QImage::Format_RGB32), got(size, QImage::Format_RGB32);
            want.fill(0xFF102030), got.fill(0xFF102030);
            {
                QPainter p(&want);
                p.setClipRect(want.rect());
                PaintDisplayList(p, list, 96);
            }
            {
                QPainter p(&got);
                PaintDisplayList(p, list, 96);
            }
            EXPECT_TRUE(got == want) << size.width() << " " << r.x() << "," << r.y() << " "
                                     << r.width() << "x" << r.height();
        }
}

// A painting that tells its progress is the same picture as one that does
// not, whether its long runs of lines are set directly or, under a clip,
// left to the painter in batches; it ends with all of its total done, and
// a stop asked before it starts leaves it after the first command.
TEST(PlotPainter, TellingProgressKeepsThePictureAndAStopEndsIt) {
    DisplayList list;
    list.Fill(0x102030, 0, 0, 640, 410);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(-1, 641), y(-1, 411);
    for (const TColor colour : {TColor{0x00FF80}, TColor{0x2040FF}})
        for (int k = 0; k < 150000; ++k)
            list.Line(colour, static_cast<float>(x(rng)), static_cast<float>(y(rng)),
                      static_cast<float>(x(rng)), static_cast<float>(y(rng)));
    for (const bool clipped : {false, true}) {
        const auto paint = [&](PaintProgress* progress) {
            QImage image(640, 410, QImage::Format_RGB32);
            image.fill(0xFF000000);
            QPainter p(&image);
            if (clipped)
                p.setClipRect(QRect(20, 10, 600, 380));
            EXPECT_EQ(PaintDisplayList(p, list, 96, progress), !progress || !progress->stop);
            p.end();
            return image;
        };
        const QImage want = paint(nullptr);
        PaintProgress progress;
        EXPECT_TRUE(paint(&progress) == want) << "clipped " << clipped;
        EXPECT_EQ(progress.total.load(), std::size_t{1 + 2 * 150000});
        EXPECT_EQ(progress.done.load(), progress.total.load());
        PaintProgress stopped;
        stopped.stop = true;
        EXPECT_FALSE(paint(&stopped) == want);
        EXPECT_EQ(stopped.done.load(), std::size_t{1});
    }
    // Under a clip the painter draws a long run in batches; a stop asked
    // meanwhile ends the run at the batch's end.
    DisplayList lines;
    for (int k = 0; k < 150000; ++k)
        lines.Line(0x00FF80, static_cast<float>(k % 640), 0, static_cast<float>(k % 640), 400);
    QImage image(640, 410, QImage::Format_RGB32);
    QPainter p(&image);
    p.setClipRect(QRect(20, 10, 600, 380));
    PaintProgress stopped;
    stopped.stop = true;
    EXPECT_FALSE(PaintDisplayList(p, lines, 96, &stopped));
    EXPECT_GT(stopped.done.load(), std::size_t{0});
    EXPECT_LT(stopped.done.load(), std::size_t{150000});
}

} // namespace
