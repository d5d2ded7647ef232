/*
 * Supplies the program's name, version text and number and the main window's title, and keeps the
 * recent-files list newest first, free of duplicates and bounded in length.
 */
#include "common/Applicationutils.h"

#include "common/Fileutils.h"
#include "common/Stringutils.h"

#include <algorithm>

std::string ProductName() {
    return "Lodrex";
}
std::string ProductVersionText() {
    return "5.04";
}
double ProductVersionNumber() {
    return ParseFloatDot(ProductVersionText());
}

std::string MainWindowTitle(const std::string& extra) {
    std::string title = std::string(kMakerWord) + " - " + ProductName();
    if (!extra.empty())
        title += " " + extra;
    return title + " - " + ProductVersionText();
}

// For example, adding "b" to {a, b, c} first gives {b, a, b, c}; the scan keeps each path's first
// place, giving {b, a, c}.
void UpdateRecentFilesList(std::vector<std::string>& list, const std::string& newPath) {
    if (!newPath.empty())
        list.insert(list.begin(), newPath);
    std::vector<std::string> kept;
    kept.reserve(list.size());
    // Moving out of list is harmless because list is replaced by kept once the scan ends.
    for (std::string& path : list)
        if (std::find(kept.begin(), kept.end(), path) == kept.end())
            kept.push_back(std::move(path));
    if (kept.size() > kMaxRecentFiles)
        kept.resize(kMaxRecentFiles);
    list = std::move(kept);
}

std::string RecentFileCaption(const std::string& path) {
    return std::string(SplitPath(path).name);
}
