#pragma once
// The chart's colour table and palette files.
//
// The table has 20 colours (0x00BBGGRR, top byte always 0): entries 0 ..
// n-1 are the series colours (n = num_series); n .. n+5 hold copies of the
// six named colours in the order Background, Grid, Cursor, Nominal,
// Interpolation, Edit, one per item of the Colour menu after the series
// items; 14 .. 19 are the named colours the drawing uses.
//
// Palette file (".pal"), 64 bytes, sixteen little-endian int32 colours: 0 ..
// 39 table entries 0 .. 9, then Interpolation (40), Edit (44), Cursor (48),
// Nominal (52), Grid (56), Background (60).
#include "common/Graphicsutils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using ChartColourTable = std::array<TColor, 20>;

inline constexpr int32_t kColourInterpolation = 14;
inline constexpr int32_t kColourEdit = 15;
inline constexpr int32_t kColourNominal = 16;
inline constexpr int32_t kColourCursor = 17;
inline constexpr int32_t kColourGrid = 18;
inline constexpr int32_t kColourBackground = 19;
inline constexpr std::size_t kPaletteFileSize = 64;

// Offsets of the named colours' copies after the series colours.
inline constexpr int32_t kCopyBackground = 0;
inline constexpr int32_t kCopyGrid = 1;
inline constexpr int32_t kCopyCursor = 2;
inline constexpr int32_t kCopyNominal = 3;
inline constexpr int32_t kCopyInterpolation = 4;
inline constexpr int32_t kCopyEdit = 5;

// The table a chart starts with: series colours teal, yellow, fuchsia, lime,
// red, maroon, green, blue; Interpolation red, Edit white, Nominal red,
// Cursor grey, Grid grey, Background black; the copies after the series.
ChartColourTable DefaultChartColours(int32_t numSeries);

// Puts the six named colours into their copies at numSeries .. numSeries+5.
void CopyNamedColoursToMenuEntries(ChartColourTable& colours, int32_t numSeries);

// A Colour menu item chose a colour: item k (series items first, then the
// named-colour items in menu order) takes it, then the named colours are
// taken back from their copies. k outside the menu changes nothing (false).
// The colour's top byte is cleared.
bool ApplyColourChoice(ChartColourTable& colours, int32_t numSeries, int32_t item, TColor colour);

// The 64 bytes of a palette file.
std::string EncodePalette(const ChartColourTable& colours);
// Applies a palette file's bytes: series colours 0 .. min(n, 10) - 1 from
// the first 40 bytes, the named colours by name, then their copies; a
// shorter buffer changes only what it holds (a partial last value not at
// all). Top bytes cleared.
void DecodePalette(const std::string& bytes, ChartColourTable& colours, int32_t numSeries);

// Writes a palette file through the safe writer; a failure shows the
// file-error box and returns false (the old file stays whole).
bool SavePaletteFile(const std::string& path, const ChartColourTable& colours);
// Reads a palette file into the table; a file that cannot be read shows the
// file-error box and returns false with the table unchanged.
bool LoadPaletteFile(const std::string& path, ChartColourTable& colours, int32_t numSeries);
