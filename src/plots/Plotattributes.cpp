/*
 * Converts between the attribute file's bytes and a map keyed by plot name, and between that map
 * and the chart's plot entries. Loading reads the file once, then gives each plot either its file
 * entry, fitted to the chart, or the reset attributes. Saving rereads the file if it exists, puts
 * the chart's plots over it and writes the merged map back. Loading sets attribute_file_damaged,
 * which blocks every later save. overlay_lists holds each plot's overlays beside plot_parms:
 * loading fills it and saving reads from it.
 */
#include "plots/Plotattributes.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// One of the key field's 64 bytes is kept for the closing NUL, so keys are written cut to 63
// bytes.
constexpr std::size_t kMaxKeyLength = kAttributeKeySize - 1;

enum class Decoded { kSound, kDamaged };

// Empty input gives an empty map that counts as sound. Any record that is cut short, has no NUL in
// its key field or has counts out of range stops the walk early, and the check after the loop then
// clears the map.
Decoded Decode(const std::string& bytes, PlotAttributeMap& map) {
    map.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos < kAttributeHeaderSize)
            break;
        const char* keyBytes = bytes.data() + pos;
        const void* nul = std::memchr(keyBytes, 0, kAttributeKeySize);
        if (nul == nullptr)
            break;
        const unsigned char* h = b + pos;
        multiplot_plot_attribute_struct a;
        a.scale_mode = binfields::GetI32(h, 64);
        a.scale_min = binfields::GetF32(h, 68);
        a.scale_max = binfields::GetF32(h, 72);
        a.mean_range = binfields::GetF32(h, 76);
        a.nominal_range = binfields::GetF32(h, 80);
        a.num_visible = binfields::GetI32(h, 84);
        a.num_overlays = binfields::GetI32(h, 88);
        // The counts are checked before they are used, so the list size below is at most 4 × (8 +
        // 50) bytes and cannot overflow; for example V = 2 and W = 1 give 12 list bytes, a
        // 104-byte record.
        if (a.num_visible < 0 || a.num_visible > kMaxAttributeVisible || a.num_overlays < 0 ||
            a.num_overlays > kMaxAttributeOverlays)
            break;
        const std::size_t lists = 4 * static_cast<std::size_t>(a.num_visible + a.num_overlays);
        // The subtraction cannot wrap because the header check above already found at least 92
        // bytes left.
        if (size - pos - kAttributeHeaderSize < lists)
            break;
        const unsigned char* l = h + kAttributeHeaderSize;
        a.visible_series.resize(static_cast<std::size_t>(a.num_visible));
        for (std::size_t i = 0; i < a.visible_series.size(); ++i)
            a.visible_series[i] = binfields::GetI32(l, 4 * i);
        l += 4 * a.visible_series.size();
        a.overlay_plots.resize(static_cast<std::size_t>(a.num_overlays));
        for (std::size_t i = 0; i < a.overlay_plots.size(); ++i)
            a.overlay_plots[i] = binfields::GetI32(l, 4 * i);
        // The key ends at the first NUL; any bytes after it in the 64-byte field are ignored.
        const std::string key(keyBytes, static_cast<const char*>(nul) - keyBytes);
        map.insert_or_assign(key, std::move(a)); // a later record of a key wins
        // pos moves only past whole records, so it equals size exactly when every byte belonged to
        // a sound record.
        pos += kAttributeHeaderSize + lists;
    }
    if (pos != size) {
        map.clear();
        return Decoded::kDamaged;
    }
    return Decoded::kSound;
}

void CopyAttributes(const multiplot_plot_attribute_struct& from,
                    multiplot_plot_attribute_struct& to) {
    // Only the attribute fields are assigned; fields a plot entry has beyond them, such as
    // main_series, keep their values.
    to = from;
}

} // namespace

// Examples: "12 Depth" gives "Depth", "A B C" gives "B C" (only the first blank counts), and
// "Depth" stays whole. The cut to 63 comes first, so a blank past the 63rd byte is never seen.
std::string PlotAttributeKey(const std::string& plotName) {
    std::string key = plotName.substr(0, std::min(plotName.size(), kMaxKeyLength));
    // A name can carry a NUL only by mistake; the key ends there as in the file.
    if (const auto nul = key.find('\0'); nul != std::string::npos)
        key.resize(nul);
    if (const auto blank = key.find(' '); blank != std::string::npos)
        key.erase(0, blank + 1);
    return key;
}

void PlotAttributeKeyInPlace(char* buffer) {
    const std::string key = PlotAttributeKey(std::string(buffer));
    // The key is never longer than the buffer's text, so copying it with its NUL stays inside the
    // buffer.
    std::memcpy(buffer, key.c_str(), key.size() + 1);
}

// An index outside plot_parms does nothing.
void ResetPlotAttributes(ChartModel& chart, int32_t plot) {
    if (plot < 0 || static_cast<std::size_t>(plot) >= chart.plot_parms.size())
        return;
    plot_parms_struct& e = chart.plot_parms[static_cast<std::size_t>(plot)];
    e.num_overlays = 0;
    e.scale_min = 0.0f;
    e.scale_max = 1000.0f;
    e.mean_range = 10.0f;
    e.nominal_range = 10.0f;
    e.visible_series = {0};
    e.scale_mode = ScaleModeFit(chart.parms.num_series);
    e.main_series = 0;
}

// Lists longer than the limits are cut and the written counts match the cut lists, so every record
// this writes decodes again. The zero-filled record leaves the key NUL-padded.
std::string EncodeAttributeFile(const PlotAttributeMap& map) {
    std::string out;
    for (const auto& [key, a] : map) {
        const std::size_t visible =
            std::min<std::size_t>(a.visible_series.size(), kMaxAttributeVisible);
        const std::size_t overlays =
            std::min<std::size_t>(a.overlay_plots.size(), kMaxAttributeOverlays);
        std::string record(kAttributeHeaderSize + 4 * (visible + overlays), '\0');
        auto* r = reinterpret_cast<unsigned char*>(record.data());
        std::memcpy(r, key.data(), std::min(key.size(), kMaxKeyLength));
        binfields::PutI32(r, 64, a.scale_mode);
        binfields::PutF32(r, 68, a.scale_min);
        binfields::PutF32(r, 72, a.scale_max);
        binfields::PutF32(r, 76, a.mean_range);
        binfields::PutF32(r, 80, a.nominal_range);
        binfields::PutI32(r, 84, static_cast<int32_t>(visible));
        binfields::PutI32(r, 88, static_cast<int32_t>(overlays));
        unsigned char* l = r + kAttributeHeaderSize;
        for (std::size_t i = 0; i < visible; ++i, l += 4)
            binfields::PutI32(l, 0, a.visible_series[i]);
        for (std::size_t i = 0; i < overlays; ++i, l += 4)
            binfields::PutI32(l, 0, a.overlay_plots[i]);
        out += record;
    }
    return out;
}

bool DecodeAttributeFile(const std::string& bytes, PlotAttributeMap& map) {
    return Decode(bytes, map) == Decoded::kSound;
}

// The map is cleared first, so any result other than kRead leaves it empty. A file that exists but
// cannot be read gives kNone and shows no message.
AttributeFileResult ReadAttributeFile(const std::string& path, PlotAttributeMap& map) {
    map.clear();
    if (!FileExists(path))
        return AttributeFileResult::kNone;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return AttributeFileResult::kNone;
    if (!DecodeAttributeFile(bytes, map)) {
        ErrorBox("Plot attribute file " + path +
                 " is damaged and was not read: the plots show their default scales and "
                 "series, and the file is left as it is.");
        return AttributeFileResult::kDamaged;
    }
    return AttributeFileResult::kRead;
}

// The series and overlay counts are recomputed from the filtered vectors. The finite-value checks
// run before the swap: min 2000 and max NaN gives max 1000, which is then swapped into 1000 to
// 2000.
void FitAttributesToChart(const ChartModel& chart, multiplot_plot_attribute_struct& a) {
    const int32_t n = chart.parms.num_series;
    const int32_t plots = chart.parms.num_plots;
    std::erase_if(a.visible_series, [n](int32_t s) { return s < 0 || s >= n; });
    std::erase_if(a.overlay_plots, [plots](int32_t p) { return p < 0 || p >= plots; });
    if (a.overlay_plots.size() > static_cast<std::size_t>(kMaxPlotOverlays))
        a.overlay_plots.resize(kMaxPlotOverlays);
    a.num_visible = static_cast<int32_t>(a.visible_series.size());
    a.num_overlays = static_cast<int32_t>(a.overlay_plots.size());
    const int32_t lastMode = chart.HasNominal() ? ScaleModeNominal(n) : ScaleModeMean(n);
    if (a.scale_mode < 0 || a.scale_mode > lastMode)
        a.scale_mode = ScaleModeFit(n);
    if (!std::isfinite(a.scale_min))
        a.scale_min = 0.0f;
    if (!std::isfinite(a.scale_max))
        a.scale_max = 1000.0f;
    if (!std::isfinite(a.mean_range))
        a.mean_range = 10.0f;
    if (!std::isfinite(a.nominal_range))
        a.nominal_range = 10.0f;
    if (a.scale_min > a.scale_max)
        std::swap(a.scale_min, a.scale_max);
}

void LoadPlotAttributes(ChartModel& chart) {
    // Both flags are cleared first, so a second load keeps nothing of the first load's result.
    chart.attributes_loaded = false;
    chart.attribute_file_damaged = false;
    PlotAttributeMap map;
    AttributeFileResult result = AttributeFileResult::kNone;
    if (!chart.parms.attribute_path.empty())
        result = ReadAttributeFile(chart.parms.attribute_path, map);
    chart.attribute_file_damaged = result == AttributeFileResult::kDamaged;
    chart.attributes_loaded = result == AttributeFileResult::kRead;
    for (int32_t p = 0; p < chart.parms.num_plots; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const auto found = chart.attributes_loaded
                               ? map.find(PlotAttributeKey(chart.parms.plot_names[i]))
                               : map.end();
        if (found == map.end()) {
            // A reset plot's overlay_lists entry is left as it was.
            ResetPlotAttributes(chart, p);
            continue;
        }
        multiplot_plot_attribute_struct a = found->second;
        FitAttributesToChart(chart, a);
        CopyAttributes(a, chart.plot_parms[i]);
        // SaveAttributeFile takes each plot's overlays from overlay_lists, so the fitted list must
        // go here as well.
        chart.overlay_lists[i] = a.overlay_plots;
    }
}

// Returns false without writing in three cases: the path is empty, the load found the file
// damaged, or a file now present cannot be read or decoded. Entries of plots outside this chart
// are kept. Two plots with the same key leave the later plot's entry.
bool SaveAttributeFile(ChartModel& chart) {
    const std::string& path = chart.parms.attribute_path;
    if (path.empty() || chart.attribute_file_damaged)
        return false;
    PlotAttributeMap map;
    if (FileExists(path)) {
        std::string bytes;
        // A file that became unreadable or damaged since the chart opened is
        // left alone rather than replaced by this chart's plots alone.
        if (!ReadFileBytes(path, bytes) || !DecodeAttributeFile(bytes, map))
            return false;
    }
    for (int32_t p = 0; p < chart.parms.num_plots; ++p) {
        const auto i = static_cast<std::size_t>(p);
        plot_parms_struct& e = chart.plot_parms[i];
        // The counts are taken from the vectors so that the stored record matches its lists; the
        // encoder cuts them further to the file's limits.
        e.num_visible = static_cast<int32_t>(e.visible_series.size());
        e.overlay_plots = chart.overlay_lists[i];
        e.num_overlays = static_cast<int32_t>(e.overlay_plots.size());
        map.insert_or_assign(PlotAttributeKey(chart.parms.plot_names[i]),
                             static_cast<const multiplot_plot_attribute_struct&>(e));
    }
    return WriteFileSafely(path, EncodeAttributeFile(map), false);
}
