/*
 * Checks how a chart record is validated, how it is prepared and how the working chart model is
 * built from it, plus the nearest-shot lookup that turns an X value into a descriptor index. Each
 * test starts from a record made by MakeRecord and then spoils it, prepares it or turns it into a
 * ChartModel. PrepareChartRecord must succeed before MakeChartModel sees the record. When
 * validation fails, preparation reports the reason through the UI bridge and leaves the record as
 * it was. The menu helpers read only the record, so they need no preparation.
 */
#include "plots/Multiplotparms.h"

#include "common/Scriptedbridge.h"
#include "plots/Charttestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using charttest::MakeRecord;

namespace {

// Shot points are numbered from 1 in the order given, so entry k carries shot point k + 1 and the
// X at that position; only the "decreasing" cases pass X values out of order.
std::vector<shot_point_struct> Table(std::initializer_list<float> xs) {
    std::vector<shot_point_struct> t;
    int32_t n = 1;
    for (float x : xs)
        t.push_back({n++, x});
    return t;
}

// The cases pin every edge of the lookup. An empty table gives -1 and a single entry always gives
// 0. A query outside the table clamps to the first or last index. A query exactly between two
// entries, such as 25 between 20 and 30, resolves to the lower index, 2.
TEST(FindNearestShot, EdgeCasesAndTies) {
    struct Case {
        const char* name;
        std::vector<shot_point_struct> table;
        float x;
        int32_t expected;
    };
    const Case cases[] = {
        {"between, nearer the lower", Table({0, 1, 2}), 0.5f, 0},
        {"nearer the upper", Table({0, 1, 2}), 1.6f, 2},
        {"below the first", Table({0, 1, 2}), -3.0f, 0},
        {"above the last", Table({0, 1, 2}), 9.0f, 2},
        {"one entry", Table({5}), 100.0f, 0},
        {"empty table", {}, 1.0f, -1},
        {"exact hit", Table({0, 10, 20, 30, 40}), 30.0f, 3},
        {"tie goes to the lower index", Table({0, 10, 20, 30}), 25.0f, 2},
        {"uneven spacing", Table({0, 1, 7, 8, 50}), 4.1f, 2},
        {"two entries, tie", Table({0, 2}), 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNearestShot(c.table, c.x), c.expected) << c.name;
}

// A brute-force scan is the reference: every query from 5 below the first X to 5 above the last.
// The strict < keeps the earlier index when two distances are equal, which matches the tie rule
// above.
TEST(FindNearestShot, AgreesWithAScanOverManyValues) {
    // Reference: the nearest entry, the lower one on a tie (ascending X, distinct values).
    std::vector<shot_point_struct> table;
    float x = 0.0f;
    for (int i = 0; i < 200; ++i) {
        // Each step is ((i * 37) % 5 + 1) / 2, so it is 0.5 to 2.5 in half steps and X strictly
        // ascends with uneven gaps; for i = 1, 37 % 5 is 2 and the step is 1.5.
        x += static_cast<float>((i * 37) % 5 + 1) * 0.5f;
        table.push_back({i, x});
    }
    // Quarter steps are exact in float. Because the table holds half-step values, many queries
    // fall exactly on an entry or exactly between two entries, which exercises hits and ties.
    for (float q = -5.0f; q < x + 5.0f; q += 0.25f) {
        int32_t best = 0;
        for (int32_t k = 1; k < static_cast<int32_t>(table.size()); ++k)
            if (std::fabs(table[k].x - q) < std::fabs(table[best].x - q))
                best = k;
        EXPECT_EQ(FindNearestShot(table, q), best) << "x=" << q;
    }
}

// Each case takes a valid record of 2 plots, 2 series and 3 points and breaks one thing in it.
// Validation must then fail and fill in a non-empty reason. The last check shows the untouched
// record passes, so every failure comes from the spoil alone.
TEST(ChartRecord, RefusesRecordsThatCannotMakeAChart) {
    struct Case {
        const char* name;
        std::function<void(multiplot_parms_struct&)> spoil;
    };
    const Case cases[] = {
        {"no plots", [](auto& r) { r = MakeRecord(0, 1, 3); }},
        {"too many plots", [](auto& r) { r.num_plots = kMaxChartPlots + 1; }},
        {"no series", [](auto& r) { r = MakeRecord(2, 0, 3); }},
        {"nine series", [](auto& r) { r = MakeRecord(1, 9, 3); }},
        {"point counts short", [](auto& r) { r.num_points.pop_back(); }},
        {"negative point count", [](auto& r) { r.num_points[0] = -1; }},
        {"Y shorter than count", [](auto& r) { r.y_values[1][0].pop_back(); }},
        {"series arrays missing", [](auto& r) { r.y_values[0].pop_back(); }},
        {"plot names short", [](auto& r) { r.plot_names.pop_back(); }},
        {"series names short", [](auto& r) { r.series_names.clear(); }},
        {"X size",
         [](auto& r) {
             // The second plot gets 2 X values while its point count stays 3.
             r.x_values = {{0, 1, 2}, {0, 1}};
         }},
        {"X decreasing",
         [](auto& r) {
             r.x_values = {{0, 2, 1}, {0, 1, 2}};
         }},
        {"X not a number",
         [](auto& r) {
             r.x_values = {{0.0f, NAN, 2.0f}, {0.0f, 1.0f, 2.0f}};
         }},
        {"status size",
         [](auto& r) {
             r.point_status = {{3, 3, 3}};
         }},
        {"nominal size", [](auto& r) { r.nominal = {1.0}; }},
        {"descriptor count disagrees",
         [](auto& r) {
             // The second table holds 3 entries but its count says 4.
             r.descriptors = {Table({0, 1, 2}), Table({0, 1, 2})};
             r.num_descriptors = {3, 4};
         }},
        {"descriptors decreasing",
         [](auto& r) {
             r.descriptors = {Table({0, 2, 1}), Table({0, 1, 2})};
             r.num_descriptors = {3, 3};
         }},
    };
    for (const Case& c : cases) {
        multiplot_parms_struct r = MakeRecord(2, 2, 3);
        c.spoil(r);
        std::string reason;
        EXPECT_FALSE(ValidateChartRecord(r, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
    std::string reason;
    EXPECT_TRUE(ValidateChartRecord(MakeRecord(2, 2, 3), &reason)) << reason;
}

// The installer sends messages to the scripted bridge for the length of the scope, so the refusal
// can be read back. The padded name and the empty X arrays show that a refused record is neither
// trimmed nor given defaults.
TEST(ChartRecord, PrepareShowsTheReasonAndChangesNothing) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    multiplot_parms_struct r = MakeRecord(1, 9, 3);
    r.plot_names[0] = "  padded  ";
    EXPECT_FALSE(PrepareChartRecord(r));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    // The message names the offending count, here "9 series".
    EXPECT_NE(bridge.Messages()[0].text.find("9 series"), std::string::npos);
    EXPECT_EQ(r.plot_names[0], "  padded  ");
    EXPECT_TRUE(r.x_values.empty());
}

// A record given no X, no statuses and no descriptors gets defaults: X values equal to the point
// index, every status kGoodStatus, and one shared descriptor table with shot points 1 to n at X 0
// to n - 1. Plot names are trimmed of spaces and tabs.
TEST(ChartRecord, DefaultsOfARecordWithoutDescriptorsXAndStatuses) {
    multiplot_parms_struct r = MakeRecord(2, 1, 4);
    r.plot_names[1] = "  Line 2 Depth \t";
    r.x_extent = 0;
    ASSERT_TRUE(PrepareChartRecord(r));
    EXPECT_TRUE(r.shared_x_axis);
    ASSERT_EQ(r.descriptors.size(), 1u);
    ASSERT_EQ(r.descriptors[0].size(), 4u);
    ASSERT_EQ(r.num_descriptors, std::vector<int32_t>{4});
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.descriptors[0][i].shot_point, i + 1);
        EXPECT_EQ(r.descriptors[0][i].x, static_cast<float>(i));
        EXPECT_EQ(r.x_values[1][i], static_cast<float>(i));
        EXPECT_EQ(r.point_status[1][i], kGoodStatus);
    }
    EXPECT_EQ(r.first_x, (std::vector<float>{0.0f, 0.0f}));
    // With 4 points at X 0 to 3, x_max comes out as 4 rather than the last X, and an x_extent of 0
    // is raised to 1.
    EXPECT_EQ(r.x_max, 4.0f);
    EXPECT_EQ(r.x_extent, 1);
    EXPECT_EQ(r.plot_names[1], "Line 2 Depth");
    // The X readout of X 0, 1, 2 shows shot points 1, 2, 3.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.descriptors[0][FindNearestShot(r.descriptors[0], float(i))].shot_point, i + 1);
}

// X values that are given switch off the shared axis. The given statuses, descriptors and x_max
// pass through unchanged, and first_x takes the plot's first X.
TEST(ChartRecord, GivenArraysAreKept) {
    multiplot_parms_struct r = MakeRecord(1, 1, 3);
    r.x_values = {{2.0f, 4.0f, 8.0f}};
    r.point_status = {{3, 2, 5}};
    r.descriptors = {Table({2, 4, 8})};
    r.num_descriptors = {3};
    r.x_max = 7.0f;
    ASSERT_TRUE(PrepareChartRecord(r));
    EXPECT_FALSE(r.shared_x_axis);
    EXPECT_EQ(r.first_x, std::vector<float>{2.0f});
    EXPECT_EQ(r.point_status[0], (std::vector<int32_t>{3, 2, 5}));
    EXPECT_EQ(r.x_max, 7.0f);
}

// With zero points the record is still valid. Each plot's first_x defaults to 0, and the empty
// descriptor table makes the lookup return -1.
TEST(ChartRecord, EmptyPlotsAreAccepted) {
    // An empty line selection: no points anywhere, x_max -1.
    multiplot_parms_struct r = MakeRecord(3, 1, 0);
    r.x_max = -1.0f;
    ASSERT_TRUE(PrepareChartRecord(r));
    EXPECT_TRUE(r.descriptors[0].empty());
    EXPECT_EQ(r.first_x, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(FindNearestShot(r.descriptors[0], 0.0f), -1);
}

// The stored plots_per_screen is clamped only in the model: 12 with 30 plots gives 10 rows, 4 with
// only 2 plots gives 2, and 0 or a negative value gives 1. Row height divides 400 of the 404
// pixels: 10 rows are 40 pixels each.
TEST(ChartModel, WorkingStateAfterSetUp) {
    struct Case {
        int32_t stored, plots, rows;
    };
    // Stored 12 with 30 plots gives 10 rows; 4 with 2 plots gives 2; 0 gives 1.
    for (const Case& c : {Case{12, 30, 10}, Case{4, 2, 2}, Case{0, 5, 1}, Case{-3, 5, 1}}) {
        multiplot_parms_struct r = MakeRecord(c.plots, 3, 10);
        r.plots_per_screen = c.stored;
        ASSERT_TRUE(PrepareChartRecord(r));
        const ChartModel chart = MakeChartModel(std::move(r), 1000, 404);
        EXPECT_EQ(chart.plots_per_screen, c.rows) << c.stored << " " << c.plots;
        EXPECT_EQ(chart.parms.plots_per_screen, c.stored) << "the user's choice is kept";
        EXPECT_EQ(chart.row_height, 400 / c.rows);
    }
    // An x_extent of 100000 caps max_width at 32767. A 1000-pixel window gives 995 for both the
    // unzoomed width and the row width.
    multiplot_parms_struct r = MakeRecord(3, 3, 10);
    r.x_extent = 100000;
    ASSERT_TRUE(PrepareChartRecord(r));
    const ChartModel chart = MakeChartModel(std::move(r), 1000, 404);
    EXPECT_EQ(chart.max_width, 32767);
    EXPECT_EQ(chart.unzoomed_width, 995);
    EXPECT_EQ(chart.row_width, 995);
    EXPECT_EQ(chart.work_poly_order, 5);
    EXPECT_EQ(chart.raw_series, 8);
    EXPECT_EQ(chart.processed_series, 0);
    EXPECT_EQ(chart.comparison_partner, (std::vector<int32_t>{-1, -1, -1}));
    for (const plot_parms_struct& e : chart.plot_parms) {
        EXPECT_EQ(e.scale_mode, 3);
        EXPECT_EQ(e.visible_series, std::vector<int32_t>{0});
        EXPECT_EQ(e.scale_max, 1000.0f);
    }
    // A 3-pixel height for 2 rows gives no row at all. With the flag set, 420 pixels over 4 rows
    // gives 100.
    EXPECT_EQ(ChartRowHeight(3, 2, false), 0);
    EXPECT_EQ(ChartRowHeight(420, 4, true), 100);
}

// Both menus list the series names first, followed by fixed entries. Processed mode grows the
// colour menu to 8 items ending in "Edit", and nominal values make the scale menu end with the
// nominal entry.
TEST(ChartModel, MenusFollowTheRecord) {
    multiplot_parms_struct r = MakeRecord(1, 2, 3);
    EXPECT_EQ(ColourMenuItems(r),
              (std::vector<std::string>{"S0", "S1", "Background", "Grid", "Cursor"}));
    EXPECT_EQ(ScaleByItems(r),
              (std::vector<std::string>{"S0", "S1", "Fit", "Min/max value", "Mean \xB1 value"}));
    r.processed_mode = true;
    r.nominal = {4.0};
    EXPECT_EQ(ColourMenuItems(r).back(), "Edit");
    EXPECT_EQ(ColourMenuItems(r).size(), 8u);
    EXPECT_EQ(ScaleByItems(r).back(), "Nominal \xB1 value");
}

} // namespace
