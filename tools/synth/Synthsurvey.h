#pragma once
// Synthetic surveys for tests, benchmarks and the demo project: every value
// written comes from a seed, and the exact values are kept for comparison.
#include <cstdint>

namespace synth {

// A small, fast, reproducible generator (SplitMix64), the same on every
// platform, unlike the standard library's distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in [0, 1).
    double Uniform();
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Standard normal (Box-Muller).
    double Normal();

private:
    uint64_t state_;
};

} // namespace synth
