/*
 * Keeps the recent-files list and its submenu in step. The list is updated first, then the menu is
 * emptied and refilled with one action per entry, each tied to that entry's position in the list.
 */
#include "common/ui/Recentfilesmenu.h"

#include "common/Applicationutils.h"
#include "common/ui/Qtstrings.h"

#include <QAction>
#include <QMenu>

void UpdateRecentFilesMenu(QMenu* menu, std::vector<std::string>& list,
                           const std::function<void(int index)>& onClick,
                           const std::string& newPath) {
    UpdateRecentFilesList(list, newPath);
    // The list is updated even with a null menu, so it stays current before any menu exists.
    if (!menu)
        return;
    // The menu is rebuilt from scratch on every call because each update can reorder the entries,
    // which changes every action's index.
    menu->clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        QString caption = Ui::PathToQString(RecentFileCaption(list[i]));
        // A "&" in a file name is a letter, not a shortcut mark.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = menu->addAction(caption);
        const int index = static_cast<int>(i);
        action->setData(index);
        // The lambda holds its own copies of onClick and index, and the menu is the connection's
        // context, so the connection ends when the menu is destroyed.
        if (onClick)
            QObject::connect(action, &QAction::triggered, menu,
                             [onClick, index] { onClick(index); });
    }
}
