// Pictures of chart rows where a fault would show, and a chart of the demo survey saved for
// the developer to look at.
#include "plots/ui/Chartform.h"

#include "app/Fbmaincore.h"
#include "app/Timeseriesrecord.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "common/ui/Qtgraphicsutils.h"
#include "engine/Compute.h"
#include "plots/Chartpalette.h"
#include "plots/ui/Chartopener.h"
#include "plots/ui/Singleplot.h"
#include "testsupport/Testsupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Where the pictures a developer looks at are kept (beside the source tree's shots folder
// when it exists).
QString ShotFolder() {
    const QString folder = QStringLiteral("/work/shots/chw");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(ChartRender, DemoSurveyChartOfAllLines) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    testsupport::TempDir app;
    fs::copy(fs::path(LODREX_SOURCE_DIR) / "examples" / "demo", app.Path(),
             fs::copy_options::recursive);
    const fs::path before = fs::current_path();
    fs::current_path(app.Path()); // the project names its folders from the application folder
    struct Back {
        fs::path to;
        ~Back() {
            std::error_code ec;
            fs::current_path(to, ec);
        }
    } back{before};
    TFBMainCore core(app.Path().string());
    core.StartUp({}, ScreenGeometry{1600, 1000, 0, 0});
    ASSERT_TRUE(core.OpenProjectCommand((app.Path() / "Project" / "demo.fbp").string()));
    ASSERT_FALSE(core.Transponders().empty());
    int ended = 0;
    std::unique_ptr<TCompute> worker =
        core.StartComputeRun(nullptr, nullptr, false, -1, [&] { ++ended; });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }, 600000));
    worker.reset();

    std::vector<double> lines;
    for (const std::string& text : TimeSeriesLineTexts(core.Transponders()))
        lines.push_back(std::stod(text));
    QtTimeSeriesChartOpener opener;
    std::ofstream((app.Path() / "multiplt.prm").string()).close();
    opener.OpenTimeSeriesChart(core, lines);
    QPointer<TChart> chart = opener.LastChart();
    ASSERT_TRUE(chart);
    EXPECT_FALSE(chart->Shot_TimeBtn->isEnabled());
    EXPECT_EQ(chart->Colour(0), kTimeSeriesColour);
    chart->resize(1085, 700);
    QApplication::processEvents();
    chart->RedrawPlots();
    chart->DownBtn->click();
    const QImage shot = chart->grab().toImage();
    EXPECT_TRUE(shot.save(ShotFolder() + QStringLiteral("/demo_chart.png")));
    // The series is drawn green in the first row.
    const QImage& row = chart->Row(0)->Picture();
    int green = 0;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            green += row.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
    EXPECT_GT(green, 100);
    delete chart.data();
}
