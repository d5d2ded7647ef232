/*
 * Builds the set-up record for a multi-plot time-series chart from the finished transponders on
 * the chosen receiver lines. TimeSeriesPoints selects the transponders, and BuildTimeSeriesRecord
 * gives each one an x position equal to its rank. Each plot, whether a fixed quantity or one per
 * polynomial coefficient, carries a single series over those same points. FixedValue maps a fixed
 * plot number to a receiver field, and TimeSeriesPlotNames lists the names in the same order, so
 * the two must change together.
 */
#include "app/Timeseriesrecord.h"

#include "common/Applicationutils.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t CoefficientPlots(int32_t polyOrder) {
    // The coefficient plot count is the polynomial order capped to 0..kTimeSeriesMaxCoefficients,
    // so a negative order gives no coefficient plots.
    return std::clamp<int32_t>(polyOrder, 0, kTimeSeriesMaxCoefficients);
}

// The value of fixed plot `plot` (0 to 13) for one transponder.
double FixedValue(const receiver_struct& t, int32_t plot) {
    // The case order must match the names in TimeSeriesPlotNames; any plot number above 12 falls
    // through to symmetry N.
    switch (plot) {
    case 0:
        return t.current_easting;
    case 1:
        return t.current_northing;
    case 2:
        return t.current_depth;
    case 3:
        return t.current_easting - t.preplot_easting;
    case 4:
        return t.current_northing - t.preplot_northing;
    case 5:
        return t.unit_variance;
    case 6:
        return t.degrees_of_freedom;
    case 7:
        return t.iterations;
    case 8:
        return t.observation_count;
    case 9:
        // The count is converted to double before subtracting, giving the input observations minus
        // the rejected ones.
        return static_cast<double>(t.observation_count) - t.rejected_count;
    case 10:
        return t.semi_major;
    case 11:
        return t.ext_reliability;
    case 12:
        return t.symmetry_e;
    default:
        return t.symmetry_n;
    }
}

// A point number as the descriptor's whole shot-point number (cut towards zero, kept within
// int32 so a wild number cannot overflow).
int32_t PointNumber(double number) {
    if (!std::isfinite(number))
        return 0;
    // Truncates towards zero and clamps at the int32 limits: -12.7 gives -12, and 3e10 gives
    // 2147483647.
    const double cut = std::trunc(number);
    if (cut >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (cut <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(cut);
}

} // namespace

std::vector<std::string> TimeSeriesPlotNames(int32_t polyOrder) {
    std::vector<std::string> names = {
        "Easting",      "Northing",       "Depth",     "dE",       "dN",  "Unit Variance",
        "Deg. Freedom", "No. Iterations", "Obs Input", "Obs Used", "SMA", "External Reliability",
        "Symmetry E",   "Symmetry N"};
    const int32_t p = CoefficientPlots(polyOrder);
    for (int32_t k = 1; k <= p; ++k)
        names.push_back("Coefficient " + std::to_string(k));
    return names;
}

std::vector<int32_t> TimeSeriesPoints(const ReceiverVector& transponders,
                                      const std::vector<double>& lines) {
    std::vector<int32_t> points;
    for (std::size_t i = 0; i < transponders.size(); ++i) {
        const receiver_struct& t = transponders[i];
        // Only status 3 transponders are charted; points follow the transponder order, not the
        // order of the lines.
        if (t.status != 3)
            continue;
        // A line matches only on exact double equality with one of the chosen lines.
        if (std::find(lines.begin(), lines.end(), t.line) != lines.end())
            points.push_back(static_cast<int32_t>(i));
    }
    return points;
}

multiplot_parms_struct BuildTimeSeriesRecord(const ReceiverVector& transponders,
                                             const std::vector<double>& lines, int32_t polyOrder) {
    const std::vector<int32_t> points = TimeSeriesPoints(transponders, lines);
    const int32_t n = static_cast<int32_t>(points.size());
    const int32_t coefficients = CoefficientPlots(polyOrder);
    // polyOrder 3, for example, adds three coefficient plots after the fixed ones.
    const int32_t plots = kTimeSeriesFixedPlots + coefficients;

    multiplot_parms_struct r;
    r.caption = kTimeSeriesCaption;
    r.reserved = 0;
    r.num_plots = plots;
    r.num_series = 1;
    // Every plot shares the same n points in a single series, matching num_series and the single
    // descriptor table.
    r.num_points.assign(static_cast<std::size_t>(plots), n);
    r.x_extent = n;
    r.num_descriptors = {n};
    r.plot_names = TimeSeriesPlotNames(polyOrder);
    r.series_names = {"Data"};

    // The x positions are ranks 0..n-1, so points are evenly spaced whatever their shot-point
    // numbers, which go into the descriptor table instead.
    std::vector<float> positions(static_cast<std::size_t>(n));
    for (int32_t j = 0; j < n; ++j)
        positions[static_cast<std::size_t>(j)] = static_cast<float>(j);
    r.x_values.assign(static_cast<std::size_t>(plots), positions);
    // Every point starts with status 3 in every plot.
    r.point_status.assign(static_cast<std::size_t>(plots),
                          std::vector<int32_t>(static_cast<std::size_t>(n), 3));

    r.y_values.resize(static_cast<std::size_t>(plots));
    for (int32_t p = 0; p < plots; ++p) {
        std::vector<double> values(static_cast<std::size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            const receiver_struct& t = transponders[static_cast<std::size_t>(points[j])];
            // Coefficient plots read the coefficients in order, so the first plot after the fixed
            // ones shows coefficient 0.
            values[static_cast<std::size_t>(j)] = p < kTimeSeriesFixedPlots
                                                      ? FixedValue(t, p)
                                                      : t.coefficients[p - kTimeSeriesFixedPlots];
        }
        r.y_values[static_cast<std::size_t>(p)] = {std::move(values)};
    }

    std::vector<shot_point_struct> table(static_cast<std::size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        table[static_cast<std::size_t>(j)].shot_point =
            PointNumber(transponders[static_cast<std::size_t>(points[j])].number);
        table[static_cast<std::size_t>(j)].x = static_cast<float>(j);
    }
    r.descriptors = {std::move(table)};
    r.first_x = {0.0f};
    // With no points, x_max is -1.
    r.x_max = static_cast<float>(n - 1);
    r.processed_mode = false;
    r.owns_arrays = true;
    r.shared_x_axis = true;
    r.open_counter = nullptr;
    r.plots_per_screen = 4;
    r.print_title = Format("Tessaline Lodrex %s", ProductVersionText().c_str());
    r.placement = window_placement_struct{};
    r.placement.Visible = true;
    return r;
}
