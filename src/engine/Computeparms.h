#pragma once
// The option sets that drive the adjustment and the small vocabulary of codes
// in which it leaves its verdicts: transponder and observation status, the
// failure set, the set code.
//
// Units: metres for depths, SDs of ranges and limits; the raw-value unit of
// the data file for Tat and the data window; degrees for the bearing SD;
// percent for confidence, power and symmetry.
#include "input/Fbfiles.h"

#include <cstdint>
#include <string>
#include <vector>

// One set of compute options. Defaults are the texts of the Compute Options
// controls before a project fills them.
struct compute_parms_struct {
    bool Compute_Depth = false;    // solve depth when slope ranges or depths exist
    bool Use_Cable_Depth = false;  // slope-range reduction uses Cable_Depth
    float Cable_Depth = 0;         // metres
    bool Use_Pinger_Depth = false; // source depth is Pinger_Depth
    float Pinger_Depth = 0;        // metres
    float Scale = 1;               // applied to reduced ranges, USBL and depths
    int32_t Poly_Order = 3;        // coefficients of the pick-time-to-range polynomial, 1..10
    float Default_Fb_Sd = 5;       // metres, a-priori SD of a pick (as a range)
    float Default_Acoustic_Sd = 2; // metres: H, L, X, Y, Z
    float Tat = 0;                 // turnaround time, raw-value unit
    float Constrained_Sd = 0;      // metres, SD of the E and N constraints
    int32_t Max_Iterations = 10;   // fails when the completed passes exceed it
    float Convergence = 0.1f;      // metres
    int32_t Test_Type = 1;         // 0 none, 1 auto reject, 2 auto weight
    float Confidence = 99;         // percent, for display
    float Power = 20;              // percent, for display
    float Critical_Value = 2.576f; // of the w-test
    float Delta0 = 3.418f;         // non-centrality for the MDB
    float Min_Pick_Time = 0;       // data window on raw picks, H and L values
    float Max_Pick_Time = 9999.9f;
    float Rx_Int = 0;             // metres, maximum transponder separation
    bool In_Use = false;          // named by a solved transponder's set code (reports)
    float Default_Bearing_Sd = 0; // degrees
    bool Force_Uv = false;        // rescale SDs so that the unit variance tends to 1
};

// One set of rejection limits: a solved transponder fails a limit when its
// figure is strictly greater.
struct rejection_parms_struct {
    float Max_Delta_Pos = 0; // metres, computed - preplot, horizontal
    float Max_Sma = 0;       // metres, error-ellipse semi-major axis
    float Max_Extrel = 0;    // metres, external reliability
    float Max_Uv = 0;        // unit variance
    float Max_Symmetry = 0;  // percent, symmetry E and N (signed)
    bool In_Use = false;
};

// The fields a compute run copies when it starts and keeps for the run; every
// other field is read from the current set at each use.
struct run_copies_struct {
    bool Use_Cable_Depth = false;
    float Cable_Depth = 0;
    bool Use_Pinger_Depth = false;
    float Pinger_Depth = 0;
    float Scale = 1;
    bool Compute_Depth = false;
    float Tat = 0;
};
run_copies_struct RunCopiesOf(const compute_parms_struct& parms);

// The confidence and power lists and the tables behind them.
inline constexpr int kConfidenceCount = 7;
inline constexpr const char* kConfidenceTexts[kConfidenceCount] = {"85", "90",   "95",  "98",
                                                                   "99", "99.5", "99.9"};
inline constexpr double kCriticalValues[kConfidenceCount] = {1.44,  1.645, 1.96, 2.327,
                                                             2.576, 2.81,  3.03};
inline constexpr int kPowerCount = 5;
inline constexpr const char* kPowerTexts[kPowerCount] = {"1", "5", "10", "15", "20"};
inline constexpr double kPowerValues[kPowerCount] = {2.326, 1.645, 1.282, 1.037, 0.842};
inline constexpr int kDefaultConfidenceIndex = 4; // "99"
inline constexpr int kDefaultPowerIndex = 4;      // "20"

// Sets Confidence, Power, Critical_Value and Delta0 = Critical_Value + the
// power's value (in double, stored as float) from the positions chosen in
// the two lists; positions outside a list are clamped into it.
void SetTestLevels(compute_parms_struct& parms, int confidenceIndex, int powerIndex);

// Transponder status codes (receiver_struct::status).
inline constexpr int32_t kRxNotComputed = 0;
inline constexpr int32_t kRxFailed = 1;
inline constexpr int32_t kRxBlank = 2;
inline constexpr int32_t kRxSolved = 3;
// Set by the Output SPS writer on the receivers it interpolates.
inline constexpr int32_t kRxInterpolated = 5;
// "not computed", "failed", " ", "solved"; "" for any other code.
std::string TransponderStatusText(int32_t status);

// Observation status codes (FB_struct::status).
inline constexpr int32_t kObsNotUsed = 0;
inline constexpr int32_t kObsAutoWeighted = 1;
inline constexpr int32_t kObsRejected = 2;
inline constexpr int32_t kObsGood = 3;
inline constexpr int32_t kObsAutoRejected = 4;
inline constexpr int32_t kObsGated = 5;
// "Not used", "Auto-wt", "Rejected", "Good", "Auto-rej", "Gated"; "" otherwise.
std::string ObservationStatusText(int32_t status);

// Failure reasons: bit numbers of the failure set (bits 9..15 stay zero).
enum FailureReason : int {
    kFailComputeError = 0,
    kFailTooFewObservations = 1,
    kFailConvergence = 2,
    kFailDeltaPosition = 3,
    kFailSma = 4,
    kFailExtReliability = 5,
    kFailUnitVariance = 6,
    kFailSymmetryE = 7,
    kFailSymmetryN = 8,
};
inline constexpr int kFailureReasonCount = 9;
inline constexpr failure_set FailureBit(int reason) {
    return static_cast<failure_set>(1u << reason);
}
// The texts of the set bits 0..8 in bit order, joined by ", "; "" when none.
std::string FormatFailureReasons(failure_set failures);

// Set code: parameter-set index x 1000 + rejection-limit-set index (0-based).
inline constexpr int32_t MakeSetCode(int32_t parmsIndex, int32_t limitsIndex) {
    return parmsIndex * 1000 + limitsIndex;
}
// The code of results that name no registered set: those restored from a
// statistics file, whose sets belonged to an earlier session. Any negative
// code names none.
inline constexpr int32_t kNoSetCode = -1;
inline constexpr bool SetCodeNamesSets(int32_t code) {
    return code >= 0;
}
// The two indexes a code names; -1 for a code that names no set.
inline constexpr int32_t SetCodeParmsIndex(int32_t code) {
    return SetCodeNamesSets(code) ? code / 1000 : -1;
}
inline constexpr int32_t SetCodeLimitsIndex(int32_t code) {
    return SetCodeNamesSets(code) ? code % 1000 : -1;
}

// Where the engine reads the current option sets: the main window's two set
// arrays and the indexes of their current sets, read at each use, so a set
// registered while the worker waits applies from its next read. The owner
// changes the arrays or indexes only while no adjustment runs or the worker
// waits at a pause point. Without sets (or with a null pointer) the built-in
// defaults are read; an index outside its array is clamped into it.
class ComputeSetAccess {
public:
    ComputeSetAccess() = default;
    ComputeSetAccess(const std::vector<compute_parms_struct>* parmsSets, const int32_t* parmsIndex,
                     const std::vector<rejection_parms_struct>* limitSets,
                     const int32_t* limitsIndex)
        : parms_(parmsSets), parmsIndex_(parmsIndex), limits_(limitSets),
          limitsIndex_(limitsIndex) {}

    void SetParmsSets(const std::vector<compute_parms_struct>* sets, const int32_t* current) {
        parms_ = sets;
        parmsIndex_ = current;
    }
    void SetLimitSets(const std::vector<rejection_parms_struct>* sets, const int32_t* current) {
        limits_ = sets;
        limitsIndex_ = current;
    }

    const compute_parms_struct& Parms() const;
    const rejection_parms_struct& Limits() const;
    int32_t ParmsIndex() const;
    int32_t LimitsIndex() const;
    int32_t SetCode() const { return MakeSetCode(ParmsIndex(), LimitsIndex()); }

private:
    const std::vector<compute_parms_struct>* parms_ = nullptr;
    const int32_t* parmsIndex_ = nullptr;
    const std::vector<rejection_parms_struct>* limits_ = nullptr;
    const int32_t* limitsIndex_ = nullptr;
};
