/*
 * Drives TDataTable through its grid widget with synthetic keys, header clicks and scripted file
 * dialogs. The fixture fills a 4 x 6 table whose row 0 holds the headers A to D and whose other
 * cells are named by column letter and row, such as b1 or d5. The grid model leaves out the fixed
 * first column and row, so model index (row, column) shows table cell (column + 1, row + 1).
 * Copies put tabs between cells and a newline after each row, in shown order, and saves end lines
 * with CR LF.
 */
#include "common/ui/Datatable.h"

#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>

#include <functional>

namespace {

class DataTableTest : public ::testing::Test {
protected:
    DataTableTest() : install_(bridge_) {
        table_ = new TDataTable(nullptr);
        // The fixture deletes the table itself in its destructor, so closing it must not also
        // schedule its deletion.
        table_->setAttribute(Qt::WA_DeleteOnClose, false);
        // SetSize takes columns first, then rows, matching SetCell(column, row, text).
        table_->SetSize(4, 6);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                table_->SetCell(c, r,
                                r == 0 ? std::string(1, static_cast<char>('A' + c))
                                       : std::string(1, static_cast<char>('a' + c)) +
                                             std::to_string(r));
        table_->show();
    }
    ~DataTableTest() override { delete table_; }

    void Key(int key, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(table_->Grid, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(table_->Grid, &release);
        // The application takes its modifier state from the last key press it
        // saw; a plain press lets go of Ctrl, or a later header press would act
        // as a Ctrl+press.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier);
        QApplication::sendEvent(table_, &plain);
    }
    // Selects the scrollable cells (column, row) to (column2, row2), counted without the fixed
    // ones.
    void Select(int c1, int r1, int c2, int r2) {
        // Model indices take the row first, so the block runs from (r1, c1) to (r2, c2) in model
        // terms.
        QAbstractItemModel* m = table_->Grid->model();
        table_->Grid->selectionModel()->select(QItemSelection(m->index(r1, c1), m->index(r2, c2)),
                                               QItemSelectionModel::ClearAndSelect);
    }

    testsupport::TempDir dir_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller install_;
    TDataTable* table_;
};

TEST_F(DataTableTest, CtrlCAndCtrlInsertCopyAndCAloneDoesNot) {
    QClipboard* clipboard = QApplication::clipboard();
    Select(1, 1, 2, 2); // cells c2..d3 (a 2 x 2 block)
    clipboard->setText(QStringLiteral("untouched"));
    Key(Qt::Key_C, Qt::NoModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("c2\td2\nc3\td3\n"));

    clipboard->setText(QStringLiteral("untouched"));
    Select(0, 0, 0, 0);
    Key(Qt::Key_Insert, Qt::ControlModifier);
    // Model cell (0, 0) is table cell b1, the first cell past the fixed column and row.
    EXPECT_EQ(clipboard->text(), QStringLiteral("b1\n"));
}

TEST_F(DataTableTest, HeaderPressSelectsTheWholeColumnAndCopiesInShownOrder) {
    QHeaderView* header = table_->Grid->horizontalHeader();
    // Third grid column: the fixed "A" column, then B, C: press on C's header.
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                    header->height() / 2);
    // The press and release go to the header viewport, which receives the header's mouse input, at
    // the middle of section 1.
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
    // Only the scrollable rows 1 to 5 are copied; the header cell C in the fixed row is left out.
    EXPECT_EQ(table_->SelectionText(), "c1\nc2\nc3\nc4\nc5\n");

    // A column the user moved is copied and saved where it is shown.
    header->moveSection(2, 0); // D now first, then B and C
    Select(2, 1, 2, 1);        // d2
    // Select adds b2 to the existing d2 selection without clearing it.
    table_->Grid->selectionModel()->select(table_->Grid->model()->index(1, 0),
                                           QItemSelectionModel::Select); // b2
    // d2 comes before b2 because D is now shown first, even though b is the lower model column.
    EXPECT_EQ(table_->SelectionText(), "d2\tb2\n");
    ASSERT_TRUE(table_->SaveTable(dir_.File("moved.csv"), ','));
    // The fixed A column stays first in the saved file, followed by the other columns in shown
    // order, and the header row is saved too.
    EXPECT_EQ(testsupport::ReadFile(dir_.File("moved.csv")).substr(0, 16), "A,D,B,C\r\na1,d1,b");
}

TEST_F(DataTableTest, SavedBytesForBothSeparators) {
    TDataTable small(nullptr);
    small.setAttribute(Qt::WA_DeleteOnClose, false);
    small.SetSize(2, 3);
    // Row 0 is the header row of this 2 x 3 table.
    const char* cells[3][2] = {{"Point", "SP"}, {"0", "1001"}, {"1", "1002.5"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            small.SetCell(c, r, cells[r][c]);
    const std::string start = dir_.File("table");
    small.SetFileName(&start);

    // Filter 0 saves with commas and filter 1 with spaces; both end every line with CR LF.
    for (int filter : {0, 1}) {
        const std::string path = dir_.File(filter == 0 ? "table.csv" : "table.txt");
        // The callback is registered before SaveFileClick because the save dialog blocks that call
        // until it is closed.
        testsupport::WhenModal([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), QStringLiteral("Save File"));
            testsupport::ChooseFile(fd, path, filter);
        });
        small.SaveFileClick();
        EXPECT_EQ(testsupport::ReadFile(path), filter == 0 ? "Point,SP\r\n0,1001\r\n1,1002.5\r\n"
                                                           : "Point SP\r\n0 1001\r\n1 1002.5\r\n");
    }
}

TEST_F(DataTableTest, UnwritableFileIsReported) {
    // The folder does not exist, so the write fails and exactly one message goes through the
    // scripted bridge.
    EXPECT_FALSE(table_->SaveTable(dir_.File("no/such/folder/t.csv"), ','));
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    // rfind at position 0 matches only at the start, so this checks that the message begins with
    // "File: <path> - ".
    EXPECT_EQ(
        bridge_.Messages()[0].text.rfind("File: " + dir_.File("no/such/folder/t.csv") + " - ", 0),
        0u);
}

// Every way of closing the table closes it and frees it.
TEST(DataTableClose, CloseItemCloseRequestAndEscCloseAndFree) {
    // Each entry pairs a name for SCOPED_TRACE with the action that closes the table.
    const struct {
        const char* name;
        std::function<void(TDataTable&)> close;
    } ways[] = {
        {"Close item", [](TDataTable& t) { t.CloseItem->trigger(); }},
        {"close request", [](TDataTable& t) { t.close(); }},
        {"Esc",
         [](TDataTable& t) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(t.Grid, &press);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The QPointer turns null once the table is deleted, which shows the freeing without
        // touching a dead object.
        QPointer<TDataTable> table = new TDataTable(nullptr);
        table->SetSize(2, 2);
        table->show();
        way.close(*table);
        // Closing only hides the table; its deletion waits for the posted DeferredDelete event.
        ASSERT_TRUE(table);
        EXPECT_FALSE(table->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(table);
        // If the table was not freed this deletes it, and on a null pointer delete does nothing.
        delete table.data();
    }
}

} // namespace
