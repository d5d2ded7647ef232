#pragma once
// After the transponder loop of a compute run: neighbouring solved
// transponders on a line are held within the maximum transponder separation
// S. A transponder farther than S from one neighbour, while its two gaps
// together do not exceed 2 S, is moved towards that neighbour until the gap
// is S; two gaps beyond 2 S are only reported.
//
// Distances in metres, azimuths in radians from north clockwise (shown in
// degrees).
#include "engine/Computereportlist.h"
#include "input/Fbfiles.h"

inline constexpr const char* kMaxSeparationHeading = "Receiver maximum separation constraint:";
inline constexpr const char* kMaxSeparationNoExceptions = "no exceptions";
inline constexpr const char* kMaxSeparationWarning =
    "One or more transponders have been moved to conform to maximum separation "
    "constraint.\n\nCheck report for details.\nCheck maximum transponder separation under "
    "General Parameters.";
// A gap must exceed S by more than this before a transponder is moved (metres).
inline constexpr double kMaxSeparationTolerance = 0.05;

// Runs the pass over the transponder vector in its stored order (line,
// number, index) with S = maxSeparation, moving transponders (current
// easting and northing) and adding its lines, heading and closing blank lines
// included, to the report list. Returns true when any transponder was moved
// or any pair of gaps exceeded 2 S: the caller then warns the user with
// kMaxSeparationWarning. The first and last transponders are never moved.
bool MaximumSeparationPass(ReceiverVector& transponders, double maxSeparation,
                           ComputeReportList& report);
