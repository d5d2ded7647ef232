#include "plots/ui/Plotpainter.h"

#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

QFont PlotFont(int32_t fontSize, int32_t pixelsPerInch) {
    QFont font(QString::fromLatin1(kPlotFontName));
    font.setPixelSize(FontCellPixels(fontSize, pixelsPerInch));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int32_t QtTextMeasure::TextWidth(std::string_view text, int32_t fontSize) const {
    const QFontMetrics fm(PlotFont(fontSize, ppi_));
    return fm.horizontalAdvance(Ui::Latin1ToQString(text));
}

int32_t QtTextMeasure::TextHeight(std::string_view, int32_t fontSize) const {
    const QFontMetrics fm(PlotFont(fontSize, ppi_));
    return fm.height();
}

QImage MakePlotImage(int32_t width, int32_t height, int32_t pixelsPerInch) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(pixelsPerInch / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

int32_t SurfacePixelsPerInch(const QPaintDevice& device) {
    const int dpi = device.logicalDpiY();
    return dpi > 0 ? dpi : 96;
}

namespace {

QPen PlotPen(TColor colour, Qt::PenStyle style = Qt::SolidLine) {
    // A cosmetic pen: one device pixel wide on every surface, drawn on the
    // raster engine's fast line path.
    QPen pen(ColourToQColor(colour));
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setStyle(style);
    return pen;
}

} // namespace

void PaintDisplayList(QPainter& p, const DisplayList& list, int32_t ppi) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setBrush(Qt::NoBrush);
    std::vector<QLineF> lines;
    std::vector<QPointF> poly;
    int32_t lastFont = 0;
    for (const PlotCommand& c : list.commands) {
        switch (c.op) {
        case PlotOp::Fill:
            p.fillRect(QRectF(c.x, c.y, c.w, c.h), ColourToQColor(c.colour));
            break;
        case PlotOp::Lines: {
            p.setPen(PlotPen(c.colour));
            lines.resize(static_cast<std::size_t>(c.count / 2));
            const PlotPoint* pt = list.points.data() + c.first;
            for (std::size_t i = 0; i < lines.size(); ++i)
                lines[i] = QLineF(pt[2 * i].x, pt[2 * i].y, pt[2 * i + 1].x, pt[2 * i + 1].y);
            p.drawLines(lines.data(), static_cast<int>(lines.size()));
            break;
        }
        case PlotOp::Polyline: {
            p.setPen(PlotPen(c.colour));
            poly.resize(static_cast<std::size_t>(c.count));
            const PlotPoint* pt = list.points.data() + c.first;
            for (std::size_t i = 0; i < poly.size(); ++i)
                poly[i] = QPointF(pt[i].x, pt[i].y);
            p.drawPolyline(poly.data(), static_cast<int>(poly.size()));
            break;
        }
        case PlotOp::Rectangle:
        case PlotOp::DashedRect:
            p.setPen(PlotPen(c.colour, c.op == PlotOp::DashedRect ? Qt::DashLine : Qt::SolidLine));
            p.drawRect(QRectF(c.x, c.y, c.w, c.h));
            break;
        case PlotOp::Text: {
            if (c.text < 0 || c.text >= static_cast<int32_t>(list.texts.size()))
                break;
            if (lastFont != c.fontSize) {
                p.setFont(PlotFont(c.fontSize, ppi));
                lastFont = c.fontSize;
            }
            p.setPen(ColourToQColor(c.colour));
            const QFontMetrics fm(p.font());
            p.drawText(QPointF(c.x, c.y + fm.ascent()),
                       Ui::Latin1ToQString(list.texts[static_cast<std::size_t>(c.text)]));
            break;
        }
        case PlotOp::Logo:
            Gui::PaintMakerLogo(p, QRectF(c.x, c.y, c.w, c.h), ColourToQColor(c.colour));
            break;
        case PlotOp::Clip:
            p.setClipRect(QRectF(c.x, c.y, c.w + 1, c.h + 1));
            break;
        case PlotOp::NoClip:
            p.setClipping(false);
            break;
        }
    }
    p.restore();
}
