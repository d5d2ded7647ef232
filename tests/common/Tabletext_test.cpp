#include "common/Tabletext.h"

#include <gtest/gtest.h>

namespace {

TableCells ThreeByTwo() {
    TableCells t(2, 3);
    const char* v[3][2] = {{"Point", "SP"}, {"0", "1001"}, {"1", "1002.5"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            t.SetCell(c, r, v[r][c]);
    return t;
}

TEST(TableText, SeparatedOutputs) {
    const TableCells t = ThreeByTwo();
    EXPECT_EQ(SeparatedText(t, ',', {}, "\r\n"), "Point,SP\r\n0,1001\r\n1,1002.5\r\n");
    EXPECT_EQ(SeparatedText(t, ' ', {}, "\n"), "Point SP\n0 1001\n1 1002.5\n");
    // Columns follow the order the user arranged; a separator in a cell is not quoted.
    TableCells q = t;
    q.SetCell(1, 1, "10,01");
    EXPECT_EQ(SeparatedText(q, ',', {1, 0}, "\n"), "SP,Point\n10,01,0\n1002.5,1\n");
}

TEST(TableText, TabSeparatedSelection) {
    TableCells t(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.SetCell(c, r, std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
    EXPECT_EQ(TabSeparatedText(t, 2, 1, 2, 1, {}, "\n"), "c1\n");
    EXPECT_EQ(TabSeparatedText(t, 1, 2, 3, 3, {}, "\n"), "b2\tc2\td2\nb3\tc3\td3\n");
    // Visual order: shown columns 1..2 are stored columns 3 and 1.
    EXPECT_EQ(TabSeparatedText(t, 1, 0, 2, 0, {0, 3, 1, 2}, "\n"), "d0\tb0\n");
    // Out of range requests are clipped, never read past the grid.
    EXPECT_EQ(TabSeparatedText(t, 3, 3, 9, 9, {}, "\n"), "d3\n");
    EXPECT_EQ(t.Cell(7, -1), "");
}

TEST(TableText, ResizeKeepsCells) {
    TableCells t = ThreeByTwo();
    t.Resize(3, 2);
    EXPECT_EQ(t.Cell(1, 1), "1001");
    EXPECT_EQ(t.Cell(2, 1), "");
    EXPECT_EQ(t.Cell(0, 2), "");
}

} // namespace
