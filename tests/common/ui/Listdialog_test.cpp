#include "common/ui/Listdialog.h"

#include "testsupport/ui/Modaldriver.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Runs a TListDialog with the three rows Range, Depth and Bearing, optionally allowing several
// selected rows, and lets act drive the open dialog. It returns SelectedIndex and, when rows is
// given, fills it with SelectedIndices. The tests expect -1 without a selection or after Cancel,
// and the chosen row after OK or a double click.
int RunDialog(const std::function<void(TListDialog*)>& act, bool multiple = false,
              std::vector<int>* rows = nullptr) {
    TListDialog dialog(nullptr);
    dialog.setWindowTitle(QStringLiteral("Comparison Plot"));
    dialog.ListBox->addItems(
        {QStringLiteral("Range"), QStringLiteral("Depth"), QStringLiteral("Bearing")});
    if (multiple)
        dialog.ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    testsupport::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TListDialog*>(w);
        // The modal widget must be this very dialog, not another window.
        ASSERT_EQ(d, &dialog);
        act(d);
    });
    // exec blocks until act closes the dialog, which is why the WhenModal callback is registered
    // before it.
    dialog.exec();
    if (rows)
        *rows = dialog.SelectedIndices();
    return dialog.SelectedIndex;
}

TEST(ListDialog, MinusOneWithoutSelectionOrAfterCancel) {
    EXPECT_EQ(RunDialog([](TListDialog* d) { d->OKBtn->click(); }), -1);
    EXPECT_EQ(RunDialog([](TListDialog* d) {
                  d->ListBox->setCurrentRow(1);
                  d->CancelBtn->click();
              }),
              -1);
    EXPECT_EQ(RunDialog([](TListDialog* d) {
                  d->ListBox->setCurrentRow(2);
                  d->OKBtn->click();
              }),
              2);
}

TEST(ListDialog, MultipleSelectionAndDoubleClick) {
    std::vector<int> rows;
    const int index = RunDialog(
        [](TListDialog* d) {
            d->ListBox->item(2)->setSelected(true);
            d->ListBox->item(0)->setSelected(true);
            d->OKBtn->click();
        },
        true, &rows);
    // Rows come back in ascending order even though row 2 was selected before row 0.
    EXPECT_EQ(rows, (std::vector<int>{0, 2}));
    EXPECT_GE(index, 0);
    EXPECT_EQ(RunDialog([](TListDialog* d) {
                  d->ListBox->setCurrentRow(1);
                  // A double click on an item closes the dialog with that row chosen, with no OK
                  // press.
                  emit d->ListBox->itemDoubleClicked(d->ListBox->item(1));
              }),
              1);
}

} // namespace
