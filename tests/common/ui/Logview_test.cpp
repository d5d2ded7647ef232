/*
 * Tests TLogView windows over files in a temporary folder, with a scripted bridge that records
 * messages and answers questions, and with scripted file and print dialogs. They cover loading and
 * saving byte for byte, batched AddLine refreshes, Save As with extension handling and overwrite
 * questions, and the close questions. They also cover find, replace and filter, a filter
 * interrupted by closing, opening another file in the same window and printing to PDF.
 */
#include "common/ui/Logview.h"

#include "common/Scriptedbridge.h"
#include "common/ui/Textmemo.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class LogViewTest : public ::testing::Test {
protected:
    // Installing the scripted bridge routes the test's message boxes to bridge_, which records
    // them and returns the queued answers.
    LogViewTest() : install_(bridge_) {}

    // A shown, editable window over a file with the given text.
    TLogView* Open(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        WriteFile(path, text);
        // Each window is kept in windows_ so the fixture can delete it at the end unless it has
        // freed itself.
        auto* view = new TLogView(nullptr, path, true, true, true);
        view->show();
        windows_.push_back(view);
        return view;
    }

    ~LogViewTest() override {
        // windows_ holds QPointers, so windows that deleted themselves on close are null here and
        // delete does nothing.
        for (auto& w : windows_)
            delete w.data();
    }

    static QString StatusText(TLogView* view) {
        // The status bar's first QLabel holds the caret text.
        return view->StatusBar->findChild<QLabel*>()->text();
    }

    TempDir dir_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller install_;
    std::vector<QPointer<TLogView>> windows_;
};

TEST_F(LogViewTest, LoadsKeepsLineBreaksAndShowsCaretFromOne) {
    TLogView* view = Open("listing.txt", "first\r\nsecond line\r\n");
    EXPECT_EQ(view->windowTitle(), QString::fromStdString(dir_.File("listing.txt")));
    // The trailing CR LF ends the second line without adding a third.
    EXPECT_EQ(view->Text()->Buffer().LineCount(), 2u);
    EXPECT_FALSE(view->Text()->Modified());
    EXPECT_EQ(StatusText(view), QStringLiteral("Line: 1  Col: 1"));
    view->Text()->SetCaret({1, 3});
    EXPECT_EQ(StatusText(view), QStringLiteral("Line: 2  Col: 4"));
    // Saving writes the text back byte for byte, CR LF included.
    view->Text()->ReplaceSelection("X");
    ASSERT_TRUE(view->SaveFile());
    EXPECT_EQ(ReadFile(dir_.File("listing.txt")), "first\r\nsecXond line\r\n");
    EXPECT_FALSE(view->Text()->Modified());
}

TEST_F(LogViewTest, MissingFileReportsAndStaysEmpty) {
    // The constructor reports the missing file itself, before the window is shown.
    auto* view = new TLogView(nullptr, dir_.File("gone.txt"), true, true, true);
    windows_.push_back(view);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text, "Unable to find file: " + dir_.File("gone.txt"));
    EXPECT_EQ(bridge_.Messages()[0].kind, Ui::MessageKind::Error);
    EXPECT_TRUE(view->Text()->Buffer().Empty());
}

TEST_F(LogViewTest, AddedLinesArriveInOneRefresh) {
    auto* view = new TLogView(nullptr);
    windows_.push_back(view);
    int changes = 0;
    // Counting textChanged shows how often the memo was refreshed.
    QObject::connect(view->Memo, &TextMemo::textChanged, [&] { ++changes; });
    for (int i = 0; i < 1000; ++i)
        view->AddLine("Warning " + std::to_string(i));
    // The 1000 lines are applied together once the event loop runs, giving a single change.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->Text()->Buffer().LineCount(), 1000u);
    EXPECT_EQ(view->Text()->Buffer().Line(999), "Warning 999");
    // Added lines do not mark the text as modified.
    EXPECT_FALSE(view->Text()->Modified());
}

TEST_F(LogViewTest, SaveAsPreselectsAndReplacesTheExtension) {
    TLogView* view = Open("report.log", "a\nb\n");
    // The edit marks the text modified before Save As.
    view->Text()->ReplaceSelection("edit ");
    QString preselected;
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // The filter preselected when the dialog opens is recorded so it can be checked against
        // the file's .log extension.
        preselected = fd->selectedNameFilter();
        EXPECT_EQ(QDir(fd->directory()).canonicalPath(),
                  QDir(QString::fromStdString(dir_.Path().string())).canonicalPath());
        // out.txt is chosen while the preselected Log filter stays in place.
        testsupport::ChooseFile(fd, dir_.File("out.txt"));
    });
    ASSERT_TRUE(view->SaveFileAs());
    EXPECT_TRUE(preselected.startsWith(QStringLiteral("Log Files"))) << preselected.toStdString();
    // The Log filter stayed selected, so its extension replaced .txt.
    EXPECT_EQ(view->FileName(), dir_.File("out.LOG"));
    EXPECT_EQ(ReadFile(dir_.File("out.LOG")), "edit a\nb\n"); // LF as the file had
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.txt")));
    EXPECT_FALSE(view->Text()->Modified());
    EXPECT_EQ(view->windowTitle(), QString::fromStdString(dir_.File("out.LOG")));

    // Saving again as report.log with the Log filter: the existing file keeps
    // its name (after the overwrite question) instead of gaining a twin.
    view->Text()->ReplaceSelection("more ");
    // The queued Yes answers the overwrite question for the existing report.log.
    bridge_.QueueAnswer(Ui::idYes);
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        testsupport::ChooseFile(fd, dir_.File("report.log"));
    });
    ASSERT_TRUE(view->SaveFileAs());
    EXPECT_EQ(view->FileName(), dir_.File("report.log"));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("report.LOG")));
    ASSERT_FALSE(bridge_.Messages().empty());
    EXPECT_EQ(bridge_.Messages().back().text,
              dir_.File("report.log") + "\n\nOverwrite existing file?");
}

TEST_F(LogViewTest, RichTextSaveKeepsPlainWindowAndDeclinedOverwriteKeepsTheName) {
    TLogView* view = Open("notes.txt", "one\ntwo\n");
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // Filter index 2 is the rich-text filter, so the saved file starts with the RTF header.
        testsupport::ChooseFile(fd, dir_.File("notes.rtf"), 2);
    });
    ASSERT_TRUE(view->SaveFileAs());
    EXPECT_EQ(ReadFile(dir_.File("notes.rtf")).rfind("{\\rtf1", 0), 0u);
    // Still plain text: a Save to a .txt name writes plain text again.
    EXPECT_EQ(view->Text()->Buffer().Line(0), "one");

    // Declining the overwrite question leaves the window on its own file.
    WriteFile(dir_.File("other.txt"), "keep");
    view->Text()->ReplaceSelection("x");
    // Answering No to the overwrite question makes SaveFileAs fail.
    bridge_.QueueAnswer(Ui::idNo);
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        testsupport::ChooseFile(fd, dir_.File("other.txt"), 0);
    });
    EXPECT_FALSE(view->SaveFileAs());
    // The window keeps its last saved file, notes.rtf.
    EXPECT_EQ(view->FileName(), dir_.File("notes.rtf"));
    EXPECT_EQ(ReadFile(dir_.File("other.txt")), "keep");
}

TEST_F(LogViewTest, CancelledSaveAsKeepsTheTextModifiedAndTheWindowOpen) {
    // A window created for a folder has no file to save to: Save goes to Save As.
    auto* view = new TLogView(nullptr, dir_.File(""), true);
    windows_.push_back(view);
    view->SetEditable(true);
    view->show();
    view->Text()->ReplaceSelection("typed");
    bridge_.QueueAnswer(Ui::idYes); // "Save changes?"
    testsupport::WhenModal([](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // Rejecting the file dialog cancels Save As, so close fails even after the Yes answer.
        static_cast<QDialog*>(fd)->reject();
    });
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->Text()->Modified());
    EXPECT_TRUE(view->isVisible());
    // Only the "Save changes?" question was asked; the cancelled file dialog adds no message.
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text, "Save changes?");
    EXPECT_EQ(bridge_.Messages()[0].buttons, Ui::mbYesNoCancel);

    // Cancel keeps it open too; No closes without saving.
    bridge_.QueueAnswer(Ui::idCancel);
    EXPECT_FALSE(view->close());
    bridge_.QueueAnswer(Ui::idNo);
    // No discards the typed text and lets the window close.
    EXPECT_TRUE(view->close());
}

TEST_F(LogViewTest, ClosingUnmodifiedEditableWindowAsksNothing) {
    TLogView* view = Open("a.txt", "x\n");
    QPointer<TLogView> alive(view);
    // The text is unmodified, so no question reaches the bridge.
    EXPECT_TRUE(view->close());
    EXPECT_TRUE(bridge_.Messages().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // it freed itself
}

TEST_F(LogViewTest, FindReplaceAndFilterWorkOnTheWindow) {
    TLogView* view = Open("r.txt", "abc one\nABC two\nxyz three\n");
    TextMemo* memo = view->Text();
    // The second argument holds find options and the third picks the direction, true searching
    // forward.
    view->FindText("abc", {true, false}, true);
    EXPECT_EQ(memo->SelStart(), (TextPos{0, 0}));
    // With default options the match ignores case and starts past the current selection, so it
    // finds "ABC" on the second line.
    view->FindText("abc", {}, true);
    EXPECT_EQ(memo->SelStart(), (TextPos{1, 0}));
    EXPECT_EQ(StatusText(view), QStringLiteral("Line: 2  Col: 1"));
    // Searching backward from the second line returns to the first match.
    view->FindText("abc", {}, false);
    EXPECT_EQ(memo->SelStart(), (TextPos{0, 0}));
    view->FindText("nothing", {}, true); // silent, selection stays
    EXPECT_EQ(memo->SelStart(), (TextPos{0, 0}));
    EXPECT_TRUE(bridge_.Messages().empty());

    // Replace (one) needs the exact text selected, case included.
    memo->SetSelection({1, 0}, {1, 3});
    // The selection is "ABC" and the comparison is case sensitive, so "abc" replaces nothing.
    view->ReplaceOne("abc", "Q");
    EXPECT_EQ(memo->Buffer().Line(1), "ABC two");
    view->ReplaceOne("ABC", "Q");
    EXPECT_EQ(memo->Buffer().Line(1), "Q two");

    memo->SetSelection({0, 4}, {2, 3});
    EXPECT_EQ(view->ReplaceAll("o", "0", {}), 2);
    EXPECT_EQ(memo->Buffer().Text("\n"), "abc 0ne\nQ tw0\nxyz three\n");
    EXPECT_EQ(bridge_.Messages().back().text, "2 replacements made throughout selection");

    view->ApplyFilter("e", true);
    // Filtering keeps the lines containing "e" and drops "Q tw0".
    EXPECT_EQ(memo->Buffer().Text("\n"), "abc 0ne\nxyz three\n");
    EXPECT_TRUE(view->FindItem->isEnabled());
    // A blank phrase removes the filter and brings back all three lines with their edits.
    view->ApplyFilter("", false);
    EXPECT_EQ(memo->Buffer().LineCount(), 3u);
    // The earlier replacements keep the text modified across the filter round trip.
    EXPECT_TRUE(memo->Modified());
}

TEST_F(LogViewTest, ClosingWhileFilteringStopsTheFilterFirst) {
    std::string text;
    // 100000 lines keep the filter running long enough for the zero-delay timer to fire during it.
    for (int i = 0; i < 100000; ++i)
        text += "match " + std::to_string(i) + "\n";
    TLogView* view = Open("big.txt", text);
    QPointer<TLogView> alive(view);
    bool disabledMeanwhile = false;
    // The close arrives while the filter lets events run.
    QTimer::singleShot(0, view, [&] {
        // While the filter runs, Find and Save As are disabled.
        disabledMeanwhile =
            view->FilterRunning() && !view->FindItem->isEnabled() && !view->SaveAsItem->isEnabled();
        view->close();
    });
    view->ApplyFilter("match", true);
    EXPECT_TRUE(disabledMeanwhile);
    // The close stops the filter instead of letting it finish.
    EXPECT_FALSE(view->FilterRunning());
    EXPECT_LT(view->Text()->Buffer().LineCount(), 100000u); // stopped early
    EXPECT_TRUE(view->FindItem->isEnabled());
    // Events and deferred deletes are pumped until the window is gone, for at most ten rounds.
    for (int i = 0; i < 10 && alive; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(alive.isNull()); // then it closed
}

TEST_F(LogViewTest, OpenThenSaveWritesTheOpenedFile) {
    TLogView* view = Open("first.txt", "first\n");
    WriteFile(dir_.File("second.txt"), "second\n");
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        testsupport::ChooseFile(fd, dir_.File("second.txt"));
    });
    // OpenItem loads the chosen file into this same window.
    view->OpenItem->trigger();
    EXPECT_EQ(view->FileName(), dir_.File("second.txt"));
    view->Text()->ReplaceSelection("2 ");
    ASSERT_TRUE(view->SaveFile());
    EXPECT_EQ(ReadFile(dir_.File("second.txt")), "2 second\n");
    // The first file stays as it was.
    EXPECT_EQ(ReadFile(dir_.File("first.txt")), "first\n");
}

TEST_F(LogViewTest, OpeningAFileEndsTheFilter) {
    TLogView* view = Open("a.txt", "alpha 1\nbeta 2\nalpha 3\n");
    WriteFile(dir_.File("b.txt"), "b one\nb two\n");
    // Filtering for alpha leaves two of the three lines.
    view->ApplyFilter("alpha", false);
    ASSERT_EQ(view->Text()->Buffer().LineCount(), 2u);
    testsupport::WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        testsupport::ChooseFile(fd, dir_.File("b.txt"));
    });
    view->OpenItem->trigger();
    ASSERT_EQ(view->FileName(), dir_.File("b.txt"));
    // A blank phrase has no filter to remove: the window keeps showing b.txt.
    view->ApplyFilter("", false);
    EXPECT_EQ(view->Text()->Buffer().Text("\n"), "b one\nb two\n");
    // Opening b.txt leaves it unmodified despite the earlier filter on a.txt.
    EXPECT_FALSE(view->Text()->Modified());
    view->Text()->ReplaceSelection("+");
    ASSERT_TRUE(view->SaveFile());
    EXPECT_EQ(ReadFile(dir_.File("b.txt")), "+b one\nb two\n");
    // a.txt keeps all its lines, so its filtered view was never written back.
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), "alpha 1\nbeta 2\nalpha 3\n");

    // Filtering the opened file then narrows and restores b.txt's own lines.
    view->ApplyFilter("two", false);
    EXPECT_EQ(view->Text()->Buffer().Text("\n"), "b two\n");
    view->ApplyFilter("", false);
    // Removing the filter restores b.txt's lines, including the saved edit.
    EXPECT_EQ(view->Text()->Buffer().Text("\n"), "+b one\nb two\n");
}

TEST_F(LogViewTest, PrintingToAPdfFileGivesAPdf) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "Line " + std::to_string(i) + "\twith a tab and a long tail " +
                std::string(200, '*') + "\n";
    TLogView* view = Open("print.txt", text);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir_.File("out.pdf")));
    ASSERT_TRUE(view->Print(printer));
    const std::string pdf = ReadFile(dir_.File("out.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    // More than 2000 bytes shows that the document carries content beyond a bare PDF header.
    EXPECT_GT(pdf.size(), 2000u);
    // Print names the document after the shown file.
    EXPECT_EQ(printer.docName(), QString::fromStdString(dir_.File("print.txt")));

    // Through the print dialog: with no printer set up it offers a PDF beside the file.
    testsupport::WhenModal([](QWidget* w) {
        auto* pd = qobject_cast<QPrintDialog*>(w);
        ASSERT_NE(pd, nullptr);
        // Accepting the print dialog unchanged prints with its default settings.
        static_cast<QDialog*>(pd)->accept();
    });
    view->PrintItem->trigger();
    // The PDF takes the shown file's name with .pdf in place of .txt.
    EXPECT_EQ(ReadFile(dir_.File("print.pdf")).rfind("%PDF", 0), 0u);
}

} // namespace
