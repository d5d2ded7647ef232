// Position readers against the floor of simply counting a file's lines:
// a generated SPS 2.1 source file of 1,000,000 records and a receiver file of
// 100,000 records. Prints records per second and how many times longer the
// reader takes than counting the same file's lines in the same run.
#include "common/Fileutils.h"
#include "input/Positionfiles.h"
#include "synth/Synthpositions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The generated files, written once for the whole run and removed at exit.
class BenchFiles {
public:
    BenchFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lodrex-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        synth::PositionSurveyOptions options;
        options.seed = 2024;
        options.sourceLines = 100;
        options.shotsPerLine = 10000; // 1,000,000 S records
        options.receiverLines = 100;
        options.receiversPerLine = 1000; // 100,000 R records
        options.multiIndexShare = 0;
        const synth::PositionSurvey survey = synth::GeneratePositionSurvey(options);
        const synth::PositionFileOptions files{2, synth::LineEnding::CRLF, true, true};
        sources = JoinPath(folder_, "sources.s");
        receivers = JoinPath(folder_, "receivers.r");
        if (!synth::WriteSpsSourceFile(sources, survey.sources, files) ||
            !synth::WriteSpsReceiverFile(receivers, survey.receivers, files))
            throw std::runtime_error("cannot write the benchmark files");
        sourceCount = survey.sources.size();
        receiverCount = survey.receivers.size();
        // The same sources in eight files of a line list each.
        const std::size_t n = survey.sources.size();
        for (std::size_t k = 0; k < kSourceParts; ++k) {
            const SourceVector part(
                survey.sources.begin() + static_cast<std::ptrdiff_t>(n * k / kSourceParts),
                survey.sources.begin() + static_cast<std::ptrdiff_t>(n * (k + 1) / kSourceParts));
            sourceParts.push_back(JoinPath(folder_, "part" + std::to_string(k) + ".s"));
            if (!synth::WriteSpsSourceFile(sourceParts.back(), part, files))
                throw std::runtime_error("cannot write the benchmark files");
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    static constexpr std::size_t kSourceParts = 8;
    std::string sources, receivers;
    std::vector<std::string> sourceParts;
    std::size_t sourceCount = 0, receiverCount = 0;

private:
    std::string folder_;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The floor: every line of the file found and counted, nothing parsed.
std::size_t CountLines(const std::string& path) {
    FileByteReader file;
    if (!file.Open(path))
        return 0;
    LineReader reader(file);
    std::string_view line;
    std::size_t n = 0;
    while (reader.Next(line))
        ++n;
    return n;
}

template <class Read>
void Measure(benchmark::State& state, const std::string& path, std::size_t expected, Read read) {
    double readSeconds = 0, countSeconds = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CountLines(path));
        countSeconds += Seconds(start);

        start = std::chrono::steady_clock::now();
        const std::size_t n = read();
        const double s = Seconds(start);
        readSeconds += s;
        state.SetIterationTime(s);
        if (n != expected) {
            state.SkipWithError("wrong record count");
            return;
        }
        records += n;
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records) / readSeconds);
    state.counters["lines_per_s_counting"] =
        benchmark::Counter(static_cast<double>(records) / countSeconds);
    state.counters["read_vs_count"] = benchmark::Counter(readSeconds / countSeconds);
}

// The vector is emptied but keeps its memory between iterations, as the main
// window's vectors do when inputs are read again; the first-read variants
// start from a new vector each time and so also pay for the first touch of
// every page of it.
void BM_ReadSpsSourceFile21(benchmark::State& state) {
    BenchFiles& files = Files();
    SourceVector sources;
    Measure(state, files.sources, files.sourceCount, [&] {
        sources.clear();
        ReadSpsSourceFile(files.sources, 0, sources, 2, 2, 10);
        return sources.size();
    });
}
BENCHMARK(BM_ReadSpsSourceFile21)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadSpsSourceFile21FirstRead(benchmark::State& state) {
    BenchFiles& files = Files();
    Measure(state, files.sources, files.sourceCount, [&] {
        SourceVector sources;
        ReadSpsSourceFile(files.sources, 0, sources, 2, 2, 10);
        return sources.size();
    });
}
BENCHMARK(BM_ReadSpsSourceFile21FirstRead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The sources of eight files into a new vector: state.range(0) 0 reads them
// file by file into it; otherwise side by side on that many threads. The
// floor counted is the lines of the eight files.
void BM_ReadSpsSourceFilesOfAList(benchmark::State& state) {
    BenchFiles& files = Files();
    const int threads = static_cast<int>(state.range(0));
    double readSeconds = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SourceVector sources;
        if (threads == 0) {
            for (std::size_t i = 0; i < files.sourceParts.size(); ++i)
                ReadSpsSourceFile(files.sourceParts[i], static_cast<int32_t>(i), sources, 2, 2, 10);
        } else {
            ReadSourceFilesSideBySide(files.sourceParts, sources, SourceFileReading(), threads);
        }
        const double s = Seconds(start);
        readSeconds += s;
        state.SetIterationTime(s);
        if (sources.size() != files.sourceCount) {
            state.SkipWithError("wrong record count");
            return;
        }
        records += sources.size();
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records) / readSeconds);
}
BENCHMARK(BM_ReadSpsSourceFilesOfAList)
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_ReadSpsReceiverFile21(benchmark::State& state) {
    BenchFiles& files = Files();
    ReceiverVector receivers;
    Measure(state, files.receivers, files.receiverCount, [&] {
        receivers.clear();
        ReadSpsReceiverFile(files.receivers, receivers, 2, 2, 10, 0);
        return receivers.size();
    });
}
BENCHMARK(BM_ReadSpsReceiverFile21)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadSpsReceiverFile21FirstRead(benchmark::State& state) {
    BenchFiles& files = Files();
    Measure(state, files.receivers, files.receiverCount, [&] {
        ReceiverVector receivers;
        ReadSpsReceiverFile(files.receivers, receivers, 2, 2, 10, 0);
        return receivers.size();
    });
}
BENCHMARK(BM_ReadSpsReceiverFile21FirstRead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
