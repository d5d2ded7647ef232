#pragma once
// Where the program's file dialogs start: the folder and name that a path
// (possibly a file, a folder or a name in a folder) points at.
#include <string>

class QFileDialog;

namespace Gui {

// Start folder of an open dialog for path (a zip member "archive >member"
// starts at the archive): an existing file's folder, an existing folder, an
// existing parent folder, else the default folder when it exists, else none.
// The dialog's file name is emptied.
void PrepareOpenFileDialog(QFileDialog& dialog, const std::string& path,
                           const std::string& defaultFolder);
// Start folder and name of a save dialog for path: an existing folder with no
// name, else the path's name in its parent (or the default folder when the
// parent does not exist).
void PrepareSaveFileDialog(QFileDialog& dialog, const std::string& path,
                           const std::string& defaultFolder);

} // namespace Gui
