/*
 * Checks that updating the recent-files menu moves the opened file to the front of the list and
 * rebuilds the menu from it, one action per entry.
 */
#include "common/ui/Recentfilesmenu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

TEST(RecentFilesMenu, RebuiltFromTheUpdatedList) {
    QMenu menu;
    std::vector<std::string> list{"/p/a.fbp", "/p/b&c.fbp", "/p/d.fbp"};
    std::vector<int> clicked;
    const auto onClick = [&](int index) { clicked.push_back(index); };
    UpdateRecentFilesMenu(&menu, list, onClick, "/p/d.fbp");
    // d.fbp was already listed, so it moves to the front rather than appearing twice.
    EXPECT_EQ(list, (std::vector<std::string>{"/p/d.fbp", "/p/a.fbp", "/p/b&c.fbp"}));
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("d"));
    // The caption is the base name; & is doubled so Qt shows it rather than reading it as a
    // shortcut marker.
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("b&&c")) << "an ampersand stays a letter";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(menu.actions()[i]->data().toInt(), i);
    menu.actions()[1]->trigger();
    EXPECT_EQ(clicked, std::vector<int>{1});

    // Rebuilding replaces the old items rather than adding to them.
    UpdateRecentFilesMenu(&menu, list, onClick, "");
    EXPECT_EQ(menu.actions().size(), 3);
    list.clear();
    UpdateRecentFilesMenu(&menu, list, onClick, "");
    EXPECT_TRUE(menu.actions().isEmpty());
}
