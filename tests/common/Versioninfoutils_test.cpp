/*
 * Tests KeepVersionedCopy, which copies a program into the application folder as
 * "<name>.<version>". It never overwrites an existing copy and reports failures through the
 * optional errno out-parameter. It declines a program that lies in a subfolder and leaves no stray
 * files behind.
 */
#include "common/Versioninfoutils.h"

#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

TEST(KeepVersionedCopy, CopiesOnceAndNeverTouchesAnExistingCopy) {
    TempDir dir;
    const std::string program = dir.File("lodrex");
    WriteFile(program, "program bytes v1");
    // Giving the owner execute permission lets the check below show that the copy keeps it.
    fs::permissions(program, fs::perms::owner_all);
    int err = -1;
    ASSERT_TRUE(KeepVersionedCopy(program, dir.Path().string(), "Lodrex", "5.04", &err));
    EXPECT_EQ(err, 0);
    const std::string copy = dir.File("Lodrex.5.04");
    EXPECT_EQ(ReadFile(copy), "program bytes v1");
    EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none)
        << "the copy stays runnable";

    WriteFile(program, "program bytes v2");
    // The second call still returns true because the wanted copy exists, and the changed program
    // bytes are not copied over it.
    EXPECT_TRUE(KeepVersionedCopy(program, dir.Path().string(), "Lodrex", "5.04"));
    EXPECT_EQ(ReadFile(copy), "program bytes v1") << "an existing copy is never touched";
    // Two entries mean only the program and its copy remain, so any temporary used while copying
    // was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}

TEST(KeepVersionedCopy, NothingOutsideTheApplicationFolderNorOnFailure) {
    TempDir dir;
    fs::create_directory(dir.Path() / "bin");
    const std::string program = dir.File("bin/lodrex");
    WriteFile(program, "x");
    int err = -1;
    // The program lies in bin, a subfolder of the application folder, so nothing is copied and err
    // is reset to 0 rather than left at -1.
    EXPECT_FALSE(KeepVersionedCopy(program, dir.Path().string(), "Lodrex", "5.04", &err));
    EXPECT_EQ(err, 0) << "not an error: just nothing to keep";
    EXPECT_FALSE(fs::exists(dir.Path() / "Lodrex.5.04"));

    // A program file that cannot be read: false with the errno, no exception,
    // nothing left behind.
    EXPECT_FALSE(KeepVersionedCopy(dir.File("bin"), dir.Path().string(), "Lodrex", "5.04", &err));
    EXPECT_EQ(err, EISDIR);
    // The single remaining entry is the bin folder itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}
