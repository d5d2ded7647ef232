/*
 * Keeps the plot flags that a transponder list click or the Plot command sets in step with the
 * survey, without a pass over every observation each time. PlotFlagMarks builds, once per survey,
 * an index of each transponder's observation positions, laid out as one shared list cut by start
 * offsets, in parallel shares. It also remembers, per kind of flag, each index it set, so the next
 * clearing resets only those. After FlagsChanged or SurveyReplaced, a kind's next clearing resets
 * every record of that kind once instead. PrepareNetworkPlot and TransponderListClick call
 * EnsureIndex, then clear the kinds they use, then set flags from one transponder's observations.
 * The free commands change one field on chosen rows and report whether anything changed.
 */
#include "app/Transponderselection.h"

#include "app/Fbmaincore.h"
#include "common/Threadparts.h"
#include "engine/Computeparms.h"

#include <algorithm>

namespace {

// Easting and northing observations are the constraints: they take their transponder's preplot
// coordinate as their adjusted value, and they never mark a source.
bool IsConstraint(const FB_struct& o) {
    return o.type == kObsEasting || o.type == kObsNorthing;
}

// The sign test comes before the cast, so -1 (used as "none") cannot wrap to a huge unsigned index
// and pass.
bool InRange(int32_t i, std::size_t size) {
    return i >= 0 && static_cast<std::size_t>(i) < size;
}

// With whole set, every record's flag is reset in parallel shares sized by PartsFor, and whole
// drops to false so later clearings use the remembered set. Otherwise only the remembered indexes
// are reset, and any index past the vector's end is skipped. The set is emptied in both cases,
// because after a whole clearing its indexes are already false.
template <typename Vector, typename Flag>
void ClearKind(Vector& records, std::vector<int32_t>& set, bool& whole, Flag flag) {
    if (whole) {
        // Millions of records: cleared in shares, each on a thread of its
        // own, so that the window is held a moment only.
        const std::size_t n = records.size();
        RunInParts(n, PartsFor(n, 1 << 18), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                records[i].*flag = false;
        });
        whole = false;
    } else {
        for (int32_t i : set)
            if (InRange(i, records.size()))
                records[static_cast<std::size_t>(i)].*flag = false;
    }
    set.clear();
}

// Gives field the value on the chosen rows (rows outside are passed over);
// true when some transponder changed.
template <typename T>
bool SetField(ReceiverVector& transponders, const std::vector<int32_t>& rows,
              T receiver_struct::*field, T value) {
    // Each in-range row is compared before it is written, so the result is true when at least one
    // row held another value. Example: rows {2, 2}, value 3, row 2 held 1: the first visit reports
    // the change and the second finds 3 already there.
    bool changed = false;
    for (int32_t r : rows)
        if (InRange(r, transponders.size())) {
            T& f = transponders[static_cast<std::size_t>(r)].*field;
            changed = changed || f != value;
            f = value;
        }
    return changed;
}

// An index is pushed only when its flag goes from false to true, so each index sits in the set at
// most once however often it is set.
template <typename Vector, typename Flag>
void SetKind(Vector& records, std::vector<int32_t>& set, int32_t i, Flag flag) {
    if (!InRange(i, records.size()))
        return;
    bool& f = records[static_cast<std::size_t>(i)].*flag;
    if (!f) {
        f = true;
        set.push_back(i);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// PlotFlagMarks

void PlotFlagMarks::SurveyReplaced() {
    // Dropping built_ forces a rebuild even when the new survey has the same counts, since
    // EnsureIndex judges sameness by sizes alone.
    built_ = false;
    FlagsChanged();
}

// The sets can be emptied here because the pending whole clearing of each kind covers their
// indexes.
void PlotFlagMarks::FlagsChanged() {
    for (int k = 0; k < kKinds; ++k) {
        whole_[k] = true;
        set_[k].clear();
    }
}

// Returns at once when an index exists for these exact vector sizes. Otherwise it builds the index
// in two passes over contiguous shares: a count per share and transponder, then a fill. Because
// share p's entries follow those of the shares before it, each transponder's list stays in vector
// order.
void PlotFlagMarks::EnsureIndex(ReceiverVector& transponders, ObservationVector& observations,
                                const std::function<void()>& whileBusy) {
    if (built_ && builtTransponders_ == transponders.size() &&
        builtObservations_ == observations.size())
        return;
    // Different sizes mean another survey, so indexes remembered from the old one are meaningless:
    // every kind is cleared whole instead.
    if (built_)
        FlagsChanged(); // another survey than the one indexed
    const std::size_t n = transponders.size();
    const std::size_t count = observations.size();
    // The index is made in shares of the observations, each on a thread of
    // its own, beside the window's thread when whileBusy is given: a pass over
    // millions of records would hold the window. The shares only read the
    // survey; the constraints they find get their values here afterwards.
    const std::size_t parts = PartsFor(count, 1 << 18);
    // One n-long counter array per share, so no two threads touch the same counter; after the
    // prefix step each array becomes that share's write cursor.
    std::vector<std::vector<int32_t>> counts(parts);
    std::vector<std::vector<int32_t>> constraints(parts);
    // One char per share, not a shared bool, so each thread writes only its own slot.
    std::vector<char> picks(parts, 0);
    std::vector<int32_t> start(n + 1, 0);
    std::vector<int32_t> list;
    // Splits [0, count) into contiguous ranges. Example: count 10, parts 3 gives 0, 3, 6, 10.
    const auto shareBegin = [&](std::size_t p) { return count * p / parts; };
    RunWhileBusy(
        [&] {
            RunParts(parts, [&](std::size_t p) {
                std::vector<int32_t>& own = counts[p];
                own.assign(n, 0);
                for (std::size_t i = shareBegin(p); i < shareBegin(p + 1); ++i) {
                    const FB_struct& o = observations[i];
                    // A pick is noted before the transponder test, so a pick whose transponder
                    // index is out of range still counts for PicksRead.
                    if (o.type == kObsPick)
                        picks[p] = 1;
                    // Observations without a valid transponder are left out of the index entirely.
                    if (!InRange(o.transponder_index, n))
                        continue;
                    ++own[static_cast<std::size_t>(o.transponder_index)];
                    if (IsConstraint(o))
                        constraints[p].push_back(static_cast<int32_t>(i));
                }
            });
            // Share p's entries of transponder t follow those of the shares
            // before it: each transponder's list stays in vector order.
            for (std::size_t t = 0; t < n; ++t) {
                int32_t at = start[t];
                for (std::size_t p = 0; p < parts; ++p) {
                    const int32_t c = counts[p][t];
                    counts[p][t] = at;
                    at += c;
                }
                start[t + 1] = at;
            }
            // Sized to the total indexed, so every slot is written once by the fill pass.
            list.assign(static_cast<std::size_t>(start[n]), 0);
            // Each share writes only into its own disjoint slots, so the shares need no lock.
            RunParts(parts, [&](std::size_t p) {
                std::vector<int32_t>& fill = counts[p];
                for (std::size_t i = shareBegin(p); i < shareBegin(p + 1); ++i) {
                    const int32_t t = observations[i].transponder_index;
                    if (InRange(t, n))
                        list[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] =
                            static_cast<int32_t>(i);
                }
            });
        },
        whileBusy);
    picksRead_ = std::find(picks.begin(), picks.end(), 1) != picks.end();
    // Runs here, after the threads end, because the shares only read. Every index found passed the
    // range test, so the transponder lookup stays within the vector.
    for (const std::vector<int32_t>& found : constraints)
        for (const int32_t i : found) {
            FB_struct& o = observations[static_cast<std::size_t>(i)];
            const receiver_struct& t = transponders[static_cast<std::size_t>(o.transponder_index)];
            o.adjusted = o.type == kObsEasting ? t.preplot_easting : t.preplot_northing;
        }
    // built_ and the sizes are set last, after the index is whole.
    start_ = std::move(start);
    list_ = std::move(list);
    built_ = true;
    builtTransponders_ = n;
    builtObservations_ = count;
}

// Before any build, and for an out-of-range t (such as -1), begin equals end, so a caller's loop
// runs zero times.
const int32_t* PlotFlagMarks::ObservationsBegin(int32_t t) const {
    if (!built_ || !InRange(t, builtTransponders_))
        return list_.data();
    return list_.data() + start_[static_cast<std::size_t>(t)];
}

const int32_t* PlotFlagMarks::ObservationsEnd(int32_t t) const {
    if (!built_ || !InRange(t, builtTransponders_))
        return list_.data();
    return list_.data() + start_[static_cast<std::size_t>(t) + 1];
}

void PlotFlagMarks::ClearTransponderMarked(ReceiverVector& v) {
    ClearKind(v, set_[kRxMarked], whole_[kRxMarked], &receiver_struct::marked);
}
void PlotFlagMarks::ClearTransponderCurrent(ReceiverVector& v) {
    ClearKind(v, set_[kRxCurrent], whole_[kRxCurrent], &receiver_struct::current);
}
void PlotFlagMarks::ClearSourceMarked(SourceVector& v) {
    ClearKind(v, set_[kSrcMarked], whole_[kSrcMarked], &source_struct::marked);
}
void PlotFlagMarks::ClearSourceUsed(SourceVector& v) {
    ClearKind(v, set_[kSrcUsed], whole_[kSrcUsed], &source_struct::used);
}
void PlotFlagMarks::ClearObservationUsed(ObservationVector& v) {
    ClearKind(v, set_[kObsUsed], whole_[kObsUsed], &FB_struct::used);
}
void PlotFlagMarks::SetTransponderMarked(ReceiverVector& v, int32_t i) {
    SetKind(v, set_[kRxMarked], i, &receiver_struct::marked);
}
void PlotFlagMarks::SetTransponderCurrent(ReceiverVector& v, int32_t i) {
    SetKind(v, set_[kRxCurrent], i, &receiver_struct::current);
}
void PlotFlagMarks::SetSourceMarked(SourceVector& v, int32_t i) {
    SetKind(v, set_[kSrcMarked], i, &source_struct::marked);
}
void PlotFlagMarks::SetSourceUsed(SourceVector& v, int32_t i) {
    SetKind(v, set_[kSrcUsed], i, &source_struct::used);
}
void PlotFlagMarks::SetObservationUsed(ObservationVector& v, int32_t i) {
    SetKind(v, set_[kObsUsed], i, &FB_struct::used);
}

// ---------------------------------------------------------------------------
// The list's commands

bool SetTransponderStatus(ReceiverVector& transponders, const std::vector<int32_t>& rows,
                          int32_t status) {
    return SetField(transponders, rows, &receiver_struct::status, status);
}

bool SetConstrained(ReceiverVector& transponders, const std::vector<int32_t>& rows,
                    bool constrained) {
    return SetField(transponders, rows, &receiver_struct::constrained, constrained);
}

bool SetComputeFlags(ReceiverVector& transponders, const std::vector<int32_t>& rows, bool compute) {
    return SetField(transponders, rows, &receiver_struct::selected, compute);
}

// Rows are returned in ascending order. With solved false, every status other than kRxSolved is
// taken, including 0.
std::vector<int32_t> RowsBySolved(const ReceiverVector& transponders, bool solved) {
    std::vector<int32_t> rows;
    for (std::size_t i = 0; i < transponders.size(); ++i)
        if ((transponders[i].status == kRxSolved) == solved)
            rows.push_back(static_cast<int32_t>(i));
    return rows;
}

// ---------------------------------------------------------------------------
// TFBMainCore: the plot flags of a list click and of the Plot command

NetworkPlotPreparation TFBMainCore::PrepareNetworkPlot(bool readAgain, int32_t listItemIndex) {
    NetworkPlotPreparation prepared;
    // The guard holds the busy cursor until the method returns, whichever return is taken.
    Ui::CursorGuard hourglass(Ui::Cursor::HourGlass);
    // A failed reload returns with show false and leaves the flags untouched.
    if (readAgain && !LoadInputs(true))
        return prepared;
    if (transponders_.empty())
        return prepared;
    // While a run waits, the current transponder is the worker's.
    if (idle_) {
        // An out-of-range list item falls back to the first transponder.
        const int32_t item = InRange(listItemIndex, transponders_.size()) ? listItemIndex : 0;
        currentTransponder_ = item;
    }
    // Read once, so every step below uses one value even while a worker may change it.
    const int32_t current = currentTransponder_.load();
    plotMarks_.SetTransponderCurrent(transponders_, current);

    // Indexing millions of observations takes a while: the window repaints
    // meanwhile.
    plotMarks_.EnsureIndex(transponders_, observations_, [this] { hooks_->RepaintWhileBusy(); });
    plotMarks_.ClearSourceUsed(sources_);
    plotMarks_.ClearObservationUsed(observations_);
    if (InRange(current, transponders_.size())) {
        const receiver_struct& t = transponders_[static_cast<std::size_t>(current)];
        for (const int32_t* o = plotMarks_.ObservationsBegin(current);
             o != plotMarks_.ObservationsEnd(current); ++o) {
            FB_struct& ob = observations_[static_cast<std::size_t>(*o)];
            if (IsConstraint(ob)) {
                ob.adjusted = ob.type == kObsEasting ? t.preplot_easting : t.preplot_northing;
                // Only good constraints are marked used; a constraint never has a source to mark.
                if (ob.status == kObsGood)
                    plotMarks_.SetObservationUsed(observations_, *o);
                continue;
            }
            // Observations with their own position, or without a valid source, mark nothing.
            if (observations_.HasOwnPosition(ob) || !InRange(ob.source_index, sources_.size()))
                continue;
            // Both the observation and its source are marked, but only when the observation is
            // good and its source was matched.
            if (ob.status == kObsGood &&
                sources_[static_cast<std::size_t>(ob.source_index)].matched) {
                plotMarks_.SetObservationUsed(observations_, *o);
                plotMarks_.SetSourceUsed(sources_, ob.source_index);
            }
        }
    }
    prepared.show = true;
    prepared.pickTimesMet = plotMarks_.PicksRead();
    return prepared;
}

ListClickOutcome TFBMainCore::TransponderListClick(int32_t item, bool networkPlotOpen) {
    ListClickOutcome outcome;
    // With an out-of-range item, index stays -1 and nothing else changes.
    if (!InRange(item, transponders_.size()))
        return outcome;
    outcome.index = item;
    outcome.showResults = transponders_[static_cast<std::size_t>(item)].status > 0;
    // During a run the current transponder and the flags are the worker's.
    if (!idle_)
        return outcome;
    currentTransponder_ = item;
    // With the network plot closed, only the current transponder moves; the flags wait for the
    // Plot command.
    if (!networkPlotOpen)
        return outcome;

    plotMarks_.EnsureIndex(transponders_, observations_, [this] { hooks_->RepaintWhileBusy(); });
    // All five kinds are cleared before any is set, so the plot shows the clicked transponder
    // alone.
    plotMarks_.ClearTransponderMarked(transponders_);
    plotMarks_.ClearTransponderCurrent(transponders_);
    plotMarks_.ClearSourceMarked(sources_);
    plotMarks_.ClearSourceUsed(sources_);
    plotMarks_.ClearObservationUsed(observations_);
    plotMarks_.SetTransponderMarked(transponders_, item);
    plotMarks_.SetTransponderCurrent(transponders_, item);
    for (const int32_t* o = plotMarks_.ObservationsBegin(item);
         o != plotMarks_.ObservationsEnd(item); ++o) {
        const FB_struct& ob = observations_[static_cast<std::size_t>(*o)];
        // Only observations flagged for the pick plot are marked.
        if (!ob.pick_plot)
            continue;
        plotMarks_.SetObservationUsed(observations_, *o);
        if (!observations_.HasOwnPosition(ob) && !IsConstraint(ob)) {
            // SetKind passes over an out-of-range source_index, so no range test is needed here.
            plotMarks_.SetSourceMarked(sources_, ob.source_index);
            plotMarks_.SetSourceUsed(sources_, ob.source_index);
        }
    }
    outcome.redrawNetwork = true;
    return outcome;
}

void TFBMainCore::PlotFlagsChanged() {
    plotMarks_.FlagsChanged();
}
