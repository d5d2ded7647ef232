// The main window's responsiveness during a run: 2,000 transponders (about
// 300 picks each, one line, shots on a shared grid) computed by the worker
// with the offscreen main window as its observer, the Qt bridge marshalling
// every synchronised call onto the main thread. A 5 ms timer on the main
// thread records how late each of its ticks comes; the figures are the 50th
// and 99th percentile of that event latency in milliseconds (target: p99
// under 50 ms) and the run's transponders per second.
#include "app/Fbmaincore.h"
#include "app/ui/Fbmain.h"
#include "common/ui/Qtbridge.h"
#include "engine/Computeparms.h"
#include "engine/Computethread.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthsurvey.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace {

constexpr double kVelocity = 1.5; // m/ms
constexpr double kSourceDepth = 6;
constexpr double kGrid = 50;     // shot spacing, m
constexpr double kSpacing = 500; // transponder spacing, m

// Transponders on one line, shots on a shared grid, each transponder hearing
// the shots within a radius that gives about `picks` picks.
void BuildSurvey(TFBMainCore& core, int transponders, int picks) {
    synth::Rng rng(7);
    SourceVector& sources = core.Sources();
    ReceiverVector& rx = core.Transponders();
    ObservationVector& obs = core.Observations();
    const double radius = std::sqrt(picks * kGrid * kGrid / std::numbers::pi);
    const int rows = static_cast<int>(std::ceil(radius / kGrid)) * 2 + 1;
    const int cols = static_cast<int>(std::ceil((kSpacing * transponders + 2 * radius) / kGrid));
    const double x0 = -radius, y0 = -(rows / 2) * kGrid;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            source_struct s;
            s.easting = x0 + c * kGrid;
            s.northing = y0 + r * kGrid;
            s.working_depth = kSourceDepth;
            s.matched = true;
            sources.push_back(s);
        }
    for (int t = 0; t < transponders; ++t) {
        const double te = kSpacing * t, depth = rng.Uniform(60, 120);
        receiver_struct r;
        r.line = 1000;
        r.number = t + 1;
        r.index = 1;
        r.preplot_easting = te + rng.Uniform(-20, 20);
        r.preplot_northing = rng.Uniform(-20, 20);
        r.preplot_depth = depth;
        r.selected = true;
        rx.push_back(r);
        const double delay = rng.Uniform(2, 8);
        const int c0 = std::max(0, static_cast<int>(std::floor((te - radius - x0) / kGrid)));
        const int c1 = std::min(cols - 1, static_cast<int>(std::ceil((te + radius - x0) / kGrid)));
        for (int c = c0; c <= c1; ++c)
            for (int row = 0; row < rows; ++row) {
                const int32_t si = c * rows + row;
                const source_struct& s = sources[static_cast<std::size_t>(si)];
                const double h = std::hypot(s.easting - te, s.northing);
                if (h > radius || h < 150)
                    continue;
                FB_struct o;
                o.transponder_index = t;
                o.source_index = si;
                o.type = kObsPick;
                o.raw = std::hypot(h, depth - kSourceDepth) / kVelocity + delay + rng.Normal();
                obs.push_back(o);
            }
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
    return v[k];
}

void BM_RunEventLatency(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const std::string folder =
        (std::filesystem::temp_directory_path() / "lodrex_mainwindow_run_bench").string();
    std::filesystem::create_directories(folder);
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    for (auto _ : state) {
        state.PauseTiming();
        TFBMain window(folder);
        window.resize(1280, 900);
        window.show();
        TFBMainCore& core = window.Core();
        ProjectManager().SetDefaults(core.Parms(), ScreenGeometry{1280, 900, 0, 0});
        core.Parms().Suppress_Error_Messages = true;
        core.Parms().Rx_Int = 1000;
        core.RegisterParameterSet();
        BuildSurvey(core, transponders, 300);
        window.RefreshTransponderList();
        state.ResumeTiming();

        std::vector<double> late;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            late.push_back(std::max<double>(0, static_cast<double>(now - last) - 5.0));
            last = now;
        });
        QEventLoop loop;
        bool ended = false;
        TCompute worker(&window, core.Sources(), core.Transponders(), core.Observations(),
                        core.CurrentTransponderIndex());
        tick.start();
        worker.Start(core.MakeComputeRunSettings(false, nullptr), [&] {
            ended = true;
            loop.quit();
        });
        if (!ended)
            loop.exec();
        tick.stop();
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        state.counters["p50_ms"] = Percentile(late, 0.50);
        state.counters["p99_ms"] = Percentile(late, 0.99);
        state.counters["transponders_per_s"] = transponders / std::max(seconds, 1e-9);
    }
}
BENCHMARK(BM_RunEventLatency)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
