// The locale-free number converter against the C library's strtod, on the
// fields an SPS source or receiver record holds: line and point numbers,
// eastings, northings, depths, times. Both read the same NUL-terminated
// fields; the figure is fields converted per second.
#include "common/Stringutils.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Fields {
    std::string bytes;                // every field, each followed by a NUL
    std::vector<std::size_t> offsets; // where each field starts
    std::vector<std::size_t> lengths;
};

// Fixed-column SPS fields, blank-padded on the left as the records have them.
const Fields& SpsFields() {
    static const Fields fields = [] {
        Fields f;
        synth::Rng rng(20240501);
        const int records = 20000;
        for (int r = 0; r < records; ++r) {
            const std::string texts[] = {
                Format("%10.2f", 1000.0 + static_cast<double>(r / 400)),       // line
                Format("%10.2f", 5000.0 + static_cast<double>(r % 400) * 2.0), // point
                Format("%4.1f", rng.Uniform(0.0, 99.0)),                       // point depth
                Format("%4.0f", rng.Uniform(0.0, 9999.0)),                     // datum
                Format("%2.0f", rng.Uniform(0.0, 99.0)),                       // uphole time
                Format("%4.1f", rng.Uniform(-999.0, 999.0)),                   // water depth
                Format("%9.1f", rng.Uniform(400000.0, 700000.0)),              // easting
                Format("%10.1f", rng.Uniform(6000000.0, 7000000.0)),           // northing
                Format("%6.1f", rng.Uniform(-300.0, 300.0)),                   // elevation
                Format("%3.0f", rng.Uniform(1.0, 365.0)),                      // day
                Format("%06.0f", rng.Uniform(0.0, 235959.0)),                  // time
                Format("%12.6f", rng.Normal() * 1e3),                          // free field
            };
            for (const std::string& t : texts) {
                f.offsets.push_back(f.bytes.size());
                f.lengths.push_back(t.size());
                f.bytes += t;
                f.bytes += '\0';
            }
        }
        return f;
    }();
    return fields;
}

void BM_AtofDot(benchmark::State& state) {
    const Fields& f = SpsFields();
    const std::size_t n = f.offsets.size();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += AtofDot(std::string_view(f.bytes.data() + f.offsets[i], f.lengths[i]));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["fields"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AtofDot);

// strtod as the C library gives it (under the C locale here; under a desktop
// locale it would also read "." wrongly).
void BM_Strtod(benchmark::State& state) {
    const Fields& f = SpsFields();
    const std::size_t n = f.offsets.size();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += std::strtod(f.bytes.data() + f.offsets[i], nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["fields"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Strtod);

// The two must agree on every field, or the comparison means nothing.
const bool agree = [] {
    const Fields& f = SpsFields();
    for (std::size_t i = 0; i < f.offsets.size(); ++i)
        if (AtofDot(std::string_view(f.bytes.data() + f.offsets[i], f.lengths[i])) !=
            std::strtod(f.bytes.data() + f.offsets[i], nullptr))
            std::abort();
    return true;
}();

} // namespace
