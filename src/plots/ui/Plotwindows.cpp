/*
 * Creates the network plot and the pick plot on first request, giving each pointers to the core's
 * parameters, sources, transponders and observations. Afterwards it forwards redraws, run events
 * and the reading state to whichever plot still exists. Both are held through QPointer, so a plot
 * destroyed here or by its owner reads as null and the calls are skipped. A reading state set
 * before a plot exists is kept in reading_ and applied when the plot is created. Redraws,
 * published transponders and settled runs reach only a visible plot, while RunResumes also reaches
 * a hidden pick plot.
 */
#include "plots/ui/Plotwindows.h"

#include "app/Fbmaincore.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"

#include <QWidget>

TPlotWindows::TPlotWindows(QWidget* owner, TFBMainCore& core, PickPlotObserver* observer)
    : owner_(owner), core_(core), observer_(observer) {}

// Both plots are closed and deleted first: their project_path and current_transponder lambdas
// capture this, and they must not outlive the host.
TPlotWindows::~TPlotWindows() {
    ClosePlots();
}

// ---- Network plot

void TPlotWindows::ShowNetworkPlot(bool singleTransponder) {
    if (!network_) {
        lodrex_parms_struct& parms = core_.Parms();
        auto* plot = new TNetworkPlot(owner_, &parms.Network_Wp, &core_.Sources(),
                                      &core_.Transponders(), &core_.Observations());
        plot->observer = observer_;
        plot->sma_size = parms.Sma_Size;
        plot->current_transponder = [this] { return core_.CurrentTransponder(); };
        plot->project_path = [this] { return core_.ProjectPath(); };
        network_ = plot;
        // A plot created while reading starts in reading mode. Otherwise only the network plot has
        // its model's index prepared at once.
        if (reading_)
            plot->SetReading(true);
        else
            plot->Model().PrepareIndex();
    }
    // Runs on every show, not only on creation, so a changed Sma_Size or single-transponder choice
    // takes effect and the view returns to its extents.
    network_->SetSmaSizes(core_.Parms().Sma_Size);
    network_->SetSingleTransponder(singleTransponder);
    network_->ZoomExtentsClick();
    network_->show();
    network_->raise();
}

void TPlotWindows::RedrawNetworkPlot() {
    if (network_ && network_->isVisible())
        network_->DrawPlot(false);
}

void TPlotWindows::SetSingleTransponder(bool on) {
    if (network_)
        network_->SetSingleTransponder(on);
}

bool TPlotWindows::NetworkPlotOpen() const {
    return network_ != nullptr;
}

// ---- Pick plot

void TPlotWindows::ShowPickPlot() {
    if (!pick_) {
        auto* plot = new TPickPlot(owner_, observer_, &core_.Parms().Pick_Wp, &core_.Sources(),
                                   &core_.Transponders(), &core_.Observations());
        plot->project_path = [this] { return core_.ProjectPath(); };
        pick_ = plot;
        if (reading_)
            plot->SetReading(true);
    }
    pick_->show();
    pick_->raise();
}

void TPlotWindows::RedrawPickPlot() {
    if (pick_ && pick_->isVisible())
        pick_->LiveRedraw();
}

void TPlotWindows::TransponderPublished(int32_t index) {
    if (pick_ && pick_->isVisible())
        pick_->TransponderPublished(index);
}

void TPlotWindows::RunSettled() {
    if (pick_ && pick_->isVisible())
        pick_->SettleRun();
}

void TPlotWindows::RunResumes() {
    if (pick_)
        pick_->RunResumes();
}

void TPlotWindows::ClosePickPlot() {
    if (pick_) {
        pick_->close();
        // Deleting through data() also nulls the QPointer, so PickPlotOpen turns false and later
        // forwards are skipped.
        delete pick_.data();
    }
}

TNetworkPlot* TPlotWindows::NetworkPlot() const {
    return network_;
}

TPickPlot* TPlotWindows::PickPlot() const {
    return pick_;
}

bool TPlotWindows::PickPlotOpen() const {
    return pick_ != nullptr;
}

// ---- Both

bool TPlotWindows::Drawing() const {
    // Only the network plot is asked; the pick plot never counts as drawing.
    return network_ && network_->DrawingAside();
}

void TPlotWindows::ClosePlots() {
    if (network_) {
        network_->close();
        delete network_.data();
    }
    ClosePickPlot();
}

void TPlotWindows::SetReading(bool reading) {
    reading_ = reading;
    if (network_)
        network_->SetReading(reading);
    if (pick_)
        pick_->SetReading(reading);
}
