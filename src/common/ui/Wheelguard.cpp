/*
 * TakeWheelOnlyWithFocus installs one WheelFocusFilter, owned by root, on every combo and spin box
 * below root, and on root itself when it is one. The filter lets a focused box keep the wheel. An
 * unfocused box's wheel is sent to the viewport of the nearest scroll area around it, or ignored
 * when there is none.
 */
#include "common/ui/Wheelguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace Gui {

namespace {

class WheelFocusFilter final : public QObject {
public:
    explicit WheelFocusFilter(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* box = static_cast<QWidget*>(watched);
        if (box->hasFocus())
            return false;
        // The nearest scroll area scrolls; without one the wheel goes on to
        // the box's parents as if the box had not taken it.
        for (QWidget* w = box->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                return true;
            }
        // Returning true with the event ignored keeps it from the box itself.
        event->ignore();
        return true;
    }
};

void Guard(QWidget* box, QObject* filter) {
    // A box with Qt::WheelFocus would take the focus from the wheel; StrongFocus still lets tab
    // and click give it.
    if (box->focusPolicy() == Qt::WheelFocus)
        box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(filter);
}

} // namespace

void TakeWheelOnlyWithFocus(QWidget* root) {
    if (!root)
        return;
    auto* filter = new WheelFocusFilter(root);
    for (QComboBox* box : root->findChildren<QComboBox*>())
        Guard(box, filter);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        Guard(box, filter);
    if (qobject_cast<QComboBox*>(root) || qobject_cast<QAbstractSpinBox*>(root))
        Guard(root, filter);
}

} // namespace Gui
