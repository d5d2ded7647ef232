#pragma once
// Drives modal dialogs in window tests: the action runs on the dialog that
// the code under test has opened with exec(), once it is up.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

// Runs act on the active modal widget as soon as there is one (polled every
// 10 ms, for at most about 5 s). A dialog that act leaves open for 5 s (say
// because it asked a question of its own) fails the test and is closed, with
// whatever it opened, so a test never hangs.
inline void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (triesLeft > 0)
                WhenModal(std::move(act), triesLeft - 1);
            return;
        }
        act(w);
        QTimer::singleShot(5000, [dialog = QPointer<QWidget>(w)] {
            if (!dialog || !dialog->isVisible())
                return;
            ADD_FAILURE() << "a dialog stayed open: " << dialog->windowTitle().toStdString();
            for (int k = 0; k < 10; ++k) {
                QWidget* top = QApplication::activeModalWidget();
                if (!top)
                    break;
                if (auto* d = qobject_cast<QDialog*>(top))
                    d->reject();
                else
                    top->close();
                if (top == dialog.data() || !dialog)
                    break;
            }
        });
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
    // A file the dialog's list has selected (it fills in the background)
    // would win over the typed name.
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace testsupport
