#include "plots/Plotpage.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PlotPage, PlacementOnTheWorkArea) {
    const WorkArea area{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        window_placement_struct stored;
        bool atRight;
        WindowRect expected;
    };
    for (const Case& c :
         {Case{"never placed, network", {0, -99, 0, 0, 0, false}, true, {1920 - 760, 0, 760, 390}},
          Case{"never placed, pick", {0, -99, 0, 0, 0, false}, false, {0, 0, 760, 390}},
          Case{"top raised", {-500, 10, 300, 400, 0, true}, true, {10, 0, 400, 300}},
          Case{"height at least 100", {10, 10, 50, 400, 0, true}, true, {10, 10, 400, 100}},
          Case{"width cut to the area", {10, 10, 300, 5000, 0, true}, true, {10, 10, 1920, 300}},
          Case{"left lowered", {10, 5000, 300, 400, 0, true}, true, {1870, 10, 400, 300}},
          Case{"top lowered", {5000, 10, 300, 400, 0, true}, true, {10, 990, 400, 300}}}) {
        SCOPED_TRACE(c.name);
        const WindowRect r = PlacePlotWindow(c.stored, area, 760, 390, c.atRight);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    const window_placement_struct p = PlacementOf({1, 2, 3, 4});
    EXPECT_EQ(p.Left, 1);
    EXPECT_EQ(p.Top, 2);
    EXPECT_EQ(p.Width, 3);
    EXPECT_EQ(p.Height, 4);
    EXPECT_TRUE(p.Visible);
}

TEST(PlotPage, PreviewAndPrintSizes) {
    // A 760 x 341 screen box on portrait A4 (at 600 dpi: 4961 x 7016).
    const PageSizes s = PreviewPageSizes(1920, 1080, 4961, 7016, 3 * 756, 3 * 337);
    EXPECT_NEAR(s.page_height, 864, 2);
    EXPECT_NEAR(static_cast<double>(s.page_height) / s.page_width, 7016.0 / 4961, 0.01);
    // By hand: a = 7016 / 4961 = 1.41423; page 0.8 * 1080 = 864 high, 864 / a
    // = 610.9 -> 610 wide, 610 * a = 862.7 -> 862 high. The wide picture
    // (r = 1011 / 2268 = 0.44577) takes the page's width: 610 * r = 271.9 ->
    // 271 high, 271 / r = 607.9 -> 607 wide.
    EXPECT_EQ(s.page_width, 610);
    EXPECT_EQ(s.page_height, 862);
    EXPECT_EQ(s.plot_width, 607);
    EXPECT_EQ(s.plot_height, 271);
    EXPECT_NEAR(static_cast<double>(s.plot_height) / s.plot_width, 337.0 / 756, 0.01);
    EXPECT_LE(s.plot_width, s.page_width);
    // No printer size and no earlier picture: A4, the page's own proportions.
    const PageSizes a4 = PreviewPageSizes(1920, 1080, 0, 0, 0, 0);
    EXPECT_NEAR(static_cast<double>(a4.page_height) / a4.page_width, 297.0 / 210, 0.01);
    EXPECT_GT(a4.plot_width, 0);
    EXPECT_GT(a4.plot_height, 0);
    const PageSizes nan =
        PreviewPageSizes(1920, 1080, std::numeric_limits<double>::quiet_NaN(), 5, 100, 50);
    EXPECT_GT(nan.page_width, 0);
    const PageSizes print = PrintPageSizes(4961, 7016, 756, 337);
    EXPECT_EQ(print.page_width, 4961);
    EXPECT_NEAR(print.page_height, 7016, 1);
}

TEST(PlotPage, TickSteps) {
    EXPECT_DOUBLE_EQ(TickStep(0.5, 5, 1), 0.1);
    EXPECT_DOUBLE_EQ(TickStep(1000, 5, 1), 200);
    EXPECT_DOUBLE_EQ(TickStep(20, 5, 5), 5); // the pick plot's minimum
    EXPECT_DOUBLE_EQ(TickStep(7, 8, 1), 1);
    EXPECT_EQ(TickStep(std::numeric_limits<double>::quiet_NaN(), 5, 1), 0);
    EXPECT_EQ(TickStep(-2e300, 5, 1), 0);
    EXPECT_EQ(TickStep(2e300, 5, 1), 0);
    // Steps of 1, 2 or 5 times a power of ten, never fewer than span / ticks
    // pixels of an inch apart, whatever the span's leading digits.
    struct Case {
        double span;
        int32_t ticks;
        double minimum, step;
    };
    for (const Case& c : {Case{1050, 11, 1, 100}, Case{1100, 20, 5, 100}, Case{1500, 23, 1, 100},
                          Case{1.05e10, 11, 1, 1e9}, Case{130, 7, 1, 20}, Case{3, 2, 1, 2}}) {
        SCOPED_TRACE(c.span);
        EXPECT_DOUBLE_EQ(TickStep(c.span, c.ticks, c.minimum), c.step);
    }
    // Under a metre the step still follows the room, down to a tenth.
    for (const Case& c : {Case{0.9, 3, 1, 0.5}, Case{0.9, 9, 1, 0.1}, Case{0.9, 100, 1, 0.1},
                          Case{0.5, 1, 5, 0.5}, Case{0.95, 4, 1, 0.5}}) {
        SCOPED_TRACE(c.span);
        EXPECT_DOUBLE_EQ(TickStep(c.span, c.ticks, c.minimum), c.step);
    }
    // Widened until a step covers a label's room: 100 m over 3.5 pixels with
    // 70 pixels a label needs 2000 m a step.
    EXPECT_DOUBLE_EQ(LabelTickStep(100, 8, 3.5, 70, 1), 2000);
    EXPECT_DOUBLE_EQ(LabelTickStep(1000, 5, 2000, 70, 1), 200); // room to spare
    EXPECT_DOUBLE_EQ(LabelTickStep(0.9, 9, 120, 69, 1), 1);
    EXPECT_DOUBLE_EQ(LabelTickStep(0.9, 9, 0, 69, 1), 0.1); // no axis: the count rules
    EXPECT_EQ(LabelTickStep(std::numeric_limits<double>::infinity(), 5, 100, 10, 1), 0);
    EXPECT_EQ(TicksForLabels(20, 1000, 90, 10), 10);
    EXPECT_EQ(TicksForLabels(5, 1000, 90, 10), 5);
    EXPECT_EQ(TicksForLabels(5, 10, 90, 10), 1);
}

TEST(PlotPage, PaperColoursAndHintBreaking) {
    EXPECT_EQ(PaperBackground(kBlack), kWhite);
    EXPECT_EQ(PaperBackground(0x123456), 0x123456);
    EXPECT_EQ(PaperForeground(kWhite), kBlack);
    EXPECT_EQ(PaperForeground(0x00FF00), 0x00FF00);
    EXPECT_EQ(MonochromeColour(0x00FF00, kBlack), kWhite);
    EXPECT_EQ(MonochromeColour(kWhite, kWhite), kBlack);

    const FixedTextMeasure m(96); // 6 pixels a character at -8
    HintTextBuilder b(m, -8, 60);
    b.Add("S1.00-1.00"); // 10 characters, 60 pixels: fits
    b.Add("S1.00-2.00");
    b.Add("T7.00-3.00");
    EXPECT_EQ(b.Text(), "S1.00-1.00;  S1.00-2.00\nT7.00-3.00");
    EXPECT_EQ(b.LineBreaks(), 1);
    EXPECT_EQ(b.Width(), 23 * 6);

    const HintRect hover = HoverHintRect(100, 500, 300, 11, 2, 1920);
    EXPECT_EQ(hover.left, 0);
    EXPECT_EQ(hover.right, 305);
    EXPECT_EQ(hover.top, 500 - 20 - 22);
    EXPECT_EQ(hover.bottom, 495);
    const HintRect click = ClickHintRect(1900, 20, 100, 11, 8, 1920);
    EXPECT_EQ(click.left, 1920 - 105 - 5);
    EXPECT_EQ(click.top, 0);
    EXPECT_EQ(click.bottom, 88 + 2);
}
