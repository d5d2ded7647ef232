#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Lines as the painter draws them with the plots' pen, one call for all.
QImage PainterLines(QSize size, QImage::Format format, const std::vector<QLineF>& lines,
                    QRgb colour) {
    QImage image(size, format);
    image.fill(0xFF102030);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen{QColor(colour)};
    pen.setWidth(0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    return image;
}

QImage ListLines(QSize size, QImage::Format format, const std::vector<QLineF>& lines,
                 TColor colour) {
    DisplayList list;
    for (const QLineF& l : lines)
        list.Line(colour, static_cast<float>(l.x1()), static_cast<float>(l.y1()),
                  static_cast<float>(l.x2()), static_cast<float>(l.y2()));
    QImage image(size, format);
    image.fill(0xFF102030);
    QPainter p(&image);
    PaintDisplayList(p, list, 96);
    return image;
}

// Every pixel of a display list's lines is the painter's own: fans from one
// point in every direction, steep and flat lines, single pixels, lines on
// and across the picture's edges (ends one pixel outside it), lines far
// outside and ends between pixels; a long run is drawn in parts side by side.
TEST(PlotPainter, LinesArePixelForPixelThePaintersOwn) {
    struct Case {
        int width, height, randomLines;
    };
    for (const Case& c : {Case{211, 157, 3000}, Case{640, 410, 160000}}) {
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
            const QImage got = ListLines(size, format, lines, 0x80FF00);
            ASSERT_EQ(got.size(), want.size());
            int differing = 0;
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col)
                    differing += got.pixel(col, r) != want.pixel(col, r);
            EXPECT_EQ(differing, 0) << c.width << "x" << c.height << " format " << format;
        }
    }
}

} // namespace
