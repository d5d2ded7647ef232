#include "plots/Networkplot.h"

#include "common/Stringutils.h"
#include "common/Threadparts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <system_error>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A view narrower than this is widened by a metre on each side.
constexpr double kMinimumSpan = 0.001;

// The ticks a loop may try for a count computed in floating point; the
// count is bounded before it is converted, so no view overflows it.
int32_t TickBound(double count) {
    if (!(count > 0))
        return 0;
    return static_cast<int32_t>(std::min(count, static_cast<double>(kMaxTicksPerAxis)));
}

bool IsPosition(const FB_struct& o) {
    return o.type == kObsEasting || o.type == kObsNorthing;
}

// Liang-Barsky: clips the segment to the rectangle; false when nothing is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin,
                 double xmax, double ymax) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
        } else {
            const double r = q[i] / p[i];
            if (p[i] < 0) {
                if (r > t1)
                    return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0)
                    return false;
                t1 = std::min(t1, r);
            }
        }
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx, y1 = oy + t0 * dy;
    x2 = ox + t1 * dx, y2 = oy + t1 * dy;
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// A walk over the observations is shared out in parts of about this many.
constexpr std::size_t kObservationsPerPart = 100000;
constexpr std::size_t kSourcesPerPart = 10000;

// Rounds a surface position to a whole pixel, as the records keep it.
double Pixel(double v) {
    // RoundToDecimals(v, 0) (halves up), without its power of ten.
    const double lower = std::floor(v);
    return v - lower < 0.5 ? lower : std::ceil(v);
}

} // namespace

// ---- Transform

bool NetworkTransform::ToSurface(double e, double n, double& x, double& y) const {
    if (!valid)
        return false;
    x = (e - min_easting) * x_scale + left_margin;
    y = top_margin + draw_height - (n - min_northing) * y_scale;
    return std::isfinite(x) && std::isfinite(y);
}

void NetworkTransform::ToWorld(double x, double y, double& e, double& n) const {
    e = (x - left_margin) / x_scale + min_easting;
    n = (top_margin + draw_height - y) / y_scale + min_northing;
}

// ---- Small answers

int32_t EllipseClass(double a, const int32_t tags[3]) {
    if (!std::isfinite(a) || !(a > 0) || !(a < 100))
        return -1;
    for (int32_t k = 0; k < 3; ++k)
        if (a < tags[k] / 10)
            return k;
    return 3;
}

std::string SmaCaption(int32_t tag) {
    // Built in steps: "<" + std::to_string(...) trips a false -Wrestrict of
    // g++ 12 when inlined at -O3.
    std::string caption = "<";
    caption += std::to_string(tag / 10);
    caption += '<';
    return caption;
}

SmaAnswer ParseSmaThreshold(const std::string& answer, int32_t k, const int32_t tags[3]) {
    SmaAnswer a;
    const std::string text = Trim(answer);
    if (text.empty() || k < 0 || k > 2)
        return a;
    const double v = ParseFloatDot(text);
    // The limit in use is whole metres, as the project keeps it.
    if (!std::isfinite(v) || !(v >= 1) || !(v < 100)) {
        a.message = "Threshold must be a number of metres from 1 to 99";
        return a;
    }
    const int32_t limit = static_cast<int32_t>(v);
    if ((k > 0 && limit <= tags[k - 1] / 10) || (k < 2 && limit >= tags[k + 1] / 10)) {
        a.message = "Thresholds must increase from left to right";
        return a;
    }
    a.changed = true;
    a.tag = limit * 10;
    a.caption = SmaCaption(a.tag);
    return a;
}

int32_t StepLabelSize(int32_t labelSize, int32_t step) {
    const int32_t points = std::clamp(std::abs(labelSize) - step, 4, 72);
    return -points;
}

void MarkAllForExtents(SourceVector& sources, ReceiverVector& transponders) {
    for (source_struct& s : sources)
        s.marked = s.matched;
    for (receiver_struct& t : transponders)
        t.marked = true;
}

ClickHintCycle::Pick ClickHintCycle::Next(const NetworkHits& hits) {
    if (!(hits == last_)) {
        last_ = hits;
        mode_ = 0;
        index_ = 0;
    }
    if (mode_ > 1)
        mode_ = 0;
    const std::vector<int32_t>& list0 = hits.sources.empty() ? hits.observations : hits.sources;
    if (mode_ == 0 && index_ >= list0.size()) {
        index_ = 0;
        if (!hits.transponders.empty())
            mode_ = 1;
    } else if (mode_ == 1 && index_ >= hits.transponders.size()) {
        index_ = 0;
        if (!hits.sources.empty() || !hits.observations.empty())
            mode_ = 0;
    }
    Pick p;
    if (mode_ == 1 && index_ < hits.transponders.size()) {
        p.kind = Kind::Transponder;
        p.record = hits.transponders[index_];
    } else if (index_ < list0.size()) {
        p.kind = hits.sources.empty() ? Kind::Observation : Kind::Source;
        p.record = list0[index_];
    }
    ++index_;
    return p;
}

// ---- Model

NetworkPlotModel::NetworkPlotModel(SourceVector& sources, ReceiverVector& transponders,
                                   ObservationVector& observations)
    : sources_(sources), transponders_(transponders), observations_(observations) {}

template <typename F> void NetworkPlotModel::ForEachObservationInScope(bool single, F visit) {
    if (!single) {
        for (std::size_t i = 0; i < observations_.size(); ++i)
            visit(static_cast<int32_t>(i));
        return;
    }
    EnsureIndex();
    for (std::size_t t = 0; t < transponders_.size(); ++t)
        if (transponders_[t].current)
            for (int32_t k = indexStart_[t]; k < indexStart_[t + 1]; ++k)
                visit(indexObs_[static_cast<std::size_t>(k)]);
}

NetworkPlotModel::TransponderIndex
NetworkPlotModel::BuildIndex(const ObservationVector& observations, std::size_t nt) {
    TransponderIndex x;
    x.count = observations.size();
    x.start.assign(nt + 1, 0);
    for (const FB_struct& o : observations)
        if (o.transponder_index >= 0 && static_cast<std::size_t>(o.transponder_index) < nt)
            ++x.start[static_cast<std::size_t>(o.transponder_index) + 1];
    for (std::size_t t = 0; t < nt; ++t)
        x.start[t + 1] += x.start[t];
    x.obs.assign(static_cast<std::size_t>(x.start[nt]), 0);
    std::vector<int32_t> fill(x.start.begin(), x.start.end() - 1);
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const int32_t t = observations[i].transponder_index;
        if (t >= 0 && static_cast<std::size_t>(t) < nt)
            x.obs[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] =
                static_cast<int32_t>(i);
    }
    return x;
}

void NetworkPlotModel::PrepareIndex() {
    if (pendingIndex_.valid() || reading)
        return;
    if (indexValid_ && indexedCount_ == observations_.size() &&
        indexStart_.size() == transponders_.size() + 1)
        return;
    try {
        pendingIndex_ = std::async(std::launch::async, &NetworkPlotModel::BuildIndex,
                                   std::cref(observations_), transponders_.size());
    } catch (const std::system_error&) {
        // No thread to spare: the first drawing that needs it makes it.
    }
}

void NetworkPlotModel::SurveyChanged() {
    if (pendingIndex_.valid())
        pendingIndex_.wait();
    pendingIndex_ = {};
    indexValid_ = false;
}

void NetworkPlotModel::EnsureIndex() {
    if (pendingIndex_.valid()) {
        TransponderIndex x = pendingIndex_.get();
        indexValid_ = true;
        indexedCount_ = x.count;
        indexStart_ = std::move(x.start);
        indexObs_ = std::move(x.obs);
    }
    if (indexValid_ && indexedCount_ == observations_.size() &&
        indexStart_.size() == transponders_.size() + 1)
        return;
    TransponderIndex x = BuildIndex(observations_, transponders_.size());
    indexValid_ = true;
    indexedCount_ = x.count;
    indexStart_ = std::move(x.start);
    indexObs_ = std::move(x.obs);
}

void NetworkPlotModel::ComputeExtents(const NetworkSurface& s, const TextMeasure& m,
                                      int32_t fontSize) {
    NetworkView& v = view_;
    if (!v.fixed) {
        v.min_easting = v.min_northing = 1e300;
        v.max_easting = v.max_northing = -1e300;
        const auto take = [&v](double e, double n) {
            if (!std::isfinite(e) || !std::isfinite(n))
                return;
            v.min_easting = std::min(v.min_easting, e);
            v.max_easting = std::max(v.max_easting, e);
            v.min_northing = std::min(v.min_northing, n);
            v.max_northing = std::max(v.max_northing, n);
        };
        if (!reading) {
            const bool single = switches.single;
            for (const source_struct& src : sources_)
                if (src.marked && (!single || src.used))
                    take(src.easting, src.northing);
            for (const receiver_struct& t : transponders_)
                if (t.marked && (!single || t.current))
                    take(t.current_easting, t.current_northing);
            const auto ownPosition = [&](const FB_struct& o) {
                if (IsPosition(o) || !o.used)
                    return;
                if (const record_extras_struct& ex = observations_.Extras(o); ex.own_position)
                    take(ex.own_easting, ex.own_northing);
            };
            if (AnyOwnPosition())
                ForEachObservationInScope(single, [&](int32_t i) {
                    ownPosition(observations_[static_cast<std::size_t>(i)]);
                });
        }
    }
    const int32_t cw = m.TextWidth("X", fontSize);
    const int32_t ch = m.TextHeight("X", fontSize);
    NetworkTransform& t = transform_;
    if (s.page) {
        t.left_margin = 10 * cw;
        t.top_margin = 3 * ch;
    } else {
        t.left_margin = s.box_width + 20;
        t.top_margin = s.box_height + 20;
    }
    if (switches.labels) {
        t.left_margin += 8 * cw;
        t.top_margin += ch;
    }
    if (s.page) {
        // The frame's bottom stands half a top margin above the page's foot
        // (less the centring of a plot lower than the page); under it come
        // the easting labels (a tick and a label high), a gap and the footer
        // line. A plot as high as the page would otherwise run them together.
        const int32_t th = m.TextHeight("0", kTickFontSize);
        const int32_t fh = m.TextHeight("X", kPlotFontSize);
        const int32_t below = 3 * th / 2 + th / 2 + fh + 2;
        const int32_t centring = (s.page_height - s.plot_height) / 2;
        t.top_margin = std::max(t.top_margin, 2 * below - centring);
    }
    // The data area as the margins leave it; on a page it is fitted into
    // the frame below.
    const int32_t across = s.plot_width - 2 * t.left_margin;
    const int32_t down = s.plot_height - 2 * t.top_margin;
    t.draw_width = std::abs(across);
    t.draw_height = std::abs(down);
    t.top_margin += (s.page_height - s.plot_height) / 2;
    t.left_margin += (s.page_width - s.plot_width) / 2;
    pageFrame_ = PageFrame{};
    if (s.page) {
        // The furniture stands by the margins; the data area stays inside
        // the frame, also on a page too small for the margins (where their
        // difference would turn negative and put the data over the header).
        PageFrame& f = pageFrame_;
        f.x0 = t.left_margin;
        f.y0 = t.top_margin;
        f.right = s.page_width - f.x0 / 2;
        f.bottom = s.page_height - f.y0 / 2;
        f.page_width = s.page_width;
        f.page_height = s.page_height;
        f.header_height = headerHeight_;
        const DataSpan x = FitDataToFrame(f.Left() + 1, f.right, t.left_margin,
                                          t.left_margin + across, s.plot_width);
        const DataSpan y =
            FitDataToFrame(f.Top() + 1, f.bottom, t.top_margin, t.top_margin + down, s.plot_height);
        t.left_margin = x.from;
        t.draw_width = x.to - x.from;
        t.top_margin = y.from;
        t.draw_height = y.to - y.from;
    }

    t.valid = false;
    if (v.Empty())
        return; // nothing to show: the view stays at its initial extents
    if (v.max_easting - v.min_easting < kMinimumSpan) {
        v.min_easting -= 1;
        v.max_easting += 1;
    }
    if (v.max_northing - v.min_northing < kMinimumSpan) {
        v.min_northing -= 1;
        v.max_northing += 1;
    }
    double se = v.max_easting - v.min_easting;
    double sn = v.max_northing - v.min_northing;
    if (se == 0)
        se = 2;
    if (sn == 0)
        sn = 2;
    if (!v.fixed)
        dataExtent_ = std::max(se, sn);
    t.x_scale = t.draw_width / se;
    t.y_scale = t.draw_height / sn;
    if (switches.true_scale)
        t.x_scale = t.y_scale = std::min(t.x_scale, t.y_scale);
    t.min_easting = v.min_easting;
    t.min_northing = v.min_northing;
    t.valid = std::isfinite(t.x_scale) && std::isfinite(t.y_scale) && t.x_scale > 0 &&
              t.y_scale > 0 && std::isfinite(v.min_easting) && std::isfinite(v.min_northing);
}

bool NetworkPlotModel::AnyOwnPosition() const {
    // Only observations with positions of their own are ever looked up, and
    // only through an entry of the extras (every reading has extras: its
    // constraints share one entry), so without such an entry none has one.
    const auto& extras = observations_.extras;
    return std::any_of(extras.begin(), extras.end(),
                       [](const record_extras_struct& e) { return e.own_position; });
}

bool NetworkPlotModel::InView(const NetworkSurface& s, int32_t x, int32_t y) const {
    return s.box_x < x && x < s.box_x + (s.box_width - 4) - 15 && s.box_y < y &&
           y < s.box_y + (s.box_height - 4) - 15;
}

void NetworkPlotModel::AddHit(int32_t kind, int32_t index, int32_t x, int32_t y) {
    hitEntries_.push_back({kind, index, x, y});
}

void NetworkPlotModel::FinishHitGrid(const NetworkSurface& s) {
    hitColumns_ = std::max(1, s.page_width / kHitCell + 1);
    hitRows_ = std::max(1, s.page_height / kHitCell + 1);
    const std::size_t cells = static_cast<std::size_t>(hitColumns_) * hitRows_;
    hitCellStart_.assign(cells + 1, 0);
    const auto cellOf = [this](const HitEntry& e) {
        const int32_t cx = std::clamp(e.x / kHitCell, 0, hitColumns_ - 1);
        const int32_t cy = std::clamp(e.y / kHitCell, 0, hitRows_ - 1);
        return static_cast<std::size_t>(cy) * hitColumns_ + cx;
    };
    for (const HitEntry& e : hitEntries_)
        ++hitCellStart_[cellOf(e) + 1];
    for (std::size_t c = 0; c < cells; ++c)
        hitCellStart_[c + 1] += hitCellStart_[c];
    std::vector<HitEntry>& sorted = hitSorted_;
    sorted.resize(hitEntries_.size());
    hitFill_.assign(hitCellStart_.begin(), hitCellStart_.end() - 1);
    for (const HitEntry& e : hitEntries_)
        sorted[static_cast<std::size_t>(hitFill_[cellOf(e)]++)] = e;
    hitEntries_.swap(sorted);
}

void NetworkPlotModel::Build(DisplayList& list, const NetworkSurface& s, const TextMeasure& m) {
    list.Clear();
    NetworkColours c = colours;
    if (s.page) {
        c.background = PaperBackground(colours.background);
        c.font = PaperForeground(colours.font);
        c.source = PaperForeground(colours.source);
        c.receiver = PaperForeground(colours.receiver);
    }
    if (switches.monochrome) {
        for (TColor* p : {&c.obs[0], &c.obs[1], &c.source, &c.receiver, &c.ellipse[0],
                          &c.ellipse[1], &c.ellipse[2], &c.ellipse[3], &c.font})
            *p = MonochromeColour(*p, c.background);
    }
    if (!s.printing)
        list.Fill(c.background, 0, 0, static_cast<float>(s.page_width),
                  static_cast<float>(s.page_height));
    if (s.page) {
        headerHeight_ = PageHeaderHeight(m);
        ComputeExtents(s, m, kPageHeaderFontSize);
        AddPageFurniture(list, m, pageFrame_, ContrastTextColour(c.background), c.font, s.title,
                         true);
    } else {
        headerHeight_ = 0;
        ComputeExtents(s, m, kPlotFontSize);
    }
    DrawNetwork(list, s, m, c);
    if (s.page) {
        list.NoClip();
        DrawTicks(list, s, m, ContrastTextColour(c.background));
    }
}

void NetworkPlotModel::DrawNetwork(DisplayList& list, const NetworkSurface& s, const TextMeasure& m,
                                   const NetworkColours& c) {
    const NetworkTransform& t = transform_;
    const bool screen = s.screen;
    const bool single = switches.single;
    // Lines and points are kept a little outside the surface so that the
    // painter's clip, not rounding, decides the edge.
    const double xmin = -2, ymin = -2;
    const double xmax = s.page_width + 2.0, ymax = s.page_height + 2.0;
    const auto inPicture = [&](double x, double y) {
        return x >= 0 && y >= 0 && x < s.page_width && y < s.page_height;
    };

    // The classes of the last drawing are cleared where they were set,
    // unless every observation is about to be classed afresh.
    const bool classingAll = !single && !reading && t.valid;
    if (obsClass_.size() != observations_.size()) {
        obsClass_.assign(observations_.size(), -1);
    } else if (!classed_.empty() && !classingAll) {
        RunParts(classed_.size(), [&](std::size_t p) {
            for (const ClassedObservation& k : classed_[p].entries)
                obsClass_[static_cast<std::size_t>(k.index)] = -1;
        });
    }
    for (ClassedPart& part : classed_)
        part.entries.clear();
    if (screen) {
        hitEntries_.clear();
        visibleReceivers_ = goodCount_ = badCount_ = 0;
        screenBoxX_ = s.box_x, screenBoxY_ = s.box_y;
        screenViewW_ = s.box_width - 4, screenViewH_ = s.box_height - 4;
        screenWidth_ = s.page_width, screenHeight_ = s.page_height;
    }
    std::vector<int32_t> drawnSources, drawnTransponders;
    if (reading || !t.valid) {
        if (screen)
            FinishHitGrid(s);
        return;
    }
    const std::size_t ns = sources_.size(), nt = transponders_.size();
    // Screen points of what this screen drawing does not draw are cleared,
    // so nothing stale can be hit.
    if (screen) {
        for (source_struct& src : sources_)
            src.screen_x = src.screen_y = kNoScreenPoint;
        for (receiver_struct& tr : transponders_)
            tr.screen_x = tr.screen_y = kNoScreenPoint;
        if (AnyOwnPosition())
            ownScreen_.assign(observations_.size(), {kNoScreenPoint, kNoScreenPoint});
        else
            ownScreen_.clear();
    }

    // Classify: which observations take part in the lines, and their class.
    const auto takesPart = [&](const FB_struct& o) {
        if (o.transponder_index < 0 || static_cast<std::size_t>(o.transponder_index) >= nt)
            return false;
        if (IsPosition(o) || o.status == 2 || o.status == 5)
            return false;
        if (single && !o.used)
            return false;
        if (observations_.HasOwnPosition(o))
            return true;
        return o.source_index >= 0 && static_cast<std::size_t>(o.source_index) < ns &&
               sources_[static_cast<std::size_t>(o.source_index)].matched;
    };
    const auto classify = [&](int32_t i, std::vector<ClassedObservation>& into) {
        const FB_struct& o = observations_[static_cast<std::size_t>(i)];
        if (!takesPart(o)) {
            obsClass_[static_cast<std::size_t>(i)] = -1;
            return;
        }
        const int8_t cls = o.status == 4 ? 0 : 1;
        obsClass_[static_cast<std::size_t>(i)] = cls;
        into.push_back({i, o.transponder_index,
                        observations_.HasOwnPosition(o) ? -1 : o.source_index, cls, o.used});
    };
    // The entries of each class in a part.
    const auto countClasses = [](ClassedPart& part) {
        part.count[0] = part.count[1] = 0;
        for (const ClassedObservation& k : part.entries)
            ++part.count[k.cls];
    };
    const auto sourceEnd = [&](std::size_t k) {
        LineEnd en;
        en.placed = t.ToSurface(sources_[k].easting, sources_[k].northing, en.x, en.y);
        if (en.placed)
            en.x = Pixel(en.x), en.y = Pixel(en.y);
        en.drawn = en.placed && sources_[k].matched;
        return en;
    };
    std::vector<LineEnd>& ends = lineEnds_;
    bool endsFound = false;
    if (single) {
        // The current transponders' observations: few, in one part.
        classed_.resize(1);
        std::vector<ClassedObservation>& into = classed_[0].entries;
        ForEachObservationInScope(true, [&](int32_t i) { classify(i, into); });
        // Lines are drawn in vector order; the walk above is already in
        // order unless several transponders are current.
        if (!std::is_sorted(into.begin(), into.end()))
            std::sort(into.begin(), into.end());
        countClasses(classed_[0]);
    } else {
        // Every observation, in consecutive parts side by side: the parts
        // in turn hold the classed observations in vector order.
        const std::size_t n = observations_.size();
        classed_.resize(PartsFor(n, kObservationsPerPart));
        ends.resize(ns);
        endsFound = true;
        RunParts(classed_.size(), [&](std::size_t p) {
            const std::size_t parts = classed_.size();
            for (std::size_t k = ns * p / parts; k < ns * (p + 1) / parts; ++k)
                ends[k] = sourceEnd(k);
            std::vector<ClassedObservation>& into = classed_[p].entries;
            for (std::size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
                classify(static_cast<int32_t>(i), into);
            countClasses(classed_[p]);
        });
    }
    std::size_t classedCount = 0;
    for (const ClassedPart& part : classed_)
        classedCount += part.entries.size();

    // Each transponder's end of its lines, and whether its lines are
    // drawn, once per drawing instead of once per line (the buffers are
    // kept: fresh memory costs more to touch than the work done in it).
    std::vector<LineEnd>& starts = lineStarts_;
    starts.assign(nt, LineEnd{});
    for (std::size_t k = 0; k < nt; ++k) {
        LineEnd& st = starts[k];
        if (!t.ToSurface(transponders_[k].current_easting, transponders_[k].current_northing, st.x,
                         st.y))
            continue;
        st.x = Pixel(st.x), st.y = Pixel(st.y);
        // On the screen only lines of transponders in the visible box are
        // drawn; a page draws every line, clipped by its frame.
        st.drawn = !(screen && !s.page) ||
                   (std::abs(st.x) < 2e9 && std::abs(st.y) < 2e9 &&
                    InView(s, static_cast<int32_t>(st.x), static_cast<int32_t>(st.y)));
    }
    // Each source's place, and the end of its lines when it is matched,
    // once per drawing: beside the classing when every observation is
    // classed. With few lines (one transponder) each end is found as it is
    // needed.
    const bool endsAhead = endsFound || classedCount >= ns / 4;
    if (endsAhead && !endsFound) {
        ends.resize(ns);
        for (std::size_t k = 0; k < ns; ++k)
            ends[k] = sourceEnd(k);
    }
    const auto within = [&](double x, double y) {
        return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
    };
    // The line of a classed observation, if it is drawn.
    const auto lineOf = [&](const ClassedObservation& k, PlotPoint* out) {
        const LineEnd& st = starts[static_cast<std::size_t>(k.transponder)];
        if (!st.drawn)
            return false;
        double x1 = st.x, y1 = st.y, x2, y2;
        if (k.source >= 0) {
            const LineEnd en = endsAhead ? ends[static_cast<std::size_t>(k.source)]
                                         : sourceEnd(static_cast<std::size_t>(k.source));
            if (!en.drawn)
                return false;
            x2 = en.x, y2 = en.y;
        } else {
            const record_extras_struct& ex =
                observations_.Extras(observations_[static_cast<std::size_t>(k.index)]);
            if (!t.ToSurface(ex.own_easting, ex.own_northing, x2, y2))
                return false;
            x2 = Pixel(x2), y2 = Pixel(y2);
            if (screen && inPicture(x2, y2))
                ownScreen_[static_cast<std::size_t>(k.index)] = {static_cast<int32_t>(x2),
                                                                 static_cast<int32_t>(y2)};
        }
        // A line within the bounds is left as it is; only others are clipped.
        if (!(within(x1, y1) && within(x2, y2)) &&
            !ClipSegment(x1, y1, x2, y2, xmin, ymin, xmax, ymax))
            return false;
        out[0] = {static_cast<float>(x1), static_cast<float>(y1)};
        out[1] = {static_cast<float>(x2), static_cast<float>(y2)};
        return true;
    };
    // Observation lines, the class drawn last on top, both classes in one
    // walk. Each part writes its lines of a class where its share of the
    // class begins; the parts' lines then close up in order, class by class.
    const int32_t firstClass = switches.good_last == 1 ? 0 : 1;
    const int32_t order[2] = {firstClass, 1 - firstClass};
    const bool shown[2] = {switches.bad, switches.good};
    std::size_t total[2] = {0, 0};
    for (ClassedPart& part : classed_)
        for (const int32_t cls : order) {
            part.offset[cls] = total[cls];
            total[cls] += shown[cls] ? part.count[cls] : 0;
        }
    const std::size_t base = list.points.size();
    std::size_t classBase[2];
    classBase[order[0]] = base;
    classBase[order[1]] = base + 2 * total[order[0]];
    if (total[0] + total[1] != 0) {
        list.points.resize(base + 2 * (total[0] + total[1]));
        RunParts(classed_.size(), [&](std::size_t p) {
            ClassedPart& part = classed_[p];
            PlotPoint* out[2] = {list.points.data() + classBase[0] + 2 * part.offset[0],
                                 list.points.data() + classBase[1] + 2 * part.offset[1]};
            std::size_t made[2] = {0, 0};
            for (const ClassedObservation& k : part.entries)
                if (shown[k.cls] && lineOf(k, out[k.cls] + 2 * made[k.cls]))
                    ++made[k.cls];
            part.made[0] = made[0], part.made[1] = made[1];
        });
    } else {
        // Nothing to draw: no part keeps the lines of the last drawing.
        for (ClassedPart& part : classed_)
            part.made[0] = part.made[1] = 0;
    }
    std::size_t end = base;
    for (const int32_t cls : order) {
        const std::size_t from = end;
        for (const ClassedPart& part : classed_) {
            const auto at = static_cast<std::ptrdiff_t>(classBase[cls] + 2 * part.offset[cls]);
            const auto count = static_cast<std::ptrdiff_t>(2 * part.made[cls]);
            if (static_cast<std::size_t>(at) != end)
                std::copy(list.points.begin() + at, list.points.begin() + at + count,
                          list.points.begin() + static_cast<std::ptrdiff_t>(end));
            end += 2 * part.made[cls];
        }
        if (end != from)
            list.AddedLines(c.obs[cls], from, end);
    }
    list.points.resize(end);

    const int32_t ppi = m.PixelsPerInch();
    // A cross at a pixel, its arms ppi / 48 / divisor long: two segments.
    const auto crossAt = [ppi](double x, double y, int32_t divisor) {
        const int32_t h = (ppi / 48) / divisor;
        const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
        return std::array<PlotPoint, 4>{
            {{fx - h, fy}, {fx + h + 1, fy}, {fx, fy - h}, {fx, fy + h + 1}}};
    };
    const auto cross = [&](TColor colour, double x, double y, int32_t divisor) {
        const std::array<PlotPoint, 4> p = crossAt(x, y, divisor);
        list.Line(colour, p[0].x, p[0].y, p[1].x, p[1].y);
        list.Line(colour, p[2].x, p[2].y, p[3].x, p[3].y);
    };

    // Sources: their crosses, screen points and hits, found in parts side by
    // side (a survey has tens of thousands) and added in order.
    struct SourcePart {
        std::vector<PlotPoint> points;
        std::vector<int32_t> drawn;
    };
    std::vector<SourcePart> sourceParts(PartsFor(ns, kSourcesPerPart));
    RunParts(sourceParts.size(), [&](std::size_t p) {
        SourcePart& part = sourceParts[p];
        const std::size_t parts = sourceParts.size();
        for (std::size_t i = ns * p / parts; i < ns * (p + 1) / parts; ++i) {
            source_struct& src = sources_[i];
            if (!src.marked || (single && !src.used))
                continue;
            const LineEnd place = endsAhead ? ends[i] : sourceEnd(i);
            if (!place.placed || !inPicture(place.x, place.y))
                continue;
            const std::array<PlotPoint, 4> arms = crossAt(place.x, place.y, 2);
            part.points.insert(part.points.end(), arms.begin(), arms.end());
            part.drawn.push_back(static_cast<int32_t>(i));
            if (screen) {
                src.screen_x = static_cast<int32_t>(place.x);
                src.screen_y = static_cast<int32_t>(place.y);
            }
        }
    });
    for (const SourcePart& part : sourceParts) {
        if (part.points.empty())
            continue;
        const std::size_t from = list.points.size();
        list.points.insert(list.points.end(), part.points.begin(), part.points.end());
        list.AddedLines(c.source, from, list.points.size());
        drawnSources.insert(drawnSources.end(), part.drawn.begin(), part.drawn.end());
        if (screen)
            for (const int32_t i : part.drawn) {
                const source_struct& src = sources_[static_cast<std::size_t>(i)];
                AddHit(0, i, src.screen_x, src.screen_y);
            }
    }
    // Observations' own positions.
    const auto ownPosition = [&](int32_t i) {
        const FB_struct& o = observations_[static_cast<std::size_t>(i)];
        if (IsPosition(o) || !o.used)
            return;
        const record_extras_struct& ex = observations_.Extras(o);
        double x, y;
        if (!ex.own_position || !t.ToSurface(ex.own_easting, ex.own_northing, x, y))
            return;
        x = Pixel(x), y = Pixel(y);
        if (!inPicture(x, y))
            return;
        cross(c.source, x, y, 2);
        if (screen) {
            ownScreen_[static_cast<std::size_t>(i)] = {static_cast<int32_t>(x),
                                                       static_cast<int32_t>(y)};
            AddHit(1, i, static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    };
    if (AnyOwnPosition())
        ForEachObservationInScope(single, ownPosition);

    // Transponders and their error ellipses.
    const double axisScale = ppi / 12; // pixels per metre of ellipse axis
    std::vector<PlotPoint> ring;
    for (std::size_t i = 0; i < nt; ++i) {
        receiver_struct& tr = transponders_[i];
        if (!tr.marked || (single && !tr.current))
            continue;
        double x, y;
        if (!t.ToSurface(tr.current_easting, tr.current_northing, x, y))
            continue;
        x = Pixel(x), y = Pixel(y);
        if (!inPicture(x, y))
            continue;
        cross(c.receiver, x, y, 1);
        drawnTransponders.push_back(static_cast<int32_t>(i));
        if (screen) {
            tr.screen_x = static_cast<int32_t>(x), tr.screen_y = static_cast<int32_t>(y);
            AddHit(2, static_cast<int32_t>(i), tr.screen_x, tr.screen_y);
        }
        if (!switches.ellipses)
            continue;
        const int32_t k = EllipseClass(tr.semi_major, switches.sma_tags);
        const double a = static_cast<float>(tr.semi_major * axisScale);
        const double b = static_cast<float>(tr.semi_minor * axisScale);
        if (k < 0 || !std::isfinite(b) || !std::isfinite(tr.orientation))
            continue;
        // A bounded polygon: enough corners for the curve to look round.
        const int32_t corners = std::clamp(static_cast<int32_t>(a * 2), 16, 360);
        const double phi = tr.orientation + kPi / 2;
        const double cp = std::cos(phi), sp = std::sin(phi);
        ring.clear();
        for (int32_t j = 0; j <= corners; ++j) {
            const double w = 2 * kPi * j / corners;
            const double u = a * std::cos(w), v = b * std::sin(w);
            ring.push_back({static_cast<float>(std::round(x + u * cp - v * sp)),
                            static_cast<float>(std::round(y + u * sp + v * cp))});
        }
        list.Polyline(c.ellipse[k], ring);
    }

    if (switches.labels)
        DrawLabels(list, s, m, c.font, drawnSources, drawnTransponders);

    if (!screen)
        return;
    FinishHitGrid(s);
    // Counts of what is in the visible box.
    if (single) {
        visibleReceivers_ = 1;
    } else {
        for (int32_t i : drawnTransponders) {
            const receiver_struct& tr = transponders_[static_cast<std::size_t>(i)];
            if (InView(s, tr.screen_x, tr.screen_y))
                ++visibleReceivers_;
        }
    }
    RunParts(classed_.size(), [&](std::size_t p) {
        ClassedPart& part = classed_[p];
        part.good = part.bad = 0;
        for (const ClassedObservation& k : part.entries)
            CountObservation(s, k, part.good, part.bad);
    });
    for (const ClassedPart& part : classed_) {
        goodCount_ += part.good;
        badCount_ += part.bad;
    }
}

void NetworkPlotModel::CountObservation(const NetworkSurface& s, const ClassedObservation& k,
                                        int32_t& good, int32_t& bad) const {
    if (!k.used)
        return;
    const receiver_struct& tr = transponders_[static_cast<std::size_t>(k.transponder)];
    const bool own = k.source < 0;
    bool ownInView = false;
    if (own && static_cast<std::size_t>(k.index) < ownScreen_.size()) {
        const ScreenPoint& p = ownScreen_[static_cast<std::size_t>(k.index)];
        ownInView = p.x != kNoScreenPoint && InView(s, p.x, p.y);
    }
    if (!ownInView && !(tr.screen_x != kNoScreenPoint && InView(s, tr.screen_x, tr.screen_y)))
        return;
    // A line to a source exists only for a matched source (the class says
    // so), so its source is in range.
    const source_struct* src = own ? nullptr : &sources_[static_cast<std::size_t>(k.source)];
    if (!(own || src->marked) || !tr.marked)
        return;
    if (k.cls == 1 && (own || src->matched) && tr.result_valid)
        ++good;
    else if (k.cls == 0)
        ++bad;
}

void NetworkPlotModel::DrawLabels(DisplayList& list, const NetworkSurface& s, const TextMeasure& m,
                                  TColor colour, const std::vector<int32_t>& drawnSources,
                                  const std::vector<int32_t>& drawnTransponders) {
    const int32_t size = switches.label_size;
    const int32_t h = m.TextHeight("A", size);
    // A label stands whole inside the frame or is left out: a cut label
    // would name another point ("S1005.00" read as "1005.00"). The frame is
    // the inside of a page's frame (its lines excluded), or the whole screen
    // picture; on a page the plot area is centred, so its points lie
    // anywhere on the page, not within the plot area's own size from the
    // corner. Half-open, as the boxes below.
    struct Box {
        int32_t left, top, right, bottom; // half-open
    };
    Box frame{0, 0, s.page_width, s.page_height};
    if (s.page) {
        const PageFrame& f = pageFrame_;
        frame = {f.Left() + 1, f.Top() + 1, f.right, f.bottom};
    }
    if (frame.right <= frame.left || frame.bottom <= frame.top)
        return;
    // The plain screen picture shows its middle third in the visible box:
    // a label there stands whole inside the box or wholly outside it (a pan
    // brings it in, and the drawing after the pan places it again), never
    // across the box's edge.
    const bool boxed = !s.page && s.box_width > 0 && s.box_height > 0;
    const Box view{s.box_x, s.box_y, s.box_x + s.box_width, s.box_y + s.box_height};
    const auto acrossView = [&](const Box& b) {
        const bool meets = b.left < view.right && view.left < b.right && b.top < view.bottom &&
                           view.top < b.bottom;
        const bool inside = b.left >= view.left && b.right <= view.right && b.top >= view.top &&
                            b.bottom <= view.bottom;
        return boxed && meets && !inside;
    };
    // The labels placed so far, found through buckets of about a label's
    // size: the test is exact to the pixel, and the memory follows the
    // labels, not the surface (a page at printer resolution has billions of
    // pixels).
    const int32_t cellW = std::max(8, m.TextWidth("xxxxxxxx", size));
    const int32_t cellH = std::max(1, h);
    std::vector<Box> boxes;
    std::unordered_map<int64_t, std::vector<int32_t>> buckets; // only the cells in use
    const auto forCells = [&](const Box& b, auto&& visit) {
        for (int64_t r = b.top / cellH; r <= (b.bottom - 1) / cellH; ++r)
            for (int64_t c = b.left / cellW; c <= (b.right - 1) / cellW; ++c)
                if (!visit(buckets, (r << 32) | c))
                    return false;
        return true;
    };
    const auto place = [&](int32_t sx, int32_t sy, const std::string& text) {
        // A point the frame does not show gets no label: the label would
        // name a point the page leaves out.
        if (sx < frame.left || sx >= frame.right || sy < frame.top || sy >= frame.bottom)
            return;
        const int32_t w = m.TextWidth(text, size);
        for (const LabelOffset& off : labelOffsets) {
            const int64_t x = int64_t{sx} + off.dx + int64_t{off.mx} * w;
            const int64_t y = int64_t{sy} + off.dy + int64_t{off.my} * h;
            // A label that would start left of or above the frame is drawn
            // from its edge at its full width; its box is where it is drawn.
            const int64_t left = std::max<int64_t>(x, frame.left);
            const int64_t right = left + w;
            const int64_t top = std::max<int64_t>(y, frame.top);
            const int64_t bottom = top + h;
            if (right > frame.right || bottom > frame.bottom || left >= right || top >= bottom)
                continue; // a box reaching past the frame counts as taken
            const Box box{static_cast<int32_t>(left), static_cast<int32_t>(top),
                          static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
            if (acrossView(box))
                continue;
            const bool free = forCells(box, [&](const auto& cells, int64_t cell) {
                const auto found = cells.find(cell);
                if (found == cells.end())
                    return true;
                for (const int32_t k : found->second) {
                    const Box& o = boxes[static_cast<std::size_t>(k)];
                    if (o.left < box.right && box.left < o.right && o.top < box.bottom &&
                        box.top < o.bottom)
                        return false;
                }
                return true;
            });
            if (!free)
                continue;
            const auto index = static_cast<int32_t>(boxes.size());
            boxes.push_back(box);
            forCells(box, [&](auto& cells, int64_t cell) {
                cells[cell].push_back(index);
                return true;
            });
            list.Text(colour, static_cast<float>(box.left), static_cast<float>(box.top), size,
                      text);
            return;
        }
    };
    double x, y;
    for (int32_t i : drawnSources) {
        const source_struct& src = sources_[static_cast<std::size_t>(i)];
        if (transform_.ToSurface(src.easting, src.northing, x, y))
            place(static_cast<int32_t>(Pixel(x)), static_cast<int32_t>(Pixel(y)),
                  Format("S%.2f", src.point));
    }
    for (int32_t i : drawnTransponders) {
        const receiver_struct& tr = transponders_[static_cast<std::size_t>(i)];
        if (transform_.ToSurface(tr.current_easting, tr.current_northing, x, y))
            place(static_cast<int32_t>(Pixel(x)), static_cast<int32_t>(Pixel(y)),
                  Format("R%.2f", tr.number));
    }
}

void NetworkPlotModel::DrawTicks(DisplayList& list, const NetworkSurface& s, const TextMeasure& m,
                                 TColor colour) {
    const NetworkTransform& t = transform_;
    const PageFrame& f = pageFrame_;
    // No frame inside the page's furniture (a page too small for it): no
    // ticks, so no label stands over the header or the footer.
    if (!t.valid || f.bottom <= f.Top() + 1)
        return;
    const int32_t h = m.TextHeight("0", kTickFontSize);
    const int32_t ppi = std::max(m.PixelsPerInch(), 1);
    const auto label = [](double v, double step) {
        return step > 1 ? Format("%.0f", v) : Format("%.1f", v);
    };
    // The ticks run over the whole frame, which reaches beyond the view: into
    // the margins, and with True Scale far along the narrow direction. The
    // world values at the frame's edges bound the tick values and, being the
    // largest in magnitude, the labels' widths.
    const int32_t frameLeft = f.Left(), frameRight = f.right;
    const int32_t frameTop = f.Top(), frameBottom = f.bottom;
    // The easting labels hang under the frame's bottom line.
    const int32_t yb = frameBottom - 1;
    // The pixels a tick may take: an easting tick strictly inside the
    // frame; a northing tick with its label, centred on it, neither above
    // the frame's top nor lower than the easting labels' top (which hang
    // from yb + h / 2).
    const int32_t eastFrom = frameLeft + 1, eastTo = frameRight - 1;
    const int32_t northFrom = frameTop + h / 2, northTo = yb - 1;
    // The values of the band's end pixels, half a pixel out: a value is
    // drawn at its rounded pixel.
    double eLeft, eRight, nTop, nBottom, unused;
    t.ToWorld(eastFrom - 0.5, frameBottom, eLeft, unused);
    t.ToWorld(eastTo + 0.5, frameTop, eRight, unused);
    t.ToWorld(frameLeft, northFrom - 0.5, unused, nTop);
    t.ToWorld(frameLeft, northTo + 0.5, unused, nBottom);
    // The multiples of step from lo to hi; false when there are none to
    // walk (a view too far out for the step to tell values apart).
    const auto multiples = [](double lo, double hi, double step, double& first, int32_t& count) {
        if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi))
            return false;
        first = std::ceil(lo / step);
        const double last = std::floor(hi / step);
        if (!std::isfinite(first) || !std::isfinite(last) || first + 1 == first ||
            (first + 1) * step == first * step)
            return false;
        count = TickBound(last - first + 1);
        return count > 0;
    };
    // Eastings along the bottom of the frame.
    if (eastTo > eastFrom) {
        const double span = view_.max_easting - view_.min_easting;
        // Labels at least a character height apart, however long the axis;
        // with True Scale the span covers only part of the drawing width.
        // The room is that of the widest label the frame can carry, in the
        // form the step gives it. A narrow frame takes a finer step, as long
        // as its labels keep that room, to show two.
        const auto stepFor = [&](const char* form) {
            const int32_t widest = std::max(m.TextWidth(Format(form, eLeft), kTickFontSize),
                                            m.TextWidth(Format(form, eRight), kTickFontSize));
            return BandTickStep(span, std::max(2, s.plot_width / ppi), eLeft, eRight,
                                eastTo - eastFrom, widest + h, widest + h, 1);
        };
        double step = stepFor("%.1f");
        if (step > 1) {
            // Whole-number labels are narrower: a step for their room,
            // when it still calls for whole numbers.
            const double whole = stepFor("%.0f");
            if (whole > 1)
                step = whole;
        }
        double first = 0;
        int32_t count = 0;
        if (multiples(eLeft, eRight, step, first, count)) {
            for (int32_t k = 0; k < count; ++k) {
                const double value = (first + k) * step;
                double x, y;
                if (!t.ToSurface(value, view_.min_northing, x, y))
                    break;
                x = Pixel(x);
                if (x < eastFrom)
                    continue;
                if (x > eastTo)
                    break;
                const auto fx = static_cast<float>(x);
                list.Line(colour, fx, static_cast<float>(yb), fx, static_cast<float>(yb - h));
                const std::string text = label(value, step);
                list.Text(colour, fx - m.TextWidth(text, kTickFontSize) / 2,
                          static_cast<float>(yb - h + 3 * h / 2), kTickFontSize, text);
            }
        }
    }
    // Northings along the left of the frame.
    if (northTo > northFrom) {
        const double span = view_.max_northing - view_.min_northing;
        // Labels a character height apart, on the height the span covers; a
        // low frame takes a finer step to show two, its labels still a
        // quarter of a character height apart.
        const double step = BandTickStep(span, std::max(2, s.plot_height / ppi), nBottom, nTop,
                                         northTo - northFrom, 2 * h, h + h / 4, 1);
        double first = 0;
        int32_t count = 0;
        if (multiples(nBottom, nTop, step, first, count)) {
            const int32_t xl = frameLeft;
            for (int32_t k = 0; k < count; ++k) {
                const double value = (first + k) * step;
                double x, y;
                if (!t.ToSurface(view_.min_easting, value, x, y))
                    break;
                y = Pixel(y);
                if (y > northTo)
                    continue;
                if (y < northFrom)
                    break;
                const auto fy = static_cast<float>(y);
                list.Line(colour, static_cast<float>(xl), fy, static_cast<float>(xl + h), fy);
                const std::string text = label(value, step);
                list.Text(colour,
                          static_cast<float>(xl + h - m.TextWidth(text, kTickFontSize) - 3 * h / 2),
                          static_cast<float>(y - h / 2), kTickFontSize, text);
            }
        }
    }
}
