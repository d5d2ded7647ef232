/*
 * Holds solved transponders on a line within the maximum separation of their neighbours, moving
 * them in place and writing a report line for each move or excess. Each inner transponder looks
 * for its neighbours in the stored vector order. Moves happen as the loop goes, so a later
 * transponder measures against positions already moved.
 */
#include "engine/Maxseparation.h"

#include "common/Mathutils.h"
#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace {

double HorizontalDistance(const receiver_struct& a, const receiver_struct& b) {
    const double dE = a.current_easting - b.current_easting;
    const double dN = a.current_northing - b.current_northing;
    return std::sqrt(dE * dE + dN * dN);
}

// Both on one line and both solved.
bool ValidPair(const receiver_struct& a, const receiver_struct& b) {
    return a.line == b.line && a.status == kRxSolved && b.status == kRxSolved;
}

// Moves j by gap towards to; returns the report line.
std::string MoveTowards(receiver_struct& j, const receiver_struct& to, double gap) {
    // Easting difference first gives an azimuth from north, clockwise. For example, a target 3 m
    // east and 4 m north gives a = 0.6435 rad (36.9°), so a 1 m gap moves 0.6 m east and 0.8 m
    // north.
    double a =
        SafeAtan2(to.current_easting - j.current_easting, to.current_northing - j.current_northing);
    // Wrapped into [0, 2π) so the reported azimuth is never negative.
    if (a < 0)
        a += 2 * std::numbers::pi;
    j.current_easting += std::sin(a) * gap;
    j.current_northing += std::cos(a) * gap;
    return Format("%.2f-%.2f-%c moved dist: %.1f azimuth: %.1f", j.line, j.number,
                  IndexCharacter(j.index), gap, a * 180.0 / std::numbers::pi);
}

} // namespace

bool MaximumSeparationPass(ReceiverVector& rx, double maxSeparation, ComputeReportList& report) {
    report.Add("");
    report.Add(kMaxSeparationHeading);
    bool any = false;
    const double s = maxSeparation;
    const int64_t count = static_cast<int64_t>(rx.size());
    // The signed count keeps count - 1 from wrapping on an empty vector, so fewer than three
    // transponders give no iterations.
    for (int64_t j = 1; j < count - 1; ++j) {
        receiver_struct& rj = rx[static_cast<size_t>(j)];
        // Previous neighbour: the nearest earlier transponder of another
        // number and no higher index; the first transponder when none is.
        int64_t n = j - 1;
        // Stops at 0 without testing it, so the first transponder is the fallback neighbour.
        while (n > 0) {
            const receiver_struct& rn = rx[static_cast<size_t>(n)];
            if (rn.number != rj.number && rn.index <= rj.index)
                break;
            --n;
        }
        // Next neighbour: the nearest later one of another number and no
        // lower index; the last transponder when none is.
        int64_t i = j + 1;
        while (i < count - 1) {
            const receiver_struct& ri = rx[static_cast<size_t>(i)];
            if (ri.number != rj.number && ri.index >= rj.index)
                break;
            ++i;
        }
        const receiver_struct& rn = rx[static_cast<size_t>(n)];
        const receiver_struct& ri = rx[static_cast<size_t>(i)];
        if (!ValidPair(rn, rj) || !ValidPair(ri, rj))
            continue;
        const double d1 = HorizontalDistance(rn, rj);
        const double d2 = HorizontalDistance(ri, rj);
        // With s = 10, gaps of 12 and 9 sum to 21 > 20, so they are only reported. Gaps of 12 and
        // 6 move the transponder 2 m towards the previous neighbour.
        if (d1 + d2 > 2 * s) {
            report.Add(Format("%.2f-%.2f-%c to %.2f-%.2f-%c range %.1f EXCEEDS TWICE RX INTERVAL",
                              rn.line, rn.number, IndexCharacter(rn.index), ri.line, ri.number,
                              IndexCharacter(ri.index), d1 + d2));
            any = true;
        } else if (d1 - s > kMaxSeparationTolerance) {
            report.Add(MoveTowards(rj, rn, d1 - s));
            any = true;
        } else if (d2 - s > kMaxSeparationTolerance) {
            report.Add(MoveTowards(rj, ri, d2 - s));
            any = true;
        }
    }
    if (!any)
        report.Add(kMaxSeparationNoExceptions);
    report.Add("");
    report.Add("");
    return any;
}
