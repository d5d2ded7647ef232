/*
 * Tests the text conversions behind option fields. Floats and doubles are shown with a given
 * number of decimals yet read back exactly. Bad input parses to zero, and polynomial orders are
 * clamped. The depth checkboxes exclude each other, and which controls are enabled follows the
 * parameters.
 */
#include "app/Optiontexts.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionTexts, ShowThePatternOrAsManyDigitsAsNeededToReadBack) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    // With 2 decimals, 0.001f becomes 0.001 rather than 0.00, because digits are added until the
    // text reads back as the same float.
    const Case cases[] = {
        {0.1f, 2, "0.10"},    {0.001f, 2, "0.001"},
        {0.04f, 2, "0.04"},   {0.0005f, 1, "0.0005"},
        {5.0f, 1, "5.0"},     {1.0f, 3, "1.000"},
        {99.95f, 1, "99.95"}, {-2.5f, 1, "-2.5"},
        {0.0f, 1, "0.0"},     {1234567.0f, 1, "1234567.0"},
    };
    for (const Case& c : cases) {
        const std::string text = OptionFloatText(c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(OptionTextToFloat(text), c.value) << text;
    }
    // Doubles keep their own precision.
    for (double v : {150.0, 0.1, 1e-7, 12345.678901234}) {
        const std::string text = OptionDoubleText(v, 1);
        EXPECT_EQ(OptionTextToDouble(text), v) << text;
    }
}

TEST(OptionTexts, TypedTextReadsAsTheProgramAlwaysDid) {
    EXPECT_EQ(OptionTextToFloat(""), 0.0f);
    EXPECT_EQ(OptionTextToFloat("x"), 0.0f);
    EXPECT_EQ(OptionTextToFloat("1,5"), 0.0f) << "only '.' separates decimals";
    EXPECT_EQ(OptionTextToFloat("1e40"), 0.0f) << "beyond a float";
    EXPECT_EQ(OptionTextToInt("12"), 12);
    // Orders above 10 are cut to 10, and empty text gives 0.
    EXPECT_EQ(PolyOrderFromText("12"), 10);
    EXPECT_EQ(PolyOrderFromText("3"), 3);
    EXPECT_EQ(PolyOrderFromText(""), 0);
    EXPECT_EQ(CriticalValueText(1.96), "1.960");
}

TEST(OptionTexts, DepthBoxesExcludeEachOther) {
    bool useCable = true, compute = false;
    // A click on one depth box clears the other; compute stays false as it was given.
    ApplyDepthBoxClick(DepthBox::ComputeCableDepth, useCable, compute);
    EXPECT_FALSE(useCable);
    useCable = true;
    compute = true;
    // The clicked box's own state is the click's; only the other is cleared.
    ApplyDepthBoxClick(DepthBox::UseCableDepth, useCable, compute);
    EXPECT_TRUE(useCable);
    EXPECT_FALSE(compute);

    lodrex_parms_struct p;
    p.Use_Cable_Depth = true;
    p.Test_Type = 0;
    // Use_Cable_Depth enables the cable-depth control, while pinger depth is off here.
    const OptionControlStates s = OptionControlStatesFor(p);
    EXPECT_TRUE(s.cableDepth);
    EXPECT_FALSE(s.pingerDepth);
    EXPECT_FALSE(s.confidence) << "no observation rejection: Confidence and Power unused";
}

} // namespace
