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

TEST(BlendColours, RedToGreenScaleStepsEvenly) {
    // Red to green in 100 steps, as the plots' scales use it. Worked by hand,
    // each channel from + t (to - from), rounded half up:
    //   t = 0.01: green 2.55 -> 3,   red 252.45 -> 252
    //   t = 0.02: green 5.1 -> 5,    red 249.9 -> 250
    //   t = 0.99: green 252.45 -> 252, red 2.55 -> 3
    EXPECT_EQ(BlendColours(0x0000FF, 0x00FF00, 0.01f), 0x0003FC);
    EXPECT_EQ(BlendColours(0x0000FF, 0x00FF00, 0.02f), 0x0005FA);
    EXPECT_EQ(BlendColours(0x0000FF, 0x00FF00, 0.99f), 0x00FC03);
    // Along the whole scale green never falls, red never rises, blue stays
    // 0, and the two rounded channels share the full 255 (256 when both
    // round up from exactly one half).
    TColor previous = 0x0000FF;
    for (int i = 1; i < 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        const TColor c = BlendColours(0x0000FF, 0x00FF00, t);
        const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        const int previousRed = previous & 0xFF, previousGreen = (previous >> 8) & 0xFF;
        EXPECT_EQ(blue, 0) << "t = " << t;
        EXPECT_GE(green, previousGreen) << "t = " << t;
        EXPECT_LE(red, previousRed) << "t = " << t;
        EXPECT_GE(red + green, 255) << "t = " << t;
        EXPECT_LE(red + green, 256) << "t = " << t;
        previous = c;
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
