#pragma once
// The texts of the results panel beside the transponder list and of the
// "Used" labels of the option groups, for one transponder. Every number is
// formatted here so the panel only places the texts.
#include "app/Computeoptions.h"
#include "input/Fbfiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One text per value label, named as the labels are.
struct TransponderResultTexts {
    std::string Line, Station, IndexNum;
    std::string Easting, Northing, Depth, DeltaE, DeltaN;
    std::string UnitVariance, DegreesFreedom, NumIterations;
    std::string SMA, Skew, Extrel, ExtrelOb, SymE, SymN;
    std::vector<std::string> CoeffList; // one line per coefficient in use
};

// The panel's texts for transponder t. ExtrelOb names the source of the
// reliability observation; it is empty when that observation is not known
// (no reliability figure, or restored from statistics: a negative index),
// when it or its source is outside the survey, or when the observation
// carries its own position. The
// coefficients are listed only when pick times were read. Bytes are 8-bit
// (the degree sign of Skew is the Latin-1 byte 0xB0).
TransponderResultTexts FormatTransponderResults(const receiver_struct& t,
                                                const ObservationVector& observations,
                                                const SourceVector& sources, bool pickTimesRead);

// The "Used" labels: the options of the parameter set and rejection-limit set
// the transponder's set code names. Texts of a set that was never registered
// (a negative code, or one from before start-up) are empty.
struct UsedLabelTexts {
    std::string PolyOrderUsed, FBSDUsed, AcousticSDUsed, BearingSDUsed, TaTUsed, ConstrainedSDUsed,
        MaxIterationsUsed, ConvergenceUsed, MinPickTimeUsed, MaxPickTimeUsed, MaxRxIntUsed,
        StatTestUsed, ConfidenceUsed, PowerUsed, CriticalValUsed;
    std::string MaxDeltaPosUsed, MaxSMAUsed, MaxExtrelUsed, MaxUVUsed, MaxSymmetryUsed;
};
UsedLabelTexts FormatUsedLabels(const ParameterSetRegistry& sets, int32_t setCode);

// value with a fixed number of decimals, C locale, never "-0.0".
std::string FormatFixed(double value, int decimals);

// The widest figure, in characters, of a results-panel field and of a
// "Used" label: the fields keep their width, so the panel keeps its layout.
inline constexpr std::size_t kResultFieldWidth = 10;
inline constexpr std::size_t kUsedFieldWidth = 8;
// text as it stands when it has at most width characters; otherwise value in
// exponent form with as many digits as fit ("1.000e+30"), at least one.
std::string FitFigure(const std::string& text, double value, std::size_t width);
// FormatFixed, switching to exponent form when wider than width.
std::string FormatFixedInField(double value, int decimals, std::size_t width);
