/*
 * Checks that DistinctLines gives each transponder line value once, in the order it first appears,
 * keeps fractional values, and returns an empty list when there are no transponders.
 */
#include "app/Linelist.h"

#include <gtest/gtest.h>

namespace {

TEST(LineList, DistinctLinesInVectorOrder) {
    const struct {
        std::vector<double> lines;
        std::vector<double> expected;
    } cases[] = {
        {{1001, 1001, 1001, 1002}, {1001, 1002}},
        {{1001, 1002, 1001}, {1001, 1002}}, // not sorted: the text is offered once
        {{1001.5, 1001.5, 7}, {1001.5, 7}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        ReceiverVector transponders;
        for (double line : c.lines) {
            // Only line is set; every other receiver field keeps its default.
            transponders.emplace_back();
            transponders.back().line = line;
        }
        EXPECT_EQ(DistinctLines(transponders), c.expected);
    }
}

} // namespace
