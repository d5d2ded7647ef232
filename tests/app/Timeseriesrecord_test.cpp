/*
 * Checks the chart record built from transponders on chosen lines. Each transponder gives one
 * point, with x running 0, 1, 2 in vector order, and the plots are one per fixed quantity followed
 * by one per polynomial coefficient. Transponder() fills every plotted field from its line and
 * number, so each y value can be traced back.
 */
#include "app/Timeseriesrecord.h"

#include "plots/Multiplotparms.h"

#include <gtest/gtest.h>

namespace {

// Easting minus preplot equals number, and coefficient k is number * 10 + k, so a plotted value
// shows which transponder and which coefficient it came from.
receiver_struct Transponder(double line, double number, int32_t status) {
    receiver_struct t;
    t.line = line;
    t.number = number;
    t.status = status;
    t.current_easting = 500000.0 + number;
    t.current_northing = 6000000.0 + number;
    t.current_depth = 100.0;
    t.preplot_easting = 500000.0;
    t.preplot_northing = 6000000.0;
    t.unit_variance = 1.5f;
    t.degrees_of_freedom = 12;
    t.iterations = 3;
    t.observation_count = 20;
    t.rejected_count = 2;
    t.semi_major = 0.75f;
    t.ext_reliability = 0.5f;
    t.symmetry_e = 40.0f;
    t.symmetry_n = 60.0f;
    for (int k = 0; k < 10; ++k)
        t.coefficients[k] = number * 10 + k;
    return t;
}

} // namespace

TEST(Timeseriesrecord, RecordOfSolvedTransponders) {
    // A failed transponder on a chosen line gives no point; the descriptors keep the gaps in
    // the point numbers, and 101.7 is cut to 101.
    ReceiverVector v = {Transponder(1001, 100, 3), Transponder(1001, 101.7, 3),
                        Transponder(1001, 102, 2), Transponder(1001, 103, 3),
                        Transponder(1002, 5, 3),   Transponder(1003, 7, 3)};
    // Order 3 gives 17 plots: 14 fixed ones and three coefficients named from 1, at indexes 14 to
    // 16. In the next test, orders 0 and -1 give 14, and order 12 is held to ten coefficients, 24
    // plots.
    multiplot_parms_struct r = BuildTimeSeriesRecord(v, {1001, 1003, 1001}, 3);
    ASSERT_EQ(r.num_plots, 17);
    EXPECT_EQ(r.plot_names[14], "Coefficient 1");
    EXPECT_EQ(r.plot_names[16], "Coefficient 3");
    EXPECT_EQ(r.plot_names[9], "Obs Used");
    EXPECT_EQ(r.num_series, 1);
    EXPECT_EQ(r.series_names, (std::vector<std::string>{"Data"}));
    EXPECT_EQ(r.caption, "Tessaline Lodrex");
    EXPECT_EQ(r.print_title.rfind("Tessaline Lodrex ", 0), 0u);
    const int n = 4; // 100, 101.7, 103 on line 1001 and 7 on 1003, each once
    EXPECT_EQ(r.x_extent, n);
    EXPECT_FLOAT_EQ(r.x_max, n - 1.0f);
    EXPECT_TRUE(r.shared_x_axis);
    EXPECT_EQ(r.plots_per_screen, 4);
    ASSERT_EQ(r.descriptors.size(), 1u);
    ASSERT_EQ(r.descriptors[0].size(), 4u);
    EXPECT_EQ(r.descriptors[0][1].shot_point, 101);
    EXPECT_EQ(r.descriptors[0][2].shot_point, 103);
    EXPECT_EQ(r.descriptors[0][3].shot_point, 7);
    EXPECT_FLOAT_EQ(r.descriptors[0][3].x, 3.0f);
    for (int p = 0; p < r.num_plots; ++p) {
        EXPECT_EQ(r.num_points[p], n);
        EXPECT_EQ(r.x_values[p], (std::vector<float>{0, 1, 2, 3}));
        EXPECT_EQ(r.point_status[p], (std::vector<int32_t>(4, 3)));
        ASSERT_EQ(r.y_values[p].size(), 1u);
        ASSERT_EQ(r.y_values[p][0].size(), 4u);
    }
    // Plot 0 is the easting (point 7: 500007) and plot 3 is dE (500100 - 500000). Plot 9 is
    // observations less rejections (20 - 2), and plot 16 is coefficient 2 of point 101.7.
    EXPECT_DOUBLE_EQ(r.y_values[0][0][3], 500007.0);
    EXPECT_DOUBLE_EQ(r.y_values[3][0][0], 100.0); // dE
    EXPECT_DOUBLE_EQ(r.y_values[9][0][0], 18.0);  // observations minus rejected
    EXPECT_DOUBLE_EQ(r.y_values[16][0][1], 101.7 * 10 + 2);
    // The record is accepted by the chart's own checks.
    EXPECT_TRUE(ValidateChartRecord(r, nullptr));
}

TEST(Timeseriesrecord, EmptySelectionAndPolynomialOrders) {
    ReceiverVector v = {Transponder(1001, 1, 3)};
    // With no lines chosen, the plots are still made, each with no points, and x_max is n - 1 =
    // -1.
    multiplot_parms_struct empty = BuildTimeSeriesRecord(v, {}, 3);
    EXPECT_EQ(empty.num_plots, 17);
    EXPECT_EQ(empty.x_extent, 0);
    EXPECT_FLOAT_EQ(empty.x_max, -1.0f);
    EXPECT_EQ(empty.num_points[0], 0);
    EXPECT_TRUE(empty.descriptors[0].empty());
    EXPECT_TRUE(ValidateChartRecord(empty, nullptr));
    // A project may carry an order above what a transponder keeps: at most 10 coefficients.
    EXPECT_EQ(BuildTimeSeriesRecord(v, {1001}, 12).num_plots, 24);
    EXPECT_EQ(BuildTimeSeriesRecord(v, {1001}, -1).num_plots, 14);
    EXPECT_EQ(BuildTimeSeriesRecord(v, {1001}, 0).num_plots, 14);
}
