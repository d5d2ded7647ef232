// Pictures of chart rows where a fault would show, and a chart of the demo survey saved for
// the developer to look at.
#include "plots/ui/Chartform.h"

#include "app/Fbmaincore.h"
#include "app/Linelist.h"
#include "app/Timeseriesrecord.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "common/ui/Listdialog.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "engine/Compute.h"
#include "plots/Chartpalette.h"
#include "plots/ui/Chartopener.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Printplot.h"
#include "plots/ui/Singleplot.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Where the pictures a developer looks at are kept: the folder LODREX_SHOT_DIR names, else
// a folder under the system's temporary folder (the saves are still checked).
QString ShotFolder() {
    const char* dir = std::getenv("LODREX_SHOT_DIR");
    const QString folder = dir && *dir ? QString::fromLocal8Bit(dir)
                                       : QDir::tempPath() + QStringLiteral("/lodrex-chart-shots");
    QDir().mkpath(folder);
    return folder;
}

// A chart of `plots` plots of the same points, statuses and values (value i at X i), with
// an existing, empty settings file in `folder`.
multiplot_parms_struct Record(int plots, const std::vector<int32_t>& statuses,
                              const std::string& folder) {
    multiplot_parms_struct r;
    r.caption = "Render";
    r.num_plots = plots;
    r.num_series = 1;
    const int n = static_cast<int>(statuses.size());
    r.num_points.assign(plots, n);
    r.x_extent = std::max(n, 1);
    r.num_descriptors = {n};
    for (int p = 0; p < plots; ++p) {
        r.plot_names.push_back("Plot " + std::to_string(p));
        std::vector<double> y;
        for (int i = 0; i < n; ++i)
            y.push_back(i + p * 0.5);
        r.y_values.push_back({y});
        r.point_status.push_back(statuses);
    }
    r.series_names = {"Data"};
    r.print_title = "Render test";
    r.settings_path = folder + "/multiplt.prm";
    std::ofstream(r.settings_path).close();
    return r;
}

class RenderTest : public ::testing::Test {
protected:
    TChart* Open(multiplot_parms_struct record) {
        chart_ = new TChart(nullptr);
        EXPECT_TRUE(chart_->InitialiseChart(std::move(record)));
        chart_->resize(900, 500);
        chart_->show();
        QApplication::processEvents();
        chart_->RedrawPlots();
        return chart_;
    }
    void TearDown() override { delete chart_.data(); }

    // Pixels of a colour in a column range of the plot area of a row.
    static int Count(const QImage& picture, QColor colour, int fromX, int toX) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = std::max(fromX, 0); x <= std::min(toX, picture.width() - 1); ++x)
                count += picture.pixelColor(x, y) == colour ? 1 : 0;
        return count;
    }

    testsupport::TempDir dir_;
    QPointer<TChart> chart_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installer_{bridge_};
};

const QColor kTeal(0, 128, 128); // the first series' colour

// The number of pages of a PDF file.
int PdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(file.readAll());
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST_F(RenderTest, OnlyGoodNeighboursAreJoined) {
    TChart* chart = Open(Record(1, {3, 3, 2, 3, 3}, dir_.Path().string()));
    const SinglePlotModel& m = chart->Row(0)->model;
    const QImage& picture = chart->Row(0)->Picture();
    const int x1 = m.DataToPixel(1.0f, 0).x;
    const int x3 = m.DataToPixel(3.0f, 0).x;
    // Lines from point 0 to 1 and from 3 to 4; nothing strictly between points 1 and 3.
    EXPECT_GT(Count(picture, kTeal, m.DataToPixel(0.0f, 0).x, x1), 10);
    EXPECT_EQ(Count(picture, kTeal, x1 + 1, x3 - 1), 0);
    EXPECT_GT(Count(picture, kTeal, x3, m.DataToPixel(4.0f, 0).x), 10);

    // A lone good point is one pixel.
    delete chart_.data();
    chart = Open(Record(1, {2, 3, 2}, dir_.Path().string()));
    EXPECT_EQ(Count(chart->Row(0)->Picture(), kTeal, 0, 10000), 1);
}

TEST_F(RenderTest, OverlaysShadeFromRedToGreenAndTheHintNamesThem) {
    TChart* chart = Open(Record(4, {3, 3, 3, 3, 3, 3}, dir_.Path().string()));
    chart->Model().overlay_lists[0] = {1, 3};
    chart->ResetClick(); // rebuilds nothing: Reset empties the overlays...
    chart->Model().overlay_lists[0] = {1, 3};
    chart->RedrawPlots();
    const QImage& picture = chart->Row(0)->Picture();
    EXPECT_EQ(Count(picture, kTeal, 0, 10000), 0);
    EXPECT_GT(Count(picture, QColor(255, 0, 0), 0, 10000), 10);   // the plot: red
    EXPECT_GT(Count(picture, QColor(128, 128, 0), 0, 10000), 10); // overlay 1 of 2: halfway
    EXPECT_GT(Count(picture, QColor(0, 255, 0), 0, 10000), 10);   // the last overlay: green
    // The mouse over the last overlay's line names it, and draws no cursor lines.
    QPoint green(-1, -1);
    for (int y = 0; y < picture.height() && green.x() < 0; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == QColor(0, 255, 0)) {
                green = QPoint(x, y);
                break;
            }
    ASSERT_GE(green.x(), 0);
    chart->PlotMouseMove(0, green.x(), green.y());
    EXPECT_TRUE(chart->hint_window->isVisible());
    EXPECT_EQ(chart->hint_window->text(), QStringLiteral("Plot 3"));
    EXPECT_FALSE(chart->Row(0)->CursorShown());
    // Away from every line: no hint, cursor lines.
    chart->PlotMouseMove(0, 2, 2);
    EXPECT_FALSE(chart->hint_window->isVisible());
}

// A row redrawn after a change looks as the same row drawn afresh in a chart just opened so:
// nothing kept from the drawing before (overlay models, paths, statistics) shows.
TEST_F(RenderTest, RedrawsAfterChangesMatchFreshDrawings) {
    const std::vector<int32_t> statuses = {3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    auto record = [&] {
        multiplot_parms_struct r = Record(4, statuses, dir_.Path().string());
        for (int p = 0; p < 4; ++p)
            for (std::size_t i = 0; i < statuses.size(); ++i)
                r.y_values[p][0][i] = std::sin(0.7 * static_cast<double>(i) + p) * (p + 1);
        return r;
    };
    TChart* chart = Open(record());
    chart->Model().overlay_lists[0] = {1, 3};
    chart->RedrawPlots();
    // Each step, and the state it leaves, which the fresh chart takes on directly: its mode
    // first, then the overlays (made in that mode), then the zoom.
    struct Step {
        const char* name;
        std::function<void(TChart&)> apply;
        QToolButton* TChart::*mode;
        std::vector<int32_t> overlays;
        bool zoomed;
    };
    auto setOverlays = [](TChart& c, const std::vector<int32_t>& overlays) {
        c.Model().overlay_lists[0] = overlays;
        c.Row(0)->model.overlays = overlays;
        // Drawing only widens the Y range for overlays: start from the plot's own.
        c.Row(0)->model.ComputeSeriesRanges(c.Row(0)->model.num_series);
        c.DrawPlot(0);
    };
    auto zoom = [](TChart& c) {
        SinglePlotModel& m = c.Row(0)->model;
        m.x_zoomed = true;
        m.x_view_min = 2.5f;
        m.x_view_max = 7.0f;
        c.DrawPlot(0);
    };
    const Step steps[] = {
        {"ROC", [](TChart& c) { c.ROCBtn->click(); }, &TChart::ROCBtn, {1, 3}, false},
        {"Delta", [](TChart& c) { c.DeltaBtn->click(); }, &TChart::DeltaBtn, {1, 3}, false},
        {"other overlays", [&](TChart& c) { setOverlays(c, {2}); }, &TChart::DeltaBtn, {2}, false},
        {"zoomed", zoom, &TChart::DeltaBtn, {2}, true},
        {"raw data", [](TChart& c) { c.DeltaBtn->click(); }, nullptr, {2}, true},
    };
    for (const Step& step : steps) {
        step.apply(*chart);
        TChart fresh(nullptr);
        ASSERT_TRUE(fresh.InitialiseChart(record()));
        fresh.resize(900, 500);
        fresh.show();
        QApplication::processEvents();
        if (step.mode)
            (fresh.*step.mode)->click();
        setOverlays(fresh, step.overlays);
        if (step.zoomed)
            zoom(fresh);
        EXPECT_TRUE(chart->Row(0)->Picture() == fresh.Row(0)->Picture()) << step.name;
    }
}

TEST_F(RenderTest, ActiveFrameIsBlackOnWhite) {
    TChart* chart = Open(Record(3, {3, 3, 3, 3}, dir_.Path().string()));
    EXPECT_EQ(chart->Row(0)->Picture().pixelColor(0, 0), QColor(Qt::white)); // on black
    chart->ApplyColour(1, kWhite); // the Background item after the one series
    EXPECT_EQ(chart->Row(0)->Picture().pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(chart->Row(0)->Picture().pixelColor(1, 1), QColor(128, 128, 128));
    EXPECT_EQ(chart->Row(1)->Picture().pixelColor(0, 0), QColor(Qt::white));
    chart->DownBtn->click();
    EXPECT_EQ(chart->Row(0)->Picture().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(chart->Row(1)->Picture().pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(RenderTest, MouseReadoutsAndZoomWindow) {
    for (int points : {6, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(Record(3, std::vector<int32_t>(points, 3), dir_.Path().string()));
        SinglePlot* row = chart->Row(0);
        const SinglePlotModel& m = row->model;
        const PlotPixel p = m.DataToPixel(2.0f, 2.0);
        chart->PlotMouseMove(0, p.x, p.y);
        if (points > 0) {
            EXPECT_EQ(chart->Xcoord->text(), QStringLiteral("3")); // descriptor numbers from 1
            EXPECT_EQ(chart->Info5->text(), QStringLiteral("2"));
            EXPECT_EQ(chart->Ycoord->text().toStdString(), m.ValueText(2.0));
        } else {
            EXPECT_TRUE(chart->Ycoord->text().isEmpty());
            EXPECT_TRUE(chart->Info5->text().isEmpty());
        }
        EXPECT_TRUE(row->CursorShown());
        // A zoom window of 11 by 11 pixels zooms; dragged back to front it is the same.
        chart->ZoomWindowBtn->click();
        chart->PlotMouseDown(0, Qt::LeftButton, Qt::NoModifier, 100, 60);
        chart->PlotMouseMove(0, 89, 49);
        chart->PlotMouseRelease(0, Qt::LeftButton, Qt::NoModifier, 89, 49);
        EXPECT_EQ(m.x_zoomed, true);
        EXPECT_EQ(m.y_fixed, true);
        chart->PlotMouseRelease(0, Qt::MiddleButton, Qt::NoModifier, 89, 49);
        EXPECT_FALSE(m.x_zoomed || m.y_fixed);
        // 10 pixels wide zooms nothing.
        chart->PlotMouseDown(0, Qt::LeftButton, Qt::NoModifier, 100, 60);
        chart->PlotMouseMove(0, 110, 100);
        chart->PlotMouseRelease(0, Qt::LeftButton, Qt::NoModifier, 110, 100);
        EXPECT_FALSE(m.x_zoomed || m.y_fixed);
        delete chart_.data();
    }
}

TEST_F(RenderTest, CursorLinesLeaveWithTheMouse) {
    TChart* chart = Open(Record(3, std::vector<int32_t>(20, 3), dir_.Path().string()));
    chart->PlotMouseMove(0, 200, 30);
    SinglePlot* row = chart->Row(0);
    ASSERT_TRUE(row->CursorShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->CursorShown());
}

TEST_F(RenderTest, APlotOfTwoPointsStillShowsItsOverlay) {
    multiplot_parms_struct r = Record(2, std::vector<int32_t>(20, 3), dir_.Path().string());
    r.num_points[0] = 2;
    r.y_values[0][0].resize(2);
    r.point_status[0].resize(2);
    TChart* chart = Open(std::move(r));
    chart->Model().overlay_lists[0] = {1};
    chart->RedrawPlots();
    const QImage& picture = chart->Row(0)->Picture();
    EXPECT_GT(Count(picture, QColor(0, 255, 0), 0, picture.width()), 20); // the overlay
    EXPECT_GT(Count(picture, QColor(255, 0, 0), 0, picture.width()), 20); // the notice
}

TEST_F(RenderTest, YLabelsFitTheOrdinateStrip) {
    for (const double base : {-0.0000507, -123456789.0, 0.0000507}) {
        SCOPED_TRACE(base);
        multiplot_parms_struct r = Record(1, std::vector<int32_t>(20, 3), dir_.Path().string());
        for (int i = 0; i < 20; ++i)
            r.y_values[0][0][static_cast<std::size_t>(i)] = base + i * std::fabs(base) / 40;
        TChart* chart = Open(std::move(r));
        const QImage& ordinate = chart->Row(0)->OrdinatePicture();
        ASSERT_GT(ordinate.width(), 2);
        chart->grab().toImage().save(ShotFolder() + QStringLiteral("/ylabels_%1.png").arg(base));
        // Nothing of a label is cut at the strip's left edge.
        int cut = 0;
        for (int y = 0; y < ordinate.height(); ++y)
            for (int x = 0; x < 2; ++x)
                cut += qGray(ordinate.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_EQ(cut, 0);
        delete chart_.data();
    }
}

TEST_F(RenderTest, PrintCurrentAndChosenPlotsToPdf) {
    for (int points : {6, 0}) {
        SCOPED_TRACE(points);
        TChart* chart = Open(Record(6, std::vector<int32_t>(points, 3), dir_.Path().string()));
        chart->DownBtn->click();
        chart->ZoomStep(1, 2); // a zoomed plot prints as seen (and never fails)
        testsupport::WhenModal([](QWidget* w) {
            auto* d = qobject_cast<TListDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->ListBox->setCurrentRow(2);
            d->OKBtn->click();
        });
        chart->DeltaABBtnClick(); // Plot 1 compared with Plot 2
        const QString current = QString::fromStdString(dir_.File("current.pdf"));
        fs::remove(current.toStdString());
        fs::remove(dir_.File("chosen.pdf"));
        testsupport::WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            testsupport::ChooseFile(d, current.toStdString());
        });
        chart->FilePrintClick(TChart::PrintKind::Current);
        EXPECT_EQ(PdfPages(current), 1);
        QFile file(current);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // Landscape A4, titled by the caption and the curve as its cell's title line names it
        // (points become blanks in a job's title).
        EXPECT_TRUE(pdf.contains("/MediaBox [0 0 842") || pdf.contains("/MediaBox [0 0 841"))
            << pdf.left(2000).toStdString();
        const QString title = QStringLiteral("Render Plot 1 Vs  Plot 2");
        QByteArray utf16;
        for (QChar c : title) {
            utf16.append(static_cast<char>(c.unicode() >> 8));
            utf16.append(static_cast<char>(c.unicode() & 0xFF));
        }
        EXPECT_TRUE(pdf.contains(utf16) || pdf.contains(title.toLatin1()));

        // Five plots at 2 x 2: two pages.
        const QString chosen = QString::fromStdString(dir_.File("chosen.pdf"));
        testsupport::WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<TPrintPlot*>(w);
            ASSERT_NE(d, nullptr);
            for (int i = 0; i < 5; ++i)
                d->ListBox->item(i)->setSelected(true);
            d->Rows->setValue(2);
            d->Cols->setValue(2);
            testsupport::WhenModal([&](QWidget* f) {
                auto* fd = qobject_cast<QFileDialog*>(f);
                ASSERT_NE(fd, nullptr);
                testsupport::ChooseFile(fd, chosen.toStdString());
            });
            d->OKBtnClick();
        });
        chart->FilePrintClick(TChart::PrintKind::Chosen);
        EXPECT_EQ(PdfPages(chosen), 2);
        EXPECT_EQ(PageNumberText(2, 2.0), "Page 2 of 2");

        // Nothing chosen: nothing printed, no file asked for.
        fs::remove(chosen.toStdString());
        testsupport::WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<TPrintPlot*>(w);
            ASSERT_NE(d, nullptr);
            d->ListBox->clearSelection();
            d->OKBtnClick();
        });
        chart->FilePrintClick(TChart::PrintKind::Chosen);
        EXPECT_FALSE(fs::exists(chosen.toStdString()));
        delete chart_.data();
    }
}

// With no printer set up the PDF file is offered beside the project, named after the project
// and the plot, and the user is told where the pages went.
TEST_F(RenderTest, PrintToPdfOffersAFileBesideTheProjectAndSaysWhereItWrote) {
    if (!Gui::NoPrinterSetUp())
        GTEST_SKIP() << "a printer is set up";
    TChart* chart = Open(Record(3, std::vector<int32_t>(6, 3), dir_.Path().string()));
    chart->project_path = [&] { return dir_.File("survey.fbp"); };
    chart->DownBtn->click(); // the second plot is active
    const std::string chosen = dir_.File("chosen.pdf");
    QString offered;
    testsupport::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        offered = d->selectedFiles().value(0);
        testsupport::ChooseFile(d, chosen);
    });
    chart->FilePrintClick(TChart::PrintKind::Current);
    EXPECT_EQ(QFileInfo(offered).absoluteFilePath(),
              QFileInfo(QString::fromStdString(dir_.File("survey.Plot 1.pdf"))).absoluteFilePath());
    EXPECT_EQ(PdfPages(QString::fromStdString(chosen)), 1);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text, "Page written to " + chosen);

    // Several plots chosen: the file is named after the project and "Plots".
    testsupport::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TPrintPlot*>(w);
        ASSERT_NE(d, nullptr);
        d->ListBox->item(0)->setSelected(true);
        d->ListBox->item(2)->setSelected(true);
        testsupport::WhenModal([&](QWidget* f) {
            auto* fd = qobject_cast<QFileDialog*>(f);
            ASSERT_NE(fd, nullptr);
            offered = fd->selectedFiles().value(0);
            testsupport::ChooseFile(fd,
                                    dir_.File("plots.pdf")); // a new file: no overwrite question
        });
        d->OKBtnClick();
    });
    chart->FilePrintClick(TChart::PrintKind::Chosen);
    EXPECT_EQ(QFileInfo(offered).absoluteFilePath(),
              QFileInfo(QString::fromStdString(dir_.File("survey.Plots.pdf"))).absoluteFilePath());
    EXPECT_EQ(PdfPages(QString::fromStdString(dir_.File("plots.pdf"))), 2);
    EXPECT_EQ(bridge_.Messages().size(), 2u);
}

// A 2 x 2 page: every plot with its labels and caption inside its cell, so the gap between the
// columns, the margin at the page's left edge and the band above the footer stay blank.
TEST_F(RenderTest, PrintedCellsKeepTheirLabelsAndCaptions) {
    multiplot_parms_struct r = Record(4, std::vector<int32_t>(40, 3), dir_.Path().string());
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 40; ++i)
            r.y_values[static_cast<std::size_t>(p)][0][static_cast<std::size_t>(i)] =
                -0.0000507 - 0.000001 * ((i * 7 + p) % 11);
    TChart* chart = Open(std::move(r));
    chart->Model().overlay_lists[3] = {0, 1};
    const int dpi = 100;
    QImage page(1169, 827, QImage::Format_RGB32); // landscape A4
    page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    page.fill(Qt::white);
    ASSERT_TRUE(chart->PrintPlotPages(
        page, [] { return false; }, {0, 1, 2, 3}, 2, 2, "Cells"));
    page.save(ShotFolder() + QStringLiteral("/printed_cells.png"));
    const int PW = page.width(), PH = page.height(), H = PW / 20, V = PH / 20;
    const int cellWidth = (PW - H) / 2 - H;
    QFont footer(QStringLiteral("Arial"));
    footer.setPixelSize(static_cast<int>(std::lround(8 * dpi / 72.0)));
    const int footerTop = PH - QFontMetrics(footer, &page).height();
    QFont header = footer;
    header.setPixelSize(static_cast<int>(std::lround(12 * dpi / 72.0)));
    const int belowHeader =
        V / 4 + static_cast<int>(1.5 * QFontMetrics(header, &page).height()) + 2;
    const auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(inked(H + cellWidth + 2, belowHeader, 2 * H + cellWidth - 2, PH - V), 0)
        << "column gap";
    EXPECT_EQ(inked(0, belowHeader, H - 2, footerTop - 2), 0) << "left margin";
    EXPECT_EQ(inked(0, PH - V + 2, PW - 1, footerTop - 2), 0) << "above the footer";
    EXPECT_GT(inked(0, footerTop, PW - 1, PH - 1), 0) << "the footer";
    // The header's logo is the mark every page carries, in black: nothing of it is blue.
    int blue = 0;
    for (int y = 0; y < V; ++y)
        for (int x = 0; x < 2 * H; ++x) {
            const QColor c = page.pixelColor(x, y);
            blue += c.blue() > c.red() + 60 ? 1 : 0;
        }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(inked(0, 0, 2 * H, V), 0);
}

// The header band's texts stand apart: a page title too long for the room between the title
// line and the page number is shortened, and neither of them is written over.
TEST_F(RenderTest, PrintedHeaderKeepsItsTextsApart) {
    multiplot_parms_struct r = Record(6, std::vector<int32_t>(20, 3), dir_.Path().string());
    r.print_title = "Tessaline Lodrex 5.04";
    TChart* chart = Open(std::move(r));
    const int dpi = 100;
    const auto page = [&](const std::string& title) {
        QImage image(827, 1169, QImage::Format_RGB32); // portrait A4
        image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        image.fill(Qt::white);
        EXPECT_TRUE(chart->PrintPlotPages(
            image, [] { return false; }, {0, 1, 2, 3, 4, 5}, 3, 2, title));
        return image;
    };
    const QImage alone = page("");
    const QImage crowded = page("Block A 2026 - OBN network, lines 5010-5200, QC pass 2 final");
    crowded.save(ShotFolder() + QStringLiteral("/printed_header.png"));
    const int PW = alone.width(), H = PW / 20, V = alone.height() / 20, B = H * 2 / 3;
    QFont header(QStringLiteral("Arial"));
    header.setPixelSize(static_cast<int>(std::lround(12 * dpi / 72.0)));
    const QFontMetrics metrics(header, &alone);
    const int Hb = static_cast<int>(metrics.height() * 1.5);
    const int bandTop = V / 4 + 1, bandBottom = V / 4 + Hb - 1;
    const int lineFrom = B + Hb + 15;
    const int lineTo =
        lineFrom + metrics.horizontalAdvance(QStringLiteral("Tessaline Lodrex 5.04"));
    const int numberTo = PW - 15 - B;
    const int numberFrom = numberTo - metrics.horizontalAdvance(QStringLiteral("Page 1 of 1"));
    const auto band = [&](const QImage& image, int from, int to) {
        return image.copy(QRect(QPoint(from, bandTop), QPoint(to, bandBottom)));
    };
    EXPECT_EQ(band(crowded, lineFrom, lineTo), band(alone, lineFrom, lineTo))
        << "the title line is written over";
    EXPECT_EQ(band(crowded, numberFrom, numberTo), band(alone, numberFrom, numberTo))
        << "the page number is written over";
    EXPECT_NE(band(crowded, lineTo, numberFrom), band(alone, lineTo, numberFrom))
        << "the page title is drawn between them";
}

TEST_F(RenderTest, PicturesOfAnEmptyAndAZoomedChart) {
    multiplot_parms_struct empty = BuildTimeSeriesRecord({}, {}, 3);
    empty.settings_path = dir_.File("multiplt.prm");
    std::ofstream(empty.settings_path).close();
    TChart* chart = Open(std::move(empty));
    chart->PlotMouseMove(0, 200, 50);
    EXPECT_TRUE(chart->Xcoord->text().isEmpty());
    EXPECT_TRUE(chart->Ycoord->text().isEmpty());
    EXPECT_TRUE(chart->Mean->text().isEmpty());
    EXPECT_GT(chart->Row(0)->height(), 50);
    EXPECT_TRUE(chart->grab().toImage().save(ShotFolder() + QStringLiteral("/empty_chart.png")));
    delete chart_.data();

    multiplot_parms_struct r = Record(6, std::vector<int32_t>(400, 3), dir_.Path().string());
    r.num_series = 3;
    r.series_names = {"Raw", "Smooth", "Model"};
    for (int p = 0; p < r.num_plots; ++p) {
        auto& y = r.y_values[static_cast<std::size_t>(p)];
        y.resize(3);
        for (int s = 0; s < 3; ++s) {
            y[static_cast<std::size_t>(s)].resize(400);
            for (int i = 0; i < 400; ++i)
                y[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
                    std::sin(i * 0.03 + p) * (10 + s) + s * 3;
        }
        r.point_status[static_cast<std::size_t>(p)][static_cast<std::size_t>(100 + p)] = 2;
    }
    chart = Open(std::move(r));
    chart->series_boxes[1]->click();
    chart->series_boxes[2]->click();
    chart->ApplySeriesAllBtn->click();
    chart->Model().overlay_lists[1] = {2, 3};
    chart->ZoomInBtn->click();
    chart->DownBtn->click();
    chart->ZoomStep(1, 0);
    chart->PlotPointsBtn->click();
    chart->PlotMouseMove(1, 300, 60);
    chart->PlotMouseMove(0, 300, 60);
    EXPECT_TRUE(chart->grab().toImage().save(ShotFolder() + QStringLiteral("/zoomed_chart.png")));
}

TEST(ChartRender, DemoSurveyChartOfAllLines) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    const testsupport::DemoCopy app; // the project names its folders from the application folder
    TFBMainCore core(app.Path().string());
    core.StartUp({}, ScreenGeometry{1600, 1000, 0, 0});
    ASSERT_TRUE(core.OpenProjectCommand(app.ProjectFile()));
    ASSERT_FALSE(core.Transponders().empty());
    int ended = 0;
    ASSERT_NE(core.StartComputeRun(nullptr, nullptr, false, -1, [&] { ++ended; }), nullptr);
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0 && core.Worker() == nullptr; },
                                 testsupport::kDemoRunTimeoutMs));

    const std::vector<double> lines = DistinctLines(core.Transponders());
    QtTimeSeriesChartOpener opener;
    opener.OpenTimeSeriesChart(core, lines);
    QPointer<TChart> chart = opener.LastChart();
    ASSERT_TRUE(chart);
    // The main window's charts keep their settings beside the program; this one keeps them in
    // the test's folder.
    chart->Model().parms.settings_path = (app.Path() / "multiplt.prm").string();
    EXPECT_FALSE(chart->Shot_TimeBtn->isEnabled());
    ASSERT_TRUE(chart->project_path);
    EXPECT_EQ(chart->project_path(), core.ProjectPath()); // a PDF is offered beside it
    EXPECT_EQ(chart->Colour(0), kTimeSeriesColour);
    chart->resize(1085, 700);
    QApplication::processEvents();
    EXPECT_LE(chart->minimumSizeHint().width(), 1085)
        << chart->ToolBar->minimumSizeHint().width() << " "
        << chart->Info->minimumSizeHint().width();
    chart->RedrawPlots();
    chart->DownBtn->click();
    chart->PlotMouseMove(1, 400, 60);
    EXPECT_FALSE(chart->Xcoord->text().isEmpty()); // a transponder number
    EXPECT_FALSE(chart->Ycoord->text().isEmpty());
    const QImage shot = chart->grab().toImage();
    EXPECT_TRUE(shot.save(ShotFolder() + QStringLiteral("/demo_chart.png")));
    // The series is drawn green in the first row.
    const QImage& row = chart->Row(0)->Picture();
    int green = 0;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            green += row.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
    EXPECT_GT(green, 100);
    // A printed page of four plots, for the developer to look at.
    {
        QPdfWriter writer(ShotFolder() + QStringLiteral("/demo_print.pdf"));
        writer.setResolution(150);
        writer.setPageOrientation(QPageLayout::Landscape);
        chart->Model().overlay_lists[3] = {4, 5};
        EXPECT_TRUE(chart->PrintPlots(writer, {0, 1, 2, 3}, 2, 2, "Demo lines"));
    }
    delete chart.data();
}
