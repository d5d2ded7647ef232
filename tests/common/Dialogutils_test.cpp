/*
 * Tests how a dialog's starting folder and a save target are found from a path and a default
 * folder, using real folders in a temporary directory, since each answer depends on what exists on
 * disk. ResolveOpenFolder gives one folder, ResolveSaveTarget a file name and a folder, and
 * OpenDialogPath maps an archive member to its archive.
 */
#include "common/Dialogutils.h"

#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// A folder "data" holding "a.sps", and a default folder "def".
class DialogFolders : public ::testing::Test {
protected:
    // Runs before each test, so every case sees "data" holding "a.sps" and an empty "def", while
    // "gone" and "nodef" never exist.
    void SetUp() override {
        fs::create_directory(dir.Path() / "data");
        fs::create_directory(dir.Path() / "def");
        testsupport::WriteFile(dir.File("data/a.sps"), "");
    }
    std::string P(const std::string& rel) const { return dir.File(rel); }

    testsupport::TempDir dir;
};

// In every case here the result is an existing folder or empty: without the path's own folder or
// an existing default it is empty, and a path running through a regular file falls back to the
// default.
TEST_F(DialogFolders, OpenFolderTable) {
    const std::string data = P("data"), def = P("def");
    const struct {
        const char* name;
        std::string path;
        std::string defaultFolder;
        std::string expected;
    } cases[] = {
        {"existing file gives its folder", P("data/a.sps"), def, data},
        {"existing folder gives itself", data, def, data},
        {"missing file in an existing folder", P("data/new.sps"), "", data},
        {"missing file in a missing folder, default exists", P("gone/new.sps"), def, def},
        {"missing file in a missing folder, no default", P("gone/new.sps"), "", ""},
        {"missing file in a missing folder, default missing", P("gone/new.sps"), P("nodef"), ""},
        {"empty path gives the default", "", def, def},
        {"empty path, missing default", "", P("nodef"), ""},
        {"invalid path counts as empty", std::string("a\0b", 3), def, def},
        {"a file used as a folder", P("data/a.sps/x.sps"), def, def},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveOpenFolder(c.path, c.defaultFolder), c.expected) << c.name;
}

TEST_F(DialogFolders, SaveTargetTable) {
    const std::string data = P("data"), def = P("def");
    const struct {
        const char* name;
        std::string path;
        std::string defaultFolder;
        std::string fileName;
        std::string folder;
    } cases[] = {
        {"existing folder: no name", data, def, "", data},
        {"existing file: its name and folder", P("data/a.sps"), def, "a.sps", data},
        {"new file in an existing folder", P("data/out.txt"), "", "out.txt", data},
        {"new file in a missing folder goes to the default", P("gone/out.txt"), def, "out.txt",
         def},
        {"new file, nowhere to go", P("gone/out.txt"), "", "out.txt", ""},
        {"empty path", "", def, "", def},
        {"empty path, missing default", "", P("nodef"), "", ""},
        {"invalid path counts as empty", std::string("o\0t", 3), def, "", def},
    };
    // A missing folder keeps the chosen file name but moves it to the default, so the name
    // survives even when no folder is found.
    for (const auto& c : cases) {
        const SaveTarget t = ResolveSaveTarget(c.path, c.defaultFolder);
        EXPECT_EQ(t.fileName, c.fileName) << c.name;
        EXPECT_EQ(t.folder, c.folder) << c.name;
    }
}

// Bare names resolve against the current directory, so the test changes into "data" and returns to
// the earlier directory at the end.
TEST_F(DialogFolders, BareNamesLiveInTheWorkingFolder) {
    const auto before = fs::current_path();
    fs::current_path(P("data"));
    EXPECT_EQ(ResolveOpenFolder("a.sps", ""), fs::current_path().string());
    const SaveTarget t = ResolveSaveTarget("new.txt", "");
    EXPECT_EQ(t.fileName, "new.txt");
    EXPECT_EQ(t.folder, fs::current_path().string());
    fs::current_path(before);
}

// Only the text before " > " counts as the archive; a lone '>' inside a file name keeps the whole
// path.
TEST(OpenDialogPath, ZipMemberGivesItsArchive) {
    EXPECT_EQ(OpenDialogPath("/d/obs.zip > day1/obs.txt"), "/d/obs.zip");
    EXPECT_EQ(OpenDialogPath("/d/obs.txt"), "/d/obs.txt");
    EXPECT_EQ(OpenDialogPath("/d/a>b.txt"), "/d/a>b.txt");
}
