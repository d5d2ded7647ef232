/*
 * Tests SinglePlotModel, the per-plot row that turns one plot of a ChartModel into a Y range, axis
 * ticks and labels, a data-to-pixel mapping and decimated drawing paths. A row is set up from a
 * chart with SetUp and given a picture size, then ComputeRowStatistics (when a mean scale needs
 * it), ComputeAxes and SetLabelFormats run in that order before ticks, labels or paths are read.
 * The decimation tests rasterise a decimated path with a reference Bresenham and compare, column
 * by column, the lowest and highest pixel it touches with what drawing every point would touch.
 * Other tests cover the point search, scale modes, derived modes and comparisons, data lent from
 * an overlay row, label shortening and the print title.
 */
#include "plots/Singleplotmodel.h"

#include "plots/Charttestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

using charttest::OnePlot;

namespace {

// Prepares the record and wraps it in an 800 x 400 chart; a failed preparation is reported but the
// chart is still built.
ChartModel Chart(multiplot_parms_struct r) {
    EXPECT_TRUE(PrepareChartRecord(r));
    return MakeChartModel(std::move(r), 800, 400);
}

// The row picture for a plot area of w x h pixels (margins 15, 20, 20, 18).
void SetArea(SinglePlotModel& m, int32_t w, int32_t h) {
    // Adds 15 + 20 across and 20 + 18 down, so the plot area starts at column 15 and row 20, as
    // DataToPixel(0, 0) = (15, 120) shows for a 100-pixel-high area.
    m.SetPictureSize(w + 35, h + 38);
}

// The point search as a scan from the start (the reference).
int32_t ScanNearest(const std::vector<float>& xs, float x, int32_t direction) {
    const auto n = static_cast<int32_t>(xs.size());
    int32_t i = 0;
    // Finds the first point at or past x in the scan direction. A NaN x compares false everywhere,
    // so the scan runs off the end and returns the last index.
    while (i < n && !(direction > 0 ? xs[i] >= x : xs[i] <= x))
        ++i;
    if (i == n)
        return n - 1;
    if (i == 0)
        return 0;
    // The nearer of the point found and its predecessor; on a tie only a strictly farther i loses,
    // so the later point wins: xs 0, 10, 20 and x = 15 give |20 - 15| = |10 - 15| and index 2.
    return std::fabs(double(xs[i]) - x) > std::fabs(double(xs[i - 1]) - x) ? i - 1 : i;
}

TEST(NearestPointIndex, CasesAndTies) {
    ChartModel chart = Chart(OnePlot({0, 10, 20}, {1, 2, 3}));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    // 14 first reaches 20 at index 2, and |20 - 14| = 6 is more than |10 - 14| = 4, so index 1.
    EXPECT_EQ(m.NearestPointIndex(14.0f), 1);
    EXPECT_EQ(m.NearestPointIndex(15.0f), 2) << "a tie goes to the later point";
    EXPECT_EQ(m.NearestPointIndex(25.0f), 2);
    EXPECT_EQ(m.NearestPointIndex(-5.0f), 0);
    EXPECT_EQ(m.NearestPointIndex(NAN), 2);
    m.x_direction = -1;
    // Backwards the condition is xs[i] <= x, which point 0 (X 0) meets at once, so the scan stops
    // there and returns 0 though 10 is nearer.
    EXPECT_EQ(m.NearestPointIndex(14.0f), 0) << "the scan backwards stops at point 0";
    // No point is at or below -1, so the backward scan runs off the end and gives the last index.
    EXPECT_EQ(m.NearestPointIndex(-1.0f), 2);
}

TEST(NearestPointIndex, AgreesWithTheScan) {
    std::mt19937 rng(7);
    std::vector<float> xs;
    float x = 0.0f;
    for (int i = 0; i < 500; ++i) {
        // Steps of 0, 0.5, 1 or 1.5 give ascending X with repeated values; the queries every
        // quarter unit land on points, between them and on exact ties.
        x += static_cast<float>(rng() % 4) * 0.5f; // repeats and ties included
        xs.push_back(x);
    }
    ChartModel chart = Chart(OnePlot(xs, std::vector<double>(xs.size(), 1.0)));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    for (int32_t direction : {1, -1}) {
        m.x_direction = direction;
        for (float q = -2.0f; q < x + 2.0f; q += 0.25f)
            ASSERT_EQ(m.NearestPointIndex(q), ScanNearest(xs, q, direction))
                << "x=" << q << " direction " << direction;
    }
}

TEST(PlotRow, EmptyPlot) {
    multiplot_parms_struct r = charttest::MakeRecord(2, 1, 0);
    // A record with no points and x_max below zero; the row still falls back to an X view of 0 to
    // 1 and a Y range of -1 to 1.
    r.x_max = -1.0f;
    ChartModel chart = Chart(std::move(r));
    SinglePlotModel m;
    ASSERT_TRUE(m.SetUp(chart, 1, false, false, DerivedMode::kROC));
    SetArea(m, 600, 150);
    m.ComputeRowStatistics();
    m.ComputeAxes();
    m.SetLabelFormats();
    EXPECT_EQ(m.x_view_min, 0.0f);
    EXPECT_EQ(m.x_view_max, 1.0f);
    EXPECT_EQ(m.y_max, 1.0);
    EXPECT_EQ(m.y_min, -1.0);
    EXPECT_EQ(m.label_format, "%.1lf");
    // With no points the search gives -1, not an index.
    EXPECT_EQ(m.NearestPointIndex(0.5f), -1);
    EXPECT_EQ(m.counted[0], 0);
    for (const AxisTick& t : m.XTicks(4))
        EXPECT_EQ(t.label, "");
    EXPECT_TRUE(m.DecimateSeries(0).vertices.empty());
    EXPECT_TRUE(m.TooFewPoints());
}

// A two-series plot: series 0 = 1..5, series 1 = 10..50, statuses good.
struct ScaledRow {
    ChartModel chart;
    SinglePlotModel m;
    // The entry's bounds -3..4, mean_range 5 and nominal_range 2 let each case in ScaleModes be
    // traced; main_series 1 is the series the mean mode centres on.
    explicit ScaledRow(int32_t mode, std::vector<double> nominal = {})
        : chart(Make(std::move(nominal))) {
        chart.plot_parms[0].scale_mode = mode;
        chart.plot_parms[0].visible_series = {0, 1};
        chart.plot_parms[0].main_series = 1;
        chart.plot_parms[0].scale_min = -3.0f;
        chart.plot_parms[0].scale_max = 4.0f;
        chart.plot_parms[0].mean_range = 5.0f;
        chart.plot_parms[0].nominal_range = 2.0f;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 600, 150);
    }
    // One plot of five points and two series: series 0 is 1..5, series 1 is 10..50.
    static ChartModel Make(std::vector<double> nominal) {
        multiplot_parms_struct r = charttest::MakeRecord(1, 2, 5);
        r.y_values[0] = {{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}};
        r.nominal = std::move(nominal);
        return Chart(std::move(r));
    }
};

TEST(PlotRow, ScaleModes) {
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<double> nominal;
        bool statistics;
        double max, min;
    };
    // Mode numbers for two series: 0 and 1 scale to one series, 2 fits both, 3 uses the entry's
    // bounds, 4 centres on the main series' mean (30 ± 5 gives 25..35) and 5 on the nominal value
    // (7 ± 2 gives 5..9).
    const Case cases[] = {
        {"series 0", 0, {}, true, 5, 1},
        {"series 1", 1, {}, true, 50, 10},
        {"fit", 2, {}, true, 50, 1},
        {"min/max", 3, {}, true, 4, -3},
        {"mean of the main series", 4, {}, true, 35, 25},
        {"mean without statistics: fit", 4, {}, false, 50, 1},
        {"nominal", 5, {7.0}, true, 9, 5},
        {"nominal not offered: fit", 5, {}, true, 50, 1},
    };
    for (const Case& c : cases) {
        ScaledRow row(c.mode, c.nominal);
        // The mean mode needs ComputeRowStatistics first; the case that skips it expects the fit
        // of both series instead.
        if (c.statistics)
            row.m.ComputeRowStatistics();
        row.m.ComputeAxes();
        EXPECT_DOUBLE_EQ(row.m.y_max, c.max) << c.name;
        EXPECT_DOUBLE_EQ(row.m.y_min, c.min) << c.name;
    }
}

TEST(PlotRow, AxesOfEqualValues) {
    struct Case {
        double value;
        double max, min;
    };
    // Equal values widen by 1% each way: 5 gives 4.95..5.05 and 7 gives 6.93..7.07, while 0 has no
    // size to widen by and gets -1..1.
    for (const Case& c : {Case{5, 5.05, 4.95}, Case{7, 7.07, 6.93}, Case{0, 1, -1}}) {
        ChartModel chart = Chart(OnePlot({0, 1, 2}, {c.value, c.value, c.value}));
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 600, 150);
        m.ComputeAxes();
        EXPECT_NEAR(m.y_max, c.max, 1e-12) << c.value;
        EXPECT_NEAR(m.y_min, c.min, 1e-12) << c.value;
    }
    // Nothing counted: -1 to 1.
    ChartModel chart = Chart(OnePlot({0, 1, 2}, {4, 4, 4}, {2, 1, 0}));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 600, 150);
    m.ComputeAxes();
    EXPECT_EQ(m.y_max, 1.0);
    EXPECT_EQ(m.y_min, -1.0);
}

TEST(PlotRow, LabelFormats) {
    struct Case {
        double min, max;
        const char* label;
        const char* value;
    };
    // label_format and value_format for given Y ranges; a zero-width, tiny or huge range gets one
    // decimal.
    const Case cases[] = {
        {0.001, 0.0012, "%.6lf", "%.8lf"},  {-200, 10, "%.3lf", "%.3lf"},
        {0, 250, "%.1lf", "%.1lf"},         {0, 50, "%.2lf", "%.2lf"},
        {0, 0.5, "%.3lf", "%.5lf"},         {0, 0.95, "%.3lf", "%.3lf"},
        {-5, 0.5, "%.3lf", "%.3lf"},        {-1e-12, 1e-12, "%.1lf", "%.1lf"},
        {0, 1e7, "%.1lf", "%.1lf"},         {0, 0, "%.1lf", "%.1lf"},
        {-1e300, -1e300, "%.1lf", "%.1lf"},
    };
    ChartModel chart = Chart(OnePlot({0, 1, 2}, {1, 2, 3}));
    for (const Case& c : cases) {
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        m.y_min = c.min;
        m.y_max = c.max;
        m.SetLabelFormats();
        EXPECT_EQ(m.label_format, c.label) << c.min << " to " << c.max;
        EXPECT_EQ(m.value_format, c.value) << c.min << " to " << c.max;
    }
}

TEST(PlotRow, DivisionsOnScreenAndPaper) {
    ChartModel chart = Chart(OnePlot({0, 1, 2}, {1, 2, 3}));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 600, 150);
    m.ComputeAxes();
    EXPECT_EQ(m.area_width, 600.0);
    EXPECT_EQ(m.area_height, 150.0);
    // On screen a 600 x 150 area gets 10 X and 5 Y divisions.
    AxisDivisions d = m.Divisions(false, 0);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 5);
    SetArea(m, 750, 375);
    m.ComputeAxes();
    // On paper the second argument, 150 here, feeds the count, giving 10 Y divisions for 375
    // pixels.
    d = m.Divisions(true, 150.0);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 10);
    // However small the area, each axis keeps at least one division.
    SetArea(m, 10, 5); // tiny: at least one each
    m.ComputeAxes();
    d = m.Divisions(false, 0);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 1);
}

TEST(PlotRow, TicksAndMapping) {
    multiplot_parms_struct r = OnePlot({0, 1, 2, 3, 4}, {0, 10, 20, 30, 40});
    // Each descriptor pairs a shot number with its X, so ticks at X 0, 2 and 4 are labelled 101,
    // 105 and 108.
    r.descriptors = {{{101, 0}, {102, 1}, {105, 2}, {107, 3}, {108, 4}}};
    r.num_descriptors = {5};
    ChartModel chart = Chart(std::move(r));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 400, 100);
    m.ComputeAxes();
    m.SetLabelFormats();
    // X 0..4 over 400 pixels is 100 pixels a unit, and Y 0..40 over 100 pixels is 2.5.
    EXPECT_EQ(m.x_scale, 100.0);
    EXPECT_EQ(m.y_scale, 2.5);
    EXPECT_EQ(m.DataToPixel(0.0f, 0.0), (PlotPixel{15, 120}));
    EXPECT_EQ(m.DataToPixel(4.0f, 40.0), (PlotPixel{415, 20}));
    // 15 + 1.125 * 100 = 127.5 and 15 - 37.5 = -22.5 both round towards plus infinity; Y 20 is 120
    // - 20 * 2.5 = 70.
    EXPECT_EQ(m.DataToPixel(1.125f, 20.0), (PlotPixel{128, 70})) << "127.5 rounds up";
    EXPECT_EQ(m.DataToPixel(-0.375f, 20.0), (PlotPixel{-22, 70})) << "-22.5 rounds up too";
    // The inverse mapping: (215 - 15) / 100 = 2 and (120 - 70) / 2.5 = 20.
    EXPECT_EQ(m.PixelToX(215), 2.0f);
    EXPECT_EQ(m.PixelToY(70), 20.0);
    // Column 15 to 415 inclusive is inside, so the right edge itself is still in the area.
    EXPECT_TRUE(m.OutsidePlotArea(14, 50));
    EXPECT_FALSE(m.OutsidePlotArea(415, 120));
    EXPECT_TRUE(m.OutsidePlotArea(416, 50));

    const std::vector<AxisTick> xt = m.XTicks(4);
    ASSERT_EQ(xt.size(), 5u);
    EXPECT_EQ(xt[0].label, "101");
    EXPECT_EQ(xt[2].label, "105");
    EXPECT_EQ(xt[4].label, "108");
    EXPECT_EQ(xt[1].pixel, 115);
    EXPECT_TRUE(xt[0].edge);
    EXPECT_FALSE(xt[1].edge);
    EXPECT_TRUE(xt[4].edge);
    // Changed on the chart after SetUp, the flag still reaches the row, which then labels X by
    // number.
    chart.x_is_shot = false;
    EXPECT_EQ(m.XTicks(4)[3].label, "3");

    const std::vector<AxisTick> yt = m.YTicks(2);
    ASSERT_EQ(yt.size(), 3u);
    // Two decimals from SetLabelFormats for 0..40; tick 1 sits at Y 20, pixel 70.
    EXPECT_EQ(yt[1].label, "20.00");
    EXPECT_EQ(yt[1].pixel, 70);
    EXPECT_EQ(yt[2].pixel, 20);

    // Paper: the whole plot moves into its cell.
    m.origin_x = 1000;
    m.origin_y = 500;
    // Both the origin's 1000 and 500 are added to the screen position (15, 120).
    EXPECT_EQ(m.DataToPixel(0.0f, 0.0), (PlotPixel{1015, 620}));
}

// X ticks stand on whole points, each point labelled at most once, with
// fewer points than divisions, on paper and in a zoomed view alike.
TEST(PlotRow, XTicksStandOnWholePointsAndLabelEachOnce) {
    struct Case {
        const char* name;
        int32_t points, divisions;
        bool shots;
        float zoomFrom, zoomTo; // both 0: unzoomed
    };
    const Case cases[] = {
        {"6 points, 10 divisions", 6, 10, true, 0, 0},
        {"12 points, 10 divisions", 12, 10, true, 0, 0},
        {"26 points, 10 divisions", 26, 10, true, 0, 0},
        {"30 points on paper, 22 divisions", 30, 22, true, 0, 0},
        {"1000 points, 10 divisions", 1000, 10, true, 0, 0},
        {"2 points, 10 divisions", 2, 10, true, 0, 0},
        {"zoomed to 2.3 .. 7.6", 11, 10, true, 2.3f, 7.6f},
        {"zoomed between two points", 11, 10, true, 3.2f, 3.4f},
        {"X as numbers, 6 points", 6, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> xs;
        std::vector<shot_point_struct> table;
        for (int32_t i = 0; i < c.points; ++i) {
            xs.push_back(static_cast<float>(i));
            // Shot numbers 1001, 1003, 1005, so a label names a single point: point = (label -
            // 1001) / 2.
            table.push_back({1001 + 2 * i, static_cast<float>(i)});
        }
        multiplot_parms_struct r = OnePlot(xs, std::vector<double>(xs.size(), 1.0));
        r.descriptors = {table};
        r.x_max = static_cast<float>(c.points - 1);
        ChartModel chart = Chart(std::move(r));
        chart.x_is_shot = c.shots;
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 600, 150);
        // A zoom set by hand before ComputeAxes, which keeps the view as given.
        if (c.zoomTo > c.zoomFrom) {
            m.x_zoomed = true;
            m.x_view_min = c.zoomFrom;
            m.x_view_max = c.zoomTo;
        }
        m.ComputeAxes();
        const std::vector<AxisTick> ticks = m.XTicks(c.divisions);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_TRUE(ticks.front().edge);
        EXPECT_TRUE(ticks.back().edge);
        std::vector<std::string> labels;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const AxisTick& t = ticks[k];
            if (k > 0) {
                EXPECT_GT(t.pixel, ticks[k - 1].pixel) << "tick " << k;
            }
            // Inner ticks must sit on a whole X, that is on a point, and name it; edge ticks may
            // fall between points.
            if (!t.edge) {
                EXPECT_EQ(t.value, std::round(t.value)) << "tick " << k << " between points";
                const long point = std::lround(t.value);
                EXPECT_EQ(t.label,
                          c.shots ? std::to_string(1001 + 2 * point) : std::to_string(point));
            }
            if (!t.label.empty())
                labels.push_back(t.label);
        }
        // Sorting and adjacent_find catch a label shown twice anywhere on the axis.
        std::vector<std::string> sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
            << "a point labelled twice: " << ::testing::PrintToString(labels);
        // Unzoomed, the first label names point 0.
        if (c.zoomTo == 0) {
            ASSERT_FALSE(labels.empty());
            EXPECT_EQ(labels.front(), c.shots ? "1001" : "0");
        }
    }
}

TEST(PlotRow, DeepZoomStaysInRange) {
    ChartModel chart = Chart(OnePlot({0, 1, 2, 3}, {0, 1e9, -1e9, 5}));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 600, 150);
    m.y_fixed = true;
    m.y_min = 0.0;
    // A Y window of a millionth against values of ±1e9 puts points about 1.5e17 pixels away, far
    // beyond int32_t; y_fixed keeps ComputeAxes from replacing the window.
    m.y_max = 1e-6; // a very deep Y zoom
    m.ComputeAxes();
    const PlotPixel p = m.DataToPixel(1.0f, 1e9);
    EXPECT_EQ(p.y, -static_cast<int32_t>(kPixelLimit));
    const SeriesPath path = m.DecimateSeries(0);
    for (const PlotPixel& v : path.vertices) {
        EXPECT_LE(std::abs(v.x), kPixelLimit);
        EXPECT_LE(std::abs(v.y), kPixelLimit);
    }
    // The segment from point 0 still leaves (15, 170) in the right direction.
    ASSERT_FALSE(path.polyline_starts.empty());
    // Point 0 (X 0, Y 0) is the area's lower left corner, 15 across and 150 + 20 down.
    EXPECT_EQ(path.vertices[0], (PlotPixel{15, 170}));
}

TEST(PlotRow, SeriesBreaksAtPointsNotDrawn) {
    struct Case {
        const char* name;
        std::vector<int32_t> status;
        std::vector<double> y;
        std::size_t polylines, lone;
    };
    // A run of two or more drawable points is a polyline and a single one a lone point; status 2,
    // status 4 and a value that is not finite each end a run.
    const Case cases[] = {
        {"3 3 2 3 3", {3, 3, 2, 3, 3}, {1, 2, 3, 4, 5}, 2, 0},
        {"2 3 2", {2, 3, 2}, {1, 2, 3}, 0, 1},
        {"4 is counted but not drawn", {3, 4, 3}, {1, 2, 3}, 0, 2},
        {"a value that is not finite", {3, 3, 3, 3}, {1, NAN, 3, 4}, 1, 1},
        {"all good", {3, 3, 3, 3}, {1, 5, 2, 4}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> x;
        for (std::size_t i = 0; i < c.y.size(); ++i)
            x.push_back(static_cast<float>(i));
        ChartModel chart = Chart(OnePlot(x, c.y, c.status));
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 300, 100);
        m.ComputeAxes();
        const SeriesPath p = m.DecimateSeries(0);
        EXPECT_EQ(p.polyline_starts.size(), c.polylines) << c.name;
        EXPECT_EQ(p.lone_points.size(), c.lone) << c.name;
    }
}

// Per pixel column, the lowest and highest pixel a drawing touches.
using Coverage = std::map<int32_t, std::pair<int32_t, int32_t>>;

void Touch(Coverage& cov, int32_t x, int32_t y) {
    // try_emplace inserts only for a new column; an existing column widens its span.
    auto [it, fresh] = cov.try_emplace(x, y, y);
    if (!fresh) {
        it->second.first = std::min(it->second.first, y);
        it->second.second = std::max(it->second.second, y);
    }
}

// Bresenham, both ends included.
void Line(Coverage& cov, PlotPixel a, PlotPixel b) {
    int32_t x0 = a.x, y0 = a.y;
    const int32_t dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
    const int32_t dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
    // err holds dx + dy with dy negative; each step moves x, y or both, so both ends are touched
    // and every column between them gets at least one pixel.
    int32_t err = dx + dy;
    for (;;) {
        Touch(cov, x0, y0);
        if (x0 == b.x && y0 == b.y)
            return;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// What drawing every point of series 0 touches in the columns first .. last (lines between
// neighbouring drawn points; those wholly beside the columns are skipped).
Coverage EveryPointCoverage(const SinglePlotModel& m, int32_t first, int32_t last) {
    Coverage every;
    for (int32_t i = 0; i < m.num_points; ++i) {
        // Only points of status 3 with a finite value are drawn, as in the row's decimation.
        if (m.Status(i) != 3 || !std::isfinite(m.Y(0, i)))
            continue;
        const PlotPixel p = m.DataToPixel(m.XRaw(i), m.Y(0, i));
        if (i > 0 && m.Status(i - 1) == 3 && std::isfinite(m.Y(0, i - 1))) {
            const PlotPixel q = m.DataToPixel(m.XRaw(i - 1), m.Y(0, i - 1));
            // Only segments reaching the columns are rasterised, which keeps the reference cheap
            // for zoomed views of 10000 points; the caller still trims to the columns.
            if (std::max(p.x, q.x) >= first && std::min(p.x, q.x) <= last)
                Line(every, q, p);
        } else {
            // A point whose predecessor is not drawn starts a run and is touched on its own; a
            // following drawn point covers it again with its segment.
            Touch(every, p.x, p.y);
        }
    }
    return every;
}

Coverage PathCoverage(const SeriesPath& path) {
    Coverage cov;
    // Each polyline runs from its start to the next start, the last to the end of vertices.
    for (std::size_t k = 0; k < path.polyline_starts.size(); ++k) {
        const std::size_t from = path.polyline_starts[k];
        const std::size_t to = k + 1 < path.polyline_starts.size() ? path.polyline_starts[k + 1]
                                                                   : path.vertices.size();
        for (std::size_t v = from + 1; v < to; ++v)
            Line(cov, path.vertices[v - 1], path.vertices[v]);
    }
    for (const PlotPixel& p : path.lone_points)
        Touch(cov, p.x, p.y);
    return cov;
}

// The part of a coverage in the columns first .. last.
Coverage Columns(const Coverage& cov, int32_t first, int32_t last) {
    Coverage part;
    for (const auto& [column, span] : cov)
        if (column >= first && column <= last)
            part.emplace(column, span);
    return part;
}

// A noisy series with runs of rejected points, single rejected points and lone good ones.
multiplot_parms_struct NoisyPlots(int32_t plots, int32_t series, int32_t n) {
    // Sine plus Gaussian noise with a fixed seed. Status 2 marks a 59-point run in every thousand,
    // every 97th point, and two of every three points between 5000 and 5100, which leaves lone
    // good points there.
    multiplot_parms_struct r = charttest::MakeRecord(plots, series, n);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    // X and statuses are rebuilt from scratch, while y_values keeps the shape MakeRecord gave it
    // and is overwritten in place.
    r.x_values.assign(static_cast<std::size_t>(plots), {});
    r.point_status.assign(static_cast<std::size_t>(plots), {});
    for (int32_t p = 0; p < plots; ++p) {
        for (int32_t i = 0; i < n; ++i) {
            r.x_values[p].push_back(static_cast<float>(i));
            for (int32_t s = 0; s < series; ++s)
                r.y_values[p][s][i] = 50.0 * std::sin(i * 0.003 + s + p) + noise(rng);
            const bool rejected = (i % 1000 > 400 && i % 1000 < 460) || i % 97 == 0 ||
                                  (i > 5000 && i < 5100 && i % 3 != 0);
            r.point_status[p].push_back(rejected ? 2 : 3);
        }
    }
    return r;
}

TEST(PlotRow, ZoomedDecimationTouchesWhatEveryPointTouchesInView) {
    ChartModel chart = Chart(NoisyPlots(1, 1, 10000));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 300, 200);
    struct View {
        float from, to;
    };
    // Views starting and ending inside runs, in a rejected run, in the lone points, past
    // the last point, and one narrower than a point per column.
    for (const View v : {View{2000.3f, 2600.7f}, View{4420.0f, 5050.5f}, View{5010.0f, 5090.0f},
                         View{9500.5f, 12000.0f}, View{3000.25f, 3007.75f}}) {
        m.x_zoomed = true;
        m.x_view_min = v.from;
        m.x_view_max = v.to;
        m.ComputeAxes();
        // The pixel columns of the plot area, the ones the reference is trimmed to.
        const int32_t first = m.AreaFirstColumn();
        const int32_t last = m.AreaLastColumn();
        const Coverage every = Columns(EveryPointCoverage(m, first, last), first, last);
        // VisibleSeriesPath builds the series for the columns in view only, DecimateSeries for the
        // whole series; both must touch exactly what every point touches there.
        const SeriesPath& path = m.VisibleSeriesPath(0, first, last);
        EXPECT_EQ(Columns(PathCoverage(path), first, last), every) << v.from;
        EXPECT_FALSE(every.empty()) << v.from;
        const SeriesPath whole = m.DecimateSeries(0);
        EXPECT_EQ(Columns(PathCoverage(whole), first, last), every) << v.from;
        EXPECT_LT(path.vertices.size() * 2, whole.vertices.size())
            << v.from << ": only the view is read";
    }
}

// A row's kept statistics and paths against a row made afresh in the same state, after each
// change of what they depend on.
TEST(PlotRow, KeptResultsFollowTheirInputs) {
    ChartModel chart = Chart(NoisyPlots(2, 3, 3000));
    plot_parms_struct& e = chart.plot_parms[0];
    e.visible_series = {0};
    e.main_series = 0;
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 300, 200);
    // Statistics and then axes, the order each redraw takes in these tests.
    auto draw = [](SinglePlotModel& row) {
        row.ComputeRowStatistics();
        row.ComputeAxes();
    };
    draw(m);
    // Paths for all three series are built before any change, so each change must reach paths
    // already kept, not only new ones.
    for (int32_t s = 0; s < 3; ++s)
        m.VisibleSeriesPath(s, m.AreaFirstColumn(), m.AreaLastColumn());

    struct Change {
        const char* name;
        std::function<void(SinglePlotModel&)> apply;
    };
    const Change changes[] = {
        {"zoom in",
         [](SinglePlotModel& row) {
             row.x_zoomed = true;
             row.x_view_min = 500.5f;
             row.x_view_max = 1700.0f;
         }},
        {"Y window",
         [](SinglePlotModel& row) {
             row.y_fixed = true;
             row.y_min = -20.0;
             row.y_max = 30.0;
         }},
        {"zoom out",
         [](SinglePlotModel& row) {
             row.x_zoomed = row.y_fixed = false;
             // Zooming out clears both flags and recomputes the series ranges the fit is taken
             // from.
             row.ComputeSeriesRanges(row.num_series);
         }},
        {"scale mode series 2", [](SinglePlotModel&) { /* the chart's entry, below */ }},
        {"series 1 and 2 shown", [](SinglePlotModel&) {}},
        {"Delta",
         [](SinglePlotModel& row) {
             row.SetMode(DerivedMode::kDelta);
             row.ApplyDerivedMode();
             row.ComputeSeriesRanges(row.num_series);
         }},
        {"ROC",
         [](SinglePlotModel& row) {
             row.SetMode(DerivedMode::kROC);
             row.ApplyDerivedMode();
             row.ComputeSeriesRanges(row.num_series);
         }},
        {"comparison with plot 1",
         [](SinglePlotModel& row) {
             // The chart's partner and the row's partner are both set before ComputeComparison.
             row.chart->comparison_partner[0] = 1;
             row.partner = 1;
             row.ComputeComparison();
             row.ComputeSeriesRanges(row.num_series);
         }},
        {"raw data", [](SinglePlotModel& row) { row.ResetComparison(); }},
        {"raw data, no mode",
         [](SinglePlotModel& row) {
             row.SetMode(DerivedMode::kNone);
             row.ApplyDerivedMode();
             row.ComputeSeriesRanges(row.num_series);
         }},
        {"taller picture", [](SinglePlotModel& row) { SetArea(row, 300, 260); }},
    };
    for (const Change& c : changes) {
        const std::string name = c.name;
        if (name == "scale mode series 2")
            e.scale_mode = 2;
        if (name == "series 1 and 2 shown")
            e.visible_series = {0, 1, 2};
        c.apply(m);
        draw(m);

        // A fresh row of the same chart, mode, partner, picture size and view; the kept row must
        // agree with it exactly.
        SinglePlotModel fresh;
        fresh.SetUp(chart, 0, false, false, m.Mode());
        if (m.partner != -1) {
            fresh.partner = m.partner;
            fresh.ComputeComparison();
            fresh.ComputeSeriesRanges(fresh.num_series);
        }
        fresh.SetPictureSize(m.width, m.height);
        fresh.x_zoomed = m.x_zoomed;
        fresh.y_fixed = m.y_fixed;
        fresh.x_view_min = m.x_view_min;
        fresh.x_view_max = m.x_view_max;
        fresh.y_min = m.y_min;
        fresh.y_max = m.y_max;
        draw(fresh);
        ASSERT_EQ(m.y_min, fresh.y_min) << name;
        ASSERT_EQ(m.y_max, fresh.y_max) << name;
        for (int32_t s : e.visible_series) {
            EXPECT_EQ(m.mean[s], fresh.mean[s]) << name << " series " << s;
            EXPECT_EQ(m.sd[s], fresh.sd[s]) << name << " series " << s;
            EXPECT_EQ(m.counted[s], fresh.counted[s]) << name << " series " << s;
        }
        // Paths are compared by their coverage in the area's columns, not vertex by vertex.
        for (int32_t s = 0; s < 3; ++s) {
            const SeriesPath& kept =
                m.VisibleSeriesPath(s, m.AreaFirstColumn(), m.AreaLastColumn());
            const SeriesPath made = fresh.DecimateSeries(s);
            const int32_t first = m.AreaFirstColumn();
            const int32_t last = m.AreaLastColumn();
            EXPECT_EQ(Columns(PathCoverage(kept), first, last),
                      Columns(PathCoverage(made), first, last))
                << name << " series " << s;
        }
    }

    // Lent overlay data is drawn from its own data, and the row's own comes back after.
    SinglePlotModel overlay;
    // Plot 1 set up as an overlay, the row whose data m borrows.
    overlay.SetUp(chart, 1, false, true, m.Mode());
    const SeriesPath own = m.VisibleSeriesPath(0, m.AreaFirstColumn(), m.AreaLastColumn());
    m.LendDataFrom(overlay, 1);
    const SeriesPath lent = m.VisibleSeriesPath(0, m.AreaFirstColumn(), m.AreaLastColumn());
    m.RestoreOwnData();
    EXPECT_NE(lent.vertices, own.vertices);
    EXPECT_EQ(m.VisibleSeriesPath(0, m.AreaFirstColumn(), m.AreaLastColumn()).vertices,
              own.vertices);
    // Plot 1 drawn on its own in the same Y window gives the vertices the lent data must
    // reproduce.
    SinglePlotModel alone;
    alone.SetUp(chart, 1, false, false, m.Mode());
    alone.SetPictureSize(m.width, m.height);
    alone.y_fixed = true;
    alone.y_min = m.y_min;
    alone.y_max = m.y_max;
    alone.ComputeAxes();
    EXPECT_EQ(lent.vertices, alone.DecimateSeries(0).vertices);
}

TEST(PlotRow, DecimationTouchesWhatEveryPointTouches) {
    const int32_t n = 10000;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<float> x;
    std::vector<double> y;
    std::vector<int32_t> st;
    for (int32_t i = 0; i < n; ++i) {
        x.push_back(static_cast<float>(i));
        y.push_back(50.0 * std::sin(i * 0.003) + noise(rng));
        // Breaks: runs of rejected points, single rejected points and lone good ones.
        const bool rejected = (i % 1000 > 400 && i % 1000 < 460) || i % 97 == 0 ||
                              (i > 5000 && i < 5100 && i % 3 != 0);
        st.push_back(rejected ? 2 : 3);
    }
    ChartModel chart = Chart(OnePlot(x, y, st));
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    SetArea(m, 300, 200);
    // The whole series, unzoomed, on a 300 x 200 area.
    m.ComputeAxes();

    Coverage every;
    for (int32_t i = 0; i < n; ++i) {
        if (st[i] != 3)
            continue;
        const PlotPixel p = m.DataToPixel(x[i], y[i]);
        if (i > 0 && st[i - 1] == 3)
            Line(every, m.DataToPixel(x[i - 1], y[i - 1]), p);
        else
            Touch(every, p.x, p.y);
    }

    const SeriesPath path = m.DecimateSeries(0);
    Coverage decimated;
    for (std::size_t k = 0; k < path.polyline_starts.size(); ++k) {
        const std::size_t from = path.polyline_starts[k];
        const std::size_t to = k + 1 < path.polyline_starts.size() ? path.polyline_starts[k + 1]
                                                                   : path.vertices.size();
        for (std::size_t v = from + 1; v < to; ++v)
            Line(decimated, path.vertices[v - 1], path.vertices[v]);
    }
    for (const PlotPixel& p : path.lone_points)
        Touch(decimated, p.x, p.y);

    // The decimated path touches exactly the same lowest and highest pixel in each column as
    // drawing every point.
    EXPECT_EQ(decimated, every);
    EXPECT_GE(every.size(), 280u) << "most of the 300 columns hold points";
    EXPECT_LT(path.vertices.size() + path.lone_points.size(), 2500u)
        << "a few vertices per column and run, not one per point";
    EXPECT_FALSE(path.lone_points.empty());
}

TEST(PlotRow, OverlayColoursAndLentData) {
    multiplot_parms_struct r = charttest::MakeRecord(3, 1, 4);
    r.num_points = {4, 4, 6};
    r.y_values[2][0] = {1, 2, 3, 4, 5, 6};
    r.num_descriptors = {4};
    ChartModel chart = Chart(std::move(r));
    // Plot 0 has plots 1 and 2 as overlays; plot 2 has six points, values 1 to 6.
    chart.overlay_lists[0] = {1, 2};
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    EXPECT_EQ(m.SeriesColour(0), 0x0000FF) << "a plot with overlays is red";
    SinglePlotModel o;
    o.SetUp(chart, 2, false, true, DerivedMode::kNone);
    // TakeInRanges widens the row's series range by the overlay's: the maximum 6 comes from plot
    // 2, the minimum 0 from plot 0's own values.
    m.TakeInRanges(o);
    EXPECT_EQ(m.series_max[0], 6.0);
    EXPECT_EQ(m.series_min[0], 0.0);
    // While plot 2's data is lent the row reads its six points and takes the last overlay's
    // colour.
    m.LendDataFrom(o, 2);
    EXPECT_EQ(m.num_points, 6);
    EXPECT_EQ(m.Y(0, 5), 6.0);
    EXPECT_EQ(m.SeriesColour(0), 0x00FF00) << "the last overlay is green";
    // Restoring brings back the row's own four points and overlay rank 0.
    m.RestoreOwnData();
    EXPECT_EQ(m.num_points, 4);
    EXPECT_EQ(m.Y(0, 0), 0.0);
    EXPECT_EQ(m.overlay_rank, 0);

    SinglePlotModel plain;
    // A plot with no overlays takes the chart's colour for the series index, set here before plain
    // is set up.
    chart.colours[0] = 0x123456;
    plain.SetUp(chart, 1, false, false, DerivedMode::kNone);
    EXPECT_EQ(plain.SeriesColour(0), 0x123456);
}

} // namespace

TEST(SinglePlotModel, AxisLabelsShortenToFitAndKeepTheirSign) {
    // Seven pixels a character, so a room of 63 holds nine characters.
    const auto width = [](const std::string& t) { return static_cast<int32_t>(7 * t.size()); };
    struct Case {
        const char* label;
        double value, step;
        int32_t room;
        const char* expected;
    };
    const Case cases[] = {
        {"-0.0000507", -0.0000507, 1e-6, 63, "-5.07e-05"},
        {"-0.0000507", -0.0000507, 1e-6, 70, "-0.0000507"}, // fits as it is
        {"-123456789.0", -123456789.0, 1e6, 63, "-1.23e+08"},
        {"-0.0000000", -1e-21, 1e-6, 56, "0"}, // rounding noise at zero
        {"334.17", 334.17, 50, 35, "334.2"},   // the first that fits
        {"334.17", 334.17, 50, 21, "334"},     // not "3e+02"
        {"-36087.5", -36087.5, 5000, 42, "-36088"},
        {"0.00012345", 0.00012345, 1e-5, 49, "0.00012"},
        // No shorter form that fits names its own tick: the label stays as it is, never one
        // that reads as a neighbour's value ("6.54e+06" would for every tick around it).
        {"6543210.6", 6543210.55, 0.1, 61, "6543210.6"},
        {"1234567890.1", 1234567890.1, 0.1, 61, "1234567890.1"},
        {"-1234567890.0", -1234567890.0, 1e8, 7, "-1234567890.0"},
        {"9.5", 9.5, 0.5, 12, "9.5"}, // "1e+01" is a step off
        {"-36087.5", -36087.5, 1, 12, "-36087.5"},
        {"123456789.1", 123456789.1, 0.001, 7, "123456789.1"},
    };
    // A shortened label must fit the room and read within half a step of its own value; when no
    // form does, the label comes back unchanged even if it is too wide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FitAxisLabel(c.label, c.value, c.step, c.room, width), c.expected);
    }
}

// The labels of random Y views, shortened for random strips and fonts: each label is the
// one as formatted, or fits and reads within half a step of its own tick; so no two ticks
// read alike.
TEST(SinglePlotModel, ShortenedAxisLabelsReadAsTheirOwnTick) {
    std::mt19937_64 rng(46);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ChartModel chart = Chart(OnePlot({0, 1, 2}, {1, 2, 3}));
    int shortened = 0;
    for (int view = 0; view < 3000; ++view) {
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 600, 60 + static_cast<int32_t>(unit(rng) * 300));
        const double magnitude = std::pow(10.0, unit(rng) * 24 - 12);
        const double centre = (unit(rng) < 0.3 ? -1 : 1) * magnitude * (1 + unit(rng) * 9);
        // Centres from 1e-12 to 1e13 in size, either sign, with spans down to a trillionth of the
        // centre plus 1e-7.
        const double span = std::fabs(centre) * std::pow(10.0, -unit(rng) * 12) + 1e-7;
        m.y_fixed = true;
        m.y_min = centre - span * unit(rng);
        m.y_max = m.y_min + span;
        m.ComputeAxes();
        m.SetLabelFormats();
        const int32_t charWidth = 5 + static_cast<int32_t>(unit(rng) * 4);
        const auto width = [&](const std::string& t) {
            return static_cast<int32_t>(charWidth * t.size());
        };
        const int32_t room = 30 + static_cast<int32_t>(unit(rng) * 60);
        const std::vector<AxisTick> ticks = m.YTicks(m.Divisions(false, 0).y);
        ASSERT_GE(ticks.size(), 2u);
        // The tick step, taken from the first two ticks.
        const double step = ticks[1].value - ticks[0].value;
        std::vector<double> read;
        for (const AxisTick& t : ticks) {
            const std::string label = FitAxisLabel(t.label, t.value, step, room, width);
            if (label == t.label)
                continue;
            ++shortened;
            EXPECT_LE(width(label), room) << label;
            // A tick within 1e-9 steps of zero counts as zero, so "0" is accepted for rounding
            // noise there.
            const double value = std::fabs(t.value) <= std::fabs(step) * 1e-9 ? 0.0 : t.value;
            ASSERT_LT(std::fabs(std::strtod(label.c_str(), nullptr) - value), std::fabs(step) / 2)
                << t.label << " shortened to " << label << ", step " << step;
        }
    }
    EXPECT_GT(shortened, 1000) << "the views shorten labels";
}

// Y labels take the decimals of the value's size, and more where a zoom brings the ticks
// closer than those show: neighbouring labels never read alike (the northing chart zoomed in
// Y 14 and 18 times read 6410000.4 twice, then four times).
TEST(PlotRow, YLabelsTakeTheDecimalsTheirStepNeeds) {
    struct Case {
        const char* name;
        double min, max;
        int32_t zoomSteps, divisions;
        int32_t leastDecimals;
    };
    const Case cases[] = {
        {"northing unzoomed", 6409995, 6410005, 0, 3, 1},
        {"northing zoomed 14 times", 6409995, 6410005, 14, 3, 2},
        {"northing zoomed 18 times", 6409995, 6410005, 18, 3, 2},
        {"northing zoomed 60 times", 6409995, 6410005, 60, 3, 7},
        {"small values", 0.0011, 0.0013, 0, 4, 6},
        {"small values zoomed", 0.0011, 0.0013, 20, 4, 7},
        {"around zero", -2, 2, 30, 5, 4},
    };
    ChartModel chart = Chart(OnePlot({0, 1, 2}, {1, 2, 3}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinglePlotModel m;
        m.SetUp(chart, 0, false, false, DerivedMode::kNone);
        SetArea(m, 600, 120);
        m.y_fixed = true;
        m.y_min = c.min;
        m.y_max = c.max;
        for (int32_t k = 0; k < c.zoomSteps; ++k) { // "Zoom In Y"
            // Each step takes an eighth of the span off each end and leaves three quarters: 14
            // steps take the northing's 10 to about 0.18, and 18 steps to about 0.056.
            const double span = m.y_max - m.y_min;
            m.y_max -= span / 8;
            m.y_min += span / 8;
        }
        m.ComputeAxes();
        m.SetLabelFormats();
        const std::vector<AxisTick> ticks = m.YTicks(c.divisions);
        ASSERT_EQ(ticks.size(), static_cast<std::size_t>(c.divisions) + 1);
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const std::string& label = ticks[k].label;
            const std::size_t point = label.find('.');
            ASSERT_NE(point, std::string::npos) << label;
            // Every label shows at least the case's decimals and at least the row's own
            // label_decimals.
            EXPECT_GE(static_cast<int32_t>(label.size() - point - 1), c.leastDecimals) << label;
            EXPECT_GE(static_cast<int32_t>(label.size() - point - 1), m.label_decimals) << label;
            if (k > 0) {
                EXPECT_NE(label, ticks[k - 1].label) << "ticks " << k - 1 << " and " << k;
            }
            // A label that reads as zero must not start with "-0.".
            EXPECT_NE(label.rfind("-0.", 0) == 0 && std::strtod(label.c_str(), nullptr) == 0, true)
                << "a zero printed with a sign: " << label;
        }
    }
}

// After an X zoom the frame's edges mostly fall between points: an edge is labelled only
// where the point its label names stands at it, and the inner ticks stand on the points
// they name; so every number stands at its point, on screen and on paper (line 5001's dE
// chart, X+ three times, labelled its left edge 1013 with point 1013 35 pixels to the right).
TEST(PlotRow, EveryXLabelStandsAtThePointItNames) {
    struct Case {
        const char* name;
        int32_t points;
        int32_t zoomSteps; // "Zoom In X"
        float panPoints;   // then moved by this many X units
        bool shots, paper;
    };
    const Case cases[] = {
        {"X+ three times", 24, 3, 0, true, false},
        {"X+ three times on paper", 24, 3, 0, true, true},
        {"X+ once", 24, 1, 0, true, false},
        {"X+ five times, panned", 40, 5, 3.3f, true, false},
        {"X+ twice, X as numbers", 24, 2, 0.4f, false, false},
        {"unzoomed", 24, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> xs;
        std::vector<shot_point_struct> table;
        for (int32_t i = 0; i < c.points; ++i) {
            xs.push_back(static_cast<float>(i));
            table.push_back({1001 + i, static_cast<float>(i)});
        }
        multiplot_parms_struct r = OnePlot(xs, std::vector<double>(xs.size(), 1.0));
        r.descriptors = {table};
        ChartModel chart = Chart(std::move(r));
        chart.x_is_shot = c.shots;
        SinglePlotModel m;
        m.SetUp(chart, 0, true, false, DerivedMode::kNone);
        SetArea(m, 1000, 150);
        m.ComputeAxes();
        for (int32_t k = 0; k < c.zoomSteps; ++k) {
            // The same three-quarter shrink in X, after which the view is moved by panPoints.
            const float span = m.x_view_max - m.x_view_min;
            m.x_view_max -= span / 8;
            m.x_view_min += span / 8;
            m.x_zoomed = true;
        }
        m.x_view_min += c.panPoints;
        m.x_view_max += c.panPoints;
        if (c.paper) {
            // On paper the plot moves to origin (300, 200) and the divisions are counted for 150.
            m.origin_x = 300;
            m.origin_y = 200;
        }
        m.ComputeAxes();
        const std::vector<AxisTick> ticks = m.XTicks(m.Divisions(c.paper, c.paper ? 150 : 0).x);
        int labelled = 0;
        for (const AxisTick& t : ticks) {
            if (t.label.empty())
                continue;
            ++labelled;
            const long named = std::stol(t.label);
            // The label turned back into X: shot numbers run from 1001 at X 0.
            const float x = static_cast<float>(c.shots ? named - 1001 : named);
            // The tick must stand within one pixel of the point its label names.
            EXPECT_LE(std::abs(m.DataToPixel(x, 0.0).x - t.pixel), 1)
                << t.label << " labels the tick at pixel " << t.pixel;
        }
        EXPECT_GE(labelled, 2);
    }
}

// The title line under a printed plot names its curve: the mode first, then the comparison.
TEST(SinglePlotModel, PrintTitleNamesTheCurve) {
    const struct {
        const char* name;
        DerivedMode mode;
        int32_t partner;
        const char* title;
    } cases[] = {
        {"plain", DerivedMode::kNone, -1, "Line 1 Plot0"},
        {"compared", DerivedMode::kNone, 2, "Line 1 Plot0 Vs. Line 1 Plot2"},
        {"ROC", DerivedMode::kROC, -1, "Line 1 Plot0 ROC"},
        {"Acc", DerivedMode::kAcc, -1, "Line 1 Plot0 Acc"},
        {"Delta over a comparison", DerivedMode::kDelta, 1, "Line 1 Plot0 Delta"},
        {"PolyD", DerivedMode::kPolyD, -1, "Line 1 Plot0 PolyD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartModel chart = Chart(charttest::MakeRecord(3, 1, 12));
        // The chart's partner for plot 0 is what the title's comparison part is taken from.
        chart.comparison_partner[0] = c.partner;
        SinglePlotModel m;
        // With a mode the title ends in the mode's name and no partner is named, as the Delta case
        // shows; with no mode a partner adds " Vs. " and its plot name.
        ASSERT_TRUE(m.SetUp(chart, 0, true, false, c.mode));
        EXPECT_EQ(m.PrintTitle(), c.title);
    }
}
