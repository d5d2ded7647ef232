#pragma once
// Screenshots of window tests, for a developer to look at: written as
// <name>.png into the folder LODREX_SHOT_DIR names, and not at all when it
// is unset.
#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Where the shot called name goes, its folder made; empty when no shots are
// wanted.
inline QString ShotPath(const std::string& name) {
    const char* dir = std::getenv("LODREX_SHOT_DIR");
    if (!dir || !*dir)
        return {};
    std::filesystem::create_directories(dir);
    return QString::fromStdString((std::filesystem::path(dir) / (name + ".png")).string());
}

inline void Shot(QWidget* w, const std::string& name) {
    const QString path = ShotPath(name);
    if (path.isEmpty())
        return;
    QApplication::processEvents();
    w->grab().save(path);
}

// A picture drawn off the screen.
inline void Shot(const QImage& image, const std::string& name) {
    const QString path = ShotPath(name);
    if (!path.isEmpty())
        image.save(path);
}

} // namespace testsupport
