#include "plots/ui/Chartopener.h"

#include "app/Fbmaincore.h"
#include "app/Timeseriesrecord.h"
#include "plots/ui/Chartform.h"

#include <QToolButton>

void QtTimeSeriesChartOpener::OpenTimeSeriesChart(const TFBMainCore& core,
                                                  const std::vector<double>& lines) {
    // Only read here: the core hands out its survey vectors for change, and the record takes
    // copies of the values.
    const ReceiverVector& transponders = const_cast<TFBMainCore&>(core).Transponders();
    multiplot_parms_struct record =
        BuildTimeSeriesRecord(transponders, lines, core.Parms().Poly_Order);
    last_ = OpenChart(owner_.data(), std::move(record), [](TChart& chart) {
        chart.Shot_TimeBtn->setEnabled(false);
        chart.ApplyColour(0, kTimeSeriesColour);
    });
}

TChart* QtTimeSeriesChartOpener::LastChart() const {
    return static_cast<TChart*>(last_.data());
}
