#include "plots/ui/Plotpainter.h"

#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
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

    int32_t Height() const { return height_; }

    // Whether the segment is one this drawing takes; the painter draws the
    // others. The painter first clips a line to one pixel around the
    // picture; whole-pixel ends within that are left as they are.
    bool Takes(const PlotPoint& a, const PlotPoint& b) const {
        return Whole(a.x, -1, width_ + 1) && Whole(b.x, -1, width_ + 1) &&
               Whole(a.y, -1, height_ + 1) && Whole(b.y, -1, height_ + 1);
    }

    // Sets the segment's pixels in rows first .. last - 1 (a band of the
    // picture, so that bands can be drawn side by side).
    void Draw(const PlotPoint& a, const PlotPoint& b, uint32_t argb, int32_t first,
              int32_t last) const {
        int32_t x1 = static_cast<int32_t>(a.x), y1 = static_cast<int32_t>(a.y);
        int32_t x2 = static_cast<int32_t>(b.x), y2 = static_cast<int32_t>(b.y);
        if (std::max(y1, y2) + 1 < first || std::min(y1, y2) - 1 >= last)
            return;
        const bool inside = std::min(x1, x2) >= 1 && std::max(x1, x2) < width_ - 1 &&
                            std::min(y1, y2) >= 1 && std::max(y1, y2) < height_ - 1;
        if (x1 == x2 && y1 == y2) {
            if (y1 >= first && y1 < last)
                Set(x1, y1, argb);
            return;
        }
        if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
            if (y1 > y2) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int32_t inc = Slope(x2 - x1, y2 - y1);
            const int32_t x0 = x1 * 65536 - (inc >> 1) + (((inc > 0 ? 64 : 32) * inc) >> 6);
            const int32_t from = std::max(y1, first), to = std::min(y2, last - 1);
            if (from > to)
                return;
            int32_t x = x0 + (from - y1) * inc;
            if (inside) {
                uint32_t* row = bits_ + static_cast<std::ptrdiff_t>(from) * stride_;
                for (int32_t y = from; y <= to; ++y, x += inc, row += stride_)
                    row[x >> 16] = argb;
            } else {
                for (int32_t y = from; y <= to; ++y, x += inc)
                    Set(x >> 16, y, argb);
            }
        } else {
            if (x1 > x2) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int32_t inc = Slope(y2 - y1, x2 - x1);
            const int32_t y0 = y1 * 65536 - (inc >> 1) + (((inc > 0 ? 64 : 32) * inc) >> 6);
            // The steps whose row lies in the band (rows move one way).
            const int64_t n = x2 - x1 + 1;
            const int64_t lo = static_cast<int64_t>(first) * 65536;
            const int64_t hi = static_cast<int64_t>(last) * 65536;
            int64_t kFrom = 0, kTo = n;
            if (inc > 0) {
                kFrom = FirstReaching(y0, inc, lo);
                kTo = FirstReaching(y0, inc, hi);
            } else if (inc < 0) {
                kFrom = FirstReaching(-static_cast<int64_t>(y0), -inc, 1 - hi);
                kTo = FirstReaching(-static_cast<int64_t>(y0), -inc, 1 - lo);
            } else if (y0 < lo || y0 >= hi) {
                return;
            }
            kFrom = std::max<int64_t>(kFrom, 0);
            kTo = std::min(kTo, n);
            if (kFrom >= kTo)
                return;
            int32_t y = y0 + static_cast<int32_t>(kFrom) * inc;
            const int32_t from = x1 + static_cast<int32_t>(kFrom);
            const int32_t to = x1 + static_cast<int32_t>(kTo);
            if (inside) {
                for (int32_t x = from; x < to; ++x, y += inc)
                    bits_[static_cast<std::ptrdiff_t>(y >> 16) * stride_ + x] = argb;
            } else {
                for (int32_t x = from; x < to; ++x, y += inc)
                    Set(x, y >> 16, argb);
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
    // The first step k >= 0 at which start + k * inc (inc > 0) reaches target.
    static int64_t FirstReaching(int64_t start, int64_t inc, int64_t target) {
        return start >= target ? 0 : (target - start + inc - 1) / inc;
    }
    void Set(int32_t x, int32_t y, uint32_t argb) const {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = argb;
    }

    uint32_t* bits_;
    qsizetype stride_;
    int32_t width_, height_;
};

// Sets a run of segments of one colour, in bands of rows side by side when
// the run is long: every pixel belongs to one band, so the bands never
// write the same memory and the picture is the same however many run. The
// segments this drawing does not take are added to others, for the painter.
void DrawDirect(const PixelLines& direct, const PlotPoint* pt, std::size_t segments, uint32_t argb,
                std::vector<QLineF>& others) {
    // The rows the run covers, shared out evenly.
    float top = static_cast<float>(direct.Height()), bottom = 0;
    for (std::size_t i = 0; i < 2 * segments; ++i) {
        top = std::min(top, pt[i].y);
        bottom = std::max(bottom, pt[i].y);
    }
    const auto height = static_cast<float>(direct.Height());
    const int32_t first = static_cast<int32_t>(std::clamp(top - 1, 0.0f, height));
    const int32_t last =
        std::max(first, static_cast<int32_t>(std::clamp(bottom + 2, 0.0f, height)));
    constexpr std::size_t kSegmentsPerBand = 50000;
    const auto cores = static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    const auto bands =
        static_cast<int32_t>(std::min({cores, std::size_t{8}, segments / kSegmentsPerBand + 1,
                                       static_cast<std::size_t>((last - first) / 16 + 1)}));
    const int32_t rows = (last - first + bands - 1) / bands;
    const auto band = [&](int32_t from, int32_t to) {
        const auto above = static_cast<float>(from - 1), below = static_cast<float>(to + 1);
        for (std::size_t i = 0; i < segments; ++i) {
            const PlotPoint& a = pt[2 * i];
            const PlotPoint& b = pt[2 * i + 1];
            // Most segments lie in other bands: two comparisons pass them by.
            if ((a.y < above && b.y < above) || (a.y > below && b.y > below))
                continue;
            if (direct.Takes(a, b))
                direct.Draw(a, b, argb, from, to);
        }
    };
    std::vector<std::thread> helpers;
    int32_t own = bands; // the bands from here on are drawn on this thread
    for (int32_t k = 1; k < bands; ++k) {
        try {
            helpers.emplace_back(band, first + k * rows, std::min(last, first + (k + 1) * rows));
        } catch (const std::system_error&) {
            own = k; // no thread to spare
            break;
        }
    }
    // The first band, and the segments left to the painter.
    const int32_t firstTo = std::min(last, first + rows);
    for (std::size_t i = 0; i < segments; ++i) {
        if (direct.Takes(pt[2 * i], pt[2 * i + 1]))
            direct.Draw(pt[2 * i], pt[2 * i + 1], argb, first, firstTo);
        else
            others.emplace_back(pt[2 * i].x, pt[2 * i].y, pt[2 * i + 1].x, pt[2 * i + 1].y);
    }
    if (own < bands)
        band(first + own * rows, last);
    for (std::thread& t : helpers)
        t.join();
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
                DrawDirect(PixelLines(*image), pt, n, ColourToQColor(c.colour).rgba() | 0xFF000000u,
                           lines);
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
