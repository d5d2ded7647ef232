/*
 * XForm centres on its parent's screen, else the primary one, at its first show after
 * SetCentredOnScreen(true).
 */
#include "common/ui/Xform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

XForm::XForm(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {}

void XForm::showEvent(QShowEvent* event) {
    // placed_ keeps later shows from moving a window the user has moved.
    if (centred_ && !placed_) {
        placed_ = true;
        QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::showEvent(event);
}
