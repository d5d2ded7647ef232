#pragma once
// The recent-projects file and the start-up tidy of the application folder.
//
// "fb.prm" (binary, in the application folder, no header): records of 260
// bytes, each an 8-bit path ending in a NUL (the bytes after the NUL carry no
// meaning). Record 0 is the project that was current at the last close (all
// NUL when none); records 1..n (n at most 6) are the recent projects, most
// recent first. The file is written whole at every close.
#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* kRecentProjectsFileName = "fb.prm";
inline constexpr std::size_t kRecentProjectRecordSize = 260;
// Project files left in the application folder are moved into this folder.
inline constexpr const char* kProjectFolderName = "Project";

// Reads the recent list: record 0 is skipped (no project is current after
// start-up); of the next records, at most six, those naming an existing file
// are kept, most recent first, without duplicates. A path that is not
// absolute is taken relative to applicationFolder. When the file cannot be
// opened the file-error box reports it and false is returned with the list
// empty; a short last record ends the reading.
bool ReadRecentProjectsFile(const std::string& path, const std::string& applicationFolder,
                            std::vector<std::string>& recent);

// Writes current as record 0 and the recent paths after it, through the safe
// writer. A path too long for a record (260 bytes or more) is not written,
// since cut short it would name another file (as record 0 it is written
// empty). On failure the file-error box has been shown and false returned.
bool WriteRecentProjectsFile(const std::string& path, const std::string& current,
                             const std::vector<std::string>& recent);

// The start-up move: creates applicationFolder/Project when it is missing,
// then for every "*.fbp" file of the application folder (by name order)
// moves the project file and its companions of the same base name (".fbp",
// ".rsf", ".cps", ".rps", ".osf", in this order) into it. A file already in
// "Project" is never overwritten: that move is skipped and listed. Returns
// the lines for the "Project file move" window, empty when nothing was found.
std::vector<std::string> MoveProjectFilesToProjectFolder(const std::string& applicationFolder);
