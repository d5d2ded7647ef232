#pragma once
// What the main window asks of its plot windows (the network plot and the pick plot). The
// plot windows' host implements it; the main window holds one and calls it from its
// commands, always on the main thread. With none installed, the base class does nothing, so
// the main window's plot commands only prepare the data.

#include <cstdint>

class LivePlotRedraw;

class MainWindowPlots {
public:
    virtual ~MainWindowPlots() = default;

    // Creates the network plot when it is not open, sets its legend from the project, puts
    // its single-transponder switch as given, zooms to the extents, shows and draws it.
    virtual void ShowNetworkPlot(bool /*singleTransponder*/) {}
    // Redraws an open network plot without rebuilding its extents (a list click).
    virtual void RedrawNetworkPlot() {}
    // Sets the single-transponder switch of an open network plot.
    virtual void SetSingleTransponder(bool /*on*/) {}
    virtual bool NetworkPlotOpen() const { return false; }

    // Creates the pick plot when it is not open and shows it.
    virtual void ShowPickPlot() {}
    virtual void RedrawPickPlot() {}
    virtual void ClosePickPlot() {}
    virtual bool PickPlotOpen() const { return false; }
    // A run published this transponder's results (the live redraws show it).
    virtual void TransponderPublished(int32_t /*index*/) {}
    // A run is about to start or go on (Start, Pause, Step, Stop): the
    // survey changes from now on.
    virtual void RunResumes() {}

    // Closes every plot window (new project, close).
    virtual void ClosePlots() {}
    // A plot is drawn beside the window's events: it cannot close meanwhile.
    virtual bool Drawing() const { return false; }
    // While inputs are read both plots are disabled and draw nothing from the records.
    virtual void SetReading(bool /*reading*/) {}
    // The redraw requests of a run's worker; null: nothing is redrawn.
    virtual LivePlotRedraw* LiveRedraw() { return nullptr; }
};
