/*
 * Drives the input dialogs through scripted modal callbacks. Esc gives an empty result and OK
 * without typing returns the default. The check box state comes back whether OK or Cancel closed
 * the box, and an empty check caption hides the box and clears the flag. A long prompt widens the
 * dialog beyond its design width.
 */
#include "common/ui/Inputdialog.h"

#include "testsupport/ui/Modaldriver.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TDialog* ActiveInputBox(QWidget* w) {
    return qobject_cast<TDialog*>(w);
}

TEST(InputDialog, EscReturnsEmptyEvenWithADefault) {
    bool seen = false;
    testsupport::WhenModal([&](QWidget* w) {
        TDialog* box = ActiveInputBox(w);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->Edit->text(), QStringLiteral("default"));
        // The last ShowInputDialog argument is false here, and the open-file button stays hidden.
        EXPECT_FALSE(box->OpenFileBtn->isVisibleTo(box));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Esc sent to the edit closes the box as a cancel, so the default text is not returned.
        QApplication::sendEvent(box->Edit, &esc);
    });
    EXPECT_EQ(ShowInputDialog("Zoom Factor", "Zoom Factor:", "default", false), "");
    EXPECT_TRUE(seen);
}

TEST(InputDialog, OkWithoutTypingReturnsTheDefault) {
    testsupport::WhenModal([](QWidget* w) {
        TDialog* box = ActiveInputBox(w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->OpenFileBtn->isVisibleTo(box));
        box->OKBtn->click();
    });
    // The default holds a Latin-1 byte, which must come back as the same byte.
    EXPECT_EQ(ShowInputDialog("Caption", "Key:", "K\xE9y", true), "K\xE9y");
}

TEST(InputDialog, CheckBoxStateComesBackAfterOkAndCancel) {
    for (bool cancel : {false, true}) {
        testsupport::WhenModal([cancel](QWidget* w) {
            TDialog* box = ActiveInputBox(w);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->CheckBox->isVisibleTo(box));
            EXPECT_EQ(box->CheckBox->text(), QStringLiteral("Case sensitive"));
            box->Edit->setText(QStringLiteral("abc"));
            box->CheckBox->setChecked(true);
            (cancel ? box->CancelBtn : box->OKBtn)->click();
        });
        bool checked = false;
        const std::string text =
            ShowInputDialogWithCheck("Filter", "Type filter phrase (blank to remove filter):", "",
                                     "Case sensitive", checked);
        EXPECT_EQ(text, cancel ? "" : "abc");
        // Both rounds expect true, so the checked state is reported even when Cancel discards the
        // text.
        EXPECT_TRUE(checked);
    }
    // Without a caption the check box stays hidden.
    testsupport::WhenModal([](QWidget* w) {
        TDialog* box = ActiveInputBox(w);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->CheckBox->isVisibleTo(box));
        box->OKBtn->click();
    });
    bool checked = true;
    // checked starts true to show that an absent check box reports false.
    ShowInputDialogWithCheck("c", "p", "", "", checked);
    EXPECT_FALSE(checked);
}

TEST(InputDialog, LongPromptWidensTheBox) {
    TDialog shortBox("c", "Key:", "");
    EXPECT_EQ(shortBox.width(), TDialog::kDesignWidth);
    const std::string prompt(120, 'W');
    TDialog longBox("c", prompt, "");
    // A long prompt sizes the box to the label's left position plus its preferred width plus a 30
    // pixel margin.
    EXPECT_EQ(longBox.width(), longBox.Label->x() + longBox.Label->sizeHint().width() + 30);
    EXPECT_GT(longBox.width(), TDialog::kDesignWidth);
}

} // namespace
