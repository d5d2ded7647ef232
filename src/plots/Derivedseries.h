#pragma once
// Derived series of a chart plot (rate of change, acceleration, first
// difference, residual to a weighted polynomial), the comparison A minus B
// and the per-series statistics and ranges, on plain arrays. SinglePlotModel
// applies them to its views (its members are defined in Derivedseries.cpp).
//
// A derived point's status comes from the points it is made of: the
// smallest of them, except that when the smallest is 3 the largest is taken
// (any point below 3 makes it not good; 3 with 4 gives 4). Derived values are
// in Y units per X unit (ROC), per X unit squared (Acc) or Y units (Delta,
// PolyD).
#include <cstdint>
#include <span>

int32_t DerivedStatus(int32_t a, int32_t b);
int32_t DerivedStatus(int32_t a, int32_t b, int32_t c);

// Each writes n values and statuses; the first point (two for Acc) gets
// value 0 and status 0. A zero X step gives 0 at that point.
void RateOfChangeSeries(std::span<const float> x, std::span<const double> y,
                        std::span<const int32_t> status, std::span<double> out,
                        std::span<int32_t> outStatus);
void AccelerationSeries(std::span<const float> x, std::span<const double> y,
                        std::span<const int32_t> status, std::span<double> out,
                        std::span<int32_t> outStatus);
void DeltaSeries(std::span<const double> y, std::span<const int32_t> status, std::span<double> out,
                 std::span<int32_t> outStatus);

// Coefficient count of a PolyD fit: min(n - 3, order, 25); below 1 no fit.
int32_t PolyDeltaCoefficients(int32_t numPoints, int32_t polyOrder);
// Residual of y to the weighted least-squares polynomial of m coefficients
// in x (weight 1 for status above 2, 1/99999.9 otherwise; a value that is
// not finite takes no part), evaluated at xEval. False when the fit failed
// (or m is outside 1 .. kMaxPolyOrder): then every value is NaN, so none
// counts or draws.
bool PolyDeltaSeries(std::span<const float> x, std::span<const float> xEval,
                     std::span<const double> y, std::span<const int32_t> status, int32_t m,
                     std::span<double> out);

// A minus B: each point of A within B's X range is compared with B's point of
// the same X or the line through B's segment around it; a point before B's
// first X with B's first segment; points after B's last X repeat the last
// difference with status 0. Both need at least 2 points (else false and
// nothing written).
bool ComparisonSeries(std::span<const float> xA, std::span<const double> yA,
                      std::span<const int32_t> statusA, std::span<const float> xB,
                      std::span<const double> yB, std::span<const int32_t> statusB,
                      std::span<double> out, std::span<int32_t> outStatus);

// Mean and standard deviation of the counted points first .. last (a point
// counts when its status is above 2, or always with countAll, and its value
// is finite). mean 0 when none counts, sd 0 when fewer than 2 count.
struct SeriesStatistics {
    double mean = 0.0;
    double sd = 0.0;
    int32_t counted = 0;
};
SeriesStatistics ComputeStatistics(std::span<const double> y, std::span<const int32_t> status,
                                   int32_t first, int32_t last, bool countAll);

// Largest and smallest counted value over first .. last; -1e300 and 1e300
// when none counts; equal ends widened by 1 % each way, both 0 gives -1 .. 1.
struct SeriesRange {
    double max = -1e300;
    double min = 1e300;
};
SeriesRange ComputeRange(std::span<const double> y, std::span<const int32_t> status, int32_t first,
                         int32_t last, bool countAll);
