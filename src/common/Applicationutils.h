#pragma once
// The program's identity.
#include <string>

// The maker word shown in the main window's title.
inline constexpr const char* kMakerWord = "Holmgate";

std::string ProductName();        // "Lodrex"
std::string ProductVersionText(); // "5.04"
double ProductVersionNumber();    // 5.04, the version written into project files
// "Holmgate - Lodrex[ extra] - 5.04"
std::string MainWindowTitle(const std::string& extra);
