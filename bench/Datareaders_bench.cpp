// Reading and linking observation data files: 1,000,000 generated
// observations against 500,000 sources, in the layouts the readers take.
// Prints observations per second ("records/s"), reading, matching, creating
// transponders, adding constraints and linking included.
#include "common/Scriptedbridge.h"
#include "input/Datafiles.h"
#include "synth/Synthobservations.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr std::size_t kObservations = 1000000;

struct BenchSurvey {
    std::filesystem::path folder;
    synth::SurveyTruth truth;
    std::vector<synth::TruthEvent> events;
    // Each layout's files and format.
    struct Layout {
        std::vector<std::string> paths;
        fbformat_struct format;
        std::size_t observations = 0;
    };
    Layout fixedSingle, delimitedSingle, byIdSingle, delimitedMulti;
    Ui::ScriptedUiBridge bridge;
    std::unique_ptr<Ui::BridgeInstaller> installer;

    BenchSurvey() {
        installer = std::make_unique<Ui::BridgeInstaller>(bridge);
        folder = std::filesystem::temp_directory_path() /
                 ("lodrex_obs_bench_" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(folder);

        // 100 lines of 5000 shots, one a second over about six days, and a
        // line of 400 transponders along the middle of the area.
        synth::SimpleSurveyOptions so;
        so.parallel_lines = 100;
        so.crossing_lines = 0;
        so.shots_per_line = 5000;
        so.line_spacing = 150;
        so.shot_spacing = 25;
        so.shot_interval_s = 1;
        so.transponder_count = 400;
        so.transponder_spacing = 312.5;
        so.first_transponder_id = 1001;
        so.origin_easting = 500000 - 0.5 * 399 * 312.5;
        truth = synth::MakeSimpleSurveyTruth(so);
        synth::ObservationOptions oo;
        oo.max_horizontal_range = 2000;
        oo.max_events = kObservations;
        events = synth::SimulateEvents(truth, oo);

        Write(fixedSingle, "fixed", synth::MakeFormat(kFileFormatMarivaneSps21), events);
        Write(delimitedSingle, "delimited",
              synth::MakeFormat(kFileFormatUser1, "dhSsRrnx", kFormatDelimited, ","), events);
        Write(byIdSingle, "byid",
              synth::MakeFormat(kFileFormatUser1, "Ss#Rrnx", kFormatDelimited, ","), events);
        // Two observations a record: half the events give a million.
        std::vector<synth::TruthEvent> half(
            events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() / 2));
        Write(delimitedMulti, "multi",
              synth::MakeFormat(kFileFormatUser2, "dhRrnHL", kFormatDelimited, " ", true), half);
    }

    ~BenchSurvey() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void Write(Layout& layout, const std::string& name, const fbformat_struct& format,
               const std::vector<synth::TruthEvent>& all) {
        layout.format = format;
        // Four files, each a run of whole transponder groups.
        const std::size_t parts = 4;
        std::size_t begin = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            std::size_t end = p + 1 == parts ? all.size() : all.size() * (p + 1) / parts;
            while (end < all.size() && end > 0 && all[end].transponder == all[end - 1].transponder)
                ++end;
            std::vector<synth::TruthEvent> chunk(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 all.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string path = (folder / (name + std::to_string(p) + ".txt")).string();
            std::vector<synth::TruthObservation> written;
            std::string error;
            if (!synth::WriteObservationFile(path, format, truth, chunk, {}, &written, &error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
                std::abort();
            }
            layout.paths.push_back(path);
            layout.observations += written.size();
            begin = end;
        }
    }
};

BenchSurvey& Survey() {
    static BenchSurvey survey;
    return survey;
}

// state.range(0): 0 reads into new, empty vectors (the first loading: every
// page of the observation vector is new memory); 1 reads into vectors that
// an earlier loading emptied, as reading the inputs again does.
void RunReading(benchmark::State& state, BenchSurvey::Layout BenchSurvey::*which, bool multi) {
    BenchSurvey& survey = Survey();
    const BenchSurvey::Layout& layout = survey.*which;
    const bool reuse = state.range(0) != 0;
    std::size_t read = 0;
    SourceVector sources;
    ReceiverVector receivers;
    ReceiverVector transponders;
    ObservationVector observations;
    std::vector<std::string> warnings;
    for (auto _ : state) {
        state.PauseTiming();
        sources = survey.truth.sources;
        receivers.clear();
        transponders.clear();
        warnings.clear();
        if (reuse)
            observations.clear();
        else
            ObservationVector().swap(observations);
        state.ResumeTiming();

        bool picks = false, ranges = false, bearings = false, positions = false;
        int matching = kTransponderMatchingOffset;
        const bool ok =
            multi ? ReadMultiObservationDataFiles(layout.paths, layout.format, observations, picks,
                                                  ranges, bearings, positions, sources, receivers,
                                                  transponders, false, true, false, matching,
                                                  warnings)
                  : ReadSingleObservationDataFiles(layout.paths, layout.format, observations, picks,
                                                   ranges, bearings, positions, sources, receivers,
                                                   transponders, false, true, false, matching,
                                                   warnings);
        benchmark::DoNotOptimize(ok);
        read = observations.size() - 2 * transponders.size();

        if (!ok || read != layout.observations) {
            state.SkipWithError("the reading lost observations");
            break;
        }
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(read) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["observations"] = static_cast<double>(read);
    state.counters["sources"] = static_cast<double>(survey.truth.sources.size());
}

void BM_ReadFixedWidthByTime(benchmark::State& state) {
    RunReading(state, &BenchSurvey::fixedSingle, false);
}
void BM_ReadDelimitedByTime(benchmark::State& state) {
    RunReading(state, &BenchSurvey::delimitedSingle, false);
}
void BM_ReadDelimitedByLinePointIndex(benchmark::State& state) {
    RunReading(state, &BenchSurvey::byIdSingle, false);
}
void BM_ReadMultiObservationRecords(benchmark::State& state) {
    RunReading(state, &BenchSurvey::delimitedMulti, true);
}

} // namespace

BENCHMARK(BM_ReadFixedWidthByTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDelimitedByTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDelimitedByLinePointIndex)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadMultiObservationRecords)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
