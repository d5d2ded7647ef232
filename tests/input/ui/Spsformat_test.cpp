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

namespace {

int CountSpecifyFormat(const Ui::ScriptedUiBridge& bridge) {
    int n = 0;
    for (const auto& m : bridge.Messages())
        if (m.text == "Specify a format" && m.kind == Ui::MessageKind::Information &&
            m.buttons == 0)
            ++n;
    return n;
}

} // namespace

// No way of closing works before a revision is chosen: the window's close,
// Escape and OK each say "Specify a format" and leave the dialog open.
TEST(SpsFormatDialog, CannotCloseWithoutAChoice) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    TSPSFormat dialog;
    dialog.SetFileName("/data/line \xE9.s");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SPS Format Revision"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.FileNameLabel()->text(), QStringLiteral("/data/line \u00E9.s"));
    EXPECT_TRUE(dialog.FileNameLabel()->wordWrap());
    EXPECT_EQ(dialog.RevisionButton(0)->text(), QStringLiteral("Revision 1.0"));
    EXPECT_EQ(dialog.RevisionButton(1)->text(), QStringLiteral("Revision 2.1"));
    EXPECT_EQ(dialog.ItemIndex(), -1);
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());

    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(CountSpecifyFormat(bridge), 3);

    dialog.RevisionButton(1)->click();
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ItemIndex(), 1);
    EXPECT_EQ(CountSpecifyFormat(bridge), 3);
}

// The modal question as the Qt bridge asks it: a close attempt is refused,
// then revision 1.0 and OK answer 0.
TEST(SpsFormatDialog, ModalQuestionAnswers) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSPSFormat*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        sawDialog = true;
        EXPECT_EQ(dialog->FileNameLabel()->text(), QStringLiteral("/tmp/x.s"));
        EXPECT_EQ(dialog->FileNameLabel()->toolTip(), QStringLiteral("S 1\n"));
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        dialog->RevisionButton(0)->click();
        dialog->OkButton()->click();
    });
    EXPECT_EQ(AskSpsRevisionWithDialog("/tmp/x.s", "S 1\n"), 0);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(CountSpecifyFormat(bridge), 1);
}
