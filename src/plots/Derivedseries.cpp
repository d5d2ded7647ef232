#include "plots/Derivedseries.h"

#include "common/Mathutils.h"
#include "plots/Singleplotmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double kRejectedSigma = 99999.9; // rejected points keep a negligible weight
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

int32_t DerivedStatus(int32_t a, int32_t b) {
    const int32_t lo = std::min(a, b);
    return lo == kGoodStatus ? std::max(a, b) : lo;
}

int32_t DerivedStatus(int32_t a, int32_t b, int32_t c) {
    const int32_t lo = std::min({a, b, c});
    return lo == kGoodStatus ? std::max({a, b, c}) : lo;
}

void RateOfChangeSeries(std::span<const float> x, std::span<const double> y,
                        std::span<const int32_t> status, std::span<double> out,
                        std::span<int32_t> outStatus) {
    const std::size_t n = y.size();
    if (n == 0)
        return;
    out[0] = 0.0;
    outStatus[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const float dx = x[i] - x[i - 1];
        out[i] = dx != 0.0f ? (y[i] - y[i - 1]) / dx : 0.0;
        outStatus[i] = DerivedStatus(status[i - 1], status[i]);
    }
}

void AccelerationSeries(std::span<const float> x, std::span<const double> y,
                        std::span<const int32_t> status, std::span<double> out,
                        std::span<int32_t> outStatus) {
    const std::size_t n = y.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 2); ++i) {
        out[i] = 0.0;
        outStatus[i] = 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        const float dx1 = x[i - 1] - x[i - 2];
        const float dx2 = x[i] - x[i - 1];
        const double r1 = dx1 != 0.0f ? (y[i - 1] - y[i - 2]) / dx1 : 0.0;
        out[i] = dx2 != 0.0f ? ((y[i] - y[i - 1]) / dx2 - r1) / dx2 : 0.0;
        outStatus[i] = DerivedStatus(status[i - 2], status[i - 1], status[i]);
    }
}

void DeltaSeries(std::span<const double> y, std::span<const int32_t> status, std::span<double> out,
                 std::span<int32_t> outStatus) {
    const std::size_t n = y.size();
    if (n == 0)
        return;
    out[0] = 0.0;
    outStatus[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        out[i] = y[i] - y[i - 1];
        outStatus[i] = DerivedStatus(status[i - 1], status[i]);
    }
}

int32_t PolyDeltaCoefficients(int32_t numPoints, int32_t polyOrder) {
    return std::min({numPoints - 3, polyOrder, kMaxPolyOrder});
}

namespace {

constexpr int32_t kMaxTerms = kMaxPolyOrder;
constexpr int32_t kStride = 28; // kMaxTerms rounded up to whole groups of four
constexpr int32_t kChunk = 64;  // points whose basis values are kept at once

// A run of points: their basis values (1, x, x squared, ..., zeros after
// the last term), weights and values as the fit uses them.
struct PolyChunk {
    alignas(64) double basis[kChunk][kStride] = {};
    double weight[kChunk] = {};
    double value[kChunk] = {};
    int32_t count = 0;
};

// Four doubles handled together; multiplies and adds stay separate
// operations, so every sum is rounded as the scalar code rounds it.
using Quad = double __attribute__((vector_size(32)));

// Adds the chunk's products of row j of the normal matrix, groups first ..
// first + Groups - 1 of four columns, each sum over the points in order.
// Columns past j collect products that are never read.
template <int32_t Groups>
[[gnu::always_inline]] inline void AddRowGroups(double* row, const PolyChunk& c, int32_t j,
                                                int32_t first) {
    Quad sum[Groups];
    for (int32_t g = 0; g < Groups; ++g)
        std::memcpy(&sum[g], row + 4 * (first + g), sizeof(Quad));
    for (int32_t i = 0; i < c.count; ++i) {
        const double wt = c.basis[i][j] * c.weight[i];
        const Quad w = {wt, wt, wt, wt};
        for (int32_t g = 0; g < Groups; ++g) {
            Quad a;
            std::memcpy(&a, c.basis[i] + 4 * (first + g), sizeof(Quad));
            const Quad product = w * a;
            sum[g] += product;
        }
    }
    for (int32_t g = 0; g < Groups; ++g)
        std::memcpy(row + 4 * (first + g), &sum[g], sizeof(Quad));
}

// Adds the chunk's products to the lower triangle of the normal matrix
// (rows kStride apart), each sum over the points in order as the general
// routine adds them.
[[gnu::always_inline]] inline void AddNormalProducts(double* cv, const PolyChunk& c, int32_t m) {
    for (int32_t j = 0; j < m; ++j) {
        double* row = cv + static_cast<std::ptrdiff_t>(j) * kStride;
        const int32_t groups = j / 4 + 1;
        for (int32_t first = 0; first < groups; first += 4) {
            switch (std::min(4, groups - first)) {
            case 1:
                AddRowGroups<1>(row, c, j, first);
                break;
            case 2:
                AddRowGroups<2>(row, c, j, first);
                break;
            case 3:
                AddRowGroups<3>(row, c, j, first);
                break;
            default:
                AddRowGroups<4>(row, c, j, first);
                break;
            }
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums on 256-bit vectors where the processor has them (without
// fused multiply-adds: each sum's roundings are unchanged).
[[gnu::target("avx2")]] void AddNormalProductsWide(double* cv, const PolyChunk& c, int32_t m) {
    AddNormalProducts(cv, c, m);
}
bool HasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

void AddNormal(double* cv, const PolyChunk& c, int32_t m) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasWideVectors()) {
        AddNormalProductsWide(cv, c, m);
        return;
    }
#endif
    AddNormalProducts(cv, c, m);
}

// Adds the chunk to the extended-precision right-hand side, four sums at a
// time, each over the points in order.
void AddRightHandSide(long double* beta, const PolyChunk& c, int32_t m) {
    int32_t j = 0;
    for (; j + 4 <= m; j += 4) {
        long double b0 = beta[j], b1 = beta[j + 1], b2 = beta[j + 2], b3 = beta[j + 3];
        for (int32_t i = 0; i < c.count; ++i) {
            const long double v = c.value[i];
            const double w = c.weight[i];
            const double* a = c.basis[i] + j;
            b0 += v * (a[0] * w);
            b1 += v * (a[1] * w);
            b2 += v * (a[2] * w);
            b3 += v * (a[3] * w);
        }
        beta[j] = b0, beta[j + 1] = b1, beta[j + 2] = b2, beta[j + 3] = b3;
    }
    for (; j < m; ++j) {
        long double b = beta[j];
        for (int32_t i = 0; i < c.count; ++i)
            b += static_cast<long double>(c.value[i]) * (c.basis[i][j] * c.weight[i]);
        beta[j] = b;
    }
}

// The weighted polynomial fit by the normal equations, summed exactly as the
// general routine (LinearLeastSquaresFitFloat with PolyBasis and every
// coefficient fitted) sums them: each sum over the points in point order,
// the right-hand side in extended precision, the same products. Only the
// order in which independent sums are advanced differs (a run of points at
// a time, several sums side by side), so the coefficients are the same to
// the last bit.
bool FitPolynomial(std::span<const float> x, std::span<const double> y,
                   std::span<const int32_t> status, int32_t m, double* coefficients) {
    alignas(64) double cv[kMaxTerms * kStride] = {};
    long double beta[kMaxTerms] = {};
    auto chunk = std::make_unique<PolyChunk>();
    PolyChunk& c = *chunk;
    const std::size_t n = y.size();
    for (std::size_t start = 0; start < n; start += kChunk) {
        c.count = static_cast<int32_t>(std::min<std::size_t>(kChunk, n - start));
        for (int32_t i = 0; i < c.count; ++i) {
            const std::size_t p = start + static_cast<std::size_t>(i);
            // A value that is not finite takes no part (it would poison
            // every sum): it counts as 0 with the rejected weight.
            const bool finite = std::isfinite(y[p]);
            const double sig = (finite && status[p] > 2) ? 1.0 : kRejectedSigma;
            c.value[i] = finite ? y[p] : 0.0;
            c.weight[i] = 1.0 / sig / sig;
            const float xi = x[p];
            double* a = c.basis[i];
            a[0] = 1.0;
            for (int32_t k = 1; k < m; ++k)
                a[k] = a[k - 1] * xi;
        }
        AddNormal(cv, c, m);
        AddRightHandSide(beta, c, m);
    }
    const auto mm = static_cast<std::size_t>(m);
    std::vector<double> covar(mm * mm);
    for (int32_t j = 0; j < m; ++j)
        for (int32_t k = 0; k < m; ++k)
            covar[static_cast<std::size_t>(j) * mm + static_cast<std::size_t>(k)] =
                k <= j ? cv[j * kStride + k] : cv[k * kStride + j];
    if (GaussJordanInvertExtended(covar.data(), beta, m, true, m) != -1)
        return false;
    for (int32_t j = 0; j < m; ++j)
        coefficients[j] = static_cast<double>(beta[j]);
    return true;
}

} // namespace

bool PolyDeltaSeries(std::span<const float> x, std::span<const float> xEval,
                     std::span<const double> y, std::span<const int32_t> status, int32_t m,
                     std::span<double> out) {
    const std::size_t n = y.size();
    if (m < 1 || n == 0 || m > kMaxPolyOrder) {
        std::fill(out.begin(), out.end(), kNaN);
        return false;
    }
    double c[kMaxPolyOrder] = {};
    bool finite = FitPolynomial(x, y, status, m, c);
    for (int32_t k = 0; finite && k < m; ++k)
        finite = std::isfinite(c[k]);
    if (!finite) {
        std::fill(out.begin(), out.end(), kNaN);
        return false;
    }
    // Horner's rule as EvalPoly does it, on four points at a time: each
    // point's arithmetic is unchanged, the four chains run side by side.
    constexpr std::size_t kLanes = 4;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        double xs[kLanes], r[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) {
            xs[l] = xEval[i + l];
            r[l] = c[m - 1];
        }
        for (int32_t k = m - 2; k >= 0; --k)
            for (std::size_t l = 0; l < kLanes; ++l)
                r[l] = r[l] * xs[l] + c[k];
        for (std::size_t l = 0; l < kLanes; ++l)
            out[i + l] = y[i + l] - r[l];
    }
    for (; i < n; ++i)
        out[i] = y[i] - EvalPoly(xEval[i], c, m);
    return true;
}

bool ComparisonSeries(std::span<const float> xA, std::span<const double> yA,
                      std::span<const int32_t> statusA, std::span<const float> xB,
                      std::span<const double> yB, std::span<const int32_t> statusB,
                      std::span<double> out, std::span<int32_t> outStatus) {
    const std::size_t nA = yA.size();
    const std::size_t nB = yB.size();
    if (nA < 2 || nB < 2)
        return false;
    double slope = 0.0;
    double intercept = 0.0;
    std::size_t p = 0;
    bool haveLast = false;
    double last = 0.0;
    if (xA[0] < xB[0]) {
        // Before B starts: B's first segment, extended.
        LineThroughPoints(xB[0], yB[0], xB[1], yB[1], slope, intercept);
        out[0] = yA[0] - (slope * xA[0] + intercept);
        outStatus[0] = std::min(statusA[0], statusB[0]);
        last = out[0];
        haveLast = true;
        p = 1;
    }
    // j: the first B point at or after A's X (at least 1, so j - 1 exists).
    std::size_t j = 1;
    const float xBLast = xB[nB - 1];
    for (; p < nA; ++p) {
        if (xA[p] > xBLast) {
            // After B ends: the last difference again, not a measured one.
            out[p] = haveLast ? last : yA[p] - yB[nB - 1];
            outStatus[p] = 0;
            continue;
        }
        while (j < nB - 1 && xB[j] < xA[p])
            ++j;
        if (xB[j] <= xA[p]) {
            out[p] = yA[p] - yB[j];
            outStatus[p] = std::min(statusA[p], statusB[j]);
        } else {
            LineThroughPoints(xB[j - 1], yB[j - 1], xB[j], yB[j], slope, intercept);
            out[p] = yA[p] - (slope * xA[p] + intercept);
            outStatus[p] = std::min({statusA[p], statusB[j], statusB[j - 1]});
        }
        last = out[p];
        haveLast = true;
    }
    return true;
}

SeriesStatistics ComputeStatistics(std::span<const double> y, std::span<const int32_t> status,
                                   int32_t first, int32_t last, bool countAll) {
    SeriesStatistics s;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int32_t>(y.size()) - 1);
    double sum = 0.0;
    for (int32_t i = first; i <= last; ++i) {
        const double v = y[static_cast<std::size_t>(i)];
        if ((countAll || status[static_cast<std::size_t>(i)] > 2) && std::isfinite(v)) {
            sum += v;
            ++s.counted;
        }
    }
    if (s.counted == 0)
        return s;
    s.mean = sum / s.counted;
    if (s.counted < 2)
        return s;
    double squares = 0.0;
    for (int32_t i = first; i <= last; ++i) {
        const double v = y[static_cast<std::size_t>(i)];
        if ((countAll || status[static_cast<std::size_t>(i)] > 2) && std::isfinite(v))
            squares += (v - s.mean) * (v - s.mean);
    }
    s.sd = std::sqrt(squares / (s.counted - 1));
    return s;
}

SeriesRange ComputeRange(std::span<const double> y, std::span<const int32_t> status, int32_t first,
                         int32_t last, bool countAll) {
    SeriesRange r;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int32_t>(y.size()) - 1);
    for (int32_t i = first; i <= last; ++i) {
        const double v = y[static_cast<std::size_t>(i)];
        if ((countAll || status[static_cast<std::size_t>(i)] > 2) && std::isfinite(v)) {
            r.max = std::max(r.max, v);
            r.min = std::min(r.min, v);
        }
    }
    if (r.max == -1e300)
        return r; // nothing counted (a value of exactly -1e300 counts as none too)
    if (r.max == 0.0 && r.min == 0.0) {
        r.max = 1.0;
        r.min = -1.0;
    } else if (r.max == r.min) {
        r.max += std::fabs(r.max * 0.01);
        r.min -= std::fabs(r.min * 0.01);
    }
    return r;
}

// ---- SinglePlotModel: views, derived modes, comparison, statistics ----

void SinglePlotModel::RestoreRawData() {
    for (std::vector<double>& v : y_derived)
        derived_spare_.push_back(std::move(v));
    y_derived.clear();
    status_derived.clear();
    derived_ready = false;
    if (partner != -1 && comparison_ready) {
        y = &y_comparison;
        status = &status_comparison;
    } else {
        y = y_raw;
        status = status_raw;
    }
    MarkDataChanged();
}

void SinglePlotModel::EnsureDerivedArrays() {
    if (num_points <= 0 || derived_ready)
        return;
    const auto n = static_cast<std::size_t>(num_points);
    y_derived.resize(static_cast<std::size_t>(num_series));
    for (std::vector<double>& v : y_derived) {
        if (!derived_spare_.empty()) {
            v = std::move(derived_spare_.back());
            derived_spare_.pop_back();
        }
        v.assign(n, 0.0);
    }
    derived_spare_.clear();
    status_derived.assign(n, 0);
    derived_ready = true;
}

namespace {

// The raw data again, then every series through derive (its values in, the
// derived values out; the derived statuses written alongside), and the
// derived series shown.
template <typename Derive> void DeriveEverySeries(SinglePlotModel& m, Derive derive) {
    m.RestoreRawData();
    if (m.num_points <= 0)
        return;
    m.EnsureDerivedArrays();
    for (int32_t s = 0; s < m.num_series; ++s)
        derive((*m.y)[static_cast<std::size_t>(s)], m.y_derived[static_cast<std::size_t>(s)]);
    m.y = &m.y_derived;
    m.status = &m.status_derived;
    m.MarkDataChanged();
}

} // namespace

void SinglePlotModel::ComputeROC() {
    DeriveEverySeries(*this, [this](const std::vector<double>& in, std::vector<double>& out) {
        RateOfChangeSeries(*x, in, *status, out, status_derived);
    });
}

void SinglePlotModel::ComputeAcceleration() {
    DeriveEverySeries(*this, [this](const std::vector<double>& in, std::vector<double>& out) {
        AccelerationSeries(*x, in, *status, out, status_derived);
    });
}

void SinglePlotModel::ComputeDelta() {
    DeriveEverySeries(*this, [this](const std::vector<double>& in, std::vector<double>& out) {
        DeltaSeries(in, *status, out, status_derived);
    });
}

bool SinglePlotModel::ComputePolyDelta(int32_t polyOrder) {
    const int32_t m = PolyDeltaCoefficients(num_points, polyOrder);
    if (m < 1)
        return true; // too few points: the plot keeps what it showed
    RestoreRawData();
    EnsureDerivedArrays();
    status_derived = *status;
    int32_t failed = 0;
    for (int32_t s = 0; s < num_series; ++s)
        if (!PolyDeltaSeries(*x, *x_raw, (*y)[static_cast<std::size_t>(s)], *status, m,
                             y_derived[static_cast<std::size_t>(s)]))
            ++failed;
    // A failed series has no values (not finite: neither counted nor drawn);
    // when no series could be fitted no point of the plot is good.
    if (failed == num_series)
        std::fill(status_derived.begin(), status_derived.end(), 0);
    y = &y_derived;
    status = &status_derived;
    MarkDataChanged();
    return failed == 0;
}

DerivedMode SinglePlotModel::Mode() const {
    return derived_mode;
}

void SinglePlotModel::SetMode(DerivedMode mode) {
    derived_mode = mode;
}

bool SinglePlotModel::ApplyDerivedMode() {
    switch (Mode()) {
    case DerivedMode::kROC:
        ComputeROC();
        return true;
    case DerivedMode::kAcc:
        ComputeAcceleration();
        return true;
    case DerivedMode::kDelta:
        ComputeDelta();
        return true;
    case DerivedMode::kPolyD:
        return ComputePolyDelta(chart != nullptr ? chart->work_poly_order : kDefaultPolyOrder);
    case DerivedMode::kNone:
        break;
    }
    RestoreRawData();
    derived_spare_.clear(); // no derived arrays follow: their memory goes
    return true;
}

bool SinglePlotModel::BuildComparison() {
    if (chart == nullptr || partner < 0 || partner >= chart->parms.num_plots)
        return false;
    const auto b = static_cast<std::size_t>(partner);
    const std::vector<float>& xB = chart->parms.x_values[b];
    const std::vector<std::vector<double>>& yB = chart->parms.y_values[b];
    const std::vector<int32_t>& statusB = chart->parms.point_status[b];
    if (num_points < 2 || xB.size() < 2)
        return false;
    const auto n = static_cast<std::size_t>(num_points);
    if (!comparison_ready) {
        y_comparison.assign(static_cast<std::size_t>(num_series), std::vector<double>(n, 0.0));
        status_comparison.assign(n, 0);
        comparison_ready = true;
    }
    // Statuses depend on the points alone, so every series writes the same.
    for (int32_t s = 0; s < num_series; ++s) {
        const auto si = static_cast<std::size_t>(s);
        ComparisonSeries(*x, (*y_raw)[si], *status_raw, xB, yB[si], statusB, y_comparison[si],
                         status_comparison);
    }
    MarkDataChanged();
    return true;
}

bool SinglePlotModel::ComputeComparison() {
    if (!BuildComparison())
        return true; // nothing built: the view stays as it was
    return ApplyDerivedMode();
}

bool SinglePlotModel::ResetComparison() {
    if (partner != -1) {
        partner = -1;
        y_comparison.clear();
        status_comparison.clear();
        comparison_ready = false;
    }
    RestoreRawData();
    overlays.clear();
    if (chart != nullptr && plot_index >= 0 && plot_index < chart->parms.num_plots) {
        chart->overlay_lists[static_cast<std::size_t>(plot_index)].clear();
        chart->comparison_partner[static_cast<std::size_t>(plot_index)] = -1;
    }
    const bool ok = ApplyDerivedMode();
    ComputeSeriesRanges(num_series);
    return ok;
}

void SinglePlotModel::PointRange(bool withModeOffset, int32_t& first, int32_t& last) const {
    first = 0;
    last = num_points - 1;
    if (num_points <= 0)
        return;
    if (x_zoomed) {
        first = NearestPointIndex(x_view_min);
        last = NearestPointIndex(x_view_max);
        if (first > last)
            std::swap(first, last);
    }
    if (withModeOffset && y == &y_derived) {
        const DerivedMode mode = Mode();
        if (mode == DerivedMode::kROC || mode == DerivedMode::kDelta)
            first += 1;
        else if (mode == DerivedMode::kAcc)
            first += 2;
    }
}

void SinglePlotModel::ComputeSeriesStatistics(int32_t series) {
    if (series < 0 || series >= num_series || y == nullptr)
        return;
    const auto si = static_cast<std::size_t>(series);
    int32_t first = 0;
    int32_t last = 0;
    PointRange(true, first, last);
    // Kept while the data and the points counted stay the same: a redraw of
    // an unchanged row reads no point for them.
    if (statistics_.size() < static_cast<std::size_t>(num_series))
        statistics_.resize(static_cast<std::size_t>(num_series));
    CachedStatistics& kept = statistics_[si];
    const StatisticsKey key{data_version_, num_points, first, last, series == raw_series};
    if (!kept.valid || !(kept.key == key)) {
        kept.value = num_points > 0
                         ? ComputeStatistics((*y)[si], *status, first, last, series == raw_series)
                         : SeriesStatistics{};
        kept.key = key;
        kept.valid = true;
    }
    const SeriesStatistics& st = kept.value;
    mean[si] = st.mean;
    sd[si] = st.sd;
    counted[si] = st.counted;
    if (series == processed_series && chart != nullptr && !chart->parms.rejected_counts.empty() &&
        plot_index >= 0 && plot_index < chart->parms.num_plots) {
        const StatisticsKey rejectedKey{data_version_, num_points, 0, 0, false};
        if (!rejected_valid_ || !(rejected_key_ == rejectedKey)) {
            rejected_ = 0;
            for (int32_t i = 0; i < num_points; ++i)
                rejected_ += (*status)[static_cast<std::size_t>(i)] > 3 ? 1 : 0;
            rejected_key_ = rejectedKey;
            rejected_valid_ = true;
        }
        chart->parms.rejected_counts[static_cast<std::size_t>(plot_index)] = rejected_;
    }
}

void SinglePlotModel::ComputeRowStatistics() {
    if (chart == nullptr)
        return;
    const plot_parms_struct& e = Entry();
    for (int32_t s : e.visible_series)
        ComputeSeriesStatistics(s);
    ComputeSeriesStatistics(e.main_series);
}

void SinglePlotModel::ComputeSeriesRanges(int32_t series) {
    if (y == nullptr)
        return;
    int32_t from = series;
    int32_t to = series;
    if (series == num_series) {
        from = 0;
        to = num_series - 1;
    } else if (series < 0 || series > num_series) {
        return;
    }
    int32_t first = 0;
    int32_t last = 0;
    PointRange(false, first, last);
    for (int32_t s = from; s <= to; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const SeriesRange r = num_points > 0
                                  ? ComputeRange((*y)[si], *status, first, last, s == raw_series)
                                  : SeriesRange{};
        series_max[si] = r.max;
        series_min[si] = r.min;
    }
}

void SinglePlotModel::TakeInRanges(const SinglePlotModel& overlay) {
    const std::size_t n = std::min(series_max.size(), overlay.series_max.size());
    for (std::size_t s = 0; s < n; ++s) {
        series_max[s] = std::max(series_max[s], overlay.series_max[s]);
        series_min[s] = std::min(series_min[s], overlay.series_min[s]);
    }
}
