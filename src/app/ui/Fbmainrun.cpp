// The run control of the main window: Start/Stop, Pause/Resume and Step, the
// worker's calls back, the end of a run, and the commands that read a run's
// results (Plot, Report, Output SPS, Time Series).
#include "app/ui/Fbmain.h"

#include "app/ui/Computeoptionspage.h"
#include "common/Messageboxes.h"
#include "common/ui/Logview.h"
#include "common/ui/Qtstrings.h"

#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

void TFBMain::RunWhileWaiting(const std::function<void()>& change) {
    // With no run the change runs at once; with a run only while the worker
    // waits (the commands are disabled otherwise).
    if (!worker_) {
        change();
        return;
    }
    worker_->WhileWaiting(change);
}

void TFBMain::StartBtnClick(QToolButton* button) {
    if (reading_)
        return;
    if (worker_) {
        // Options changed meanwhile become the current sets before the worker
        // goes on; a worker that is computing gets them at its next wait.
        if (worker_->IsWaiting())
            worker_->WhileWaiting([this] { core_.RegisterOptionsIfModified(); });
        if (button == StartBtn) {
            // Stop wakes a waiting worker; the separation pass still runs.
            worker_->Stop();
        } else if (button == PauseBtn) {
            if (CurrentRunButtonsState() == RunButtonsState::Running)
                worker_->Pause();
            else
                worker_->Resume();
        } else if (button == StepBtn) {
            worker_->Step();
        }
        UpdateCommandStates();
        return;
    }
    if (button == PauseBtn)
        return;

    const bool stepMode = button == StepBtn;
    const int32_t listItem = core_.CurrentTransponder();
    worker_ = core_.StartComputeRun(this, plots_->LiveRedraw(), stepMode, listItem,
                                    [this] { ComputeTerminated(); });
    if (!worker_) {
        UpdateCommandStates();
        return;
    }
    timeSeriesUnlocked_ = true;
    plots_->ShowNetworkPlot(true);
    if (core_.DataKinds().pickTimesRead)
        plots_->ShowPickPlot();
    else
        plots_->ClosePickPlot();
    PageControl->setCurrentWidget(OptionsPage);
    runPoll_->start();
    UpdateCommandStates();
}

void TFBMain::PollRunState() {
    if (!worker_) {
        runPoll_->stop();
        return;
    }
    const RunState state = CurrentRunState();
    if (state == lastState_)
        return;
    // The worker has acknowledged a wait: options changed meanwhile apply
    // from now on.
    if (state == RunState::RunWaiting)
        worker_->WhileWaiting([this] { core_.RegisterOptionsIfModified(); });
    UpdateCommandStates();
}

void TFBMain::ComputeTerminated() {
    // The core's part (idle, modified) has run. The worker has finished; it
    // is released here, after its end handler's copy was taken.
    runPoll_->stop();
    worker_.reset();
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// The worker's calls (main thread, inside its synchronised calls)

void TFBMain::ShowComputedTransponder(int32_t index) {
    ShowTransponderResults(index);
}

void TFBMain::SelectNextTransponder(int32_t /*index*/) {}

void TFBMain::RefreshTransponderItem(int32_t /*index*/, bool /*resultValid*/, int32_t /*status*/,
                                     const std::string& /*statusText*/) {}

void TFBMain::ShowTransponderResults(int32_t /*index*/) {}

// ---------------------------------------------------------------------------
// Pick plot

void TFBMain::PickPlotClosed() {}

void TFBMain::TransponderPicked(int32_t index) {
    // During a run the current index is the worker's; picks wait for the end
    // or a wait.
    if (worker_ && !worker_->IsWaiting())
        return;
    if (index < 0 || static_cast<std::size_t>(index) >= core_.Transponders().size())
        return;
    if (!worker_)
        core_.SetCurrentTransponder(index);
    ShowTransponderResults(index);
}

// ---------------------------------------------------------------------------
// Commands on a run's results

void TFBMain::PlotBtnClick() {
    if (worker_ && !worker_->IsWaiting())
        return;
    plots_->ShowNetworkPlot(false);
}

void TFBMain::ReportBtnClick() {
    if (!core_.ComputeReport())
        return;
    RunWhileWaiting([this] {
        if (!core_.WriteComputeReport())
            return;
        const std::string& file = core_.ComputeReportFileName();
        auto* view = new TLogView(this, file, true, true, true);
        view->setWindowTitle(Ui::MessageToQString(file));
        view->show();
        lastReport_ = view;
    });
    UpdateCommandStates();
}

void TFBMain::OutputBtnClick() {
    RunWhileWaiting([this] {
        const OutputSpsResult result = core_.OutputSps();
        if (!result.reportPath.empty()) {
            auto* view = new TLogView(this, result.reportPath, true, true, true);
            view->setWindowTitle(Ui::MessageToQString(result.reportPath));
            view->show();
            lastReport_ = view;
        }
    });
    SetStatusText(core_.StatusText());
    UpdateCommandStates();
}

void TFBMain::TimeSeriesBtnClick() {}

void TFBMain::EscapePressed() {
    if (!reading_)
        return;
    if (WarningBox("Stop reading trasponders?", Ui::mbYesNo) == Ui::idYes)
        core_.SetStopReading(true);
}
