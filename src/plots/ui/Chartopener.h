#pragma once
// Opens the time-series chart of chosen receiver lines for the main window: builds the
// chart's record from the survey's transponders and opens a transponder chart owned by the
// main window, its one series green and its X=Time switch disabled (X is a transponder
// position, never a time). Where the chosen lines have no solved transponder it says so and
// opens nothing.
#include "app/Timeserieschartopener.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class TChart;

class QtTimeSeriesChartOpener : public TimeSeriesChartOpener {
public:
    explicit QtTimeSeriesChartOpener(QWidget* owner = nullptr) : owner_(owner) {}

    void OpenTimeSeriesChart(const TFBMainCore& core, const std::vector<double>& lines) override;

    void CloseCharts() override;

    // The chart the last request opened (null when refused or already closed).
    TChart* LastChart() const;

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> last_;
    std::vector<QPointer<QWidget>> charts_; // every chart opened, null once gone
};
