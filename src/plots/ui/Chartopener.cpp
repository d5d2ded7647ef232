#include "plots/ui/Chartopener.h"

#include "app/Fbmaincore.h"
#include "app/Timeseriesrecord.h"
#include "plots/ui/Chartform.h"

#include <QToolButton>

void QtTimeSeriesChartOpener::OpenTimeSeriesChart(const TFBMainCore& core,
                                                  const std::vector<double>& lines) {
    // The record takes copies of the values.
    multiplot_parms_struct record =
        BuildTimeSeriesRecord(core.Transponders(), lines, core.Parms().Poly_Order);
    last_ = OpenChart(owner_.data(), std::move(record), [&core](TChart& chart) {
        // Asked only while the chart is open; the main window that owns it holds the core.
        chart.project_path = [c = &core] { return c->ProjectPath(); };
        chart.Shot_TimeBtn->setEnabled(false);
        chart.ApplyColour(0, kTimeSeriesColour);
    });
}

TChart* QtTimeSeriesChartOpener::LastChart() const {
    return static_cast<TChart*>(last_.data());
}
