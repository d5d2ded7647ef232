#pragma once
// File-type filters of the open and save dialogs, written as the program's
// definitions write them: "Description|pattern|Description|pattern", with
// "*.*" for all files. The Qt dialogs take them in their own form.
#include <string>
#include <string_view>
#include <vector>

struct FileFilter {
    std::string description; // "Log Files (*.log)"
    std::string pattern;     // "*.LOG"
    std::string extension;   // "LOG"; "*" for an all-files pattern
};

std::vector<FileFilter> ParseFileFilter(std::string_view filter);

// The extensions that a Save As may put on a name, in filter order: for each
// pattern, the text after "*." up to the next bar; patterns whose extension
// is "*" are left out. The text window's own filter gives txt, LOG, rtf.
std::vector<std::string> BuildSaveExtensions(const std::vector<FileFilter>& filters);

// The extension of a path without its dot ("" when none).
std::string ExtensionOf(const std::string& path);

// Index of the extension equal to ext without regard to case, or -1.
int FindExtension(const std::vector<std::string>& extensions, std::string_view ext);

// The name a Save As writes when a listed filter is selected: the chosen
// name with its extension replaced by the filter's. Names are case-sensitive
// here, so an existing file whose extension differs from the filter's only
// in case keeps its name (it is overwritten rather than joined by a twin).
std::string SaveAsTargetName(const std::string& chosen, std::string_view filterExtension,
                             bool chosenExists);

// The text window's save and open filter.
inline constexpr const char* kLogViewFilter =
    "Text Files (*.txt)|*.txt|Log Files (*.log)|*.LOG|Rich Text Files (*.rtf)|*.rtf|All Files "
    "(*.*)|*.*";
