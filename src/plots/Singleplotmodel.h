#pragma once
// The numbers of one plot row of a chart: its data views (raw, comparison,
// derived), per-series statistics and ranges, the X view and Y range, the
// scales that map data to pixels, the label formats, the axis divisions and
// ticks, the decimated path of a series and the nearest-point search. The
// window paints what this computes; nothing here draws.
//
// Coordinates: X in the chart's X units (float), Y in the plot's unit
// (double); pixels are in the plot's own picture (screen) or on the page
// (paper, shifted by origin_x/origin_y). Pixel y grows downward.
//
// Ownership: the raw views point into the ChartModel's vectors (never
// owned, never changed); the derived and comparison arrays belong to the
// plot. The ChartModel must outlive the plot.
#include "common/Graphicsutils.h"
#include "plots/Derivedseries.h"
#include "plots/Multiplotparms.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlotPixel {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PlotPixel&) const = default;
};

// Pixel coordinates are clamped to +-kPixelLimit before they become ints, so
// a deep zoom cannot overflow; lines are clipped there in floating point.
inline constexpr double kPixelLimit = 1.0e6;

// The derived mode of a plot: the first set of ROC, Acc, Delta, PolyD.
enum class DerivedMode { kNone, kROC, kAcc, kDelta, kPolyD };

// One division of an axis: the data value, its pixel along the axis (x for
// the X axis, y for the Y axis) and its label. Edge ticks (the first and
// the last) are the frame lines; inner ones grid lines or 5-pixel ticks.
struct AxisTick {
    double value = 0.0;
    int32_t pixel = 0;
    std::string label;
    bool edge = false;
};

// An axis label that fits room pixels as widthOf measures it: the label as formatted when it
// fits, else the first form of the value with fewer significant digits ("%.15g" down to
// "%.1g") that fits and reads within less than half a step of the value, so that it names its
// own tick and no neighbour's; when none does, the label as formatted (too wide). The sign is
// always kept. step is the distance between the axis's ticks: a value within a billionth of
// it from zero is shown as zero.
std::string FitAxisLabel(const std::string& label, double value, double step, int32_t room,
                         const std::function<int32_t(const std::string&)>& widthOf);

// The most decimals an axis label takes.
inline constexpr int32_t kMaxLabelDecimals = 20;

struct AxisDivisions {
    int32_t x = 1;
    int32_t y = 1;
};

// A series as the window draws it: polylines (vertices in order; polyline i
// runs from polyline_starts[i] to the next start or the end) and lone
// pixels (a good point between two points that are not drawn).
struct SeriesPath {
    std::vector<PlotPixel> vertices;
    std::vector<int32_t> polyline_starts;
    std::vector<PlotPixel> lone_points;
};

class SinglePlotModel {
public:
    SinglePlotModel() = default;
    SinglePlotModel(const SinglePlotModel&) = delete;
    SinglePlotModel& operator=(const SinglePlotModel&) = delete;

    // The data part of making a row for `plot`: views onto the chart's
    // arrays, descriptors, x_last, nominal value, margins, partner (-1 for
    // an overlay), the mode; then the comparison (when a partner is set),
    // the derived mode and the ranges of all series. The picture size is
    // set separately (SetPictureSize). False when the PolyD fit failed (the
    // caller shows one message per command: PolyFitFailureText()).
    bool SetUp(ChartModel& chart, int32_t plot, bool forPrint, bool isOverlay, DerivedMode mode);

    // Picture size in pixels (on paper: the plot's cell), before ComputeAxes.
    void SetPictureSize(int32_t width, int32_t height);

    // --- views and derived series (Derivedseries.cpp) ---
    void RestoreRawData();
    void EnsureDerivedArrays();
    void ComputeROC();
    void ComputeAcceleration();
    void ComputeDelta();
    // False when a series' fit failed: its derived values are not finite
    // (neither counted nor drawn), and when every series failed every
    // derived status is 0. With fewer than 4 points nothing changes (true).
    bool ComputePolyDelta(int32_t polyOrder);
    // The derived mode set last (raw data for kNone). False as
    // ComputePolyDelta.
    bool ApplyDerivedMode();
    void SetMode(DerivedMode mode);
    DerivedMode Mode() const;
    // A minus B against plot `partner` (A's raw data, B's supplied data),
    // then the derived mode again. False as ComputePolyDelta.
    bool ComputeComparison();
    // Drops the partner, the comparison and the plot's overlays (also in the
    // chart), re-applies the mode, recomputes every range.
    bool ResetComparison();
    // Mean, SD and (for the processed series) the rejected count of series s
    // over the current view.
    void ComputeSeriesStatistics(int32_t series);
    // Statistics of every visible series and of the main series.
    void ComputeRowStatistics();
    // series_max/series_min of series s, or of all series for num_series.
    void ComputeSeriesRanges(int32_t series);
    // Widens every series' range to take in an overlay plot's, so the Y
    // range of a row holds its overlays too.
    void TakeInRanges(const SinglePlotModel& overlay);

    // --- axes and mapping ---
    void ComputeAxes();
    void SetLabelFormats();
    // Divisions: on screen one every 60 pixels across and 30 up; on paper
    // (ppi > 0: the printer's pixels per inch) two an inch across and four
    // up. Each at least 1.
    AxisDivisions Divisions(bool paper, double ppi) const;
    // X ticks: labels are shot-point numbers ("%ld") when the chart shows X
    // as shots, else X "%.0f". Pixels include origin_x.
    std::vector<AxisTick> XTicks(int32_t divisions) const;
    // Y ticks, labels with label_decimals, or with more where the ticks lie closer than
    // those show, so that neighbouring labels differ. Pixels include origin_y.
    std::vector<AxisTick> YTicks(int32_t divisions) const;
    PlotPixel DataToPixel(float x, double y) const;
    // Inverse mapping of a pixel of the plot's own picture.
    float PixelToX(int32_t px) const;
    double PixelToY(int32_t py) const;
    bool OutsidePlotArea(int32_t px, int32_t py) const;
    // Index of the point nearest X (ties to the later point, beyond the last
    // point the last); -1 for a plot without points.
    int32_t NearestPointIndex(float x) const;
    // Shot-point number of the descriptor nearest X + first_x (0 when the
    // table is empty).
    int32_t ShotNumberAt(float x) const;
    std::string LabelText(double value) const;
    // The name of the curve the row draws in its own colour: the plot's name, or "A - B"
    // with the partner's name while it is compared.
    std::string CurveName() const;
    // The title line of the plot on paper: "<name> ROC", " Acc", " Delta" or " PolyD" in that
    // mode (the first set), else "<name> Vs. <partner>" while compared, else the plot's name.
    std::string PrintTitle() const;
    std::string ValueText(double value) const;

    // --- drawing data ---
    // Colour of a series: the chart's colour, or with overlays the ramp from
    // red (the plot, rank 0) to green (the last overlay).
    TColor SeriesColour(int32_t series) const;
    // The path of a series, decimated per pixel column (first, min, max and
    // last pixel of each run of drawn points in each column) so drawing it
    // touches the same pixels as drawing every point. Only status 3 and
    // finite values are drawn.
    SeriesPath DecimateSeries(int32_t series) const;
    // The same path as seen through the pixel columns firstColumn to
    // lastColumn (origin_x included) only: with ascending X, points whose
    // lines cannot reach those columns are skipped (binary search to the
    // view), so a zoomed row reads only what it shows. The result is kept
    // and handed out again while the data and the mapping stay the same.
    const SeriesPath& VisibleSeriesPath(int32_t series, int32_t firstColumn,
                                        int32_t lastColumn) const;
    // The pixel columns the window draws series in: the plot area.
    int32_t AreaFirstColumn() const { return origin_x + left_margin; }
    int32_t AreaLastColumn() const { return origin_x + width - right_margin; }
    // Pixels of the drawn points (for the point crosses), consecutive
    // duplicates dropped.
    std::vector<PlotPixel> SeriesPointPixels(int32_t series) const;
    // Fewer than 3 points: the row shows the "AUTO-REJECTED" text instead.
    bool TooFewPoints() const { return num_points < 3; }

    // Overlay drawing: the row borrows the overlay plot's X, Y, status and
    // point count for rank k (1-based), and takes its own back afterwards.
    void LendDataFrom(const SinglePlotModel& overlay, int32_t rank);
    void RestoreOwnData();

    // Call after the values or statuses of the current view change: results
    // kept for the old data (statistics, paths) are then computed afresh.
    void MarkDataChanged();

    double Y(int32_t series, int32_t point) const { return (*y)[series][point]; }
    int32_t Status(int32_t point) const { return (*status)[point]; }
    float XRaw(int32_t point) const { return (*x_raw)[point]; }

    // --- members (names as the window uses them) ---
    ChartModel* chart = nullptr;
    int32_t plot_index = 0;
    int32_t num_series = 0;
    int32_t num_descriptors = 0;
    int32_t num_points = 0;

    const std::vector<std::vector<double>>* y = nullptr;     // current view
    const std::vector<std::vector<double>>* y_raw = nullptr; // chart's
    std::vector<std::vector<double>> y_derived;              // owned
    std::vector<std::vector<double>> y_comparison;           // owned
    const std::vector<float>* x_raw = nullptr;               // chart's; swapped for overlays
    const std::vector<float>* x = nullptr;                   // the plot's own X
    const std::vector<int32_t>* status = nullptr;            // current view
    const std::vector<int32_t>* status_raw = nullptr;        // chart's
    std::vector<int32_t> status_derived;                     // owned
    std::vector<int32_t> status_comparison;                  // owned
    const std::vector<shot_point_struct>* descriptors = nullptr;

    std::vector<int32_t> overlays;
    int32_t overlay_rank = 0;
    int32_t partner = -1;

    // Per series. mean and sd start as kMissingValue; counted is the number
    // of points the last statistics counted.
    std::vector<double> mean, sd, series_max, series_min;
    std::vector<int32_t> counted;

    double nominal_value = 0.0;
    float x_view_max = 0.0f;
    float x_view_min = 0.0f;
    float x_last = 0.0f;
    float first_x = 0.0f;
    int32_t raw_series = 8;
    int32_t processed_series = 0;
    int32_t x_direction = 1;
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    int32_t left_margin = 15;
    int32_t right_margin = 20;
    int32_t top_margin = 20;
    int32_t bottom_margin = 18;
    int32_t width = 0;  // picture width in pixels
    int32_t height = 0; // picture height in pixels
    double x_scale = 1.0;
    double y_scale = 1.0;
    double area_width = 0.0;
    double area_height = 0.0;
    double y_max = 1.0;
    double y_min = -1.0;
    // ComputeAxes found nothing to scale to: the range is -1 to 1 and the
    // labels take one decimal.
    bool no_data = false;
    std::string label_format = "%.1lf";
    int32_t label_decimals = 1; // the decimals of label_format
    std::string value_format = "%.1lf";
    bool x_zoomed = false;
    bool y_fixed = false;
    DerivedMode derived_mode = DerivedMode::kNone;
    bool derived_ready = false;
    bool comparison_ready = false;

private:
    // What a decimated path depends on besides the series: the data and
    // the mapping of data to pixels, and the columns looked through.
    struct PathKey {
        uint64_t version = 0;
        int32_t num_points = 0;
        double x_view_min = 0.0, x_scale = 0.0, y_min = 0.0, y_scale = 0.0;
        double area_height = 0.0;
        int32_t left_margin = 0, top_margin = 0, origin_x = 0, origin_y = 0;
        int32_t first_column = 0, last_column = 0;
        bool operator==(const PathKey&) const = default;
    };
    struct CachedPath {
        bool valid = false;
        PathKey key;
        SeriesPath path;
    };
    struct StatisticsKey {
        uint64_t version = 0;
        int32_t num_points = 0, first = 0, last = 0;
        bool count_all = false;
        bool operator==(const StatisticsKey&) const = default;
    };
    struct CachedStatistics {
        bool valid = false;
        StatisticsKey key;
        SeriesStatistics value;
    };

    plot_parms_struct& Entry() const;
    void Decimate(int32_t series, std::size_t from, std::size_t to, SeriesPath& path) const;
    // The points first .. last that the columns firstColumn .. lastColumn
    // need, all points when X does not ascend.
    void VisiblePoints(int32_t firstColumn, int32_t lastColumn, std::size_t& from,
                       std::size_t& to) const;
    bool BuildComparison();
    void PointRange(bool withModeOffset, int32_t& first, int32_t& last) const;

    // Own data kept while an overlay's is lent.
    const std::vector<float>* own_x_raw_ = nullptr;
    const std::vector<std::vector<double>>* own_y_ = nullptr;
    const std::vector<int32_t>* own_status_ = nullptr;
    int32_t own_num_points_ = 0;
    uint64_t own_data_version_ = 0;

    uint64_t data_version_ = 0;
    // Kept results: paths per overlay rank and series, statistics per
    // series, and the rejected count of the processed series.
    mutable std::vector<CachedPath> paths_;
    std::vector<CachedStatistics> statistics_;
    StatisticsKey rejected_key_;
    bool rejected_valid_ = false;
    int32_t rejected_ = 0;
    // Whether X ascends, for the data of that version.
    mutable uint64_t ascending_version_ = 0;
    mutable bool ascending_ = false;
    // The memory of derived arrays that were let go, for the next ones:
    // fresh memory of a long series costs more to touch than its sums.
    std::vector<std::vector<double>> derived_spare_;
};

// The text shown once when a PolyD fit failed.
const char* PolyFitFailureText();
