#pragma once
// Opens a time-series chart of the chosen receiver lines. The chart windows implement it;
// the main window asks the user for the lines and calls it. With none installed the Time
// Series command stays disabled.

#include <vector>

class TFBMainCore;

class TimeSeriesChartOpener {
public:
    virtual ~TimeSeriesChartOpener() = default;
    // Builds the chart's set-up record from the survey's transponders on these lines (in
    // the order given) and opens the chart. Called only while no run is under way or while
    // the worker waits.
    virtual void OpenTimeSeriesChart(const TFBMainCore& core, const std::vector<double>& lines) = 0;
    // Closes every chart opened here that is still open, with the windows it opened (data
    // tables, legend, list): they show the survey of a project that is being replaced.
    virtual void CloseCharts() {}
};
