#include "common/ui/Wheelguard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One notch of the wheel towards the user (scrolls down, steps a box down).
void WheelDown(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

// A panel taller than its scroll area, with a combo and a spin box in it.
struct Panel {
    Panel() {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        edit = new QLineEdit;
        layout->addWidget(edit);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("20"), QStringLiteral("15"), QStringLiteral("10")});
        spin = new QSpinBox;
        spin->setValue(50);
        layout->addWidget(combo);
        layout->addWidget(spin);
        layout->addSpacing(2000);
        area.setWidget(host);
        area.setWidgetResizable(true);
        area.resize(200, 150);
    }
    QScrollArea area;
    QLineEdit* edit; // where the focus is while the pointer passes the boxes
    QComboBox* combo;
    QSpinBox* spin;
};

TEST(WheelGuard, BoxesWithoutTheFocusLetThePanelScroll) {
    Panel p;
    Gui::TakeWheelOnlyWithFocus(&p.area);
    p.area.show();
    p.area.activateWindow();
    p.edit->setFocus();
    QApplication::processEvents();
    QScrollBar* bar = p.area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (QWidget* box : std::initializer_list<QWidget*>{p.combo, p.spin}) {
        EXPECT_NE(box->focusPolicy(), Qt::WheelFocus) << "the wheel gives no focus";
        const int before = bar->value();
        WheelDown(box);
        EXPECT_GT(bar->value(), before) << box->metaObject()->className();
        bar->setValue(0);
    }
    EXPECT_EQ(p.combo->currentIndex(), 0);
    EXPECT_EQ(p.spin->value(), 50);

    // Given the focus, a box takes the wheel and the panel stays.
    p.combo->setFocus();
    QApplication::processEvents();
    if (!p.combo->hasFocus())
        GTEST_SKIP() << "this platform gives no window the focus";
    WheelDown(p.combo);
    EXPECT_EQ(p.combo->currentIndex(), 1);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
