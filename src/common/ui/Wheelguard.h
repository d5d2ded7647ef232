#pragma once
// Combo and spin boxes in a panel that scrolls take the mouse wheel only once
// the user has given them the focus: a wheel turned while the pointer passes
// over one scrolls the panel, and no option changes unseen.
class QWidget;

namespace Gui {

// Every combo and spin box under root (root included) from now on lets a
// wheel it gets without the focus go to the scroll area around it, and the
// wheel no longer gives it the focus. Boxes created later are not covered.
void TakeWheelOnlyWithFocus(QWidget* root);

} // namespace Gui
