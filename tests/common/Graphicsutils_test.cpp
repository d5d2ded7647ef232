#include "common/Graphicsutils.h"

#include <gtest/gtest.h>

TEST(BlendColours, ChannelsAndEnds) {
    const struct {
        const char* name;
        TColor from;
        TColor to;
        float t;
        TColor expected;
    } cases[] = {
        {"red to green halfway", 0x0000FF, 0x00FF00, 0.5f, 0x008080},
        {"black counts as 1 at t = 0", 0x000000, 0x00FF00, 0.0f, 0x000001},
        {"black target counts as 1 at t = 1", 0x123456, 0x000000, 1.0f, 0x000001},
        {"t below 0", 0x0000FF, 0x00FF00, -3.0f, 0x0000FF},
        {"t above 1", 0x0000FF, 0x00FF00, 7.0f, 0x00FF00},
        {"quarter way", 0x000000 + 0x10, 0x000000 + 0x50, 0.25f, 0x20},
        {"half a step truncates toward from", 0x000002, 0x000001, 0.5f, 0x000002},
        {"blue channel", 0xFF0000, 0x000001, 0.5f, 0x800001},
        {"top byte cleared", 0x7F00FF00, 0x00FF00FF, 0.5f, 0x00808080},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendColours(c.from, c.to, c.t), c.expected)
            << c.name << std::hex << ": got 0x" << BlendColours(c.from, c.to, c.t);
}

TEST(BlendColours, MatchesTheChannelFormulaForEveryStep) {
    // Red to green in 100 steps, as the plots' scales use it.
    for (int i = 1; i < 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        const TColor c = BlendColours(0x0000FF, 0x00FF00, t);
        const int red = static_cast<int>(255.0 + static_cast<double>(t) * -255.0 + 0.5);
        const int green = static_cast<int>(static_cast<double>(t) * 255.0 + 0.5);
        EXPECT_EQ(c, (green << 8) | red) << "t = " << t;
    }
}

TEST(ContrastTextColour, WholeValueAgainstTheThreshold) {
    EXPECT_EQ(ContrastTextColour(0x7FFFFF), kBlack);
    EXPECT_EQ(ContrastTextColour(0x7FFFFE), kWhite);
    EXPECT_EQ(ContrastTextColour(0xFFFFFF), kBlack);
    EXPECT_EQ(ContrastTextColour(0x000000), kWhite);
    EXPECT_EQ(ContrastTextColour(0x0000FF), kWhite) << "bright red is still below the threshold";
    EXPECT_EQ(ContrastTextColour(0x800000), kBlack) << "half blue alone is above it";
}
