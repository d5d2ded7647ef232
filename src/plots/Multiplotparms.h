#pragma once
// The set-up record of a time-series chart, the display settings of one plot,
// the checks and defaults that a chart applies to the record before it shows
// anything, and the search that turns an X value into a shot-point number.
//
// A chart is a stack of plot rows; each plot has up to eight series of
// points against one X axis. The caller builds one multiplot_parms_struct
// and moves it into the chart; from then on the chart owns every array in
// it. Units: X values are in the caller's X units (the main window passes
// the point position 0, 1, 2 ...), Y values in the quantity's own unit.
#include "common/Graphicsutils.h"
#include "project/Lodrexdefinitions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kMaxChartPlots = 50000;
inline constexpr int32_t kMaxChartSeries = 8;
inline constexpr int32_t kMaxPlotOverlays = 50;
inline constexpr int32_t kMaxPlotsPerScreen = 10;
inline constexpr int32_t kMaxPolyOrder = 25;
inline constexpr int32_t kDefaultPolyOrder = 5;
// A value that was never set or could not be computed.
inline constexpr double kMissingValue = -999999999.9;
// Point status codes: a point counts in statistics and ranges above 2; only 3
// ("Good") is drawn.
inline constexpr int32_t kGoodStatus = 3;

// The part of a plot's display settings that the attribute file keeps.
struct multiplot_plot_attribute_struct {
    // ScaleBy item: 0 .. num_series-1 scale to that series, num_series "Fit",
    // +1 "Min/max value", +2 "Mean ± value", +3 "Nominal ± value".
    int32_t scale_mode = 0;
    float scale_min = 0.0f;                 // Y minimum of "Min/max value"
    float scale_max = 1000.0f;              // Y maximum of "Min/max value"
    float mean_range = 10.0f;               // half range about the mean
    float nominal_range = 10.0f;            // half range about the nominal value
    int32_t num_visible = 0;                // size of visible_series when last saved
    int32_t num_overlays = 0;               // size of overlay_plots when last saved
    std::vector<int32_t> visible_series{0}; // series drawn, each 0 .. num_series-1
    std::vector<int32_t> overlay_plots;     // plots overlaid, each 0 .. num_plots-1
};

// Display settings of one plot; the chart holds one per plot.
struct plot_parms_struct : multiplot_plot_attribute_struct {
    // Earlier main series, most recent first.
    std::array<int32_t, kMaxChartSeries> previous_main_series{};
    int32_t main_series = 0; // series the info panel describes
};

// Scale modes relative to the series count n.
inline int32_t ScaleModeFit(int32_t numSeries) {
    return numSeries;
}
inline int32_t ScaleModeMinMax(int32_t numSeries) {
    return numSeries + 1;
}
inline int32_t ScaleModeMean(int32_t numSeries) {
    return numSeries + 2;
}
inline int32_t ScaleModeNominal(int32_t numSeries) {
    return numSeries + 3;
}

// The set-up record of a chart. Arrays "per plot" hold num_plots entries;
// "per plot per point" hold, for plot p, num_points[p] values; y_values adds
// the series level (plot, series, point). Optional arrays may be left empty:
// PrepareChartRecord builds them.
struct multiplot_parms_struct {
    std::string caption; // window caption
    int32_t reserved = 0;
    int32_t num_plots = 0;           // 1 .. kMaxChartPlots
    int32_t num_series = 0;          // 1 .. kMaxChartSeries
    std::vector<int32_t> num_points; // per plot, >= 0
    // X range in X units; rows are never zoomed wider than 5 pixels a unit.
    // Below 1 counts as 1.
    int32_t x_extent = 1;
    // Optional output: per plot, the number of points of the processed series
    // with a status above 3, written when that plot's statistics are computed.
    std::vector<int32_t> rejected_counts;
    // Per plot, or one entry when shared_x_axis: entries of the descriptor table.
    std::vector<int32_t> num_descriptors;
    std::vector<std::string> plot_names;                    // per plot; trimmed at set-up
    std::vector<std::string> series_names;                  // per series
    std::vector<std::vector<float>> x_values;               // optional, ascending
    std::vector<std::vector<std::vector<double>>> y_values; // [plot][series][point]
    std::vector<std::vector<int32_t>> point_status;         // optional; default 3
    std::vector<std::vector<double>> extra_values;          // optional, never read
    std::vector<double> nominal;                            // optional, per plot
    // Optional: one table per plot, or one shared table (shared_x_axis);
    // ascending by X.
    std::vector<std::vector<shot_point_struct>> descriptors;
    std::vector<float> first_x; // optional: per plot (one when shared)
    float x_max = 0.0f;         // shared X maximum; 0: points of plot 0
    bool processed_mode = false;
    bool owns_arrays = true; // kept as given; the chart owns its vectors anyway
    bool shared_x_axis = false;
    int32_t* open_counter = nullptr; // decremented once when the chart goes
    int32_t plots_per_screen = 4;    // 1 .. 10; from the settings file
    std::string print_title;         // at most 255 characters
    char hotkeys[25] = {};           // four characters, NUL-terminated
    window_placement_struct placement;
    std::string settings_path;  // settings file; empty: the default one
    int32_t poly_order = 0;     // PolyD order 1 .. 25; from the settings file
    bool list_open = false;     // the Plots list opens with the chart
    std::string attribute_path; // per-plot attribute file; empty: idle store
};

// Index of the descriptor whose X is nearest x; a tie goes to the lower
// index, a value below the first X gives 0 and above the last n - 1. The
// table is ascending by X. An empty table gives -1, one entry gives 0.
int32_t FindNearestShot(const shot_point_struct* table, int32_t n, float x);
int32_t FindNearestShot(const std::vector<shot_point_struct>& table, float x);

// Checks that the record can make a chart: 1 to 50000 plots, 1 to 8 series,
// every given array sized to the counts, X values and descriptors ascending
// and finite. False with the reason in `reason` (a user-facing text).
bool ValidateChartRecord(const multiplot_parms_struct& record, std::string* reason);

// The record's part of setting a chart up: refuses a bad record with an error
// box (false, nothing changed), else trims the plot names and builds the
// missing optional arrays: a shared descriptor table numbering the points of
// plot 0 from 1, X = point index, first_x = each plot's first X (0 for an
// empty plot), x_max = points of plot 0 when 0, every status 3, and an
// x_extent below 1 becomes 1.
bool PrepareChartRecord(multiplot_parms_struct& record);

// The chart-wide state that the window and the plot models share. The
// window builds one from a prepared record (MakeChartModel) and keeps it for
// its life; plot models hold a pointer to it.
struct ChartModel {
    multiplot_parms_struct parms;
    std::vector<plot_parms_struct> plot_parms;       // per plot
    std::vector<std::vector<int32_t>> overlay_lists; // per plot, at most 50 entries
    std::vector<int32_t> comparison_partner;         // per plot, -1 for none
    // 20 colours: series 0..n-1, copies of the named colours at n..n+5,
    // named colours at 14..19 (see Chartpalette.h).
    std::array<TColor, 20> colours{};
    bool attributes_loaded = false;
    // The attribute file was refused as damaged: it is not rewritten at close.
    bool attribute_file_damaged = false;

    // Working state after set-up (pixels unless stated).
    int32_t work_poly_order = kDefaultPolyOrder;
    int32_t left_margin = 15;
    int32_t bottom_margin = 18;
    int32_t top_margin = 20; // 9 when plot names are hidden
    int32_t right_margin = 20;
    double zoom_factor = 2.0;
    bool zoomed = false;
    int32_t first_visible = 0;
    bool x_is_shot = true;
    int32_t shot_under_cursor = 0;
    int32_t max_width = 0;      // min(5 x x_extent, 32767)
    int32_t unzoomed_width = 0; // plot area width - 5
    int32_t row_width = 0;
    // Rows on screen, 1 .. min(10, num_plots). parms.plots_per_screen keeps
    // the count the user chose (stored in the settings file), which may be
    // more than this chart has plots.
    int32_t plots_per_screen = 1;
    int32_t row_height = 0;
    int32_t active_plot = 0;
    int32_t hot_plot = 0;
    int32_t raw_series = 8;       // counts every point; 8 means none
    int32_t processed_series = 0; // its rejected count is reported

    bool HasNominal() const { return !parms.nominal.empty(); }
    int32_t NumSeries() const { return parms.num_series; }
    int32_t NumPlots() const { return parms.num_plots; }
};

// Builds the chart model from a record that PrepareChartRecord accepted:
// plot_parms (ResetPlotAttributes values), empty overlay lists, no partners,
// the default colours and the working state for a plot area of the given
// size in pixels. The record's settings fields (plots_per_screen and the
// rest) should already hold what the settings file gave.
ChartModel MakeChartModel(multiplot_parms_struct record, int32_t plotAreaWidth,
                          int32_t plotAreaHeight);

// Rows on screen for a stored count: at most num_plots, at most 10, at least 1.
int32_t ChartRowsOnScreen(int32_t stored, int32_t numPlots);
// Row height for the plot area height: (height - 4) / rows, or (height - 20)
// / rows when zoomed (integer division, never below 0).
int32_t ChartRowHeight(int32_t plotAreaHeight, int32_t rows, bool zoomed);

// Items of View > "&Colour": the series names, then "Background", "Grid",
// "Cursor", and with processed_mode "Nominal", "Interpolation", "Edit".
std::vector<std::string> ColourMenuItems(const multiplot_parms_struct& record);
// Items of ScaleBy: the series names, "Fit", "Min/max value", "Mean ± value",
// and "Nominal ± value" only when nominal values were given.
std::vector<std::string> ScaleByItems(const multiplot_parms_struct& record);
