/*
 * Finds, reads, checks and writes the chart window's settings file, a fixed binary record of
 * window placement, hotkeys, rows per screen, polynomial order and the list flag.
 * ChartSettingsPath picks the file; ReadChartSettings stores that path in the record, then decodes
 * the file or falls back to defaults; WriteChartSettings later writes to the stored path, so it
 * has nothing to write to until a path has been stored. DecodeChartSettings repairs what it reads:
 * placement clamped to the work area, unknown state reset, hotkeys repaired and polynomial order
 * bounded.
 */
#include "plots/Chartsettings.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// The older layout that the chart does not read.
constexpr std::size_t kOldSettingsSize = 49;

// Little-endian layout: five int32 values at 0 to 19, the Visible byte at 20, 25 hotkey bytes at
// 24 to 48, then int32 rows at 49, int32 order at 53 and the list byte at 57. The old 49-byte
// layout ends exactly where rows per screen begins.
constexpr std::size_t kTopOffset = 0;
constexpr std::size_t kLeftOffset = 4;
constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kWidthOffset = 12;
constexpr std::size_t kStateOffset = 16;
constexpr std::size_t kVisibleOffset = 20;
constexpr std::size_t kHotkeysOffset = 24;
constexpr std::size_t kHotkeysSize = 25;
constexpr std::size_t kRowsOffset = 49;
constexpr std::size_t kOrderOffset = 53;
constexpr std::size_t kListOffset = 57;

bool FolderWritable(const std::string& folder) {
    // A folder must exist and allow writing for the settings to be kept beside the application.
    return !folder.empty() && DirectoryExists(folder) && ::access(folder.c_str(), W_OK) == 0;
}

// Bytes after the first NUL carry no meaning: clear them so nothing of them
// shows later.
void ClearAfterTerminator(char* hotkeys) {
    // Example: "qa", a NUL, then "zx" becomes "qa" with zeros in every later byte.
    bool ended = false;
    for (std::size_t i = 0; i < kHotkeysSize; ++i) {
        if (ended)
            hotkeys[i] = 0;
        else if (hotkeys[i] == 0)
            ended = true;
    }
    // The last byte is forced to 0 even if no NUL came earlier, so the text always ends.
    hotkeys[kHotkeysSize - 1] = 0;
}

void SetHotkeys(char* hotkeys, const char* text) {
    // The text must be shorter than 25 bytes; the memset supplies its terminator.
    std::memset(hotkeys, 0, kHotkeysSize);
    std::memcpy(hotkeys, text, std::strlen(text));
}

} // namespace

std::string ChartSettingsPath(const std::string& settingsPath, const std::string& applicationFolder,
                              const std::string& userFolder) {
    // An existing file always wins; otherwise the application folder is chosen when writable or
    // when no user folder is given.
    if (FileExists(settingsPath))
        return settingsPath;
    if (FolderWritable(applicationFolder) || userFolder.empty())
        return JoinPath(applicationFolder, kChartSettingsName);
    return JoinPath(userFolder, kChartSettingsName);
}

std::string EncodeChartSettings(const multiplot_parms_struct& r) {
    unsigned char b[kChartSettingsSize] = {};
    const window_placement_struct& w = r.placement;
    binfields::PutI32(b, kTopOffset, w.Top);
    binfields::PutI32(b, kLeftOffset, w.Left);
    binfields::PutI32(b, kHeightOffset, w.Height);
    binfields::PutI32(b, kWidthOffset, w.Width);
    binfields::PutI32(b, kStateOffset, w.State);
    binfields::PutBool(b, kVisibleOffset, w.Visible);
    // Stops at the first NUL and after 24 bytes, so byte 48 always stays 0.
    for (std::size_t i = 0; i + 1 < kHotkeysSize && r.hotkeys[i] != 0; ++i)
        b[kHotkeysOffset + i] = static_cast<unsigned char>(r.hotkeys[i]);
    binfields::PutI32(b, kRowsOffset, r.plots_per_screen);
    binfields::PutI32(b, kOrderOffset, r.poly_order);
    binfields::PutBool(b, kListOffset, r.list_open);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

ChartSettingsResult DecodeChartSettings(const std::string& bytes, const ChartWorkArea& work,
                                        multiplot_parms_struct& r) {
    ChartSettingsResult result;
    result.read = true;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Fields in file order, each only when the file holds all of it.
    auto has = [size](std::size_t offset, std::size_t length) { return offset + length <= size; };
    window_placement_struct& w = r.placement;
    if (has(kTopOffset, 4))
        w.Top = binfields::GetI32(b, kTopOffset);
    if (has(kLeftOffset, 4))
        w.Left = binfields::GetI32(b, kLeftOffset);
    if (has(kHeightOffset, 4))
        w.Height = binfields::GetI32(b, kHeightOffset);
    if (has(kWidthOffset, 4))
        w.Width = binfields::GetI32(b, kWidthOffset);
    if (has(kStateOffset, 4))
        w.State = binfields::GetI32(b, kStateOffset);
    if (has(kVisibleOffset, 1))
        w.Visible = binfields::GetBool(b, kVisibleOffset);
    if (has(kHotkeysOffset, kHotkeysSize))
        std::memcpy(r.hotkeys, b + kHotkeysOffset, kHotkeysSize);
    if (has(kRowsOffset, 4))
        r.plots_per_screen = binfields::GetI32(b, kRowsOffset);
    if (has(kOrderOffset, 4))
        r.poly_order = binfields::GetI32(b, kOrderOffset);
    if (has(kListOffset, 1))
        r.list_open = binfields::GetBool(b, kListOffset);

    // Keep the window on the work area, at least a quarter of it in size.
    // Sums in 64 bits: stored values may be anything.
    const int64_t wh = work.Height();
    const int64_t ww = work.Width();
    auto clamp = [](int64_t v, int64_t lo, int64_t hi) {
        return static_cast<int32_t>(std::min(std::max(v, lo), hi));
    };
    // The window may start no later than a quarter of the work area before its far edge. Example:
    // with a work area 1000 high, a stored height of 100 becomes 250 and 5000 becomes 1000.
    w.Top = clamp(w.Top, work.top, work.bottom - wh / 4);
    w.Left = clamp(w.Left, work.left, work.right - ww / 4);
    w.Height = clamp(w.Height, wh / 4, wh);
    w.Width = clamp(w.Width, ww / 4, ww);

    // Any state other than the three known ones is read as normal.
    if (w.State != kChartStateNormal && w.State != kChartStateMinimised &&
        w.State != kChartStateMaximised)
        w.State = kChartStateNormal;
    // A chart never opens minimised.
    result.apply_state = w.State != kChartStateMinimised;

    ClearAfterTerminator(r.hotkeys);
    // A missing fourth key becomes 'u' and the text is cut to four keys: "qaz" gives "qazu",
    // "qazsx" gives "qazs"; an empty text gets "qazu".
    if (r.hotkeys[3] == 0)
        r.hotkeys[3] = 'u';
    r.hotkeys[4] = 0;
    if (r.hotkeys[0] == 0)
        SetHotkeys(r.hotkeys, "qazu");

    // Orders outside 1 to kMaxPolyOrder take the default.
    if (r.poly_order < 1 || r.poly_order > kMaxPolyOrder)
        r.poly_order = kDefaultPolyOrder;
    return result;
}

void DefaultChartSettings(const ChartWorkArea& work, multiplot_parms_struct& r) {
    r.placement.Left = work.left;
    r.placement.Width = work.Width() + 1;
    r.placement.Top = 150;
    r.placement.Height = work.Height() - 150;
    SetHotkeys(r.hotkeys, "qazs");
    r.plots_per_screen = 4;
    r.poly_order = kDefaultPolyOrder;
}

ChartSettingsResult ReadChartSettings(const std::string& path, const ChartWorkArea& work,
                                      multiplot_parms_struct& r) {
    r.settings_path = path;
    if (FileExists(path)) {
        FileByteReader file;
        if (file.Open(path)) {
            // One byte more than a whole file tells a 49-byte file from a longer one.
            unsigned char buffer[kChartSettingsSize + 1];
            const std::ptrdiff_t got = binfields::ReadFully(file, buffer, sizeof buffer);
            // An empty file still reaches the decoder: all fields keep their prior values and are
            // then clamped and repaired.
            if (got >= 0 && static_cast<std::size_t>(got) != kOldSettingsSize) {
                const std::size_t used = std::min<std::size_t>(got, kChartSettingsSize);
                return DecodeChartSettings(std::string(reinterpret_cast<const char*>(buffer), used),
                                           work, r);
            }
        }
    }
    DefaultChartSettings(work, r);
    // Defaults return a default-constructed result, not one marked as read.
    return ChartSettingsResult{};
}

bool WriteChartSettings(const multiplot_parms_struct& r) {
    if (r.settings_path.empty())
        return false;
    // The per-user folder may not exist yet.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(r.settings_path).parent_path();
    // Errors from the folder check and creation stay in ec and are not looked at; the result of
    // the write alone decides.
    if (!folder.empty() && !std::filesystem::exists(folder, ec))
        std::filesystem::create_directories(folder, ec);
    return WriteFileSafely(r.settings_path, EncodeChartSettings(r), false);
}
