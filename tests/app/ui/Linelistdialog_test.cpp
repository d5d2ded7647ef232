/*
 * Tests for the line-list dialog, which offers each distinct line of the transponders and returns
 * the lines the user chose. ChooseTimeSeriesLines is driven through a modal callback that selects
 * rows and then presses OK or Cancel. A direct test checks that a double click accepts only when a
 * row is current.
 */
#include "app/ui/Linelistdialog.h"

#include "input/Fbfiles.h"
#include "testsupport/ui/Modaldriver.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Builds transponders that carry only a line value, which is all the dialog reads.
ReceiverVector OnLines(std::vector<double> lines) {
    ReceiverVector transponders(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        transponders[i].line = lines[i];
    return transponders;
}

TEST(LineListDialog, ChosenLinesComeBackAsTheirValues) {
    // Five transponders on three distinct lines. The repeated 1001 must appear only once, which
    // gives three entries.
    const ReceiverVector transponders = OnLines({1001, 1001, 1001, 1002.25, 1003});
    const struct {
        std::vector<int> rows;
        bool cancel;
        bool chosen;
        std::vector<double> lines;
    } cases[] = {
        {{1, 2}, false, true, {1002.25, 1003}},
        {{}, false, true, {}}, // OK with nothing selected: an empty chart
        {{0}, true, false, {}},
    };
    for (const auto& c : cases) {
        testsupport::WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<TLineList*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Lines"));
            ASSERT_EQ(dialog->ListBox1->count(), 3);
            EXPECT_EQ(dialog->ListBox1->item(1)->text(), QStringLiteral("1002.25"));
            for (int r : c.rows)
                dialog->ListBox1->item(r)->setSelected(true);
            if (c.rows.size() == 2) {
                dialog->resize(220, 260);
                dialog->grab().save(QStringLiteral("/work/shots/fp/select-lines.png"));
            }
            (c.cancel ? dialog->CancelBtn : dialog->OkBtn)->click();
        });
        // Starting from 42 shows that the result replaces the vector's contents instead of adding
        // to them.
        std::vector<double> lines = {42};
        EXPECT_EQ(ChooseTimeSeriesLines(nullptr, transponders, lines), c.chosen);
        EXPECT_EQ(lines, c.lines);
    }
    std::vector<double> lines;
    // With no transponders, no modal callback is queued, so the call has to return without opening
    // the dialog.
    EXPECT_FALSE(ChooseTimeSeriesLines(nullptr, {}, lines)); // no transponders: no dialog
}

TEST(LineListDialog, DoubleClickPressesOkOnlyOnAnEntry) {
    TLineList dialog(nullptr);
    dialog.SetLines({7, 8});
    // No row is current, so the double click must leave the dialog's result at 0.
    dialog.ListBox1DblClick();
    EXPECT_EQ(dialog.result(), 0);
    dialog.ListBox1->setCurrentRow(1);
    dialog.ListBox1DblClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
