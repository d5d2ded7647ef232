/*
 * Exercises the numeric helpers: parity and range predicates, decimal rounding, the two-argument
 * arctangent, polynomial basis and evaluation, the line through two points, swaps, linear
 * least-squares fitting and Gauss-Jordan inversion. The fitting and inversion tests run under
 * MathutilsBoxes, which installs a scripted UI bridge for the fixture's lifetime. Every box the
 * code under test raises is recorded there instead of being shown. So each test can count boxes by
 * text and demand exactly one report per failure, or none when it succeeds or is asked to stay
 * quiet.
 */
#include "common/Mathutils.h"

#include "common/Scriptedbridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Counts the error boxes with a given text shown while the fixture lives.
class MathutilsBoxes : public ::testing::Test {
protected:
    // A box counts only when its text matches and it is an error with a lone OK button, so the
    // right text shown with another kind or button set still gives 0.
    int Boxes(const std::string& text) const {
        int count = 0;
        for (const auto& m : bridge_.Messages())
            if (m.text == text && m.kind == Ui::MessageKind::Error && m.buttons == Ui::mbOK)
                ++count;
        return count;
    }
    int AllBoxes() const { return static_cast<int>(bridge_.Messages().size()); }

    // Declaration order matters: bridge_ is built before installer_, which takes a reference to
    // it, and members are destroyed in reverse, so the installer goes before the bridge it refers
    // to.
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installer_{bridge_};
};

} // namespace

TEST(Mathutils, PredicatesAndRounding) {
    EXPECT_TRUE(IsEven(4));
    EXPECT_FALSE(IsEven(5));
    EXPECT_TRUE(IsEven(-3)); // truncating remainder -1 is not 1
    EXPECT_TRUE(IsBetween(2, 3, 1));
    EXPECT_TRUE(IsBetween(3, 1, 3));
    EXPECT_FALSE(IsBetween(3.0001, 1, 3));

    struct Case {
        double x;
        int n;
        double expected;
    };
    // Halves round upward: 2.5 gives 3 and 99.5 gives 100, but -2.5 gives -2; 1.25 to one decimal
    // gives 1.3 and -1.26 gives -1.3; a negative n rounds to tens, so 123.4 gives 120.
    const Case cases[] = {{2.345, 1, 2.3}, {123.4, -1, 120}, {2.5, 0, 3},   {-2.5, 0, -2},
                          {1.25, 1, 1.3},  {-1.26, 1, -1.3}, {0.0, 3, 0.0}, {99.5, 0, 100}};
    for (const Case& c : cases)
        EXPECT_NEAR(RoundToDecimals(c.x, c.n), c.expected, 1e-12) << c.x << " to " << c.n;
    // -0.5 rounds up to a zero that keeps its sign bit, and EXPECT_EQ cannot see that since -0.0
    // == 0.0, hence the signbit check.
    const double negZero = RoundToDecimals(-0.5, 0);
    EXPECT_EQ(negZero, 0.0);
    EXPECT_TRUE(std::signbit(negZero));
}

TEST(Mathutils, SafeAtan2IsAzimuthFromNorth) {
    struct Case {
        double y, x, expected;
    };
    // (0, 0) gives 0 rather than a fault, (0, -1) gives +pi, and a y as small as 1e-300 over x = 0
    // still gives pi/2.
    const Case cases[] = {{0, 0, 0},    {1, 0, kPi / 2},     {-1, 0, -kPi / 2},
                          {0, -1, kPi}, {1, 1, kPi / 4},     {-1, -1, -3 * kPi / 4},
                          {0, 1, 0},    {1e-300, 0, kPi / 2}};
    for (const Case& c : cases)
        EXPECT_NEAR(SafeAtan2(c.y, c.x), c.expected, 1e-15) << c.y << ", " << c.x;
}

TEST(Mathutils, PolynomialBasisEvaluationAndLine) {
    double p[4];
    // Fills p[k] with x to the power k: at 2 that is 1, 2, 4, 8.
    PolyBasis(2.0f, p, 4);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[3], 8);
    const double c[] = {1.5, -2, 0.5, 0.25};
    EXPECT_EQ(EvalPoly(123.0f, c, 1), 1.5);
    // With x = 3: 1.5 - 2*3 + 0.5*9 + 0.25*27 = 6.75.
    EXPECT_NEAR(EvalPoly(3.0f, c, 4), 1.5 - 6 + 4.5 + 6.75, 1e-12);
    // The abscissa is single precision: 0.1 is evaluated as 0.1f.
    EXPECT_EQ(EvalPoly(0.1f, c, 2), 1.5 - 2 * static_cast<double>(0.1f));

    double slope = -1, intercept = -1;
    // Through (1, 3) and (3, 7): slope (7 - 3) / (3 - 1) = 2, intercept 3 - 2*1 = 1.
    LineThroughPoints(1, 3, 3, 7, slope, intercept);
    EXPECT_DOUBLE_EQ(slope, 2);
    EXPECT_DOUBLE_EQ(intercept, 1);
    // Equal abscissae give slope 0 and the second point's ordinate, 9, as intercept instead of a
    // division by zero.
    LineThroughPoints(2, 3, 2, 9, slope, intercept);
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(intercept, 9);

    int32_t i1 = 1, i2 = 2;
    SwapInt(&i1, &i2);
    long double e1 = 1, e2 = 2;
    SwapExtended(&e1, &e2);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(e1, 2);
}

TEST_F(MathutilsBoxes, ExactAndWeightedFits) {
    // Three points on y = 2 + 3x: exact parameters, covariance = inverse of
    // the normal matrix [[3, 3], [3, 5]].
    const double x[] = {0, 1, 2};
    const double y[] = {2, 5, 8};
    // Unit sigmas make every weight 1, so this first fit is an ordinary unweighted one.
    const double sig[] = {1, 1, 1};
    double a[2] = {0, 0};
    // A 1 in ia marks a parameter to fit; 0 holds it at its value in a.
    const int32_t ia[2] = {1, 1};
    double covar[4];
    ASSERT_TRUE(LinearLeastSquaresFit(x, y, sig, 3, a, ia, 2, covar, PolyBasis, false));
    EXPECT_NEAR(a[0], 2, 1e-12);
    EXPECT_NEAR(a[1], 3, 1e-12);
    // covar is row-major ma x ma. The normal matrix has n = 3, sum x = 3 and sum x squared = 5;
    // its determinant is 6, so the inverse is [[5/6, -1/2], [-1/2, 1/2]].
    EXPECT_NEAR(covar[0], 5.0 / 6, 1e-12);
    EXPECT_NEAR(covar[1], -0.5, 1e-12);
    EXPECT_NEAR(covar[3], 0.5, 1e-12);

    // A constant fitted to weighted points is the weighted mean.
    const double yw[] = {10, 20, 40};
    // Weights are 1 over sigma squared: 1, 0.25 and 4, summing to 5.25, so the mean is (10 + 5 +
    // 160) / 5.25 and its variance 1 / 5.25.
    const double sw[] = {1, 2, 0.5};
    double mean[1] = {0};
    const int32_t one[1] = {1};
    double cov1[1];
    ASSERT_TRUE(LinearLeastSquaresFit(x, yw, sw, 3, mean, one, 1, cov1, PolyBasis, false));
    const double wsum = 1 + 0.25 + 4;
    EXPECT_NEAR(mean[0], (10 + 20 * 0.25 + 40 * 4) / wsum, 1e-12);
    EXPECT_NEAR(cov1[0], 1 / wsum, 1e-12);

    // Held parameter: the intercept stays at 2 and only the slope is fitted
    // into the 1 x 1 leading block of covar (row stride ma = 2).
    const double yh[] = {2, 5.5, 7.5};
    // With the intercept held at 2, the residuals 0, 3.5 and 5.5 are fitted through the origin:
    // slope = sum x*r / sum x squared = 14.5 / 5 = 2.9, and its variance is 1/5.
    double ah[2] = {2, -99};
    const int32_t iah[2] = {0, 1};
    // Prefilled with -1 so that entries the fit does not write stay visible.
    double covh[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(LinearLeastSquaresFit(x, yh, sig, 3, ah, iah, 2, covh, PolyBasis, false));
    EXPECT_EQ(ah[0], 2);
    EXPECT_NEAR(ah[1], (1 * 3.5 + 2 * 5.5) / 5.0, 1e-12);
    EXPECT_NEAR(covh[0], 0.2, 1e-12);
    EXPECT_EQ(covh[3], -1); // outside the block: untouched

    // The single-precision variant agrees where the abscissae are exact floats.
    const float xf[] = {0, 1, 2};
    // Reuses ia, sig and covar from the first fit; the abscissae 0, 1 and 2 are exact in float.
    double af[2] = {0, 0};
    ASSERT_TRUE(LinearLeastSquaresFitFloat(xf, y, sig, 3, af, ia, 2, covar, PolyBasis, false));
    EXPECT_NEAR(af[0], 2, 1e-12);
    EXPECT_NEAR(af[1], 3, 1e-12);
    // None of the successful fits may raise any box.
    EXPECT_EQ(AllBoxes(), 0);
}

TEST_F(MathutilsBoxes, FailedFitsLeaveParametersAndReportOnce) {
    const double x[] = {1, 1, 1};
    const double y[] = {2, 5, 8};
    const double sig[] = {1, 1, 1};
    // a starts at 7 and 8 so the end of the test can show that no failing call wrote to it.
    double a[2] = {7, 8};
    double covar[4];
    // No flag set: nothing to fit, which is reported by the lfit message.
    const int32_t none[2] = {0, 0};
    EXPECT_FALSE(LinearLeastSquaresFit(x, y, sig, 3, a, none, 2, covar, PolyBasis, false));
    EXPECT_EQ(Boxes("No parameters to be fitted in routine lfit"), 1);
    // One abscissa for all points: the normal matrix is singular.
    const int32_t all[2] = {1, 1};
    // Both basis columns are constant across the points (x is always 1), so the normal matrix is
    // singular.
    EXPECT_FALSE(LinearLeastSquaresFit(x, y, sig, 3, a, all, 2, covar, PolyBasis, false));
    EXPECT_EQ(Boxes("Singular matrix"), 1);
    // The final argument true suppresses the box: the total stays 2, one box per loud failure.
    EXPECT_FALSE(LinearLeastSquaresFit(x, y, sig, 3, a, all, 2, covar, PolyBasis, true));
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 8);
    EXPECT_EQ(AllBoxes(), 2);
}

TEST_F(MathutilsBoxes, GaussJordanInvertsAndSolves) {
    // A matrix that needs row and column exchanges.
    double a[9] = {0, 2, 1, 1, 1, 0, 4, 0, 3};
    // Kept to multiply by the inverse that the call writes back into a.
    const std::vector<double> original(a, a + 9);
    double b[3] = {7, 3, 13};
    // -1 means success; a now holds the inverse and b the solution: 0*1 + 2*2 + 1*3 = 7, 1 + 2 =
    // 3, 4 + 3*3 = 13.
    ASSERT_EQ(GaussJordanInvert(a, b, 3, false), -1);
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 2, 1e-12);
    EXPECT_NEAR(b[2], 3, 1e-12);
    // Original times inverse must give the identity entry by entry.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += original[r * 3 + k] * a[k * 3 + c];
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
        }

    // [[4, 1], [2, 3]] has determinant 10 and inverse [[0.3, -0.1], [-0.2, 0.4]]; the solution 1,
    // 2 gives 4 + 2 = 6 and 2 + 6 = 8.
    double ae[4] = {4, 1, 2, 3};
    long double be[2] = {6, 8};
    ASSERT_EQ(GaussJordanInvertExtended(ae, be, 2, false), -1);
    EXPECT_NEAR(static_cast<double>(be[0]), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(be[1]), 2, 1e-15);
    EXPECT_NEAR(ae[0], 0.3, 1e-15);
    EXPECT_EQ(AllBoxes(), 0);
}

TEST_F(MathutilsBoxes, SingularAndOverflowingInversions) {
    struct Case {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        bool quiet;
        int32_t expected;
        const char* box;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 0 reports a singular matrix and -2 a numeric fault; either raises exactly one box with its
    // own text unless quiet. 1 / 1e-310 exceeds the largest double, so the denormal pivot cannot
    // be inverted.
    const Case cases[] = {
        {"zero row", {1, 2, 0, 0}, {1, 1}, false, 0, "Singular matrix"},
        {"zero row quiet", {1, 2, 0, 0}, {1, 1}, true, 0, nullptr},
        {"equal rows", {1, 1, 1, 1}, {1, 2}, false, 0, "Singular matrix"},
        {"overflowing solution",
         {1, 1, 1, -1},
         {1e308, 1e308},
         false,
         -2,
         "Unable to compute matrix inverse"},
        {"overflow quiet", {1, 1, 1, -1}, {1e308, 1e308}, true, -2, nullptr},
        {"overflowing inverse",
         {1e-310, 0, 0, 1},
         {1, 1},
         false,
         -2,
         "Unable to compute matrix inverse"},
        {"infinite input", {inf, 1, 1, 1}, {1, 1}, false, -2, "Unable to compute matrix inverse"},
    };
    for (const Case& c : cases) {
        // Cleared per case so each case's box count stands alone.
        bridge_.Clear();
        // Copies, because the call overwrites the matrix and the right-hand side.
        std::vector<double> a = c.a;
        std::vector<double> b = c.b;
        EXPECT_EQ(GaussJordanInvert(a.data(), b.data(), 2, c.quiet), c.expected) << c.name;
        if (c.box) {
            EXPECT_EQ(AllBoxes(), 1) << c.name;
            EXPECT_EQ(Boxes(c.box), 1) << c.name;
        } else {
            EXPECT_EQ(AllBoxes(), 0) << c.name;
        }
    }
    // The extended variant reports the singular column the same way and a
    // fault without a message.
    bridge_.Clear();
    double a[4] = {1, 2, 0, 0};
    long double b[2] = {1, 1};
    // Singular here gives 0 and the one box; the overflow below gives -2 with none, so the total
    // is 1.
    EXPECT_EQ(GaussJordanInvertExtended(a, b, 2, false), 0);
    double o[4] = {1e-310, 0, 0, 1}; // the inverse of a denormal pivot overflows
    long double ob[2] = {1, 1};
    EXPECT_EQ(GaussJordanInvertExtended(o, ob, 2, false), -2);
    EXPECT_EQ(AllBoxes(), 1);
    EXPECT_EQ(Boxes("Singular matrix"), 1);
}
