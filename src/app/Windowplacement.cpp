/*
 * Keeps a window placement restored from a project reachable on the screens present now, and works
 * out the widths of the "Files in Folder" panels from the main window's width.
 */
#include "app/Windowplacement.h"

#include <algorithm>

namespace {

// Edges are summed in 64 bits so that left + width near the int32 limit cannot overflow; disjoint
// rectangles give area 0.
int64_t Overlap(const ScreenRect& a, const ScreenRect& b) {
    const int64_t w = std::min<int64_t>(int64_t{a.left} + a.width, int64_t{b.left} + b.width) -
                      std::max<int64_t>(a.left, b.left);
    const int64_t h = std::min<int64_t>(int64_t{a.top} + a.height, int64_t{b.top} + b.height) -
                      std::max<int64_t>(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

bool ClampPlacementToScreens(ScreenRect& p, const std::vector<ScreenRect>& screens) {
    if (screens.empty() || p.width <= 0 || p.height <= 0)
        return false;
    // Only a strictly larger overlap replaces the first screen, so with no overlap the first
    // screen wins and ties go to the earlier screen.
    const ScreenRect* best = &screens.front();
    int64_t bestOverlap = 0;
    for (const ScreenRect& s : screens) {
        const int64_t o = Overlap(p, s);
        if (o > bestOverlap) {
            bestOverlap = o;
            best = &s;
        }
    }
    const ScreenRect& s = *best;
    // Example: on a 1920-wide screen, a width of 50 becomes 100 and a width of 3000 becomes 1920.
    p.width = std::clamp(p.width, std::min(100, s.width), std::max(s.width, 1));
    p.height = std::clamp(p.height, std::min(100, s.height), std::max(s.height, 1));
    // After the width clamp the window fits the screen, so the upper bound is at least s.left.
    p.left = std::clamp(p.left, s.left, s.left + s.width - p.width);
    p.top = std::clamp(p.top, s.top, s.top + s.height - p.height);
    return true;
}

int32_t PanelWidthToApply(int32_t saved, int32_t windowWidth) {
    // Example: for an 800 px window, saved widths 51 to 749 are applied.
    return saved > 50 && saved < windowWidth - 50 ? saved : -1;
}

int32_t PanelWidthForWindow(int32_t windowWidth) {
    // In thousandths, so that no rounding of 0.453 in binary makes a whole
    // product (1000 px gives 453) one pixel less.
    return static_cast<int32_t>(int64_t{windowWidth} * 453 / 1000);
}
