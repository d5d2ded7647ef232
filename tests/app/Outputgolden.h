#pragma once
// Golden files of the output writers: every file a case writes is compared
// byte for byte (CR LF included) with the committed copy under
// tests/data/outputs/<case>/. Run the tests with LODREX_UPDATE_GOLDEN=1 to
// write the copies anew: each case that rewrites its copies fails, naming
// them; read the diff before committing it (see testsupport::UpdatingGolden).
#include "testsupport/Testsupport.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace outputgolden {

inline std::filesystem::path GoldenFolder(const std::string& caseName) {
    return std::filesystem::path(LODREX_TEST_DATA) / "outputs" / caseName;
}

inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Compares the files of folder with the golden copies in golden; while
// updating, replaces the copies with them and fails.
inline void ExpectFolderMatchesGolden(const std::filesystem::path& folder,
                                      const std::filesystem::path& golden) {
    const std::vector<std::string> written = FileNames(folder);
    if (testsupport::UpdatingGolden()) {
        std::filesystem::remove_all(golden);
        std::filesystem::create_directories(golden);
        for (const std::string& name : written)
            std::filesystem::copy_file(folder / name, golden / name);
        testsupport::ReportGoldenRewritten(golden.string());
        return;
    }
    ASSERT_EQ(written, FileNames(golden)) << "files of " << golden.string();
    for (const std::string& name : written)
        EXPECT_EQ(testsupport::ReadFile((folder / name).string()),
                  testsupport::ReadFile((golden / name).string()))
            << golden.string() << "/" << name;
}

// The same against the committed copies of the case.
inline void ExpectMatchesGolden(const std::filesystem::path& folder, const std::string& caseName) {
    ExpectFolderMatchesGolden(folder, GoldenFolder(caseName));
}

// Thursday 07 March 2024, 2:05 in the afternoon.
inline std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    return t;
}

} // namespace outputgolden
