/*
 * Checks the chart colour table and its palette file. It covers the default colours, the menu
 * entries that follow the series colours and copy the six named colours, and menu colour choices.
 * It also covers the 64-byte file that EncodePalette writes and DecodePalette reads back. File
 * tests run SavePaletteFile and LoadPaletteFile in a temporary folder, while a scripted UI bridge
 * collects the error boxes shown when a file cannot be used.
 */
#include "plots/Chartpalette.h"

#include "common/Binaryfields.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Reads the 32-bit value stored at a byte offset of an encoded palette, so offset 4k is file entry
// k.
int32_t At(const std::string& bytes, std::size_t offset) {
    return binfields::GetI32(reinterpret_cast<const unsigned char*>(bytes.data()), offset);
}

// Every entry a different colour, so a misplaced one shows.
ChartColourTable Distinct(int32_t numSeries) {
    ChartColourTable c = DefaultChartColours(numSeries);
    for (int32_t i = 0; i < numSeries; ++i)
        c[i] = 0x010100 * (i + 1) + 0x11;
    const int32_t named[] = {kColourInterpolation, kColourEdit, kColourNominal,
                             kColourCursor,        kColourGrid, kColourBackground};
    // The six named colours become 0x300000 to 0x350000, none equal to a series colour or to any
    // default, so a value read from the wrong place cannot pass by chance.
    for (int32_t k = 0; k < 6; ++k)
        c[named[k]] = 0x300000 + 0x010000 * k;
    // Refreshes the menu copies from the named colours just set, so copies and names agree as in a
    // table the program would save.
    CopyNamedColoursToMenuEntries(c, numSeries);
    return c;
}

TEST(ChartColours, DefaultsAndMenuCopies) {
    const ChartColourTable c = DefaultChartColours(1);
    EXPECT_EQ(c[0], 0x808000);
    EXPECT_EQ(c[kColourInterpolation], 0x0000FF);
    EXPECT_EQ(c[kColourEdit], 0xFFFFFF);
    EXPECT_EQ(c[kColourNominal], 0x0000FF);
    EXPECT_EQ(c[kColourCursor], 0x808080);
    EXPECT_EQ(c[kColourGrid], 0x808080);
    EXPECT_EQ(c[kColourBackground], 0x000000);
    // Copies after the one series: Background, Grid, Cursor, Nominal, Interpolation, Edit.
    EXPECT_EQ((std::vector<TColor>(c.begin() + 1, c.begin() + 7)),
              (std::vector<TColor>{0x000000, 0x808080, 0x808080, 0x0000FF, 0x0000FF, 0xFFFFFF}));
    // With eight series the copies start at entry 8, so entry 8 is the Background copy and entry
    // 13, the sixth, the Edit copy.
    const ChartColourTable eight = DefaultChartColours(8);
    EXPECT_EQ(eight[7], 0xFF0000);
    EXPECT_EQ(eight[8], 0x000000);
    EXPECT_EQ(eight[13], 0xFFFFFF);
}

TEST(ChartColours, MenuChoiceSetsTheEntryAndTheNamedColour) {
    ChartColourTable c = DefaultChartColours(2);
    // With two series, menu items 0 and 1 are the series and item 2 is the first copy, Background,
    // so the choice sets both that copy and the named colour.
    ASSERT_TRUE(ApplyColourChoice(c, 2, 2, 0x7F123456)); // Background item
    EXPECT_EQ(c[kColourBackground], 0x123456) << "top byte cleared";
    EXPECT_EQ(c[2], 0x123456);
    ASSERT_TRUE(ApplyColourChoice(c, 2, 1, 0x00AA00)); // series 1
    EXPECT_EQ(c[1], 0x00AA00);
    EXPECT_EQ(c[kColourBackground], 0x123456);
    // Item 5 is the fourth copy, Nominal; item 8 (2 series + 6 copies) is the first one past the
    // menu and is refused, as is a negative item.
    ASSERT_TRUE(ApplyColourChoice(c, 2, 5, 0x0000EE)); // Nominal item
    EXPECT_EQ(c[kColourNominal], 0x0000EE);
    EXPECT_FALSE(ApplyColourChoice(c, 2, 8, 0x1));
    EXPECT_FALSE(ApplyColourChoice(c, 2, -1, 0x1));
}

TEST(Palette, FileLayout) {
    const ChartColourTable c = Distinct(1);
    const std::string bytes = EncodePalette(c);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(At(bytes, 0), c[0]);
    // After the series colour: the copies in entries 1 to 6.
    EXPECT_EQ(At(bytes, 4), c[kColourBackground]);
    EXPECT_EQ(At(bytes, 8), c[kColourGrid]);
    EXPECT_EQ(At(bytes, 12), c[kColourCursor]);
    EXPECT_EQ(At(bytes, 16), c[kColourNominal]);
    EXPECT_EQ(At(bytes, 20), c[kColourInterpolation]);
    EXPECT_EQ(At(bytes, 24), c[kColourEdit]);
    // The last six values, offsets 40 to 60, hold the named colours in the order Interpolation,
    // Edit, Cursor, Nominal, Grid, Background.
    EXPECT_EQ(At(bytes, 40), c[kColourInterpolation]);
    EXPECT_EQ(At(bytes, 44), c[kColourEdit]);
    EXPECT_EQ(At(bytes, 48), c[kColourCursor]);
    EXPECT_EQ(At(bytes, 52), c[kColourNominal]);
    EXPECT_EQ(At(bytes, 56), c[kColourGrid]);
    EXPECT_EQ(At(bytes, 60), c[kColourBackground]);
}

TEST(Palette, RoundTripRestoresEveryColour) {
    for (int32_t n : {1, 4, 5, 8}) {
        SCOPED_TRACE(n);
        TempDir dir;
        const std::string path = dir.File("p.pal");
        const ChartColourTable saved = Distinct(n);
        ASSERT_TRUE(SavePaletteFile(path, saved));
        ChartColourTable loaded = DefaultChartColours(n);
        ASSERT_TRUE(LoadPaletteFile(path, loaded, n));
        // Series colours and their six copies come back, and the next loop checks entries 14 to 19
        // as well.
        for (int32_t i = 0; i < n + 6; ++i)
            EXPECT_EQ(loaded[i], saved[i]) << "entry " << i;
        for (int32_t i = 14; i < 20; ++i)
            EXPECT_EQ(loaded[i], saved[i]) << "entry " << i;

        // A later colour change does not undo the loaded named colours.
        ASSERT_TRUE(ApplyColourChoice(loaded, n, 0, 0x000001));
        for (int32_t i = 14; i < 20; ++i)
            EXPECT_EQ(loaded[i], saved[i]) << "entry " << i;
    }
}

TEST(Palette, NamedColoursSurviveAChartOfAnotherSeriesCount) {
    const ChartColourTable saved = Distinct(1);
    ChartColourTable loaded = DefaultChartColours(3);
    // A one-series palette decoded into a three-series table keeps the file positions, so the
    // saved Background copy lands on series 1. The named colours are restored, and the copies are
    // rebuilt after the third series.
    DecodePalette(EncodePalette(saved), loaded, 3);
    EXPECT_EQ(loaded[0], saved[0]);
    EXPECT_EQ(loaded[1], saved[kColourBackground]) << "entry 1 of the file read as series 1";
    for (int32_t i = 14; i < 20; ++i)
        EXPECT_EQ(loaded[i], saved[i]);
    EXPECT_EQ(loaded[3 + kCopyBackground], saved[kColourBackground]);
    EXPECT_EQ(loaded[3 + kCopyEdit], saved[kColourEdit]);
}

TEST(Palette, ShortFileLoadsAsFarAsItGoes) {
    TempDir dir;
    const std::string path = dir.File("short.pal");
    const ChartColourTable saved = Distinct(2);
    // One byte short, so the last value, the named Background at offset 60, is incomplete and
    // skipped.
    WriteFile(path, EncodePalette(saved).substr(0, 63));
    ChartColourTable loaded = DefaultChartColours(2);
    ASSERT_TRUE(LoadPaletteFile(path, loaded, 2));
    EXPECT_EQ(loaded[0], saved[0]);
    EXPECT_EQ(loaded[1], saved[1]);
    EXPECT_EQ(loaded[kColourGrid], saved[kColourGrid]);
    EXPECT_EQ(loaded[kColourBackground], 0x000000) << "its last value is cut: unchanged";
    // The Background copy follows the named Background and so keeps its default too, while the
    // Grid copy takes the loaded Grid.
    EXPECT_EQ(loaded[2 + kCopyBackground], 0x000000);
    EXPECT_EQ(loaded[2 + kCopyGrid], saved[kColourGrid]);
}

TEST(Palette, TopBytesAreCleared) {
    std::string bytes(64, '\0');
    for (std::size_t off = 0; off < 64; off += 4)
        binfields::PutI32(reinterpret_cast<unsigned char*>(bytes.data()), off, 0x7F0000FF);
    ChartColourTable c = DefaultChartColours(1);
    DecodePalette(bytes, c, 1);
    EXPECT_EQ(c[0], 0x0000FF);
    EXPECT_EQ(c[kColourBackground], 0x0000FF);
}

TEST(Palette, FilesThatCannotBeUsedShowTheFileErrorBox) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    ChartColourTable c = DefaultChartColours(1);
    const ChartColourTable before = c;
    // A missing file fails before anything is read, so the table is left as it was.
    EXPECT_FALSE(LoadPaletteFile(dir.File("missing.pal"), c, 1));
    EXPECT_EQ(c, before);
    const std::string folder = dir.File("folder.pal");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(LoadPaletteFile(folder, c, 1));
    EXPECT_FALSE(SavePaletteFile(folder, c));
    // Each of the three failures, the missing file, loading a folder and saving over a folder,
    // shows one box.
    ASSERT_EQ(bridge.Messages().size(), 3u);
    for (const auto& m : bridge.Messages())
        EXPECT_EQ(m.text.rfind("File: ", 0), 0u) << m.text;
}

} // namespace
