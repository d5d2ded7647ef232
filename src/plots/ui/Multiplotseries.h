#pragma once
// The series check boxes of a chart (one per series, on a swatch of the series colour, with
// the series name as a label that makes the series the main one), the overlay legend and the
// searchable Plots list.
#include "common/Graphicsutils.h"
#include "common/ui/Xform.h"

#include <QCheckBox>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class TChart;

class MultiplotSeries : public QCheckBox {
    Q_OBJECT
public:
    // A box in `box` (the chart's Series box) for series `index` of `count`.
    MultiplotSeries(TChart* chart, TColor colour, const std::string& name, int index, int count,
                    QWidget* box);

    void SetColour(TColor colour);
    TColor Colour() const { return colour_; }
    // Sets the check without telling the chart.
    void SetCheckedQuietly(bool on);

    QLabel* swatch;
    QLabel* name_label;
    int series_index;
    bool checked = false; // the state the chart recorded last

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckClick();

    TChart* chart_;
    TColor colour_;
};

// "Overlay Legend": the plot and each of its overlays with the colour it is drawn in.
class TPlotLegend : public XForm {
    Q_OBJECT
public:
    explicit TPlotLegend(TChart* chart);

    // Fills the legend: caption the main series' name, row 0 the plot's own curve under
    // plotCurve (red with overlays, else the series colour), rows 1 .. n the overlays shading
    // to green under their plot names.
    void ShowOverlays(const std::string& seriesName, const std::string& plotCurve,
                      const std::vector<int32_t>& overlays,
                      const std::vector<std::string>& plotNames, TColor seriesColour);

    std::vector<QLabel*> swatches; // 51
    std::vector<QLabel*> labels;   // 51

    // Esc closes the window without a close event: the chart hears of it here too.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TChart* chart_;
};

// "Plots": every plot name; choosing one goes to it, and a search text picks the first name
// that contains it.
class TPlotListWindow : public XForm {
    Q_OBJECT
public:
    explicit TPlotListWindow(TChart* chart);

    void Fill(const std::vector<std::string>& names, int selected);
    void Select(int plot);
    void SelectPlot();
    void SearchStringChange();

    QListWidget* List;
    QLineEdit* SearchString;
    int last_index = -1;

    // Esc closes the window without a close event: the chart hears of it here too.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TChart* chart_;
};
