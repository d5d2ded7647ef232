#pragma once
// Small chart records for the chart model tests.
#include "plots/Multiplotparms.h"

#include <string>
#include <vector>

namespace charttest {

// `plots` plots of `series` series with `points` points each; Y of plot p,
// series s, point i is 100 p + 10 s + i; names "Line 1 Plot<p>", "S<s>".
// No optional arrays.
inline multiplot_parms_struct MakeRecord(int32_t plots, int32_t series, int32_t points) {
    multiplot_parms_struct r;
    r.caption = "Test chart";
    r.num_plots = plots;
    r.num_series = series;
    r.num_points.assign(static_cast<std::size_t>(plots), points);
    r.x_extent = points;
    for (int32_t p = 0; p < plots; ++p) {
        r.plot_names.push_back("Line 1 Plot" + std::to_string(p));
        std::vector<std::vector<double>> ys;
        for (int32_t s = 0; s < series; ++s) {
            std::vector<double> y;
            for (int32_t i = 0; i < points; ++i)
                y.push_back(100.0 * p + 10.0 * s + i);
            ys.push_back(y);
        }
        r.y_values.push_back(ys);
    }
    // Appended: GCC 12 warns falsely (-Wrestrict) at -O2 on "literal" + string.
    for (int32_t s = 0; s < series; ++s)
        r.series_names.push_back(std::string("S").append(std::to_string(s)));
    r.num_descriptors.assign(static_cast<std::size_t>(plots), points);
    return r;
}

// One plot, one series, with the given X, Y and statuses.
inline multiplot_parms_struct OnePlot(std::vector<float> x, std::vector<double> y,
                                      std::vector<int32_t> status = {}) {
    multiplot_parms_struct r = MakeRecord(1, 1, static_cast<int32_t>(y.size()));
    r.y_values[0][0] = std::move(y);
    r.x_values = {std::move(x)};
    if (status.empty())
        status.assign(r.y_values[0][0].size(), 3);
    r.point_status = {std::move(status)};
    return r;
}

} // namespace charttest
