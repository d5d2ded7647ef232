#pragma once
// The arithmetic of moving through a chart window: which plot a paging command goes to and
// which plot then stands in the top row, the row sizes, the horizontal zoom of all rows, the
// zoom and pan steps of one plot, the mouse wheel's meaning, zooming about the mouse and the
// zoom window. The window only wires these to its buttons and rows.
//
// Plot indexes run from 0 to num_plots - 1; rows are counted on screen from the top. Sizes are
// in pixels; X views in the plot's X units (float), Y ranges in its value units (double).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ChartNavigation {

// At most this many rows are shown at once.
inline constexpr int kMaxRowsPerScreen = 10;
// Rows are never zoomed wider than 5 pixels per X unit, nor beyond what a widget can hold.
inline constexpr int kPixelsPerXUnit = 5;
inline constexpr int kWidestRow = 32767;
// Room the horizontal scroll bar takes from the rows while they are zoomed, and the frame.
inline constexpr int kZoomedHeightLoss = 20;
inline constexpr int kUnzoomedHeightLoss = 4;
inline constexpr int kWidthLoss = 5;

// ---- Paging ----

// "Page Up": the plot that goes to the top row of the previous page.
int PageUpTarget(int firstVisible, int rowsOnScreen);
// "Page Down": the plot that goes to the bottom row of the next page.
int PageDownTarget(int firstVisible, int rowsOnScreen, int numPlots);

// What going to a plot does to the page: page is false when the target is on screen and only
// becomes active. A target equal to the active plot always rebuilds the page with the target
// in the top row as far as the plots allow: the top row never passes numPlots - rows, so the
// last page is always full.
struct PageChange {
    bool page = false;
    int firstVisible = 0;
};
PageChange GotoPlotPaging(int target, int activePlot, int firstVisible, int rowsOnScreen,
                          int numPlots);

struct NavigationButtons {
    bool plotUp = false;
    bool plotDown = false;
    bool pageUp = false;
    bool pageDown = false;
};
// Paging buttons are enabled only where a step stays among the plots; when every plot is on
// screen there is nothing to page.
NavigationButtons NavigationButtonStates(int activePlot, int numPlots, int rowsOnScreen);

// The rows a "Plots per Screen" choice gives: 1 to 10 and at most the number of plots.
int ClampRowsPerScreen(int requested, int numPlots);
// The top row after the count of rows changed: moved down until the active plot is on the
// page, then up so that the page is full.
int FirstVisibleForRows(int activePlot, int firstVisible, int rowsOnScreen, int numPlots);

// ---- Row sizes ----

// Height of one row from the plot area's height; never below 1 pixel.
int RowHeight(int plotAreaHeight, int rowsOnScreen, bool zoomed);
// The lowest row that still shows its name, its frame and a Y label at each end apart.
inline constexpr int kMinRowHeight = 50;
// The plot area's minimum height for that many rows of at least kMinRowHeight, zoomed or not:
// the window is never made smaller than that.
int MinimumPlotAreaHeight(int rowsOnScreen);
// Width of an unzoomed row; never below 1 pixel.
int UnzoomedWidth(int plotAreaWidth);
// The widest a zoomed row may be: 5 pixels per X unit up to 32767, but never narrower than the
// unzoomed row (a short chart is not shrunk by zooming in).
int MaxRowWidth(int xExtent, int unzoomedWidth);

// ---- Horizontal zoom of all rows ----

struct HorizontalZoom {
    int rowWidth = 0;
    bool zoomed = false;         // rows are wider than the plot area; scroll bar on
    bool zoomInEnabled = true;   // "Zoom In"
    bool zoomOutEnabled = false; // "Zoom Out" and "Zoom Original"
    int scroll = 0;              // horizontal scroll position to restore after the rebuild
};
// "Zoom In" by factor from the scroll position; the plot area is areaWidth wide and the rows'
// left margin is leftMargin.
HorizontalZoom ZoomIn(int rowWidth, int unzoomedWidth, int maxWidth, float factor, int scroll,
                      int areaWidth, int leftMargin);
HorizontalZoom ZoomOut(int rowWidth, int unzoomedWidth, float factor, int scroll, int areaWidth,
                       int leftMargin);
HorizontalZoom ZoomOriginal(int unzoomedWidth);

// Zoom factors the user may enter.
inline constexpr float kMinZoomFactor = 1.1f;
inline constexpr float kMaxZoomFactor = 10.0f;
// The zoom factor an entry gives: the number cut to one decimal, accepted from 1.1 to 10.
// Anything else (0, text that is no number, Cancel's empty text) leaves the factor: nullopt.
std::optional<float> ParseZoomFactor(std::string_view text);

// ---- One plot's view ----

// What a plot shows: the X view and the Y range, and whether they were narrowed by the user
// (an X view that is not zoomed follows the plot's X extent, a Y range that is not fixed
// follows the scale).
struct PlotView {
    float xViewMin = 0.0f;
    float xViewMax = 1.0f;
    double yMin = -1.0;
    double yMax = 1.0;
    bool xZoomed = false;
    bool yFixed = false;
};

// The eight step buttons, by tag.
enum ZoomStepTag : int {
    kZoomInY = 0,
    kZoomOutY = 1,
    kZoomInX = 2,
    kZoomOutX = 3,
    kPanUp = 4,
    kPanDown = 5,
    kPanLeft = 6,
    kPanRight = 7,
};
// One zoom or pan step; xLast is the X of the plot's last point (the right end of its X
// extent). Unknown tags change nothing.
void ZoomStep(PlotView& view, int tag, float xLast);

// ---- Mouse wheel ----

enum class WheelAction {
    None,
    ZoomInXY,
    ZoomOutXY,
    ZoomInX,
    ZoomOutX,
    ZoomInY,
    ZoomOutY,
    PlotUp,
    PlotDown,
    PageUp,
    PageDown,
};
struct WheelInput {
    bool up = false; // wheel turned away from the user
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool leftButton = false;
    bool rightButton = false;
    bool middleButton = false;
    bool plotMode = false; // Options > Mouse Wheel > "Plot Up/Down" (else "Page Up/Down")
    NavigationButtons enabled;
};
// What one wheel step does. Paging happens only through an enabled button; with the middle
// button held the wheel does nothing.
WheelAction MouseWheelAction(const WheelInput& input);

// Zooms a view about the mouse. fx and fy are the mouse's place in the plot area from its left
// and top edges (0 to 1; values outside are clamped). X zooms in only while the narrowed span
// stays at least one X unit. Returns false when the event ends without drawing: zooming out
// while the X view is not zoomed changes nothing, not even Y.
bool ZoomAboutCursor(PlotView& view, WheelAction action, double fx, double fy, float xLast);

// ---- Zoom window ----

struct ZoomWindow {
    int pressX = 0; // pixels of the press point and the far corner in the row
    int pressY = 0;
    int endX = 0;
    int endY = 0;
    float pressXValue = 0.0f; // data values at those points
    float endXValue = 0.0f;
    double pressYValue = 0.0;
    double endYValue = 0.0;
};
// The view a released zoom window gives, dragged in any direction; nullopt when it is 10
// pixels or less in either direction or spans no X or no Y.
std::optional<PlotView> ZoomWindowView(const ZoomWindow& window);

// ---- Scale box ----

// A value typed into the Scale box, read as a number (text that is not a number reads as 0).
// False, with the message to show, when it cannot be a plot's scale: beyond the range of the
// stored single-precision value (it would become infinite), or, for a "Mean ±" or
// "Nominal ±" range, negative (the axis would turn upside down).
bool ReadScaleValue(const std::string& text, bool range, float& value, std::string& message);

} // namespace ChartNavigation
