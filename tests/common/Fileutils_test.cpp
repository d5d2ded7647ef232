#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A byte source that hands out its text a few bytes at a time, so lines
// straddle every refill.
class DribbleReader final : public ByteReader {
public:
    DribbleReader(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override {
        std::size_t k = std::min({n, step_, text_.size() - pos_});
        std::copy_n(text_.data() + pos_, k, buffer);
        pos_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    std::string text_;
    std::size_t step_;
    std::size_t pos_ = 0;
};

std::vector<std::string> Lines(const std::string& text, std::size_t step, std::size_t chunk) {
    DribbleReader src(text, step);
    LineReader reader(src, chunk);
    std::vector<std::string> out;
    std::string_view line;
    while (reader.Next(line))
        out.emplace_back(line);
    return out;
}

} // namespace

TEST(LineReader, CrLfAndLfReadAlikeAtAnyChunking) {
    const std::vector<std::string> expected{"first", "", "third\rx", std::string(700, 'a'), "last"};
    for (std::size_t step : {1u, 3u, 7u, 4096u})
        for (std::size_t chunk : {256u, 65536u}) {
            EXPECT_EQ(Lines("first\n\nthird\rx\n" + std::string(700, 'a') + "\nlast", step, chunk), expected);
            EXPECT_EQ(Lines("first\r\n\r\nthird\rx\r\n" + std::string(700, 'a') + "\r\nlast\r\n", step, chunk),
                      expected);
        }
    EXPECT_TRUE(Lines("", 5, 256).empty());
}

TEST(SafeFileWriter, ReplacesWholeOrLeavesOldFile) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    WriteFile(path, "old contents");
    {
        SafeFileWriter w(path);
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write("new"));
        // Abandoned without Commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    EXPECT_TRUE(WriteFileSafely(path, "replaced\r\n"));
    EXPECT_EQ(ReadFile(path), "replaced\r\n");

    // A target whose folder is a regular file cannot be written: one error box.
    EXPECT_FALSE(WriteFileSafely(path + "/inner.txt", "x"));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text.rfind("File: " + path + "/inner.txt - ", 0), 0u);
    EXPECT_EQ(ReadFile(path), "replaced\r\n");
}
