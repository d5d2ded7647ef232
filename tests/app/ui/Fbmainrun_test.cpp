// The main window's run control over the demo project: the worker runs on its
// own thread, the test thread plays the main thread and pumps the scripted
// bridge, so every synchronised call, wait notification and the end handler
// run here.
#include "app/ui/Fbmain.h"

#include "app/ui/Computeoptionspage.h"
#include "app/ui/Filepage.h"
#include "app/ui/Linelistdialog.h"
#include "app/ui/Resultspanel.h"
#include "app/ui/Transponderlist.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "input/ui/Fbformatdialog.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using testsupport::Shot;

class RunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::WriteFile(app.File("fb.prm"), std::string(260, '\0'));
        window = std::make_unique<TFBMain>(app.Path().string());
        window->StartUp({"Project/demo.fbp"});
        bridge.Pump();
        ASSERT_EQ(window->Core().StatusText(), "Project: demo");
    }
    void TearDown() override {
        // A run left over is stopped and finished before the window goes.
        if (window && window->Worker()) {
            window->Core().StopRun();
            bridge.PumpUntil([&] { return window->Worker() == nullptr; });
        }
    }
    bool PumpUntil(const std::function<bool()>& pred) { return bridge.PumpUntil(pred, 60000); }
    bool Waiting() { return window->Core().RunState() == ComputeRunState::Waiting; }
    std::string Caption(QToolButton* b) { return b->text().toStdString(); }
    int Solved() {
        const ReceiverVector& t = window->Core().Transponders();
        return static_cast<int>(std::count_if(
            t.begin(), t.end(), [](const receiver_struct& r) { return r.status == 3; }));
    }

    testsupport::DemoCopy app;
    Ui::ScriptedUiBridge bridge{Ui::ScriptedUiBridge::SyncMode::Queued};
    Ui::BridgeInstaller installed{bridge};
    std::unique_ptr<TFBMain> window;
};

TEST_F(RunWindow, WalkThroughStartReportOutputSaveReopen) {
    TFBMain& w = *window;
    w.StartBtnClick(w.StartBtn);
    ASSERT_NE(w.Worker(), nullptr);
    EXPECT_EQ(Caption(w.StartBtn), "Stop");
    EXPECT_EQ(Caption(w.PauseBtn), "Pause");
    EXPECT_TRUE(w.PauseBtn->isEnabled());
    EXPECT_EQ(w.PageControl->currentWidget(), w.OptionsPage);
    // Depth options and the project-replacing commands are off during the run.
    EXPECT_FALSE(w.OptionsPage->UsePingerDepth->isEnabled());
    EXPECT_FALSE(w.OpenProjectItem->isEnabled());
    EXPECT_TRUE(w.OutputBtn->property("pending").toBool());

    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    // The end handler: buttons back, depth options on, idle and modified.
    EXPECT_EQ(Caption(w.StartBtn), "Start");
    EXPECT_EQ(Caption(w.PauseBtn), "Pause");
    EXPECT_FALSE(w.PauseBtn->isEnabled());
    EXPECT_TRUE(w.OptionsPage->UsePingerDepth->isEnabled());
    EXPECT_TRUE(w.Core().Idle());
    EXPECT_TRUE(w.Core().Modified());
    const int solved = Solved();
    EXPECT_EQ(solved, static_cast<int>(w.Core().Transponders().size()));
    // The results panel shows a computed transponder.
    auto* line = w.ResultsPanel->findChild<QLabel*>(QStringLiteral("Line"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->text().isEmpty());
    Shot(&w, "run_finished");

    // Report: the file and its window.
    ASSERT_TRUE(w.ReportBtn->isEnabled());
    w.ReportBtnClick();
    ASSERT_NE(w.LastReportWindow(), nullptr);
    EXPECT_TRUE(fs::exists(w.Core().ComputeReportFileName()));

    // Output SPS: files, the report window, the caption back to normal.
    TLogView* reportWindow = w.LastReportWindow();
    w.OutputBtnClick();
    EXPECT_NE(w.LastReportWindow(), reportWindow);
    EXPECT_FALSE(w.OutputBtn->property("pending").toBool());
    EXPECT_FALSE(w.OutputBtn->font().bold());

    // Save, open again: the list and results come back from the statistics.
    w.SaveProjectClick();
    EXPECT_FALSE(w.Core().Modified());
    auto again = std::make_unique<TFBMain>(app.Path().string());
    again->StartUp({"Project/demo.fbp"});
    bridge.Pump();
    window.swap(again);
    again.reset();
    EXPECT_EQ(Solved(), solved);
    EXPECT_EQ(window->TransponderList->model()->rowCount(),
              static_cast<int>(window->Core().Transponders().size()));
}

TEST_F(RunWindow, PauseResumeStepAndStopFollowTheRunState) {
    TFBMain& w = *window;
    w.StartBtnClick(w.StartBtn);
    ASSERT_NE(w.Worker(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Solved() >= 8; }));
    w.StartBtnClick(w.PauseBtn);
    EXPECT_EQ(Caption(w.PauseBtn), "Resume");
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    bridge.Pump();
    // Waiting: results may be read and the project saved, not replaced.
    EXPECT_TRUE(w.ReportBtn->isEnabled());
    EXPECT_TRUE(w.OutputBtn->isEnabled());
    EXPECT_TRUE(w.SaveProjectItem->isEnabled());
    EXPECT_FALSE(w.OpenProjectItem->isEnabled());
    EXPECT_FALSE(w.LoadComputeDefaultsItem->isEnabled());
    EXPECT_FALSE(w.FilePages[kDataPage]->isEnabled());
    for (QSize size : {QSize(746, 672), QSize(1280, 900)}) {
        w.resize(size);
        w.show();
        Shot(&w, "options_paused_" + std::to_string(size.width()));
    }

    // Saving while the worker waits registers the options and writes the file.
    w.OptionsPage->MaxIterations->setText("25");
    emit w.OptionsPage->MaxIterations->textEdited("25");
    w.SaveProjectClick();
    EXPECT_FALSE(w.Core().Modified());
    EXPECT_NE(testsupport::ReadFile(app.File("Project/demo.fbp")).find("Max_Iterations=25"),
              std::string::npos);
    // Closing is refused while a run exists, and the status line says why.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.StatusText().startsWith("Cannot close while computing"));

    // A list click shows a transponder but leaves the worker's index; a pick
    // while it computes is ignored.
    const int32_t workerIndex = w.Core().CurrentTransponder();
    const int other = workerIndex + 5;
    w.TransponderList->SelectTransponder(other);
    w.TransponderList->TransponderListClick();
    EXPECT_EQ(w.Core().CurrentTransponder(), workerIndex);

    // Resume, then Step: one transponder at a time.
    w.StartBtnClick(w.PauseBtn);
    EXPECT_EQ(Caption(w.PauseBtn), "Pause");
    w.StartBtnClick(w.StepBtn);
    EXPECT_EQ(Caption(w.PauseBtn), "Resume");
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    const int before = Solved();
    w.StartBtnClick(w.StepBtn);
    ASSERT_TRUE(PumpUntil([&] { return !Waiting(); }));
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    EXPECT_LE(Solved(), before + 1);

    // Stop while waiting: the run ends (after the separation pass).
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    EXPECT_EQ(Caption(w.StartBtn), "Start");
    EXPECT_FALSE(w.PauseBtn->isEnabled());
    EXPECT_TRUE(w.OpenProjectItem->isEnabled());
    EXPECT_TRUE(w.FilePages[kDataPage]->isEnabled());
}

TEST_F(RunWindow, ChangesWhilePausedSurviveTheRestOfTheRun) {
    TFBMain& w = *window;
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return Solved() >= 4; }));
    w.StartBtnClick(w.PauseBtn);
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    bridge.Pump();
    const int32_t firstCode = w.Core().Transponders()[0].set_code;
    // Mark as Failed on a computed transponder, and a new rejection limit.
    w.TransponderList->clearSelection();
    w.TransponderList->SelectTransponder(0);
    ASSERT_TRUE(w.TransponderList->SetStatusOfSelection(1));
    w.OptionsPage->MaxSMA->setText("6");
    emit w.OptionsPage->MaxSMA->textEdited("6");
    w.StartBtnClick(w.PauseBtn); // Resume registers the changed options
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    const ReceiverVector& t = w.Core().Transponders();
    EXPECT_EQ(t[0].status, 1) << "the mark survives the resumed run";
    EXPECT_EQ(t[0].set_code, firstCode);
    EXPECT_NE(t.back().set_code, firstCode) << "later transponders name the new limits";
    EXPECT_EQ(t.back().set_code % 1000, w.Core().Sets().LimitsIndex());
}

TEST_F(RunWindow, StepWithNoRunStartsAtTheChosenTransponder) {
    TFBMain& w = *window;
    w.TransponderList->SelectTransponder(2);
    w.StartBtnClick(w.StepBtn);
    ASSERT_NE(w.Worker(), nullptr);
    EXPECT_EQ(Caption(w.PauseBtn), "Resume");
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    EXPECT_EQ(w.Core().Transponders()[2].status, 3);
    EXPECT_EQ(w.Core().Transponders()[0].status == 3, false);
    // A pick while waiting selects that transponder.
    w.TransponderPicked(4);
    EXPECT_EQ(w.TransponderList->ItemIndex(), 4);
}

TEST_F(RunWindow, RefusalsStartNoWorker) {
    TFBMain& w = *window;
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const float convergence = w.Core().Parms().Convergence;
    const Case cases[] = {
        {"a bad option", [&] { w.Core().Parms().Convergence = 0; },
         [&] { w.Core().Parms().Convergence = convergence; }},
        {"a data file without format", [&] { w.Core().UsedFiles(kDataPage)[0].format = 0; },
         [&] { w.Core().UsedFiles(kDataPage)[0].format = 1; }},
    };
    for (const Case& c : cases) {
        c.spoil();
        bridge.Clear();
        w.StartBtnClick(w.StartBtn);
        EXPECT_EQ(w.Worker(), nullptr) << c.name;
        EXPECT_FALSE(bridge.Messages().empty()) << c.name;
        EXPECT_EQ(Caption(w.StartBtn), "Start") << c.name;
        c.mend();
    }
}

// Records what the chart would be opened with.
class RecordingChartOpener : public TimeSeriesChartOpener {
public:
    explicit RecordingChartOpener(std::vector<std::vector<double>>& calls) : calls_(calls) {}
    void OpenTimeSeriesChart(const TFBMainCore&, const std::vector<double>& lines) override {
        calls_.push_back(lines);
    }

private:
    std::vector<std::vector<double>>& calls_;
};

TEST_F(RunWindow, TimeSeriesOpensTheChosenLinesThroughTheOpener) {
    TFBMain& w = *window;
    EXPECT_FALSE(w.TimeSeriesBtn->isEnabled()) << "no chart opener installed";
    std::vector<std::vector<double>> calls;
    w.SetTimeSeriesChartOpener(std::make_unique<RecordingChartOpener>(calls));
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    ASSERT_TRUE(w.TimeSeriesBtn->isEnabled());

    // Cancel opens nothing.
    testsupport::WhenModal([](QWidget* dialog) { static_cast<TLineList*>(dialog)->reject(); });
    w.TimeSeriesBtnClick();
    EXPECT_TRUE(calls.empty());

    // Two lines chosen: the opener gets them.
    testsupport::WhenModal([](QWidget* dialog) {
        auto* list = static_cast<TLineList*>(dialog);
        list->ListBox1->item(0)->setSelected(true);
        list->ListBox1->item(2)->setSelected(true);
        list->accept();
    });
    w.TimeSeriesBtnClick();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<double>{5001, 5003}));
}

} // namespace
