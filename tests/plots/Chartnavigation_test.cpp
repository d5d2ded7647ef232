#include "plots/Chartnavigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ChartNavigation;

TEST(Chartnavigation, PagingTargetsAndPages) {
    // 10 plots, 4 a screen, active plot 2 on the first page.
    EXPECT_EQ(PageDownTarget(0, 4, 10), 7);
    PageChange down = GotoPlotPaging(7, 2, 0, 4, 10);
    EXPECT_TRUE(down.page);
    EXPECT_EQ(down.firstVisible, 4); // plot 7 is the bottom row: rows 4 to 7
    EXPECT_EQ(PageUpTarget(4, 4), 0);
    PageChange up = GotoPlotPaging(0, 7, 4, 4, 10);
    EXPECT_TRUE(up.page);
    EXPECT_EQ(up.firstVisible, 0);
    // Page Down near the end stops at the last plot.
    EXPECT_EQ(PageDownTarget(4, 4, 10), 9);
    EXPECT_EQ(GotoPlotPaging(9, 7, 4, 4, 10).firstVisible, 6);

    // Plot Down within the page only moves the highlight; from the bottom row it scrolls one.
    EXPECT_FALSE(GotoPlotPaging(3, 2, 0, 4, 10).page);
    PageChange scroll = GotoPlotPaging(4, 3, 0, 4, 10);
    EXPECT_TRUE(scroll.page);
    EXPECT_EQ(scroll.firstVisible, 1);
    PageChange scrollUp = GotoPlotPaging(0, 1, 1, 4, 10);
    EXPECT_TRUE(scrollUp.page);
    EXPECT_EQ(scrollUp.firstVisible, 0);
}

TEST(Chartnavigation, ActivePlotChosenOnTheLastPageKeepsThePageFull) {
    // The Plots list goes to plot 8 of 10 while it is active on the last page (rows 6 to 9):
    // it would go to the top row and leave rows past the last plot.
    PageChange c = GotoPlotPaging(8, 8, 6, 4, 10);
    EXPECT_TRUE(c.page);
    EXPECT_EQ(c.firstVisible, 6);
    EXPECT_EQ(GotoPlotPaging(9, 9, 6, 4, 10).firstVisible, 6);
    EXPECT_EQ(GotoPlotPaging(2, 2, 0, 4, 10).firstVisible, 2);
    // Two plots on a page of two: the page never moves.
    EXPECT_EQ(GotoPlotPaging(1, 1, 0, 2, 2).firstVisible, 0);
}

TEST(Chartnavigation, NavigationButtons) {
    struct Case {
        int active, plots, rows;
        bool plotUp, plotDown, pageUp, pageDown;
    };
    const std::vector<Case> cases = {
        {0, 10, 4, false, true, false, true},
        {5, 10, 4, true, true, true, true},
        {9, 10, 4, true, false, true, false},
        {1, 4, 4, true, true, false, false}, // all plots fit: no paging
        {0, 1, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        NavigationButtons b = NavigationButtonStates(c.active, c.plots, c.rows);
        SCOPED_TRACE("active " + std::to_string(c.active) + " of " + std::to_string(c.plots));
        EXPECT_EQ(b.plotUp, c.plotUp);
        EXPECT_EQ(b.plotDown, c.plotDown);
        EXPECT_EQ(b.pageUp, c.pageUp);
        EXPECT_EQ(b.pageDown, c.pageDown);
    }
}

TEST(Chartnavigation, RowsPerScreenAndRowSizes) {
    EXPECT_EQ(ClampRowsPerScreen(10, 3), 3);
    EXPECT_EQ(ClampRowsPerScreen(12, 30), 10);
    EXPECT_EQ(ClampRowsPerScreen(0, 30), 1);
    EXPECT_EQ(ClampRowsPerScreen(-4, 30), 1);
    // Active plot 9 of 17 with rows 0 to 3 and now 2 rows: the page follows the active plot.
    EXPECT_EQ(FirstVisibleForRows(9, 0, 2, 17), 8);
    // 10 rows with the active plot 14 of 17 on rows 13 to 16: the page is filled upwards.
    EXPECT_EQ(FirstVisibleForRows(14, 13, 10, 17), 7);
    EXPECT_EQ(FirstVisibleForRows(0, 0, 3, 3), 0);

    EXPECT_EQ(RowHeight(404, 4, false), 100);
    EXPECT_EQ(RowHeight(420, 4, true), 100);
    EXPECT_EQ(RowHeight(0, 4, false), 1); // a collapsed window still has rows of 1 pixel
    for (int rows : {1, 4, 10})
        for (bool zoomed : {false, true})
            EXPECT_GE(RowHeight(MinimumPlotAreaHeight(rows), rows, zoomed), kMinRowHeight);
    EXPECT_EQ(UnzoomedWidth(1005), 1000);
    EXPECT_EQ(UnzoomedWidth(2), 1);
    EXPECT_EQ(MaxRowWidth(300, 1000), 1500);
    EXPECT_EQ(MaxRowWidth(100000, 1000), 32767);
    // All 63 transponders of the demo: 315 pixels would be narrower than the row.
    EXPECT_EQ(MaxRowWidth(63, 1000), 1000);
    EXPECT_EQ(MaxRowWidth(0, 1000), 1000);
}

TEST(Chartnavigation, HorizontalZoom) {
    HorizontalZoom in = ZoomIn(1000, 1000, 3000, 2.0f, 0, 1005, 15);
    EXPECT_EQ(in.rowWidth, 2000);
    EXPECT_TRUE(in.zoomed);
    EXPECT_TRUE(in.zoomInEnabled);
    EXPECT_TRUE(in.zoomOutEnabled);
    EXPECT_EQ(in.scroll, 495); // trunc(0 * 2 + 1005 / 2 - 15 / 2)

    HorizontalZoom capped = ZoomIn(1000, 1000, 1500, 2.0f, 0, 1005, 15);
    EXPECT_EQ(capped.rowWidth, 1500);
    EXPECT_FALSE(capped.zoomInEnabled);

    // A short chart is never narrowed by Zoom In.
    HorizontalZoom shortChart = ZoomIn(1000, 1000, MaxRowWidth(63, 1000), 2.0f, 0, 1005, 15);
    EXPECT_EQ(shortChart.rowWidth, 1000);
    EXPECT_FALSE(shortChart.zoomed);
    EXPECT_FALSE(shortChart.zoomInEnabled);
    EXPECT_FALSE(shortChart.zoomOutEnabled);

    HorizontalZoom out = ZoomOut(2000, 1000, 2.0f, 495, 1005, 15);
    EXPECT_EQ(out.rowWidth, 1000);
    EXPECT_FALSE(out.zoomed);
    EXPECT_FALSE(out.zoomOutEnabled);
    EXPECT_TRUE(out.zoomInEnabled);
    HorizontalZoom halfway = ZoomOut(4000, 1000, 2.0f, 2000, 1005, 15);
    EXPECT_EQ(halfway.rowWidth, 2000);
    EXPECT_TRUE(halfway.zoomed);
    EXPECT_TRUE(halfway.zoomOutEnabled);
    EXPECT_EQ(halfway.scroll, 505); // trunc(2000 / 2 - 1005 / 2 + 15 / 2)

    HorizontalZoom original = ZoomOriginal(1000);
    EXPECT_EQ(original.rowWidth, 1000);
    EXPECT_FALSE(original.zoomed);
    EXPECT_FALSE(original.zoomOutEnabled);
}

TEST(Chartnavigation, ZoomFactorEntries) {
    struct Case {
        const char* text;
        std::optional<float> factor;
    };
    const std::vector<Case> cases = {
        {"2.57", 2.5f},         {"2.3", 2.3f},       {" 3 ", 3.0f},        {"10", 10.0f},
        {"1.19", 1.1f},         {"0", std::nullopt}, {"x", std::nullopt},  {"", std::nullopt},
        {"1.05", std::nullopt}, {"1", std::nullopt}, {"-2", std::nullopt}, {"11", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<float> f = ParseZoomFactor(c.text);
        ASSERT_EQ(f.has_value(), c.factor.has_value());
        if (f) {
            EXPECT_NEAR(*f, *c.factor, 1e-6);
        }
    }
}

TEST(Chartnavigation, TheEightSteps) {
    const PlotView start{0.0f, 80.0f, 0.0, 16.0, false, false};
    struct Case {
        int tag;
        PlotView expected;
    };
    const std::vector<Case> cases = {
        {kZoomInY, {0.0f, 80.0f, 2.0, 14.0, false, true}},
        {kZoomOutY, {0.0f, 80.0f, -4.0, 20.0, false, true}},
        {kZoomInX, {10.0f, 70.0f, 0.0, 16.0, true, false}},
        {kZoomOutX, {0.0f, 80.0f, 0.0, 16.0, false, false}}, // clamped to the extent
        {kPanUp, {0.0f, 80.0f, 0.32, 16.32, false, true}},
        {kPanDown, {0.0f, 80.0f, -0.32, 15.68, false, true}},
        {kPanLeft, {0.0f, 80.0f, 0.0, 16.0, false, false}},  // already at 0
        {kPanRight, {0.0f, 80.0f, 0.0, 16.0, false, false}}, // already at the last X
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag));
        PlotView v = start;
        ZoomStep(v, c.tag, 80.0f);
        EXPECT_FLOAT_EQ(v.xViewMin, c.expected.xViewMin);
        EXPECT_FLOAT_EQ(v.xViewMax, c.expected.xViewMax);
        EXPECT_NEAR(v.yMin, c.expected.yMin, 1e-12);
        EXPECT_NEAR(v.yMax, c.expected.yMax, 1e-12);
        EXPECT_EQ(v.xZoomed, c.expected.xZoomed);
        EXPECT_EQ(v.yFixed, c.expected.yFixed);
    }

    // A span of 8 X units is not narrowed but counts as zoomed.
    PlotView narrow{0.0f, 8.0f, 0.0, 1.0, false, false};
    ZoomStep(narrow, kZoomInX, 8.0f);
    EXPECT_FLOAT_EQ(narrow.xViewMin, 0.0f);
    EXPECT_FLOAT_EQ(narrow.xViewMax, 8.0f);
    EXPECT_TRUE(narrow.xZoomed);

    // Panning a zoomed view, and zooming out until the whole plot is in view.
    PlotView zoomed{20.0f, 40.0f, 0.0, 1.0, true, false};
    ZoomStep(zoomed, kPanLeft, 80.0f);
    EXPECT_FLOAT_EQ(zoomed.xViewMin, 19.6f);
    ZoomStep(zoomed, kPanRight, 80.0f);
    EXPECT_FLOAT_EQ(zoomed.xViewMin, 20.0f);
    for (int i = 0; i < 10 && zoomed.xZoomed; ++i)
        ZoomStep(zoomed, kZoomOutX, 80.0f);
    EXPECT_FALSE(zoomed.xZoomed);
    EXPECT_FLOAT_EQ(zoomed.xViewMin, 0.0f);
    EXPECT_FLOAT_EQ(zoomed.xViewMax, 80.0f);
    // Pan Right stops at the last X.
    PlotView nearEnd{60.0f, 79.9f, 0.0, 1.0, true, false};
    ZoomStep(nearEnd, kPanRight, 80.0f);
    EXPECT_FLOAT_EQ(nearEnd.xViewMax, 80.0f);
}

TEST(Chartnavigation, WheelTable) {
    NavigationButtons all{true, true, true, true};
    NavigationButtons top{false, true, false, true};
    struct Case {
        const char* name;
        WheelInput in;
        WheelAction action;
    };
    auto in = [](bool up, bool ctrl, bool shift, bool alt, bool left, bool plotMode,
                 NavigationButtons b) {
        WheelInput w;
        w.up = up;
        w.ctrl = ctrl;
        w.shift = shift;
        w.alt = alt;
        w.leftButton = left;
        w.plotMode = plotMode;
        w.enabled = b;
        return w;
    };
    WheelInput middle = in(true, true, false, false, false, false, all);
    middle.middleButton = true;
    const std::vector<Case> cases = {
        {"ctrl+shift up", in(true, true, true, false, false, false, all), WheelAction::ZoomInXY},
        {"ctrl+shift down", in(false, true, true, false, false, false, all),
         WheelAction::ZoomOutXY},
        {"ctrl up", in(true, true, false, false, false, false, all), WheelAction::ZoomInX},
        {"ctrl down + alt", in(false, true, false, true, true, false, all), WheelAction::ZoomOutX},
        {"shift up", in(true, false, true, false, false, false, all), WheelAction::ZoomInY},
        {"shift down", in(false, false, true, false, false, false, all), WheelAction::ZoomOutY},
        {"up pages", in(true, false, false, false, false, false, all), WheelAction::PageUp},
        {"down pages", in(false, false, false, false, false, false, all), WheelAction::PageDown},
        {"up plot mode", in(true, false, false, false, false, true, all), WheelAction::PlotUp},
        {"down plot mode", in(false, false, false, false, false, true, all), WheelAction::PlotDown},
        {"up on plot 0", in(true, false, false, false, false, false, top), WheelAction::None},
        {"down, paging off",
         in(false, false, false, false, false, false, {true, true, false, false}),
         WheelAction::None},
        {"alt alone", in(true, false, false, true, false, false, all), WheelAction::None},
        {"left button alone", in(false, false, false, false, true, false, all), WheelAction::None},
        {"middle button", middle, WheelAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MouseWheelAction(c.in), c.action);
    }
}

TEST(Chartnavigation, ZoomAboutCursor) {
    // Ctrl+Shift+wheel-down on a plot that is not X-zoomed changes nothing, not even Y.
    PlotView v{0.0f, 100.0f, 0.0, 10.0, false, false};
    PlotView before = v;
    EXPECT_FALSE(ZoomAboutCursor(v, WheelAction::ZoomOutXY, 0.5, 0.5, 100.0f));
    EXPECT_EQ(v.yMax, before.yMax);
    EXPECT_EQ(v.yFixed, false);

    // Zoom in X about the left quarter: the point under the mouse stays.
    ASSERT_TRUE(ZoomAboutCursor(v, WheelAction::ZoomInXY, 0.25, 0.5, 100.0f));
    EXPECT_FLOAT_EQ(v.xViewMin, 6.25f);
    EXPECT_FLOAT_EQ(v.xViewMax, 81.25f);
    EXPECT_NEAR(v.yMin, 1.25, 1e-12);
    EXPECT_NEAR(v.yMax, 8.75, 1e-12);
    EXPECT_TRUE(v.xZoomed);
    EXPECT_TRUE(v.yFixed);
    // Zooming out again clamps at the extent and clears the X zoom.
    for (int i = 0; i < 10 && v.xZoomed; ++i)
        ZoomAboutCursor(v, WheelAction::ZoomOutX, 0.25, 0.5, 100.0f);
    EXPECT_FALSE(v.xZoomed);
    EXPECT_FLOAT_EQ(v.xViewMin, 0.0f);
    EXPECT_FLOAT_EQ(v.xViewMax, 100.0f);

    // Mouse fractions outside the area are clamped: the view keeps inside its old span.
    PlotView c{0.0f, 100.0f, 0.0, 10.0, false, false};
    ZoomAboutCursor(c, WheelAction::ZoomInX, -3.0, 7.0, 100.0f);
    EXPECT_FLOAT_EQ(c.xViewMin, 0.0f);
    EXPECT_FLOAT_EQ(c.xViewMax, 75.0f);

    // X zoom-in stops at a span of one X unit.
    PlotView tiny{3.0f, 4.2f, 0.0, 1.0, true, false};
    ZoomAboutCursor(tiny, WheelAction::ZoomInX, 0.5, 0.5, 10.0f);
    EXPECT_FLOAT_EQ(tiny.xViewMin, 3.0f);
    EXPECT_FLOAT_EQ(tiny.xViewMax, 4.2f);
}

TEST(Chartnavigation, ZoomWindow) {
    auto window = [](int px, int py, int ex, int ey) {
        ZoomWindow w;
        w.pressX = px;
        w.pressY = py;
        w.endX = ex;
        w.endY = ey;
        // Values of a row where X = pixel / 10 and Y = (200 - pixel) / 10.
        w.pressXValue = px / 10.0f;
        w.endXValue = ex / 10.0f;
        w.pressYValue = (200 - py) / 10.0;
        w.endYValue = (200 - ey) / 10.0;
        return w;
    };
    EXPECT_FALSE(ZoomWindowView(window(100, 50, 110, 90)).has_value());   // 10 x 40
    std::optional<PlotView> v = ZoomWindowView(window(100, 50, 111, 61)); // 11 x 11
    ASSERT_TRUE(v.has_value());
    EXPECT_FLOAT_EQ(v->xViewMin, 10.0f);
    EXPECT_FLOAT_EQ(v->xViewMax, 11.1f);
    EXPECT_NEAR(v->yMin, 13.9, 1e-12);
    EXPECT_NEAR(v->yMax, 15.0, 1e-12);
    EXPECT_TRUE(v->xZoomed && v->yFixed);
    // Dragged from lower right to upper left: the same view.
    std::optional<PlotView> r = ZoomWindowView(window(111, 61, 100, 50));
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->xViewMin, v->xViewMin);
    EXPECT_FLOAT_EQ(r->xViewMax, v->xViewMax);
    EXPECT_DOUBLE_EQ(r->yMin, v->yMin);
    EXPECT_DOUBLE_EQ(r->yMax, v->yMax);
    // A window over no X extent (equal values) zooms nothing.
    ZoomWindow flat = window(100, 50, 140, 90);
    flat.endXValue = flat.pressXValue;
    EXPECT_FALSE(ZoomWindowView(flat).has_value());
}
