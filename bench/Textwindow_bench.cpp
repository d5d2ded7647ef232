// The text window's work on a million-line listing: reading the lines from
// bytes, a find that misses (a full scan), the filter, Replace All, and the
// data table's separated text. Figures are lines (or cells) per second.
#include "common/Fileutils.h"
#include "common/Stringutils.h"
#include "common/Tabletext.h"
#include "common/Textbuffer.h"
#include "common/Textsearch.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

// Each lines/s counter below divides this count by the time, so changing it changes both the
// listing and the rate.
constexpr int kLines = 1'000'000;

// The listing is built on the first call and kept for the process, the same on every run because
// of the fixed seed 7. Each line ends in CRLF, and every ninth line (i % 9 == 0) carries "reject"
// in place of "ok": 111,112 of the million lines.
const std::string& Listing() {
    static const std::string text = [] {
        synth::Rng rng(7);
        std::string s;
        // Reserving about 64 bytes a line up front keeps the string from regrowing a million times
        // while the listing is built.
        s.reserve(static_cast<std::size_t>(kLines) * 64);
        for (int i = 0; i < kLines; ++i)
            s += Format("T%04d %6d %6d S%06d.%d %10.2f %9.3f %s\r\n", 1001 + i / 700, 2101 + i % 3,
                        5001 + i, 330000 + i, i % 4, rng.Uniform(500, 1500), rng.Uniform(300, 900),
                        i % 9 ? "ok" : "reject");
        return s;
    }();
    return text;
}

// Hands out the listing in pieces, as a file reader would. It keeps only a reference, which is
// enough because Listing() returns a static string.
class StringReader final : public ByteReader {
public:
    explicit StringReader(const std::string& s) : s_(s) {}
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override {
        // Each call serves at most what is left, so once every byte is served it returns 0. For
        // example, with 10 bytes left and n = 4096, it copies 10 and then returns 0 on the next
        // call.
        const std::size_t k = std::min(n, s_.size() - at_);
        std::memcpy(buffer, s_.data() + at_, k);
        at_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    const std::string& s_;
    std::size_t at_ = 0;
};

TextBuffer MakeBuffer() {
    TextBuffer t;
    t.SetText(Listing());
    return t;
}

void BM_ReadTextLines(benchmark::State& state) {
    Listing(); // built once, outside the timing
    for (auto _ : state) {
        // A new reader each iteration starts again at byte 0, and the new vectors mean the growing
        // of the line storage is timed too.
        StringReader reader(Listing());
        std::vector<std::string> lines;
        TextLayout layout;
        ReadTextLines(reader, lines, layout);
        benchmark::DoNotOptimize(lines.data());
    }
    // kIsIterationInvariantRate multiplies kLines by the iterations and divides by the elapsed
    // time.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadTextLines)->Unit(benchmark::kMillisecond);

void BM_FindMiss(benchmark::State& state) {
    const TextBuffer t = MakeBuffer();
    // An argument of 1 sets matchCase. "absent" occurs nowhere in the listing, so FindDown scans
    // every line from the start.
    const SearchOptions options{state.range(0) != 0, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(FindDown(t, t.Start(), "absent", options));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(options.matchCase ? "match case" : "ignore case");
}
BENCHMARK(BM_FindMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterThenRestore(benchmark::State& state) {
    TextBuffer t = MakeBuffer();
    {
        // Once untimed: the first snapshot pays for fresh memory from the system.
        TextFilter warm;
        warm.Apply(t, "reject", true);
        warm.Apply(t, "", false);
    }
    for (auto _ : state) {
        TextFilter f;
        // The filter and the following Apply with an empty pattern are timed as a pair on the same
        // buffer. The argument picks the third parameter of the first Apply.
        f.Apply(t, "reject", state.range(0) != 0);
        f.Apply(t, "", false);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterThenRestore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
    for (auto _ : state) {
        // Replace All changes the buffer, so each iteration gets a fresh buffer, built outside the
        // timing. Iterations(3) keeps the run short.
        state.PauseTiming();
        TextBuffer t = MakeBuffer();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReplaceAll(t, t.Start(), t.End(), "reject", "REJECTED", {}));
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableSeparatedText(benchmark::State& state) {
    // Six by 100,000 gives the 600,000 cells counted below. The cells read like "42.03" for row
    // 42, column 3.
    TableCells cells(6, 100'000);
    for (int r = 0; r < cells.RowCount(); ++r)
        for (int c = 0; c < cells.ColumnCount(); ++c)
            cells.SetCell(c, r, Format("%d.%02d", r, c));
    for (auto _ : state)
        benchmark::DoNotOptimize(SeparatedText(cells, ',', {}, "\r\n"));
    state.counters["cells/s"] =
        benchmark::Counter(600'000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableSeparatedText)->Unit(benchmark::kMillisecond);

} // namespace
