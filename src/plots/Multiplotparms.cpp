/*
 * Checks a chart's set-up record, fills in its optional arrays and builds the chart model from it;
 * also finds the nearest shot point to an X value and lists menu items. ValidateChartRecord runs
 * first, inside PrepareChartRecord, so a refused record is left untouched. MakeChartModel indexes
 * per-plot arrays by num_plots, so it expects a record that PrepareChartRecord accepted.
 * ChartRowsOnScreen and ChartRowHeight give the row layout that MakeChartModel stores.
 */
#include "plots/Multiplotparms.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "plots/Chartpalette.h"
#include "plots/Plotattributes.h"

#include <algorithm>
#include <cmath>

int32_t FindNearestShot(const shot_point_struct* table, int32_t n, float x) {
    if (table == nullptr || n <= 0)
        return -1;
    if (n == 1)
        return 0;
    // Binary search: lo only moves up when x is not below table[mid].x and hi only moves down when
    // x is below it, so the loop ends with hi = lo + 1 around x. A value below the first X leaves
    // lo at 0 and makes below negative, so 0 is returned.
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (x == table[mid].x)
            return mid;
        if (x < table[mid].x)
            hi = mid;
        else
            lo = mid;
    }
    // Differences in double: exact for floats of like size, and a tie is a tie.
    const double below = static_cast<double>(x) - table[lo].x;
    const double above = static_cast<double>(table[hi].x) - x;
    // Example with X 0, 10, 20: x 15 ends with lo 1, hi 2; below 5 equals above 5, so 1 wins; x 16
    // gives 6 against 4 and returns 2.
    return below > above ? hi : lo;
}

int32_t FindNearestShot(const std::vector<shot_point_struct>& table, float x) {
    return FindNearestShot(table.data(), static_cast<int32_t>(table.size()), x);
}

namespace {

// Always false, so a check can return it directly; the text is written only when a place for it is
// given.
bool Fail(std::string* reason, const std::string& text) {
    if (reason != nullptr)
        *reason = text;
    return false;
}

// Equal neighbours pass and an empty vector passes; a NaN or infinite value fails.
template <class T> bool Ascending(const std::vector<T>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]))
            return false;
        if (i > 0 && values[i] < values[i - 1])
            return false;
    }
    return true;
}

bool DescriptorsAscending(const std::vector<shot_point_struct>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!std::isfinite(table[i].x))
            return false;
        if (i > 0 && table[i].x < table[i - 1].x)
            return false;
    }
    return true;
}

} // namespace

bool ValidateChartRecord(const multiplot_parms_struct& r, std::string* reason) {
    const std::string head = "Chart \"" + r.caption + "\" cannot be shown: ";
    if (r.num_plots < 1)
        return Fail(reason, head + "it has no plots.");
    if (r.num_plots > kMaxChartPlots)
        return Fail(reason, head + "it has " + std::to_string(r.num_plots) +
                                " plots; a chart holds at most " + std::to_string(kMaxChartPlots) +
                                ".");
    if (r.num_series < 1 || r.num_series > kMaxChartSeries)
        return Fail(reason, head + "it has " + std::to_string(r.num_series) +
                                " series; a chart holds 1 to " + std::to_string(kMaxChartSeries) +
                                ".");
    // Both counts were checked to be at least 1 above, so these casts are never of a negative
    // value.
    const auto plots = static_cast<std::size_t>(r.num_plots);
    const auto series = static_cast<std::size_t>(r.num_series);
    const std::string sizes = head + "its data do not agree with its counts (";
    if (r.num_points.size() != plots)
        return Fail(reason, sizes + "points per plot).");
    // A negative count is refused here because it is cast to size_t below, where it would become a
    // huge size.
    for (int32_t n : r.num_points)
        if (n < 0)
            return Fail(reason, sizes + "points per plot).");
    if (r.plot_names.size() != plots)
        return Fail(reason, sizes + "plot names).");
    if (r.series_names.size() != series)
        return Fail(reason, sizes + "series names).");
    if (r.y_values.size() != plots)
        return Fail(reason, sizes + "Y values).");
    // Optional arrays: empty is accepted, otherwise they must hold exactly one entry per plot.
    if (!r.x_values.empty() && r.x_values.size() != plots)
        return Fail(reason, sizes + "X values).");
    if (!r.point_status.empty() && r.point_status.size() != plots)
        return Fail(reason, sizes + "point statuses).");
    for (std::size_t p = 0; p < plots; ++p) {
        const auto n = static_cast<std::size_t>(r.num_points[p]);
        if (r.y_values[p].size() != series)
            return Fail(reason, sizes + "Y values).");
        for (const auto& values : r.y_values[p])
            if (values.size() != n)
                return Fail(reason, sizes + "Y values).");
        if (!r.x_values.empty() && r.x_values[p].size() != n)
            return Fail(reason, sizes + "X values).");
        if (!r.point_status.empty() && r.point_status[p].size() != n)
            return Fail(reason, sizes + "point statuses).");
    }
    // Runs after the size checks, so plot_names[p] exists for every p named in the message.
    if (!r.x_values.empty()) {
        for (std::size_t p = 0; p < plots; ++p)
            if (!Ascending(r.x_values[p]))
                return Fail(reason, head + "the X values of plot \"" + r.plot_names[p] +
                                        "\" are not ascending.");
    }
    if (!r.nominal.empty() && r.nominal.size() != plots)
        return Fail(reason, sizes + "nominal values).");
    if (!r.rejected_counts.empty() && r.rejected_counts.size() != plots)
        return Fail(reason, sizes + "rejected counts).");
    // Tables used: the first alone when shared, else one per plot.
    const std::size_t tables = r.shared_x_axis ? 1 : plots;
    if (!r.first_x.empty() && r.first_x.size() < tables)
        return Fail(reason, sizes + "first X values).");
    if (!r.descriptors.empty()) {
        if (r.descriptors.size() < tables || r.num_descriptors.size() < tables)
            return Fail(reason, sizes + "point descriptors).");
        for (std::size_t t = 0; t < tables; ++t) {
            // Each table's stated count must be non-negative and match its entries exactly.
            if (r.num_descriptors[t] < 0 ||
                static_cast<std::size_t>(r.num_descriptors[t]) != r.descriptors[t].size())
                return Fail(reason, sizes + "point descriptors).");
            if (!DescriptorsAscending(r.descriptors[t]))
                return Fail(reason, head + "its point descriptors are not ascending.");
        }
    }
    // Only a value that is not finite is refused; 0 passes and PrepareChartRecord replaces it.
    if (!std::isfinite(r.x_max))
        return Fail(reason, head + "its X maximum is not a number.");
    return true;
}

bool PrepareChartRecord(multiplot_parms_struct& r) {
    std::string reason;
    if (!ValidateChartRecord(r, &reason)) {
        ErrorBox(reason);
        return false;
    }
    for (auto& name : r.plot_names)
        name = Trim(name);
    const auto plots = static_cast<std::size_t>(r.num_plots);
    // Without descriptors a shared table of num_points[0] entries is built, shot point i + 1 at X
    // = i: three points give (1, 0), (2, 1), (3, 2); shared_x_axis is set whatever the caller
    // gave.
    if (r.descriptors.empty()) {
        // One shared table numbering the points of plot 0 from 1.
        r.shared_x_axis = true;
        std::vector<shot_point_struct> table(static_cast<std::size_t>(r.num_points[0]));
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i].shot_point = static_cast<int32_t>(i + 1);
            table[i].x = static_cast<float>(i);
        }
        r.descriptors.assign(1, std::move(table));
        r.num_descriptors.assign(1, r.num_points[0]);
    }
    if (r.x_values.empty()) {
        r.x_values.resize(plots);
        for (std::size_t p = 0; p < plots; ++p) {
            r.x_values[p].resize(static_cast<std::size_t>(r.num_points[p]));
            for (std::size_t j = 0; j < r.x_values[p].size(); ++j)
                r.x_values[p][j] = static_cast<float>(j);
        }
    }
    if (r.first_x.empty()) {
        r.first_x.resize(plots);
        for (std::size_t p = 0; p < plots; ++p)
            r.first_x[p] = r.x_values[p].empty() ? 0.0f : r.x_values[p][0];
    }
    if (r.x_max == 0.0f)
        r.x_max = static_cast<float>(r.num_points[0]);
    if (r.point_status.empty()) {
        r.point_status.resize(plots);
        for (std::size_t p = 0; p < plots; ++p)
            r.point_status[p].assign(static_cast<std::size_t>(r.num_points[p]), kGoodStatus);
    }
    if (r.x_extent < 1)
        r.x_extent = 1;
    if (r.print_title.size() > 255)
        r.print_title.resize(255);
    return true;
}

// Stored 4 with 2 plots gives 2; stored 0 gives 1; stored 20 with 100 plots gives 10.
int32_t ChartRowsOnScreen(int32_t stored, int32_t numPlots) {
    int32_t rows = std::min(stored, numPlots);
    rows = std::min(rows, kMaxPlotsPerScreen);
    return std::max(rows, 1);
}

int32_t ChartRowHeight(int32_t plotAreaHeight, int32_t rows, bool zoomed) {
    // Example: height 404 with 4 rows gives 100 pixels a row, zoomed (404 - 20) / 4 = 96; no rows
    // or no usable height gives 0.
    const int32_t usable = plotAreaHeight - (zoomed ? 20 : 4);
    if (rows < 1 || usable <= 0)
        return 0;
    return usable / rows;
}

ChartModel MakeChartModel(multiplot_parms_struct record, int32_t plotAreaWidth,
                          int32_t plotAreaHeight) {
    ChartModel chart;
    chart.parms = std::move(record);
    const auto plots = static_cast<std::size_t>(chart.parms.num_plots);
    chart.plot_parms.resize(plots);
    chart.overlay_lists.assign(plots, {});
    chart.comparison_partner.assign(plots, -1);
    chart.colours = DefaultChartColours(chart.parms.num_series);
    for (int32_t p = 0; p < chart.parms.num_plots; ++p)
        ResetPlotAttributes(chart, p);
    chart.work_poly_order = kDefaultPolyOrder;
    // Computed in 64 bits because 5 times a large x_extent overflows int32_t; x_extent 1000 gives
    // 5000, 10000 is capped at 32767, and an x_extent below 1 counts as 1.
    const int64_t maxWidth = 5 * static_cast<int64_t>(std::max(chart.parms.x_extent, 1));
    chart.max_width = static_cast<int32_t>(std::min<int64_t>(maxWidth, 32767));
    // A plot area narrower than 5 pixels gives width 0, never a negative width.
    chart.unzoomed_width = std::max(plotAreaWidth - 5, 0);
    chart.row_width = chart.unzoomed_width;
    // The model keeps the clamped row count; parms.plots_per_screen keeps the stored one.
    chart.plots_per_screen = ChartRowsOnScreen(chart.parms.plots_per_screen, chart.parms.num_plots);
    chart.row_height = ChartRowHeight(plotAreaHeight, chart.plots_per_screen, false);
    return chart;
}

std::vector<std::string> ColourMenuItems(const multiplot_parms_struct& r) {
    std::vector<std::string> items(r.series_names.begin(), r.series_names.end());
    // The fixed items follow the series names, so item n is "Background" for n series.
    items.insert(items.end(), {"Background", "Grid", "Cursor"});
    if (r.processed_mode)
        items.insert(items.end(), {"Nominal", "Interpolation", "Edit"});
    return items;
}

std::vector<std::string> ScaleByItems(const multiplot_parms_struct& r) {
    // 8-bit texts: "\xB1" is the plus-minus sign in Latin-1.
    std::vector<std::string> items(r.series_names.begin(), r.series_names.end());
    items.insert(items.end(), {"Fit", "Min/max value", "Mean \xB1 value"});
    // The last item matches ScaleModeNominal (series count + 3), so that mode is offered only when
    // nominal values exist.
    if (!r.nominal.empty())
        items.emplace_back("Nominal \xB1 value");
    return items;
}
