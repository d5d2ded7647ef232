#pragma once
// Typing into an edit as a user would: key by key, through the edit's
// validator, so that only the user-edit signals fire; the edit then loses the
// focus, as when the user moves on.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

namespace testsupport {

inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    for (QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
    edit->clearFocus();
}

} // namespace testsupport
