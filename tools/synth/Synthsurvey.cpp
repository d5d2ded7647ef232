/*
 * Advances a 64-bit counter and scrambles it with shifts and multiplies, maps the top 53 bits into
 * [0, 1), and turns two uniforms into a normal deviate.
 */
#include "synth/Synthsurvey.h"

#include <cmath>

namespace synth {

uint64_t Rng::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Uniform() {
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::Normal() {
    double u1 = Uniform();
    double u2 = Uniform();
    if (u1 < 1e-300)
        u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

} // namespace synth
