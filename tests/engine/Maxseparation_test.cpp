/*
 * Checks MaximumSeparationPass on short rows of transponders built by Make: which middle
 * transponder moves, by how far and in which direction, which gaps are only reported, and the
 * report text that results. Texts gathers the report lines and fails the test on any tagged line.
 * Body then checks the frame, made of a blank line, the heading and two closing blank lines, and
 * returns what lies between. The table test covers three-transponder cases one by one, while the
 * other tests cover short inputs, duplicate numbers, the use of already-moved positions and index
 * labels.
 */
#include "engine/Maxseparation.h"

#include "engine/Computeparms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// line, number and index label the transponder in report text, e and n become its current
// position, and status defaults to solved.
struct Spot {
    double line;
    double number;
    int index;
    double e;
    double n;
    int status = kRxSolved;
};

// Copies only the Spot fields; every other receiver_struct field keeps its default.
ReceiverVector Make(const std::vector<Spot>& spots) {
    ReceiverVector v;
    for (const Spot& s : spots) {
        receiver_struct r;
        r.line = s.line;
        r.number = s.number;
        r.index = s.index;
        r.current_easting = s.e;
        r.current_northing = s.n;
        r.status = s.status;
        v.push_back(r);
    }
    return v;
}

std::vector<std::string> Texts(const ComputeReportList& list) {
    std::vector<std::string> out;
    for (const ComputeReportLine& l : list.Lines()) {
        EXPECT_FALSE(l.tag.has_value()) << l.text;
        out.push_back(l.text);
    }
    return out;
}

// The lines between the heading and the two closing blank lines.
std::vector<std::string> Body(const std::vector<std::string>& all) {
    // A list of fewer than four lines cannot hold the frame, so an empty body is returned and the
    // later comparison fails instead of indexing out of range.
    EXPECT_GE(all.size(), 4u);
    if (all.size() < 4)
        return {};
    EXPECT_EQ(all[0], "");
    EXPECT_EQ(all[1], "Receiver maximum separation constraint:");
    EXPECT_EQ(all[all.size() - 2], "");
    EXPECT_EQ(all[all.size() - 1], "");
    return std::vector<std::string>(all.begin() + 2, all.end() - 2);
}

} // namespace

TEST(MaximumSeparation, TableOfCases) {
    struct Case {
        const char* name;
        std::vector<Spot> spots;
        double s;
        bool any;
        std::vector<std::string> body;
        // Expected position of the middle transponder afterwards.
        double middleE;
        double middleN;
    };
    // Traces with S = 100: in the first case the gap 0 to 120 exceeds S, so the middle moves 20 m
    // west (azimuth 270) to 100. In the third case 0 to 260 exceeds 2S = 200, so the gap is
    // reported and nothing moves. In the fourth case a gap of 100.05 is not beyond S + 0.05.
    const Case cases[] = {
        {"moves 20 m towards the first",
         {{1, 1, 1, 0, 0}, {1, 2, 1, 120, 0}, {1, 3, 1, 200, 0}},
         100,
         true,
         {"1.00-2.00-1 moved dist: 20.0 azimuth: 270.0"},
         100,
         0},
        {"moves towards the next one",
         {{1, 1, 1, 0, 0}, {1, 2, 1, 0, 80}, {1, 3, 1, 0, 200}},
         100,
         true,
         {"1.00-2.00-1 moved dist: 20.0 azimuth: 0.0"},
         0,
         100},
        {"gaps beyond twice S are only reported",
         {{1, 1, 1, 0, 0}, {1, 2, 1, 150, 0}, {1, 3, 1, 260, 0}},
         100,
         true,
         {"1.00-1.00-1 to 1.00-3.00-1 range 260.0 EXCEEDS TWICE RX INTERVAL"},
         150,
         0},
        {"a gap of S + 0.05 exactly moves nothing",
         {{1, 1, 1, 0, 0}, {1, 2, 1, 100.05, 0}, {1, 3, 1, 180, 0}},
         100,
         false,
         {"no exceptions"},
         100.05,
         0},
        {"a failed middle transponder is passed over",
         {{1, 1, 1, 0, 0}, {1, 2, 1, 150, 0, kRxFailed}, {1, 3, 1, 260, 0}},
         100,
         false,
         {"no exceptions"},
         150,
         0},
        {"a failed neighbour is passed over",
         {{1, 1, 1, 0, 0, kRxFailed}, {1, 2, 1, 150, 0}, {1, 3, 1, 260, 0}},
         100,
         false,
         {"no exceptions"},
         150,
         0},
        {"neighbours on another line are passed over",
         {{1, 1, 1, 0, 0}, {2, 2, 1, 150, 0}, {2, 3, 1, 260, 0}},
         100,
         false,
         {"no exceptions"},
         150,
         0},
        {"S = 0: any separation exceeds",
         {{7.5, 10, 0, 0, 0}, {7.5, 11, 0, 0, 1}, {7.5, 12, 0, 0, 2}},
         0,
         true,
         {"7.50-10.00-0 to 7.50-12.00-0 range 2.0 EXCEEDS TWICE RX INTERVAL"},
         0,
         1},
    };
    // Each case gets a fresh row and report list, so no case sees another's moves or lines.
    for (const Case& c : cases) {
        ReceiverVector v = Make(c.spots);
        ComputeReportList list;
        // The return value tells whether anything was moved or reported; the failed, other-line
        // and exact-threshold cases expect false.
        EXPECT_EQ(MaximumSeparationPass(v, c.s, list), c.any) << c.name;
        EXPECT_EQ(Body(Texts(list)), c.body) << c.name;
        EXPECT_NEAR(v[1].current_easting, c.middleE, 1e-9) << c.name;
        EXPECT_NEAR(v[1].current_northing, c.middleN, 1e-9) << c.name;
        // The ends never move and the status stays.
        EXPECT_EQ(v[0].current_easting, c.spots[0].e) << c.name;
        EXPECT_EQ(v[2].current_easting, c.spots[2].e) << c.name;
        EXPECT_EQ(v[1].status, c.spots[1].status) << c.name;
    }
}

TEST(MaximumSeparation, OneOrTwoTranspondersGiveOnlyTheFrame) {
    // With fewer than three transponders no middle transponder has neighbours on both sides.
    for (size_t count : {0u, 1u, 2u}) {
        std::vector<Spot> spots;
        for (size_t i = 0; i < count; ++i)
            spots.push_back({1, static_cast<double>(i), 1, 1000.0 * static_cast<double>(i), 0});
        ReceiverVector v = Make(spots);
        ComputeReportList list;
        EXPECT_FALSE(MaximumSeparationPass(v, 10, list));
        EXPECT_EQ(Texts(list),
                  (std::vector<std::string>{
                      "", "Receiver maximum separation constraint:", "no exceptions", "", ""}));
    }
}

TEST(MaximumSeparation, NeighboursSkipTheSameNumberAndLowerIndexes) {
    // Two transponders at one point (number 2, indexes 1 and 2). j = 1 looks
    // past its twin to number 3 (70 m): moved 30 m west. j = 2 passes over
    // its twin backwards and over number 3 (index 1 < 2) forwards, so its
    // neighbours are the first and the last: 130 + 170 m. j = 3 passes over
    // index 2 backwards and finds the moved j = 1 exactly 100 m away.
    ReceiverVector v = Make({{1, 1, 1, 0, 0},
                             {1, 2, 1, 130, 0},
                             {1, 2, 2, 130, 0},
                             {1, 3, 1, 200, 0},
                             {1, 4, 1, 300, 0}});
    ComputeReportList list;
    EXPECT_TRUE(MaximumSeparationPass(v, 100, list));
    EXPECT_EQ(Body(Texts(list)),
              (std::vector<std::string>{
                  "1.00-2.00-1 moved dist: 30.0 azimuth: 270.0",
                  "1.00-1.00-1 to 1.00-4.00-1 range 300.0 EXCEEDS TWICE RX INTERVAL"}));
    // Only the twin with index 1 moved; its twin keeps 130.
    EXPECT_NEAR(v[1].current_easting, 100, 1e-9);
    EXPECT_EQ(v[2].current_easting, 130);
    EXPECT_EQ(v[3].current_easting, 200);
}

TEST(MaximumSeparation, LaterComparisonsUseMovedPositions) {
    // j = 1 moves from 120 to 100; j = 2 then sees 100 + 110 m > 200 m (from
    // the old position it would have moved 10 m east instead).
    ReceiverVector v =
        Make({{1, 1, 1, 0, 0}, {1, 2, 1, 120, 0}, {1, 3, 1, 200, 0}, {1, 4, 1, 310, 0}});
    ComputeReportList list;
    EXPECT_TRUE(MaximumSeparationPass(v, 100, list));
    EXPECT_EQ(Body(Texts(list)),
              (std::vector<std::string>{
                  "1.00-2.00-1 moved dist: 20.0 azimuth: 270.0",
                  "1.00-2.00-1 to 1.00-4.00-1 range 210.0 EXCEEDS TWICE RX INTERVAL"}));
    EXPECT_NEAR(v[1].current_easting, 100, 1e-9);
    // Measured from the moved 100, j = 2 exceeds twice S and is only reported, so it stays at 200.
    EXPECT_EQ(v[2].current_easting, 200);
}

TEST(MaximumSeparation, IndexCharacterOutsideItsTextIsAQuestionMark) {
    // Index 40 is printed as '?' in both reported labels.
    ReceiverVector v = Make({{1, 1, 40, 0, 0}, {1, 2, 40, 150, 0}, {1, 3, 40, 400, 0}});
    ComputeReportList list;
    EXPECT_TRUE(MaximumSeparationPass(v, 100, list));
    EXPECT_EQ(Body(Texts(list)),
              (std::vector<std::string>{"1.00-1.00-? to 1.00-3.00-? range 400.0 EXCEEDS TWICE RX "
                                        "INTERVAL"}));
}
