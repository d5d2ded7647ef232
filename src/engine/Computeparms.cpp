/*
 * Copies the run's fixed options, sets the test levels from the confidence and power tables, and
 * turns status codes and failure bits into display text. It also gives access to the current
 * compute and rejection option sets: the chosen index is clamped into range, and a static default
 * set is used when there is no vector or it is empty.
 */
#include "engine/Computeparms.h"

#include "common/Stringutils.h"

#include <algorithm>

// Only the depth options, scale, compute-depth flag and turnaround time are copied; PrepareRun
// keeps these fixed for the run, while the other options are read anew at each use.
run_copies_struct RunCopiesOf(const compute_parms_struct& parms) {
    run_copies_struct c;
    c.Use_Cable_Depth = parms.Use_Cable_Depth;
    c.Cable_Depth = parms.Cable_Depth;
    c.Use_Pinger_Depth = parms.Use_Pinger_Depth;
    c.Pinger_Depth = parms.Pinger_Depth;
    c.Scale = parms.Scale;
    c.Compute_Depth = parms.Compute_Depth;
    c.Tat = parms.Tat;
    return c;
}

// Out-of-range indexes are clamped to the nearest table entry, so this never fails; Delta0 is the
// critical value plus the power table's value.
void SetTestLevels(compute_parms_struct& parms, int confidenceIndex, int powerIndex) {
    const int ci = std::clamp(confidenceIndex, 0, kConfidenceCount - 1);
    const int pi = std::clamp(powerIndex, 0, kPowerCount - 1);
    parms.Confidence = static_cast<float>(AtofDot(kConfidenceTexts[ci]));
    parms.Power = static_cast<float>(AtofDot(kPowerTexts[pi]));
    const double critical = kCriticalValues[ci];
    parms.Critical_Value = static_cast<float>(critical);
    parms.Delta0 = static_cast<float>(critical + kPowerValues[pi]);
}

std::string TransponderStatusText(int32_t status) {
    // Status 2 shows as a single space, and any status outside 0..3 shows as an empty string.
    static const char* const texts[] = {"not computed", "failed", " ", "solved"};
    if (status < 0 || status > 3)
        return "";
    return texts[status];
}

std::string ObservationStatusText(int32_t status) {
    static const char* const texts[] = {"Not used", "Auto-wt",  "Rejected",
                                        "Good",     "Auto-rej", "Gated"};
    if (status < 0 || status > 5)
        return "";
    return texts[status];
}

// Reasons are joined in bit order, so failures with FailureBit(1) and FailureBit(2) set give "less
// than 2 obs, convergence"; no bits gives an empty string.
std::string FormatFailureReasons(failure_set failures) {
    static const char* const texts[kFailureReasonCount] = {
        "compute error",    "less than 2 obs", "convergence", "delta position", "SMA",
        "ext. reliability", "unit variance",   "symmetry E",  "symmetry N"};
    std::string out;
    for (int bit = 0; bit < kFailureReasonCount; ++bit) {
        if ((failures & FailureBit(bit)) == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += texts[bit];
    }
    return out;
}

namespace {

// Gives 0 when there is no vector, it is empty, or there is no index; otherwise the index is
// clamped to 0..size-1.
template <typename T> int32_t ClampedIndex(const std::vector<T>* sets, const int32_t* index) {
    if (sets == nullptr || sets->empty() || index == nullptr)
        return 0;
    return std::clamp<int32_t>(*index, 0, static_cast<int32_t>(sets->size()) - 1);
}

} // namespace

// The fallback is a default-constructed set shared by every caller.
const compute_parms_struct& ComputeSetAccess::Parms() const {
    static const compute_parms_struct defaults;
    if (parms_ == nullptr || parms_->empty())
        return defaults;
    return (*parms_)[static_cast<size_t>(ClampedIndex(parms_, parmsIndex_))];
}

const rejection_parms_struct& ComputeSetAccess::Limits() const {
    static const rejection_parms_struct defaults;
    if (limits_ == nullptr || limits_->empty())
        return defaults;
    return (*limits_)[static_cast<size_t>(ClampedIndex(limits_, limitsIndex_))];
}

int32_t ComputeSetAccess::ParmsIndex() const {
    return ClampedIndex(parms_, parmsIndex_);
}
int32_t ComputeSetAccess::LimitsIndex() const {
    return ClampedIndex(limits_, limitsIndex_);
}
