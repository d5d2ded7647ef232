/*
 * Checks the compute options of the options record group by group, converts between that record
 * and the compute and limit sets a run uses, and registers sets so that equal ones are kept once.
 * CheckComputeOptions stops at the first group that fails and records that group and its messages.
 * In the record, Confidence and Power are positions in their lists; in a compute set they are the
 * listed numbers, mapped back through EntryOf. Register looks for an equal set with SameComputeSet
 * or SameLimitSet and points the current index at it, or appends the candidate.
 */
#include "app/Computeoptions.h"

#include "common/Stringutils.h"

#include <algorithm>

namespace {

// "0 or less", with a value that is not a number failing too.
bool NotPositive(double value) {
    return !(value > 0);
}

void Fail(OptionCheckResult& r, const char* text, Ui::MessageKind kind = Ui::MessageKind::Error) {
    // Every message is an error unless the caller passes another kind; the constrained-SD check
    // passes Information.
    r.messages.push_back({text, kind});
}

// Runs one group's checks; true when the group failed (the check ends there).
template <class Checks> bool Group(OptionCheckResult& r, int group, Checks checks) {
    checks(r);
    // The result holds no messages on entry, because each earlier group that added one returned at
    // once. Any message here therefore comes from this group.
    if (r.messages.empty())
        return false;
    r.group = group;
    return true;
}

} // namespace

OptionCheckResult CheckComputeOptions(const lodrex_parms_struct& p, const DataKindFlags& kinds) {
    OptionCheckResult r;
    // The adjustment group is always checked. The groups after it are checked only for the data
    // kinds that were read.
    if (Group(r, kGroupAdjustment, [&](OptionCheckResult& g) {
            if (p.Max_Iterations < 1)
                Fail(g, "Maximum iterations is 0");
            if (NotPositive(p.Convergence))
                Fail(g, "Convergence is 0");
        }))
        return r;
    // With kinds.pickTimesRead false, && skips Group entirely, so nothing is added and the next
    // group is tried.
    if (kinds.pickTimesRead && Group(r, kGroupFirstBreak, [&](OptionCheckResult& g) {
            if (NotPositive(p.Default_Fb_Sd))
                Fail(g, "FB observation SD is 0");
            if (p.Poly_Order < 1)
                Fail(g, "Polynomial order is 0");
            // The window is taken in double from the two times. For example, Min_Pick_Time 5 and
            // Max_Pick_Time 12 give 7, which fails; the negated test also fails when the window is
            // not a number.
            const double window = double(p.Max_Pick_Time) - double(p.Min_Pick_Time);
            if (!(window >= 10))
                Fail(g, "Pick window specified is less than 10ms");
            if (!(p.Max_Pick_Time >= 10))
                Fail(g, "Maximum pick time specified is less than 10ms");
        }))
        return r;
    if (kinds.rangesRead && Group(r, kGroupAcoustic, [&](OptionCheckResult& g) {
            if (NotPositive(p.Default_Acoustic_Sd))
                Fail(g, "Range observation SD is 0");
            if (NotPositive(p.Scale))
                Fail(g, "Range observation parms.scale is 0");
        }))
        return r;
    // Bearings report under the same group number as ranges, so either failure leads to the
    // acoustic group.
    if (kinds.bearingsRead && Group(r, kGroupAcoustic, [&](OptionCheckResult& g) {
            if (NotPositive(p.Default_Bearing_Sd))
                Fail(g, "Bearing observation SD is 0");
        }))
        return r;
    if (kinds.someConstrained && Group(r, kGroupConstrained, [&](OptionCheckResult& g) {
            // This failure is shown as information, but it still ends the check and sets the group
            // like any other.
            if (NotPositive(p.Constrained_Sd))
                Fail(g, "Constrained transponder SD is 0", Ui::MessageKind::Information);
        }))
        return r;
    // This is the last group, so its result needs no test: r.group is set only if it failed, and r
    // is returned either way.
    Group(r, kGroupPositionRejection, [&](OptionCheckResult& g) {
        if (NotPositive(p.Max_Delta_Pos))
            Fail(g, "Maximum delta position is 0");
        if (NotPositive(p.Max_Sma))
            Fail(g, "Maximum SMA is 0");
        if (NotPositive(p.Max_Extrel))
            Fail(g, "Maximum external reliability is 0");
        if (NotPositive(p.Max_Uv))
            Fail(g, "Maximum unit variance is 0");
        if (NotPositive(p.Max_Symmetry))
            Fail(g, "Maximum symmetry is 0");
    });
    return r;
}

TestLevels TestLevelsOf(int32_t confidenceIndex, int32_t powerIndex) {
    // Out-of-range positions are clamped, so they take the first or last entry. The non-centrality
    // is the critical value plus the power entry.
    const int ci = std::clamp<int32_t>(confidenceIndex, 0, kConfidenceCount - 1);
    const int pi = std::clamp<int32_t>(powerIndex, 0, kPowerCount - 1);
    TestLevels t;
    t.criticalValue = kCriticalValues[ci];
    t.nonCentrality = t.criticalValue + kPowerValues[pi];
    return t;
}

int32_t ClampPolyOrder(int32_t order) {
    // For example, 0 becomes 1 and 12 becomes 10.
    return std::clamp<int32_t>(order, 1, 10);
}

compute_parms_struct ComputeSetFromRecord(const lodrex_parms_struct& p) {
    compute_parms_struct s;
    s.Compute_Depth = p.Compute_Depth;
    s.Use_Cable_Depth = p.Use_Cable_Depth;
    s.Cable_Depth = p.Cable_Depth;
    s.Use_Pinger_Depth = p.Use_Pinger_Depth;
    s.Pinger_Depth = p.Pinger_Depth;
    s.Scale = p.Scale;
    s.Poly_Order = ClampPolyOrder(p.Poly_Order);
    s.Default_Fb_Sd = p.Default_Fb_Sd;
    s.Default_Acoustic_Sd = p.Default_Acoustic_Sd;
    s.Tat = p.Tat;
    s.Constrained_Sd = p.Constrained_Sd;
    s.Max_Iterations = p.Max_Iterations;
    s.Convergence = p.Convergence;
    s.Test_Type = p.Test_Type;
    // Confidence and Power as the lists show them; the two levels as the
    // main window holds them (double), rounded to single precision.
    SetTestLevels(s, p.Confidence, p.Power);
    // The same list positions as SetTestLevels; both levels are computed in double and then
    // narrowed to float.
    const TestLevels levels = TestLevelsOf(p.Confidence, p.Power);
    s.Critical_Value = static_cast<float>(levels.criticalValue);
    s.Delta0 = static_cast<float>(levels.nonCentrality);
    s.Min_Pick_Time = p.Min_Pick_Time;
    s.Max_Pick_Time = p.Max_Pick_Time;
    s.Rx_Int = static_cast<float>(p.Rx_Int);
    // A set made from the record has not been used by a run yet.
    s.In_Use = false;
    s.Default_Bearing_Sd = p.Default_Bearing_Sd;
    s.Force_Uv = p.Force_Uv;
    return s;
}

rejection_parms_struct LimitSetFromRecord(const lodrex_parms_struct& p) {
    rejection_parms_struct s;
    s.Max_Delta_Pos = p.Max_Delta_Pos;
    s.Max_Sma = p.Max_Sma;
    s.Max_Extrel = p.Max_Extrel;
    s.Max_Uv = p.Max_Uv;
    s.Max_Symmetry = p.Max_Symmetry;
    s.In_Use = false;
    return s;
}

namespace {

// The position of the list entry whose number is value, or -1.
template <std::size_t N> int32_t EntryOf(const char* const (&texts)[N], float value) {
    // Each entry's text is parsed and compared to value as a float, and only exact equality
    // matches. The first matching entry wins.
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<float>(AtofDot(texts[i])) == value)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

void ComputeSetToRecord(const compute_parms_struct& s, lodrex_parms_struct& p) {
    p.Compute_Depth = s.Compute_Depth;
    p.Use_Cable_Depth = s.Use_Cable_Depth;
    p.Cable_Depth = s.Cable_Depth;
    p.Use_Pinger_Depth = s.Use_Pinger_Depth;
    p.Pinger_Depth = s.Pinger_Depth;
    p.Scale = s.Scale;
    p.Poly_Order = s.Poly_Order;
    p.Default_Fb_Sd = s.Default_Fb_Sd;
    p.Default_Acoustic_Sd = s.Default_Acoustic_Sd;
    p.Tat = s.Tat;
    p.Constrained_Sd = s.Constrained_Sd;
    p.Max_Iterations = s.Max_Iterations;
    p.Convergence = s.Convergence;
    p.Test_Type = s.Test_Type;
    // When the set's number is in neither list, the record keeps the position it already had.
    if (const int32_t c = EntryOf(kConfidenceTexts, s.Confidence); c >= 0)
        p.Confidence = c;
    if (const int32_t w = EntryOf(kPowerTexts, s.Power); w >= 0)
        p.Power = w;
    p.Min_Pick_Time = s.Min_Pick_Time;
    p.Max_Pick_Time = s.Max_Pick_Time;
    p.Rx_Int = s.Rx_Int;
    p.Default_Bearing_Sd = s.Default_Bearing_Sd;
    p.Force_Uv = s.Force_Uv;
}

void LimitSetToRecord(const rejection_parms_struct& s, lodrex_parms_struct& p) {
    p.Max_Delta_Pos = s.Max_Delta_Pos;
    p.Max_Sma = s.Max_Sma;
    p.Max_Extrel = s.Max_Extrel;
    p.Max_Uv = s.Max_Uv;
    p.Max_Symmetry = s.Max_Symmetry;
}

bool SameComputeSet(const compute_parms_struct& a, const compute_parms_struct& b) {
    // Cable_Depth and Pinger_Depth count only when their Use flag is on. The flags are compared
    // first, so two sets that differ only in an unused depth are the same set. In_Use is never
    // compared.
    return a.Compute_Depth == b.Compute_Depth && a.Use_Cable_Depth == b.Use_Cable_Depth &&
           (!a.Use_Cable_Depth || a.Cable_Depth == b.Cable_Depth) &&
           a.Use_Pinger_Depth == b.Use_Pinger_Depth &&
           (!a.Use_Pinger_Depth || a.Pinger_Depth == b.Pinger_Depth) && a.Scale == b.Scale &&
           a.Poly_Order == b.Poly_Order && a.Default_Fb_Sd == b.Default_Fb_Sd &&
           a.Default_Acoustic_Sd == b.Default_Acoustic_Sd && a.Tat == b.Tat &&
           a.Constrained_Sd == b.Constrained_Sd && a.Max_Iterations == b.Max_Iterations &&
           a.Convergence == b.Convergence && a.Test_Type == b.Test_Type &&
           a.Confidence == b.Confidence && a.Power == b.Power &&
           a.Critical_Value == b.Critical_Value && a.Delta0 == b.Delta0 &&
           a.Min_Pick_Time == b.Min_Pick_Time && a.Max_Pick_Time == b.Max_Pick_Time &&
           a.Rx_Int == b.Rx_Int && a.Default_Bearing_Sd == b.Default_Bearing_Sd &&
           a.Force_Uv == b.Force_Uv;
}

bool SameLimitSet(const rejection_parms_struct& a, const rejection_parms_struct& b) {
    return a.Max_Delta_Pos == b.Max_Delta_Pos && a.Max_Sma == b.Max_Sma &&
           a.Max_Extrel == b.Max_Extrel && a.Max_Uv == b.Max_Uv && a.Max_Symmetry == b.Max_Symmetry;
}

void CopyComputeOptions(const lodrex_parms_struct& f, lodrex_parms_struct& t,
                        bool computeSectionOnly) {
    // Every compute and limit option is copied. Suppress_Error_Messages and Rx_Int are copied only
    // when computeSectionOnly is false.
    t.Poly_Order = f.Poly_Order;
    t.Default_Fb_Sd = f.Default_Fb_Sd;
    t.Max_Iterations = f.Max_Iterations;
    t.Convergence = f.Convergence;
    t.Confidence = f.Confidence;
    t.Power = f.Power;
    t.Test_Type = f.Test_Type;
    t.Min_Pick_Time = f.Min_Pick_Time;
    t.Max_Pick_Time = f.Max_Pick_Time;
    t.Max_Delta_Pos = f.Max_Delta_Pos;
    t.Max_Sma = f.Max_Sma;
    t.Max_Extrel = f.Max_Extrel;
    t.Max_Uv = f.Max_Uv;
    t.Max_Symmetry = f.Max_Symmetry;
    t.Use_Cable_Depth = f.Use_Cable_Depth;
    t.Cable_Depth = f.Cable_Depth;
    t.Default_Acoustic_Sd = f.Default_Acoustic_Sd;
    t.Constrained_Sd = f.Constrained_Sd;
    t.Scale = f.Scale;
    t.Tat = f.Tat;
    t.Default_Bearing_Sd = f.Default_Bearing_Sd;
    t.Compute_Depth = f.Compute_Depth;
    t.Use_Pinger_Depth = f.Use_Pinger_Depth;
    t.Pinger_Depth = f.Pinger_Depth;
    t.Force_Uv = f.Force_Uv;
    if (!computeSectionOnly) {
        t.Suppress_Error_Messages = f.Suppress_Error_Messages;
        t.Rx_Int = f.Rx_Int;
    }
}

void SetFormDefaults(lodrex_parms_struct& p) {
    // Copying from a default-constructed record resets every option CopyComputeOptions covers,
    // both extra fields included, before the defaults below are set. Fields outside that copy,
    // such as Source_Matching, are only ever overwritten.
    lodrex_parms_struct zero;
    CopyComputeOptions(zero, p, false);
    p.Max_Iterations = 10;
    p.Convergence = 0.1f;
    p.Max_Pick_Time = 9999.9f;
    p.Min_Pick_Time = 0;
    p.Poly_Order = 3;
    p.Default_Fb_Sd = 5;
    p.Default_Acoustic_Sd = 2;
    p.Scale = 1;
    p.Test_Type = 1;
    // The positions of the entries numbered 99 and 20. EntryOf gives -1 when no entry has that
    // number, which ClampListPositions would raise to 0.
    p.Confidence = EntryOf(kConfidenceTexts, 99);
    p.Power = EntryOf(kPowerTexts, 20);
    p.Suppress_Error_Messages = true;
    p.Source_Matching = 2;
    p.Interp_Model = 5;
    p.Interp_Poly_Order = 4;
    p.Interpolate_Distance = 350;
    p.Extrapolate_Distance = 50;
    // A character, not a literal: GCC 12 warns falsely (-Wrestrict) at -O2 on the literal.
    p.Index_Override.assign(1, '1');
}

void ClampListPositions(lodrex_parms_struct& p) {
    // This makes positions read from a file usable as list indices. Poly_Order is only capped at
    // 10 here; its lower bound is applied by ClampPolyOrder when a compute set is built.
    p.Confidence = std::clamp<int32_t>(p.Confidence, 0, kConfidenceCount - 1);
    p.Power = std::clamp<int32_t>(p.Power, 0, kPowerCount - 1);
    p.Interpolation = std::clamp<int16_t>(p.Interpolation, 0, 2);
    p.Output_Receivers = std::clamp<int16_t>(p.Output_Receivers, 0, 2);
    p.SPS_Output_Format = std::clamp<int32_t>(p.SPS_Output_Format, 1, 2);
    p.Transponder_Matching = std::clamp<int32_t>(p.Transponder_Matching, 0, 1);
    p.Poly_Order = std::min<int32_t>(p.Poly_Order, 10);
}

namespace {

template <class Set, class Same>
bool Register(std::vector<Set>& sets, int32_t& current, const Set& candidate, Same same) {
    // This is a linear search. On a match, current takes the match's index and false reports that
    // nothing was added, so an equal candidate is never stored twice.
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (same(sets[i], candidate)) {
            current = static_cast<int32_t>(i);
            return false;
        }
    }
    // A new set goes at the end and becomes current; true tells the caller that the list grew.
    sets.push_back(candidate);
    current = static_cast<int32_t>(sets.size() - 1);
    return true;
}

} // namespace

bool ParameterSetRegistry::RegisterParms(const compute_parms_struct& candidate) {
    // True only when the candidate matched no stored compute set and was appended.
    return Register(parms_, parmsIndex_, candidate, SameComputeSet);
}

bool ParameterSetRegistry::RegisterLimits(const rejection_parms_struct& candidate) {
    // Same as RegisterParms for the rejection limits, compared by SameLimitSet.
    return Register(limits_, limitsIndex_, candidate, SameLimitSet);
}
