#include "input/Lodrexutils.h"

#include "common/Mathutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The only status that makes a model point usable.
constexpr int32_t kStatusSolved = kRxSolved;

// Standard deviations that give a model point full or next to no weight in
// the least-squares fit.
constexpr double kUsableSd = 1.0;
constexpr double kUnusableSd = 10000.0;

// Highest number of polynomial coefficients a fit takes (the records keep ten).
constexpr int kMaxCoefficients = 10;

// A cable offset that places a point along its line: not the missing-value
// mark (which a receiver or transponder without an offset line keeps) and
// finite. Interpolating at the mark would put the point a million
// kilometres along the line.
bool HasCableOffset(const receiver_struct& r) {
    return r.cable_offset != kMissingDouble && std::isfinite(r.cable_offset);
}

// Only a point with a cable offset can be a model point.
bool Usable(const receiver_struct& r) {
    return r.status == kStatusSolved && HasCableOffset(r);
}
bool UsableAndValid(const receiver_struct& r) {
    return Usable(r) && r.result_valid;
}

// ---------------------------------------------------------------------------
// Weighted polynomial least squares along the cable offsets, quietly: a
// window that cannot be fitted is simply not interpolated.

bool FitPolynomial(const std::vector<float>& x, const std::vector<double>& y,
                   const std::vector<double>& sd, int m, double* coefficients) {
    int32_t fit[kMaxCoefficients];
    double covar[kMaxCoefficients * kMaxCoefficients];
    std::fill(fit, fit + m, 1);
    std::fill(coefficients, coefficients + m, 0.0);
    return LinearLeastSquaresFitFloat(x.data(), y.data(), sd.data(), static_cast<int32_t>(x.size()),
                                      coefficients, fit, m, covar, PolyBasis, true);
}

// ---------------------------------------------------------------------------

// The target on the straight line through f and l (distinct cable offsets),
// extrapolated beyond them; its depth too when both points know theirs, else
// it keeps its depth.
void PlaceOnLineThrough(const receiver_struct& f, const receiver_struct& l, receiver_struct& r) {
    const double span = l.cable_offset - f.cable_offset;
    const double toLast = r.cable_offset - f.cable_offset;
    const double toFirst = l.cable_offset - r.cable_offset;
    r.current_easting = (toLast * l.current_easting + toFirst * f.current_easting) / span;
    r.current_northing = (toLast * l.current_northing + toFirst * f.current_northing) / span;
    if (f.depth_known && l.depth_known)
        r.current_depth = (toLast * l.current_depth + toFirst * f.current_depth) / span;
}

// A preplot line of one or two receivers has no three-point window: one
// receiver gives the transponder its own position, two the straight line
// through them. False when that cannot be (an unusable receiver, or two at
// one cable offset).
bool PlaceOnShortLine(const ReceiverVector& receivers, int lineFirst, int lineLast,
                      receiver_struct& transponder) {
    const receiver_struct& f = receivers[lineFirst];
    const receiver_struct& l = receivers[lineLast];
    // One receiver places the transponder without any cable offset.
    if (lineFirst == lineLast ? f.status != kStatusSolved : !Usable(f) || !Usable(l))
        return false;
    if (lineFirst == lineLast) {
        transponder.current_easting = f.current_easting;
        transponder.current_northing = f.current_northing;
        if (f.depth_known)
            transponder.current_depth = f.current_depth;
        return true;
    }
    if (f.cable_offset == l.cable_offset)
        return false;
    PlaceOnLineThrough(f, l, transponder);
    return true;
}

bool InterpolateLinear(const ReceiverVector& model, int first, int last, int lineFirst,
                       int lineLast, ReceiverVector& targets, int targetFirst, int targetLast,
                       bool& positionDone, bool& depthDone) {
    // The nearest usable and valid point at or below first, else the first
    // one above it (and last just after it).
    while (first > lineFirst && !UsableAndValid(model[first]))
        --first;
    if (!UsableAndValid(model[first])) {
        while (first < lineLast && !UsableAndValid(model[first]))
            ++first;
        last = std::min(first + 1, lineLast);
    }
    // The nearest usable and valid point at or above last, else the nearest
    // below it, with first moved below that one.
    while (last < lineLast && !UsableAndValid(model[last]))
        ++last;
    if (!UsableAndValid(model[last])) {
        while (last > lineFirst && !UsableAndValid(model[last]))
            --last;
        first = last;
        if (first > lineFirst)
            --first;
        while (first > lineFirst && !UsableAndValid(model[first]))
            --first;
    }
    const receiver_struct& f = model[first];
    const receiver_struct& l = model[last];
    if (!UsableAndValid(f) || !UsableAndValid(l) || f.cable_offset == l.cable_offset)
        return false;

    const bool withDepth = f.depth_known && l.depth_known;
    for (int t = targetFirst; t <= targetLast; ++t)
        PlaceOnLineThrough(f, l, targets[t]);
    positionDone = true;
    // Depth is done only when both points knew theirs; otherwise the targets
    // keep the depth they had and the caller must not take it as interpolated.
    depthDone = withDepth;
    return positionDone && depthDone;
}

bool InterpolateLeastSquares(const ReceiverVector& model, int first, int last, int usableCount,
                             ReceiverVector& targets, int targetFirst, int targetLast,
                             int coefficientCount, bool& positionDone, bool& depthDone) {
    if (usableCount < 2)
        return false;
    const int m = std::min({usableCount - 1, coefficientCount, kMaxCoefficients});

    bool anyDepth = false;
    for (int i = first; i <= last; ++i)
        anyDepth = anyDepth || (Usable(model[i]) && model[i].depth_known);

    if (m >= 1) {
        std::vector<float> x;
        std::vector<double> east, north, depth, sd, depthSd;
        for (int i = first; i <= last; ++i) {
            const receiver_struct& r = model[i];
            // Even with next to no weight an abscissa at the missing-value
            // mark would ruin the fit's conditioning.
            if (!HasCableOffset(r))
                continue;
            x.push_back(static_cast<float>(r.cable_offset));
            east.push_back(r.current_easting);
            north.push_back(r.current_northing);
            depth.push_back(r.current_depth);
            sd.push_back(Usable(r) ? kUsableSd : kUnusableSd);
            depthSd.push_back(Usable(r) && r.depth_known ? kUsableSd : kUnusableSd);
        }
        double ce[kMaxCoefficients], cn[kMaxCoefficients], cd[kMaxCoefficients];
        positionDone = FitPolynomial(x, east, sd, m, ce) && FitPolynomial(x, north, sd, m, cn);
        if (positionDone) {
            for (int t = targetFirst; t <= targetLast; ++t) {
                const float xt = static_cast<float>(targets[t].cable_offset);
                targets[t].current_easting = EvalPoly(xt, ce, m);
                targets[t].current_northing = EvalPoly(xt, cn, m);
            }
        }
        if (anyDepth && FitPolynomial(x, depth, depthSd, m, cd)) {
            depthDone = true;
            for (int t = targetFirst; t <= targetLast; ++t)
                targets[t].current_depth =
                    EvalPoly(static_cast<float>(targets[t].cable_offset), cd, m);
        }
    }
    if (!depthDone) {
        for (int t = targetFirst; t <= targetLast; ++t)
            targets[t].current_depth = 0.0;
    }
    return positionDone && depthDone;
}

} // namespace

// ---------------------------------------------------------------------------

bool InterpolateAlongLine(const ReceiverVector& model, int first, int last, int n, int lineFirst,
                          int lineLast, ReceiverVector& targets, int targetFirst, int targetLast,
                          int coefficientCount, bool& positionDone, bool& depthDone) {
    positionDone = false;
    depthDone = false;
    // Keep every index inside the model line and the vectors: a short line's
    // window must not borrow the records of its neighbours.
    lineFirst = std::max(lineFirst, 0);
    lineLast = std::min(lineLast, static_cast<int>(model.size()) - 1);
    if (lineFirst > lineLast)
        return false;
    first = std::clamp(first, lineFirst, lineLast);
    last = std::clamp(last, lineFirst, lineLast);
    targetFirst = std::max(targetFirst, 0);
    targetLast = std::min(targetLast, static_cast<int>(targets.size()) - 1);

    int usable = 0;
    for (int i = first; i <= last; ++i)
        usable += Usable(model[i]) ? 1 : 0;

    if (n == 2 || usable == 2)
        return InterpolateLinear(model, first, last, lineFirst, lineLast, targets, targetFirst,
                                 targetLast, positionDone, depthDone);
    return InterpolateLeastSquares(model, first, last, usable, targets, targetFirst, targetLast,
                                   coefficientCount, positionDone, depthDone);
}

void CopyComputedToPreplot(ReceiverVector& receivers) {
    for (receiver_struct& r : receivers) {
        r.preplot_easting = r.current_easting;
        r.preplot_northing = r.current_northing;
        r.preplot_depth = r.current_depth;
    }
}

// The line is in ascending number order, so a binary search finds the receiver
// a scan would: the distances fall towards the search point from both sides.
int FindNearestReceiverByNumber(const ReceiverVector& receivers, int first, int last,
                                double number) {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(receivers.size()) - 1);
    if (first > last)
        return -1;
    if (std::isnan(number))
        return first; // no distance is smaller than another's
    auto it = std::lower_bound(receivers.begin() + first, receivers.begin() + last + 1, number,
                               [](const receiver_struct& r, double x) { return r.number < x; });
    const int above = static_cast<int>(it - receivers.begin()); // first with number >= x
    auto distance = [&](int i) { return std::fabs(receivers[i].number - number); };
    if (above > first && (above > last || distance(above - 1) <= distance(above))) {
        // The lower side wins (ties too): the first receiver at that distance,
        // which may be an earlier one of equal number.
        const double best = distance(above - 1);
        int k = above - 1;
        while (k > first && distance(k - 1) == best)
            --k;
        return k;
    }
    return above; // the first of its number; later ones at this distance come after it
}

void AssignPreplotPositions(const ReceiverVector& receivers, ReceiverVector& transponders,
                            const LineIndex& receiverLineIndex,
                            const LineIndex& transponderLineIndex,
                            std::vector<std::string>* warnings) {
    const int receiverCount = static_cast<int>(receivers.size());
    const int transponderCount = static_cast<int>(transponders.size());

    // Transponder lines by line value (equal lines in index order), so that
    // each receiver line finds its transponder lines by binary search.
    std::vector<std::pair<double, int>> byLine;
    byLine.reserve(transponderLineIndex.size());
    for (std::size_t i = 0; i < transponderLineIndex.size(); ++i)
        byLine.emplace_back(transponderLineIndex[i].line, static_cast<int>(i));
    auto lineLess = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first < b.first;
    };
    std::stable_sort(byLine.begin(), byLine.end(), lineLess);

    bool matched = false;
    std::vector<char> placed(transponders.size(), 0);
    // Transponders without a cable offset (no "[TRAN_Y]" line gave one): not
    // positioned from the line, and named.
    std::vector<char> noOffset(transponders.size(), 0);
    for (const line_struct& rl : receiverLineIndex) {
        const int lineFirst = std::max(rl.first, 0);
        const int lineLast = std::min(rl.last, receiverCount - 1);
        const auto range =
            std::equal_range(byLine.begin(), byLine.end(), std::pair(rl.line, 0), lineLess);
        for (auto it = range.first; it != range.second; ++it) {
            matched = true;
            if (lineFirst > lineLast)
                continue;
            const line_struct& tl = transponderLineIndex[it->second];
            const int tFirst = std::max(tl.first, 0);
            const int tLast = std::min(tl.last, transponderCount - 1);
            for (int t = tFirst; t <= tLast; ++t) {
                if (lineFirst != lineLast && !HasCableOffset(transponders[t])) {
                    noOffset[t] = 1;
                    continue;
                }
                if (lineLast - lineFirst < 2) {
                    placed[t] = PlaceOnShortLine(receivers, lineFirst, lineLast, transponders[t]);
                    continue;
                }
                const int nearest = FindNearestReceiverByNumber(receivers, lineFirst, lineLast,
                                                                transponders[t].number);
                int start = nearest - 1;
                int end = nearest + 1;
                if (nearest == lineFirst) {
                    start = nearest;
                    end = nearest + 2;
                }
                if (end == lineLast + 1) {
                    start = std::max(start - 1, 0);
                    end -= 1;
                }
                bool positionDone = false, depthDone = false;
                InterpolateAlongLine(receivers, start, end, 3, lineFirst, lineLast, transponders, t,
                                     t, 2, positionDone, depthDone);
                placed[t] = positionDone;
            }
        }
    }

    CopyComputedToPreplot(transponders);

    if (receiverLineIndex.empty())
        return;
    // The adjustment would start from, and be pulled toward, a position that
    // nothing gave: say which transponders have none.
    if (warnings) {
        for (std::size_t t = 0; t < transponders.size(); ++t)
            if (!placed[t])
                warnings->push_back("No preplot position for transponder: line " +
                                    FormatGeneral(transponders[t].line) + " ID " +
                                    FormatGeneral(transponders[t].number) +
                                    (noOffset[t] ? " (it has no cable offset)" : ""));
    }
    if (!transponderLineIndex.empty() && !matched)
        ErrorBox("No matching lines between preplot and transponders in data files", Ui::mbOK);
}

int FindLineIndex(int entry, const LineIndex& a, const LineIndex& b) {
    if (entry < 0 || entry >= static_cast<int>(a.size()))
        return -1;
    const double line = a[entry].line;
    auto it = std::lower_bound(b.begin(), b.end(), line,
                               [](const line_struct& e, double x) { return e.line < x; });
    if (it == b.end() || it->line != line)
        return -1;
    return static_cast<int>(it - b.begin());
}

// ---------------------------------------------------------------------------

void TransponderOffsetIndex::Build(const ReceiverVector& transponders,
                                   const LineIndex& transponderLineIndex) {
    items_.clear();
    entryBegin_.assign(transponderLineIndex.size() + 1, 0);
    const int count = static_cast<int>(transponders.size());
    for (std::size_t e = 0; e < transponderLineIndex.size(); ++e) {
        entryBegin_[e] = static_cast<int32_t>(items_.size());
        const int first = std::max(transponderLineIndex[e].first, 0);
        const int last = std::min(transponderLineIndex[e].last, count - 1);
        for (int t = first; t <= last; ++t) {
            if (!std::isnan(transponders[t].cable_offset))
                items_.push_back({transponders[t].cable_offset, t});
        }
        // Equal offsets stay in vector order.
        std::stable_sort(items_.begin() + entryBegin_[e], items_.end(),
                         [](const Item& a, const Item& b) { return a.offset < b.offset; });
    }
    entryBegin_.back() = static_cast<int32_t>(items_.size());

    const std::size_t n = items_.size();
    prefixMax_.resize(n);
    suffixMax_.resize(n);
    groupBegin_.resize(n);
    groupEnd_.resize(n);
    groupMax_.resize(n);
    for (std::size_t e = 0; e + 1 < entryBegin_.size(); ++e) {
        const int b = entryBegin_[e], end = entryBegin_[e + 1];
        for (int i = b; i < end; ++i) {
            prefixMax_[i] =
                i == b ? items_[i].transponder : std::max(prefixMax_[i - 1], items_[i].transponder);
            groupBegin_[i] =
                (i > b && items_[i - 1].offset == items_[i].offset) ? groupBegin_[i - 1] : i;
        }
        for (int i = end - 1; i >= b; --i) {
            suffixMax_[i] = i == end - 1 ? items_[i].transponder
                                         : std::max(suffixMax_[i + 1], items_[i].transponder);
            const bool sameAsNext = i + 1 < end && items_[i + 1].offset == items_[i].offset;
            groupEnd_[i] = sameAsNext ? groupEnd_[i + 1] : i + 1;
            // Equal offsets are in vector order, so the run's last is its highest.
            groupMax_[i] = sameAsNext ? groupMax_[i + 1] : items_[i].transponder;
        }
    }
}

bool TransponderOffsetIndex::Range(int entry, int& begin, int& end) const {
    if (entry < 0 || entry + 1 >= static_cast<int>(entryBegin_.size()))
        return false;
    begin = entryBegin_[entry];
    end = entryBegin_[entry + 1];
    return begin < end;
}

int TransponderOffsetIndex::FindFirstAtOffset(int entry, double offset) const {
    int b, e;
    if (!Range(entry, b, e) || std::isnan(offset))
        return -1;
    auto it = std::lower_bound(items_.begin() + b, items_.begin() + e, offset,
                               [](const Item& a, double x) { return a.offset < x; });
    if (it == items_.begin() + e || it->offset != offset)
        return -1;
    return it->transponder;
}

int TransponderOffsetIndex::FindLastBeyond(int entry, double offset, bool atMost) const {
    int b, e;
    if (!Range(entry, b, e) || std::isnan(offset))
        return -1;
    if (atMost) {
        const int p = static_cast<int>(
            std::upper_bound(items_.begin() + b, items_.begin() + e, offset,
                             [](double x, const Item& a) { return x < a.offset; }) -
            items_.begin());
        return p > b ? prefixMax_[p - 1] : -1;
    }
    const int p =
        static_cast<int>(std::lower_bound(items_.begin() + b, items_.begin() + e, offset,
                                          [](const Item& a, double x) { return a.offset < x; }) -
                         items_.begin());
    return p < e ? suffixMax_[p] : -1;
}

int TransponderOffsetIndex::FindNearest(int entry, double offset) const {
    int b, e;
    if (!Range(entry, b, e) || std::isnan(offset))
        return -1;
    const int p =
        static_cast<int>(std::lower_bound(items_.begin() + b, items_.begin() + e, offset,
                                          [](const Item& a, double x) { return a.offset < x; }) -
                         items_.begin());
    auto distance = [&](int i) { return std::fabs(items_[i].offset - offset); };
    double best = 1e300;
    bool any = false;
    if (p < e) {
        best = distance(p);
        any = true;
    }
    if (p > b && (!any || distance(p - 1) < best)) {
        best = distance(p - 1);
        any = true;
    }
    // Differences shrink towards p from both sides (rounding may make a few
    // neighbouring runs equal); take the highest index at the best one.
    int result = -1;
    for (int i = p - 1; i >= b && distance(i) == best; i = groupBegin_[i] - 1)
        result = std::max(result, groupMax_[i]);
    for (int i = p; i < e && distance(i) == best; i = groupEnd_[i])
        result = std::max(result, groupMax_[i]);
    return result;
}

// ---------------------------------------------------------------------------

int FindReceiverAtOffset(int entry, int receiverIndex, const LineIndex& receiverLineIndex,
                         const LineIndex& transponderLineIndex, const ReceiverVector& receivers,
                         const ReceiverVector& transponders,
                         const TransponderOffsetIndex& offsets) {
    (void)transponders; // the offset index was built from them
    if (receiverIndex < 0 || receiverIndex >= static_cast<int>(receivers.size()))
        return -1;
    const int t = FindLineIndex(entry, receiverLineIndex, transponderLineIndex);
    if (t < 0)
        return -1;
    return offsets.FindFirstAtOffset(t, receivers[receiverIndex].cable_offset);
}

bool SelectInterpolationWindow(int receiverIndex, int transponderEntry, int& first, int& last,
                               int n, const LineIndex& transponderLineIndex,
                               const ReceiverVector& receivers, const ReceiverVector& transponders,
                               const TransponderOffsetIndex& offsets) {
    first = last = -1;
    if (receiverIndex < 0 || receiverIndex >= static_cast<int>(receivers.size()) ||
        transponderEntry < 0 || transponderEntry >= static_cast<int>(transponderLineIndex.size()))
        return false;
    const int lineFirst = std::max(transponderLineIndex[transponderEntry].first, 0);
    const int lineLast = std::min(transponderLineIndex[transponderEntry].last,
                                  static_cast<int>(transponders.size()) - 1);
    if (lineFirst > lineLast)
        return false;
    // A model larger than the line takes the whole line, as the line's own
    // length does; the window arithmetic runs in 64 bits all the same.
    const int64_t wanted =
        std::max<int64_t>(2, std::min<int64_t>(n, int64_t(lineLast) - lineFirst + 1));
    const double x = receivers[receiverIndex].cable_offset;

    int r;
    if (wanted == 2) {
        const bool ascending =
            transponders[lineFirst].cable_offset < transponders[lineLast].cable_offset;
        r = offsets.FindLastBeyond(transponderEntry, x, ascending);
    } else {
        r = offsets.FindNearest(transponderEntry, x);
    }
    if (r < lineFirst || r > lineLast)
        r = lineFirst;

    auto solved = [&](int i) { return transponders[i].status == kStatusSolved; };
    first = r;
    if (wanted > 2) {
        const int64_t reach = r - wanted / 2; // n/2 for even n, (n - 1)/2 for odd n
        while (first > lineFirst && !(first <= reach && solved(first)))
            --first;
    }
    last = static_cast<int>(std::min<int64_t>(int64_t(first) + wanted - 1, lineLast));
    while (last < lineLast && !solved(last))
        ++last;
    while (first > lineFirst && !(int64_t(last) - first >= wanted - 1 && solved(first)))
        --first;
    return true;
}

bool IsWithinInterpolationLimit(const ReceiverVector& transponders, const receiver_struct& receiver,
                                int first, int last, double interpolationDistance,
                                double extrapolationDistance, int matchingMode) {
    const int count = static_cast<int>(transponders.size());
    if (first < 0 || last < 0 || first >= count || last >= count)
        return false;
    const receiver_struct& a = transponders[first];
    const receiver_struct& b = transponders[last];

    double scale = 1.0;
    if (matchingMode == 1) {
        // Offsets are ID numbers: metres per unit of number from the window's ends.
        const double numbers = std::fabs(a.number - b.number);
        if (numbers == 0.0)
            return false;
        scale = std::hypot(a.current_easting - b.current_easting,
                           a.current_northing - b.current_northing) /
                numbers;
    }

    double nearest = 1e300;
    for (int i = std::min(first, last); i <= std::max(first, last); ++i) {
        if (transponders[i].status != kStatusSolved)
            continue;
        nearest = std::min(nearest,
                           std::fabs(receiver.cable_offset - transponders[i].cable_offset) * scale);
    }
    const double limit = IsBetween(receiver.cable_offset, a.cable_offset, b.cable_offset)
                             ? interpolationDistance
                             : extrapolationDistance;
    return nearest <= limit;
}

std::string FormatSpsWaterDepth(int recordIndex, int revision, const ReceiverVector& receivers) {
    const bool revision1 = revision == 1;
    const std::size_t width = revision1 ? 4 : 6;
    const std::string blank(width, ' ');
    if (recordIndex < 0 || recordIndex >= static_cast<int>(receivers.size()))
        return blank;
    const float depth = receivers[recordIndex].water_depth;
    if (depth == kMissingFloat || !std::isfinite(depth))
        return blank;
    const double d = depth;
    std::string text;
    if (revision1)
        text = d > 99.94 ? Format("%4.0f", d) : Format("%4.1f", d);
    else
        text = d > 9999.94 ? Format("%6.0f", d) : Format("%6.1f", d);
    // A wider text would push every later column of the record to the right.
    return text.size() > width ? blank : text;
}
