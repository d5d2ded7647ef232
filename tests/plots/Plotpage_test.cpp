#include "plots/Plotpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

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

// The header's texts keep apart and inside the band on every page: a long
// title on A4, the saved picture of a default or narrow window with labels
// on (wide margins), a printer page at 300 pixels per inch. What does not fit
// is shortened with "...", the title first; on a page with room every text
// stands where it always has.
TEST(PlotPage, HeaderTextsKeepApartAndInsideTheBand) {
    const std::string longTitle = "Block A 2026 - OBN network, lines 5010-5200, QC pass 2 final";
    struct Case {
        const char* name;
        int32_t ppi;
        int32_t page_width;
        int32_t margin_chars; // the left margin in header characters
        std::string title;
        bool whole; // every text whole, where it stands on a wide page
    };
    // A title is always shown, whole or shortened (the pages above the tiny
    // one have room for three characters and the dots).
    const Case cases[] = {
        {"A4, long title", 96, 794, 10, longTitle, false},
        {"A4 at 300 ppi, long title", 300, 2480, 10, longTitle, false},
        {"default window's picture, labels on", 96, 531, 18, "", false},
        {"default window's picture, labels on, title", 96, 531, 18, "QC pass 2", false},
        {"narrow window's picture, labels on", 96, 370, 18, "QC", false},
        {"narrow window's picture, labels on, long title", 96, 370, 18, longTitle, false},
        {"tiny picture", 96, 120, 10, longTitle, false},
        {"A3 landscape, short title", 96, 1587, 10, "QC pass 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedTextMeasure m(c.ppi);
        const int32_t cw = m.TextWidth("X", kPageHeaderFontSize);
        PageFrame f;
        f.x0 = c.margin_chars * cw;
        f.y0 = 3 * m.TextHeight("X", kPageHeaderFontSize);
        f.page_width = c.page_width;
        f.page_height = c.page_width * 3 / 2;
        f.right = f.page_width - f.x0 / 2;
        f.bottom = f.page_height - f.y0 / 2;
        f.header_height = PageHeaderHeight(m);
        DisplayList list;
        AddPageFurniture(list, m, f, kBlack, kBlack, c.title, true);
        struct Shown {
            std::string text;
            float left, right;
        };
        std::vector<Shown> shown;
        for (const PlotCommand& cmd : list.commands)
            if (cmd.op == PlotOp::Text && cmd.fontSize == kPageHeaderFontSize) {
                const std::string& t = list.texts[static_cast<std::size_t>(cmd.text)];
                shown.push_back({t, cmd.x, cmd.x + m.TextWidth(t, kPageHeaderFontSize)});
            }
        std::sort(shown.begin(), shown.end(),
                  [](const Shown& a, const Shown& b) { return a.left < b.left; });
        const int32_t left = 3 * f.x0 / 4;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i].text);
            EXPECT_GE(shown[i].left, left);
            EXPECT_LE(shown[i].right, f.right);
            if (i > 0) {
                EXPECT_GE(shown[i].left - shown[i - 1].right, m.TextWidth(" ", kPageHeaderFontSize))
                    << "after " << shown[i - 1].text;
            }
        }
        // Each text is whole or a start of it with "...", in header order.
        const std::string full[3] = {kPageMakerWord, kPlotWindowCaption, c.title};
        std::size_t next = 0;
        for (const Shown& s : shown) {
            while (next < 3 && !(s.text == full[next] ||
                                 (s.text.size() > 3 && s.text.ends_with("...") &&
                                  full[next].starts_with(s.text.substr(0, s.text.size() - 3)))))
                ++next;
            EXPECT_LT(next, 3u) << s.text;
            ++next;
        }
        if (!c.title.empty() && c.page_width > 200) {
            ASSERT_FALSE(shown.empty());
            const std::string& last = shown.back().text;
            EXPECT_TRUE(last == c.title || (last.ends_with("...") && last.size() >= 6 &&
                                            c.title.starts_with(last.substr(0, last.size() - 3))))
                << last;
        }
        if (c.whole) {
            ASSERT_EQ(shown.size(), 3u);
            const int32_t tw = m.TextWidth(c.title, kPageHeaderFontSize);
            const int32_t capw = m.TextWidth(kPlotWindowCaption, kPageHeaderFontSize);
            EXPECT_EQ(shown[0].left, left + static_cast<int32_t>(1.1 * f.header_height));
            EXPECT_EQ(shown[1].left, f.page_width / 2 - capw / 2);
            EXPECT_EQ(shown[2].left, f.right - 10 - tw);
        }
    }
    // A title that fits beside a caption moved left is shown whole.
    const FixedTextMeasure m(96);
    PageFrame f;
    f.x0 = 10 * m.TextWidth("X", kPageHeaderFontSize);
    f.page_width = 794;
    f.right = 794 - f.x0 / 2;
    f.header_height = PageHeaderHeight(m);
    const std::string title(34, 'T');
    const PageHeaderTexts h = LayOutPageHeader(m, f, title);
    EXPECT_EQ(h.title, title);
    EXPECT_EQ(h.caption, kPlotWindowCaption);
    EXPECT_EQ(ElideToWidth(m, "abcdefgh", -12, m.TextWidth("abc...", -12)), "abc...");
    EXPECT_EQ(ElideToWidth(m, "abcdefgh", -12, m.TextWidth("a..", -12)), "");
}

// The page's furniture on pages from a printer's down to a picture too low
// for a frame under its header: the footer whole or shortened with "..."
// inside the page, and the frame (and the clip that bounds the data) never
// reaching above the header band's lower line.
TEST(PlotPage, FooterAndFrameStayOnTheirPlaces) {
    struct Case {
        const char* name;
        int32_t page_width, page_height;
    };
    const Case cases[] = {
        {"A4", 794, 1123},      {"default window's picture", 531, 197},
        {"374 wide", 370, 197}, {"200 high window's picture", 531, 92},
        {"tiny", 120, 60},
    };
    const FixedTextMeasure m(96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFrame f;
        f.x0 = 28 * m.TextWidth("X", kPageHeaderFontSize);
        f.y0 = 108;
        f.page_width = c.page_width;
        f.page_height = c.page_height;
        f.right = f.page_width - f.x0 / 2;
        f.bottom = f.page_height - f.y0 / 2;
        f.header_height = PageHeaderHeight(m);
        DisplayList list;
        AddPageFurniture(list, m, f, kBlack, kBlack, "", true);
        const float bandBottom = static_cast<float>(f.y0 / 4 + f.header_height);
        bool footer = false;
        for (const PlotCommand& cmd : list.commands) {
            if (cmd.op == PlotOp::Text && cmd.fontSize == kPlotFontSize) {
                const std::string& t = list.texts[static_cast<std::size_t>(cmd.text)];
                footer = true;
                EXPECT_LE(cmd.x + m.TextWidth(t, kPlotFontSize), c.page_width) << t;
                const std::string whole = PagePublisherLine();
                EXPECT_TRUE(t == whole || (t.size() > 3 && t.substr(t.size() - 3) == "..." &&
                                           whole.compare(0, t.size() - 3, t, 0, t.size() - 3) == 0))
                    << t;
            }
            if (cmd.op == PlotOp::Rectangle || cmd.op == PlotOp::Clip) {
                EXPECT_GE(cmd.h, 0);
                EXPECT_GE(cmd.y + cmd.h, bandBottom - 1);
            }
        }
        EXPECT_TRUE(footer || c.page_width < 300);
    }
}
