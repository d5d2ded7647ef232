/*
 * Tests the SPS revision dialog and its modal wrapper with a scripted UI bridge installed, so the
 * dialog's messages go to the bridge's record instead of a real box. The first test drives the
 * dialog directly, through its refused OK, each way of cancelling and an accepted choice. The
 * second test runs AskSpsRevisionWithDialog and answers it from a zero-delay timer.
 */
#include "input/ui/Spsformat.h"

#include "common/Scriptedbridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts only the recorded "Specify a format" information messages with no buttons. The tests
// compare this count across steps to prove that a step added no message.
int CountSpecifyFormat(const Ui::ScriptedUiBridge& bridge) {
    int n = 0;
    for (const auto& m : bridge.Messages())
        if (m.text == "Specify a format" && m.kind == Ui::MessageKind::Information &&
            m.buttons == 0)
            ++n;
    return n;
}

} // namespace

// OK needs a choice ("Specify a format", the dialog stays); Cancel, Escape
// and the window's close each decline the question at once.
TEST(SpsFormatDialog, OkNeedsAChoiceAndEveryOtherWayOutCancels) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    TSPSFormat dialog;
    // The single byte \xE9 in the name must reach the label as U+00E9.
    dialog.SetFileName("/data/line \xE9.s");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SPS Format Revision"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.FileNameLabel()->text(), QStringLiteral("/data/line \u00E9.s"));
    EXPECT_TRUE(dialog.FileNameLabel()->wordWrap());
    EXPECT_EQ(dialog.RevisionButton(0)->text(), QStringLiteral("Revision 1.0"));
    EXPECT_EQ(dialog.RevisionButton(1)->text(), QStringLiteral("Revision 2.1"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
    // -1 means no revision is chosen yet, which is why the OK click below is refused.
    EXPECT_EQ(dialog.ItemIndex(), -1);
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(CountSpecifyFormat(bridge), 1);

    // Each way is applied to a freshly shown dialog, because the one before closed it.
    const std::function<void(TSPSFormat&)> ways[] = {
        [](TSPSFormat& d) { d.CancelButton()->click(); },
        [](TSPSFormat& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        },
        [](TSPSFormat& d) { d.close(); },
    };
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        dialog.show();
        ways[i](dialog);
        EXPECT_FALSE(dialog.isVisible()) << i;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << i;
    }
    // Still 1: none of the ways of cancelling raises the message.
    EXPECT_EQ(CountSpecifyFormat(bridge), 1);

    dialog.show();
    dialog.RevisionButton(1)->click();
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ItemIndex(), 1);
    EXPECT_EQ(CountSpecifyFormat(bridge), 1);
}

// The modal question as the Qt bridge asks it: OK without a choice is
// refused, then revision 1.0 and OK answer 0; Escape declines.
TEST(SpsFormatDialog, ModalQuestionAnswers) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    bool sawDialog = false;
    // A zero-delay timer fires once the modal loop of AskSpsRevisionWithDialog is running, so the
    // dialog is already the active modal widget. ASSERT_NE here leaves only the lambda, and
    // sawDialog catches a lambda that never got that far.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSPSFormat*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        sawDialog = true;
        EXPECT_EQ(dialog->FileNameLabel()->text(), QStringLiteral("/tmp/x.s"));
        EXPECT_EQ(dialog->FileNameLabel()->toolTip(), QStringLiteral("S 1\n"));
        dialog->OkButton()->click();
        EXPECT_TRUE(dialog->isVisible()); // no choice yet
        dialog->RevisionButton(0)->click();
        dialog->OkButton()->click();
    });
    // OK is refused once, then revision 1.0 and OK return index 0, leaving one message in all.
    EXPECT_EQ(AskSpsRevisionWithDialog("/tmp/x.s", "S 1\n"), 0);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(CountSpecifyFormat(bridge), 1);

    // Escape, even with a revision chosen, declines.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TSPSFormat*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->RevisionButton(1)->click();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
    // Escape returns kSpsRevisionDeclined even though revision 2.1 was clicked.
    EXPECT_EQ(AskSpsRevisionWithDialog("/tmp/x.s", ""), Ui::kSpsRevisionDeclined);
}
