#pragma once
// Where the open and save dialogs start (see common/Dialogutils.h).
#include <string>

class QFileDialog;

// Starts an open dialog in ResolveOpenFolder's folder for path (a zip member
// "<archive> > <member>" counts as its archive) with an empty file name. An
// unresolved folder leaves the dialog's own start folder.
void PrepareOpenDialog(QFileDialog& dialog, const std::string& path,
                       const std::string& defaultFolder);
// Starts a save dialog with ResolveSaveTarget's folder and file name.
void PrepareSaveDialog(QFileDialog& dialog, const std::string& path,
                       const std::string& defaultFolder);
