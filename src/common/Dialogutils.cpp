/*
 * Works out where the open and save dialogs start from the path a field holds. Each resolver
 * carries one ok flag through every existence test it makes. A query that fails for any reason
 * other than a missing path clears that flag, and the whole answer is then dropped. The default
 * folder is used only when it is itself an existing folder.
 */
#include "common/Dialogutils.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The only byte a Linux path cannot hold is NUL.
bool IsValidPath(const std::string& path) {
    return path.find('\0') == std::string::npos;
}

// Existence tests that tell "does not exist" (false, ok) from a failed query
// (ok cleared).
bool IsFolder(const fs::path& p, bool& ok) {
    std::error_code ec;
    // The error is kept so that a missing path counts as "not there" rather than a failure. A file
    // used as a folder also counts that way: for "/a/f.txt/x", where f.txt is a file, the query
    // reports not_a_directory.
    const fs::file_status st = fs::status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        ok = false;
    return fs::is_directory(st);
}

bool Exists(const fs::path& p, bool& ok) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        ok = false;
    return fs::exists(st);
}

// The folder a path lives in; a bare name lives in the working folder.
fs::path ParentOf(const fs::path& p) {
    // A bare name such as "notes.txt" has an empty parent, so it resolves to the working folder.
    fs::path parent = p.parent_path();
    if (parent.empty()) {
        std::error_code ec;
        parent = fs::current_path(ec);
    }
    return parent;
}

// An empty default is tested first, so the file system is never asked about "".
std::string DefaultIfExists(const std::string& defaultFolder, bool& ok) {
    if (!defaultFolder.empty() && IsValidPath(defaultFolder) && IsFolder(defaultFolder, ok))
        return defaultFolder;
    return {};
}

} // namespace

std::string ResolveOpenFolder(const std::string& path, const std::string& defaultFolder) {
    bool ok = true;
    std::string folder;
    if (path.empty() || !IsValidPath(path)) {
        folder = DefaultIfExists(defaultFolder, ok);
    } else {
        const fs::path p(path);
        if (IsFolder(p, ok))
            folder = path;
        else if (Exists(p, ok) || IsFolder(ParentOf(p), ok))
            folder = ParentOf(p).string();
        else
            folder = DefaultIfExists(defaultFolder, ok);
    }
    // One failed query empties the result, even when a folder was already found.
    return ok ? folder : std::string();
}

SaveTarget ResolveSaveTarget(const std::string& path, const std::string& defaultFolder) {
    bool ok = true;
    SaveTarget target;
    if (path.empty() || !IsValidPath(path)) {
        target.folder = DefaultIfExists(defaultFolder, ok);
    } else {
        const fs::path p(path);
        if (IsFolder(p, ok)) {
            target.folder = path;
        } else {
            // The file name is kept even when the folder falls back: "/gone/out.txt" gives
            // "out.txt" and defaultFolder.
            target.fileName = p.filename().string();
            const fs::path parent = ParentOf(p);
            if (IsFolder(parent, ok))
                target.folder = parent.string();
            else
                target.folder = DefaultIfExists(defaultFolder, ok);
        }
    }
    return ok ? target : SaveTarget{};
}

std::string OpenDialogPath(const std::string& path) {
    const std::size_t marker = path.find(" >");
    // Only the text before the first " >" is kept: "data.zip > a/b.txt" gives "data.zip".
    return marker == std::string::npos ? path : path.substr(0, marker);
}
