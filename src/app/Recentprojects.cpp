/*
 * Reads and writes the recent-projects file as fixed-width, NUL-padded path records, and at
 * start-up moves project files out of the application folder into its project folder.
 * ReadRecentProjectsFile discards the first record and keeps the later records that name an
 * existing regular file, resolving relative paths against the application folder. It then hands
 * the list to UpdateRecentFilesList. WriteRecentProjectsFile builds the whole file image in memory
 * and passes it to WriteFileSafely in one call. The move routine reports each outcome as a text
 * line rather than stopping at the first error.
 */
#include "app/Recentprojects.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Reads exactly n bytes; false at the end of the file or on an error.
bool ReadRecord(FileByteReader& file, char* buffer, std::size_t n) {
    // Loops because one ReadBytes call may return fewer bytes than asked, so a partial record at
    // the end of the file counts as a failure.
    std::size_t got = 0;
    while (got < n) {
        const std::ptrdiff_t k = file.ReadBytes(buffer + got, n - got);
        if (k <= 0)
            return false;
        got += static_cast<std::size_t>(k);
    }
    return true;
}

std::string RecordPath(const char* record) {
    // A record without a NUL is cut where a path of the record's width ends.
    return std::string(record, strnlen(record, kRecentProjectRecordSize - 1));
}

// Each call adds exactly one record, so record k always starts at k times
// kRecentProjectRecordSize; a path that is too long leaves its record all NUL.
void AppendRecord(std::string& bytes, const std::string& path) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kRecentProjectRecordSize, '\0');
    if (path.size() < kRecentProjectRecordSize)
        std::memcpy(bytes.data() + start, path.data(), path.size());
}

// Strict less-than keeps room for the terminating NUL: a 259-byte path fits and a 260-byte one
// does not.
bool Fits(const std::string& path) {
    return path.size() < kRecentProjectRecordSize;
}

} // namespace

bool ReadRecentProjectsFile(const std::string& path, const std::string& applicationFolder,
                            std::vector<std::string>& recent) {
    recent.clear();
    FileByteReader file;
    if (!file.Open(path)) {
        ShowFileError(path, file.ErrorNumber());
        return false;
    }
    char record[kRecentProjectRecordSize];
    // The first record is read only to skip it; if even that one is missing, the list stays empty
    // and the function still returns true.
    if (ReadRecord(file, record, sizeof record)) {
        for (std::size_t k = 0; k < kMaxRecentFiles; ++k) {
            if (!ReadRecord(file, record, sizeof record))
                break;
            std::string entry = RecordPath(record);
            // An all-NUL record gives an empty path and is skipped without ending the loop.
            if (entry.empty())
                continue;
            if (fs::path(entry).is_relative())
                entry = JoinPath(applicationFolder, entry);
            std::error_code ec;
            // The error_code overload stops a missing or unreadable path from throwing; such
            // entries are simply dropped.
            if (fs::is_regular_file(entry, ec))
                recent.push_back(std::move(entry));
        }
    }
    UpdateRecentFilesList(recent, "");
    return true;
}

bool WriteRecentProjectsFile(const std::string& path, const std::string& current,
                             const std::vector<std::string>& recent) {
    std::string bytes;
    bytes.reserve(kRecentProjectRecordSize * (recent.size() + 1));
    // Record 0 is always written, empty when current is too long, so the recent records always
    // begin at the second slot.
    AppendRecord(bytes, Fits(current) ? current : std::string());
    for (const std::string& entry : recent)
        if (Fits(entry))
            AppendRecord(bytes, entry);
    return WriteFileSafely(path, bytes);
}

std::vector<std::string> MoveProjectFilesToProjectFolder(const std::string& applicationFolder) {
    std::vector<std::string> lines;
    const std::string projectFolder = JoinPath(applicationFolder, kProjectFolderName);
    std::error_code ec;
    if (!fs::is_directory(projectFolder, ec)) {
        fs::create_directory(projectFolder, ec);
        if (ec) {
            lines.push_back("Unable to create folder " + projectFolder + " - " + ec.message());
            return lines;
        }
    }

    std::vector<std::string> found;
    for (fs::directory_iterator it(applicationFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == ".fbp")
            found.push_back(it->path().filename().string());
    }
    // Sorting by file name makes the move order and the report lines independent of directory
    // enumeration order.
    std::sort(found.begin(), found.end());

    static const char* const kExtensions[] = {".fbp", ".rsf", ".cps", ".rps", ".osf"};
    const std::string target = applicationFolder + "/" + kProjectFolderName + "/";
    for (const std::string& project : found) {
        // Every found name ends in ".fbp", so dropping four characters leaves the base:
        // "Survey.fbp" gives "Survey".
        const std::string base = project.substr(0, project.size() - 4);
        for (const char* extension : kExtensions) {
            const std::string name = base + extension;
            const std::string from = JoinPath(applicationFolder, name);
            const std::string to = JoinPath(projectFolder, name);
            std::error_code e;
            if (!fs::exists(from, e))
                continue;
            // An existing target is reported and left alone, so rename never gets the chance to
            // replace it.
            if (fs::exists(to, e)) {
                lines.push_back("Not moved file " + name + ": " + target + name +
                                " already exists");
                continue;
            }
            fs::rename(from, to, e);
            if (e)
                lines.push_back("Unable to move file " + name + " to " + target + " - " +
                                e.message());
            else
                lines.push_back("Moved file " + name + " to " + target);
        }
    }
    return lines;
}
