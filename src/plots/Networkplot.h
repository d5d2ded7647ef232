#pragma once
// The network plot without its window: the survey's plan view. It keeps the
// view (the world rectangle shown) and its fixed flag, maps world to surface
// pixels and back exactly, turns the survey into a display list (page
// furniture, observation lines by class, source and transponder crosses,
// error ellipses in class colours, labels, coordinate ticks), counts what is
// in view, keeps a grid of what the last screen drawing drew for the hover
// and click hints, and answers the zoom, pan, measuring and threshold
// commands.
//
// Units: eastings and northings in metres; surface coordinates in pixels,
// x to the right and y down; ellipse axes in metres, drawn at 1/12 inch per
// metre whatever the zoom. Everything is computed in double and clipped to
// the surface, so no zoom can overflow an int; a point off the surface gets
// no screen point and cannot be hit.
#include "common/Graphicsutils.h"
#include "input/Fbfiles.h"
#include "plots/Displaylist.h"
#include "plots/Plotpage.h"
#include "plots/Textmeasure.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

// A screen point of a record that the last screen drawing did not draw.
inline constexpr int32_t kNoScreenPoint = INT32_MIN;

struct NetworkColours {
    TColor obs[2] = {0x0000FF, 0x008000}; // bad, good lines
    TColor source = 0xFFFFFF;
    TColor receiver = 0x00FF00;
    TColor ellipse[4] = {0x00FF00, 0x00FFFF, 0x4080FF, 0x0000FF};
    TColor background = 0x000000;
    TColor font = 0xFFFFFF;
};

// The tool bar's switches that decide the drawing.
struct NetworkSwitches {
    bool good = true;     // G: good observation lines
    bool bad = false;     // B: bad observation lines
    bool ellipses = true; // error ellipses
    bool labels = false;  // point labels
    bool single = false;  // only what belongs to the current transponder
    bool true_scale = false;
    bool monochrome = false;
    int32_t good_last = 0; // 1: good lines on top
    int32_t label_size = -8;
    int32_t sma_tags[3] = {50, 100, 200}; // ten times the class limits, metres
};

// The surface of one drawing.
struct NetworkSurface {
    bool page = false;     // page furniture and ticks (preview, print, paper style)
    bool printing = false; // the printer: no background fill
    bool screen = true;    // the screen picture: writes screen points, hit grid, counts
    int32_t page_width = 0, page_height = 0;
    int32_t plot_width = 0, plot_height = 0;
    // The visible box (the scroll box) and its origin in the picture; the
    // screen picture is three boxes wide and high and shows the middle one.
    int32_t box_width = 0, box_height = 0;
    int32_t box_x = 0, box_y = 0;
    std::string title;
};

struct NetworkView {
    double min_easting = 1e300, max_easting = -1e300;
    double min_northing = 1e300, max_northing = -1e300;
    bool fixed = false; // keep the view instead of fitting the data
    bool Empty() const { return !(min_easting <= max_easting && min_northing <= max_northing); }
};

struct NetworkTransform {
    int32_t left_margin = 0, top_margin = 0;
    int32_t draw_width = 0, draw_height = 0;
    double x_scale = 0, y_scale = 0; // pixels per metre
    double min_easting = 0, min_northing = 0;
    bool valid = false; // finite, positive scales over a finite view
    // Unrounded surface position; false when the transform is not valid.
    bool ToSurface(double e, double n, double& x, double& y) const;
    // The exact inverse of ToSurface.
    void ToWorld(double x, double y, double& e, double& n) const;
};

// Hints: the indexes under the cursor, in vector order.
// Where a point's label is tried, in turn: x := point + dx + mx * width,
// y := point + dy + my * height.
struct LabelOffset {
    int32_t dx, dy, mx, my;
};

struct NetworkHits {
    std::vector<int32_t> sources, observations, transponders;
    bool Empty() const { return sources.empty() && observations.empty() && transponders.empty(); }
    bool operator==(const NetworkHits&) const = default;
};

struct HintText {
    std::string text;
    int32_t width = 0; // widest piece in the hint font
    int32_t lines = 0;
};

// The click-hint cycle: repeated clicks on one spot step through the
// sources (or own positions) under it, then its transponders, and back. It
// starts again when the set under the cursor changes.
class ClickHintCycle {
public:
    enum class Kind { Source, Observation, Transponder };
    struct Pick {
        Kind kind = Kind::Source;
        int32_t record = -1;
    };
    // The next item for a click over hits (not empty).
    Pick Next(const NetworkHits& hits);

private:
    int32_t mode_ = 0; // 0 sources or own positions, 1 transponders
    std::size_t index_ = 0;
    NetworkHits last_;
};

// The colour class of an ellipse: 0 to 3 by the class limits (metres), -1
// when none is drawn (axis not finite or outside (0, 100) metres).
int32_t EllipseClass(double semiMajor, const int32_t smaTags[3]);

// The status bar's measuring read-out for a drag of (dx, dy) pixels.
struct MeasureTexts {
    std::string de, dn, dist, bearing;
};

// The answer to a class-limit threshold typed for label k.
struct SmaAnswer {
    bool changed = false; // the tag and caption change
    int32_t tag = 0;      // ten times the whole-metre limit
    std::string caption;  // "<limit<"
    std::string message;  // why the answer was refused; empty otherwise
};
SmaAnswer ParseSmaThreshold(const std::string& answer, int32_t k, const int32_t tags[3]);
std::string SmaCaption(int32_t tag);
// The label size after "Increase Size" (-1) or "Decrease Size" (1): a cell
// of 4 to 72 points.
int32_t StepLabelSize(int32_t labelSize, int32_t step);
// Zoom Extents: every source shows when some record matched it, every
// transponder shows.
void MarkAllForExtents(SourceVector& sources, ReceiverVector& transponders);

class NetworkPlotModel {
public:
    NetworkPlotModel(SourceVector& sources, ReceiverVector& transponders,
                     ObservationVector& observations);

    // ---- Settings the window changes
    NetworkColours colours;
    NetworkSwitches switches;
    int32_t current_transponder = 0;
    // Below-left, above-right, below-right, above-left at start.
    LabelOffset labelOffsets[4] = {{-2, 2, -1, 0}, {2, -2, 0, -1}, {2, 2, 0, 0}, {-2, -2, -1, -1}};
    // Labels switched on: the preferred position moves on by one.
    void RotateLabelOffsets();
    // While the inputs are read nothing is drawn from the records.
    bool reading = false;
    // The observations were read again: the per-transponder index is rebuilt.
    void SurveyChanged();
    // Starts making the per-transponder index beside the calling thread, so
    // that the first drawing of a single transponder (a run's first) does
    // not go over every observation. It reads the observations' transponder
    // indexes alone, which a run leaves as they are; a change of the survey
    // waits for it (SurveyChanged).
    void PrepareIndex();

    // ---- Drawing
    // Builds the whole drawing for surface: background (unless printing),
    // page furniture, network, ticks. A screen drawing also writes the
    // records' screen points, the counts and the hit grid.
    void Build(DisplayList& list, const NetworkSurface& surface, const TextMeasure& measure);
    const NetworkView& View() const { return view_; }
    NetworkView& View() { return view_; }
    const NetworkTransform& Transform() const { return transform_; }
    int32_t HeaderHeight() const { return headerHeight_; }
    std::size_t ObservationCount() const { return observations_.size(); }
    int32_t VisibleReceivers() const { return visibleReceivers_; }
    int32_t GoodCount() const { return goodCount_; }
    int32_t BadCount() const { return badCount_; }
    // The class of each observation at the last drawing: 1 good, 0 bad, -1 none.
    int8_t ObservationClass(std::size_t i) const {
        return i < obsClass_.size() ? obsClass_[i] : int8_t{-1};
    }

    // ---- Commands (each returns true when the view changed and must be redrawn)
    // One zoom step: the view grows by 2/step of its span about its centre
    // (step 60 zooms out, -60 in). The span stays within 0.01 m and 100
    // times the data's extent; an empty view does not zoom.
    bool ZoomStep(double step);
    // The screen picture moved by (dx, dy) pixels: the view follows.
    bool Pan(int32_t dx, int32_t dy);
    // A zoom rectangle in surface pixels; under 10 pixels wide or high it
    // is ignored.
    bool ZoomRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Zoom Extents: the view fits the data again at the next drawing.
    void ZoomExtents();
    MeasureTexts Measure(int32_t dx, int32_t dy) const;
    // "E: %.1f" and "N: %.1f" of a surface point.
    std::string EastingText(int32_t x, int32_t y) const;
    std::string NorthingText(int32_t x, int32_t y) const;

    // ---- Hints (over the last screen drawing)
    // What lies under the cursor and the hover text; its lines break when
    // wider than maxLineWidth.
    NetworkHits HitTest(int32_t x, int32_t y) const;
    HintText HoverText(const NetworkHits& hits, const TextMeasure& measure,
                       int32_t maxLineWidth) const;
    HintText SourceHintText(int32_t source, const TextMeasure& measure);
    HintText ObservationHintText(int32_t observation, const TextMeasure& measure) const;
    HintText ReceiverHintText(int32_t transponder, const TextMeasure& measure) const;

private:
    void ComputeExtents(const NetworkSurface& s, const TextMeasure& m, int32_t fontSize);
    void DrawNetwork(DisplayList& list, const NetworkSurface& s, const TextMeasure& m,
                     const NetworkColours& c);
    void DrawTicks(DisplayList& list, const NetworkSurface& s, const TextMeasure& m, TColor colour);
    void DrawLabels(DisplayList& list, const NetworkSurface& s, const TextMeasure& m, TColor colour,
                    const std::vector<int32_t>& drawnSources,
                    const std::vector<int32_t>& drawnTransponders);
    void EnsureIndex();
    // Visits observation indexes in scope: in single mode those of each
    // current transponder (transponder order, then index order); otherwise all.
    template <typename F> void ForEachObservationInScope(bool single, F visit);
    // Whether some observation may have a position of its own.
    bool AnyOwnPosition() const;
    bool InView(const NetworkSurface& s, int32_t x, int32_t y) const;
    void AddHit(int32_t kind, int32_t index, int32_t x, int32_t y);
    void FinishHitGrid(const NetworkSurface& s);
    void AppendObservationBlock(HintText& h, const FB_struct& o, const TextMeasure& m) const;

    SourceVector& sources_;
    ReceiverVector& transponders_;
    ObservationVector& observations_;

    NetworkView view_;
    NetworkTransform transform_;
    double dataExtent_ = 0; // the larger span of the data at the last fit, metres
    int32_t headerHeight_ = 0;
    // The page's margins and frame at the last drawing (all 0 on the plain
    // screen picture). On a page large enough for its margins x0 and y0 are
    // the transform's left and top margins; a smaller page keeps its data
    // area inside the frame instead.
    PageFrame pageFrame_;
    int32_t visibleReceivers_ = 0, goodCount_ = 0, badCount_ = 0;

    std::vector<int8_t> obsClass_;
    // What the lines and counts need of an observation classed at the last
    // drawing, kept apart so they need not read the whole records again.
    struct ClassedObservation {
        int32_t index;
        int32_t transponder;
        int32_t source; // -1: the line ends at the observation's own position
        int8_t cls;     // 1 good, 0 bad
        bool used;
        bool operator<(const ClassedObservation& o) const { return index < o.index; }
    };
    // The classed observations in consecutive parts (walked side by side),
    // with what each part holds and makes of each class.
    struct ClassedPart {
        std::vector<ClassedObservation> entries;
        std::size_t count[2] = {0, 0};  // entries of each class
        std::size_t offset[2] = {0, 0}; // lines of each class in the parts before
        std::size_t made[2] = {0, 0};   // lines of each class drawn
        int32_t good = 0, bad = 0;      // counted in the visible box
    };
    std::vector<ClassedPart> classed_;
    void CountObservation(const NetworkSurface& s, const ClassedObservation& k, int32_t& good,
                          int32_t& bad) const;
    // Where the lines of each transponder start and those to each source
    // end, in whole pixels, at the last drawing.
    struct LineEnd {
        double x = 0, y = 0;
        bool placed = false; // on the surface (x, y in whole pixels)
        bool drawn = false;
    };
    std::vector<LineEnd> lineStarts_, lineEnds_;

    // Observations per transponder, built once per reading.
    struct TransponderIndex {
        std::size_t count = 0; // observations indexed
        std::vector<int32_t> start, obs;
    };
    static TransponderIndex BuildIndex(const ObservationVector& observations,
                                       std::size_t transponders);
    bool indexValid_ = false;
    std::size_t indexedCount_ = 0;
    std::vector<int32_t> indexStart_, indexObs_;
    std::future<TransponderIndex> pendingIndex_;

    // The hit grid of the last screen drawing: entries bucketed by cell.
    struct HitEntry {
        int32_t kind; // 0 source, 1 observation (own position), 2 transponder
        int32_t index;
        int32_t x, y;
    };
    static constexpr int32_t kHitCell = 16;
    std::vector<HitEntry> hitEntries_, hitSorted_;
    std::vector<int32_t> hitFill_;
    std::vector<int32_t> hitCellStart_;
    int32_t hitColumns_ = 0, hitRows_ = 0;
    int32_t screenBoxX_ = 0, screenBoxY_ = 0, screenViewW_ = 0, screenViewH_ = 0;
    int32_t screenWidth_ = 0, screenHeight_ = 0;
    // Where the last screen drawing put each observation's own position
    // (kNoScreenPoint: not drawn); empty when no observation has one.
    struct ScreenPoint {
        int32_t x, y;
    };
    std::vector<ScreenPoint> ownScreen_;
};
