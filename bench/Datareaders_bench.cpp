// Reading and linking observation data files: 1,000,000 generated
// observations against 500,000 sources, in the layouts the readers take.
// Prints observations per second ("records/s"), reading, matching, creating
// transponders, adding constraints and linking included, on one and on eight
// threads. BM_FirstReadFreshProcess reads about five million picks once in
// a fresh process and prints the rate ("obs/s_best", "obs/s_median").
#include "common/Scriptedbridge.h"
#include "input/Datafiles.h"
#include "synth/Synthobservations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Caps the simulated events at one million, so every layout except the two-observation one holds
// about that many records.
constexpr std::size_t kObservations = 1000000;

// Built once per process through Survey(). The constructor generates the survey, writes each
// layout's files into a temporary folder, and installs the scripted bridge for as long as the
// object lives. The destructor deletes the folder. The installer is declared after the bridge, so
// it is destroyed first and never outlives the bridge it installed.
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
    // In order: fixed-width records, delimited records, delimited records identified by number,
    // and delimited records with two observations each.
    Layout fixedSingle, delimitedSingle, byIdSingle, delimitedMulti;
    Ui::ScriptedUiBridge bridge;
    std::unique_ptr<Ui::BridgeInstaller> installer;

    BenchSurvey() {
        // The installer is made in the body because the bridge it wraps must already be
        // constructed.
        installer = std::make_unique<Ui::BridgeInstaller>(bridge);
        // Naming the folder by process id lets separate benchmark processes on one machine write
        // without clashing.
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
        // Centres the 400 transponders, which have 399 gaps of 312.5 m, on easting 500000. Half
        // the span is 62,343.75 m, so the first transponder stands at 437,656.25 and the last at
        // 562,343.75.
        so.origin_easting = 500000 - 0.5 * 399 * 312.5;
        truth = synth::MakeSimpleSurveyTruth(so);
        synth::ObservationOptions oo;
        oo.max_horizontal_range = 2000;
        oo.max_events = kObservations;
        // The simulated events come back as one sequence. Write relies on a transponder's events
        // being contiguous in it.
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

    // Splits the events into four files and records each file's path. The observation count is
    // summed from what the writer reports written, not from the events passed in. That sum is the
    // figure ReadLayout checks a reading against.
    void Write(Layout& layout, const std::string& name, const fbformat_struct& format,
               const std::vector<synth::TruthEvent>& all) {
        layout.format = format;
        // Four files, each a run of whole transponder groups.
        const std::size_t parts = 4;
        std::size_t begin = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            // Cuts fall near the quarters and move forward while the next event belongs to the
            // same transponder as the one before. With 1,000,000 events the first cut is tried at
            // 250,000. If events 249,999 and 250,000 share a transponder, the cut slides on until
            // that transponder's events end.
            std::size_t end = p + 1 == parts ? all.size() : all.size() * (p + 1) / parts;
            while (end < all.size() && end > 0 && all[end].transponder == all[end - 1].transponder)
                ++end;
            std::vector<synth::TruthEvent> chunk(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 all.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string path = (folder / (name + std::to_string(p) + ".txt")).string();
            std::vector<synth::TruthObservation> written;
            std::string error;
            // Without all the files no reading could be measured, so a failed write ends the
            // process.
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

// A function-local static: the data is generated on the first call, outside any timed region, and
// removed at normal exit.
BenchSurvey& Survey() {
    static BenchSurvey survey;
    return survey;
}

// One reading of a layout into the vectors given; false when it lost
// observations.
bool ReadLayout(const BenchSurvey::Layout& layout, bool multi, int threads, SourceVector& sources,
                ObservationVector& observations, std::size_t& read) {
    // Receivers, transponders, warnings and the kind flags are filled by the reader but only the
    // transponder count is used here.
    ReceiverVector receivers;
    ReceiverVector transponders;
    std::vector<std::string> warnings;
    bool picks = false, ranges = false, bearings = false, positions = false;
    int matching = kTransponderMatchingOffset;
    DataReadingOptions options;
    options.threads = threads;
    const bool ok =
        multi ? ReadMultiObservationDataFiles(layout.paths, layout.format, observations, picks,
                                              ranges, bearings, positions, sources, receivers,
                                              transponders, false, true, false, matching, warnings,
                                              {}, kMaxLineLength, options)
              : ReadSingleObservationDataFiles(layout.paths, layout.format, observations, picks,
                                               ranges, bearings, positions, sources, receivers,
                                               transponders, false, true, false, matching, warnings,
                                               {}, kMaxLineLength, options);
    // Two observation entries per transponder in the result are left out before comparing with the
    // records written. For example, 1,000,800 entries with 400 transponders gives 1,000,000.
    read = observations.size() - 2 * transponders.size();
    // Either a failed reading or a count that differs from the written total counts as a loss.
    return ok && read == layout.observations;
}

// state.range(0): 0 reads into new, empty vectors (every page of the
// observation vector is new memory); 1 reads into vectors that an earlier
// reading (made before the timing starts) filled and emptied, as reading the
// inputs again does. state.range(1): threads (0: one per core).
void RunReading(benchmark::State& state, BenchSurvey::Layout BenchSurvey::*which, bool multi) {
    BenchSurvey& survey = Survey();
    const BenchSurvey::Layout& layout = survey.*which;
    // Reuse chooses between two settings, per the comment above: observation memory left over from
    // an earlier reading, or new memory every time.
    const bool reuse = state.range(0) != 0;
    const int threads = static_cast<int>(state.range(1));
    std::size_t read = 0;
    SourceVector sources;
    ObservationVector observations;
    // The warm-up reading runs before the loop, so its cost and its allocations are not timed.
    if (reuse) {
        sources = survey.truth.sources;
        if (!ReadLayout(layout, multi, threads, sources, observations, read)) {
            state.SkipWithError("the reading lost observations");
            return;
        }
    }
    for (auto _ : state) {
        // The reset is excluded from the timing. Sources are copied afresh from the truth each
        // time so every reading starts from the same list.
        state.PauseTiming();
        sources = survey.truth.sources;
        // clear keeps the vector's capacity. Swapping with an empty vector instead releases the
        // memory, so the next reading allocates it again.
        if (reuse)
            observations.clear();
        else
            ObservationVector().swap(observations);
        state.ResumeTiming();

        const bool ok = ReadLayout(layout, multi, threads, sources, observations, read);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the reading lost observations");
            break;
        }
    }
    // kIsRate divides by the measured time. For example, 1,000,000 records read in each of 5
    // iterations over 2 s gives 2.5 million records per second.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(read) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["observations"] = static_cast<double>(read);
    state.counters["sources"] = static_cast<double>(survey.truth.sources.size());
}

// The four benchmarks differ only in the layout chosen by member pointer and in whether the
// multi-observation reader is used.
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

// Arguments: reuse (0 new vectors, 1 vectors read into before), threads.
void ReadingArgs(benchmark::internal::Benchmark* b) {
    // Registers four runs: (0, 1), (0, 8), (1, 1) and (1, 8).
    for (int reuse : {0, 1})
        for (int threads : {1, 8})
            b->Args({reuse, threads});
    // Real time is reported because with eight threads the main thread's CPU time would not show
    // the elapsed cost of a reading.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ReadFixedWidthByTime)->Apply(ReadingArgs);
BENCHMARK(BM_ReadDelimitedByTime)->Apply(ReadingArgs);
BENCHMARK(BM_ReadDelimitedByLinePointIndex)->Apply(ReadingArgs);
BENCHMARK(BM_ReadMultiObservationRecords)->Apply(ReadingArgs);

namespace {

// About five million picks against a million shots in four CSV files: the
// first reading of a large survey, timed in a fresh process (a child forked
// before any observation memory exists), as opening a project does.
struct LargeSurvey {
    // Holds a single delimited layout of about five million picks, written the same way as
    // BenchSurvey's layouts.
    std::filesystem::path folder;
    synth::SurveyTruth truth;
    BenchSurvey::Layout layout;

    LargeSurvey() {
        folder = std::filesystem::temp_directory_path() /
                 ("lodrex_obs_bench_large_" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(folder);
        synth::SimpleSurveyOptions so;
        so.parallel_lines = 100;
        so.crossing_lines = 0;
        so.shots_per_line = 10000;
        so.line_spacing = 60;
        so.shot_spacing = 25;
        so.shot_interval_s = 1;
        so.transponder_count = 400;
        so.transponder_spacing = 625;
        so.first_transponder_id = 1001;
        // Centres 400 transponders spaced 625 m on easting 500000. Half of 399 gaps is 124,687.5
        // m.
        so.origin_easting = 500000 - 0.5 * 399 * 625;
        truth = synth::MakeSimpleSurveyTruth(so);
        synth::ObservationOptions oo;
        oo.max_horizontal_range = 2500;
        oo.max_events = 5000000;
        const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, oo);
        layout.format = synth::MakeFormat(kFileFormatUser1, "dhSsRrnx", kFormatDelimited, ",");
        const std::size_t parts = 4;
        std::size_t begin = 0;
        std::uintmax_t bytes = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            // The same cutting rule as BenchSurvey::Write, so no transponder's picks span two
            // files.
            std::size_t end = p + 1 == parts ? events.size() : events.size() * (p + 1) / parts;
            while (end < events.size() && end > 0 &&
                   events[end].transponder == events[end - 1].transponder)
                ++end;
            const std::vector<synth::TruthEvent> chunk(
                events.begin() + static_cast<std::ptrdiff_t>(begin),
                events.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string path = (folder / ("large" + std::to_string(p) + ".csv")).string();
            std::vector<synth::TruthObservation> written;
            std::string error;
            if (!synth::WriteObservationFile(path, layout.format, truth, chunk, {}, &written,
                                             &error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
                std::abort();
            }
            layout.paths.push_back(path);
            layout.observations += written.size();
            // Summed only for the size line printed once the files are written.
            bytes += std::filesystem::file_size(path);
            begin = end;
        }
        std::fprintf(stderr, "large survey: %zu picks, %zu shots, %.0f MB of CSV\n",
                     layout.observations, truth.sources.size(), double(bytes) / 1e6);
    }
    ~LargeSurvey() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Built on first use, before the timed loop of BM_FirstReadFreshProcess, so generating and writing
// five million picks is never timed.
LargeSurvey& Large() {
    static LargeSurvey survey;
    return survey;
}

// state.range(0): threads. Each iteration forks a child that reads once into
// new vectors and sends back its time.
void BM_FirstReadFreshProcess(benchmark::State& state) {
    LargeSurvey& survey = Large();
    // Called for its side effect: it installs the scripted bridge (and writes the smaller layouts)
    // before any fork, so each child inherits an installed bridge.
    Survey(); // the bridge
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        // The pipe carries one double from child to parent: the reading time, or -1 after a failed
        // reading.
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t pid = fork();
        // The child times only the reading, not the copy of the sources.
        if (pid == 0) {
            close(fds[0]);
            SourceVector sources = survey.truth.sources;
            ObservationVector observations;
            std::size_t read = 0;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = ReadLayout(survey.layout, false, threads, sources, observations, read);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double result = ok ? seconds : -1.0;
            const ssize_t n = write(fds[1], &result, sizeof result);
            // _exit skips static destructors. Running them would make the child delete the
            // temporary folders the parent still reads from.
            _exit(n == sizeof result ? 0 : 1);
        }
        // Closing the parent's write end means the read below returns short, rather than blocking,
        // if the child ends without writing.
        close(fds[1]);
        double seconds = -1;
        const ssize_t n = read(fds[0], &seconds, sizeof seconds);
        close(fds[0]);
        int status = 0;
        // Reaps the child before the next fork.
        waitpid(pid, &status, 0);
        // A failed fork, a short read or a negative time all stop the benchmark with an error.
        if (pid < 0 || n != sizeof seconds || seconds < 0) {
            state.SkipWithError("the reading in the child failed");
            break;
        }
        // The iteration's time is the child's own measure, so fork and process start-up are left
        // out.
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    if (times.empty())
        return;
    // Sorting gives the fastest time first. With three iterations the median is the element at
    // index 1.
    std::sort(times.begin(), times.end());
    const double n = static_cast<double>(survey.layout.observations);
    state.counters["obs/s_best"] = n / times.front();
    state.counters["obs/s_median"] = n / times[times.size() / 2];
    state.counters["observations"] = n;
}

} // namespace

// Three forked readings each on one thread and on eight threads, timed by the children's own
// measure.
BENCHMARK(BM_FirstReadFreshProcess)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
