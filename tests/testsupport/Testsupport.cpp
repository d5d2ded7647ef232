/*
 * Implements the shared test helpers: a folder from mkdtemp that is deleted on destruction, a
 * working-folder switch that is undone on destruction, and a demo copy built on both. Byte-exact
 * file reading and writing back a UTF-16 encoder and the golden-file check, which either compares
 * or rewrites and then fails.
 */
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lodrex-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal just leaves the
    // folder.
    std::filesystem::remove_all(path_, ec);
}

WorkingFolder::WorkingFolder(const std::filesystem::path& folder)
    : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ec;
    // Non-throwing restore, since a destructor must not throw.
    std::filesystem::current_path(before_, ec);
}

std::filesystem::path DemoFolder() {
    return std::filesystem::path(LODREX_SOURCE_DIR) / "examples" / "demo";
}

const std::vector<std::string>& DemoFiles() {
    static const std::vector<std::string> files{
        "Data/line5001.fb", "Data/line5002.fb", "Data/line5003.fb", "Project/demo.fbp",
        "Receivers/demo.r", "Sources/demo.s",   "demo_truth.txt"};
    return files;
}

namespace {

// File by file: a demo folder someone has run the program in also holds what it wrote there.
const std::filesystem::path& CopyDemoInto(const std::filesystem::path& folder) {
    for (const std::string& name : DemoFiles()) {
        // Names such as "Data/line5001.fb" need their parent folder first.
        std::filesystem::create_directories((folder / name).parent_path());
        std::filesystem::copy_file(DemoFolder() / name, folder / name);
    }
    // The project's output folder, empty as committed.
    std::filesystem::create_directories(folder / "Output");
    return folder;
}

} // namespace

// dir_ is declared before working_, so the folder exists before it becomes the working folder.
DemoCopy::DemoCopy() : working_(CopyDemoInto(dir_.Path())) {}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Utf16Text(const std::string& text, bool bigEndian, bool mark) {
    std::string out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each byte becomes one code unit: "ab", little-endian without mark, gives a 0 b 0.
    for (char c : text) {
        if (bigEndian)
            out += '\0';
        out += c;
        if (!bigEndian)
            out += '\0';
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool UpdatingGolden() {
    const char* v = std::getenv("LODREX_UPDATE_GOLDEN");
    // Only the exact value "1" counts; "true" or "yes" does not.
    return v && std::strcmp(v, "1") == 0;
}

void ReportGoldenRewritten(const std::string& path) {
    ADD_FAILURE() << "golden file rewritten: " << path
                  << "\nread the diff, then run the tests again without LODREX_UPDATE_GOLDEN";
}

void ExpectMatchesGoldenFile(const std::string& text, const std::string& path) {
    if (UpdatingGolden()) {
        WriteFile(path, text);
        ReportGoldenRewritten(path);
        // Returning here keeps the test from comparing against the file it just wrote.
        return;
    }
    EXPECT_EQ(text, ReadFile(path)) << "golden file " << path;
}

} // namespace testsupport
