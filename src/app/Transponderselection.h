#pragma once
// What a click in the transponder list and the Plot command mark in the
// survey for the plots, and the list's commands on the chosen transponders.
//
// The plots read the marked and current flags of transponders, the marked and
// used flags of sources and the used flags of observations. Setting them for
// one transponder must not cost a pass over millions of observations, so the
// observations of each transponder are indexed once per reading and the flags
// set last time are remembered and cleared alone. After anyone else may have
// set flags (a reading, a compute run, a plot's own selection) every flag of
// that kind is cleared once instead.
#include "input/Fbfiles.h"

#include <cstdint>
#include <functional>
#include <vector>

class PlotFlagMarks {
public:
    // The index is built again at the next use, and every flag is cleared
    // then: the survey was replaced.
    void SurveyReplaced();
    // Someone else set flags: each kind is cleared whole at its next clearing.
    void FlagsChanged();

    // Builds the observation index when the survey is not the one indexed.
    // Also gives every easting and northing constraint its transponder's
    // preplot coordinate as its adjusted value and notes whether any pick
    // was read. With whileBusy the index is made on other threads, whileBusy
    // running here about every 20 ms meanwhile (see RunWhileBusy).
    void EnsureIndex(ReceiverVector& transponders, ObservationVector& observations,
                     const std::function<void()>& whileBusy = {});
    bool PicksRead() const { return picksRead_; }
    // The observations of transponder t, in vector order.
    const int32_t* ObservationsBegin(int32_t t) const;
    const int32_t* ObservationsEnd(int32_t t) const;

    // Clear one kind of flag: the ones set since the last clearing, or all.
    void ClearTransponderMarked(ReceiverVector& transponders);
    void ClearTransponderCurrent(ReceiverVector& transponders);
    void ClearSourceMarked(SourceVector& sources);
    void ClearSourceUsed(SourceVector& sources);
    void ClearObservationUsed(ObservationVector& observations);

    // Set one flag and remember it.
    void SetTransponderMarked(ReceiverVector& transponders, int32_t t);
    void SetTransponderCurrent(ReceiverVector& transponders, int32_t t);
    void SetSourceMarked(SourceVector& sources, int32_t s);
    void SetSourceUsed(SourceVector& sources, int32_t s);
    void SetObservationUsed(ObservationVector& observations, int32_t o);

private:
    enum Kind { kRxMarked, kRxCurrent, kSrcMarked, kSrcUsed, kObsUsed, kKinds };
    std::vector<int32_t> set_[kKinds];
    bool whole_[kKinds] = {true, true, true, true, true}; // clear every record next time
    bool built_ = false;
    std::size_t builtTransponders_ = 0;
    std::size_t builtObservations_ = 0;
    bool picksRead_ = false;
    std::vector<int32_t> start_; // transponder t: list_[start_[t] .. start_[t + 1])
    std::vector<int32_t> list_;
};

// What the window does after a click in the transponder list.
struct ListClickOutcome {
    int32_t index = -1;         // the transponder clicked; -1: none
    bool showResults = false;   // its results are shown (it was computed)
    bool redrawNetwork = false; // the network plot shows this transponder alone, redrawn
};

// What the Plot command shows after the survey was prepared.
struct NetworkPlotPreparation {
    bool show = false;         // there is a transponder to show
    bool pickTimesMet = false; // the pick plot is shown too
};

// The list's commands on the chosen rows (transponder indexes; rows outside
// the transponders are passed over). True when some transponder changed.
bool SetTransponderStatus(ReceiverVector& transponders, const std::vector<int32_t>& rows,
                          int32_t status);
bool SetConstrained(ReceiverVector& transponders, const std::vector<int32_t>& rows,
                    bool constrained);
bool SetComputeFlags(ReceiverVector& transponders, const std::vector<int32_t>& rows, bool compute);
// "Select Solved" (solved true) and "Select Failures" (every status but solved).
std::vector<int32_t> RowsBySolved(const ReceiverVector& transponders, bool solved);
