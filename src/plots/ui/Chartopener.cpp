#include "plots/ui/Chartopener.h"

#include "app/Fbmaincore.h"
#include "app/Timeseriesrecord.h"
#include "common/Messageboxes.h"
#include "plots/ui/Chartform.h"

#include <QToolButton>

void QtTimeSeriesChartOpener::OpenTimeSeriesChart(const TFBMainCore& core,
                                                  const std::vector<double>& lines) {
    // The record takes copies of the values.
    multiplot_parms_struct record =
        BuildTimeSeriesRecord(core.Transponders(), lines, core.Parms().Poly_Order);
    // A chart of rows without a point would show nothing but empty rows: say why instead.
    if (record.num_points.empty() || record.num_points.front() == 0) {
        last_ = nullptr;
        InfoBox(kNoTimeSeriesResultsText);
        return;
    }
    last_ = OpenChart(owner_.data(), std::move(record), [&core](TChart& chart) {
        // Asked only while the chart is open; the main window that owns it holds the core.
        chart.project_path = [c = &core] { return c->ProjectPath(); };
        chart.Shot_TimeBtn->setEnabled(false);
        chart.ApplyColour(0, kTimeSeriesColour);
    });
    // Charts already gone are forgotten.
    std::erase_if(charts_, [](const QPointer<QWidget>& c) { return c.isNull(); });
    if (last_)
        charts_.push_back(last_);
}

void QtTimeSeriesChartOpener::CloseCharts() {
    std::vector<QPointer<QWidget>> charts;
    charts.swap(charts_);
    for (const QPointer<QWidget>& chart : charts) {
        if (!chart)
            continue;
        chart->close(); // writes its settings, closes its list and legend
        delete chart.data();
    }
}

TChart* QtTimeSeriesChartOpener::LastChart() const {
    return static_cast<TChart*>(last_.data());
}
