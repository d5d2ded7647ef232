#pragma once
// The program's identity.
#include <cstddef>
#include <string>
#include <vector>

// The maker word shown in the main window's title.
inline constexpr const char* kMakerWord = "Holmgate";

std::string ProductName();        // "Lodrex"
std::string ProductVersionText(); // "5.04"
double ProductVersionNumber();    // 5.04, the version written into project files
// "Holmgate - Lodrex[ extra] - 5.04"
std::string MainWindowTitle(const std::string& extra);

// The recent-files list holds at most this many paths, newest first.
inline constexpr std::size_t kMaxRecentFiles = 6;

// Puts newPath (when not empty) at the head of the list, removes later
// duplicates so that each path keeps its earliest place (exact, case-sensitive
// comparison) and keeps the first kMaxRecentFiles entries. The menu built from
// it is common/ui/Recentfilesmenu.h.
void UpdateRecentFilesList(std::vector<std::string>& list, const std::string& newPath);
// A recent entry's menu caption: its file name without folder and extension.
std::string RecentFileCaption(const std::string& path);
