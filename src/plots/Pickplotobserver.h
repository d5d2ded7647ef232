#pragma once
// What a plot window tells the main window. The pick plot calls both operations; the
// network plot selects a transponder through the same call. All calls run on the main
// thread.

#include <cstdint>

class PickPlotObserver {
public:
    virtual ~PickPlotObserver() = default;
    // Once, when the pick plot closes (before it is released).
    virtual void PickPlotClosed() = 0;
    // The user clicked a pick (or a transponder on the network plot) of this transponder,
    // an index into the transponder vector. The main window decides whether a running
    // computation lets it be selected.
    virtual void TransponderPicked(int32_t index) = 0;
};
