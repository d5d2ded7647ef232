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
//
// BM_WindowRunDenseSurvey: the whole-job survey with its dense shots (2,000
// transponders, 502,650 shots, about 4.9 million picks; Wholejobsurvey.h)
// opened as a project, both plots with a picture box of 1050 x 700. Each
// iteration opens the project again (not timed), clicks Start in the window
// and times the run until the pick plot shows its final picture: first the
// first Start after the open, then a later one, against the engine alone on
// the same survey. Printed per iteration, min and median of each at the end,
// with the longest gap the window's thread left between repaints (a 5 ms
// timer); targets: each Start within 1.5 x the engine + 0.5 s, no gap over
// 100 ms. LODREX_RUN_BENCH_FOLDER chooses where the survey is made (default:
// the temporary folder); LODREX_BENCH_LATE lists the gaps over 50 ms.
//
// BM_PreviewDenseSurvey: the same survey after a run; Print > Preview of the
// pick plot, then of the network plot showing the whole network, timed from the command until the
// preview shows its page, with the longest gap meanwhile (target: none over
// 100 ms).
#include "Benchfigures.h"
#include "Wholejobsurvey.h"
#include "app/Fbmaincore.h"
#include "app/ui/Fbmain.h"
#include "common/ui/Qtbridge.h"
#include "engine/Computeparms.h"
#include "engine/Computethread.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "plots/ui/Preview.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthsurvey.h"
#include "ui/Latencyprobe.h"
#include "ui/Plotsizes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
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
BENCHMARK(BM_WindowRun)->Arg(200)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(3);

// The dense whole-job survey, made once a process and removed at its end.
struct DenseSurvey {
    std::filesystem::path folder;
    std::string project;
    DenseSurvey() {
        const char* base = std::getenv("LODREX_RUN_BENCH_FOLDER");
        folder =
            (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
            ("lodrex_run_bench_" + std::to_string(static_cast<long>(getpid())));
        project = (folder / "Project" / "survey.fbp").string();
        std::string error;
        benchsurvey::WholeJobSurveyMade made;
        if (!benchsurvey::WriteWholeJobSurvey(folder, project, (folder / "Output").string(), &made,
                                              &error, benchsurvey::DenseShots())) {
            std::fprintf(stderr, "run benchmark: %s\n", error.c_str());
            std::abort();
        }
        std::fprintf(stderr, "dense survey: %zu shots, %zu transponders, %zu picks\n", made.shots,
                     made.transponders, made.picks);
    }
    ~DenseSurvey() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The main window with both plots, shown as a user has it, on the dense
// survey's application folder; error boxes suppressed.
struct DenseWindow {
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    TFBMain window;
    explicit DenseWindow(const DenseSurvey& survey) : window(AppFolder(survey)) {
        window.SetPlots(std::make_unique<TPlotWindows>(&window, window.Core(), &window));
        window.resize(1280, 900);
        window.show();
        window.Core().Parms().Suppress_Error_Messages = true;
    }
    TPlotWindows& Plots() { return static_cast<TPlotWindows&>(window.Plots()); }
    static std::string AppFolder(const DenseSurvey& survey) {
        const std::string folder = (survey.folder / "App").string();
        std::filesystem::create_directories(folder);
        return folder;
    }
};

// Sets the counters name_min<unit> and name_median<unit> from the figures.
void SetMinAndMedian(benchmark::State& state, const std::string& name, const std::string& unit,
                     const std::vector<double>& values) {
    state.counters[name + "_min" + unit] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_median" + unit] = Percentile(values, 0.5);
}

// One Start in the window until the pick plot shows the run's final picture,
// with the longest time the window's thread could not repaint meanwhile.
struct StartFigures {
    double seconds = 0;
    double longest_gap_ms = 0;
};

StartFigures TimeStart(TFBMain& window, TPlotWindows& plots, LatencyProbe& probe) {
    TFBMainCore& core = window.Core();
    probe.Start();
    QElapsedTimer clock;
    clock.start();
    window.StartBtnClick(window.StartBtn);
    const double started = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    double workerEnded = 0, networkDrawn = 0, pickDrawn = 0;
    while (core.Worker() || plots.Drawing() || (plots.PickPlot() && plots.PickPlot()->Settling())) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        if (workerEnded == 0 && !core.Worker())
            workerEnded = now;
        if (workerEnded > 0 && plots.Drawing())
            networkDrawn = 0;
        else if (workerEnded > 0 && networkDrawn == 0)
            networkDrawn = now;
        if (workerEnded > 0 && pickDrawn == 0 && !plots.PickPlot()->Settling())
            pickDrawn = now;
    }
    StartFigures f;
    f.seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    const std::vector<double> late = probe.Stop();
    f.longest_gap_ms = late.empty() ? 0 : *std::max_element(late.begin(), late.end()) + 5;
    std::fprintf(stderr,
                 "  Start returned at %.2f s, the run ended at %.2f s, the network plot "
                 "was drawn at %.2f s, the pick plot at %.2f s, all at %.2f s; longest gap "
                 "%.0f ms\n",
                 started, workerEnded, networkDrawn ? networkDrawn : f.seconds,
                 pickDrawn ? pickDrawn : f.seconds, f.seconds, f.longest_gap_ms);
    if (std::getenv("LODREX_BENCH_LATE")) {
        std::fprintf(stderr, "  gaps over 50 ms:");
        double t = 0;
        for (double x : late) {
            t += 5 + x;
            if (x > 45)
                std::fprintf(stderr, " %.0f ms at %.2f s;", x + 5, t / 1000);
        }
        std::fprintf(stderr, "\n");
    }
    return f;
}

// The dense survey opened in the window, the plots as a user sizes them and
// waited for.
void OpenDenseSurvey(TFBMain& window, TPlotWindows& plots, const std::string& project) {
    TFBMainCore& core = window.Core();
    if (!core.OpenProjectCommand(project) || core.Observations().empty()) {
        std::fprintf(stderr, "run benchmark: the project did not open\n");
        std::abort();
    }
    const auto drawing = [&plots] {
        return plots.Drawing() || (plots.PickPlot() && plots.PickPlot()->Settling());
    };
    while (drawing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Start opens both plots; they stand at the measured size before it.
    plots.ShowNetworkPlot(true);
    plots.ShowPickPlot();
    benchplots::SizePlots(plots);
    while (drawing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each iteration opens the project again (not timed), then times the first
// Start after the open and a later Start, each until the pick plot shows its
// final picture, and the engine alone. The first Start after an open is the
// one that meets the survey's pick list and hits for the first time.
void BM_WindowRunDenseSurvey(benchmark::State& state) {
    static DenseSurvey survey;
    DenseWindow dense(survey);
    TFBMain& window = dense.window;
    TFBMainCore& core = window.Core();
    auto& plots = dense.Plots();
    LatencyProbe probe;
    std::vector<double> firstRuns, laterRuns, engineRuns, firstRatios, laterRatios;
    std::vector<double> firstGaps, laterGaps;
    for (auto _ : state) {
        state.PauseTiming();
        core.SetModified(false);
        OpenDenseSurvey(window, plots, survey.project);
        SelectAll(core);
        state.ResumeTiming();

        const StartFigures first = TimeStart(window, plots, probe);
        state.PauseTiming();
        SelectAll(core);
        state.ResumeTiming();
        const StartFigures later = TimeStart(window, plots, probe);

        state.PauseTiming();
        SelectAll(core);
        const RunFigures engine = TimeRun(core, nullptr, nullptr);
        firstRuns.push_back(first.seconds);
        laterRuns.push_back(later.seconds);
        firstGaps.push_back(first.longest_gap_ms);
        laterGaps.push_back(later.longest_gap_ms);
        engineRuns.push_back(engine.seconds);
        const double target = 1.5 * engine.seconds + 0.5;
        std::size_t solved = 0, failed = 0;
        for (const receiver_struct& r : core.Transponders()) {
            solved += r.status == kRxSolved ? 1 : 0;
            failed += r.status == kRxFailed ? 1 : 0;
        }
        std::fprintf(stderr, "  %zu transponders solved, %zu failed\n", solved, failed);
        firstRatios.push_back(first.seconds / target);
        laterRatios.push_back(later.seconds / target);
        std::fprintf(stderr,
                     "dense window run: %zu observations, first Start after the open %.2f s "
                     "(longest gap %.0f ms), a later Start %.2f s (longest gap %.0f ms), engine "
                     "%.2f s, target %.2f s, first/target %.2f, later/target %.2f\n",
                     core.Observations().size(), first.seconds, first.longest_gap_ms, later.seconds,
                     later.longest_gap_ms, engine.seconds, target, first.seconds / target,
                     later.seconds / target);
        state.ResumeTiming();
    }
    SetMinAndMedian(state, "first", "_s", firstRuns);
    SetMinAndMedian(state, "later", "_s", laterRuns);
    SetMinAndMedian(state, "engine", "_s", engineRuns);
    SetMinAndMedian(state, "first/target", "", firstRatios);
    SetMinAndMedian(state, "later/target", "", laterRatios);
    SetMinAndMedian(state, "first_gap", "_ms", firstGaps);
    SetMinAndMedian(state, "later_gap", "_ms", laterGaps);
    core.SetModified(false);
}
BENCHMARK(BM_WindowRunDenseSurvey)->Unit(benchmark::kSecond)->Iterations(3);

// Print > Preview of each plot of the dense survey after a run, as a user
// asks for it: from the menu command until the preview shows its page, and
// the longest time the window's thread could not repaint meanwhile. The page
// title box is answered and the preview closed as soon as each shows.
void BM_PreviewDenseSurvey(benchmark::State& state) {
    static DenseSurvey survey;
    DenseWindow dense(survey);
    TFBMain& window = dense.window;
    TFBMainCore& core = window.Core();
    auto& plots = dense.Plots();
    OpenDenseSurvey(window, plots, survey.project);
    SelectAll(core);
    LatencyProbe probe;
    TimeStart(window, plots, probe);
    // The whole network, as a user previews it.
    plots.NetworkPlot()->SetSingleTransponder(false);
    plots.NetworkPlot()->DrawPlot(false);
    while (plots.Drawing() || plots.PickPlot()->Settling())
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer clock;
    double shownAt = -1;
    QTimer answer;
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        if (qobject_cast<TPreview*>(modal)) {
            if (shownAt < 0)
                shownAt = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
            modal->reject();
        } else {
            modal->accept(); // the page title
        }
    });
    std::vector<double> pickSeconds, networkSeconds, pickGaps, networkGaps;
    const auto preview = [&](QAction* command, std::vector<double>& seconds,
                             std::vector<double>& gaps) {
        shownAt = -1;
        answer.start();
        probe.Start();
        clock.start();
        command->trigger();
        while (shownAt < 0 || QApplication::activeModalWidget())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::vector<double> late = probe.Stop();
        answer.stop();
        seconds.push_back(shownAt);
        gaps.push_back(*std::max_element(late.begin(), late.end()) + 5);
    };
    for (auto _ : state) {
        preview(plots.PickPlot()->PrintPreview, pickSeconds, pickGaps);
        preview(plots.NetworkPlot()->PrintPreview, networkSeconds, networkGaps);
        std::fprintf(stderr,
                     "preview: pick plot shown at %.2f s (longest gap %.0f ms), network plot "
                     "at %.2f s (longest gap %.0f ms)\n",
                     pickSeconds.back(), pickGaps.back(), networkSeconds.back(),
                     networkGaps.back());
    }
    SetMinAndMedian(state, "pick", "_s", pickSeconds);
    SetMinAndMedian(state, "pick_gap", "_ms", pickGaps);
    SetMinAndMedian(state, "network", "_s", networkSeconds);
    SetMinAndMedian(state, "network_gap", "_ms", networkGaps);
    core.SetModified(false);
}
BENCHMARK(BM_PreviewDenseSurvey)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
