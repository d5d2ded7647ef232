/*
 * Pure arithmetic behind a chart window's navigation: each function takes the window's current
 * numbers and returns or rewrites the next state, keeping no state of its own.
 * NavigationButtonStates gives the enabled flags that a WheelInput carries into MouseWheelAction,
 * whose zoom actions ZoomAboutCursor then applies to one PlotView; ZoomStep and ZoomWindowView
 * change or build the same PlotView. ZoomIn, ZoomOut and ZoomOriginal return a HorizontalZoom for
 * all rows, its scroll passed through ScrollFrom, with MaxRowWidth, UnzoomedWidth and
 * ParseZoomFactor supplying the limits and factor.
 */
#include "plots/Chartnavigation.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ChartNavigation {

namespace {

// Scroll positions computed in floating point, cut towards zero and kept at or above 0 (the
// scroll bar clamps the far end itself).
int ScrollFrom(double value) {
    // NaN, infinities and negative results all give 0, so a scroll computed past the left end
    // starts at the left edge.
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    // Values at or above the int limit are capped before the cast; casting them would be
    // undefined.
    if (value >= 2147483647.0)
        return 2147483647;
    // The cast cuts towards zero: 3.7 becomes 3.
    return static_cast<int>(value);
}

} // namespace

int PageUpTarget(int firstVisible, int rowsOnScreen) {
    // Example: top row 2 with 4 rows gives max(-2, 0) = 0, so the first page is shown.
    return std::max(firstVisible - rowsOnScreen, 0);
}

int PageDownTarget(int firstVisible, int rowsOnScreen, int numPlots) {
    // Example: top row 4, 4 rows, 20 plots gives min(12, 20) - 1 = 11, the bottom of rows 8 to 11;
    // with 10 plots it gives min(12, 10) - 1 = 9, the last plot.
    return std::min(firstVisible + 2 * rowsOnScreen, numPlots) - 1;
}

PageChange GotoPlotPaging(int target, int activePlot, int firstVisible, int rowsOnScreen,
                          int numPlots) {
    PageChange change;
    change.firstVisible = firstVisible;
    // Paging is needed only when a move down reaches past the bottom row or a move up reaches
    // above the top row; any other target other than the active plot is already on screen.
    const bool belowPage = target > activePlot && target - firstVisible >= rowsOnScreen;
    const bool abovePage = target < activePlot && target < firstVisible;
    if (target != activePlot && !belowPage && !abovePage)
        return change;
    change.page = true;
    // Moving up puts the target in the top row, moving down puts it in the bottom row. Example:
    // target 9, active 5, top 4, 4 rows, 10 plots: 9 - 4 >= 4 pages, first = 9 - 4 + 1 = 6, and
    // min(6, 10 - 4) keeps 6.
    int first = target <= activePlot ? target : std::max(0, target - rowsOnScreen + 1);
    // The last page is full: a target chosen low on it stays where it is instead of opening
    // rows past the last plot.
    first = std::min(first, numPlots - rowsOnScreen);
    // With fewer plots than rows numPlots - rowsOnScreen is negative; the top row then stays 0.
    change.firstVisible = std::max(first, 0);
    return change;
}

NavigationButtons NavigationButtonStates(int activePlot, int numPlots, int rowsOnScreen) {
    NavigationButtons b;
    // A single plot (numPlots 1, active 0) leaves all four buttons off.
    b.plotDown = b.pageDown = activePlot < numPlots - 1;
    b.plotUp = b.pageUp = activePlot > 0;
    // Paging is switched off when every plot fits on the page, even where a plot step is still
    // possible.
    if (numPlots == rowsOnScreen)
        b.pageUp = b.pageDown = false;
    return b;
}

int ClampRowsPerScreen(int requested, int numPlots) {
    // Example: 12 rows requested with 3 plots gives 10, then 3; with no plots the outer max still
    // gives 1.
    int c = std::clamp(requested, 1, kMaxRowsPerScreen);
    return std::max(1, std::min(c, numPlots));
}

int FirstVisibleForRows(int activePlot, int firstVisible, int rowsOnScreen, int numPlots) {
    int first = std::max(firstVisible, 0);
    // Example: active 7, top 2, 4 rows: 7 >= 6, so the top becomes 7 - 4 + 1 = 4 and the active
    // plot sits in the bottom row.
    if (activePlot >= first + rowsOnScreen)
        first = activePlot - rowsOnScreen + 1;
    // Example: top 5 and 6 rows with 8 plots would run past plot 7, so the top moves back to 8 - 6
    // = 2.
    if (first + rowsOnScreen > numPlots)
        first = numPlots - rowsOnScreen;
    return std::max(first, 0);
}

int RowHeight(int plotAreaHeight, int rowsOnScreen, bool zoomed) {
    const int loss = zoomed ? kZoomedHeightLoss : kUnzoomedHeightLoss;
    // The zoomed loss also leaves room for the scroll bar. Example: 420 pixels, 4 rows, zoomed
    // gives (420 - 20) / 4 = 100; integer division drops the rest.
    return std::max(1, (plotAreaHeight - loss) / std::max(rowsOnScreen, 1));
}

int MinimumPlotAreaHeight(int rowsOnScreen) {
    // Uses the zoomed loss, the larger one, so rows keep kMinRowHeight either way: 4 rows need 4 *
    // 50 + 20 = 220 pixels.
    return std::clamp(rowsOnScreen, 1, kMaxRowsPerScreen) * kMinRowHeight + kZoomedHeightLoss;
}

int UnzoomedWidth(int plotAreaWidth) {
    return std::max(1, plotAreaWidth - kWidthLoss);
}

int MaxRowWidth(int xExtent, int unzoomedWidth) {
    // The product is formed in 64 bits so a large extent cannot overflow int: 10000 units give
    // 50000, capped to 32767; 1000 units give 5000.
    const long long widest =
        std::min<long long>(static_cast<long long>(kPixelsPerXUnit) * xExtent, kWidestRow);
    return static_cast<int>(std::max<long long>(widest, unzoomedWidth));
}

HorizontalZoom ZoomIn(int rowWidth, int unzoomedWidth, int maxWidth, float factor, int scroll,
                      int areaWidth, int leftMargin) {
    HorizontalZoom z;
    const double f = factor;
    // Example: a row of 800 at factor 2 becomes 1600; with maxWidth 1200 it is cut to 1200 and
    // Zoom In turns off.
    double width = std::trunc(rowWidth * f);
    if (width >= maxWidth) {
        width = maxWidth;
        z.zoomInEnabled = false;
    }
    z.rowWidth = static_cast<int>(width);
    // If the new width does not pass the unzoomed width, the rows stay unzoomed with scroll 0.
    if (z.rowWidth <= unzoomedWidth) {
        // Nothing wider to show: the rows stay as they are.
        z.rowWidth = unzoomedWidth;
        z.zoomed = false;
        z.zoomOutEnabled = false;
        z.scroll = 0;
        return z;
    }
    z.zoomed = true;
    z.zoomOutEnabled = true;
    // Example: scroll 0, factor 2, area 800, margin 40 gives 0 + 400 - 20 = 380.
    z.scroll = ScrollFrom(scroll * f + areaWidth / f - leftMargin / f);
    return z;
}

HorizontalZoom ZoomOut(int rowWidth, int unzoomedWidth, float factor, int scroll, int areaWidth,
                       int leftMargin) {
    HorizontalZoom z;
    const double f = factor;
    // Example: 1600 at factor 2 gives 800; if the unzoomed width is 800 or more the rows return to
    // it and Zoom Out turns off. Zoom In keeps its default true.
    z.rowWidth = static_cast<int>(std::trunc(rowWidth / f));
    z.zoomed = true;
    z.zoomOutEnabled = true;
    if (unzoomedWidth >= z.rowWidth) {
        z.rowWidth = unzoomedWidth;
        z.zoomed = false;
        z.zoomOutEnabled = false;
    }
    // Example: scroll 380, factor 2, area 800, margin 40 gives 190 - 400 + 20 = -190, which
    // ScrollFrom raises to 0.
    z.scroll = z.zoomed ? ScrollFrom(scroll / f - areaWidth / f + leftMargin / f) : 0;
    return z;
}

HorizontalZoom ZoomOriginal(int unzoomedWidth) {
    HorizontalZoom z;
    // All other fields keep their defaults: not zoomed, Zoom In on, Zoom Out off, scroll 0.
    z.rowWidth = unzoomedWidth;
    return z;
}

std::optional<float> ParseZoomFactor(std::string_view text) {
    const double value = ParseFloatDot(text);
    // Tenths counted with a little slack, so that 2.3 (22.999... tenths in binary) stays 2.3.
    const double tenths = std::floor(value * 10.0 + 1e-9);
    if (!std::isfinite(tenths) || tenths < 11.0 || tenths > 100.0)
        return std::nullopt;
    return static_cast<float>(tenths * 0.1);
}

void ZoomStep(PlotView& v, int tag, float xLast) {
    const double ySpan = v.yMax - v.yMin;
    const float xSpan = v.xViewMax - v.xViewMin;
    switch (tag) {
    case kZoomInY:
        // Zoom in cuts an eighth off each end (span 8 becomes 6); zoom out adds a quarter at each
        // end (6 becomes 9), so the two steps do not undo each other.
        v.yMax -= ySpan / 8;
        v.yMin += ySpan / 8;
        v.yFixed = true;
        break;
    case kZoomOutY:
        v.yMax += ySpan / 4;
        v.yMin -= ySpan / 4;
        v.yFixed = true;
        break;
    case kZoomInX:
        // X narrows only while an eighth of the span exceeds one unit, that is, spans over 8; the
        // view is still marked zoomed when nothing narrowed.
        if (xSpan / 8 > 1.0f) {
            v.xViewMax -= xSpan / 8;
            v.xViewMin += xSpan / 8;
        }
        v.xZoomed = true;
        break;
    case kZoomOutX:
        v.xViewMax += xSpan / 4;
        v.xViewMin -= xSpan / 4;
        // Zooming out never goes past 0 or xLast; once both ends sit there the view follows the
        // extent again.
        if (v.xViewMin < 0.0f)
            v.xViewMin = 0.0f;
        if (v.xViewMax > xLast)
            v.xViewMax = xLast;
        if (v.xViewMin == 0.0f && v.xViewMax == xLast)
            v.xZoomed = false;
        break;
    case kPanUp:
        // Y pans by 2 % of the span with no bound.
        v.yMax += ySpan * 0.02;
        v.yMin += ySpan * 0.02;
        v.yFixed = true;
        break;
    case kPanDown:
        v.yMax -= ySpan * 0.02;
        v.yMin -= ySpan * 0.02;
        v.yFixed = true;
        break;
    case kPanLeft: {
        // The left pan is limited to what lies left of the view; at 0 nothing moves and the zoom
        // flag is left alone.
        const float d = std::min(xSpan * 0.02f, v.xViewMin);
        if (d > 0.0f) {
            v.xViewMin -= d;
            v.xViewMax -= d;
            v.xZoomed = true;
        }
        break;
    }
    case kPanRight: {
        // Likewise the right pan stops at xLast.
        const float d = std::min(xSpan * 0.02f, xLast - v.xViewMax);
        if (d > 0.0f) {
            v.xViewMin += d;
            v.xViewMax += d;
            v.xZoomed = true;
        }
        break;
    }
    default:
        break;
    }
}

WheelAction MouseWheelAction(const WheelInput& in) {
    // The order of the tests sets precedence: the middle button beats everything, and Ctrl or
    // Shift zooms even while Alt or the left or right button is held.
    if (in.middleButton)
        return WheelAction::None;
    if (in.ctrl && in.shift)
        return in.up ? WheelAction::ZoomInXY : WheelAction::ZoomOutXY;
    if (in.ctrl)
        return in.up ? WheelAction::ZoomInX : WheelAction::ZoomOutX;
    if (in.shift)
        return in.up ? WheelAction::ZoomInY : WheelAction::ZoomOutY;
    if (in.alt || in.leftButton || in.rightButton)
        return WheelAction::None;
    if (in.up) {
        // Paging in either mode needs the plot step enabled; plot mode skips the page-button
        // check.
        if (!in.enabled.plotUp)
            return WheelAction::None;
        if (in.plotMode)
            return WheelAction::PlotUp;
        return in.enabled.pageUp ? WheelAction::PageUp : WheelAction::None;
    }
    if (!in.enabled.plotDown)
        return WheelAction::None;
    if (in.plotMode)
        return WheelAction::PlotDown;
    return in.enabled.pageDown ? WheelAction::PageDown : WheelAction::None;
}

bool ZoomAboutCursor(PlotView& v, WheelAction action, double fx, double fy, float xLast) {
    // Non-finite positions fall back to the centre.
    fx = std::isfinite(fx) ? std::clamp(fx, 0.0, 1.0) : 0.5;
    fy = std::isfinite(fy) ? std::clamp(fy, 0.0, 1.0) : 0.5;
    const double sx = static_cast<double>(v.xViewMax) - v.xViewMin;
    const double sy = v.yMax - v.yMin;
    const bool inX = action == WheelAction::ZoomInX || action == WheelAction::ZoomInXY;
    const bool outX = action == WheelAction::ZoomOutX || action == WheelAction::ZoomOutXY;
    const bool inY = action == WheelAction::ZoomInY || action == WheelAction::ZoomInXY;
    const bool outY = action == WheelAction::ZoomOutY || action == WheelAction::ZoomOutXY;
    if (!inX && !outX && !inY && !outY)
        return false;
    // Zoom in removes a quarter of the span, split by the mouse position so the point under it
    // stays put. Example: span 100, fx 0.25: min moves 6.25 and max 18.75, span 75, and min + 25
    // stays under the mouse.
    if (inX) {
        if (sx * 0.75 >= 1.0) {
            v.xViewMin = static_cast<float>(v.xViewMin + sx / 4 * fx);
            v.xViewMax = static_cast<float>(v.xViewMax - sx / 4 * (1.0 - fx));
        }
        v.xZoomed = true;
    }
    // Zoom out adds a third of the current span, undoing a zoom in exactly (75 becomes 100) before
    // the clamp to 0 and xLast. Returning here leaves Y untouched even for ZoomOutXY.
    if (outX) {
        if (!v.xZoomed)
            return false;
        v.xViewMin = static_cast<float>(v.xViewMin - sx / 3 * fx);
        v.xViewMax = static_cast<float>(v.xViewMax + sx / 3 * (1.0 - fx));
        if (v.xViewMin < 0.0f)
            v.xViewMin = 0.0f;
        if (v.xViewMax > xLast)
            v.xViewMax = xLast;
        if (v.xViewMin == 0.0f && v.xViewMax == xLast)
            v.xZoomed = false;
    }
    if (inY) {
        // fy counts from the top, where yMax is drawn, so yMax moves by the fy share and yMin by
        // the rest.
        v.yMin += sy / 4 * (1.0 - fy);
        v.yMax -= sy / 4 * fy;
        v.yFixed = true;
    }
    if (outY) {
        v.yMin -= sy / 3 * (1.0 - fy);
        v.yMax += sy / 3 * fy;
        v.yFixed = true;
    }
    return true;
}

std::optional<PlotView> ZoomWindowView(const ZoomWindow& w) {
    // Drags of 10 pixels or less in either direction are taken as clicks.
    if (std::abs(w.endX - w.pressX) <= 10 || std::abs(w.endY - w.pressY) <= 10)
        return std::nullopt;
    float x0 = w.pressXValue;
    float x1 = w.endXValue;
    double y0 = w.pressYValue;
    double y1 = w.endYValue;
    // Orders X by screen position so x0 is the left edge whatever the drag direction.
    if (w.pressX > w.endX)
        std::swap(x0, x1);
    // Screen Y grows downward: a press above the end gives y0 from the end point, the lower value
    // on screen.
    if (w.pressY < w.endY)
        std::swap(y0, y1);
    // Points with equal data values give an empty view and are refused.
    if (x0 == x1 || y0 == y1)
        return std::nullopt;
    PlotView v;
    v.xViewMin = x0;
    v.xViewMax = x1;
    v.yMin = y0;
    v.yMax = y1;
    v.xZoomed = v.yFixed = true;
    return v;
}

bool ReadScaleValue(const std::string& text, bool range, float& value, std::string& message) {
    const double v = ParseFloatDot(text);
    // Values beyond float range would become infinite in the cast below; value is left unchanged
    // on every failure.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        message = "Scale value out of range: " + text;
        return false;
    }
    if (range && v < 0) {
        message = "The range must not be negative: " + text;
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

} // namespace ChartNavigation
