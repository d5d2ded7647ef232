#include "common/ui/Windowframe.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowFrame, FitInsideMovesAndCutsIntoTheArea) {
    const QRect area(0, 0, 1366, 728);
    const struct {
        QRect outer, fitted;
    } cases[] = {
        {{10, 10, 819, 460}, {10, 10, 819, 460}},       // already inside
        {{820, 10, 802, 307}, {564, 10, 802, 307}},     // past the right edge
        {{-20, -10, 300, 200}, {0, 0, 300, 200}},       // title bar above the screen
        {{0, 150, 1367, 900}, {0, 0, 1366, 728}},       // wider and taller than the area
        {{2000, 2000, 100, 100}, {1266, 628, 100, 100}} // off the screen altogether
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gui::FitInside(c.outer, area), c.fitted) << c.outer.x() << "," << c.outer.y();
}

TEST(WindowFrame, HintStandsOnTheScreenAndOffThePointer) {
    const QRect area(0, 0, 1600, 1000);
    const struct {
        const char* name;
        QSize size;
        QPoint cursor;
    } cases[] = {
        {"room above", {200, 40}, {800, 500}},
        {"at the top edge", {200, 40}, {800, 10}},
        {"at the right edge", {300, 40}, {1595, 500}},
        {"at the left edge", {300, 40}, {2, 500}},
        {"taller than the room above and below", {300, 900}, {800, 500}},
        {"larger than the screen", {2000, 1200}, {800, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = Gui::HintRectNearPointer(c.size, c.cursor, area);
        EXPECT_TRUE(area.contains(r));
        if (c.size.width() < area.width() / 2) {
            EXPECT_FALSE(r.adjusted(-2, -2, 2, 2).contains(c.cursor));
        }
    }
}

// Without a window manager's frame the outer rectangle is the client area,
// and a window placed there reports the same rectangle back.
TEST(WindowFrame, PlacedWindowReportsItsOuterRectangle) {
    QWidget w;
    const QRect outer(40, 30, 500, 300);
    Gui::PlaceOuterRect(w, outer);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(Gui::OuterRect(w), outer);
}

} // namespace
