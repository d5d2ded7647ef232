#include "input/Lodrexutils.h"

#include "common/Scriptedbridge.h"
#include "synth/Synthsurvey.h"

#include <cmath>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kPositionTolerance = 1e-6; // metres

// A model point or target: line, number, cable offset, current position.
receiver_struct Point(double line, double number, double offset, double e, double n, double d,
                      int status = 3, bool valid = false, bool depthKnown = true) {
    receiver_struct r;
    r.line = line;
    r.number = number;
    r.cable_offset = offset;
    r.current_easting = e;
    r.current_northing = n;
    r.current_depth = d;
    r.status = status;
    r.result_valid = valid;
    r.depth_known = depthKnown;
    return r;
}

// A straight, evenly spaced preplot line: numbers from..to, offsets = numbers.
void AddLine(ReceiverVector& v, double line, int from, int to) {
    for (int k = from; k <= to; ++k)
        v.push_back(Point(line, k, k, 1000 + 25 * k, 500 - 10 * k, 40 + 2 * k));
}

LineIndex IndexOf(const ReceiverVector& v) {
    LineIndex index;
    BuildLineIndex(v, index);
    return index;
}

} // namespace

// ---------------------------------------------------------------------------

TEST(AssignPreplotPositions, TransponderOnAStraightLineGetsItsPlaceOnIt) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    ReceiverVector receivers;
    AddLine(receivers, 10, 1, 5);
    AddLine(receivers, 20, 1, 3);
    ReceiverVector
        transponders{
            Point(10, 1, 1, 0, 0, 0, 0), Point(10, 2.5, 2.5, 0, 0, 0, 0),
            Point(10, 3, 3, 0, 0, 0, 0), Point(10, 5, 5, 0, 0, 0, 0),
            Point(30, 1, 1, 7, 8, 9, 0), // a line without preplot keeps what it had
        };
    AssignPreplotPositions(receivers, transponders, IndexOf(receivers), IndexOf(transponders));

    // The first at the line's start, the second between receivers, the third at
    // the middle receiver of its window, the fourth at the line's end.
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const double k = transponders[t].number;
        EXPECT_NEAR(transponders[t].preplot_easting, 1000 + 25 * k, kPositionTolerance);
        EXPECT_NEAR(transponders[t].preplot_northing, 500 - 10 * k, kPositionTolerance);
        EXPECT_NEAR(transponders[t].preplot_depth, 40 + 2 * k, kPositionTolerance);
        EXPECT_EQ(transponders[t].preplot_easting, transponders[t].current_easting);
    }
    EXPECT_EQ(transponders[2].preplot_easting, receivers[2].current_easting);
    EXPECT_EQ(transponders[4].preplot_easting, 7);
    EXPECT_EQ(transponders[4].preplot_depth, 9);
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST(AssignPreplotPositions, NoMatchingLineIsReportedOnce) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    ReceiverVector receivers;
    AddLine(receivers, 10, 1, 3);
    ReceiverVector transponders{Point(11, 2, 2, 1, 2, 3, 0), Point(12, 2, 2, 4, 5, 6, 0)};
    AssignPreplotPositions(receivers, transponders, IndexOf(receivers), IndexOf(transponders));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text,
              "No matching lines between preplot and transponders in data files");
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Error);
    EXPECT_EQ(transponders[1].preplot_northing, 5);

    // Without preplot, or without transponders, there is nothing to report.
    AssignPreplotPositions({}, transponders, {}, IndexOf(transponders));
    AssignPreplotPositions(receivers, transponders, IndexOf(receivers), {});
    EXPECT_EQ(bridge.Messages().size(), 1u);
}

TEST(AssignPreplotPositions, ShortLinesGiveTheirOwnPlaceAndTheRestIsListed) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    // A one-receiver line first in the vector, a long line far off beside
    // it, and a short line last: windows never borrow a neighbour's records.
    struct Case {
        int lastLineSize;
        double e, n, d; // the transponder of the last line, number 4
    };
    const Case cases[] = {
        {1, 1025, 490, 42}, // that receiver's own position
        {2, 1100, 460, 48}, // on the straight line through the two, beyond them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLineSize);
        ReceiverVector receivers;
        AddLine(receivers, 10, 1, 1);
        AddLine(receivers, 20, 1, 4);
        for (receiver_struct& r : receivers)
            if (r.line == 20)
                r.current_easting += 5000;
        AddLine(receivers, 30, 1, c.lastLineSize);
        ReceiverVector transponders{Point(10, 1, 1, 0, 0, 0, 0), Point(30, 4, 4, 0, 0, 0, 0),
                                    Point(40, 1, 1, 0, 0, 0, 0)};
        std::vector<std::string> warnings;
        AssignPreplotPositions(receivers, transponders, IndexOf(receivers), IndexOf(transponders),
                               &warnings);
        EXPECT_NEAR(transponders[0].preplot_easting, 1025, kPositionTolerance);
        EXPECT_NEAR(transponders[0].preplot_northing, 490, kPositionTolerance);
        EXPECT_NEAR(transponders[0].preplot_depth, 42, kPositionTolerance);
        EXPECT_NEAR(transponders[1].preplot_easting, c.e, kPositionTolerance);
        EXPECT_NEAR(transponders[1].preplot_northing, c.n, kPositionTolerance);
        EXPECT_NEAR(transponders[1].preplot_depth, c.d, kPositionTolerance);
        // A transponder that nothing placed is named.
        EXPECT_EQ(warnings,
                  (std::vector<std::string>{"No preplot position for transponder: line 40 ID 1"}));
        EXPECT_TRUE(bridge.Messages().empty());
    }

    // Two receivers at one cable offset give no line: listed too.
    ReceiverVector receivers;
    AddLine(receivers, 30, 1, 2);
    receivers[1].cable_offset = receivers[0].cable_offset;
    ReceiverVector transponders{Point(30, 4, 4, 7, 8, 9, 0)};
    std::vector<std::string> warnings;
    AssignPreplotPositions(receivers, transponders, IndexOf(receivers), IndexOf(transponders),
                           &warnings);
    EXPECT_EQ(transponders[0].preplot_easting, 7);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"No preplot position for transponder: line 30 ID 4"}));
}

// ---------------------------------------------------------------------------

namespace {

struct Window {
    int first, last, n, count; // window, points wanted, coefficient count
};
struct Outcome {
    bool positionDone, depthDone;
    double e, n, d;   // the target's position afterwards
    double tolerance; // metres
};
struct InterpolationCase {
    const char* name;
    std::vector<receiver_struct> model;
    Window window;
    double targetOffset;
    Outcome outcome;
    int lineFirst = -1, lineLast = -1; // -1: the whole model
};

constexpr double kUnset = -5; // the target's position before the call

// Points on E = 10 x, N = 1000 - 10 x, D = 20 + x (x the offset).
receiver_struct OnLine(double x, int status = 3, bool valid = true, bool depthKnown = true) {
    return Point(1, x, x, 10 * x, 1000 - 10 * x, 20 + x, status, valid, depthKnown);
}
// Points of the least-squares cases: offset x, easting e, northing 10, depth d.
receiver_struct At(double x, double e, double d) {
    return Point(1, x, x, e, 10, d);
}

std::vector<InterpolationCase> InterpolationCases() {
    const receiver_struct far = Point(1, 3, 3, 1e4, -1e4, 500, 0); // unsolved, far off
    const double lsLine = -1.0 / 6 + 1.5 * 4; // least-squares line of (0,0) (1,1) (2,3) at 4
    // clang-format off
    return {
        {"linear between two valid points", {OnLine(10), OnLine(20)}, {0, 1, 2, 2}, 15,
         {true, true, 150, 850, 35, 1e-9}},
        {"linear extrapolation beyond the last", {OnLine(10), OnLine(20)}, {0, 1, 2, 2}, 35,
         {true, true, 350, 650, 55, 1e-9}},
        {"linear extrapolation before the first", {OnLine(10), OnLine(20)}, {0, 1, 2, 2}, 0,
         {true, true, 0, 1000, 20, 1e-9}},
        {"end points with equal offsets", {OnLine(10), Point(1, 2, 10, 5, 5, 5, 3, true)},
         {0, 1, 2, 2}, 15, {false, false, kUnset, kUnset, kUnset, 0}},
        {"linear with one end of unknown depth", {OnLine(10), OnLine(20, 3, true, false)},
         {0, 1, 2, 2}, 15, {true, false, 150, 850, kUnset, 1e-9}},
        {"linear walks out to valid points",
         {OnLine(0), OnLine(10, 3, false), OnLine(20, 0, false), OnLine(30)}, {1, 2, 2, 2}, 15,
         {true, true, 150, 850, 35, 1e-9}},
        {"two usable points take the linear way even when n is larger",
         {OnLine(10), OnLine(20), OnLine(30, 0)}, {0, 2, 3, 2}, 25,
         {true, true, 250, 750, 45, 1e-9}},
        {"least-squares line through three points", {At(0, 0, 5), At(1, 1, 6), At(2, 3, 7)},
         {0, 2, 3, 2}, 4, {true, true, lsLine, 10, 9, 1e-9}},
        {"coefficient count capped by the usable points", {At(0, 0, 5), At(1, 1, 6), At(2, 3, 7)},
         {0, 2, 3, 5}, 4, {true, true, lsLine, 10, 9, 1e-9}},
        {"least squares without a depth-known point",
         {OnLine(0, 3, false, false), OnLine(1, 3, false, false), OnLine(2, 3, false, false)},
         {0, 2, 3, 2}, 1.5, {true, false, 15, 985, 0, 1e-9}},
        {"quadratic through four points", {At(0, 0, 0), At(1, 1, 1), At(2, 4, 4), At(3, 9, 9)},
         {0, 3, 4, 3}, 4, {true, true, 16, 10, 16, 1e-6}},
        {"an unsolved point carries next to no weight", {OnLine(0), OnLine(1), OnLine(2), far},
         {0, 3, 4, 2}, 1.5, {true, true, 15, 985, 21.5, 1e-3}},
        {"fewer than two usable points", {OnLine(0), OnLine(1, 0), OnLine(2, 1)}, {0, 2, 3, 2}, 1,
         {false, false, kUnset, kUnset, kUnset, 0}},
        {"no coefficient requested", {OnLine(0), OnLine(1), OnLine(2)}, {0, 2, 3, 0}, 1,
         {false, false, kUnset, kUnset, 0, 0}},
        {"window clamped to its line", {far, OnLine(10), OnLine(20), far}, {0, 3, 3, 2}, 15,
         {true, true, 150, 850, 35, 1e-9}, 1, 2},
    };
    // clang-format on
}

} // namespace

TEST(InterpolateAlongLine, TableOfCases) {
    for (const InterpolationCase& c : InterpolationCases()) {
        SCOPED_TRACE(c.name);
        const Window& w = c.window;
        const Outcome& x = c.outcome;
        ReceiverVector targets{Point(1, 0, c.targetOffset, kUnset, kUnset, kUnset, 0)};
        bool positionDone = !x.positionDone, depthDone = !x.depthDone;
        const int lineFirst = c.lineFirst < 0 ? 0 : c.lineFirst;
        const int lineLast = c.lineLast < 0 ? static_cast<int>(c.model.size()) - 1 : c.lineLast;
        const bool result = InterpolateAlongLine(c.model, w.first, w.last, w.n, lineFirst, lineLast,
                                                 targets, 0, 0, w.count, positionDone, depthDone);
        EXPECT_EQ(positionDone, x.positionDone);
        EXPECT_EQ(depthDone, x.depthDone);
        EXPECT_EQ(result, x.positionDone && x.depthDone);
        EXPECT_NEAR(targets[0].current_easting, x.e, x.tolerance);
        EXPECT_NEAR(targets[0].current_northing, x.n, x.tolerance);
        EXPECT_NEAR(targets[0].current_depth, x.d, x.tolerance);
    }
}

TEST(InterpolateAlongLine, IndexesOutsideTheVectorsAreHarmless) {
    ReceiverVector model{OnLine(0), OnLine(1)};
    ReceiverVector targets{OnLine(5)};
    bool p = true, d = true;
    EXPECT_FALSE(InterpolateAlongLine({}, 0, 2, 3, 0, 2, targets, 0, 0, 2, p, d));
    EXPECT_FALSE(p || d);
    // Window and line past the end, targets past the end: clamped.
    EXPECT_TRUE(InterpolateAlongLine(model, -3, 9, 2, -1, 9, targets, -2, 7, 2, p, d));
    EXPECT_NEAR(targets[0].current_easting, 50, 1e-9);
}

// ---------------------------------------------------------------------------

namespace {

// Ten solved transponders of line 7 at offsets 10, 20, ..., 100, after two of line 5.
struct WindowFixture {
    ReceiverVector transponders;
    LineIndex index;
    TransponderOffsetIndex offsets;
    ReceiverVector receivers;

    explicit WindowFixture(bool descending = false) {
        transponders.push_back(Point(5, 1, 1, 0, 0, 0));
        transponders.push_back(Point(5, 2, 2, 0, 0, 0));
        for (int k = 1; k <= 10; ++k)
            transponders.push_back(Point(7, k, descending ? 110 - 10 * k : 10 * k, 0, 0, 0));
        BuildLineIndex(transponders, index);
        offsets.Build(transponders, index);
    }
    // The window for a receiver at this offset, relative to the line's first.
    std::pair<int, int> Window(double offset, int n) {
        receivers = {Point(7, 0, offset, 0, 0, 0)};
        int first = 0, last = 0;
        EXPECT_TRUE(SelectInterpolationWindow(0, 1, first, last, n, index, receivers, transponders,
                                              offsets));
        return {first - 2, last - 2};
    }
};

} // namespace

TEST(SelectInterpolationWindow, WindowsAroundTheReceiver) {
    WindowFixture f;
    using W = std::pair<int, int>;
    EXPECT_EQ(f.Window(50, 4), W(2, 5)); // nearest the fifth: third to sixth
    EXPECT_EQ(f.Window(52, 4), W(2, 5));
    EXPECT_EQ(f.Window(50, 3), W(3, 5));
    EXPECT_EQ(f.Window(55, 3), W(4, 6)); // equal differences: the later transponder
    EXPECT_EQ(f.Window(55, 2), W(4, 5)); // n = 2: the last at or below, and the next
    EXPECT_EQ(f.Window(55, 1), W(4, 5)); // n below 2 counts as 2
    EXPECT_EQ(f.Window(0, 4), W(0, 3));  // before the line
    EXPECT_EQ(f.Window(0, 2), W(0, 1));
    EXPECT_EQ(f.Window(500, 4), W(6, 9));  // beyond it
    EXPECT_EQ(f.Window(500, 20), W(0, 9)); // more wanted than the line has
    // Models of any size stay inside the line and never overflow the window.
    EXPECT_EQ(f.Window(50, INT32_MAX), W(0, 9));
    EXPECT_EQ(f.Window(50, INT32_MAX - 1), W(0, 9));
    EXPECT_EQ(f.Window(55, INT32_MIN), W(4, 5)); // as n = 2

    // Unsolved transponders are stepped over.
    f.transponders[2 + 4].status = 1;
    f.transponders[2 + 2].status = 0;
    EXPECT_EQ(f.Window(50, 4), W(1, 5));

    WindowFixture down(true);               // offsets fall along the line: 100, 90, ...
    EXPECT_EQ(down.Window(55, 2), W(4, 5)); // the last at or above, and the next

    int first = 0, last = 0;
    EXPECT_FALSE(SelectInterpolationWindow(0, 2, first, last, 4, f.index, f.receivers,
                                           f.transponders, f.offsets));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST(IsWithinInterpolationLimit, DistancesAndTheirScale) {
    // Numbers 10 apart, 100 m apart: 10 m per unit of number in mode 1.
    ReceiverVector t{Point(1, 10, 10, 0, 0, 0), Point(1, 20, 20, 60, 80, 0)};
    const receiver_struct beyond = Point(1, 23, 23, 0, 0, 0);
    EXPECT_TRUE(IsWithinInterpolationLimit(t, beyond, 0, 1, 0, 30, 1));
    EXPECT_FALSE(IsWithinInterpolationLimit(t, beyond, 0, 1, 1000, 29.9, 1));
    const receiver_struct between = Point(1, 14, 14, 0, 0, 0);
    EXPECT_TRUE(IsWithinInterpolationLimit(t, between, 1, 0, 40, 0, 1)); // either order
    EXPECT_FALSE(IsWithinInterpolationLimit(t, between, 0, 1, 39.9, 1000, 1));
    // Mode 0: offsets are metres already.
    EXPECT_TRUE(IsWithinInterpolationLimit(t, between, 0, 1, 4, 0, 0));
    EXPECT_FALSE(IsWithinInterpolationLimit(t, beyond, 0, 1, 1000, 2.9, 0));

    // Only solved transponders count.
    t[1].status = 1;
    EXPECT_FALSE(IsWithinInterpolationLimit(t, beyond, 0, 1, 1000, 12.9, 0));
    t[0].status = 0;
    EXPECT_FALSE(IsWithinInterpolationLimit(t, beyond, 0, 1, 1e299, 1e299, 0));

    // Window ends of one number give no scale; a window off the vector nothing.
    ReceiverVector same{Point(1, 10, 10, 0, 0, 0), Point(1, 10, 10, 5, 0, 0)};
    EXPECT_FALSE(IsWithinInterpolationLimit(same, beyond, 0, 1, 1e9, 1e9, 1));
    EXPECT_FALSE(IsWithinInterpolationLimit(same, beyond, 0, 2, 1e9, 1e9, 0));
    EXPECT_FALSE(IsWithinInterpolationLimit(same, beyond, -1, 1, 1e9, 1e9, 0));
}

TEST(FormatSpsWaterDepth, FieldsNeverOverflowTheirColumns) {
    struct Row {
        float depth;
        int revision;
        const char* field;
    };
    const Row rows[] = {
        {99.95f, 1, " 100"},        {99.9f, 1, "99.9"},
        {0.0f, 1, " 0.0"},          {5.25f, 1, " 5.2"},
        {9999.4f, 1, "9999"},       {9999.5f, 1, "    "}, // would be 10000
        {-9.9f, 1, "-9.9"},         {-10.0f, 1, "    "},
        {kMissingFloat, 1, "    "}, {9999.9f, 2, "9999.9"},
        {12345.6f, 2, " 12346"},    {999999.4f, 2, "999999"},
        {1e6f, 2, "      "},        {-999.9f, 2, "-999.9"},
        {-1000.0f, 2, "      "},    {kMissingFloat, 2, "      "},
        {NAN, 2, "      "},         {150.0f, 0, " 150.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        ReceiverVector v(1);
        v[0].water_depth = row.depth;
        EXPECT_EQ(FormatSpsWaterDepth(0, row.revision, v), row.field);
    }
    EXPECT_EQ(FormatSpsWaterDepth(1, 1, ReceiverVector(1)), "    ");
    EXPECT_EQ(FormatSpsWaterDepth(-1, 2, ReceiverVector(1)), "      ");
}

// ---------------------------------------------------------------------------
// The look-ups answer as the plain scans they replace, ties included.

namespace {

int ScanNearestByNumber(const ReceiverVector& v, int first, int last, double x) {
    int r = first;
    for (int i = first + 1; i <= last; ++i)
        if (std::fabs(v[i].number - x) < std::fabs(v[r].number - x))
            r = i;
    return r;
}
int ScanFirstAtOffset(const ReceiverVector& v, const line_struct& l, double x) {
    for (int i = l.first; i <= l.last; ++i)
        if (v[i].cable_offset == x)
            return i;
    return -1;
}
int ScanLastBeyond(const ReceiverVector& v, const line_struct& l, double x, bool atMost) {
    for (int i = l.last; i >= l.first; --i)
        if (atMost ? v[i].cable_offset <= x : v[i].cable_offset >= x)
            return i;
    return -1;
}
int ScanNearest(const ReceiverVector& v, const line_struct& l, double x) {
    int r = -1;
    double best = 0;
    for (int i = l.last; i >= l.first; --i) {
        const double d = std::fabs(v[i].cable_offset - x);
        if (r < 0 || d < best) {
            r = i;
            best = d;
        }
    }
    return r;
}

} // namespace

TEST(LineLookups, AnswerAsTheScansTheyReplace) {
    synth::Rng rng(20240607);
    for (int round = 0; round < 200; ++round) {
        // A few lines of transponders with repeated, unordered offsets
        // (including both zeros) and numbers ascending with repeats.
        ReceiverVector v;
        const int lines = 1 + static_cast<int>(rng.Uniform(0, 4));
        for (int l = 0; l < lines; ++l) {
            const int count = 1 + static_cast<int>(rng.Uniform(0, 12));
            double number = std::floor(rng.Uniform(0, 5));
            for (int k = 0; k < count; ++k) {
                if (rng.Uniform() < 0.7)
                    number += std::floor(rng.Uniform(0, 3)) * 0.5;
                double offset = std::floor(rng.Uniform(-4, 6)) * 2.5;
                if (offset == 0 && rng.Uniform() < 0.5)
                    offset = -0.0;
                v.push_back(Point(l * 10, number, offset, 0, 0, 0));
            }
        }
        LineIndex index;
        BuildLineIndex(v, index);
        const TransponderOffsetIndex offsets(v, index);

        for (int e = 0; e < static_cast<int>(index.size()); ++e) {
            const line_struct& l = index[e];
            for (double x = -12.5; x <= 17.5; x += 1.25) {
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " entry " << e << " x " << x);
                EXPECT_EQ(offsets.FindFirstAtOffset(e, x), ScanFirstAtOffset(v, l, x));
                EXPECT_EQ(offsets.FindLastBeyond(e, x, true), ScanLastBeyond(v, l, x, true));
                EXPECT_EQ(offsets.FindLastBeyond(e, x, false), ScanLastBeyond(v, l, x, false));
                EXPECT_EQ(offsets.FindNearest(e, x), ScanNearest(v, l, x));
            }
            for (double number = -1; number <= 14; number += 0.25)
                EXPECT_EQ(FindNearestReceiverByNumber(v, l.first, l.last, number),
                          ScanNearestByNumber(v, l.first, l.last, number))
                    << "round " << round << " entry " << e << " number " << number;
        }
        EXPECT_EQ(offsets.FindNearest(static_cast<int>(index.size()), 0), -1);
    }
}

TEST(LineLookups, LinePairingAndReceiverAtOffset) {
    ReceiverVector receivers{Point(10, 1, 1, 0, 0, 0), Point(12, 1, 2.5, 0, 0, 0),
                             Point(12, 2, 5, 0, 0, 0), Point(14, 1, 1, 0, 0, 0)};
    ReceiverVector transponders{Point(11, 1, 1, 0, 0, 0), Point(12, 7, 5, 0, 0, 0),
                                Point(12, 8, 2.5, 0, 0, 0), Point(12, 9, 5, 0, 0, 0)};
    const LineIndex ri = IndexOf(receivers), ti = IndexOf(transponders);
    const TransponderOffsetIndex offsets(transponders, ti);
    EXPECT_EQ(FindLineIndex(0, ri, ti), -1);
    EXPECT_EQ(FindLineIndex(1, ri, ti), 1);
    EXPECT_EQ(FindLineIndex(2, ri, ti), -1);
    EXPECT_EQ(FindLineIndex(3, ri, ti), -1);
    EXPECT_EQ(FindLineIndex(-1, ri, ti), -1);

    EXPECT_EQ(FindReceiverAtOffset(1, 1, ri, ti, receivers, transponders, offsets), 2);
    EXPECT_EQ(FindReceiverAtOffset(1, 2, ri, ti, receivers, transponders, offsets),
              1); // first of two
    EXPECT_EQ(FindReceiverAtOffset(0, 0, ri, ti, receivers, transponders, offsets),
              -1); // no transponders
    EXPECT_EQ(FindReceiverAtOffset(1, 9, ri, ti, receivers, transponders, offsets), -1);
}

// A transponder without a cable offset (no "[TRAN_Y]" line gave it one, or
// one that is not finite) is not interpolated at the missing-value mark: it
// keeps what it had and is named; a receiver without one is no model point.
TEST(AssignPreplotPositions, NoCableOffsetIsNeverAnAbscissa) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    const double inf = std::numeric_limits<double>::infinity();
    const std::string noPosition = "No preplot position for transponder: line 10 ID 3";
    struct Case {
        const char* name;
        double transponderOffset;
        int receiverWithoutOffset; // -1 none
        std::string warning;       // empty: placed on the line
    };
    const Case cases[] = {
        {"offset given", 3.5, -1, ""},
        {"missing offset", kMissingDouble, -1, noPosition + " (it has no cable offset)"},
        {"infinite offset", inf, -1, noPosition + " (it has no cable offset)"},
        {"not a number", std::nan(""), -1, noPosition + " (it has no cable offset)"},
        // The window around number 3 is receivers 2 to 4: with receiver 2
        // out, two points are left, which the straight-line method needs
        // valid results for, as preplot receivers never are.
        {"a receiver of the window without offset", 3.5, 1, noPosition},
        // Outside the window it changes nothing.
        {"a receiver elsewhere without offset", 3.5, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverVector receivers;
        AddLine(receivers, 10, 1, 6);
        if (c.receiverWithoutOffset >= 0)
            receivers[static_cast<std::size_t>(c.receiverWithoutOffset)].cable_offset =
                kMissingDouble;
        ReceiverVector transponders{Point(10, 3, c.transponderOffset, 0, 0, 0, 0)};
        std::vector<std::string> warnings;
        AssignPreplotPositions(receivers, transponders, IndexOf(receivers), IndexOf(transponders),
                               &warnings);
        if (c.warning.empty()) {
            EXPECT_NEAR(transponders[0].preplot_easting, 1000 + 25 * 3.5, kPositionTolerance);
            EXPECT_NEAR(transponders[0].preplot_northing, 500 - 10 * 3.5, kPositionTolerance);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(transponders[0].preplot_easting, 0);
            EXPECT_EQ(transponders[0].preplot_northing, 0);
            EXPECT_EQ(transponders[0].preplot_depth, 0);
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        }
        EXPECT_TRUE(bridge.Messages().empty());
    }
}
