// A run in the main window, as a user waits for it: the large survey (2,000
// transponders on 20 lines, shots every 50 m on lines 100 m apart, each
// transponder hearing the shots within 2 km: about five million picks)
// computed by the worker with the offscreen main window as its observer and
// the network and pick plots open as Start opens them, the Qt bridge
// marshalling every synchronised call onto the main thread.
//
// Each iteration builds the survey afresh and times, on the same threads:
// the first run in the window, a second run (every pick flagged for the pick
// plot by then) and the engine alone (no observer, no plots). A 5 ms timer on
// the main thread records how late each of its ticks comes during the window
// runs. Printed: the seconds of each run, the window runs against the target
// (2 x the engine alone + 1 s), and the 50th and 99th percentile of the event
// latency in milliseconds (target: p99 at most 50 ms). Google Benchmark adds
// the median of the iterations with --benchmark_repetitions.
#include "Benchfigures.h"
#include "app/Fbmaincore.h"
#include "app/ui/Fbmain.h"
#include "common/ui/Qtbridge.h"
#include "engine/Computeparms.h"
#include "engine/Computethread.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthsurvey.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr double kVelocity = 1.5; // m/ms
constexpr double kSourceDepth = 6;
constexpr double kShotSpacing = 50;      // m, along a shot line
constexpr double kShotLineSpacing = 100; // m
constexpr double kStationSpacing = 100;  // m, transponders along a line
constexpr double kLineSpacing = 500;     // m, between transponder lines
constexpr double kHearingRange = 2000;   // m
constexpr int kLines = 20;

// `transponders` on kLines lines (or one line when fewer than kLines), the
// shots on a grid over them and kHearingRange around.
void BuildSurvey(TFBMainCore& core, int transponders) {
    synth::Rng rng(7);
    SourceVector& sources = core.Sources();
    ReceiverVector& rx = core.Transponders();
    ObservationVector& obs = core.Observations();
    const int lines = std::max(1, std::min(kLines, transponders / 10));
    const int perLine = (transponders + lines - 1) / lines;
    const double alongSpan = (perLine - 1) * kStationSpacing;
    const double acrossSpan = (lines - 1) * kLineSpacing;
    const double x0 = -kHearingRange, y0 = -kHearingRange;
    const int cols = static_cast<int>(std::ceil((alongSpan + 2 * kHearingRange) / kShotSpacing));
    const int rows =
        static_cast<int>(std::ceil((acrossSpan + 2 * kHearingRange) / kShotLineSpacing));
    sources.reserve(static_cast<std::size_t>(cols) * rows);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            source_struct s;
            s.easting = x0 + c * kShotSpacing;
            s.northing = y0 + r * kShotLineSpacing;
            s.working_depth = kSourceDepth;
            s.matched = true;
            sources.push_back(s);
        }
    const double perPick = kShotSpacing * kShotLineSpacing;
    obs.reserve(
        static_cast<std::size_t>(transponders * 3.15 * kHearingRange * kHearingRange / perPick));
    for (int t = 0; t < transponders; ++t) {
        const double te = kStationSpacing * (t % perLine), tn = kLineSpacing * (t / perLine);
        const double depth = rng.Uniform(60, 120);
        receiver_struct r;
        r.line = 1000 + t / perLine;
        r.number = t % perLine + 1;
        r.index = 1;
        r.preplot_easting = te + rng.Uniform(-20, 20);
        r.preplot_northing = tn + rng.Uniform(-20, 20);
        r.preplot_depth = depth;
        r.selected = true;
        rx.push_back(r);
        const double delay = rng.Uniform(2, 8);
        const int c0 =
            std::max(0, static_cast<int>(std::floor((te - kHearingRange - x0) / kShotSpacing)));
        const int c1 = std::min(
            cols - 1, static_cast<int>(std::ceil((te + kHearingRange - x0) / kShotSpacing)));
        const int r0 =
            std::max(0, static_cast<int>(std::floor((tn - kHearingRange - y0) / kShotLineSpacing)));
        const int r1 = std::min(
            rows - 1, static_cast<int>(std::ceil((tn + kHearingRange - y0) / kShotLineSpacing)));
        for (int c = c0; c <= c1; ++c)
            for (int row = r0; row <= r1; ++row) {
                const int32_t si = c * rows + row;
                const source_struct& s = sources[static_cast<std::size_t>(si)];
                const double h = std::hypot(s.easting - te, s.northing - tn);
                if (h > kHearingRange || h < 150)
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

void SelectAll(TFBMainCore& core) {
    for (receiver_struct& r : core.Transponders())
        r.selected = true;
}

struct RunFigures {
    double seconds = 0;
    std::vector<double> late; // ms each 5 ms tick came late
};

// One run of the worker; observer and plots null for the engine alone.
RunFigures TimeRun(TFBMainCore& core, TFBMain* observer, LivePlotRedraw* plots) {
    RunFigures f;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        f.late.push_back(std::max<double>(0, static_cast<double>(now - last) - 5.0));
        last = now;
    });
    QEventLoop loop;
    bool ended = false;
    core.CurrentTransponderIndex().store(0);
    TCompute worker(observer, core.Sources(), core.Transponders(), core.Observations(),
                    core.CurrentTransponderIndex());
    tick.start();
    core.ComputeStarted();
    worker.Start(core.MakeComputeRunSettings(false, plots), [&] {
        // As the core tells the window at the end of its runs.
        if (observer)
            observer->RunStateChanged();
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    // The run's whole picture is part of the run.
    if (auto* plots = observer ? dynamic_cast<TPlotWindows*>(&observer->Plots()) : nullptr)
        while (plots->PickPlot() && plots->PickPlot()->Settling())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    core.ComputeTerminated();
    f.seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    return f;
}

void BM_WindowRun(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const std::string folder =
        (std::filesystem::temp_directory_path() / "lodrex_mainwindow_run_bench").string();
    std::filesystem::create_directories(folder);
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TFBMain>(folder);
        window->resize(1280, 900);
        window->show();
        TFBMainCore& core = window->Core();
        window->SetPlots(std::make_unique<TPlotWindows>(window.get(), core, window.get()));
        ProjectManager().SetDefaults(core.Parms(), ScreenGeometry{1280, 900, 0, 0});
        core.Parms().Suppress_Error_Messages = true;
        core.Parms().Rx_Int = 1000;
        core.RegisterParameterSet();
        BuildSurvey(core, transponders);
        window->RefreshTransponderList();
        // The plots as Start opens them.
        window->Plots().ShowNetworkPlot(true);
        window->Plots().ShowPickPlot();
        QApplication::processEvents();
        // Offscreen the plots are laid out after they are first drawn; under
        // a window manager their first resize draws them at their size.
        if (auto* plots = dynamic_cast<TPlotWindows*>(&window->Plots())) {
            plots->NetworkPlot()->DrawPlot(true);
            TPickPlot* pick = plots->PickPlot();
            pick->resize(std::max(pick->width(), 640), std::max(pick->height(), 480));
            QApplication::processEvents();
            pick->DrawPlot(true);
        }
        state.ResumeTiming();

        const RunFigures first = TimeRun(core, window.get(), window->Plots().LiveRedraw());
        SelectAll(core);
        const RunFigures second = TimeRun(core, window.get(), window->Plots().LiveRedraw());
        SelectAll(core);
        const RunFigures engine = TimeRun(core, nullptr, nullptr);

        state.PauseTiming();
        std::vector<double> late = first.late;
        late.insert(late.end(), second.late.begin(), second.late.end());
        const double target = 2 * engine.seconds + 1;
        state.counters["observations"] = static_cast<double>(core.Observations().size());
        state.counters["engine_s"] = engine.seconds;
        state.counters["run1_s"] = first.seconds;
        state.counters["run2_s"] = second.seconds;
        state.counters["target_s"] = target;
        state.counters["run1/target"] = first.seconds / target;
        state.counters["run2/target"] = second.seconds / target;
        state.counters["p50_ms"] = Percentile(late, 0.50);
        state.counters["p99_ms"] = Percentile(late, 0.99);
        state.counters["run1_p99_ms"] = Percentile(first.late, 0.99);
        state.counters["run2_p99_ms"] = Percentile(second.late, 0.99);
        state.counters["engine_p99_ms"] = Percentile(engine.late, 0.99);
        std::fprintf(stderr,
                     "window run: %zu picks, engine %.2f s, run 1 %.2f s, run 2 %.2f s "
                     "(target %.2f s), latency p50 %.1f ms p99 %.1f ms (run 1 %.1f, run 2 %.1f, "
                     "engine alone %.1f)\n",
                     core.Observations().size(), engine.seconds, first.seconds, second.seconds,
                     target, Percentile(late, 0.50), Percentile(late, 0.99),
                     Percentile(first.late, 0.99), Percentile(second.late, 0.99),
                     Percentile(engine.late, 0.99));
        if (std::getenv("LODREX_BENCH_LATE"))
            for (const RunFigures* f : {&first, &second, &engine}) {
                std::fprintf(stderr, "late ticks over 20 ms:");
                for (std::size_t k = 0; k < f->late.size(); ++k)
                    if (f->late[k] > 20)
                        std::fprintf(stderr, " #%zu:%.0f", k, f->late[k]);
                std::fprintf(stderr, " of %zu\n", f->late.size());
            }
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowRun)->Arg(200)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
