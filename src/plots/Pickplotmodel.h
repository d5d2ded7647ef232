#pragma once
// The pick plot without its window: pick time t (milliseconds, across) against
// horizontal pick distance d (metres, up) of every first-break pick that took
// part in an adjustment, coloured by observation status.
//
// The model holds the view (ranges, margins, scales, zoom and scroll) and turns
// the survey into what a surface shows: the picks to draw in vector order with
// their colours and pixel points, the axes with ticks, labels and titles, the
// read-outs, the hits under the cursor with their hint text, and the outcome of
// a zoom rectangle. The window paints these and wires the mouse; the same model
// serves the screen picture, a preview page and the printer.
//
// Invariants:
// - Only picks within the ranges are drawn, and pixel points are only made
//   from finite values that land on the surface, so no conversion to int32
//   overflows.
// - While the scales are not usable (no picks: the ranges stay at +-1e300, or a
//   data area of zero size) nothing is drawn from the records, the read-outs are
//   blank and zoom rectangles change nothing.
// - Every loop over ticks is bounded by the ticks that fit on the surface.
// - Hits come only from picks the last screen drawing drew (hidden picks and
//   picks never drawn cannot be hit), found through a grid of cells.
#include "common/Graphicsutils.h"
#include "input/Fbfiles.h"
#include "plots/Displaylist.h"
#include "plots/Plotpage.h"
#include "plots/Textmeasure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Status colours (0x00BBGGRR).
inline constexpr TColor kPickGoodColour = 0x008000;         // Good: green
inline constexpr TColor kPickAutoWeightedColour = 0x00FFFF; // Auto-wt: yellow
inline constexpr TColor kPickBadColour = 0x0000FF;          // any other status: red

// The largest magnified picture: a side and all its pixels.
inline constexpr int32_t kPickPictureMaxSide = 8192;
inline constexpr int64_t kPickPictureMaxPixels = 16LL * 1024 * 1024;
// The narrowest ranges a zoom rectangle leaves: 0.01 ms and 0.01 m.
inline constexpr double kPickMinZoomSpan = 0.01;
// Hints list at most this many picks, then "... and N more", in lines no
// wider than this (pixels): a hover hint stays a small box by the pointer.
inline constexpr int32_t kPickHintMaxItems = 6;
inline constexpr int32_t kPickHintMaxLineWidth = 400;

// The surface a drawing goes to, in its own pixels. On the screen picture the
// plot fills the surface; on a page the plot area (the last screen picture's
// proportions) is centred on the page.
struct PickPlotSurface {
    int32_t plot_width = 0;
    int32_t plot_height = 0;
    int32_t page_width = 0;
    int32_t page_height = 0;
    int32_t header_height = 0; // page header band; 0 on the plain screen picture
    bool page = false;         // preview, print or paper style
};

// One pick to draw: a small ring at (x, y), outlined in colour and filled with
// the background.
struct PickMark {
    int32_t observation = 0;
    int32_t x = 0;
    int32_t y = 0;
    TColor colour = 0;
};

struct PickLine {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// A text with the top-left corner of its unturned box; rotated texts turn by
// 90 degrees counter-clockwise about that corner.
struct PickText {
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    bool rotated = false;
};

struct PickAxes {
    std::vector<PickLine> ticks;
    std::vector<PickText> labels;
    PickText time_title;
    PickText distance_title;
    PickLine time_axis;     // along the bottom
    PickLine distance_axis; // up the left side
};

// The texts of the status bar: panels 0 to 2 on every move, 3 while measuring.
struct PickReadout {
    std::string time;          // "t: %.1f"
    std::string distance;      // "d: %.1f"
    std::string time_distance; // "d/t: %.3f", or " " when t is not above 0
};

// The hover hint: its text, the width of its widest line in the hint font and
// the number of line breaks.
struct PickHint {
    std::string text;
    int32_t width = 0;
    int32_t line_breaks = 0;
};

struct PickRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What one observation's refresh needs.
enum class PickUpdate {
    Nothing,     // not a pick shown here (or out of bounds)
    DrawOne,     // draw that pick alone
    RedrawWhole, // it lies outside the ranges: redraw the whole plot
};

// What a run's published transponders need of the screen picture.
enum class PickFollow {
    Stamp,   // the new marks (maybe none) go over the picture as it stands
    Redraw,  // the picture shows followed picks alone and must change: draw
             // it again from those (BuildFollowedMarks, ScreenDrawnFollowed)
    Rebuild, // the ranges or a drawn mark changed: draw the whole plot
};

// What a released zoom rectangle did.
enum class PickZoom {
    Ignored, // under 10 pixels either way, or the scales are not usable
    Ranges,  // new ranges: redraw without rebuilding the picture
    Magnify, // new magnification and scroll: rebuild the picture
};

// The colours of a drawing: the screen is white on black, paper black on
// white.
TColor PickBackground(bool page);
TColor PickForeground(bool page);

// The colour of a pick of this status, false when G or B hides it: Good green
// and Auto-wt yellow while G is down, every other status red while B is down.
bool PickStatusColour(int32_t status, bool goodShown, bool badShown, TColor& colour);

// The hint item of one pick: "S<line>-<point>/R<line>-<number>-<index>", with
// blanks for a source or transponder index that is -1 or out of range.
std::string PickHintItem(const FB_struct& o, const SourceVector& sources,
                         const ReceiverVector& transponders);

// Where the axes and a page's frame stand: the margins the surface's text
// font gives (14 characters wide on the left, 6 on the right, 4 high at the
// top and 6 at the foot, with the centring of a page's plot area), pixels.
// The data area lies inside the frame they make: its own margins are these
// unless the plot is too small for them.
struct PickFrameMargins {
    int32_t left = 75, right = 25, top = 25, bottom = 50;
};

// What a drawing sets of the view: kept aside while a page is drawn, so that
// the screen's read-outs, hits and zoom go on with the screen picture's.
struct PickViewState {
    double max_time = 0, min_time = 0, max_distance = 0, min_distance = 0;
    int32_t left_margin = 0, right_margin = 0, top_margin = 0, bottom_margin = 0;
    int32_t draw_width = 0, draw_height = 0;
    double time_scale = 0, distance_scale = 0;
    PickPlotSurface surface;
    PickFrameMargins frame;
};

// The ranges of the shown picks, found over the pick list a share at a time
// (a whole drawing spread over several turns of the event loop).
struct PickExtentsScan {
    std::size_t next = 0; // pick-list position the scan goes on from
    double min_time = 1e300, max_time = -1e300;
    double min_distance = 1e300, max_distance = -1e300;
};

// The hits of a screen drawing's marks (what ScreenDrawn makes), made a share
// at a time and taken over by the model when done.
struct PickScreenHits {
    int phase = 0;
    std::size_t next = 0, cursor = 0;
    int32_t grid_columns = 0, grid_rows = 0;
    std::vector<int32_t> cell_start, fill;
    std::vector<PickMark> cell_marks;
    std::vector<uint64_t> drawn;
};

class PickPlotModel {
public:
    // listPicks false leaves the pick list empty until RebuildPickList: a
    // large survey's list is made beside the window's thread.
    PickPlotModel(const SourceVector* sources, const ReceiverVector* transponders,
                  ObservationVector* observations, bool listPicks = true);

    // The picks (type T) in vector order; built once per reading of the inputs.
    // Drawing checks each entry's bounds, so a stale list never reads outside.
    void RebuildPickList();
    // Drops the pick list and everything drawn (a reading replaces the survey).
    void ForgetPicks();
    const std::vector<int32_t>& PickList() const { return pick_list(); }

    // The settings a drawing starts from (view, zoom, buttons, a run's
    // ranges), for a model that draws the screen picture beside this one.
    void CopySettingsFrom(const PickPlotModel& other);
    // The pick list of a model of the same survey, without its index by
    // transponder (enough to draw). The list is shared, not copied: a list
    // once made is never changed (a new reading makes a new one).
    void SharePickList(const PickPlotModel& other) { picks_ = other.picks_; }
    // That model's drawing becomes this one's: its view and hits, and with
    // list its pick list and index. Both models must be of the same survey.
    void TakeScreenDrawing(PickPlotModel&& drawn, bool list);

    // ---- The view, as the window's members
    double max_time = -1e300, min_time = 1e300;         // milliseconds
    double max_distance = -1e300, min_distance = 1e300; // metres
    int32_t left_margin = 75, right_margin = 25, top_margin = 25, bottom_margin = 50; // pixels
    int32_t draw_width = 0, draw_height = 0; // data area, pixels
    double time_scale = 0;                   // pixels per millisecond
    double distance_scale = 0;               // pixels per metre
    bool zoomed = false;                     // a zoom rectangle was applied
    bool fixed_extents = false;              // keep the ranges instead of fitting the picks
    bool good_shown = true;                  // G: Good and Auto-wt picks
    bool bad_shown = true;                   // B: every other status
    float zoom_x = 1, zoom_y = 1;            // picture magnification
    int32_t scroll_x = 0, scroll_y = 0;      // applied at each rebuild

    const PickPlotSurface& Surface() const { return surface_; }
    PickViewState View() const;
    void SetView(const PickViewState& view);

    // Fits the ranges to the picks (unless fixed_extents), sets the margins for
    // this surface from the size of "X" (cw, ch) in the surface's text font, and
    // the scales. Ranges narrower than 0.001 widen by 1 on each side. The data
    // area stays inside the axes (a page's frame) at any size: where the
    // margins leave it less than a third of the plot, or none, it takes that
    // third of the room between the axes (FitDataToFrame).
    void ComputeExtents(const PickPlotSurface& surface, int32_t cw, int32_t ch);
    // True when the scales are finite and positive.
    bool ScalesUsable() const;
    // The ranges of the next `count` picks go into the scan, in pick-list
    // order as ComputeExtents takes them; true when the list is done.
    bool ScanExtents(PickExtentsScan& scan, std::size_t count) const;
    // The next ComputeExtents that fits the ranges takes them from this
    // finished scan instead of going over the picks.
    void UseScannedExtents(const PickExtentsScan& scan) { scanned_ = &scan; }

    // The pixel point of (t, d); false (and no point) when it is not finite or
    // lies off the surface by more than a pixel.
    bool MoveToPick(double t, double d, int32_t& x, int32_t& y) const;
    // The exact inverse: (t, d) of a pixel point. NaN while the scales are not
    // usable.
    void PickAt(double x, double y, double& t, double& d) const;

    // ---- Drawing
    // The picks to draw on the current surface, in vector order.
    void BuildMarks(std::vector<PickMark>& marks) const;
    // Appends the marks of the pick-list positions [from, to), as BuildMarks
    // makes them.
    void AppendMarks(std::vector<PickMark>& marks, std::size_t from, std::size_t to) const;
    // The marks of a screen drawing: they make up the hit grid (everything
    // drawn before is forgotten).
    void ScreenDrawn(const std::vector<PickMark>& marks);
    // The same in shares of about `count` marks, on the current surface;
    // true when the hits are made. The marks and the pick list must stay
    // as they are meanwhile.
    bool BuildScreenHits(PickScreenHits& hits, const std::vector<PickMark>& marks,
                         std::size_t count) const;
    // Those hits (made to the end) become the screen's.
    void ScreenDrawn(PickScreenHits&& hits, bool noMarks);
    // The same for marks made in shares, each on a thread of its own: share
    // k holds, in pick-list order, the marks of the pick-list positions from
    // starts[k] up to starts[k + 1] (starts has one entry more than shares).
    // The hits are those of ScreenDrawn on the shares one after another.
    void ScreenDrawnInShares(const std::vector<std::vector<PickMark>>& shares,
                             const std::vector<std::size_t>& starts);
    // Forgets every drawn pick (the picture was cleared without picks).
    void ClearScreenDrawn();
    // A refresh of one observation: whether to draw it alone (mark filled in)
    // or redraw the whole plot. The ranges decide unless a zoom rectangle was
    // applied.
    PickUpdate DrawPicks(int32_t index, PickMark& mark) const;
    // A pick drawn alone on the screen: it can be hit from now on.
    void ScreenDrawnOne(const PickMark& mark);
    // Where the screen shows an observation's pick; false when not drawn.
    bool ScreenPointOf(int32_t observation, int32_t& x, int32_t& y) const;
    // The start of a drawing: the background (not on the printer), the ranges
    // and margins for the surface (fonts from the measure), and on a page the
    // header, frame, logo and footer.
    void BuildBackground(DisplayList& list, const PickPlotSurface& surface,
                         const TextMeasure& measure, const std::string& title, bool printing);
    // Ticks, labels, titles and axis lines in the tick font.
    PickAxes DrawAxes(const TextMeasure& measure) const;
    // The axes as drawing commands, but for the distance title, which is
    // turned and painted apart.
    static void AddAxes(DisplayList& list, const PickAxes& axes, TColor colour);

    // ---- Following a run
    // The picks of these transponders (indexes into the transponder vector)
    // were published since the last screen drawing or follow. Fills `added`
    // with the marks of their picks that the screen does not show yet, and
    // makes them hits. The picture must change instead when the scales are
    // not usable, a pick lies outside the ranges (unless they are fixed), or
    // a pick the screen shows has moved, changed colour or is no longer
    // drawn: Redraw when the last whole drawing drew no pick (a run's first:
    // the picture then holds followed picks alone), else Rebuild. The work
    // is bounded by those transponders' picks (and a Redraw's by the picks
    // followed so far).
    // With stamp, the marks are handed over in batches as they are found
    // (those of a Stamp's last batch stay in `added`), so that no list of
    // every mark of a long follow is made.
    PickFollow FollowTransponders(const std::vector<int32_t>& transponders,
                                  std::vector<PickMark>& added,
                                  const std::function<void(std::vector<PickMark>&)>& stamp = {});
    // While a run is followed, ranges that must grow take a tenth of their
    // span more and stay (the whole drawings keep them) until the follow
    // ends; the next whole drawing then fits the ranges to the picks again.
    void EndFollow();
    bool RunRanges() const { return run_ranges_; }
    // The picks a Redraw draws (those followed since the last whole drawing
    // that drew no pick).
    std::size_t FollowedCount() const { return followed_positions_.size(); }
    // The marks of the followed picks, in the order they were followed.
    void BuildFollowedMarks(std::vector<PickMark>& marks) const;
    // Those marks were drawn as the whole screen picture: they make up the
    // hit grid.
    void ScreenDrawnFollowed(const std::vector<PickMark>& marks);

    // ---- Mouse
    PickReadout Readout(int32_t x, int32_t y) const;
    // "slope: %.3f" of the distance per time from the drag start to (x, y).
    std::string SlopeText(int32_t startX, int32_t startY, int32_t x, int32_t y) const;
    // Observations drawn within 1 pixel of (x, y) in x and y, in vector order.
    void HitTest(int32_t x, int32_t y, std::vector<int32_t>& hits) const;
    // The hint of the hits: at most kPickHintMaxItems items, then "... and N
    // more"; lines break once wider than the screen width - 200 or
    // kPickHintMaxLineWidth, whichever is less, in the hint font.
    PickHint HintText(const std::vector<int32_t>& hits, const TextMeasure& measure,
                      int32_t screenWidth) const;
    // The transponder a left click on these hits selects, or -1.
    int32_t PickedTransponder(const std::vector<int32_t>& hits) const;

    // A released zoom rectangle, corners in picture pixels. With fixedZoom the
    // rectangle becomes the ranges; otherwise the picture is magnified (within
    // the cap) and scrolled to it. viewWidth and viewHeight: the visible box.
    PickZoom ZoomRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool fixedZoom,
                           int32_t statusBarHeight, int32_t viewWidth, int32_t viewHeight);
    // Zoom Original: true when the picture must be rebuilt.
    bool ZoomOriginal();
    // The screen picture for a visible box and the magnification, within the
    // cap; at least 1 x 1.
    static void PictureSize(int32_t viewWidth, int32_t viewHeight, float zoomX, float zoomY,
                            int32_t& width, int32_t& height);

private:
    bool Shown(const FB_struct& o) const;
    bool MarkOf(int32_t index, PickMark& mark) const;
    // The position of an observation in the pick list, or -1.
    int32_t PickPosition(int32_t observation) const;
    void BuildTransponderPicks();
    void BuildGrid(const std::vector<PickMark>& marks);
    void GrowRunRanges(const std::vector<int32_t>& transponders);
    // Widens the scan by one pick when it is shown with finite values.
    void TakeIntoExtents(int32_t observation, PickExtentsScan& scan) const;
    // Makes the hit grid again from what each pick shows, after follows.
    void RefreshGrid() const;
    static constexpr std::size_t kStampBatch = 16384;
    static uint64_t PackMark(const PickMark& m);

    const SourceVector* sources_;
    const ReceiverVector* transponders_;
    ObservationVector* observations_;
    // Shared with the models that draw beside the window's thread; never
    // changed once made. Null: no picks listed.
    std::shared_ptr<const std::vector<int32_t>> picks_;
    const std::vector<int32_t>& pick_list() const {
        static const std::vector<int32_t> none;
        return picks_ ? *picks_ : none;
    }
    PickPlotSurface surface_;
    PickFrameMargins frame_;
    const PickExtentsScan* scanned_ = nullptr;

    // The hit grid of the last screen drawing: picks by cell of kCell pixels,
    // each cell's entries in drawing (vector) order.
    static constexpr int32_t kCell = 8;
    // Mutable: marks added by a run's follows are folded in when hits are
    // first looked for.
    mutable int32_t grid_columns_ = 0, grid_rows_ = 0;
    mutable std::vector<int32_t> cell_start_;
    mutable std::vector<PickMark> cell_marks_;
    std::vector<PickMark> extra_marks_; // drawn alone since the last full drawing

    // What the screen shows of each pick (by pick-list position): its packed
    // mark, or kNotDrawn. Follows compare against it.
    static constexpr uint64_t kNotDrawn = ~uint64_t(0);
    std::vector<uint64_t> drawn_;
    // The pick-list positions by transponder, made on the first follow after
    // the pick list was built.
    std::vector<int32_t> transponder_start_;
    std::vector<int32_t> transponder_picks_;
    // Follows added marks: the grid is made again when hits are looked for.
    mutable bool grid_stale_ = false;
    bool run_ranges_ = false;
    // The last whole drawing drew no pick: the picture holds the picks
    // followed since (positions, in the order followed; flags by position).
    bool only_followed_ = false;
    std::vector<int32_t> followed_positions_;
    std::vector<uint8_t> followed_flag_;
};
