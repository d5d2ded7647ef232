#include "plots/Pickplotmodel.h"

#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Every character 7 pixels wide, every text 13 high, at 96 pixels per inch.
class FixedMeasure final : public TextMeasure {
public:
    int32_t TextWidth(std::string_view text, int32_t) const override {
        return 7 * static_cast<int32_t>(text.size());
    }
    int32_t TextHeight(std::string_view, int32_t) const override { return 13; }
    int32_t PixelsPerInch() const override { return 96; }
};

constexpr int32_t kCw = 7, kCh = 13;

PickPlotSurface Screen(int32_t w, int32_t h) {
    PickPlotSurface s;
    s.plot_width = s.page_width = w;
    s.plot_height = s.page_height = h;
    return s;
}

PickPlotSurface Page() {
    PickPlotSurface s;
    s.page_width = 850;
    s.page_height = 1100;
    s.plot_width = 800;
    s.plot_height = 500;
    s.header_height = 24;
    s.page = true;
    return s;
}

struct Survey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;

    int Pick(double t, double d, int32_t status = kObsGood, int32_t transponder = 0,
             int32_t source = 0, char type = kObsPick, bool flag = true) {
        FB_struct o;
        o.type = type;
        o.raw = t;
        o.adjusted = d;
        o.status = status;
        o.pick_plot = flag;
        o.transponder_index = transponder;
        o.source_index = source;
        observations.push_back(o);
        return static_cast<int>(observations.size()) - 1;
    }
};

Survey WithKeys(int transponders) {
    Survey s;
    for (int i = 0; i < transponders; ++i) {
        receiver_struct r;
        r.line = 2000 + i;
        r.number = 100 + i;
        r.index = 1;
        s.transponders.push_back(r);
    }
    source_struct src;
    src.line = 1001;
    src.point = 5004.5;
    s.sources.push_back(src);
    return s;
}

// A model over the survey drawn on a plain screen picture.
// Where the screen shows an observation's pick.
struct ScreenPt {
    int32_t x = 0, y = 0;
};
ScreenPt ScreenPoint(const PickPlotModel& m, int32_t observation) {
    ScreenPt p;
    EXPECT_TRUE(m.ScreenPointOf(observation, p.x, p.y)) << observation;
    return p;
}

PickPlotModel Drawn(Survey& s, PickPlotSurface surface = Screen(600, 400)) {
    PickPlotModel m(&s.sources, &s.transponders, &s.observations);
    m.ComputeExtents(surface, kCw, kCh);
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    m.ScreenDrawn(marks);
    return m;
}

} // namespace

TEST(PickPlotModel, TransformsAreExactInversesOnScreenAndPage) {
    Survey s = WithKeys(1);
    s.Pick(120.5, 310);
    s.Pick(480, 1900);
    for (const PickPlotSurface& surface : {Screen(600, 400), Screen(1733, 911), Page()}) {
        PickPlotModel m(&s.sources, &s.transponders, &s.observations);
        m.ComputeExtents(surface, kCw, kCh);
        ASSERT_TRUE(m.ScalesUsable());
        for (const auto& [px, py] : {std::pair{m.left_margin, 30},
                                     {m.left_margin + 17, 201},
                                     {surface.page_width - 10, surface.page_height - 60}}) {
            double t = 0, d = 0;
            m.PickAt(px, py, t, d);
            int32_t x = -1, y = -1;
            ASSERT_TRUE(m.MoveToPick(t, d, x, y));
            EXPECT_EQ(x, px) << surface.page_width;
            EXPECT_EQ(y, py) << surface.page_width;
        }
        // The extreme picks land on the data area's edges.
        int32_t x = 0, y = 0;
        ASSERT_TRUE(m.MoveToPick(120.5, 310, x, y));
        EXPECT_EQ(x, m.left_margin);
        EXPECT_EQ(y, surface.page_height - m.bottom_margin);
        ASSERT_TRUE(m.MoveToPick(480, 1900, x, y));
        EXPECT_EQ(x, m.left_margin + m.draw_width);
        EXPECT_EQ(y, surface.page_height - m.bottom_margin - m.draw_height);
    }
}

TEST(PickPlotModel, MarginsOnScreenAndCentredOnPage) {
    Survey s = WithKeys(1);
    PickPlotModel m(&s.sources, &s.transponders, &s.observations);
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    EXPECT_EQ(m.left_margin, 14 * kCw);
    EXPECT_EQ(m.right_margin, 6 * kCw);
    EXPECT_EQ(m.top_margin, 4 * kCh);
    EXPECT_EQ(m.bottom_margin, 6 * kCh);
    EXPECT_EQ(m.draw_width, 600 - 20 * kCw);
    EXPECT_EQ(m.draw_height, 400 - 10 * kCh);
    m.ComputeExtents(Page(), kCw, kCh);
    EXPECT_EQ(m.left_margin, 14 * kCw + 25);
    EXPECT_EQ(m.bottom_margin, 6 * kCh + 300);
    EXPECT_EQ(m.draw_width, 800 - 20 * kCw);
}

TEST(PickPlotModel, NoPicksLeavesTheRangesAndDrawsOnlyTitlesAndAxisLines) {
    Survey s = WithKeys(1);
    s.Pick(100, 200, kObsNotUsed); // not used: not part of the plot
    PickPlotModel m = Drawn(s);
    EXPECT_EQ(m.min_time, 1e300);
    EXPECT_EQ(m.max_time, -1e300);
    EXPECT_FALSE(m.ScalesUsable());
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    EXPECT_TRUE(marks.empty());
    const PickAxes axes = m.DrawAxes(FixedMeasure());
    EXPECT_TRUE(axes.ticks.empty());
    EXPECT_TRUE(axes.labels.empty());
    EXPECT_EQ(axes.time_title.text, "Pick Time - t (msec)");
    EXPECT_EQ(axes.distance_title.text, "Horizontal Pick Distance - d (metres)");
    const int32_t ax = 3 * m.left_margin / 4, ay = 400 - m.bottom_margin / 2 - 1;
    EXPECT_EQ(axes.time_axis.x1, ax);
    EXPECT_EQ(axes.time_axis.y1, ay);
    EXPECT_EQ(axes.time_axis.x2, 595);
    EXPECT_EQ(axes.distance_axis.y2, 5);
    const PickReadout r = m.Readout(300, 200);
    EXPECT_EQ(r.time, "t: ");
    EXPECT_EQ(r.time_distance, " ");
    std::vector<int32_t> hits;
    m.HitTest(300, 200, hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(m.ZoomRectangle(100, 100, 200, 200, true, 20, 600, 400), PickZoom::Ignored);
}

TEST(PickPlotModel, SinglePickWidensBothRangesToTwoUnits) {
    Survey s = WithKeys(1);
    s.Pick(250, 700);
    PickPlotModel m = Drawn(s);
    EXPECT_DOUBLE_EQ(m.min_time, 249);
    EXPECT_DOUBLE_EQ(m.max_time, 251);
    EXPECT_DOUBLE_EQ(m.min_distance, 699);
    EXPECT_DOUBLE_EQ(m.max_distance, 701);
    EXPECT_TRUE(m.ScalesUsable());
}

TEST(PickPlotModel, TwentyMillisecondsOnFourInchesStepsByFiveWithoutDecimals) {
    Survey s = WithKeys(1);
    s.Pick(100, 10);
    s.Pick(120, 30.25);
    PickPlotModel m = Drawn(s, Screen(4 * 96, 600));
    const PickAxes axes = m.DrawAxes(FixedMeasure());
    std::vector<std::string> times;
    for (const PickText& t : axes.labels)
        if (t.y >= 560)
            times.push_back(t.text);
    EXPECT_EQ(times, (std::vector<std::string>{"100", "105", "110", "115", "120"}));
    // Ticks hang from the base line, labels centred under them.
    ASSERT_FALSE(axes.ticks.empty());
    EXPECT_EQ(axes.ticks[0].y1 - axes.ticks[0].y2, 13);
}

TEST(PickPlotModel, TickLoopsStayBounded) {
    struct Case {
        const char* name;
        double lo, hi;
        std::vector<std::string> first; // the first time labels
    };
    const Case cases[] = {
        {"near 1e12 ms", 1e12, 1e12 + 40, {"1000000000000", "1000000000010"}},
        {"below -100 steps", -1000, -800, {"-1000", "-950"}},
        {"far beyond double steps", 1e17, 1e17 + 64, {}},
        {"a span beyond counting", -1e200, 1e200, {}},
    };
    for (const Case& c : cases) {
        Survey s = WithKeys(1);
        s.Pick(c.lo, 0);
        s.Pick(c.hi, 10);
        PickPlotModel m = Drawn(s, Screen(800, 600));
        const PickAxes axes = m.DrawAxes(FixedMeasure());
        std::vector<std::string> times;
        for (const PickText& t : axes.labels)
            if (t.y > 500)
                times.push_back(t.text);
        EXPECT_LT(axes.labels.size(), 100u) << c.name;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            ASSERT_LT(i, times.size()) << c.name;
            EXPECT_EQ(times[i], c.first[i]) << c.name;
        }
    }
}

TEST(PickPlotModel, TimeLabelsStayApartOnAWidePicture) {
    for (const double last : {1100.0, 1250.0, 5300.0}) {
        SCOPED_TRACE(last);
        Survey s = WithKeys(1);
        s.Pick(0, 10);
        s.Pick(last, 3000);
        PickPlotModel m = Drawn(s, Screen(1900, 600));
        const PickAxes axes = m.DrawAxes(FixedMeasure());
        std::vector<const PickText*> times;
        for (const PickText& t : axes.labels)
            if (t.y > 560)
                times.push_back(&t);
        ASSERT_GE(times.size(), 5u);
        EXPECT_LE(times.size(), 25u);
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i]->x -
                          (times[i - 1]->x + kCw * static_cast<int32_t>(times[i - 1]->text.size())),
                      kCh)
                << times[i]->text;
    }
}

TEST(PickPlotModel, PicksAtOneHugeTimeStillShow) {
    for (const double t : {1e16, 3e17}) {
        SCOPED_TRACE(t);
        Survey s = WithKeys(1);
        s.Pick(t, 100);
        s.Pick(t, 900);
        PickPlotModel m = Drawn(s);
        EXPECT_TRUE(m.ScalesUsable());
        std::vector<PickMark> marks;
        m.BuildMarks(marks);
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].x, marks[1].x);
        EXPECT_GT(marks[0].y, marks[1].y);                       // the longer distance higher up
        EXPECT_FALSE(m.DrawAxes(FixedMeasure()).labels.empty()); // the distance labels
    }
}

TEST(PickPlotModel, TimeTitleOfAPageStandsClearOfTheFooterAndTheLabels) {
    Survey s = WithKeys(1);
    s.Pick(100, 10);
    s.Pick(300, 900);
    PickPlotModel m = Drawn(s, Page());
    const PickAxes axes = m.DrawAxes(FixedMeasure());
    const int32_t footerTop = 1100 - kCh;
    EXPECT_LE(axes.time_title.y + kCh, footerTop);
    for (const PickText& t : axes.labels) {
        if (t.y > 800) { // the time labels
            EXPECT_GE(axes.time_title.y, t.y + kCh) << t.text;
        }
    }
}

TEST(PickPlotModel, AxisTitlesFitAlongTheirAxesAtEverySize) {
    // The titles take the longest form that fits, kept within the picture
    // (the frame on a page), and stand as far from their axes on a page as
    // on the screen, wherever the plot area is centred on the paper.
    PickPlotSurface portrait = Page(); // a wide plot centred on a tall page
    PickPlotSurface tall = Page();     // a tall plot centred on a wide page
    tall.page_width = 1100, tall.page_height = 850, tall.plot_width = 400, tall.plot_height = 800;
    struct Case {
        const char* name;
        PickPlotSurface surface;
        const char* time;
        const char* distance;
    } cases[] = {
        {"large", Screen(600, 400), "Pick Time - t (msec)",
         "Horizontal Pick Distance - d (metres)"},
        {"default", Screen(531, 200), "Pick Time - t (msec)", "Pick Distance - d (metres)"},
        {"short", Screen(531, 120), "Pick Time - t (msec)", "d (metres)"},
        {"narrow", Screen(150, 60), "t (msec)", "d"},
        {"tiny", Screen(60, 5), "", ""}, // no form fits: no title
        {"portrait page", portrait, "Pick Time - t (msec)",
         "Horizontal Pick Distance - d (metres)"},
        {"landscape page", tall, "Pick Time - t (msec)", "Horizontal Pick Distance - d (metres)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = WithKeys(1);
        s.Pick(100, 10);
        s.Pick(300, 900);
        PickPlotModel m = Drawn(s, c.surface);
        const PickPlotSurface& f = c.surface;
        const PickAxes axes = m.DrawAxes(FixedMeasure());
        EXPECT_EQ(axes.time_title.text, c.time);
        EXPECT_EQ(axes.distance_title.text, c.distance);
        if (axes.time_title.text.empty())
            continue;
        const auto width = [](const PickText& t) { return kCw * int32_t(t.text.size()); };
        const int32_t axisX = axes.distance_axis.x1, axisY = axes.time_axis.y1;
        // Along the time axis, right of the distance axis.
        EXPECT_GE(axes.time_title.x, axisX);
        EXPECT_LE(axes.time_title.x + width(axes.time_title), axes.time_axis.x2 + 5);
        // Turned, the distance title runs up from its anchor, within the picture
        // or the frame.
        const int32_t top = f.page ? axes.distance_axis.y2 : 0;
        const int32_t bottom = f.page ? axisY + 1 : f.plot_height;
        EXPECT_GE(axes.distance_title.y - width(axes.distance_title), top);
        EXPECT_LE(axes.distance_title.y, bottom);
        // Near their axes: below the time labels, left of the distance labels,
        // by what the screen leaves.
        EXPECT_GE(axes.time_title.y, axisY + kCh / 2);
        EXPECT_LE(axes.time_title.y, axisY + 3 * kCh);
        EXPECT_LE(axes.distance_title.x + kCh, axisX);
        EXPECT_GE(axes.distance_title.x, axisX - 11 * kCw);
    }
}

TEST(PickPlotModel, StatusAndButtonsDecideWhatIsDrawnInWhichColour) {
    struct Case {
        int32_t status;
        bool good, bad;
        bool drawn;
        TColor colour;
    };
    const Case cases[] = {
        {kObsGood, true, false, true, 0x008000},  {kObsAutoWeighted, true, false, true, 0x00FFFF},
        {kObsRejected, true, false, false, 0},    {kObsAutoRejected, false, true, true, 0x0000FF},
        {kObsGated, false, true, true, 0x0000FF}, {kObsRejected, false, true, true, 0x0000FF},
        {kObsGood, false, true, false, 0},        {kObsAutoWeighted, false, true, false, 0},
        {kObsNotUsed, true, true, false, 0},
    };
    for (const Case& c : cases) {
        Survey s = WithKeys(1);
        s.Pick(100, 100); // fixes the ranges
        s.Pick(200, 300);
        s.observations[0].status = c.status;
        PickPlotModel m(&s.sources, &s.transponders, &s.observations);
        m.good_shown = c.good;
        m.bad_shown = c.bad;
        m.ComputeExtents(Screen(600, 400), kCw, kCh);
        std::vector<PickMark> marks;
        m.BuildMarks(marks);
        const bool drawn = !marks.empty() && marks.front().observation == 0;
        EXPECT_EQ(drawn, c.drawn) << c.status << c.good << c.bad;
        if (drawn) {
            EXPECT_EQ(marks.front().colour, c.colour) << c.status;
        }
    }
}

TEST(PickPlotModel, OnlyFlaggedPicksAreDrawnInVectorOrder) {
    Survey s = WithKeys(1);
    s.Pick(100, 100);
    s.Pick(150, 150, kObsGood, 0, 0, kObsHorizontalRange);
    s.Pick(160, 150, kObsGood, 0, 0, kObsUsblX);
    s.Pick(170, 150, kObsGood, 0, 0, kObsPick, false);
    s.Pick(120, 120, kObsAutoRejected);
    PickPlotModel m = Drawn(s);
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].observation, 0);
    EXPECT_EQ(marks[1].observation, 4);
    EXPECT_EQ(ScreenPoint(m, 4).x, marks[1].x);
    EXPECT_DOUBLE_EQ(m.max_time, 120); // the others play no part
}

// The single pick of a transponder that failed for too few observations was
// used by no adjustment: it is not drawn as good, cannot be hit, and neither
// its time nor its distance of 0 stretches the ranges.
TEST(PickPlotModel, PicksOfATransponderWithTooFewObservationsTakeNoPart) {
    Survey s = WithKeys(3);
    s.transponders[1].status = kRxFailed;
    s.transponders[1].failures = FailureBit(kFailTooFewObservations);
    s.transponders[2].status = kRxFailed; // adjusted, then failed: its picks were used
    s.transponders[2].failures = FailureBit(kFailConvergence);
    s.Pick(100, 500, kObsGood, 0);
    s.Pick(200, 900, kObsGood, 0);
    const int lone = s.Pick(50, 0, kObsGood, 1);
    const int failed = s.Pick(150, 700, kObsAutoRejected, 2);
    PickPlotModel m = Drawn(s);
    EXPECT_DOUBLE_EQ(m.min_distance, 500);
    EXPECT_DOUBLE_EQ(m.min_time, 100);
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    ASSERT_EQ(marks.size(), 3u);
    for (const PickMark& mark : marks)
        EXPECT_NE(mark.observation, lone);
    EXPECT_EQ(marks[2].observation, failed);
    PickMark mark;
    EXPECT_EQ(m.DrawPicks(lone, mark), PickUpdate::Nothing); // no whole redraw for it
    for (const PickAxes axes = m.DrawAxes(FixedMeasure()); const PickText& label : axes.labels)
        EXPECT_NE(label.text.front(), '-') << label.text;

    // Alone in the plot it leaves the ranges untouched.
    Survey alone = WithKeys(2);
    alone.transponders[1] = s.transponders[1];
    alone.Pick(50, 0, kObsGood, 1);
    const PickPlotModel empty = Drawn(alone);
    EXPECT_FALSE(empty.ScalesUsable());
}

TEST(PickPlotModel, RefreshOfOnePickRedrawsWholeWhenOutsideUnlessZoomed) {
    Survey s = WithKeys(1);
    s.Pick(100, 100);
    s.Pick(200, 300);
    const int inside = s.Pick(150, 200);
    const int beyond = s.Pick(205, 200);
    const int range = s.Pick(900, 900, kObsGood, 0, 0, kObsHorizontalRange);
    PickPlotModel m(&s.sources, &s.transponders, &s.observations);
    m.fixed_extents = true;
    m.min_time = 100, m.max_time = 200, m.min_distance = 100, m.max_distance = 300;
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    PickMark mark;
    EXPECT_EQ(m.DrawPicks(inside, mark), PickUpdate::DrawOne);
    EXPECT_EQ(mark.observation, inside);
    EXPECT_EQ(m.DrawPicks(beyond, mark), PickUpdate::RedrawWhole);
    EXPECT_EQ(m.DrawPicks(range, mark), PickUpdate::Nothing);
    EXPECT_EQ(m.DrawPicks(-1, mark), PickUpdate::Nothing);
    EXPECT_EQ(m.DrawPicks(99, mark), PickUpdate::Nothing);
    m.zoomed = true;
    EXPECT_EQ(m.DrawPicks(beyond, mark), PickUpdate::Nothing); // outside the zoomed view
    EXPECT_EQ(m.DrawPicks(inside, mark), PickUpdate::DrawOne);
}

TEST(PickPlotModel, PicksOffThePictureAreNeitherConvertedNorDrawn) {
    Survey s = WithKeys(1);
    s.Pick(100, 100);
    s.Pick(200, 300);
    s.Pick(1e308, 200);
    s.Pick(150, -1e308);
    s.Pick(std::nan(""), 200);
    PickPlotModel m(&s.sources, &s.transponders, &s.observations);
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    EXPECT_DOUBLE_EQ(m.max_time, 1e308); // fits every finite pick
    m.fixed_extents = true;
    m.min_time = 100, m.max_time = 200, m.min_distance = 100, m.max_distance = 300;
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    EXPECT_EQ(marks.size(), 2u);
}

TEST(PickPlotModel, ClickOnAPickNamesItsTransponder) {
    Survey s = WithKeys(13);
    s.Pick(100, 100, kObsGood, 3);
    s.Pick(200, 300, kObsGood, 12);
    PickPlotModel m = Drawn(s);
    std::vector<int32_t> hits;
    const ScreenPt o = ScreenPoint(m, 1);
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, -1}, {-1, 1}}) {
        m.HitTest(o.x + dx, o.y + dy, hits);
        EXPECT_EQ(hits, std::vector<int32_t>{1});
        EXPECT_EQ(m.PickedTransponder(hits), 12);
    }
    m.HitTest(o.x + 2, o.y, hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(m.PickedTransponder(hits), -1);
    const PickHint hint = m.HintText({1}, FixedMeasure(), 1600);
    EXPECT_EQ(hint.text, "S1001.00-5004.50/R2012.00-112.00-1");
    EXPECT_EQ(hint.line_breaks, 0);
}

TEST(PickPlotModel, HiddenAndUndrawnPicksAreNotHit) {
    Survey s = WithKeys(1);
    s.Pick(100, 100);
    s.Pick(200, 300, kObsAutoRejected);
    PickPlotModel m = Drawn(s);
    const auto [x, y] = ScreenPoint(m, 1);
    std::vector<int32_t> hits;
    m.HitTest(x, y, hits);
    EXPECT_EQ(hits.size(), 1u);
    // B up: the next drawing leaves it out, and with it its hit.
    m.bad_shown = false;
    std::vector<PickMark> marks;
    m.BuildMarks(marks);
    m.ScreenDrawn(marks);
    m.HitTest(x, y, hits);
    EXPECT_TRUE(hits.empty());
    // A pick that was never drawn.
    const int later = s.Pick(150, 200);
    int32_t lx = 0, ly = 0;
    EXPECT_FALSE(m.ScreenPointOf(later, lx, ly));
    // A pick whose status was cleared since.
    s.observations[0].status = kObsNotUsed;
    m.HitTest(ScreenPoint(m, 0).x, ScreenPoint(m, 0).y, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(PickPlotModel, HintBlanksMissingIndexesAndStaysCompact) {
    Survey s = WithKeys(1);
    s.Pick(100, 100, kObsGood, -1, -1);
    s.Pick(100, 100, kObsGood, 7, 3); // out of range
    for (int i = 0; i < 150; ++i)
        s.Pick(200, 300);
    PickPlotModel m = Drawn(s);
    std::vector<int32_t> hits;
    m.HitTest(ScreenPoint(m, 0).x, ScreenPoint(m, 0).y, hits);
    ASSERT_EQ(hits, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m.HintText(hits, FixedMeasure(), 1600).text, "S-/R--;  S-/R--");
    EXPECT_EQ(m.PickedTransponder(hits), -1);

    m.HitTest(ScreenPoint(m, 2).x, ScreenPoint(m, 2).y, hits);
    ASSERT_EQ(hits.size(), 150u);
    const PickHint hint = m.HintText(hits, FixedMeasure(), 1600);
    std::size_t items = 0;
    for (std::size_t p = hint.text.find("S1001.00"); p != std::string::npos;
         p = hint.text.find("S1001.00", p + 1))
        ++items;
    EXPECT_EQ(items, static_cast<std::size_t>(kPickHintMaxItems));
    const std::string more = "... and " + std::to_string(150 - kPickHintMaxItems) + " more";
    EXPECT_EQ(hint.text.substr(hint.text.size() - more.size()), more);
    // Lines break once wider than kPickHintMaxLineWidth, whatever the screen.
    const int32_t itemWidth =
        7 * static_cast<int32_t>(std::string("S1001.00-5004.50/R2000.00-100.00-1").size());
    EXPECT_LE(hint.line_breaks, kPickHintMaxItems / 2);
    EXPECT_LE(hint.width, kPickHintMaxLineWidth + itemWidth + 7 * 3);
    // A narrow screen narrows the lines further.
    EXPECT_LT(m.HintText(hits, FixedMeasure(), 300).width, hint.width);
}

TEST(PickPlotModel, ReadoutsAndSlope) {
    Survey s = WithKeys(1);
    s.Pick(0, 0);
    s.Pick(100, 500);
    PickPlotModel m = Drawn(s);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(m.MoveToPick(0, 0, x0, y0));
    ASSERT_TRUE(m.MoveToPick(100, 500, x1, y1));
    const PickReadout atZero = m.Readout(x0, y0);
    EXPECT_EQ(atZero.time, "t: 0.0");
    EXPECT_EQ(atZero.distance, "d: 0.0");
    EXPECT_EQ(atZero.time_distance, " ");
    const PickReadout far = m.Readout(x1, y1);
    EXPECT_EQ(far.time, "t: 100.0");
    EXPECT_EQ(far.time_distance, "d/t: 5.000");
    EXPECT_EQ(m.SlopeText(x0, y0, x0, y1), "slope: 0.000");
    EXPECT_EQ(m.SlopeText(x0, y0, x1, y1), "slope: 5.000");
}

TEST(PickPlotModel, RangeZoomTakesTheRectangleAndKeepsTheNarrowestSpan) {
    Survey s = WithKeys(1);
    s.Pick(0, 0);
    s.Pick(100, 500);
    PickPlotModel m = Drawn(s);
    int32_t xa = 0, ya = 0, xb = 0, yb = 0;
    ASSERT_TRUE(m.MoveToPick(20, 100, xa, ya));
    ASSERT_TRUE(m.MoveToPick(60, 300, xb, yb));
    EXPECT_EQ(m.ZoomRectangle(xb, yb, xa, ya, true, 20, 600, 400), PickZoom::Ranges);
    EXPECT_NEAR(m.min_time, 20, 0.5 / m.time_scale);
    EXPECT_NEAR(m.max_time, 60, 0.5 / m.time_scale);
    EXPECT_NEAR(m.min_distance, 100, 0.5 / m.distance_scale);
    EXPECT_NEAR(m.max_distance, 300, 0.5 / m.distance_scale);
    EXPECT_TRUE(m.fixed_extents);
    EXPECT_TRUE(m.zoomed);
    // Nine pixels either way: nothing.
    const double before = m.min_time;
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    EXPECT_EQ(m.ZoomRectangle(100, 100, 109, 300, true, 20, 600, 400), PickZoom::Ignored);
    EXPECT_EQ(m.min_time, before);
    // Deep zoom stops at 0.01 ms and 0.01 m about the rectangle's centre.
    for (int i = 0; i < 12; ++i) {
        m.ComputeExtents(Screen(600, 400), kCw, kCh);
        m.ZoomRectangle(300, 150, 310, 160, true, 20, 600, 400);
    }
    EXPECT_NEAR(m.max_time - m.min_time, kPickMinZoomSpan, 1e-9);
    EXPECT_NEAR(m.max_distance - m.min_distance, kPickMinZoomSpan, 1e-9);
    EXPECT_TRUE(m.ZoomOriginal());
    EXPECT_FALSE(m.fixed_extents);
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    EXPECT_DOUBLE_EQ(m.max_time, 100);
}

TEST(PickPlotModel, MagnifyingDoublesThePictureAndScrollsToTheRectangle) {
    Survey s = WithKeys(1);
    s.Pick(0, 0);
    s.Pick(100, 500);
    PickPlotModel m = Drawn(s, Screen(600, 400));
    ASSERT_EQ(m.ZoomRectangle(150, 100, 450, 300, false, 20, 600, 400), PickZoom::Magnify);
    EXPECT_FLOAT_EQ(m.zoom_x, 2.0f);
    EXPECT_FLOAT_EQ(m.zoom_y, 1.9f); // the status bar's height taken off
    EXPECT_EQ(m.scroll_x, 300);
    EXPECT_NEAR(m.scroll_y, 190, 1); // single-precision factors, truncated
    EXPECT_TRUE(m.zoomed);
    EXPECT_FALSE(m.fixed_extents);
    int32_t w = 0, h = 0;
    PickPlotModel::PictureSize(600, 400, m.zoom_x, m.zoom_y, w, h);
    EXPECT_EQ(w, 1200);
    EXPECT_NEAR(h, 760, 1);
    EXPECT_TRUE(m.ZoomOriginal());
    EXPECT_FALSE(m.ZoomOriginal()); // nothing more to rebuild
    EXPECT_EQ(m.zoom_x, 1.0f);
    EXPECT_EQ(m.scroll_x, 0);
}

TEST(PickPlotModel, MagnificationIsCapped) {
    Survey s = WithKeys(1);
    s.Pick(0, 0);
    s.Pick(100, 500);
    PickPlotModel m = Drawn(s, Screen(600, 400));
    // Three small rectangles in a row would ask for 60^3 times the picture.
    for (int i = 0; i < 3; ++i) {
        int32_t w = 0, h = 0;
        PickPlotModel::PictureSize(600, 400, m.zoom_x, m.zoom_y, w, h);
        m.ComputeExtents(Screen(w, h), kCw, kCh);
        ASSERT_EQ(m.ZoomRectangle(w / 2, h / 2, w / 2 + 10, h / 2 + 10, false, 20, 600, 400),
                  PickZoom::Magnify);
        PickPlotModel::PictureSize(600, 400, m.zoom_x, m.zoom_y, w, h);
        EXPECT_LE(w, kPickPictureMaxSide);
        EXPECT_LE(h, kPickPictureMaxSide);
        EXPECT_LE(int64_t{w} * h, kPickPictureMaxPixels);
        EXPECT_GE(m.scroll_x, 0);
        EXPECT_LE(m.scroll_x, w);
    }
    int32_t w = 0, h = 0;
    PickPlotModel::PictureSize(600, 400, 1e30f, 1e30f, w, h);
    EXPECT_LE(int64_t{w} * h, kPickPictureMaxPixels);
    EXPECT_GT(w, 1000);
}

TEST(PickPlotModel, NeverPlacedWindowOpensAtTheWorkAreasLeft) {
    const WorkArea area{0, 40, 1600, 1000};
    window_placement_struct p;
    p.Left = kPlacementNeverSet;
    p.Top = 500;
    const WindowRect first = PlacePlotWindow(p, area, 433, 302, false);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 40);
    EXPECT_EQ(first.width, 433);
}

TEST(PickPlotModel, PageBackgroundHasTheFurnitureAndTheMarginsOfTheHeaderFont) {
    Survey s = WithKeys(1);
    s.Pick(100, 100);
    s.Pick(200, 300);
    PickPlotModel m(&s.sources, &s.transponders, &s.observations);
    DisplayList list;
    m.BuildBackground(list, Page(), FixedMeasure(), "Line 7", false);
    ASSERT_FALSE(list.commands.empty());
    EXPECT_EQ(list.commands.front().op, PlotOp::Fill);
    EXPECT_EQ(list.commands.front().colour, kWhite);
    EXPECT_EQ(m.Surface().header_height, 19); // 1.5 x 13
    EXPECT_NE(std::find(list.texts.begin(), list.texts.end(), "Line 7"), list.texts.end());
    list.Clear();
    m.BuildBackground(list, Page(), FixedMeasure(), "", true);
    EXPECT_NE(list.commands.front().op, PlotOp::Fill); // the paper is not filled
    list.Clear();
    m.BuildBackground(list, Screen(600, 400), FixedMeasure(), "", false);
    ASSERT_EQ(list.commands.size(), 1u);
    EXPECT_EQ(list.commands.front().colour, kBlack);
    EXPECT_EQ(m.Surface().header_height, 0);
}

// A run followed from a picture without picks: the published transponders'
// picks are drawn alone (Redraw) until the ranges stand, then stamped; a pick
// outside the ranges grows them with room to spare, and the end of the
// follow fits them to the picks again.
TEST(PickPlotModel, FollowingARunFromAnEmptyPicture) {
    Survey s = WithKeys(3);
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 4; ++k)
            s.Pick(100 + 10 * k + t, 200 + 20 * k + t, kObsGood, t, 0, kObsPick, false);
    PickPlotModel m = Drawn(s);
    auto flag = [&](int t) {
        for (FB_struct& o : s.observations)
            if (o.transponder_index == t)
                o.pick_plot = true;
    };
    // What the window does on a Redraw.
    auto redraw = [&] {
        m.ComputeExtents(Screen(600, 400), kCw, kCh);
        std::vector<PickMark> marks;
        m.BuildFollowedMarks(marks);
        m.ScreenDrawnFollowed(marks);
        return marks;
    };
    std::vector<PickMark> added;

    flag(0);
    ASSERT_EQ(m.FollowTransponders({0}, added), PickFollow::Redraw); // no scales yet
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(m.RunRanges());
    EXPECT_LT(m.min_time, 100);
    EXPECT_GT(m.max_time, 130);
    const std::vector<PickMark> first = redraw();
    ASSERT_EQ(first.size(), 4u);

    flag(1);
    ASSERT_EQ(m.FollowTransponders({1}, added), PickFollow::Stamp);
    ASSERT_EQ(added.size(), 4u);
    // The marks a whole drawing with these scales would make.
    std::vector<PickMark> whole;
    m.BuildMarks(whole);
    for (const PickMark& a : added) {
        const auto it = std::find_if(whole.begin(), whole.end(), [&](const PickMark& w) {
            return w.observation == a.observation;
        });
        ASSERT_NE(it, whole.end());
        EXPECT_EQ(it->x, a.x);
        EXPECT_EQ(it->y, a.y);
        EXPECT_EQ(it->colour, a.colour);
    }
    std::vector<int32_t> hits;
    m.HitTest(added[0].x, added[0].y, hits);
    EXPECT_NE(std::find(hits.begin(), hits.end(), added[0].observation), hits.end());
    // Published again unchanged: nothing to add.
    EXPECT_EQ(m.FollowTransponders({1}, added), PickFollow::Stamp);
    EXPECT_TRUE(added.empty());

    // A drawn pick that moved, and a pick beyond the ranges.
    s.observations[4].adjusted += 10; // transponder 1's first pick
    EXPECT_EQ(m.FollowTransponders({1}, added), PickFollow::Redraw);
    ASSERT_EQ(redraw().size(), 8u);
    s.observations.back().raw = 500; // transponder 2's last pick
    flag(2);
    EXPECT_EQ(m.FollowTransponders({2}, added), PickFollow::Redraw);
    EXPECT_GT(m.max_time, 500);
    ASSERT_EQ(redraw().size(), 12u);

    m.EndFollow();
    EXPECT_FALSE(m.RunRanges());
    m.ComputeExtents(Screen(600, 400), kCw, kCh);
    EXPECT_DOUBLE_EQ(m.max_time, 500);
    EXPECT_DOUBLE_EQ(m.min_time, 100);
}

// Over a whole picture a follow only stamps picks not yet shown; a shown pick
// that changes colour or leaves the view needs the whole plot again.
TEST(PickPlotModel, FollowingOverAWholePicture) {
    Survey s = WithKeys(2);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            s.Pick(100 + 10 * k + t, 200 + 20 * k + t, kObsGood, t);
    const int late = s.Pick(115, 230, kObsGood, 1, 0, kObsPick, false);
    PickPlotModel m = Drawn(s);
    std::vector<PickMark> added;
    EXPECT_EQ(m.FollowTransponders({0, 1}, added), PickFollow::Stamp);
    EXPECT_TRUE(added.empty());

    s.observations[static_cast<std::size_t>(late)].pick_plot = true;
    EXPECT_EQ(m.FollowTransponders({1}, added), PickFollow::Stamp);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].observation, late);

    s.observations[0].status = kObsAutoRejected; // red now
    EXPECT_EQ(m.FollowTransponders({0}, added), PickFollow::Rebuild);
    EXPECT_TRUE(added.empty());
    m = Drawn(s);
    s.observations[1].raw = 1000; // beyond the ranges
    EXPECT_EQ(m.FollowTransponders({0}, added), PickFollow::Rebuild);
    EXPECT_GT(m.max_time, 1000);
    // Out-of-range transponders are passed over.
    m = Drawn(s);
    EXPECT_EQ(m.FollowTransponders({-1, 7}, added), PickFollow::Stamp);
}

// The hits of a drawing made in shares on several threads are those of one
// pass: every pixel hits the same picks, each pick is shown where it was,
// and a run's follow finds the same picks drawn.
TEST(PickPlotModel, HitsMadeInSharesAreThoseOfOnePass) {
    Survey s = WithKeys(3);
    uint32_t seed = 5;
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / double(1u << 24);
    };
    // Crowded picks of three colours: many share a pixel.
    for (int k = 0; k < 3000; ++k)
        s.Pick(uniform(100, 140), uniform(200, 260),
               k % 7 == 0 ? kObsAutoRejected : (k % 5 == 0 ? kObsAutoWeighted : kObsGood), k % 3);
    PickPlotModel one = Drawn(s, Screen(120, 90));
    PickPlotModel shared(&s.sources, &s.transponders, &s.observations);
    shared.ComputeExtents(Screen(120, 90), kCw, kCh);
    for (const std::size_t parts : {std::size_t(1), std::size_t(3), std::size_t(8)}) {
        SCOPED_TRACE(parts);
        const std::size_t picks = shared.PickList().size();
        std::vector<std::size_t> starts;
        std::vector<std::vector<PickMark>> shares(parts);
        for (std::size_t k = 0; k <= parts; ++k)
            starts.push_back(picks * k / parts);
        for (std::size_t k = 0; k < parts; ++k)
            shared.AppendMarks(shares[k], starts[k], starts[k + 1]);
        shared.ScreenDrawnInShares(shares, starts);
        std::vector<int32_t> a, b;
        for (int32_t y = -1; y <= 91; ++y)
            for (int32_t x = -1; x <= 121; ++x) {
                one.HitTest(x, y, a);
                shared.HitTest(x, y, b);
                ASSERT_EQ(a, b) << x << "," << y;
            }
        for (std::size_t i = 0; i < s.observations.size(); ++i) {
            int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            const bool shown = one.ScreenPointOf(static_cast<int32_t>(i), x1, y1);
            ASSERT_EQ(shared.ScreenPointOf(static_cast<int32_t>(i), x2, y2), shown) << i;
            if (shown) {
                EXPECT_EQ(std::make_pair(x1, y1), std::make_pair(x2, y2)) << i;
            }
        }
        std::vector<PickMark> added1, added2;
        EXPECT_EQ(one.FollowTransponders({0, 1, 2}, added1),
                  shared.FollowTransponders({0, 1, 2}, added2));
        EXPECT_TRUE(added1.empty());
        EXPECT_TRUE(added2.empty());
    }
}

namespace {

// Text sizes in the proportions of the desktop's Arial: cells 1.45 times the
// point size high, characters 0.6 of a cell wide (at 96 per inch the page
// header's X is 9 x 23 pixels, a tick label's digit 7 x 18).
class DesktopMeasure final : public TextMeasure {
public:
    int32_t TextWidth(std::string_view text, int32_t size) const override {
        return static_cast<int32_t>(text.size()) * std::max(1, FontCellPixels(size, 96) * 6 / 10);
    }
    int32_t TextHeight(std::string_view, int32_t size) const override {
        return FontCellPixels(size, 96) * 29 / 20;
    }
    int32_t PixelsPerInch() const override { return 96; }
};

// The demo's picks of one transponder: a line from 180 ms at 200 m to 610 ms
// at 900 m, and two rejected picks at 1000 m.
Survey DemoPicks() {
    Survey s = WithKeys(1);
    for (int i = 0; i <= 200; ++i)
        s.Pick(180 + 430.0 * i / 200, 200 + 700.0 * i / 200);
    s.Pick(665, 1000, kObsRejected);
    s.Pick(680, 1005, kObsRejected);
    return s;
}

// A whole drawing as the window paints it: background (ranges, margins,
// furniture), marks and axes.
struct PickDrawing {
    DisplayList list;
    std::vector<PickMark> marks;
    PickAxes axes;
};
PickDrawing DrawPickPlot(PickPlotModel& m, const PickPlotSurface& surface,
                         const TextMeasure& measure) {
    PickDrawing d;
    m.BuildBackground(d.list, surface, measure, "Block A QC", false);
    m.BuildMarks(d.marks);
    d.axes = m.DrawAxes(measure);
    return d;
}

PickPlotSurface PaperPicture(int32_t w, int32_t h) {
    PickPlotSurface s = Screen(w, h);
    s.page = true;
    return s;
}

// A printed page of a printer's size, the plot area in the proportions of
// the last screen picture.
PickPlotSurface PrintedPage(int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight) {
    const PageSizes z = PrintPageSizes(w, h, screenWidth, screenHeight);
    PickPlotSurface s;
    s.page_width = z.page_width, s.page_height = z.page_height;
    s.plot_width = z.plot_width, s.plot_height = z.plot_height;
    s.page = true;
    return s;
}

std::vector<const PickText*> LabelsOf(const PickAxes& axes, bool distance) {
    std::vector<const PickText*> labels;
    for (const PickText& t : axes.labels)
        if ((t.y < axes.time_axis.y1) == distance) // time labels hang under the axis
            labels.push_back(&t);
    return labels;
}

} // namespace

// The picks stay inside the axes (a page's frame, under its header) at every
// size the window allows, a page picture of 531 x 208 among them, and an
// axis with room for a tick shows one (two where it has room for two).
TEST(PickPlotModel, PicksStayInsideTheFrameAtEverySize) {
    struct Case {
        std::string name;
        PickPlotSurface surface;
    };
    std::vector<Case> cases = {
        {"page picture 531 x 208", PaperPicture(531, 208)},
        {"screen picture 531 x 208", Screen(531, 208)},
        {"page picture 531 x 120", PaperPicture(531, 120)},
        {"page picture 300 x 60", PaperPicture(300, 60)},
        {"screen picture 120 x 50", Screen(120, 50)},
        {"page picture 1 x 1", PaperPicture(1, 1)},
        {"page picture 2000 x 30", PaperPicture(2000, 30)},
        {"screen picture 30 x 2000", Screen(30, 2000)},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> width(1, 1600), height(1, 1000);
    for (int k = 0; k < 300; ++k) {
        const int32_t w = width(random), h = height(random);
        cases.push_back(
            {"random " + std::to_string(k) + ": " + std::to_string(w) + " x " + std::to_string(h),
             k % 2 == 0 ? PaperPicture(w, h) : Screen(w, h)});
    }
    const DesktopMeasure measure;
    const int32_t h = measure.TextHeight("0", kTickFontSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = DemoPicks();
        PickPlotModel m(&s.sources, &s.transponders, &s.observations);
        const PickDrawing d = DrawPickPlot(m, c.surface, measure);
        const PickPlotSurface& surface = m.Surface();
        // The axes' corner and the frame's top (the header band's lower
        // line on a page), right end and foot.
        const int32_t left = d.axes.distance_axis.x1, top = d.axes.distance_axis.y2;
        // On the screen the time ticks end 3 characters inside the picture.
        const int32_t right = surface.page
                                  ? d.axes.time_axis.x2
                                  : surface.page_width - 3 * measure.TextWidth("X", kPlotFontSize);
        const int32_t foot = d.axes.time_axis.y1;
        // The header band: the page's second rectangle.
        int32_t headerBottom = 0, rectangles = 0;
        for (const PlotCommand& cmd : d.list.commands)
            if (cmd.op == PlotOp::Rectangle && ++rectangles == 2)
                headerBottom = static_cast<int32_t>(cmd.y + cmd.h);
        for (const PickMark& mark : d.marks) {
            EXPECT_TRUE(mark.x - 1 > left && mark.x + 1 < right && mark.y - 1 > top &&
                        mark.y - 1 >= headerBottom && mark.y + 1 < foot)
                << "pick at " << mark.x << ", " << mark.y << " in " << left << "-" << right << ", "
                << top << "-" << foot;
        }
        for (const PickText& t : d.axes.labels) {
            EXPECT_GE(t.y, headerBottom) << t.text;
            EXPECT_GE(t.x, 0) << t.text;
        }
        if (!m.ScalesUsable())
            continue;
        // Room for a tick: a band along the axis a label and its gap long;
        // for two, four of them.
        const std::vector<const PickText*> times = LabelsOf(d.axes, false);
        const std::vector<const PickText*> distances = LabelsOf(d.axes, true);
        const int32_t timeBand = right - left - 2, distanceBand = foot - 1 - (top + 1 + h / 2);
        const int32_t timeLabel = measure.TextWidth("-000.0", kTickFontSize) + h;
        EXPECT_TRUE(timeBand < 2 * timeLabel || times.size() >= 1) << "time band " << timeBand;
        EXPECT_TRUE(timeBand < 4 * timeLabel || times.size() >= 2) << "time band " << timeBand;
        EXPECT_TRUE(distanceBand < 3 * h || distances.size() >= 1)
            << "distance band " << distanceBand;
        EXPECT_TRUE(distanceBand < 6 * h || distances.size() >= 2)
            << "distance band " << distanceBand;
    }
}

// On a page the ticks run over the whole frame, not only over the picks'
// ranges: the tick one step beyond each end would leave the frame (or stand
// in the corner the labels keep clear of). Portrait and landscape pages of
// the default window's picture, and random ones.
TEST(PickPlotModel, PagesTickTheWholeFrame) {
    struct Case {
        std::string name;
        PickPlotSurface surface;
    };
    std::vector<Case> cases = {
        {"A4 portrait", PrintedPage(794, 1123, 531, 250)},
        {"letter portrait", PrintedPage(816, 1056, 531, 250)},
        {"letter landscape", PrintedPage(1056, 816, 531, 250)},
        {"A4 portrait, tall window", PrintedPage(794, 1123, 400, 900)},
    };
    std::mt19937 random(8);
    std::uniform_int_distribution<int32_t> page(600, 2000), screen(200, 1500);
    for (int k = 0; k < 60; ++k)
        cases.push_back({"random " + std::to_string(k),
                         PrintedPage(page(random), page(random), screen(random), screen(random))});
    const DesktopMeasure measure;
    const int32_t h = measure.TextHeight("0", kTickFontSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = DemoPicks();
        PickPlotModel m(&s.sources, &s.transponders, &s.observations);
        const PickDrawing d = DrawPickPlot(m, c.surface, measure);
        ASSERT_TRUE(m.ScalesUsable());
        const int32_t left = d.axes.distance_axis.x1, top = d.axes.distance_axis.y2;
        const int32_t right = d.axes.time_axis.x2, foot = d.axes.time_axis.y1;
        std::vector<double> t, dist;
        for (const PickText* l : LabelsOf(d.axes, false))
            t.push_back(ParseFloatDot(l->text));
        for (const PickText* l : LabelsOf(d.axes, true))
            dist.push_back(ParseFloatDot(l->text));
        ASSERT_GE(t.size(), 2u);
        ASSERT_GE(dist.size(), 2u);
        std::sort(t.begin(), t.end());
        std::sort(dist.begin(), dist.end());
        const double ts = t[1] - t[0], ds = dist[1] - dist[0];
        const auto xOf = [&](double v) {
            return std::lround(m.left_margin + (v - m.min_time) * m.time_scale);
        };
        const auto yOf = [&](double v) {
            return std::lround(m.Surface().page_height - (v - m.min_distance) * m.distance_scale -
                               m.bottom_margin);
        };
        EXPECT_LE(xOf(t.front() - ts), left + 1) << "first time " << t.front();
        EXPECT_GE(xOf(t.back() + ts), right - 1) << "last time " << t.back();
        EXPECT_GE(yOf(dist.front() - ds), foot - 1) << "lowest distance " << dist.front();
        EXPECT_LE(yOf(dist.back() + ds), top + 1 + h / 2) << "highest distance " << dist.back();
    }
}
