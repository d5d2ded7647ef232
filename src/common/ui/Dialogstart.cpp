/*
 * Sets the start folder and file name of open and save file dialogs from a path that may name a
 * file, a folder or a missing name. Each function tries candidate folders in order, checking
 * existence on disk, and falls back to the default folder only when that folder exists. IsDir
 * treats empty paths and failed checks as "not a folder".
 */
#include "common/ui/Dialogstart.h"

#include "common/ui/Xform.h"

#include <QFileDialog>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Gui {

namespace {

bool IsDir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

} // namespace

void PrepareOpenFileDialog(QFileDialog& dialog, const std::string& path,
                           const std::string& defaultFolder) {
    // The text from " >" onward is cut off, so "data.zip >inner.txt" becomes "data.zip". When
    // there is no " >", find returns npos and the whole path is kept.
    std::string p = path.substr(0, path.find(" >"));
    std::string folder;
    std::error_code ec;
    const fs::path fp(p);
    if (p.empty())
        folder = IsDir(defaultFolder) ? defaultFolder : std::string();
    else if (fs::is_regular_file(fp, ec))
        folder = fp.parent_path().string();
    else if (IsDir(fp))
        folder = p;
    else if (IsDir(fp.parent_path()))
        folder = fp.parent_path().string();
    else if (IsDir(defaultFolder))
        folder = defaultFolder;
    if (!folder.empty())
        dialog.setDirectory(FromPath(folder));
    // Open dialogs always start with an empty name, even when path names an existing file.
    dialog.selectFile(QString());
}

void PrepareSaveFileDialog(QFileDialog& dialog, const std::string& path,
                           const std::string& defaultFolder) {
    std::string folder, name;
    const fs::path fp(path);
    if (path.empty()) {
        folder = IsDir(defaultFolder) ? defaultFolder : std::string();
    } else if (IsDir(fp)) {
        folder = path;
    } else {
        // A path that is not an existing folder keeps its last component as the proposed name,
        // even when it does not exist yet.
        name = fp.filename().string();
        if (IsDir(fp.parent_path()))
            folder = fp.parent_path().string();
        else if (IsDir(defaultFolder))
            folder = defaultFolder;
    }
    if (!folder.empty())
        dialog.setDirectory(FromPath(folder));
    // For an existing folder or an empty path the name is empty, so any name in the dialog is
    // cleared.
    dialog.selectFile(FromPath(name));
}

} // namespace Gui
