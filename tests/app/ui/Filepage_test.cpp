/*
 * Tests for the file page, which lists a folder's files beside the files a project uses, along
 * with its column sorting, folder changes, deletion, format and receiver-index dialogs, option
 * controls and output panel. Each fixture test builds a temporary folder tree and a core on it,
 * writes files, then drives the page through its handlers and checks the core's parameters,
 * used-file lists and modified flag. Message boxes go through a scripted bridge: answers queued
 * beforehand are taken in order, and the shown messages are kept for checking. Modal dialogs are
 * answered by a callback set up with WhenModal before the call that opens them. Two free tests
 * render the demo project's pages and check that one control of each kind writes its field.
 */
#include "app/ui/Filepage.h"

#include "app/Apptestsupport.h"
#include "app/Fbmaincore.h"
#include "app/ui/Outputpanel.h"
#include "common/Scriptedbridge.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Logview.h"
#include "common/ui/Textmemo.h"
#include "input/ui/Fbformatdialog.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QValidator>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Gathers the file name of each row in the model's current order, so a sort or refresh can be
// compared against one expected vector.
std::vector<std::string> Names(const FileListModel* model) {
    std::vector<std::string> names;
    for (const FileListModel::Row& r : model->Rows())
        names.push_back(r.file.name);
    return names;
}

// Gathers each row's number column in row order. The same column holds the receiver index on the
// receiver page and the one-based format number on the data page.
std::vector<int32_t> Numbers(const FileListModel* model) {
    std::vector<int32_t> numbers;
    for (const FileListModel::Row& r : model->Rows())
        numbers.push_back(r.number);
    return numbers;
}

class FilePageTest : public ::testing::Test {
protected:
    // Gives the temporary directory two sibling folders, a and b, so tests can move a page's
    // folder from one to the other.
    FilePageTest() {
        fs::create_directories(dir.Path() / "a");
        fs::create_directories(dir.Path() / "b");
    }
    std::string Folder(const char* name) { return (dir.Path() / name).string(); }
    void Write(const char* folder, const char* name, const std::string& bytes = "x\n") {
        testsupport::WriteFile((dir.Path() / folder / name).string(), bytes);
    }
    // Replaces the view's selection with whole rows. The current index is moved to the first row
    // with NoUpdate, so commands that act on the current item see it without the selection
    // changing. An empty list leaves nothing selected and the current index where it was.
    void Select(QTreeView* list, std::vector<int> rows) {
        list->selectionModel()->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.empty())
            list->selectionModel()->setCurrentIndex(list->model()->index(rows.front(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }

    // The bridge and its installer are declared before the core and the page, so message boxes
    // raised while either is built or torn down still go to the script.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
};

// s1.S is used already, so the page shows it only on the used side. s2.S is the one file left in
// the folder list.
TEST_F(FilePageTest, FolderAppliesWhenEditingEndsAndRefreshFollowsTheDisk) {
    Write("a", "s1.S", "H00\nS      5001.00      2101.00  1\n");
    Write("a", "s2.S");
    Write("b", "other.S");
    core.Parms().Src_Folder = Folder("a");
    core.UsedFiles(kSourcePage) = {UsedFileItem{"s1.S", 1, 1}};
    TFilePage page(core, kSourcePage);
    EXPECT_EQ(Names(page.DstModel), (std::vector<std::string>{"s1.S"}));
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"s2.S"}));
    EXPECT_EQ(page.Record1->text(), QStringLiteral("S      5001.00      2101.00  1"));
    // The "5001" field starts at index 7. Selecting four characters leaves the cursor at 11, and
    // the label shows it as 1-based, giving 12. Cursor position 0 therefore reads "Col: 1".
    page.Record1->setSelection(7, 4); // "5001": the column at its end
    EXPECT_EQ(page.Col->text(), QStringLiteral("Col: 12"));
    page.Record1->setCursorPosition(0);
    EXPECT_EQ(page.Col->text(), QStringLiteral("Col: 1"));
    EXPECT_FALSE(core.Modified());

    // Selecting a used file changes nothing.
    Select(page.DstList, {0});
    EXPECT_FALSE(core.Modified());

    // Typing: the used list stays until editing ends, and then goes only
    // when the user agrees.
    page.Folder->setText(QString::fromStdString(Folder("b")));
    EXPECT_EQ(core.UsedFiles(kSourcePage).size(), 1u);
    // Answering No must put the old folder text back and leave the parameters, the used list and
    // the modified flag as they were.
    bridge.QueueAnswer(Ui::idNo);
    page.FolderEditingFinished();
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text,
              "Changing the folder removes the 1 used file of the old folder from the "
              "project.\n\nChange the folder to " +
                  Folder("b") + "?");
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo);
    EXPECT_EQ(page.Folder->text().toStdString(), Folder("a"));
    EXPECT_EQ(core.Parms().Src_Folder, Folder("a"));
    EXPECT_EQ(Names(page.DstModel), (std::vector<std::string>{"s1.S"}));
    EXPECT_FALSE(core.Modified());
    page.Folder->setText(QString::fromStdString(Folder("b")));
    bridge.QueueAnswer(Ui::idYes);
    page.FolderEditingFinished();
    EXPECT_TRUE(core.UsedFiles(kSourcePage).empty());
    EXPECT_EQ(core.Parms().Src_Folder, Folder("b"));
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"other.S"}));
    // b has no used file, so no record line is shown.
    EXPECT_TRUE(page.Record1->text().isEmpty());

    // Include, then the file vanishes and another appears: refresh lists the
    // new one, and the vanished one stays used, marked missing.
    Select(page.SrcList, {0});
    page.IncludeBtnClick();
    EXPECT_EQ(core.UsedFiles(kSourcePage).size(), 1u);
    EXPECT_FALSE(page.IncludeBtn->isEnabled());
    fs::remove(dir.Path() / "b" / "other.S");
    Write("b", "new.S");
    // The flag is cleared here so the next check proves that a refresh, even one that marks a used
    // file missing, does not modify the project.
    core.SetModified(false);
    page.FileListRefreshClick();
    ASSERT_EQ(core.UsedFiles(kSourcePage).size(), 1u);
    EXPECT_TRUE(core.UsedFiles(kSourcePage)[0].missing);
    EXPECT_FALSE(core.Modified());
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"new.S"}));
    const QModelIndex modified = page.DstModel->index(0, kColumnModified);
    EXPECT_EQ(page.DstModel->data(modified, Qt::DisplayRole).toString(), "missing");
    EXPECT_EQ(page.DstModel->data(modified, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // "<" takes it out of the project without listing it in the folder.
    Select(page.DstList, {0});
    page.ExcludeBtnClick();
    EXPECT_TRUE(core.UsedFiles(kSourcePage).empty());
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"new.S"}));

    // A folder that is there but cannot be listed is said to be so (a file
    // stands for it here, as root may read any folder).
    Write("a", "plain");
    bridge.Clear();
    // A path that exists but names a plain file makes the listing fail. Only the start of the
    // message is checked, because the rest is the system's error text.
    page.Folder->setText(QString::fromStdString(Folder("a") + "/plain"));
    page.FolderEditingFinished();
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text.rfind("File: " + Folder("a") + "/plain - ", 0), 0u);
}

// The sizes are 10, 30 and 20 bytes for a, b and c, so each sort order is known in advance.
TEST_F(FilePageTest, ColumnsSortByValueWithTheirSign) {
    Write("a", "b.S", std::string(30, 'x'));
    Write("a", "a.S", std::string(10, 'x'));
    Write("a", "c.S", std::string(20, 'x'));
    const auto now = fs::last_write_time(dir.Path() / "a" / "a.S");
    // Two months apart: as "dd/mm/yy" text the later file would sort first.
    fs::last_write_time(dir.Path() / "a" / "a.S", now - std::chrono::hours(24 * 40));
    fs::last_write_time(dir.Path() / "a" / "b.S", now - std::chrono::hours(24 * 60 + 24 * 9));
    fs::last_write_time(dir.Path() / "a" / "c.S", now);
    core.Parms().Src_Folder = Folder("a");
    TFilePage page(core, kSourcePage);
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"a.S", "b.S", "c.S"}));
    page.SrcModel->ColumnClick(kColumnSize); // first click: descending
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"b.S", "c.S", "a.S"}));
    page.SrcModel->ColumnClick(kColumnSize);
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"a.S", "c.S", "b.S"}));
    // The first click on a new column sorts descending and the second ascending, so after two
    // clicks the order is oldest first.
    page.SrcModel->ColumnClick(kColumnModified);
    page.SrcModel->ColumnClick(kColumnModified);
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"b.S", "a.S", "c.S"}));
}

// A large file's size reads whole in the Size column.
TEST_F(FilePageTest, SizeColumnShowsTheLargestSizeWhole) {
    Write("a", "small.S");
    Write("a", "large.S");
    // 10730451234 is beyond what 32 bits can hold, so the check also covers a size printed in full
    // rather than cut or wrapped.
    fs::resize_file(dir.Path() / "a" / "large.S", 10730451234ULL); // sparse: no disk taken
    core.Parms().Src_Folder = Folder("a");
    TFilePage page(core, kSourcePage);
    // The column widths are only laid out once the page is shown and its events are processed, so
    // the width check needs this step.
    page.resize(746, 620);
    page.show();
    QApplication::processEvents();
    auto* list = page.findChild<QTreeView*>(QStringLiteral("SSrcList"));
    ASSERT_NE(list, nullptr);
    const QString size = QStringLiteral("10730451234");
    bool listed = false;
    for (int r = 0; r < page.SrcModel->rowCount(); ++r)
        listed = listed ||
                 page.SrcModel->data(page.SrcModel->index(r, kColumnSize), Qt::DisplayRole) == size;
    ASSERT_TRUE(listed);
    // The width needs the text's advance plus a small margin, so the cell shows the digits without
    // eliding them.
    EXPECT_GE(list->columnWidth(kColumnSize), list->fontMetrics().horizontalAdvance(size) + 6);
}

TEST_F(FilePageTest, ReceiverIndexFromTheFileAndFromTheAnswer) {
    // Revision 1.0: the point index in column 26. ("R" appended to: GCC 12 warns falsely
    // (-Wrestrict) at -O2 on "literal" + string.)
    std::string record = std::string("R").append(12, ' ') + "1001" + std::string(4, ' ') + "20013";
    record.resize(80, ' ');
    Write("a", "r1.R", record + "\n");
    // r2.R has no record to read, so it gets the index 1.
    Write("a", "r2.R", "no record\n");
    core.Parms().Rx_Folder = Folder("a");
    TFilePage page(core, kReceiverPage);
    ASSERT_NE(page.OutputPanel(), nullptr);
    page.IncAllBtnClick();
    EXPECT_EQ(Numbers(page.DstModel), (std::vector<int32_t>{3, 1}));

    const struct {
        const char* answer;
        int32_t index;
    } cases[] = {{"c", 12}, {"36", 12}, {"0", 12}, {"7", 7}};
    for (const auto& c : cases) {
        // Both used rows are selected each round, so one answer must be written to every selected
        // file.
        Select(page.DstList, {0, 1});
        page.SetActiveList(page.DstList);
        // The callback must be queued before the call below opens the modal input box. It fills in
        // the answer and presses OK.
        testsupport::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<TDialog*>(w);
            ASSERT_NE(box, nullptr);
            box->Edit->setText(QString::fromLatin1(c.answer));
            box->OKBtn->click();
        });
        page.PopupMenuSetReceiverIndexClick();
        EXPECT_EQ(Numbers(page.DstModel), (std::vector<int32_t>{c.index, c.index})) << c.answer;
        EXPECT_EQ(core.UsedFiles(kReceiverPage)[1].receiverIndex, c.index);
    }
}

// The data page is used here because it needs no record parsing, so any file name will do.
TEST_F(FilePageTest, DeleteStopsAtAFileItCannotRemove) {
    Write("a", "x1.txt");
    Write("a", "x2.txt");
    Write("a", "x3.txt");
    core.Parms().Fb_Folder = Folder("a");
    TFilePage page(core, kDataPage);
    // x1.txt stays in the list while the disk no longer has it, so its removal fails.
    fs::remove(dir.Path() / "a" / "x1.txt"); // gone behind the list's back
    Select(page.SrcList, {0, 2});
    page.SetActiveList(page.SrcList);
    bridge.QueueAnswer(Ui::idOK);
    page.PopupMenuDeleteFileClick();
    const std::vector<Ui::ScriptedMessage> messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // One confirmation for the two selected files comes first. A second message, naming x1.txt,
    // reports the file that could not be removed.
    EXPECT_EQ(messages[0].text, "2  files will be permanently deleted\n\nConfirm delete?");
    EXPECT_NE(messages[1].text.find("x1.txt"), std::string::npos);
    // x3.txt is removed while x1.txt fails. Afterwards x1.txt is still listed, because the failure
    // leaves its row, and x2.txt was never selected.
    EXPECT_FALSE(fs::exists(dir.Path() / "a" / "x3.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() / "a" / "x2.txt"));
    EXPECT_EQ(Names(page.SrcModel), (std::vector<std::string>{"x1.txt", "x2.txt"}));
}

TEST_F(FilePageTest, EditOpensTheCurrentFileInAnEditableTextWindow) {
    Write("a", "e.txt", "line one\nline two\n");
    core.Parms().Fb_Folder = Folder("a");
    TFilePage page(core, kDataPage);
    page.SetActiveList(page.DstList);
    // The used list is empty, so there is no current item and no window may open.
    page.PopupMenuEditFileClick(); // no current item: nothing
    page.SetActiveList(page.SrcList);
    Select(page.SrcList, {0});
    page.PopupMenuEditFileClick();
    TLogView* view = nullptr;
    // The editor window is top-level and is not returned, so it is found among the visible log
    // views.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TLogView*>(w); v && v->isVisible())
            view = v;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Editable());
    EXPECT_EQ(view->windowTitle().toStdString(), Folder("a") + "/e.txt");
    // Lines are counted from 0, so Line(1) is the file's second line.
    EXPECT_EQ(view->Text()->Buffer().Line(1), "line two");
    view->close();
}

TEST_F(FilePageTest, DataFormatsOfIncludedAndChosenFiles) {
    for (const char* n : {"d1.txt", "d2.txt", "d3.txt", "old.txt"})
        Write("a", n);
    core.Parms().Fb_Folder = Folder("a");
    fbformat_struct one, two;
    std::snprintf(one.format, sizeof one.format, "one");
    std::snprintf(two.format, sizeof two.format, "two");
    core.Parms().Fb_Formats = {one, two};
    // old.txt is used with format 2, the second entry of Fb_Formats.
    core.UsedFiles(kDataPage) = {UsedFileItem{"old.txt", 1, 2}};
    TFilePage page(core, kDataPage);

    // The old file is selected while three new ones come in: only new files get a format.
    Select(page.DstList, {0});
    page.IncAllBtnClick();
    EXPECT_EQ(Names(page.DstModel),
              (std::vector<std::string>{"d1.txt", "d2.txt", "d3.txt", "old.txt"}));
    // Only the three new files get format 1. old.txt keeps its 2 even though it was selected, and
    // no format is added.
    EXPECT_EQ(Numbers(page.DstModel), (std::vector<int32_t>{1, 1, 1, 2}));
    EXPECT_EQ(core.Parms().Fb_Formats.size(), 2u);

    // No file selected: the information box, no dialog.
    page.DstList->selectionModel()->clearSelection();
    page.FBFileFormatBtnClick();
    // The first 22 characters are exactly "No data files selected". The rest of the message text
    // is not checked.
    EXPECT_EQ(bridge.Messages().back().text.substr(0, 22), "No data files selected");
    EXPECT_EQ(page.FormatDialog(), nullptr);

    // The first three files take a format equal to format 2: format 1 is then
    // unused, dropped, and every file shows 1.
    Select(page.DstList, {0, 1, 2});
    page.FBFileFormatBtnClick();
    TFBFormat* dialog = page.FormatDialog();
    ASSERT_NE(dialog, nullptr);
    // A second click while the dialog is open must return the same dialog, not open another one.
    page.FBFileFormatBtnClick(); // one dialog at a time
    EXPECT_EQ(page.FormatDialog(), dialog);
    dialog->Format()->setText(QStringLiteral("two"));
    dialog->OkBtn()->click();
    // The dialog applies its result on a queued step, so the events are processed before the
    // checks.
    QApplication::processEvents();
    EXPECT_EQ(Numbers(page.DstModel), (std::vector<int32_t>{1, 1, 1, 1}));
    ASSERT_EQ(core.Parms().Fb_Formats.size(), 1u);
    EXPECT_STREQ(core.Parms().Fb_Formats[0].format, "two");
    // Fb_Indexes counts from 0 while the Numbers column counts from 1. After format 1 is dropped,
    // "two" is the only entry, so every index is 0 and every number is 1.
    EXPECT_EQ(core.Parms().Fb_Indexes, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(page.FormatDialog(), nullptr);

    // OK on the format a file has already changes nothing.
    core.SetModified(false);
    Select(page.DstList, {1});
    page.FBFileFormatBtnClick();
    ASSERT_NE(page.FormatDialog(), nullptr);
    page.FormatDialog()->OkBtn()->click();
    QApplication::processEvents();
    EXPECT_FALSE(core.Modified());
    EXPECT_EQ(core.Parms().Fb_Formats.size(), 1u);
}

TEST_F(FilePageTest, MatchingOptionsKeepOneBoxAndMarkTheInputsStale) {
    // In this test, 2 means both boxes are checked, 1 means ID only and 0 means time only.
    core.Parms().Source_Matching = 2;
    TFilePage page(core, kDataPage);
    EXPECT_TRUE(page.SourceMatchingTime->isChecked());
    EXPECT_TRUE(page.SourceMatchingID->isChecked());
    page.SourceMatchingTime->click();
    EXPECT_EQ(core.Parms().Source_Matching, 1);
    // Unchecking ID while Time is off would leave no box checked. The page checks Time instead,
    // and the value becomes 0.
    page.SourceMatchingID->click(); // unchecking the last box checks the other
    EXPECT_TRUE(page.SourceMatchingTime->isChecked());
    EXPECT_EQ(core.Parms().Source_Matching, 0);
    page.MatchingIdNumber->click();
    EXPECT_EQ(core.Parms().Transponder_Matching, 1);
    EXPECT_TRUE(page.TransponderMatchingOption->toolTip().startsWith(
        QStringLiteral("Match transponders to receivers using ID number")));
    // A matching change alters what the input reading depends on, so the inputs are marked stale.
    EXPECT_TRUE(core.InputsStale());
}

TEST_F(FilePageTest, OutputPanelCodesAndDigits) {
    core.Parms().Instr_Codes = {"AB"};
    TFilePage page(core, kReceiverPage);
    TOutputPanel* panel = page.OutputPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->OutputComponentList->count(), 1);
    testsupport::WhenModal([](QWidget* w) {
        auto* box = qobject_cast<TDialog*>(w);
        ASSERT_NE(box, nullptr);
        box->Edit->setText(QStringLiteral("C"));
        box->OKBtn->click();
    });
    // The one-letter code comes back padded to two characters, which matches the width of the
    // existing "AB".
    panel->DefineCodeBtnClick();
    EXPECT_EQ(core.Parms().Instr_Codes, (std::vector<std::string>{"AB", "C "}));
    EXPECT_TRUE(core.Modified());
    panel->OutputComponentList->item(0)->setSelected(true);
    panel->RemoveCodeBtnClick();
    EXPECT_EQ(core.Parms().Instr_Codes, (std::vector<std::string>{"C "}));
    QString text = QStringLiteral("12a");
    int pos = 0;
    // The interpolation model field's validator rejects text with a letter in it.
    EXPECT_EQ(panel->InterpModel->validator()->validate(text, pos), QValidator::Invalid);
}

} // namespace

namespace {

// The demo project's pages and transponder list as a user sees them (for
// looking at, not for checking pixels).
TEST(FilePageDemo, PagesRenderWithTheDemoProject) {
    // A plain test, not the fixture, because it loads the demo project instead of writing folders
    // of its own.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    ASSERT_NO_FATAL_FAILURE(apptest::LoadDemoInPlace(core));
    ASSERT_EQ(core.UsedFiles(kDataPage).size(), 3u);
    static const char* const kShots[3] = {"source-page", "receiver-page", "data-page"};
    for (int page = 0; page < kFilePageCount; ++page) {
        for (const QSize size : {QSize(746, 620), QSize(1280, 850)}) {
            // A fresh page is built for each page and size, so every shot starts from the page's
            // own layout.
            TFilePage widget(core, page);
            widget.resize(size);
            widget.show();
            QApplication::processEvents();
            // The used-file list must show one row per used file of that page.
            EXPECT_EQ(widget.DstModel->rowCount(), static_cast<int>(core.UsedFiles(page).size()));
            testsupport::Shot(&widget,
                              std::string(kShots[page]) + "-" + std::to_string(size.width()));
        }
    }
}

} // namespace

namespace {

// One control of each kind on the file pages: the record field it writes,
// and whether the project is then modified and the inputs stale.
TEST(FilePageControls, EachKindWritesItsFieldAndMarksTheProject) {
    // Each case builds its own core in the same temporary directory, so no case sees another
    // case's changes.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    // Each case holds a page, an action, a check of the field it writes, and whether that write
    // changes the inputs' signature.
    const struct {
        const char* name;
        int page;
        std::function<void(TFilePage&)> act;
        std::function<bool(const lodrex_parms_struct&)> written;
        bool stale;
    } cases[] = {
        {"folder edit", kSourcePage,
         [&](TFilePage& p) {
             p.Folder->setText(QString::fromStdString(dir.Path().string()));
             p.FolderEditingFinished();
         },
         [&](const lodrex_parms_struct& r) { return r.Src_Folder == dir.Path().string(); }, true},
        {"radio button", kSourcePage, [](TFilePage& p) { p.FormatP1->click(); },
         [](const lodrex_parms_struct& r) { return r.P1_Source; }, true},
        {"check box", kReceiverPage, [](TFilePage& p) { p.LineParse->click(); },
         [](const lodrex_parms_struct& r) { return r.Rline_Parse; }, true},
        {"radio group", kDataPage, [](TFilePage& p) { p.MatchingIdNumber->click(); },
         [](const lodrex_parms_struct& r) { return r.Transponder_Matching == 1; }, true},
        {"output edit", kReceiverPage,
         [](TFilePage& p) {
             // Typing is simulated by focusing the edit and inserting text, because only user
             // edits emit textEdited, and that is the signal the panel listens to.
             QLineEdit* suffix = p.OutputPanel()->Suffix;
             suffix->setFocus();
             suffix->insert(QStringLiteral("v2")); // as typed: textEdited
         },
         [](const lodrex_parms_struct& r) { return r.Suffix == "v2"; }, false},
        {"output list", kReceiverPage,
         [](TFilePage& p) {
             p.OutputPanel()->OutputReceivers->setCurrentIndex(2);
             // setCurrentIndex does not emit activated, so the signal is emitted by hand to play
             // the user's choice.
             emit p.OutputPanel()->OutputReceivers->activated(2);
         },
         [](const lodrex_parms_struct& r) { return r.Output_Receivers == 2; }, false},
    };
    for (const auto& c : cases) {
        TFBMainCore core{dir.Path().string()};
        // Transponder_Matching is set to 0 first, so the radio group case writes a value that is
        // new.
        core.Parms().Transponder_Matching = 0;
        TFilePage page(core, c.page);
        ASSERT_FALSE(core.Modified()) << c.name;
        // Empty used-file lists are passed so the signature differs only through the parameters a
        // case changes.
        UsedFileList lists[kFilePageCount];
        const std::string before = InputsSignature(core.Parms(), lists);
        c.act(page);
        EXPECT_TRUE(c.written(core.Parms())) << c.name;
        EXPECT_TRUE(core.Modified()) << c.name;
        // What the reading depends on changed: the next Start reads again.
        EXPECT_EQ(InputsSignature(core.Parms(), lists) != before, c.stale) << c.name;
    }
}

} // namespace
