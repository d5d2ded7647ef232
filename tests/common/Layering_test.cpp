// The core library must stay free of Qt: only files under a ui/ folder may
// include a Qt header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(Layering, NoQtIncludeOutsideUiFolders) {
    namespace fs = std::filesystem;
    std::string offenders;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(LODREX_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().generic_string();
        if (path.find("/ui/") != std::string::npos)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            const auto hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#' ||
                line.find("include") == std::string::npos)
                continue;
            const auto open = line.find_first_of("<\"");
            if (open != std::string::npos && open + 1 < line.size() && line[open + 1] == 'Q')
                offenders += path + ":" + std::to_string(n) + ": " + line + "\n";
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders;
}
