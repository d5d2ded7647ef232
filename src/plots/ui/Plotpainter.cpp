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
#include <optional>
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

// The parts of the picture that a run of lines of one colour has covered.
// On a whole network most of the picture is crossed by hundreds of lines of
// one colour; once every pixel of a part holds the colour, the stretches of
// lines within it change nothing and are passed over. Each tile of 8x8
// pixels counts the pixels the run has not yet set. A pixel is counted by
// the one thread whose swap gives it the colour, so a count of zero means
// every pixel of the tile holds it. Pixels that held the colour before the
// run are never counted; that only keeps their tile from being passed over.
// Each block of 4x4 tiles counts its tiles not yet covered, and each area
// of 4x4 blocks its blocks: a walk looks at blocks first and at tiles only
// within blocks not yet covered, as at the network's edge.
class BlockCover {
public:
    static constexpr int32_t kTileShift = 3;
    static constexpr int32_t kTile = 1 << kTileShift;
    static constexpr int32_t kShift = 5;
    static constexpr int32_t kSide = 1 << kShift;

    BlockCover(int32_t width, int32_t height)
        : width_(width), height_(height), tilesWide_((width + kTile - 1) >> kTileShift),
          wide_((width + kSide - 1) >> kShift), areasWide_((width + kArea - 1) >> kAreaShift),
          tileLeft_(static_cast<std::size_t>(tilesWide_) *
                    static_cast<std::size_t>((height + kTile - 1) >> kTileShift)),
          left_(static_cast<std::size_t>(wide_) *
                static_cast<std::size_t>((height + kSide - 1) >> kShift)),
          areaLeft_(static_cast<std::size_t>(areasWide_) *
                    static_cast<std::size_t>((height + kArea - 1) >> kAreaShift)) {
        for (int32_t y = 0; y < height; y += kTile)
            for (int32_t x = 0; x < width; x += kTile) {
                tileLeft_[TileIndex(x, y)] =
                    static_cast<int16_t>(std::min(kTile, width - x) * std::min(kTile, height - y));
                if (++left_[Index(x, y)] == 1)
                    ++areaLeft_[AreaIndex(x, y)];
            }
    }

    // The counts of the tile and of the block holding pixel (x, y), inside
    // the picture.
    int16_t& TileLeft(int32_t x, int32_t y) { return tileLeft_[TileIndex(x, y)]; }
    int32_t& Left(int32_t x, int32_t y) { return left_[Index(x, y)]; }

    template <typename Count> static bool Covered(Count& left) {
        return std::atomic_ref<Count>(left).load(std::memory_order_relaxed) == 0;
    }

    // Whether every area meeting the pixel box (inclusive) is covered: a
    // whole line is passed over at the cost of a look or two.
    bool CoversBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        const int32_t ax0 = std::max(x0, 0) >> kAreaShift;
        const int32_t ax1 = std::min(x1, width_ - 1) >> kAreaShift;
        const int32_t ay0 = std::max(y0, 0) >> kAreaShift;
        const int32_t ay1 = std::min(y1, height_ - 1) >> kAreaShift;
        if (ax0 > ax1 || ay0 > ay1)
            return true;
        // Most lines are shorter than an area: their box meets at most two
        // areas each way, looked at together instead of in a loop whose
        // length changes from line to line.
        if (ax1 - ax0 <= 1 && ay1 - ay0 <= 1)
            return (AreaLeft(ax0, ay0) | AreaLeft(ax1, ay0) | AreaLeft(ax0, ay1) |
                    AreaLeft(ax1, ay1)) == 0;
        for (int32_t ay = ay0; ay <= ay1; ++ay)
            for (int32_t ax = ax0; ax <= ax1; ++ax)
                if (AreaLeft(ax, ay) != 0)
                    return false;
        return true;
    }

    // Gives pixel (x, y) the colour, counting it off its tile if this call
    // is the one that changed it; a tile so covered is counted off its
    // block, and a block off its area.
    void Put(uint32_t& pixel, int32_t x, int32_t y, uint32_t value, int16_t& tileLeft) {
        std::atomic_ref<uint32_t> p(pixel);
        uint32_t was = p.load(std::memory_order_relaxed);
        if (was != value && p.compare_exchange_strong(was, value, std::memory_order_relaxed) &&
            std::atomic_ref<int16_t>(tileLeft).fetch_sub(1, std::memory_order_relaxed) == 1 &&
            std::atomic_ref<int32_t>(left_[Index(x, y)]).fetch_sub(1, std::memory_order_relaxed) ==
                1)
            std::atomic_ref<int32_t>(areaLeft_[AreaIndex(x, y)])
                .fetch_sub(1, std::memory_order_relaxed);
    }

private:
    static constexpr int32_t kAreaShift = kShift + 2;
    static constexpr int32_t kArea = 1 << kAreaShift;

    int32_t AreaLeft(int32_t ax, int32_t ay) const {
        return std::atomic_ref<const int32_t>(
                   areaLeft_[static_cast<std::size_t>(ay) * static_cast<std::size_t>(areasWide_) +
                             static_cast<std::size_t>(ax)])
            .load(std::memory_order_relaxed);
    }
    std::size_t TileIndex(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(y >> kTileShift) * static_cast<std::size_t>(tilesWide_) +
               static_cast<std::size_t>(x >> kTileShift);
    }
    std::size_t Index(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(y >> kShift) * static_cast<std::size_t>(wide_) +
               static_cast<std::size_t>(x >> kShift);
    }
    std::size_t AreaIndex(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(y >> kAreaShift) * static_cast<std::size_t>(areasWide_) +
               static_cast<std::size_t>(x >> kAreaShift);
    }

    int32_t width_, height_, tilesWide_, wide_, areasWide_;
    std::vector<int16_t> tileLeft_;
    std::vector<int32_t> left_, areaLeft_;
};

// Four floats or four ints side by side, in one register where the machine
// has them.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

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
          width_(image.width()), height_(image.height()), high_{static_cast<float>(width_ + 1),
                                                                static_cast<float>(height_ + 1),
                                                                static_cast<float>(width_ + 1),
                                                                static_cast<float>(height_ + 1)} {}

    // Whether the segment is one this drawing takes; the painter draws the
    // others. The painter first clips a line to one pixel around the
    // picture; whole-pixel ends within that are left as they are.
    bool Takes(const PlotPoint& a, const PlotPoint& b) const {
        // The four coordinates tested side by side, without branches: the
        // tests are met together or not at all on a network's lines, and
        // this is paid for each of millions of lines. A coordinate is a
        // whole number when adding and taking away 1.5 * 2^23 leaves it as
        // it was (for magnitudes under 2^22; larger ones fail the bounds).
        constexpr float kRound = 12582912.0f;
        const Floats4 v = {a.x, a.y, b.x, b.y};
        const Ints4 ok = ((v + kRound) - kRound == v) & (v >= low_) & (v <= high_);
        return (ok[0] & ok[1] & ok[2] & ok[3]) != 0;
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
            const int32_t x0 = Start(x1, inc);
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
            const int32_t y0 = Start(y1, inc);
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

    // Draw's pixels, set through a run's cover: the walk goes a block at a
    // time, passing over the stretches that lie in covered blocks.
    void Draw(const PlotPoint& a, const PlotPoint& b, uint32_t value, BlockCover& cover) const {
        int32_t x1 = static_cast<int32_t>(a.x), y1 = static_cast<int32_t>(a.y);
        int32_t x2 = static_cast<int32_t>(b.x), y2 = static_cast<int32_t>(b.y);
        // A line's pixels lie within a pixel of its ends' box.
        if (cover.CoversBox(std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 1,
                            std::max(y1, y2) + 1))
            return;
        // The walk in major and minor coordinates, as Draw takes them.
        const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
        int32_t m1 = steep ? y1 : x1, m2 = steep ? y2 : x2;
        int32_t n1 = steep ? x1 : y1, n2 = steep ? x2 : y2;
        if (m1 > m2) {
            std::swap(m1, m2);
            std::swap(n1, n2);
        }
        const int32_t mEnd = steep ? height_ : width_, nEnd = steep ? width_ : height_;
        const int32_t inc = m1 == m2 ? 0 : Slope(n2 - n1, m2 - m1);
        const int32_t n0 = Start(n1, inc);
        const int32_t to = std::min(m2, mEnd - 1);
        int32_t m = std::max(m1, 0);
        int32_t n = n0 + (m - m1) * inc;
        while (m <= to) {
            const int32_t at = n >> 16;
            if (at < 0 || at >= nEnd) {
                ++m;
                n += inc;
                continue;
            }
            // A stretch to the end of this block along the major axis. The
            // minor coordinate moves less than a pixel a step, so the stretch
            // lies in this block and at most the next one across.
            const int32_t k =
                std::min(to - m + 1, BlockCover::kSide - (m & (BlockCover::kSide - 1)));
            const int32_t last = (n + (k - 1) * inc) >> 16;
            if (last < 0 || last >= nEnd) {
                // Leaves the picture across the walk: one pixel at a time.
                Mark(cover, steep, m, at, value);
                ++m;
                n += inc;
                continue;
            }
            if (!BlockCover::Covered(steep ? cover.Left(at, m) : cover.Left(m, at)) ||
                !BlockCover::Covered(steep ? cover.Left(last, m) : cover.Left(m, last)))
                Walk(cover, steep, m, n, inc, k, value);
            m += k;
            n += k * inc;
        }
    }

private:
    // One pixel of a walk, given as major and minor coordinates.
    void Mark(BlockCover& cover, bool steep, int32_t major, int32_t minor, uint32_t value) const {
        const int32_t x = steep ? minor : major, y = steep ? major : minor;
        cover.Put(bits_[static_cast<qsizetype>(y) * stride_ + x], x, y, value,
                  cover.TileLeft(x, y));
    }
    // The k pixels of a walk from major m, minor n (16.16), within the
    // picture, a tile-long stretch at a time: as a block-long stretch, one
    // lies in at most two tiles across, and is passed over when both are
    // covered.
    void Walk(BlockCover& cover, bool steep, int32_t m, int32_t n, int32_t inc, int32_t k,
              uint32_t value) const {
        // Kept in registers: each pixel's swap would make the compiler read
        // the members again.
        uint32_t* const bits = bits_;
        const qsizetype stride = stride_;
        for (int32_t j = 0; j < k;) {
            const int32_t kk =
                std::min(k - j, BlockCover::kTile - ((m + j) & (BlockCover::kTile - 1)));
            const int32_t first = (n + j * inc) >> 16, last = (n + (j + kk - 1) * inc) >> 16;
            int16_t& here = steep ? cover.TileLeft(first, m + j) : cover.TileLeft(m + j, first);
            int16_t& there = steep ? cover.TileLeft(last, m + j) : cover.TileLeft(m + j, last);
            if (!BlockCover::Covered(here) || !BlockCover::Covered(there)) {
                const int32_t tile = first >> BlockCover::kTileShift;
                for (int32_t i = j, x = n + j * inc; i < j + kk; ++i, x += inc) {
                    const int32_t across = x >> 16;
                    int16_t& left = (across >> BlockCover::kTileShift) == tile ? here : there;
                    const int32_t px = steep ? across : m + i, py = steep ? m + i : across;
                    cover.Put(bits[static_cast<qsizetype>(py) * stride + px], px, py, value, left);
                }
            }
            j += kk;
        }
    }
    // The 16.16 step of the minor coordinate per pixel of the major one,
    // from the ends in 26.6 as the painter divides them (towards zero).
    static int32_t Slope(int32_t minor, int32_t major) {
        // Both scaled by 64, the quotient is minor * 65536 / major, which
        // fits 32 bits for the pictures this drawing takes.
        return minor * 65536 / major;
    }
    // The minor coordinate (16.16) at the first pixel of the major one, from
    // its end pixel: half a step along, rounded as the painter rounds it.
    static int32_t Start(int32_t minor, int32_t inc) {
        return minor * 65536 - (inc >> 1) + (((inc > 0 ? 64 : 32) * inc) >> 6);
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
    // The bounds of a segment's ends this drawing takes, as x, y, x, y.
    Floats4 low_ = {-1.0f, -1.0f, -1.0f, -1.0f}, high_;
};

// Whether a run of segments crosses the picture it falls on many times
// over, judged from an even sample of its segments: then most of its
// pixels are set again and again, and counting what is covered pays.
bool Crowded(const PlotPoint* pt, std::size_t segments, int32_t width, int32_t height) {
    constexpr std::size_t kSample = 1024;
    constexpr double kTimesOver = 32;
    const std::size_t sample = std::min(segments, kSample);
    double steps = 0;
    float left = static_cast<float>(width), top = static_cast<float>(height), right = 0, bottom = 0;
    for (std::size_t j = 0; j < sample; ++j) {
        const std::size_t i = segments * j / sample;
        const PlotPoint& a = pt[2 * i];
        const PlotPoint& b = pt[2 * i + 1];
        steps += std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) + 1;
        left = std::min({left, a.x, b.x}), right = std::max({right, a.x, b.x});
        top = std::min({top, a.y, b.y}), bottom = std::max({bottom, a.y, b.y});
    }
    const double wide = std::clamp(right, 0.0f, static_cast<float>(width)) -
                        std::clamp(left, 0.0f, static_cast<float>(width)) + 1;
    const double high = std::clamp(bottom, 0.0f, static_cast<float>(height)) -
                        std::clamp(top, 0.0f, static_cast<float>(height)) + 1;
    return steps * static_cast<double>(segments) / static_cast<double>(sample) >=
           kTimesOver * wide * high;
}

// Consecutive pieces of work shared among threads. Each thread works
// through its own share from the front; a thread out of work takes the last
// piece of the share with the most left. Threads so work far apart in the
// order for as long as they can, and finish together.
class PieceShares {
public:
    PieceShares(std::size_t pieces, std::size_t threads) : shares_(threads) {
        for (std::size_t k = 0; k < threads; ++k)
            shares_[k].store(Pack(pieces * k / threads, pieces * (k + 1) / threads),
                             std::memory_order_relaxed);
    }

    // The next piece for thread k, if any is left.
    std::optional<std::size_t> Next(std::size_t k) {
        uint64_t r = shares_[k].load(std::memory_order_relaxed);
        while (Front(r) < Back(r))
            if (shares_[k].compare_exchange_weak(r, Pack(Front(r) + 1, Back(r)),
                                                 std::memory_order_relaxed))
                return Front(r);
        for (;;) {
            std::size_t most = 0, from = 0;
            uint64_t seen = 0;
            for (std::size_t j = 0; j < shares_.size(); ++j) {
                const uint64_t q = shares_[j].load(std::memory_order_relaxed);
                if (Back(q) > Front(q) && Back(q) - Front(q) > most)
                    most = Back(q) - Front(q), from = j, seen = q;
            }
            if (most == 0)
                return std::nullopt;
            if (shares_[from].compare_exchange_strong(seen, Pack(Front(seen), Back(seen) - 1),
                                                      std::memory_order_relaxed))
                return Back(seen) - 1;
        }
    }

private:
    static uint64_t Pack(std::size_t front, std::size_t back) {
        return static_cast<uint64_t>(front) << 32 | static_cast<uint64_t>(back);
    }
    static std::size_t Front(uint64_t r) { return static_cast<std::size_t>(r >> 32); }
    static std::size_t Back(uint64_t r) { return static_cast<std::size_t>(r & 0xFFFFFFFFu); }

    std::vector<std::atomic<uint64_t>> shares_;
};

// Sets a run of segments of one colour. A long run is shared out in pieces
// among threads, each drawing its pieces over the whole picture: every
// pixel a piece sets takes the run's one colour, so where pieces meet it
// does not matter which thread writes last, and the picture is the same
// however many run. The segments this drawing does not take are added to
// others, in order, for the painter. Each piece drawn of a long run adds
// its segments to done, if given.
void DrawDirect(QImage& image, const PlotPoint* pt, std::size_t segments, uint32_t argb,
                std::vector<QLineF>& others, std::atomic<std::size_t>* done) {
    constexpr std::size_t kSegmentsPerPart = 25000;
    constexpr std::size_t kPiecesPerPart = 8;
    const PixelLines direct(image);
    if (segments < kSegmentsPerPart) {
        // A short run, such as a transponder's cross between its ellipses:
        // drawn here at once, at the cost of its pixels alone. A long one
        // takes the way below even on one core, for its cover.
        for (std::size_t i = 0; i < segments; ++i) {
            const PlotPoint& a = pt[2 * i];
            const PlotPoint& b = pt[2 * i + 1];
            if (direct.Takes(a, b))
                direct.Draw(a, b, argb);
            else
                others.emplace_back(a.x, a.y, b.x, b.y);
        }
        return;
    }
    const std::size_t parts = PartsFor(segments, kSegmentsPerPart);
    const std::size_t pieces = parts * kPiecesPerPart;
    std::vector<std::vector<QLineF>> left(pieces);
    // A long run that crosses its ground many times over keeps count of
    // what it covers.
    std::optional<BlockCover> cover;
    if (Crowded(pt, segments, image.width(), image.height()))
        cover.emplace(image.width(), image.height());
    PieceShares shares(pieces, parts);
    RunParts(parts, [&](std::size_t k) {
        while (const std::optional<std::size_t> piece = shares.Next(k)) {
            const std::size_t from = segments * *piece / pieces;
            const std::size_t to = segments * (*piece + 1) / pieces;
            std::vector<QLineF>& mine = left[*piece];
            for (std::size_t i = from; i < to; ++i) {
                const PlotPoint& a = pt[2 * i];
                const PlotPoint& b = pt[2 * i + 1];
                if (!direct.Takes(a, b))
                    mine.emplace_back(a.x, a.y, b.x, b.y);
                else if (cover)
                    direct.Draw(a, b, argb, *cover);
                else
                    direct.Draw(a, b, argb);
            }
            if (done)
                done->fetch_add(to - from, std::memory_order_relaxed);
        }
    });
    for (const std::vector<QLineF>& piece : left)
        others.insert(others.end(), piece.begin(), piece.end());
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

// Fills a rectangle with whole-pixel corners, as the painter fills it
// (every pixel of [x, x + w) x [y, y + h), the colour opaque), with rows
// shared among threads: the background of a large picture is megabytes.
// Returns false for a rectangle the painter must fill.
bool FillDirect(QImage& image, const PlotCommand& c) {
    const auto whole = [](float v) { return std::abs(v) < 1e6f && std::floor(v) == v; };
    if (!whole(c.x) || !whole(c.y) || !whole(c.w) || !whole(c.h) || c.w < 0 || c.h < 0)
        return false;
    const int32_t x0 = std::max(static_cast<int32_t>(c.x), 0);
    const int32_t x1 = std::min(static_cast<int32_t>(c.x + c.w), image.width());
    const int32_t y0 = std::max(static_cast<int32_t>(c.y), 0);
    const int32_t y1 = std::min(static_cast<int32_t>(c.y + c.h), image.height());
    if (x0 >= x1 || y0 >= y1)
        return true;
    const uint32_t argb = ColourToQColor(c.colour).rgba() | 0xFF000000u;
    const auto rows = static_cast<std::size_t>(y1 - y0);
    constexpr std::size_t kPixelsPerPart = 1 << 20;
    const std::size_t parts = PartsFor(rows * static_cast<std::size_t>(x1 - x0), kPixelsPerPart);
    auto* bits = reinterpret_cast<uint32_t*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    RunInParts(rows, parts, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            uint32_t* row = bits + (y0 + static_cast<qsizetype>(r)) * stride;
            std::fill(row + x0, row + x1, argb);
        }
    });
    return true;
}

std::size_t PaintWeight(const PlotCommand& c) {
    if (c.op == PlotOp::Lines)
        return static_cast<std::size_t>(std::max(c.count / 2, 1));
    if (c.op == PlotOp::Polyline)
        return static_cast<std::size_t>(std::max(c.count, 1));
    return 1;
}

} // namespace

bool PaintDisplayList(QPainter& p, const DisplayList& list, int32_t ppi, PaintProgress* progress) {
    // A command is told done as it ends; a long run of lines also as its
    // pieces are drawn.
    std::size_t told = 0;
    if (progress) {
        std::size_t total = 0;
        for (const PlotCommand& c : list.commands)
            total += PaintWeight(c);
        progress->total = total;
        progress->done = 0;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setBrush(Qt::NoBrush);
    std::vector<QLineF> lines;
    std::vector<QPointF> poly;
    int32_t lastFont = 0;
    bool going = true;
    for (std::size_t k = 0; k < list.commands.size() && going; ++k) {
        const PlotCommand& c = list.commands[k];
        bool cut = false; // a run of lines stopped part way
        switch (c.op) {
        case PlotOp::Fill:
            if (QImage* image = DirectTarget(p); image == nullptr || !FillDirect(*image, c))
                p.fillRect(QRectF(c.x, c.y, c.w, c.h), ColourToQColor(c.colour));
            break;
        case PlotOp::Lines: {
            const PlotPoint* pt = list.points.data() + c.first;
            const std::size_t n = static_cast<std::size_t>(c.count / 2);
            lines.clear();
            bool tellBatches = false;
            if (QImage* image = DirectTarget(p)) {
                // One colour: the order of the lines does not matter, so
                // those the painter must draw can follow the others.
                DrawDirect(*image, pt, n, ColourToQColor(c.colour).rgba() | 0xFF000000u, lines,
                           progress ? &progress->done : nullptr);
            } else {
                lines.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    lines.emplace_back(pt[2 * i].x, pt[2 * i].y, pt[2 * i + 1].x, pt[2 * i + 1].y);
                tellBatches = progress != nullptr;
            }
            if (!lines.empty()) {
                p.setPen(PlotPen(c.colour));
                // Told in batches: lines of one colour set the same pixels
                // whatever the order or grouping they are drawn in.
                constexpr std::size_t kBatch = 1 << 16;
                const std::size_t batch = tellBatches ? kBatch : lines.size();
                for (std::size_t from = 0; from < lines.size(); from += batch) {
                    const std::size_t count = std::min(batch, lines.size() - from);
                    p.drawLines(lines.data() + from, static_cast<int>(count));
                    if (tellBatches) {
                        progress->done.fetch_add(count, std::memory_order_relaxed);
                        if (progress->stop.load(std::memory_order_relaxed)) {
                            cut = from + count < lines.size();
                            break;
                        }
                    }
                }
            }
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
        if (progress) {
            told += PaintWeight(c);
            if (!cut)
                progress->done.store(told, std::memory_order_relaxed);
            going = !cut && !progress->stop.load(std::memory_order_relaxed);
        }
    }
    p.restore();
    return going;
}
