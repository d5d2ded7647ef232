/*
 * Tests the per-plot attribute store: a key cut from each plot name, a binary file of fixed-size
 * records each followed by its visible-series and overlay lists, and the load and save steps a
 * chart goes through. MakeChart builds a chart whose record names the file, runs
 * PrepareChartRecord and MakeChartModel, then LoadPlotAttributes, so each test sees the entries as
 * a chart opened on that file would. Loading fills plot_parms and overlay_lists by key and sets
 * attributes_loaded, and saving merges the chart's entries into the records already in the file. A
 * damaged file leaves the chart at its defaults, reports one message naming the path and makes
 * later saves fail.
 */
#include "plots/Plotattributes.h"

#include "common/Binaryfields.h"
#include "common/Scriptedbridge.h"
#include "plots/Charttestsupport.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Each plot gets five points, and the loaded attributes are applied before returning, so callers
// compare chart.plot_parms directly. An empty path means the chart has no attribute file.
ChartModel MakeChart(std::vector<std::string> names, int32_t series, const std::string& path) {
    multiplot_parms_struct r = charttest::MakeRecord(static_cast<int32_t>(names.size()), series, 5);
    r.plot_names = std::move(names);
    r.attribute_path = path;
    EXPECT_TRUE(PrepareChartRecord(r));
    ChartModel chart = MakeChartModel(std::move(r), 800, 400);
    LoadPlotAttributes(chart);
    return chart;
}

// Scale bounds of -5..5 and ranges of 2.5 and 3.5 differ from the defaults (0..1000, both ranges
// 10), so a test can tell a loaded entry from a reset one. The counts are kept equal to the list
// sizes, as in a decoded record.
multiplot_plot_attribute_struct Attributes(int32_t mode, std::vector<int32_t> visible,
                                           std::vector<int32_t> overlays = {}) {
    multiplot_plot_attribute_struct a;
    a.scale_mode = mode;
    a.scale_min = -5.0f;
    a.scale_max = 5.0f;
    a.mean_range = 2.5f;
    a.nominal_range = 3.5f;
    a.visible_series = std::move(visible);
    a.overlay_plots = std::move(overlays);
    a.num_visible = static_cast<int32_t>(a.visible_series.size());
    a.num_overlays = static_cast<int32_t>(a.overlay_plots.size());
    return a;
}

TEST(PlotAttributeKey, TextAfterTheFirstBlank) {
    EXPECT_EQ(PlotAttributeKey("Line 1001 Easting"), "1001 Easting");
    EXPECT_EQ(PlotAttributeKey("Line 1002 Easting"), "1002 Easting");
    EXPECT_EQ(PlotAttributeKey("Easting"), "Easting");
    EXPECT_EQ(PlotAttributeKey(""), "");
    // Cut to 63 characters before the blank is looked for.
    EXPECT_EQ(PlotAttributeKey(std::string(70, 'x')), std::string(63, 'x'));
    // The cut comes first, so the blank at position 63 is never seen and the whole 63-character
    // head is the key.
    EXPECT_EQ(PlotAttributeKey(std::string(63, 'a') + " tail"), std::string(63, 'a'));
    // A 64-byte buffer holds a 63-character key and its NUL, the size the in-place form works on.
    char buffer[64] = "Line 7 Depth";
    PlotAttributeKeyInPlace(buffer);
    EXPECT_STREQ(buffer, "7 Depth");
}

TEST(PlotAttributes, RecordLayout) {
    // One record built by offset: key, scale mode and values, V = 2, W = 1.
    std::string bytes(92 + 12, '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(b, "1001 Easting", 12);
    binfields::PutI32(b, 64, 3);
    binfields::PutF32(b, 68, -1.5f);
    binfields::PutF32(b, 72, 2.5f);
    binfields::PutF32(b, 76, 4.0f);
    binfields::PutF32(b, 80, 6.0f);
    binfields::PutI32(b, 84, 2);
    binfields::PutI32(b, 88, 1);
    // The visible list 1, 0 and then the overlay list 7, in that order after the fixed part.
    binfields::PutI32(b, 92, 1);
    binfields::PutI32(b, 96, 0);
    binfields::PutI32(b, 100, 7);
    PlotAttributeMap map;
    ASSERT_TRUE(DecodeAttributeFile(bytes, map));
    ASSERT_EQ(map.size(), 1u);
    const multiplot_plot_attribute_struct& a = map["1001 Easting"];
    EXPECT_EQ(a.scale_mode, 3);
    EXPECT_EQ(a.scale_min, -1.5f);
    EXPECT_EQ(a.scale_max, 2.5f);
    EXPECT_EQ(a.mean_range, 4.0f);
    EXPECT_EQ(a.nominal_range, 6.0f);
    EXPECT_EQ(a.visible_series, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(a.overlay_plots, std::vector<int32_t>{7});
    // Encoding the decoded map gives back the same bytes, zero padding of the key included.
    EXPECT_EQ(EncodeAttributeFile(map), bytes);
}

TEST(PlotAttributes, IdleStoreResetsEveryPlotAndWritesNothing) {
    TempDir dir;
    // With an empty path LoadPlotAttributes resets each entry and marks nothing loaded.
    ChartModel chart = MakeChart({"Line 1 A", "Line 1 B"}, 2, "");
    EXPECT_FALSE(chart.attributes_loaded);
    for (const plot_parms_struct& e : chart.plot_parms) {
        EXPECT_EQ(e.scale_mode, 2);
        EXPECT_EQ(e.visible_series, std::vector<int32_t>{0});
        EXPECT_EQ(e.scale_min, 0.0f);
        EXPECT_EQ(e.scale_max, 1000.0f);
        EXPECT_EQ(e.mean_range, 10.0f);
        EXPECT_EQ(e.nominal_range, 10.0f);
        EXPECT_EQ(e.main_series, 0);
    }
    // Without a path saving fails, and nothing is written into the temporary directory.
    EXPECT_FALSE(SaveAttributeFile(chart));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(PlotAttributes, SaveAndLoadRoundTrip) {
    TempDir dir;
    const std::string path = dir.File("attr.bin");
    {
        ChartModel chart = MakeChart({"Line 1001 Easting", "Line 1001 Northing", "Depth"}, 3, path);
        EXPECT_FALSE(chart.attributes_loaded) << "no file yet";
        // The cast assigns only the stored attribute part of the plot's entry and leaves its other
        // fields as they are.
        static_cast<multiplot_plot_attribute_struct&>(chart.plot_parms[0]) = Attributes(4, {0, 2});
        // Overlays are held in overlay_lists, not in the entry, and Attributes left num_overlays
        // at 0; the save takes the list and brings the count up to date.
        chart.overlay_lists[0] = {2, 1};
        static_cast<multiplot_plot_attribute_struct&>(chart.plot_parms[2]) = Attributes(1, {1});
        ASSERT_TRUE(SaveAttributeFile(chart));
    }
    PlotAttributeMap map;
    ASSERT_EQ(ReadAttributeFile(path, map), AttributeFileResult::kRead);
    ASSERT_EQ(map.size(), 3u);
    // Records come back in byte order of their keys: "1001 Easting" before "1001 Northing" before
    // "Depth".
    EXPECT_EQ(map.begin()->first, "1001 Easting") << "records in key order";
    EXPECT_EQ(map["1001 Easting"].num_overlays, 2) << "counts brought up to date";
    EXPECT_EQ(map["1001 Easting"].overlay_plots, (std::vector<int32_t>{2, 1}));

    // A later chart with the same names (in another order) finds them.
    ChartModel chart = MakeChart({"Depth", "Line 1001 Easting", "Line 9 Other"}, 3, path);
    EXPECT_TRUE(chart.attributes_loaded);
    const plot_parms_struct& easting = chart.plot_parms[1];
    EXPECT_EQ(easting.scale_mode, 4);
    EXPECT_EQ(easting.visible_series, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(easting.scale_min, -5.0f);
    EXPECT_EQ(easting.nominal_range, 3.5f);
    EXPECT_EQ(chart.overlay_lists[1], (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(chart.plot_parms[0].scale_mode, 1);
    EXPECT_EQ(chart.plot_parms[2].scale_mode, 3) << "not in the file: reset";
    EXPECT_EQ(chart.plot_parms[2].visible_series, std::vector<int32_t>{0});
}

TEST(PlotAttributes, OtherKeysAreKeptAndALaterDuplicateWins) {
    TempDir dir;
    const std::string path = dir.File("attr.bin");
    PlotAttributeMap first{{"7 Other", Attributes(0, {1})}};
    PlotAttributeMap second{{"1 A", Attributes(1, {0})}};
    PlotAttributeMap third{{"1 A", Attributes(0, {1})}};
    // Concatenated encodings read as one file, so a file is simply records back to back; key "1 A"
    // appears twice.
    WriteFile(path, EncodeAttributeFile(first) + EncodeAttributeFile(second) +
                        EncodeAttributeFile(third));
    ChartModel chart = MakeChart({"Line 1 A"}, 2, path);
    EXPECT_EQ(chart.plot_parms[0].scale_mode, 0) << "the later record of the key";
    EXPECT_EQ(chart.plot_parms[0].visible_series, std::vector<int32_t>{1});
    chart.plot_parms[0].scale_mode = 3;
    ASSERT_TRUE(SaveAttributeFile(chart));
    PlotAttributeMap map;
    ASSERT_EQ(ReadAttributeFile(path, map), AttributeFileResult::kRead);
    // The save rewrites the file with the two "1 A" records merged into one, and keeps "7 Other",
    // which no plot of this chart names.
    ASSERT_EQ(map.size(), 2u) << "one record per key";
    EXPECT_EQ(map["7 Other"].visible_series, std::vector<int32_t>{1});
    EXPECT_EQ(map["1 A"].scale_mode, 3);
}

TEST(PlotAttributes, LongNamesFindTheirAttributes) {
    TempDir dir;
    const std::string path = dir.File("attr.bin");
    // The name is 85 characters; it is cut to 63 before the blank is sought, so its key is the 58
    // 'n's after "Line ". Saving and loading derive the key the same way, so the record is found.
    const std::string name = "Line " + std::string(80, 'n');
    {
        ChartModel chart = MakeChart({name}, 2, path);
        chart.plot_parms[0].scale_mode = 0;
        ASSERT_TRUE(SaveAttributeFile(chart));
    }
    ChartModel chart = MakeChart({name}, 2, path);
    EXPECT_EQ(chart.plot_parms[0].scale_mode, 0);
}

TEST(PlotAttributes, EntriesAreFittedToTheChart) {
    TempDir dir;
    const std::string path = dir.File("attr.bin");
    // Mode 9 is outside the offered modes, visible indices 5 and -1 are outside the two series,
    // overlays 99 and -2 are outside the four plots, the bounds are reversed and both ranges are
    // not finite.
    multiplot_plot_attribute_struct a = Attributes(9, {0, 5, -1, 1}, {0, 3, 99, -2});
    a.scale_min = 8.0f;
    a.scale_max = 2.0f;
    a.mean_range = NAN;
    a.nominal_range = INFINITY;
    WriteFile(path, EncodeAttributeFile({{"1 A", a}}));
    // Two series and no nominal values: modes 0 to 4 are offered.
    ChartModel chart = MakeChart({"Line 1 A", "Line 1 B", "Line 1 C", "Line 1 D"}, 2, path);
    const plot_parms_struct& e = chart.plot_parms[0];
    EXPECT_EQ(e.scale_mode, 2) << "a mode not offered becomes Fit";
    EXPECT_EQ(e.visible_series, (std::vector<int32_t>{0, 1}));
    // Overlay 0 names the plot itself and is kept; only indices outside 0..3 are dropped, in their
    // order.
    EXPECT_EQ(chart.overlay_lists[0], (std::vector<int32_t>{0, 3}));
    // The reversed bounds 8 and 2 are swapped, while the non-finite ranges fall back to the
    // default 10.
    EXPECT_EQ(e.scale_min, 2.0f);
    EXPECT_EQ(e.scale_max, 8.0f);
    EXPECT_EQ(e.mean_range, 10.0f);
    EXPECT_EQ(e.nominal_range, 10.0f);
}

TEST(PlotAttributes, DamagedFilesAreRefusedAndKept) {
    // The good record has two visible series and one overlay, so its lists take 12 bytes after the
    // fixed part.
    const std::string good = EncodeAttributeFile({{"1 A", Attributes(1, {0, 1}, {1})}});
    // Overwrites one 32-bit field of a copy of the good bytes at the given offset.
    auto withInt = [&](std::size_t offset, int32_t value) {
        std::string bytes = good;
        binfields::PutI32(reinterpret_cast<unsigned char*>(bytes.data()), offset, value);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string noNul = good;
    // Fills all 64 key bytes with a non-NUL character, so the key has no terminator.
    std::memset(noNul.data(), 'k', 64);
    // Counts of -1, 1 << 30, 9 visible and -4, 51 overlays are all refused; "truncated header" is
    // a whole record followed by 50 bytes, fewer than a fixed part.
    const Case cases[] = {
        {"negative visible count", withInt(84, -1)},
        {"huge visible count", withInt(84, 1 << 30)},
        {"nine visible series", withInt(84, 9)},
        {"negative overlay count", withInt(88, -4)},
        {"51 overlays", withInt(88, 51)},
        {"truncated list", good.substr(0, good.size() - 2)},
        {"truncated header", good + good.substr(0, 50)},
        {"key without NUL", noNul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The installed scripted bridge collects what the load reports, so the test can check that
        // exactly one message names the path.
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        TempDir dir;
        const std::string path = dir.File("attr.bin");
        WriteFile(path, c.bytes);
        ChartModel chart = MakeChart({"Line 1 A", "Line 1 B"}, 2, path);
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_NE(bridge.Messages()[0].text.find(path), std::string::npos);
        EXPECT_FALSE(chart.attributes_loaded);
        // A refused file leaves the defaults and no overlays in place.
        EXPECT_EQ(chart.plot_parms[0].scale_mode, 2);
        EXPECT_TRUE(chart.overlay_lists[0].empty());
        // A refused file also makes saving fail, so the damaged bytes are not overwritten.
        EXPECT_FALSE(SaveAttributeFile(chart));
        EXPECT_EQ(ReadFile(path), c.bytes) << "the file is left as it was";
    }
}

TEST(PlotAttributes, EmptyFileReadsAsNoRecords) {
    TempDir dir;
    const std::string path = dir.File("attr.bin");
    WriteFile(path, "");
    // A zero-byte file is a file with no records: attributes count as loaded.
    ChartModel chart = MakeChart({"Line 1 A"}, 1, path);
    EXPECT_TRUE(chart.attributes_loaded);
    ASSERT_TRUE(SaveAttributeFile(chart));
    // One record: the fixed part plus 4 bytes for the single default visible series and no
    // overlays.
    EXPECT_EQ(ReadFile(path).size(), kAttributeHeaderSize + 4u);
}

} // namespace
