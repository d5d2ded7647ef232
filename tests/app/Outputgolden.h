#pragma once
// Golden files of the output writers: every file a case writes is compared
// byte for byte (CR LF included) with the committed copy under
// tests/data/outputs/<case>/. Run the tests with LODREX_UPDATE_GOLDEN=1 to
// write the copies anew (then read the diff before committing it).
#include "testsupport/Testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace outputgolden {

inline bool Updating() {
    const char* v = std::getenv("LODREX_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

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

// Compares the files of folder with the case's golden copies (or writes them).
inline void ExpectMatchesGolden(const std::filesystem::path& folder, const std::string& caseName) {
    const std::filesystem::path golden = GoldenFolder(caseName);
    const std::vector<std::string> written = FileNames(folder);
    if (Updating()) {
        std::filesystem::remove_all(golden);
        std::filesystem::create_directories(golden);
        for (const std::string& name : written)
            std::filesystem::copy_file(folder / name, golden / name);
        return;
    }
    ASSERT_EQ(written, FileNames(golden)) << "files of case " << caseName;
    for (const std::string& name : written)
        EXPECT_EQ(testsupport::ReadFile((folder / name).string()),
                  testsupport::ReadFile((golden / name).string()))
            << caseName << "/" << name;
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
