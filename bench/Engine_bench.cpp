// Adjustment throughput: transponders with 500, 5,000 and 50,000 picks each,
// adjusted one after another on one core as a compute run does. Prints the
// observation-passes per second (one observation taking part in one pass of
// an adjustment) and the time per observation-pass, which stays flat when the
// cost grows linearly with the picks.
//
// The survey is built in memory in batches (to bound memory at about 250 MB);
// building is not timed, preparing the run (the transponder index) is.
#include "Benchsets.h"
#include "engine/Compute.h"
#include "engine/Computeparms.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr double kVelocity = 1.5; // m/ms
constexpr double kSourceDepth = 6;

struct Batch {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
};

// Each transponder hears `picks` shots spread over a disc around it (the
// disc grows with the picks so that the shot density stays that of a survey),
// with 2 ms of noise and the given share of blunders.
void BuildBatch(Batch& b, int transponders, int picks, double blunderRate, synth::Rng& rng) {
    b.sources.clear();
    b.transponders.clear();
    b.observations.clear();
    b.sources.reserve(static_cast<size_t>(transponders) * static_cast<size_t>(picks));
    b.observations.reserve(static_cast<size_t>(transponders) * static_cast<size_t>(picks));
    b.transponders.reserve(static_cast<size_t>(transponders));
    const double radius = std::sqrt(picks * 2500.0 / std::numbers::pi) + 300;
    for (int t = 0; t < transponders; ++t) {
        const double te = 10000.0 * t, tn = 0, depth = rng.Uniform(60, 120);
        receiver_struct r;
        r.preplot_easting = te + rng.Uniform(-20, 20);
        r.preplot_northing = tn + rng.Uniform(-20, 20);
        r.preplot_depth = depth;
        b.transponders.push_back(r);
        const double delay = rng.Uniform(2, 8);
        for (int i = 0; i < picks; ++i) {
            // Uniform over the annulus 300 m .. radius.
            const double rr = std::sqrt(rng.Uniform(300.0 * 300.0, radius * radius));
            const double a = rng.Uniform(0, 2 * std::numbers::pi);
            source_struct s;
            s.easting = te + rr * std::sin(a);
            s.northing = tn + rr * std::cos(a);
            s.working_depth = kSourceDepth;
            s.matched = true;
            b.sources.push_back(s);
            FB_struct o;
            o.transponder_index = t;
            o.source_index = static_cast<int32_t>(b.sources.size()) - 1;
            o.type = kObsPick;
            const double h = std::hypot(s.easting - te, s.northing - tn);
            o.raw = std::hypot(h, depth - kSourceDepth) / kVelocity + delay + 2.0 * rng.Normal();
            if (rng.Uniform() < blunderRate)
                o.raw += rng.Uniform(30, 200);
            b.observations.push_back(o);
        }
    }
}

void BM_AdjustTransponders(benchmark::State& state) {
    const int picks = static_cast<int>(state.range(0));
    const int transponders = static_cast<int>(state.range(1));
    const double blunderRate = static_cast<double>(state.range(2)) / 1000.0;
    const int perBatch = std::max(1, std::min(transponders, 1000000 / picks));

    BenchSets bench;
    bench.WithLimits();
    const compute_parms_struct& parms = bench.parms[0];
    const ComputeSetAccess& sets = bench.access;
    const bool suppress = true;

    synth::Rng rng(7);
    Batch batch;
    int64_t obsPasses = 0, allPasses = 0, passes = 0, solved = 0, done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int remaining = transponders;
        state.ResumeTiming();
        while (remaining > 0) {
            const int count = std::min(perBatch, remaining);
            state.PauseTiming();
            BuildBatch(batch, count, picks, blunderRate, rng);
            state.ResumeTiming();
            TransponderAdjuster adjuster(batch.sources, batch.transponders, batch.observations);
            adjuster.PrepareRun(RunCopiesOf(parms), &sets, &suppress);
            for (int t = 0; t < count; ++t) {
                adjuster.AdjustTransponder(t);
                adjuster.FreeWorkArrays();
            }
            obsPasses += adjuster.ObservationPasses();
            allPasses += adjuster.PassCount();
            for (const receiver_struct& r : batch.transponders) {
                passes += r.iterations;
                solved += r.status == kRxSolved;
            }
            done += count;
            remaining -= count;
        }
    }
    state.counters["obs_passes/s"] =
        benchmark::Counter(static_cast<double>(obsPasses), benchmark::Counter::kIsRate);
    state.counters["ns/obs_pass"] =
        benchmark::Counter(static_cast<double>(obsPasses) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["passes/rx"] =
        benchmark::Counter(static_cast<double>(passes) / static_cast<double>(done));
    state.counters["restarts/rx"] =
        benchmark::Counter(static_cast<double>(allPasses - passes) / static_cast<double>(done));
    state.counters["solved%"] =
        benchmark::Counter(100.0 * static_cast<double>(solved) / static_cast<double>(done));
    state.counters["transponders"] = benchmark::Counter(static_cast<double>(done));
}

// The cost of blunders: one transponder of 5,000 picks adjusted clean and
// with the given number of blunders (each found and rejected, restarting a
// pass), in alternating order; the fastest of each counts. Prints the time
// of both and their ratio.
void BM_BlunderCost(benchmark::State& state) {
    const int blunders = static_cast<int>(state.range(0));
    constexpr int kPicks = 5000;
    const BenchSets bench;
    const compute_parms_struct& parms = bench.parms[0];
    const ComputeSetAccess& sets = bench.access;
    const bool suppress = true;

    synth::Rng rng(7), rngAgain(7);
    Batch clean, dirty;
    BuildBatch(clean, 1, kPicks, 0, rng);
    BuildBatch(dirty, 1, kPicks, 0, rngAgain);
    // Spread over the picks, 40 to 190 ms late.
    for (int k = 0; k < blunders; ++k)
        dirty.observations[static_cast<size_t>(k * kPicks / blunders + 17)].raw +=
            40 + 150.0 * k / blunders;
    const Batch cleanStart = clean, dirtyStart = dirty;

    auto adjust = [&](Batch& b, const Batch& start) {
        b.transponders = start.transponders;
        b.observations = start.observations;
        b.sources = start.sources;
        TransponderAdjuster adjuster(b.sources, b.transponders, b.observations);
        adjuster.PrepareRun(RunCopiesOf(parms), &sets, &suppress);
        const auto t0 = std::chrono::steady_clock::now();
        adjuster.AdjustTransponder(0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double bestClean = 1e300, bestDirty = 1e300;
    for (auto _ : state) {
        const double c = adjust(clean, cleanStart);
        const double d = adjust(dirty, dirtyStart);
        state.SetIterationTime(d);
        bestClean = std::min(bestClean, c);
        bestDirty = std::min(bestDirty, d);
    }
    state.counters["clean_ms"] = bestClean * 1e3;
    state.counters["ms"] = bestDirty * 1e3;
    state.counters["x_clean"] = bestDirty / bestClean;
    state.counters["rejected"] = dirty.transponders[0].rejected_count;
    state.counters["passes"] = dirty.transponders[0].iterations;
}

} // namespace

// Blunders among 5,000 picks.
BENCHMARK(BM_BlunderCost)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Picks per transponder, transponders, blunders per thousand picks. The
// 50,000-pick cases adjust 200 transponders (the same ten million picks as
// the 5,000 case). Without blunders every transponder takes the same few
// passes, so the time grows linearly with the picks. Each auto-rejection
// restarts a full pass, so with a fixed share of blunders the passes per
// transponder grow with the picks too: the cost per observation-pass stays
// flat, the passes do not.
BENCHMARK(BM_AdjustTransponders)
    ->Args({500, 2000, 0})
    ->Args({5000, 2000, 0})
    ->Args({50000, 200, 0})
    ->Args({500, 2000, 5})
    ->Args({5000, 2000, 5})
    ->Args({50000, 20, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
