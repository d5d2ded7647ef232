#pragma once
// The set-up record of a time-series chart of chosen receiver lines: one plot per result
// quantity of the solved transponders on those lines, the transponders as the points along
// the X axis. The record holds copies of the values, so a later run, a new project or a
// re-read of the inputs leaves an open chart as it was.
#include "input/Fbfiles.h"
#include "plots/Multiplotparms.h"

#include <cstdint>
#include <string>
#include <vector>

// The fixed result plots before the polynomial coefficients.
inline constexpr int32_t kTimeSeriesFixedPlots = 14;
// A transponder keeps at most this many pick-time polynomial coefficients.
inline constexpr int32_t kTimeSeriesMaxCoefficients = 10;
// The colour of the one series and the window caption of every time-series chart.
inline constexpr TColor kTimeSeriesColour = 0x00FF00;
inline constexpr const char* kTimeSeriesCaption = "Tessaline Lodrex";
// Said instead of opening a chart of rows without points: no transponder on the chosen lines
// (or no line chosen) has results.
inline constexpr const char* kNoTimeSeriesResultsText =
    "No solved transponders on the chosen lines: there are no results to chart";

// The plot names: the fixed ones, then "Coefficient 1" to "Coefficient P", P the project's
// polynomial order taken within 0 to 10.
std::vector<std::string> TimeSeriesPlotNames(int32_t polyOrder);

// The indexes of the solved transponders (status 3) whose line equals one of `lines`
// exactly, in vector order, each once.
std::vector<int32_t> TimeSeriesPoints(const ReceiverVector& transponders,
                                      const std::vector<double>& lines);

// The whole record: 14 + P plots of n points each (n may be 0: the chart then opens empty),
// one series "Data", X = point position, statuses 3, one shared descriptor table of the
// transponders' point numbers truncated to integers, x_extent n and x_max n - 1, four rows
// a screen, the print title with the program's version, settings and attribute paths empty.
multiplot_parms_struct BuildTimeSeriesRecord(const ReceiverVector& transponders,
                                             const std::vector<double>& lines, int32_t polyOrder);
