// The network plot model's commands and hint texts.
#include "common/Stringutils.h"
#include "plots/Networkplot.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kZoomMinimumSpan = 0.01;
constexpr double kZoomMaximumFactor = 100.0;
constexpr std::size_t kMaxHoverSources = 100;
constexpr std::size_t kMaxHintText = 256;
} // namespace

void NetworkPlotModel::RotateLabelOffsets() {
    std::rotate(std::begin(labelOffsets), std::begin(labelOffsets) + 1, std::end(labelOffsets));
}

// Each step scales the span by f = 1 + 2/step about the centre. Step 60 gives f ≈ 1.033, so a 300
// m span becomes 310 m with 5 m added on each side; step -60 takes 10 m off. Without a previous
// fit (dataExtent_ 0) there is no upper limit to clamp to, so the view is refused.
bool NetworkPlotModel::ZoomStep(double step) {
    NetworkView& v = view_;
    if (v.Empty() || !(dataExtent_ > 0) || !std::isfinite(step) || step == 0)
        return false;
    const double se = v.max_easting - v.min_easting;
    const double sn = v.max_northing - v.min_northing;
    if (!std::isfinite(se) || !std::isfinite(sn) || !(se > 0) || !(sn > 0))
        return false;
    // Zooming in is clamped so the narrower span reaches no less than 0.01 m. Zooming out is
    // clamped so the wider span reaches no more than 100 times the data's extent.
    double f = 1 + 2 / step; // the new span over the old
    if (f < 1)
        f = std::max(f, kZoomMinimumSpan / std::min(se, sn));
    else
        f = std::min(f, kZoomMaximumFactor * dataExtent_ / std::max(se, sn));
    // When a span is already past its limit, the clamp can turn f to the other side of 1. Such a
    // step is refused, so a click never zooms the opposite way.
    if (!(f > 0) || f == 1 || (step < 0 && f > 1) || (step > 0 && f < 1))
        return false;
    // Half the change goes to each side, so the centre stays where it was.
    const double de = se * (f - 1) / 2, dn = sn * (f - 1) / 2;
    v.max_easting += de;
    v.min_easting -= de;
    v.max_northing += dn;
    v.min_northing -= dn;
    // A fixed view is kept by the next Build instead of being refitted to the data.
    v.fixed = true;
    return true;
}

// The view moves opposite to the picture horizontally. Because surface y runs down, it moves with
// the picture vertically. At 2 px/m, dx = 10 moves the view 5 m west.
bool NetworkPlotModel::Pan(int32_t dx, int32_t dy) {
    const NetworkTransform& t = transform_;
    if (!t.valid || view_.Empty() || (dx == 0 && dy == 0))
        return false;
    const double de = -dx / t.x_scale, dn = dy / t.y_scale;
    view_.min_easting += de;
    view_.max_easting += de;
    view_.min_northing += dn;
    view_.max_northing += dn;
    view_.fixed = true;
    return true;
}

bool NetworkPlotModel::ZoomRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const NetworkTransform& t = transform_;
    if (x2 - x1 < 10 || y2 - y1 < 10 || !t.valid || view_.Empty())
        return false;
    NetworkView v = view_;
    // Pixels map back through the margins and scales, measured from the view's minimum corner.
    // With left margin 50, x_scale 2 and e0 1000, x1 = 150 gives min_easting 1050.
    const double e0 = view_.min_easting, n0 = view_.min_northing;
    v.min_easting = (x1 - t.left_margin) / t.x_scale + e0;
    v.max_easting = e0 + (x2 - t.left_margin) / t.x_scale;
    // The data area's bottom edge is top_margin + draw_height, which is where the minimum northing
    // lies. So the lower pixel y2 gives min_northing and y1 gives max_northing.
    v.min_northing = (t.top_margin + t.draw_height - y2) / t.y_scale + n0;
    v.max_northing = n0 + (t.top_margin + t.draw_height - y1) / t.y_scale;
    // Never narrower than the zoom limit: widened about the rectangle's centre.
    for (auto [lo, hi] :
         {std::pair{&v.min_easting, &v.max_easting}, std::pair{&v.min_northing, &v.max_northing}}) {
        if (*hi - *lo < kZoomMinimumSpan) {
            const double c = (*lo + *hi) / 2;
            *lo = c - kZoomMinimumSpan / 2;
            *hi = c + kZoomMinimumSpan / 2;
        }
    }
    // The work is done on a copy, so a rectangle that yields non-finite bounds leaves view_
    // untouched.
    if (!std::isfinite(v.min_easting) || !std::isfinite(v.max_easting) ||
        !std::isfinite(v.min_northing) || !std::isfinite(v.max_northing))
        return false;
    v.fixed = true;
    view_ = v;
    return true;
}

// Only the marks and the flag change here; the view itself is refitted by the next Build.
void NetworkPlotModel::ZoomExtents() {
    MarkAllForExtents(sources_, transponders_);
    view_.fixed = false;
}

// Surface y runs down, so dy is negated to get northing. The bearing is clockwise from north via
// atan2(de, dn): dx = 10, dy = 0 reads 90. A zero-length drag has dn of -0, not > 0, so it reads
// 180.
MeasureTexts NetworkPlotModel::Measure(int32_t dx, int32_t dy) const {
    MeasureTexts r;
    const NetworkTransform& t = transform_;
    if (!t.valid)
        return r;
    const double de = dx / t.x_scale;
    const double dn = -dy / t.y_scale;
    double bearing;
    if (de == 0)
        bearing = dn > 0 ? 0 : 180;
    else {
        bearing = std::atan2(de, dn) * 180 / kPi;
        if (bearing < 0)
            bearing += 360;
    }
    r.de = Format("dE: %.1f", de);
    r.dn = Format("dN: %.1f", dn);
    r.dist = Format("Dist: %.1f", std::sqrt(de * de + dn * dn));
    r.bearing = Format("Bearing: %.1f", bearing);
    return r;
}

// Without a valid transform only the bare prefix is returned.
std::string NetworkPlotModel::EastingText(int32_t x, int32_t y) const {
    if (!transform_.valid)
        return "E: ";
    double e, n;
    transform_.ToWorld(x, y, e, n);
    return Format("E: %.1f", e);
}

std::string NetworkPlotModel::NorthingText(int32_t x, int32_t y) const {
    if (!transform_.valid)
        return "N: ";
    double e, n;
    transform_.ToWorld(x, y, e, n);
    return Format("N: %.1f", n);
}

// Searches the grid cells covering a 5 by 5 pixel box around the cursor. Integer division
// truncates toward zero, so x = -1 still maps to column 0. The check below turns away points
// further off than the box can reach.
NetworkHits NetworkPlotModel::HitTest(int32_t x, int32_t y) const {
    NetworkHits hits;
    if (hitCellStart_.empty() || reading)
        return hits;
    const int32_t c0 = std::max(0, (x - 2) / kHitCell),
                  c1 = std::min(hitColumns_ - 1, (x + 2) / kHitCell);
    const int32_t r0 = std::max(0, (y - 2) / kHitCell),
                  r1 = std::min(hitRows_ - 1, (y + 2) / kHitCell);
    if (x < -2 || y < -2 || c0 > c1 || r0 > r1)
        return hits;
    const bool single = switches.single;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * hitColumns_ + c;
            for (int32_t k = hitCellStart_[cell]; k < hitCellStart_[cell + 1]; ++k) {
                const HitEntry& e = hitEntries_[static_cast<std::size_t>(k)];
                // Own positions are hit within 1 pixel, sources and transponders within 2.
                const int32_t reach = e.kind == 1 ? 1 : 2;
                if (std::abs(e.x - x) > reach || std::abs(e.y - y) > reach)
                    continue;
                // The record must still be what was drawn.
                const auto i = static_cast<std::size_t>(e.index);
                // The grid holds what the last screen drawing drew. Each entry is checked again
                // against the current marks and single mode, so records that changed since then
                // are left out.
                if (e.kind == 0) {
                    if (i < sources_.size() && sources_[i].marked && (!single || sources_[i].used))
                        hits.sources.push_back(e.index);
                } else if (e.kind == 1) {
                    if (i < observations_.size() &&
                        observations_.HasOwnPosition(observations_[i]) &&
                        (!single || observations_[i].used))
                        hits.observations.push_back(e.index);
                } else if (i < transponders_.size() && transponders_[i].marked &&
                           (!single || transponders_[i].current)) {
                    hits.transponders.push_back(e.index);
                }
            }
        }
    // Cells are visited in grid order, so the indexes are sorted into vector order. The source
    // list is then cut, keeping the lowest 100 indexes.
    std::sort(hits.sources.begin(), hits.sources.end());
    std::sort(hits.observations.begin(), hits.observations.end());
    std::sort(hits.transponders.begin(), hits.transponders.end());
    if (hits.sources.size() > kMaxHoverSources)
        hits.sources.resize(kMaxHoverSources);
    return hits;
}

// One piece per hit, in the order sources, own positions, transponders. Wrapping, width and line
// count come from the builder.
HintText NetworkPlotModel::HoverText(const NetworkHits& hits, const TextMeasure& m,
                                     int32_t maxLineWidth) const {
    HintTextBuilder b(m, kPlotFontSize, maxLineWidth);
    for (int32_t i : hits.sources) {
        const source_struct& s = sources_[static_cast<std::size_t>(i)];
        b.Add(Format("S%.2f-%.2f", s.line, s.point));
    }
    for (int32_t i : hits.observations)
        b.Add(Format("Obs %d", i));
    for (int32_t i : hits.transponders) {
        const receiver_struct& t = transponders_[static_cast<std::size_t>(i)];
        b.Add(Format("T%.2f-%.2f", t.line, t.number));
    }
    HintText h;
    h.text = b.Text();
    h.width = b.Width();
    h.lines = b.LineBreaks();
    return h;
}

namespace {

// The caller passes the number of line breaks the piece adds, since the count is not derived from
// the text. For example, "N: ...\n\n" counts 2.
void Piece(HintText& h, const std::string& piece, int32_t newLines, const TextMeasure& m) {
    h.text += piece;
    h.width = std::max(h.width, m.TextWidth(piece, kPlotFontSize));
    h.lines += newLines;
}

} // namespace

// Picks show time and distance. Other types show observed, computed and residual values. For
// bearings these are converted from radians to degrees and given the suffix; ranges are shown
// unscaled.
void NetworkPlotModel::AppendObservationBlock(HintText& h, const FB_struct& o,
                                              const TextMeasure& m) const {
    if (o.type == kObsPick) {
        Piece(h, Format("First Break\nPick time: %.1f\n", o.raw), 2, m);
        Piece(h, Format("Pick dist: %.1f\n", o.adjusted), 1, m);
        return;
    }
    const bool bearing = o.type == kObsBearing;
    std::string heading;
    // The remaining types head their block with the type character and the gyro angle, converted
    // to degrees.
    if (o.type == kObsHorizontalRange)
        heading = "Horiz range\n";
    else if (o.type == kObsSlopeRange)
        heading = "Slope range\n";
    else if (bearing)
        heading = "Bearing\n";
    else
        heading = Format("%c at %.1f\xB0\n", o.type, observations_.Gyro(o) * 180 / kPi);
    const double k = bearing ? 180 / kPi : 1;
    const char* deg = bearing ? "\xB0" : "";
    Piece(h, heading + Format("Observed: %.1f%s\n", o.raw * k, deg), 2, m);
    Piece(h, Format("Computed: %.1f%s\n", o.computed * k, deg), 1, m);
    Piece(h, Format("Residual: %.1f%s\n", o.residual * k, deg), 1, m);
}

// Not const because EnsureIndex may build the per-transponder index or wait for the pending one.
// The hint is the source's position followed by every observation of the current transponder from
// this source.
HintText NetworkPlotModel::SourceHintText(int32_t source, const TextMeasure& m) {
    HintText h;
    if (source < 0 || static_cast<std::size_t>(source) >= sources_.size())
        return h;
    const source_struct& s = sources_[static_cast<std::size_t>(source)];
    Piece(h, Format("Line: %.2f\n", s.line), 1, m);
    Piece(h, Format("Source: %.2f\n", s.point), 1, m);
    Piece(h, Format("E: %.1f\n", s.easting), 1, m);
    Piece(h, Format("N: %.1f\n\n", s.northing), 2, m);
    const int32_t t = current_transponder;
    // With no valid current transponder, only the position block is returned.
    if (t < 0 || static_cast<std::size_t>(t) >= transponders_.size())
        return h;
    EnsureIndex();
    bool first = true;
    // The 256-character limit is checked before each block, so the last block added can take the
    // text past it.
    for (int32_t k = indexStart_[static_cast<std::size_t>(t)];
         k < indexStart_[static_cast<std::size_t>(t) + 1] && h.text.size() < kMaxHintText; ++k) {
        const FB_struct& o =
            observations_[static_cast<std::size_t>(indexObs_[static_cast<std::size_t>(k)])];
        if (o.source_index != source)
            continue;
        // A blank line separates consecutive observation blocks.
        if (!first)
            Piece(h, "\n", 1, m);
        first = false;
        AppendObservationBlock(h, o, m);
    }
    return h;
}

HintText NetworkPlotModel::ObservationHintText(int32_t observation, const TextMeasure& m) const {
    HintText h;
    if (observation < 0 || static_cast<std::size_t>(observation) >= observations_.size())
        return h;
    const FB_struct& o = observations_[static_cast<std::size_t>(observation)];
    // The position shown is the observation's own one, read from its extras rather than from a
    // source.
    const record_extras_struct& ex = observations_.Extras(o);
    Piece(h, Format("E: %.1f\n", ex.own_easting), 1, m);
    Piece(h, Format("N: %.1f\n\n", ex.own_northing), 2, m);
    AppendObservationBlock(h, o, m);
    return h;
}

HintText NetworkPlotModel::ReceiverHintText(int32_t transponder, const TextMeasure& m) const {
    HintText h;
    if (transponder < 0 || static_cast<std::size_t>(transponder) >= transponders_.size())
        return h;
    const receiver_struct& t = transponders_[static_cast<std::size_t>(transponder)];
    // Eight one-line pieces, each counted as one line.
    for (const std::string& piece :
         {Format("Line: %.2f\n", t.line), Format("Receiver: %.2f\n", t.number),
          Format("E: %.1f\n", t.current_easting), Format("N: %.1f\n", t.current_northing),
          Format("SMA: %.1f\n", t.semi_major), Format("Unit variance: %.2f\n", t.unit_variance),
          Format("Deg freedom: %d\n", t.degrees_of_freedom),
          Format("Num iterations: %d\n", t.iterations)})
        Piece(h, piece, 1, m);
    return h;
}
