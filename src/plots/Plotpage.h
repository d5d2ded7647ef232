#pragma once
// Pieces that the network plot and the pick plot share: where a plot window
// stands, the printed page's furniture (frame, header band, logo, footer),
// the paper colours, the sizes of a preview or printed page, the tick step
// of the coordinate axes and the hint texts' line breaking. Qt-free; sizes in
// surface pixels.
#include "common/Graphicsutils.h"
#include "plots/Displaylist.h"
#include "plots/Textmeasure.h"
#include "project/Lodrexdefinitions.h"

#include <cstdint>
#include <string>
#include <string_view>

// The caption of both plot windows, centred in the page header.
inline constexpr const char* kPlotWindowCaption = "Tessaline Lodrex";
// The word at the left of the page header, after the logo.
inline constexpr const char* kPageMakerWord = "Tessaline";
// The print job's name: "Tessaline_" and the page title.
std::string PrintJobTitle(const std::string& title);
// The footer: the maker's name and web address.
std::string PagePublisherLine();

// Where a plot's page goes when no printer is set up: beside the project,
// named after it and the plot ("demo.fbp" gives "demo.NetworkPlot.pdf"), or
// in the application folder when no project is open.
std::string PlotPdfPath(const std::string& projectPath, const std::string& plotName);

// ---- Window placement
struct WorkArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // the desktop less the task bar
};
struct WindowRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// Where a plot window opens. A placement never set (Left -99) opens at the
// work area's top, at its right end (neverPlacedAtRight: the network plot,
// left = work-area width - design width) or its left end (the pick plot),
// with the design size. A stored one is kept on the work area: top within
// [area top, area bottom - 50], left within [area left, area right - 50],
// height and width at least 100 and at most the area's.
WindowRect PlacePlotWindow(const window_placement_struct& stored, const WorkArea& area,
                           int32_t designWidth, int32_t designHeight, bool neverPlacedAtRight);
// What a plot stores when it loses the focus or closes.
window_placement_struct PlacementOf(const WindowRect& frame);

// ---- Colours on paper
// A page turns a black background white and white texts and points black;
// every other colour stays. The user's colours are never changed: the page
// takes these derived values for one drawing.
TColor PaperBackground(TColor background);
TColor PaperForeground(TColor colour);
// Monochrome: every foreground colour (lines, points, texts) is drawn in
// the background's contrast colour, so nothing can vanish into it.
TColor MonochromeColour(TColor colour, TColor background);

// ---- Page sizes
struct PageSizes {
    int32_t page_width = 0, page_height = 0; // the drawing surface
    int32_t plot_width = 0, plot_height = 0; // the area the plot is fitted into
};
// A preview page: 0.8 of the screen height with the printer page's
// proportions (A4 portrait when the printer gives none), narrowed to 0.8 of
// the screen width; the plot area keeps the last screen picture's
// proportions inside it (the page's own when there was none).
PageSizes PreviewPageSizes(int32_t screenWidth, int32_t screenHeight, double printerWidth,
                           double printerHeight, int32_t lastPlotWidth, int32_t lastPlotHeight);
// A printed page: the printer page's width and proportions.
PageSizes PrintPageSizes(int32_t printerWidth, int32_t printerHeight, int32_t lastPlotWidth,
                         int32_t lastPlotHeight);

// ---- Page furniture
struct PageFrame {
    int32_t x0 = 0, y0 = 0;        // the page's left and top margins
    int32_t right = 0, bottom = 0; // the frame's right and bottom edges
    int32_t page_width = 0, page_height = 0;
    int32_t header_height = 0;
    // The frame's left and top edges: the band's left end, and the line just
    // under the header band's top line.
    int32_t Left() const { return 3 * x0 / 4; }
    int32_t Top() const { return y0 / 4 + header_height - 1; }
};
// Where the data area of a plot stands along one axis of a page, inside a
// frame running from frameFrom to frameTo (pixels). The margins put it from
// dataFrom to dataTo, well inside the frame; on a surface too small for
// them (the data would take less than a third of the plot area's length
// plotLength, or none, or reach past the frame) the gaps on either side
// shrink in their proportions until the data take that third (or the whole
// inside of a frame shorter than that). No inside: from == to (nothing is
// drawn).
struct DataSpan {
    int32_t from = 0, to = 0;
};
DataSpan FitDataToFrame(int32_t frameFrom, int32_t frameTo, int32_t dataFrom, int32_t dataTo,
                        int32_t plotLength);
inline constexpr int32_t kPageHeaderFontSize = -12;
inline constexpr int32_t kPlotFontSize = -8;
inline constexpr int32_t kTickFontSize = -10;
// 1.5 x the height of the header font, truncated.
int32_t PageHeaderHeight(const TextMeasure& measure);
// The header's three texts and where each starts (x, surface pixels); an
// empty text is not drawn.
struct PageHeaderTexts {
    std::string maker, caption, title;
    int32_t maker_x = 0, caption_x = 0, title_x = 0;
};
// The maker word after the logo, the window caption centred on the page and
// the title right-aligned 10 pixels inside the band's right edge, kept a
// character apart and inside the band. Where the band is too narrow the
// caption moves aside (right of the maker word, left to make room for the
// title), and then the title, the caption and the maker word in turn are
// shortened with "..." (a text without room for a character and the dots is
// left out); a title keeps room for its first three characters and the dots.
PageHeaderTexts LayOutPageHeader(const TextMeasure& measure, const PageFrame& frame,
                                 const std::string& title);
// The longest start of text that, followed by "...", fits width pixels at
// fontSize; text itself when it fits, empty when not even a character and
// the dots fit.
std::string ElideToWidth(const TextMeasure& measure, const std::string& text, int32_t fontSize,
                         int32_t width);
// The texts of a header band measured and shortened at one font size, each
// a character ("X") apart from the next.
struct HeaderBand {
    HeaderBand(const TextMeasure& measure, int32_t fontSize);
    // A text's width; 0 for an empty one.
    int32_t Width(const std::string& text) const;
    // The room a page title keeps for a start of it (its first three
    // characters and the dots, or the whole when narrower) and the gap
    // before it; 0 without a title.
    int32_t TitleLeast(const std::string& title) const;
    // ElideToWidth at the band's font size.
    std::string Elide(const std::string& text, int32_t width) const;
    // Where a text textWidth wide starts centred on a page pageWidth wide,
    // moved left to end by end and then right to start no earlier than from.
    static int32_t Centred(int32_t textWidth, int32_t pageWidth, int32_t from, int32_t end);

    const TextMeasure& measure;
    int32_t font;
    int32_t gap;
};
// Frame, header band, the three header texts (maker word, caption centred,
// title right-aligned 10 pixels inside the right edge), logo and footer;
// then, when clipToFrame, a clip to the frame. Lines in lineColour, texts in
// textColour.
void AddPageFurniture(DisplayList& list, const TextMeasure& measure, const PageFrame& frame,
                      TColor lineColour, TColor textColour, const std::string& title,
                      bool clipToFrame);

// ---- Axis ticks
// The tick step for a span over at most ticks tick intervals: the smallest
// step of 1, 2 or 5 times a power of ten that is at least span / ticks (so
// the labels stay at least the intended distance apart on any axis length),
// at least minimumStep; below a span of 1 at least 0.1 instead. 0 when the
// span is not finite, not positive or too wide to label (callers then draw
// no ticks).
double TickStep(double span, int32_t ticks, double minimumStep);
// TickStep for an axis on which span covers axisPixels pixels (the axis as
// drawn, which may be shorter than the surface), widened until one step
// covers at least labelRoom pixels: a label and its gap to the next.
double LabelTickStep(double span, int32_t ticks, double axisPixels, int32_t labelRoom,
                     double minimumStep);
// The tick intervals a horizontal axis of axisPixels may carry so that
// labels of labelWidth pixels keep gap pixels apart: ticks, lowered when the
// labels would not fit; at least 1.
int32_t TicksForLabels(int32_t ticks, int32_t axisPixels, int32_t labelWidth, int32_t gap);
// The step for ticks along a band of an axis, bandPixels long, over which
// the values run from lo to hi: LabelTickStep's for the span (ticks and
// labelRoom as there), or, when that leaves fewer than two ticks in the band,
// the largest finer step (a whole multiple of a power of ten, or 15 or 25
// times one from 10 on; at least minimumStep, or 0.1 under a span of 1)
// that gives two, as long as one step
// still covers leastRoom pixels (labels must not touch); where none does,
// the largest that gives one. 0 when the values cannot be ticked.
double BandTickStep(double span, int32_t ticks, double lo, double hi, double bandPixels,
                    int32_t labelRoom, int32_t leastRoom, double minimumStep);
// The multiples of step within [lo, hi] (0 when step or the ends are not usable).
int64_t TicksWithin(double lo, double hi, double step);
// The most ticks a loop over one axis may draw: a bound so that no view makes
// the loop run away.
inline constexpr int32_t kMaxTicksPerAxis = 10000;

// ---- Hint texts
// Joins hint items with ";  " and breaks the line after an item when the
// line grows wider than maxLineWidth; keeps the widest line and the number
// of breaks.
class HintTextBuilder {
public:
    HintTextBuilder(const TextMeasure& measure, int32_t fontSize, int32_t maxLineWidth)
        : measure_(measure), fontSize_(fontSize), maxLine_(maxLineWidth) {}
    void Add(std::string_view item);
    const std::string& Text() const { return text_; }
    int32_t Width() const { return width_; }
    int32_t LineBreaks() const { return lines_; }
    bool Empty() const { return items_ == 0; }

private:
    const TextMeasure& measure_;
    int32_t fontSize_;
    int32_t maxLine_;
    std::string text_;
    std::size_t lineStart_ = 0;
    int32_t width_ = 0;
    int32_t lines_ = 0;
    int32_t items_ = 0;
};

struct HintRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The hover hint above the cursor (screen point px, py): centred on it,
// kept on the screen, from 20 + lineHeight x lines above to 5 above.
HintRect HoverHintRect(int32_t px, int32_t py, int32_t width, int32_t lineHeight, int32_t lines,
                       int32_t screenWidth);
// The click hint: width + 5 wide (plus 5), lines x lineHeight + 2 high,
// its bottom 5 pixels above the cursor, kept on the screen.
HintRect ClickHintRect(int32_t px, int32_t py, int32_t width, int32_t lineHeight, int32_t lines,
                       int32_t screenWidth);
