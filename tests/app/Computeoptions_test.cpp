/*
 * Tests the checks run on compute options before a run, and how options move between the project
 * record, parameter and limit sets, and the registry. The table test starts each case from options
 * that pass every check, applies one change, and calls CheckComputeOptions with flags for the data
 * kinds read. It then expects the messages in order, each with the expected kind, and the group to
 * open. A group of -1 means the options passed. The remaining tests cover lookup of test levels,
 * record-to-set conversion and back, set deduplication in the registry, and option copying and
 * clamping.
 */
#include "app/Computeoptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Options that pass every check.
lodrex_parms_struct GoodOptions() {
    // Fields not set here keep the struct's defaults; RegistryEquality relies on this and asserts
    // that Use_Pinger_Depth is false on this value.
    lodrex_parms_struct p;
    p.Max_Iterations = 10;
    p.Convergence = 0.1f;
    p.Default_Fb_Sd = 5;
    p.Poly_Order = 3;
    p.Min_Pick_Time = 0;
    p.Max_Pick_Time = 9999.9f;
    p.Default_Acoustic_Sd = 2;
    p.Scale = 1;
    p.Default_Bearing_Sd = 0.5f;
    p.Constrained_Sd = 1;
    p.Max_Delta_Pos = 10;
    p.Max_Sma = 5;
    p.Max_Extrel = 5;
    p.Max_Uv = 3;
    p.Max_Symmetry = 50;
    p.Confidence = 4;
    p.Power = 4;
    return p;
}

// The change is applied to a fresh copy of GoodOptions. kinds is passed to the check as the data
// read. group is the expected group, or -1 when the options must pass. texts lists the messages in
// order, and every message must have the given kind.
struct CheckCase {
    const char* name;
    void (*change)(lodrex_parms_struct&);
    DataKindFlags kinds;
    int group;
    std::vector<std::string> texts;
    Ui::MessageKind kind = Ui::MessageKind::Error;
};

// The flags are positional; their order, as the constant names show, is picks, ranges, bearings,
// constrained.
constexpr DataKindFlags kNone{};
constexpr DataKindFlags kPicks{true, false, false, false};
constexpr DataKindFlags kRanges{false, true, false, false};
constexpr DataKindFlags kBearings{false, false, true, false};
constexpr DataKindFlags kRangesAndBearings{false, true, true, false};
constexpr DataKindFlags kConstrained{false, false, false, true};

// Used to show that a NaN convergence is reported exactly like zero.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const CheckCase kCheckCases[] = {
    {"AllGood", [](lodrex_parms_struct&) {}, {true, true, true, true}, -1, {}},
    {"AdjustmentStopsTheCheck",
     [](lodrex_parms_struct& p) {
         // The check stops at the first failing group, so the zero Max_Sma in the later
         // position-rejection group adds no message.
         p.Max_Iterations = 0;
         p.Convergence = 0;
         p.Max_Sma = 0; // not reached
     },
     kNone,
     kGroupAdjustment,
     {"Maximum iterations is 0", "Convergence is 0"}},
    {"SmallConvergenceKeptWhole",
     [](lodrex_parms_struct& p) { p.Convergence = 0.001f; },
     kNone,
     -1,
     {}},
    {"NotANumberFails",
     [](lodrex_parms_struct& p) { p.Convergence = kNaN; },
     kNone,
     kGroupAdjustment,
     {"Convergence is 0"}},
    {"PickWindowWithPicks",
     [](lodrex_parms_struct& p) {
         // With pick times read, a 0 to 9 ms window is both too narrow and ends too early, so two
         // messages result.
         p.Min_Pick_Time = 0;
         p.Max_Pick_Time = 9;
     },
     kPicks,
     kGroupFirstBreak,
     {"Pick window specified is less than 10ms", "Maximum pick time specified is less than 10ms"}},
    {"PickWindowWithoutPicks",
     [](lodrex_parms_struct& p) {
         // With no picks read, the first-break group is skipped, so a zero SD, order 0 and a short
         // window raise nothing.
         p.Max_Pick_Time = 9;
         p.Default_Fb_Sd = 0;
         p.Poly_Order = 0;
     },
     kRanges,
     -1,
     {}},
    {"FirstBreakOptions",
     [](lodrex_parms_struct& p) {
         // A window from 100 to 105 ms is only 5 ms wide, but its end passes 10 ms, so only the
         // width message appears.
         p.Default_Fb_Sd = 0;
         p.Poly_Order = 0;
         p.Min_Pick_Time = 100;
         p.Max_Pick_Time = 105;
     },
     kPicks,
     kGroupFirstBreak,
     {"FB observation SD is 0", "Polynomial order is 0",
      "Pick window specified is less than 10ms"}},
    {"RangesOnly",
     [](lodrex_parms_struct& p) {
         // A negative scale is reported with the zero message. The zero bearing SD is ignored
         // because no bearings were read.
         p.Default_Acoustic_Sd = 0;
         p.Scale = -1;
         p.Default_Bearing_Sd = 0; // no bearings read
     },
     kRanges,
     kGroupAcoustic,
     {"Range observation SD is 0", "Range observation parms.scale is 0"}},
    {"BearingsAfterGoodRanges",
     [](lodrex_parms_struct& p) { p.Default_Bearing_Sd = 0; },
     kRangesAndBearings,
     kGroupAcoustic,
     {"Bearing observation SD is 0"}},
    {"RangesFailBeforeBearings",
     [](lodrex_parms_struct& p) {
         // Both SDs are zero but only the range message appears: a failing range check ends the
         // group before bearings are checked.
         p.Default_Acoustic_Sd = 0;
         p.Default_Bearing_Sd = 0;
     },
     kRangesAndBearings,
     kGroupAcoustic,
     {"Range observation SD is 0"}},
    {"BearingsOnly",
     [](lodrex_parms_struct& p) { p.Default_Bearing_Sd = 0; },
     kBearings,
     kGroupAcoustic,
     {"Bearing observation SD is 0"}},
    {"Constrained",
     [](lodrex_parms_struct& p) { p.Constrained_Sd = 0; },
     kConstrained,
     kGroupConstrained,
     {"Constrained transponder SD is 0"},
     Ui::MessageKind::Information},
    {"ConstrainedSdUnusedWithoutConstraints",
     [](lodrex_parms_struct& p) { p.Constrained_Sd = 0; },
     kNone,
     -1,
     {}},
    {"PositionRejection",
     [](lodrex_parms_struct& p) {
         // All five limits are reported within one group, and a negative symmetry also counts as
         // zero.
         p.Max_Delta_Pos = 0;
         p.Max_Sma = 0;
         p.Max_Extrel = 0;
         p.Max_Uv = 0;
         p.Max_Symmetry = -1;
     },
     kNone,
     kGroupPositionRejection,
     {"Maximum delta position is 0", "Maximum SMA is 0", "Maximum external reliability is 0",
      "Maximum unit variance is 0", "Maximum symmetry is 0"}},
};

class OptionCheck : public ::testing::TestWithParam<CheckCase> {};

} // namespace

// Passed() must be true exactly when the expected group is negative, and every message must have
// the case's kind.
TEST_P(OptionCheck, MessagesInOrderAndTheGroupToOpen) {
    const CheckCase& c = GetParam();
    lodrex_parms_struct p = GoodOptions();
    c.change(p);
    const OptionCheckResult r = CheckComputeOptions(p, c.kinds);
    EXPECT_EQ(r.group, c.group);
    EXPECT_EQ(r.Passed(), c.group < 0);
    std::vector<std::string> texts;
    for (const OptionMessage& m : r.messages) {
        texts.push_back(m.text);
        EXPECT_EQ(m.kind, c.kind) << m.text;
    }
    EXPECT_EQ(texts, c.texts);
}

// The case name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, OptionCheck, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TestLevels, FromTheTwoListsClampedIntoThem) {
    // Arguments are list positions for confidence and power. Position 2 gives critical value 1.96,
    // and the non-centrality is that value plus the power quantile 1.282.
    const TestLevels l = TestLevelsOf(2, 2); // "95", "10"
    EXPECT_EQ(l.criticalValue, 1.96);
    EXPECT_EQ(l.nonCentrality, 1.96 + 1.282);
    // Positions outside a list clamp to its ends: -3 gives the first confidence entry (1.44), 99
    // the last power entry (0.842), and 12 the last confidence entry (3.03).
    EXPECT_EQ(TestLevelsOf(-3, 99).criticalValue, 1.44);
    EXPECT_EQ(TestLevelsOf(-3, 99).nonCentrality, 1.44 + 0.842);
    EXPECT_EQ(TestLevelsOf(12, -1).criticalValue, 3.03);
}

TEST(ParameterSets, FromTheRecord) {
    lodrex_parms_struct p = GoodOptions();
    p.Confidence = 2;
    p.Power = 2;
    p.Poly_Order = 12;
    // Rx_Int is double in the record; the set keeps it as float, so 0.1 becomes 0.1f.
    p.Rx_Int = 0.1; // not a float
    const compute_parms_struct s = ComputeSetFromRecord(p);
    EXPECT_EQ(s.Confidence, 95.0f);
    EXPECT_EQ(s.Power, 10.0f);
    EXPECT_EQ(s.Critical_Value, 1.96f);
    // Delta0 is the non-centrality for positions 2 and 2: 1.96 + 1.282 = 3.242.
    EXPECT_EQ(s.Delta0, 3.242f);
    EXPECT_EQ(s.Poly_Order, 10); // clamped to 1..10
    EXPECT_EQ(s.Rx_Int, 0.1f);
    p.Poly_Order = 0;
    EXPECT_EQ(ComputeSetFromRecord(p).Poly_Order, 1);
    p.Confidence = 40; // a list position the list does not have
    EXPECT_EQ(ComputeSetFromRecord(p).Confidence, 99.9f);
}

// Every compute option goes to the set and back bit for bit; Rx_Int, which
// a set holds in single precision, comes back as that single value.
TEST(ParameterSets, RecordRoundTripKeepsFullPrecision) {
    // Confidence 6 and Power 0 lie at the list ends, so clamping during conversion leaves them
    // unchanged. Rx_Int 1234.5625 is exact in float, so the double comes back equal.
    lodrex_parms_struct p;
    p.Compute_Depth = true;
    p.Use_Cable_Depth = true;
    p.Cable_Depth = 12.345678f;
    p.Use_Pinger_Depth = true;
    p.Pinger_Depth = 6.0000005f;
    p.Scale = 1.0000001f;
    p.Poly_Order = 7;
    p.Default_Fb_Sd = 1.0f / 3.0f;
    p.Default_Acoustic_Sd = 0.123456789f;
    p.Tat = 0.0049f;
    p.Constrained_Sd = 0.7f;
    p.Max_Iterations = 25;
    p.Convergence = 0.001f;
    p.Test_Type = 2;
    p.Confidence = 6;
    p.Power = 0;
    p.Min_Pick_Time = 0.05f;
    p.Max_Pick_Time = 9999.9f;
    p.Rx_Int = 1234.5625;
    p.Default_Bearing_Sd = 0.25f;
    p.Force_Uv = true;
    p.Max_Delta_Pos = 0.001f;
    p.Max_Sma = 2.2f;
    p.Max_Extrel = 3.3f;
    p.Max_Uv = 4.4f;
    p.Max_Symmetry = 55.5f;

    lodrex_parms_struct back;
    ComputeSetToRecord(ComputeSetFromRecord(p), back);
    LimitSetToRecord(LimitSetFromRecord(p), back);
    // The values are compared by bit pattern, so a sign or NaN payload difference fails even where
    // == would pass. memcpy reads the bits without breaking aliasing rules.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
// Streams the field name so a failure shows which field differed.
#define SAME_FLOAT(field) EXPECT_EQ(bits(back.field), bits(p.field)) << #field
    SAME_FLOAT(Cable_Depth);
    SAME_FLOAT(Pinger_Depth);
    SAME_FLOAT(Scale);
    SAME_FLOAT(Default_Fb_Sd);
    SAME_FLOAT(Default_Acoustic_Sd);
    SAME_FLOAT(Tat);
    SAME_FLOAT(Constrained_Sd);
    SAME_FLOAT(Convergence);
    SAME_FLOAT(Min_Pick_Time);
    SAME_FLOAT(Max_Pick_Time);
    SAME_FLOAT(Default_Bearing_Sd);
    SAME_FLOAT(Max_Delta_Pos);
    SAME_FLOAT(Max_Sma);
    SAME_FLOAT(Max_Extrel);
    SAME_FLOAT(Max_Uv);
    SAME_FLOAT(Max_Symmetry);
#undef SAME_FLOAT
    EXPECT_TRUE(back.Compute_Depth && back.Use_Cable_Depth && back.Use_Pinger_Depth &&
                back.Force_Uv);
    EXPECT_EQ(back.Poly_Order, 7);
    EXPECT_EQ(back.Max_Iterations, 25);
    EXPECT_EQ(back.Test_Type, 2);
    EXPECT_EQ(back.Confidence, 6);
    EXPECT_EQ(back.Power, 0);
    EXPECT_EQ(back.Rx_Int, 1234.5625);
    // And the set made again from the returned record is the same set.
    EXPECT_TRUE(SameComputeSet(ComputeSetFromRecord(back), ComputeSetFromRecord(p)));
}

TEST(ParameterSets, RegistryEquality) {
    ParameterSetRegistry registry;
    lodrex_parms_struct p = GoodOptions();
    // Registering returns true only when a set is appended. Registering an equal set returns false
    // and makes that existing set current.
    EXPECT_TRUE(registry.RegisterParms(ComputeSetFromRecord(p)));
    EXPECT_TRUE(registry.RegisterLimits(LimitSetFromRecord(p)));
    EXPECT_FALSE(registry.RegisterParms(ComputeSetFromRecord(p)));
    EXPECT_FALSE(registry.RegisterLimits(LimitSetFromRecord(p)));
    EXPECT_EQ(registry.ParmsSets().size(), 1u);
    EXPECT_EQ(registry.LimitSets().size(), 1u);

    // Only Max SMA changes: a new limit set, the same parameter set.
    p.Max_Sma = 7;
    // Max_Sma lives only in the limit set, so the parameter set matches and the limits get index
    // 1.
    EXPECT_FALSE(registry.RegisterParms(ComputeSetFromRecord(p)));
    EXPECT_TRUE(registry.RegisterLimits(LimitSetFromRecord(p)));
    EXPECT_EQ(registry.ParmsIndex(), 0);
    EXPECT_EQ(registry.LimitsIndex(), 1);
    // Back again: the first limit set is current, nothing appended.
    p.Max_Sma = 5;
    EXPECT_FALSE(registry.RegisterLimits(LimitSetFromRecord(p)));
    EXPECT_EQ(registry.LimitsIndex(), 0);
    EXPECT_EQ(registry.LimitSets().size(), 2u);

    // A depth is compared only while its box is checked.
    ASSERT_FALSE(p.Use_Pinger_Depth);
    // The pinger depth is ignored while its flag is off, so changing it matches the existing set.
    p.Pinger_Depth = 3;
    EXPECT_FALSE(registry.RegisterParms(ComputeSetFromRecord(p)));
    p.Use_Cable_Depth = true;
    p.Cable_Depth = 1;
    // Turning on the cable depth makes a new set, and changing its value makes another, which
    // brings the count to three.
    EXPECT_TRUE(registry.RegisterParms(ComputeSetFromRecord(p)));
    p.Cable_Depth = 2;
    EXPECT_TRUE(registry.RegisterParms(ComputeSetFromRecord(p)));
    EXPECT_EQ(registry.ParmsSets().size(), 3u);
    EXPECT_EQ(registry.ParmsIndex(), 2);

    // The worker reads the registry through the access object.
    const ComputeSetAccess access = registry.Access();
    // The code combines the current parameter index 2 and limit index 0.
    EXPECT_EQ(access.SetCode(), MakeSetCode(2, 0));
    EXPECT_EQ(access.Parms().Cable_Depth, 2.0f);
}

TEST(ComputeOptions, CopyAndClamp) {
    lodrex_parms_struct from = GoodOptions();
    from.Rx_Int = 250;
    from.Suppress_Error_Messages = false;
    from.Convergence = 0.004f;
    lodrex_parms_struct to;
    to.Rx_Int = 75;
    to.Suppress_Error_Messages = true;
    // With the flag true, the target's own Rx_Int and Suppress_Error_Messages are kept; with
    // false, they are copied from the source.
    CopyComputeOptions(from, to, true);
    EXPECT_EQ(to.Convergence, 0.004f);
    EXPECT_EQ(to.Rx_Int, 75);
    EXPECT_TRUE(to.Suppress_Error_Messages);
    CopyComputeOptions(from, to, false);
    EXPECT_EQ(to.Rx_Int, 250);
    EXPECT_FALSE(to.Suppress_Error_Messages);

    lodrex_parms_struct p;
    p.Confidence = 9;
    p.Power = -2;
    p.Interpolation = 7;
    p.Output_Receivers = -1;
    p.SPS_Output_Format = 0;
    p.Transponder_Matching = 4;
    // Each list position is clamped into its list's range: confidence 9 becomes 6 and power -2
    // becomes 0. Interpolation 7 becomes 2 and receiver output -1 becomes 0. SPS output format 0
    // and transponder matching 4 both become 1.
    ClampListPositions(p);
    EXPECT_EQ(p.Confidence, 6);
    EXPECT_EQ(p.Power, 0);
    EXPECT_EQ(p.Interpolation, 2);
    EXPECT_EQ(p.Output_Receivers, 0);
    EXPECT_EQ(p.SPS_Output_Format, 1);
    EXPECT_EQ(p.Transponder_Matching, 1);
}
