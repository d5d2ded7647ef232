#include "plots/ui/Plotpainter.h"

#include "common/Threadparts.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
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

// Direct drawing of one-pixel lines into a 32-bit picture. Observation
// lines run to millions on a large survey; the painter's general path costs
// far more per line than the pixels themselves. Lines with whole-pixel ends
// inside the picture's bounds are set here pixel by pixel, by the rule the
// raster engine applies to a one-pixel cosmetic pen without smoothing, with
// square caps: the longer axis is walked from one end pixel to the other,
// both included, and the other coordinate is a 16.16 fixed-point value that
// starts half a step along and moves by the slope per pixel. The result is
// the painter's own, pixel for pixel; any other line goes to the painter.
class PixelLines {
public:
    explicit PixelLines(QImage& image)
        : bits_(reinterpret_cast<uint32_t*>(image.bits())), stride_(image.bytesPerLine() / 4),
          width_(image.width()), height_(image.height()) {}

    // Whether the segment is one this drawing takes; the painter draws the
    // others. The painter first clips a line to one pixel around the
    // picture; whole-pixel ends within that are left as they are.
    bool Takes(const PlotPoint& a, const PlotPoint& b) const {
        return Whole(a.x, -1, width_ + 1) && Whole(b.x, -1, width_ + 1) &&
               Whole(a.y, -1, height_ + 1) && Whole(b.y, -1, height_ + 1);
    }

    // Sets the segment's pixels to value. Threads may set the same pixel at
    // once (to the same value), so each pixel is stored as a relaxed atomic:
    // a plain store on the machine, a defined one in the language.
    void Draw(const PlotPoint& a, const PlotPoint& b, uint32_t value) const {
        int32_t x1 = static_cast<int32_t>(a.x), y1 = static_cast<int32_t>(a.y);
        int32_t x2 = static_cast<int32_t>(b.x), y2 = static_cast<int32_t>(b.y);
        // A line's pixels lie within a pixel of its ends' box.
        const bool inside = std::min(x1, x2) >= 1 && std::max(x1, x2) < width_ - 1 &&
                            std::min(y1, y2) >= 1 && std::max(y1, y2) < height_ - 1;
        if (x1 == x2 && y1 == y2) {
            Set(x1, y1, value);
            return;
        }
        if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
            if (y1 > y2) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int32_t inc = Slope(x2 - x1, y2 - y1);
            const int32_t x0 = x1 * 65536 - (inc >> 1) + (((inc > 0 ? 64 : 32) * inc) >> 6);
            if (inside) {
                uint32_t* row = bits_ + static_cast<std::ptrdiff_t>(y1) * stride_;
                for (int32_t y = y1, x = x0; y <= y2; ++y, x += inc, row += stride_)
                    Store(row[x >> 16], value);
            } else {
                const int32_t from = std::max(y1, 0), to = std::min(y2, height_ - 1);
                for (int32_t y = from, x = x0 + (from - y1) * inc; y <= to; ++y, x += inc)
                    Set(x >> 16, y, value);
            }
        } else {
            if (x1 > x2) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int32_t inc = Slope(y2 - y1, x2 - x1);
            const int32_t y0 = y1 * 65536 - (inc >> 1) + (((inc > 0 ? 64 : 32) * inc) >> 6);
            if (inside) {
                for (int32_t x = x1, y = y0; x <= x2; ++x, y += inc)
                    Store(bits_[static_cast<std::ptrdiff_t>(y >> 16) * stride_ + x], value);
            } else {
                const int32_t from = std::max(x1, 0), to = std::min(x2, width_ - 1);
                for (int32_t x = from, y = y0 + (from - x1) * inc; x <= to; ++x, y += inc)
                    Set(x, y >> 16, value);
            }
        }
    }

private:
    static bool Whole(float v, int32_t lo, int32_t hi) {
        return v >= static_cast<float>(lo) && v <= static_cast<float>(hi) &&
               static_cast<float>(static_cast<int32_t>(v)) == v;
    }
    // The 16.16 step of the minor coordinate per pixel of the major one,
    // from the ends in 26.6 as the painter divides them (towards zero).
    static int32_t Slope(int32_t minor, int32_t major) {
        return static_cast<int32_t>((static_cast<int64_t>(minor) * 64 * 65536) / (major * 64));
    }
    static void Store(uint32_t& pixel, uint32_t value) {
        std::atomic_ref<uint32_t>(pixel).store(value, std::memory_order_relaxed);
    }
    void Set(int32_t x, int32_t y, uint32_t value) const {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            Store(bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x], value);
    }

    uint32_t* bits_;
    qsizetype stride_;
    int32_t width_, height_;
};

// Sets a run of segments of one colour. A long run is shared out in equal
// parts among threads, each drawing its part over the whole picture: every
// pixel a part sets takes the run's one colour, so where parts meet it does
// not matter which thread writes last, and the picture is the same however
// many run. The segments this drawing does not take are added to others, in
// order, for the painter.
void DrawDirect(QImage& image, const PlotPoint* pt, std::size_t segments, uint32_t argb,
                std::vector<QLineF>& others) {
    constexpr std::size_t kSegmentsPerPart = 50000;
    const auto cores = static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t parts = std::min({cores, std::size_t{8}, segments / kSegmentsPerPart + 1});
    const PixelLines direct(image);
    std::vector<std::vector<QLineF>> left(parts);
    RunParts(parts, [&](std::size_t k) {
        const std::size_t from = segments * k / parts, to = segments * (k + 1) / parts;
        std::vector<QLineF>& mine = k == 0 ? others : left[k];
        for (std::size_t i = from; i < to; ++i) {
            const PlotPoint& a = pt[2 * i];
            const PlotPoint& b = pt[2 * i + 1];
            if (direct.Takes(a, b))
                direct.Draw(a, b, argb);
            else
                mine.emplace_back(a.x, a.y, b.x, b.y);
        }
    });
    for (std::size_t k = 1; k < parts; ++k)
        others.insert(others.end(), left[k].begin(), left[k].end());
}

// The picture the painter draws on when its lines can be set directly: a
// 32-bit image without a transform or clipping.
QImage* DirectTarget(QPainter& p) {
    QPaintDevice* device = p.device();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    // Pixel positions in 16.16 fixed point: at most 32,767 pixels each way.
    if (image->width() > 30000 || image->height() > 30000 || image->devicePixelRatio() != 1.0 ||
        !p.deviceTransform().isIdentity() || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    return image;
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
            const PlotPoint* pt = list.points.data() + c.first;
            const std::size_t n = static_cast<std::size_t>(c.count / 2);
            lines.clear();
            if (QImage* image = DirectTarget(p)) {
                // One colour: the order of the lines does not matter, so
                // those the painter must draw can follow the others.
                DrawDirect(*image, pt, n, ColourToQColor(c.colour).rgba() | 0xFF000000u, lines);
            } else {
                lines.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    lines.emplace_back(pt[2 * i].x, pt[2 * i].y, pt[2 * i + 1].x, pt[2 * i + 1].y);
            }
            if (!lines.empty())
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
