#include "plots/ui/Pickplotpaint.h"

#include "common/ui/Qtgraphicsutils.h"
#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <span>

void StampPickMarks(QImage& image, const std::vector<PickMark>& marks, TColor background) {
    StampPickMarks(image, marks.data(), marks.size(), background);
}

void StampPickMarks(QImage& image, const PickMark* first, std::size_t count, TColor background) {
    const int w = image.width(), h = image.height();
    const QRgb bg = ColourToQColor(background).rgb();
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    TColor lastColour = -1;
    QRgb ring = 0;
    for (const PickMark& m : std::span(first, count)) {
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
void DrawMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background,
               int32_t pixelsPerInch) {
    const int r = std::max(1, pixelsPerInch / 96);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(ColourToQColor(background));
    TColor lastColour = -1;
    for (const PickMark& m : marks) {
        if (m.colour != lastColour) {
            lastColour = m.colour;
            QPen pen(ColourToQColor(m.colour));
            pen.setWidth(r);
            painter.setPen(pen);
        }
        painter.drawEllipse(QRect(m.x - r, m.y - r, 2 * r, 2 * r));
    }
    painter.restore();
}

bool CanStamp(const QPainter& painter, const QImage* pixels) {
    return pixels && painter.device() == pixels && painter.transform().isIdentity() &&
           (pixels->format() == QImage::Format_RGB32 || pixels->format() == QImage::Format_ARGB32);
}

} // namespace

void PaintPickBackground(QPainter& painter, PickPlotModel& model, const PickPaintJob& job) {
    const int32_t ppi = painter.device() ? SurfacePixelsPerInch(*painter.device()) : 96;
    const QtTextMeasure measure(ppi);
    DisplayList list;
    model.BuildBackground(list, job.surface, measure, job.title, job.printing);
    PaintDisplayList(painter, list, ppi);
}

void PaintPickAxes(QPainter& painter, const PickPlotModel& model) {
    const int32_t ppi = painter.device() ? SurfacePixelsPerInch(*painter.device()) : 96;
    const QtTextMeasure measure(ppi);
    // Ticks and texts in the contrast of the background.
    const TColor ink = ContrastTextColour(PickBackground(model.Surface().page));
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
    if (!job.records) {
        if (!job.printing)
            painter.fillRect(QRect(0, 0, job.surface.page_width, job.surface.page_height),
                             ColourToQColor(background));
        if (job.screen)
            model.ClearScreenDrawn();
        return;
    }
    PaintPickBackground(painter, model, job);

    std::vector<PickMark> marks;
    if (job.followed)
        model.BuildFollowedMarks(marks);
    else
        model.BuildMarks(marks);
    if (CanStamp(painter, pixels))
        StampPickMarks(*pixels, marks, background);
    else
        DrawMarks(painter, marks, background, ppi);
    if (job.screen && job.followed)
        model.ScreenDrawnFollowed(marks);
    else if (job.screen)
        model.ScreenDrawn(marks);

    PaintPickAxes(painter, model);
}
