// A run followed by the plot windows as Start opens them: a redraw after
// every transponder (the pick plot adding the marks of each), then the
// pictures at the end of the run, after a step and after a second run are
// those a whole drawing of the records makes, to the pixel.
#include "app/Fbmaincore.h"
#include "common/Scriptedbridge.h"
#include "engine/Computethread.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Shots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

namespace {

class NoObserver : public PickPlotObserver {
public:
    void PickPlotClosed() override {}
    void TransponderPicked(int32_t) override {}
};

// Tells the plots each published transponder, as the main window does.
class Publisher : public ComputeObserver {
public:
    explicit Publisher(TPlotWindows& plots) : plots_(plots) {}
    void ShowComputedTransponder(int32_t) override {}
    void SelectNextTransponder(int32_t) override {}
    void RefreshTransponderItem(int32_t index, bool, int32_t, const std::string&) override {
        plots_.TransponderPublished(index);
        ++published;
    }
    int published = 0;

private:
    TPlotWindows& plots_;
};

struct Pictures {
    QImage network, pick;
};

// Both plots drawn whole now, their pictures as they were left restored.
Pictures Whole(TPlotWindows& plots) {
    plots.NetworkPlot()->DrawPlot(false);
    plots.PickPlot()->DrawPlot(false);
    return {plots.NetworkPlot()->Picture().copy(), plots.PickPlot()->Picture().copy()};
}

Pictures Shown(TPlotWindows& plots) {
    return {plots.NetworkPlot()->Picture().copy(), plots.PickPlot()->Picture().copy()};
}

void ExpectSame(const Pictures& shown, const Pictures& whole, const char* when) {
    ASSERT_EQ(shown.pick.size(), whole.pick.size()) << when;
    EXPECT_TRUE(shown.pick == whole.pick) << when << ": pick plot";
    EXPECT_TRUE(shown.network == whole.network) << when << ": network plot";
}

class LivePlots : public ::testing::Test {
protected:
    void SetUp() override {
        core.StartUp({}, ScreenGeometry{1600, 1000, 0, 0});
        ASSERT_TRUE(core.OpenProjectCommand((app.Path() / "Project" / "demo.fbp").string()));
        ASSERT_GT(core.Transponders().size(), 3u);
        plots.ShowNetworkPlot(true);
        plots.ShowPickPlot();
        plots.NetworkPlot()->resize(700, 500);
        plots.PickPlot()->resize(640, 480);
        QApplication::processEvents();
        plots.PickPlot()->DrawPlot(true);
    }

    // A run with a redraw after every transponder; true when it ended.
    bool Run(bool stepMode, const std::function<bool()>& until) {
        for (receiver_struct& r : core.Transponders())
            r.selected = true;
        // As the start of a run in the window sets them.
        const lodrex_parms_struct& p = core.Parms();
        for (source_struct& s : core.Sources())
            s.working_depth = p.Use_Pinger_Depth ? p.Pinger_Depth : s.water_depth;
        core.CurrentTransponderIndex().store(0);
        worker = std::make_unique<TCompute>(&publisher, core.Sources(), core.Transponders(),
                                            core.Observations(), core.CurrentTransponderIndex());
        ComputeRunSettings settings = core.MakeComputeRunSettings(stepMode, plots.LiveRedraw());
        settings.redrawInterval = std::chrono::milliseconds(0);
        ended = false;
        if (!worker->Start(settings, [this] { ended = true; }))
            return false;
        return bridge.PumpUntil([&] { return ended || until(); }, 600000);
    }

    // The whole drawing of a settled run is done over a few turns of the
    // event loop.
    bool Settled() {
        QElapsedTimer clock;
        clock.start();
        while (plots.PickPlot()->Settling() && clock.elapsed() < 600000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return !plots.PickPlot()->Settling();
    }

    Ui::ScriptedUiBridge bridge{Ui::ScriptedUiBridge::SyncMode::Queued};
    Ui::BridgeInstaller installer{bridge};
    testsupport::DemoCopy app;
    TFBMainCore core{app.Path().string()};
    NoObserver pickObserver;
    TPlotWindows plots{nullptr, core, &pickObserver};
    Publisher publisher{plots};
    std::unique_ptr<TCompute> worker;
    bool ended = false;
};

TEST_F(LivePlots, PicturesAtTheEndOfRunsAreWholeDrawings) {
    ASSERT_TRUE(Run(false, [] { return false; }));
    ASSERT_TRUE(ended);
    worker.reset();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(publisher.published, static_cast<int>(core.Transponders().size()));
    const Pictures first = Shown(plots);
    testsupport::Shot(first.pick, "live_pick_end");
    testsupport::Shot(first.network, "live_network_end");
    ExpectSame(first, Whole(plots), "end of the first run");

    // Every pick is shown by now; the second run finds them where they are.
    ASSERT_TRUE(Run(false, [] { return false; }));
    worker.reset();
    ASSERT_TRUE(Settled());
    ExpectSame(Shown(plots), Whole(plots), "end of the second run");
    EXPECT_TRUE(Shown(plots).pick == first.pick);
}

// The same when the pick plot draws its whole pictures beside the window's
// thread, as it does for a large survey.
TEST_F(LivePlots, PicturesDrawnBesideTheWindowsThreadAtTheEndOfRunsAreWholeDrawings) {
    plots.PickPlot()->settle_after_reading_from = 0;
    for (const char* when : {"end of the first run", "end of the second run"}) {
        ASSERT_TRUE(Run(false, [] { return false; }));
        worker.reset();
        ASSERT_TRUE(Settled());
        ExpectSame(Shown(plots), Whole(plots), when);
    }
}

// What a run published and the pick plot has not followed by the run's end
// is followed a share per turn of the event loop afterwards, the window
// answering meanwhile; the picture is then the whole drawing.
TEST_F(LivePlots, TheRestOfARunsFollowGoesOnOverTurnsOfTheEventLoop) {
    ASSERT_TRUE(Run(false, [] { return false; }));
    worker.reset();
    ASSERT_TRUE(Settled());
    TPickPlot* pick = plots.PickPlot();
    const QImage before = pick->Picture().copy();
    pick->follow_budget = 0;
    for (int k = 0; k < 5; ++k)
        for (std::size_t t = 0; t < core.Transponders().size(); ++t)
            plots.TransponderPublished(static_cast<int32_t>(t));
    plots.LiveRedraw()->RunSettled();
    EXPECT_TRUE(pick->Settling()) << "left for the next turns";
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start(0);
    ASSERT_TRUE(Settled());
    EXPECT_GT(turns, 0);
    // Nothing moved: the picture stands as it was, a whole drawing.
    EXPECT_TRUE(pick->Picture() == before);
    ExpectSame(Shown(plots), Whole(plots), "after the follow");
}

TEST_F(LivePlots, PictureAfterAStepIsAWholeDrawing) {
    // Step mode from a picture without picks: the worker waits after the first.
    ASSERT_TRUE(Run(true, [&] { return worker->IsWaiting(); }));
    ASSERT_FALSE(ended);
    ASSERT_TRUE(Settled());
    ExpectSame(Shown(plots), Whole(plots), "after the first step");
    worker->Step();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended || worker->IsWaiting(); }, 600000));
    ASSERT_TRUE(Settled());
    ExpectSame(Shown(plots), Whole(plots), "after the second step");
    worker->Stop();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended; }, 600000));
    worker.reset();
    ASSERT_TRUE(Settled());
    ExpectSame(Shown(plots), Whole(plots), "stopped");
}

} // namespace

// After a reading of a large survey the pick plot is drawn beside the
// window's thread, and what it shows in the end is the whole drawing.
TEST_F(LivePlots, APictureDrawnAsideAfterAReadingIsTheWholeDrawing) {
    ASSERT_TRUE(Run(false, [] { return false; }));
    worker.reset();
    ASSERT_TRUE(Settled());
    TPickPlot* pick = plots.PickPlot();
    pick->settle_after_reading_from = 0;
    pick->SetReading(true);
    pick->SetReading(false);
    EXPECT_TRUE(pick->Settling());
    ASSERT_TRUE(Settled());
    ExpectSame(Shown(plots), Whole(plots), "after a reading");
}
