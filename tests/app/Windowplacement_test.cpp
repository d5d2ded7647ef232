/*
 * Checks the placement rules for the main window: a saved rectangle moved onto the screens, a
 * saved splitter width applied only within bounds, and the share of the window a panel takes on a
 * resize.
 */
#include "app/Windowplacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, ClampedToTheScreenHoldingMostOfIt) {
    // Two screens side by side. A window from x 1800 to 2600 has 120 pixels on the first screen
    // and 680 on the second, so it moves to the second's left edge. One off every screen is pushed
    // into the first, to 1920 - 800 = 1120 and 1080 - 600 = 480, and 20 by 30 grows to 100 by 100.
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        ScreenRect in;
        ScreenRect out;
    };
    const Case cases[] = {
        {"inside", {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"mostly on the second", {1800, 100, 800, 600}, {1920, 100, 800, 600}},
        {"monitor removed: off every screen", {5000, 3000, 800, 600}, {1120, 480, 800, 600}},
        {"larger than the screen", {-50, -50, 4000, 3000}, {0, 0, 1920, 1080}},
        {"too small", {10, 10, 20, 30}, {10, 10, 100, 100}},
    };
    for (const Case& c : cases) {
        ScreenRect r = c.in;
        ASSERT_TRUE(ClampPlacementToScreens(r, two)) << c.name;
        EXPECT_EQ(r.left, c.out.left) << c.name;
        EXPECT_EQ(r.top, c.out.top) << c.name;
        EXPECT_EQ(r.width, c.out.width) << c.name;
        EXPECT_EQ(r.height, c.out.height) << c.name;
    }
    ScreenRect never{0, 0, 0, 0};
    EXPECT_FALSE(ClampPlacementToScreens(never, two)) << "never saved";
    ScreenRect any{0, 0, 500, 500};
    EXPECT_FALSE(ClampPlacementToScreens(any, {})) << "no screen";
}

TEST(WindowPlacement, PanelWidthOnlyWhenItFits) {
    // Above 50 and below the window's width - 50, both bounds strict.
    const struct {
        int32_t saved, windowWidth, applied;
    } cases[] = {{453, 1000, 453}, {50, 1000, -1},  {51, 1000, 51}, {949, 1000, 949},
                 {950, 1000, -1},  {951, 1000, -1}, {60, 100, -1},  {0, 0, -1}};
    // 60 in 100 would need to be above 50 and below 50, so no width fits. -1 means the saved width
    // is not applied.
    for (const auto& c : cases)
        EXPECT_EQ(PanelWidthToApply(c.saved, c.windowWidth), c.applied)
            << c.saved << " in " << c.windowWidth;
}

TEST(WindowPlacement, AResizeGivesThePanelsTheirShareOfTheWidth) {
    // 0.453 of the width, truncated: exactly 453 of 1000, never 452.
    const struct {
        int32_t windowWidth, panel;
    } cases[] = {{1000, 453}, {746, 337}, {2000, 906}, {3000, 1359}, {1, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelWidthForWindow(c.windowWidth), c.panel) << c.windowWidth;
}

} // namespace
