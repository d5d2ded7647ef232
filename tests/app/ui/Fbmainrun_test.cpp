// The main window's run control over the demo project: the worker runs on its
// own thread, the test thread plays the main thread and pumps the scripted
// bridge, so every synchronised call, wait notification and the end handler
// run here.
#include "app/ui/Fbmain.h"

#include "app/Linelist.h"
#include "app/Resultstexts.h"
#include "app/Timeseriesrecord.h"
#include "app/ui/Computeoptionspage.h"
#include "app/ui/Filepage.h"
#include "app/ui/Linelistdialog.h"
#include "app/ui/Resultspanel.h"
#include "app/ui/Transponderlist.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "common/ui/Datatable.h"
#include "input/ui/Fbformatdialog.h"
#include "plots/ui/Chartform.h"
#include "plots/ui/Chartopener.h"
#include "plots/ui/Networkplot.h" // the host hands out its plots by their types
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::Shot;

// The window, counting the worker's report of each computed transponder.
class CountingMain : public TFBMain {
public:
    using TFBMain::TFBMain;
    void ShowComputedTransponder(int32_t index) override {
        ++computed[index];
        ++total;
        TFBMain::ShowComputedTransponder(index);
    }
    std::map<int32_t, int> computed;
    int total = 0;
};

class RunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::WriteFile(app.File("fb.prm"), std::string(260, '\0'));
        auto main = std::make_unique<CountingMain>(app.Path().string());
        counting = main.get();
        window = std::move(main);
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
    CountingMain* counting = nullptr; // the first window, while it lives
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
    counting = nullptr;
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

// A limit typed while the worker computes waits for it, and the status line
// says so from the keystroke until the run takes the limit up at its end.
TEST_F(RunWindow, AnOptionTypedWhileComputingIsShownWaiting) {
    TFBMain& w = *window;
    const auto noteShown = [this] {
        return !bridge.StatusTexts().empty() &&
               bridge.StatusTexts().back().find(kOptionsDeferredText) != std::string::npos;
    };
    w.StartBtnClick(w.StartBtn);
    ASSERT_NE(w.Worker(), nullptr);
    ASSERT_EQ(w.Core().RunState(), ComputeRunState::Running);
    w.OptionsPage->MaxSMA->setText("9");
    emit w.OptionsPage->MaxSMA->textEdited("9");
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(bridge.StatusTexts().back(), "Project: demo - " + std::string(kOptionsDeferredText));
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    EXPECT_FALSE(noteShown());
    EXPECT_EQ(w.Core()
                  .Sets()
                  .LimitSets()
                  .at(static_cast<std::size_t>(w.Core().Sets().LimitsIndex()))
                  .Max_Sma,
              9.0f);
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

// Between two of the worker's calls the worker computes: a list click then
// shows results but leaves the worker's index, so, with one compute thread or
// several, each transponder is computed exactly once however the user clicks.
TEST_F(RunWindow, ListClicksWhileComputingLeaveEachTransponderComputedOnce) {
    TFBMain& w = *window;
    const ReceiverVector& t = w.Core().Transponders();
    const int32_t n = static_cast<int32_t>(t.size());
    ASSERT_GT(n, 10);
    auto* indexLabel = w.ResultsPanel->findChild<QLabel*>(QStringLiteral("IndexNum"));
    ASSERT_NE(indexLabel, nullptr);
    struct Case {
        const char* name;
        int32_t threads;
    };
    const Case cases[] = {{"one compute thread", 1}, {"three compute threads", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counting->computed.clear();
        counting->total = 0;
        w.Core().SetComputeThreads(c.threads);
        w.Core().SetAllComputeFlags(); // the run before cleared them
        w.StartBtnClick(w.StartBtn);
        ASSERT_NE(w.Worker(), nullptr);
        int clicks = 0;
        for (;;) {
            const int seen = counting->total;
            ASSERT_TRUE(PumpUntil([&] { return counting->total > seen || !w.Worker(); }));
            if (!w.Worker())
                break;
            ASSERT_EQ(w.Core().RunState(), ComputeRunState::Running);
            // Alternately the first transponder, computed by now, and the
            // last one, far ahead of the worker.
            const int32_t row = clicks % 2 == 0 ? 0 : n - 1;
            const int32_t workerIndex = w.Core().CurrentTransponder();
            indexLabel->clear();
            w.TransponderList->selectionModel()->setCurrentIndex(
                w.TransponderList->model()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            ++clicks;
            EXPECT_EQ(w.TransponderList->ItemIndex(), row);
            EXPECT_EQ(w.Core().CurrentTransponder(), workerIndex) << "click " << clicks;
            if (row == 0 && counting->computed.count(0) != 0) {
                const TransponderResultTexts shown =
                    FormatTransponderResults(t[0], w.Core().Observations(), w.Core().Sources(),
                                             w.Core().DataKinds().pickTimesRead);
                EXPECT_EQ(indexLabel->text().toStdString(), shown.IndexNum) << "click " << clicks;
            }
        }
        EXPECT_GT(clicks, n / 2) << "the clicks fell into the run";
        std::vector<int32_t> notOnce;
        for (int32_t i = 0; i < n; ++i)
            if (counting->computed[i] != 1)
                notOnce.push_back(i);
        EXPECT_TRUE(notOnce.empty())
            << notOnce.size() << " transponders not computed once, first " << notOnce.front()
            << " computed " << counting->computed[notOnce.front()] << " times";
        EXPECT_EQ(Solved(), n);
    }
}

// A pick from a plot selects nothing while the worker computes (the list and
// the current transponder stay the worker's); while it waits, the pick
// selects that transponder in the list. Driven through the window's observer
// call, and by clicks on the live pick and network plots the window observes.
TEST_F(RunWindow, PicksAreIgnoredWhileComputingAndSelectWhileWaiting) {
    TFBMain& w = *window;
    auto plots = std::make_unique<TPlotWindows>(&w, w.Core(), &w);
    TPlotWindows& host = *plots;
    w.SetPlots(std::move(plots));
    ASSERT_TRUE(w.Core().DataKinds().pickTimesRead);
    const int32_t n = static_cast<int32_t>(w.Core().Transponders().size());

    // Each way of picking: aim (while the worker waits) returns the
    // transponder the pick will choose; pick then picks it. The aim keeps
    // clear of the listed transponder and the next two, which the worker
    // may list before the pick.
    int32_t target = -1;
    const auto clear = [&](int32_t k) {
        const int32_t listed = w.TransponderList->ItemIndex();
        return k >= 0 && (k < listed || k > listed + 2);
    };
    QPoint at;
    struct Case {
        const char* name;
        std::function<int32_t()> aim;
        std::function<void()> pick;
    };
    const Case cases[] = {
        {"the window's observer call",
         [&] {
             const int32_t listed = w.TransponderList->ItemIndex();
             return (std::max(listed, 0) + n / 2) % n;
         },
         [&] { w.TransponderPicked(target); }},
        {"a click on the pick plot",
         [&]() -> int32_t {
             TPickPlot* plot = host.PickPlot();
             if (!plot)
                 return -1;
             plot->resize(900, 640);
             plot->DrawPlot(true);
             // A drawn pick whose transponder is not the one listed.
             std::vector<PickMark> marks;
             plot->Model().BuildMarks(marks);
             for (const PickMark& m : marks) {
                 const FB_struct& o =
                     w.Core().Observations()[static_cast<std::size_t>(m.observation)];
                 if (o.type != kObsPick || o.status == 0 || !o.pick_plot)
                     continue;
                 at = QPoint(m.x, m.y);
                 plot->ImageMouseMove(at);
                 const int32_t picked = plot->Model().PickedTransponder(plot->hits);
                 if (clear(picked))
                     return picked;
             }
             return -1;
         },
         [&] {
             TPickPlot* plot = host.PickPlot();
             plot->ImageMouseDown(Qt::LeftButton, at);
             plot->ImageMouseUp(at);
         }},
        {"a click on the network plot",
         [&]() -> int32_t {
             TNetworkPlot* plot = host.NetworkPlot();
             if (!plot)
                 return -1;
             plot->resize(900, 640);
             host.SetSingleTransponder(false); // the whole network
             plot->DrawPlot(true);
             // A drawn transponder, alone under the cursor, not the one listed.
             for (const receiver_struct& r : w.Core().Transponders()) {
                 if (r.screen_x == kNoScreenPoint)
                     continue;
                 const NetworkHits hits = plot->Model().HitTest(r.screen_x, r.screen_y);
                 if (hits.transponders.size() != 1 || !hits.sources.empty() ||
                     !hits.observations.empty() ||
                     hits.transponders[0] == w.TransponderList->ItemIndex())
                     continue;
                 at = QPoint(r.screen_x, r.screen_y);
                 plot->ImageMouseMove(at.x(), at.y(), false, at);
                 return hits.transponders[0];
             }
             return -1;
         },
         [&] {
             TNetworkPlot* plot = host.NetworkPlot();
             plot->ImageMouseDown(Qt::LeftButton, at.x(), at.y(), at);
             plot->ImageMouseUp(at.x(), at.y());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Core().SetAllComputeFlags(); // the run before cleared some
        counting->total = 0;
        w.StartBtnClick(w.StartBtn);
        ASSERT_NE(w.Worker(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return counting->total >= 8; }));
        w.StartBtnClick(w.PauseBtn);
        ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
        bridge.Pump();

        // Aimed while the worker waits, picked once it computes again.
        target = c.aim();
        ASSERT_GE(target, 0);
        w.StartBtnClick(w.PauseBtn); // Resume
        ASSERT_TRUE(PumpUntil([&] { return !Waiting(); }));
        ASSERT_EQ(w.Core().RunState(), ComputeRunState::Running);
        const int32_t listed = w.TransponderList->ItemIndex();
        const std::vector<int32_t> selected = w.TransponderList->SelectedRows();
        const int32_t workerIndex = w.Core().CurrentTransponder();
        ASSERT_NE(listed, target);
        c.pick();
        EXPECT_EQ(w.TransponderList->ItemIndex(), listed);
        EXPECT_EQ(w.TransponderList->SelectedRows(), selected);
        EXPECT_EQ(w.Core().CurrentTransponder(), workerIndex);

        // Waiting: the pick selects its transponder, and only it.
        w.StartBtnClick(w.PauseBtn);
        ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
        bridge.Pump();
        target = c.aim();
        ASSERT_GE(target, 0);
        c.pick();
        EXPECT_EQ(w.TransponderList->ItemIndex(), target);
        EXPECT_EQ(w.TransponderList->SelectedRows(), std::vector<int32_t>{target});

        w.StartBtnClick(w.StartBtn); // Stop
        ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    }
}

TEST_F(RunWindow, NothingOfARunOutlivesItOrItsSurvey) {
    TFBMain& w = *window;
    auto* line = w.ResultsPanel->findChild<QLabel*>(QStringLiteral("Line"));
    auto* easting = w.ResultsPanel->findChild<QLabel*>(QStringLiteral("Easting"));
    ASSERT_TRUE(line && easting);
    const auto pending = [&] { return w.OutputBtn->property("pending").toBool(); };

    // A close refused during the run: the reason goes when the run ends.
    w.StartBtnClick(w.StartBtn);
    ASSERT_NE(w.Worker(), nullptr);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.StatusText().toStdString(), "Cannot close while computing: press Stop first");
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    EXPECT_EQ(w.StatusText().toStdString(), "Project: demo");
    EXPECT_TRUE(pending());
    EXPECT_FALSE(line->text().isEmpty());

    // Another project opened: no figures of the old survey, no output due.
    w.SetProjectDialog([&](const ProjectDialogRequest&) { return app.ProjectFile(); });
    bridge.QueueAnswer(Ui::idNo); // not saved
    w.OpenProjectClick();
    ASSERT_EQ(w.Core().StatusText(), "Project: demo");
    EXPECT_FALSE(pending());
    EXPECT_FALSE(w.OutputBtn->font().bold());
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
    EXPECT_TRUE(easting->text().isEmpty());

    // A read that fails: the figures shown before it go as well.
    w.ShowTransponderResults(0);
    ASSERT_FALSE(line->text().isEmpty());
    testsupport::WriteFile(app.File("Receivers/demo.r"), "not a receiver file\n");
    w.Core().MarkInputsStale();
    bridge.Clear();
    w.PlotBtnClick();
    EXPECT_FALSE(bridge.Messages().empty());
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
}

// A time-series chart shows the survey of the project it was opened from: opening another
// project, creating one or closing the window closes it with its always-on-top data table,
// as it does the network and pick plots.
TEST_F(RunWindow, ChartsAndTheirTablesCloseWithTheSurveyTheyShow) {
    TFBMain& w = *window;
    auto owned = std::make_unique<QtTimeSeriesChartOpener>(&w);
    QtTimeSeriesChartOpener& opener = *owned;
    w.SetTimeSeriesChartOpener(std::move(owned));
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    const auto openChart = [&] {
        opener.OpenTimeSeriesChart(w.Core(), DistinctLines(w.Core().Transponders()));
        QPointer<TChart> chart = opener.LastChart();
        if (chart) // its settings go to the test's folder
            chart->Model().parms.settings_path = app.File("multiplt.prm");
        return chart;
    };
    const auto tableOf = [](TChart& chart) {
        chart.ShowDataTable();
        return QPointer<TDataTable>(chart.findChild<TDataTable*>());
    };
    const auto gone = [](const QWidget* widget) { return !widget || !widget->isVisible(); };

    w.SetProjectDialog([&](const ProjectDialogRequest&) { return app.ProjectFile(); });
    QPointer<TChart> chart = openChart();
    ASSERT_TRUE(chart);
    QPointer<TDataTable> table = tableOf(*chart);
    ASSERT_TRUE(table && table->isVisible());
    QPointer<TChart> second = openChart();
    ASSERT_TRUE(second);
    bridge.QueueAnswer(Ui::idNo); // not saved
    w.OpenProjectClick();
    ASSERT_EQ(w.Core().StatusText(), "Project: demo");
    EXPECT_TRUE(gone(chart)) << "a chart of the replaced survey is still open";
    EXPECT_TRUE(gone(second));
    EXPECT_TRUE(gone(table)) << "its data table is still open";

    // New Project: the survey goes, and the charts of it.
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    chart = openChart();
    ASSERT_TRUE(chart);
    table = tableOf(*chart);
    const std::string fresh = app.File("Project/fresh.fbp");
    w.SetProjectDialog([&](const ProjectDialogRequest&) { return fresh; });
    bridge.QueueAnswer(Ui::idNo); // not saved
    w.NewProjectClick();
    ASSERT_EQ(w.Core().ProjectPath(), fresh);
    EXPECT_TRUE(gone(chart));
    EXPECT_TRUE(gone(table));
}

// Time Series charts results only: a choice of lines without a solved transponder is told so
// and opens no chart of empty rows, and a survey read anew without results (another project
// opened) keeps the command disabled until its statistics are read or a run starts.
TEST_F(RunWindow, TimeSeriesWithoutResultsSaysSoAndWaitsForResults) {
    TFBMain& w = *window;
    auto owned = std::make_unique<QtTimeSeriesChartOpener>(&w);
    QtTimeSeriesChartOpener& opener = *owned;
    w.SetTimeSeriesChartOpener(std::move(owned));
    EXPECT_FALSE(w.TimeSeriesBtn->isEnabled()) << "the demo opens without results";
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    ASSERT_TRUE(w.TimeSeriesBtn->isEnabled());

    const struct {
        const char* name;
        std::vector<double> lines;
    } empty[] = {{"no line chosen", {}}, {"a line without transponders", {9999}}};
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        const std::size_t told = bridge.Messages().size();
        opener.OpenTimeSeriesChart(w.Core(), c.lines);
        EXPECT_EQ(opener.LastChart(), nullptr);
        ASSERT_EQ(bridge.Messages().size(), told + 1);
        EXPECT_EQ(bridge.Messages().back().text, kNoTimeSeriesResultsText);
    }

    // The same project opened again, its results not saved: nothing to chart.
    w.SetProjectDialog([&](const ProjectDialogRequest&) { return app.ProjectFile(); });
    bridge.QueueAnswer(Ui::idNo); // not saved
    w.OpenProjectClick();
    ASSERT_EQ(w.Core().StatusText(), "Project: demo");
    EXPECT_FALSE(w.TimeSeriesBtn->isEnabled());
    w.StartBtnClick(w.StartBtn);
    ASSERT_TRUE(PumpUntil([&] { return w.Worker() == nullptr; }));
    EXPECT_TRUE(w.TimeSeriesBtn->isEnabled());
}

// Counts the plot requests, to see which commands leave the plots alone.
class CountingPlots : public MainWindowPlots {
public:
    explicit CountingPlots(int& requests) : requests_(requests) {}
    void ShowNetworkPlot(bool) override { ++requests_; }
    void ShowPickPlot() override { ++requests_; }
    void ClosePickPlot() override { ++requests_; }

private:
    int& requests_;
};

TEST_F(RunWindow, RefusalsStartNoWorker) {
    TFBMain& w = *window;
    int plotRequests = 0;
    w.SetPlots(std::make_unique<CountingPlots>(plotRequests));
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* message; // the one message expected, or null for any
    };
    const float convergence = w.Core().Parms().Convergence;
    const auto flagAll = [&](bool flag) {
        for (receiver_struct& t : w.Core().Transponders())
            t.selected = flag;
    };
    const Case cases[] = {
        {"a bad option", [&] { w.Core().Parms().Convergence = 0; },
         [&] { w.Core().Parms().Convergence = convergence; }, nullptr},
        {"a data file without format", [&] { w.Core().UsedFiles(kDataPage)[0].format = 0; },
         [&] { w.Core().UsedFiles(kDataPage)[0].format = 1; }, nullptr},
        {"nothing flagged", [&] { flagAll(false); }, [&] { flagAll(true); },
         "No transponder is flagged for compute"},
    };
    for (const Case& c : cases) {
        c.spoil();
        bridge.Clear();
        for (QToolButton* b : {w.StartBtn, w.StepBtn}) {
            w.StartBtnClick(b);
            EXPECT_EQ(w.Worker(), nullptr) << c.name;
            ASSERT_FALSE(bridge.Messages().empty()) << c.name;
            if (c.message) {
                EXPECT_EQ(bridge.Messages().back().text, c.message) << c.name;
            }
            EXPECT_EQ(Caption(w.StartBtn), "Start") << c.name;
        }
        c.mend();
    }
    EXPECT_EQ(plotRequests, 0) << "a refused start leaves the plots as they are";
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

    // OK with nothing chosen: an empty chart.
    testsupport::WhenModal([](QWidget* dialog) { static_cast<TLineList*>(dialog)->accept(); });
    w.TimeSeriesBtnClick();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].empty());
}

} // namespace
