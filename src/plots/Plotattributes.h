#pragma once
// The per-plot attribute store: a binary file that keeps each plot's Y scale
// choice, visible series and overlaid plots from one chart to the next, keyed
// by plot name. Idle (nothing read or written) when the record's
// attribute_path is empty, as every chart of the main window has it.
//
// File: records to the end of the file, little-endian, no header. Each:
//   0 key (64 bytes, NUL-terminated 8-bit text), 64 scale_mode (int32),
//   68 scale_min, 72 scale_max, 76 mean_range, 80 nominal_range (float),
//   84 V = num_visible, 88 W = num_overlays (int32), 92 V int32 series,
//   92 + 4V W int32 plot indexes.
// Written in key order, one record per key.
#include "plots/Multiplotparms.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

inline constexpr std::size_t kAttributeKeySize = 64;
inline constexpr std::size_t kAttributeHeaderSize = 92;
inline constexpr int32_t kMaxAttributeVisible = kMaxChartSeries;   // V 0 .. 8
inline constexpr int32_t kMaxAttributeOverlays = kMaxPlotOverlays; // W 0 .. 50

// Key to attributes, ordered by byte comparison of the keys.
using PlotAttributeMap = std::map<std::string, multiplot_plot_attribute_struct>;

// The key of a plot name: the text after its first blank when it has one,
// else the whole name; cut to 63 characters first (saving and loading agree).
std::string PlotAttributeKey(const std::string& plotName);
// The same on a NUL-terminated buffer, in place.
void PlotAttributeKeyInPlace(char* buffer);

// Gives plot `plot` the reset attributes: series 0 scaled by "Fit",
// "Min/max value" 0 to 1000, both half ranges 10, main series 0.
// num_visible, overlay_plots and previous_main_series are left alone.
void ResetPlotAttributes(ChartModel& chart, int32_t plot);

// The attribute file's bytes from a map (records in key order).
std::string EncodeAttributeFile(const PlotAttributeMap& map);
// Fills `map` from the file's bytes (a later record of the same key wins).
// False when the bytes are not whole, sound records (V 0 .. 8, W 0 .. 50,
// a NUL within the key's 64 bytes); the map is then left empty.
bool DecodeAttributeFile(const std::string& bytes, PlotAttributeMap& map);

// Outcome of reading the attribute file.
enum class AttributeFileResult {
    kNone,    // no path, no file, or it could not be opened
    kRead,    // read and sound
    kDamaged, // read but refused (the user was told; keep the file)
};
// Reads the file at `path` into `map`. A damaged file shows an error box
// naming it.
AttributeFileResult ReadAttributeFile(const std::string& path, PlotAttributeMap& map);

// Fits one file entry to the chart: series and overlay indexes out of range
// are dropped, a scale_mode the chart does not offer becomes "Fit", min above
// max swapped, values that are not finite reset to the reset attributes'.
void FitAttributesToChart(const ChartModel& chart, multiplot_plot_attribute_struct& attributes);

// Gives every plot its attributes: from the file named by
// chart.parms.attribute_path when the plot's key is in it (also its
// overlay_lists entry), else ResetPlotAttributes. Sets attributes_loaded
// when the file was read. A damaged file leaves every plot reset and marks
// the chart so that SaveAttributeFile will not rewrite it.
void LoadPlotAttributes(ChartModel& chart);

// Merges the chart's plots into the file (entries of other plots kept) and
// writes it through the safe writer. Nothing is written when the path is
// empty or the file was found damaged at load; a failed write leaves the old
// file whole and shows nothing. True when written.
bool SaveAttributeFile(ChartModel& chart);
