/*
 * Checks that SetTestLevels fills Critical_Value, Delta0, Confidence and Power from a confidence
 * position and a power position. Also checks that status codes and failure bit masks map to their
 * display texts. Finally checks that set codes and ComputeSetAccess find the current parameter and
 * limit sets. ComputeSetAccess reads its vectors and indices through pointers at each call, so
 * later changes take effect.
 */
#include "engine/Computeparms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Computeparms, CriticalValueAndPowerTables) {
    const double critical[] = {1.44, 1.645, 1.96, 2.327, 2.576, 2.81, 3.03};
    const double power[] = {2.326, 1.645, 1.282, 1.037, 0.842};
    const float confidence[] = {85, 90, 95, 98, 99, 99.5f, 99.9f};
    const float powerPercent[] = {1, 5, 10, 15, 20};
    for (int c = 0; c < 7; ++c)
        for (int p = 0; p < 5; ++p) {
            compute_parms_struct parms;
            SetTestLevels(parms, c, p);
            EXPECT_EQ(parms.Critical_Value, static_cast<float>(critical[c])) << c << "," << p;
            // Delta0 is the critical value plus the power term, both added as double before
            // rounding to float.
            EXPECT_EQ(parms.Delta0, static_cast<float>(critical[c] + power[p])) << c << "," << p;
            EXPECT_EQ(parms.Confidence, confidence[c]);
            EXPECT_EQ(parms.Power, powerPercent[p]);
        }
    compute_parms_struct parms;
    SetTestLevels(parms, 2, 2); // "95" and "10"
    EXPECT_FLOAT_EQ(parms.Critical_Value, 1.96f);
    // Positions 2 and 2 give 1.96 + 1.282 = 3.242.
    EXPECT_FLOAT_EQ(parms.Delta0, 3.242f);
    SetTestLevels(parms, kDefaultConfidenceIndex, kDefaultPowerIndex);
    EXPECT_FLOAT_EQ(parms.Critical_Value, 2.576f);
    // The default positions select 99 percent confidence and 20 percent power: 2.576 + 0.842 =
    // 3.418.
    EXPECT_FLOAT_EQ(parms.Delta0, 3.418f);
    // Positions outside the lists are clamped into them.
    SetTestLevels(parms, 99, -1);
    EXPECT_FLOAT_EQ(parms.Critical_Value, 3.03f);
    // 99 clamps to the last confidence position (3.03) and -1 to the first power position (2.326).
    EXPECT_FLOAT_EQ(parms.Delta0, static_cast<float>(3.03 + 2.326));
}

TEST(Computeparms, StatusTextsAndFailureReasons) {
    EXPECT_EQ(TransponderStatusText(0), "not computed");
    EXPECT_EQ(TransponderStatusText(1), "failed");
    // Code 2 maps to a single space, not to an empty string; an unknown code such as 5 gives the
    // empty string.
    EXPECT_EQ(TransponderStatusText(2), " ");
    EXPECT_EQ(TransponderStatusText(3), "solved");
    EXPECT_EQ(TransponderStatusText(5), "");
    const char* obs[] = {"Not used", "Auto-wt", "Rejected", "Good", "Auto-rej", "Gated"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ObservationStatusText(i), obs[i]);
    EXPECT_EQ(ObservationStatusText(-1), "");
    EXPECT_EQ(ObservationStatusText(6), "");

    EXPECT_EQ(FormatFailureReasons(0), "");
    EXPECT_EQ(FormatFailureReasons(FailureBit(kFailConvergence) | FailureBit(kFailUnitVariance)),
              "convergence, unit variance");
    // 0x1FF sets bits 0 to 8, giving one reason per bit in bit order, joined by a comma and a
    // space.
    EXPECT_EQ(FormatFailureReasons(0x1FF),
              "compute error, less than 2 obs, convergence, delta position, SMA, "
              "ext. reliability, unit variance, symmetry E, symmetry N");
    EXPECT_EQ(FormatFailureReasons(0xFE00), ""); // bits 9..15 carry no reason
}

TEST(Computeparms, SetCodesAndSetAccess) {
    // Positions 2 and 3 pack as 2 * 1000 + 3, and decoding returns the same two positions.
    EXPECT_EQ(MakeSetCode(2, 3), 2003);
    EXPECT_EQ(SetCodeParmsIndex(2003) + 1, 3);
    EXPECT_EQ(SetCodeLimitsIndex(2003) + 1, 4);
    EXPECT_EQ(SetCodeParmsIndex(kNoSetCode), -1);
    EXPECT_EQ(SetCodeLimitsIndex(kNoSetCode), -1);

    ComputeSetAccess none;
    // Without any sets, the accessor gives default parameters (Poly_Order 3) and set code 0.
    EXPECT_EQ(none.Parms().Poly_Order, 3);
    EXPECT_EQ(none.SetCode(), 0);

    std::vector<compute_parms_struct> parms(3);
    parms[2].Poly_Order = 5;
    std::vector<rejection_parms_struct> limits(4);
    limits[3].Max_Uv = 7;
    int32_t pi = 2, li = 3;
    ComputeSetAccess sets(&parms, &pi, &limits, &li);
    EXPECT_EQ(sets.Parms().Poly_Order, 5);
    EXPECT_EQ(sets.Limits().Max_Uv, 7);
    EXPECT_EQ(sets.SetCode(), 2003);
    // Read at each use: a set registered later (the array may move) and a
    // changed current index apply at the next read.
    parms.resize(100);
    parms[4].Poly_Order = 9;
    pi = 4;
    EXPECT_EQ(sets.Parms().Poly_Order, 9);
    li = 40; // outside: clamped
    // 40 clamps to position 3, the last of the four limit entries.
    EXPECT_EQ(sets.LimitsIndex(), 3);
}
