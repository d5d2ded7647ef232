#include "input/Datapreview.h"

#include "common/Messageboxes.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using Lines = std::vector<std::string>;

} // namespace

// Lines come without their ends; the bounds in lines and bytes cut the
// preview, and a line the byte bound cuts is left out unless it is alone.
TEST(DataPreview, BoundsInLinesAndBytes) {
    TempDir dir;
    const std::string path = dir.File("picks.txt");
    WriteFile(path, "aaaa\r\nbb\rbb\n\ncccc\ndddd"); // 22 bytes, last line without an end

    struct Case {
        const char* name;
        std::size_t maxLines, maxBytes;
        Lines lines;
        bool truncated;
    };
    const Case cases[] = {
        {"whole file", 500, 1 << 20, {"aaaa", "bb\rbb", "", "cccc", "dddd"}, false},
        {"as many lines as the file", 5, 1 << 20, {"aaaa", "bb\rbb", "", "cccc", "dddd"}, false},
        {"fewer lines", 2, 1 << 20, {"aaaa", "bb\rbb"}, true},
        {"bytes end on a line end", 500, 13, {"aaaa", "bb\rbb", ""}, true},
        {"bytes cut a line", 500, 15, {"aaaa", "bb\rbb", ""}, true},
        {"bytes cut the only line", 500, 3, {"aaa"}, true},
        {"bytes as many as the file", 500, 22, {"aaaa", "bb\rbb", "", "cccc", "dddd"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const data_preview_struct preview = ReadDataPreview(path, c.maxLines, c.maxBytes);
        EXPECT_FALSE(preview.failed);
        EXPECT_EQ(preview.lines, c.lines);
        EXPECT_EQ(preview.truncated, c.truncated);
    }
}

// CR, LF, CR LF and LF CR line ends show the same lines, and a byte bound
// right after a line end keeps the line before it.
TEST(DataPreview, EveryLineEndShowsTheSameLines) {
    TempDir dir;
    const std::string path = dir.File("ends.txt");
    for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
        SCOPED_TRACE(std::string("end ") + std::to_string(end[0]));
        const std::string e(end);
        WriteFile(path, "aaaa" + e + "bbbb" + e + e + "cc");
        EXPECT_EQ(ReadDataPreview(path).lines, (Lines{"aaaa", "bbbb", "", "cc"}));
        // The bound falls just after the second line's end.
        const data_preview_struct cut = ReadDataPreview(path, 500, 8 + 2 * e.size());
        EXPECT_EQ(cut.lines, (Lines{"aaaa", "bbbb"}));
        EXPECT_TRUE(cut.truncated);
    }
}

// Zip members read like files; a file that does not open says why; no path
// is an empty preview.
TEST(DataPreview, SourcesAndFailures) {
    TempDir dir;
    const std::string zipPath = dir.File("survey.zip");
    zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const char* member : {"first.txt", "second.txt"}) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, member, &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        const std::string text = std::string(member) + "\r\nline 2\r\n";
        ASSERT_EQ(zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

    EXPECT_EQ(ReadDataPreview(zipPath + " > second.txt").lines, (Lines{"second.txt", "line 2"}));
    EXPECT_EQ(ReadDataPreview(zipPath).lines, (Lines{"first.txt", "line 2"}));
    const data_preview_struct noMember = ReadDataPreview(zipPath + " > third.txt");
    EXPECT_TRUE(noMember.failed);
    EXPECT_TRUE(noMember.lines.empty());

    const data_preview_struct missing = ReadDataPreview(dir.File("gone.txt"));
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.error_number, ENOENT);

    const data_preview_struct none = ReadDataPreview("");
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(none.lines.empty());
}

// The Data Format preview of a FIFO, a socket or a link to one fails at once
// with the reason, as a plain file and as a zip archive.
TEST(DataPreview, SpecialFilesFailWithoutBlocking) {
    for (const auto& c : testsupport::SpecialCases()) {
        for (const char* name : {"data.txt", "data.zip"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            TempDir dir;
            const std::string path = dir.File(name);
            testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
            const data_preview_struct preview = ReadDataPreview(path);
            EXPECT_FALSE(watch.Stop()) << "the preview waited on the FIFO";
            EXPECT_TRUE(preview.failed);
            EXPECT_EQ(preview.error_number, kNotRegularFileError);
            EXPECT_TRUE(preview.lines.empty());
        }
    }
}
