/*
 * Checks how the network plot model draws a survey of sources, transponders and observations into
 * a display list, for a screen picture or a page, with a given text measure. The model holds
 * references to the survey's three vectors. Build sets the view extents and the world-to-surface
 * transform, classes each observation, writes the screen points, and places labels and ticks.
 * HitTest, ZoomStep, Pan, ZoomRectangle, Measure and the hint texts then read what the last Build
 * left, so the tests call Build before them and again after changing the view. Helpers make
 * surfaces shaped like the window and printed pages, and pick tick labels out of a list.
 */
#include "plots/Networkplot.h"

#include "common/Stringutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A small survey: sources, transponders and observations placed by hand.
struct Survey {
    // These vectors must be declared before the model, because members are initialised in
    // declaration order and the model binds to them when it is constructed.
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
    NetworkPlotModel model{sources, transponders, observations};

    // Every source is marked, matched and used, so it is drawn and its observations qualify for
    // lines and counts; a test clears a flag afterwards when it needs the other case. Returns the
    // new index.
    int32_t Source(double e, double n, double line = 1, double point = 1) {
        source_struct s;
        s.easting = e, s.northing = n, s.line = line, s.point = point;
        s.marked = s.matched = s.used = true;
        sources.push_back(s);
        return static_cast<int32_t>(sources.size() - 1);
    }
    // The semi-minor axis is half the semi-major. Transponders are numbered 1, 2, ... by position,
    // are marked and have a valid result.
    int32_t Transponder(double e, double n, double sma = 0) {
        receiver_struct t;
        t.current_easting = e, t.current_northing = n, t.semi_major = static_cast<float>(sma);
        t.semi_minor = static_cast<float>(sma / 2);
        t.line = 7, t.number = static_cast<double>(transponders.size() + 1);
        t.marked = true;
        t.result_valid = true;
        transponders.push_back(t);
        return static_cast<int32_t>(transponders.size() - 1);
    }
    // The default status 3 puts the observation in the good class the tests rely on.
    int32_t Observation(int32_t source, int32_t transponder, int32_t status = 3) {
        FB_struct o;
        o.source_index = source, o.transponder_index = transponder, o.status = status;
        o.used = true;
        observations.push_back(o);
        return static_cast<int32_t>(observations.size() - 1);
    }
};

// The screen picture of a visible box of w x h pixels.
NetworkSurface Screen(int32_t w = 204, int32_t h = 164) {
    // The picture is three visible boxes wide and high, each less its 4-pixel border: 204 x 164
    // gives a 600 x 480 picture, and the box is placed at its own width and height from the
    // origin.
    NetworkSurface s;
    s.box_width = w, s.box_height = h;
    s.box_x = w, s.box_y = h;
    s.page_width = s.plot_width = 3 * (w - 4);
    s.page_height = s.plot_height = 3 * (h - 4);
    return s;
}

// The plot area takes the full page width and three quarters of its height: 850 x 1100 gives 850 x
// 825.
NetworkSurface Page(int32_t w = 850, int32_t h = 1100) {
    NetworkSurface s;
    s.page = true;
    s.screen = false;
    s.page_width = w, s.page_height = h;
    s.plot_width = w, s.plot_height = h * 3 / 4;
    return s;
}

// 96 pixels per inch; tests that need another density build their own measure.
const FixedTextMeasure kMeasure(96);

int CountOp(const DisplayList& list, PlotOp op) {
    int n = 0;
    for (const PlotCommand& c : list.commands)
        n += c.op == op;
    return n;
}

// A text command stores an index into the list's shared texts, not the string itself.
std::vector<std::string> Texts(const DisplayList& list) {
    std::vector<std::string> t;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text)
            t.push_back(list.texts[static_cast<std::size_t>(c.text)]);
    return t;
}

} // namespace

// On both a screen and a page, mapping a point to the surface and back returns it within 1e-6 m,
// even far outside the data, as with (-1e6, 1e7).
TEST(NetworkPlotModel, TransformRoundTripsOnScreenAndPage) {
    for (const NetworkSurface& s : {Screen(), Page()}) {
        Survey v;
        v.Transponder(500000, 6000000);
        v.Source(500600, 6000300);
        DisplayList list;
        v.model.Build(list, s, kMeasure);
        const NetworkTransform& t = v.model.Transform();
        ASSERT_TRUE(t.valid);
        for (auto [e, n] : {std::pair{500000.0, 6000000.0},
                            {500600.0, 6000300.0},
                            {500123.456, 6000299.5},
                            {-1e6, 1e7}}) {
            double x, y, e2, n2;
            ASSERT_TRUE(t.ToSurface(e, n, x, y));
            t.ToWorld(x, y, e2, n2);
            EXPECT_NEAR(e2, e, 1e-6) << s.page;
            EXPECT_NEAR(n2, n, 1e-6) << s.page;
        }
        // The data's corners land on the data area's edges.
        double x, y;
        // Minimum easting with maximum northing is the data's north-west corner. Northing grows
        // upward and surface y grows downward, so this corner lands on the top-left of the data
        // area.
        t.ToSurface(500000, 6000300, x, y);
        EXPECT_DOUBLE_EQ(x, t.left_margin);
        EXPECT_DOUBLE_EQ(y, t.top_margin);
    }
}

// The view starts at inverted extents, min 1e300, until data widens it. With no data the transform
// stays invalid and a screen gets only its background. A page still draws its frame and header,
// but no ticks.
TEST(NetworkPlotModel, Extents) {
    {
        SCOPED_TRACE("empty survey: the view stays at its initial extents, nothing drawn");
        Survey v;
        DisplayList list;
        v.model.Build(list, Screen(), kMeasure);
        EXPECT_TRUE(v.model.View().Empty());
        EXPECT_EQ(v.model.View().min_easting, 1e300);
        EXPECT_FALSE(v.model.Transform().valid);
        EXPECT_EQ(list.commands.size(), 1u); // the background
        v.model.Build(list, Page(), kMeasure);
        EXPECT_EQ(CountOp(list, PlotOp::Lines), 0);     // no ticks
        EXPECT_EQ(CountOp(list, PlotOp::Rectangle), 2); // frame and header
    }
    {
        // A single point is padded by 1 m on each side: easting 100 gives 99 to 101.
        SCOPED_TRACE("one point: 2 m around it both ways");
        Survey v;
        v.Transponder(100, 200);
        DisplayList list;
        v.model.Build(list, Screen(), kMeasure);
        EXPECT_DOUBLE_EQ(v.model.View().min_easting, 99);
        EXPECT_DOUBLE_EQ(v.model.View().max_easting, 101);
        EXPECT_DOUBLE_EQ(v.model.View().max_northing - v.model.View().min_northing, 2);
    }
    {
        // Only the degenerate direction is padded; northing keeps its real 700 m span.
        SCOPED_TRACE("all on one easting: 2 m wide");
        Survey v;
        v.Transponder(100, 200);
        v.Transponder(100, 900);
        DisplayList list;
        v.model.Build(list, Screen(), kMeasure);
        EXPECT_DOUBLE_EQ(v.model.View().max_easting - v.model.View().min_easting, 2);
        EXPECT_DOUBLE_EQ(v.model.View().max_northing - v.model.View().min_northing, 700);
    }
    {
        // True scale gives both axes the smaller scale, here the east one: 1000 m east against 100
        // m north. The point (0, 100), the north-west corner, stays on the left margin.
        SCOPED_TRACE("true scale: both scales the smaller, north-west corner kept");
        Survey v;
        v.Transponder(0, 0);
        v.Transponder(1000, 100);
        v.model.switches.true_scale = true;
        DisplayList list;
        v.model.Build(list, Page(), kMeasure);
        const NetworkTransform& t = v.model.Transform();
        EXPECT_DOUBLE_EQ(t.x_scale, t.y_scale);
        EXPECT_DOUBLE_EQ(t.x_scale, t.draw_width / 1000.0);
        double x, y;
        t.ToSurface(0, 100, x, y);
        EXPECT_DOUBLE_EQ(x, t.left_margin);
    }
}

// A step of +60 widens the 600 m view to 620 m about the same centre, 300; -60 narrows it to 580
// m. Either step marks the view fixed, so later Builds keep it.
TEST(NetworkPlotModel, ZoomStepsAndLimits) {
    Survey v;
    v.Transponder(0, 0);
    v.Transponder(600, 600);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    const NetworkView start = v.model.View();
    ASSERT_TRUE(v.model.ZoomStep(60));
    EXPECT_NEAR(v.model.View().max_easting - v.model.View().min_easting, 620, 1e-9);
    EXPECT_NEAR(v.model.View().min_easting + v.model.View().max_easting, 600, 1e-9);
    EXPECT_TRUE(v.model.View().fixed);
    v.model.View() = start;
    ASSERT_TRUE(v.model.ZoomStep(-60));
    EXPECT_NEAR(v.model.View().max_easting - v.model.View().min_easting, 580, 1e-9);

    // However long the button is held, the span stays within its limits.
    for (int k = 0; k < 2000; ++k)
        v.model.ZoomStep(-60);
    EXPECT_GE(v.model.View().max_easting - v.model.View().min_easting, 0.01 - 1e-12);
    EXPECT_FALSE(v.model.ZoomStep(-60));
    for (int k = 0; k < 5000; ++k)
        v.model.ZoomStep(60);
    EXPECT_LE(v.model.View().max_easting - v.model.View().min_easting, 100 * 600 + 1e-6);

    // A survey with no data has no view to scale: the step fails and the view keeps its initial
    // extents.
    Survey empty;
    empty.model.Build(list, Screen(), kMeasure);
    EXPECT_FALSE(empty.model.ZoomStep(60));
    EXPECT_EQ(empty.model.View().min_easting, 1e300);
}

// Pan takes a drag in pixels and converts it with the current scales. A drag of 30 right and 10
// down shifts the view 30 / x_scale m west and 10 / y_scale m north, and fixes it.
TEST(NetworkPlotModel, PanAndZoomRectangle) {
    Survey v;
    v.Transponder(0, 0);
    v.Transponder(600, 600);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    const NetworkView start = v.model.View();
    const double xs = v.model.Transform().x_scale, ys = v.model.Transform().y_scale;
    // A drag to the right by 30 and down by 10 moves the view west and north.
    ASSERT_TRUE(v.model.Pan(30, 10));
    EXPECT_NEAR(v.model.View().min_easting, start.min_easting - 30 / xs, 1e-9);
    EXPECT_NEAR(v.model.View().max_easting, start.max_easting - 30 / xs, 1e-9);
    EXPECT_NEAR(v.model.View().min_northing, start.min_northing + 10 / ys, 1e-9);
    EXPECT_TRUE(v.model.View().fixed);

    v.model.View() = start;
    // Build again so the transform matches the restored view before the rectangle is converted
    // with it.
    v.model.Build(list, Screen(), kMeasure);
    // A rectangle under 10 pixels in either direction is refused and leaves the view unchanged.
    EXPECT_FALSE(v.model.ZoomRectangle(300, 300, 309, 400)); // 9 pixels wide
    EXPECT_FALSE(v.model.ZoomRectangle(300, 300, 400, 309));
    EXPECT_EQ(v.model.View().min_easting, start.min_easting);
    // A rectangle picks the world under its corners.
    const NetworkTransform t = v.model.Transform();
    double e1, n1, e2, n2;
    t.ToWorld(320, 400, e1, n1);
    t.ToWorld(250, 280, e2, n2);
    ASSERT_TRUE(v.model.ZoomRectangle(320, 400, 250, 280));
    EXPECT_NEAR(v.model.View().min_easting, e2, 1e-9);
    EXPECT_NEAR(v.model.View().max_easting, e1, 1e-9);
    EXPECT_NEAR(v.model.View().min_northing, n1, 1e-9);
    EXPECT_NEAR(v.model.View().max_northing, n2, 1e-9);
}

// Whatever the view holds (inverted, far from the origin, NaN, or a span near the double range),
// the tick segments stay under twice the per-axis limit; a normal view gets ticks on both axes.
TEST(NetworkPlotModel, TicksStayBoundedForAnyView) {
    struct Case {
        const char* name;
        double min, max;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{"empty", 1e300, -1e300}, Case{"far away", 1e17, 1e17 + 1000},
                          Case{"not a number", nan, nan}, Case{"huge span", -1e300, 1e300},
                          Case{"normal", 0, 1000}}) {
        SCOPED_TRACE(c.name);
        Survey v;
        v.model.View() = {c.min, c.max, c.min, c.max, true};
        DisplayList list;
        v.model.Build(list, Page(), kMeasure);
        EXPECT_LT(list.SegmentCount(), 2 * kMaxTicksPerAxis);
    }
    Survey v;
    v.model.View() = {0, 1000, 0, 1000, true};
    DisplayList list;
    v.model.Build(list, Page(), kMeasure);
    EXPECT_GT(list.SegmentCount(), 4); // ticks on both axes
}

// The five statuses class as 1, -1, 1, 0, -1: class 1 draws a good line, class 0 a bad one, and -1
// draws nothing. An observation whose source is unmatched is -1 whatever its status.
TEST(NetworkPlotModel, ObservationClassesAndLineColours) {
    Survey v;
    const int32_t t = v.Transponder(0, 0);
    const int32_t s = v.Source(100, 100);
    v.Source(-100, -100);
    const int32_t statuses[] = {1, 2, 3, 4, 5};
    for (int32_t st : statuses)
        v.Observation(s, t, st);
    const int32_t unmatched = v.Observation(1, t, 3);
    v.sources[1].matched = false;
    v.model.switches.good = v.model.switches.bad = true;
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    // Statuses 1 and 3 give the two good lines, status 4 the one bad line, and statuses 2 and 5 no
    // line.
    const int8_t expected[] = {1, -1, 1, 0, -1};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(v.model.ObservationClass(static_cast<std::size_t>(k)), expected[k])
            << "status " << statuses[k];
    EXPECT_EQ(v.model.ObservationClass(static_cast<std::size_t>(unmatched)), -1);
    EXPECT_EQ(list.SegmentCount(0x0000FF), 1); // the Auto-rej line is red
    EXPECT_EQ(list.SegmentCount(0x008000), 2); // the others green
    // G down, B up: only good lines; both up: none, whatever the last
    // drawing made.
    v.model.switches.bad = false;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(list.SegmentCount(0x0000FF), 0);
    v.model.switches.good = false;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(list.SegmentCount(0x0000FF) + list.SegmentCount(0x008000), 0);
    v.model.switches.good = true;
    // Bad lines last (on top) unless G was pressed last.
    v.model.switches.bad = true;
    // With good_last 0 the good lines come first and the bad ones are drawn over them.
    v.model.switches.good_last = 0;
    v.model.Build(list, Screen(), kMeasure);
    std::vector<TColor> order;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Lines && (c.colour == 0x0000FF || c.colour == 0x008000))
            order.push_back(c.colour);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], 0x008000);
    EXPECT_EQ(order[1], 0x0000FF);
    // The counts read only classed entries.
    EXPECT_EQ(v.model.GoodCount(), 2);
    EXPECT_EQ(v.model.BadCount(), 1);
    // A class from an earlier drawing does not outlive a change of status,
    // nor a drawing of nothing while the inputs are read.
    v.observations[0].status = 2;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(v.model.ObservationClass(0), -1);
    EXPECT_EQ(v.model.ObservationClass(2), 1);
    // While reading is set, Build classes nothing, so every observation reads -1, even one classed
    // earlier.
    v.model.reading = true;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(v.model.ObservationClass(2), -1);
    EXPECT_EQ(v.model.ObservationClass(3), -1);
}

// The lines and the good and bad counts of one observation, by what its
// records say: the class, the source's flags, a position of its own, the
// transponder's result and whether the adjustment uses it.
TEST(NetworkPlotModel, LinesAndCountsOfOneObservation) {
    // Each row sets one record's flags and expects its line and counts. Rejected status 2, or an
    // unmatched source without an own position, draws no line. A line is counted good only with
    // status 3, a marked source, a valid result and a used observation. Status 4 is counted bad
    // even when the result is not valid. An own position stands in for the source's flags.
    struct Case {
        const char* what;
        int32_t status;
        bool sourceMarked, sourceMatched, own, resultValid, used;
        int64_t lines, good, bad;
    };
    const Case cases[] = {
        {"good", 3, true, true, false, true, true, 1, 1, 0},
        {"auto-rejected", 4, true, true, false, true, true, 1, 0, 1},
        {"source not marked", 3, false, true, false, true, true, 1, 0, 0},
        {"source not matched", 3, true, false, false, true, true, 0, 0, 0},
        {"own position, source neither", 3, false, false, true, true, true, 1, 1, 0},
        {"own position, auto-rejected", 4, false, false, true, true, true, 1, 0, 1},
        {"result not valid", 3, true, true, false, false, true, 1, 0, 0},
        {"result not valid, auto-rejected", 4, true, true, false, false, true, 1, 0, 1},
        {"not used", 3, true, true, false, true, false, 1, 0, 0},
        {"rejected", 2, true, true, false, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Survey v;
        const int32_t t = v.Transponder(1000, 1000);
        // Transponder sets result_valid, so each case overrides it afterwards.
        v.transponders[static_cast<std::size_t>(t)].result_valid = c.resultValid;
        v.Source(500, 500);
        const int32_t src = v.Source(1300, 1200);
        v.sources[static_cast<std::size_t>(src)].marked = c.sourceMarked;
        v.sources[static_cast<std::size_t>(src)].matched = c.sourceMatched;
        const int32_t o = v.Observation(src, t, c.status);
        FB_struct& ob = v.observations[static_cast<std::size_t>(o)];
        ob.used = c.used;
        if (c.own) {
            record_extras_struct e;
            e.own_position = true;
            e.own_easting = 1200, e.own_northing = 900;
            // AddExtras returns the index that the observation keeps in extras; the extras place
            // its end at (1200, 900) instead of the source's position.
            ob.extras = v.observations.AddExtras(e);
        }
        v.model.switches.good = v.model.switches.bad = true;
        DisplayList list;
        v.model.Build(list, Screen(), kMeasure);
        EXPECT_EQ(list.SegmentCount(0x0000FF) + list.SegmentCount(0x008000), c.lines) << c.what;
        EXPECT_EQ(v.model.GoodCount(), c.good) << c.what;
        EXPECT_EQ(v.model.BadCount(), c.bad) << c.what;
    }
}

// A tag is in tenths of a metre (the threshold answer "7" stores 70), so these tags mean 5, 10 and
// 20 m. At 5 m the class is 1 and at 20 m it is 3, so each lower bound belongs to the higher
// class. Zero, 100, negative, NaN and infinite values fall in no class.
TEST(NetworkPlotModel, EllipseClasses) {
    const int32_t tags[3] = {50, 100, 200};
    struct Case {
        double sma;
        int32_t cls;
    };
    for (const Case& c : {Case{4.9, 0},
                          {5, 1},
                          {19.99, 2},
                          {20, 3},
                          {99, 3},
                          {0, -1},
                          {100, -1},
                          {std::numeric_limits<double>::quiet_NaN(), -1},
                          {std::numeric_limits<double>::infinity(), -1},
                          {-3, -1}})
        EXPECT_EQ(EllipseClass(c.sma, tags), c.cls) << c.sma;
}

// A second transponder 10 m or 100 km away changes the scale by a factor of 10^4, yet the ellipse
// is drawn the same size. Its axes are 2 x 2 m and 2 x 1 m at 8 pixels a metre, giving 32 x 16
// pixels. Turning the orientation by pi / 2 puts the major axis east-west.
TEST(NetworkPlotModel, EllipseSizeIsIndependentOfZoom) {
    for (double far : {10.0, 100000.0}) {
        Survey v;
        const int32_t t = v.Transponder(0, 0, 2);
        v.transponders[static_cast<std::size_t>(t)].orientation = static_cast<float>(M_PI / 2);
        v.Transponder(far, far);
        DisplayList list;
        v.model.Build(list, Screen(), kMeasure);
        // The last polyline is taken as the ellipse, since this survey draws no other.
        const PlotCommand* ring = nullptr;
        for (const PlotCommand& c : list.commands)
            if (c.op == PlotOp::Polyline)
                ring = &c;
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->colour, 0x00FF00);
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int k = 0; k < ring->count; ++k) {
            const PlotPoint& p = list.points[static_cast<std::size_t>(ring->first + k)];
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        EXPECT_EQ(x1 - x0, 32); // 2 m at 8 pixels a metre, east-west
        EXPECT_EQ(y1 - y0, 16);
    }
}

// The first label at a point goes below-left of it, at (x - 2 - width, y + 2). A second label at
// the same screen point takes the next place, above-right, at (x + 2, y - 2 - height).
TEST(NetworkPlotModel, LabelsAtTheEdgeAndAboveRight) {
    Survey v;
    v.model.switches.labels = true;
    v.Source(0, 0, 1, 11);
    v.Source(0, 0, 1, 12); // the same screen point
    v.Source(1000, 1000, 1, 13);
    NetworkSurface s = Screen();
    DisplayList list;
    v.model.Build(list, s, kMeasure);
    std::vector<const PlotCommand*> labels;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text)
            labels.push_back(&c);
    ASSERT_EQ(labels.size(), 3u);
    const int32_t x = v.sources[0].screen_x, y = v.sources[0].screen_y;
    // Below-left first, then above-right for the second label at that point.
    EXPECT_EQ(list.texts[static_cast<std::size_t>(labels[0]->text)], "S11.00");
    const int32_t w = kMeasure.TextWidth("S11.00", -8);
    EXPECT_EQ(labels[0]->x, x - 2 - w);
    EXPECT_EQ(labels[0]->y, y + 2);
    EXPECT_EQ(labels[1]->x, x + 2);
    EXPECT_EQ(labels[1]->y, y - 2 - kMeasure.TextHeight("A", -8));

    // A label that would start left of the picture starts at 0: the point
    // 28 pixels from the left edge, its first box at 28 - 2 - width < 0.
    Survey edge;
    edge.model.switches.labels = true;
    edge.Source(0, 50);
    edge.model.View() = {0, 100, 0, 100, true};
    DisplayList l2;
    edge.model.Build(l2, s, kMeasure);
    const NetworkTransform& t = edge.model.Transform();
    // Solves left_margin + (0 - min_easting) * x_scale = 28 for min_easting, so that easting 0
    // falls on pixel 28 with the same scale.
    edge.model.View().min_easting = -(28 - t.left_margin) / t.x_scale;
    edge.model.View().max_easting = edge.model.View().min_easting + 100;
    edge.model.Build(l2, s, kMeasure);
    ASSERT_EQ(edge.sources[0].screen_x, 28);
    ASSERT_LT(28 - 2 - kMeasure.TextWidth("S1.00", -8), 0);
    const auto label = std::find_if(l2.commands.begin(), l2.commands.end(),
                                    [](const PlotCommand& c) { return c.op == PlotOp::Text; });
    ASSERT_NE(label, l2.commands.end());
    // The label is moved right to 0 but keeps its below-left row, y + 2.
    EXPECT_EQ(label->x, 0);
    EXPECT_EQ(label->y, edge.sources[0].screen_y + 2);
}

// Labels shifted right to start at the picture's edge are drawn at their
// full width, and the place they take is that width: ten sources at one
// point near the left edge, whose first label would start 6 pixels left of
// the picture, get no label drawn over another.
TEST(NetworkPlotModel, LabelsDrawnAtTheEdgeTakeTheirFullWidth) {
    // For each label size, the point sits at screen x width + 2 - 6, so the first label's box
    // would begin at -6. All ten labels read "S1000.00" at one point: each box found by measuring
    // the drawn text must overlap no other, and the first must start at 0.
    for (const int32_t size : {-23, -14, -8}) {
        SCOPED_TRACE(size);
        const int32_t w = kMeasure.TextWidth("S1000.00", size);
        const int32_t target = w + 2 - 6; // the first box starts at x = -6
        Survey v;
        v.model.switches.labels = true;
        v.model.switches.label_size = size;
        for (int k = 0; k < 10; ++k)
            v.Source(0, 50, 1, 1000);
        const NetworkSurface s = Screen(204, 164);
        v.model.View() = {0, 100, 0, 100, true};
        DisplayList list;
        v.model.Build(list, s, kMeasure);
        const NetworkTransform& t = v.model.Transform();
        // Same solve as above, now putting easting 0 on the target pixel.
        v.model.View().min_easting = -(target - t.left_margin) / t.x_scale;
        v.model.View().max_easting = v.model.View().min_easting + 100;
        v.model.Build(list, s, kMeasure);
        ASSERT_EQ(v.sources[0].screen_x, target);
        struct Drawn {
            float left, top, right, bottom;
        };
        std::vector<Drawn> drawn;
        for (const PlotCommand& cmd : list.commands)
            if (cmd.op == PlotOp::Text && cmd.fontSize == size) {
                const std::string& text = list.texts[static_cast<std::size_t>(cmd.text)];
                drawn.push_back({cmd.x, cmd.y, cmd.x + kMeasure.TextWidth(text, size),
                                 cmd.y + kMeasure.TextHeight(text, size)});
            }
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].left, 0);
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                const Drawn &a = drawn[i], &b = drawn[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom &&
                             b.top < a.bottom)
                    << "label " << i << " at " << a.left << "-" << a.right << ", " << a.top
                    << " and label " << j << " at " << b.left << "-" << b.right << ", " << b.top;
            }
    }
}

// The easting labels of a page: the tick texts of the lowest row.
std::vector<const PlotCommand*> EastingLabels(const DisplayList& list) {
    // Tick labels of the easting row share the largest y of any tick text, since that row hangs
    // under the frame.
    std::vector<const PlotCommand*> labels;
    float lowest = -1e30f;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text && c.fontSize == kTickFontSize)
            lowest = std::max(lowest, c.y);
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text && c.fontSize == kTickFontSize && c.y == lowest)
            labels.push_back(&c);
    return labels;
}

// Successive easting labels keep at least one text height between them on a screen bitmap, a 1200
// dpi A3 page, a span over 2^31 m (eastings beyond the 32-bit range) and a letter page. There are
// always 2 to 30 labels.
TEST(NetworkPlotModel, EastingLabelsStayApartOnEverySurface) {
    struct Case {
        const char* name;
        NetworkSurface surface;
        int32_t ppi;
        double min, max;
    };
    // Page style on a screen-sized bitmap: the picture is drawn with a frame and ticks like a
    // page.
    NetworkSurface bitmap = Screen(760, 400); // the saved paper-style screen picture
    bitmap.page = true;
    const Case cases[] = {
        {"screen bitmap", bitmap, 96, 0, 1500},
        {"A3 at 1200 dpi", Page(14031, 19843), 1200, 0, 1050},
        {"span beyond 2^31 m", Page(14031, 19843), 1200, 0, 1.05e10},
        {"letter page", Page(), 96, 523400, 531900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedTextMeasure m(c.ppi);
        Survey v;
        v.model.View() = {c.min, c.max, c.min, c.max, true};
        DisplayList list;
        v.model.Build(list, c.surface, m);
        const std::vector<const PlotCommand*> labels = EastingLabels(list);
        ASSERT_GE(labels.size(), 2u);
        EXPECT_LE(labels.size(), 30u);
        const int32_t gap = m.TextHeight("0", kTickFontSize);
        for (std::size_t i = 1; i < labels.size(); ++i) {
            const std::string& before = list.texts[static_cast<std::size_t>(labels[i - 1]->text)];
            EXPECT_GE(labels[i]->x - (labels[i - 1]->x + m.TextWidth(before, kTickFontSize)), gap)
                << before;
        }
    }
}

// The northing labels of a page: the tick texts left of the frame, top to
// bottom.
std::vector<const PlotCommand*> NorthingLabels(const DisplayList& list) {
    // Every tick text that is not in the easting row belongs to the northing column; sorting by y
    // lists it top to bottom.
    const std::vector<const PlotCommand*> eastings = EastingLabels(list);
    std::vector<const PlotCommand*> labels;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text && c.fontSize == kTickFontSize &&
            std::find(eastings.begin(), eastings.end(), &c) == eastings.end())
            labels.push_back(&c);
    std::sort(labels.begin(), labels.end(),
              [](const PlotCommand* a, const PlotCommand* b) { return a->y < b->y; });
    return labels;
}

// True Scale draws the narrow direction over only part of the frame, and a
// view under a metre wide still has room for only a few labels: on either
// axis no tick label touches its neighbour.
TEST(NetworkPlotModel, TickLabelsStayApartWithTrueScaleAndUnderAMetre) {
    // Easting labels keep one text height apart. Northing label tops keep one and a half text
    // heights apart, enough for a label and a half-line gap.
    struct Case {
        const char* name;
        NetworkSurface surface;
        int32_t ppi;
        bool trueScale;
        NetworkView view;
    };
    NetworkSurface bitmap = Screen(760, 400); // the saved paper-style screen picture
    bitmap.page = true;
    const NetworkView tallNarrow{523400, 523500, 6000000, 6020000, true}; // E 100 m, N 20 km
    const NetworkView wideFlat{500000, 520000, 6000000, 6000100, true};   // E 20 km, N 100 m
    const Case cases[] = {
        {"letter, E 100 m by N 20 km", Page(816, 1056), 96, true, tallNarrow},
        {"letter, E 20 km by N 100 m", Page(816, 1056), 96, true, wideFlat},
        {"A4 at 300 ppi, E 100 m by N 20 km", Page(2480, 3508), 300, true, tallNarrow},
        {"A4 at 300 ppi, E 20 km by N 100 m", Page(2480, 3508), 300, true, wideFlat},
        {"bitmap, E 100 m by N 20 km", bitmap, 96, true, tallNarrow},
        {"bitmap, E 20 km by N 100 m", bitmap, 96, true, wideFlat},
        {"300 x 400 page over 0.9 m", Page(300, 400), 96, false, {523400, 523400.9, 0, 0.9, true}},
        {"letter over 0.5 m", Page(816, 1056), 96, false, {0.2, 0.7, 10.1, 10.6, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedTextMeasure m(c.ppi);
        Survey v;
        v.model.switches.true_scale = c.trueScale;
        v.model.View() = c.view;
        DisplayList list;
        v.model.Build(list, c.surface, m);
        // The gap rules are measured with the same text height the model used for the case's
        // density.
        const int32_t h = m.TextHeight("0", kTickFontSize);
        const std::vector<const PlotCommand*> eastings = EastingLabels(list);
        const std::vector<const PlotCommand*> northings = NorthingLabels(list);
        EXPECT_GE(eastings.size(), 1u);
        EXPECT_GE(northings.size(), 1u);
        for (std::size_t i = 1; i < eastings.size(); ++i) {
            const std::string& before = list.texts[static_cast<std::size_t>(eastings[i - 1]->text)];
            EXPECT_GE(eastings[i]->x - (eastings[i - 1]->x + m.TextWidth(before, kTickFontSize)), h)
                << before << " then " << list.texts[static_cast<std::size_t>(eastings[i]->text)];
        }
        for (std::size_t i = 1; i < northings.size(); ++i)
            EXPECT_GE(northings[i]->y - northings[i - 1]->y, h + h / 2)
                << list.texts[static_cast<std::size_t>(northings[i - 1]->text)] << " then "
                << list.texts[static_cast<std::size_t>(northings[i]->text)];
    }
}

// Three labels, two of them at a shared point, plus a transponder label: on a page 250000 pixels
// square all four find a place. The expected order is the sources in index order, then the
// transponder.
TEST(NetworkPlotModel, LabelPlacementOnAHugePageNeedsNoPixelGrid) {
    // 250 000 pixels square: a byte a pixel would be 62 GB.
    Survey v;
    v.model.switches.labels = true;
    v.Source(0, 0, 1, 11);
    v.Source(0, 0, 1, 12);
    v.Source(1000, 1000, 1, 13);
    v.Transponder(0, 0);
    NetworkSurface page = Page(250000, 250000);
    // Drawing over the whole page height keeps every point within the rows the label placement
    // works over.
    page.plot_height = page.page_height; // every point within the label grid's rows
    DisplayList list;
    v.model.Build(list, page, kMeasure);
    std::vector<std::string> labels;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text && c.fontSize == -8 &&
            (list.texts[static_cast<std::size_t>(c.text)][0] == 'S' ||
             list.texts[static_cast<std::size_t>(c.text)][0] == 'R'))
            labels.push_back(list.texts[static_cast<std::size_t>(c.text)]);
    // Both labels at the shared point find a place, and so does the
    // transponder's beside them.
    EXPECT_EQ(labels, (std::vector<std::string>{"S11.00", "S12.00", "S13.00", "R1.00"}));
}

// Three sources and a transponder share one screen point. A hit at (x + 2, y - 1) catches all
// four, while x + 3 misses, so the reach is 2 pixels.
TEST(NetworkPlotModel, HitsAndTheClickCycle) {
    Survey v;
    for (int k = 0; k < 3; ++k)
        v.Source(100, 100, 1, k + 1);
    const int32_t t = v.Transponder(100, 100);
    v.Transponder(0, 0);
    v.Transponder(300, 300);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    const int32_t x = v.sources[0].screen_x, y = v.sources[0].screen_y;
    const NetworkHits hits = v.model.HitTest(x + 2, y - 1);
    EXPECT_EQ(hits.sources, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(hits.transponders, (std::vector<int32_t>{t}));
    EXPECT_TRUE(v.model.HitTest(x + 3, y).sources.empty());

    // Next walks the sources of the hit set in order, then its transponders, then wraps round to
    // the first source.
    ClickHintCycle cycle;
    using K = ClickHintCycle::Kind;
    const std::vector<std::pair<K, int32_t>> expected = {
        {K::Source, 0}, {K::Source, 1}, {K::Source, 2}, {K::Transponder, t}, {K::Source, 0}};
    for (const auto& [kind, record] : expected) {
        const ClickHintCycle::Pick p = cycle.Next(hits);
        EXPECT_EQ(p.kind, kind);
        EXPECT_EQ(p.record, record);
    }
    // A new set under the cursor starts the cycle again.
    NetworkHits other;
    other.transponders = {1};
    EXPECT_EQ(cycle.Next(other).record, 1);
    EXPECT_EQ(cycle.Next(hits).record, 0);
    EXPECT_EQ(cycle.Next(hits).kind, K::Source);
}

// 150 sources under the cursor: the hit list keeps the first 100 (indices 0 to 99) and the
// transponder. The hover text lists line-point pairs separated by ";  ".
TEST(NetworkPlotModel, HoverListsAHundredSourcesAndNeverUndrawnPoints) {
    Survey v;
    for (int k = 0; k < 150; ++k)
        v.Source(100, 100, 1, k);
    v.Transponder(100, 100);
    v.Transponder(0, 0);
    v.Transponder(300, 300);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    const NetworkHits hits = v.model.HitTest(v.sources[0].screen_x, v.sources[0].screen_y);
    ASSERT_EQ(hits.sources.size(), 100u);
    EXPECT_EQ(hits.sources.back(), 99);
    EXPECT_EQ(hits.transponders.size(), 1u);
    const HintText h = v.model.HoverText(hits, kMeasure, 1000);
    EXPECT_EQ(h.text.substr(0, 22), "S1.00-0.00;  S1.00-1.0");
    EXPECT_GT(h.lines, 0);

    // Hidden in single-transponder mode: not drawn, not hit.
    v.model.switches.single = true;
    for (source_struct& s : v.sources)
        s.used = false;
    v.transponders[0].current = true;
    v.model.Build(list, Screen(), kMeasure);
    const NetworkHits single =
        v.model.HitTest(v.transponders[0].screen_x, v.transponders[0].screen_y);
    EXPECT_TRUE(single.sources.empty());
    EXPECT_EQ(single.transponders.size(), 1u);
    EXPECT_EQ(v.sources[0].screen_x, kNoScreenPoint);

    // Off the picture: no screen point, no hit.
    Survey far;
    far.Transponder(0, 0);
    far.Transponder(10, 10);
    far.model.View() = {0, 10, 0, 10, true};
    far.Source(1e9, 1e9);
    far.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(far.sources[0].screen_x, kNoScreenPoint);
}

// The view is 1 cm wide, and four sources sit 1e6 m away in each quadrant. All four lines are
// still drawn, clipped so no point lies more than 2 pixels outside the picture.
TEST(NetworkPlotModel, DeepZoomClipsLinesToThePicture) {
    Survey v;
    const int32_t t = v.Transponder(0, 0);
    for (int k = 0; k < 4; ++k)
        v.Observation(v.Source(1e6 * (k % 2 ? 1 : -1), 1e6 * (k / 2 ? 1 : -1)), t);
    v.model.View() = {-0.005, 0.005, -0.005, 0.005, true};
    const NetworkSurface s = Screen();
    DisplayList list;
    v.model.Build(list, s, kMeasure);
    EXPECT_EQ(list.SegmentCount(0x008000), 4);
    for (const PlotPoint& p : list.points) {
        EXPECT_GE(p.x, -2);
        EXPECT_LE(p.x, s.page_width + 2);
        EXPECT_GE(p.y, -2);
        EXPECT_LE(p.y, s.page_height + 2);
    }
}

TEST(NetworkPlotModel, Measuring) {
    Survey v;
    v.Transponder(0, 0);
    v.Transponder(1000, 1000);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    const double xs = v.model.Transform().x_scale, ys = v.model.Transform().y_scale;
    // 100 m east and 100 m north (pixel counts chosen exactly).
    v.model.View() = {0, 1000, 0, 1000, true};
    v.model.switches.true_scale = true;
    v.model.Build(list, Screen(), kMeasure);
    const double s = v.model.Transform().x_scale;
    (void)xs, (void)ys;
    const int32_t d = static_cast<int32_t>(std::lround(100 * s));
    // Pixel offsets follow the surface: negative dy is north, so (d, -d) gives a bearing of 45 and
    // equal dE and dN texts apart from their prefix.
    MeasureTexts m = v.model.Measure(d, -d);
    EXPECT_EQ(m.bearing, "Bearing: 45.0");
    EXPECT_EQ(m.de, m.dn.replace(0, 2, "dE"));
    // Due west gives 270. A zero offset gives 180, while straight up gives 0.
    m = v.model.Measure(-d, 0);
    EXPECT_EQ(m.bearing, "Bearing: 270.0");
    EXPECT_EQ(m.dist.substr(0, 6), "Dist: ");
    EXPECT_EQ(v.model.Measure(0, 0).bearing, "Bearing: 180.0");
    EXPECT_EQ(v.model.Measure(0, -5).bearing, "Bearing: 0.0");
}

// An answer for threshold k is read in metres and stored in tenths, truncated to whole metres: "7"
// gives 70 with caption "<7<", and "2.5" gives 20. Values that are not numbers, too large, not
// above the lower neighbour or not below the upper one are refused with a message: "12" for k = 0
// is not below 10 m. An empty answer changes nothing and shows no message.
TEST(NetworkPlotModel, SmaThresholdAnswers) {
    const int32_t tags[3] = {50, 100, 200};
    struct Case {
        const char* answer;
        int32_t k;
        bool changed;
        int32_t tag;
        const char* caption;
        bool message;
    };
    for (const Case& c :
         {Case{"7", 1, true, 70, "<7<", false}, Case{"2.5", 0, true, 20, "<2<", false},
          Case{"abc", 0, false, 0, "", true}, Case{"1e10", 2, false, 0, "", true},
          Case{"12", 0, false, 0, "", true}, Case{"3", 2, false, 0, "", true},
          Case{"0.5", 0, false, 0, "", true}, Case{"", 1, false, 0, "", false},
          Case{"100", 2, false, 0, "", true}}) {
        SCOPED_TRACE(c.answer);
        const SmaAnswer a = ParseSmaThreshold(c.answer, c.k, tags);
        EXPECT_EQ(a.changed, c.changed);
        EXPECT_EQ(a.tag, c.tag);
        EXPECT_EQ(a.caption, c.caption);
        EXPECT_EQ(!a.message.empty(), c.message);
    }
    // Label sizes are negative, so stepping by -1 makes the font bigger; the steps stop at -4 and
    // -72.
    EXPECT_EQ(StepLabelSize(-8, -1), -9);
    EXPECT_EQ(StepLabelSize(-4, 1), -4);
    EXPECT_EQ(StepLabelSize(-72, -1), -72);
}

// The receiver hint gives line and number with two decimals, position and SMA with one, unit
// variance with two, and the integer counts as given: 8 lines in all. The source hint adds a blank
// line before each observation block. Bearings stored in radians are shown in degrees, so pi / 2
// reads 90.0.
TEST(NetworkPlotModel, HintTexts) {
    Survey v;
    const int32_t s = v.Source(500123.44, 6000456.56, 1001, 2002.5);
    const int32_t t = v.Transponder(500000, 6000000, 3.25);
    receiver_struct& tr = v.transponders[static_cast<std::size_t>(t)];
    tr.line = 7, tr.number = 12, tr.unit_variance = 1.234f, tr.degrees_of_freedom = 9,
    tr.iterations = 3;
    const int32_t o = v.Observation(s, t);
    FB_struct& ob = v.observations[static_cast<std::size_t>(o)];
    ob.raw = 812.34, ob.adjusted = 1234.56;
    const int32_t b = v.Observation(s, t);
    FB_struct& bo = v.observations[static_cast<std::size_t>(b)];
    bo.type = kObsBearing, bo.raw = M_PI / 2, bo.computed = M_PI, bo.residual = -M_PI / 180;

    v.model.current_transponder = t;

    EXPECT_EQ(v.model.ReceiverHintText(t, kMeasure).text,
              "Line: 7.00\nReceiver: 12.00\nE: 500000.0\nN: 6000000.0\nSMA: 3.2\n"
              "Unit variance: 1.23\nDeg freedom: 9\nNum iterations: 3\n");
    EXPECT_EQ(v.model.ReceiverHintText(t, kMeasure).lines, 8);
    const HintText sh = v.model.SourceHintText(s, kMeasure);
    EXPECT_EQ(sh.text, "Line: 1001.00\nSource: 2002.50\nE: 500123.4\nN: 6000456.6\n\n"
                       "First Break\nPick time: 812.3\nPick dist: 1234.6\n"
                       "\nBearing\nObserved: 90.0\xB0\nComputed: 180.0\xB0\nResidual: -1.0\xB0\n");
    // 5 lines of source fields, 3 of the first-break block, 1 blank line and 4 of the bearing
    // block.
    EXPECT_EQ(sh.lines, 5 + 3 + 1 + 4);
    // The same bearing with a position of its own record.
    record_extras_struct own;
    own.own_position = true;
    own.own_easting = 1.25;
    own.own_northing = 2.5;
    // With its own position, the observation hint opens with that position instead of the
    // source's, followed by the bearing block.
    v.observations.SetExtras(bo, own);
    EXPECT_EQ(
        v.model.ObservationHintText(b, kMeasure).text,
        "E: 1.2\nN: 2.5\n\nBearing\nObserved: 90.0\xB0\nComputed: 180.0\xB0\nResidual: -1.0\xB0\n");
    // Out of range: nothing.
    EXPECT_EQ(v.model.ReceiverHintText(99, kMeasure).text, "");
    EXPECT_EQ(v.model.SourceHintText(-1, kMeasure).text, "");
}

// ZoomExtents marks every matched source and every transponder, unmarks unmatched ones, and clears
// fixed so the next Build refits. The refit stops at easting 100, so the unmatched source at 5000
// is left out.
TEST(NetworkPlotModel, ZoomExtentsMarksAndFitsAgain) {
    Survey v;
    v.Source(0, 0);
    v.Source(5000, 5000);
    v.sources[1].matched = false;
    v.Transponder(100, 100);
    v.transponders[0].marked = false;
    v.model.View() = {0, 1, 0, 1, true};
    v.model.ZoomExtents();
    EXPECT_FALSE(v.model.View().fixed);
    EXPECT_TRUE(v.sources[0].marked);
    EXPECT_FALSE(v.sources[1].marked);
    EXPECT_TRUE(v.transponders[0].marked);
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_DOUBLE_EQ(v.model.View().max_easting, 100);
}

// Observations go alternately to b and a, so a gets observations 1 and 3 (2 lines) and b gets 0, 2
// and 4 (3 lines). Only the current transponder's observations are classed; the others read -1.
TEST(NetworkPlotModel, SingleTransponderWalksItsObservations) {
    Survey v;
    const int32_t a = v.Transponder(0, 0);
    const int32_t b = v.Transponder(50, 50);
    for (int k = 0; k < 5; ++k)
        v.Observation(v.Source(10.0 * k, 100), k % 2 ? a : b);
    v.transponders[static_cast<std::size_t>(a)].current = true;
    v.model.switches.single = true;
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(list.SegmentCount(0x008000), 2);
    EXPECT_EQ(v.model.ObservationClass(0), -1);
    EXPECT_EQ(v.model.ObservationClass(1), 1);
    EXPECT_EQ(v.model.VisibleReceivers(), 1);
    // A change of current transponder needs no new index.
    v.transponders[static_cast<std::size_t>(a)].current = false;
    v.transponders[static_cast<std::size_t>(b)].current = true;
    v.model.Build(list, Screen(), kMeasure);
    EXPECT_EQ(list.SegmentCount(0x008000), 3);
    EXPECT_EQ(v.model.ObservationClass(1), -1);
}

TEST(NetworkPlotModel, MonochromeAndPaperColours) {
    Survey v;
    const int32_t t = v.Transponder(0, 0);
    v.Observation(v.Source(100, 100), t);
    // Monochrome draws every line and polyline in kBlack, whatever its class.
    v.model.switches.monochrome = true;
    v.model.colours.background = 0xFFFFFF;
    DisplayList list;
    v.model.Build(list, Screen(), kMeasure);
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Lines || c.op == PlotOp::Polyline) {
            EXPECT_EQ(c.colour, kBlack);
        }
    // A page turns black white, and the user's colours stay.
    Survey p;
    p.Transponder(0, 0);
    // A page first fills white. Black entries among the model's own colours swap with white, so
    // background and source read kBlack and kWhite after the build.
    p.model.Build(list, Page(), kMeasure);
    EXPECT_EQ(list.commands[0].op, PlotOp::Fill);
    EXPECT_EQ(list.commands[0].colour, kWhite);
    EXPECT_EQ(p.model.colours.background, kBlack);
    EXPECT_EQ(p.model.colours.source, kWhite);
    NetworkSurface printing = Page();
    // When printing, no background fill is issued, and the page carries the publisher line among
    // its texts.
    printing.printing = true;
    p.model.Build(list, printing, kMeasure);
    EXPECT_NE(list.commands[0].op, PlotOp::Fill);
    const std::vector<std::string> texts = Texts(list);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tessaline Lodrex"), texts.end());
}

// A survey large enough for the lines to be classed and made in parts side
// by side gives the same drawing as the one-part walk over the current
// transponders' observations (every transponder current, every observation
// used): the same commands and lines in the same order, classes and counts,
// at full view and with lines dropped or clipped after zooming in and
// panning.
TEST(NetworkPlotModel, LinesMadeInPartsKeepTheOnePartOrder) {
    // 60 transponders, 4000 sources with every 7th unmatched, and 360000 observations with
    // statuses 2 to 4; every 5003rd observation uses one shared own position. With every
    // transponder current, the non-single path (made in parts) must match the single-transponder
    // walk command for command.
    Survey v;
    for (int k = 0; k < 60; ++k)
        v.Transponder(1000.0 * (k % 10), 1500.0 * (k / 10));
    for (int k = 0; k < 4000; ++k)
        v.Source(-2000 + 37.0 * (k % 400), -2000 + 1100.0 * (k / 400));
    for (int k = 0; k < 4000; k += 7)
        v.sources[static_cast<std::size_t>(k)].matched = false;
    record_extras_struct own;
    own.own_position = true;
    own.own_easting = 4321, own.own_northing = 2345;
    const int32_t ownExtras = v.observations.AddExtras(own);
    for (int32_t k = 0; k < 360000; ++k) {
        // Multiplying by 7919 spreads observations over the sources. The product needs 64 bits:
        // 359999 * 7919 is about 2.85e9, past the int32 maximum. (k / 6000) % 60 gives each
        // transponder 6000 consecutive observations.
        const int32_t o = v.Observation(static_cast<int32_t>((int64_t{k} * 7919) % 4000),
                                        (k / 6000) % 60, 2 + (k * 31) % 3);
        if (k % 5003 == 0)
            v.observations[static_cast<std::size_t>(o)].extras = ownExtras;
    }
    for (receiver_struct& t : v.transponders)
        t.current = true;
    v.model.switches.good = v.model.switches.bad = true;
    const NetworkSurface screen = Screen(900, 600);
    const auto lines = [](const DisplayList& l) {
        std::vector<float> out;
        for (const PlotPoint& p : l.points)
            out.insert(out.end(), {p.x, p.y});
        return out;
    };
    int64_t fullView = 0;
    // Step 0 is the full view, step 1 zooms in, step 2 pans, step 3 draws the good lines last, and
    // step 4 changes statuses between two builds.
    for (int step = 0; step < 5; ++step) {
        if (step == 1)
            v.model.ZoomStep(-6);
        if (step == 2)
            v.model.Pan(-150, 90);
        if (step == 3)
            v.model.switches.good_last = 1;
        // Drawn twice: nothing of the first drawing stays in the second,
        // also when (last step) statuses change between them.
        DisplayList first, parts, onePart;
        v.model.switches.single = false;
        v.model.Build(first, screen, kMeasure);
        // Swaps 4 and 3 on indices spaced 9 to 13 apart, so classes and counts change between the
        // first and the second build.
        if (step == 4)
            for (std::size_t i = 0; i < v.observations.size(); i += 9 + i % 5)
                v.observations[i].status = v.observations[i].status == 4 ? 3 : 4;
        v.model.Build(parts, screen, kMeasure);
        // Only before any status change must a repeated build give identical lines.
        if (step < 4) {
            EXPECT_TRUE(lines(first) == lines(parts)) << "step " << step;
        }
        const int32_t good = v.model.GoodCount(), bad = v.model.BadCount();
        std::vector<int8_t> classes(v.observations.size());
        for (std::size_t i = 0; i < classes.size(); ++i)
            classes[i] = v.model.ObservationClass(i);
        v.model.switches.single = true;
        v.model.Build(onePart, screen, kMeasure);
        ASSERT_EQ(parts.commands.size(), onePart.commands.size()) << "step " << step;
        for (std::size_t c = 0; c < parts.commands.size(); ++c) {
            EXPECT_EQ(parts.commands[c].op, onePart.commands[c].op) << step << " " << c;
            EXPECT_EQ(parts.commands[c].colour, onePart.commands[c].colour) << step << " " << c;
            EXPECT_EQ(parts.commands[c].first, onePart.commands[c].first) << step << " " << c;
            EXPECT_EQ(parts.commands[c].count, onePart.commands[c].count) << step << " " << c;
        }
        EXPECT_TRUE(lines(parts) == lines(onePart)) << "step " << step;
        EXPECT_EQ(good, v.model.GoodCount()) << "step " << step;
        EXPECT_EQ(bad, v.model.BadCount()) << "step " << step;
        for (std::size_t i = 0; i < classes.size(); ++i)
            ASSERT_EQ(classes[i], v.model.ObservationClass(i)) << "step " << step << " obs " << i;
        // Many lines at full view; zoomed in, some are dropped, some kept.
        const int64_t made = parts.SegmentCount(0x008000) + parts.SegmentCount(0x0000FF);
        if (step == 0)
            fullView = made;
        // Full view must make over 150000 lines. Zoomed and panned views must make fewer lines
        // than the full view, but still over 1000.
        EXPECT_GT(made, step == 0 ? 150000 : 1000) << "step " << step;
        if (step > 0 && step < 4) {
            EXPECT_LT(made, fullView) << "step " << step;
        }
    }
}

// The crosses, screen points and hits of a survey's many sources, found in
// parts side by side, follow the sources' order as one walk would.
TEST(NetworkPlotModel, SourceCrossesInPartsFollowTheSourceOrder) {
    // 25000 sources on a 250-column grid 100 m apart, with every third one unmarked. Each drawn
    // cross adds four points: the horizontal pair lies on the source's screen y, the vertical pair
    // on its screen x.
    Survey v;
    v.Transponder(0, 0);
    for (int k = 0; k < 25000; ++k)
        v.Source(100.0 * (k % 250), 100.0 * (k / 250));
    for (std::size_t k = 0; k < v.sources.size(); k += 3)
        v.sources[k].marked = false;
    DisplayList list;
    v.model.Build(list, Screen(900, 600), kMeasure);
    std::vector<PlotPoint> crosses;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Lines && c.colour == v.model.colours.source)
            crosses.insert(crosses.end(), list.points.begin() + c.first,
                           list.points.begin() + c.first + c.count);
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < v.sources.size(); ++k) {
        const source_struct& s = v.sources[k];
        if (!s.marked) {
            EXPECT_EQ(s.screen_x, kNoScreenPoint) << k;
            continue;
        }
        ASSERT_LT(4 * drawn + 3, crosses.size()) << k;
        // The cross's upright runs through the source's screen point.
        EXPECT_EQ(crosses[4 * drawn + 2].x, static_cast<float>(s.screen_x)) << k;
        EXPECT_EQ(crosses[4 * drawn].y, static_cast<float>(s.screen_y)) << k;
        ++drawn;
    }
    // The crosses hold exactly four points per marked source, in source order, with nothing
    // skipped or added.
    EXPECT_EQ(4 * drawn, crosses.size());
    // The last source drawn is hit where it was drawn.
    const auto lastDrawn = static_cast<int32_t>(v.sources.size() - 2);
    const source_struct& last = v.sources[static_cast<std::size_t>(lastDrawn)];
    const NetworkHits hits = v.model.HitTest(last.screen_x, last.screen_y);
    EXPECT_NE(std::find(hits.sources.begin(), hits.sources.end(), lastDrawn), hits.sources.end());
}

// A tall window printed on a landscape page: the plot fills the page's
// height, and the easting labels under the frame still keep clear of the
// footer line.
TEST(NetworkPlotModel, EastingLabelsKeepClearOfTheFooter) {
    // Plot height is min(794, 2 * width), so the narrow plots fill the landscape page's height.
    // The lowest tick label's bottom must still end at least 3 pixels above the footer's top.
    for (const int32_t plotWidth : {397, 700, 1123}) {
        SCOPED_TRACE(plotWidth);
        Survey v;
        v.model.View() = {0, 1000, 0, 1000, true};
        NetworkSurface s = Page(1123, 794);
        s.plot_width = plotWidth;
        s.plot_height = std::min(794, plotWidth * 2);
        DisplayList list;
        v.model.Build(list, s, kMeasure);
        float footerTop = -1, lowestLabelBottom = -1;
        for (const PlotCommand& c : list.commands) {
            if (c.op != PlotOp::Text)
                continue;
            const std::string& text = list.texts[static_cast<std::size_t>(c.text)];
            if (text == PagePublisherLine())
                footerTop = c.y;
            else if (c.fontSize == kTickFontSize)
                lowestLabelBottom =
                    std::max(lowestLabelBottom, c.y + kMeasure.TextHeight(text, kTickFontSize));
        }
        ASSERT_GT(footerTop, 0);
        ASSERT_GT(lowestLabelBottom, 0);
        EXPECT_LE(lowestLabelBottom + 3, footerTop);
    }
}

namespace {

// A page of a printer or preview as the window asks for it: the printer
// page's size, the plot area in the proportions of the last screen picture.
NetworkSurface PrintedPage(int32_t pageWidth, int32_t pageHeight, int32_t screenWidth,
                           int32_t screenHeight) {
    // PrintPageSizes gives the printer page's size and a plot area in the proportions of the
    // screen picture.
    const PageSizes z = PrintPageSizes(pageWidth, pageHeight, screenWidth, screenHeight);
    NetworkSurface s;
    s.page = true;
    s.screen = false;
    s.page_width = z.page_width, s.page_height = z.page_height;
    s.plot_width = z.plot_width, s.plot_height = z.plot_height;
    return s;
}

// The frame of a page: the clip the network is drawn in.
const PlotCommand* FrameClip(const DisplayList& list) {
    // The first Clip command is taken as the frame; the network is drawn inside it.
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Clip)
            return &c;
    return nullptr;
}

} // namespace

// A page centres its plot area: its points lie anywhere on the page. Every
// point of a well spread grid keeps its label beside it, inside the frame,
// on portrait and landscape pages of any plot proportions.
TEST(NetworkPlotModel, EveryPointOfAPageKeepsItsLabel) {
    // Five fixed pages plus 40 random ones, 8 to 14 inches a side at 96 or 300 ppi, with screen
    // aspects from 0.35 to 1.6. A 4 x 4 grid of sources 1 km apart carries points 10 to 25, and
    // each label must lie in one of the four places beside its point and inside the frame.
    struct Case {
        std::string name;
        NetworkSurface surface;
        int32_t ppi;
    };
    // The default window's screen picture is three boxes of 756 x 337.
    std::vector<Case> cases = {
        {"A4 portrait", PrintedPage(794, 1123, 2268, 1011), 96},
        {"letter portrait", PrintedPage(816, 1056, 2268, 1011), 96},
        {"letter landscape", PrintedPage(1056, 816, 2268, 1011), 96},
        {"A4 landscape, tall window", PrintedPage(1123, 794, 900, 1800), 96},
        {"A4 portrait at 300 ppi", PrintedPage(2480, 3508, 2268, 1011), 300},
    };
    // A fixed seed gives the same random pages on every run.
    std::mt19937 random(46);
    std::uniform_int_distribution<int32_t> inches(8, 14);
    std::uniform_real_distribution<double> shape(0.35, 1.6);
    for (int k = 0; k < 40; ++k) {
        const int32_t ppi = k % 3 == 0 ? 300 : 96;
        const int32_t w = inches(random) * ppi, h = inches(random) * ppi;
        const auto screenHeight = static_cast<int32_t>(1000 * shape(random));
        cases.push_back({"random page " + std::to_string(k) + ": " + std::to_string(w) + " x " +
                             std::to_string(h) + ", screen 1000 x " + std::to_string(screenHeight),
                         PrintedPage(w, h, 1000, screenHeight), ppi});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedTextMeasure m(c.ppi);
        Survey v;
        v.model.switches.labels = true;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                v.Source(523000 + 1000 * i, 6400000 + 1000 * j, 1, 10 + 4 * i + j);
        DisplayList list;
        v.model.Build(list, c.surface, m);
        const PlotCommand* frame = FrameClip(list);
        ASSERT_NE(frame, nullptr);
        const int32_t h = m.TextHeight("A", -8);
        for (const source_struct& src : v.sources) {
            const std::string text = Format("S%.2f", src.point);
            SCOPED_TRACE(text);
            const auto label = std::find_if(
                list.commands.begin(), list.commands.end(), [&](const PlotCommand& cmd) {
                    return cmd.op == PlotOp::Text &&
                           list.texts[static_cast<std::size_t>(cmd.text)] == text;
                });
            ASSERT_NE(label, list.commands.end());
            double x, y;
            ASSERT_TRUE(v.model.Transform().ToSurface(src.easting, src.northing, x, y));
            const int32_t w = m.TextWidth(text, -8);
            // One of the four places beside the point.
            EXPECT_GE(label->x, std::round(x) - 2 - w);
            EXPECT_LE(label->x, std::round(x) + 2);
            EXPECT_GE(label->y, std::round(y) - 2 - h);
            EXPECT_LE(label->y, std::round(y) + 2);
            // Within the frame's clip.
            EXPECT_GE(label->x, frame->x);
            EXPECT_LE(label->x + w, frame->x + frame->w);
            EXPECT_GE(label->y, frame->y);
            EXPECT_LE(label->y + h, frame->y + frame->h);
        }
    }
}

namespace {

// The values of tick labels, in the order given.
std::vector<double> TickValues(const DisplayList& list,
                               const std::vector<const PlotCommand*>& labels) {
    // Tick label texts are read back as numbers with a dot decimal point.
    std::vector<double> values;
    for (const PlotCommand* c : labels)
        values.push_back(ParseFloatDot(list.texts[static_cast<std::size_t>(c->text)]));
    return values;
}

} // namespace

// The ticks run from one end of the frame to the other, also where the frame
// reaches beyond the view: the margins, and with True Scale a narrow view's
// whole width, and a portrait page's frame far above and below a flat plot
// area. The tick before the first and after the last would fall outside the
// frame (or into the corner the labels keep clear of).
TEST(NetworkPlotModel, TicksCoverTheWholeFrame) {
    // The tick one step before the first easting must lie left of three quarters of the left
    // margin, and the one after the last must lie within half a margin of the page's right edge.
    // Northing ticks follow the same rule, shifted by the header height, so the ticks reach across
    // the whole frame, margins included.
    struct Case {
        std::string name;
        NetworkSurface surface;
        bool trueScale;
        NetworkView view;
    };
    // A zoom box 10 px wide and 200 px high on the default window's picture.
    const NetworkView box{422600, 423100, 6405000, 6415000, true};
    std::vector<Case> cases = {
        {"A4 portrait, narrow box, 1:1", PrintedPage(794, 1123, 2268, 1011), true, box},
        {"letter portrait, narrow box, 1:1", PrintedPage(816, 1056, 2268, 1011), true, box},
        {"letter landscape, narrow box, 1:1", PrintedPage(1056, 816, 2268, 1011), true, box},
        {"A4 landscape, flat box, 1:1",
         PrintedPage(1123, 794, 2268, 1011),
         true,
         {500000, 520000, 6000000, 6000400, true}},
        {"letter portrait, whole view",
         PrintedPage(816, 1056, 2268, 1011),
         false,
         {523400, 531900, 6401000, 6409000, true}},
    };
    std::mt19937 random(8);
    std::uniform_real_distribution<double> unit(0, 1);
    // 60 random pages 600 to 2100 pixels a side, with views 10 to 10^5 m in each direction; every
    // other case uses true scale.
    for (int k = 0; k < 60; ++k) {
        const int32_t w = 600 + static_cast<int32_t>(1500 * unit(random));
        const int32_t h = 600 + static_cast<int32_t>(1500 * unit(random));
        const double e = 1e6 * unit(random), n = 7e6 * unit(random);
        const double se = std::pow(10, 1 + 4 * unit(random));
        const double sn = std::pow(10, 1 + 4 * unit(random));
        cases.push_back({"random " + std::to_string(k),
                         PrintedPage(w, h, 1000, 300 + static_cast<int32_t>(1200 * unit(random))),
                         k % 2 == 0,
                         {e, e + se, n, n + sn, true}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey v;
        v.model.switches.true_scale = c.trueScale;
        v.model.View() = c.view;
        DisplayList list;
        v.model.Build(list, c.surface, kMeasure);
        const NetworkTransform& t = v.model.Transform();
        const int32_t x0 = t.left_margin, y0 = t.top_margin, hh = v.model.HeaderHeight();
        const auto xOf = [&](double e) {
            double x, y;
            t.ToSurface(e, c.view.min_northing, x, y);
            return std::round(x);
        };
        const auto yOf = [&](double n) {
            double x, y;
            t.ToSurface(c.view.min_easting, n, x, y);
            return std::round(y);
        };
        const std::vector<double> e = TickValues(list, EastingLabels(list));
        ASSERT_GE(e.size(), 2u);
        // The tick step is taken from the first two labels, which assumes equal spacing.
        const double es = e[1] - e[0];
        EXPECT_LE(xOf(e.front() - es), 3 * x0 / 4) << "first easting " << e.front();
        EXPECT_GE(xOf(e.back() + es), c.surface.page_width - x0 / 2) << "last " << e.back();
        // Northing labels top to bottom: the values fall.
        const std::vector<double> n = TickValues(list, NorthingLabels(list));
        ASSERT_GE(n.size(), 2u);
        // Northing labels run top to bottom, so their values fall and the step is first minus
        // second.
        const double ns = n[0] - n[1];
        EXPECT_GE(yOf(n.back() - ns), c.surface.page_height - y0 / 2 - hh)
            << "lowest northing " << n.back();
        const int32_t h = kMeasure.TextHeight("0", kTickFontSize);
        EXPECT_LT(yOf(n.front() + ns), y0 / 4 + hh - 1 + h / 2) << "highest northing " << n.front();
    }
}

// With True Scale at an extreme aspect the frame carries eastings far beyond
// the view, with more digits than the view's own: their labels keep apart.
TEST(NetworkPlotModel, TrueScaleEastingLabelsKeepApartAtExtremeAspects) {
    // With true scale, a narrow easting span (0.1 to 100 m) against northings 1e5 to 1e7 times
    // longer forces the frame to carry eastings far outside the view. Those longer labels must
    // still keep one text height apart.
    struct Case {
        std::string name;
        NetworkSurface surface;
        NetworkView view;
    };
    NetworkSurface wide = Page(1123, 794);
    wide.plot_width = 1000, wide.plot_height = 700;
    std::vector<Case> cases = {
        {"E 0-2 by N 0-3e6", wide, {0, 2, 0, 3e6, true}},
    };
    std::mt19937 random(10);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 80; ++k) {
        const double e = std::floor(1e5 * unit(random));
        const double se = std::pow(10, -1 + 3 * unit(random));
        const double sn = se * std::pow(10, 5 + 2 * unit(random)); // aspect 1e5 to 1e7
        NetworkSurface s = Page(600 + static_cast<int32_t>(1200 * unit(random)),
                                600 + static_cast<int32_t>(1200 * unit(random)));
        s.plot_width = s.page_width * 9 / 10, s.plot_height = s.page_height * 9 / 10;
        cases.push_back({"random " + std::to_string(k), s, {e, e + se, 1e6, 1e6 + sn, true}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey v;
        v.model.switches.true_scale = true;
        v.model.View() = c.view;
        DisplayList list;
        v.model.Build(list, c.surface, kMeasure);
        const int32_t h = kMeasure.TextHeight("0", kTickFontSize);
        const std::vector<const PlotCommand*> labels = EastingLabels(list);
        EXPECT_GE(labels.size(), 1u);
        for (std::size_t i = 1; i < labels.size(); ++i) {
            const std::string& before = list.texts[static_cast<std::size_t>(labels[i - 1]->text)];
            EXPECT_GE(labels[i]->x - (labels[i - 1]->x + kMeasure.TextWidth(before, kTickFontSize)),
                      h)
                << before << " then " << list.texts[static_cast<std::size_t>(labels[i]->text)];
        }
    }
}

namespace {

// Text sizes in the proportions of the plots' screen font: cells 1.45 times
// the point size high, as the desktop's Arial measures (the page header
// 23 pixels at 96 per inch, the tick labels 19).
class TallTextMeasure : public FixedTextMeasure {
public:
    using FixedTextMeasure::FixedTextMeasure;
    // Only the height changes: 29 / 20, that is 1.45 times the font's cell pixels. At 96 ppi the
    // tick labels come out 19 pixels high.
    int32_t TextHeight(std::string_view, int32_t fontSize) const override {
        return FontCellPixels(fontSize, PixelsPerInch()) * 29 / 20;
    }
};

// A survey laid out as the demo's: sources every 250 m over 8.5 by 8 km
// (points 1001 on, line by line), three transponder lines across it.
void DemoLikeSurvey(Survey& v) {
    for (int row = 0; row <= 32; ++row)
        for (int col = 0; col <= 34; ++col)
            v.Source(418000 + 250.0 * col, 6406000 + 250.0 * row, 2001 + row, 1001 + col);
    for (int line = 0; line < 3; ++line)
        for (int k = 0; k < 21; ++k)
            v.Transponder(418250 + 400.0 * k, 6409000 + 1000.0 * line);
}

// A page picture as Save > Preview shows it: the visible box less its
// border, as high and wide as the page.
NetworkSurface PaperPicture(int32_t w, int32_t h) {
    // The box is the picture plus its 4-pixel border, so the page's frame and margins must fit
    // inside w x h.
    NetworkSurface s;
    s.page = true;
    s.screen = true;
    s.box_width = w + 4, s.box_height = h + 4;
    s.page_width = s.plot_width = w;
    s.page_height = s.plot_height = h;
    return s;
}

struct LabelBox {
    std::string text;
    float left, top, right, bottom;
};

// The publisher line may share the label size, so it is skipped; every other text at that size is
// a point label.
std::vector<LabelBox> PointLabels(const DisplayList& list, const TextMeasure& m, int32_t size) {
    std::vector<LabelBox> boxes;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Text && c.fontSize == size) {
            const std::string& text = list.texts[static_cast<std::size_t>(c.text)];
            if (text == PagePublisherLine())
                continue;
            boxes.push_back(
                {text, c.x, c.y, c.x + m.TextWidth(text, size), c.y + m.TextHeight(text, size)});
        }
    return boxes;
}

} // namespace

// A label stands whole inside the frame, beside a point the frame shows, or
// is left out: cut at the frame's edge it would name another point
// ("S1005.00" read as "1005.00", "S1117" as "S11"). Pages and page pictures
// (the frame's inside) and the plain screen picture (the picture) alike, over
// the whole survey and random zoom boxes down to 10 pixels wide, with and
// without True Scale, for every order of the four places.
TEST(NetworkPlotModel, LabelsStandWholeInsideTheFrameOrAreLeftOut) {
    // Whole-survey cases and 60 random zoom boxes 10 m to 10 km a side, across five surfaces, with
    // every third case at true scale. Each case runs with the four place orders produced by
    // rotating the label offsets 0 to 3 times.
    struct Case {
        std::string name;
        NetworkSurface surface;
        bool trueScale;
        bool zoomed;
        NetworkView view;
    };
    std::vector<Case> cases = {
        {"preview of the whole survey, A4 portrait",
         PrintedPage(794, 1123, 2268, 1011),
         false,
         false,
         {}},
        {"10 x 200 px box, 1:1, A4 portrait",
         PrintedPage(794, 1123, 2268, 1011),
         true,
         true,
         {421900, 422012, 6408000, 6410240, true}},
        {"whole survey, page picture 531 x 197", PaperPicture(531, 197), false, false, {}},
        {"whole survey, screen picture", Screen(535, 201), false, false, {}},
    };
    std::mt19937 random(53);
    std::uniform_real_distribution<double> unit(0, 1);
    const NetworkSurface surfaces[] = {PrintedPage(794, 1123, 2268, 1011),
                                       PrintedPage(1056, 816, 2268, 1011), PaperPicture(531, 197),
                                       PaperPicture(900, 600), Screen(535, 201)};
    for (int k = 0; k < 60; ++k) {
        const double e = 417000 + 10000 * unit(random), n = 6405000 + 10000 * unit(random);
        const double w = std::pow(10, 1 + 3 * unit(random)), h = std::pow(10, 1 + 3 * unit(random));
        cases.push_back({"random box " + std::to_string(k),
                         surfaces[k % 5],
                         k % 3 == 0,
                         true,
                         {e, e + w, n, n + h, true}});
    }
    const TallTextMeasure m(96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(rotation);
            Survey v;
            DemoLikeSurvey(v);
            v.model.switches.labels = true;
            v.model.switches.true_scale = c.trueScale;
            for (int r = 0; r < rotation; ++r)
                v.model.RotateLabelOffsets();
            if (c.zoomed)
                v.model.View() = c.view;
            DisplayList list;
            v.model.Build(list, c.surface, m);
            // The frame's inside (half-open), or the picture.
            float left = 0, top = 0, right = static_cast<float>(c.surface.page_width),
                  bottom = static_cast<float>(c.surface.page_height);
            if (c.surface.page) {
                const PlotCommand* frame = FrameClip(list);
                ASSERT_NE(frame, nullptr);
                left = frame->x + 1, top = frame->y + 1;
                right = frame->x + frame->w, bottom = frame->y + frame->h;
            }
            const int32_t size = v.model.switches.label_size;
            for (const LabelBox& b : PointLabels(list, m, size)) {
                EXPECT_TRUE(b.left >= left && b.right <= right && b.top >= top &&
                            b.bottom <= bottom)
                    << b.text << " at " << b.left << "-" << b.right << ", " << b.top << "-"
                    << b.bottom << " in " << left << "-" << right << ", " << top << "-" << bottom;
                // On the plain screen picture, whole in the visible box or
                // wholly outside it.
                if (!c.surface.page) {
                    const NetworkSurface& z = c.surface;
                    const float vl = static_cast<float>(z.box_x), vt = static_cast<float>(z.box_y);
                    const float vr = vl + static_cast<float>(z.box_width);
                    const float vb = vt + static_cast<float>(z.box_height);
                    const bool meets = b.left < vr && vl < b.right && b.top < vb && vt < b.bottom;
                    const bool inside =
                        b.left >= vl && b.right <= vr && b.top >= vt && b.bottom <= vb;
                    EXPECT_TRUE(!meets || inside) << b.text << " across the visible box's edge";
                }
                // Its point is one the frame shows, beside the label.
                const double number = ParseFloatDot(b.text.substr(1));
                bool beside = false;
                const auto near = [&](double e, double n) {
                    double x, y;
                    if (!v.model.Transform().ToSurface(e, n, x, y))
                        return;
                    // The point must round to a pixel inside the frame, and the label's box must
                    // come within 2 pixels of it.
                    x = std::round(x), y = std::round(y);
                    if (x < left || x >= right || y < top || y >= bottom)
                        return;
                    beside = beside || (b.left <= x + 2 && b.right >= x - 2 && b.top <= y + 2 &&
                                        b.bottom >= y - 2);
                };
                if (b.text[0] == 'S') {
                    for (const source_struct& s : v.sources)
                        if (s.point == number)
                            near(s.easting, s.northing);
                } else {
                    for (const receiver_struct& t : v.transponders)
                        if (t.number == number)
                            near(t.current_easting, t.current_northing);
                }
                EXPECT_TRUE(beside) << b.text << " at " << b.left << ", " << b.top;
            }
        }
    }
}

// A page picture too small for the page's margins (Save > Preview in a
// small window) keeps its data inside the frame, and whenever the frame has
// room for the survey shows at least two labelled ticks on each axis, the
// ticks inside the frame, every label clear of the header and the footer.
// Smaller still, nothing is drawn over the header.
TEST(NetworkPlotModel, SmallPagePicturesTickBothAxesInsideTheFrame) {
    // 7 fixed and 300 random page pictures, 200 to 1400 by 60 to 900 pixels. The data area must
    // lie within the frame, and tick labels must stay clear of the header and the footer. At least
    // two ticks per axis are required only when the frame is over 4 text heights tall and 8 wide.
    struct Case {
        std::string name;
        int32_t w, h;
        bool single, labels, trueScale;
    };
    std::vector<Case> cases = {
        {"535 x 305 window", 531, 197, false, false, false},
        {"535 x 305 window, one transponder", 531, 197, true, false, false},
        {"535 x 305 window, labels", 531, 197, false, true, false},
        {"374 wide", 370, 197, false, false, false},
        {"374 high", 531, 266, true, false, false},
        {"window 200 high", 531, 92, false, false, false},
        {"window 200 high, one transponder", 531, 92, true, false, false},
    };
    std::mt19937 random(6);
    std::uniform_int_distribution<int32_t> width(200, 1400), height(60, 900);
    for (int k = 0; k < 300; ++k)
        cases.push_back({"random " + std::to_string(k), width(random), height(random), k % 2 == 0,
                         k % 3 == 0, k % 5 == 0});
    const TallTextMeasure m(96);
    const int32_t h = m.TextHeight("0", kTickFontSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + std::to_string(c.w) + " x " + std::to_string(c.h));
        Survey v;
        DemoLikeSurvey(v);
        v.model.switches.labels = c.labels;
        v.model.switches.true_scale = c.trueScale;
        if (c.single) {
            // The current transponder's sources: about a kilometre around it.
            for (source_struct& s : v.sources)
                s.used =
                    std::abs(s.easting - 422250) < 1100 && std::abs(s.northing - 6410000) < 900;
            v.transponders[31].current = true;
            v.model.switches.single = true;
        }
        DisplayList list;
        v.model.Build(list, PaperPicture(c.w, c.h), m);
        // The frame (its clip) and the header band (the second rectangle).
        const PlotCommand* frame = FrameClip(list);
        ASSERT_NE(frame, nullptr);
        const float frameLeft = frame->x, frameTop = frame->y;
        const float frameRight = frame->x + frame->w, frameBottom = frame->y + frame->h;
        std::vector<const PlotCommand*> rects;
        for (const PlotCommand& cmd : list.commands)
            if (cmd.op == PlotOp::Rectangle)
                rects.push_back(&cmd);
        ASSERT_GE(rects.size(), 2u);
        // The second rectangle drawn is the header band; its bottom is the line the easting labels
        // must stay below.
        const float headerBottom = rects[1]->y + rects[1]->h;
        const NetworkTransform& t = v.model.Transform();
        // The data area inside the frame.
        if (t.draw_width > 0 && t.draw_height > 0) {
            EXPECT_GT(t.left_margin, frameLeft);
            EXPECT_LE(t.left_margin + t.draw_width, frameRight);
            EXPECT_GT(t.top_margin, frameTop);
            EXPECT_LE(t.top_margin + t.draw_height, frameBottom);
        }
        float footerTop = static_cast<float>(c.h);
        for (const PlotCommand& cmd : list.commands)
            if (cmd.op == PlotOp::Text &&
                list.texts[static_cast<std::size_t>(cmd.text)] == PagePublisherLine())
                footerTop = cmd.y;
        // Easting labels hang under the frame, northing labels beside it.
        std::vector<const PlotCommand*> eastings, northings;
        for (const PlotCommand& cmd : list.commands)
            if (cmd.op == PlotOp::Text && cmd.fontSize == kTickFontSize)
                (cmd.y >= frameBottom - 1 ? eastings : northings).push_back(&cmd);
        for (const PlotCommand* e : eastings) {
            EXPECT_GE(e->y, headerBottom) << list.texts[static_cast<std::size_t>(e->text)];
            EXPECT_LE(e->y + h, footerTop) << list.texts[static_cast<std::size_t>(e->text)];
            // Easting labels are centred on their tick, so each label's middle must lie within the
            // frame's width.
            const float centre =
                e->x +
                m.TextWidth(list.texts[static_cast<std::size_t>(e->text)], kTickFontSize) / 2;
            EXPECT_GT(centre, frameLeft);
            EXPECT_LT(centre, frameRight + 1);
        }
        for (const PlotCommand* n : northings) {
            EXPECT_GE(n->y, frameTop) << list.texts[static_cast<std::size_t>(n->text)];
            EXPECT_LE(n->y + h, frameBottom + h / 2)
                << list.texts[static_cast<std::size_t>(n->text)];
            EXPECT_GE(n->x, 0) << list.texts[static_cast<std::size_t>(n->text)];
        }
        // Room for the survey: a frame whose inside holds the data area and
        // four tick labels' height.
        if (t.valid && frameBottom - frameTop > 4 * h && frameRight - frameLeft > 8 * h) {
            EXPECT_GE(eastings.size(), 2u);
            EXPECT_GE(northings.size(), 2u);
        }
    }
}
