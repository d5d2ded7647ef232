#include "plots/Derivedseries.h"

#include "common/Mathutils.h"
#include "plots/Charttestsupport.h"
#include "plots/Singleplotmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

struct Derived {
    std::vector<double> values;
    std::vector<int32_t> status;
};

Derived Roc(std::vector<float> x, std::vector<double> y, std::vector<int32_t> st = {}) {
    if (st.empty())
        st.assign(y.size(), 3);
    Derived d{std::vector<double>(y.size()), std::vector<int32_t>(y.size())};
    RateOfChangeSeries(x, y, st, d.values, d.status);
    return d;
}

TEST(DerivedSeries, StatusRule) {
    struct Case {
        std::vector<int32_t> in;
        int32_t expected;
    };
    const Case cases[] = {
        {{3, 4}, 4},    {{3, 3}, 3},    {{2, 5}, 2},    {{5, 4}, 4},    {{0, 3}, 0},
        {{3, 5, 4}, 5}, {{4, 5, 6}, 4}, {{3, 2, 5}, 2}, {{3, 3, 3}, 3},
    };
    for (const Case& c : cases) {
        const int32_t got = c.in.size() == 2 ? DerivedStatus(c.in[0], c.in[1])
                                             : DerivedStatus(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.in);
    }
}

TEST(DerivedSeries, RateOfChangeWithAZeroStep) {
    const Derived d = Roc({0, 1, 1, 3}, {0, 2, 5, 9}, {3, 4, 3, 2});
    EXPECT_EQ(d.values, (std::vector<double>{0, 2, 0, 2}));
    EXPECT_EQ(d.status, (std::vector<int32_t>{0, 4, 4, 2}));
}

TEST(DerivedSeries, AccelerationAndDelta) {
    const std::vector<float> x{0, 1, 2, 4};
    const std::vector<double> y{0, 1, 4, 4};
    const std::vector<int32_t> st{3, 3, 4, 3};
    std::vector<double> out(4);
    std::vector<int32_t> outSt(4);
    AccelerationSeries(x, y, st, out, outSt);
    EXPECT_NEAR(out[2], 2.0, kTol); // ((4 - 1) / 1 - (1 - 0) / 1) / 1
    EXPECT_NEAR(out[3], ((4.0 - 4.0) / 2 - 3.0) / 2, kTol);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(outSt, (std::vector<int32_t>{0, 0, 4, 4}));

    DeltaSeries(y, st, out, outSt);
    EXPECT_EQ(out, (std::vector<double>{0, 1, 3, 0}));
    EXPECT_EQ(outSt, (std::vector<int32_t>{0, 3, 4, 4}));
}

TEST(DerivedSeries, PolyDeltaResiduals) {
    EXPECT_EQ(PolyDeltaCoefficients(5, 5), 2);
    EXPECT_EQ(PolyDeltaCoefficients(3, 5), 0);
    EXPECT_EQ(PolyDeltaCoefficients(100, 30), 25);
    EXPECT_EQ(PolyDeltaCoefficients(100, 7), 7);

    // A straight line through y = x^2 at x = 0..4 is 4x - 2.
    const std::vector<float> x{0, 1, 2, 3, 4};
    const std::vector<double> y{0, 1, 4, 9, 16};
    const std::vector<int32_t> st(5, 3);
    std::vector<double> out(5);
    ASSERT_TRUE(PolyDeltaSeries(x, x, y, st, 2, out));
    const double expected[] = {2, -1, -2, -1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << i;

    // A rejected point hardly pulls the fit.
    const std::vector<double> line{1, 3, 500, 7, 9};
    const std::vector<int32_t> rejected{3, 3, 2, 3, 3};
    ASSERT_TRUE(PolyDeltaSeries(x, x, line, rejected, 2, out));
    EXPECT_NEAR(out[0], 0.0, 1e-4);
    EXPECT_NEAR(out[4], 0.0, 1e-4);
    EXPECT_NEAR(out[2], 495.0, 1e-3);

    // Equal X values cannot carry a line: the fit fails and nothing is good.
    const std::vector<float> same(5, 1.0f);
    EXPECT_FALSE(PolyDeltaSeries(same, same, y, st, 2, out));
    for (double v : out)
        EXPECT_TRUE(std::isnan(v));
}

// The residuals are those of the general weighted fit (the numerical
// routine with the polynomial basis) evaluated by Horner's rule, to the last
// bit: for short and long series, every coefficient count, rejected points,
// values that are not finite and a point count that is not a multiple of 4.
TEST(DerivedSeries, PolyDeltaMatchesTheGeneralFitBitForBit) {
    struct Case {
        int32_t points;
        int32_t m;
    };
    const Case cases[] = {{4, 1}, {7, 2}, {30, 3}, {1001, 5}, {2003, 13}, {5002, 25}};
    for (const Case& c : cases) {
        const auto n = static_cast<std::size_t>(c.points);
        std::vector<float> x(n), xEval(n);
        std::vector<double> y(n);
        std::vector<int32_t> st(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n);
            x[i] = static_cast<float>(t * 2.0 - 1.0);
            xEval[i] = x[i] + 1e-3f;
            y[i] = 3.0 * std::sin(7.0 * t) + 0.1 * std::cos(97.0 * t);
            st[i] = i % 17 == 5 ? 2 : (i % 29 == 3 ? 4 : 3);
        }
        if (n > 10) {
            y[9] = std::nan("");
            y[n - 2] = HUGE_VAL;
        }
        std::vector<double> fitY(n), sig(n);
        for (std::size_t i = 0; i < n; ++i) {
            const bool finite = std::isfinite(y[i]);
            fitY[i] = finite ? y[i] : 0.0;
            sig[i] = finite && st[i] > 2 ? 1.0 : 99999.9;
        }
        const auto mm = static_cast<std::size_t>(c.m);
        std::vector<double> coefficients(mm, 0.0), covar(mm * mm, 0.0);
        const std::vector<int32_t> fitted(mm, 1);
        ASSERT_TRUE(LinearLeastSquaresFitFloat(x.data(), fitY.data(), sig.data(), c.points,
                                               coefficients.data(), fitted.data(), c.m,
                                               covar.data(), PolyBasis, true));
        std::vector<double> out(n);
        ASSERT_TRUE(PolyDeltaSeries(x, xEval, y, st, c.m, out)) << c.points << " " << c.m;
        for (std::size_t i = 0; i < n; ++i) {
            const double expected = y[i] - EvalPoly(xEval[i], coefficients.data(), c.m);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(out[i])) << c.points << " " << c.m << " " << i;
            else
                ASSERT_EQ(out[i], expected) << c.points << " " << c.m << " " << i;
        }
    }
}

struct Comparison {
    std::vector<double> values;
    std::vector<int32_t> status;
    bool built;
};

Comparison Compare(std::vector<float> xA, std::vector<double> yA, std::vector<int32_t> sA,
                   std::vector<float> xB, std::vector<double> yB, std::vector<int32_t> sB) {
    Comparison c{std::vector<double>(yA.size(), -7.0), std::vector<int32_t>(yA.size(), -7), false};
    c.built = ComparisonSeries(xA, yA, sA, xB, yB, sB, c.values, c.status);
    return c;
}

TEST(DerivedSeries, ComparisonAMinusB) {
    // A at X 0..3 against B at 0.5, 1.5, 2.5 with Y = X: point 0 on B's first
    // segment extended, later points past B's end repeat the last difference.
    Comparison c = Compare({0, 1, 2, 3}, {10, 20, 30, 40}, {3, 4, 5, 3}, {0.5f, 1.5f, 2.5f},
                           {0.5, 1.5, 2.5}, {4, 3, 5});
    ASSERT_TRUE(c.built);
    EXPECT_NEAR(c.values[0], 10.0, kTol);
    EXPECT_NEAR(c.values[1], 19.0, kTol);
    EXPECT_NEAR(c.values[2], 28.0, kTol);
    EXPECT_NEAR(c.values[3], 28.0, kTol);
    EXPECT_EQ(c.status, (std::vector<int32_t>{3, 3, 3, 0}));

    // Two A points in B's last segment are both interpolated; one on B's last X is exact.
    c = Compare({0, 1.5f, 1.8f, 2}, {100, 100, 100, 100}, {3, 3, 3, 3}, {0, 1, 2}, {0, 10, 20},
                {3, 3, 4});
    EXPECT_NEAR(c.values[1], 85.0, 1e-5);
    EXPECT_NEAR(c.values[2], 82.0, 1e-5);
    EXPECT_NEAR(c.values[3], 80.0, kTol);
    EXPECT_EQ(c.status, (std::vector<int32_t>{3, 3, 3, 3}));

    // B of two points.
    c = Compare({0, 5, 10}, {0, 0, 0}, {3, 3, 3}, {0, 10}, {0, 100}, {3, 3});
    EXPECT_NEAR(c.values[0], 0.0, kTol);
    EXPECT_NEAR(c.values[1], -50.0, kTol);
    EXPECT_NEAR(c.values[2], -100.0, kTol);

    // Every A point after B: nothing to repeat, so the difference to B's last point, not good.
    c = Compare({5, 6}, {1, 2}, {3, 3}, {0, 1}, {0, 1}, {3, 3});
    EXPECT_EQ(c.values, (std::vector<double>{0, 1}));
    EXPECT_EQ(c.status, (std::vector<int32_t>{0, 0}));

    // Fewer than 2 points on either side builds nothing.
    c = Compare({0}, {1}, {3}, {0, 1}, {0, 1}, {3, 3});
    EXPECT_FALSE(c.built);
    EXPECT_EQ(c.values[0], -7.0);
    EXPECT_FALSE(Compare({0, 1}, {1, 2}, {3, 3}, {0}, {0}, {3}).built);
}

TEST(DerivedSeries, StatisticsOverStatuses) {
    const std::vector<double> y{1, 2, 3, 100, 4, NAN};
    const std::vector<int32_t> st{3, 4, 3, 2, 5, 3};
    SeriesStatistics s = ComputeStatistics(y, st, 0, 5, false);
    EXPECT_EQ(s.counted, 4);
    EXPECT_NEAR(s.mean, 2.5, kTol);
    EXPECT_NEAR(s.sd, std::sqrt(5.0 / 3.0), kTol);
    s = ComputeStatistics(y, st, 0, 5, true); // every finite value counts
    EXPECT_EQ(s.counted, 5);
    EXPECT_NEAR(s.mean, 22.0, kTol);
    s = ComputeStatistics(y, st, 3, 3, false);
    EXPECT_EQ(s.counted, 0);
    EXPECT_EQ(s.mean, 0.0);
    EXPECT_EQ(s.sd, 0.0);
    s = ComputeStatistics(y, st, 4, 4, false);
    EXPECT_EQ(s.counted, 1);
    EXPECT_EQ(s.mean, 4.0);
    EXPECT_EQ(s.sd, 0.0);
}

TEST(DerivedSeries, RangesWidenEqualEnds) {
    struct Case {
        const char* name;
        std::vector<double> y;
        double max, min;
    };
    const Case cases[] = {
        {"all 5", {5, 5, 5}, 5.05, 4.95},   {"all 7", {7, 7}, 7.07, 6.93},
        {"all -2", {-2, -2}, -1.98, -2.02}, {"all 0", {0, 0, 0}, 1.0, -1.0},
        {"spread", {3, -1, 8}, 8.0, -1.0},  {"not finite skipped", {NAN, 2, INFINITY, 4}, 4.0, 2.0},
        {"none", {}, -1e300, 1e300},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> st(c.y.size(), 3);
        const SeriesRange r = ComputeRange(c.y, st, 0, static_cast<int32_t>(c.y.size()) - 1, false);
        EXPECT_NEAR(r.max, c.max, 1e-12) << c.name;
        EXPECT_NEAR(r.min, c.min, 1e-12) << c.name;
    }
}

// ---- the views of a plot model ----

ChartModel Chart(multiplot_parms_struct r) {
    EXPECT_TRUE(PrepareChartRecord(r));
    return MakeChartModel(std::move(r), 800, 400);
}

TEST(PlotViews, ModesSwitchViewsAndStatistics) {
    // 30 points, Y = 2 X (+ 1 at odd points), statuses good but point 15 rejected.
    std::vector<float> x;
    std::vector<double> y;
    std::vector<int32_t> st;
    for (int i = 0; i < 30; ++i) {
        x.push_back(static_cast<float>(i));
        y.push_back(2.0 * i + (i % 2));
        st.push_back(i == 15 ? 2 : 3);
    }
    ChartModel chart = Chart(charttest::OnePlot(x, y, st));
    SinglePlotModel m;
    ASSERT_TRUE(m.SetUp(chart, 0, false, false, DerivedMode::kNone));
    EXPECT_EQ(m.y, m.y_raw);
    EXPECT_EQ(m.mean[0], kMissingValue) << "not computed yet";

    m.ComputeSeriesStatistics(0);
    EXPECT_EQ(m.counted[0], 29);
    // A zoomed view of points 10 to 20 counts those alone (15 is rejected).
    m.x_zoomed = true;
    m.x_view_min = 10.0f;
    m.x_view_max = 20.0f;
    m.ComputeSeriesStatistics(0);
    EXPECT_EQ(m.counted[0], 10);
    double sum = 0;
    for (int i = 10; i <= 20; ++i)
        sum += i == 15 ? 0 : y[i];
    EXPECT_NEAR(m.mean[0], sum / 10, kTol);

    // Delta mode: the range starts one point later, and the points next to
    // the rejected one are not good.
    m.SetMode(DerivedMode::kDelta);
    ASSERT_TRUE(m.ApplyDerivedMode());
    EXPECT_EQ(m.y, &m.y_derived);
    m.ComputeSeriesStatistics(0);
    EXPECT_EQ(m.counted[0], 8); // points 11..20 less 15 and 16
    // The raw series counts every point whatever its status.
    chart.raw_series = 0;
    m.raw_series = 0;
    m.ComputeSeriesStatistics(0);
    EXPECT_EQ(m.counted[0], 10);

    m.SetMode(DerivedMode::kNone);
    m.ApplyDerivedMode();
    EXPECT_EQ(m.y, m.y_raw);
    EXPECT_TRUE(m.y_derived.empty());
}

TEST(PlotViews, RejectedCountsComeFromTheProcessedSeriesOnly) {
    multiplot_parms_struct r = charttest::MakeRecord(2, 2, 6);
    r.point_status = {{3, 4, 5, 2, 4, 3}, {3, 3, 3, 3, 3, 3}};
    r.rejected_counts = {-1, -1};
    ChartModel chart = Chart(std::move(r));
    chart.plot_parms[0].visible_series = {0, 1};
    SinglePlotModel m;
    m.SetUp(chart, 0, false, false, DerivedMode::kNone);
    m.ComputeRowStatistics();
    EXPECT_EQ(chart.parms.rejected_counts, (std::vector<int32_t>{3, -1}));
    m.ComputeSeriesStatistics(1); // a later series leaves it alone
    EXPECT_EQ(chart.parms.rejected_counts[0], 3);
    EXPECT_NE(m.mean[1], kMissingValue);
}

TEST(PlotViews, PolyDeltaFitAndFailure) {
    multiplot_parms_struct r = charttest::MakeRecord(1, 2, 6);
    ChartModel chart = Chart(std::move(r));
    chart.work_poly_order = 3;
    SinglePlotModel m;
    ASSERT_TRUE(m.SetUp(chart, 0, false, false, DerivedMode::kPolyD));
    ASSERT_EQ(m.y, &m.y_derived);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(m.Y(0, i), 0.0, 1e-6) << "a line is fitted exactly";
        EXPECT_NEAR(m.Y(1, i), 0.0, 1e-6);
    }

    // Points all at one X cannot be fitted: nothing of the plot is good and
    // the failure is reported once to the caller.
    ChartModel flat = Chart(charttest::OnePlot({1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}));
    SinglePlotModel f;
    EXPECT_FALSE(f.SetUp(flat, 0, false, false, DerivedMode::kPolyD));
    ASSERT_EQ(f.y, &f.y_derived);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f.Status(i), 0);
        EXPECT_TRUE(std::isnan(f.Y(0, i)));
    }
    f.ComputeSeriesStatistics(0);
    EXPECT_EQ(f.counted[0], 0);
    EXPECT_EQ(f.series_max[0], -1e300);

    // With 3 points PolyD changes nothing.
    ChartModel small = Chart(charttest::MakeRecord(1, 1, 3));
    SinglePlotModel s;
    EXPECT_TRUE(s.SetUp(small, 0, false, false, DerivedMode::kPolyD));
    EXPECT_EQ(s.y, s.y_raw);
}

TEST(PlotViews, ComparisonThenModeThenReset) {
    multiplot_parms_struct r = charttest::MakeRecord(2, 1, 4);
    r.y_values[0][0] = {10, 20, 30, 40};
    r.y_values[1][0] = {1, 2, 4, 8};
    ChartModel chart = Chart(std::move(r));
    chart.comparison_partner[0] = 1;
    chart.overlay_lists[0] = {1};
    SinglePlotModel m;
    ASSERT_TRUE(m.SetUp(chart, 0, false, false, DerivedMode::kDelta));
    EXPECT_TRUE(m.comparison_ready);
    // A - B = 9, 18, 26, 32; its Delta = 0, 9, 8, 6.
    EXPECT_EQ(m.y, &m.y_derived);
    EXPECT_NEAR(m.Y(0, 2), 8.0, kTol);
    EXPECT_NEAR(m.series_max[0], 9.0, kTol);

    // An overlay plot never compares.
    SinglePlotModel overlay;
    overlay.SetUp(chart, 0, false, true, DerivedMode::kNone);
    EXPECT_EQ(overlay.partner, -1);
    EXPECT_EQ(overlay.y, overlay.y_raw);

    ASSERT_TRUE(m.ResetComparison());
    EXPECT_EQ(m.partner, -1);
    EXPECT_FALSE(m.comparison_ready);
    EXPECT_TRUE(m.overlays.empty());
    EXPECT_TRUE(chart.overlay_lists[0].empty());
    EXPECT_EQ(chart.comparison_partner[0], -1);
    EXPECT_NEAR(m.Y(0, 2), 10.0, kTol) << "Delta of the raw data again";
    EXPECT_NEAR(m.series_max[0], 10.1, kTol) << "equal deltas widened by 1 %";
}

} // namespace
