#include "engine/Compute.h"

// One pass of an adjustment: the compaction of the list, the pick
// polynomial, the normal equations and their solution, the data snooping and
// the position update. The sums of a pass are its hot loops: they keep what
// does not change between passes (rows at an unchanged position, weights of
// unchanged SDs, partial sums before the first changed entry) and take every
// sum in list order, so a pass gives the same figures to the last bit
// whatever was kept.
#include "common/Messageboxes.h"
#include "engine/Computequality.h"

#include <algorithm>
#include <cmath>

void TransponderAdjuster::Compact(int32_t keepSlot) {
    AdjustmentWork& wk = work_;
    if (wk.allGood) {
        wk.skipped = 0;
        return;
    }
    const int32_t n = wk.n;
    const size_t cc = static_cast<size_t>(wk.coefficientCount);
    const int32_t* status = wk.status.data();
    // Each run of kept entries moves as one block in every array: after a
    // rejection that is everything behind the rejected entry.
    // Short runs (the gaps of the first compaction) move entry by entry.
    auto move = [](auto& v, size_t from, size_t count, size_t to, size_t width = 1) {
        auto* data = v.data();
        if (count * width < 16) {
            for (size_t j = 0; j < count * width; ++j)
                data[to * width + j] = data[from * width + j];
            return;
        }
        std::copy_n(data + from * width, count * width, data + to * width);
    };
    // The leading good entries stay where they are (mostly all of them).
    int32_t i = 0;
    while (i < n && status[i] == kObsGood)
        ++i;
    int32_t out = i;
    auto kept = [&](int32_t k) { return status[k] == kObsGood || k == keepSlot; };
    while (i < n) {
        if (!kept(i)) {
            // Entries from here on move: the sums kept before them stand.
            wk.unchangedPrefix = std::min(wk.unchangedPrefix, out);
            wk.fitMatrixPrefix = std::min(wk.fitMatrixPrefix, out);
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < n && kept(end))
            ++end;
        if (out != i) {
            const size_t from = static_cast<size_t>(i), to = static_cast<size_t>(out);
            const size_t count = static_cast<size_t>(end - i);
            move(wk.list, from, count, to);
            move(wk.type, from, count, to);
            move(wk.status, from, count, to);
            move(wk.raw, from, count, to);
            move(wk.observed, from, count, to);
            move(wk.sourceE, from, count, to);
            move(wk.sourceN, from, count, to);
            move(wk.cosG, from, count, to);
            move(wk.sinG, from, count, to);
            move(wk.sd, from, count, to);
            // The rows, misclosures and weights stay with their entry.
            move(wk.A, from, count, to, 3);
            move(wk.l, from, count, to);
            move(wk.computed, from, count, to);
            move(wk.dist, from, count, to);
            move(wk.p, from, count, to);
            move(wk.invP, from, count, to);
            if (pickSelected_)
                move(wk.basis, from, count, to, cc);
        }
        out += end - i;
        i = end;
    }
    wk.n = out;
    wk.skipped = 0;
    // The entry kept back is one whose status left good.
    wk.allGood = keepSlot < 0;
}

namespace {

// Accumulates the normal equations of the pick polynomial; CC is the
// coefficient count when known at compile time (0: use cc).
// The ordinate of a pick, its horizontal distance from the current position
// (e, nn), is computed in the same pass; with the rows valid at (e, nn) the
// distances are those kept in dist. With CC known the sums stay in registers
// (the same sums in the same order, the right-hand side in extended
// precision as in memory).
//
// With CC known the sums before every kCheckpointStride-th entry are kept:
// a pass that changes nothing before entry wk.unchangedPrefix resumes the
// right-hand side from the last of them instead of summing that prefix
// again, and the matrix, which does not depend on the position, from the
// last one before wk.fitMatrixPrefix (or takes its kept total).
template <int CC>
void AccumulatePolyNormals(AdjustmentWork& wk, int32_t cc, double e, double nn, double* covar,
                           long double* beta) {
    constexpr int32_t kLocal = CC > 0 ? CC : 1;
    constexpr size_t kCvSize = static_cast<size_t>(kLocal) * kLocal;
    static_assert(kCvSize * sizeof(double) <= sizeof(AdjustmentWork::fitMatrixTotal));
    const int32_t count = CC > 0 ? CC : cc;
    double cv[kLocal * kLocal] = {};
    long double bt[kLocal] = {};
    double* cvp = CC > 0 ? cv : covar;
    long double* btp = CC > 0 ? bt : beta;
    const double wOutsider = 1.0 / kFitOutsiderSd / kFitOutsiderSd;
    const double* basis = wk.basis.data();
    const bool distValid = wk.rowsValid;
    const bool skip = wk.skipped > 0;
    // Locals, so that the stores below do not make the compiler read these
    // again at every entry.
    const int32_t n = wk.n;
    const char* type = wk.type.data();
    const int32_t* status = wk.status.data();
    const double* sourceE = wk.sourceE.data();
    const double* sourceN = wk.sourceN.data();
    double* dist = wk.dist.data();
    const double* observed = wk.observed.data();
    // The right-hand side is summed from first on, the matrix from
    // matrixFirst on (n: its kept total stands).
    int32_t first = 0;
    int32_t matrixFirst = 0;
    int32_t checkpointCount = wk.fitCheckpointCount;
    if constexpr (CC > 0) {
        const size_t checkpoints = static_cast<size_t>(wk.n / kCheckpointStride) + 1;
        wk.fitCheckpoints.resize(checkpoints * kCvSize);
        wk.fitBetaCheckpoints.resize(checkpoints * kLocal);
        auto resumable = [&](int32_t prefix) {
            const int32_t resume = prefix / kCheckpointStride;
            return resume > 0 && resume < wk.fitCheckpointCount ? resume : 0;
        };
        if (wk.fitMatrixPrefix >= n && wk.fitMatrixTotalCount == n) {
            matrixFirst = n;
            std::copy_n(wk.fitMatrixTotal, kCvSize, cv);
        } else if (const int32_t resume = resumable(wk.fitMatrixPrefix); resume > 0) {
            matrixFirst = resume * kCheckpointStride;
            std::copy_n(&wk.fitCheckpoints[static_cast<size_t>(resume) * kCvSize], kCvSize, cv);
        }
        const int32_t resume =
            std::min(resumable(wk.unchangedPrefix) * kCheckpointStride, matrixFirst) /
            kCheckpointStride;
        if (resume > 0) {
            first = resume * kCheckpointStride;
            std::copy_n(&wk.fitBetaCheckpoints[static_cast<size_t>(resume) * kLocal], kLocal, bt);
        }
        checkpointCount = 0;
    }
    double* cvCheckpoints = wk.fitCheckpoints.data();
    long double* btCheckpoints = wk.fitBetaCheckpoints.data();
    // For the usual degree the sums live in scalars (registers) and go to
    // the arrays only where the arrays are read.
    double c00 = cv[0], c10 = 0, c11 = 0, c20 = 0, c21 = 0, c22 = 0;
    long double t0 = bt[0], t1 = 0, t2 = 0;
    auto spill = [&] {
        if constexpr (CC == 3) {
            cv[0] = c00;
            cv[3] = c10;
            cv[4] = c11;
            cv[6] = c20;
            cv[7] = c21;
            cv[8] = c22;
            bt[0] = t0;
            bt[1] = t1;
            bt[2] = t2;
        }
    };
    auto fill = [&] {
        if constexpr (CC == 3) {
            c00 = cv[0];
            c10 = cv[3];
            c11 = cv[4];
            c20 = cv[6];
            c21 = cv[7];
            c22 = cv[8];
            t0 = bt[0];
            t1 = bt[1];
            t2 = bt[2];
        }
    };
    fill();
    // Entries from..to; with Matrix false only the right-hand side is summed
    // (the matrix's checkpoints there stand).
    auto sum = [&]<bool Matrix>(int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            const size_t k = static_cast<size_t>(i);
            if constexpr (CC > 0) {
                if (i % kCheckpointStride == 0) [[unlikely]] {
                    spill();
                    const size_t c = static_cast<size_t>(i / kCheckpointStride);
                    if constexpr (Matrix)
                        std::copy_n(cv, kCvSize, cvCheckpoints + c * kCvSize);
                    std::copy_n(bt, kLocal, btCheckpoints + c * kLocal);
                    checkpointCount = static_cast<int32_t>(c) + 1;
                }
            }
            const bool pick = type[k] == kObsPick;
            double ym = observed[k];
            if (pick) {
                if (!distValid) {
                    const double dE = e - sourceE[k];
                    const double dN = nn - sourceN[k];
                    dist[k] = std::sqrt(dE * dE + dN * dN);
                }
                ym = dist[k];
            }
            const bool goodPick = pick && status[k] == kObsGood;
            const double w = goodPick ? 1.0 : wOutsider;
            const double* b = basis + k * static_cast<size_t>(count);
            if (goodPick) [[likely]] {
                // w = 1: wt is b[l] itself, read straight from the basis.
                if constexpr (CC == 3) {
                    // The usual degree, written out so that the sums stay in
                    // registers.
                    const long double y = ym;
                    if constexpr (Matrix) {
                        const double b0 = b[0], b1 = b[1], b2 = b[2];
                        // The extended products read the basis from memory
                        // themselves: given the values above they would
                        // pass them through the stack.
                        const double* bx = b;
                        asm("" : "+r"(bx));
                        c00 += b0 * b0;
                        t0 += y * static_cast<long double>(bx[0]);
                        c10 += b1 * b0;
                        c11 += b1 * b1;
                        t1 += y * static_cast<long double>(bx[1]);
                        c20 += b2 * b0;
                        c21 += b2 * b1;
                        c22 += b2 * b2;
                        t2 += y * static_cast<long double>(bx[2]);
                    } else {
                        t0 += y * static_cast<long double>(b[0]);
                        t1 += y * static_cast<long double>(b[1]);
                        t2 += y * static_cast<long double>(b[2]);
                    }
                } else if constexpr (CC > 0) {
                    for (int32_t l = 0; l < CC; ++l) {
                        if constexpr (Matrix)
                            for (int32_t m = 0; m <= l; ++m)
                                cv[l * CC + m] += b[l] * b[m];
                        bt[l] += static_cast<long double>(ym) * static_cast<long double>(b[l]);
                    }
                } else {
                    for (int32_t l = 0; l < count; ++l) {
                        double* row = cvp + l * count;
                        for (int32_t m = 0; m <= l; ++m)
                            row[m] += b[l] * b[m];
                        btp[l] += static_cast<long double>(ym) * static_cast<long double>(b[l]);
                    }
                }
                continue;
            }
            if (skip && status[k] != kObsGood)
                continue; // left the list at this position
            spill();
            for (int32_t l = 0; l < count; ++l) {
                const double wt = b[l] * w;
                if constexpr (Matrix) {
                    double* row = cvp + l * count;
                    for (int32_t m = 0; m <= l; ++m)
                        row[m] += wt * b[m];
                }
                btp[l] += static_cast<long double>(ym) * wt;
            }
            fill();
        }
    };
    if constexpr (CC > 0)
        sum.template operator()<false>(first, matrixFirst);
    sum.template operator()<true>(matrixFirst, n);
    spill();
    wk.fitCheckpointCount = checkpointCount;
    if constexpr (CC > 0) {
        std::copy_n(cv, kCvSize, wk.fitMatrixTotal);
        wk.fitMatrixTotalCount = n;
        wk.fitMatrixPrefix = n;
        for (int32_t l = 0; l < CC; ++l) {
            for (int32_t m = 0; m <= l; ++m)
                covar[l * CC + m] = cv[l * CC + m];
            beta[l] = bt[l];
        }
    }
}

} // namespace

TransponderAdjuster::FitResult TransponderAdjuster::FitPickPolynomial(receiver_struct& rx,
                                                                      bool quiet) {
    AdjustmentWork& wk = work_;
    const double e = rx.current_easting;
    const double nn = rx.current_northing;
    const int32_t cc = wk.coefficientCount;
    std::fill_n(fitCovar_, cc * cc, 0.0);
    std::fill_n(fitBeta_, cc, 0.0L);
    std::fill(std::begin(rx.coefficients), std::end(rx.coefficients), 0.0);
    rx.coefficient_count = cc;
    switch (cc) {
    case 1:
        AccumulatePolyNormals<1>(wk, cc, e, nn, fitCovar_, fitBeta_);
        break;
    case 2:
        AccumulatePolyNormals<2>(wk, cc, e, nn, fitCovar_, fitBeta_);
        break;
    case 3:
        AccumulatePolyNormals<3>(wk, cc, e, nn, fitCovar_, fitBeta_);
        break;
    case 4:
        AccumulatePolyNormals<4>(wk, cc, e, nn, fitCovar_, fitBeta_);
        break;
    default:
        AccumulatePolyNormals<0>(wk, cc, e, nn, fitCovar_, fitBeta_);
        break;
    }
    for (int32_t j = 1; j < cc; ++j)
        for (int32_t k = 0; k < j; ++k)
            fitCovar_[k * cc + j] = fitCovar_[j * cc + k];
    const int32_t r = GaussJordanInvertExtended(fitCovar_, fitBeta_, cc, quiet);
    if (r != -1) {
        // A failed fit leaves every pick's observed value at its distance
        // (a fit that succeeds gives them their value from the polynomial).
        for (int32_t i = 0; i < wk.n; ++i)
            if (wk.type[static_cast<size_t>(i)] == kObsPick)
                wk.observed[static_cast<size_t>(i)] = wk.dist[static_cast<size_t>(i)];
    }
    if (r == -2)
        return FitResult::Fault;
    if (r != -1)
        return FitResult::Failed;
    for (int32_t c = 0; c < cc; ++c)
        rx.coefficients[c] = static_cast<double>(fitBeta_[c]);
    return FitResult::Ok;
}

namespace {

// The misclosure of an entry, a bearing's wrapped into -pi..pi.
[[gnu::always_inline]] inline double Misclosure(char type, double observed, double computed) {
    const double l = observed - computed;
    return type == kObsBearing ? WrapBearingMisclosure(l) : l;
}

// A checkpoint of the normal matrix: its six distinct sums.
constexpr size_t kNormalCheckpointSize = 6;

// The running sums of the normal equations: the right-hand side over every
// entry, the normal matrix from entry `first` on, with the matrix's sums
// before every kCheckpointStride-th entry kept in `checkpoints`. Every pass
// loop adds its entries through Add, so the sums are the same operations in
// the same order however the loop came by the row, weight and misclosure.
struct NormalSums {
    double n00 = 0, n01 = 0, n02 = 0, n11 = 0, n12 = 0, n22 = 0;
    double r0 = 0, r1 = 0, r2 = 0;

    [[gnu::always_inline]] void Add(int32_t i, int32_t first, bool depth, double p, const double* a,
                                    double l, double* checkpoints, int32_t& checkpointCount) {
        const double pa0 = p * a[0], pa1 = p * a[1];
        r0 += pa0 * l;
        r1 += pa1 * l;
        if (i >= first) {
            Mark(i, checkpoints, checkpointCount);
            n00 += pa0 * a[0];
            n01 += pa0 * a[1];
            n11 += pa1 * a[1];
        }
        if (depth) {
            const double pa2 = p * a[2];
            if (i >= first) {
                n02 += pa0 * a[2];
                n12 += pa1 * a[2];
                n22 += pa2 * a[2];
            }
            r2 += pa2 * l;
        }
    }

    // Keeps the matrix's sums before entry i where a checkpoint falls.
    [[gnu::always_inline]] void Mark(int32_t i, double* checkpoints, int32_t& checkpointCount) {
        if (i % kCheckpointStride != 0) [[likely]]
            return;
        double* c =
            checkpoints + static_cast<size_t>(i / kCheckpointStride) * kNormalCheckpointSize;
        c[0] = n00;
        c[1] = n01;
        c[2] = n02;
        c[3] = n11;
        c[4] = n12;
        c[5] = n22;
        checkpointCount = i / kCheckpointStride + 1;
    }
};

// Where a pass forms its sums: the position, the source depth of the
// equations, the pick polynomial, and what is still valid from the pass
// before.
struct PassPoint {
    double e = 0, nn = 0, depth = 0, zs = 0;
    const double* coefficients = nullptr;
    int32_t cc = 0;
    bool picks = false; // picks take their observed value from the polynomial
    bool rowsValid = false;
    bool weightsValid = false;
};

// The sums of a pass from entry 0 on (the normal matrix from entry `first`
// on, resumed from its checkpoint there). Without Form the rows and weights
// are those of the pass before (restarted at the same position): only the
// picks' observed values, the misclosures and the right-hand side change.
// With Form the rows are formed where the position moved and the weights
// where an SD changed. Entries skipped at this position add nothing. False
// on an a-priori SD that is not positive.
template <int CC, bool Depth, bool Form>
bool SumPass(AdjustmentWork& wk, const PassPoint& at, int32_t first, NormalSums& sums,
             double* checkpoints, int32_t& checkpointCount) {
    // A local copy, so that the sums stay in registers.
    NormalSums s = sums;
    const int32_t n = wk.n;
    // Rows or weights formed anew change every entry: the sums start at 0,
    // and no entry is skipped at a new position or with new weights.
    if constexpr (Form)
        first = 0;
    const bool skip = !Form && wk.skipped > 0;
    const int32_t cc = CC > 0 ? CC : at.cc;
    // A local copy, so that the stores below do not make the compiler read
    // the coefficients again at every entry.
    double coefficients[10] = {};
    std::copy_n(at.coefficients, std::clamp<int32_t>(cc, 0, 10), coefficients);
    const bool picks = at.picks;
    const bool formRows = Form && !at.rowsValid;
    const bool formWeights = Form && !at.weightsValid;
    const double rejectedWeight = 1.0 / kRejectedSd / kRejectedSd;
    const char* type = wk.type.data();
    const int32_t* status = wk.status.data();
    const double* raw = wk.raw.data();
    const double* sourceE = wk.sourceE.data();
    const double* sourceN = wk.sourceN.data();
    const double* cosG = wk.cosG.data();
    const double* sinG = wk.sinG.data();
    const double* dist = wk.dist.data();
    const double* sd = wk.sd.data();
    double* observed = wk.observed.data();
    double* computed = wk.computed.data();
    double* A = wk.A.data();
    double* P = wk.p.data();
    double* invP = wk.invP.data();
    double* L = wk.l.data();
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (skip && status[k] != kObsGood) [[unlikely]] {
            if (i >= first)
                s.Mark(i, checkpoints, checkpointCount);
            continue;
        }
        const char t = type[k];
        if (t == kObsPick && picks) [[likely]]
            observed[k] = EvalPoly(static_cast<float>(raw[k]), coefficients, cc);
        double* a = A + 3 * k;
        if (formRows) {
            const double dE = at.e - sourceE[k];
            const double dN = at.nn - sourceN[k];
            if (t == kObsPick && dE != 0 && dN != 0) [[likely]] {
                // The polynomial's ordinate is this very distance.
                const double d = dist[k];
                a[0] = dE / d;
                a[1] = dN / d;
                a[2] = 0;
                computed[k] = d;
            } else {
                const ObservationEquation eq =
                    EvaluateObservation(t, at.e, at.nn, at.depth, sourceE[k], sourceN[k], at.zs,
                                        cosG[k], sinG[k], Depth);
                a[0] = eq.row[0];
                a[1] = eq.row[1];
                a[2] = eq.row[2];
                computed[k] = eq.computed;
            }
        }
        const double l = Misclosure(t, observed[k], computed[k]);
        L[k] = l;
        double p;
        if (!formWeights) {
            p = P[k];
        } else {
            if (status[k] == kObsAutoRejected) {
                p = rejectedWeight;
            } else {
                if (!(sd[k] > 0))
                    return false;
                p = 1.0 / sd[k] / sd[k];
            }
            P[k] = p;
            invP[k] = 1.0 / p;
        }
        s.Add(i, first, Depth, p, a, l, checkpoints, checkpointCount);
    }
    sums = s;
    return true;
}

template <bool Depth, bool Form>
bool SumPassFor(AdjustmentWork& wk, const PassPoint& at, int32_t first, NormalSums& s,
                double* checkpoints, int32_t& checkpointCount) {
    switch (at.cc) {
    case 2:
        return SumPass<2, Depth, Form>(wk, at, first, s, checkpoints, checkpointCount);
    case 3:
        return SumPass<3, Depth, Form>(wk, at, first, s, checkpoints, checkpointCount);
    case 4:
        return SumPass<4, Depth, Form>(wk, at, first, s, checkpoints, checkpointCount);
    default:
        return SumPass<0, Depth, Form>(wk, at, first, s, checkpoints, checkpointCount);
    }
}

} // namespace

TransponderAdjuster::FormResult
TransponderAdjuster::FormNormalEquations(const receiver_struct& rx) {
    AdjustmentWork& wk = work_;
    PassPoint at;
    at.e = rx.current_easting;
    at.nn = rx.current_northing;
    at.depth = rx.current_depth;
    at.zs = copies_.Use_Pinger_Depth ? static_cast<double>(copies_.Pinger_Depth) : 0.0;
    at.cc = rx.coefficient_count;
    at.coefficients = rx.coefficients;
    at.picks = pickSelected_;
    // Rows are formed only where the position moved since they were formed
    // and weights only where an SD changed since.
    at.rowsValid = wk.rowsValid;
    at.weightsValid = wk.weightsValid;
    NormalSums s;
    // The normal matrix resumes from the last checkpoint within the
    // unchanged prefix (the right-hand side changes with every fit).
    wk.normalCheckpoints.resize((static_cast<size_t>(wk.n / kCheckpointStride) + 1) *
                                kNormalCheckpointSize);
    const bool form = !(at.rowsValid && at.weightsValid);
    int32_t first = 0;
    if (const int32_t resume = wk.unchangedPrefix / kCheckpointStride;
        !form && resume > 0 && resume < wk.normalCheckpointCount) {
        first = resume * kCheckpointStride;
        const double* c =
            &wk.normalCheckpoints[static_cast<size_t>(resume) * kNormalCheckpointSize];
        s.n00 = c[0];
        s.n01 = c[1];
        s.n02 = c[2];
        s.n11 = c[3];
        s.n12 = c[4];
        s.n22 = c[5];
    }
    int32_t checkpointCount = first / kCheckpointStride;
    using Sums =
        bool (*)(AdjustmentWork&, const PassPoint&, int32_t, NormalSums&, double*, int32_t&);
    // [depth solved][rows or weights formed]
    static constexpr Sums kSums[2][2] = {{SumPassFor<false, false>, SumPassFor<false, true>},
                                         {SumPassFor<true, false>, SumPassFor<true, true>}};
    if (!kSums[wk.solveDepth][form](wk, at, first, s, wk.normalCheckpoints.data(), checkpointCount))
        return FormResult::BadWeight;
    wk.normalCheckpointCount = checkpointCount;
    wk.rowsValid = true;
    wk.rowsAt[0] = at.e;
    wk.rowsAt[1] = at.nn;
    wk.rowsAt[2] = at.depth;
    wk.weightsValid = true;
    wk.unchangedPrefix = wk.n;
    const int u = wk.u;
    double* N = wk.N;
    N[0] = s.n00;
    N[1] = s.n01;
    N[3] = s.n01;
    N[4] = s.n11;
    wk.dx[0] = s.r0;
    wk.dx[1] = s.r1;
    if (u == 3) {
        N[2] = s.n02;
        N[5] = s.n12;
        N[6] = s.n02;
        N[7] = s.n12;
        N[8] = s.n22;
        wk.dx[2] = s.r2;
    }
    for (int r = 0; r < u; ++r) {
        if (!std::isfinite(wk.dx[r]))
            return FormResult::Fault;
        for (int c = 0; c < u; ++c)
            if (!std::isfinite(N[r * 3 + c]))
                return FormResult::Fault;
    }
    return FormResult::Ok;
}

namespace {

// Below this pivot of the normal matrix scaled to a unit diagonal, its
// columns are taken as dependent.
constexpr double kSingularPivot = 1e-12;

// A double-length number hi + lo with |lo| at most half an ulp of hi: about
// 32 significant digits, enough to take the pivots of a 3 x 3 matrix of
// doubles to far below kSingularPivot whatever the earlier pivots are.
struct DoubleLength {
    double hi = 0;
    double lo = 0;
};

// a + b without rounding error (Knuth's two-sum).
DoubleLength TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Splits a into two halves of 26 bits each, so their products are exact.
void Split(double a, double& high, double& low) {
    const double t = 134217729.0 * a; // 2^27 + 1
    high = t - (t - a);
    low = a - high;
}

// a * b without rounding error (Dekker's product); |a|, |b| well inside the
// double range, as the operands scaled by powers of two below are.
DoubleLength TwoProduct(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleLength Add(DoubleLength a, DoubleLength b) {
    DoubleLength s = TwoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return TwoSum(s.hi, s.lo);
}

DoubleLength Negate(DoubleLength a) {
    return {-a.hi, -a.lo};
}

DoubleLength Multiply(DoubleLength a, double b) {
    DoubleLength p = TwoProduct(a.hi, b);
    p.lo += a.lo * b;
    return TwoSum(p.hi, p.lo);
}

// a * d - b * c, the determinant of a 2 x 2 block, to double length.
DoubleLength Minor(double a, double b, double c, double d) {
    return Add(TwoProduct(a, d), Negate(TwoProduct(b, c)));
}

} // namespace

bool NormalMatrixSingular(const double* N, int32_t u) {
    // Gauss-Jordan stops only at a pivot of exactly zero, which rounding
    // hardly ever leaves: a matrix of rank u - 1 then yields a "solution" of
    // rounding noise. The columns are dependent when a Cholesky pivot of the
    // matrix scaled to a unit diagonal is at most kSingularPivot: the scaling
    // makes the test hold whatever the units and weights of the columns
    // (metres against radians, SDs of any size).
    //
    // Those pivots are taken from the leading minors, D1 = N00, D2 and
    // D3 = det N, as pivot k = Dk / (Dk-1 Nkk). In double precision the error
    // of a pivot is about the machine epsilon divided by the pivots before
    // it, which swamps a later pivot once an earlier one is small: a regular
    // matrix is then called singular or a singular one regular. The minors
    // are therefore formed to double length, where that error stays far
    // below the limit for every earlier pivot above it; the matrix is first
    // scaled by powers of two to a diagonal near 1, which is exact and keeps
    // the products of three entries inside the double range.
    double scaled[9];
    int exponent[3];
    for (int32_t i = 0; i < u; ++i) {
        const double d = N[i * 3 + i];
        if (!(d > 0) || !std::isfinite(d))
            return true;
        int e = 0;
        std::frexp(d, &e);
        exponent[i] = e / 2;
    }
    for (int32_t i = 0; i < u; ++i)
        for (int32_t j = 0; j < u; ++j) {
            scaled[i * 3 + j] = std::ldexp(N[i * 3 + j], -exponent[i] - exponent[j]);
            if (!std::isfinite(scaled[i * 3 + j]))
                return true;
        }
    const double* a = scaled;
    if (u < 2)
        return false;
    const DoubleLength d2 = Minor(a[0], a[1], a[3], a[4]);
    const double det2 = d2.hi + d2.lo;
    if (!(det2 > kSingularPivot * a[0] * a[4]))
        return true;
    if (u < 3)
        return false;
    // Expansion along the first row, each cofactor a double-length minor.
    DoubleLength d3 = Multiply(Minor(a[4], a[5], a[7], a[8]), a[0]);
    d3 = Add(d3, Negate(Multiply(Minor(a[3], a[5], a[6], a[8]), a[1])));
    d3 = Add(d3, Multiply(Minor(a[3], a[4], a[6], a[7]), a[2]));
    const double det3 = d3.hi + d3.lo;
    return !(det3 > kSingularPivot * det2 * a[8]);
}

TransponderAdjuster::PassEnd TransponderAdjuster::SingularEnd(receiver_struct& rx, bool quiet) {
    if (!quiet)
        ErrorBox(kSingularMatrixText);
    rx.status = kRxFailed;
    if (rx.degrees_of_freedom < 0)
        rx.failures |= FailureBit(kFailTooFewObservations);
    return PassEnd::Singular;
}

bool TransponderAdjuster::FormWeights() {
    AdjustmentWork& wk = work_;
    const double rejectedWeight = 1.0 / kRejectedSd / kRejectedSd;
    for (int32_t i = 0; i < wk.n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (wk.status[k] == kObsAutoRejected) {
            wk.p[k] = rejectedWeight;
            continue;
        }
        const double sd = wk.sd[k];
        if (!(sd > 0))
            return false;
        wk.p[k] = 1.0 / sd / sd;
    }
    return true;
}

TransponderAdjuster::PassEnd TransponderAdjuster::RunPass(receiver_struct& rx,
                                                          const ComputeSetAccess& sets) {
    AdjustmentWork& wk = work_;
    const compute_parms_struct& parms = sets.Parms();
    const bool quiet = Quiet();
    wk.rowsValid = wk.rowsValid && wk.rowsAt[0] == rx.current_easting &&
                   wk.rowsAt[1] == rx.current_northing && wk.rowsAt[2] == rx.current_depth;
    const bool rejecting = parms.Test_Type == 1;
    if (rejecting && wk.rejectedSlot >= 0 && wk.rowsValid && wk.weightsValid &&
        wk.ListSize() > wk.u) {
        // Restarted after a rejection at the same position: the rejected
        // entry is passed over where it is.
        ++wk.skipped;
    } else if (rejecting || wk.passes == 0) {
        Compact();
    } else if (wk.skipped > 0) {
        // The test no longer rejects: the last rejection stays in the list.
        Compact(wk.rejectedSlot);
    }
    wk.rejectedSlot = -1;
    rx.degrees_of_freedom = wk.ListSize() - wk.u;
    if (wk.n < wk.u) {
        // Fewer entries than unknowns: the normal matrix cannot be regular.
        // The pass ends as at a singular inversion, without the pick
        // polynomial (too few entries to fit it, which would end the whole
        // run); the weights are formed for the symmetry figures.
        if (!FormWeights())
            return PassEnd::BadWeight;
        std::fill_n(wk.computed.begin(), wk.n, 0.0);
        return SingularEnd(rx, quiet);
    }
    observationPasses_ += wk.ListSize();
    ++passCount_;
    if (!wk.rowsValid || !wk.weightsValid)
        wk.unchangedPrefix = 0;
    if (pickSelected_) {
        const FitResult fit = FitPickPolynomial(rx, quiet);
        if (fit == FitResult::Failed)
            return PassEnd::PolyFailed;
        if (fit == FitResult::Fault)
            return PassEnd::Fault;
    }
    const FormResult formed = FormNormalEquations(rx);
    if (formed == FormResult::BadWeight)
        return PassEnd::BadWeight;
    if (formed == FormResult::Fault)
        return PassEnd::Fault;
    if (NormalMatrixSingular(wk.N, wk.u))
        return SingularEnd(rx, quiet);
    // Invert the u x u block of N (stored at stride 3) in place.
    double nu[9];
    for (int r = 0; r < wk.u; ++r)
        for (int c = 0; c < wk.u; ++c)
            nu[r * wk.u + c] = wk.N[r * 3 + c];
    const int32_t inv = GaussJordanInvert(nu, wk.dx, wk.u, quiet);
    if (inv == -2)
        return PassEnd::Fault;
    if (inv != -1) {
        rx.status = kRxFailed;
        if (rx.degrees_of_freedom < 0)
            rx.failures |= FailureBit(kFailTooFewObservations);
        return PassEnd::Singular; // the inversion has shown its message
    }
    for (int r = 0; r < wk.u; ++r)
        for (int c = 0; c < wk.u; ++c)
            wk.N[r * 3 + c] = nu[r * wk.u + c];
    rx.set_code = sets.SetCode();
    rx.status = kRxSolved;
    rx.result_valid = true;

    ComputePassStatistics(wk, parms);
    if (ApplyWTest(wk, parms, rx, observations_)) {
        // Only the tested entry changed: rejected (the compaction removes
        // it) or with a grown SD and so a new weight.
        const size_t i = static_cast<size_t>(wk.largestPos);
        wk.unchangedPrefix = std::min(wk.unchangedPrefix, wk.largestPos);
        wk.fitMatrixPrefix = std::min(wk.fitMatrixPrefix, wk.largestPos);
        if (wk.status[i] == kObsAutoRejected) {
            wk.rejectedSlot = wk.largestPos;
        } else {
            wk.p[i] = 1.0 / wk.sd[i] / wk.sd[i];
            wk.invP[i] = 1.0 / wk.p[i];
        }
        return PassEnd::Next; // same position, the pass is not counted
    }
    if (wk.skipped > 0)
        Compact(); // the position moves on

    rx.current_easting += wk.dx[0];
    rx.current_northing += wk.dx[1];
    if (wk.solveDepth) {
        rx.current_depth += wk.dx[2];
        if (depthTrace_)
            depthTrace_->push_back(rx.current_depth);
        runningDefaultDepth_ = NextDefaultDepth(runningDefaultDepth_, rx.current_depth);
    }
    const double uv = UnitVariance(wk);
    if (!std::isfinite(uv) || !std::isfinite(rx.current_easting) ||
        !std::isfinite(rx.current_northing) || !std::isfinite(rx.current_depth))
        return PassEnd::Fault;
    rx.unit_variance = static_cast<float>(uv);
    if (ForceUnitVariance(wk, parms, uv, observations_)) {
        wk.weightsValid = false;
        return PassEnd::Next; // the update stays, the pass is not counted
    }

    ++wk.passes;
    rx.iterations = wk.passes;
    const double convergence = parms.Convergence;
    bool small = true;
    for (int c = 0; c < wk.u; ++c)
        if (!(std::fabs(wk.dx[c]) <= convergence))
            small = false;
    if (small && wk.passes > 3)
        return PassEnd::Converged;
    if (wk.passes > parms.Max_Iterations) {
        rx.status = kRxFailed;
        rx.depth_known = false;
        rx.failures |= FailureBit(kFailConvergence);
        return PassEnd::NotConverged;
    }
    return PassEnd::Next;
}
