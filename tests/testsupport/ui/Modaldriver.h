#pragma once
// Drives modal dialogs in window tests: the action runs on the dialog that
// the code under test has opened with exec(), once it is up.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace testsupport {

// Runs act on the active modal widget as soon as there is one (polled every
// 10 ms, for at most about 5 s).
inline void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        if (QWidget* w = QApplication::activeModalWidget())
            act(w);
        else if (triesLeft > 0)
            WhenModal(std::move(act), triesLeft - 1);
    });
}

// Types a path into a (Qt, not native) file dialog, picks the filter with
// the given index when it is not negative, and presses its accept button.
// The name goes straight into the name field: selectFile() leaves a field
// that has the focus alone.
inline void ChooseFile(QFileDialog* dialog, const std::string& path, int filter = -1) {
    if (filter >= 0)
        dialog->selectNameFilter(dialog->nameFilters().at(filter));
    const QFileInfo info(QString::fromStdString(path));
    dialog->setDirectory(info.absolutePath());
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(info.fileName());
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace testsupport
