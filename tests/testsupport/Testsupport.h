#pragma once
// Helpers shared by the tests: temporary folders, the demo project and
// small file utilities.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes folder the working folder while the object lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_;
};

// The demo project as it stands in the source tree.
std::filesystem::path DemoFolder();
// The committed demo's files that the generator writes, relative to DemoFolder(). The tests
// read only these: anything else there was written by someone running the program in it.
const std::vector<std::string>& DemoFiles();

// A wait for the end of a compute run over the demo gives up after this: the run takes about
// a second in the sanitizer build on a busy machine, so one still going after a minute hangs.
constexpr int kDemoRunTimeoutMs = 60000;

// A copy of the demo project in a fresh temporary folder, which is the
// working folder while the object lives: the program takes it for its
// application folder, and the project's folders are relative to it.
class DemoCopy {
public:
    DemoCopy();

    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The demo project file in the copy.
    std::string ProjectFile() const { return dir_.File("Project/demo.fbp"); }

private:
    TempDir dir_; // left before it is removed
    WorkingFolder working_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// 8-bit text as UTF-16, little- or big-endian, with or without its byte-order
// mark: what a reader must refuse.
std::string Utf16Text(const std::string& text, bool bigEndian, bool mark);

// Golden files are rewritten in one explicit step: run the tests that
// compare them with LODREX_UPDATE_GOLDEN=1 (no other value, and no other
// variable, rewrites anything). Every test that rewrites a golden file then
// fails, naming the file, so a regenerating run never passes: read the diff
// and run the tests again without the variable.
bool UpdatingGolden();
// Fails the running test for a golden file it has just rewritten.
void ReportGoldenRewritten(const std::string& path);
// Compares text with the golden file at path, or, while updating, rewrites
// the file with it and fails.
void ExpectMatchesGoldenFile(const std::string& text, const std::string& path);

} // namespace testsupport
