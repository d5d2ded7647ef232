/*
 * Builds a survey in memory for engine tests. Source, Transponder and Obs each append one record
 * and return its position, which later calls pass around as an index. The parameter and limit
 * vectors each hold one entry, reached through P() and L(), and sets points at both vectors and
 * their index fields. Adjust calls Prepare, which reads parms[0] anew each time, and then adjusts
 * one transponder, so edits made through P() take effect on the next Adjust. RecordingHooks logs
 * the adjuster's pause points so tests can count passes and restarts.
 */
#pragma once
// A small survey in memory for the engine tests: sources, transponders and
// observations added by hand, one parameter set and one (generous) limit set,
// and an adjuster over them.
#include "engine/Compute.h"
#include "engine/Computeparms.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace enginetest {

// Sets the four float limits to 1e6 and Max_Symmetry to 100; any other field keeps the value the
// struct gets when default-constructed.
inline rejection_parms_struct GenerousLimits() {
    rejection_parms_struct l;
    l.Max_Delta_Pos = 1e6f;
    l.Max_Sma = 1e6f;
    l.Max_Extrel = 1e6f;
    l.Max_Uv = 1e6f;
    l.Max_Symmetry = 100;
    return l;
}

struct TestSurvey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
    // Holds one default-constructed entry; parmsIndex 0 selects it.
    std::vector<compute_parms_struct> parms = std::vector<compute_parms_struct>(1);
    int32_t parmsIndex = 0;
    std::vector<rejection_parms_struct> limits =
        std::vector<rejection_parms_struct>(1, GenerousLimits());
    int32_t limitsIndex = 0;
    // Holds the addresses of the four members above, which are declared earlier and so already
    // exist when this is built.
    ComputeSetAccess sets{&parms, &parmsIndex, &limits, &limitsIndex};
    bool suppress = true;
    // Declared after the three vectors, so they are constructed before the adjuster receives them.
    TransponderAdjuster adjuster{sources, transponders, observations};

    TestSurvey() = default;
    // Copying is deleted because sets holds addresses of this object's own members, so a copy
    // would point back into the original.
    TestSurvey(const TestSurvey&) = delete;
    TestSurvey& operator=(const TestSurvey&) = delete;

    compute_parms_struct& P() { return parms[0]; }
    rejection_parms_struct& L() { return limits[0]; }

    int Source(double e, double n, double workingDepth = 0) {
        source_struct s;
        s.easting = e;
        s.northing = n;
        s.working_depth = workingDepth;
        // Marked as matched, so that every source added by hand starts out matched.
        s.matched = true;
        sources.push_back(s);
        return static_cast<int>(sources.size()) - 1;
    }
    // Preplot and current positions start out equal.
    int Transponder(double e, double n, double depth = 0) {
        receiver_struct r;
        r.preplot_easting = e;
        r.preplot_northing = n;
        r.preplot_depth = depth;
        r.current_easting = e;
        r.current_northing = n;
        r.current_depth = depth;
        transponders.push_back(r);
        return static_cast<int>(transponders.size()) - 1;
    }
    // t and s are stored as given, with no range check against the vectors.
    int Obs(int t, int s, char type, double raw) {
        FB_struct o;
        o.transponder_index = t;
        o.source_index = s;
        o.type = type;
        o.raw = raw;
        observations.push_back(o);
        return static_cast<int>(observations.size()) - 1;
    }
    // The horizontal distance from source s to (e, n).
    double Horizontal(int s, double e, double n) const {
        const source_struct& src = sources[static_cast<size_t>(s)];
        // Depth is ignored: a source at (3, 4) gives 5 to the point (0, 0).
        return std::hypot(src.easting - e, src.northing - n);
    }

    void Prepare() { adjuster.PrepareRun(RunCopiesOf(parms[0]), &sets, &suppress); }
    // Prepares a run and adjusts one transponder.
    AdjustOutcome Adjust(int t, AdjustmentHooks* hooks = nullptr) {
        Prepare();
        return adjuster.AdjustTransponder(t, hooks);
    }
    receiver_struct& Rx(int t) { return transponders[static_cast<size_t>(t)]; }
    FB_struct& Ob(int i) { return observations[static_cast<size_t>(i)]; }
};

// Records the pause points; a restarted pass shows as a repeated count.
struct RecordingHooks : AdjustmentHooks {
    std::function<void(int32_t completed)> onPass;
    std::vector<int32_t> passes;
    int begins = 0;
    int ends = 0;
    bool reportWaited = false;

    // Records the completed count, lets onPass react to it, and returns reportWaited to the
    // caller.
    bool BeforePass(int32_t, int32_t completed) override {
        passes.push_back(completed);
        if (onPass)
            onPass(completed);
        return reportWaited;
    }
    void PassesBegin() override { ++begins; }
    void PassesEnd() override { ++ends; }
    // Counts adjacent equal entries: passes {0, 1, 1, 2, 2} give 2.
    int Restarts() const {
        int r = 0;
        for (size_t i = 1; i < passes.size(); ++i)
            if (passes[i] == passes[i - 1])
                ++r;
        return r;
    }
};

} // namespace enginetest
