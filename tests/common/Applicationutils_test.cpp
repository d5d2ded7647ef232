/*
 * Checks the product identity strings and the recent-files list: the name, the version as text and
 * as a number, the main window title with and without a word after the product name, how
 * UpdateRecentFilesList orders, deduplicates and caps a list, and the caption shown for a recent
 * file.
 */
#include "common/Applicationutils.h"

#include <gtest/gtest.h>

TEST(Identity, NameVersionAndTitle) {
    EXPECT_EQ(ProductName(), "Lodrex");
    EXPECT_EQ(ProductVersionText(), "5.04");
    EXPECT_EQ(ProductVersionNumber(), 5.04);
    EXPECT_EQ(MainWindowTitle(""), "Holmgate - Lodrex - 5.04");
    EXPECT_EQ(MainWindowTitle("demo"), "Holmgate - Lodrex demo - 5.04");
}

TEST(RecentFiles, HeadDuplicatesAndCap) {
    using List = std::vector<std::string>;
    const struct {
        const char* name;
        List before;
        std::string newPath;
        List after;
    } cases[] = {
        {"third moves to the head, others keep their order",
         {"/a", "/b", "/c", "/d"},
         "/c",
         {"/c", "/a", "/b", "/d"}},
        {"empty path inserts nothing", {"/a", "/b"}, "", {"/a", "/b"}},
        {"duplicates keep their earliest place",
         {"/a", "/b", "/a", "/c", "/b"},
         "",
         {"/a", "/b", "/c"}},
        {"eight after the insertion end as six",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7"},
         "/n",
         {"/n", "/1", "/2", "/3", "/4", "/5"}},
        {"case matters", {"/Data/p.fbp"}, "/data/p.fbp", {"/data/p.fbp", "/Data/p.fbp"}},
        {"into an empty list", {}, "/p", {"/p"}},
    };
    // Each case copies its starting list, applies one insertion and compares the whole list; in
    // the cap case seven entries plus the new path make eight, so the last two drop and six
    // remain.
    for (const auto& c : cases) {
        List list = c.before;
        UpdateRecentFilesList(list, c.newPath);
        EXPECT_EQ(list, c.after) << c.name;
    }
    // The caption drops the folder and only the last extension, so the dot inside "North Sea.2019"
    // stays.
    EXPECT_EQ(RecentFileCaption("/home/u/Project/North Sea.2019.fbp"), "North Sea.2019");
}
