#pragma once
// One plot row of a chart window: the row's numbers (SinglePlotModel) and the picture they
// are painted into, with the narrow ordinate picture that carries the Y labels. The row
// paints its cached picture; the cursor lines and the zoom window are drawn over it, so they
// never change the picture (the overlay hint reads its pixels).
//
// PaintPlotAxes, PaintPlotSeries and PaintAutoRejected draw a row's model on any painter:
// the row's picture on screen, a page cell on paper (the model's origin shifts it there).
#include "plots/Singleplotmodel.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

class QPainter;
class TChart;

// What a drawing of the axes needs beside the model.
struct PlotPaintStyle {
    bool paper = false;
    double ppi = 96.0;       // pixels per inch of the paper's device
    bool gridLines = true;   // View > "&Grid Lines"
    bool plotNames = true;   // View > "Plot Names" (screen only)
    bool nominal = false;    // "Plot Nominal" is down
    bool plotPoints = false; // "Plot Points" is down
    QColor textColour;       // labels
    QColor gridColour;       // frame, grid and ticks
    QColor nominalColour;
    QFont font;
};

// Frame, grid or ticks, X labels below the area, Y labels (on `ordinate` on screen, to the
// left of the area on paper, where ordinate is null), the nominal line and the plot name.
void PaintPlotAxes(QPainter& painter, QPainter* ordinate, int ordinateWidth,
                   const SinglePlotModel& model, const std::string& plotName,
                   const PlotPaintStyle& style);
// The width of the Y-label strip that shows every Y label of the model's screen ticks as
// formatted, in font.
int OrdinateWidthNeeded(const SinglePlotModel& model, const QFont& font);
// One series of the model's current view, in its colour (the overlay ramp when the plot has
// overlays); with plotPoints a 2-pixel cross on every drawn point.
void PaintPlotSeries(QPainter& painter, const SinglePlotModel& model, int series, bool plotPoints);
// The text a plot of fewer than 3 points shows instead of its series.
inline constexpr const char* kAutoRejectedText = "AUTO-REJECTED - LESS THAN THREE POINTS TO PLOT";
void PaintAutoRejected(QPainter& painter, const SinglePlotModel& model);

class SinglePlot : public QWidget {
    Q_OBJECT
public:
    // A row of `chart` on screen: parent the chart's plot area, ordinate in its ordinate
    // panel.
    SinglePlot(TChart* chart, QWidget* plotArea, QWidget* ordinatePanel);
    ~SinglePlot() override;

    SinglePlotModel model;
    int PlotIndex() const { return model.plot_index; }

    // Places and sizes the row and its ordinate; the pictures are made anew.
    void Place(int top, int width, int height);
    QImage& Picture() { return picture_; }
    QImage& OrdinatePicture() { return ordinatePicture_; }
    QWidget* Ordinate() const { return ordinate_; }

    // The active frame: on with the frame colours from the background, off in the
    // background colour. Repaints the frame only.
    void SetActive(bool active);
    bool Active() const { return active_; }

    // Cursor lines over the picture at a pixel of the row (none: hidden).
    void ShowCursor(QPoint at);
    void HideCursor();
    bool CursorShown() const { return cursorShown_; }
    // The zoom window being dragged, from the press point to the far corner.
    void ShowZoomBand(QPoint from, QPoint to);
    void HideZoomBand();

    // Drawing state the chart's mouse handling keeps per row.
    bool freshly_drawn = false;
    bool zoom_band = false;
    QPoint press_point;
    QPoint band_end;
    float press_x = 0.0f;
    float release_x = 0.0f;
    double press_y = 0.0;
    double release_y = 0.0;

    // The overlay plots' models of the last drawing, kept for the next one while the plot,
    // the derived mode and the fit order they were made for stay the same (SetUp reads the
    // whole of an overlay's series).
    struct OverlayModelKey {
        int32_t plot = -1;
        DerivedMode mode = DerivedMode::kNone;
        int32_t poly_order = 0;
        int32_t raw_series = 0;
        bool operator==(const OverlayModelKey&) const = default;
    };
    std::vector<OverlayModelKey> overlay_keys;
    std::vector<bool> overlay_fits; // false: the PolyD fit failed
    std::vector<std::unique_ptr<SinglePlotModel>> overlay_models;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintFrame();

    TChart* chart_;
    QWidget* ordinate_;
    QImage picture_;
    QImage ordinatePicture_;
    bool active_ = false;
    bool cursorShown_ = false;
    QPoint cursorPoint_;
    bool bandShown_ = false;
    QPoint bandFrom_;
    QPoint bandTo_;
};
