#include "engine/Compute.h"

#include "common/Scriptedbridge.h"
#include "engine/Enginetestsurvey.h"
#include "synth/Synthobservations.h"
#include "synth/Synthsurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

using enginetest::RecordingHooks;
using enginetest::TestSurvey;

namespace {

constexpr double kPi = std::numbers::pi;

// The computed value of each type from its definition, independent of the
// engine's formulation.
double Definition(char type, bool solveDepth, double e, double n, double depth, double se,
                  double sn, double zs, double g) {
    const double dE = e - se, dN = n - sn, dZ = depth - zs;
    switch (type) {
    case 'E':
        return e;
    case 'N':
        return n;
    case 'T':
    case 'H':
        return std::hypot(dE, dN);
    case 'L':
        return solveDepth ? std::sqrt(dE * dE + dN * dN + dZ * dZ) : std::hypot(dE, dN);
    case 'X':
        return dE * std::cos(g) - dN * std::sin(g);
    case 'Y':
        return dE * std::sin(g) + dN * std::cos(g);
    case 'Z':
        return solveDepth ? dZ : 0.0;
    case 'B':
        return std::atan2(dE, dN);
    }
    return 0;
}

ObservationEquation Eval(char type, bool solveDepth, double e, double n, double depth, double se,
                         double sn, double zs, double g) {
    return EvaluateObservation(type, e, n, depth, se, sn, zs, std::cos(g), std::sin(g), solveDepth);
}

} // namespace

TEST(ObservationEquations, RowsAreDerivativesOfComputedValues) {
    struct Case {
        const char* name;
        char type;
        bool solveDepth;
    };
    const Case cases[] = {
        {"easting", 'E', false},    {"northing", 'N', false}, {"pick", 'T', true},
        {"horizontal", 'H', false}, {"slope 3-D", 'L', true}, {"slope reduced", 'L', false},
        {"usbl x", 'X', false},     {"usbl y", 'Y', true},    {"usbl z", 'Z', true},
        {"bearing", 'B', false},
    };
    // Positions in several quadrants around the source, so that signs and the
    // bearing's branches are all visited.
    const double positions[][3] = {{1000, 2000, 80}, {400, 2300, 15}, {-250, -900, 120}};
    const double se = 300, sn = 1800, zs = 6, g = 0.7;
    const double h = 1e-4;
    for (const Case& c : cases)
        for (const auto& pos : positions) {
            const double e = pos[0], n = pos[1], d = pos[2];
            const ObservationEquation eq = Eval(c.type, c.solveDepth, e, n, d, se, sn, zs, g);
            EXPECT_NEAR(eq.computed, Definition(c.type, c.solveDepth, e, n, d, se, sn, zs, g), 1e-9)
                << c.name;
            const double fd[3] = {
                (Eval(c.type, c.solveDepth, e + h, n, d, se, sn, zs, g).computed -
                 Eval(c.type, c.solveDepth, e - h, n, d, se, sn, zs, g).computed) /
                    (2 * h),
                (Eval(c.type, c.solveDepth, e, n + h, d, se, sn, zs, g).computed -
                 Eval(c.type, c.solveDepth, e, n - h, d, se, sn, zs, g).computed) /
                    (2 * h),
                (Eval(c.type, c.solveDepth, e, n, d + h, se, sn, zs, g).computed -
                 Eval(c.type, c.solveDepth, e, n, d - h, se, sn, zs, g).computed) /
                    (2 * h)};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(eq.row[k], fd[k], 1e-8) << c.name << " column " << k << " at " << e;
        }
}

TEST(ObservationEquations, ZeroDifferencesAndBearingWrap) {
    // A source exactly north of the transponder: dE becomes 1e-7, so rows stay finite.
    const ObservationEquation h = Eval('H', false, 0, 0, 0, 0, -100, 0, 0);
    EXPECT_NEAR(h.computed, 100, 1e-12);
    EXPECT_NEAR(h.row[0], 1e-9, 1e-15);
    EXPECT_NEAR(h.row[1], 1, 1e-12);
    // Source on the transponder: both differences substituted.
    const ObservationEquation b = Eval('B', false, 5, 5, 0, 5, 5, 0, 0);
    EXPECT_NEAR(b.computed, kPi / 4, 1e-12);
    EXPECT_TRUE(std::isfinite(b.row[0]) && std::isfinite(b.row[1]));
    const ObservationEquation z = Eval('Z', true, 0, 0, 6, 1, 1, 6, 0);
    EXPECT_EQ(z.computed, 1e-7);

    EXPECT_NEAR(WrapBearingMisclosure(3.1 - (-3.1)), 6.2 - 2 * kPi, 1e-12);
    EXPECT_NEAR(WrapBearingMisclosure(-3.1 - 3.1), -6.2 + 2 * kPi, 1e-12);
    EXPECT_EQ(WrapBearingMisclosure(0.5), 0.5);
    EXPECT_NEAR(WrapBearingMisclosure(3.1 - (-3.1)), -0.0832, 1e-4);
}

namespace {

// Eight matched sources on a circle of 500 m around (1000, 2000).
void Ring(TestSurvey& s, int count = 8, double radius = 500, double e = 1000, double n = 2000) {
    for (int i = 0; i < count; ++i) {
        const double a = 2 * kPi * i / count + 0.3;
        s.Source(e + radius * std::sin(a), n + radius * std::cos(a));
    }
}

} // namespace

TEST(Adjustment, ExactObservationsOfEveryTypeConverge) {
    TestSurvey s;
    Ring(s);
    const double te = 1000, tn = 2000, depth = 80;
    const int t = s.Transponder(1030, 1975, depth);
    s.Rx(t).water_depth = 80;
    s.P().Default_Bearing_Sd = 0.1f;
    s.P().Poly_Order = 2;
    // The polynomial is refitted to the ranges from the current position, so
    // the picks pull towards it and convergence is linear: iterate to the end.
    s.P().Convergence = 1e-8f;
    s.P().Max_Iterations = 1000;
    // Picks from sources at several distances, so that the polynomial is fixed.
    for (int i = 0; i < 8; ++i) {
        const double a = 2 * kPi * i / 8 + 0.1;
        const int src =
            s.Source(te + (200 + 100 * i) * std::sin(a), tn + (200 + 100 * i) * std::cos(a));
        s.Obs(t, src, 'T', s.Horizontal(src, te, tn) / 1.5);
    }
    s.Obs(t, 0, 'H', s.Horizontal(0, te, tn));
    s.Obs(t, 1, 'H', s.Horizontal(1, te, tn));
    // Slope ranges reduced with the water depth (source working depth 0).
    s.Obs(t, 2, 'L', std::hypot(s.Horizontal(2, te, tn), 80.0));
    s.Obs(t, 3, 'L', std::hypot(s.Horizontal(3, te, tn), 80.0));
    const double g = 0.4;
    const double dE = te - s.sources[4].easting, dN = tn - s.sources[4].northing;
    record_extras_struct heading;
    heading.gyro = g;
    s.observations.SetExtras(s.Ob(s.Obs(t, 4, 'X', dE * std::cos(g) - dN * std::sin(g))), heading);
    s.observations.SetExtras(s.Ob(s.Obs(t, 4, 'Y', dE * std::sin(g) + dN * std::cos(g))), heading);
    for (int i : {5, 6})
        s.Obs(t, i, 'B', std::atan2(te - s.sources[i].easting, tn - s.sources[i].northing));

    RecordingHooks hooks;
    ASSERT_EQ(s.Adjust(t, &hooks), AdjustOutcome::Completed);
    const receiver_struct& r = s.Rx(t);
    EXPECT_EQ(r.status, kRxSolved) << FormatFailureReasons(r.failures);
    EXPECT_TRUE(r.result_valid);
    EXPECT_NEAR(r.current_easting, te, 1e-6);
    EXPECT_NEAR(r.current_northing, tn, 1e-6);
    EXPECT_EQ(r.current_depth, depth);
    EXPECT_EQ(static_cast<int>(hooks.passes.size()), r.iterations);
    EXPECT_EQ(hooks.begins, 1);
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_EQ(r.observation_count, 16);
    EXPECT_EQ(r.degrees_of_freedom, 14);
    EXPECT_EQ(r.coefficient_count, 2);
    EXPECT_NEAR(r.coefficients[1], 1.5, 1e-6);
    EXPECT_LT(r.unit_variance, 1e-6);
    EXPECT_EQ(r.set_code, 0);
    EXPECT_FALSE(r.depth_known);
    for (const FB_struct& o : s.observations) {
        EXPECT_EQ(o.status, kObsGood);
        EXPECT_TRUE(o.used);
        // Pick times enter the polynomial in single precision (~1e-4 m of range).
        EXPECT_NEAR(o.residual, 0, o.type == 'T' ? 1e-4 : 1e-6) << o.type;
    }
    EXPECT_EQ(s.adjuster.ObservationPasses(), 16 * r.iterations);
}

TEST(Adjustment, EarlyConvergenceStillRunsFourPasses) {
    TestSurvey s;
    Ring(s);
    const int t = s.Transponder(1003, 1998);
    for (int i = 0; i < 8; ++i)
        s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    RecordingHooks hooks;
    ASSERT_EQ(s.Adjust(t, &hooks), AdjustOutcome::Completed);
    EXPECT_EQ(s.Rx(t).status, kRxSolved);
    EXPECT_NEAR(s.Rx(t).current_easting, 1000, 1e-9);
    EXPECT_NEAR(s.Rx(t).current_northing, 2000, 1e-9);
    EXPECT_EQ(s.Rx(t).iterations, 4);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), hooks.passes);
}

// Six sources around (1000, 2000), neither point-symmetric nor at one
// distance: a reduction error that depends on the range cannot cancel out at
// the centre, it moves the position and leaves residuals.
constexpr double kLopsidedOffsets[6][2] = {{420, 60},  {-130, 390}, {-310, -90},
                                           {90, -520}, {260, 240},  {-60, 170}};

TEST(Adjustment, SlopeRangeReductionsByDepthOption) {
    // Each case builds slope ranges from the vertical difference the option
    // implies (and the turnaround time and scale it sets); a correct
    // reduction gives exact horizontal ranges: the truth, residuals of
    // rounding size and a unit variance of about 0.
    struct Case {
        const char* name;
        bool useCable, usePinger, computeDepth, measured, own;
        double preplotDepth;
        double dz; // the vertical difference the raw values carry
        double expectedDepth;
        double tat = 0, scale = 1;
    };
    // The water depth field holds something else (as after an Output SPS):
    // no reduction reads it.
    const double cable = 90, pinger = 5, water = 333, working = 4, measured = 60, preplot = 70;
    const Case cases[] = {
        {"cable and pinger", true, true, false, false, false, 0, cable - pinger, 0},
        {"cable, source depth", true, false, false, false, false, 0, cable - working, 0},
        // A record with its own position has no working depth: the surface.
        {"cable, own position", true, false, false, false, true, 0, cable, 0},
        {"measured depth", false, false, false, true, false, 0, measured, measured + pinger},
        // Without a measured depth: the depth the adjustment holds.
        {"preplot depth", false, false, false, false, false, preplot, preplot - working, 0},
        {"pinger, preplot depth", false, true, false, false, false, preplot, preplot - working, 0},
        {"running default depth", false, false, false, false, false, 0,
         kInitialDefaultDepth - working, 0},
        {"own position", false, false, false, false, true, preplot, preplot, 0},
        // Depth solved: a true slope range from the pinger depth to 80 m.
        {"depth solved", false, true, true, false, false, 50, 80 - pinger, 80},
        {"cable and pinger, turnaround and scale", true, true, false, false, false, 0,
         cable - pinger, 0, 0.75, 1.25},
        {"depth solved, turnaround and scale", false, true, true, false, false, 50, 80 - pinger, 80,
         0.75, 0.8},
    };
    for (const Case& c : cases) {
        TestSurvey s;
        for (const auto& off : kLopsidedOffsets)
            s.Source(1000 + off[0], 2000 + off[1], working);
        const int t = s.Transponder(1020, 1990, c.preplotDepth);
        s.Rx(t).water_depth = static_cast<float>(water);
        s.P().Use_Cable_Depth = c.useCable;
        s.P().Cable_Depth = static_cast<float>(cable);
        s.P().Use_Pinger_Depth = c.usePinger;
        s.P().Pinger_Depth = static_cast<float>(pinger);
        s.P().Compute_Depth = c.computeDepth;
        s.P().Tat = static_cast<float>(c.tat);
        s.P().Scale = static_cast<float>(c.scale);
        const double scale = static_cast<float>(c.scale); // as the run holds it
        for (int i = 0; i < 6; ++i) {
            // observed = sqrt(r^2 - dz^2) x scale (or r x scale for a slope
            // range kept), r = raw - turnaround time.
            const double h = s.Horizontal(i, 1000, 2000);
            const double r =
                c.computeDepth ? std::hypot(h, c.dz) / scale : std::hypot(h / scale, c.dz);
            const int o = s.Obs(t, i, 'L', r + static_cast<float>(c.tat));
            record_extras_struct ex;
            if (c.measured)
                ex.depth = measured;
            if (c.own) {
                const source_struct& src = s.sources[static_cast<size_t>(i)];
                ex.own_position = true;
                ex.own_easting = src.easting;
                ex.own_northing = src.northing;
                s.Ob(o).source_index = -1;
            }
            s.observations.SetExtras(s.Ob(o), ex);
        }
        ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed) << c.name;
        const receiver_struct& r = s.Rx(t);
        EXPECT_EQ(r.status, kRxSolved) << c.name << ": " << FormatFailureReasons(r.failures);
        EXPECT_NEAR(r.current_easting, 1000, 1e-6) << c.name;
        EXPECT_NEAR(r.current_northing, 2000, 1e-6) << c.name;
        EXPECT_LT(r.unit_variance, 1e-12) << c.name;
        for (const FB_struct& o : s.observations)
            EXPECT_NEAR(o.residual, 0, 1e-6) << c.name;
        if (c.expectedDepth != 0) {
            EXPECT_TRUE(r.depth_known) << c.name;
            EXPECT_NEAR(r.current_depth, c.expectedDepth, 1e-6) << c.name;
        }
        EXPECT_EQ(r.depth_count, c.measured ? 6 : 0) << c.name;
    }
}

// Horizontal ranges, USBL offsets and depths with a turnaround time, a scale
// and a delay: observed = (raw - turnaround time - delay) x scale.
TEST(Adjustment, TurnaroundTimeScaleAndDelayOfRangesAndUsbl) {
    const double tat = 0.6, scale = static_cast<float>(1.1), delay = 0.25, depth = 75;
    for (const char* kind : {"ranges", "usbl"}) {
        const bool usbl = std::string(kind) == "usbl";
        TestSurvey s;
        for (const auto& off : kLopsidedOffsets)
            s.Source(1000 + off[0], 2000 + off[1]);
        const int t = s.Transponder(1015, 1985, 50);
        s.P().Tat = static_cast<float>(tat);
        s.P().Scale = static_cast<float>(scale);
        s.P().Compute_Depth = usbl;
        auto raw = [&](double value, double d) {
            return value / scale + static_cast<float>(tat) + d;
        };
        for (int i = 0; i < 6; ++i) {
            const double d = i % 2 ? delay : 0; // a delay on every other record
            record_extras_struct ex;
            ex.delay = d;
            if (!usbl) {
                s.observations.SetExtras(
                    s.Ob(s.Obs(t, i, 'H', raw(s.Horizontal(i, 1000, 2000), d))), ex);
                continue;
            }
            const double g = 0.3 * i;
            ex.gyro = g;
            const double dE = 1000 - s.sources[static_cast<size_t>(i)].easting;
            const double dN = 2000 - s.sources[static_cast<size_t>(i)].northing;
            s.observations.SetExtras(
                s.Ob(s.Obs(t, i, 'X', raw(dE * std::cos(g) - dN * std::sin(g), d))), ex);
            s.observations.SetExtras(
                s.Ob(s.Obs(t, i, 'Y', raw(dE * std::sin(g) + dN * std::cos(g), d))), ex);
            s.observations.SetExtras(s.Ob(s.Obs(t, i, 'Z', raw(depth, d))), ex);
        }
        ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed) << kind;
        const receiver_struct& r = s.Rx(t);
        EXPECT_EQ(r.status, kRxSolved) << kind << ": " << FormatFailureReasons(r.failures);
        EXPECT_NEAR(r.current_easting, 1000, 1e-6) << kind;
        EXPECT_NEAR(r.current_northing, 2000, 1e-6) << kind;
        if (usbl) {
            EXPECT_NEAR(r.current_depth, depth, 1e-6) << kind;
        }
        EXPECT_LT(r.unit_variance, 1e-12) << kind;
        for (const FB_struct& o : s.observations)
            EXPECT_NEAR(o.residual, 0, 1e-6) << kind << " " << o.type;
    }
}

TEST(Adjustment, SelectionAndStatusRules) {
    TestSurvey s;
    Ring(s);
    const int unmatched = s.Source(1000, 2600);
    s.sources[static_cast<size_t>(unmatched)].matched = false;
    const int t = s.Transponder(1000, 2000);
    const int other = s.Transponder(5000, 5000);
    s.P().Min_Pick_Time = 100;
    s.P().Max_Pick_Time = 600;
    s.P().Default_Acoustic_Sd = 3;
    // Good horizontal ranges (500 m) carry the solution; the rest probe the rules.
    std::vector<int> good;
    for (int i = 0; i < 8; ++i)
        good.push_back(s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000)));
    s.Ob(good[0]).status = kObsAutoRejected; // earlier snooping is undone
    s.Ob(good[1]).status = kObsAutoWeighted;
    s.Ob(good[1]).sd = 99;
    // Window bounds are inclusive.
    const int pickAtMin = s.Obs(t, 0, 'T', 100);
    const int pickAtMax = s.Obs(t, 1, 'T', 600);
    const int pickBelow = s.Obs(t, 2, 'T', 99.99);
    const int pickAbove = s.Obs(t, 3, 'T', 600.01);
    const int slopeOutside = s.Obs(t, 4, 'L', 650);
    const int rangeOutside = s.Obs(t, 6, 'H', 9999.95);
    s.Ob(rangeOutside).status = kObsAutoRejected;
    const int fromUnmatched = s.Obs(t, unmatched, 'H', 600);
    s.Ob(fromUnmatched).status = kObsGated;
    const int rejectedUnmatched = s.Obs(t, unmatched, 'H', 600);
    s.Ob(rejectedUnmatched).status = kObsRejected;
    const int badSource = s.Obs(t, 12345, 'H', 600);
    s.Ob(badSource).status = kObsAutoWeighted;
    const int constraint = s.Obs(t, -1, 'E', 0);
    s.Ob(constraint).status = kObsGood;
    const int depthObs = s.Obs(t, 7, 'Z', 50);
    const int otherObs = s.Obs(other, 0, 'H', 100);
    s.Ob(otherObs).status = kObsRejected;
    s.Ob(otherObs).used = true;

    ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
    const receiver_struct& r = s.Rx(t);
    EXPECT_EQ(r.status, kRxSolved) << FormatFailureReasons(r.failures);
    EXPECT_NEAR(r.current_easting, 1000, 1e-3);

    EXPECT_EQ(s.Ob(good[0]).status, kObsGood);
    EXPECT_EQ(s.Ob(good[1]).status, kObsGood);
    EXPECT_EQ(s.Ob(good[1]).sd, 3);
    EXPECT_EQ(s.Ob(pickAtMin).status, kObsGood);
    EXPECT_EQ(s.Ob(pickAtMax).status, kObsGood);
    EXPECT_EQ(s.Ob(pickAtMin).sd, 5);
    EXPECT_EQ(s.Ob(pickBelow).status, kObsGated);
    EXPECT_FALSE(s.Ob(pickBelow).used);
    EXPECT_EQ(s.Ob(pickAbove).status, kObsGated);
    EXPECT_EQ(s.Ob(slopeOutside).status, kObsGated);
    EXPECT_EQ(r.rejected_count, 0);
    EXPECT_EQ(s.Ob(rangeOutside).status, kObsAutoRejected); // left out, unchanged
    EXPECT_FALSE(s.Ob(rangeOutside).used);
    EXPECT_EQ(s.Ob(fromUnmatched).status, kObsGated); // left out before the reset
    EXPECT_EQ(s.Ob(rejectedUnmatched).status, kObsNotUsed);
    EXPECT_EQ(s.Ob(badSource).status, kObsAutoWeighted);
    EXPECT_FALSE(s.Ob(badSource).used);
    EXPECT_EQ(s.Ob(constraint).status, kObsGood); // not constrained: untouched
    EXPECT_FALSE(s.Ob(constraint).used);
    EXPECT_FALSE(s.Ob(depthObs).used); // depth not computed
    EXPECT_EQ(s.Ob(otherObs).status, kObsRejected);
    EXPECT_FALSE(s.Ob(otherObs).used);
    // 8 ranges and 2 picks were selected.
    EXPECT_EQ(r.observation_count, 10);
    EXPECT_TRUE(s.Ob(pickAtMin).pick_plot);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(s.sources[static_cast<size_t>(i)].used);
    EXPECT_FALSE(s.sources[static_cast<size_t>(unmatched)].used);
}

TEST(Adjustment, PassControlFailuresReturnToPreplot) {
    // Not converging within Max_Iterations: failed, back at preplot, depth
    // no longer known.
    TestSurvey s;
    Ring(s);
    const int t = s.Transponder(1400, 2300, 40);
    for (int i = 0; i < 8; ++i)
        s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    s.Obs(t, 0, 'Z', 40);
    s.P().Compute_Depth = true;
    s.P().Max_Iterations = 2;
    s.P().Convergence = 1e-12f;
    RecordingHooks hooks;
    ASSERT_EQ(s.Adjust(t, &hooks), AdjustOutcome::Completed);
    const receiver_struct& r = s.Rx(t);
    EXPECT_EQ(r.status, kRxFailed);
    EXPECT_EQ(r.failures, FailureBit(kFailConvergence));
    EXPECT_EQ(r.iterations, 3);
    EXPECT_EQ(r.current_easting, 1400);
    EXPECT_EQ(r.current_northing, 2300);
    EXPECT_FALSE(r.depth_known);
    EXPECT_FALSE(r.result_valid);
    EXPECT_EQ(hooks.ends, 1);

    // Fewer than two observations: no adjustment, zero figures.
    TestSurvey one;
    Ring(one);
    const int t1 = one.Transponder(1000, 2000);
    one.Rx(t1).unit_variance = 3;
    one.Rx(t1).semi_major = 4;
    one.Obs(t1, 0, 'H', 500);
    RecordingHooks none;
    ASSERT_EQ(one.Adjust(t1, &none), AdjustOutcome::Completed);
    EXPECT_EQ(one.Rx(t1).status, kRxFailed);
    EXPECT_EQ(FormatFailureReasons(one.Rx(t1).failures), "less than 2 obs");
    EXPECT_EQ(one.Rx(t1).unit_variance, 0);
    EXPECT_EQ(one.Rx(t1).semi_major, 0);
    EXPECT_EQ(one.Rx(t1).observation_count, 1);
    EXPECT_TRUE(none.passes.empty());
}

TEST(Adjustment, RejectedSlopeRangeDoesNotOpenDepthColumn) {
    TestSurvey s;
    Ring(s);
    const int t = s.Transponder(1010, 2010, 30);
    for (int i = 0; i < 8; ++i)
        s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    s.Obs(t, 0, 'L', -5);
    s.P().Compute_Depth = true;
    ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
    EXPECT_EQ(s.Rx(t).status, kRxSolved) << FormatFailureReasons(s.Rx(t).failures);
    EXPECT_FALSE(s.Rx(t).depth_known);
    EXPECT_EQ(s.adjuster.Work().u, 2);
}

TEST(Adjustment, RunningDefaultDepthChain) {
    TestSurvey s;
    Ring(s);
    // a: no depth solved, preplot depth 0: starts at the run's 10 m.
    // b: depth solved at 30 m: the running default follows it.
    // c: preplot depth 0 again: starts at 30 m.
    // d: depth solved at 200 m: too far from the running default, reset to 10.
    const int a = s.Transponder(1000, 2000, 0);
    const int b = s.Transponder(1000, 2000, 0);
    const int c = s.Transponder(1000, 2000, 0.05);
    const int d = s.Transponder(1000, 2000, 0);
    for (int t : {a, b, c, d})
        for (int i = 0; i < 8; ++i)
            s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    s.Obs(b, 0, 'Z', 30);
    s.Obs(d, 0, 'Z', 200);
    s.P().Compute_Depth = true;
    s.Prepare();
    EXPECT_EQ(s.adjuster.RunningDefaultDepth(), 10);
    s.adjuster.AdjustTransponder(a);
    EXPECT_EQ(s.Rx(a).current_depth, 10);
    s.adjuster.AdjustTransponder(b);
    EXPECT_NEAR(s.Rx(b).current_depth, 30, 1e-9);
    EXPECT_NEAR(s.adjuster.RunningDefaultDepth(), 30, 1e-9);
    s.adjuster.AdjustTransponder(c);
    EXPECT_NEAR(s.Rx(c).current_depth, 30, 1e-9);
    s.adjuster.AdjustTransponder(d);
    EXPECT_NEAR(s.Rx(d).current_depth, 200, 1e-9);
    EXPECT_EQ(s.adjuster.RunningDefaultDepth(), 10);
    // A new run starts again at 10 m.
    s.Prepare();
    EXPECT_EQ(s.adjuster.RunningDefaultDepth(), 10);
}

TEST(Adjustment, SingularNormalMatrixAndItsMessages) {
    for (bool suppress : {false, true}) {
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        TestSurvey s;
        s.suppress = suppress;
        const int t = s.Transponder(100, 200);
        s.Rx(t).constrained = true;
        s.Rx(t).semi_major = 5; // stale figures are cleared
        s.P().Constrained_Sd = 1;
        // Two easting constraints: nothing fixes the northing.
        const int e1 = s.Obs(t, -1, 'E', 0);
        const int e2 = s.Obs(t, -1, 'E', 0);
        EXPECT_EQ(s.Adjust(t), AdjustOutcome::Singular);
        const receiver_struct& r = s.Rx(t);
        EXPECT_EQ(r.status, kRxFailed);
        EXPECT_EQ(r.failures, 0); // redundancy 0 is not negative
        EXPECT_FALSE(r.result_valid);
        EXPECT_EQ(r.semi_major, 0);
        EXPECT_EQ(r.current_easting, 100);
        EXPECT_EQ(s.Ob(e1).adjusted, 100);
        EXPECT_EQ(s.Ob(e2).sd, 1);
        const auto messages = bridge.Messages();
        if (suppress) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "Singular matrix");
        }
    }
}

// A normal matrix that cannot be regular, because the list has fewer entries
// than unknowns or its columns depend on each other, fails the transponder as
// singular: "Singular matrix" once, status failed, "less than 2 obs" only
// for a negative redundancy, the position back at preplot. The redundancy
// n - u and the symmetry of the sources are still stored.
TEST(Adjustment, FewerEntriesThanUnknownsOrDependentColumnsAreSingular) {
    struct Case {
        const char* name;
        const char* types; // one record each, all from the source at (1300, 1800)
        double firstSlopeRange;
        int32_t degreesOfFreedom;
        const char* failures;
        int32_t rejected;
    };
    const Case cases[] = {
        // One record giving a slope range and a bearing, the depth solved.
        {"slope range and bearing", "LB", 0, -1, "less than 2 obs", 0},
        // A zero slope range drops out at the first pass, leaving one range.
        {"one range left", "LH", -1, -1, "less than 2 obs", 1},
        // Two equal slope ranges and a bearing: three entries, rank two.
        {"dependent columns", "LLB", 0, 0, "", 0},
    };
    const double te = 1000, tn = 2000, depth = 80, se = 1300, sn = 1800;
    for (const Case& c : cases) {
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        TestSurvey s;
        s.suppress = false;
        const int src = s.Source(se, sn);
        const int t = s.Transponder(1010, 1995, 70);
        s.P().Compute_Depth = true;
        s.P().Default_Bearing_Sd = 0.1f;
        const double h = s.Horizontal(src, te, tn);
        bool first = true;
        for (const char* p = c.types; *p; ++p) {
            double raw = 0;
            if (*p == 'L')
                raw = first && c.firstSlopeRange < 0 ? 0 : std::hypot(h, depth);
            else if (*p == 'H')
                raw = h;
            else
                raw = std::atan2(te - se, tn - sn);
            first = false;
            s.Obs(t, src, *p, raw);
        }
        EXPECT_EQ(s.Adjust(t), AdjustOutcome::Singular) << c.name;
        const receiver_struct& r = s.Rx(t);
        EXPECT_EQ(r.status, kRxFailed) << c.name;
        EXPECT_FALSE(r.result_valid) << c.name;
        EXPECT_EQ(FormatFailureReasons(r.failures), c.failures) << c.name;
        EXPECT_EQ(r.degrees_of_freedom, c.degreesOfFreedom) << c.name;
        EXPECT_EQ(r.rejected_count, c.rejected) << c.name;
        EXPECT_EQ(r.current_easting, 1010) << c.name;
        EXPECT_EQ(r.current_northing, 1995) << c.name;
        // The only source lies east and south of the preplot position.
        EXPECT_EQ(r.symmetry_e, 100) << c.name;
        EXPECT_EQ(r.symmetry_n, -100) << c.name;
        EXPECT_EQ(r.semi_major, 0) << c.name;
        std::vector<std::string> texts;
        for (const auto& m : bridge.Messages())
            texts.push_back(m.text);
        EXPECT_EQ(texts, std::vector<std::string>{"Singular matrix"}) << c.name;
    }
}

// The rank test must judge the matrix, not the rounding of its pivots: the
// first two are regular with tiny later pivots, which a double-precision
// factorisation takes for zero; the third is not positive definite, which it
// takes for regular. Decided in exact arithmetic.
TEST(NormalMatrix, SingularityIsDecidedByTheMatrix) {
    struct Case {
        const char* name;
        double lower[6]; // N00 N10 N20 N11 N21 N22
        bool singular;
    };
    const Case cases[] = {
        {"scaled pivots 1, 5.83e-8, 3.99e-10",
         {0x1.2d7d41375d057p+33, 0x1.2d7b3ee752d46p+33, 0x1.1a030fa440319p+33,
          0x1.2d793dc165493p+33, 0x1.1a0c577c16d73p+33, 0x1.73fc8c51b3589p+33},
         false},
        {"scaled pivots 1, 2.61e-6, 3.73e-11",
         {0x1.ac0b89c048bccp-7, 0x1.1f2862af59431p-33, 0x1.f195398983988p-34, 0x1.81491a4d777p-60,
          0x1.4e335db08bd07p-60, 0x1.bab8cbabb6581p-60},
         false},
        {"scaled pivots 1, 1.68e-11, -8.15e-8",
         {0x1.4cb22696cba83p-34, 0x1.4cb22ee034c9ep-34, 0x1.5b64cff096778p-34,
          0x1.4cb23729b6145p-34, 0x1.5b650313a5e88p-34, 0x1.b617e76ddbfd6p-34},
         true},
        // Found by a search over random near-singular matrices: with the
        // minors in plain doubles the verdict of each is the wrong one.
        {"scaled pivots 1, 2.62e-09, 2.89e-12",
         {0x1.bfbffae1336b5p+14, 0x1.bfbe8962e63bbp+47, 0x1.bfbf2800202fdp+3, 0x1.bfbd17f97f6adp+80,
          0x1.bfbdb68cd16f0p+36, 0x1.bfbe5524dba08p-8},
         false},
        {"scaled pivots 1, 7.22e-08, 3.81e-12",
         {0x1.a6294f9b6ace0p+58, 0x1.a63072a9d7106p-5, 0x1.a62d0b0555045p+52, 0x1.a63797d6645b5p-68,
          0x1.a6342f21f0cd8p-11, 0x1.a630c6f5f2d24p+46},
         false},
        {"scaled pivots 1, 4.96e-07, 1.79e-12",
         {0x1.652f4bc36b342p-32, 0x1.6531732f0ec9bp-11, 0x1.6530809ddb452p+0, 0x1.6533a639250e2p+10,
          0x1.6532addb7a083p+21, 0x1.6531b862b039dp+32},
         false},
        {"scaled pivots 1, 8.6e-08, 3.61e-13",
         {0x1.4de7892910b8dp+7, 0x1.4db6db972b664p+9, 0x1.4dcf2fb9519eap+40, 0x1.4d8636ff62733p+11,
          0x1.4d9e86a4c1460p+42, 0x1.4db6d88860f22p+73},
         true},
        {"scaled pivots 1, 9.77e-10, 6.31e-13",
         {0x1.5ccdc2b51e072p+81, 0x1.5ccc7d6e25f42p+34, 0x1.5ccd190016f8bp+8, 0x1.5ccb382e158e8p-13,
          0x1.5ccbd3bc6fcecp-39, 0x1.5ccc6f4ca92c3p-65},
         true},
        {"scaled pivots 1, 4.96e-08, 3.32e-13",
         {0x1.62482e8bc744ap+29, 0x1.6244e1cb669abp+20, 0x1.624687370b944p+40,
          0x1.62419639b81efp+11, 0x1.62433b0e0229ap+31, 0x1.6244e02dfb19ap+51},
         true},
        {"unit diagonal", {1, 0, 0, 1, 0, 1}, false},
        {"two equal columns", {4, 2, 1, 1, 0.5, 3}, true},
        {"a zero diagonal", {1, 0, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        const double* l = c.lower;
        const double n[9] = {l[0], l[1], l[2], l[1], l[3], l[4], l[2], l[4], l[5]};
        EXPECT_EQ(NormalMatrixSingular(n, 3), c.singular) << c.name;
    }
}

// Slope ranges from sources in a narrow sector, all about as far away, with
// the depth solved: the northing and depth columns are nearly dependent (a
// scaled pivot near 1e-7) yet the transponder is well defined, and the
// adjustment finds it within its error ellipse of the truth.
TEST(Adjustment, PoorlyConditionedButSolvableTransponder) {
    TestSurvey s;
    const double te = 1000, tn = 2000, depth = 80;
    double n[9] = {};
    for (int i = 0; i < 8; ++i) {
        const double r = 1000 + 2.0 * ((i * 3) % 8) / 7;
        const double a = (-2 + 4.0 * i / 7) * kPi / 180;
        const int src = s.Source(te + r * std::sin(a), tn + r * std::cos(a));
        const double de = te - s.sources[static_cast<size_t>(src)].easting;
        const double dn = tn - s.sources[static_cast<size_t>(src)].northing;
        const double range = std::sqrt(de * de + dn * dn + depth * depth);
        const double row[3] = {de / range, dn / range, depth / range};
        for (int j = 0; j < 9; ++j)
            n[j] += row[j / 3] * row[j % 3];
    }
    // The last Cholesky pivot of the scaled matrix, from the leading minors
    // in long double: far from the limit either way.
    const long double d2 =
        static_cast<long double>(n[0]) * n[4] - static_cast<long double>(n[1]) * n[1];
    const long double d3 =
        n[0] * (static_cast<long double>(n[4]) * n[8] - static_cast<long double>(n[5]) * n[7]) -
        n[1] * (static_cast<long double>(n[3]) * n[8] - static_cast<long double>(n[5]) * n[6]) +
        n[2] * (static_cast<long double>(n[3]) * n[7] - static_cast<long double>(n[4]) * n[6]);
    const double pivot = static_cast<double>(d3 / (d2 * n[8]));
    ASSERT_GT(pivot, 1e-9);
    ASSERT_LT(pivot, 1e-5);

    const int t = s.Transponder(te + 3, tn - 2, depth - 5);
    s.P().Compute_Depth = true;
    s.P().Default_Acoustic_Sd = 0.05f;
    for (int i = 0; i < 8; ++i) {
        const source_struct& src = s.sources[static_cast<size_t>(i)];
        const double range = std::sqrt(std::pow(te - src.easting, 2) +
                                       std::pow(tn - src.northing, 2) + depth * depth);
        // Noise of a few millimetres, alternating in sign.
        s.Obs(t, i, 'L', range + (i % 2 ? 0.004 : -0.003) * (1 + i % 3));
    }
    ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
    const receiver_struct& r = s.Rx(t);
    ASSERT_EQ(r.status, kRxSolved);
    ASSERT_GT(r.semi_minor, 0);
    const double de = r.current_easting - te, dn = r.current_northing - tn;
    const double major = de * std::sin(r.orientation) + dn * std::cos(r.orientation);
    const double minor = de * std::cos(r.orientation) - dn * std::sin(r.orientation);
    EXPECT_LE(std::pow(major / r.semi_major, 2) + std::pow(minor / r.semi_minor, 2), 1.0)
        << "position " << r.current_easting << ", " << r.current_northing << " ellipse "
        << r.semi_major << " x " << r.semi_minor;
}

// Sources on one straight line through the transponder's meridian, the depth
// solved: the northing and depth columns are exactly proportional.
TEST(Adjustment, SourcesOnOneLineWithDepthSolvedAreSingular) {
    TestSurvey s;
    const double te = 1000, tn = 2000, depth = 80;
    const int t = s.Transponder(te + 3, tn + 40, depth - 5);
    s.P().Compute_Depth = true;
    for (int i = 0; i < 6; ++i) {
        const double e = te - 500 + 200.0 * i;
        const int src = s.Source(e, tn);
        s.Obs(t, src, 'L', std::sqrt(std::pow(te - e, 2) + depth * depth));
    }
    EXPECT_EQ(s.Adjust(t), AdjustOutcome::Singular);
    EXPECT_EQ(s.Rx(t).status, kRxFailed);
}

TEST(Adjustment, ConstrainedTransponderWithOnlyItsConstraints) {
    TestSurvey s;
    const int t = s.Transponder(100, 200);
    s.Rx(t).constrained = true;
    s.P().Constrained_Sd = 0.5f;
    s.L().Max_Uv = 1; // not applied with n = 2 when constrained
    s.L().Max_Extrel = 0.001f;
    s.Obs(t, -1, 'E', 0);
    s.Obs(t, -1, 'N', 0);
    ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
    const receiver_struct& r = s.Rx(t);
    EXPECT_EQ(r.status, kRxSolved) << FormatFailureReasons(r.failures);
    EXPECT_EQ(s.adjuster.Work().n, 2);
    EXPECT_EQ(s.adjuster.Work().u, 2);
    EXPECT_EQ(r.unit_variance, 100000.0f);
    EXPECT_EQ(r.current_easting, 100);
    EXPECT_EQ(r.current_northing, 200);
    EXPECT_NEAR(r.semi_major, 2.447 * 0.5, 1e-6);

    // The same two observations without the constraint flag and with two
    // ranges in their place: n = u = 2 fails on the unit variance.
    TestSurvey two;
    Ring(two, 4);
    const int t2 = two.Transponder(1010, 2005);
    two.L().Max_Uv = 99999;
    two.Obs(t2, 0, 'H', two.Horizontal(0, 1000, 2000));
    two.Obs(t2, 1, 'H', two.Horizontal(1, 1000, 2000));
    ASSERT_EQ(two.Adjust(t2), AdjustOutcome::Completed);
    EXPECT_EQ(two.Rx(t2).unit_variance, 100000.0f);
    EXPECT_EQ(FormatFailureReasons(two.Rx(t2).failures), "unit variance");
    two.L().Max_Uv = 100000;
    ASSERT_EQ(two.Adjust(t2), AdjustOutcome::Completed);
    EXPECT_EQ(two.Rx(t2).status, kRxSolved);
}

TEST(Adjustment, FatalOutcomesLeaveTheTransponderFailed) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    {
        // A bearing with the default bearing SD of 0.
        TestSurvey s;
        Ring(s);
        const int t = s.Transponder(1010, 2010);
        s.Rx(t).status = kRxSolved;
        for (int i = 0; i < 8; ++i)
            s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
        s.Obs(t, 0, 'B', 1.0);
        const AdjustOutcome o = s.Adjust(t);
        EXPECT_EQ(o, AdjustOutcome::WeightMatrixFailed);
        EXPECT_TRUE(IsFatal(o));
        EXPECT_STREQ(FatalOutcomeText(o),
                     "Cannot create weight matrix\n\nCheck that a priori SD is greater than 0");
        EXPECT_EQ(s.Rx(t).status, kRxFailed);
        EXPECT_EQ(FormatFailureReasons(s.Rx(t).failures), "compute error");
        EXPECT_FALSE(s.Rx(t).result_valid);
        EXPECT_EQ(s.Rx(t).current_easting, 1010);
    }
    {
        // Two picks at one time cannot fix a straight line.
        TestSurvey s;
        s.suppress = false;
        Ring(s);
        const int t = s.Transponder(1000, 2000);
        s.P().Poly_Order = 2;
        s.Obs(t, 0, 'T', 1.0);
        s.Obs(t, 1, 'T', 1.0);
        const AdjustOutcome o = s.Adjust(t);
        EXPECT_EQ(o, AdjustOutcome::PolynomialFailed);
        EXPECT_STREQ(FatalOutcomeText(o), "Unable to compute polynomial coefficients");
        EXPECT_EQ(FormatFailureReasons(s.Rx(t).failures), "compute error");
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_EQ(bridge.Messages()[0].text, "Singular matrix");
    }
    EXPECT_FALSE(IsFatal(AdjustOutcome::Singular));
    EXPECT_EQ(FatalOutcomeText(AdjustOutcome::Completed), nullptr);
}

TEST(Adjustment, ArithmeticFaultsFailWithComputeError) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    TestSurvey s;
    s.suppress = false;
    Ring(s);
    const int t = s.Transponder(1010, 2010);
    for (int i = 0; i < 8; ++i)
        s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    // A source position beyond any distance that can be squared.
    s.Obs(t, s.Source(1e300, 2000), 'H', 500);
    s.Rx(t).status = kRxSolved;
    EXPECT_EQ(s.Adjust(t), AdjustOutcome::Completed);
    EXPECT_EQ(s.Rx(t).status, kRxFailed);
    EXPECT_EQ(FormatFailureReasons(s.Rx(t).failures), "compute error");
    EXPECT_EQ(s.Rx(t).current_easting, 1010);
    EXPECT_TRUE(bridge.Messages().empty());

    // Out-of-range parameters are clamped where used.
    TestSurvey p;
    Ring(p);
    const int tp = p.Transponder(1010, 2010);
    for (int i = 0; i < 8; ++i)
        p.Obs(tp, i, 'T', p.Horizontal(i, 1000, 2000) / 1.5);
    p.Obs(tp, 0, 'H', p.Horizontal(0, 1000, 2000));
    p.Obs(tp, 1, 'H', p.Horizontal(1, 1000, 2000));
    p.P().Poly_Order = 40;
    ASSERT_EQ(p.Adjust(tp), AdjustOutcome::Completed);
    EXPECT_EQ(p.Rx(tp).coefficient_count, 10);
}

TEST(Adjustment, FlagsClearedOnlyWhereSetMatchAFullScan) {
    TestSurvey s;
    Ring(s, 12);
    const int spare = s.Source(0, 0); // used by neither transponder
    const int a = s.Transponder(1000, 2000);
    const int b = s.Transponder(1000, 2000);
    for (int i = 0; i < 8; ++i)
        s.Obs(a, i, 'H', s.Horizontal(i, 1000, 2000));
    for (int i = 4; i < 12; ++i)
        s.Obs(b, i, 'H', s.Horizontal(i, 1000, 2000));
    s.Obs(-1, 0, 'H', 1); // belongs to no transponder
    s.Obs(77, 0, 'H', 1);
    // Flags set before the run (for example by the list) are cleared by the
    // first start's full scan, the observations' by the run's index walk.
    s.sources[static_cast<size_t>(spare)].used = true;
    s.Rx(b).current = true;
    for (FB_struct& o : s.observations)
        o.used = true;
    s.Prepare();
    EXPECT_EQ(s.adjuster.ObservationsOf(a).size(), 8u);
    EXPECT_EQ(s.adjuster.ObservationsOf(77).size(), 0u);
    // Marked after the index walk, while the worker waited before its first
    // transponder.
    s.observations.back().used = true;
    s.adjuster.NoteExternalFlagChanges();
    auto check = [&s, spare](int t, int firstSource) {
        for (size_t r = 0; r < s.transponders.size(); ++r)
            EXPECT_EQ(s.transponders[r].current, static_cast<int>(r) == t);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(s.sources[static_cast<size_t>(i)].used,
                      i >= firstSource && i < firstSource + 8)
                << "source " << i;
        for (const FB_struct& o : s.observations)
            EXPECT_EQ(o.used, o.transponder_index == t);
        EXPECT_FALSE(s.sources[static_cast<size_t>(spare)].used);
    };
    s.adjuster.AdjustTransponder(a);
    check(a, 0);
    s.adjuster.AdjustTransponder(b);
    check(b, 4);
    // While the worker waited, the main thread marked other things.
    s.sources[static_cast<size_t>(spare)].used = true;
    s.Rx(a).current = true;
    s.observations.front().used = true;
    s.adjuster.NoteExternalFlagChanges();
    s.adjuster.AdjustTransponder(b);
    check(b, 4);
    // A pause inside the passes says so through the hook.
    RecordingHooks hooks;
    hooks.reportWaited = true;
    hooks.onPass = [&s, spare](int32_t) { s.sources[static_cast<size_t>(spare)].used = true; };
    s.adjuster.AdjustTransponder(a, &hooks);
    s.adjuster.AdjustTransponder(b);
    check(b, 4);
}

TEST(Adjustment, ParameterSetsAreReadAtEachUse) {
    TestSurvey s;
    Ring(s);
    const int t = s.Transponder(1010, 2010);
    for (int i = 0; i < 8; ++i)
        s.Obs(t, i, 'H', s.Horizontal(i, 1000, 2000));
    s.parms.resize(3);
    s.limits.resize(2, enginetest::GenerousLimits());
    s.parms[2].Max_Iterations = 2;
    s.parms[2].Convergence = 1e-12f;
    s.limitsIndex = 1;
    // A set registered while paused at the second pass applies from there on.
    RecordingHooks hooks;
    hooks.onPass = [&s](int32_t completed) {
        if (completed == 1)
            s.parmsIndex = 2;
    };
    ASSERT_EQ(s.Adjust(t, &hooks), AdjustOutcome::Completed);
    EXPECT_EQ(FormatFailureReasons(s.Rx(t).failures), "convergence");
    EXPECT_EQ(s.Rx(t).set_code, 2001);
    EXPECT_EQ(s.Rx(t).iterations, 3);
}

// A transponder that fails before any pass (too few observations, or none)
// still records the sets it was tried with, not those of an earlier run.
TEST(Adjustment, AnEarlyFailureRecordsTheSetsItWasTriedWith) {
    TestSurvey s;
    Ring(s);
    const int one = s.Transponder(1010, 2010);
    s.Obs(one, 0, 'H', s.Horizontal(0, 1000, 2000));
    const int none = s.Transponder(900, 1900);
    s.parms.resize(4);
    s.limits.resize(3, enginetest::GenerousLimits());
    s.parmsIndex = 3;
    s.limitsIndex = 2;
    for (const int t : {one, none}) {
        s.Rx(t).set_code = 0; // as read from a statistics file
        ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
        EXPECT_EQ(s.Rx(t).status, kRxFailed) << t;
        EXPECT_EQ(FormatFailureReasons(s.Rx(t).failures), "less than 2 obs") << t;
        EXPECT_EQ(s.Rx(t).set_code, 3002) << t;
    }
}

namespace {

// Truth and observations of the acceptance survey.
struct SynthTruth {
    double e = 0, n = 0, depth = 0;
};

} // namespace

// A survey in memory: shot lines over a receiver line, each transponder
// hearing the shots within 1.2 km. Picks are the 3-D distance over the water
// velocity plus the transponder's delay and 2 ms of noise; 1 % of them are
// blunders of 30 to 200 ms. Every transponder must be solved within five
// standard deviations of its position (derived from the noise and the
// geometry of its good picks, plus an allowance for the polynomial's
// approximation of the depth curvature), every blunder rejected and hardly
// any good pick.
TEST(Adjustment, SyntheticSurveyIsSolvedAndBlundersRejected) {
    synth::Rng rng(20240517);
    const double velocity = 1.5; // m/ms
    const double noiseMs = 2.0;
    const double sourceDepth = 6;
    TestSurvey s;
    s.P().Poly_Order = 3;
    s.P().Default_Fb_Sd = 5;
    s.P().Test_Type = 1;
    s.P().Max_Iterations = 30;
    s.P().Convergence = 0.01f;
    // Near offsets are gated: no low-order polynomial follows the range
    // curve where the pick time approaches the vertical travel time.
    s.P().Min_Pick_Time = 180;
    s.P().Max_Pick_Time = 9999.9f;
    s.L().Max_Sma = 5;
    s.L().Max_Uv = 3;
    s.L().Max_Delta_Pos = 50;
    s.L().Max_Extrel = 5;
    s.L().Max_Symmetry = 60;

    // Shot lines east-west every 150 m, shots every 50 m.
    const int transponderCount = 24;
    const double spacing = 400;
    const double x0 = 0, x1 = spacing * (transponderCount - 1);
    for (double y = -1500; y <= 1500; y += 150)
        for (double x = x0 - 1500; x <= x1 + 1500; x += 50)
            s.Source(x + rng.Uniform(-2, 2), y + rng.Uniform(-2, 2), sourceDepth);

    std::vector<SynthTruth> truth;
    std::vector<char> blunder; // per observation
    const double radius = 1200;
    for (int k = 0; k < transponderCount; ++k) {
        SynthTruth tr;
        tr.e = x0 + spacing * k + rng.Uniform(-15, 15);
        tr.n = rng.Uniform(-15, 15);
        tr.depth = rng.Uniform(60, 120);
        truth.push_back(tr);
        // Preplot: off by up to 20 m, depth from the chart.
        const int t = s.Transponder(tr.e + rng.Uniform(-20, 20), tr.n + rng.Uniform(-20, 20),
                                    tr.depth + rng.Uniform(-5, 5));
        const double delay = rng.Uniform(2, 8);
        for (size_t i = 0; i < s.sources.size(); ++i) {
            const source_struct& src = s.sources[i];
            const double h = std::hypot(src.easting - tr.e, src.northing - tr.n);
            if (h > radius)
                continue;
            const double d3 = std::hypot(h, tr.depth - sourceDepth);
            double pick = d3 / velocity + delay + noiseMs * rng.Normal();
            const bool isBlunder = rng.Uniform() < 0.01;
            if (isBlunder)
                pick += (rng.Uniform() < 0.5 ? -1 : 1) * rng.Uniform(30, 200);
            s.Obs(t, static_cast<int>(i), 'T', pick);
            blunder.push_back(isBlunder ? 1 : 0);
        }
    }

    s.Prepare();
    int solved = 0, blunders = 0, blundersRejected = 0, falseRejections = 0, goodPicks = 0;
    int gated = 0;
    double worstRatio = 0, worstError = 0, sumSq = 0;
    for (int t = 0; t < transponderCount; ++t) {
        ASSERT_EQ(s.adjuster.AdjustTransponder(t), AdjustOutcome::Completed);
        const receiver_struct& r = s.Rx(t);
        EXPECT_EQ(r.status, kRxSolved) << t << ": " << FormatFailureReasons(r.failures);
        solved += r.status == kRxSolved;
        // Position SD from the good picks' geometry: sigma_r^2 (sum a a')^-1.
        double n00 = 0, n01 = 0, n11 = 0;
        for (int32_t oi : s.adjuster.ObservationsOf(t)) {
            const FB_struct& o = s.Ob(oi);
            if (o.status == kObsGated) {
                ++gated;
                continue;
            }
            const bool isBlunder = blunder[static_cast<size_t>(oi)] != 0;
            blunders += isBlunder;
            goodPicks += !isBlunder;
            if (isBlunder && o.status == kObsAutoRejected)
                ++blundersRejected;
            if (!isBlunder && o.status == kObsAutoRejected)
                ++falseRejections;
            if (isBlunder)
                continue;
            const source_struct& src = s.sources[static_cast<size_t>(o.source_index)];
            const double de = truth[static_cast<size_t>(t)].e - src.easting;
            const double dn = truth[static_cast<size_t>(t)].n - src.northing;
            const double h = std::hypot(de, dn);
            n00 += de * de / (h * h);
            n01 += de * dn / (h * h);
            n11 += dn * dn / (h * h);
        }
        const double sigmaR = velocity * noiseMs;
        const double det = n00 * n11 - n01 * n01;
        const double tr = (n00 + n11) / det; // trace of the inverse
        const double detInv = 1 / det;
        const double lambdaMax = tr / 2 + std::sqrt(tr * tr / 4 - detInv);
        const double sigmaMax = sigmaR * std::sqrt(lambdaMax);
        const double modelAllowance = 0.2; // metres: cubic against the depth curvature
        const double error = std::hypot(r.current_easting - truth[static_cast<size_t>(t)].e,
                                        r.current_northing - truth[static_cast<size_t>(t)].n);
        EXPECT_LE(error, 5 * sigmaMax + modelAllowance) << "transponder " << t;
        worstRatio = std::max(worstRatio, error / sigmaMax);
        worstError = std::max(worstError, error);
        sumSq += error * error;
    }
    EXPECT_EQ(solved, transponderCount);
    EXPECT_EQ(blundersRejected, blunders);
    EXPECT_LE(falseRejections, goodPicks / 1000 + 1);
    std::printf("[ synthetic ] %d/%d solved, %zu picks, rms error %.3f m, worst %.3f m "
                "(%.2f sigma), %d gated, blunders %d rejected %d, false rejections %d of %d\n",
                solved, transponderCount, s.observations.size(),
                std::sqrt(sumSq / transponderCount), worstError, worstRatio, gated, blunders,
                blundersRejected, falseRejections, goodPicks);
}

// Slope ranges of a generated survey with the depth not solved, the source
// at the pinger depth or at its own: every transponder lands within a
// tolerance set by the range noise and hardly a good range is rejected. A
// second run after the water depth has been overwritten (as Output SPS does
// with the computed depth) gives identical results.
TEST(Adjustment, GeneratedSlopeRangesWithoutTheDepthSolved) {
    synth::SimpleSurveyOptions so;
    so.transponder_count = 8;
    so.parallel_lines = 4;
    so.crossing_lines = 2;
    so.shots_per_line = 40;
    so.shot_spacing = 40;
    so.water_depth = 90;
    so.source_depth = 6;
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(so);
    synth::ObservationOptions oo;
    oo.range_noise_m = 1.0;
    oo.blunder_count = 0;
    oo.max_horizontal_range = 1200;
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, oo);
    synth::ObservationContent content;
    content.picks = false;
    content.slope_ranges = true;

    for (const bool pinger : {true, false}) {
        SCOPED_TRACE(pinger ? "pinger depth" : "source depth");
        TestSurvey s;
        synth::BuildSurveyVectors(truth, events, content, 5.0, 3, s.sources, s.transponders,
                                  s.observations);
        s.P().Use_Pinger_Depth = pinger;
        s.P().Pinger_Depth = static_cast<float>(so.source_depth);
        s.P().Default_Acoustic_Sd = static_cast<float>(oo.range_noise_m);
        s.P().Test_Type = 1;
        s.P().Max_Iterations = 20;
        s.P().Convergence = 0.01f;
        // 99.9 %: pure noise then leaves about 0.3 % of the ranges beyond
        // the critical value.
        SetTestLevels(s.P(), kConfidenceCount - 1, kDefaultPowerIndex);
        // As Start sets them: the pinger depth, or the source's own depth.
        for (source_struct& src : s.sources)
            src.working_depth = pinger ? s.P().Pinger_Depth : so.source_depth;

        auto run = [&s] {
            s.Prepare();
            for (int t = 0; t < static_cast<int>(s.transponders.size()); ++t)
                s.adjuster.AdjustTransponder(t);
        };
        run();
        std::size_t good = 0, rejected = 0;
        for (const FB_struct& o : s.observations) {
            if (o.type != kObsSlopeRange)
                continue;
            ++good; // no blunders were generated
            rejected += o.status == kObsAutoRejected || o.status == kObsRejected;
        }
        ASSERT_GT(good, 0u);
        EXPECT_LT(static_cast<double>(rejected), 0.01 * static_cast<double>(good));
        for (const receiver_struct& r : s.transponders) {
            const auto truthOf = std::find_if(
                truth.transponders.begin(), truth.transponders.end(),
                [&r](const synth::TruthTransponder& t) { return t.number == r.number; });
            ASSERT_NE(truthOf, truth.transponders.end());
            EXPECT_EQ(r.status, kRxSolved) << r.number << ": " << FormatFailureReasons(r.failures);
            // Five standard deviations of a position from n ranges with this
            // noise, at least one each way.
            const double tolerance = 5 * oo.range_noise_m * std::sqrt(2.0 / r.observation_count);
            EXPECT_LT(std::hypot(r.current_easting - truthOf->easting,
                                 r.current_northing - truthOf->northing),
                      tolerance)
                << r.number;
        }

        const ReceiverVector first = s.transponders;
        for (receiver_struct& r : s.transponders)
            r.water_depth = static_cast<float>(r.current_depth + 17);
        run();
        for (std::size_t t = 0; t < first.size(); ++t) {
            EXPECT_EQ(s.transponders[t].current_easting, first[t].current_easting) << t;
            EXPECT_EQ(s.transponders[t].current_northing, first[t].current_northing) << t;
            EXPECT_EQ(s.transponders[t].unit_variance, first[t].unit_variance) << t;
            EXPECT_EQ(s.transponders[t].semi_major, first[t].semi_major) << t;
            EXPECT_EQ(s.transponders[t].rejected_count, first[t].rejected_count) << t;
        }
    }
}
