#pragma once
// One paint routine for the plots' display lists, whatever the surface: the
// screen picture, a preview page image or a printer page. Fonts are sized
// from the surface's resolution, so a page keeps its printed proportions.
#include "plots/Displaylist.h"
#include "plots/Textmeasure.h"

#include <QFont>
#include <QImage>

#include <atomic>
#include <cstddef>

class QPainter;
class QPaintDevice;

// The plots' font face.
inline constexpr const char* kPlotFontName = "Arial";

// The plot font at a size (a negative size -n is a cell n points high) for a
// surface of pixelsPerInch.
QFont PlotFont(int32_t fontSize, int32_t pixelsPerInch);

// Measures texts as PaintDisplayList draws them on a surface of the given
// resolution. Texts are Latin-1 bytes.
class QtTextMeasure : public TextMeasure {
public:
    explicit QtTextMeasure(int32_t pixelsPerInch) : ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96) {}
    int32_t TextWidth(std::string_view text, int32_t fontSize) const override;
    int32_t TextHeight(std::string_view text, int32_t fontSize) const override;
    int32_t PixelsPerInch() const override { return ppi_; }

private:
    int32_t ppi_;
};

// An image to draw a plot into: 32-bit, with its resolution recorded.
QImage MakePlotImage(int32_t width, int32_t height, int32_t pixelsPerInch);
// The resolution a surface records (96 when it records none).
int32_t SurfacePixelsPerInch(const QPaintDevice& device);

// How far a painting is, read from another thread while it paints: of
// total (each line, polyline point or other command one), done are
// painted. Setting stop ends the painting at the next command or, when
// the painter draws a long run of lines, at its next batch of them.
struct PaintProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> stop{false};
};
// Paints the list with painter, whose device has pixelsPerInch. Lines are
// one pixel wide and not smoothed; the painter's state is restored. With
// progress, tells there how far it is. False when stopped.
bool PaintDisplayList(QPainter& painter, const DisplayList& list, int32_t pixelsPerInch,
                      PaintProgress* progress = nullptr);
