/*
 * Checks that version data read from the running program matches the build constants, that any
 * other file yields empty values with an errno in LastError, and how ISO dates map to day numbers,
 * where 0 marks a rejected date.
 */
#include "common/Versioninfo.h"

#include "Buildinfo.h"
#include "testsupport/Testsupport.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(VersionInfo, RunningProgramHasTheBuildValues) {
    Utils::VersionInfo v;
    EXPECT_EQ(v.ProductVersion(), LODREX_CMAKE_VERSION);
    EXPECT_EQ(v.ProductName(), "Lodrex");
    EXPECT_FALSE(v.LegalCopyright().empty());
    EXPECT_EQ(v.Fixed().signature, 0xFEEF04BDu);
    // The fixed file version keeps the major part in the high 16 bits and the minor part in the
    // low 16, so 5 and 4 give 0x00050004.
    EXPECT_EQ(v.Fixed().fileVersionMS, (5u << 16) | 4u);
    EXPECT_EQ(v.BuildDate(), LODREX_BUILD_DATE);
    EXPECT_GT(v.BuildDayNumber(), 40000); // after 2009
    EXPECT_EQ(v.LastError(), 0u);
}

TEST(VersionInfo, OtherFilesHaveNone) {
    testsupport::TempDir dir;
    const std::string other = dir.File("other");
    testsupport::WriteFile(other, "x");
    Utils::VersionInfo v;
    v.SetFileName(other);
    EXPECT_EQ(v.ProductVersion(), "");
    EXPECT_EQ(v.LegalCopyright(), "");
    EXPECT_EQ(v.BuildDayNumber(), 0);
    // A readable file without version data reports ENODATA, while a path that does not exist
    // reports ENOENT.
    EXPECT_EQ(v.LastError(), static_cast<std::uint32_t>(ENODATA));
    v.SetFileName(dir.File("missing"));
    EXPECT_EQ(v.LastError(), static_cast<std::uint32_t>(ENOENT));
}

TEST(VersionInfo, DayNumbers) {
    EXPECT_EQ(Utils::DayNumberOfIsoDate("1899-12-31"), 1);
    // Day 1 is 1899-12-31, January 1900 adds 31 days and February 1900 is counted with 28, so
    // 1900-03-01 is 1 + 31 + 28 + 1 = 61.
    EXPECT_EQ(Utils::DayNumberOfIsoDate("1900-03-01"), 61);
    EXPECT_EQ(Utils::DayNumberOfIsoDate("2024-02-29"), 45351);
    EXPECT_EQ(Utils::DayNumberOfIsoDate(""), 0);
    EXPECT_EQ(Utils::DayNumberOfIsoDate("2024-13-01"), 0);
    // 1899-12-30 would be day 0, the error value, so it is rejected like malformed or out-of-range
    // dates.
    EXPECT_EQ(Utils::DayNumberOfIsoDate("1899-12-30"), 0);
}
