#include "plots/ui/Plotwindows.h"

#include "app/Fbmaincore.h"
#include "common/Scriptedbridge.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Networkplot.h"
#include "testsupport/Testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class NoObserver : public PickPlotObserver {
public:
    void PickPlotClosed() override {}
    void TransponderPicked(int32_t) override {}
};

TEST(PlotWindows, OpensRedrawsAndForgetsAClosedPlot) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    testsupport::TempDir app;
    TFBMainCore core(app.Path().string());
    core.Parms().Network_Wp.Left = kPlacementNeverSet;
    core.Parms().Sma_Size[0] = 3, core.Parms().Sma_Size[1] = 6, core.Parms().Sma_Size[2] = 9;
    NoObserver observer;
    TPlotWindows plots(nullptr, core, &observer);

    // Nothing open: every call is a no-op.
    plots.RedrawNetworkPlot();
    plots.SetSingleTransponder(true);
    plots.SetReading(true);
    plots.LiveRedraw()->RedrawNetworkPlot();
    plots.LiveRedraw()->RedrawPickPlot();
    EXPECT_FALSE(plots.NetworkPlotOpen());

    // Opened while inputs are read: disabled, nothing drawn from the records.
    plots.ShowNetworkPlot(true);
    ASSERT_TRUE(plots.NetworkPlotOpen());
    TNetworkPlot* plot = plots.NetworkPlot();
    EXPECT_TRUE(plot->Model().reading);
    EXPECT_FALSE(plot->isEnabled());
    EXPECT_TRUE(plot->SingleRxBtn->isChecked());
    EXPECT_EQ(plot->SMA[1]->text(), QStringLiteral("<6<"));
    EXPECT_EQ(plot->Model().switches.sma_tags[2], 90);
    plots.SetReading(false);
    EXPECT_FALSE(plot->Model().reading);
    EXPECT_TRUE(plot->isEnabled());

    // The user closes it: the host forgets it and redraws nothing.
    plot->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(plots.NetworkPlotOpen());
    plots.LiveRedraw()->RedrawNetworkPlot();
    // The placement was stored for the project.
    EXPECT_NE(core.Parms().Network_Wp.Left, kPlacementNeverSet);
}

} // namespace
