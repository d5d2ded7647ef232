#pragma once
// Screenshots of window tests, for a developer to look at: written as
// <name>.png into the folder LODREX_SHOT_DIR names, and not at all when it
// is unset.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline void Shot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("LODREX_SHOT_DIR");
    if (!dir || !*dir)
        return;
    std::filesystem::create_directories(dir);
    QApplication::processEvents();
    w->grab().save(QString::fromStdString((std::filesystem::path(dir) / (name + ".png")).string()));
}

} // namespace testsupport
