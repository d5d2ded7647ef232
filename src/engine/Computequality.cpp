#include "engine/Computequality.h"

#include "common/Mathutils.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// x limited to -kResidualLimit..kResidualLimit.
[[gnu::always_inline]] inline double ClampToLimit(double x) {
    if (x > kResidualLimit)
        x = kResidualLimit;
    else if (x < -kResidualLimit)
        x = -kResidualLimit;
    return x;
}

// The solution of a pass for U unknowns, copied out of the work arrays so
// that the per-entry figures below unroll and keep it in registers.
template <int U> struct Solution {
    double q[U][U];
    double dx[U];

    explicit Solution(const AdjustmentWork& wk) {
        for (int r = 0; r < U; ++r)
            for (int c = 0; c < U; ++c)
                q[r][c] = wk.Qxx(r, c);
        for (int c = 0; c < U; ++c)
            dx[c] = wk.dx[c];
    }

    // The residual v = l - a dx of an entry with row a, limited.
    [[gnu::always_inline]] double ClampedResidual(const double* a, double l) const {
        double adx = 0;
        for (int c = 0; c < U; ++c)
            adx += a[c] * dx[c];
        return ClampToLimit(l - adx);
    }

    // a Qxx a': the cofactor of the adjusted value of an entry with row a.
    [[gnu::always_inline]] double CofactorDiagonal(const double* a) const {
        double qi = 0;
        for (int r = 0; r < U; ++r) {
            double s = 0;
            for (int c = 0; c < U; ++c)
                s += q[r][c] * a[c];
            qi += a[r] * s;
        }
        return qi;
    }
};

// The residual SD from the cofactor t of the residual, never zero.
[[gnu::always_inline]] inline double ResidualSdOf(double t) {
    double rsd = (t == 0) ? kResidualSdWhenZero : std::sqrt(std::fabs(t));
    if (rsd == 0)
        rsd = kZeroDifference;
    return rsd;
}

// The MDB (limited) and w of an entry with residual v, weight p and residual
// SD rsd. False where either is not a finite number: the fault path of one
// entry, whose MDB is capped and which takes no part in the test of the pass.
[[gnu::always_inline]] inline bool TestFigures(double delta0, double p, double v, double rsd,
                                               double& mdbOut, double& wOut) {
    const double mdb = delta0 / p / rsd;
    if (!std::isfinite(rsd) || !std::isfinite(mdb)) {
        mdbOut = kResidualLimit;
        wOut = 0;
        return false;
    }
    mdbOut = ClampToLimit(mdb);
    wOut = v / rsd;
    return true;
}

// The per-entry statistics for U unknowns; U is a template argument so the
// quadratic form a Qxx a' unrolls.
template <int U> void ResidualStatistics(AdjustmentWork& wk, double delta0) {
    const int32_t n = wk.n;
    const Solution<U> solution(wk);
    double largest = 0;
    int32_t largestPos = 0;
    double sumPvv = 0;
    const double* A = wk.A.data();
    const double* l = wk.l.data();
    const double* p = wk.p.data();
    double* vOut = wk.v.data();
    double* sdOut = wk.residualSd.data();
    double* mdbOut = wk.mdb.data();
    double* wOut = wk.w.data();
    for (int32_t i = 0; i < n; ++i) {
        const double* a = A + 3 * static_cast<size_t>(i);
        const double v = solution.ClampedResidual(a, l[i]);
        vOut[i] = v;

        const double qi = solution.CofactorDiagonal(a);
        const double t = 1.0 / p[i] - qi;
        const double rsd = ResidualSdOf(t);
        sdOut[i] = rsd;
        double mdb, w;
        const bool tested = TestFigures(delta0, p[i], v, rsd, mdb, w);
        mdbOut[i] = mdb;
        wOut[i] = w;
        if (!tested) {
            sumPvv += p[i] * v * v;
            continue;
        }
        if (std::fabs(w) > largest) {
            largest = std::fabs(w);
            largestPos = i;
        }
        sumPvv += p[i] * v * v;
    }
    wk.largestW = largest;
    wk.largestPos = largestPos;
    wk.sumPvv = sumPvv;
}

// The statistics a pass needs: the sum of p v^2 of every entry and, when the
// w-test may act, the largest |w| with its position. The residual SD, MDB
// and w (and v) are kept only for the entries that may exceed the critical
// value; the others cannot be the largest |w| once it exceeds the critical
// value, and when none exceeds it the test does not act. What is formed is
// formed as ResidualStatistics does, so the test picks the same entry.
//
// Entries skipped at this position (Skip) take no part.
template <int U, bool Skip>
void PassStatistics(AdjustmentWork& wk, double delta0, bool test, double critical) {
    const int32_t n = wk.n;
    const Solution<U> solution(wk);
    // An entry is passed over only when |w| <= critical holds with a margin
    // far above the rounding of v^2 and t; a value that is not a number is
    // never passed over.
    const bool filter = test && critical > 0 && std::isfinite(critical);
    const double bound = critical * critical * (1.0 - 1e-9);
    // Most entries are passed over before their cofactor is formed: every
    // row but a bearing's has no element above 1.23 in magnitude (unit
    // vectors, a gyro rotation, rounding of subnormal squares included), so
    // a Qxx a' is at most 1.52 times the sum of |Qxx|, and 1/p less twice
    // that sum is below t. With the bound lowered by a further margin, an
    // entry passed over here is one the test below passes over too.
    double qSum = 0;
    for (int r = 0; r < U; ++r)
        for (int c = 0; c < U; ++c)
            qSum += std::fabs(solution.q[r][c]);
    const double qBound = 2 * qSum;
    const double coarseBound = bound * (1.0 - 1e-9);
    double largest = 0;
    int32_t largestPos = 0;
    double sumPvv = 0;
    const double* A = wk.A.data();
    const double* l = wk.l.data();
    const double* p = wk.p.data();
    const double* invP = wk.invP.data();
    const char* type = wk.type.data();
    const int32_t* status = wk.status.data();
    double* vOut = wk.v.data();
    for (int32_t i = 0; i < n; ++i) {
        if (Skip && status[i] != kObsGood) [[unlikely]]
            continue;
        const double* a = A + 3 * static_cast<size_t>(i);
        const double v = solution.ClampedResidual(a, l[i]);
        if (!test) {
            sumPvv += p[i] * v * v;
            continue;
        }
        vOut[i] = v;
        const double vv = v * v;
        if (filter && type[i] != kObsBearing && vv < coarseBound * (invP[i] - qBound)) [[likely]]
            continue;
        const double qi = solution.CofactorDiagonal(a);
        const double t = invP[i] - qi;
        if (filter && vv < bound * std::fabs(t))
            continue;
        const double rsd = ResidualSdOf(t);
        const size_t k = static_cast<size_t>(i);
        wk.residualSd[k] = rsd;
        double mdb, w;
        const bool tested = TestFigures(delta0, p[i], v, rsd, mdb, w);
        wk.mdb[k] = mdb;
        wk.w[k] = w;
        if (!tested)
            continue;
        if (std::fabs(w) > largest) {
            largest = std::fabs(w);
            largestPos = i;
        }
    }
    if (test && !(largest > critical)) {
        // The test does not act and the pass goes on to the unit variance.
        // While it may act the sum is left to here, out of the loop above:
        // its chain of additions would bound that loop, and a pass that
        // acts restarts without it.
        for (int32_t i = 0; i < n; ++i) {
            if (Skip && status[i] != kObsGood) [[unlikely]]
                continue;
            sumPvv += p[i] * vOut[i] * vOut[i];
        }
    }
    wk.largestW = largest;
    wk.largestPos = largestPos;
    wk.sumPvv = sumPvv;
    wk.statisticsComplete = false;
}

} // namespace

bool WTestMayAct(const AdjustmentWork& work, const compute_parms_struct& parms) {
    return (parms.Test_Type == 1 || parms.Test_Type == 2) && work.actions < kMaxTestActions &&
           work.passes > 2 && work.ListSize() > work.u;
}

void ComputePassStatistics(AdjustmentWork& work, const compute_parms_struct& parms) {
    const bool test = WTestMayAct(work, parms);
    const double critical = parms.Critical_Value;
    const bool skip = work.skipped > 0;
    if (work.u == 3) {
        if (skip)
            PassStatistics<3, true>(work, parms.Delta0, test, critical);
        else
            PassStatistics<3, false>(work, parms.Delta0, test, critical);
    } else if (skip) {
        PassStatistics<2, true>(work, parms.Delta0, test, critical);
    } else {
        PassStatistics<2, false>(work, parms.Delta0, test, critical);
    }
}

void ComputeResidualStatistics(AdjustmentWork& work, double delta0) {
    if (work.u == 3)
        ResidualStatistics<3>(work, delta0);
    else
        ResidualStatistics<2>(work, delta0);
    work.statisticsComplete = true;
}

bool ApplyWTest(AdjustmentWork& work, const compute_parms_struct& parms, receiver_struct& rx,
                ObservationVector& observations) {
    const double critical = parms.Critical_Value;
    if (!(work.actions < kMaxTestActions && work.passes > 2 && work.ListSize() > work.u &&
          work.largestW > critical))
        return false;
    const int32_t i = work.largestPos;
    FB_struct& o = observations[static_cast<size_t>(work.list[static_cast<size_t>(i)])];
    if (parms.Test_Type == 1) {
        work.status[static_cast<size_t>(i)] = kObsAutoRejected;
        work.allGood = false;
        o.status = kObsAutoRejected;
        ++rx.rejected_count;
        // The rejected observation keeps the figures of the pass that found it.
        o.adjusted = work.observed[static_cast<size_t>(i)];
        o.computed = work.computed[static_cast<size_t>(i)];
        o.residual = work.v[static_cast<size_t>(i)];
        o.mdb = work.mdb[static_cast<size_t>(i)];
        o.w_test = work.w[static_cast<size_t>(i)];
        return true;
    }
    if (parms.Test_Type == 2) {
        work.status[static_cast<size_t>(i)] = kObsAutoWeighted;
        work.allGood = false;
        o.status = kObsAutoWeighted;
        double& sd = work.sd[static_cast<size_t>(i)];
        sd *= work.largestW + 1.0 - critical;
        o.sd = sd;
        ++work.actions;
        return true;
    }
    return false;
}

double UnitVariance(const AdjustmentWork& work) {
    if (work.n == work.u)
        return kUnitVarianceNoRedundancy;
    return work.sumPvv / (work.n - work.u);
}

bool ForceUnitVariance(AdjustmentWork& work, const compute_parms_struct& parms, double uv,
                       ObservationVector& observations) {
    if (!(work.actions < kMaxTestActions && parms.Force_Uv && work.n > work.u &&
          std::fabs(uv - 1.0) > 0.1))
        return false;
    const double s = std::sqrt(uv);
    if (s == 0 || !std::isfinite(s))
        return false;
    for (int32_t i = 0; i < work.n; ++i) {
        double& sd = work.sd[static_cast<size_t>(i)];
        sd *= s;
        observations[static_cast<size_t>(work.list[static_cast<size_t>(i)])].sd = sd;
    }
    ++work.actions;
    return true;
}

ellipse_figures ComputeErrorEllipse(const double* qxx, bool solveDepth) {
    ellipse_figures f;
    const double q00 = qxx[0], q01 = qxx[1], q11 = qxx[4];
    f.depth_sd = solveDepth ? static_cast<float>(2.0 * std::sqrt(std::fabs(qxx[8]))) : 0.0f;
    const double theta = 0.5 * SafeAtan2(2.0 * q01, q11 - q00);
    auto along = [&](double t) {
        const double c = std::cos(t), s = std::sin(t);
        return std::sqrt(std::fabs(q11 * c * c + q00 * s * s + 2.0 * q01 * s * c));
    };
    double major = along(theta);
    double minor = along(theta + std::numbers::pi / 2.0);
    if (major < minor)
        std::swap(major, minor);
    major *= kEllipseScale;
    minor *= kEllipseScale;
    if (!std::isfinite(theta) || !std::isfinite(major) || !std::isfinite(minor)) {
        f.semi_major = kEllipseFault;
        f.semi_minor = kEllipseFault;
        f.orientation = std::isfinite(theta) ? static_cast<float>(theta) : 0.0f;
        return f;
    }
    f.semi_major = static_cast<float>(major);
    f.semi_minor = static_cast<float>(minor);
    f.orientation = static_cast<float>(theta);
    return f;
}

namespace {

// The sums of the symmetry figures, entry by entry in list order (the
// balance sums single precision, as stored).
struct SymmetrySums {
    double et, nt; // the final position
    double totalE = 0, totalN = 0;
    float symE = 0, symN = 0;

    [[gnu::always_inline]] void Add(char type, double sourceE, double sourceN, double p) {
        if (type == kObsEasting || type == kObsNorthing)
            return;
        const double de = sourceE - et;
        const double dn = sourceN - nt;
        totalE += std::fabs(de) * p;
        totalN += std::fabs(dn) * p;
        symE = static_cast<float>(symE + de * p);
        symN = static_cast<float>(symN + dn * p);
    }

    void Write(receiver_struct& rx) const {
        rx.symmetry_e =
            totalE != 0 ? static_cast<float>(RoundToDecimals(symE * 100.0 / totalE, 0)) : 0.0f;
        rx.symmetry_n =
            totalN != 0 ? static_cast<float>(RoundToDecimals(symN * 100.0 / totalN, 0)) : 0.0f;
    }
};

} // namespace

void ComputeQualityFigures(const AdjustmentWork& work, receiver_struct& rx,
                           ObservationVector& observations) {
    const ellipse_figures ellipse = ComputeErrorEllipse(work.N, work.solveDepth);
    rx.semi_major = ellipse.semi_major;
    rx.semi_minor = ellipse.semi_minor;
    rx.orientation = ellipse.orientation;
    rx.depth_sd = ellipse.depth_sd;

    // One sweep: the external reliability (the largest effect of one MDB on
    // each horizontal unknown; the depth column takes no part), the symmetry
    // sums, and each observation's results.
    double largest[2] = {0, 0};
    int32_t largestPos[2] = {-1, -1};
    const double q00 = work.Qxx(0, 0), q01 = work.Qxx(0, 1);
    const double q10 = work.Qxx(1, 0), q11 = work.Qxx(1, 1);
    SymmetrySums symmetry{rx.current_easting, rx.current_northing};
    const int32_t n = work.n;
    const double* A = work.A.data();
    const double* p = work.p.data();
    const double* mdb = work.mdb.data();
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double* a = A + 3 * k;
        const double pm = p[k] * mdb[k];
        const double e0 = std::fabs(pm * (q00 * a[0] + q01 * a[1]));
        const double e1 = std::fabs(pm * (q10 * a[0] + q11 * a[1]));
        if (e0 > largest[0]) {
            largest[0] = e0;
            largestPos[0] = i;
        }
        if (e1 > largest[1]) {
            largest[1] = e1;
            largestPos[1] = i;
        }
        symmetry.Add(work.type[k], work.sourceE[k], work.sourceN[k], p[k]);
        FB_struct& o = observations[static_cast<size_t>(work.list[k])];
        o.adjusted = work.observed[k];
        o.computed = work.computed[k];
        o.residual = work.v[k];
        o.mdb = mdb[k];
        o.w_test = work.w[k];
    }
    if (largestPos[1] < 0) {
        rx.ext_reliability = 0;
        rx.reliability_observation = 0;
    } else {
        rx.ext_reliability =
            static_cast<float>(std::sqrt(largest[0] * largest[0] + largest[1] * largest[1]));
        rx.reliability_observation = work.list[static_cast<size_t>(largestPos[1])];
    }
    symmetry.Write(rx);
}

void ComputeSymmetry(const AdjustmentWork& work, receiver_struct& rx) {
    // The weighted balance of the sources around the final position.
    SymmetrySums symmetry{rx.current_easting, rx.current_northing};
    for (int32_t i = 0; i < work.n; ++i) {
        const size_t k = static_cast<size_t>(i);
        symmetry.Add(work.type[k], work.sourceE[k], work.sourceN[k], work.p[k]);
    }
    symmetry.Write(rx);
}

void ApplyRejectionLimits(receiver_struct& rx, const rejection_parms_struct& limits, int32_t n) {
    if (rx.status != kRxSolved)
        return;
    // Strictly greater fails; so does a figure that is not a number.
    auto exceeds = [](double figure, float limit) { return !(figure <= limit); };
    auto fail = [&rx](int reason) {
        rx.status = kRxFailed;
        rx.failures |= FailureBit(reason);
    };
    const double de = rx.current_easting - rx.preplot_easting;
    const double dn = rx.current_northing - rx.preplot_northing;
    if (exceeds(std::sqrt(de * de + dn * dn), limits.Max_Delta_Pos))
        fail(kFailDeltaPosition);
    if (exceeds(rx.semi_major, limits.Max_Sma))
        fail(kFailSma);
    if (!(rx.constrained && n == 2)) {
        if (exceeds(rx.ext_reliability, limits.Max_Extrel))
            fail(kFailExtReliability);
        if (exceeds(rx.unit_variance, limits.Max_Uv))
            fail(kFailUnitVariance);
    }
    if (exceeds(rx.symmetry_e, limits.Max_Symmetry))
        fail(kFailSymmetryE);
    if (exceeds(rx.symmetry_n, limits.Max_Symmetry))
        fail(kFailSymmetryN);
}
