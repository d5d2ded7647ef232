/*
 * Exercises the recent-projects file, a run of records of kRecentProjectRecordSize bytes, each
 * holding a NUL-ended path. It also covers the start-up move of project files into a Project
 * folder. Each fixture installs a scripted bridge that collects the messages the code reports, and
 * writes project files into a temporary folder so that their paths exist. Reading skips the first
 * record, drops paths that are not on disk, reads at most six records after it and stops at a
 * short record. Writing puts the current project first and leaves the old file as it was when the
 * write fails.
 */
#include "app/Recentprojects.h"

#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds one record as a reader finds it: the path at the start of a zero-filled record, so the
// byte right after the path ends it. For "a.fbp", bytes 0 to 4 hold the name, byte 5 stays NUL and
// the 'x' lands at byte 6, which a reader must ignore.
std::string Record(const std::string& path) {
    std::string r(kRecentProjectRecordSize, '\0');
    r.replace(0, path.size(), path);
    // Bytes after the NUL carry no meaning.
    if (path.size() + 2 < r.size())
        r[path.size() + 1] = 'x';
    return r;
}

// Members are built in the order declared, so the bridge exists before the installer that puts it
// in place, and outlives it. Every message the code under test reports lands in bridge.Messages().
class RecentProjectsTest : public ::testing::Test {
protected:
    // Writes a minimal project so the returned path exists on disk; the reader keeps only such
    // paths.
    std::string Project(const std::string& name) {
        const std::string path = dir.File(name);
        testsupport::WriteFile(path, "[APPLICATION]\n");
        return path;
    }

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
};

} // namespace

// A file that is not there makes the read return false and empties the list, even of a stale
// entry. It also gives exactly one message, which names the file.
TEST_F(RecentProjectsTest, MissingFileIsReportedOnce) {
    std::vector<std::string> recent{"left over"};
    EXPECT_FALSE(ReadRecentProjectsFile(dir.File("fb.prm"), dir.Path().string(), recent));
    EXPECT_TRUE(recent.empty());
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_NE(bridge.Messages()[0].text.find(dir.File("fb.prm")), std::string::npos);
}

// a is both the first record and the fourth listed one. The first is skipped by its place, not by
// its value, so a still appears in the result between c and d.
TEST_F(RecentProjectsTest, CurrentRecordSkippedMissingPathsDropped) {
    const std::string a = Project("a.fbp"), b = Project("b.fbp"), c = Project("c.fbp"),
                      d = Project("d.fbp");
    const std::string gone1 = dir.File("gone1.fbp"), gone2 = dir.File("gone2.fbp");
    std::string bytes = Record(a); // the project current at the last close
    for (const std::string& p : {b, gone1, c, a, gone2, d})
        bytes += Record(p);
    // The seventh file exists, so it is absent from the result only because it lies past the
    // records read.
    bytes += Record(Project("seventh.fbp")); // beyond six records
    testsupport::WriteFile(dir.File("fb.prm"), bytes);

    std::vector<std::string> recent;
    ASSERT_TRUE(ReadRecentProjectsFile(dir.File("fb.prm"), dir.Path().string(), recent));
    EXPECT_EQ(recent, (std::vector<std::string>{b, c, a, d}));
    // The paths dropped for not being on disk are dropped without a message.
    EXPECT_TRUE(bridge.Messages().empty());

    // A short last record ends the reading; a relative path is taken in the
    // application folder.
    testsupport::WriteFile(dir.File("fb.prm"),
                           Record("") + Record("a.fbp") + Record(c).substr(0, 100));
    ASSERT_TRUE(ReadRecentProjectsFile(dir.File("fb.prm"), dir.Path().string(), recent));
    // The same vector is passed again and holds only a afterwards, so the read replaces the list
    // rather than adding to it. "a.fbp" comes back as dir.File("a.fbp"), and c, though on disk, is
    // lost with its short record.
    EXPECT_EQ(recent, (std::vector<std::string>{a}));
}

TEST_F(RecentProjectsTest, WrittenWholeAtClose) {
    const std::string path = dir.File("fb.prm");
    // An empty current project and an empty list still give one record, all NUL.
    ASSERT_TRUE(WriteRecentProjectsFile(path, "", {}));
    EXPECT_EQ(testsupport::ReadFile(path), std::string(kRecentProjectRecordSize, '\0'));

    const std::string b = Project("b.fbp"), a = Project("a.fbp");
    // A slash and a full record of letters: longer than a record even before its NUL.
    const std::string tooLong = "/" + std::string(kRecentProjectRecordSize, 'p');
    ASSERT_TRUE(WriteRecentProjectsFile(path, b, {b, tooLong, a}));
    const std::string bytes = testsupport::ReadFile(path);
    // Four paths are given, the current b and three listed ones, but only three records are
    // written, the last holding a. Read back, the first record is skipped, giving b then a.
    ASSERT_EQ(bytes.size(), 3 * kRecentProjectRecordSize);
    EXPECT_EQ(bytes.substr(0, b.size() + 1), b + '\0');
    EXPECT_EQ(bytes.substr(2 * kRecentProjectRecordSize, a.size() + 1), a + '\0');

    std::vector<std::string> recent;
    ASSERT_TRUE(ReadRecentProjectsFile(path, dir.Path().string(), recent));
    EXPECT_EQ(recent, (std::vector<std::string>{b, a}));

    // A failed write leaves the old file whole and says so.
    ASSERT_FALSE(WriteRecentProjectsFile(dir.File("no-such-folder/fb.prm"), a, {}));
    // The bridge was never cleared here and the earlier calls reported nothing, so this one
    // message is the failure's.
    EXPECT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
}

// An fb.prm that is a FIFO, a socket or a link to one is neither read (which
// would wait on the FIFO for ever) nor replaced by a regular file at close:
// both say that it is not a regular file.
TEST_F(RecentProjectsTest, SpecialFilesAreNeitherReadNorReplaced) {
    // Each case gets its own folder and a cleared bridge, so the two messages counted are this
    // case's read and write alone. The watch must report false; a true result is taken as the
    // reader having waited on the FIFO.
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir here;
        const std::string path = here.File("fb.prm");
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
        bridge.Clear();
        std::vector<std::string> recent{"left over"};
        EXPECT_FALSE(ReadRecentProjectsFile(path, here.Path().string(), recent));
        EXPECT_TRUE(recent.empty());
        EXPECT_FALSE(WriteRecentProjectsFile(path, Project("a.fbp"), {}));
        EXPECT_FALSE(watch.Stop()) << "the reader waited on the FIFO";
        EXPECT_TRUE(testsupport::StillSpecial(path));
        EXPECT_EQ(bridge.Messages().size(), 2u);
        for (const auto& m : bridge.Messages())
            EXPECT_EQ(m.text, "File: " + path + " - not a regular file");
    }
}

// Of the seven files, those named .fbp, .rsf, .osf and .cps move, while x.txt stays for its
// extension and z.FBP for its upper-case one. y.fbp stays because Project/y.fbp already exists,
// and a line says so.
TEST_F(RecentProjectsTest, StartUpMoveNeverOverwrites) {
    const std::string app = dir.Path().string();
    for (const char* name : {"x.fbp", "x.rsf", "x.osf", "x.txt", "y.fbp", "y.cps", "z.FBP"})
        testsupport::WriteFile(dir.File(name), std::string("new ") + name);
    std::filesystem::create_directory(dir.File("Project"));
    testsupport::WriteFile(dir.File("Project/y.fbp"), "old y");

    const std::vector<std::string> lines = MoveProjectFilesToProjectFolder(app);
    const std::string to = " to " + app + "/Project/";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Moved file x.fbp" + to, "Moved file x.rsf" + to, "Moved file x.osf" + to,
                         "Not moved file y.fbp: " + app + "/Project/y.fbp already exists",
                         "Moved file y.cps" + to}));
    // Moved content is intact, and the refused move changed neither the old copy in Project nor
    // the new file beside it.
    EXPECT_EQ(testsupport::ReadFile(dir.File("Project/x.osf")), "new x.osf");
    EXPECT_EQ(testsupport::ReadFile(dir.File("Project/y.fbp")), "old y");
    EXPECT_EQ(testsupport::ReadFile(dir.File("y.fbp")), "new y.fbp");
    EXPECT_TRUE(FileExists(dir.File("x.txt")));
    EXPECT_TRUE(FileExists(dir.File("z.FBP"))); // names are case-sensitive here
    EXPECT_FALSE(FileExists(dir.File("x.fbp")));
}

// With no Project folder the move makes one. The second call reports nothing, so the files now in
// Project are not found again.
TEST_F(RecentProjectsTest, StartUpMoveCreatesTheFolderAndFindsNothingTwice) {
    testsupport::TempDir app;
    testsupport::WriteFile(app.File("p.fbp"), "p");
    testsupport::WriteFile(app.File("p.rsf"), "r");
    const std::string folder = app.Path().string();
    EXPECT_EQ(MoveProjectFilesToProjectFolder(folder).size(), 2u);
    EXPECT_TRUE(DirectoryExists(app.File("Project")));
    EXPECT_TRUE(MoveProjectFilesToProjectFolder(folder).empty());
}
