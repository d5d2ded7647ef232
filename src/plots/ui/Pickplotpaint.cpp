/*
 * Paints the pick plot on any painter. PaintPickPlot paints the model's background, builds the
 * marks, and then paints the axes over them. The marks are written straight into the target
 * image's pixels when the painter draws on that image. Otherwise they go to PaintPrintedMarks,
 * which draws each mark as a ring through the painter, or, when there are too many to show apart,
 * stamps them all into one transparent picture at a coarser step using stencils cached per
 * sub-pixel phase. Either printed path can be stopped by a progress callback.
 */
#include "plots/ui/Pickplotpaint.h"

#include "common/ui/Qtgraphicsutils.h"
#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <span>

// Runs on the vector's contiguous storage; an empty vector gives a count of 0 and stamps nothing.
void StampPickMarks(QImage& image, const std::vector<PickMark>& marks, TColor background) {
    StampPickMarks(image, marks.data(), marks.size(), background);
}

// The image's bytes are read as QRgb, so it must be 32 bits per pixel. Each mark overwrites the 3
// x 3 block around (x, y), clipped to the image: the eight outer pixels get the mark's colour and
// the centre gets the background. A mark at (0, 5) writes only columns 0 and 1.
void StampPickMarks(QImage& image, const PickMark* first, std::size_t count, TColor background) {
    const int w = image.width(), h = image.height();
    const QRgb bg = ColourToQColor(background).rgb();
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    // Rows may be padded, so a row is reached by bytesPerLine in QRgb units rather than by width.
    const qsizetype stride = image.bytesPerLine() / 4;
    TColor lastColour = -1;
    QRgb ring = 0;
    for (const PickMark& m : std::span(first, count)) {
        // The colour is converted again only when it differs from the previous mark's colour.
        if (m.colour != lastColour) {
            lastColour = m.colour;
            ring = ColourToQColor(m.colour).rgb();
        }
        for (int dy = -1; dy <= 1; ++dy) {
            const int y = m.y + dy;
            if (y < 0 || y >= h)
                continue;
            QRgb* row = bits + y * stride;
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = m.x + dx;
                if (x >= 0 && x < w)
                    row[x] = (dx == 0 && dy == 0) ? bg : ring;
            }
        }
    }
}

namespace {

// Through the painter (the printer): the ring keeps its size on the screen,
// a pixel of 96 per inch, so that picks stay visible on paper.
bool DrawMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background,
               int32_t pixelsPerInch, const std::function<bool(std::size_t)>& progress = {}) {
    // The ring's radius and pen width are both r, and the brush in the background colour fills its
    // inside. Antialiasing is off so the edges stay hard.
    const int r = PrintedMarkRadius(pixelsPerInch);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(ColourToQColor(background));
    TColor lastColour = -1;
    bool going = true;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const PickMark& m = marks[i];
        // Progress is asked at marks 0, 4096, 8192 and so on. A false answer stops before that
        // mark, and the painter is still restored before false is returned.
        if (progress && i % 4096 == 0 && !progress(i)) {
            going = false;
            break;
        }
        if (m.colour != lastColour) {
            lastColour = m.colour;
            QPen pen(ColourToQColor(m.colour));
            pen.setWidth(r);
            painter.setPen(pen);
        }
        painter.drawEllipse(QRect(m.x - r, m.y - r, 2 * r, 2 * r));
    }
    painter.restore();
    return going;
}

// The pixels one printed mark covers in a picture of step x step page pixels
// per pixel, for a mark whose centre lies (px, py) page pixels into its
// picture pixel: offsets from that pixel, the ring's and the filling's.
struct MarkStencil {
    struct Cell {
        int32_t dx, dy;
        bool ring;
    };
    std::vector<Cell> cells;
};

// c, in picture pixels, leaves room for the ring's reach from its centre plus a margin. With r = 6
// and step = 2, c is 8 and the scratch image is 17 x 17; under the 1/step scale the mark is drawn
// at page point (16 + px, 16 + py). Each painted pixel becomes a cell offset from (c, c), flagged
// as ring or filling.
MarkStencil MakeMarkStencil(int32_t r, int32_t step, int32_t px, int32_t py) {
    // The ring drawn as the painter draws it on the page, at the picture's
    // scale, in two colours that tell the ring from the filling.
    const int32_t c = (2 * r) / step + 2;
    const int32_t side = 2 * c + 1;
    QImage cells(side, side, QImage::Format_RGB32);
    const QRgb none = qRgb(0, 0, 0), ring = qRgb(255, 0, 0), fill = qRgb(0, 0, 255);
    cells.fill(none);
    {
        QPainter p(&cells);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.scale(1.0 / step, 1.0 / step);
        QPen pen{QColor(ring)};
        pen.setWidth(r);
        p.setPen(pen);
        p.setBrush(QColor(fill));
        const int32_t x = c * step + px, y = c * step + py;
        p.drawEllipse(QRect(x - r, y - r, 2 * r, 2 * r));
    }
    MarkStencil st;
    for (int32_t sy = 0; sy < side; ++sy)
        for (int32_t sx = 0; sx < side; ++sx) {
            // RGB32 stores alpha as 0xFF, so only the colour bits are compared.
            const QRgb v = cells.pixel(sx, sy) & 0xFFFFFF;
            if (v == (ring & 0xFFFFFF) || v == (fill & 0xFFFFFF))
                st.cells.push_back({sx - c, sy - c, v == (ring & 0xFFFFFF)});
        }
    return st;
}

// Rounds toward minus infinity when b > 0, unlike C++ division: FloorDiv(-7, 3) is -3, while -7 /
// 3 is -2.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool StampPrintedMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background,
                       int32_t pixelsPerInch, const std::function<bool(std::size_t)>& progress) {
    if (marks.empty())
        return true;
    const int32_t r = PrintedMarkRadius(pixelsPerInch);
    // reach is 2r + 1 page pixels, which bounds how far a ring of radius r and pen width r extends
    // from its centre.
    const int32_t reach = 2 * r + 1;
    int32_t minX = marks.front().x, maxX = minX, minY = marks.front().y, maxY = minY;
    for (const PickMark& m : marks) {
        minX = std::min(minX, m.x), maxX = std::max(maxX, m.x);
        minY = std::min(minY, m.y), maxY = std::max(maxY, m.y);
    }
    const int64_t boxWidth = int64_t(maxX) - minX + 2 * reach + 1;
    const int64_t boxHeight = int64_t(maxY) - minY + 2 * reach + 1;
    const int32_t step = PrintedMarksStep(pixelsPerInch, boxWidth, boxHeight);
    // The picture's corner on a whole picture pixel of the page's grid.
    const int64_t ox = FloorDiv(int64_t(minX) - reach, step) * step;
    const int64_t oy = FloorDiv(int64_t(minY) - reach, step) * step;
    // Example: minX = 100, r = 6 (so reach = 13) and step = 4 give ox = FloorDiv(87, 4) * 4 = 84.
    // With maxX = 200 the width is (200 + 13 - 84) / 4 + 1 = 33 picture pixels.
    const auto width = static_cast<int32_t>((int64_t(maxX) + reach - ox) / step + 1);
    const auto height = static_cast<int32_t>((int64_t(maxY) + reach - oy) / step + 1);
    // Clear where no mark lies: the page shows through (a picture's own
    // white would not match the paper exactly once a viewer scales it).
    QImage picture(width, height, QImage::Format_ARGB32);
    // A failed allocation returns false, just as a cancellation does.
    if (picture.isNull())
        return false;
    const QRgb paper = ColourToQColor(background).rgb();
    picture.fill(Qt::transparent);
    auto* bits = reinterpret_cast<QRgb*>(picture.bits());
    const qsizetype stride = picture.bytesPerLine() / 4;

    // There is one stencil per sub-pixel phase, built the first time that phase occurs; made
    // records which ones exist.
    std::vector<MarkStencil> stencils(static_cast<std::size_t>(step) * step);
    std::vector<uint8_t> made(stencils.size(), 0);
    TColor lastColour = -1;
    QRgb ink = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (progress && i % 65536 == 0 && !progress(i))
            return false;
        const PickMark& m = marks[i];
        if (m.colour != lastColour) {
            lastColour = m.colour;
            ink = ColourToQColor(m.colour).rgb();
        }
        // Because ox <= minX - reach, rx and ry are positive, so the remainders stay in 0 .. step
        // - 1.
        const int64_t rx = m.x - ox, ry = m.y - oy;
        const auto ix = static_cast<int32_t>(rx / step), iy = static_cast<int32_t>(ry / step);
        // Example: rx = 10, ry = 7 with step 4 lies in picture pixel (2, 1) at phase 3 * 4 + 2 =
        // 14.
        const auto phase = static_cast<std::size_t>((ry % step) * step + rx % step);
        if (!made[phase]) {
            stencils[phase] = MakeMarkStencil(r, step, static_cast<int32_t>(rx % step),
                                              static_cast<int32_t>(ry % step));
            made[phase] = 1;
        }
        // Ring cells take the mark's colour and filling cells take the paper colour, with later
        // marks overwriting earlier ones.
        for (const MarkStencil::Cell& cell : stencils[phase].cells) {
            const int32_t x = ix + cell.dx, y = iy + cell.dy;
            if (x >= 0 && x < width && y >= 0 && y < height)
                bits[y * stride + x] = cell.ring ? ink : paper;
        }
    }
    // A last progress call reports every mark as done and can still cancel before the picture is
    // drawn.
    if (progress && !progress(marks.size()))
        return false;
    painter.save();
    // Compressed without loss: the marks keep their sharp edges and colours.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The picture is stretched back to page units, width * step page pixels wide from (ox, oy).
    // Smooth scaling is off, so each picture pixel stays a sharp block.
    painter.drawImage(QRectF(static_cast<double>(ox), static_cast<double>(oy),
                             static_cast<double>(width) * step, static_cast<double>(height) * step),
                      picture);
    painter.restore();
    return true;
}

// The direct path needs the painter to draw on this very image with no transform, so that mark
// coordinates are image pixels, and a format that StampPickMarks can index as QRgb.
bool CanStamp(const QPainter& painter, const QImage* pixels) {
    return pixels && painter.device() == pixels && painter.transform().isIdentity() &&
           (pixels->format() == QImage::Format_RGB32 || pixels->format() == QImage::Format_ARGB32);
}

} // namespace

void PaintPickBackground(QPainter& painter, PickPlotModel& model, const PickPaintJob& job) {
    // Without a device, the resolution falls back to 96 per inch.
    const int32_t ppi = painter.device() ? SurfacePixelsPerInch(*painter.device()) : 96;
    const QtTextMeasure measure(ppi);
    DisplayList list;
    model.BuildBackground(list, job.surface, measure, job.title, false);
    PaintDisplayList(painter, list, ppi);
}

void PaintPickAxes(QPainter& painter, const PickPlotModel& model) {
    const int32_t ppi = painter.device() ? SurfacePixelsPerInch(*painter.device()) : 96;
    const QtTextMeasure measure(ppi);
    // Ticks and texts in the contrast of the background.
    const TColor ink = ContrastTextColour(PickBackground(model.Surface().page));
    // The distance title is drawn separately, rotated by 90 with the tick font, inside
    // save/restore so that the font and pen do not leak.
    const PickAxes axes = model.DrawAxes(measure);
    DisplayList list;
    PickPlotModel::AddAxes(list, axes, ink);
    PaintDisplayList(painter, list, ppi);
    painter.save();
    painter.setFont(PlotFont(kTickFontSize, ppi));
    painter.setPen(ColourToQColor(ink));
    TextOutRotated(painter, axes.distance_title.x, axes.distance_title.y, axes.distance_title.text,
                   90);
    painter.restore();
}

void PaintPickPlot(QPainter& painter, QImage* pixels, PickPlotModel& model,
                   const PickPaintJob& job) {
    const int32_t ppi = painter.device() ? SurfacePixelsPerInch(*painter.device()) : 96;
    const TColor background = PickBackground(job.surface.page);
    // Without records only the page is filled with the background colour, and a screen picture
    // forgets its drawn marks.
    if (!job.records) {
        painter.fillRect(QRect(0, 0, job.surface.page_width, job.surface.page_height),
                         ColourToQColor(background));
        if (job.screen)
            model.ClearScreenDrawn();
        return;
    }
    PaintPickBackground(painter, model, job);

    // The marks are built after PaintPickBackground has set the model's scales for this surface.
    std::vector<PickMark> marks;
    if (job.followed)
        model.BuildFollowedMarks(marks);
    else
        model.BuildMarks(marks);
    if (CanStamp(painter, pixels))
        StampPickMarks(*pixels, marks, background);
    else
        PaintPrintedMarks(
            painter, marks, background, ppi,
            PrintedMarksAsImage(marks.size(), model.draw_width, model.draw_height, ppi));
    // The screen picture keeps the marks just drawn, followed or all, for later hits.
    if (job.screen && job.followed)
        model.ScreenDrawnFollowed(marks);
    else if (job.screen)
        model.ScreenDrawn(marks);

    // The axes come last, so ticks and labels lie over the marks.
    PaintPickAxes(painter, model);
}

int32_t PrintedMarkRadius(int32_t pixelsPerInch) {
    // 96 per inch gives 1 and 600 gives 6; anything below 192 stays at 1.
    return std::max(1, pixelsPerInch / 96);
}

bool PrintedMarksAsImage(std::size_t count, int32_t drawWidth, int32_t drawHeight,
                         int32_t pixelsPerInch) {
    // pitch, 3r, is a ring's outer diameter. At 600 per inch with a 3600 x 2400 data area, pitch
    // is 18 and 201 x 134 = 26934 positions fit, so 26935 marks choose the picture. Negative sizes
    // count as zero.
    const int64_t pitch = 3 * int64_t(PrintedMarkRadius(pixelsPerInch));
    const int64_t apart =
        (std::max(0, drawWidth) / pitch + 1) * (std::max(0, drawHeight) / pitch + 1);
    return static_cast<int64_t>(count) > apart;
}

int32_t PrintedMarksStep(int32_t pixelsPerInch, int64_t boxWidth, int64_t boxHeight) {
    // (600 + 150) / 300 = 2, and anything below 450 per inch gives 1. pixels(k) counts ceil(box /
    // k) + 1 picture pixels each way. For a 10000 x 8000 box at 600 per inch, step 2 needs
    // 20,009,001 pixels. The square-root estimate of 3 still needs 8,897,780, so the loop settles
    // on 4 with 5,004,501.
    int32_t step = std::max(1, (pixelsPerInch + 150) / 300);
    const auto pixels = [&](int64_t k) {
        return ((std::max<int64_t>(1, boxWidth) + k - 1) / k + 1) *
               ((std::max<int64_t>(1, boxHeight) + k - 1) / k + 1);
    };
    if (pixels(step) > kPrintedMarksMaxPixels)
        step = std::max<int32_t>(
            step, static_cast<int32_t>(std::sqrt(static_cast<double>(boxWidth) * boxHeight /
                                                 kPrintedMarksMaxPixels)));
    while (pixels(step) > kPrintedMarksMaxPixels)
        ++step;
    return step;
}

bool PaintPrintedMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background,
                       int32_t pixelsPerInch, bool asImage,
                       const std::function<bool(std::size_t)>& progress) {
    // Both paths return false when progress stops them.
    if (asImage)
        return StampPrintedMarks(painter, marks, background, pixelsPerInch, progress);
    return DrawMarks(painter, marks, background, pixelsPerInch, progress);
}
