#pragma once
// A network plot window's picture drawn afresh with every line left to
// QPainter (a clip over the whole picture), the reference the window's own
// drawing must equal to the pixel.
#include "plots/ui/Networkplot.h"
#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace testsupport {

// The model's drawing on the window's surface; lines, when given, receives
// the count of good and bad observation lines in the display list.
inline QImage PainterRender(const TNetworkPlot& plot, NetworkPlotModel& model,
                            int64_t* lines = nullptr) {
    const int32_t ppi = SurfacePixelsPerInch(plot);
    NetworkSurface s;
    s.box_width = s.box_x = plot.ImageBase->width();
    s.box_height = s.box_y = plot.ImageBase->height();
    s.page_width = s.plot_width = 3 * (s.box_width - 4);
    s.page_height = s.plot_height = 3 * (s.box_height - 4);
    DisplayList list;
    model.Build(list, s, QtTextMeasure(ppi));
    if (lines)
        *lines = list.SegmentCount(0x008000) + list.SegmentCount(0x0000FF);
    QImage painted = MakePlotImage(s.page_width, s.page_height, ppi);
    QPainter painter(&painted);
    painter.setClipRect(painted.rect());
    PaintDisplayList(painter, list, ppi);
    return painted;
}

} // namespace testsupport
