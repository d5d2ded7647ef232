// The demo survey computed through the core with the plot windows' host as
// the run's live redraw, then drawn as a user sees it: the whole network,
// one transponder, a page. With LODREX_SHOTS set to a folder the pictures
// are also written there as PNG files, for a developer to look at.
#include "app/Fbmaincore.h"
#include "common/Scriptedbridge.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Plotpainter.h"
#include "plots/ui/Plotwindows.h"
#include "plots/ui/Preview.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Painterrender.h"
#include "testsupport/ui/Shots.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class NoObserver : public PickPlotObserver {
public:
    void PickPlotClosed() override {}
    void TransponderPicked(int32_t) override {}
};

int NonBackground(const QImage& image, QRgb background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
    return n;
}

} // namespace

TEST(DemoRender, ComputedDemoDrawsNetworkTransponderAndPage) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    testsupport::DemoCopy app;
    TFBMainCore core(app.Path().string());
    core.StartUp({}, ScreenGeometry{1600, 1000, 0, 0});
    ASSERT_TRUE(core.OpenProjectCommand((app.Path() / "Project" / "demo.fbp").string()));
    ASSERT_GT(core.Transponders().size(), 1u);

    NoObserver pickObserver;
    TPlotWindows plots(nullptr, core, &pickObserver);
    // Start opens the network plot following the current transponder.
    plots.ShowNetworkPlot(true);
    TNetworkPlot* plot = plots.NetworkPlot();
    ASSERT_NE(plot, nullptr);
    plot->resize(900, 560);
    QApplication::processEvents();

    bool ended = false;
    // The core keeps the worker and releases it after the end handler.
    TCompute* worker =
        core.StartComputeRun(nullptr, plots.LiveRedraw(), false, -1, [&] { ended = true; });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended; }, testsupport::kDemoRunTimeoutMs));
    QApplication::processEvents();

    // The whole network, good and bad lines.
    plots.ShowNetworkPlot(false);
    plot->BadBtn->click();
    QApplication::processEvents();
    const QImage whole = plot->grab().toImage();
    testsupport::Shot(whole, "network_whole");
    EXPECT_EQ(plot->NumVisNodes->text().toInt(), static_cast<int>(core.Transponders().size()));
    EXPECT_GT(plot->NumGoodObs->text().toInt(), 0);
    EXPECT_GT(NonBackground(plot->Picture(), 0), 1000);
    // The picture is the painter's own to the pixel: the same drawing with
    // every line left to the painter (a clip over the whole picture).
    {
        const QImage painted = testsupport::PainterRender(*plot, plot->Model());
        ASSERT_EQ(painted.size(), plot->Picture().size());
        EXPECT_TRUE(painted == plot->Picture());
    }

    // One transponder, marked as the list click marks it.
    const std::size_t k = core.Transponders().size() / 2;
    for (receiver_struct& t : core.Transponders())
        t.current = false;
    core.Transponders()[k].current = true;
    core.SetCurrentTransponder(static_cast<int32_t>(k));
    for (source_struct& s : core.Sources())
        s.used = false;
    for (FB_struct& o : core.Observations()) {
        o.used = o.transponder_index == static_cast<int32_t>(k);
        if (o.used && o.source_index >= 0)
            core.Sources()[static_cast<std::size_t>(o.source_index)].used = true;
    }
    plots.SetSingleTransponder(true);
    plot->ZoomExtentsClick();
    QApplication::processEvents();
    const QImage single = plot->grab().toImage();
    testsupport::Shot(single, "network_transponder");
    EXPECT_EQ(plot->NumVisNodes->text(), QStringLiteral("1"));
    EXPECT_GT(plot->NumGoodObs->text().toInt(), 0);

    // A page of the whole network.
    plots.SetSingleTransponder(false);
    plot->DrawPlot(false);
    const QImage page = plot->RenderPreviewPage();
    testsupport::Shot(page, "network_page");
    EXPECT_GT(NonBackground(page, 0xFFFFFF), 1000);

    // The preview window, as the user sees it.
    bool previewed = false;
    testsupport::WhenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TPreview*>(w);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->size(), PreviewWindowSize(preview->Page().size()));
        testsupport::Shot(preview->grab().toImage(), "network_preview");
        previewed = true;
        preview->reject();
    });
    plot->ShowPreview();
    EXPECT_TRUE(previewed);

    // The hover hint over a transponder.
    const receiver_struct& t = core.Transponders()[k];
    plot->ImageMouseMove(t.screen_x, t.screen_y, false, QPoint(400, 300));
    ASSERT_TRUE(plot->HintWindow->isVisible());
    EXPECT_TRUE(plot->HintWindow->text().startsWith(QStringLiteral("T")));
    testsupport::Shot(plot->HintWindow->grab().toImage(), "network_hint");

    plots.ClosePlots();
    EXPECT_FALSE(plots.NetworkPlotOpen());
}
