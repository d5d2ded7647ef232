#pragma once
// The recent-files submenu.
#include <functional>
#include <string>
#include <vector>

class QMenu;

// Updates list with newPath (UpdateRecentFilesList: newest first, no
// duplicates, at most six; an empty newPath inserts nothing) and rebuilds
// menu from it: one action per entry, owned by the menu, captioned with the
// entry's file name without folder and extension, holding its index in the
// list as data (0 for the newest); triggering it calls onClick with that index.
void UpdateRecentFilesMenu(QMenu* menu, std::vector<std::string>& list,
                           const std::function<void(int index)>& onClick,
                           const std::string& newPath);
