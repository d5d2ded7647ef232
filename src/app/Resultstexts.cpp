/*
 * Turns one transponder's adjustment results, and the option sets used for it, into display
 * strings with each numeric field bounded to a fixed width. FormatFixed gives fixed decimals
 * without a negative zero. FitFigure switches to exponent form when a figure is too wide, and
 * FormatFixedInField chains the two. FormatTransponderResults fills one text per label from the
 * receiver record and looks up the source of the reliability observation. FormatUsedLabels splits
 * a set code into a parameter-set index and a limit-set index and formats whatever those sets
 * hold.
 */
#include "app/Resultstexts.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::string FormatFixed(double value, int decimals) {
    // Non-finite values skip the decimals and the sign handling, so NaN and infinity print as %f
    // renders them.
    if (!std::isfinite(value))
        return Format("%f", value);
    std::string text = Format("%.*f", decimals, value);
    // A minus followed only by zeros and the point is a rounded negative zero: -0.04 at one
    // decimal prints "-0.0" and becomes "0.0".
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

namespace {

// "0.000 000": six decimals with a blank after the third.
std::string FormatCoefficient(double value) {
    std::string text = FormatFixed(value, 6);
    // For 0.123456 the point is at 1, so the blank goes in at 5, giving "0.123 456"; a leading
    // minus shifts both positions by one.
    const std::size_t point = text.find('.');
    // A character, not a literal: GCC 12 warns falsely (-Wrestrict) at -O2 on the literal.
    if (point != std::string::npos && point + 4 <= text.size())
        text.insert(point + 4, 1, ' ');
    return text;
}

// The general form of a single-precision value: its shortest text, so a
// stored 1.2 shows as 1.2, not as the double nearest the float.
std::string FormatGeneralFloat(float value) {
    return FormatGeneral(AtofDot(Format("%.7g", static_cast<double>(value))));
}

} // namespace

std::string FitFigure(const std::string& text, double value, std::size_t width) {
    // Non-finite values come back unchanged even when too wide, because the exponent form would
    // not shorten them.
    if (text.size() <= width || !std::isfinite(value))
        return text;
    // "d.dde+XX": the mantissa loses digits first; one digit with its
    // exponent is the least that still says the value.
    std::string shorter;
    // Tries the most mantissa digits first and stops at the first form that fits. For example,
    // 12345678901.0 at width 10 ends at four digits: "1.2346e+10". If even zero digits are too
    // wide, the zero-digit form is returned anyway.
    for (int digits = static_cast<int>(width); digits >= 0; --digits) {
        shorter = Format("%.*e", digits, value);
        if (shorter.size() <= width)
            break;
    }
    return shorter;
}

std::string FormatFixedInField(double value, int decimals, std::size_t width) {
    return FitFigure(FormatFixed(value, decimals), value, width);
}

TransponderResultTexts FormatTransponderResults(const receiver_struct& t,
                                                const ObservationVector& observations,
                                                const SourceVector& sources, bool pickTimesRead) {
    TransponderResultTexts r;
    r.Line = FormatGeneral(t.line);
    r.Station = FormatGeneral(t.number);
    r.IndexNum = std::string(1, IndexCharacter(t.index));
    r.Easting = FormatFixedInField(t.current_easting, 1, kResultFieldWidth);
    r.Northing = FormatFixedInField(t.current_northing, 1, kResultFieldWidth);
    r.Depth =
        t.depth_known ? FormatFixedInField(t.current_depth, 1, kResultFieldWidth) : "not computed";
    r.DeltaE = FormatFixedInField(t.current_easting - t.preplot_easting, 1, kResultFieldWidth);
    r.DeltaN = FormatFixedInField(t.current_northing - t.preplot_northing, 1, kResultFieldWidth);
    r.UnitVariance = FormatFixedInField(t.unit_variance, 2, kResultFieldWidth);
    r.DegreesFreedom = std::to_string(t.degrees_of_freedom);
    r.NumIterations = std::to_string(t.iterations);
    r.SMA = FormatFixedInField(t.semi_major, 1, kResultFieldWidth);
    // orientation is in radians, and negative angles wrap into 0..360, so -π/2 becomes 270 before
    // it is rounded to whole degrees.
    double skew = static_cast<double>(t.orientation) * 180.0 / std::numbers::pi;
    if (skew < 0)
        skew += 360;
    // Skew is the one angle not width-bounded; it is at most three digits plus the degree byte.
    r.Skew = FormatFixed(skew, 0) + "\xB0";
    r.Extrel = FormatFixedInField(t.ext_reliability, 3, kResultFieldWidth);
    // Without a reliability figure (a failed adjustment, fewer than two
    // observations) the index names no observation of this transponder.
    const int32_t ob = t.ext_reliability != 0 ? t.reliability_observation : -1;
    // Both indices are range-checked, so a stale or negative index leaves ExtrelOb empty instead
    // of reading outside the vectors.
    if (ob >= 0 && static_cast<std::size_t>(ob) < observations.size()) {
        const FB_struct& o = observations[static_cast<std::size_t>(ob)];
        if (!observations.HasOwnPosition(o) && o.source_index >= 0 &&
            static_cast<std::size_t>(o.source_index) < sources.size()) {
            const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
            r.ExtrelOb = "Line " + FormatGeneral(s.line) + " SP " + FormatGeneral(s.point);
        }
    }
    r.SymE = FitFigure(FormatGeneralFloat(t.symmetry_e), t.symmetry_e, kResultFieldWidth);
    r.SymN = FitFigure(FormatGeneralFloat(t.symmetry_n), t.symmetry_n, kResultFieldWidth);
    if (pickTimesRead) {
        // Clamping keeps a bad coefficient_count from reading beyond the tenth coefficient or
        // producing a negative loop bound.
        const int count = std::clamp(t.coefficient_count, 0, 10);
        for (int k = 0; k < count; ++k)
            r.CoeffList.push_back(FormatCoefficient(t.coefficients[k]));
    }
    return r;
}

namespace {

// A "Used" label's figure.
std::string Used(double value, int decimals) {
    return FormatFixedInField(value, decimals, kUsedFieldWidth);
}

} // namespace

UsedLabelTexts FormatUsedLabels(const ParameterSetRegistry& sets, int32_t setCode) {
    UsedLabelTexts u;
    // A negative code names no set, so every label stays empty.
    if (setCode < 0)
        return u;
    // Each index is checked on its own, so one set's labels can fill while the other's stay blank;
    // a negative index cast to size_t becomes huge and fails its bound.
    const int32_t pi = SetCodeParmsIndex(setCode);
    const int32_t li = SetCodeLimitsIndex(setCode);
    if (static_cast<std::size_t>(pi) < sets.ParmsSets().size()) {
        const compute_parms_struct& p = sets.ParmsSets()[static_cast<std::size_t>(pi)];
        u.PolyOrderUsed = std::to_string(p.Poly_Order);
        u.FBSDUsed = Used(p.Default_Fb_Sd, 1);
        u.AcousticSDUsed = Used(p.Default_Acoustic_Sd, 1);
        u.BearingSDUsed = Used(p.Default_Bearing_Sd, 1);
        u.TaTUsed = Used(p.Tat, 1);
        u.ConstrainedSDUsed = Used(p.Constrained_Sd, 1);
        u.MaxIterationsUsed = std::to_string(p.Max_Iterations);
        u.ConvergenceUsed = Used(p.Convergence, 3);
        u.MinPickTimeUsed = Used(p.Min_Pick_Time, 1);
        u.MaxPickTimeUsed = Used(p.Max_Pick_Time, 1);
        u.MaxRxIntUsed = Used(p.Rx_Int, 1);
        // Only types 1 and 2 have names; any other value shows "None".
        u.StatTestUsed = p.Test_Type == 1 ? "Auto Rej" : p.Test_Type == 2 ? "Auto Wt" : "None";
        // Only test type 0 leaves the confidence, power and critical-value labels empty.
        if (p.Test_Type != 0) {
            u.ConfidenceUsed = Used(p.Confidence, 1);
            u.PowerUsed = Used(p.Power, 0);
            u.CriticalValUsed = Used(p.Critical_Value, 3);
        }
    }
    if (static_cast<std::size_t>(li) < sets.LimitSets().size()) {
        const rejection_parms_struct& l = sets.LimitSets()[static_cast<std::size_t>(li)];
        u.MaxDeltaPosUsed = Used(l.Max_Delta_Pos, 1);
        u.MaxSMAUsed = Used(l.Max_Sma, 1);
        u.MaxExtrelUsed = Used(l.Max_Extrel, 1);
        u.MaxUVUsed = Used(l.Max_Uv, 1);
        u.MaxSymmetryUsed = Used(l.Max_Symmetry, 1);
    }
    return u;
}
