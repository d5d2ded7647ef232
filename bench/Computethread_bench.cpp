// What the compute worker adds to the adjustments: a whole run (staging each
// transponder, publishing its results, the report lines, the observer calls,
// pause points and the separation pass) through the scripted bridge in inline
// mode, against the same adjustments made directly over the survey. Prints
// both times and their ratio; the run control should add less than 10 %.
//
// Transponders stand 500 m apart on one line; shots lie on a shared 50 m
// grid and each transponder hears those within about 2 km (about 5,000
// picks), with 2 ms of noise. Building the survey is not timed.
#include "Benchsets.h"
#include "Processclock.h"
#include "common/Scriptedbridge.h"
#include "engine/Compute.h"
#include "engine/Computeparms.h"
#include "engine/Computethread.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kVelocity = 1.5; // m/ms
constexpr double kSourceDepth = 6;
constexpr double kGrid = 50;     // shot spacing, m
constexpr double kSpacing = 500; // transponder spacing, m

struct Survey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
};

void Build(Survey& s, int transponders, int picks, double blunderRate) {
    synth::Rng rng(11);
    const double radius = std::sqrt(picks * kGrid * kGrid / std::numbers::pi);
    const int rows = static_cast<int>(std::ceil(radius / kGrid)) * 2 + 1;
    const int cols = static_cast<int>(std::ceil((kSpacing * transponders + 2 * radius) / kGrid));
    const double x0 = -radius, y0 = -(rows / 2) * kGrid;
    s.sources.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            source_struct src;
            src.easting = x0 + c * kGrid;
            src.northing = y0 + r * kGrid;
            src.working_depth = kSourceDepth;
            src.matched = true;
            s.sources.push_back(src);
        }
    s.observations.reserve(static_cast<size_t>(transponders) * static_cast<size_t>(picks + 100));
    for (int t = 0; t < transponders; ++t) {
        const double te = kSpacing * t, tn = 0, depth = rng.Uniform(60, 120);
        receiver_struct rx;
        rx.line = 1000;
        rx.number = t + 1;
        rx.index = 1;
        rx.preplot_easting = te + rng.Uniform(-20, 20);
        rx.preplot_northing = tn + rng.Uniform(-20, 20);
        rx.preplot_depth = depth;
        s.transponders.push_back(rx);
        const double delay = rng.Uniform(2, 8);
        const int c0 = std::max(0, static_cast<int>(std::floor((te - radius - x0) / kGrid)));
        const int c1 = std::min(cols - 1, static_cast<int>(std::ceil((te + radius - x0) / kGrid)));
        for (int c = c0; c <= c1; ++c)
            for (int r = 0; r < rows; ++r) {
                const int32_t si = c * rows + r;
                const source_struct& src = s.sources[static_cast<size_t>(si)];
                const double h = std::hypot(src.easting - te, src.northing - tn);
                if (h > radius || h < 150)
                    continue;
                FB_struct o;
                o.transponder_index = t;
                o.source_index = si;
                o.type = kObsPick;
                o.raw =
                    std::hypot(h, depth - kSourceDepth) / kVelocity + delay + 2.0 * rng.Normal();
                if (rng.Uniform() < blunderRate)
                    o.raw += rng.Uniform(30, 200);
                s.observations.push_back(o);
            }
    }
}

void FlagAll(Survey& s) {
    for (receiver_struct& r : s.transponders) {
        r.selected = true;
        r.status = kRxNotComputed;
    }
}

class CountingObserver final : public ComputeObserver {
public:
    void ShowComputedTransponder(int32_t) override { ++calls; }
    void SelectNextTransponder(int32_t) override { ++calls; }
    void RefreshTransponderItem(int32_t, bool, int32_t, const std::string&) override { ++calls; }
    int64_t calls = 0;
};

// Wall-clock and process CPU seconds of a piece of work. CPU time is the
// steadier figure on a shared machine (the pumping main thread of a run
// sleeps; its wake-ups are counted).
struct Times {
    double wall = 0;
    double cpu = 0;
};
template <class F> Times Measure(F&& work) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(),
            ProcessCpuSeconds() - c0};
}

struct RunTiming {
    Times times;
    int64_t reportLines = 0;
    int64_t observationPasses = 0;
};

// A whole run of the worker over s with the given number of adjusters,
// pumped on this thread through bridge, timed.
RunTiming TimeRun(Survey& s, const compute_parms_struct& parms, const ComputeSetAccess& sets,
                  Ui::ScriptedUiBridge& bridge, int threads) {
    FlagAll(s);
    const bool suppress = true;
    std::atomic<int32_t> current{0};
    ComputeReportList report;
    CountingObserver observer;
    bool ended = false;
    RunTiming r;
    r.times = Measure([&] {
        TCompute compute(&observer, s.sources, s.transponders, s.observations, current);
        ComputeRunSettings st;
        st.copies = RunCopiesOf(parms);
        st.sets = sets;
        st.suppressErrorMessages = &suppress;
        st.reportList = &report;
        st.threads = threads;
        compute.Start(st, [&] { ended = true; });
        bridge.PumpUntil([&] { return ended; }, 3600 * 1000);
        r.observationPasses = compute.ObservationPasses();
    });
    r.reportLines = static_cast<int64_t>(report.Size());
    return r;
}

void BM_ComputeRunOverhead(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const int picks = static_cast<int>(state.range(1));
    const double blunderRate = static_cast<double>(state.range(2)) / 1000.0;
    Survey s;
    Build(s, transponders, picks, blunderRate);

    BenchSets bench;
    bench.WithLimits().parms[0].Rx_Int = 1000;
    const compute_parms_struct& parms = bench.parms[0];
    const ComputeSetAccess& sets = bench.access;
    const bool suppress = true;

    Ui::ScriptedUiBridge bridge; // inline: synchronised calls run on the worker
    Ui::BridgeInstaller installer(bridge);

    auto timeAlone = [&] {
        FlagAll(s);
        return Measure([&] {
            TransponderAdjuster adjuster(s.sources, s.transponders, s.observations);
            adjuster.PrepareRun(RunCopiesOf(parms), &sets, &suppress);
            for (int t = 0; t < transponders; ++t) {
                adjuster.AdjustTransponder(t);
                adjuster.FreeWorkArrays();
            }
        });
    };
    int64_t lines = 0;
    auto timeRun = [&] {
        // Against one adjuster on one core.
        const RunTiming r = TimeRun(s, parms, sets, bridge, 1);
        lines = r.reportLines;
        return r.times;
    };

    // Each iteration times both, in alternating order; the fastest of each
    // counts (the machine may be shared).
    Times bestAlone{1e300, 1e300}, bestRun{1e300, 1e300};
    bool runFirst = false;
    for (auto _ : state) {
        Times alone, run;
        if (runFirst) {
            run = timeRun();
            alone = timeAlone();
        } else {
            alone = timeAlone();
            run = timeRun();
        }
        runFirst = !runFirst;
        state.SetIterationTime(run.wall);
        bestAlone.wall = std::min(bestAlone.wall, alone.wall);
        bestAlone.cpu = std::min(bestAlone.cpu, alone.cpu);
        bestRun.wall = std::min(bestRun.wall, run.wall);
        bestRun.cpu = std::min(bestRun.cpu, run.cpu);
    }
    const int64_t solved =
        std::count_if(s.transponders.begin(), s.transponders.end(),
                      [](const receiver_struct& r) { return r.status == kRxSolved; });
    state.counters["adjust_s"] = bestAlone.wall;
    state.counters["run_s"] = bestRun.wall;
    state.counters["run/adjust"] = bestRun.wall / bestAlone.wall;
    state.counters["adjust_cpu_s"] = bestAlone.cpu;
    state.counters["run_cpu_s"] = bestRun.cpu;
    state.counters["run/adjust_cpu"] = bestRun.cpu / bestAlone.cpu;
    state.counters["picks/rx"] =
        static_cast<double>(s.observations.size()) / static_cast<double>(transponders);
    state.counters["solved%"] = 100.0 * static_cast<double>(solved) / transponders;
    state.counters["report_lines"] = static_cast<double>(lines);
}

// A whole run with one adjuster and with several side by side (the worker
// publishing in index order), on the same survey, in alternating order; the
// fastest of each counts. Prints both adjustment rates (observation-passes
// per second of wall time) and their ratio.
void BM_ParallelAdjustment(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const int picks = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    Survey s;
    Build(s, transponders, picks, 0.001);

    BenchSets bench;
    bench.WithLimits().parms[0].Rx_Int = 1000;
    const compute_parms_struct& parms = bench.parms[0];
    const ComputeSetAccess& sets = bench.access;
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);

    int64_t obsPasses = 0;
    auto timeRun = [&](int n) {
        const RunTiming r = TimeRun(s, parms, sets, bridge, n);
        obsPasses = r.observationPasses;
        return r.times.wall;
    };
    double bestOne = 1e300, bestMany = 1e300;
    bool manyFirst = false;
    for (auto _ : state) {
        double one = 0, many = 0;
        if (manyFirst) {
            many = timeRun(threads);
            one = timeRun(1);
        } else {
            one = timeRun(1);
            many = timeRun(threads);
        }
        manyFirst = !manyFirst;
        state.SetIterationTime(many);
        bestOne = std::min(bestOne, one);
        bestMany = std::min(bestMany, many);
    }
    const double work = static_cast<double>(obsPasses);
    state.counters["observations"] = static_cast<double>(s.observations.size());
    state.counters["1thr_Mobs_passes/s"] = work / bestOne * 1e-6;
    state.counters["Nthr_Mobs_passes/s"] = work / bestMany * 1e-6;
    state.counters["1thr_rx/s"] = transponders / bestOne;
    state.counters["Nthr_rx/s"] = transponders / bestMany;
    state.counters["N/1"] = bestOne / bestMany;
}

} // namespace

// Transponders, picks per transponder (about), adjusters side by side.
BENCHMARK(BM_ParallelAdjustment)
    ->Args({300, 5000, 8})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Transponders, picks per transponder (about), blunders per thousand picks.
// Without blunders every adjustment takes four passes, the least work there
// is to set the copying against; blunders add passes and restarts.
BENCHMARK(BM_ComputeRunOverhead)
    ->Args({2000, 5000, 0})
    ->Args({2000, 5000, 5})
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
