#pragma once
// The chart settings file "multiplt.prm": the window placement, the hotkeys,
// the rows on screen, the PolyD order and whether the Plots list was open,
// shared by every chart; each chart reads it when it is set up and writes it
// when it goes, so the chart closed last wins.
//
// 58 bytes, little-endian, no header:
//   0 Top, 4 Left, 8 Height, 12 Width, 16 State (int32 each), 20 Visible
//   (byte), 21 three reserved bytes (written 0), 24 hotkeys (25 bytes,
//   NUL-terminated), 49 plots_per_screen (int32), 53 poly_order (int32),
//   57 list_open (byte).
// A file of exactly 49 bytes (an older layout) is not read: the defaults
// apply. A shorter file fills only the fields it holds.
#include "plots/Multiplotparms.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kChartSettingsSize = 58;
inline constexpr const char* kChartSettingsName = "multiplt.prm";

// The desktop work area (the screen without task bars), in desktop pixels.
struct ChartWorkArea {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t Height() const { return bottom - top; }
    int32_t Width() const { return right - left; }
};

// Window states stored in the file.
inline constexpr int32_t kChartStateNormal = 0;
inline constexpr int32_t kChartStateMinimised = 1;
inline constexpr int32_t kChartStateMaximised = 2;

// Where the settings file lives: `settingsPath` when it names an existing
// file; else "multiplt.prm" in `applicationFolder` when that folder is
// writable; else "multiplt.prm" in `userFolder` (the per-user configuration
// folder, which the caller creates when it writes there).
std::string ChartSettingsPath(const std::string& settingsPath, const std::string& applicationFolder,
                              const std::string& userFolder);

// The settings as the file's 58 bytes: the record's placement, hotkeys
// (bytes after the first NUL written as 0), plots_per_screen, poly_order
// and list_open; reserved bytes 0.
std::string EncodeChartSettings(const multiplot_parms_struct& record);

// What reading the settings file gave.
struct ChartSettingsResult {
    bool read = false;        // a file was read (not missing, not 49 bytes)
    bool apply_state = false; // the window takes record.placement.State
};

// Reads `bytes` (the file's contents) into the record and settles the values
// against the work area; a shorter buffer leaves the later fields as the
// record gave them. Clamps: Top to [work top, work bottom - work height / 4],
// Left to [work left, work right - work width / 4], Height to [work height /
// 4, work height], Width to [work width / 4, work width]; a State other than
// 0, 1, 2 counts as 0 and only 0 and 2 are applied; hotkeys: the fifth
// character cut, a NUL fourth becomes "u", an empty string "qazu"; a
// poly_order outside 1 .. 25 becomes 5.
ChartSettingsResult DecodeChartSettings(const std::string& bytes, const ChartWorkArea& work,
                                        multiplot_parms_struct& record);

// The defaults when no usable file exists: Left = work left, Width = work
// width + 1, Top = 150, Height = work height - 150, hotkeys "qazs", 4 rows,
// order 5. State and list_open keep the record's values.
void DefaultChartSettings(const ChartWorkArea& work, multiplot_parms_struct& record);

// The whole reading step of set-up: record.settings_path becomes `path`; the
// file is read when it exists and is not 49 bytes long, else the defaults
// apply. Never shows a message.
ChartSettingsResult ReadChartSettings(const std::string& path, const ChartWorkArea& work,
                                      multiplot_parms_struct& record);

// Writes the 58 bytes to record.settings_path through the safe writer (the
// old file stays whole on failure, and no message is shown). The caller
// first puts the window's state, placement (when normal), the rows the user
// chose, the PolyD order and list_open into the record.
bool WriteChartSettings(const multiplot_parms_struct& record);
