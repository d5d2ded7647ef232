#include "app/Resultstexts.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return Format("%f", value);
    std::string text = Format("%.*f", decimals, value);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

namespace {

// "0.000 000": six decimals with a blank after the third.
std::string FormatCoefficient(double value) {
    std::string text = FormatFixed(value, 6);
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

TransponderResultTexts FormatTransponderResults(const receiver_struct& t,
                                                const ObservationVector& observations,
                                                const SourceVector& sources, bool pickTimesRead) {
    TransponderResultTexts r;
    r.Line = FormatGeneral(t.line);
    r.Station = FormatGeneral(t.number);
    r.IndexNum = std::string(1, IndexCharacter(t.index));
    r.Easting = FormatFixed(t.current_easting, 1);
    r.Northing = FormatFixed(t.current_northing, 1);
    r.Depth = t.depth_known ? FormatFixed(t.current_depth, 1) : "not computed";
    r.DeltaE = FormatFixed(t.current_easting - t.preplot_easting, 1);
    r.DeltaN = FormatFixed(t.current_northing - t.preplot_northing, 1);
    r.UnitVariance = FormatFixed(t.unit_variance, 2);
    r.DegreesFreedom = std::to_string(t.degrees_of_freedom);
    r.NumIterations = std::to_string(t.iterations);
    r.SMA = FormatFixed(t.semi_major, 1);
    double skew = static_cast<double>(t.orientation) * 180.0 / std::numbers::pi;
    if (skew < 0)
        skew += 360;
    r.Skew = FormatFixed(skew, 0) + "\xB0";
    r.Extrel = FormatFixed(t.ext_reliability, 3);
    const int32_t ob = t.reliability_observation;
    if (ob >= 0 && static_cast<std::size_t>(ob) < observations.size()) {
        const FB_struct& o = observations[static_cast<std::size_t>(ob)];
        if (!observations.HasOwnPosition(o) && o.source_index >= 0 &&
            static_cast<std::size_t>(o.source_index) < sources.size()) {
            const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
            r.ExtrelOb = "Line " + FormatGeneral(s.line) + " SP " + FormatGeneral(s.point);
        }
    }
    r.SymE = FormatGeneralFloat(t.symmetry_e);
    r.SymN = FormatGeneralFloat(t.symmetry_n);
    if (pickTimesRead) {
        const int count = std::clamp(t.coefficient_count, 0, 10);
        for (int k = 0; k < count; ++k)
            r.CoeffList.push_back(FormatCoefficient(t.coefficients[k]));
    }
    return r;
}

UsedLabelTexts FormatUsedLabels(const ParameterSetRegistry& sets, int32_t setCode) {
    UsedLabelTexts u;
    if (setCode < 0)
        return u;
    const int32_t pi = SetCodeParmsIndex(setCode);
    const int32_t li = SetCodeLimitsIndex(setCode);
    if (static_cast<std::size_t>(pi) < sets.ParmsSets().size()) {
        const compute_parms_struct& p = sets.ParmsSets()[static_cast<std::size_t>(pi)];
        u.PolyOrderUsed = std::to_string(p.Poly_Order);
        u.FBSDUsed = FormatFixed(p.Default_Fb_Sd, 1);
        u.AcousticSDUsed = FormatFixed(p.Default_Acoustic_Sd, 1);
        u.BearingSDUsed = FormatFixed(p.Default_Bearing_Sd, 1);
        u.TaTUsed = FormatFixed(p.Tat, 1);
        u.ConstrainedSDUsed = FormatFixed(p.Constrained_Sd, 1);
        u.MaxIterationsUsed = std::to_string(p.Max_Iterations);
        u.ConvergenceUsed = FormatFixed(p.Convergence, 3);
        u.MinPickTimeUsed = FormatFixed(p.Min_Pick_Time, 1);
        u.MaxPickTimeUsed = FormatFixed(p.Max_Pick_Time, 1);
        u.MaxRxIntUsed = FormatFixed(p.Rx_Int, 1);
        u.StatTestUsed = p.Test_Type == 1 ? "Auto Rej" : p.Test_Type == 2 ? "Auto Wt" : "None";
        if (p.Test_Type != 0) {
            u.ConfidenceUsed = FormatFixed(p.Confidence, 1);
            u.PowerUsed = FormatFixed(p.Power, 0);
            u.CriticalValUsed = FormatFixed(p.Critical_Value, 3);
        }
    }
    if (static_cast<std::size_t>(li) < sets.LimitSets().size()) {
        const rejection_parms_struct& l = sets.LimitSets()[static_cast<std::size_t>(li)];
        u.MaxDeltaPosUsed = FormatFixed(l.Max_Delta_Pos, 1);
        u.MaxSMAUsed = FormatFixed(l.Max_Sma, 1);
        u.MaxExtrelUsed = FormatFixed(l.Max_Extrel, 1);
        u.MaxUVUsed = FormatFixed(l.Max_Uv, 1);
        u.MaxSymmetryUsed = FormatFixed(l.Max_Symmetry, 1);
    }
    return u;
}
