#include "input/Fbfiles.h"

#include <gtest/gtest.h>

namespace {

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

TEST(SurveySearch, FirstOfEqualsOrMinusOne) {
    SourceVector none;
    EXPECT_EQ(FindSourceByTime(none, Shot(1, 1, 0, 0)), -1);

    SourceVector byTime{Shot(1, 10, 5, 1), Shot(1, 20, 5, 2), Shot(1, 20, 5, 3), Shot(2, 0, 5, 4)};
    EXPECT_EQ(FindSourceByTime(byTime, Shot(1, 20, 0, 0)), 1);
    EXPECT_EQ(FindSourceByTime(byTime, Shot(3, 0, 0, 0)), -1);
    EXPECT_EQ(FindSourceByTimeAndLinePoint(byTime, Shot(1, 20, 5, 3)), 2);

    SourceVector byLine{Shot(0, 0, 1, 1), Shot(0, 0, 1, 2), Shot(0, 0, 2, 1)};
    EXPECT_EQ(FindSourceByLinePoint(byLine, Shot(0, 0, 2, 1)), 2);
    EXPECT_EQ(FindSourceByLinePoint(byLine, Shot(0, 0, 2, 2)), -1);

    ReceiverVector rv{Rcv(10, 5, 1), Rcv(10, 5, 2), Rcv(10, 6, 1)};
    EXPECT_EQ(FindReceiverByLinePoint(rv, Rcv(10, 5, 2)), 0);
    EXPECT_EQ(FindReceiverByLinePoint(rv, Rcv(10, 7, 1)), -1);
}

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
    BuildLineIndex({}, index);
    EXPECT_TRUE(index.empty());
}

TEST(TransponderKey, TextAndStructuredKey) {
    EXPECT_EQ(TransponderKeyText(Rcv(12, 5, 1)), "125.001");
    EXPECT_EQ(TransponderKeyText(Rcv(2.5, 12.5, 0)), "2.512.500");
    EXPECT_EQ(TransponderKeyText(Rcv(7, 0, 1)), "7.001");

    // The text keys of these two collide; the structured keys do not.
    TransponderKeyMap map;
    InsertTransponderKey(Rcv(12, 5, 1), 0, map);
    InsertTransponderKey(Rcv(1, 25, 1), 1, map);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 1), map), 0);
    EXPECT_EQ(FindTransponderIndex(Rcv(1, 25, 1), map), 1);
    // Numbers equal to two decimals are one key; a second insert replaces.
    InsertTransponderKey(Rcv(12, 5.001, 1), 7, map);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 1), map), 7);
    EXPECT_EQ(FindTransponderIndex(Rcv(12, 5, 2), map), -1);
}
