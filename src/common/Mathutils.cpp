/*
 * Weighted linear least squares and Gauss-Jordan inversion, with a few scalar helpers beside them.
 * Both fits run through Fit, which builds the normal matrix in covar and a long double right-hand
 * side. GaussJordanInvertExtended then inverts it in place with row stride ma, and Eliminate does
 * the pivoting with the index arrays of a per-call PivotArrays. GaussJordanInvert wraps the same
 * elimination with finiteness checks and turns allocation failure into -2.
 */
#include "common/Mathutils.h"

#include "common/Messageboxes.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

bool IsEven(int32_t n) {
    return n % 2 != 1;
}

bool IsBetween(double x, double a, double b) {
    return (a <= x && x <= b) || (b <= x && x <= a);
}

double RoundToDecimals(double x, int32_t n) {
    const double f = std::pow(10.0, n);
    const double y = x * f;
    const double lower = std::floor(y);
    // A fraction of exactly one half takes ceil. For example x = 1.25 and n = 1 gives y = 12.5,
    // floor 12, difference 0.5, so the result is 13 / 10 = 1.3.
    const double r = (y - lower < 0.5) ? lower : std::ceil(y);
    return r / f;
}

void SwapInt(int32_t* a, int32_t* b) {
    std::swap(*a, *b);
}
void SwapFloat(float* a, float* b) {
    std::swap(*a, *b);
}
void SwapDouble(double* a, double* b) {
    std::swap(*a, *b);
}
void SwapExtended(long double* a, long double* b) {
    std::swap(*a, *b);
}

double SafeAtan2(double y, double x) {
    // This also matches -0.0. With y of either zero sign the result is 0, where std::atan2 would
    // give +pi or -pi for a negative-zero x.
    if (x == 0.0) {
        if (y > 0.0)
            return std::numbers::pi / 2.0;
        if (y < 0.0)
            return -std::numbers::pi / 2.0;
        return 0.0;
    }
    return std::atan2(y, x);
}

void PolyBasis(float x, double* p, int32_t n) {
    if (n < 1)
        return;
    p[0] = 1.0;
    // x is widened to double before each product. With n < 1 nothing is written.
    for (int32_t k = 1; k < n; ++k)
        p[k] = p[k - 1] * x;
}

void LineThroughPoints(double x1, double y1, double x2, double y2, double& slope,
                       double& intercept) {
    slope = (x2 == x1) ? 0.0 : (y2 - y1) / (x2 - x1);
    // A vertical pair gets slope 0 and intercept y2. For example (1, 2) and (3, 6) give slope 2
    // and intercept 6 - 3 * 2 = 0.
    intercept = y2 - x2 * slope;
}

namespace {

constexpr const char* kSingularText = "Singular matrix";

// Work arrays of the elimination: on the stack for the small systems of the
// engine and the fits, on the heap beyond.
class PivotArrays {
public:
    // Throws std::bad_alloc when the heap arrays cannot be had.
    explicit PivotArrays(int32_t n) {
        // Holds 3n ints as three blocks of n: column indices, row indices and pivot counts. Only
        // the counts need zeroing, because Eliminate writes both index entries of step i before it
        // reads them.
        if (n > kSmall) {
            heap_.resize(static_cast<size_t>(n) * 3);
            base_ = heap_.data();
        } else {
            base_ = small_.data();
        }
        n_ = n;
        for (int32_t i = 0; i < n; ++i)
            pivotCount()[i] = 0;
    }
    int32_t* columnIndex() { return base_; }
    int32_t* rowIndex() { return base_ + n_; }
    int32_t* pivotCount() { return base_ + 2 * n_; }

private:
    static constexpr int32_t kSmall = 32;
    std::array<int32_t, kSmall * 3> small_{};
    std::vector<int32_t> heap_;
    int32_t* base_ = nullptr;
    int32_t n_ = 0;
};

// Checks b[0..n-1] and the leading n x n block of a, whose rows are stride doubles apart. The B
// overload of std::isfinite also covers long double.
template <typename B> bool AllFinite(const double* a, const B* b, int32_t n, int32_t stride) {
    for (int32_t r = 0; r < n; ++r) {
        if (!std::isfinite(b[r]))
            return false;
        const double* row = a + static_cast<std::ptrdiff_t>(r) * stride;
        for (int32_t c = 0; c < n; ++c)
            if (!std::isfinite(row[c]))
                return false;
    }
    return true;
}

// Steps 2 to 6 of the elimination. Returns -1 or the singular pivot column.
template <typename B>
int32_t Eliminate(double* a, B* b, int32_t n, int32_t stride, PivotArrays& work, bool quiet) {
    int32_t* indxc = work.columnIndex();
    int32_t* indxr = work.rowIndex();
    int32_t* ipiv = work.pivotCount();
    auto at = [a, stride](int32_t r, int32_t c) -> double& {
        return a[static_cast<std::ptrdiff_t>(r) * stride + c];
    };
    int32_t irow = 0;
    int32_t icol = 0;
    for (int32_t i = 0; i < n; ++i) {
        // big starts at 0 and the test is >=, so some unpivoted entry is always chosen, even an
        // all-zero one. The zero-pivot test below then reports it.
        double big = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int32_t k = 0; k < n; ++k) {
                if (ipiv[k] == 0) {
                    // ">=": the last maximum in scan order becomes the pivot.
                    if (std::fabs(at(j, k)) >= big) {
                        big = std::fabs(at(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    if (!quiet)
                        ErrorBox(kSingularText);
                    return k;
                }
            }
        }
        ++ipiv[icol];
        // Moves the pivot onto the diagonal at (icol, icol). b is swapped with it so the equations
        // stay paired.
        if (irow != icol) {
            for (int32_t l = 0; l < n; ++l)
                std::swap(at(irow, l), at(icol, l));
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (at(icol, icol) == 0.0) {
            if (!quiet)
                ErrorBox(kSingularText);
            return icol;
        }
        const double pivinv = 1.0 / at(icol, icol);
        // Setting the pivot to 1 before scaling leaves pivinv in that place, which is how the
        // inverse builds up inside a.
        at(icol, icol) = 1.0;
        for (int32_t l = 0; l < n; ++l)
            at(icol, l) *= pivinv;
        b[icol] *= pivinv;
        for (int32_t ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = at(ll, icol);
            // Zeroing before the subtraction leaves -dum * pivinv in column icol, which is the
            // inverse's entry.
            at(ll, icol) = 0.0;
            for (int32_t l = 0; l < n; ++l)
                at(ll, l) -= at(icol, l) * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    // Undoes the recorded interchanges in reverse order, as column swaps of the inverse.
    for (int32_t l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int32_t k = 0; k < n; ++k)
                std::swap(at(k, indxr[l]), at(k, indxc[l]));
    }
    return -1;
}

// The shared body of the two fits; X is the abscissa type.
template <typename X>
bool Fit(const X* x, const double* y, const double* sig, int32_t ndat, double* a, const int32_t* ia,
         int32_t ma, double* covar, BasisFunction basis, bool quiet) {
    int32_t mfit = 0;
    for (int32_t j = 0; j < ma; ++j)
        if (ia[j] != 0)
            ++mfit;
    if (mfit == 0) {
        if (!quiet)
            ErrorBox("No parameters to be fitted in routine lfit");
        return false;
    }
    auto cv = [covar, ma](int32_t r, int32_t c) -> double& {
        return covar[static_cast<std::ptrdiff_t>(r) * ma + c];
    };
    // Only the leading mfit x mfit block is cleared and used. The rest of covar is left as it was.
    for (int32_t j = 0; j < mfit; ++j)
        for (int32_t k = 0; k < mfit; ++k)
            cv(j, k) = 0.0;
    std::vector<long double> beta(static_cast<size_t>(mfit), 0.0L);
    std::vector<double> afunc(static_cast<size_t>(ma), 0.0);
    for (int32_t i = 0; i < ndat; ++i) {
        // Double abscissae are cut to float here, because the basis takes a float.
        basis(static_cast<float>(x[i]), afunc.data(), ma);
        double ym = y[i];
        // Contributions of held parameters are moved to the left side, so only fitted ones are
        // solved for.
        if (mfit < ma) {
            for (int32_t j = 0; j < ma; ++j)
                if (ia[j] == 0)
                    ym -= a[j] * afunc[j];
        }
        // When sig is 0 the weight is infinite. The inversion's finiteness check then fails and
        // the fit returns false.
        const double w = 1.0 / sig[i] / sig[i];
        int32_t l = 0;
        // l and m are compact indices over the fitted parameters. With ia = {1, 0, 1}, parameter 2
        // maps to index 1. Only the lower triangle (k <= j) is accumulated.
        for (int32_t j = 0; j < ma; ++j) {
            if (ia[j] == 0)
                continue;
            const double wt = afunc[j] * w;
            int32_t m = 0;
            for (int32_t k = 0; k <= j; ++k) {
                if (ia[k] == 0)
                    continue;
                cv(l, m) += wt * afunc[k];
                ++m;
            }
            beta[l] += static_cast<long double>(ym) * wt;
            ++l;
        }
    }
    // Mirrors the lower triangle, so the inversion sees the full symmetric matrix.
    for (int32_t j = 1; j < mfit; ++j)
        for (int32_t k = 0; k < j; ++k)
            cv(k, j) = cv(j, k);
    // The row stride ma matches cv, so the block is inverted in place into the covariance, and
    // beta becomes the solution. a is written only after this succeeds.
    if (GaussJordanInvertExtended(covar, beta.data(), mfit, quiet, ma) != -1)
        return false;
    int32_t l = 0;
    for (int32_t j = 0; j < ma; ++j)
        if (ia[j] != 0)
            a[j] = static_cast<double>(beta[l++]);
    return true;
}

} // namespace

bool LinearLeastSquaresFit(const double* x, const double* y, const double* sig, int32_t ndat,
                           double* a, const int32_t* ia, int32_t ma, double* covar,
                           BasisFunction basis, bool quiet) {
    return Fit(x, y, sig, ndat, a, ia, ma, covar, basis, quiet);
}

bool LinearLeastSquaresFitFloat(const float* x, const double* y, const double* sig, int32_t ndat,
                                double* a, const int32_t* ia, int32_t ma, double* covar,
                                BasisFunction basis, bool quiet) {
    return Fit(x, y, sig, ndat, a, ia, ma, covar, basis, quiet);
}

int32_t GaussJordanInvert(double* a, double* b, int32_t n, bool quiet) {
    // An empty system counts as success and touches nothing.
    if (n <= 0)
        return -1;
    try {
        // Allocation happens only for n above 32, and any std::bad_alloc is caught below.
        PivotArrays work(n);
        // Overflow and invalid operations do not trap here: a non-finite
        // value in or out is the "arithmetic fault" of this routine.
        if (AllFinite(a, b, n, n)) {
            const int32_t result = Eliminate(a, b, n, n, work, quiet);
            // A singular column is returned as it is. Success is accepted only when the inverse
            // and solution are finite, otherwise control falls to the message below.
            if (result != -1 || AllFinite(a, b, n, n))
                return result;
        }
    } catch (const std::bad_alloc&) {
        if (!quiet)
            ErrorBox("gaussj allocation error");
        return -2;
    }
    if (!quiet)
        ErrorBox("Unable to compute matrix inverse");
    return -2;
}

int32_t GaussJordanInvertExtended(double* a, long double* b, int32_t n, bool quiet,
                                  int32_t rowStride) {
    if (n <= 0)
        return -1;
    const int32_t stride = rowStride > 0 ? rowStride : n;
    // Unlike GaussJordanInvert, nothing here catches std::bad_alloc, so for n above 32 it leaves
    // the function.
    PivotArrays work(n);
    if (!AllFinite(a, b, n, stride))
        return -2;
    const int32_t result = Eliminate(a, b, n, stride, work, quiet);
    if (result == -1 && !AllFinite(a, b, n, stride))
        return -2;
    return result;
}
