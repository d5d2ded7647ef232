/*
 * Checks the chart window settings file, a 58-byte record of placement, window state, a visible
 * flag, a 25-byte hotkey field, plots per screen, polynomial order and a list-open flag.
 * ReadChartSettings and DecodeChartSettings settle the stored placement against a work area and
 * replace some out-of-range values with defaults. They also report whether a file was read and
 * whether its window state should be applied. WriteChartSettings and EncodeChartSettings produce
 * the record byte for byte, and ChartSettingsPath picks which file is used.
 */
#include "plots/Chartsettings.h"

#include "common/Binaryfields.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A work area of 1600 x 1000 starting at (0, 40).
const ChartWorkArea kWork{40, 0, 1040, 1600};

// Builds a full record whose values all fit kWork, then lets a case overwrite bytes before it is
// returned. The placement fields lie at 0 to 19, Visible at 20, hotkeys at 24 to 48,
// plots_per_screen at 49, poly_order at 53 and list_open at 57; the int32 fields at 49 and 53 are
// unaligned.
std::string Settings(std::function<void(unsigned char*)> edit) {
    unsigned char b[58] = {};
    binfields::PutI32(b, 0, 100);  // Top
    binfields::PutI32(b, 4, 50);   // Left
    binfields::PutI32(b, 8, 600);  // Height
    binfields::PutI32(b, 12, 900); // Width
    binfields::PutI32(b, 16, 0);   // State
    b[20] = 1;                     // Visible
    std::memcpy(b + 24, "wxyz", 4);
    binfields::PutI32(b, 49, 6);
    binfields::PutI32(b, 53, 7);
    b[57] = 1;
    if (edit)
        edit(b);
    return std::string(reinterpret_cast<char*>(b), 58);
}

// A record with a known state and visibility, so a test can see whether a read keeps or replaces
// them.
multiplot_parms_struct RecordWithState(int32_t state) {
    multiplot_parms_struct r;
    r.placement.State = state;
    r.placement.Visible = true;
    return r;
}

TEST(ChartSettings, MissingOrOldFileGivesTheDefaults) {
    TempDir dir;
    const std::string missing = dir.File("multiplt.prm");
    const std::string old = dir.File("old.prm");
    // A 49-byte file ends where plots_per_screen would start and is treated like a missing one.
    WriteFile(old, std::string(49, '\x05'));
    for (const std::string& path : {missing, old}) {
        multiplot_parms_struct r = RecordWithState(2);
        r.list_open = true;
        const ChartSettingsResult res = ReadChartSettings(path, kWork, r);
        EXPECT_FALSE(res.read) << path;
        EXPECT_FALSE(res.apply_state) << "the state is not applied without a file";
        EXPECT_EQ(r.settings_path, path);
        // The placement is rebuilt from kWork, while the state and list_open set before the call
        // survive.
        EXPECT_EQ(r.placement.Left, 0);
        EXPECT_EQ(r.placement.Width, 1601);
        EXPECT_EQ(r.placement.Top, 150);
        EXPECT_EQ(r.placement.Height, 850);
        EXPECT_EQ(r.placement.State, 2) << "kept";
        EXPECT_TRUE(r.list_open) << "kept";
        EXPECT_STREQ(r.hotkeys, "qazs");
        EXPECT_EQ(r.plots_per_screen, 4);
        EXPECT_EQ(r.poly_order, 5);
    }
}

TEST(ChartSettings, StoredValuesAreSettledAgainstTheWorkArea) {
    struct Case {
        const char* name;
        std::function<void(unsigned char*)> edit;
        std::function<void(const multiplot_parms_struct&, const ChartSettingsResult&)> check;
    };
    // Each case edits one field of the stored record. With kWork (top 40, bottom 1040, width 1600,
    // height 1000), a top of 5000 becomes 1040 - 250 = 790, the bottom minus the least height, and
    // a top of -300 becomes 40. A left of 99999 becomes 1600 - 400 = 1200 for the least width 400,
    // and a height of INT32_MAX becomes 1000.
    const Case cases[] = {
        {"as stored", nullptr,
         [](const auto& r, const auto& res) {
             // The unedited record already fits the work area, so every value comes back as stored
             // and its state is applied.
             EXPECT_TRUE(res.read);
             EXPECT_TRUE(res.apply_state);
             EXPECT_EQ(r.placement.Top, 100);
             EXPECT_EQ(r.placement.Left, 50);
             EXPECT_EQ(r.placement.Height, 600);
             EXPECT_EQ(r.placement.Width, 900);
             EXPECT_TRUE(r.placement.Visible);
             EXPECT_STREQ(r.hotkeys, "wxyz");
             EXPECT_EQ(r.plots_per_screen, 6);
             EXPECT_EQ(r.poly_order, 7);
             EXPECT_TRUE(r.list_open);
         }},
        {"top below the work area", [](unsigned char* b) { binfields::PutI32(b, 0, 5000); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Top, 1040 - 250); }},
        {"top above the work area", [](unsigned char* b) { binfields::PutI32(b, 0, -300); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Top, 40); }},
        {"left beyond the right", [](unsigned char* b) { binfields::PutI32(b, 4, 99999); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Left, 1200); }},
        {"width 10", [](unsigned char* b) { binfields::PutI32(b, 12, 10); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Width, 400); }},
        // The least height is a quarter of the work area: 1000 / 4 = 250.
        {"height 10", [](unsigned char* b) { binfields::PutI32(b, 8, 10); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Height, 250); }},
        {"height 249", [](unsigned char* b) { binfields::PutI32(b, 8, 249); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Height, 250); }},
        {"height 251", [](unsigned char* b) { binfields::PutI32(b, 8, 251); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Height, 251); }},
        {"huge height", [](unsigned char* b) { binfields::PutI32(b, 8, INT32_MAX); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.placement.Height, 1000); }},
        {"state 1 not applied", [](unsigned char* b) { binfields::PutI32(b, 16, 1); },
         [](const auto& r, const auto& res) {
             // State 1 is kept in the record but not applied to the window.
             EXPECT_EQ(r.placement.State, 1);
             EXPECT_FALSE(res.apply_state);
         }},
        {"state 2 maximised", [](unsigned char* b) { binfields::PutI32(b, 16, 2); },
         [](const auto& r, const auto& res) {
             EXPECT_EQ(r.placement.State, 2);
             EXPECT_TRUE(res.apply_state);
         }},
        {"state 7 counts as normal", [](unsigned char* b) { binfields::PutI32(b, 16, 7); },
         [](const auto& r, const auto& res) {
             // An unknown state such as 7 is stored as 0 and applied like a normal window.
             EXPECT_EQ(r.placement.State, 0);
             EXPECT_TRUE(res.apply_state);
         }},
        {"rows 12 kept as chosen", [](unsigned char* b) { binfields::PutI32(b, 49, 12); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.plots_per_screen, 12); }},
        {"rows 0 kept as chosen", [](unsigned char* b) { binfields::PutI32(b, 49, 0); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.plots_per_screen, 0); }},
        {"order 0", [](unsigned char* b) { binfields::PutI32(b, 53, 0); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.poly_order, 5); }},
        {"order 99", [](unsigned char* b) { binfields::PutI32(b, 53, 99); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.poly_order, 5); }},
        {"order 25", [](unsigned char* b) { binfields::PutI32(b, 53, 25); },
         [](const auto& r, const auto&) { EXPECT_EQ(r.poly_order, 25); }},
        {"empty hotkeys", [](unsigned char* b) { std::memset(b + 24, 0, 25); },
         [](const auto& r, const auto&) { EXPECT_STREQ(r.hotkeys, "qazu"); }},
        {"hotkeys qaz", [](unsigned char* b) { std::memcpy(b + 24, "qaz\0\0", 5); },
         [](const auto& r, const auto&) { EXPECT_STREQ(r.hotkeys, "qazu"); }},
        {"long hotkeys cut to four", [](unsigned char* b) { std::memcpy(b + 24, "abcdefgh", 8); },
         [](const auto& r, const auto&) { EXPECT_STREQ(r.hotkeys, "abcd"); }},
        {"bytes after the NUL carry nothing",
         [](unsigned char* b) { std::memcpy(b + 24, "ab\0\0xyz", 7); },
         [](const auto& r, const auto&) {
             // Only the text before the first NUL is kept and the rest of the 25-byte field is
             // zeroed, so the "xyz" at offsets 28 to 30 is dropped.
             EXPECT_STREQ(r.hotkeys, "ab");
             for (int i = 4; i < 25; ++i)
                 EXPECT_EQ(r.hotkeys[i], 0) << i;
         }},
    };
    // Each case writes its own file in a fresh folder, so no case reads another's record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("multiplt.prm");
        WriteFile(path, Settings(c.edit));
        // Each read starts from state 0 so that any stored state shows through.
        multiplot_parms_struct r = RecordWithState(0);
        const ChartSettingsResult res = ReadChartSettings(path, kWork, r);
        c.check(r, res);
    }
}

TEST(ChartSettings, ShortFileFillsOnlyWhatItHolds) {
    multiplot_parms_struct r = RecordWithState(0);
    r.placement.Height = 700;
    r.plots_per_screen = 3;
    r.poly_order = 9;
    // Ten bytes hold Top and Left whole but only two bytes of Height. Height and every later field
    // therefore keep the values set above, yet DecodeChartSettings still reports a read.
    const ChartSettingsResult res = DecodeChartSettings(Settings(nullptr).substr(0, 10), kWork, r);
    EXPECT_TRUE(res.read);
    EXPECT_EQ(r.placement.Top, 100);
    EXPECT_EQ(r.placement.Left, 50);
    EXPECT_EQ(r.placement.Height, 700) << "its field is cut short: not read";
    EXPECT_EQ(r.plots_per_screen, 3);
    EXPECT_EQ(r.poly_order, 9);
    EXPECT_STREQ(r.hotkeys, "qazu");
}

TEST(ChartSettings, WriteIsByteExactAndReadsBack) {
    TempDir dir;
    multiplot_parms_struct r = RecordWithState(2);
    // Placement in the order Top, Left, Height, Width, State, Visible, matching offsets 0, 4, 8,
    // 12, 16 and 20 of the record.
    r.placement = {120, 30, 700, 1000, 2, true};
    std::strcpy(r.hotkeys, "qazs");
    r.plots_per_screen = 12; // more rows than a small chart shows: kept as chosen
    r.poly_order = 8;
    r.list_open = true;
    r.settings_path = dir.File("multiplt.prm");
    ASSERT_TRUE(WriteChartSettings(r));
    const std::string bytes = ReadFile(r.settings_path);
    ASSERT_EQ(bytes.size(), 58u);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(binfields::GetI32(b, 0), 120);
    EXPECT_EQ(binfields::GetI32(b, 16), 2);
    EXPECT_EQ(b[20], 1);
    EXPECT_EQ(b[21] | b[22] | b[23], 0) << "reserved bytes 0";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 24)), "qazs");
    EXPECT_EQ(binfields::GetI32(b, 49), 12);
    EXPECT_EQ(binfields::GetI32(b, 53), 8);
    EXPECT_EQ(b[57], 1);

    multiplot_parms_struct back;
    // Reading back settles the placement against kWork; these values already fit, so it is
    // unchanged and encoding it again gives the same bytes.
    ReadChartSettings(r.settings_path, kWork, back);
    EXPECT_EQ(back.placement, r.placement);
    EXPECT_EQ(EncodeChartSettings(back), bytes);
}

TEST(ChartSettings, FailedWriteIsSilentAndLeavesTheTarget) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    multiplot_parms_struct r = RecordWithState(0);
    // A folder where the file should be cannot be replaced.
    r.settings_path = dir.File("taken");
    // A folder holding a file stands at the target path, so the write fails, and the check below
    // shows the folder's file was not removed.
    std::filesystem::create_directory(r.settings_path);
    WriteFile(dir.File("taken/inside"), "x");
    EXPECT_FALSE(WriteChartSettings(r));
    EXPECT_EQ(ReadFile(dir.File("taken/inside")), "x");
    // An empty path fails too; unlike the palette file code, neither failure shows a message box.
    r.settings_path.clear();
    EXPECT_FALSE(WriteChartSettings(r));
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST(ChartSettings, PathChoice) {
    TempDir dir;
    const std::string app = dir.File("app");
    const std::string user = dir.File("user");
    std::filesystem::create_directory(app);
    const std::string named = dir.File("mine.prm");
    WriteFile(named, "");
    // An existing named file is used as it is. An empty name, or a named file that does not exist,
    // falls back to multiplt.prm in the app folder while that folder exists, and otherwise in the
    // user folder.
    EXPECT_EQ(ChartSettingsPath(named, app, user), named);
    EXPECT_EQ(ChartSettingsPath("", app, user), app + "/multiplt.prm");
    EXPECT_EQ(ChartSettingsPath(dir.File("none.prm"), app, user), app + "/multiplt.prm");
    EXPECT_EQ(ChartSettingsPath("", dir.File("missing"), user), user + "/multiplt.prm");

    // The per-user folder is made when the file is first written there.
    multiplot_parms_struct r;
    // The user folder does not exist yet, so the write must create it before leaving a full
    // 58-byte record there.
    r.settings_path = ChartSettingsPath("", dir.File("missing"), user);
    EXPECT_TRUE(WriteChartSettings(r));
    EXPECT_EQ(ReadFile(user + "/multiplt.prm").size(), 58u);
}

} // namespace
