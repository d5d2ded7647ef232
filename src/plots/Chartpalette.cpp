/*
 * Keeps a chart's 20-entry colour table and its 64-byte palette files in step. The six named
 * colours live twice: at 14 to 19 for drawing and at numSeries to numSeries + 5 as Colour menu
 * items, so every change to one side is followed by a copy to the other. DefaultChartColours and
 * DecodePalette end by copying named entries to the menu copies; ApplyColourChoice edits an item
 * and copies back. EncodePalette and DecodePalette convert between the table and the file bytes,
 * which SavePaletteFile and LoadPaletteFile write and read.
 */
#include "plots/Chartpalette.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"

#include <algorithm>

namespace {

// Clears the top byte of every colour stored or read.
constexpr TColor kColourMask = 0x00FFFFFF;

// Palette file offsets of the named colours, and the table entries they hold.
struct NamedSlot {
    std::size_t offset;
    int32_t entry;
};
constexpr NamedSlot kNamedSlots[] = {
    {40, kColourInterpolation}, {44, kColourEdit}, {48, kColourCursor},
    {52, kColourNominal},       {56, kColourGrid}, {60, kColourBackground},
};

// Copy order after the series colours: Background, Grid, Cursor, Nominal,
// Interpolation, Edit.
constexpr int32_t kCopyEntries[6] = {kColourBackground, kColourGrid,          kColourCursor,
                                     kColourNominal,    kColourInterpolation, kColourEdit};

} // namespace

ChartColourTable DefaultChartColours(int32_t numSeries) {
    ChartColourTable c{};
    const TColor series[8] = {0x808000, 0x00FFFF, 0xFF00FF, 0x00FF00,
                              0x0000FF, 0x000080, 0x008000, 0xFF0000};
    std::copy(std::begin(series), std::end(series), c.begin());
    c[kColourInterpolation] = 0x0000FF;
    c[kColourEdit] = 0xFFFFFF;
    c[kColourNominal] = 0x0000FF;
    c[kColourCursor] = 0x808080;
    c[kColourGrid] = 0x808080;
    c[kColourBackground] = 0x000000;
    CopyNamedColoursToMenuEntries(c, numSeries);
    return c;
}

void CopyNamedColoursToMenuEntries(ChartColourTable& colours, int32_t numSeries) {
    // More than 8 series is refused because the copies would reach index 14 and overwrite the
    // named entries: with 8 series they fill 8 to 13.
    if (numSeries < 0 || numSeries > 8)
        return;
    for (int32_t k = 0; k < 6; ++k)
        colours[static_cast<std::size_t>(numSeries + k)] = colours[kCopyEntries[k]];
}

bool ApplyColourChoice(ChartColourTable& colours, int32_t numSeries, int32_t item, TColor colour) {
    // Example: 3 series give items 0 to 8; item 9 or more changes nothing.
    if (numSeries < 0 || numSeries > 8 || item < 0 || item >= numSeries + 6)
        return false;
    colours[static_cast<std::size_t>(item)] = colour & kColourMask;
    // The named entries are taken back from the copies, so choosing item 4 with 3 series (the Grid
    // copy) reaches entry 18.
    for (int32_t k = 0; k < 6; ++k)
        colours[kCopyEntries[k]] = colours[static_cast<std::size_t>(numSeries + k)];
    return true;
}

std::string EncodePalette(const ChartColourTable& colours) {
    unsigned char bytes[kPaletteFileSize] = {};
    // Entries 0 to 9 are written whatever numSeries is, so with fewer than 10 series the copies
    // and any later entries also fill these bytes.
    for (std::size_t i = 0; i < 10; ++i)
        binfields::PutI32(bytes, 4 * i, colours[i] & kColourMask);
    for (const NamedSlot& slot : kNamedSlots)
        binfields::PutI32(bytes, slot.offset,
                          colours[static_cast<std::size_t>(slot.entry)] & kColourMask);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void DecodePalette(const std::string& bytes, ChartColourTable& colours, int32_t numSeries) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Series colours only: the copies of the named colours in the first 40
    // bytes sit after another chart's series and may mean nothing here.
    const auto series = static_cast<std::size_t>(std::clamp(numSeries, 0, 10));
    // A value is read only when all four of its bytes are present, so a trailing partial value is
    // skipped.
    for (std::size_t i = 0; i < series && 4 * i + 4 <= size; ++i)
        colours[i] = binfields::GetI32(data, 4 * i) & kColourMask;
    for (const NamedSlot& slot : kNamedSlots)
        if (slot.offset + 4 <= size)
            colours[static_cast<std::size_t>(slot.entry)] =
                binfields::GetI32(data, slot.offset) & kColourMask;
    CopyNamedColoursToMenuEntries(colours, numSeries);
}

bool SavePaletteFile(const std::string& path, const ChartColourTable& colours) {
    return WriteFileSafely(path, EncodePalette(colours), true);
}

bool LoadPaletteFile(const std::string& path, ChartColourTable& colours, int32_t numSeries) {
    FileByteReader file;
    unsigned char buffer[kPaletteFileSize] = {};
    // A failed open keeps the count negative, so it is reported just like a read error.
    std::ptrdiff_t got = -1;
    if (file.Open(path))
        got = binfields::ReadFully(file, buffer, sizeof buffer);
    // A short file is accepted: only the bytes read reach DecodePalette.
    if (got < 0) {
        ReportFileAccessError(path, file.ErrorNumber());
        return false;
    }
    DecodePalette(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got)),
                  colours, numSeries);
    return true;
}
