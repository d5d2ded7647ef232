#pragma once
// Where the open and save dialogs start: the folder (and, for saving, the
// file name) taken from the path a field holds, falling back to a default
// folder. The dialogs themselves are set up in common/ui/Qtdialogutils.h.
#include <string>

// The folder an open dialog starts in for `path`: an existing file's folder,
// an existing folder itself, a missing file's folder when that exists, else
// defaultFolder when it exists, else "". An empty or invalid path gives
// defaultFolder when it exists, else "".
std::string ResolveOpenFolder(const std::string& path, const std::string& defaultFolder);

struct SaveTarget {
    std::string fileName; // name alone, without folder; may be empty
    std::string folder;   // may be empty: the dialog keeps its own start folder
};
// The file name and folder a save dialog starts with for `path`: an existing
// folder gives no name and that folder; otherwise the path's file name, with
// its folder when that exists, else defaultFolder when that exists, else no
// folder. An empty or invalid path gives no name and defaultFolder (or "").
SaveTarget ResolveSaveTarget(const std::string& path, const std::string& defaultFolder);

// The part of a field's path that an open dialog can start from: a zip member
// is named "<archive> > <member>", and only the archive exists on disk.
std::string OpenDialogPath(const std::string& path);
