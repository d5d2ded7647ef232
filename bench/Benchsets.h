#pragma once
// One parameter set and one rejection-limit set for the adjustment benchmarks, with the
// access through which the adjuster and the worker read them.

#include "engine/Computeparms.h"

#include <cstdint>
#include <vector>

struct BenchSets {
    BenchSets() {
        parms[0].Max_Iterations = 30;
        parms[0].Min_Pick_Time = 150;
    }
    BenchSets(const BenchSets&) = delete;
    BenchSets& operator=(const BenchSets&) = delete;

    // The position limits of a typical survey (metres; unit variance and symmetry as set).
    BenchSets& WithLimits() {
        limits[0].Max_Delta_Pos = 50;
        limits[0].Max_Sma = 5;
        limits[0].Max_Extrel = 10;
        limits[0].Max_Uv = 5;
        limits[0].Max_Symmetry = 50;
        return *this;
    }

    std::vector<compute_parms_struct> parms = std::vector<compute_parms_struct>(1);
    std::vector<rejection_parms_struct> limits = std::vector<rejection_parms_struct>(1);
    int32_t parmsIndex = 0;
    int32_t limitsIndex = 0;
    const ComputeSetAccess access{&parms, &parmsIndex, &limits, &limitsIndex};
};
