// The run control of the main window: Start/Stop, Pause/Resume and Step, the
// worker's calls back, the end of a run, and the commands that read a run's
// results (Plot, Report, Output SPS, Time Series).
#include "app/ui/Fbmain.h"

#include "app/Resultstexts.h"
#include "app/ui/Computeoptionspage.h"
#include "app/ui/Linelistdialog.h"
#include "app/ui/Resultspanel.h"
#include "app/ui/Transponderlist.h"
#include "common/Messageboxes.h"
#include "common/ui/Logview.h"
#include "common/ui/Qtstrings.h"

#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Milliseconds between two showings of a run's calls.
constexpr qint64 kRunViewInterval = 200;

} // namespace

void TFBMain::StartBtnClick(QToolButton* button) {
    if (reading_)
        return;
    plots_->RunResumes();
    if (core_.Worker()) {
        // Options changed meanwhile become the current sets: at once while
        // the worker waits, else at its next acknowledged wait (the core
        // defers them). The project stays modified until it is saved.
        core_.RegisterOptionsIfModified();
        if (button == StartBtn) {
            // Stop wakes a waiting worker; the separation pass still runs.
            core_.StopRun();
        } else if (button == PauseBtn) {
            if (CurrentRunButtonsState() == RunButtonsState::Running)
                core_.PauseRun();
            else
                core_.ResumeRun();
        } else if (button == StepBtn) {
            core_.StepRun();
        }
        UpdateCommandStates();
        return;
    }
    if (button == PauseBtn)
        return;

    // Start always begins with the first transponder; Step with no run from
    // the one chosen in the list.
    const bool stepMode = button == StepBtn;
    const int32_t listItem = TransponderList->ItemIndex();
    TCompute* worker = core_.StartComputeRun(this, plots_->LiveRedraw(), stepMode, listItem);
    if (!worker) {
        UpdateCommandStates();
        return;
    }
    TransponderList->clearSelection();
    timeSeriesUnlocked_ = true;
    plots_->ShowNetworkPlot(true);
    if (core_.DataKinds().pickTimesRead)
        plots_->ShowPickPlot();
    else
        plots_->ClosePickPlot();
    PageControl->setCurrentWidget(OptionsPage);
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// The worker's calls (main thread, inside its synchronised calls)

void TFBMain::ShowComputedTransponder(int32_t index) {
    runView_.results = index;
    RunViewChanged();
}

void TFBMain::SelectNextTransponder(int32_t index) {
    runView_.selection.clear();
    runView_.selection.emplace_back(true, index);
    RunViewChanged();
}

void TFBMain::RefreshTransponderItem(int32_t index, bool /*resultValid*/, int32_t /*status*/,
                                     const std::string& /*statusText*/) {
    // The list reads the record itself.
    RunView& v = runView_;
    v.firstRow = v.firstRow < 0 ? index : std::min(v.firstRow, index);
    v.lastRow = std::max(v.lastRow, index);
    if (v.selection.empty() || v.selection.back() != std::make_pair(false, index))
        v.selection.emplace_back(false, index);
    plots_->TransponderPublished(index);
    RunViewChanged();
}

void TFBMain::RunViewChanged() {
    runView_.pending = true;
    const qint64 elapsed = runViewShown_.isValid() ? runViewShown_.elapsed() : kRunViewInterval;
    if (elapsed >= kRunViewInterval) {
        ShowRunView();
        return;
    }
    if (!runViewTimer_->isActive())
        runViewTimer_->start(static_cast<int>(kRunViewInterval - elapsed));
}

void TFBMain::ShowRunView() {
    runViewTimer_->stop();
    if (!runView_.pending)
        return;
    RunView v = std::move(runView_);
    runView_ = RunView{};
    if (v.firstRow >= 0)
        TransponderList->RefreshTransponderRows(v.firstRow, v.lastRow);
    for (const auto& [clear, row] : v.selection) {
        if (clear)
            TransponderList->SelectNextTransponder(row);
        else
            TransponderList->SelectTransponder(row);
    }
    if (v.results != -1)
        ShowTransponderResults(v.results);
    // The interval counts from the end of the showing, so that showing
    // never takes the main thread whole.
    runViewShown_.start();
}

void TFBMain::DropRunView() {
    runViewTimer_->stop();
    runView_ = RunView{};
}

void TFBMain::ShowTransponderResults(int32_t index) {
    ResultsPanel->ShowTransponderResults(core_, index);
    OptionsPage->ClearUsedTexts();
    if (index < 0 || static_cast<std::size_t>(index) >= core_.Transponders().size())
        return;
    const UsedLabelTexts u = FormatUsedLabels(
        core_.Sets(), core_.Transponders()[static_cast<std::size_t>(index)].set_code);
    const std::pair<const char*, const std::string*> labels[] = {
        {"PolyOrderUsed", &u.PolyOrderUsed},
        {"FBSDUsed", &u.FBSDUsed},
        {"AcousticSDUsed", &u.AcousticSDUsed},
        {"BearingSDUsed", &u.BearingSDUsed},
        {"TaTUsed", &u.TaTUsed},
        {"ConstrainedSDUsed", &u.ConstrainedSDUsed},
        {"MaxIterationsUsed", &u.MaxIterationsUsed},
        {"ConvergenceUsed", &u.ConvergenceUsed},
        {"MinPickTimeUsed", &u.MinPickTimeUsed},
        {"MaxPickTimeUsed", &u.MaxPickTimeUsed},
        {"MaxRxIntUsed", &u.MaxRxIntUsed},
        {"StatTestUsed", &u.StatTestUsed},
        {"ConfidenceUsed", &u.ConfidenceUsed},
        {"PowerUsed", &u.PowerUsed},
        {"CriticalValUsed", &u.CriticalValUsed},
        {"MaxDeltaPosUsed", &u.MaxDeltaPosUsed},
        {"MaxSMAUsed", &u.MaxSMAUsed},
        {"MaxExtrelUsed", &u.MaxExtrelUsed},
        {"MaxUVUsed", &u.MaxUVUsed},
        {"MaxSymmetryUsed", &u.MaxSymmetryUsed},
    };
    for (const auto& [name, text] : labels)
        OptionsPage->SetUsedText(name, *text);
}

// ---------------------------------------------------------------------------
// Pick plot

void TFBMain::PickPlotClosed() {}

void TFBMain::TransponderPicked(int32_t index) {
    // During a run the current index is the worker's: picks are ignored
    // until the run waits or ends.
    if (core_.RunState() == ComputeRunState::Running)
        return;
    if (index < 0 || static_cast<std::size_t>(index) >= core_.Transponders().size())
        return;
    TransponderList->clearSelection();
    TransponderList->SelectTransponder(index);
    TransponderList->TransponderListClick();
}

// ---------------------------------------------------------------------------
// Commands on a run's results

void TFBMain::PlotBtnClick() {
    if (core_.RunState() == ComputeRunState::Running || reading_)
        return;
    // Stale inputs are read again only with no run.
    const bool readAgain = core_.InputsStale() && !core_.Worker();
    const NetworkPlotPreparation prepared =
        core_.PrepareNetworkPlot(readAgain, TransponderList->ItemIndex());
    UpdateCommandStates();
    if (!prepared.show)
        return;
    plots_->ShowNetworkPlot(false);
    if (prepared.pickTimesMet)
        plots_->ShowPickPlot();
}

void TFBMain::ReportBtnClick() {
    if (!core_.ComputeReport())
        return;
    core_.WhenRunAllows([this] {
        if (!core_.WriteComputeReport())
            return;
        const std::string& file = core_.ComputeReportFileName();
        auto* view = new TLogView(this, file, true, true, true);
        view->setWindowTitle(Ui::PathToQString(file));
        view->show();
        lastReport_ = view;
    });
    UpdateCommandStates();
}

void TFBMain::OutputBtnClick() {
    core_.WhenRunAllows([this] {
        const OutputSpsResult result = core_.OutputSps();
        if (!result.reportPath.empty()) {
            auto* view = new TLogView(this, result.reportPath, true, true, true);
            view->setWindowTitle(Ui::PathToQString(result.reportPath));
            view->show();
            lastReport_ = view;
        }
    });
    SetStatusText(core_.StatusText());
    UpdateCommandStates();
}

void TFBMain::TimeSeriesBtnClick() {
    if (!chartOpener_ || core_.RunState() == ComputeRunState::Running)
        return;
    // OK with no line chosen opens a chart without points, as a choice of
    // lines without solved transponders does.
    std::vector<double> lines;
    if (!ChooseTimeSeriesLines(this, core_.Transponders(), lines))
        return;
    core_.WhenRunAllows([this, &lines] { chartOpener_->OpenTimeSeriesChart(core_, lines); });
}

void TFBMain::EscapePressed() {
    if (!reading_)
        return;
    if (WarningBox("Stop reading trasponders?", Ui::mbYesNo) == Ui::idYes)
        core_.SetStopReading(true);
}
