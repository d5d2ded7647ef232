/*
 * Checks how a file dialog filter string is split into descriptions and patterns, and how save
 * extensions and save-as names follow from it.
 */
#include "common/Filefilters.h"

#include <gtest/gtest.h>

TEST(FileFilters, SaveExtensionsOfTheTextWindowFilter) {
    const auto filters = ParseFileFilter(kLogViewFilter);
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[1].description, "Log Files (*.log)");
    EXPECT_EQ(filters[1].pattern, "*.LOG");
    EXPECT_EQ(BuildSaveExtensions(filters), (std::vector<std::string>{"txt", "LOG", "rtf"}));
    // The lookup ignores case, so "log" finds "LOG" at index 1, while the list itself keeps the
    // pattern's case.
    EXPECT_EQ(FindExtension(BuildSaveExtensions(filters), "log"), 1);
    EXPECT_EQ(FindExtension(BuildSaveExtensions(filters), "csv"), -1);
}

// The extension is replaced only after the last dot of the file name, so a dot in a folder name or
// a hidden name's leading dot gets an extension added instead.
TEST(FileFilters, SaveAsTargetName) {
    struct Case {
        const char* chosen;
        const char* ext;
        bool exists;
        const char* expected;
    } cases[] = {
        {"/d/report.log", "LOG", false, "/d/report.LOG"},
        {"/d/report.log", "LOG", true,
         "/d/report.log"}, // case-only change keeps an existing file's name
        {"/d/report.txt", "LOG", true, "/d/report.LOG"},
        {"/d/report", "txt", false, "/d/report.txt"},
        {"/d.x/report", "rtf", false, "/d.x/report.rtf"},
        {"/d/a.b.txt", "rtf", false, "/d/a.b.rtf"},
        {"/d/.hidden", "txt", false, "/d/.hidden.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsTargetName(c.chosen, c.ext, c.exists), c.expected) << c.chosen;
}
