#include "plots/Singleplotmodel.h"

#include "common/Mathutils.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double kNoRange = -1e300;

// Rounding of a pixel position: halves go up, as RoundToDecimals(v, 0) does
// (without its power of ten, since every point of a series goes through it).
double RoundedPixel(double v) {
    const double lower = std::floor(v);
    return v - lower < 0.5 ? lower : std::ceil(v);
}

// A pixel coordinate, clamped first so it always fits an int.
double PixelCoordinate(double v) {
    if (std::isnan(v))
        return -kPixelLimit;
    return RoundedPixel(std::clamp(v, -kPixelLimit, kPixelLimit));
}

int32_t DivisionCount(double v) {
    if (!std::isfinite(v))
        return 1;
    v = std::clamp(RoundToDecimals(v, 0), 1.0, 10000.0);
    return static_cast<int32_t>(v);
}

bool InsideLimit(double x, double y) {
    return std::fabs(x) <= kPixelLimit && std::fabs(y) <= kPixelLimit;
}

// Clips the segment a-b to the square of +-kPixelLimit (Liang-Barsky);
// false when nothing of it lies inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax + kPixelLimit, kPixelLimit - ax, ay + kPixelLimit, kPixelLimit - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double nax = ax + t0 * dx;
    const double nay = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = nax;
    ay = nay;
    return true;
}

PlotPixel ToPixel(double x, double y) {
    if (std::isnan(x) || std::isnan(y))
        return PlotPixel{static_cast<int32_t>(-kPixelLimit), static_cast<int32_t>(-kPixelLimit)};
    return PlotPixel{static_cast<int32_t>(std::clamp(std::round(x), -kPixelLimit, kPixelLimit)),
                     static_cast<int32_t>(std::clamp(std::round(y), -kPixelLimit, kPixelLimit))};
}

struct DoublePixel {
    double x;
    double y;
};

// Builds polylines from the decimated vertices of one run, clipping
// segments that leave the pixel limit.
class PathBuilder {
public:
    explicit PathBuilder(SeriesPath& path) : path_(path) {}

    void StartRun() { open_ = false; }

    void Segment(DoublePixel a, DoublePixel b) {
        const bool aInside = InsideLimit(a.x, a.y);
        const bool bInside = InsideLimit(b.x, b.y);
        if ((!aInside || !bInside) && !ClipSegment(a.x, a.y, b.x, b.y)) {
            open_ = false;
            return;
        }
        const PlotPixel pa = ToPixel(a.x, a.y);
        const PlotPixel pb = ToPixel(b.x, b.y);
        if (!open_ || !aInside || !(path_.vertices.back() == pa)) {
            path_.polyline_starts.push_back(static_cast<int32_t>(path_.vertices.size()));
            path_.vertices.push_back(pa);
        }
        if (!(path_.vertices.back() == pb))
            path_.vertices.push_back(pb);
        // A line clipped at its far end does not go on from there.
        open_ = bInside;
    }

    // Polylines that shrank to one pixel become lone pixels.
    void Finish() {
        SeriesPath kept;
        kept.lone_points = std::move(path_.lone_points);
        const std::size_t count = path_.polyline_starts.size();
        for (std::size_t k = 0; k < count; ++k) {
            const auto from = static_cast<std::size_t>(path_.polyline_starts[k]);
            const std::size_t to = k + 1 < count
                                       ? static_cast<std::size_t>(path_.polyline_starts[k + 1])
                                       : path_.vertices.size();
            if (to - from == 1) {
                kept.lone_points.push_back(path_.vertices[from]);
                continue;
            }
            kept.polyline_starts.push_back(static_cast<int32_t>(kept.vertices.size()));
            kept.vertices.insert(kept.vertices.end(), path_.vertices.begin() + from,
                                 path_.vertices.begin() + to);
        }
        path_ = std::move(kept);
    }

private:
    SeriesPath& path_;
    bool open_ = false;
};

} // namespace

const char* PolyFitFailureText() {
    return "Polynomial Delta: the polynomial could not be fitted to every series (singular "
           "matrix); those series are not shown.";
}

plot_parms_struct& SinglePlotModel::Entry() const {
    return chart->plot_parms[static_cast<std::size_t>(plot_index)];
}

bool SinglePlotModel::SetUp(ChartModel& c, int32_t plot, bool /*forPrint*/, bool isOverlay,
                            DerivedMode mode) {
    chart = &c;
    plot_index = std::clamp(plot, 0, c.parms.num_plots - 1);
    const auto p = static_cast<std::size_t>(plot_index);
    multiplot_parms_struct& r = c.parms;
    num_series = r.num_series;
    num_points = r.num_points[p];
    x_raw = x = &r.x_values[p];
    y_raw = y = &r.y_values[p];
    status_raw = status = &r.point_status[p];
    y_derived.clear();
    status_derived.clear();
    y_comparison.clear();
    status_comparison.clear();
    derived_ready = comparison_ready = false;
    const std::size_t table = r.shared_x_axis ? 0 : p;
    descriptors = &r.descriptors[table];
    num_descriptors = static_cast<int32_t>(descriptors->size());
    first_x = table < r.first_x.size() ? r.first_x[table] : 0.0f;
    if (r.shared_x_axis)
        x_last = r.x_max;
    else
        x_last = num_points > 0 ? (*x)[static_cast<std::size_t>(num_points - 1)] : 0.0f;
    x_view_min = 0.0f;
    x_view_max = x_last;
    nominal_value = r.nominal.empty() ? 0.0 : r.nominal[p];
    left_margin = c.left_margin;
    right_margin = c.right_margin;
    top_margin = c.top_margin;
    bottom_margin = c.bottom_margin;
    raw_series = c.raw_series;
    processed_series = c.processed_series;
    origin_x = origin_y = 0;
    overlay_rank = 0;
    overlays = c.overlay_lists[p];
    partner = isOverlay ? -1 : c.comparison_partner[p];
    if (partner < -1 || partner >= r.num_plots)
        partner = -1;
    const auto n = static_cast<std::size_t>(num_series);
    mean.assign(n, kMissingValue);
    sd.assign(n, kMissingValue);
    series_max.assign(n, kNoRange);
    series_min.assign(n, -kNoRange);
    counted.assign(n, 0);
    x_zoomed = y_fixed = false;
    own_x_raw_ = nullptr;
    paths_.clear();
    statistics_.assign(n, CachedStatistics{});
    rejected_valid_ = false;
    MarkDataChanged();
    SetMode(mode);
    if (partner != -1)
        BuildComparison();
    const bool ok = ApplyDerivedMode();
    ComputeSeriesRanges(num_series);
    return ok;
}

void SinglePlotModel::SetPictureSize(int32_t w, int32_t h) {
    width = w;
    height = h;
}

void SinglePlotModel::ComputeAxes() {
    if (!x_zoomed) {
        x_view_min = 0.0f;
        // A plot without points shows an empty unit view.
        x_view_max = num_points > 0 ? x_last : 1.0f;
    }
    if (!y_fixed) {
        y_max = kNoRange;
        y_min = -kNoRange;
        const int32_t n = num_series;
        const plot_parms_struct* e = chart != nullptr ? &Entry() : nullptr;
        int32_t mode = e != nullptr ? e->scale_mode : ScaleModeFit(n);
        const int32_t main = e != nullptr ? e->main_series : 0;
        if (mode == ScaleModeMean(n) &&
            (main < 0 || main >= n || counted[static_cast<std::size_t>(main)] == 0 ||
             mean[static_cast<std::size_t>(main)] == kMissingValue))
            mode = ScaleModeFit(n); // no mean to centre on
        if (mode == ScaleModeNominal(n) && (chart == nullptr || !chart->HasNominal()))
            mode = ScaleModeFit(n);
        if (mode >= 0 && mode < n) {
            y_max = series_max[static_cast<std::size_t>(mode)];
            y_min = series_min[static_cast<std::size_t>(mode)];
        } else if (mode == ScaleModeMinMax(n)) {
            y_max = e->scale_max;
            y_min = e->scale_min;
        } else if (mode == ScaleModeMean(n)) {
            y_max = mean[static_cast<std::size_t>(main)] + e->mean_range;
            y_min = mean[static_cast<std::size_t>(main)] - e->mean_range;
        } else if (mode == ScaleModeNominal(n)) {
            y_max = nominal_value + e->nominal_range;
            y_min = nominal_value - e->nominal_range;
        } else if (e != nullptr) {
            for (int32_t s : e->visible_series) {
                if (s < 0 || s >= n || series_max[static_cast<std::size_t>(s)] == kNoRange)
                    continue;
                y_max = std::max(y_max, series_max[static_cast<std::size_t>(s)]);
                y_min = std::min(y_min, series_min[static_cast<std::size_t>(s)]);
            }
        }
    }
    x_direction = (x_view_max - x_view_min) > 0.0f ? 1 : -1;
    area_width = static_cast<double>(width) - left_margin - right_margin;
    const double span = static_cast<double>(x_view_max) - x_view_min;
    x_scale = span != 0.0 && std::isfinite(span) ? area_width / span : 1.0;
    no_data = false;
    if (y_max == kNoRange || !std::isfinite(y_max) || !std::isfinite(y_min)) {
        y_max = 1.0;
        y_min = -1.0;
        no_data = true;
    } else if (std::fabs(y_max - y_min) < 1e-8) {
        y_max += 1.0;
        y_min -= 1.0;
    }
    area_height = static_cast<double>(height) - top_margin - bottom_margin;
    y_scale = area_height / (y_max - y_min);
    if (!std::isfinite(y_scale))
        y_scale = 1.0;
}

void SinglePlotModel::SetLabelFormats() {
    const double top = std::fabs(y_max);
    const double bottom = std::fabs(y_min);
    double labels = 1.0;
    double values = 1.0;
    auto decimalsFor = [](double v) { return std::trunc(4.0 - std::log10(v)); };
    auto smallDecimals = [](double v) {
        return std::trunc(RoundToDecimals(3.0 - std::log10(v), 0));
    };
    if (no_data || y_max == kNoRange || !std::isfinite(top) || !std::isfinite(bottom)) {
        // no data: one decimal
    } else if (y_max == 0.0 && y_min == 0.0) {
        // one decimal
    } else if (top >= 1.0) {
        labels = values = decimalsFor(top);
    } else if (bottom >= 1.0) {
        labels = values = decimalsFor(bottom);
    } else if (top > 0.9) {
        labels = values = 3.0;
    } else if (top > 1e-10) {
        labels = smallDecimals(top);
        values = labels + 2.0;
    } else if (bottom > 1e-10) {
        labels = smallDecimals(bottom);
        values = labels + 2.0;
    }
    const auto count = [](double d) {
        return static_cast<int>(std::clamp(d, 1.0, double{kMaxLabelDecimals}));
    };
    label_decimals = count(labels);
    label_format = Format("%c.%dlf", '%', count(labels));
    value_format = Format("%c.%dlf", '%', count(values));
}

AxisDivisions SinglePlotModel::Divisions(bool paper, double ppi) const {
    AxisDivisions d;
    if (paper && ppi > 0.0) {
        d.x = DivisionCount(area_width * 2.0 / ppi);
        d.y = DivisionCount(area_height * 4.0 / ppi);
    } else {
        d.x = DivisionCount(area_width / 60.0);
        d.y = DivisionCount(area_height / 30.0);
    }
    return d;
}

std::vector<AxisTick> SinglePlotModel::XTicks(int32_t divisions) const {
    divisions = std::max(divisions, 1);
    const bool shots = chart == nullptr || chart->x_is_shot;
    const bool shotLabels = shots && num_points > 0 && num_descriptors > 0;
    const auto label = [&](double t) -> std::string {
        if (!shots)
            return Format("%.0f", t);
        if (shotLabels)
            return Format("%ld", static_cast<long>(ShotNumberAt(static_cast<float>(t))));
        return {};
    };
    const auto tickAt = [&](double t, bool edge) {
        AxisTick tick;
        tick.value = t;
        tick.pixel = DataToPixel(static_cast<float>(t), y_min).x;
        tick.edge = edge;
        tick.label = label(t);
        return tick;
    };

    // The frame's edges, then inner ticks on whole points: the descriptors'
    // places when the labels name shots, whole X values otherwise, so a tick
    // stands on the point its label names. An edge is labelled only where the
    // point its label names stands at it (a zoomed view mostly cuts between
    // points); an edge without a label leaves its side to the inner ticks.
    // Inner ticks keep at least a division apart (fewer points than
    // divisions leave some out), and none comes within three quarters of a
    // division of a labelled edge.
    float end = x_view_max;
    if (x_view_max == x_view_min)
        end = x_view_min + 1.0f; // a zero span is taken as 1
    const double lo = std::min<double>(x_view_min, end);
    const double hi = std::max<double>(x_view_min, end);
    const double slot = (hi - lo) / divisions;
    std::vector<double> inner;
    const std::vector<shot_point_struct>* table =
        shotLabels && descriptors != nullptr && !descriptors->empty() ? descriptors : nullptr;
    // The first whole point at or after target; false when none is.
    const auto wholePointFrom = [&](double target, double& at) {
        const double tolerance = slot * 1e-6;
        if (table == nullptr) {
            at = std::ceil(target - tolerance);
            return std::isfinite(at);
        }
        const auto found = std::lower_bound(
            table->begin(), table->end(), target - tolerance,
            [&](const shot_point_struct& d, double v) { return double{d.x} - first_x < v; });
        if (found == table->end())
            return false;
        at = double{found->x} - first_x;
        return true;
    };
    // The X of the point an edge's label names.
    const auto namedPoint = [&](double t, double& at) {
        if (!shots) {
            at = AtofDot(Format("%.0f", t));
            return std::isfinite(at);
        }
        if (table == nullptr)
            return false;
        const int32_t k = FindNearestShot(*table, static_cast<float>(t) + first_x);
        if (k < 0)
            return false;
        at = double{(*table)[static_cast<std::size_t>(k)].x} - first_x;
        return true;
    };
    // Whether the point an edge's label names is drawn at the edge's pixel.
    const auto standsAtEdge = [&](double t) {
        double at = 0;
        if (!namedPoint(t, at))
            return false;
        const int32_t edge = DataToPixel(static_cast<float>(t), y_min).x;
        return std::abs(DataToPixel(static_cast<float>(at), y_min).x - edge) <= 1;
    };
    const bool loLabelled = standsAtEdge(lo);
    const bool hiLabelled = standsAtEdge(hi);
    if (std::isfinite(slot) && slot > 0) {
        double target = loLabelled ? lo + slot : lo;
        const double last = hiLabelled ? hi - 0.75 * slot : hi + slot * 1e-6;
        const int32_t edgePixel = DataToPixel(static_cast<float>(lo), y_min).x;
        double at = 0;
        for (int32_t k = 0; k < divisions + 1; ++k) {
            if (!wholePointFrom(target, at) || at > last)
                break;
            // A point on the unlabelled edge's pixel is that edge, not a tick of its own.
            if (!(inner.empty() && DataToPixel(static_cast<float>(at), y_min).x == edgePixel &&
                  !loLabelled))
                inner.push_back(at);
            target = at + slot;
        }
    }
    if (x_view_max < x_view_min)
        std::reverse(inner.begin(), inner.end());

    std::vector<AxisTick> ticks;
    ticks.reserve(inner.size() + 2);
    ticks.push_back(tickAt(x_view_min, true));
    for (const double t : inner)
        ticks.push_back(tickAt(t, false));
    ticks.push_back(tickAt(end, true));
    if (!(x_view_min <= end ? loLabelled : hiLabelled))
        ticks.front().label.clear();
    if (!(x_view_min <= end ? hiLabelled : loLabelled))
        ticks.back().label.clear();
    // Each point is labelled once: an edge that names the point of its
    // neighbouring tick (or both edges one point) keeps its line, not its label.
    AxisTick& first = ticks.front();
    if (ticks.size() > 2 && first.label == ticks[1].label)
        first.label.clear();
    AxisTick& last = ticks.back();
    if (last.label == ticks[ticks.size() - 2].label || last.label == first.label)
        last.label.clear();
    return ticks;
}

std::string FitAxisLabel(const std::string& label, double value, double step, int32_t room,
                         const std::function<int32_t(const std::string&)>& widthOf) {
    if (widthOf(label) <= room || !std::isfinite(value))
        return label;
    if (std::fabs(value) <= std::fabs(step) * 1e-9)
        value = 0.0;
    // From the most digits to the fewest, the first form that fits and still names its own
    // tick: nearer to it than half a step, so it can never be read as a neighbour's value.
    // A form that fits only by naming another value is no label; the one as formatted is
    // then kept for the strip to widen to, or the clip to cut.
    const double half = std::fabs(step) / 2;
    for (int digits = 15; digits >= 1; --digits) {
        std::string text = Format("%.*g", digits, value);
        if (widthOf(text) <= room && std::fabs(AtofDot(text) - value) < half)
            return text;
    }
    return label;
}

std::vector<AxisTick> SinglePlotModel::YTicks(int32_t divisions) const {
    divisions = std::max(divisions, 1);
    std::vector<AxisTick> ticks;
    ticks.reserve(static_cast<std::size_t>(divisions) + 1);
    const double step = (y_max - y_min) / divisions;
    for (int32_t k = 0; k <= divisions; ++k) {
        double v = y_min + k * step;
        // Rounding noise where a tick crosses zero would print as "-0.0".
        if (std::fabs(v) <= std::fabs(step) * 1e-9)
            v = 0.0;
        AxisTick tick;
        tick.value = v;
        tick.pixel = DataToPixel(x_view_min, v).y;
        tick.edge = k == 0 || k == divisions;
        ticks.push_back(std::move(tick));
    }
    // The label format's decimals follow the size of the values; a range zoomed in to less
    // than they show needs more, as many as make neighbouring labels differ. Values closer
    // than a double tells apart stay alike at any count.
    int32_t decimals = label_decimals;
    const auto labelsDiffer = [&](int32_t d) {
        std::string previous = Format("%.*f", static_cast<int>(d), ticks[0].value);
        for (std::size_t k = 1; k < ticks.size(); ++k) {
            std::string text = Format("%.*f", static_cast<int>(d), ticks[k].value);
            if (text == previous)
                return false;
            previous = std::move(text);
        }
        return true;
    };
    while (decimals < kMaxLabelDecimals && !labelsDiffer(decimals))
        ++decimals;
    for (AxisTick& tick : ticks)
        tick.label = Format("%.*f", static_cast<int>(decimals), tick.value);
    return ticks;
}

PlotPixel SinglePlotModel::DataToPixel(float xv, double yv) const {
    const double h = (static_cast<double>(xv) - x_view_min) * x_scale;
    const double v = (yv - y_min) * y_scale;
    const double px = PixelCoordinate(left_margin + h) + origin_x;
    const double py = PixelCoordinate(top_margin + area_height - v) + origin_y;
    return PlotPixel{static_cast<int32_t>(px), static_cast<int32_t>(py)};
}

float SinglePlotModel::PixelToX(int32_t px) const {
    return static_cast<float>((px - left_margin) / x_scale + x_view_min);
}

double SinglePlotModel::PixelToY(int32_t py) const {
    return (top_margin + area_height - py) / y_scale + y_min;
}

bool SinglePlotModel::OutsidePlotArea(int32_t px, int32_t py) const {
    return px < left_margin || px > width - right_margin || py < top_margin ||
           py > height - bottom_margin;
}

int32_t SinglePlotModel::NearestPointIndex(float xv) const {
    if (num_points <= 0 || x_raw == nullptr)
        return -1;
    const float* data = x_raw->data();
    const int32_t n = num_points;
    int32_t i = n; // none found
    if (std::isnan(xv)) {
        i = n;
    } else if (x_direction > 0) {
        // The first point at or after X (the values ascend).
        i = static_cast<int32_t>(std::lower_bound(data, data + n, xv) - data);
    } else {
        // The first point at or before X: point 0 when any is.
        i = data[0] <= xv ? 0 : n;
    }
    if (i == n)
        return n - 1;
    if (i == 0)
        return 0;
    const double here = std::fabs(static_cast<double>(data[i]) - xv);
    const double before = std::fabs(static_cast<double>(data[i - 1]) - xv);
    return here > before ? i - 1 : i;
}

int32_t SinglePlotModel::ShotNumberAt(float xv) const {
    if (descriptors == nullptr || descriptors->empty())
        return 0;
    const int32_t k = FindNearestShot(*descriptors, xv + first_x);
    return k < 0 ? 0 : (*descriptors)[static_cast<std::size_t>(k)].shot_point;
}

std::string SinglePlotModel::LabelText(double value) const {
    return Format(label_format.c_str(), value);
}

namespace {

// A plot's name from the chart's list; empty for an index outside it.
std::string PlotName(const std::vector<std::string>& names, int32_t plot) {
    return plot >= 0 && static_cast<std::size_t>(plot) < names.size()
               ? names[static_cast<std::size_t>(plot)]
               : std::string();
}

} // namespace

std::string SinglePlotModel::CurveName() const {
    if (chart == nullptr)
        return {};
    const std::vector<std::string>& names = chart->parms.plot_names;
    if (partner < 0)
        return PlotName(names, plot_index);
    return PlotName(names, plot_index) + " - " + PlotName(names, partner);
}

std::string SinglePlotModel::PrintTitle() const {
    if (chart == nullptr)
        return {};
    const std::vector<std::string>& names = chart->parms.plot_names;
    const std::string name = PlotName(names, plot_index);
    switch (Mode()) {
    case DerivedMode::kROC:
        return name + " ROC";
    case DerivedMode::kAcc:
        return name + " Acc";
    case DerivedMode::kDelta:
        return name + " Delta";
    case DerivedMode::kPolyD:
        return name + " PolyD";
    default:
        break;
    }
    return partner >= 0 ? name + " Vs. " + PlotName(names, partner) : name;
}

std::string SinglePlotModel::ValueText(double value) const {
    return Format(value_format.c_str(), value);
}

TColor SinglePlotModel::SeriesColour(int32_t series) const {
    if (overlays.empty()) {
        if (chart == nullptr || series < 0 || series >= 20)
            return 0x0000FF;
        return chart->colours[static_cast<std::size_t>(series)];
    }
    return BlendColours(0x0000FF, 0x00FF00,
                        static_cast<float>(overlay_rank) / static_cast<float>(overlays.size()));
}

void SinglePlotModel::MarkDataChanged() {
    // One counter for every model: a number is never reused, so a kept result
    // cannot be taken for that of other data that happens to sit at the same
    // address.
    static std::atomic<uint64_t> counter{0};
    data_version_ = ++counter;
}

SeriesPath SinglePlotModel::DecimateSeries(int32_t series) const {
    SeriesPath path;
    Decimate(series, 0, static_cast<std::size_t>(std::max(num_points, 0)), path);
    return path;
}

void SinglePlotModel::VisiblePoints(int32_t firstColumn, int32_t lastColumn, std::size_t& from,
                                    std::size_t& to) const {
    const auto n = static_cast<std::size_t>(num_points);
    from = 0;
    to = n;
    if (n == 0 || !(x_scale > 0.0) || !std::isfinite(x_scale))
        return;
    const float* xs = x_raw->data();
    if (ascending_version_ != data_version_) {
        bool ascending = std::isfinite(xs[0]);
        for (std::size_t i = 1; i < n && ascending; ++i)
            ascending = std::isfinite(xs[i]) && xs[i - 1] <= xs[i];
        ascending_ = ascending;
        ascending_version_ = data_version_;
    }
    if (!ascending_)
        return;
    // The column of a point as the decimation finds it; it never falls as X
    // rises, so the columns can be searched.
    const double columnBase = left_margin;
    const double viewMin = x_view_min;
    auto columnOf = [&](std::size_t i) {
        return RoundedPixel(columnBase + (static_cast<double>(xs[i]) - viewMin) * x_scale) +
               origin_x;
    };
    // The first point whose column is not below `column` (n when none).
    auto firstAtOrAfter = [&](double column) {
        std::size_t lo = 0;
        std::size_t hi = n;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (columnOf(mid) < column)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // The first point after `column` (n when none).
    auto firstAfter = [&](double column) {
        std::size_t lo = 0;
        std::size_t hi = n;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (columnOf(mid) <= column)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // The line into the first column shown starts in the last column before
    // it: that whole column is read, so its pixels come out as they would
    // from every point; the same for the column after the last one shown.
    const std::size_t firstShown = firstAtOrAfter(firstColumn);
    if (firstShown > 0)
        from = firstAtOrAfter(columnOf(firstShown - 1));
    const std::size_t firstBeyond = firstAfter(lastColumn);
    if (firstBeyond < n)
        to = firstAfter(columnOf(firstBeyond));
}

const SeriesPath& SinglePlotModel::VisibleSeriesPath(int32_t series, int32_t firstColumn,
                                                     int32_t lastColumn) const {
    static const SeriesPath kNoPath;
    if (series < 0 || series >= num_series)
        return kNoPath;
    const auto slot =
        static_cast<std::size_t>(std::max(overlay_rank, 0)) * static_cast<std::size_t>(num_series) +
        static_cast<std::size_t>(series);
    if (paths_.size() <= slot)
        paths_.resize(slot + 1);
    CachedPath& kept = paths_[slot];
    const PathKey key{data_version_, num_points,  x_view_min,  x_scale,    y_min,
                      y_scale,       area_height, left_margin, top_margin, origin_x,
                      origin_y,      firstColumn, lastColumn};
    if (kept.valid && kept.key == key)
        return kept.path;
    kept.path.vertices.clear();
    kept.path.polyline_starts.clear();
    kept.path.lone_points.clear();
    std::size_t from = 0;
    std::size_t to = 0;
    if (num_points > 0 && x_raw != nullptr && std::isfinite(x_view_min))
        VisiblePoints(firstColumn, lastColumn, from, to);
    Decimate(series, from, to, kept.path);
    kept.key = key;
    kept.valid = true;
    return kept.path;
}

void SinglePlotModel::Decimate(int32_t series, std::size_t from, std::size_t n,
                               SeriesPath& path) const {
    if (series < 0 || series >= num_series || y == nullptr || num_points <= 0 || from >= n)
        return;
    // A view that is not finite maps nothing to a pixel.
    if (!std::isfinite(x_scale) || !std::isfinite(y_scale) || !std::isfinite(x_view_min) ||
        !std::isfinite(y_min) || !std::isfinite(area_height))
        return;
    const double* values = (*y)[static_cast<std::size_t>(series)].data();
    const int32_t* st = status->data();
    const float* xs = x_raw->data();
    const double columnBase = left_margin;
    const double rowBase = top_margin + area_height;
    // Horizontal pixel position before rounding; a point lies in pixel
    // column c (before origin_x) exactly when it is in [c - 0.5, c + 0.5).
    auto positionOf = [&](std::size_t i) {
        return columnBase + (static_cast<double>(xs[i]) - x_view_min) * x_scale;
    };
    auto pixelOf = [&](double column, std::size_t i) {
        return DoublePixel{column,
                           RoundedPixel(rowBase - (values[i] - y_min) * y_scale) + origin_y};
    };

    PathBuilder builder(path);
    // The run being read: its last emitted vertex, and whether it drew a line.
    bool inRun = false;
    bool havePrev = false;
    bool emitted = false;
    std::size_t runLength = 0;
    DoublePixel prev{0.0, 0.0};
    auto emit = [&](DoublePixel p) {
        if (havePrev && !(p.x == prev.x && p.y == prev.y)) {
            builder.Segment(prev, p);
            emitted = true;
        }
        prev = p;
        havePrev = true;
    };
    // The pixel column being read: its first and last point, and the points
    // of the smallest and largest value (the mapping to pixel rows is
    // monotonic, so they give the column's lowest and highest pixel).
    double column = 0.0;
    std::size_t first = 0, last = 0, lowest = 0, highest = 0;
    auto flushColumn = [&] {
        emit(pixelOf(column, first));
        if (lowest < highest) {
            emit(pixelOf(column, lowest));
            emit(pixelOf(column, highest));
        } else {
            emit(pixelOf(column, highest));
            emit(pixelOf(column, lowest));
        }
        emit(pixelOf(column, last));
    };
    auto endRun = [&] {
        if (!inRun)
            return;
        flushColumn();
        // A lone point, or a run whose points all fall on one pixel, is that pixel.
        if ((runLength == 1 || !emitted) && InsideLimit(prev.x, prev.y))
            path.lone_points.push_back(ToPixel(prev.x, prev.y));
        inRun = false;
    };

    const double viewMin = x_view_min;
    const double scale = x_scale;
    std::size_t i = from;
    while (i < n) {
        const double v = values[i];
        if (st[i] != kGoodStatus || !std::isfinite(v)) {
            endRun();
            ++i;
            continue;
        }
        if (!inRun) {
            inRun = true;
            havePrev = false;
            emitted = false;
            runLength = 0;
            builder.StartRun();
        } else {
            flushColumn(); // the column before ended at i
        }
        // A column starts at point i; read on while the points stay in it.
        const double rounded = RoundedPixel(positionOf(i));
        double low = rounded - 0.5;
        double high = rounded + 0.5;
        if (std::fabs(rounded) >= 4.0e15) // beyond exact halves: compare whole pixels
            low = high = rounded;
        double lowValue = v;
        double highValue = v;
        std::size_t lo = i;
        std::size_t hi = i;
        std::size_t j = i + 1;
        for (; j < n; ++j) {
            const double w = values[j];
            if (st[j] != kGoodStatus || !std::isfinite(w))
                break;
            const double position = columnBase + (static_cast<double>(xs[j]) - viewMin) * scale;
            if (!(position >= low && position < high))
                break;
            if (w < lowValue) {
                lowValue = w;
                lo = j;
            }
            if (w > highValue) {
                highValue = w;
                hi = j;
            }
        }
        column = rounded + origin_x;
        first = i;
        last = j - 1;
        lowest = lo;
        highest = hi;
        runLength += j - i;
        i = j;
    }
    endRun();
    builder.Finish();
}

std::vector<PlotPixel> SinglePlotModel::SeriesPointPixels(int32_t series) const {
    std::vector<PlotPixel> pixels;
    if (series < 0 || series >= num_series || y == nullptr || num_points <= 0)
        return pixels;
    const std::vector<double>& values = (*y)[static_cast<std::size_t>(series)];
    for (int32_t i = 0; i < num_points; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if ((*status)[k] != kGoodStatus || !std::isfinite(values[k]))
            continue;
        const PlotPixel p = DataToPixel((*x_raw)[k], values[k]);
        if (std::abs(p.x) >= kPixelLimit || std::abs(p.y) >= kPixelLimit)
            continue;
        if (pixels.empty() || !(pixels.back() == p))
            pixels.push_back(p);
    }
    return pixels;
}

void SinglePlotModel::LendDataFrom(const SinglePlotModel& overlay, int32_t rank) {
    if (own_x_raw_ == nullptr) {
        own_x_raw_ = x_raw;
        own_y_ = y;
        own_status_ = status;
        own_num_points_ = num_points;
        own_data_version_ = data_version_;
    }
    data_version_ = overlay.data_version_;
    x_raw = overlay.x_raw;
    y = overlay.y;
    status = overlay.status;
    num_points = overlay.num_points;
    overlay_rank = rank;
}

void SinglePlotModel::RestoreOwnData() {
    if (own_x_raw_ != nullptr) {
        x_raw = own_x_raw_;
        y = own_y_;
        status = own_status_;
        num_points = own_num_points_;
        data_version_ = own_data_version_;
        own_x_raw_ = nullptr;
    }
    overlay_rank = 0;
}
