#pragma once
// Where the main window goes when a project brings its saved placement: a
// placement saved on another desktop (a second monitor since removed, a
// larger screen) must not put the window where nobody can reach it.
#include <cstdint>
#include <vector>

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The placement within the screen that holds most of it (the first screen
// when none does): width and height at least 100 and at most the screen's,
// moved so that the whole window lies on that screen. False, and nothing
// changed, when the placement is empty (never saved) or there is no screen.
bool ClampPlacementToScreens(ScreenRect& placement, const std::vector<ScreenRect>& screens);

// The width of a "Files in Folder" panel from the record, when it fits the
// window: above 50 and below the window's width - 50; else -1.
int32_t PanelWidthToApply(int32_t saved, int32_t windowWidth);
// The width of each "Files in Folder" panel once the main window takes a new
// width: 0.453 of it, truncated to whole pixels.
int32_t PanelWidthForWindow(int32_t windowWidth);
