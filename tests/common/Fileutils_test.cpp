#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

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
            EXPECT_EQ(Lines("first\n\nthird\rx\n" + std::string(700, 'a') + "\nlast", step, chunk),
                      expected);
            EXPECT_EQ(Lines("first\r\n\r\nthird\rx\r\n" + std::string(700, 'a') + "\r\nlast\r\n",
                            step, chunk),
                      expected);
        }
    EXPECT_TRUE(Lines("", 5, 256).empty());
}

// A file's lines end as its first line end does: CR, LF, CR LF and LF CR
// files give the same lines, through the line reader and through blocks cut
// anywhere; in an LF file a CR inside a line stays text.
TEST(LineReader, EveryLineEndReadsAlike) {
    const std::vector<std::string> lines{"first", "", "third", std::string(700, 'a'), "", "last"};
    for (const char* end : {"\n", "\r\n", "\r", "\n\r"})
        for (bool finalEnd : {true, false}) {
            SCOPED_TRACE(std::string("end ") + std::to_string(end[0]) + " " +
                         std::to_string(end[1]) + (finalEnd ? " final" : ""));
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += lines[i] + (i + 1 < lines.size() || finalEnd ? end : "");
            for (std::size_t step : {1u, 3u, 4096u}) {
                EXPECT_EQ(Lines(text, step, 256), lines);
                for (std::size_t blockBytes : {1u, 5u, 100u, 4096u}) {
                    DribbleReader src(text, step);
                    LineBlockReader blocks(src, blockBytes, 1000);
                    std::vector<std::string> got;
                    std::vector<char> block;
                    while (blocks.Next(block)) {
                        // Each block ends with the stream's line end, or the stream.
                        std::string_view rest(block.data(), block.size());
                        for (std::size_t at;
                             (at = rest.find(blocks.LineEnd())) != std::string_view::npos;) {
                            got.emplace_back(LineText(rest.substr(0, at), blocks.LineEnd()));
                            rest.remove_prefix(at + 1);
                        }
                        const std::string_view last = LineText(rest, blocks.LineEnd());
                        if (!last.empty())
                            got.emplace_back(last);
                    }
                    EXPECT_EQ(got, lines) << blockBytes;
                }
            }
        }
    EXPECT_EQ(Lines("one\nt\rwo\r\n", 2, 256), (std::vector<std::string>{"one", "t\rwo"}));
    EXPECT_EQ(Lines("one\rtwo", 2, 256), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(DetectLineEnd("abc", false), 0);
    EXPECT_EQ(DetectLineEnd("abc\r", false), 0);
    EXPECT_EQ(DetectLineEnd("abc\r", true), '\r');
    EXPECT_EQ(DetectLineEnd("abc\r\n", false), '\n');
    EXPECT_EQ(DetectLineEnd("abc\n\r", false), '\n');
    EXPECT_EQ(DetectLineEnd("abc\rx\n", false), '\r');
}

// A line longer than the limit ends the reading at its number; a line of
// the limit (its CR not counted) is still read.
TEST(LineReader, LinesLongerThanTheLimitStopTheReading) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t lines; // lines returned
        bool tooLong;
    };
    const std::string at(300, 'a');
    const std::string over(301, 'b');
    const Case cases[] = {
        {"at the limit, LF", "one\n" + at + "\nthree\n", 3, false},
        {"at the limit, CR LF", "one\r\n" + at + "\r\nthree", 3, false},
        {"at the limit, last", "one\n" + at, 2, false},
        {"one over", "one\n" + over + "\nthree\n", 1, true},
        {"one over, last", "one\n" + over, 1, true},
        {"far over, no line end", "one\n" + std::string(1 << 16, 'c'), 1, true},
    };
    for (const Case& c : cases)
        for (std::size_t step : {7u, 4096u}) {
            SCOPED_TRACE(c.name);
            DribbleReader src(c.text, step);
            LineReader reader(src, 256, 300);
            std::string_view line;
            std::size_t n = 0;
            while (reader.Next(line))
                ++n;
            EXPECT_EQ(n, c.lines);
            EXPECT_EQ(reader.LineTooLong(), c.tooLong);
            if (c.tooLong) {
                EXPECT_EQ(reader.LineNumber(), 2);
            }
            EXPECT_FALSE(reader.Next(line)); // and stays stopped
        }

    TempDir dir;
    WriteFile(dir.File("long.txt"), "x\n" + std::string(kMaxLineLength + 1, 'x'));
    std::vector<std::string> lines;
    int err = 0;
    EXPECT_FALSE(ReadFileLines(dir.File("long.txt"), lines, &err));
    EXPECT_EQ(err, EFBIG);
}

// Every way of reading a file refuses what is not a regular file, without
// waiting on a FIFO, and says so; a regular file behind a link still reads.
TEST(RegularFileReading, RefusesSpecialFilesWithoutBlocking) {
    using testsupport::FifoWatch;
    using testsupport::MakeSpecialFile;
    for (const auto& c : testsupport::SpecialCases()) {
        TempDir dir;
        const std::string path = dir.File("input.txt");
        FifoWatch watch(MakeSpecialFile(path, c.kind));
        EXPECT_EQ(RegularFileError(path), kNotRegularFileError) << c.name;
        int err = 0;
        EXPECT_EQ(OpenRegularFileForReading(path, err), -1) << c.name;
        EXPECT_EQ(err, kNotRegularFileError) << c.name;
        FileByteReader reader;
        EXPECT_FALSE(reader.Open(path)) << c.name;
        EXPECT_EQ(reader.ErrorNumber(), kNotRegularFileError) << c.name;
        std::string bytes;
        err = 0;
        EXPECT_FALSE(ReadFileBytes(path, bytes, &err)) << c.name;
        EXPECT_EQ(err, kNotRegularFileError) << c.name;
        std::vector<std::string> lines;
        err = 0;
        EXPECT_FALSE(ReadFileLines(path, lines, &err)) << c.name;
        EXPECT_EQ(err, kNotRegularFileError) << c.name;
        EXPECT_FALSE(watch.Stop()) << c.name << ": a reader waited on the FIFO";
    }

    TempDir dir;
    WriteFile(dir.File("real.txt"), "a\nb\n");
    std::filesystem::create_symlink("real.txt", dir.File("link.txt"));
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadFileLines(dir.File("link.txt"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(RegularFileError(dir.File("missing.txt")), ENOENT);
    EXPECT_EQ(RegularFileError(dir.Path().string()), EISDIR);

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    ShowFileError("/x/input.txt", kNotRegularFileError);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "File: /x/input.txt - not a regular file");
}

// The safe writer replaces only a regular file: a FIFO or socket, named or
// at the end of a chain of links, is refused with a message and stays what
// it was, with no temporary file left beside it.
TEST(SafeFileWriter, RefusesTargetsThatAreNotRegularFiles) {
    namespace fs = std::filesystem;
    using testsupport::FifoWatch;
    using testsupport::MakeSpecialFile;
    for (const auto& c : testsupport::SpecialCases()) {
        TempDir dir;
        const std::string path = dir.File("fb.prm");
        FifoWatch watch(MakeSpecialFile(path, c.kind));
        const auto before = std::distance(fs::directory_iterator(dir.Path()), {});
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        EXPECT_FALSE(WriteFileSafely(path, std::string(260, '\0'))) << c.name;
        ASSERT_EQ(bridge.Messages().size(), 1u) << c.name;
        EXPECT_EQ(bridge.Messages()[0].text, "File: " + path + " - not a regular file") << c.name;
        EXPECT_TRUE(testsupport::StillSpecial(path)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), before) << c.name;
        SafeFileWriter w(path);
        EXPECT_FALSE(w.Open()) << c.name;
        EXPECT_EQ(w.ErrorNumber(), kNotRegularFileError) << c.name;
        EXPECT_FALSE(watch.Stop()) << c.name;
    }

    // A target swapped for a FIFO while the file is written is not replaced.
    TempDir dir;
    const std::string path = dir.File("report.txt");
    WriteFile(path, "old");
    SafeFileWriter w(path);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write("new"));
    fs::remove(path);
    testsupport::MakeFifo(path);
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(w.ErrorNumber(), kNotRegularFileError);
    EXPECT_TRUE(testsupport::StillSpecial(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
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

// A save over a symbolic link lands in the file the link leads to, with the
// temporary file beside that file, and the link stays a link.
TEST(SafeFileWriter, WritesThroughSymbolicLinks) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir.File("real"));
    fs::create_directories(dir.File("links"));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it points to
        std::string target; // the file that must receive the write
    };
    const Case cases[] = {
        {"relative", {{"links/a.fbp", "../real/a.fbp"}}, "real/a.fbp"},
        {"absolute", {{"links/b.fbp", dir.File("real/b.fbp")}}, "real/b.fbp"},
        {"chain", {{"links/c.fbp", "c2.fbp"}, {"links/c2.fbp", "../real/c.fbp"}}, "real/c.fbp"},
        {"dangling", {{"links/d.fbp", "../real/d.fbp"}}, "real/d.fbp"},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) != "dangling")
            WriteFile(dir.File(c.target), "old");
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, dir.File(link));
        const std::string path = dir.File(c.links.front().first);
        ASSERT_TRUE(WriteFileSafely(path, "new", false)) << c.name;
        for (const auto& link : c.links)
            EXPECT_TRUE(fs::is_symlink(dir.File(link.first))) << c.name;
        EXPECT_EQ(ReadFile(dir.File(c.target)), "new") << c.name;
        EXPECT_EQ(ReadFile(path), "new") << c.name;
    }
    // Nothing but the files and links: no temporary file left anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("real")), {}), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("links")), {}), 5);

    // A loop of links is refused, and nothing is written.
    fs::create_symlink("loop2", dir.File("links/loop1"));
    fs::create_symlink("loop1", dir.File("links/loop2"));
    int err = 0;
    EXPECT_FALSE(WriteFileSafely(dir.File("links/loop1"), "x", false, &err));
    EXPECT_EQ(err, ELOOP);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("links")), {}), 7);
}

// The writer follows a chain of links exactly as far as the system does:
// Linux opens through 40 links and refuses the 41st with ELOOP.
TEST(SafeFileWriter, FollowsAsManyLinksAsTheSystem) {
    namespace fs = std::filesystem;
    for (const int links : {39, 40, 41}) {
        TempDir dir;
        WriteFile(dir.File("end.txt"), "old");
        // l1 -> l2 -> ... -> l<links> -> end.txt
        for (int i = 1; i <= links; ++i) {
            // Appended, not "l" + string: GCC 12 warns falsely (-Wrestrict) at -O2.
            std::string to = "end.txt";
            if (i != links) {
                to = "l";
                to += std::to_string(i + 1);
            }
            std::string from = "l";
            from += std::to_string(i);
            fs::create_symlink(to, dir.File(from));
        }
        const std::string head = dir.File("l1");
        const int fd = ::open(head.c_str(), O_RDONLY);
        const int systemError = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(systemError, links <= 40 ? 0 : ELOOP) << links << " links";

        int err = 0;
        const bool written = WriteFileSafely(head, "new", false, &err);
        EXPECT_EQ(written, systemError == 0) << links << " links";
        EXPECT_EQ(err, systemError) << links << " links";
        EXPECT_EQ(ReadFile(dir.File("end.txt")), written ? "new" : "old") << links << " links";
        EXPECT_TRUE(fs::is_symlink(head)) << links << " links";
    }
}

// Saving over a write-protected file is refused as a plain write is, and a
// replaced file keeps its permission bits. Root may write anything, so the
// checks run in a child that drops to an ordinary user first.
TEST(SafeFileWriter, RefusesWriteProtectedFilesAndKeepsModes) {
    TempDir dir;
    // The child, as another user, must be able to create files here.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string locked = dir.File("locked.txt");
    const std::string open = dir.File("open.txt");

    constexpr int kCannotDrop = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(kCannotDrop);
        }
        // Plain checks only: gtest's assertions do not cross a fork.
        int failures = 0;
        auto check = [&failures](bool ok) { failures += ok ? 0 : 1; };
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        WriteFile(locked, "kept");
        check(::chmod(locked.c_str(), 0444) == 0);
        int err = 0;
        check(!WriteFileSafely(locked, "replaced", true, &err));
        check(err == EACCES);
        check(ReadFile(locked) == "kept");
        check(bridge.Messages().size() == 1 &&
              bridge.Messages()[0].text == "File: " + locked + " - " + std::strerror(EACCES));
        // Nothing of the refused write is left behind.
        check(std::distance(std::filesystem::directory_iterator(dir.Path()), {}) == 1);

        WriteFile(open, "old");
        check(::chmod(open.c_str(), 0640) == 0);
        check(WriteFileSafely(open, "new"));
        struct stat st {};
        check(::stat(open.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640);
        check(ReadFile(open) == "new");
        ::_exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDrop)
        GTEST_SKIP() << "runs as root and cannot drop to the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a check in the child failed";
    EXPECT_EQ(ReadFile(locked), "kept");
}

TEST(NumberedFileName, FirstFreeOrLastExisting) {
    TempDir dir;
    const std::string base = dir.File("r");
    EXPECT_EQ(NumberedFileName(base, "txt", 0), base + ".00.txt");
    EXPECT_EQ(NumberedFileName(base, "txt", 1), base + ".00.txt") << "mode 1 with no file yet";
    WriteFile(base + ".00.txt", "");
    WriteFile(base + ".01.txt", "");
    WriteFile(base + ".03.txt", ""); // beyond the first gap: not looked at
    EXPECT_EQ(NumberedFileName(base, "txt", 0), base + ".02.txt");
    EXPECT_EQ(NumberedFileName(base, "txt", 1), base + ".01.txt");
    EXPECT_EQ(NumberedFileName(base, "log", 0), base + ".00.log");
    // A folder of that name is taken too: a file of that name cannot be written.
    std::filesystem::create_directory(base + ".02.txt");
    EXPECT_EQ(NumberedFileName(base, "txt", 0), base + ".04.txt");
    for (int i = 4; i < 100; ++i)
        WriteFile(Format("%s.%02d.txt", base.c_str(), i), "");
    EXPECT_EQ(NumberedFileName(base, "txt", 0), base + ".100.txt") << "no upper bound";
    EXPECT_EQ(NumberedFileName(base, "txt", 1), base + ".99.txt");
}

TEST(PathBuffers, StripInPlace) {
    const struct {
        const char* path;
        const char* baseName;
        const char* nameExt;
        const char* extension;
        const char* noExtension;
        const char* folder;
    } cases[] = {
        {"/data/survey/line12.R01", "line12", "line12.R01", ".R01", "/data/survey/line12",
         "/data/survey/"},
        {"rel/a.b.c", "a.b", "a.b.c", ".c", "rel/a.b", "rel/"},
        {"noext", "noext", "noext", "", "noext", ""},
        {"/folder/", "", "", "", "/folder/", "/folder/"},
        {"/home/u/.fbrc", ".fbrc", ".fbrc", "", "/home/u/.fbrc", "/home/u/"},
        {"/x/name.", "name", "name.", ".", "/x/name", "/x/"},
        {"/x.d/name", "name", "name", "", "/x.d/name", "/x.d/"},
        {"", "", "", "", "", ""},
    };
    using Strip = char* (*)(char*, std::size_t);
    const std::pair<Strip, const char*> fns[] = {{StripToBaseName, "StripToBaseName"},
                                                 {StripToNameExt, "StripToNameExt"},
                                                 {StripToExtension, "StripToExtension"},
                                                 {StripExtension, "StripExtension"},
                                                 {StripToFolder, "StripToFolder"}};
    for (const auto& c : cases) {
        const char* expected[] = {c.baseName, c.nameExt, c.extension, c.noExtension, c.folder};
        for (std::size_t f = 0; f < 5; ++f) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s", c.path);
            EXPECT_EQ(fns[f].first(buf, sizeof buf), buf);
            EXPECT_STREQ(buf, expected[f]) << fns[f].second << "(\"" << c.path << "\")";
        }
    }
    // A buffer without a terminator is cut at its last byte, never read past.
    char raw[8] = {'/', 'a', '/', 'b', 'c', '.', 'x', 'y'};
    EXPECT_STREQ(StripToNameExt(raw, sizeof raw), "bc.x");
    EXPECT_EQ(StripToBaseName(nullptr, 10), nullptr);
}

TEST(PathStrings, JoinNameAndExtension) {
    EXPECT_EQ(JoinPath("/data", "a.txt"), "/data/a.txt");
    EXPECT_EQ(JoinPath("", "a.txt"), "a.txt") << "not a path at the root";
    EXPECT_EQ(FileNameOf("/data/sub/a.txt"), "a.txt");
    EXPECT_EQ(FileNameOf("a.txt"), "a.txt");
    EXPECT_EQ(PathWithoutExtension("/data/sub/a.b.txt"), "/data/sub/a.b");
    EXPECT_EQ(PathWithoutExtension("a.txt"), "a");
    EXPECT_EQ(PathWithoutExtension(""), "");
}

TEST(ApplicationFolder, TheWorkingFolderAtStartUp) {
    const std::string folder = ApplicationFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder == "/" || folder.back() != '/');
    const auto before = std::filesystem::current_path();
    {
        TempDir dir;
        std::filesystem::current_path(dir.Path());
        EXPECT_EQ(ApplicationFolder(), folder) << "later changes of folder do not move it";
        std::filesystem::current_path(before);
    }
    char small[5];
    ApplicationFolderToBuffer(small, sizeof small);
    EXPECT_EQ(std::string(small), folder.substr(0, 4));
}

TEST(FileSize64, SizeAndPositionKept) {
    TempDir dir;
    const std::string path = dir.File("f.bin");
    WriteFile(path, std::string(1234, 'x'));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 100, SEEK_SET);
    EXPECT_EQ(FileSize64(f), 1234);
    EXPECT_EQ(std::ftell(f), 100);
    std::fclose(f);
    EXPECT_EQ(FileSize64(nullptr), 0);
}

TEST(SafeFileWriter, PrintfWritesDotsUnderAnyLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    TempDir dir;
    const std::string path = dir.File("n.txt");
    SafeFileWriter w(path);
    const bool ok = w.Open() && w.Printf("%.2f %s\n", 1234.5, "x") && w.Commit();
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFile(path), "1234.50 x\n");
}
