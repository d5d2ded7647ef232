#include "engine/Computequality.h"

#include "engine/Enginetestsurvey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using enginetest::RecordingHooks;
using enginetest::TestSurvey;

namespace {

constexpr double kPi = std::numbers::pi;

// Qxx with standard deviations a (major) and b (minor) and the major axis at
// azimuth alpha: a^2 u u' + b^2 v v' with u = (sin, cos) in (E, N).
std::vector<double> RotatedQxx(double a, double b, double alpha, double depthVar = 0) {
    const double ue = std::sin(alpha), un = std::cos(alpha);
    const double ve = std::cos(alpha), vn = -std::sin(alpha);
    std::vector<double> q(9, 0.0);
    q[0] = a * a * ue * ue + b * b * ve * ve;
    q[1] = q[3] = a * a * ue * un + b * b * ve * vn;
    q[4] = a * a * un * un + b * b * vn * vn;
    q[8] = depthVar;
    return q;
}

} // namespace

TEST(ErrorEllipse, AxesAndOrientationFromQxx) {
    struct Case {
        const char* name;
        std::vector<double> q;
        bool solveDepth;
        double major, minor, orientation, depthSd;
    };
    const double s = kEllipseScale;
    const Case cases[] = {
        {"diagonal, easting larger", {4, 0, 0, 0, 1, 0, 0, 0, 9}, false, 2 * s, s, kPi / 2, 0},
        {"diagonal, northing larger", {1, 0, 0, 0, 4, 0, 0, 0, 9}, true, 2 * s, s, 0, 6},
        {"circle", {2, 0, 0, 0, 2, 0, 0, 0, 0}, false, std::sqrt(2) * s, std::sqrt(2) * s, 0, 0},
        {"rotated 30 degrees", RotatedQxx(3, 1, kPi / 6), false, 3 * s, s, kPi / 6, 0},
        // Orientation is that of the axis in -pi/2..pi/2: 120 degrees shows as -60.
        {"rotated 120 degrees", RotatedQxx(3, 1, 2 * kPi / 3, 0.25), true, 3 * s, s, -kPi / 3, 1},
    };
    for (const Case& c : cases) {
        const ellipse_figures f = ComputeErrorEllipse(c.q.data(), c.solveDepth);
        EXPECT_NEAR(f.semi_major, c.major, 1e-5) << c.name;
        EXPECT_NEAR(f.semi_minor, c.minor, 1e-5) << c.name;
        EXPECT_NEAR(f.orientation, c.orientation, 1e-6) << c.name;
        EXPECT_NEAR(f.depth_sd, c.depthSd, 1e-6) << c.name;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> bad = {nan, 0, 0, 0, 1, 0, 0, 0, 0};
    const ellipse_figures f = ComputeErrorEllipse(bad.data(), false);
    EXPECT_EQ(f.semi_major, 999);
    EXPECT_EQ(f.semi_minor, 999);
}

TEST(RejectionLimits, StrictComparisonsSkipsAndNaN) {
    rejection_parms_struct limits;
    limits.Max_Delta_Pos = 5;
    limits.Max_Sma = 2;
    limits.Max_Extrel = 1;
    limits.Max_Uv = 1.5f;
    limits.Max_Symmetry = 10;
    auto base = [] {
        receiver_struct r;
        r.status = kRxSolved;
        r.current_easting = 3; // delta position 5
        r.current_northing = 4;
        r.semi_major = 2;
        r.ext_reliability = 1;
        r.unit_variance = 1.5f;
        r.symmetry_e = 10;
        r.symmetry_n = -80; // signed: never fails
        return r;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(receiver_struct&)> change;
        int32_t n;
        const char* reasons;
    };
    const Case cases[] = {
        {"all at their limits", [](receiver_struct&) {}, 5, ""},
        {"delta position", [](receiver_struct& r) { r.current_easting = 3.001; }, 5,
         "delta position"},
        {"sma", [](receiver_struct& r) { r.semi_major = 2.001f; }, 5, "SMA"},
        {"ext and uv",
         [](receiver_struct& r) {
             r.ext_reliability = 1.01f;
             r.unit_variance = 2;
         },
         5, "ext. reliability, unit variance"},
        {"constrained with two skips ext and uv",
         [](receiver_struct& r) {
             r.constrained = true;
             r.ext_reliability = 100;
             r.unit_variance = 100000;
         },
         2, ""},
        {"constrained with three tests them",
         [](receiver_struct& r) {
             r.constrained = true;
             r.unit_variance = 100000;
         },
         3, "unit variance"},
        {"symmetry both",
         [](receiver_struct& r) {
             r.symmetry_e = 11;
             r.symmetry_n = 100;
         },
         5, "symmetry E, symmetry N"},
        {"not a number fails",
         [nan](receiver_struct& r) {
             r.semi_major = nan;
             r.symmetry_e = nan;
         },
         5, "SMA, symmetry E"},
        {"every limit",
         [](receiver_struct& r) {
             r.current_easting = 100;
             r.semi_major = r.ext_reliability = r.unit_variance = r.symmetry_e = r.symmetry_n = 50;
         },
         5, "delta position, SMA, ext. reliability, unit variance, symmetry E, symmetry N"},
    };
    for (const Case& c : cases) {
        receiver_struct r = base();
        c.change(r);
        ApplyRejectionLimits(r, limits, c.n);
        EXPECT_EQ(FormatFailureReasons(r.failures), c.reasons) << c.name;
        EXPECT_EQ(r.status, *c.reasons ? kRxFailed : kRxSolved) << c.name;
    }
    // Only a solved transponder is tested.
    receiver_struct failed = base();
    failed.status = kRxFailed;
    failed.semi_major = 100;
    ApplyRejectionLimits(failed, limits, 5);
    EXPECT_EQ(failed.failures, 0);
}

TEST(ResidualStatistics, DiagonalTermsMdbAndWorstEntry) {
    // Worked by hand with Qxx = [0.21 -0.1; -0.1 0.36], dx = (0.1, -0.2) and
    // Delta0 = 4:
    //   row  a            p      a dx   l      v     q     1/p - q  SD   MDB        w
    //   0    (1, 0)       4      0.1    0.5    0.4   0.21   0.04    0.2  4/4/0.2=5  2
    //   1    (0, 1)       3.125  -0.2   -0.5   -0.3  0.36  -0.04    0.2  6.4        -1.5
    //   2    (0.6, 0.8)   4      -0.1   0.9    1.0   0.21   0.04    0.2  5          5
    //   3    (-0.6, -0.8) 4      0.1    -0.9   -1.0  0.21   0.04    0.2  5          -5
    // with q(2) = 0.36 * 0.21 + 0.64 * 0.36 + 2 * 0.48 * -0.1 = 0.0756 + 0.2304 - 0.096.
    // Row 1 has 1/p below q: the SD takes the magnitude. Rows 2 and 3 tie on
    // |w| = 5: the first wins. Sum of p v^2 = 0.64 + 0.28125 + 4 + 4 = 8.92125,
    // over n - u = 2: unit variance 4.460625.
    AdjustmentWork wk;
    wk.u = 2;
    wk.n = 4;
    wk.list = {10, 11, 12, 13};
    wk.A = {1, 0, 0, 0, 1, 0, 0.6, 0.8, 0, -0.6, -0.8, 0};
    wk.l = {0.5, -0.5, 0.9, -0.9};
    wk.p = {4, 3.125, 4, 4};
    wk.v.resize(4);
    wk.residualSd.resize(4);
    wk.mdb.resize(4);
    wk.w.resize(4);
    wk.N[0] = 0.21;
    wk.N[1] = wk.N[3] = -0.1;
    wk.N[4] = 0.36;
    wk.dx[0] = 0.1;
    wk.dx[1] = -0.2;
    ComputeResidualStatistics(wk, 4);
    const struct {
        double v, sd, mdb, w;
    } expected[] = {{0.4, 0.2, 5, 2}, {-0.3, 0.2, 6.4, -1.5}, {1, 0.2, 5, 5}, {-1, 0.2, 5, -5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(wk.v[i], expected[i].v, 1e-12) << i;
        EXPECT_NEAR(wk.residualSd[i], expected[i].sd, 1e-12) << i;
        EXPECT_NEAR(wk.mdb[i], expected[i].mdb, 1e-9) << i;
        EXPECT_NEAR(wk.w[i], expected[i].w, 1e-9) << i;
    }
    EXPECT_EQ(wk.largestPos, 2);
    EXPECT_NEAR(wk.largestW, 5, 1e-9);
    EXPECT_NEAR(UnitVariance(wk), 4.460625, 1e-12);
    wk.n = 2;
    EXPECT_EQ(UnitVariance(wk), 100000.0);

    // 1/p - q exactly 0 gives 999999.9; a residual beyond 10000 is capped; a
    // weight whose inverse overflows takes the fault path (MDB 10000, w 0).
    AdjustmentWork z;
    z.u = 2;
    z.n = 3;
    z.A = {1, 0, 0, 0, 1, 0, 1, 0, 0};
    z.l = {1, 20000, 1};
    z.p = {1, 1, 1e-320};
    z.v.resize(3);
    z.residualSd.resize(3);
    z.mdb.resize(3);
    z.w.resize(3);
    z.N[0] = 1;
    z.N[4] = 0.5;
    ComputeResidualStatistics(z, 3.418);
    EXPECT_EQ(z.residualSd[0], 999999.9);
    EXPECT_EQ(z.v[1], 10000);
    EXPECT_EQ(z.mdb[2], 10000);
    EXPECT_EQ(z.w[2], 0);
}

TEST(ResidualStatistics, PassFiguresPickTheEntryOfTheFullFigures) {
    // The pass forms w only where it may exceed the critical value; where it
    // does, its figures and its choice must be those of the full statistics.
    // Residuals are placed just either side of the critical value, on unit
    // rows and on bearing rows whose cofactor is far above that of a unit row.
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> uniform(0, 1);
    compute_parms_struct parms;
    parms.Test_Type = 1;
    const double critical = parms.Critical_Value;
    for (int trial = 0; trial < 40; ++trial) {
        AdjustmentWork wk;
        wk.u = trial % 2 == 0 ? 2 : 3;
        wk.passes = 3;
        wk.n = 400;
        const size_t n = static_cast<size_t>(wk.n);
        const std::vector<double> q = RotatedQxx(0.004, 0.002, uniform(rng) * kPi, 1e-5);
        std::copy(q.begin(), q.end(), wk.N);
        wk.dx[0] = 0.3;
        wk.dx[1] = -0.2;
        wk.dx[2] = wk.u == 3 ? 0.1 : 0;
        for (size_t i = 0; i < n; ++i) {
            const bool bearing = i % 3 == 0;
            const double az = uniform(rng) * 2 * kPi;
            const double scale = bearing ? 2 + 3 * uniform(rng) : 1; // 1 / distance
            wk.type.push_back(bearing ? kObsBearing : kObsPick);
            wk.A.insert(wk.A.end(), {scale * std::sin(az), scale * std::cos(az), 0});
            const double sd = bearing ? 0.01 + 0.02 * uniform(rng) : 0.05 + uniform(rng);
            wk.p.push_back(1 / sd / sd);
            wk.invP.push_back(1 / wk.p.back());
            double qi = 0;
            for (int r = 0; r < wk.u; ++r)
                for (int c = 0; c < wk.u; ++c)
                    qi += wk.A[3 * i + static_cast<size_t>(r)] * wk.N[r * 3 + c] *
                          wk.A[3 * i + static_cast<size_t>(c)];
            const double w = critical * (1 + (uniform(rng) - 0.5) * (i % 7 == 0 ? 1e-3 : 0.2));
            const double v = (i % 2 ? w : -w) * std::sqrt(std::fabs(wk.invP.back() - qi));
            double adx = 0;
            for (int c = 0; c < wk.u; ++c)
                adx += wk.A[3 * i + static_cast<size_t>(c)] * wk.dx[c];
            wk.l.push_back(v + adx);
        }
        wk.status.assign(n, kObsGood);
        wk.v.assign(n, 0);
        wk.residualSd = wk.mdb = wk.w = wk.v;
        AdjustmentWork full = wk;
        const AdjustmentWork start = wk;
        ComputePassStatistics(wk, parms);
        ComputeResidualStatistics(full, parms.Delta0);
        ASSERT_GT(full.largestW, critical);
        EXPECT_EQ(wk.largestW, full.largestW) << trial;
        EXPECT_EQ(wk.largestPos, full.largestPos) << trial;
        // Where the test does not act (not yet allowed to, or nothing above
        // its critical value) the pass goes on to the unit variance with the
        // sum of p v^2 of the full statistics.
        for (const bool allowed : {false, true}) {
            AdjustmentWork calm = start;
            compute_parms_struct calmParms = parms;
            if (allowed)
                calmParms.Critical_Value = static_cast<float>(2 * full.largestW);
            else
                calm.passes = 2;
            ComputePassStatistics(calm, calmParms);
            EXPECT_EQ(calm.largestW, 0) << trial;
            EXPECT_EQ(calm.sumPvv, full.sumPvv) << trial << " " << allowed;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!(std::fabs(full.w[i]) > critical))
                continue;
            EXPECT_EQ(wk.w[i], full.w[i]) << trial << " " << i;
            EXPECT_EQ(wk.v[i], full.v[i]) << trial << " " << i;
            EXPECT_EQ(wk.residualSd[i], full.residualSd[i]) << trial << " " << i;
            EXPECT_EQ(wk.mdb[i], full.mdb[i]) << trial << " " << i;
        }
    }
}

TEST(ExternalReliability, LargestEffectOfOneMdb) {
    TestSurvey s;
    receiver_struct rx;
    AdjustmentWork wk;
    wk.u = 2;
    wk.n = 3;
    wk.list = {1, 2, 0};
    wk.type = {'H', 'H', 'H'};
    wk.A = {1, 0, 0, 0.6, 0.8, 0, 0, 1, 0};
    wk.p = {1, 2, 0.5};
    wk.mdb = {10, 5, 8};
    wk.observed = wk.computed = wk.v = wk.w = {0, 0, 0};
    wk.sourceE = {100, -100, 0};
    wk.sourceN = {0, 0, 100};
    wk.N[0] = 0.4;
    wk.N[1] = wk.N[3] = 0.1;
    wk.N[4] = 0.3;
    s.observations.resize(3);
    ComputeQualityFigures(wk, rx, s.observations);
    // By hand, e = |p MDB (Qxx a')| per unknown:
    //   entry 0: (1, 0),     p MDB 10, Qxx a' = (0.4, 0.1)   -> e = (4, 1)
    //   entry 1: (0.6, 0.8), p MDB 10, Qxx a' = (0.32, 0.30) -> e = (3.2, 3)
    //   entry 2: (0, 1),     p MDB 4,  Qxx a' = (0.1, 0.3)   -> e = (0.4, 1.2)
    // Largest easting 4, largest northing 3 (entry 1, observation 2):
    // sqrt(16 + 9) = 5.
    EXPECT_NEAR(rx.ext_reliability, 5, 1e-5);
    EXPECT_EQ(rx.reliability_observation, 2);

    // No effect on the northing at all: reliability 0 with observation 0.
    wk.A = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    wk.N[1] = wk.N[3] = 0;
    ComputeQualityFigures(wk, rx, s.observations);
    EXPECT_EQ(rx.ext_reliability, 0);
    EXPECT_EQ(rx.reliability_observation, 0);
}

namespace {

// Picks from 24 sources at 200 to 1350 m around (1000, 2000), exact for a
// water velocity of 1.5 m/ms, and one gross blunder (+40 ms, 60 m).
struct BlunderSurvey {
    TestSurvey s;
    int t = 0;
    int blunder = 0;
    explicit BlunderSurvey(int testType) {
        t = s.Transponder(1004, 1997);
        for (int i = 0; i < 24; ++i) {
            const double a = 2 * kPi * i / 24;
            const double r = 200 + 50 * i;
            const int src = s.Source(1000 + r * std::sin(a), 2000 + r * std::cos(a));
            const int o = s.Obs(t, src, 'T', s.Horizontal(src, 1000, 2000) / 1.5);
            if (i == 7) {
                s.Ob(o).raw += 40;
                blunder = o;
            }
        }
        s.P().Poly_Order = 2;
        s.P().Test_Type = testType;
        s.P().Convergence = 1e-6f;
        s.P().Max_Iterations = 200;
    }
};

} // namespace

TEST(DataSnooping, GrossBlunderRejectedAtFirstTestAfterThirdPass) {
    BlunderSurvey b(1);
    RecordingHooks hooks;
    std::vector<int32_t> statusAtPass;
    hooks.onPass = [&](int32_t) { statusAtPass.push_back(b.s.Ob(b.blunder).status); };
    ASSERT_EQ(b.s.Adjust(b.t, &hooks), AdjustOutcome::Completed);
    // The pause points: 0, 1, 2, 3, then 3 again (the restart after the
    // rejection), and the blunder is rejected exactly there.
    ASSERT_GE(hooks.passes.size(), 5u);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 3}),
              std::vector<int32_t>(hooks.passes.begin(), hooks.passes.begin() + 5));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(statusAtPass[i], kObsGood) << i;
    EXPECT_EQ(statusAtPass[4], kObsAutoRejected);
    EXPECT_EQ(hooks.Restarts(), 1);

    const receiver_struct& r = b.s.Rx(b.t);
    EXPECT_EQ(r.status, kRxSolved) << FormatFailureReasons(r.failures);
    EXPECT_EQ(r.rejected_count, 1);
    EXPECT_EQ(r.observation_count, 24);
    EXPECT_EQ(r.degrees_of_freedom, 21);
    EXPECT_NEAR(r.current_easting, 1000, 1e-3);
    EXPECT_NEAR(r.current_northing, 2000, 1e-3);
    // The rejected pick keeps the figures of the pass that found it.
    const FB_struct& o = b.s.Ob(b.blunder);
    EXPECT_GT(std::fabs(o.w_test), 2.576);
    EXPECT_GT(std::fabs(o.residual), 30);
    for (const FB_struct& other : b.s.observations) {
        if (&other == &o)
            continue;
        EXPECT_EQ(other.status, kObsGood);
    }

    // A recomputation starts from status Good and undoes the rejection.
    b.s.Ob(b.blunder).raw -= 40;
    ASSERT_EQ(b.s.Adjust(b.t), AdjustOutcome::Completed);
    EXPECT_EQ(b.s.Ob(b.blunder).status, kObsGood);
    EXPECT_EQ(b.s.Rx(b.t).rejected_count, 0);
}

TEST(DataSnooping, RejectionsAtOnePositionGiveTheFiguresOfAFreshStart) {
    // Passes restarted after a rejection keep what the rejection leaves
    // unchanged; a driver that waited before every pass has everything formed
    // anew. Both give the same figures to the last bit, also when the test
    // turns to auto weight right after a rejection (that entry then stays).
    for (const bool turnToWeight : {false, true}) {
        auto run = [turnToWeight](bool waitEveryPass) {
            auto b = std::make_unique<BlunderSurvey>(1);
            for (int k = 0; k < 4; ++k)
                b->s.Ob(3 + 5 * k).raw += 20 + 10 * k;
            RecordingHooks hooks;
            hooks.reportWaited = waitEveryPass;
            hooks.onPass = [&](int32_t) {
                if (turnToWeight && b->s.Rx(b->t).rejected_count == 2) {
                    b->s.P().Test_Type = 2;
                    hooks.reportWaited = true;
                }
            };
            EXPECT_EQ(b->s.Adjust(b->t, &hooks), AdjustOutcome::Completed);
            EXPECT_GE(hooks.Restarts(), 2);
            return b;
        };
        const auto fresh = run(true);
        const auto kept = run(false);
        const receiver_struct& a = fresh->s.Rx(fresh->t);
        const receiver_struct& b = kept->s.Rx(kept->t);
        EXPECT_GE(a.rejected_count, 2);
        EXPECT_EQ(a.rejected_count, b.rejected_count);
        EXPECT_EQ(a.current_easting, b.current_easting);
        EXPECT_EQ(a.current_northing, b.current_northing);
        EXPECT_EQ(a.unit_variance, b.unit_variance);
        EXPECT_EQ(a.semi_major, b.semi_major);
        EXPECT_EQ(a.ext_reliability, b.ext_reliability);
        EXPECT_EQ(a.iterations, b.iterations);
        EXPECT_EQ(a.degrees_of_freedom, b.degrees_of_freedom);
        EXPECT_EQ(fresh->s.adjuster.Work().n, kept->s.adjuster.Work().n);
        for (size_t i = 0; i < fresh->s.observations.size(); ++i) {
            const FB_struct& x = fresh->s.observations[i];
            const FB_struct& y = kept->s.observations[i];
            EXPECT_EQ(x.status, y.status) << i;
            EXPECT_EQ(x.sd, y.sd) << i;
            EXPECT_EQ(x.adjusted, y.adjusted) << i;
            EXPECT_EQ(x.computed, y.computed) << i;
            EXPECT_EQ(x.residual, y.residual) << i;
            EXPECT_EQ(x.w_test, y.w_test) << i;
            EXPECT_EQ(x.mdb, y.mdb) << i;
        }
    }
}

TEST(DataSnooping, NoTestLeavesTheBlunderIn) {
    BlunderSurvey b(0);
    RecordingHooks hooks;
    ASSERT_EQ(b.s.Adjust(b.t, &hooks), AdjustOutcome::Completed);
    EXPECT_EQ(hooks.Restarts(), 0);
    EXPECT_EQ(b.s.Ob(b.blunder).status, kObsGood);
    EXPECT_EQ(b.s.Rx(b.t).rejected_count, 0);
}

TEST(DataSnooping, AutoWeightGrowsTheWorstSdAndStopsAt500Actions) {
    {
        BlunderSurvey b(2);
        RecordingHooks hooks;
        std::vector<double> previous;
        int checked = 0;
        hooks.onPass = [&](int32_t completed) {
            std::vector<double> now;
            for (const FB_struct& o : b.s.observations)
                now.push_back(o.sd);
            const size_t calls = hooks.passes.size();
            if (calls >= 2 && hooks.passes[calls - 2] == completed) {
                // A restart: the entry of the largest |w| grew by |w| + 1 - critical.
                const AdjustmentWork& wk = b.s.adjuster.Work();
                const size_t o = static_cast<size_t>(wk.list[static_cast<size_t>(wk.largestPos)]);
                EXPECT_DOUBLE_EQ(now[o], previous[o] * (wk.largestW + 1.0 - 2.576f));
                EXPECT_EQ(b.s.observations[o].status, kObsAutoWeighted);
                ++checked;
            }
            previous = now;
        };
        ASSERT_EQ(b.s.Adjust(b.t, &hooks), AdjustOutcome::Completed);
        EXPECT_GE(checked, 1);
        EXPECT_EQ(b.s.Ob(b.blunder).status, kObsAutoWeighted);
        EXPECT_GT(b.s.Ob(b.blunder).sd, 5);
        // Auto weight keeps the observation in the list.
        EXPECT_EQ(b.s.adjuster.Work().n, 24);
        EXPECT_EQ(b.s.Rx(b.t).rejected_count, 0);
    }
    {
        // A zero critical value makes every pass act: the cap ends it.
        BlunderSurvey b(2);
        b.s.P().Critical_Value = 0;
        RecordingHooks hooks;
        ASSERT_EQ(b.s.Adjust(b.t, &hooks), AdjustOutcome::Completed);
        EXPECT_EQ(hooks.Restarts(), 500);
        EXPECT_EQ(b.s.adjuster.Work().actions, 500);
        EXPECT_GT(b.s.Rx(b.t).iterations, 3);
    }
}

namespace {

// Four ranges from north, east, south and west, each too long by e: the
// position stays and every residual is e, so UV = 4 e^2 / 2 with SD 1.
struct SymmetricRanges {
    TestSurvey s;
    int t = 0;
    explicit SymmetricRanges(double e) {
        t = s.Transponder(0, 0);
        for (auto [x, y] : {std::pair{0.0, 100.0}, {100.0, 0.0}, {0.0, -100.0}, {-100.0, 0.0}})
            s.Obs(t, s.Source(x, y), 'H', 100 + e);
        s.P().Default_Acoustic_Sd = 1;
        s.P().Force_Uv = true;
    }
};

} // namespace

TEST(DataSnooping, ForceUvRescalesOnlyBeyondTenPercent) {
    {
        SymmetricRanges f(std::sqrt(0.525)); // UV 1.05
        RecordingHooks hooks;
        ASSERT_EQ(f.s.Adjust(f.t, &hooks), AdjustOutcome::Completed);
        EXPECT_EQ(hooks.Restarts(), 0);
        EXPECT_NEAR(f.s.Rx(f.t).unit_variance, 1.05, 1e-5);
        for (const FB_struct& o : f.s.observations)
            EXPECT_EQ(o.sd, 1);
    }
    {
        SymmetricRanges f(std::sqrt(2.0)); // UV 4
        RecordingHooks hooks;
        ASSERT_EQ(f.s.Adjust(f.t, &hooks), AdjustOutcome::Completed);
        EXPECT_EQ(hooks.Restarts(), 1);
        EXPECT_EQ(f.s.adjuster.Work().actions, 1);
        EXPECT_NEAR(f.s.Rx(f.t).unit_variance, 1, 1e-5);
        for (const FB_struct& o : f.s.observations)
            EXPECT_NEAR(o.sd, 2, 1e-6);
        EXPECT_EQ(f.s.Rx(f.t).status, kRxSolved);
    }
}

TEST(QualityFigures, SymmetryOfSourcesEastAndWest) {
    for (double side : {1.0, -1.0}) {
        TestSurvey s;
        const int t = s.Transponder(2, -1);
        for (auto [x, y] : {std::pair{100.0, -60.0}, {120.0, 0.0}, {100.0, 60.0}, {150.0, 30.0}}) {
            const int src = s.Source(side * x, y);
            s.Obs(t, src, 'H', s.Horizontal(src, 0, 0));
        }
        s.L().Max_Symmetry = 99;
        ASSERT_EQ(s.Adjust(t), AdjustOutcome::Completed);
        const receiver_struct& r = s.Rx(t);
        EXPECT_NEAR(r.current_easting, 0, 1e-6);
        EXPECT_EQ(r.symmetry_e, side * 100);
        EXPECT_EQ(r.symmetry_n, 20); // (-60 + 0 + 60 + 30) / (60 + 0 + 60 + 30)
        EXPECT_EQ(FormatFailureReasons(r.failures), side > 0 ? "symmetry E" : "");
        EXPECT_EQ(r.status, side > 0 ? kRxFailed : kRxSolved);
        EXPECT_EQ(r.result_valid, side < 0);
        // Every list observation got its results.
        for (const FB_struct& o : s.observations) {
            EXPECT_NEAR(o.computed, o.adjusted, 1e-6);
            EXPECT_GT(o.mdb, 0);
        }
    }
}
