#pragma once
// Small numerical routines shared by the adjustment engine, the along-line
// interpolation, the project readers and the plots.
//
// Matrices are row-major arrays of doubles: "n rows of n doubles" is a flat
// array of n * n values, element (r, c) at [r * n + c]. Azimuths throughout
// the program are SafeAtan2(dEasting, dNorthing): radians from north,
// clockwise, in -pi..pi.
//
// The fits and the inversions report their failures in an error box unless
// the caller asks them to be quiet. Floating point here never traps: where a
// fault (overflow, invalid operation) would have been caught, the result is
// checked with std::isfinite and the documented failure path is taken.
#include <cstdint>

// True unless the truncating remainder of n / 2 is 1 (so negative odd values
// count as even, as callers have always relied on; they pass values > 2).
bool IsEven(int32_t n);
// a <= x <= b or b <= x <= a: bounds in either order, inclusive.
bool IsBetween(double x, double a, double b);
// x rounded to n decimals (n may be negative); halves go towards +infinity,
// so 2.5 gives 3 and -2.5 gives -2 with n = 0.
double RoundToDecimals(double x, int32_t n);

void SwapInt(int32_t* a, int32_t* b);
void SwapFloat(float* a, float* b);
void SwapDouble(double* a, double* b);
void SwapExtended(long double* a, long double* b);

// atan2(y, x) in radians; when x is exactly 0: pi/2 for y > 0, -pi/2 for
// y < 0 and 0 for y = 0.
double SafeAtan2(double y, double x);

// Basis values of a polynomial: p[0] = 1, p[k] = p[k-1] * x for k = 1..n-1.
void PolyBasis(float x, double* p, int32_t n);
// c[0] + c[1] x + ... + c[n-1] x^(n-1) by Horner's rule; n >= 1. Inline, so
// that the adjustment passes can unroll it for a known n.
inline double EvalPoly(float x, const double* c, int32_t n) {
    if (n < 1)
        return 0.0;
    double r = c[n - 1];
    for (int32_t k = n - 2; k >= 0; --k)
        r = r * x + c[k];
    return r;
}
// The line through two points; slope 0 when x2 equals x1.
void LineThroughPoints(double x1, double y1, double x2, double y2, double& slope,
                       double& intercept);

// Fills values[0..ma-1] with the ma basis functions at x.
using BasisFunction = void (*)(float x, double* values, int32_t ma);

// Weighted general linear least squares by the normal equations.
//   x, y, sig: ndat abscissae, ordinates and standard deviations (sig > 0);
//   a: ma parameters; in: the values of those held fixed; out: the fit;
//   ia: ma flags, nonzero = fit this parameter;
//   covar: ma x ma doubles; out: its leading mfit x mfit block (row stride
//          ma) holds the covariance of the fitted parameters in their order.
// Returns false, leaving a[] unchanged, when no parameter is to be fitted
// ("No parameters to be fitted in routine lfit") or the normal matrix cannot
// be inverted. The right-hand side is accumulated in extended precision.
bool LinearLeastSquaresFit(const double* x, const double* y, const double* sig, int32_t ndat,
                           double* a, const int32_t* ia, int32_t ma, double* covar,
                           BasisFunction basis, bool quiet);
// The same with single-precision abscissae (the chart's polynomial fit).
bool LinearLeastSquaresFitFloat(const float* x, const double* y, const double* sig, int32_t ndat,
                                double* a, const int32_t* ia, int32_t ma, double* covar,
                                BasisFunction basis, bool quiet);

// Gauss-Jordan elimination with full pivoting: a (n x n) is replaced by its
// inverse and b (n) by the solution of a x = b.
// Returns -1 on success; the pivot column 0..n-1 when a is singular ("Singular
// matrix", a and b then partly reduced and unusable); -2 when the work arrays
// cannot be allocated ("gaussj allocation error") or an input or result is not
// finite ("Unable to compute matrix inverse").
int32_t GaussJordanInvert(double* a, double* b, int32_t n, bool quiet);
// The same with an extended-precision right-hand side. a's rows lie
// `rowStride` doubles apart (0 means n), so a leading block of a larger
// matrix can be inverted in place. Reports only "Singular matrix"; a
// non-finite input or result gives -2 without a message.
int32_t GaussJordanInvertExtended(double* a, long double* b, int32_t n, bool quiet,
                                  int32_t rowStride = 0);
