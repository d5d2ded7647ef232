// Save Project and the reopening of the project with its statistics, through
// the main window, on the whole-job survey with its dense shots: 2,000
// transponders on 20 receiver lines, 502,650 shots, about five million
// first-break picks in one CSV file per line (Wholejobsurvey.h).
//
// The plots' picture boxes are sized to 1050 x 700 and saved with the
// project, so that every opening shows them so; the first opening (the
// statistics files removed) is timed until both plots show the survey, and
// the reopenings are set against it (target: at most 1.5 x). The longest gap between the main
// thread's 5 ms ticks is the longest the window could not repaint (target: 100 ms). With
// LODREX_SAVE_BENCH_PRINT set, the reopened pick plot is printed to a PDF once at the end and its
// time and size printed.
//
// The project is opened in the window, the results of a run are given to
// every transponder and observation (made-up values, the same every time, so
// every field of both statistics files is exercised), and then, per
// iteration, the "Save Project" menu item is triggered and the project is
// opened again (the inputs read and both statistics files applied, the
// network plot shown). A 5 ms timer on the main thread records how late each
// of its ticks comes. Printed per stage: the wall time in seconds (min and
// median of the iterations), the part of the reopening spent on the
// statistics (from the status texts), and the event latency (p50, p99 and
// max in ms). Target: each stage at most 3 s, the window repainting
// throughout; printed, never asserted.
//
// The survey folder is made under LODREX_SAVE_BENCH_FOLDER (default: the
// temporary folder): on a tmpfs (/dev/shm) the figures leave out the disk's
// time to take the file. With LODREX_SAVE_BENCH_KEEP set to a folder, the two
// statistics files of the last save are copied there, to compare the bytes
// of two builds, and the survey folder is left in place.
#include "Benchfigures.h"
#include "Latencyprobe.h"
#include "Wholejobsurvey.h"
#include "app/Fbmaincore.h"
#include "app/ui/Fbmain.h"
#include "common/Stringutils.h"
#include "common/ui/Qtbridge.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthdemo.h"
#include "synth/Synthobservations.h"
#include "synth/Synthpositions.h"
#include "synth/Synthsurvey.h"
#include "ui/Plotsizes.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTargetSeconds = 3;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "save benchmark: %s\n", what.c_str());
    std::abort();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The whole-job survey's files and project, made once a process.
struct SaveSurvey {
    fs::path folder;
    std::string project;

    SaveSurvey() {
        const char* base = std::getenv("LODREX_SAVE_BENCH_FOLDER");
        folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("lodrex_save_bench_" + std::to_string(static_cast<long>(getpid())));
        project = (folder / "Project" / "survey.fbp").string();
        Generate();
        sync();
    }
    ~SaveSurvey() {
        // Kept with the statistics files, to be opened by hand.
        if (const char* keep = std::getenv("LODREX_SAVE_BENCH_KEEP"); keep && *keep) {
            std::fprintf(stderr, "survey kept in %s\n", folder.string().c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Generate() const {
        std::string error;
        if (!benchsurvey::WriteWholeJobSurvey(folder, project, (folder / "Output").string(),
                                              nullptr, &error, benchsurvey::DenseShots()))
            Fail(error);
    }
};

// Results as a run leaves them, made up but the same every time: every field
// of both files takes varied values, some transponders are constrained (their
// E and N observations are saved) and some interpolated (saved as failed).
void GiveResults(TFBMainCore& core) {
    synth::Rng rng(38);
    ReceiverVector& rx = core.Transponders();
    for (std::size_t i = 0; i < rx.size(); ++i) {
        receiver_struct& t = rx[i];
        t.status = i % 11 == 0 ? 1 : (i % 13 == 0 ? 5 : 3);
        t.current_easting = t.preplot_easting + rng.Normal();
        t.current_northing = t.preplot_northing + rng.Normal();
        t.current_depth = t.preplot_depth + rng.Normal();
        t.failures = static_cast<uint16_t>(i % 7);
        t.selected = i % 3 != 0;
        t.set_code = static_cast<int32_t>(i % 4);
        t.semi_major = static_cast<float>(rng.Uniform(0, 2));
        t.semi_minor = static_cast<float>(rng.Uniform(0, 1));
        t.orientation = static_cast<float>(rng.Uniform(0, 3));
        t.ext_reliability = static_cast<float>(rng.Uniform(0, 5));
        t.unit_variance = static_cast<float>(rng.Uniform(0.5, 2));
        t.degrees_of_freedom = static_cast<int32_t>(i % 500);
        t.symmetry_e = static_cast<float>(rng.Normal());
        t.symmetry_n = static_cast<float>(rng.Normal());
        t.coefficient_count = static_cast<int32_t>(i % 11);
        for (double& c : t.coefficients)
            c = rng.Normal();
        t.iterations = static_cast<int32_t>(i % 9);
        t.constrained = i % 17 == 0;
        t.depth_sd = static_cast<float>(rng.Uniform(0, 1));
        t.observation_count = static_cast<int32_t>(2000 + i);
        t.rejected_count = static_cast<int32_t>(i % 50);
    }
    for (FB_struct& o : core.Observations()) {
        o.sd = rng.Uniform(0.5, 2);
        o.computed = rng.Uniform(0, 3000);
        o.adjusted = o.computed + rng.Normal();
        o.residual = rng.Normal();
        o.w_test = rng.Normal();
        o.mdb = rng.Uniform(0, 10);
        o.status = static_cast<int32_t>(rng.Uniform(0, 4));
        o.pick_plot = rng.Uniform(0, 1) < 0.5;
    }
}

QAction* MenuAction(QMainWindow& window, const QString& text) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    Fail("no menu item " + text.toStdString());
}

struct Stage {
    std::vector<double> seconds;
    std::vector<double> statsSeconds;
    std::vector<double> late;
};

void Report(benchmark::State& state, const char* name, const Stage& s) {
    state.counters[std::string(name) + "_min_s"] =
        *std::min_element(s.seconds.begin(), s.seconds.end());
    state.counters[std::string(name) + "_median_s"] = Percentile(s.seconds, 0.5);
    if (!s.statsSeconds.empty()) {
        state.counters[std::string(name) + "_stats_min_s"] =
            *std::min_element(s.statsSeconds.begin(), s.statsSeconds.end());
        state.counters[std::string(name) + "_stats_median_s"] = Percentile(s.statsSeconds, 0.5);
    }
    state.counters[std::string(name) + "_p50_ms"] = Percentile(s.late, 0.5);
    state.counters[std::string(name) + "_p99_ms"] = Percentile(s.late, 0.99);
    state.counters[std::string(name) + "_max_ms"] =
        s.late.empty() ? 0 : *std::max_element(s.late.begin(), s.late.end());
    std::fprintf(stderr, "%s:", name);
    for (double x : s.seconds)
        std::fprintf(stderr, " %.2f s", x);
    std::fprintf(stderr, " (target at most %.0f s)\n", kTargetSeconds);
}

void BM_SaveAndReopen(benchmark::State& state) {
    static SaveSurvey survey;
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    const std::string appFolder = (survey.folder / "App").string();
    fs::create_directories(appFolder);
    TFBMain window(appFolder);
    window.SetPlots(std::make_unique<TPlotWindows>(&window, window.Core(), &window));
    // The status texts, timed: the statistics part of the reopening runs from
    // "Reading transponder stats" to the end of "Reading observation stats".
    std::vector<std::pair<Clock::time_point, std::string>> marks;
    bridge.SetStatusTextHook([&](const std::string& text) {
        marks.emplace_back(Clock::now(), text);
        window.SetStatusText(text);
    });
    window.resize(1280, 900);
    window.show();
    TFBMainCore& core = window.Core();
    core.Parms().Suppress_Error_Messages = true;
    auto& plots = static_cast<TPlotWindows&>(window.Plots());
    auto plotsDrawing = [&plots] {
        return plots.Drawing() || (plots.PickPlot() && plots.PickPlot()->Settling());
    };
    LatencyProbe probe;
    Stage opening;
    if (!core.OpenProjectCommand(survey.project) || core.Observations().empty())
        Fail("the project did not open");
    // Both plots as a user sizes them; the saves keep their places.
    plots.ShowPickPlot();
    benchplots::SizePlots(plots);
    while (plotsDrawing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QAction* save = MenuAction(window, QStringLiteral("Save Project"));
    save->trigger();
    // The first opening, without statistics, at those sizes.
    for (const std::string& file :
         {ObservationStatsFileName(survey.project), TransponderStatsFileName(survey.project)})
        fs::remove(file);
    probe.Start();
    auto opened = Clock::now();
    if (!core.OpenProjectCommand(survey.project) || core.Observations().empty())
        Fail("the project did not open");
    while (plotsDrawing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    opening.seconds.push_back(Seconds(Clock::now() - opened));
    opening.late = probe.Stop();
    std::fprintf(stderr, "survey: %zu transponders, %zu observations\n", core.Transponders().size(),
                 core.Observations().size());
    GiveResults(core);

    Stage saving, reopening;
    std::vector<double> reopenGaps; // the longest of each reopen
    for (auto _ : state) {
        probe.Start();
        auto start = Clock::now();
        save->trigger();
        saving.seconds.push_back(Seconds(Clock::now() - start));
        std::vector<double> late = probe.Stop();
        saving.late.insert(saving.late.end(), late.begin(), late.end());
        if (core.Modified())
            Fail("the save failed");

        marks.clear();
        probe.Start();
        start = Clock::now();
        if (!core.OpenProjectCommand(survey.project))
            Fail("the project did not open again");
        // Done when the plots show the reopened survey: a large survey's
        // plots are drawn beside the events.
        Clock::time_point networkDone{}, pickDone{};
        while (plotsDrawing()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (networkDone == Clock::time_point{} && !plots.Drawing())
                networkDone = Clock::now();
            if (pickDone == Clock::time_point{} && plots.PickPlot() &&
                !plots.PickPlot()->Settling())
                pickDone = Clock::now();
        }
        const auto end = Clock::now();
        if (networkDone == Clock::time_point{})
            networkDone = end;
        if (pickDone == Clock::time_point{})
            pickDone = end;
        reopening.seconds.push_back(Seconds(end - start));
        late = probe.Stop();
        reopening.late.insert(reopening.late.end(), late.begin(), late.end());
        reopenGaps.push_back(late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
        Clock::time_point statsStart{}, statsEnd{};
        for (std::size_t k = 0; k < marks.size(); ++k) {
            if (marks[k].second == "Reading transponder stats" && statsStart == Clock::time_point{})
                statsStart = marks[k].first;
            if (marks[k].second == "Reading observation stats")
                statsEnd = k + 1 < marks.size() ? marks[k + 1].first : end;
        }
        if (statsStart != Clock::time_point{} && statsEnd != Clock::time_point{})
            reopening.statsSeconds.push_back(Seconds(statsEnd - statsStart));
        std::fprintf(stderr, "reopen %zu:", reopening.seconds.size());
        for (const auto& [when, text] : marks)
            std::fprintf(stderr, " %.2f s \"%s\";", Seconds(when - start), text.c_str());
        std::fprintf(stderr, " network plot %.2f s, pick plot %.2f s, end %.2f s\n",
                     Seconds(networkDone - start), Seconds(pickDone - start), Seconds(end - start));
        if (std::getenv("LODREX_BENCH_LATE")) {
            std::fprintf(stderr, "gaps over 50 ms:");
            for (std::size_t k = 0, t = 0; k < late.size();
                 t += 5 + static_cast<std::size_t>(late[k]), ++k)
                if (late[k] > 50)
                    std::fprintf(stderr, " %.0f ms at %.2f s;", late[k],
                                 static_cast<double>(t) / 1000);
            std::fprintf(stderr, "\n");
        }
        state.SetIterationTime(saving.seconds.back() + reopening.seconds.back());
        // The next save writes the results again, as after a run.
        GiveResults(core);
    }
    Report(state, "open", opening);
    Report(state, "save", saving);
    Report(state, "reopen", reopening);
    const double first = opening.seconds.front();
    state.counters["reopen_median/open"] = Percentile(reopening.seconds, 0.5) / first;
    state.counters["reopen_gap_min_ms"] = *std::min_element(reopenGaps.begin(), reopenGaps.end());
    state.counters["reopen_gap_median_ms"] = Percentile(reopenGaps, 0.5);
    std::fprintf(
        stderr,
        "first open %.2f s; reopen min %.2f s, median %.2f s (%.2f x the first open, "
        "target 1.5 x); longest gap in a reopen %.0f ms (target 100 ms), of each "
        "reopen min %.0f ms, median %.0f ms\n",
        first, *std::min_element(reopening.seconds.begin(), reopening.seconds.end()),
        Percentile(reopening.seconds, 0.5), Percentile(reopening.seconds, 0.5) / first,
        reopening.late.empty() ? 0.0
                               : *std::max_element(reopening.late.begin(), reopening.late.end()),
        *std::min_element(reopenGaps.begin(), reopenGaps.end()), Percentile(reopenGaps, 0.5));

    // The print of the large survey's pick plot, timed as a user waits for it.
    if (const char* print = std::getenv("LODREX_SAVE_BENCH_PRINT"); print && *print) {
        if (TPickPlot* pick = plots.PickPlot()) {
            const std::string pdf = (survey.folder / "pick.pdf").string();
            pick->Printer().setOutputFormat(QPrinter::PdfFormat);
            pick->Printer().setOutputFileName(QString::fromStdString(pdf));
            probe.Start();
            const auto start = Clock::now();
            // As the Print command runs it: beside the window's events.
            bool finished = false, printed = false;
            if (pick->StartPrint(pick->Printer(), [&](bool ok) {
                    printed = ok;
                    finished = true;
                }))
                while (!finished)
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
            const double seconds = Seconds(Clock::now() - start);
            const std::vector<double> late = probe.Stop();
            std::error_code ec;
            const auto bytes = fs::file_size(pdf, ec);
            state.counters["print_s"] = seconds;
            state.counters["print_MB"] = ec ? 0.0 : static_cast<double>(bytes) / 1e6;
            std::fprintf(stderr,
                         "print of the pick plot: %s, %.1f s, %.1f MB, longest gap %.0f ms\n",
                         printed ? "printed" : "nothing printed", seconds,
                         ec ? 0.0 : static_cast<double>(bytes) / 1e6,
                         *std::max_element(late.begin(), late.end()));
        }
    }

    if (const char* keep = std::getenv("LODREX_SAVE_BENCH_KEEP"); keep && *keep) {
        save->trigger();
        fs::create_directories(keep);
        for (const std::string& file :
             {ObservationStatsFileName(survey.project), TransponderStatsFileName(survey.project)})
            fs::copy_file(file, fs::path(keep) / fs::path(file).filename(),
                          fs::copy_options::overwrite_existing);
    }
    window.Core().SetModified(false);
}
BENCHMARK(BM_SaveAndReopen)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
