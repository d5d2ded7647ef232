#pragma once
// Data snooping within the passes of an adjustment and the quality figures
// after them: residuals, residual SDs, MDBs and w-statistics; the auto-reject
// and auto-weight actions on the worst observation; the unit variance and its
// forcing towards 1; the error ellipse, depth SD, external reliability and
// symmetry; the per-observation results; the rejection limits.
#include "engine/Compute.h"

// Scale of the error-ellipse axes (a 95 % two-dimensional region) and the
// axes given when they cannot be computed.
inline constexpr double kEllipseScale = 2.447;
inline constexpr float kEllipseFault = 999.0f;
inline constexpr double kResidualSdWhenZero = 999999.9;

// Residual, residual SD, MDB and w of every list entry after the solution
// (work.dx, work.N holding Qxx), the largest |w| with its position (the
// first of equal maxima) and the sum of p v^2.
void ComputeResidualStatistics(AdjustmentWork& work, double delta0);

// Whether the w-test of this pass may act, all but its largest |w|: a test
// type that acts, fewer than 500 actions, at least three completed passes
// and more entries than unknowns.
bool WTestMayAct(const AdjustmentWork& work, const compute_parms_struct& parms);
// What a pass needs of the statistics, at the cost of the residuals alone
// for most entries: the sum of p v^2 and, when the w-test may act, the
// largest |w| with its position, the v of every entry and the residual SD,
// MDB and w of every entry that may exceed the critical value (work.invP
// holding 1 / p). A pass whose test then acts restarts without the sum, which
// is left at 0. The figures after the passes need ComputeResidualStatistics.
void ComputePassStatistics(AdjustmentWork& work, const compute_parms_struct& parms);

// The w-test on the entry of the largest |w|; true when it acted (the pass
// restarts). Acts only while fewer than 500 actions were taken, after at
// least three completed passes, with more entries than unknowns, and when the
// largest |w| is strictly greater than the critical value.
bool ApplyWTest(AdjustmentWork& work, const compute_parms_struct& parms, receiver_struct& rx,
                ObservationVector& observations);

// Unit variance of the pass: sum p v^2 / (n - u); 100000 when n = u.
double UnitVariance(const AdjustmentWork& work);
// With Force_Uv, scales every list SD by sqrt(uv) when |uv - 1| > 0.1; true
// when it did (the pass restarts). Acts only with fewer than 500 actions and
// more entries than unknowns.
bool ForceUnitVariance(AdjustmentWork& work, const compute_parms_struct& parms, double uv,
                       ObservationVector& observations);

struct ellipse_figures {
    float semi_major = 0; // metres, scaled by 2.447
    float semi_minor = 0;
    float orientation = 0; // radians from north, clockwise
    float depth_sd = 0;    // metres, 2 sigma
};
// From Qxx (3 x 3 at stride 3; [2][2] used only when the depth is solved).
ellipse_figures ComputeErrorEllipse(const double* qxx, bool solveDepth);

// Writes the transponder's figures after the passes, at its final position:
// ellipse, depth SD, external reliability with its observation, symmetry E
// and N, and every list observation's adjusted and computed value, residual,
// MDB and w.
void ComputeQualityFigures(const AdjustmentWork& work, receiver_struct& rx,
                           ObservationVector& observations);

// Symmetry E and N of the transponder: the weighted balance (percent, -100
// west or south to 100 east or north) of the list's sources around its
// current position, from work.p; constraints take no part.
void ComputeSymmetry(const AdjustmentWork& work, receiver_struct& rx);

// Applies the limits to a transponder whose status is solved: each figure
// strictly greater than its limit (or not a number) sets status failed and
// its failure bit. External reliability and unit variance are not tested for
// a constrained transponder adjusted with exactly two observations.
void ApplyRejectionLimits(receiver_struct& rx, const rejection_parms_struct& limits, int32_t n);
