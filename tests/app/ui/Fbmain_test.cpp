// The main window over the demo project and small generated surveys, on the
// offscreen platform. Message boxes are answered by the scripted bridge.
#include "app/ui/Fbmain.h"

#include "app/Computeoptions.h"
#include "app/Optiontexts.h"
#include "app/ui/Computeoptionspage.h"
#include "app/ui/Filepage.h"
#include "app/ui/Transponderlist.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "engine/Computeparms.h"
#include "input/ui/Fbformatdialog.h"
#include "project/Inisettings.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Shots.h"
#include "testsupport/ui/Typing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::Shot;

// A copy of the demo as the application folder, a scripted bridge answering
// every question with its default, and the window.
class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // "fb.prm" exists, so start-up reports no missing recent file.
        testsupport::WriteFile(app.File("fb.prm"), std::string(260, '\0'));
        // The window is made once the bridge is installed, so its messages are answered and
        // recorded; each test calls Open or StartUp itself.
        window = std::make_unique<TFBMain>(app.Path().string());
    }
    // Opens the demo by a command-line path relative to the application folder; ProjectFile names
    // the same file in full.
    void Open() { window->StartUp({"Project/demo.fbp"}); }
    std::string ProjectFile() const { return app.File("Project/demo.fbp"); }

    // Built in this order and destroyed in reverse, so the window goes first while the bridge is
    // still installed.
    testsupport::DemoCopy app;
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
    std::unique_ptr<TFBMain> window;
};

TEST_F(DemoWindow, OpensTheDemoFromTheCommandLine) {
    Open();
    // A freshly opened project has its transponders read and counts as unmodified.
    EXPECT_EQ(window->Core().StatusText(), "Project: demo");
    EXPECT_FALSE(window->Core().Transponders().empty());
    EXPECT_FALSE(window->Core().Modified());
    // The controls show the record.
    TComputeOptionsPage* page = window->OptionsPage;
    const lodrex_parms_struct& p = window->Core().Parms();
    EXPECT_EQ(page->MaxIterations->text().toStdString(), std::to_string(p.Max_Iterations));
    EXPECT_EQ(page->ConfidenceList->currentIndex(), p.Confidence);
}

// Every page at the form's own size and at a larger one: the window takes
// the size, each page shows and draws something, and an opened option group
// is scrolled into view. With LODREX_SHOT_DIR set the pictures are saved.
TEST_F(DemoWindow, Screenshots) {
    Open();
    // Grabs the window and checks the picture has the window's size. It then samples every fourth
    // pixel each way against the top-left one, so a picture of a single colour fails, before
    // handing it to Shot.
    const auto expectDrawn = [&](const std::string& name) {
        QApplication::processEvents();
        const QImage picture = window->grab().toImage();
        EXPECT_EQ(picture.size(), window->size()) << name;
        bool varied = false;
        for (int y = 0; y < picture.height() && !varied; y += 4)
            for (int x = 0; x < picture.width() && !varied; x += 4)
                varied = picture.pixel(x, y) != picture.pixel(0, 0);
        EXPECT_TRUE(varied) << name << ": a picture of one colour";
        Shot(window.get(), name);
    };
    // 746 by 672 is the form's own size; the second size checks the layout in a larger window.
    for (QSize size : {QSize(746, 672), QSize(1280, 900)}) {
        window->resize(size);
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(window->size(), size) << "the window fits the form's own size";
        const std::string suffix =
            std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (int page = 0; page < window->PageControl->count(); ++page) {
            window->PageControl->setCurrentIndex(page);
            EXPECT_TRUE(window->PageControl->currentWidget()->isVisible()) << page;
            expectDrawn("page" + std::to_string(page) + "_" + suffix);
        }
        window->OpenOptionGroup(kGroupObservationRejection);
        TComputeOptionsPage* options = window->OptionsPage;
        EXPECT_EQ(window->PageControl->currentWidget(), options);
        EXPECT_TRUE(options->GroupOpen(kGroupObservationRejection));
        QApplication::processEvents();
        QWidget* panel = options->GroupPanels[static_cast<std::size_t>(kGroupObservationRejection)];
        // The panel's top-left is mapped into viewport coordinates. The check passes when any part
        // of the panel lies in the viewport.
        const QRect inView(panel->mapTo(options->ScrollArea()->viewport(), QPoint(0, 0)),
                           panel->size());
        EXPECT_TRUE(options->ScrollArea()->viewport()->rect().intersects(inView)) << suffix;
        expectDrawn("group_open_" + suffix);
    }
}

TEST_F(DemoWindow, TheListShowsEveryColumnAndTakesTheLargestShareOfAWiderWindow) {
    Open();
    window->show();
    window->PageControl->setCurrentWidget(window->OptionsPage);
    QApplication::processEvents();
    TTransponderList* list = window->TransponderList;
    // At least the start of the Failures column is in sight, and with room
    // to spare its whole caption.
    const auto failuresShown = [&](int need) {
        // Takes the Failures section's position in the viewport and asks that need pixels from
        // there still fit; a negative position fails.
        const int x =
            list->header()->sectionViewportPosition(TransponderListModel::kFailuresColumn);
        return x >= 0 && x + need <= list->viewport()->width();
    };
    // As the demo project opens the window, the Failures column keeps its least width of
    // 100 pixels, whole in the list: the captions take a shorter form first.
    EXPECT_GE(list->columnWidth(TransponderListModel::kFailuresColumn), 100)
        << "window " << window->width() << ", list " << list->viewport()->width();
    EXPECT_TRUE(failuresShown(100));

    // At the form's own size, only the start of the column, 20 pixels, needs to show.
    window->resize(746, 672);
    QApplication::processEvents();
    EXPECT_TRUE(failuresShown(20)) << "list " << list->viewport()->width() << ", Failures at "
                                   << list->header()->sectionViewportPosition(2);
    const int narrow = list->width();
    const int caption = list->columnWidth(TransponderListModel::kCaptionColumn);

    window->resize(1600, 1000);
    QApplication::processEvents();
    // Widening by 854 pixels must give the list at least a third of that, 284 pixels, and give the
    // caption column more room. The whole Failures caption, plus 40 pixels to spare, must be in
    // sight.
    EXPECT_GE(list->width() - narrow, (1600 - 746) / 3) << "from " << narrow;
    EXPECT_GT(list->columnWidth(TransponderListModel::kCaptionColumn), caption);
    EXPECT_TRUE(failuresShown(
        list->header()->fontMetrics().horizontalAdvance(QStringLiteral("Failures")) + 40));
}

using testsupport::TypeInto;

TEST_F(DemoWindow, EachKindOfOptionControlWritesItsFieldWhenEdited) {
    Open();
    TComputeOptionsPage* page = window->OptionsPage;
    lodrex_parms_struct& p = window->Core().Parms();
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool()> written;
    };
    // Each case starts from an unmodified project, edits one kind of control, and checks both the
    // record field and the modified flag.
    const Case cases[] = {
        {"float edit", [&] { TypeInto(page->Convergence, "0.001"); },
         [&] { return p.Convergence == 0.001f; }},
        {"integer edit", [&] { TypeInto(page->MaxIterations, "7"); },
         [&] { return p.Max_Iterations == 7; }},
        {"double edit", [&] { TypeInto(page->RxInt, "123.25"); },
         [&] { return p.Rx_Int == 123.25; }},
        {"check box", [&] { page->ForceUV->click(); },
         [&] { return p.Force_Uv == page->ForceUV->isChecked(); }},
        {"radio button", [&] { page->STNone->click(); },
         [&] { return p.Test_Type == 0 && !page->ConfidenceList->isEnabled(); }},
        {"drop-down list",
         [&] {
             // The previous case chose no test, which disables the list, and choosing rejection
             // enables it again. setCurrentIndex does not emit activated, which Qt emits only for
             // a user's choice, so the signal is emitted here as such a choice would.
             page->STReject->click();
             page->ConfidenceList->setCurrentIndex(2);
             emit page->ConfidenceList->activated(2);
         },
         [&] { return p.Confidence == 2 && page->CriticalVal->text() == "1.960"; }},
    };
    for (const Case& c : cases) {
        window->Core().SetModified(false);
        c.edit();
        EXPECT_TRUE(c.written()) << c.name;
        EXPECT_TRUE(window->Core().Modified()) << c.name;
    }
    // A load writes nothing back.
    const lodrex_parms_struct before = p;
    page->LoadFromCore();
    EXPECT_EQ(p.Convergence, before.Convergence);
    EXPECT_EQ(page->Convergence->text(), "0.001");
    // The depth boxes exclude each other.
    page->UseCableDepth->setChecked(false);
    // The box and its field are both made unchecked by hand, so the click below checks the box.
    p.Use_Cable_Depth = false;
    page->UseCableDepth->click();
    EXPECT_TRUE(p.Use_Cable_Depth);
    EXPECT_FALSE(p.Compute_Depth);
    EXPECT_FALSE(page->ComputeCableDepth->isChecked());
    // Checking cable depth clears Compute_Depth and its box, and enables the depth edit.
    EXPECT_TRUE(page->CableDepth->isEnabled());
}

TEST_F(DemoWindow, SmallValuesSurviveLoadEditSaveAndReopen) {
    Open();
    TComputeOptionsPage* page = window->OptionsPage;
    // The form shows Convergence with two decimals ("0.10" with no project). So 0.001 and the
    // other small values must not be cut to that format by a load, an unrelated edit or the save.
    TypeInto(page->Convergence, "0.001");
    TypeInto(page->DefaultFBSD, "0.04");
    TypeInto(page->TaT, "0.0005");
    // Loading the record again and an unrelated edit change none of them.
    page->LoadFromCore();
    TypeInto(page->MaxIterations, "12");
    window->SaveProjectClick();
    EXPECT_FALSE(window->Core().Modified());

    // A second window in the same application folder reads the saved project while the first is
    // still open.
    auto again = std::make_unique<TFBMain>(app.Path().string());
    again->StartUp({"Project/demo.fbp"});
    const lodrex_parms_struct& p = again->Core().Parms();
    EXPECT_EQ(p.Convergence, 0.001f);
    EXPECT_EQ(p.Default_Fb_Sd, 0.04f);
    EXPECT_EQ(p.Tat, 0.0005f);
    EXPECT_EQ(p.Max_Iterations, 12);
    EXPECT_EQ(again->OptionsPage->Convergence->text(), "0.001");
    EXPECT_EQ(again->OptionsPage->DefaultFBSD->text(), "0.04");
    EXPECT_EQ(again->OptionsPage->TaT->text(), "0.0005");
}

// Each file page's "Files in Folder" width is saved as the panel has it: a
// moved splitter where it stands, a page never shown the width it was given.
TEST_F(DemoWindow, EachFilePagesPanelWidthIsSaved) {
    Open();
    window->show();
    QApplication::processEvents();
    const int shown = window->PageControl->currentIndex();
    ASSERT_GE(shown, 0);
    ASSERT_LT(shown, kFilePageCount);
    // Each file page's splitter is found as a QSplitter child of the page.
    auto splitter = [&](int page) {
        return window->FilePages[static_cast<std::size_t>(page)]->findChild<QSplitter*>();
    };
    ASSERT_NE(splitter(shown), nullptr);
    // The second size is kept at least 1 should the splitter be narrower than 300.
    splitter(shown)->setSizes({300, std::max(1, splitter(shown)->width() - 300)});
    QApplication::processEvents();
    int expected[kFilePageCount] = {};
    int neverShown = 0;
    for (int page = 0; page < kFilePageCount; ++page) {
        ASSERT_NE(splitter(page), nullptr);
        // A page never laid out reports a first size of 0, and the save must then write the width
        // the project gave it.
        const int now = splitter(page)->sizes().value(0);
        expected[page] = now > 0 ? now : 404; // the demo's width
        neverShown += now > 0 ? 0 : 1;
    }
    // At least one page must be unshown, or the second rule would go untested.
    ASSERT_GT(neverShown, 0);
    window->SaveProjectClick();
    // The saved project is read back as an ini file; a key that is absent reads as 0 and so fails.
    const App::IniSettings store(ProjectFile(), true);
    for (int page = 0; page < kFilePageCount; ++page)
        EXPECT_EQ(store.ReadInteger("FORM_SETTINGS", Format("Panel_Width_%d", page), 0),
                  expected[page])
            << page;
}

// The widths are restored as they were saved, on each page as it shows; a
// resize of the window then gives every "Files in Folder" panel 0.453 of
// the window's width.
TEST_F(DemoWindow, PanelWidthsAreRestoredAndAResizeGivesThemTheirShare) {
    Open();
    window->show();
    QApplication::processEvents();
    auto splitter = [](TFBMain& w, int page) {
        return w.FilePages[static_cast<std::size_t>(page)]->findChild<QSplitter*>();
    };
    auto showPage = [](TFBMain& w, int page) {
        w.PageControl->setCurrentWidget(w.FilePages[static_cast<std::size_t>(page)]);
        QApplication::processEvents();
    };
    // Sets widths for pages 0 and 1. The third pane takes what the other two leave, so each
    // splitter's total stays the same.
    const int widths[2] = {225, 275};
    for (int page = 0; page < 2; ++page) {
        showPage(*window, page);
        QSplitter* s = splitter(*window, page);
        const QList<int> sizes = s->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        s->setSizes({widths[page], sizes[1], total - widths[page] - sizes[1]});
        QApplication::processEvents();
        ASSERT_EQ(s->sizes()[0], widths[page]);
    }
    window->SaveProjectClick();
    // The window is destroyed before the new one opens the saved project.
    window.reset();

    window = std::make_unique<TFBMain>(app.Path().string());
    Open();
    window->show();
    QApplication::processEvents();
    for (int page = 0; page < 2; ++page) {
        showPage(*window, page);
        EXPECT_EQ(splitter(*window, page)->sizes()[0], widths[page]) << page;
    }
    // 0.453 of 1000 is 453, and after the resize every page takes it, the two set above included.
    window->resize(1000, window->height());
    QApplication::processEvents();
    ASSERT_EQ(window->width(), 1000);
    for (int page = 0; page < kFilePageCount; ++page) {
        showPage(*window, page);
        EXPECT_EQ(splitter(*window, page)->sizes()[0], 453) << page;
    }
}

TEST_F(DemoWindow, AFailingOptionGroupOpensAndShows) {
    Open();
    TComputeOptionsPage* page = window->OptionsPage;
    // Open groups are closed first, since a click toggles a group, so the check sees the failure
    // open its group.
    for (int g = 0; g < kOptionGroupCount; ++g)
        if (page->GroupOpen(g))
            page->GroupButtons[static_cast<std::size_t>(g)]->click();
    window->resize(746, 672);
    window->show();
    struct Case {
        QLineEdit* edit;
        int group;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {page->MaxIterations, kGroupAdjustment, {"Maximum iterations is 0"}},
        {page->MaxSymmetry, kGroupPositionRejection, {"Maximum symmetry is 0"}},
    };
    for (const Case& c : cases) {
        const QString old = c.edit->text();
        // 0 makes the option fail the checks Start runs: no worker is made and the one message
        // names the option. The option's group is opened and scrolled into view on the options
        // page.
        TypeInto(c.edit, "0");
        bridge.Clear();
        window->StartBtnClick(window->StartBtn);
        EXPECT_EQ(window->Worker(), nullptr);
        std::vector<std::string> texts;
        for (const Ui::ScriptedMessage& m : bridge.Messages())
            texts.push_back(m.text);
        EXPECT_EQ(texts, c.messages);
        EXPECT_TRUE(page->GroupOpen(c.group));
        EXPECT_EQ(window->PageControl->currentWidget(), page);
        QApplication::processEvents();
        // The group's panel lies within the scroll area's view.
        QWidget* panel = page->GroupPanels[static_cast<std::size_t>(c.group)];
        const QRect inView(panel->mapTo(page->ScrollArea()->viewport(), QPoint(0, 0)),
                           panel->size());
        EXPECT_TRUE(page->ScrollArea()->viewport()->rect().intersects(inView)) << c.group;
        Shot(window.get(), "failing_group_" + std::to_string(c.group));
        // The old text is put back so the next case fails only on its own option.
        TypeInto(c.edit, old);
    }
}

TEST_F(DemoWindow, WhileReadingOnlyHelpAndExitStayAndEscOffersToStop) {
    Open();
    // Idle: Esc does nothing.
    bridge.Clear();
    // The bridge was cleared just before, so any question Esc asked would be counted.
    window->EscapePressed();
    EXPECT_TRUE(bridge.Messages().empty());

    // While reading, the project commands, the run buttons, the source page and the options are
    // disabled; Exit and About stay enabled.
    window->ReadingStarted();
    for (QAction* a : {window->NewProjectItem, window->OpenProjectItem, window->SaveProjectItem,
                       window->SaveProjectAsItem, window->LoadComputeDefaultsItem,
                       window->SaveComputeDefaultsItem})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QToolButton* b : {window->StartBtn, window->StepBtn, window->PlotBtn, window->OutputBtn})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(window->FilePages[kSourcePage]->isEnabled());
    EXPECT_FALSE(window->OptionsPage->Convergence->isEnabled());
    EXPECT_TRUE(window->ExitItem->isEnabled());
    EXPECT_TRUE(window->AboutItem->isEnabled());
    // Closing is refused with the reason.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->StatusText().startsWith("Cannot close while the inputs are read"));

    // Yes to the stop question asks the core to stop reading.
    bridge.QueueAnswer(Ui::idYes);
    window->EscapePressed();
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "Stop reading trasponders?");
    EXPECT_TRUE(window->Core().StopReading());

    // ReadingFinished gives back what ReadingStarted took.
    window->ReadingFinished();
    EXPECT_TRUE(window->OpenProjectItem->isEnabled());
    EXPECT_TRUE(window->FilePages[kSourcePage]->isEnabled());
    EXPECT_TRUE(window->OptionsPage->Convergence->isEnabled());
}

// While Save Project writes the statistics files the window's events run (a
// timer fires, the status text naming the file being written), but the
// window does not close under the save.
TEST_F(DemoWindow, SaveLetsTheWindowRepaintButNotCloseWhileTheStatisticsAreWritten) {
    Open();
    bridge.Clear();
    std::vector<std::string> textsAtTick;
    // Starts true, so a tick that never ran would fail both checks below.
    bool closed = true;
    // A zero-delay timer fires at the next pass of the event loop. trigger() returns only after
    // the save, so a tick seen by then ran during the save, and the close it tries must be
    // refused.
    QTimer::singleShot(0, window.get(), [&] {
        textsAtTick = bridge.StatusTexts();
        closed = window->close();
    });
    window->SaveProjectItem->trigger();
    ASSERT_FALSE(textsAtTick.empty()) << "no event ran during the save";
    EXPECT_EQ(textsAtTick.back(), "Writing transponder stats");
    EXPECT_FALSE(closed);
    EXPECT_FALSE(window->Core().Modified());
    // The statistics file is written, and once the save is over the window closes.
    EXPECT_TRUE(fs::exists(app.File("Project/demo.osf")));
    EXPECT_TRUE(window->close());
}

// The file dialogs answer from a queue of paths ("" cancels).
class ProjectCommandsWindow : public DemoWindow {
protected:
    void SetUp() override {
        DemoWindow::SetUp();
        // Records each request and answers with the next queued path; an empty queue answers "",
        // which cancels.
        window->SetProjectDialog([this](const ProjectDialogRequest& r) {
            requests.push_back(r);
            if (paths.empty())
                return std::string();
            std::string path = paths.front();
            paths.erase(paths.begin());
            return path;
        });
    }
    std::vector<std::string> paths;
    std::vector<ProjectDialogRequest> requests;
};

TEST_F(ProjectCommandsWindow, NewOpenSaveAsDeleteThroughTheDialogs) {
    Open();
    ASSERT_FALSE(window->Core().Transponders().empty());
    // New over an existing file: asked, replaced, the old survey gone.
    const std::string fresh = app.File("Project/fresh.fbp");
    // The file already there makes New ask before replacing it; Yes is queued.
    testsupport::WriteFile(fresh, "old");
    paths = {fresh};
    bridge.QueueAnswer(Ui::idYes);
    window->NewProjectClick();
    EXPECT_EQ(requests.back().title, "New Project");
    EXPECT_EQ(requests.back().acceptText, "Create");
    EXPECT_EQ(window->Core().ProjectPath(), fresh);
    // The new project starts with an empty survey and an empty list.
    EXPECT_TRUE(window->Core().Transponders().empty());
    EXPECT_EQ(window->TransponderList->model()->rowCount(), 0);

    // Open the demo again.
    paths = {ProjectFile()};
    window->OpenProjectClick();
    EXPECT_EQ(requests.back().title, "Open Project");
    EXPECT_EQ(window->Core().StatusText(), "Project: demo");
    EXPECT_GT(window->TransponderList->model()->rowCount(), 0);

    // Save As a copy, statistics declined.
    const std::string copy = app.File("Project/copy.fbp");
    paths = {copy};
    // No declines writing the statistics, but the project is still saved under the new name.
    bridge.QueueAnswer(Ui::idNo);
    window->SaveProjectAsClick();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(window->Core().StatusText(), "Project: copy");

    // Delete the fresh one (the current project is not affected).
    paths = {fresh};
    // OK confirms the deletion; the current project, now copy, stays open.
    bridge.QueueAnswer(Ui::idOK);
    window->DeleteProjectClick();
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(window->Core().ProjectPath(), copy);

    // Cancel in a dialog ends the command.
    paths = {""};
    // An empty path is a cancelled dialog, so the current project is unchanged.
    window->OpenProjectClick();
    EXPECT_EQ(window->Core().ProjectPath(), copy);
}

TEST(HelpManual, OpensTheManualMadeInTheBuildFolder) {
    // The build makes the PDF where a program started in the build folder
    // looks for it.
    const fs::path pdf = LODREX_MANUAL_PDF;
    // The build must have made a real PDF, whose first five bytes are the PDF header.
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    EXPECT_EQ(testsupport::ReadFile(pdf.string()).substr(0, 5), "%PDF-");
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
    // The application folder given is the PDF's grandparent, which the window searches for the
    // manual. The bridge records the shell open instead of starting a viewer.
    TFBMain window(pdf.parent_path().parent_path().string());
    window.ManualClick();
    ASSERT_EQ(bridge.ShellOpenTargets().size(), 1u);
    // equivalent compares the file itself, so a different spelling of the same path passes.
    EXPECT_TRUE(fs::equivalent(bridge.ShellOpenTargets()[0], pdf));
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST(ProjectDialog, TheAcceptButtonSaysWhatTheCommandDoes) {
    struct Case {
        const char* acceptText;
        const char* expected; // the button's caption, "" for the dialog's own
    };
    const Case cases[] = {{"Create", "Create"}, {"Delete", "Delete"}, {"", ""}};
    for (const Case& c : cases) {
        QFileDialog dialog;
        // A non-native dialog has a QDialogButtonBox to look into, and the accept button keeps the
        // Open role whatever its caption.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        ProjectDialogRequest r;
        r.title = "T";
        r.mustExist = false;
        r.acceptText = c.acceptText;
        ConfigureProjectDialog(dialog, r);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "T");
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QPushButton* accept = box->button(QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr) << c.acceptText;
        // The '&' that marks a shortcut letter is dropped before comparing.
        const std::string caption = accept->text().remove(QLatin1Char('&')).toStdString();
        EXPECT_EQ(caption, *c.expected ? c.expected : "Open");
    }
}

TEST_F(ProjectCommandsWindow, WalkThroughChangeAnOptionSaveAsAndReopen) {
    Open();
    // Pages and list as the demo has them.
    for (int page = 0; page < kFilePageCount; ++page)
        EXPECT_FALSE(window->Core().UsedFiles(page).empty()) << page;
    // The demo names files on every page and reads every data file with format 1.
    for (const UsedFileItem& f : window->Core().UsedFiles(kDataPage))
        EXPECT_EQ(f.format, 1) << f.name;
    EXPECT_EQ(window->TransponderList->model()->rowCount(),
              static_cast<int>(window->Core().Transponders().size()));

    TypeInto(window->OptionsPage->MaxSMA, "7.25");
    const std::string copy = app.File("Project/walk.fbp");
    paths = {copy};
    bridge.QueueAnswer(Ui::idYes); // statistics too
    window->SaveProjectAsClick();
    ASSERT_TRUE(fs::exists(copy));

    auto again = std::make_unique<TFBMain>(app.Path().string());
    again->StartUp({"Project/walk.fbp"});
    EXPECT_EQ(again->Core().StatusText(), "Project: walk");
    EXPECT_EQ(again->OptionsPage->MaxSMA->text(), "7.25");
    // Every line edit in the first window has a namesake in the reopened one with the same text,
    // not just MaxSMA.
    for (QLineEdit* e : window->OptionsPage->findChildren<QLineEdit*>())
        EXPECT_EQ(again->OptionsPage->findChild<QLineEdit*>(e->objectName())->text(), e->text())
            << e->objectName().toStdString();
    for (int page = 0; page < kFilePageCount; ++page) {
        const UsedFileList& a = window->Core().UsedFiles(page);
        const UsedFileList& b = again->Core().UsedFiles(page);
        ASSERT_EQ(a.size(), b.size()) << page;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].format, b[i].format);
        }
    }
    EXPECT_EQ(again->TransponderList->model()->rowCount(),
              window->TransponderList->model()->rowCount());
}

TEST_F(ProjectCommandsWindow, RecentProjectsFromAFileWithTwoMissingPaths) {
    const std::string a = app.File("Project/a.fbp");
    fs::copy_file(ProjectFile(), a);
    // Five records of 260 bytes: the first, all NUL, is the current-project record. demo, gone1, a
    // and gone2 follow at offsets 260, 520, 780 and 1040, each padded with NUL.
    std::string bytes(260 * 5, '\0');
    const std::string entries[] = {ProjectFile(), app.File("gone1.fbp"), a, app.File("gone2.fbp")};
    for (int i = 0; i < 4; ++i)
        entries[i].copy(&bytes[static_cast<std::size_t>(260 * (i + 1))], entries[i].size());
    testsupport::WriteFile(app.File("fb.prm"), bytes);
    window->StartUp({});
    const QList<QAction*> items = window->RecentMenu->actions();
    // The two paths not on disk are dropped, and the rest are shown by file name without folder or
    // extension.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "demo");
    EXPECT_EQ(items[1]->text(), "a");
    items[1]->trigger();
    EXPECT_EQ(window->Core().ProjectPath(), a);
}

TEST_F(ProjectCommandsWindow, ComputeDefaultsSavedAndLoaded) {
    Open();
    const float convergence = window->Core().Parms().Convergence;
    // Writes _compute_defaults._fbp in the Project folder from the current options.
    window->SaveComputeDefaultsClick();
    EXPECT_TRUE(fs::exists(app.File("Project/_compute_defaults._fbp")));
    TypeInto(window->OptionsPage->Convergence, "0.5");
    // The answer is No to saving the changed project first; loading still goes ahead.
    bridge.QueueAnswer(Ui::idNo); // not saved first
    window->LoadComputeDefaultsClick();
    EXPECT_EQ(window->Core().Parms().Convergence, convergence);
    // The control shows the loaded value with two decimals, and loading defaults counts as a
    // change to the project.
    EXPECT_EQ(window->OptionsPage->Convergence->text().toStdString(),
              OptionFloatText(convergence, 2));
    EXPECT_TRUE(window->Core().Modified());
}

TEST_F(ProjectCommandsWindow, CloseAsksAboutAModifiedProject) {
    struct Case {
        const char* name;
        int answer;
        bool withPath;
        bool closes;
    };
    // Cancel keeps the window, No closes without saving, and Yes saves to the project's path and
    // closes. Yes with no path opens Save As, whose dialog here always cancels, so the window
    // stays.
    const Case cases[] = {
        {"Cancel", Ui::idCancel, true, false},
        {"No", Ui::idNo, true, true},
        {"Yes", Ui::idYes, true, true},
        {"Yes, Save As cancelled", Ui::idYes, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new window, and the assignment destroys the last one.
        window = std::make_unique<TFBMain>(app.Path().string());
        window->SetProjectDialog([](const ProjectDialogRequest&) { return std::string(); });
        if (c.withPath)
            Open();
        else
            window->StartUp({});
        window->show();
        TypeInto(window->OptionsPage->MaxIterations, "9");
        ASSERT_TRUE(window->Core().Modified()) << c.name;
        bridge.QueueAnswer(c.answer);
        EXPECT_EQ(window->close(), c.closes) << c.name;
        if (c.answer == Ui::idYes && c.withPath) {
            EXPECT_FALSE(window->Core().Modified()) << c.name;
        }
    }
}

// With no project the option page shows the form's defaults, which are the
// record's, so New Project saves what the user sees.
TEST_F(ProjectCommandsWindow, StartUpWithoutAProjectShowsTheFormDefaults) {
    window->StartUp({});
    TComputeOptionsPage* page = window->OptionsPage;
    // The text each control shows with no project open; New Project below must save the same
    // values.
    const std::pair<QLineEdit*, const char*> edits[] = {{page->MaxIterations, "10"},
                                                        {page->Convergence, "0.10"},
                                                        {page->MaxPickTime, "9999.9"},
                                                        {page->MinPickTime, "0.0"},
                                                        {page->PolyOrder, "3"},
                                                        {page->DefaultFBSD, "5.0"},
                                                        {page->DefaultAcousticSD, "2.0"},
                                                        {page->AcousticScale, "1.000"},
                                                        {page->MaxSMA, "0.0"}};
    for (const auto& [edit, text] : edits)
        EXPECT_EQ(edit->text().toStdString(), text) << edit->objectName().toStdString();
    EXPECT_TRUE(page->STReject->isChecked());
    EXPECT_EQ(page->ConfidenceList->currentText(), "99");
    EXPECT_EQ(page->PowerList->currentText(), "20");
    EXPECT_TRUE(page->SuppressErrorMessages->isChecked());

    const std::string path = app.File("Project/first.fbp");
    paths = {path};
    window->NewProjectClick();
    lodrex_parms_struct saved;
    double version = 0;
    // The saved file is read back through the project manager, not through the window.
    ASSERT_TRUE(ProjectManager().LoadProject(path, version, saved));
    EXPECT_EQ(saved.Max_Iterations, 10);
    EXPECT_EQ(saved.Poly_Order, 3);
    EXPECT_EQ(page->MaxIterations->text(), "10");
}

// Every option that has a unit names it in its hint, on the control and on
// its caption alike.
TEST_F(ProjectCommandsWindow, OptionsNameTheirUnitsInTheirHints) {
    window->StartUp({});
    TComputeOptionsPage* page = window->OptionsPage;
    const std::pair<QWidget*, const char*> units[] = {
        {page->MaxIterations, "passes"},
        {page->Convergence, "metres"},
        {page->MaxPickTime, "ms"},
        {page->MinPickTime, "ms"},
        {page->DefaultFBSD, "metres"},
        {page->CableDepth, "metres"},
        {page->PingerDepth, "metres"},
        {page->DefaultAcousticSD, "metres"},
        {page->DefaultBearingSD, "degrees"},
        {page->TaT, "range unit"},
        {page->ConstrainedSD, "metres"},
        {page->ConfidenceList, "percent"},
        {page->PowerList, "percent"},
        {page->MaxDeltaPos, "metres"},
        {page->MaxSMA, "metres"},
        {page->MaxExtrel, "metres"},
        {page->RxInt, "metres"},
    };
    for (const auto& [control, unit] : units) {
        const std::string name = control->objectName().toStdString();
        EXPECT_TRUE(control->toolTip().contains(QLatin1String(unit)))
            << name << ": \"" << control->toolTip().toStdString() << "\"";
        // The caption is the label in the first column of the control's row.
        auto* grid = qobject_cast<QGridLayout*>(control->parentWidget()->layout());
        ASSERT_NE(grid, nullptr) << name;
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(control), &row, &column, &rows, &columns);
        ASSERT_GE(row, 0) << name;
        auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_TRUE(caption->toolTip().contains(QLatin1String(unit)))
            << name << " caption: \"" << caption->toolTip().toStdString() << "\"";
    }
    // The hints that name what a value is keep saying it.
    EXPECT_TRUE(page->MaxPickTime->toolTip().startsWith("Max pick time or acoustic range"));
}

// A successful save leaves the project unmodified whatever the statistics
// answer, so closing asks nothing; the Data Format dialog left by Esc,
// Cancel or its close button changes nothing, even after an edit in it.
TEST_F(ProjectCommandsWindow, SavedOrCancelledLeavesNothingToSave) {
    Open();
    window->show();
    // Both answers to the statistics question must leave the project unmodified after Save As, so
    // CloseQuery adds no message. If it did, the failure output names the last message.
    for (const int answer : {Ui::idNo, Ui::idYes}) {
        SCOPED_TRACE(answer == Ui::idNo ? "statistics: No" : "statistics: Yes");
        TypeInto(window->OptionsPage->MaxSMA, "7.25");
        ASSERT_TRUE(window->Core().Modified());
        paths = {app.File("Project/demo2.fbp")};
        bridge.QueueAnswer(answer);
        window->SaveProjectAsClick();
        QApplication::processEvents();
        ASSERT_EQ(window->Core().ProjectPath(), app.File("Project/demo2.fbp"));
        EXPECT_FALSE(window->Core().Modified());
        const std::size_t asked = bridge.Messages().size();
        EXPECT_TRUE(window->Core().CloseQuery());
        EXPECT_EQ(bridge.Messages().size(), asked) << bridge.Messages().back().text;
    }

    TFilePage* data = window->FilePages[kDataPage];
    window->PageControl->setCurrentWidget(data);
    const std::vector<fbformat_struct> formats = window->Core().Parms().Fb_Formats;
    const struct {
        const char* name;
        std::function<void(TFBFormat*)> leave;
    } ways[] = {
        {"Esc",
         [](TFBFormat* d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d, &esc);
         }},
        {"Cancel", [](TFBFormat* d) { d->CancelBtn()->click(); }},
        {"close button", [](TFBFormat* d) { d->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The first row of the used-files list is selected before each opening of the Data Format
        // dialog.
        data->DstList->selectionModel()->select(data->DstList->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        window->Core().SetModified(false);
        data->FBFileFormatBtnClick();
        TFBFormat* dialog = data->FormatDialog();
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        // The format text is edited before leaving, so a way of leaving that kept the edit would
        // show in Fb_Formats or in the modified flag.
        dialog->Format()->setText(QStringLiteral("edited"));
        way.leave(dialog);
        QApplication::processEvents();
        // Each way of leaving destroys the dialog.
        EXPECT_EQ(data->FormatDialog(), nullptr);
        EXPECT_FALSE(window->Core().Modified());
        const std::vector<fbformat_struct>& now = window->Core().Parms().Fb_Formats;
        ASSERT_EQ(now.size(), formats.size());
        EXPECT_STREQ(now[0].format, formats[0].format);
    }
}

// A data folder that is not there (an unmounted disk): opening says so
// once, the data page lists its files marked missing, Start refuses naming
// them, and Save keeps them with their formats.
TEST_F(ProjectCommandsWindow, AMissingDataFolderIsNamedAndItsFilesKept) {
    lodrex_parms_struct before;
    double version = 0;
    // The project as it stands on disk before the test, kept for comparing after the save below.
    ASSERT_TRUE(ProjectManager().LoadProject(ProjectFile(), version, before));
    fs::rename(app.File("Data"), app.File("Data.away"));
    Open();
    ASSERT_EQ(bridge.Messages().size(), 1u);
    // The one message names the absent folder and its three used files.
    EXPECT_NE(bridge.Messages()[0].text.find("Data folder not found: Data (3 files used)"),
              std::string::npos)
        << bridge.Messages()[0].text;
    const FileListModel* used = window->FilePages[kDataPage]->DstModel;
    ASSERT_EQ(used->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(used->Rows()[static_cast<std::size_t>(row)].missing);
        EXPECT_EQ(used->data(used->index(row, kColumnModified), Qt::DisplayRole).toString(),
                  "missing");
    }
    // Nothing could be read, so the survey is empty.
    EXPECT_TRUE(window->Core().Transponders().empty());
    window->show();
    window->PageControl->setCurrentIndex(kDataPage);
    Shot(window.get(), "missing_data_files");

    bridge.Clear();
    window->StartBtnClick(window->StartBtn);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    // Start refuses with a single message starting with "The inputs cannot be read".
    EXPECT_EQ(bridge.Messages()[0].text.rfind("The inputs cannot be read", 0), 0u);

    // Modified is set by hand so the save writes; the saved lists must match those read before the
    // folder went away.
    window->Core().SetModified(true);
    window->SaveProjectClick();
    lodrex_parms_struct saved;
    ASSERT_TRUE(ProjectManager().LoadProject(ProjectFile(), version, saved));
    EXPECT_EQ(saved.Fb_Files, before.Fb_Files);
    EXPECT_EQ(saved.Fb_Indexes, before.Fb_Indexes);
    EXPECT_EQ(saved.Fb_Formats.size(), before.Fb_Formats.size());
}

// The wheel turned over Power or Confidence while the options panel is
// scrolled changes neither: the panel scrolls on.
TEST_F(DemoWindow, TheWheelOverAnOptionBoxScrollsThePanel) {
    Open();
    window->resize(746, 672);
    window->show();
    for (int g = 0; g < kOptionGroupCount; ++g)
        window->OpenOptionGroup(g);
    // All groups are opened, then rejection is opened again to bring it into view. The scroll bar
    // must have room to move.
    window->OpenOptionGroup(kGroupObservationRejection);
    QApplication::processEvents();
    TComputeOptionsPage* page = window->OptionsPage;
    QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (QComboBox* box : {page->PowerList, page->ConfidenceList}) {
        ASSERT_TRUE(box->isVisible());
        // Each box starts with the panel at the top.
        bar->setValue(0);
        QApplication::processEvents();
        const int index = box->currentIndex();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // An angle delta of -120 is one notch turned towards the user, which scrolls down. It is
        // sent to the box, and the panel's bar must move while the box's index stays.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        EXPECT_EQ(box->currentIndex(), index) << box->objectName().toStdString();
        EXPECT_GT(bar->value(), 0) << box->objectName().toStdString();
    }
    // Neither box changed, so nothing was written to the record.
    EXPECT_FALSE(window->Core().Modified());
}

// A huge typed value: its "Used" label shows it whole, in exponent form.
TEST_F(DemoWindow, AUsedLabelShowsAHugeValueWhole) {
    Open();
    ASSERT_FALSE(window->Core().Transponders().empty());
    ParameterSetRegistry& sets = window->Core().Sets();
    compute_parms_struct p;
    p.Default_Fb_Sd = 1e30f;
    sets.RegisterParms(p);
    sets.RegisterLimits(rejection_parms_struct{});
    // Transponder 0 is pointed at the sets just registered, so its results show FBSD 1e30 as used.
    window->Core().Transponders()[0].set_code = MakeSetCode(sets.ParmsIndex(), sets.LimitsIndex());
    window->resize(746, 672);
    window->show();
    window->ShowTransponderResults(0);
    window->OpenOptionGroup(kGroupFirstBreak);
    QApplication::processEvents();
    auto* used = window->OptionsPage->findChild<QLabel*>(QStringLiteral("FBSDUsed"));
    ASSERT_NE(used, nullptr);
    ASSERT_TRUE(used->isVisible());
    EXPECT_EQ(used->text(), QStringLiteral("1.00e+30"));
    // The text must fit within the label's contents width rather than be cut.
    EXPECT_LE(used->fontMetrics().horizontalAdvance(used->text()), used->contentsRect().width());
    Shot(window.get(), "used_label_huge_value");
}

// The missing marks follow the disk: a folder put back is read and its files
// lose the mark; a file removed is marked as soon as its page is shown.
TEST_F(ProjectCommandsWindow, MissingMarksFollowTheDiskAfterAReadingAndOnShow) {
    fs::rename(app.File("Data"), app.File("Data.away"));
    Open();
    const FileListModel* used = window->FilePages[kDataPage]->DstModel;
    ASSERT_EQ(used->rowCount(), 3);
    ASSERT_TRUE(used->Rows()[0].missing);

    fs::rename(app.File("Data.away"), app.File("Data"));
    bridge.Clear();
    // With the folder back, a new reading clears the marks in the list and in the core, and fills
    // the size column.
    ASSERT_TRUE(window->Core().LoadInputs(true));
    ASSERT_EQ(used->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(used->Rows()[static_cast<std::size_t>(row)].missing) << row;
        EXPECT_FALSE(window->Core().UsedFiles(kDataPage)[static_cast<std::size_t>(row)].missing);
        EXPECT_NE(used->data(used->index(row, kColumnModified), Qt::DisplayRole).toString(),
                  "missing");
        EXPECT_NE(used->data(used->index(row, kColumnSize), Qt::DisplayRole).toString(), "");
    }

    window->show();
    // The data page is hidden while a file is removed, so showing it again is what must find the
    // loss.
    window->PageControl->setCurrentIndex(kSourcePage);
    QApplication::processEvents();
    const std::string gone = used->Rows()[1].file.name;
    fs::remove(app.File("Data/" + gone));
    window->PageControl->setCurrentIndex(kDataPage);
    QApplication::processEvents();
    ASSERT_EQ(used->rowCount(), 3);
    EXPECT_FALSE(used->Rows()[0].missing);
    // Only the removed file's row is marked, in the list and in the core, without a message, and
    // its name stays in its place.
    EXPECT_EQ(used->Rows()[1].file.name, gone);
    EXPECT_TRUE(used->Rows()[1].missing);
    EXPECT_TRUE(window->Core().UsedFiles(kDataPage)[1].missing);
    EXPECT_TRUE(bridge.Messages().empty());
    Shot(window.get(), "missing_mark_follows_disk");
}

} // namespace
