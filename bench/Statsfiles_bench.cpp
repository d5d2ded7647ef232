// Writing and reading the statistics files of a survey of 1,000,000
// observations (and 10,000 transponders), in MB per second of file, by the
// wall clock (the writers wait for the data to reach the disc).
#include "common/Scriptedbridge.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A quarter of this count gives 250,000 sources, so each source is referred to by four
// observations.
constexpr int kObservations = 1000000;
constexpr int kTransponders = 10000;

// One survey is shared by all four benchmarks through Survey(), and its folder is removed when the
// static is destroyed at exit.
struct BenchSurvey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
    std::string folder;
    std::string project;

    BenchSurvey() {
        synth::Rng rng(42);
        sources.resize(kObservations / 4);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            sources[i].line = 1000 + static_cast<double>(i / 1000);
            sources[i].point = static_cast<double>(i % 1000);
        }
        transponders.resize(kTransponders);
        for (int t = 0; t < kTransponders; ++t) {
            transponders[t].line = 5000 + t / 100;
            transponders[t].number = t % 100;
            transponders[t].status = t % 7 == 0 ? 1 : 3;
            transponders[t].constrained = t % 10 == 0;
            transponders[t].current_easting = rng.Uniform(4e5, 5e5);
            transponders[t].coefficient_count = 3;
        }
        observations.resize(kObservations);
        for (int i = 0; i < kObservations; ++i) {
            FB_struct& o = observations[i];
            // Observation i refers to source i mod 250,000 and transponder i mod 10,000. For
            // example, i = 260,001 gives source 10,001 and transponder 1.
            o.source_index = i % static_cast<int>(sources.size());
            o.transponder_index = i % kTransponders;
            o.sd = 5;
            o.computed = rng.Uniform(0, 3000);
            o.residual = rng.Normal();
            o.w_test = rng.Normal();
            o.status = 3;
        }
        // The process id in the name keeps separate runs apart. The folder is created here, so the
        // statistics file names derived from project fall in a folder that already exists.
        folder = (std::filesystem::temp_directory_path() /
                  ("lodrex-bench-" + std::to_string(::getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        project = folder + "/bench.fbp";
    }
    ~BenchSurvey() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The survey is built on the first call, which comes before a benchmark's timing loop, so its
// construction is never timed.
BenchSurvey& Survey() {
    static BenchSurvey survey;
    return survey;
}

// The size is read once after the loop and counted for every iteration. kIsRate divides by the
// elapsed time, so a 50 MB file written 10 times in 2 s gives 250 MB_per_s.
void SetMegabytes(benchmark::State& state, const std::string& path) {
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
    state.counters["MB_per_s"] = benchmark::Counter(
        bytes * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_WriteObservationStats(benchmark::State& state) {
    BenchSurvey& s = Survey();
    // Installing the scripted bridge sends any UI calls to it for as long as `installed` lives.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    for (auto _ : state) {
        if (!WriteObservationStatsFile(s.project, s.observations, s.sources, s.transponders))
            state.SkipWithError("write failed");
    }
    SetMegabytes(state, ObservationStatsFileName(s.project));
}

void BM_ReadObservationStats(benchmark::State& state) {
    BenchSurvey& s = Survey();
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    // The file is written once, untimed, so every read iteration reads the same file. A failed
    // write here shows up only as a read failure.
    WriteObservationStatsFile(s.project, s.observations, s.sources, s.transponders);
    for (auto _ : state) {
        if (!ReadObservationStatsFile(s.project, s.observations, s.sources, s.transponders, false))
            state.SkipWithError("read failed");
    }
    SetMegabytes(state, ObservationStatsFileName(s.project));
}

void BM_WriteTransponderStats(benchmark::State& state) {
    BenchSurvey& s = Survey();
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    for (auto _ : state) {
        if (!WriteTransponderStatsFile(s.project, s.transponders))
            state.SkipWithError("write failed");
    }
    SetMegabytes(state, TransponderStatsFileName(s.project));
}

void BM_ReadTransponderStats(benchmark::State& state) {
    BenchSurvey& s = Survey();
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    // Likewise, the transponder file is written once before the timed reads.
    WriteTransponderStatsFile(s.project, s.transponders);
    for (auto _ : state) {
        if (!ReadTransponderStatsFile(s.project, s.transponders, false))
            state.SkipWithError("read failed");
    }
    SetMegabytes(state, TransponderStatsFileName(s.project));
}

} // namespace

// The writers wait for the data to reach the disc, and that wait shows in the wall clock but not
// in CPU time.
BENCHMARK(BM_WriteObservationStats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObservationStats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTransponderStats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTransponderStats)->Unit(benchmark::kMillisecond)->UseRealTime();
