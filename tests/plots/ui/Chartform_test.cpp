// The chart window offscreen, on records shaped as the main window's time-series charts (one
// series, 17 plots) and on small records where a fault would show.
#include "plots/ui/Chartform.h"

#include "app/Timeseriesrecord.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "common/ui/Datatable.h"
#include "common/ui/Listdialog.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/Chartpalette.h"
#include "plots/Chartsettings.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Singleplot.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Transponders of one line, every one solved, with values that vary along the line.
ReceiverVector LineOfTransponders(int n) {
    ReceiverVector v;
    for (int i = 0; i < n; ++i) {
        receiver_struct t;
        t.line = 1001;
        t.number = 101 + i;
        // Every transponder gets status 3; the Small records give every point that status too.
        t.status = 3;
        t.current_easting = 500000.0 + 25.0 * i + (i % 3);
        t.current_northing = 6000000.0 + 0.5 * i;
        t.current_depth = 100.0 + (i % 4) * 0.25;
        t.preplot_easting = 500000.0 + 25.0 * i;
        t.preplot_northing = 6000000.0;
        t.unit_variance = 1.0f + 0.1f * (i % 5);
        t.degrees_of_freedom = 10 + i % 3;
        t.iterations = 3;
        t.observation_count = 20 + i % 4;
        t.rejected_count = i % 2;
        t.semi_major = 0.5f + 0.01f * i;
        t.ext_reliability = 0.3f;
        t.symmetry_e = 45.0f;
        t.symmetry_n = 55.0f;
        for (int k = 0; k < 10; ++k)
            t.coefficients[k] = 0.1 * k + 0.01 * i;
        v.push_back(t);
    }
    return v;
}

// Each test opens its charts through Open, which records them in windows_ so TearDown frees any
// still alive. The scripted bridge catches message boxes so tests can count them instead of
// blocking.
class ChartTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory. Settings written when a chart closes therefore
    // never reach another test.
    void SetUp() override {
        settings_ = (dir_.Path() / "multiplt.prm").string();
        std::ofstream(settings_).close(); // an existing, empty settings file: defaults
    }
    // A QPointer reads null once its widget is gone, so charts already deleted on close are
    // skipped: delete on null does nothing. processEvents then flushes events queued by the
    // deletions.
    void TearDown() override {
        for (QPointer<QWidget>& w : windows_)
            delete w.data();
        QApplication::processEvents();
    }

    multiplot_parms_struct TimeSeries(int points) {
        multiplot_parms_struct r =
            BuildTimeSeriesRecord(LineOfTransponders(points), {points > 0 ? 1001.0 : 0.0}, 3);
        r.settings_path = settings_;
        return r;
    }

    // A record of plots with the given statuses and values, several series.
    multiplot_parms_struct Small(int plots, int series, const std::vector<double>& values,
                                 const std::vector<int32_t>& statuses) {
        // Series s of plot p is the values shifted by s + 0.1p. For example, plot 2, series 1,
        // value 1 reads 2.2, so rows and series differ.
        multiplot_parms_struct r;
        r.caption = "Small";
        r.num_plots = plots;
        r.num_series = series;
        const int n = static_cast<int>(values.size());
        // Every plot has the same number of points, and the X extent and the single descriptor
        // count both equal it.
        r.num_points.assign(plots, n);
        r.x_extent = n;
        r.num_descriptors = {n};
        for (int p = 0; p < plots; ++p) {
            r.plot_names.push_back("Plot " + std::to_string(p));
            std::vector<std::vector<double>> ys;
            for (int s = 0; s < series; ++s) {
                std::vector<double> y = values;
                for (double& v : y)
                    v += s + p * 0.1;
                ys.push_back(y);
            }
            r.y_values.push_back(ys);
            // Each plot gets the same status vector, so statuses must be as long as values.
            r.point_status.push_back(statuses);
        }
        // Appended: GCC 12 warns falsely (-Wrestrict) at -O2 on "literal" + string.
        for (int s = 0; s < series; ++s)
            r.series_names.push_back(std::string("S").append(std::to_string(s)));
        r.print_title = "Title";
        r.settings_path = settings_;
        return r;
    }

    // The transponders flag picks TChart1, whose X label reads "Transponder:", over the plain
    // TChart, whose label reads "SP:".
    TChart* Open(multiplot_parms_struct record, bool transponders = true) {
        TChart* chart = transponders ? new TChart1(nullptr) : new TChart(nullptr);
        // Recorded before InitialiseChart so TearDown frees the window even if initialisation
        // fails.
        windows_.emplace_back(chart);
        EXPECT_TRUE(chart->InitialiseChart(std::move(record)));
        chart->resize(1085, 600);
        chart->show();
        // Events are processed so the shown window is laid out at 1085 by 600 before the rows are
        // drawn to that size.
        QApplication::processEvents();
        chart->RedrawPlots();
        return chart;
    }

    // Sends the key straight to the chart without a modifier, as its keyboard handling sees it.
    static void Key(TChart* chart, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(chart, &press);
    }
    // Calls the chart's wheel handler directly and passes only the direction: any positive delta
    // counts as the wheel turned up.
    static void Wheel(TChart* chart, int delta, Qt::KeyboardModifiers keys) {
        chart->MouseWheel(delta > 0, keys, Qt::NoButton);
    }

    testsupport::TempDir dir_;
    std::string settings_;
    std::vector<QPointer<QWidget>> windows_;
    // installer_ is declared after bridge_, so by member order the bridge exists before it is
    // installed.
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installer_{bridge_};
};

// Collects the menu's action texts in order so whole menus compare in one check.
std::vector<std::string> MenuTexts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* a : menu->actions())
        texts.push_back(a->text().toStdString());
    return texts;
}

// Converts to Latin-1 so the ± item comes out as the single byte 0xB1 the expected literal holds.
std::vector<std::string> ComboTexts(QComboBox* box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i)
        texts.push_back(box->itemText(i).toLatin1().toStdString());
    return texts;
}

} // namespace

// Runs on a full record and an empty one. Both must build the same 17-plot chart with the same
// controls; only the observation count differs.
TEST_F(ChartTest, TimeSeriesChartControls) {
    for (int points : {40, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(TimeSeries(points));
        EXPECT_EQ(chart->windowTitle(), QStringLiteral("Tessaline Lodrex"));
        EXPECT_EQ(chart->XLabel->text(), QStringLiteral("Transponder:"));
        EXPECT_FALSE(chart->SeriesBox->isVisible());
        EXPECT_EQ(MenuTexts(chart->ColourMenu),
                  (std::vector<std::string>{"Data", "Background", "Grid", "Cursor"}));
        EXPECT_EQ(ComboTexts(chart->ScaleBy),
                  (std::vector<std::string>{"Data", "Fit", "Min/max value", "Mean \xB1 value"}));
        // Index 1 is "Fit", the default scale mode.
        EXPECT_EQ(chart->ScaleBy->currentIndex(), 1);
        EXPECT_FALSE(chart->NominalBtn->isEnabled());
        // Four rows are on screen at first. Only those rows exist as widgets, so row 4 is null
        // while the page starts at plot 0.
        EXPECT_EQ(chart->RowsOnScreen(), 4);
        ASSERT_NE(chart->Row(0), nullptr);
        EXPECT_EQ(chart->Row(4), nullptr);
        EXPECT_EQ(chart->PlotLabel->text(), QStringLiteral("Easting"));
        EXPECT_EQ(chart->InfoNumObs->text(), QString::number(points));
        // Plot 0 is active, so "up" is disabled and "down" is not.
        EXPECT_FALSE(chart->UpBtn->isEnabled());
        EXPECT_TRUE(chart->DownBtn->isEnabled());
        // Even with no points a row is laid out with a real height.
        EXPECT_GE(chart->Row(0)->height(), 1);
        chart->close();
        QApplication::processEvents();
    }
}

// Walks the paging keys and the wheel over 17 plots, four rows to a page, and checks the active
// plot and the top row after each step.
TEST_F(ChartTest, KeysWheelAndPaging) {
    for (int points : {40, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(TimeSeries(points));
        const ChartModel& m = chart->Model();
        Key(chart, Qt::Key_Down);
        EXPECT_EQ(m.active_plot, 1);
        EXPECT_EQ(m.first_visible, 0);
        Key(chart, Qt::Key_PageDown);
        EXPECT_EQ(m.active_plot, 7);
        EXPECT_EQ(m.first_visible, 4);
        // End makes plot 16 active and scrolls to 13, the top that leaves the last four plots, 13
        // to 16, filling the page.
        Key(chart, Qt::Key_End);
        EXPECT_EQ(m.active_plot, 16);
        EXPECT_EQ(m.first_visible, 13);
        Key(chart, Qt::Key_End); // "Plot Down" is disabled on the last plot
        EXPECT_EQ(m.active_plot, 16);
        // With no modifier the wheel pages: from plot 16 a page up makes plot 9 active and puts it
        // at the top.
        Wheel(chart, 120, Qt::NoModifier); // Page Up
        EXPECT_EQ(m.active_plot, 9);
        EXPECT_EQ(m.first_visible, 9);
        Key(chart, Qt::Key_Home);
        EXPECT_EQ(m.active_plot, 0);
        Key(chart, Qt::Key_Home); // nothing on plot 0
        EXPECT_EQ(m.first_visible, 0);
        // On plot 0 a page up stays on plot 0.
        Wheel(chart, 120, Qt::NoModifier);
        EXPECT_EQ(m.active_plot, 0);

        // The Plots list chooses a plot low on the last page: the page stays full.
        chart->GotoPlot(15);
        // Going to the same plot again leaves the top at 13. Since 13 is the highest top for 17
        // plots and 4 rows, the page does not scroll past the last plot.
        chart->GotoPlot(15);
        EXPECT_EQ(m.first_visible, 13);
        EXPECT_NE(chart->Row(16), nullptr);

        // Ctrl+Shift+wheel-down on a plot that is not zoomed changes nothing.
        SinglePlot* row = chart->Row(m.hot_plot);
        ASSERT_NE(row, nullptr);
        const double yMax = row->model.y_max;
        Wheel(chart, -120, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(row->model.y_max, yMax);
        EXPECT_FALSE(row->model.y_fixed);
        // Shift and the wheel up zoom the Y axis and fix it, but only when there is data; an empty
        // record is not required to fix its Y range.
        Wheel(chart, 120, Qt::ShiftModifier);
        if (points > 0) {
            EXPECT_TRUE(row->model.y_fixed);
        }

        // Rows per screen: 10 on 17 plots, then back.
        chart->ViewPlotsperScreenClick(10);
        EXPECT_EQ(chart->RowsOnScreen(), 10);
        EXPECT_EQ(m.first_visible, 7);
        chart->ViewPlotsperScreenClick(4);
        EXPECT_EQ(chart->RowsOnScreen(), 4);

        // Zoom In, then out, of every row; a short chart is never narrowed.
        const int width = m.row_width;
        chart->ZoomInBtn->click();
        EXPECT_GE(m.row_width, width);
        chart->ZoomOriginalBtn->click();
        EXPECT_EQ(m.row_width, width);
        chart->close();
        QApplication::processEvents();
    }
}

// The derived-mode buttons act as a group on the shown rows. ROC and Acc exclude each other, and a
// second click on a checked mode clears it.
TEST_F(ChartTest, DerivedModesAndZoomFactor) {
    TChart* chart = Open(TimeSeries(12));
    SinglePlot* row = chart->Row(0);
    // A fixed Y zoom set before switching modes must still be there after the switch.
    row->model.y_fixed = true;
    chart->ROCBtn->click();
    EXPECT_EQ(row->model.Mode(), DerivedMode::kROC);
    EXPECT_EQ(chart->SeriesType->text(), QStringLiteral("ROC Data"));
    EXPECT_TRUE(row->model.y_fixed); // a zoom made before survives for later drawings
    chart->AccBtn->click();
    EXPECT_FALSE(chart->ROCBtn->isChecked());
    EXPECT_EQ(chart->Row(0)->model.Mode(), DerivedMode::kAcc);
    chart->AccBtn->click();
    EXPECT_EQ(chart->Row(0)->model.Mode(), DerivedMode::kNone);
    // The PolyD order follows the up-down, 1 to 25.
    chart->SetPolyOrderPosition(7);
    EXPECT_EQ(chart->PolyDeltaBtn->text(), QStringLiteral("7"));
    // 26 is outside 1 to 25, so the order stays at 7.
    chart->SetPolyOrderPosition(26);
    EXPECT_EQ(chart->DPolyOrderPosition, 7);
    chart->PolyDeltaBtn->click();
    EXPECT_EQ(chart->Model().work_poly_order, 7);
    EXPECT_EQ(chart->Row(0)->model.Mode(), DerivedMode::kPolyD);
    // New rows take the mode from the buttons.
    chart->PageDownBtn->click();
    EXPECT_EQ(chart->Row(chart->Model().active_plot)->model.Mode(), DerivedMode::kPolyD);

    // "2.57" is expected to read as 2.5. "0" and "x" are refused and leave the factor at 2.5.
    for (const auto& [entry, factor] :
         std::vector<std::pair<const char*, double>>{{"2.57", 2.5}, {"0", 2.5}, {"x", 2.5}}) {
        // The init-capture copies the structured binding; before C++20 a lambda cannot capture a
        // binding by name. The handler is queued before the command that opens the modal dialog,
        // which would otherwise wait for a user.
        testsupport::WhenModal([entry = entry](QWidget* w) {
            const auto edits = w->findChildren<QLineEdit*>();
            ASSERT_FALSE(edits.isEmpty());
            edits.front()->setText(QString::fromLatin1(entry));
            qobject_cast<QDialog*>(w)->accept();
        });
        chart->ViewZoomFactorClick();
        EXPECT_NEAR(chart->Model().zoom_factor, factor, 1e-6) << entry;
    }
}

// Six rows and two series each fail the fit, yet each command must raise exactly one message box,
// not one per row or series.
TEST_F(ChartTest, AFailedPolynomialFitIsReportedOncePerCommand) {
    // Every point at the same X: no polynomial fits, in any row.
    multiplot_parms_struct r = Small(6, 2, {1, 2, 3, 4, 5, 6}, {3, 3, 3, 3, 3, 3});
    // All X values are zero, so the fit has no spread in X to work with.
    r.x_values.assign(6, std::vector<float>(6, 0.0f));
    TChart* chart = Open(std::move(r), false);
    // Messages raised while opening are cleared so only the command's own are counted.
    bridge_.Clear();
    chart->PolyDeltaBtn->click();
    EXPECT_EQ(bridge_.Messages().size(), 1u);
    bridge_.Clear();
    // Paging draws new rows in the same mode, which is one more command and so exactly one more
    // message.
    chart->PageDownBtn->click();
    EXPECT_EQ(bridge_.Messages().size(), 1u);
}

// Wheel events here go through the plot area's viewport as Qt delivers them, not through the
// direct wheel handler.
TEST_F(ChartTest, WheelOverThePlotsAndHotkeys) {
    TChart* chart = Open(TimeSeries(12));
    QWidget* viewport = chart->PlotBox->viewport();
    const QPointF at(100, 50);
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    // From plot 0 a page down lands on plot 7, as with the Page Down key.
    EXPECT_EQ(chart->Model().active_plot, 7); // Page Down: the wheel pages by default
    // This switches the wheel from paging to moving one plot, so the next turn up goes from 7 to
    // 6.
    chart->PlotUpDown1->trigger();
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(chart->Model().active_plot, 6);

    // The hidden Hotkeys items keep a character each for the settings file.
    EXPECT_FALSE(chart->HotkeysMenu->menuAction()->isVisible());
    // The dialog edits item 1 of the hidden Hotkeys menu. Entering "w" replaces the second
    // character of parms.hotkeys and leaves the others.
    testsupport::WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Delete Between parms.hotkeys"));
        w->findChildren<QLineEdit*>().front()->setText(QStringLiteral("w"));
        qobject_cast<QDialog*>(w)->accept();
    });
    chart->HotkeysClick(1);
    EXPECT_EQ(std::string(chart->Model().parms.hotkeys), "qwzu");
}

// With 3 plots, asking for 10 rows gives 3, and the menu checks the item that matches the rows
// shown, not the one asked for.
TEST_F(ChartTest, PagingWithThreePlotsAndTenRows) {
    TChart* chart = Open(Small(3, 1, {1, 2, 3, 4}, {3, 3, 3, 3}), false);
    chart->ViewPlotsperScreenClick(10);
    EXPECT_EQ(chart->RowsOnScreen(), 3);
    EXPECT_TRUE(chart->PlotsPerScreenItems[2]->isChecked());
    // All plots fit on one page, so there is nowhere to page down to.
    EXPECT_FALSE(chart->PageDownBtn->isEnabled());
    EXPECT_EQ(chart->XLabel->text(), QStringLiteral("SP:"));
    // The plain chart, unlike the transponder one, offers the shot/time switch.
    EXPECT_TRUE(chart->Shot_TimeBtn->isEnabled());
}

// A min above max is swapped on apply, and the swapped values go both to the plot's parameters and
// to the row's drawn Y range.
TEST_F(ChartTest, ScalesSwapAndApplyToTheActivePlot) {
    for (int points : {20, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(TimeSeries(points));
        ChartModel& m = chart->Model();
        // The scale mode helpers map a mode and a plot count of 1 to a combo index. Min/max shows
        // the min and max fields.
        chart->ScaleBy->setCurrentIndex(ScaleModeMinMax(1));
        EXPECT_TRUE(chart->ScaleMin->isVisibleTo(chart));
        chart->ScaleMin->setText(QStringLiteral("5"));
        chart->ScaleMax->setText(QStringLiteral("2"));
        chart->ApplyScaleSelectedBtn->click();
        EXPECT_EQ(chart->ScaleMin->text(), QStringLiteral("2"));
        EXPECT_EQ(chart->ScaleMax->text(), QStringLiteral("5"));
        EXPECT_FLOAT_EQ(m.plot_parms[0].scale_min, 2.0f);
        EXPECT_FLOAT_EQ(m.plot_parms[0].scale_max, 5.0f);
        EXPECT_DOUBLE_EQ(chart->Row(0)->model.y_max, 5.0);

        // Enter in a value field applies to the active plot only.
        chart->DownBtn->click();
        chart->ScaleBy->setCurrentIndex(ScaleModeMean(1));
        chart->ScaleByValue->setText(QStringLiteral("3"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(chart->ScaleByValue, &enter);
        EXPECT_EQ(m.plot_parms[1].scale_mode, ScaleModeMean(1));
        EXPECT_FLOAT_EQ(m.plot_parms[1].mean_range, 3.0f);
        EXPECT_EQ(m.plot_parms[2].scale_mode, ScaleModeFit(1));
        EXPECT_EQ(m.plot_parms[0].scale_mode, ScaleModeMinMax(1));
        // "All" copies to every plot.
        chart->ApplyScaleAllBtn->click();
        EXPECT_EQ(m.plot_parms[16].scale_mode, ScaleModeMean(1));
        chart->close();
        QApplication::processEvents();
    }
}

// Each refused entry must raise one message and leave the active plot's scale parameters and drawn
// Y range as they were.
TEST_F(ChartTest, ScaleValuesThatCannotBeAScaleAreRefused) {
    struct Case {
        const char* name;
        bool minMax;
        const char* low; // ScaleMin, or ScaleByValue for "Mean ±"
        const char* high;
    };
    // 1e39 is above the largest float, about 3.4e38, in either sign. A mean range below zero is
    // refused as well.
    const Case cases[] = {{"beyond a float", true, "0", "1e39"},
                          {"beyond a float, below", true, "-1e39", "5"},
                          {"negative mean range", false, "-5", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChart* chart = Open(TimeSeries(20));
        ChartModel& m = chart->Model();
        // The whole parameter struct is copied before applying so the fields can be compared
        // after.
        const plot_parms_struct before = m.plot_parms[0];
        const double yMin = chart->Row(0)->model.y_min, yMax = chart->Row(0)->model.y_max;
        const std::size_t told = bridge_.Messages().size();
        if (c.minMax) {
            chart->ScaleBy->setCurrentIndex(ScaleModeMinMax(1));
            chart->ScaleMin->setText(QString::fromLatin1(c.low));
            chart->ScaleMax->setText(QString::fromLatin1(c.high));
        } else {
            chart->ScaleBy->setCurrentIndex(ScaleModeMean(1));
            chart->ScaleByValue->setText(QString::fromLatin1(c.low));
        }
        chart->ApplyScaleSelectedBtn->click();
        // ASSERT stops the case if no message came, since the checks below would then mean
        // nothing.
        ASSERT_EQ(bridge_.Messages().size(), told + 1);
        EXPECT_EQ(m.plot_parms[0].scale_mode, before.scale_mode);
        EXPECT_EQ(m.plot_parms[0].scale_max, before.scale_max);
        EXPECT_EQ(m.plot_parms[0].mean_range, before.mean_range);
        EXPECT_EQ(chart->Row(0)->model.y_min, yMin);
        EXPECT_EQ(chart->Row(0)->model.y_max, yMax);
        chart->close();
        QApplication::processEvents();
    }
}

// Ten rows in a 200-pixel-high window would be squeezed below the minimum row height; the rows
// must keep it instead.
TEST_F(ChartTest, RowsKeepAReadableHeightInALowWindow) {
    TChart* chart = Open(Small(12, 1, {1, 2, 3, 4}, {3, 3, 3, 3}), false);
    chart->ViewPlotsperScreenClick(10);
    chart->resize(chart->width(), 200);
    QApplication::processEvents();
    // The redraw comes after the resize has been laid out, so the row height is computed for the
    // low window.
    chart->RedrawPlots();
    ASSERT_EQ(chart->RowsOnScreen(), 10);
    EXPECT_GE(chart->Model().row_height, ChartNavigation::kMinRowHeight);
    EXPECT_GE(chart->Row(0)->height(), ChartNavigation::kMinRowHeight);
}

// Series checks change only the active plot, plot 0. The main series is the last one checked, and
// previous_main_series keeps the ones it replaced so an uncheck can fall back.
TEST_F(ChartTest, SeriesChecksAndMainSeriesHistory) {
    TChart* chart = Open(Small(4, 3, {1, 2, 3, 4, 5}, {3, 3, 3, 3, 3}), false);
    ChartModel& m = chart->Model();
    ASSERT_EQ(chart->series_boxes.size(), 3u);
    EXPECT_TRUE(chart->SeriesBox->isVisible());
    // A plot starts with only series 0 shown.
    EXPECT_EQ(m.plot_parms[2].visible_series, (std::vector<int32_t>{0}));
    chart->series_boxes[1]->click();
    chart->series_boxes[2]->click();
    EXPECT_EQ(m.plot_parms[0].visible_series, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m.plot_parms[1].visible_series, (std::vector<int32_t>{0}));
    EXPECT_EQ(m.plot_parms[0].main_series, 2);
    // Checking 1 and then 2 makes 2 the main series and records 1 as the one before it.
    EXPECT_EQ(m.plot_parms[0].previous_main_series[0], 1);
    EXPECT_EQ(chart->SeriesType->text(), QStringLiteral("S2"));
    // Unchecking the main series goes back to the one before it.
    chart->series_boxes[2]->click();
    EXPECT_EQ(m.plot_parms[0].main_series, 1);
    // Unchecking series 1 now: its predecessor 2 is not drawn, so the main series becomes
    // an earlier one that is (0).
    chart->series_boxes[1]->click();
    EXPECT_EQ(m.plot_parms[0].main_series, 0);
    EXPECT_EQ(m.plot_parms[0].visible_series, (std::vector<int32_t>{0}));
    // The name of an unchecked series cannot make it the main series; a checked one can.
    chart->LabelClick(chart->series_boxes[2]);
    EXPECT_EQ(m.plot_parms[0].main_series, 0);
    // "All" applies the checks to every plot.
    chart->series_boxes[1]->click();
    chart->series_boxes[0]->click();
    chart->LabelClick(chart->series_boxes[0]);
    EXPECT_EQ(m.plot_parms[0].main_series, 1);
    // Series 0 is checked again; clicking its checked name then makes it main, leaving 0 and 1
    // shown with 0 main.
    chart->series_boxes[0]->click();
    chart->LabelClick(chart->series_boxes[0]);
    EXPECT_EQ(m.plot_parms[0].main_series, 0);
    // Copies both the shown series and the main series of plot 0 to every plot, including plot 3.
    chart->ApplySeriesAllBtn->click();
    EXPECT_EQ(m.plot_parms[3].visible_series, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m.plot_parms[3].main_series, 0);
}

// Cells are indexed column first: row 0 holds the headings, column 0 the point index, column 1 the
// X value (transponder number or SP) and column 2 the active plot's values.
TEST_F(ChartTest, DataTableShowsDescriptorNumbersOrX) {
    for (int points : {6, 0}) {
        SCOPED_TRACE(points);
        // The empty record opens as a plain chart, so its X heading is "SP".
        TChart* chart = Open(TimeSeries(points), points > 0);
        chart->ShowDataTable();
        auto tables = chart->findChildren<TDataTable*>();
        ASSERT_EQ(tables.size(), 1);
        TDataTable* t = tables.front();
        EXPECT_EQ(t->windowTitle(), QStringLiteral("Easting"));
        // One row per point plus the heading row.
        ASSERT_EQ(t->RowCount(), points + 1);
        ASSERT_EQ(t->ColumnCount(), 3);
        EXPECT_EQ(t->Cell(0, 0), "Point");
        EXPECT_EQ(t->Cell(1, 0), points > 0 ? "Transponder" : "SP");
        EXPECT_EQ(t->Cell(2, 0), "Easting");
        // Eight pixels above the heading's text width allows for the header's own margins.
        for (int c = 1; c < t->ColumnCount(); ++c) // headings shown whole
            EXPECT_GE(t->ColumnWidth(c),
                      t->Grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                          QString::fromStdString(t->Cell(c, 0))) +
                          8)
                << t->Cell(c, 0);
        if (points > 0) {
            EXPECT_EQ(t->Cell(1, 1), "101");
            EXPECT_EQ(t->Cell(1, 6), "106");
            // Column 2, row 2 is point 1: 500000 + 25 + 1 % 3 gives 500026.0.
            EXPECT_EQ(t->Cell(2, 2), "500026.0");
            // The table is deleted so the lookup after switching to seconds finds only the new
            // one.
            delete t;
            chart->Shot_TimeBtn->click();
            EXPECT_EQ(chart->XLabel->text(), QStringLiteral("Secs:"));
            chart->ShowDataTable();
            tables = chart->findChildren<TDataTable*>();
            ASSERT_EQ(tables.size(), 1);
            EXPECT_EQ(tables.front()->Cell(1, 0), "Secs");
            EXPECT_EQ(tables.front()->Cell(1, 3), "2");
        }
        chart->close();
        QApplication::processEvents();
    }
}

// The table opens with every value shown whole: no column cuts a number short.
TEST_F(ChartTest, DataTableColumnsAreAsWideAsTheirValues) {
    TChart* chart = Open(Small(1, 2, {41999123.4567, -36087.5, 7.25, 334.17}, {3, 3, 3, 3}), false);
    chart->ShowDataTable();
    const auto tables = chart->findChildren<TDataTable*>();
    ASSERT_EQ(tables.size(), 1);
    TDataTable* t = tables.front();
    // Events are processed so the table's column sizing has run before widths are read.
    QApplication::processEvents();
    const QFontMetrics values = t->Grid->fontMetrics();
    bool wideValue = false;
    for (int c = 1; c < t->ColumnCount(); ++c)
        for (int r = 1; r < t->RowCount(); ++r) {
            const QString text = QString::fromStdString(t->Cell(c, r));
            wideValue = wideValue || values.horizontalAdvance(text) > 60;
            // Six pixels above the text width allows for the cell margins.
            EXPECT_GE(t->ColumnWidth(c), values.horizontalAdvance(text) + 6)
                << t->Cell(c, r) << " in column " << c;
        }
    EXPECT_TRUE(wideValue) << "the fixture holds a value wider than a default column";
    // The window shows every column without scrolling sideways.
    EXPECT_EQ(t->Grid->horizontalScrollBar()->maximum(), 0);
    delete t;
}

// Overlays per plot are capped at 50. With 48 already chosen, only the first two of five new picks
// fit, in list order: 5 and 6.
TEST_F(ChartTest, OverlaysUpToFiftyAndTheLegend) {
    for (int points : {20, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(TimeSeries(points));
        ChartModel& m = chart->Model();
        // 48 overlays of plot 3 are preset directly in the model so the dialog starts two short of
        // the cap.
        m.overlay_lists[0].assign(48, 3);
        testsupport::WhenModal([](QWidget* w) {
            auto* d = qobject_cast<TListDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Overlay Plots (max 50)"));
            for (int i : {5, 6, 7, 8, 9})
                d->ListBox->item(i)->setSelected(true);
            d->OKBtn->click();
        });
        chart->OverlayBtnClick();
        ASSERT_EQ(m.overlay_lists[0].size(), 50u);
        EXPECT_EQ(m.overlay_lists[0][48], 5);
        EXPECT_EQ(m.overlay_lists[0][49], 6);
        ASSERT_NE(chart->Legend(), nullptr);

        // A legend of 3 overlays is 140 pixels high.
        m.overlay_lists[0] = {1, 2, 3};
        // This rebuilds the legend from the three overlays set directly in the model above.
        chart->OverlayKeyClick();
        EXPECT_EQ(chart->Legend()->height(), 140);
        EXPECT_EQ(chart->Legend()->labels[3]->text(), QStringLiteral("dE"));
        EXPECT_FALSE(chart->Legend()->labels[4]->isVisibleTo(chart->Legend()));

        // Reset drops the overlays of the active plot.
        chart->ResetClick();
        EXPECT_TRUE(m.overlay_lists[0].empty());
        chart->close();
        QApplication::processEvents();
    }
}

// The comparison partner of a plot is -1 when none is chosen. While one is set, the info panel
// shows "Vs" and the partner's name.
TEST_F(ChartTest, ComparisonAndReset) {
    for (int points : {10, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(TimeSeries(points));
        ChartModel& m = chart->Model();
        chart->DownBtn->click(); // Northing
        testsupport::WhenModal([](QWidget* w) {
            auto* d = qobject_cast<TListDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Comparison Plot"));
            // Row 1 is Northing itself, so the plot is compared with itself.
            d->ListBox->setCurrentRow(1);
            d->OKBtn->click();
        });
        chart->DeltaABBtnClick();
        EXPECT_EQ(m.comparison_partner[1], 1);
        EXPECT_EQ(chart->Label0->text(), QStringLiteral("Vs"));
        EXPECT_EQ(chart->Info0->text(), QStringLiteral("Northing"));
        // A plot compared with itself is 0 everywhere.
        if (points > 0) {
            // Northing less Northing at point 4 is 0.
            EXPECT_DOUBLE_EQ(chart->Row(1)->model.Y(0, 4), 0.0);
        }
        chart->ResetClick();
        EXPECT_EQ(m.comparison_partner[1], -1);
        EXPECT_TRUE(chart->Label0->text().isEmpty());
        if (points > 0) {
            // After Reset the row is plain Northing again: at point 4 that is 6000000 + 0.5 × 4 =
            // 6000002.0.
            EXPECT_DOUBLE_EQ(chart->Row(1)->model.Y(0, 4), 6000002.0);
        }
        chart->close();
        QApplication::processEvents();
    }
}

// Every key names and colours the curve it stands for: with dN overlaid on dE the dE curve
// is drawn red, so the info panel's dot is red; after A-B the curve is dE - dN, and the plot
// title and the legend say so.
TEST_F(ChartTest, KeysShowTheColourAndNameOfTheirCurve) {
    // Plots 3 and 4 are dE and dN in the time-series record.
    TChart* chart = Open(TimeSeries(20));
    const int dE = 3, dN = 4;
    chart->GotoPlot(dE);
    // The colour dot is read from the '#' and the six hex digits after it in the dot's style
    // sheet. With no '#' the result is an invalid colour, which fails the compare.
    const auto dotColour = [&] {
        const QString style = chart->ActiveColour->styleSheet();
        const int at = style.indexOf(QLatin1Char('#'));
        return at < 0 ? QColor() : QColor(style.mid(at, 7));
    };
    EXPECT_EQ(dotColour(), ColourToQColor(chart->Colour(0))) << "no overlays: the series colour";
    // Counts the pixels of exactly that colour in dE's drawn picture.
    const auto countPixels = [&](QColor colour) {
        const QImage& picture = chart->Row(dE)->Picture();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixelColor(x, y) == colour ? 1 : 0;
        return count;
    };
    // Selects the row as well as making it current, since the dialog may read either.
    const auto choose = [](int row) {
        testsupport::WhenModal([row](QWidget* w) {
            auto* d = qobject_cast<TListDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->ListBox->setCurrentRow(row);
            d->ListBox->item(row)->setSelected(true);
            d->OKBtn->click();
        });
    };
    choose(dN);
    chart->OverlayBtnClick();
    ASSERT_EQ(chart->Model().overlay_lists[dE], std::vector<int32_t>{dN});
    const QColor red(255, 0, 0);
    // More than 20 red pixels shows a curve drawn in red, not a stray pixel.
    EXPECT_GT(countPixels(red), 20) << "dE is drawn red";
    EXPECT_EQ(dotColour(), red) << "the info panel's dot is the colour dE is drawn in";
    ASSERT_NE(chart->Legend(), nullptr);
    EXPECT_EQ(chart->Legend()->labels[0]->text(), QStringLiteral("dE"));

    // The title strip above the plot area, where the plot's name is written.
    const auto titleStrip = [&] {
        SinglePlot* row = chart->Row(dE);
        return row->Picture().copy(2, 2, row->Picture().width() - 4, row->model.top_margin - 4);
    };
    const QImage plainTitle = titleStrip();
    choose(dN);
    // A-B makes dN dE's comparison partner, so the curve, the legend and the title all become "dE
    // - dN".
    chart->DeltaABBtnClick();
    ASSERT_EQ(chart->Model().comparison_partner[dE], dN);
    EXPECT_EQ(chart->Legend()->labels[0]->text(), QStringLiteral("dE - dN"));
    EXPECT_EQ(chart->Row(dE)->model.CurveName(), "dE - dN");
    EXPECT_NE(titleStrip(), plainTitle) << "the title still names dE alone";
    chart->ResetClick();
    // Reset must draw the title exactly as it was before the comparison.
    EXPECT_EQ(titleStrip(), plainTitle);
}

// The readouts (X, point, value) belong to the plot the info panel names: when a key makes
// another plot active they are cleared, never left under the other plot's name.
TEST_F(ChartTest, ReadoutsAreClearedWhenThePanelNamesAnotherPlot) {
    // With 21 points, point 10 exists on every plot and its transponder number is 101 + 10 = 111.
    TChart* chart = Open(TimeSeries(21));
    const ChartModel& m = chart->Model();
    const int point = 10;
    const struct {
        const char* name;
        int from; // the active and hovered plot
        int key;
        int to; // the plot then active
    } cases[] = {
        {"Page Down", 1, Qt::Key_PageDown, 7},
        {"Page Up", 7, Qt::Key_PageUp, 3}, // plot 7 went to the top: rows 7 to 10
        {"Plot Down", 1, Qt::Key_Down, 2},
        {"Plot Up", 2, Qt::Key_Up, 1},
    };
    // Each case starts with the mouse over the starting plot at point 10. It checks the three
    // readouts show that point, then sends the key and checks they are all empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chart->GotoPlot(c.from);
        ASSERT_EQ(m.active_plot, c.from);
        const SinglePlotModel& row = chart->Row(c.from)->model;
        // Maps the point's X and Y to the pixel where it is drawn, so the mouse move reads exactly
        // that point.
        const PlotPixel at = row.DataToPixel(static_cast<float>(point), row.Y(0, point));
        chart->PlotMouseMove(c.from, at.x, at.y);
        // The expected text is formatted by the row's own ValueText, so the check does not depend
        // on number formatting.
        ASSERT_EQ(chart->Ycoord->text().toStdString(), row.ValueText(row.Y(0, point)));
        ASSERT_EQ(chart->Xcoord->text(), QStringLiteral("111"));
        ASSERT_EQ(chart->Info5->text(), QString::number(point));
        Key(chart, c.key);
        ASSERT_EQ(m.active_plot, c.to);
        EXPECT_EQ(chart->PlotLabel->text().toStdString(), m.parms.plot_names[c.to]);
        EXPECT_TRUE(chart->Ycoord->text().isEmpty()) << chart->Ycoord->text().toStdString();
        EXPECT_TRUE(chart->Xcoord->text().isEmpty()) << chart->Xcoord->text().toStdString();
        EXPECT_TRUE(chart->Info5->text().isEmpty()) << chart->Info5->text().toStdString();
    }
}

// When the curve of the plot the panel names changes under a still mouse (A-B, Reset, a
// derived mode), the value readout is read again from the curve as drawn.
TEST_F(ChartTest, ReadoutsFollowTheCurveTheyRead) {
    // The mouse stays on dE at point 10 throughout. Each change redraws the curve, and the value
    // readout must show the redrawn curve's value, not the one first read.
    TChart* chart = Open(TimeSeries(21));
    const int dE = 3, dN = 4, point = 10;
    chart->GotoPlot(dE);
    const auto value = [&] {
        const SinglePlotModel& row = chart->Row(dE)->model;
        return row.ValueText(row.Y(0, point));
    };
    {
        const SinglePlotModel& row = chart->Row(dE)->model;
        const PlotPixel at = row.DataToPixel(static_cast<float>(point), row.Y(0, point));
        chart->PlotMouseMove(dE, at.x, at.y);
    }
    const std::string raw = value();
    ASSERT_EQ(chart->Ycoord->text().toStdString(), raw);
    const struct {
        const char* name;
        std::function<void()> change;
        // differs is judged against the first raw reading. The cases run in order and each starts
        // from the state the one before left.
        bool differs; // the curve reads another value at the point
    } cases[] = {
        {"A-B",
         [&] {
             testsupport::WhenModal([dN](QWidget* w) {
                 auto* d = qobject_cast<TListDialog*>(w);
                 ASSERT_NE(d, nullptr);
                 d->ListBox->setCurrentRow(dN);
                 d->OKBtn->click();
             });
             chart->DeltaABBtnClick();
         },
         true},
        {"Reset", [&] { chart->ResetClick(); }, false},
        {"Rate of Change", [&] { chart->ROCBtn->click(); }, true},
        {"no mode", [&] { chart->ROCBtn->click(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(chart->PlotLabel->text(), QStringLiteral("dE"));
        EXPECT_EQ(value() != raw, c.differs) << value();
        EXPECT_EQ(chart->Ycoord->text().toStdString(), value());
        // The point readout stays at 10, since the mouse has not moved.
        EXPECT_EQ(chart->Info5->text(), QString::number(point));
    }
}

// The overlay legend names the active plot's curve whenever a plot becomes active: by the
// plot keys, by paging and by going to a plot.
TEST_F(ChartTest, TheLegendFollowsEveryPlotThatBecomesActive) {
    // The legend is opened once with no overlays; it must then stay open and follow the active
    // plot.
    TChart* chart = Open(TimeSeries(20));
    const ChartModel& m = chart->Model();
    chart->OverlayKeyClick();
    ASSERT_NE(chart->Legend(), nullptr);
    const struct {
        const char* name;
        std::function<void()> move;
        int active;
    } cases[] = {
        {"Plot Down", [&] { Key(chart, Qt::Key_Down); }, 1},
        {"Page Down", [&] { Key(chart, Qt::Key_PageDown); }, 7},
        {"Plot Up", [&] { Key(chart, Qt::Key_Up); }, 6},
        {"Page Up", [&] { Key(chart, Qt::Key_PageUp); }, 0},
        {"End", [&] { Key(chart, Qt::Key_End); }, 16},
        {"Home", [&] { Key(chart, Qt::Key_Home); }, 0},
        {"go to a plot", [&] { chart->GotoPlot(12); }, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        ASSERT_EQ(m.active_plot, c.active);
        ASSERT_NE(chart->Legend(), nullptr);
        // Label 0 of the legend names the active plot.
        EXPECT_EQ(chart->Legend()->labels[0]->text().toStdString(), m.parms.plot_names[c.active]);
    }
}

// At the window's least size the tool bar takes two rows; the plot area and the info panel
// keep their room beside it: nothing covers the info panel, and the rows and their Y labels
// stand whole inside the plot area.
TEST_F(ChartTest, AtTheLeastSizeNothingCoversTheInfoPanel) {
    // Each case sets its row count and then takes the window to its minimum size. It then checks
    // that every tool button lies inside the tool bar, and that the tool bar, plot area and info
    // panel are stacked top to bottom without overlap. The Y labels of each row on screen must lie
    // inside the ordinate strip.
    const struct {
        const char* name;
        std::function<multiplot_parms_struct()> record;
        int rows;
        bool wraps; // the tool bar takes two rows at the least width
    } cases[] = {
        {"time series", [&] { return TimeSeries(20); }, 4, true},
        // The Series box widens the window enough for one row of tools.
        {"three series",
         [&] {
             return Small(12, 3, {1, 2, 3, 4, 5}, {3, 3, 3, 3, 3});
         },
         4, false},
        {"ten rows", [&] { return TimeSeries(20); }, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TChart* chart = Open(c.record());
        chart->ViewPlotsperScreenClick(c.rows);
        chart->resize(100, 100); // taken up to the least size
        QApplication::processEvents();
        chart->RedrawPlots();
        ASSERT_EQ(chart->size(), chart->minimumSize());
        // Maps a widget's rectangle into the chart's coordinates, so rectangles from different
        // parents compare.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(chart, QPoint(0, 0)), w->size()); };
        const QRect tools = at(chart->ToolBar), plots = at(chart->PlotBox),
                    strip = at(chart->OrdinatePanel), info = at(chart->Info);
        for (QToolButton* b : chart->ToolBar->findChildren<QToolButton*>())
            EXPECT_LE(at(b).bottom(), tools.bottom()) << b->toolTip().toStdString();
        // The tool bar counts as wrapped when it is taller than its own one-row minimum size hint.
        EXPECT_EQ(chart->ToolBar->height() > chart->ToolBar->minimumSizeHint().height(), c.wraps);
        EXPECT_LT(tools.bottom(), plots.top());
        EXPECT_LT(plots.bottom(), info.top()) << "the plot area covers the info panel";
        EXPECT_LT(strip.bottom(), info.top()) << "the Y labels cover the info panel";
        EXPECT_LE(info.bottom(), chart->rect().bottom());
        EXPECT_EQ(info.height(), chart->Info->minimumHeight());
        // All rows on screen must fit in the viewport's height.
        EXPECT_LE(chart->RowsOnScreen() * chart->Model().row_height,
                  chart->PlotBox->viewport()->height());
        for (int p = chart->Model().first_visible;
             p < chart->Model().first_visible + chart->RowsOnScreen(); ++p) {
            ASSERT_NE(chart->Row(p), nullptr);
            const QRect labels(chart->Row(p)->Ordinate()->mapTo(chart, QPoint(0, 0)),
                               chart->Row(p)->Ordinate()->size());
            EXPECT_TRUE(strip.contains(labels)) << "the Y labels of plot " << p << " are cut";
        }
        chart->close();
        QApplication::processEvents();
    }
}

// The tool bar's controls wrap into a second row where the window is too narrow for one: at
// every width the window allows, each is shown inside the window, above the plots.
TEST_F(ChartTest, EveryToolBarControlIsInReachAtEveryWidth) {
    // The test starts from minimumSizeHint's width, the narrowest the window allows, and goes up
    // to widths where one row of tools fits.
    TChart* chart = Open(TimeSeries(20));
    const int least = chart->minimumSizeHint().width();
    for (int width : {least, 1081, 1200, 1600}) {
        SCOPED_TRACE(width);
        chart->resize(width, 600);
        QApplication::processEvents();
        const QRect inside = chart->rect();
        const int plotsTop = chart->PlotBox->mapTo(chart, QPoint(0, 0)).y();
        const QList<QToolButton*> buttons = chart->ToolBar->findChildren<QToolButton*>();
        // At least 30 buttons must be found, so an empty search cannot pass the checks below.
        ASSERT_GE(buttons.size(), 30);
        for (QToolButton* b : buttons) {
            const QRect at(b->mapTo(chart, QPoint(0, 0)), b->size());
            EXPECT_TRUE(b->isVisible()) << b->toolTip().toStdString();
            EXPECT_TRUE(inside.contains(at)) << b->toolTip().toStdString();
            EXPECT_LE(at.bottom(), plotsTop) << b->toolTip().toStdString();
        }
    }
}

// Esc closes a tool window without a close event; the chart must not keep
// a pointer to the freed window, or the next View > List would use it.
TEST_F(ChartTest, ToolWindowsClosedByEscAreForgotten) {
    TChart* chart = Open(TimeSeries(10));
    // Two overlays are preset so that, after one more is chosen in the dialog, the chart has a
    // legend to close.
    chart->Model().overlay_lists[0].assign(2, 3);
    testsupport::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TListDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->ListBox->item(5)->setSelected(true);
        d->OKBtn->click();
    });
    chart->OverlayBtnClick();
    // Opens the plots list, the second tool window.
    chart->ViewListClick();
    const struct {
        const char* name;
        std::function<QWidget*()> window;
    } tools[] = {{"plots list", [&]() -> QWidget* { return chart->ListWindow(); }},
                 {"legend", [&]() -> QWidget* { return chart->Legend(); }}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        QPointer<QWidget> w = tool.window();
        ASSERT_TRUE(w);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sends Esc to the tool window. The window is only marked for deletion, so the posted
        // DeferredDelete events are then run to free it.
        QApplication::sendEvent(w, &esc);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer reads null once the window is freed, and the chart must report no window
        // rather than the freed one.
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(tool.window(), nullptr);
    }
    chart->ViewListClick(); // opens a new list
    ASSERT_NE(chart->ListWindow(), nullptr);
    EXPECT_TRUE(chart->ListWindow()->isVisible());
}

TEST_F(ChartTest, PlotsListSearchesAndGoes) {
    TChart* chart = Open(TimeSeries(10));
    // The list starts on the active plot, plot 0.
    chart->ViewListClick();
    TPlotListWindow* list = chart->ListWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List->count(), 17);
    EXPECT_EQ(list->List->currentRow(), 0);
    list->SearchString->setText(QStringLiteral("nor"));
    // SearchStringChange is called directly; setText alone is not relied on to run it.
    list->SearchStringChange();
    EXPECT_EQ(list->List->currentRow(), 1);   // "Northing"
    EXPECT_EQ(chart->Model().active_plot, 0); // the chart waits for Enter
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list->SearchString, &enter);
    EXPECT_EQ(chart->Model().active_plot, 1);
    list->SearchString->setText(QStringLiteral("coeff"));
    list->SearchStringChange();
    // "coeff" matches plot 14. SelectPlot goes there, and with 4 rows a page top of 14 − 3 = 11
    // makes it the bottom row.
    list->SelectPlot();
    EXPECT_EQ(chart->Model().active_plot, 14);
    EXPECT_EQ(chart->Model().first_visible, 11); // it becomes the bottom row
    // The list follows the chart; closed, it is remembered in the settings.
    chart->UpBtn->click();
    EXPECT_EQ(list->List->currentRow(), 13);
    chart->close();
    QApplication::processEvents();
    multiplot_parms_struct r;
    // Reads back the settings the chart wrote on closing.
    ReadChartSettings(settings_, ChartWorkArea{0, 0, 1000, 1600}, r);
    EXPECT_TRUE(r.list_open);
}

TEST_F(ChartTest, PaletteSaveLoadAndPictures) {
    TChart* chart = Open(TimeSeries(12));
    // Index 0 is the data colour and 1 the background, in the order of the Colour menu.
    chart->ApplyColour(0, 0x00FF00);
    chart->ApplyColour(1, kWhite); // Background
    EXPECT_EQ(chart->Colour(kColourBackground), kWhite);
    // A pixel near the corner of the row picture is background, so the new colour shows there at
    // once.
    EXPECT_EQ(chart->Row(0)->Picture().pixelColor(5, 5), QColor(Qt::white));
    const std::string palette = (dir_.Path() / "mine.pal").string();
    ASSERT_TRUE(chart->SavePalette(palette));
    // 64 bytes is the size of a saved palette file.
    EXPECT_EQ(fs::file_size(palette), 64u);
    chart->ApplyColour(0, 0x0000FF);
    chart->ApplyColour(1, kBlack);
    // Loading restores the saved green and white over the blue and black set after saving.
    ASSERT_TRUE(chart->LoadPalette(palette));
    EXPECT_EQ(chart->Colour(0), 0x00FF00);
    EXPECT_EQ(chart->Colour(kColourBackground), kWhite);
    // A palette that is not there: the file-error box, nothing changes.
    bridge_.Clear();
    EXPECT_FALSE(chart->LoadPalette((dir_.Path() / "none.pal").string()));
    EXPECT_EQ(bridge_.Messages().size(), 1u);

    const std::string png = (dir_.Path() / "plot.png").string();
    // false saves the row's picture, at the picture's size. true saves the whole window, as BMP,
    // at the window's width.
    ASSERT_TRUE(chart->SaveBitmap(png, false));
    QImage saved(QString::fromStdString(png));
    EXPECT_EQ(saved.size(), chart->Row(0)->Picture().size());
    const std::string form = (dir_.Path() / "form.bmp").string();
    ASSERT_TRUE(chart->SaveBitmap(form, true));
    EXPECT_EQ(QImage(QString::fromStdString(form), "BMP").width(), chart->width());
}

// Two charts share one settings file, and each writes its own settings on closing. After each
// close the file holds the settings of the chart closed last.
TEST_F(ChartTest, TheChartClosedLastWritesTheSettings) {
    TChart* first = Open(TimeSeries(8));
    TChart* second = Open(TimeSeries(8));
    second->ViewPlotsperScreenClick(2);
    first->ViewPlotsperScreenClick(6);
    second->close();
    QApplication::processEvents();
    multiplot_parms_struct r;
    ChartWorkArea work{0, 0, 1000, 1600};
    ReadChartSettings(settings_, work, r);
    EXPECT_EQ(r.plots_per_screen, 2);
    first->close();
    QApplication::processEvents();
    ReadChartSettings(settings_, work, r);
    EXPECT_EQ(r.plots_per_screen, 6);
    // The file is rewritten at the fixed settings size, not appended to.
    EXPECT_EQ(fs::file_size(settings_), kChartSettingsSize);
}

TEST_F(ChartTest, OpenChartFromTheRecordBuilder) {
    // OpenChart takes a pointer to this count. The checks below expect it to be back at 0 once the
    // chart is closed and deleted.
    int open = 1;
    multiplot_parms_struct r = TimeSeries(5);
    r.open_counter = &open;
    // The callback runs on the new chart before the checks below, which find its changes in place
    // on a visible window.
    QPointer<TChart> chart = OpenChart(nullptr, std::move(r), [](TChart& c) {
        c.Shot_TimeBtn->setEnabled(false);
        c.ApplyColour(0, 0x00FF00);
    });
    ASSERT_TRUE(chart);
    // Recorded in windows_ so TearDown frees the chart if a check fails before it closes.
    windows_.emplace_back(chart.data());
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(chart->Shot_TimeBtn->isEnabled());
    EXPECT_EQ(chart->Colour(0), 0x00FF00);
    chart->close();
    QApplication::processEvents(); // deleted on close
    // The chart deletes itself on close; running the posted deferred deletes frees it, so the
    // QPointer reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chart);
    EXPECT_EQ(open, 0);

    // A refused record makes no chart.
    multiplot_parms_struct bad = TimeSeries(5);
    // A record with no series is refused, and OpenChart then returns null instead of a window.
    bad.num_series = 0;
    EXPECT_EQ(OpenChart(nullptr, std::move(bad)), nullptr);
}
