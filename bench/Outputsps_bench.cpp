// The Output SPS command over a large survey: 50 receiver lines of 4,000
// receivers (200,000 receivers) with a transponder on every fourth station,
// one in ten of them failed, interpolating the rest with a five-transponder
// polynomial, two instrument codes. Rates in receivers per second, by the
// wall clock (each file is flushed to the disc before it replaces the old).
#include "app/Outputsps.h"
#include "common/Scriptedbridge.h"
#include "engine/Computeparms.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 50;
constexpr int kReceiversPerLine = 4000;
constexpr int kTransponderEvery = 4;

struct BenchSurvey {
    ReceiverVector receivers;
    ReceiverVector transponders;
    LineIndex receiverIndex;
    LineIndex transponderIndex;
    std::string folder;

    BenchSurvey() {
        synth::Rng rng(7);
        receivers.reserve(static_cast<std::size_t>(kLines) * kReceiversPerLine);
        for (int l = 0; l < kLines; ++l) {
            for (int j = 0; j < kReceiversPerLine; ++j) {
                receiver_struct r;
                r.line = 5001 + l;
                r.number = 1001 + j;
                r.index = 1;
                r.cable_offset = r.number;
                r.preplot_easting = 400000 + 25.0 * j;
                r.preplot_northing = 6400000 + 400.0 * l;
                r.preplot_depth = 100;
                r.depth_known = true;
                receivers.push_back(r);
                if (j % kTransponderEvery != 0)
                    continue;
                receiver_struct t = r;
                const bool failed = rng.Uniform() < 0.1;
                t.status = failed ? kRxFailed : kRxSolved;
                t.result_valid = !failed;
                t.current_easting = r.preplot_easting + rng.Normal();
                t.current_northing = r.preplot_northing + rng.Normal();
                t.current_depth = 100 + rng.Normal();
                transponders.push_back(t);
            }
        }
        BuildLineIndex(receivers, receiverIndex);
        BuildLineIndex(transponders, transponderIndex);
        folder = (std::filesystem::temp_directory_path() /
                  ("lodrex-output-bench-" + std::to_string(::getpid())))
                     .string();
    }
    ~BenchSurvey() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_OutputSpsReceivers(benchmark::State& state) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    BenchSurvey s;
    output_sps_options_struct o;
    o.Output_Folder = s.folder;
    o.Interpolation = static_cast<int32_t>(state.range(0));
    o.Interp_Model = 5;
    o.Interp_Poly_Order = 3;
    o.Instr_Codes = {"HG", "G2"};
    o.Transponder_Matching = 1;
    int32_t revision = 0;
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove_all(s.folder, ec);
        const OutputSpsResult r = WriteOutputSps(s.receivers, s.receiverIndex, s.transponders,
                                                 s.transponderIndex, o, revision, false);
        if (!r.allWritten)
            state.SkipWithError("output failed");
    }
    state.counters["receivers/s"] = benchmark::Counter(
        static_cast<double>(s.receivers.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
// Interpolation: 0 none, 1 unsolved receivers, 2 all receivers.
BENCHMARK(BM_OutputSpsReceivers)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
