#include "plots/Chartpage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kFont = -12;

// Where a laid-out text ends (its start for an empty one).
int32_t End(const FixedTextMeasure& m, const std::string& text, int32_t x) {
    return x + m.TextWidth(text, kFont);
}

} // namespace

TEST(ChartPageHeader, PageNumberText) {
    EXPECT_EQ(PageNumberText(1, 1.0), "Page 1 of 1");
    EXPECT_EQ(PageNumberText(2, 2.0), "Page 2 of 2");
}

// The title line, the page title and the page number never run into each other: each stands
// a character apart inside the band, the number whole, the page title centred where it has
// room and shortened with dots where it has not.
TEST(ChartPageHeader, TextsStandApartInsideTheBand) {
    const struct {
        const char* name;
        int32_t pageWidth;
        std::string title;
        bool centred;   // the page title stands centred on the page
        bool shortened; // the page title ends in dots
        bool lineShown; // the title line has room
    } cases[] = {
        {"short title", 2480, "Tessaline Lodrex dE Vs. dN", true, false, true},
        {"title moved right", 2480, "Survey block A, lines 5010 to 5200", false, false, true},
        {"long title on a portrait page", 2480,
         "Block A 2026 - OBN network, lines 5010-5200, QC pass 2 final", false, true, true},
        {"long title on a landscape page", 3508,
         "Block A 2026 - OBN network, lines 5010-5200, QC pass 2 final", false, false, true},
        {"empty title", 2480, "", false, false, true},
        {"very narrow page", 700, "Block A 2026 - OBN network", false, true, false},
    };
    // 300 pixels per inch: the header font's character is 30 pixels wide, its cell 50 high.
    const FixedTextMeasure m(300);
    const std::string line = "Tessaline Lodrex 5.04";
    const std::string number = "Page 1 of 2";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The band of a printed page: from after the logo to 15 pixels inside its right end.
        const int32_t bandLeft = c.pageWidth / 20 * 2 / 3;
        const int32_t leftX = bandLeft + 75 + 15;
        const int32_t rightEnd = c.pageWidth - 15 - bandLeft;
        const ChartPageHeader h =
            LayOutChartPageHeader(m, kFont, leftX, rightEnd, c.pageWidth, line, c.title, number);
        const int32_t gap = m.TextWidth("X", kFont);
        EXPECT_EQ(h.right, number);
        EXPECT_EQ(End(m, h.right, h.right_x), rightEnd);
        EXPECT_EQ(h.left_x, leftX);
        EXPECT_EQ(h.left == line, c.lineShown) << h.left;
        if (!c.title.empty()) {
            ASSERT_FALSE(h.centre.empty());
            EXPECT_GE(h.centre_x, h.left.empty() ? leftX : End(m, h.left, h.left_x) + gap);
            EXPECT_LE(End(m, h.centre, h.centre_x) + gap, h.right_x);
            EXPECT_EQ(h.centre.size() > 3 && h.centre.compare(h.centre.size() - 3, 3, "...") == 0,
                      c.shortened)
                << h.centre;
            if (!c.shortened)
                EXPECT_EQ(h.centre, c.title);
            else
                EXPECT_EQ(h.centre.compare(0, 3, c.title, 0, 3), 0) << h.centre;
            const int32_t middle = h.centre_x + m.TextWidth(h.centre, kFont) / 2;
            EXPECT_EQ(std::abs(middle - c.pageWidth / 2) <= 1, c.centred) << middle;
        } else {
            EXPECT_TRUE(h.centre.empty());
            EXPECT_LE(End(m, h.left, h.left_x) + gap, h.right_x);
        }
    }
}
