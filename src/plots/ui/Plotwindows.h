#pragma once
// The main window's plot windows: creates, shows, redraws and closes the
// network plot and the pick plot, and is the host of a run's live redraws.
// A redraw asked while a plot is drawing, printing or showing a dialog is
// done once afterwards, never inside it.
#include "app/Mainwindowplots.h"
#include "engine/Computethread.h"

#include <QPointer>

class PickPlotObserver;
class QWidget;
class TFBMainCore;
class TNetworkPlot;
class TPickPlot;

class TPlotWindows : public MainWindowPlots {
public:
    // owner: the main window, which owns the plot windows; observer: the
    // main window's answer to a picked transponder (both plots).
    TPlotWindows(QWidget* owner, TFBMainCore& core, PickPlotObserver* observer);
    ~TPlotWindows() override;

    void ShowNetworkPlot(bool singleTransponder) override;
    void RedrawNetworkPlot() override;
    void SetSingleTransponder(bool on) override;
    bool NetworkPlotOpen() const override;

    void ShowPickPlot() override;
    void RedrawPickPlot() override;
    void ClosePickPlot() override;
    bool PickPlotOpen() const override;
    bool Drawing() const override;
    void TransponderPublished(int32_t index) override;

    void ClosePlots() override;
    void SetReading(bool reading) override;
    LivePlotRedraw* LiveRedraw() override { return &live_; }

    TNetworkPlot* NetworkPlot() const;
    TPickPlot* PickPlot() const;

private:
    void RunSettled();
    void RunResumes() override;

    // The worker's redraws: a full redraw of each open plot.
    class Live : public LivePlotRedraw {
    public:
        explicit Live(TPlotWindows& host) : host_(host) {}
        void RedrawNetworkPlot() override { host_.RedrawNetworkPlot(); }
        void RedrawPickPlot() override { host_.RedrawPickPlot(); }
        void RunSettled() override { host_.RunSettled(); }

    private:
        TPlotWindows& host_;
    };

    QWidget* owner_;
    TFBMainCore& core_;
    PickPlotObserver* observer_;
    Live live_{*this};
    bool reading_ = false;
    QPointer<TNetworkPlot> network_;
    QPointer<TPickPlot> pick_;
};
