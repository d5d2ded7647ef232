// The chart's per-plot computations over long series: the derived modes
// (ROC, Acc, Delta, PolyD of orders 5 and 25), the comparison A minus B, the
// statistics and ranges, and the decimation of a series to 1,000 pixel
// columns. Each runs at 100,000 and 1,000,000 points and reports points per
// second; PolyD5General and PolyD25General do the same fits through the
// general least-squares routine, the reference for PolyD; the *_Scaling runs time both sizes and
// report their ratio, about 10 when the work grows linearly. A redraw has about 100 ms, so
// decimating a series of 1,000,000 points should take a small part of that.
#include "common/Mathutils.h"
#include "plots/Derivedseries.h"
#include "plots/Singleplotmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Series {
    std::vector<float> x;
    std::vector<double> y;
    std::vector<int32_t> status;
};

// A wandering value with noise; about 2 % of the points rejected, some in
// runs, and a few counted but not drawn (status 4).
const Series& Data(int64_t n) {
    static std::map<int64_t, Series> cache;
    auto [it, fresh] = cache.try_emplace(n);
    if (fresh) {
        Series& s = it->second;
        std::mt19937 rng(static_cast<unsigned>(n));
        std::normal_distribution<double> noise(0.0, 0.05);
        s.x.resize(static_cast<std::size_t>(n));
        s.y.resize(static_cast<std::size_t>(n));
        s.status.resize(static_cast<std::size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            s.x[k] = static_cast<float>(i) * 0.5f;
            s.y[k] = 20.0 * std::sin(static_cast<double>(i) * 1e-4) + noise(rng);
            s.status[k] = (i % 61 == 0 || i % 5000 < 40) ? 2 : (i % 997 == 0 ? 4 : 3);
        }
    }
    return it->second;
}

using Op = std::function<void(const Series&, std::vector<double>&, std::vector<int32_t>&)>;

void Roc(const Series& s, std::vector<double>& out, std::vector<int32_t>& st) {
    RateOfChangeSeries(s.x, s.y, s.status, out, st);
}
void Acc(const Series& s, std::vector<double>& out, std::vector<int32_t>& st) {
    AccelerationSeries(s.x, s.y, s.status, out, st);
}
void Delta(const Series& s, std::vector<double>& out, std::vector<int32_t>& st) {
    DeltaSeries(s.y, s.status, out, st);
}
void PolyD5(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    PolyDeltaSeries(s.x, s.x, s.y, s.status, 5, out);
}
void PolyD25(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    PolyDeltaSeries(s.x, s.x, s.y, s.status, 25, out);
}
// The residuals through the general weighted fit and EvalPoly, as the
// chart computed them before its own polynomial fit.
void PolyDGeneral(const Series& s, std::vector<double>& out, int32_t m) {
    const std::size_t n = s.y.size();
    std::vector<double> fitY(n), sig(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool finite = std::isfinite(s.y[i]);
        fitY[i] = finite ? s.y[i] : 0.0;
        sig[i] = (finite && s.status[i] > 2) ? 1.0 : 99999.9;
    }
    const auto mm = static_cast<std::size_t>(m);
    std::vector<double> c(mm, 0.0), covar(mm * mm, 0.0);
    const std::vector<int32_t> fitted(mm, 1);
    LinearLeastSquaresFitFloat(s.x.data(), fitY.data(), sig.data(), static_cast<int32_t>(n),
                               c.data(), fitted.data(), m, covar.data(), PolyBasis, true);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = s.y[i] - EvalPoly(s.x[i], c.data(), m);
}
void PolyD5General(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    PolyDGeneral(s, out, 5);
}
void PolyD25General(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    PolyDGeneral(s, out, 25);
}
void Compare(const Series& s, std::vector<double>& out, std::vector<int32_t>& st) {
    // B: the same series, its X shifted by a quarter step.
    static std::map<std::size_t, std::vector<float>> shifted;
    std::vector<float>& xb = shifted[s.x.size()];
    if (xb.empty())
        for (float v : s.x)
            xb.push_back(v + 0.125f);
    ComparisonSeries(s.x, s.y, s.status, xb, s.y, s.status, out, st);
}
void Statistics(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    const auto last = static_cast<int32_t>(s.y.size()) - 1;
    const SeriesStatistics st = ComputeStatistics(s.y, s.status, 0, last, false);
    const SeriesRange r = ComputeRange(s.y, s.status, 0, last, false);
    out[0] = st.mean + st.sd + r.max + r.min;
}

// A one-plot chart over the data, and its row model 1,000 columns wide.
struct Row {
    ChartModel chart;
    SinglePlotModel plot;
};
Row& RowOf(int64_t n) {
    static std::map<int64_t, std::unique_ptr<Row>> rows;
    std::unique_ptr<Row>& row = rows[n];
    if (!row) {
        const Series& s = Data(n);
        multiplot_parms_struct r;
        r.num_plots = 1;
        r.num_series = 1;
        r.num_points = {static_cast<int32_t>(n)};
        r.x_extent = static_cast<int32_t>(n);
        r.plot_names = {"Line 1 Bench"};
        r.series_names = {"Data"};
        r.x_values = {s.x};
        r.y_values = {{s.y}};
        r.point_status = {s.status};
        PrepareChartRecord(r);
        row = std::make_unique<Row>();
        row->chart = MakeChartModel(std::move(r), 1040, 300);
        row->plot.SetUp(row->chart, 0, false, false, DerivedMode::kNone);
        row->plot.SetPictureSize(1035, 200); // 1,000 columns of plot area
        row->plot.ComputeAxes();
    }
    return *row;
}
void Decimate(const Series& s, std::vector<double>& out, std::vector<int32_t>&) {
    const SeriesPath path = RowOf(static_cast<int64_t>(s.y.size())).plot.DecimateSeries(0);
    out[0] = static_cast<double>(path.vertices.size());
}

const std::map<std::string, Op>& Ops() {
    static const std::map<std::string, Op> ops = {
        {"ROC", Roc},
        {"Acc", Acc},
        {"Delta", Delta},
        {"PolyD5", PolyD5},
        {"PolyD25", PolyD25},
        {"PolyD5General", PolyD5General},
        {"PolyD25General", PolyD25General},
        {"Comparison", Compare},
        {"Statistics", Statistics},
        {"Decimate1000", Decimate},
    };
    return ops;
}

void Run(benchmark::State& state, const std::string& name) {
    const Series& s = Data(state.range(0));
    const Op& op = Ops().at(name);
    std::vector<double> out(s.y.size());
    std::vector<int32_t> st(s.y.size());
    if (name == "Decimate1000")
        RowOf(state.range(0));
    for (auto _ : state) {
        op(s, out, st);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Best of five runs at each size; the counter is the time at 1,000,000
// points over the time at 100,000.
void Scaling(benchmark::State& state, const std::string& name) {
    const Op& op = Ops().at(name);
    auto best = [&](int64_t n) {
        const Series& s = Data(n);
        if (name == "Decimate1000")
            RowOf(n);
        std::vector<double> out(s.y.size());
        std::vector<int32_t> st(s.y.size());
        double fastest = 1e300;
        for (int k = 0; k < 5; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            op(s, out, st);
            benchmark::DoNotOptimize(out.data());
            const std::chrono::duration<double, std::milli> t =
                std::chrono::steady_clock::now() - t0;
            fastest = std::min(fastest, t.count());
        }
        return fastest;
    };
    double small = 0.0;
    double large = 0.0;
    for (auto _ : state) {
        small = best(100000);
        large = best(1000000);
    }
    state.counters["ms_100k"] = small;
    state.counters["ms_1M"] = large;
    state.counters["ratio"] = large / small;
}

// PolyD as the chart's mode button sets it up on a plot row of 1,000,000
// points: the derived arrays made anew, the fit and the residuals.
void PolyDSetUp(benchmark::State& state) {
    SinglePlotModel& plot = RowOf(1000000).plot;
    const auto order = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        plot.ComputePolyDelta(order);
        benchmark::DoNotOptimize(plot.y_derived.data());
    }
    plot.RestoreRawData();
}
BENCHMARK(PolyDSetUp)
    ->Name("BM_PolyDSetUp1M")
    ->Arg(5)
    ->Arg(25)
    ->Repetitions(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
    for (const auto& [name, op] : Ops()) {
        benchmark::RegisterBenchmark(("BM_" + name).c_str(), Run, name)
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_" + name + "_Scaling").c_str(), Scaling, name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
