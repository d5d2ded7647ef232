/*
 * Tests the survey look-ups in Fbfiles: time and line/point searches over source and receiver
 * vectors, the line index built from runs of equal lines, and transponder keys. The text key and
 * the structured key are checked side by side. The structured key must round numbers to hundredths
 * exactly as printing with "%.2f" does, and it must keep huge, infinite and NaN numbers apart and
 * findable.
 */
#include "input/Fbfiles.h"

#include "common/Stringutils.h"
#include "synth/Synthsurvey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Only day, seconds, line and point are set; the other fields keep their defaults.
source_struct Shot(int day, int seconds, double line, double point) {
    source_struct s;
    s.day = day;
    s.seconds = seconds;
    s.line = line;
    s.point = point;
    return s;
}

receiver_struct Rcv(double line, double number, int index) {
    receiver_struct r;
    r.line = line;
    r.number = number;
    r.index = index;
    return r;
}

} // namespace

// Each search returns the index of the first match, or -1 when nothing matches, including on an
// empty vector.
TEST(SurveySearch, FirstOfEqualsOrMinusOne) {
    SourceVector none;
    EXPECT_EQ(FindSourceByTime(none, Shot(1, 1, 0, 0)), -1);

    SourceVector byTime{Shot(1, 10, 5, 1), Shot(1, 20, 5, 2), Shot(1, 20, 5, 3), Shot(2, 0, 5, 4)};
    // Two shots share day 1, second 20; the first of them, at index 1, is returned.
    EXPECT_EQ(FindSourceByTime(byTime, Shot(1, 20, 0, 0)), 1);
    EXPECT_EQ(FindSourceByTime(byTime, Shot(3, 0, 0, 0)), -1);
    // Line and point narrow the equal times down to index 2.
    EXPECT_EQ(FindSourceByTimeAndLinePoint(byTime, Shot(1, 20, 5, 3)), 2);

    SourceVector byLine{Shot(0, 0, 1, 1), Shot(0, 0, 1, 2), Shot(0, 0, 2, 1)};
    EXPECT_EQ(FindSourceByLinePoint(byLine, Shot(0, 0, 2, 1)), 2);
    EXPECT_EQ(FindSourceByLinePoint(byLine, Shot(0, 0, 2, 2)), -1);

    ReceiverVector rv{Rcv(10, 5, 1), Rcv(10, 5, 2), Rcv(10, 6, 1)};
    EXPECT_EQ(FindReceiverByLinePoint(rv, Rcv(10, 5, 2)), 0);
    EXPECT_EQ(FindReceiverByLinePoint(rv, Rcv(10, 7, 1)), -1);
}

// One entry per run of equal lines, with first and last both inclusive.
TEST(SurveySearch, LineIndexOnePerRun) {
    ReceiverVector rv{Rcv(10, 1, 1), Rcv(10, 2, 1), Rcv(12, 1, 1), Rcv(12, 2, 1), Rcv(12, 3, 1)};
    LineIndex index;
    BuildLineIndex(rv, index);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].line, 10);
    EXPECT_EQ(index[0].first, 0);
    EXPECT_EQ(index[0].last, 1);
    EXPECT_EQ(index[1].first, 2);
    EXPECT_EQ(index[1].last, 4);
    // An empty input leaves the index empty rather than keeping the old entries.
    BuildLineIndex({}, index);
    EXPECT_TRUE(index.empty());
}

TEST(TransponderKey, TextAndStructuredKey) {
    EXPECT_EQ(TransponderKeyText(Rcv(12, 5, 1)), "125.001");
    EXPECT_EQ(TransponderKeyText(Rcv(2.5, 12.5, 0)), "2.512.500");
    EXPECT_EQ(TransponderKeyText(Rcv(7, 0, 1)), "7.001");

    // The text keys of these two collide; the structured keys do not.
    TransponderKeyMap map;
    // Both texts read "125.001": "12"+"5" and "1"+"25" join the same way.
    InsertTransponderKey(Rcv(12, 5, 1), 0, map);
    InsertTransponderKey(Rcv(1, 25, 1), 1, map);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 1), map), 0);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, 25, 1), map), 1);
    // Numbers equal to two decimals are one key; a second insert replaces.
    InsertTransponderKey(Rcv(12, 5.001, 1), 7, map);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 1), map), 7);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 2), map), -1);
}

// The structured key must round the number exactly as the key text does, at
// every magnitude, including values whose product by 100 lies next to a half.
TEST(TransponderKey, NumberRoundsAsTheText) {
    synth::Rng rng(42);
    for (double magnitude : {1.0, 1e3, 1e6, 1e9, 1e11, 1e12, 1e13, 5e13}) {
        for (int i = 0; i < 2000; ++i) {
            // Near a half hundredth: x.yy5 with a tiny random offset.
            const double base = std::floor(rng.Uniform(0, magnitude) * 100.0) / 100.0;
            // The sign alternates, and the random offset stays within ±5e-10 of the half.
            const double number = (base + 0.005) * (i % 2 ? 1 : -1) + (rng.Uniform() - 0.5) * 1e-9;
            std::string text = Format("%.2f", number);
            // Removing the point turns "-12.35" into "-1235", the hundredths as an integer.
            text.erase(text.find('.'), 1);
            const long long expected = std::stoll(text);
            ASSERT_EQ(MakeTransponderKey(0, number, 0).number_hundredths, expected)
                << Format("%.17g", number);
        }
    }
}

// 1e20 in hundredths is beyond the range of long long, yet neighbouring doubles must still give
// different keys.
TEST(TransponderKey, HugeNumbersStayDistinctAndFindable) {
    const double a = 1e20;
    const double b = std::nextafter(a, 2e20);
    EXPECT_FALSE(MakeTransponderKey(1, a, 1) == MakeTransponderKey(1, b, 1));
    TransponderKeyMap map;
    InsertTransponderKey(Rcv(1, a, 1), 0, map);
    InsertTransponderKey(Rcv(1, b, 1), 1, map);
    InsertTransponderKey(Rcv(1, std::numeric_limits<double>::infinity(), 1), 2, map);
    InsertTransponderKey(Rcv(1, std::nan(""), 1), 3, map);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, a, 1), map), 0);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, b, 1), map), 1);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, std::numeric_limits<double>::infinity(), 1), map), 2);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, std::nan(""), 1), map), 3);
}
