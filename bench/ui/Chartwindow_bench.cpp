// The chart window's drawing: one row redrawn with 1,000,000 points per series (1 and 8
// series, and with 3 overlays), with its ratio to a row of 1,000 points, and paging through
// 50,000 plots, whose memory must stay flat (only the rows on screen exist).
#include "plots/ui/Chartform.h"
#include "plots/ui/Singleplot.h"

#include <QApplication>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Builds a record of plots rows, each with series curves of points values, sin(i*0.001 + s +
// p)*100 + i%13, so every series and plot differs by phase. Status is 3 everywhere except every
// 97th point from index 7, set to 2. With 1,000 points that marks 7, 104, ..., 977: 11 points.
// Opening an ofstream on settings_path and closing it leaves an empty file there.
multiplot_parms_struct Record(int plots, int series, int points) {
    multiplot_parms_struct r;
    r.caption = "Bench";
    r.num_plots = plots;
    r.num_series = series;
    r.num_points.assign(plots, points);
    r.x_extent = points;
    r.num_descriptors = {points};
    std::vector<int32_t> status(static_cast<std::size_t>(points), 3);
    for (int i = 7; i < points; i += 97)
        status[static_cast<std::size_t>(i)] = 2; // a few breaks
    for (int p = 0; p < plots; ++p) {
        std::string name = "Plot ";
        name += std::to_string(p);
        r.plot_names.push_back(name);
        std::vector<std::vector<double>> ys(static_cast<std::size_t>(series));
        for (int s = 0; s < series; ++s) {
            ys[static_cast<std::size_t>(s)].resize(static_cast<std::size_t>(points));
            for (int i = 0; i < points; ++i)
                ys[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
                    std::sin(i * 0.001 + s + p) * 100 + (i % 13);
        }
        r.y_values.push_back(std::move(ys));
        r.point_status.push_back(status);
    }
    for (int s = 0; s < series; ++s) {
        std::string name = "S";
        name += std::to_string(s);
        r.series_names.push_back(name);
    }
    r.print_title = "Bench";
    r.settings_path = "/tmp/lodrex_bench_multiplt.prm";
    std::ofstream(r.settings_path).close();
    return r;
}

// The chart is sized, shown and given its events before the model is changed. Row 0 then gets
// series 1 to series-1 added as visible and plots 1 to overlays as overlays, which is why callers
// ask for 1 + overlays plots. One RedrawPlots ends the setup.
std::unique_ptr<TChart> OpenChart(int plots, int series, int points, int overlays) {
    auto chart = std::make_unique<TChart>(nullptr);
    chart->InitialiseChart(Record(plots, series, points));
    chart->resize(1400, 700);
    chart->show();
    QApplication::processEvents();
    for (int s = 1; s < series; ++s)
        chart->Model().plot_parms[0].visible_series.push_back(s);
    for (int k = 1; k <= overlays; ++k)
        chart->Model().overlay_lists[0].push_back(k);
    chart->RedrawPlots();
    return chart;
}

// Mean wall time of one DrawPlot(0), over repeats calls timed as one span.
double SecondsPerDraw(TChart& chart, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        chart.DrawPlot(0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           repeats;
}

// The 1,000-point baseline is timed first and freed before the 1,000,000-point chart is built.
// Redraws are timed by hand around DrawPlot so both counters come from the same figures. For
// example, 40 ms a redraw against 0.5 ms gives a ratio of 80.
void BM_RedrawRow(benchmark::State& state) {
    const int series = static_cast<int>(state.range(0));
    const int overlays = static_cast<int>(state.range(1));
    const int points = 1'000'000;
    std::unique_ptr<TChart> small = OpenChart(1 + overlays, series, 1000, overlays);
    const double smallSeconds = SecondsPerDraw(*small, 50);
    small.reset();
    std::unique_ptr<TChart> chart = OpenChart(1 + overlays, series, points, overlays);
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        chart->DrawPlot(0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++count;
    }
    state.counters["ms_per_redraw"] = total / count * 1000.0;
    state.counters["ratio_to_1k_row"] = total / count / smallSeconds;
}
// Each Args pair is {series, overlays}. The iteration count is fixed because every redraw is slow.
BENCHMARK(BM_RedrawRow)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same rows with the view changing on every redraw (two zoomed views in turn, each half
// the points), so nothing kept from the drawing before applies: the cost of a zoom step.
void BM_RedrawChangingView(benchmark::State& state) {
    const int series = static_cast<int>(state.range(0));
    const int overlays = static_cast<int>(state.range(1));
    std::unique_ptr<TChart> chart = OpenChart(1 + overlays, series, 1'000'000, overlays);
    SinglePlotModel& m = chart->Row(0)->model;
    int k = 0;
    for (auto _ : state) {
        m.x_zoomed = true;
        // Alternating the view means consecutive draws never share one: [100,000, 600,000], then
        // [400,000, 900,000].
        m.x_view_min = k % 2 == 0 ? 100'000.0f : 400'000.0f;
        m.x_view_max = m.x_view_min + 500'000.0f;
        ++k;
        chart->DrawPlot(0);
    }
}
BENCHMARK(BM_RedrawChangingView)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The second field of /proc/self/statm is resident pages, and 4 KiB a page gives KiB. If the file
// cannot be read, both fields stay 0.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// 50,000 plots of one 20-point series. GotoPlot(0) restarts each pass, and paging stops when the
// page-down button is disabled on the last page. The pages counter is plots / RowsOnScreen, so 5
// rows give 10,000 pages.
void BM_PageThroughPlots(benchmark::State& state) {
    const int plots = 50'000;
    std::unique_ptr<TChart> chart = OpenChart(plots, 1, 20, 0);
    long growth = 0;
    for (auto _ : state) {
        chart->GotoPlot(0);
        // The first pages warm the caches; memory is measured over the rest.
        for (int i = 0; i < 200; ++i)
            chart->PageDownBtnClick();
        const long before = ResidentKb();
        while (chart->PageDownBtn->isEnabled())
            chart->PageDownBtnClick();
        growth = ResidentKb() - before;
    }
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
    state.counters["pages"] = plots / chart->RowsOnScreen();
}
BENCHMARK(BM_PageThroughPlots)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
