#pragma once
// The compute options of a project as the adjustment sees them: the check
// that runs before a computation, the w-test's critical value and
// non-centrality, the copying between the project record and a parameter
// set, and the registry of every parameter set and rejection-limit set used
// since the program started (a transponder's set code names them).
//
// The project record is the single source of truth: the main window copies
// its controls into the record before any of these run, so every value is
// used at its full precision (a Convergence of 0.001 stays 0.001).
#include "common/Uibridge.h"
#include "engine/Computeparms.h"
#include "project/Lodrexprojectmanager.h"

#include <cstdint>
#include <string>
#include <vector>

// The seven option groups of the "Compute Options" page, numbered as their
// buttons' Tags.
enum OptionGroup : int {
    kGroupAdjustment = 0,           // "Adjustment Parameters"
    kGroupFirstBreak = 1,           // "First Break Parameters"
    kGroupAcoustic = 2,             // "Range, Bearing, USBL Parameters"
    kGroupConstrained = 3,          // "Constrained Receiver Parameters"
    kGroupObservationRejection = 4, // "Observation Rejection"
    kGroupPositionRejection = 5,    // "Position Rejection"
    kGroupGeneral = 6,              // "General Parameters"
};
inline constexpr int kOptionGroupCount = 7;

// What the inputs hold, as far as the check cares: set by the data-file
// readers (the first three) and by the check itself (the fourth).
struct DataKindFlags {
    bool pickTimesRead = false;
    bool rangesRead = false; // ranges or USBL offsets
    bool bearingsRead = false;
    bool someConstrained = false; // some transponder is constrained
};

struct OptionMessage {
    std::string text;
    Ui::MessageKind kind = Ui::MessageKind::Error;
};

// The outcome of the check: the messages of the first group with a failing
// option, in the order the user sees them, and that group's number (the
// group to open), or no messages and group -1 when the computation may start.
struct OptionCheckResult {
    std::vector<OptionMessage> messages;
    int group = -1;
    bool Passed() const { return group < 0; }
};

// Checks the groups in order: adjustment; first break (only when pick times
// were read); ranges and USBL, then bearings (each only when such data were
// read; both open the acoustic group); constrained (only when some
// transponder is constrained); position rejection. The first group with a
// failure ends the check. A value that is not a number fails like 0.
OptionCheckResult CheckComputeOptions(const lodrex_parms_struct& parms, const DataKindFlags& kinds);

// The w-test's critical value (from the confidence list's entry) and the
// non-centrality (that value plus the power list's entry), in double
// precision. Positions outside a list are clamped into it.
struct TestLevels {
    double criticalValue = 0;
    double nonCentrality = 0;
};
TestLevels TestLevelsOf(int32_t confidenceIndex, int32_t powerIndex);

// The polynomial order a set may hold: 1 to 10.
int32_t ClampPolyOrder(int32_t order);

// The parameter set the record describes, field by field: Confidence and
// Power are the numbers of the chosen list entries, Critical_Value and Delta0
// the test levels rounded to single precision, Rx_Int the record's double
// rounded to single precision, Poly_Order clamped to 1..10. In_Use false.
compute_parms_struct ComputeSetFromRecord(const lodrex_parms_struct& parms);
rejection_parms_struct LimitSetFromRecord(const lodrex_parms_struct& parms);

// The reverse: the record's compute fields from a set. Confidence and Power
// become the positions of the list entries with those numbers (kept when no
// entry has them); the critical value and Delta0 follow from them.
void ComputeSetToRecord(const compute_parms_struct& set, lodrex_parms_struct& parms);
void LimitSetToRecord(const rejection_parms_struct& set, lodrex_parms_struct& parms);

// Registration equality: every field compared as stored (single precision);
// Cable_Depth only when Use_Cable_Depth is set, Pinger_Depth only when
// Use_Pinger_Depth is set; In_Use ignored.
bool SameComputeSet(const compute_parms_struct& a, const compute_parms_struct& b);
bool SameLimitSet(const rejection_parms_struct& a, const rejection_parms_struct& b);

// Copies the compute options (the fields of the Compute Options page) from
// one record to another. The compute defaults file holds only the
// COMPUTE_SETTINGS section: with computeSectionOnly the two options kept
// elsewhere in a project file (Suppress_Error_Messages, Rx_Int) stay as they
// are instead of taking values the file never held.
void CopyComputeOptions(const lodrex_parms_struct& from, lodrex_parms_struct& to,
                        bool computeSectionOnly);

// The values the main window's controls hold before any project is loaded:
// the compute options' form defaults (Max. iterations 10, Convergence 0.1,
// data values 0.0 to 9999.9, polynomial order 3, observation SD 5, Rng/USBL
// SD 2 and scale 1, Auto reject, Confidence "99", Power "20", Suppress error
// messages checked, every other compute option 0 or unchecked), both source
// matching boxes checked and the Output panel's form defaults (model of 5
// transponders, order 4, 350 m and 50 m, index "1"). The record starts with
// them, so a project made before any was opened is saved with usable options
// and a caller without a window computes with the same ones.
void SetFormDefaults(lodrex_parms_struct& parms);

// Brings the record's list positions into their lists, so that no reader of
// the record meets a position a list does not have: Confidence 0..6, Power
// 0..4, Interpolation and Output_Receivers 0..2, SPS_Output_Format 1..2,
// Transponder_Matching 0..1 (each clamped to the nearest end). Poly_Order
// above 10 becomes 10, as the form stores it, so a loaded project shows and
// saves the order it computes with.
void ClampListPositions(lodrex_parms_struct& parms);

// Every parameter set and rejection-limit set registered since the program
// started, and the current one of each. Sets are only ever appended, so a
// set code stays valid for the life of the registry. The vectors and indexes
// stay at their addresses for the registry's life; the worker reads them
// through Access().
class ParameterSetRegistry {
public:
    // Makes the first equal registered set current, or appends the
    // candidate and makes it current. True when a set was appended.
    bool RegisterParms(const compute_parms_struct& candidate);
    bool RegisterLimits(const rejection_parms_struct& candidate);

    ComputeSetAccess Access() const {
        return ComputeSetAccess(&parms_, &parmsIndex_, &limits_, &limitsIndex_);
    }
    const std::vector<compute_parms_struct>& ParmsSets() const { return parms_; }
    const std::vector<rejection_parms_struct>& LimitSets() const { return limits_; }
    // For the In_Use flags, which the compute report sets and Start clears.
    std::vector<compute_parms_struct>& ParmsSets() { return parms_; }
    std::vector<rejection_parms_struct>& LimitSets() { return limits_; }
    int32_t ParmsIndex() const { return parmsIndex_; }
    int32_t LimitsIndex() const { return limitsIndex_; }

private:
    std::vector<compute_parms_struct> parms_;
    std::vector<rejection_parms_struct> limits_;
    int32_t parmsIndex_ = -1; // -1 until the first registration
    int32_t limitsIndex_ = -1;
};
