#include "plots/Pickplotmodel.h"

#include "common/Memoryhints.h"
#include "common/Stringutils.h"
#include "common/Threadparts.h"
#include "engine/Computeparms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Half-way values round up, as RoundToDecimals(x, 0) does (without its power of
// ten: this runs once per pick).
double RoundHalfUp(double x) {
    const double lower = std::floor(x);
    return (x - lower < 0.5) ? lower : std::ceil(x);
}

// The tick values for [lo, hi]: the multiples of the step from the first at or
// above lo - step up to hi + step. The count is bounded by the ticks the range
// holds, and a value that one more step no longer changes ends it.
template <typename Visit> void ForEachTick(double lo, double hi, double step, Visit visit) {
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
        return;
    const double first = std::ceil(lo / step) - 1;
    const double count = std::ceil((hi - lo) / step) + 3;
    const auto limit = static_cast<int64_t>(std::min(count, double(kMaxTicksPerAxis)));
    double previous = std::numeric_limits<double>::quiet_NaN();
    for (int64_t k = 0; k <= limit; ++k) {
        const double v = (first + static_cast<double>(k)) * step;
        if (v == previous)
            break;
        previous = v;
        if (v < lo - step)
            continue;
        if (v > hi + step)
            break;
        if (!visit(v))
            break;
    }
}

// RoundHalfUp for values well inside the int32 range, without the library's
// floor and ceil (a million picks a drawing).
int32_t RoundHalfUpSmall(double v) {
    auto i = static_cast<int32_t>(v); // towards zero
    if (i > v)
        --i; // the floor
    return i + (v - i >= 0.5 ? 1 : 0);
}

bool ValidIndex(int32_t i, std::size_t size) {
    return i >= 0 && static_cast<std::size_t>(i) < size;
}

// The longest of the forms (longest first) whose width fits a span of room
// pixels; empty (width 0) when none does.
template <typename Width, std::size_t N>
std::string FittingTitle(const char* const (&forms)[N], int32_t room, const Width& width,
                         int32_t& w) {
    for (const char* form : forms) {
        w = width(form);
        if (w <= room)
            return form;
    }
    w = 0;
    return {};
}

} // namespace

TColor PickBackground(bool page) {
    return page ? PaperBackground(kBlack) : kBlack;
}

TColor PickForeground(bool page) {
    return page ? PaperForeground(kWhite) : kWhite;
}

bool PickStatusColour(int32_t status, bool goodShown, bool badShown, TColor& colour) {
    if (status == kObsGood || status == kObsAutoWeighted) {
        colour = status == kObsGood ? kPickGoodColour : kPickAutoWeightedColour;
        return goodShown;
    }
    colour = kPickBadColour;
    return badShown;
}

std::string PickHintItem(const FB_struct& o, const SourceVector& sources,
                         const ReceiverVector& transponders) {
    std::string sourceLine, sourcePoint, rxLine, rxNumber, rxIndex;
    if (ValidIndex(o.source_index, sources.size())) {
        const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
        sourceLine = Format("%.2f", s.line);
        sourcePoint = Format("%.2f", s.point);
    }
    if (ValidIndex(o.transponder_index, transponders.size())) {
        const receiver_struct& r = transponders[static_cast<std::size_t>(o.transponder_index)];
        rxLine = Format("%.2f", r.line);
        rxNumber = Format("%.2f", r.number);
        rxIndex = Format("%d", r.index);
    }
    return "S" + sourceLine + "-" + sourcePoint + "/R" + rxLine + "-" + rxNumber + "-" + rxIndex;
}

PickPlotModel::PickPlotModel(const SourceVector* sources, const ReceiverVector* transponders,
                             ObservationVector* observations, bool listPicks)
    : sources_(sources), transponders_(transponders), observations_(observations) {
    if (listPicks)
        RebuildPickList();
}

void PickPlotModel::ForgetPicks() {
    picks_.reset();
    transponder_start_ = {};
    transponder_picks_ = {};
    ClearScreenDrawn();
}

void PickPlotModel::CopySettingsFrom(const PickPlotModel& other) {
    SetView(other.View());
    zoomed = other.zoomed;
    fixed_extents = other.fixed_extents;
    good_shown = other.good_shown;
    bad_shown = other.bad_shown;
    zoom_x = other.zoom_x;
    zoom_y = other.zoom_y;
    scroll_x = other.scroll_x;
    scroll_y = other.scroll_y;
    run_ranges_ = other.run_ranges_;
}

void PickPlotModel::TakeScreenDrawing(PickPlotModel&& drawn, bool list) {
    SetView(drawn.View());
    if (list) {
        picks_ = std::move(drawn.picks_);
        transponder_start_ = std::move(drawn.transponder_start_);
        transponder_picks_ = std::move(drawn.transponder_picks_);
    }
    grid_columns_ = drawn.grid_columns_;
    grid_rows_ = drawn.grid_rows_;
    cell_start_ = std::move(drawn.cell_start_);
    cell_marks_ = std::move(drawn.cell_marks_);
    extra_marks_ = std::move(drawn.extra_marks_);
    drawn_ = std::move(drawn.drawn_);
    grid_stale_ = drawn.grid_stale_;
    only_followed_ = drawn.only_followed_;
    followed_positions_ = std::move(drawn.followed_positions_);
    followed_flag_ = std::move(drawn.followed_flag_);
    drawn.picks_.reset();
    drawn.ClearScreenDrawn();
}

PickViewState PickPlotModel::View() const {
    return {max_time,     min_time,       max_distance,  min_distance, left_margin,
            right_margin, top_margin,     bottom_margin, draw_width,   draw_height,
            time_scale,   distance_scale, surface_,      frame_};
}

void PickPlotModel::SetView(const PickViewState& v) {
    max_time = v.max_time;
    min_time = v.min_time;
    max_distance = v.max_distance;
    min_distance = v.min_distance;
    left_margin = v.left_margin;
    right_margin = v.right_margin;
    top_margin = v.top_margin;
    bottom_margin = v.bottom_margin;
    draw_width = v.draw_width;
    draw_height = v.draw_height;
    time_scale = v.time_scale;
    distance_scale = v.distance_scale;
    surface_ = v.surface;
    frame_ = v.frame;
}

void PickPlotModel::RebuildPickList() {
    picks_.reset();
    transponder_start_.clear();
    transponder_picks_.clear();
    ClearScreenDrawn();
    if (!observations_)
        return;
    const ObservationVector& obs = *observations_;
    // A new list rather than the old one refilled: a drawing beside the
    // window's thread may still read the old one.
    auto list = std::make_shared<std::vector<int32_t>>();
    list->reserve(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i)
        if (obs[i].type == kObsPick)
            list->push_back(static_cast<int32_t>(i));
    picks_ = std::move(list);
    // Here rather than at a run's first follow, which would hold the window
    // for a pass over every pick.
    BuildTransponderPicks();
    ClearScreenDrawn();
}

bool PickPlotModel::Shown(const FB_struct& o) const {
    if (o.status == kObsNotUsed || !o.pick_plot || o.type != kObsPick)
        return false;
    // A transponder that failed for too few observations was never adjusted:
    // its picks keep the status they were selected with and a distance no
    // adjustment computed, so they took part in nothing this plot shows.
    if (transponders_ && ValidIndex(o.transponder_index, transponders_->size())) {
        const receiver_struct& t = (*transponders_)[static_cast<std::size_t>(o.transponder_index)];
        if (t.status == kRxFailed && (t.failures & FailureBit(kFailTooFewObservations)) != 0)
            return false;
    }
    return true;
}

void PickPlotModel::ComputeExtents(const PickPlotSurface& surface, int32_t cw, int32_t ch) {
    surface_ = surface;
    const PickExtentsScan* scanned = scanned_;
    scanned_ = nullptr;
    if (!fixed_extents && !run_ranges_) {
        PickExtentsScan all;
        if (!scanned) {
            ScanExtents(all, pick_list().size());
            scanned = &all;
        }
        min_time = scanned->min_time;
        max_time = scanned->max_time;
        min_distance = scanned->min_distance;
        max_distance = scanned->max_distance;
    }
    const int32_t m = (surface.page_width - surface.plot_width) / 2;
    const int32_t k = (surface.page_height - surface.plot_height) / 2;
    frame_.left = 14 * cw + m;
    frame_.right = 6 * cw + m;
    frame_.top = 4 * ch + k;
    frame_.bottom = 6 * ch + k;
    // The data area the margins leave, fitted between the axes (inside a
    // page's frame, under its header): a plot lower or narrower than its
    // margins would otherwise turn the area over the header or off the
    // picture. A pick's ring reaches a pixel round its point, so the area
    // keeps two pixels off the axes and the frame.
    const int32_t axisX = 3 * frame_.left / 4;
    const int32_t axisY = surface.page_height - frame_.bottom / 2 - 1;
    const int32_t right = surface.page_width - frame_.right / 2;
    const int32_t top = frame_.top / 4 + surface.header_height - 1;
    const int32_t dataBottom = surface.page_height - frame_.bottom;
    const DataSpan x =
        FitDataToFrame(axisX + 2, right - 2, frame_.left,
                       frame_.left + surface.plot_width - 20 * cw, surface.plot_width);
    const DataSpan y =
        FitDataToFrame(top + 2, axisY - 2, dataBottom - (surface.plot_height - 10 * ch), dataBottom,
                       surface.plot_height);
    left_margin = x.from;
    right_margin = surface.page_width - x.to;
    top_margin = y.from;
    bottom_margin = surface.page_height - y.to;
    draw_width = x.to - x.from;
    draw_height = y.to - y.from;
    if (max_time - min_time < 0.001) {
        min_time -= 1;
        max_time += 1;
    }
    // Far from zero a unit is below the values' resolution and the widened
    // range can stay empty; the scale then takes a span of 2, as the network
    // plot does, so the picks still show (at the axis's start).
    const auto span = [](double lo, double hi) { return hi - lo == 0 ? 2.0 : hi - lo; };
    time_scale = draw_width / span(min_time, max_time);
    if (max_distance - min_distance < 0.001) {
        min_distance -= 1;
        max_distance += 1;
    }
    distance_scale = draw_height / span(min_distance, max_distance);
}

void PickPlotModel::TakeIntoExtents(int32_t observation, PickExtentsScan& scan) const {
    if (!observations_ || !ValidIndex(observation, observations_->size()))
        return;
    const FB_struct& o = (*observations_)[static_cast<std::size_t>(observation)];
    if (!Shown(o) || !std::isfinite(o.raw) || !std::isfinite(o.adjusted))
        return;
    scan.min_time = std::min(scan.min_time, o.raw);
    scan.max_time = std::max(scan.max_time, o.raw);
    scan.min_distance = std::min(scan.min_distance, o.adjusted);
    scan.max_distance = std::max(scan.max_distance, o.adjusted);
}

bool PickPlotModel::ScanExtents(PickExtentsScan& scan, std::size_t count) const {
    const std::vector<int32_t>& ordered = pick_list();
    const std::size_t end = std::min(ordered.size(), scan.next + count);
    for (std::size_t k = scan.next; k < end; ++k)
        TakeIntoExtents(ordered[k], scan);
    scan.next = end;
    return end >= ordered.size();
}

bool PickPlotModel::ScalesUsable() const {
    return std::isfinite(time_scale) && std::isfinite(distance_scale) && time_scale > 0 &&
           distance_scale > 0 && std::isfinite(min_time) && std::isfinite(min_distance);
}

bool PickPlotModel::MoveToPick(double t, double d, int32_t& x, int32_t& y) const {
    const double fx = left_margin + (t - min_time) * time_scale;
    const double fy = surface_.page_height - (d - min_distance) * distance_scale - bottom_margin;
    // Off the surface (or NaN): no point, and nothing converted that could
    // overflow.
    if (!(fx >= -2 && fx <= surface_.page_width + 1 && fy >= -2 && fy <= surface_.page_height + 1))
        return false;
    x = RoundHalfUpSmall(fx);
    y = RoundHalfUpSmall(fy);
    return x >= -1 && x <= surface_.page_width && y >= -1 && y <= surface_.page_height;
}

void PickPlotModel::PickAt(double x, double y, double& t, double& d) const {
    if (!ScalesUsable()) {
        t = d = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // The page height, as the forward mapping uses: on the screen picture it
    // equals the plot height, and on a page the pair stays exact inverses.
    t = (x - left_margin) / time_scale + min_time;
    d = (surface_.page_height - bottom_margin - y) / distance_scale + min_distance;
}

bool PickPlotModel::MarkOf(int32_t index, PickMark& mark) const {
    const FB_struct& o = (*observations_)[static_cast<std::size_t>(index)];
    if (!Shown(o) || !PickStatusColour(o.status, good_shown, bad_shown, mark.colour))
        return false;
    // Only what lies in the view: after a zoom the picks outside the ranges
    // would spill over the margins, the axes and their labels.
    if (!(o.raw >= min_time && o.raw <= max_time && o.adjusted >= min_distance &&
          o.adjusted <= max_distance))
        return false;
    if (!MoveToPick(o.raw, o.adjusted, mark.x, mark.y))
        return false;
    mark.observation = index;
    return true;
}

void PickPlotModel::BuildMarks(std::vector<PickMark>& marks) const {
    const std::vector<int32_t>& ordered = pick_list();
    marks.clear();
    if (!observations_ || !ScalesUsable())
        return;
    const std::size_t n = observations_->size();
    marks.reserve(ordered.size());
    PickMark mark;
    for (const int32_t i : ordered)
        if (ValidIndex(i, n) && MarkOf(i, mark))
            marks.push_back(mark);
}

void PickPlotModel::AppendMarks(std::vector<PickMark>& marks, std::size_t from,
                                std::size_t to) const {
    const std::vector<int32_t>& ordered = pick_list();
    if (!observations_ || !ScalesUsable())
        return;
    const std::size_t n = observations_->size();
    to = std::min(to, ordered.size());
    PickMark mark;
    for (std::size_t k = from; k < to; ++k) {
        const int32_t i = ordered[k];
        if (ValidIndex(i, n) && MarkOf(i, mark))
            marks.push_back(mark);
    }
}

void PickPlotModel::ClearScreenDrawn() {
    grid_columns_ = grid_rows_ = 0;
    cell_start_.clear();
    cell_marks_.clear();
    extra_marks_.clear();
    grid_stale_ = false;
    followed_positions_.clear();
    // Nothing drawn: the per-pick records are made when a follow first needs
    // them (a million picks' worth is too much to clear in passing).
    followed_flag_ = {};
    only_followed_ = false;
    drawn_ = {};
}

uint64_t PickPlotModel::PackMark(const PickMark& m) {
    // Marks lie within a pixel of a surface of at most kPickPictureMaxSide
    // pixels (pages are larger, but only screen drawings are recorded): 16
    // bits each way, offset by the pixel before the surface.
    return (uint64_t(static_cast<uint16_t>(m.x + 1)) << 48) |
           (uint64_t(static_cast<uint16_t>(m.y + 1)) << 32) | static_cast<uint32_t>(m.colour);
}

int32_t PickPlotModel::PickPosition(int32_t observation) const {
    const std::vector<int32_t>& ordered = pick_list();
    const auto it = std::lower_bound(ordered.begin(), ordered.end(), observation);
    if (it == ordered.end() || *it != observation)
        return -1;
    return static_cast<int32_t>(it - ordered.begin());
}

void PickPlotModel::BuildGrid(const std::vector<PickMark>& marks) {
    // Marks lie within a pixel of the surface; the outer cells take those
    // beyond its edges.
    grid_columns_ = std::max(1, (surface_.page_width + 2) / kCell + 1);
    grid_rows_ = std::max(1, (surface_.page_height + 2) / kCell + 1);
    const auto cells = static_cast<std::size_t>(grid_columns_) * grid_rows_;
    cell_start_.assign(cells + 1, 0);
    auto cellOf = [&](const PickMark& m) {
        const int32_t cx = std::clamp((m.x + 1) / kCell, 0, grid_columns_ - 1);
        const int32_t cy = std::clamp((m.y + 1) / kCell, 0, grid_rows_ - 1);
        return static_cast<std::size_t>(cy) * grid_columns_ + cx;
    };
    for (const PickMark& m : marks)
        ++cell_start_[cellOf(m) + 1];
    for (std::size_t c = 0; c < cells; ++c)
        cell_start_[c + 1] += cell_start_[c];
    cell_marks_.resize(marks.size());
    std::vector<int32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (const PickMark& m : marks)
        cell_marks_[static_cast<std::size_t>(fill[cellOf(m)]++)] = m;
}

void PickPlotModel::ScreenDrawn(const std::vector<PickMark>& marks) {
    const std::vector<int32_t>& ordered = pick_list();
    if (!observations_) {
        ClearScreenDrawn();
        return;
    }
    PickScreenHits hits;
    while (!BuildScreenHits(hits, marks, marks.size() + ordered.size() + 1)) {
    }
    ScreenDrawn(std::move(hits), marks.empty());
}

bool PickPlotModel::BuildScreenHits(PickScreenHits& h, const std::vector<PickMark>& marks,
                                    std::size_t count) const {
    const std::vector<int32_t>& ordered = pick_list();
    // Marks lie within a pixel of the surface; the outer cells take those
    // beyond its edges.
    auto cellOf = [&](const PickMark& m) {
        const int32_t cx = std::clamp((m.x + 1) / kCell, 0, h.grid_columns - 1);
        const int32_t cy = std::clamp((m.y + 1) / kCell, 0, h.grid_rows - 1);
        return static_cast<std::size_t>(cy) * h.grid_columns + cx;
    };
    const std::size_t end = std::min(marks.size(), h.next + count);
    switch (h.phase) {
    case 0: {
        h.grid_columns = std::max(1, (surface_.page_width + 2) / kCell + 1);
        h.grid_rows = std::max(1, (surface_.page_height + 2) / kCell + 1);
        h.cell_start.assign(static_cast<std::size_t>(h.grid_columns) * h.grid_rows + 1, 0);
        h.cell_marks.reserve(marks.size());
        h.drawn.reserve(ordered.size());
        h.phase = 1;
        return false;
    }
    case 1: // marks by cell
        for (std::size_t k = h.next; k < end; ++k)
            ++h.cell_start[cellOf(marks[k]) + 1];
        h.next = end;
        if (end < marks.size())
            return false;
        for (std::size_t c = 0; c + 1 < h.cell_start.size(); ++c)
            h.cell_start[c + 1] += h.cell_start[c];
        h.fill.assign(h.cell_start.begin(), h.cell_start.end() - 1);
        h.next = 0;
        h.phase = 2;
        return false;
    case 2: // room for them
        h.cell_marks.resize(std::min(marks.size(), h.cell_marks.size() + count));
        h.drawn.resize(std::min(ordered.size(), h.drawn.size() + count), kNotDrawn);
        if (h.cell_marks.size() < marks.size() || h.drawn.size() < ordered.size())
            return false;
        h.phase = 3;
        return false;
    case 3: // each cell's marks in drawing order
        for (std::size_t k = h.next; k < end; ++k)
            h.cell_marks[static_cast<std::size_t>(h.fill[cellOf(marks[k])]++)] = marks[k];
        h.next = end;
        if (end < marks.size())
            return false;
        h.next = 0;
        h.phase = 4;
        return false;
    default:
        // What each pick shows, for the follows of a run. The marks come in
        // pick-list order from a drawing, so one walk finds their positions;
        // a mark out of that order is looked up.
        for (std::size_t k = h.next; k < end; ++k) {
            const PickMark& m = marks[k];
            while (h.cursor < ordered.size() && ordered[h.cursor] < m.observation)
                ++h.cursor;
            int32_t pos = -1;
            if (h.cursor < ordered.size() && ordered[h.cursor] == m.observation)
                pos = static_cast<int32_t>(h.cursor);
            else if (h.cursor < ordered.size() && ordered[h.cursor] > m.observation)
                pos = PickPosition(m.observation);
            if (pos >= 0)
                h.drawn[static_cast<std::size_t>(pos)] = PackMark(m);
        }
        h.next = end;
        return end >= marks.size();
    }
}

void PickPlotModel::ScreenDrawn(PickScreenHits&& h, bool noMarks) {
    // As ClearScreenDrawn, but for what the hits bring.
    extra_marks_.clear();
    grid_stale_ = false;
    followed_positions_.clear();
    followed_flag_ = {};
    grid_columns_ = h.grid_columns;
    grid_rows_ = h.grid_rows;
    cell_start_ = std::move(h.cell_start);
    cell_marks_ = std::move(h.cell_marks);
    drawn_ = std::move(h.drawn);
    // A picture without marks shows from now on only what follows add.
    only_followed_ = noMarks;
}

void PickPlotModel::ScreenDrawnInShares(const std::vector<std::vector<PickMark>>& shares,
                                        const std::vector<std::size_t>& starts) {
    const std::vector<int32_t>& ordered = pick_list();
    const std::size_t parts = shares.size();
    if (!observations_ || starts.size() != parts + 1) {
        ClearScreenDrawn();
        return;
    }
    PickScreenHits h;
    h.grid_columns = std::max(1, (surface_.page_width + 2) / kCell + 1);
    h.grid_rows = std::max(1, (surface_.page_height + 2) / kCell + 1);
    const auto cells = static_cast<std::size_t>(h.grid_columns) * h.grid_rows;
    auto cellOf = [&](const PickMark& m) {
        const int32_t cx = std::clamp((m.x + 1) / kCell, 0, h.grid_columns - 1);
        const int32_t cy = std::clamp((m.y + 1) / kCell, 0, h.grid_rows - 1);
        return static_cast<std::size_t>(cy) * h.grid_columns + cx;
    };
    // Marks by cell and share; a cell's marks go share after share.
    std::vector<std::vector<int32_t>> at(parts, std::vector<int32_t>(cells, 0));
    RunParts(parts, [&](std::size_t k) {
        for (const PickMark& m : shares[k])
            ++at[k][cellOf(m)];
    });
    h.cell_start.assign(cells + 1, 0);
    int32_t total = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        h.cell_start[c] = total;
        for (std::size_t k = 0; k < parts; ++k) {
            const int32_t n = at[k][c];
            at[k][c] = total;
            total += n;
        }
    }
    h.cell_start[cells] = total;
    // Millions of marks: the pages are faulted in at once, not one by one as
    // the vectors are filled (a first touch of a page is costly on some
    // virtual machines).
    h.cell_marks.reserve(static_cast<std::size_t>(total));
    h.drawn.reserve(ordered.size());
    RunParts(parts, [&](std::size_t k) {
        const auto share = [&](void* data, std::size_t bytes) {
            const std::size_t from = bytes * k / parts, to = bytes * (k + 1) / parts;
            PrefaultForWrite(static_cast<char*>(data) + from, to - from);
        };
        share(h.cell_marks.data(), h.cell_marks.capacity() * sizeof(PickMark));
        share(h.drawn.data(), h.drawn.capacity() * sizeof(uint64_t));
    });
    h.cell_marks.resize(static_cast<std::size_t>(total));
    h.drawn.assign(ordered.size(), kNotDrawn);
    RunParts(parts, [&](std::size_t k) {
        std::vector<int32_t>& fill = at[k];
        std::size_t cursor = starts[k];
        const std::size_t end = std::min(starts[k + 1], ordered.size());
        for (const PickMark& m : shares[k]) {
            h.cell_marks[static_cast<std::size_t>(fill[cellOf(m)]++)] = m;
            while (cursor < end && ordered[cursor] < m.observation)
                ++cursor;
            if (cursor < end && ordered[cursor] == m.observation)
                h.drawn[cursor] = PackMark(m);
        }
    });
    ScreenDrawn(std::move(h), total == 0);
}

void PickPlotModel::BuildFollowedMarks(std::vector<PickMark>& marks) const {
    marks.clear();
    if (!observations_ || !ScalesUsable())
        return;
    marks.reserve(followed_positions_.size());
    PickMark mark;
    for (const int32_t pos : followed_positions_)
        if (MarkOf(pick_list()[static_cast<std::size_t>(pos)], mark))
            marks.push_back(mark);
}

void PickPlotModel::ScreenDrawnFollowed(const std::vector<PickMark>& marks) {
    extra_marks_.clear();
    grid_stale_ = false;
    BuildGrid(marks);
    // Only followed picks show marks here: theirs are the entries to renew.
    // The marks come in the followed picks' order.
    std::size_t k = 0;
    for (const int32_t pos : followed_positions_) {
        uint64_t& shown = drawn_[static_cast<std::size_t>(pos)];
        shown = kNotDrawn;
        if (k < marks.size() && marks[k].observation == pick_list()[static_cast<std::size_t>(pos)])
            shown = PackMark(marks[k++]);
    }
}

void PickPlotModel::RefreshGrid() const {
    if (!grid_stale_)
        return;
    grid_stale_ = false;
    std::vector<PickMark> marks;
    for (std::size_t pos = 0; pos < drawn_.size(); ++pos) {
        const uint64_t p = drawn_[pos];
        if (p == kNotDrawn)
            continue;
        PickMark m;
        m.observation = pick_list()[pos];
        m.x = static_cast<int32_t>(static_cast<uint16_t>(p >> 48)) - 1;
        m.y = static_cast<int32_t>(static_cast<uint16_t>(p >> 32)) - 1;
        m.colour = static_cast<TColor>(static_cast<uint32_t>(p));
        marks.push_back(m);
    }
    const_cast<PickPlotModel*>(this)->BuildGrid(marks);
}

void PickPlotModel::BuildTransponderPicks() {
    const std::vector<int32_t>& ordered = pick_list();
    const std::size_t nt = transponders_ ? transponders_->size() : 0;
    transponder_start_.assign(nt + 1, 0);
    transponder_picks_.clear();
    if (!observations_)
        return;
    const ObservationVector& obs = *observations_;
    auto owner = [&](int32_t i) -> int32_t {
        if (!ValidIndex(i, obs.size()))
            return -1;
        const int32_t t = obs[static_cast<std::size_t>(i)].transponder_index;
        return ValidIndex(t, nt) ? t : -1;
    };
    for (const int32_t i : ordered)
        if (const int32_t t = owner(i); t >= 0)
            ++transponder_start_[static_cast<std::size_t>(t) + 1];
    for (std::size_t t = 0; t < nt; ++t)
        transponder_start_[t + 1] += transponder_start_[t];
    transponder_picks_.resize(static_cast<std::size_t>(transponder_start_[nt]));
    std::vector<int32_t> fill(transponder_start_.begin(), transponder_start_.end() - 1);
    for (std::size_t pos = 0; pos < ordered.size(); ++pos)
        if (const int32_t t = owner(ordered[pos]); t >= 0)
            transponder_picks_[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] =
                static_cast<int32_t>(pos);
}

void PickPlotModel::GrowRunRanges(const std::vector<int32_t>& transponders) {
    const std::vector<int32_t>& ordered = pick_list();
    PickExtentsScan grown;
    grown.min_time = min_time;
    grown.max_time = max_time;
    grown.min_distance = min_distance;
    grown.max_distance = max_distance;
    const std::size_t nt = transponders_->size();
    for (const int32_t t : transponders) {
        if (!ValidIndex(t, nt))
            continue;
        const auto tt = static_cast<std::size_t>(t);
        for (int32_t k = transponder_start_[tt]; k < transponder_start_[tt + 1]; ++k)
            TakeIntoExtents(
                ordered[static_cast<std::size_t>(transponder_picks_[static_cast<std::size_t>(k)])],
                grown);
    }
    const double t0 = grown.min_time, t1 = grown.max_time;
    const double d0 = grown.min_distance, d1 = grown.max_distance;
    // A tenth of the span more on the side that grew: the ranges of a run
    // settle after a few growths, each of which redraws every pick.
    const double ts = (t1 - t0) / 10, ds = (d1 - d0) / 10;
    if (t0 < min_time)
        min_time = t0 - ts;
    if (t1 > max_time)
        max_time = t1 + ts;
    if (d0 < min_distance)
        min_distance = d0 - ds;
    if (d1 > max_distance)
        max_distance = d1 + ds;
    run_ranges_ = true;
}

void PickPlotModel::EndFollow() {
    run_ranges_ = false;
}

PickFollow
PickPlotModel::FollowTransponders(const std::vector<int32_t>& transponders,
                                  std::vector<PickMark>& added,
                                  const std::function<void(std::vector<PickMark>&)>& stamp) {
    const std::vector<int32_t>& ordered = pick_list();
    added.clear();
    if (!observations_ || !transponders_)
        return PickFollow::Rebuild;
    // Records left out are of picks nothing drew.
    if (drawn_.size() != ordered.size())
        drawn_.assign(ordered.size(), kNotDrawn);
    if (followed_flag_.size() != ordered.size())
        followed_flag_.assign(ordered.size(), 0);
    const std::size_t nt = transponders_->size();
    if (transponder_start_.size() != nt + 1)
        BuildTransponderPicks();
    // A picture of followed picks alone is drawn again from those picks;
    // any other needs every pick.
    const PickFollow redraw = only_followed_ ? PickFollow::Redraw : PickFollow::Rebuild;
    bool again = !ScalesUsable();
    bool grow = again && !fixed_extents;
    const ObservationVector& obs = *observations_;
    PickMark mark;
    for (const int32_t t : transponders) {
        if (!ValidIndex(t, nt))
            continue;
        const auto tt = static_cast<std::size_t>(t);
        for (int32_t k = transponder_start_[tt]; k < transponder_start_[tt + 1]; ++k) {
            const auto pos =
                static_cast<std::size_t>(transponder_picks_[static_cast<std::size_t>(k)]);
            const int32_t i = ordered[pos];
            if (!ValidIndex(i, obs.size()))
                continue;
            const FB_struct& o = obs[static_cast<std::size_t>(i)];
            if (only_followed_ && Shown(o) && !followed_flag_[pos]) {
                followed_flag_[pos] = 1;
                followed_positions_.push_back(static_cast<int32_t>(pos));
            }
            if (again)
                continue;
            // The ranges a whole drawing would fit take in every shown pick,
            // drawn or hidden by G and B.
            if (!fixed_extents && Shown(o) && std::isfinite(o.raw) && std::isfinite(o.adjusted) &&
                !(o.raw >= min_time && o.raw <= max_time && o.adjusted >= min_distance &&
                  o.adjusted <= max_distance)) {
                again = grow = true;
                if (redraw == PickFollow::Rebuild)
                    break;
                continue;
            }
            const bool drawn = MarkOf(i, mark);
            uint64_t& shown = drawn_[pos];
            if (shown != kNotDrawn) {
                if (!drawn || PackMark(mark) != shown) {
                    again = true;
                    if (redraw == PickFollow::Rebuild)
                        break;
                }
                continue;
            }
            if (!drawn)
                continue;
            shown = PackMark(mark);
            grid_stale_ = true;
            added.push_back(mark);
            if (stamp && added.size() >= kStampBatch) {
                stamp(added);
                added.clear();
            }
        }
        if (again && redraw == PickFollow::Rebuild)
            break;
    }
    if (grow)
        GrowRunRanges(transponders);
    if (!again)
        return PickFollow::Stamp;
    added.clear();
    return redraw;
}

PickUpdate PickPlotModel::DrawPicks(int32_t index, PickMark& mark) const {
    if (!observations_ || !ValidIndex(index, observations_->size()))
        return PickUpdate::Nothing;
    const FB_struct& o = (*observations_)[static_cast<std::size_t>(index)];
    TColor colour = 0;
    if (!Shown(o) || !PickStatusColour(o.status, good_shown, bad_shown, colour))
        return PickUpdate::Nothing;
    if (!zoomed && !(o.raw >= min_time && o.raw <= max_time && o.adjusted >= min_distance &&
                     o.adjusted <= max_distance))
        return PickUpdate::RedrawWhole;
    if (!ScalesUsable() || !MarkOf(index, mark))
        return PickUpdate::Nothing;
    return PickUpdate::DrawOne;
}

void PickPlotModel::ScreenDrawnOne(const PickMark& mark) {
    extra_marks_.push_back(mark);
    if (const int32_t pos = PickPosition(mark.observation);
        pos >= 0 && static_cast<std::size_t>(pos) < drawn_.size())
        drawn_[static_cast<std::size_t>(pos)] = PackMark(mark);
}

bool PickPlotModel::ScreenPointOf(int32_t observation, int32_t& x, int32_t& y) const {
    // A pick drawn alone is drawn over its earlier mark.
    for (auto it = extra_marks_.rbegin(); it != extra_marks_.rend(); ++it)
        if (it->observation == observation) {
            x = it->x, y = it->y;
            return true;
        }
    RefreshGrid();
    for (const PickMark& m : cell_marks_)
        if (m.observation == observation) {
            x = m.x, y = m.y;
            return true;
        }
    return false;
}

void PickPlotModel::BuildBackground(DisplayList& list, const PickPlotSurface& surface,
                                    const TextMeasure& measure, const std::string& title,
                                    bool printing) {
    PickPlotSurface s = surface;
    const TColor background = PickBackground(s.page);
    if (!printing)
        list.Fill(background, 0, 0, static_cast<float>(s.page_width),
                  static_cast<float>(s.page_height));
    if (!s.page) {
        s.header_height = 0;
        ComputeExtents(s, measure.TextWidth("X", kPlotFontSize),
                       measure.TextHeight("X", kPlotFontSize));
        return;
    }
    s.header_height = PageHeaderHeight(measure);
    ComputeExtents(s, measure.TextWidth("X", kPageHeaderFontSize),
                   measure.TextHeight("X", kPageHeaderFontSize));
    PageFrame frame;
    frame.x0 = frame_.left;
    frame.y0 = frame_.top;
    frame.right = s.page_width - frame_.right / 2;
    frame.bottom = s.page_height - frame_.bottom / 2;
    frame.page_width = s.page_width;
    frame.page_height = s.page_height;
    frame.header_height = s.header_height;
    const TColor foreground = PickForeground(true);
    AddPageFurniture(list, measure, frame, foreground, foreground, title, false);
}

void PickPlotModel::AddAxes(DisplayList& list, const PickAxes& axes, TColor colour) {
    auto line = [&](const PickLine& l) {
        list.Line(colour, static_cast<float>(l.x1), static_cast<float>(l.y1),
                  static_cast<float>(l.x2), static_cast<float>(l.y2));
    };
    for (const PickLine& l : axes.ticks)
        line(l);
    line(axes.time_axis);
    line(axes.distance_axis);
    for (const PickText& t : axes.labels)
        list.Text(colour, static_cast<float>(t.x), static_cast<float>(t.y), kTickFontSize, t.text);
    list.Text(colour, static_cast<float>(axes.time_title.x), static_cast<float>(axes.time_title.y),
              kTickFontSize, axes.time_title.text);
}

PickAxes PickPlotModel::DrawAxes(const TextMeasure& measure) const {
    PickAxes axes;
    const PickPlotSurface& s = surface_;
    const int32_t h = measure.TextHeight("0", kTickFontSize);
    auto width = [&](const std::string& text) { return measure.TextWidth(text, kTickFontSize); };
    const int32_t ppi = std::max(1, measure.PixelsPerInch());
    // The axes stand by the frame's margins, not the data area's (which a
    // small plot moves inside them). A page's frame runs from just under its
    // header to the time axis; on the screen the same rule with no header.
    const int32_t frameTop = frame_.top / 4 + s.header_height - 1;
    const int32_t axisX = 3 * frame_.left / 4;
    // A page too low for a frame under its header has its axis on the
    // header's lower line, and no ticks: nothing is drawn over the header.
    const int32_t axisY = s.page ? std::max(s.page_height - frame_.bottom / 2 - 1, frameTop)
                                 : s.page_height - frame_.bottom / 2 - 1;
    const int32_t timeEnd = s.page_width - frame_.right / 2;

    if (ScalesUsable() && axisY > frameTop + 1) {
        // The ticks run over the whole of each axis, from the other axis to
        // the frame's far edge, not only over the picks' ranges: the values
        // at the ends of each band bound them. A band too short for the
        // usual step takes a finer one to show two ticks.
        // Time axis: ticks up from the base line, labels hanging below it,
        // strictly between the distance axis and the frame's right edge.
        const int32_t timeFrom = axisX + 1, timeTo = timeEnd - 1;
        double t0 = 0, t1 = 0, d0 = 0, d1 = 0, unused = 0;
        PickAt(timeFrom - 0.5, axisY, t0, unused);
        PickAt(timeTo + 0.5, axisY, t1, unused);
        if (timeTo > timeFrom) {
            const int32_t widestTime =
                std::max(width(Format("%.1f", t0)), width(Format("%.1f", t1)));
            // One tick an inch at most, and labels at least a character
            // height apart (half of one where the band is short).
            const double timeStep =
                BandTickStep(max_time - min_time, std::max(2, s.plot_width / ppi) + 1, t0, t1,
                             timeTo - timeFrom, widestTime + h, widestTime + h / 2, 5);
            const char* timeFormat = timeStep > 1 ? "%.0f" : "%.1f";
            ForEachTick(t0, t1, timeStep, [&](double v) {
                const double px = RoundHalfUp(left_margin + (v - min_time) * time_scale);
                if (px < timeFrom)
                    return true;
                if (px > timeTo)
                    return false;
                const auto x = static_cast<int32_t>(px);
                axes.ticks.push_back({x, axisY, x, axisY - h});
                std::string label = Format(timeFormat, v);
                const int32_t w = width(label);
                axes.labels.push_back({std::move(label), x - w / 2, axisY - h + 3 * h / 2, false});
                return true;
            });
        }
        // Distance axis: ticks right from the base line, labels to its left,
        // centred on them: from the frame's top (the label not above it) to
        // just above the time axis (the label clear of the time labels).
        const int32_t distanceTop = frameTop + 1 + h / 2, distanceBottom = axisY - 1;
        PickAt(axisX, distanceBottom + 0.5, unused, d0);
        PickAt(axisX, distanceTop - 0.5, unused, d1);
        if (distanceBottom > distanceTop) {
            const double distanceStep =
                BandTickStep(max_distance - min_distance, std::max(2, s.plot_height / ppi) + 1, d0,
                             d1, distanceBottom - distanceTop, 2 * h, h + h / 4, 1);
            const char* distanceFormat = distanceStep > 1 ? "%.0f" : "%.1f";
            ForEachTick(d0, d1, distanceStep, [&](double v) {
                const double py = RoundHalfUp(s.page_height - (v - min_distance) * distance_scale -
                                              bottom_margin);
                if (py > distanceBottom)
                    return true;
                if (py < distanceTop)
                    return false;
                const auto y = static_cast<int32_t>(py);
                axes.ticks.push_back({axisX, y, axisX + h, y});
                std::string label = Format(distanceFormat, v);
                const int32_t w = width(label);
                axes.labels.push_back(
                    {std::move(label), axisX + h - w - 3 * h / 2, y - h / 2, false});
                return true;
            });
        }
    }

    // The titles: on the screen centred on the picture, on a page on the data
    // area (the plot area is only part of the page there). Each stands as
    // far from its axis as on the screen picture, and takes the longest of
    // its forms that fits along its axis, kept within the axis's reach.
    // On a page the plot area is centred on the paper: m and k are its
    // offsets, which the margins hold but the titles must not.
    const int32_t m = s.page ? (s.page_width - s.plot_width) / 2 : 0;
    const int32_t k = s.page ? (s.page_height - s.plot_height) / 2 : 0;
    static constexpr const char* kTimeTitles[] = {"Pick Time - t (msec)", "t (msec)", "t"};
    static constexpr const char* kDistanceTitles[] = {
        "Horizontal Pick Distance - d (metres)", "Pick Distance - d (metres)", "d (metres)", "d"};
    // Right of the distance axis (the distance title has the strip to its
    // left), to the picture's or the frame's right edge.
    const int32_t titleFrom = axisX;
    const int32_t titleTo = s.page ? timeEnd : s.plot_width;
    const int32_t timeCentre = s.page ? left_margin + draw_width / 2 : s.plot_width / 2;
    int32_t w = 0;
    axes.time_title.text = FittingTitle(kTimeTitles, titleTo - titleFrom, width, w);
    axes.time_title.x = std::max(titleFrom, std::min(timeCentre - w / 2, titleTo - w));
    axes.time_title.y = s.page_height - k / 2 - 3 * h / 2;
    // On a page the footer holds the bottom line: the title stands above it.
    if (s.page)
        axes.time_title.y =
            std::min(axes.time_title.y, s.page_height - measure.TextHeight("X", kPlotFontSize) - h);
    // Nor over the header of a page too low for it.
    if (s.page && axes.time_title.y <= frameTop)
        axes.time_title.text.clear();
    // The whole picture's height, or the frame's on a page.
    const int32_t distanceFrom = s.page ? frameTop : 0;
    const int32_t distanceTo = s.page ? axisY + 1 : s.plot_height;
    const int32_t distanceCentre =
        s.page ? s.page_height - bottom_margin - draw_height / 2 : s.plot_height / 2;
    axes.distance_title.rotated = true;
    axes.distance_title.text = FittingTitle(kDistanceTitles, distanceTo - distanceFrom, width, w);
    // Turned, the text runs up from its anchor.
    axes.distance_title.x = h / 2 + 3 * m / 4;
    axes.distance_title.y =
        std::min(distanceTo, std::max(distanceCentre + w / 2, distanceFrom + w));

    // The axis lines meet at the ticks' base lines, whether or not a tick is
    // drawn; on a page they end at the frame.
    if (s.page) {
        axes.time_axis = {axisX, axisY, timeEnd, axisY};
        axes.distance_axis = {axisX, axisY, axisX, frameTop};
    } else {
        axes.time_axis = {axisX, axisY, s.plot_width - 5, axisY};
        axes.distance_axis = {axisX, axisY, axisX, 5};
    }
    return axes;
}

PickReadout PickPlotModel::Readout(int32_t x, int32_t y) const {
    PickReadout r;
    double t = 0, d = 0;
    PickAt(x, y, t, d);
    if (!std::isfinite(t) || !std::isfinite(d)) {
        r.time = "t: ";
        r.distance = "d: ";
        // A character, not a literal: GCC 12 warns falsely (-Wrestrict) at -O2 on the literal.
        r.time_distance.assign(1, ' ');
        return r;
    }
    r.time = Format("t: %.1f", t);
    r.distance = Format("d: %.1f", d);
    r.time_distance = t > 0 ? Format("d/t: %.3f", d / t) : " ";
    return r;
}

std::string PickPlotModel::SlopeText(int32_t startX, int32_t startY, int32_t x, int32_t y) const {
    if (!ScalesUsable())
        return " ";
    const double dt = (x - startX) / time_scale;
    const double dd = (startY - y) / distance_scale;
    return Format("slope: %.3f", dt == 0 ? 0.0 : dd / dt);
}

void PickPlotModel::HitTest(int32_t x, int32_t y, std::vector<int32_t>& hits) const {
    hits.clear();
    if (!observations_)
        return;
    RefreshGrid();
    const ObservationVector& obs = *observations_;
    auto consider = [&](const PickMark& m) {
        if (std::abs(m.x - x) > 1 || std::abs(m.y - y) > 1)
            return;
        if (ValidIndex(m.observation, obs.size()) &&
            Shown(obs[static_cast<std::size_t>(m.observation)]))
            hits.push_back(m.observation);
    };
    if (grid_columns_ > 0) {
        const int32_t cx0 = std::clamp(x / kCell, 0, grid_columns_ - 1);
        const int32_t cx1 = std::clamp((x + 2) / kCell, 0, grid_columns_ - 1);
        const int32_t cy0 = std::clamp(y / kCell, 0, grid_rows_ - 1);
        const int32_t cy1 = std::clamp((y + 2) / kCell, 0, grid_rows_ - 1);
        for (int32_t cy = cy0; cy <= cy1; ++cy)
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                const auto c = static_cast<std::size_t>(cy) * grid_columns_ + cx;
                for (int32_t i = cell_start_[c]; i < cell_start_[c + 1]; ++i)
                    consider(cell_marks_[static_cast<std::size_t>(i)]);
            }
    }
    for (const PickMark& m : extra_marks_)
        consider(m);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
}

PickHint PickPlotModel::HintText(const std::vector<int32_t>& hits, const TextMeasure& measure,
                                 int32_t screenWidth) const {
    PickHint hint;
    if (!observations_)
        return hint;
    const ObservationVector& obs = *observations_;
    HintTextBuilder builder(measure, kPlotFontSize,
                            std::min(screenWidth - 200, kPickHintMaxLineWidth));
    auto append = [&](const std::string& item) { builder.Add(item); };
    const std::size_t shown = std::min(hits.size(), static_cast<std::size_t>(kPickHintMaxItems));
    for (std::size_t k = 0; k < shown; ++k) {
        if (!ValidIndex(hits[k], obs.size()))
            continue;
        append(PickHintItem(obs[static_cast<std::size_t>(hits[k])], *sources_, *transponders_));
    }
    if (hits.size() > shown)
        append("... and " + std::to_string(hits.size() - shown) + " more");
    hint.text = builder.Text();
    hint.width = builder.Width();
    hint.line_breaks = builder.LineBreaks();
    return hint;
}

int32_t PickPlotModel::PickedTransponder(const std::vector<int32_t>& hits) const {
    if (hits.empty() || !observations_ || !ValidIndex(hits.front(), observations_->size()))
        return -1;
    const int32_t t = (*observations_)[static_cast<std::size_t>(hits.front())].transponder_index;
    return ValidIndex(t, transponders_->size()) ? t : -1;
}

void PickPlotModel::PictureSize(int32_t viewWidth, int32_t viewHeight, float zoomX, float zoomY,
                                int32_t& width, int32_t& height) {
    const double w = std::max(1, viewWidth) * static_cast<double>(zoomX);
    const double h = std::max(1, viewHeight) * static_cast<double>(zoomY);
    double cw = std::isfinite(w) ? std::clamp(w, 1.0, double(kPickPictureMaxSide)) : 1.0;
    double chh = std::isfinite(h) ? std::clamp(h, 1.0, double(kPickPictureMaxSide)) : 1.0;
    if (cw * chh > double(kPickPictureMaxPixels)) {
        const double f = std::sqrt(double(kPickPictureMaxPixels) / (cw * chh));
        cw = std::max(1.0, std::floor(cw * f));
        chh = std::max(1.0, std::floor(chh * f));
    }
    width = static_cast<int32_t>(cw);
    height = static_cast<int32_t>(chh);
}

PickZoom PickPlotModel::ZoomRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      bool fixedZoom, int32_t statusBarHeight, int32_t viewWidth,
                                      int32_t viewHeight) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 - x1 < 10 || y2 - y1 < 10)
        return PickZoom::Ignored;
    const PickPlotSurface& s = surface_;
    if (fixedZoom) {
        if (!ScalesUsable())
            return PickZoom::Ignored;
        double t1 = 0, t2 = 0, d1 = 0, d2 = 0;
        PickAt(x1, y2, t1, d1);
        PickAt(x2, y1, t2, d2);
        if (d1 > d2)
            std::swap(d1, d2);
        // Deeper than this the scales lose their meaning: keep the narrowest
        // ranges about the rectangle's centre.
        auto keepSpan = [](double& lo, double& hi) {
            if (hi - lo < kPickMinZoomSpan) {
                const double c = (lo + hi) / 2;
                lo = c - kPickMinZoomSpan / 2;
                hi = c + kPickMinZoomSpan / 2;
            }
        };
        keepSpan(t1, t2);
        keepSpan(d1, d2);
        min_time = t1;
        max_time = t2;
        min_distance = d1;
        max_distance = d2;
        fixed_extents = true;
        zoomed = true;
        return PickZoom::Ranges;
    }
    if (s.plot_width <= 0 || s.plot_height <= 0)
        return PickZoom::Ignored;
    const int32_t vw = std::max(1, viewWidth), vh = std::max(1, viewHeight);
    // Each factor is taken from the picture as it stands, so magnifications
    // compound; the cap bounds the picture, and deeper zoom is the ranges'.
    double zx = static_cast<double>(s.plot_width) / (x2 - x1);
    double zy = static_cast<double>(s.plot_height - statusBarHeight) / (y2 - y1);
    if (!(zy > 0))
        zy = 1.0 / vh;
    zx = std::min(zx, double(kPickPictureMaxSide) / vw);
    zy = std::min(zy, double(kPickPictureMaxSide) / vh);
    const double pixels = vw * zx * vh * zy;
    if (pixels > double(kPickPictureMaxPixels)) {
        const double f = std::sqrt(double(kPickPictureMaxPixels) / pixels);
        zx *= f;
        zy *= f;
    }
    zoom_x = static_cast<float>(zx);
    zoom_y = static_cast<float>(zy);
    scroll_x = static_cast<int32_t>(static_cast<double>(x1) * vw / s.plot_width * zoom_x);
    scroll_y = static_cast<int32_t>(static_cast<double>(y1) * vh / s.plot_height * zoom_y);
    zoomed = true;
    return PickZoom::Magnify;
}

bool PickPlotModel::ZoomOriginal() {
    zoom_x = zoom_y = 1;
    scroll_x = scroll_y = 0;
    fixed_extents = false;
    const bool rebuild = zoomed;
    zoomed = false;
    return rebuild;
}
