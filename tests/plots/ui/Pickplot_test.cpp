#include "plots/ui/Pickplot.h"

#include "app/Apptestsupport.h"
#include "app/Fbmaincore.h"
#include "plots/ui/Networkplot.h" // the host hands out its plots by their types
#include "plots/ui/Plotwindows.h"

#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "engine/Computeparms.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Pickplotpaint.h"
#include "plots/ui/Plotoutputs.h"
#include "plots/ui/Plotpainter.h"
#include "plots/ui/Preview.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Shots.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingObserver final : public PickPlotObserver {
public:
    void PickPlotClosed() override { ++closed; }
    void TransponderPicked(int32_t index) override { picked.push_back(index); }
    int closed = 0;
    std::vector<int32_t> picked;
};

struct Survey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;

    Survey() {
        source_struct s;
        s.line = 1001;
        s.point = 5001;
        sources.push_back(s);
        for (int i = 0; i < 13; ++i) {
            receiver_struct r;
            r.line = 2000;
            r.number = 100 + i;
            r.index = 1;
            transponders.push_back(r);
        }
    }
    int Pick(double t, double d, int32_t status, int32_t transponder = 0) {
        FB_struct o;
        o.type = kObsPick;
        o.raw = t;
        o.adjusted = d;
        o.status = status;
        o.pick_plot = true;
        o.transponder_index = transponder;
        o.source_index = 0;
        observations.push_back(o);
        return static_cast<int>(observations.size()) - 1;
    }
};

// Three picks, one of each colour, well apart.
Survey ThreeColours() {
    Survey s;
    s.Pick(100, 200, kObsGood, 12);
    s.Pick(200, 600, kObsAutoWeighted, 3);
    s.Pick(300, 1000, kObsAutoRejected, 4);
    return s;
}

std::unique_ptr<TPickPlot> Open(Survey& s, RecordingObserver& observer,
                                window_placement_struct* placement = nullptr) {
    auto plot = std::make_unique<TPickPlot>(nullptr, &observer, placement, &s.sources,
                                            &s.transponders, &s.observations);
    plot->setAttribute(Qt::WA_DeleteOnClose, false);
    plot->resize(640, 480);
    plot->show();
    plot->DrawPlot(true);
    return plot;
}

// Where the plot shows an observation's pick.
QPoint Mark(TPickPlot& plot, int observation) {
    int32_t x = -1, y = -1;
    EXPECT_TRUE(plot.Model().ScreenPointOf(observation, x, y)) << observation;
    return QPoint(x, y);
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

QRgb Rgb(TColor c) {
    return ColourToQColor(c).rgb() & 0xFFFFFF;
}

} // namespace

TEST(PickPlotWindow, StatusColoursAreNotSwapped) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QImage& image = plot->Picture();
    const TColor expected[3] = {0x008000, 0x00FFFF, 0x0000FF};
    const QRgb want[3] = {qRgb(0, 128, 0), qRgb(255, 255, 0), qRgb(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        const QPoint o = Mark(*plot, i);
        EXPECT_EQ(At(image, o.x() + 1, o.y()), want[i] & 0xFFFFFF) << i;
        EXPECT_EQ(At(image, o.x() - 1, o.y() - 1), Rgb(expected[i])) << i;
        EXPECT_EQ(At(image, o.x(), o.y()), 0u) << "filled with the background";
    }
}

TEST(PickPlotWindow, MeasuringReadoutsShowWhole) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    plot->ImageMouseDown(Qt::RightButton, QPoint(100, 300));
    plot->ImageMouseMove(QPoint(104, 120));
    EXPECT_TRUE(plot->Panels[3]->text().startsWith(QStringLiteral("slope: ")));
    for (QLabel* panel : {plot->Panels[2], plot->Panels[3]})
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()),
                  panel->contentsRect().width())
            << panel->text().toStdString();
    plot->ImageMouseUp(QPoint(104, 120));
}

TEST(PickPlotWindow, ScreenIsWhiteOnBlackAfterABlackOnWhitePage) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const PickPlotModel& m = plot->Model();
    const QImage page = plot->RenderPreviewPage();
    EXPECT_EQ(At(page, 2, 2), 0xFFFFFFu);
    plot->DrawPlot(false);
    const QImage& screen = plot->Picture();
    EXPECT_EQ(At(screen, 2, 2), 0u);
    // The axis lines in the contrasting colour.
    const int ax = 3 * m.left_margin / 4, ay = screen.height() - m.bottom_margin / 2 - 1;
    EXPECT_EQ(At(screen, ax, ay - 20), 0xFFFFFFu);
    EXPECT_EQ(At(screen, ax + 20, ay), 0xFFFFFFu);
    // The screen's view survived the page: read-outs still match the picture.
    EXPECT_EQ(m.Surface().page_width, screen.width());
}

TEST(PickPlotWindow, AxisTitlesFitAtTheDefaultSizeAndStandByTheirAxesOnThePage) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    // A new project's pick plot.
    plot->resize(535, 282);
    plot->DrawPlot(true);
    const QImage screen = plot->Picture();
    const QtTextMeasure measure(SurfacePixelsPerInch(screen));
    const int32_t h = measure.TextHeight("0", kTickFontSize);
    const auto width = [&](const PickText& t) { return measure.TextWidth(t.text, kTickFontSize); };
    PickAxes axes = plot->Model().DrawAxes(measure);
    ASSERT_FALSE(axes.distance_title.text.empty());
    // Turned, the distance title runs up from its anchor: whole in the picture.
    EXPECT_GE(axes.distance_title.y - width(axes.distance_title), 0);
    EXPECT_LE(axes.distance_title.y, screen.height());
    EXPECT_LE(axes.time_title.x + width(axes.time_title), screen.width());
    // Its strip shows the text, and nothing of it in the picture's edge rows.
    int ink = 0, edge = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = axes.distance_title.x; x < axes.distance_title.x + h; ++x)
            if (At(screen, x, y) != 0) {
                ++ink;
                edge += (y == 0 || y == screen.height() - 1) ? 1 : 0;
            }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(edge, 0);

    // The printed page of this wide picture on portrait paper: the plot area
    // sits in the middle of the page, and the titles by their axes.
    plot->Printer().setPageOrientation(QPageLayout::Portrait);
    const PreviewPage pp =
        PlotPreviewPage(plot->Printer(), QRect(0, 0, 1920, 1080), screen.width(), screen.height());
    QImage page = MakePlotImage(pp.sizes.page_width, pp.sizes.page_height, pp.pixels_per_inch);
    const PickViewState shown = plot->Model().View();
    {
        QPainter painter(&page);
        PickPaintJob job;
        job.surface.page_width = pp.sizes.page_width;
        job.surface.page_height = pp.sizes.page_height;
        job.surface.plot_width = pp.sizes.plot_width;
        job.surface.plot_height = pp.sizes.plot_height;
        job.surface.page = true;
        PaintPickBackground(painter, plot->Model(), job);
    }
    const QtTextMeasure pageMeasure(pp.pixels_per_inch);
    const int32_t ph = pageMeasure.TextHeight("0", kTickFontSize);
    axes = plot->Model().DrawAxes(pageMeasure);
    plot->Model().SetView(shown);
    ASSERT_GT(pp.sizes.page_height - pp.sizes.plot_height, 20 * ph); // far from the page's foot
    EXPECT_GT(axes.time_title.y, axes.time_axis.y1);
    EXPECT_LE(axes.time_title.y, axes.time_axis.y1 + 4 * ph);
    EXPECT_LT(axes.distance_title.x, axes.distance_axis.x1);
    EXPECT_GE(axes.distance_title.x, axes.distance_axis.x1 - 12 * ph);
}

namespace {

// More picks along a travel-time curve than a page can show apart.
Survey Crowded(int n) {
    Survey s;
    for (int i = 0; i < n; ++i) {
        const double d = 2000.0 * (i % 1000) / 1000 + (i / 1000) * 0.01;
        s.Pick(d / 1.5 + (i % 7) * 0.3, d, i % 30 == 0 ? kObsAutoRejected : kObsGood, i % 13);
    }
    return s;
}

int CountOf(const QByteArray& bytes, const char* needle);

QByteArray PdfBytes(const std::string& path) {
    return QByteArray::fromStdString(testsupport::ReadFile(path));
}

} // namespace

// Turns the window's events until done (two minutes at most), noting each
// text the status bar shows in turn; with how often the events turned.
struct StatusWatch {
    int turns = 0;
    QStringList told;
};
template <class Window> StatusWatch WatchStatusUntil(Window& plot, const bool& done) {
    StatusWatch watch;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++watch.turns;
        const QString now = plot.statusBar()->currentMessage();
        if (watch.told.isEmpty() || watch.told.back() != now)
            watch.told.push_back(now);
    });
    tick.start(1);
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return watch;
}

TEST(PickPlotWindow, LargePrintGoesOnBesideTheWindowAndWritesTheMarksAsOnePicture) {
    testsupport::TempDir dir;
    Survey s = Crowded(120000);
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const std::string pdf = dir.File("large.pdf");
    QPrinter& printer = plot->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    bool done = false, printed = false;
    ASSERT_TRUE(plot->StartPrint(printer, [&](bool ok) {
        done = true;
        printed = ok;
    }));
    EXPECT_TRUE(plot->PrintUnderWay());
    EXPECT_FALSE(plot->Print->isEnabled());
    EXPECT_FALSE(plot->StartPrint(printer)) << "one print at a time";
    // The window's thread turns meanwhile, and the status bar tells how far.
    const auto [turns, told] = WatchStatusUntil(*plot, done);
    ASSERT_TRUE(done);
    EXPECT_TRUE(printed);
    EXPECT_GT(turns, 3);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.front().startsWith(QStringLiteral("Printing... ")))
        << told.front().toStdString();
    EXPECT_TRUE(plot->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(plot->Print->isEnabled());
    EXPECT_FALSE(plot->PrintUnderWay());
    // The marks as one picture, kept without loss; the page's texts stay text.
    const QByteArray bytes = PdfBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GE(CountOf(bytes, "/Subtype /Image"), 1);
    EXPECT_EQ(CountOf(bytes, "/DCTDecode"), 0);
    EXPECT_LT(bytes.size(), 4 * 1024 * 1024);
}

// Print > Preview builds its page as Print does: the window's thread turns
// and the status bar tells how far, and the page is the one drawn while
// waiting (the printed page's drawing at the preview's size), many picks
// (one picture of marks) or a few (marks of their own).
TEST(PickPlotWindow, PreviewPageIsBuiltBesideTheWindowAsThePrintedPage) {
    for (const int picks : {3, 120000}) {
        SCOPED_TRACE(picks);
        Survey s = picks == 3 ? ThreeColours() : Crowded(picks);
        RecordingObserver observer;
        auto plot = Open(s, observer);
        plot->title = "Line 9";
        const QImage waited = plot->RenderPreviewPage();
        ASSERT_FALSE(waited.isNull());
        plot->last_preview_page_ = QImage();
        bool done = false, built = false;
        ASSERT_TRUE(plot->StartPreview([&](bool ok) {
            done = true;
            built = ok;
        }));
        EXPECT_FALSE(done) << "built beside the window's events";
        EXPECT_FALSE(plot->PrintPreview->isEnabled());
        EXPECT_FALSE(plot->StartPrint(plot->Printer())) << "one page at a time";
        const auto [turns, told] = WatchStatusUntil(*plot, done);
        ASSERT_TRUE(done);
        EXPECT_TRUE(built);
        EXPECT_GT(turns, 0);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.front().startsWith(QStringLiteral("Preview... ")))
            << told.front().toStdString();
        EXPECT_TRUE(plot->PrintPreview->isEnabled());
        ASSERT_EQ(plot->last_preview_page_.size(), waited.size());
        EXPECT_TRUE(plot->last_preview_page_ == waited);
        // White paper, black furniture, and marks in the status colours.
        int ink = 0, marks = 0;
        for (int y = 0; y < waited.height(); ++y)
            for (int x = 0; x < waited.width(); ++x) {
                const QRgb c = At(waited, x, y);
                ink += c == 0 ? 1 : 0;
                marks += c == Rgb(0x008000) || c == Rgb(0x00FFFF) || c == Rgb(0x0000FF) ? 1 : 0;
            }
        EXPECT_GT(ink, 500);
        EXPECT_GT(marks, 8);
    }
}

TEST(PickPlotWindow, APreviewEndsWithoutAPageWhenTheWindowClosesOrTheInputsAreRead) {
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "reading" : "closing");
        Survey s = Crowded(300000);
        RecordingObserver observer;
        auto plot = Open(s, observer);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        int ended = 0;
        ASSERT_TRUE(plot->StartPreview([&](bool) { ++ended; }));
        ASSERT_TRUE(plot->PrintUnderWay());
        if (reading)
            plot->SetReading(true);
        else
            plot->close();
        EXPECT_FALSE(plot->PrintUnderWay());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(plot->last_preview_page_.isNull());
        EXPECT_TRUE(bridge.Messages().empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (reading)
            plot->SetReading(false);
    }
}

TEST(PickPlotWindow, AFewPicksPrintAsMarksOfTheirOwn) {
    testsupport::TempDir dir;
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const std::string pdf = dir.File("few.pdf");
    plot->Printer().setOutputFormat(QPrinter::PdfFormat);
    plot->Printer().setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(plot->PrintOn(plot->Printer()));
    const QByteArray bytes = PdfBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(CountOf(bytes, "/Subtype /Image"), 0);
}

TEST(PickPlotWindow, APrintEndsWithoutAPageWhenTheWindowClosesOrTheInputsAreRead) {
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "reading" : "closing");
        testsupport::TempDir dir;
        Survey s = Crowded(300000);
        RecordingObserver observer;
        auto plot = Open(s, observer);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        const std::string pdf = dir.File("never.pdf");
        plot->Printer().setOutputFormat(QPrinter::PdfFormat);
        plot->Printer().setOutputFileName(QString::fromStdString(pdf));
        int ended = 0;
        ASSERT_TRUE(plot->StartPrint(plot->Printer(), [&](bool ok) {
            ++ended;
            EXPECT_FALSE(ok);
        }));
        // Still gathering the marks: the first share comes at the next turn.
        ASSERT_TRUE(plot->PrintUnderWay());
        if (reading)
            plot->SetReading(true);
        else
            plot->close();
        EXPECT_FALSE(plot->PrintUnderWay());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        // Reading tells why; a closed window has nobody to tell.
        EXPECT_EQ(ended, reading ? 1 : 0);
        EXPECT_EQ(bridge.Messages().size(), reading ? 1u : 0u);
        if (reading)
            plot->SetReading(false);
    }
}

TEST(PickPlotWindow, EmptyPlotPageFinishesWithAxisLinesAtTheMargins) {
    Survey s;
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QImage page = plot->RenderPreviewPage();
    ASSERT_FALSE(page.isNull());
    // The page's view, taken again as the page drawing does.
    int black = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            black += At(page, x, y) == 0 ? 1 : 0;
    EXPECT_GT(black, 500); // frame, header, titles and axis lines
    // On the screen: the two axis lines from their corner.
    const QImage& screen = plot->Picture();
    const PickPlotModel& m = plot->Model();
    const int ax = 3 * m.left_margin / 4, ay = screen.height() - m.bottom_margin / 2 - 1;
    EXPECT_EQ(At(screen, ax, ay), 0xFFFFFFu);
    EXPECT_EQ(At(screen, screen.width() - 6, ay), 0xFFFFFFu);
    EXPECT_EQ(At(screen, ax, 6), 0xFFFFFFu);
}

TEST(PickPlotWindow, PictureAtTheMagnificationCapRenders) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    plot->Model().zoom_x = 1e6f;
    plot->Model().zoom_y = 1e6f;
    plot->Model().zoomed = true;
    plot->DrawPlot(true);
    const QImage& image = plot->Picture();
    EXPECT_LE(image.width(), kPickPictureMaxSide);
    EXPECT_LE(int64_t{image.width()} * image.height(), kPickPictureMaxPixels);
    EXPECT_GT(image.width(), 2000);
    const QPoint o = Mark(*plot, 2);
    EXPECT_EQ(At(image, o.x() + 1, o.y()), 0xFF0000u);
    plot->ZoomOriginalBtnClick();
    EXPECT_LT(plot->Picture().width(), 700);
}

// The hover hint stands on the screen, clear of the pointer, and goes when
// the mouse leaves the picture or a dialog opens over the window.
TEST(PickPlotWindow, HoverHintStaysOnScreenOffThePointerAndHides) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QPoint p = Mark(*plot, 0);
    const QRect screen = plot->screen()->availableGeometry();
    const QPoint pointer = plot->Image->mapToGlobal(p);
    const struct {
        const char* name;
        QEvent::Type hidesIt;
    } ways[] = {{"leave", QEvent::Leave}, {"dialog opens", QEvent::WindowBlocked}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        plot->ImageMouseMove(p);
        ASSERT_TRUE(plot->HintWindow->isVisible());
        const QRect hint = plot->HintWindow->geometry();
        EXPECT_TRUE(screen.contains(hint)) << hint.x() << "," << hint.y();
        EXPECT_FALSE(hint.adjusted(-2, -2, 2, 2).contains(pointer));
        EXPECT_TRUE(plot->HintWindow->testAttribute(Qt::WA_TransparentForMouseEvents));
        QEvent event(way.hidesIt);
        QApplication::sendEvent(way.hidesIt == QEvent::Leave ? plot->Image : &*plot, &event);
        EXPECT_FALSE(plot->HintWindow->isVisible());
    }
}

TEST(PickPlotWindow, ClickOnAPickSelectsItsTransponderAndStartsTheZoomRectangle) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QPoint p = Mark(*plot, 0);
    plot->ImageMouseMove(p);
    EXPECT_EQ(plot->hits, std::vector<int32_t>{0});
    EXPECT_TRUE(plot->HintWindow->isVisible());
    plot->ImageMouseDown(Qt::LeftButton, p);
    EXPECT_EQ(observer.picked, std::vector<int32_t>{12});
    EXPECT_TRUE(plot->zoom_band);
    // Released within 9 pixels: nothing else changes.
    const int width = plot->Picture().width();
    plot->ImageMouseMove(p + QPoint(9, 9));
    plot->ImageMouseUp(p + QPoint(9, 9));
    EXPECT_FALSE(plot->zoom_band);
    EXPECT_FALSE(plot->Model().zoomed);
    EXPECT_EQ(plot->Picture().width(), width);
    // Away from the picks: no hint, no selection.
    plot->ImageMouseMove(QPoint(5, 5));
    EXPECT_FALSE(plot->HintWindow->isVisible());
    plot->ImageMouseDown(Qt::LeftButton, QPoint(5, 5));
    plot->ImageMouseUp(QPoint(5, 5));
    EXPECT_EQ(observer.picked.size(), 1u);
}

TEST(PickPlotWindow, MagnifyingRectangleDoublesThePictureAndZoomOriginalRestores) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QSize before = plot->Picture().size();
    const int w = before.width(), h = before.height();
    plot->ImageMouseDown(Qt::LeftButton, QPoint(w / 4, h / 4));
    plot->ImageMouseMove(QPoint(w / 4 + w / 2, h / 4 + h / 2));
    plot->ImageMouseUp(QPoint(w / 4 + w / 2, h / 4 + h / 2));
    EXPECT_NEAR(plot->Picture().width(), 2 * w, 2);
    EXPECT_GT(plot->Picture().height(), 3 * h / 2);
    EXPECT_TRUE(plot->Model().zoomed);
    plot->ZoomOriginalBtnClick();
    EXPECT_EQ(plot->Picture().size(), before);
    EXPECT_FALSE(plot->Model().zoomed);
}

TEST(PickPlotWindow, GAndBHideTheirPicksAndTheirHits) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QPoint p = Mark(*plot, 2);
    plot->BadBtn->setChecked(false);
    plot->GoodBtnClick();
    EXPECT_EQ(At(plot->Picture(), p.x() + 1, p.y()), 0u);
    plot->ImageMouseMove(p);
    EXPECT_TRUE(plot->hits.empty());
    const QPoint good = Mark(*plot, 0);
    EXPECT_EQ(At(plot->Picture(), good.x() + 1, good.y()), 0x008000u);
}

TEST(PickPlotWindow, OnePickDrawnAloneOrTheWholePlotWhenOutside) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const int inside = s.Pick(150, 400, kObsGood, 1);
    plot->Model().RebuildPickList(); // a new reading
    plot->DrawPlot(false);
    s.observations[static_cast<std::size_t>(inside)].status = kObsAutoRejected;
    plot->DrawPicks(inside);
    const QPoint o = Mark(*plot, inside);
    EXPECT_EQ(At(plot->Picture(), o.x() + 1, o.y()), 0xFF0000u);
    const int beyond = s.Pick(400, 400, kObsGood, 1);
    plot->Model().RebuildPickList();
    plot->DrawPicks(beyond);
    EXPECT_DOUBLE_EQ(plot->Model().max_time, 400); // fitted again
    plot->DrawPicks(99999);                        // out of range: nothing
}

TEST(PickPlotWindow, WhileInputsAreReadNothingIsDrawnFromTheRecords) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    plot->SetReading(true);
    EXPECT_FALSE(plot->isEnabled());
    s.observations.clear(); // the reader replaces the vector
    plot->DrawPlot(true);
    plot->ImageMouseMove(QPoint(100, 100));
    // The background and "drawing..." in the middle, nothing else.
    const QImage& image = plot->Picture();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) != 0u) {
                ++ink;
                EXPECT_LT(std::abs(y - image.height() / 2), 20) << x << "," << y;
            }
    EXPECT_GT(ink, 20);
    plot->SetReading(false);
    EXPECT_TRUE(plot->isEnabled());
    EXPECT_TRUE(plot->Model().PickList().empty());
}

namespace {

// Until the plot's drawing beside the window's thread is done.
bool Settled(TPickPlot& plot) {
    QElapsedTimer clock;
    clock.start();
    while (plot.Settling() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !plot.Settling();
}

bool InRanges(const PickPlotModel& m, double t, double d) {
    return t >= m.min_time && t <= m.max_time && d >= m.min_distance && d <= m.max_distance;
}

} // namespace

// During a run a pick outside the ranges on any side grows them and is drawn:
// at once over a picture of the run's picks alone, by the whole drawing at the
// run's end over a whole picture or for a large survey; drawn on the window's
// thread or beside it, the end's picture is the whole drawing.
TEST(PickPlotWindow, APickOutsideTheRangesDuringARunGrowsThemAndIsDrawn) {
    struct Side {
        const char* name;
        double t, d;
    };
    // The three picks span t 100 to 300 and d 200 to 1000.
    const Side sides[] = {{"beyond the largest time", 450, 600},
                          {"before the smallest time", 20, 600},
                          {"beyond the largest distance", 200, 1500},
                          {"before the smallest distance", 200, 50}};
    // Each case on its own: a failed assertion ends that case alone.
    auto check = [](const Side& side, bool fromEmpty, bool aside) {
        SCOPED_TRACE(std::string(side.name) + (fromEmpty ? ", from an empty picture" : "") +
                     (aside ? ", beside the window's thread" : ""));
        Survey s = ThreeColours();
        const int outside = s.Pick(side.t, side.d, kObsGood, 5);
        // Not part of any adjustment yet; from an empty picture none is.
        for (FB_struct& o : s.observations)
            o.pick_plot = fromEmpty ? false : o.pick_plot;
        s.observations[static_cast<std::size_t>(outside)].pick_plot = false;
        RecordingObserver observer;
        auto plot = Open(s, observer);
        if (fromEmpty) {
            // The run's first transponders.
            for (int k = 0; k < 3; ++k) {
                s.observations[static_cast<std::size_t>(k)].pick_plot = true;
                plot->TransponderPublished(s.observations[std::size_t(k)].transponder_index);
            }
            plot->LiveRedraw();
            ASSERT_TRUE(InRanges(plot->Model(), 300, 1000));
        }
        ASSERT_FALSE(InRanges(plot->Model(), side.t, side.d));

        // The run computes transponder 5: its pick now takes part.
        s.observations[static_cast<std::size_t>(outside)].pick_plot = true;
        plot->TransponderPublished(5);
        plot->LiveRedraw();
        EXPECT_TRUE(InRanges(plot->Model(), side.t, side.d));
        if (fromEmpty) {
            const QPoint p = Mark(*plot, outside);
            EXPECT_EQ(At(plot->Picture(), p.x() + 1, p.y()), 0x008000u) << "during the run";
        }
        if (aside)
            plot->settle_after_reading_from = 0;
        plot->SettleRun();
        ASSERT_TRUE(Settled(*plot));
        const QPoint p = Mark(*plot, outside);
        EXPECT_EQ(At(plot->Picture(), p.x() + 1, p.y()), 0x008000u);
        const QImage end = plot->Picture().copy();
        plot->DrawPlot(false);
        EXPECT_TRUE(end == plot->Picture());
    };
    for (const Side& side : sides)
        for (const bool fromEmpty : {false, true})
            for (const bool aside : {false, true})
                check(side, fromEmpty, aside);
}

// A large survey's picture that must be drawn whole again during a run
// stays as it is, without the run's marks stamped over it, until the run
// settles; then the whole drawing beside the window's thread shows them all.
TEST(PickPlotWindow, ALargeSurveysPictureWaitsForTheWholeDrawingWhenTheRunSettles) {
    Survey s = ThreeColours();
    const int late = s.Pick(150, 400, kObsGood, 6);
    s.observations[static_cast<std::size_t>(late)].pick_plot = false;
    RecordingObserver observer;
    auto plot = Open(s, observer);
    plot->settle_after_reading_from = 0;
    const QImage before = plot->Picture().copy();
    // A drawn pick moves, then a new one comes.
    s.observations[0].adjusted += 50;
    plot->TransponderPublished(s.observations[0].transponder_index);
    plot->LiveRedraw();
    EXPECT_TRUE(before == plot->Picture());
    s.observations[static_cast<std::size_t>(late)].pick_plot = true;
    plot->TransponderPublished(6);
    plot->LiveRedraw();
    EXPECT_TRUE(before == plot->Picture());
    plot->SettleRun();
    ASSERT_TRUE(Settled(*plot));
    const QImage end = plot->Picture().copy();
    EXPECT_FALSE(end == before);
    const QPoint p = Mark(*plot, late);
    EXPECT_EQ(At(end, p.x() + 1, p.y()), 0x008000u);
    plot->DrawPlot(false);
    EXPECT_TRUE(end == plot->Picture());
}

// Transponders published after the last frame of a run are drawn before the
// run waits or ends, whether or not a frame came for them.
TEST(PickPlotWindow, PicksPublishedSinceTheLastFrameShowWhenTheRunSettles) {
    for (const bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "beside the window's thread" : "on the window's thread");
        Survey s = ThreeColours();
        const int late = s.Pick(150, 400, kObsGood, 5);
        s.observations[static_cast<std::size_t>(late)].pick_plot = false;
        RecordingObserver observer;
        auto plot = Open(s, observer);
        if (aside)
            plot->settle_after_reading_from = 0;
        int32_t x = 0, y = 0;
        ASSERT_FALSE(plot->Model().ScreenPointOf(late, x, y));
        s.observations[static_cast<std::size_t>(late)].pick_plot = true;
        plot->TransponderPublished(5);
        // The run waits or ends before its next frame.
        plot->SettleRun();
        ASSERT_TRUE(Settled(*plot));
        const QPoint p = Mark(*plot, late);
        EXPECT_EQ(At(plot->Picture(), p.x() + 1, p.y()), 0x008000u);
    }
}

// A large survey's first picture is drawn beside the window's thread: until
// it is done the picture shows "drawing..." on the background, the mouse
// reads nothing, and then the whole drawing takes its place.
TEST(PickPlotWindow, ALargeSurveysPictureIsDrawnBesideTheWindowsThread) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QImage whole = plot->Picture().copy();
    const QPoint first = Mark(*plot, 0);
    plot->settle_after_reading_from = 0;
    plot->SetReading(true);
    plot->SetReading(false);
    ASSERT_TRUE(plot->Settling());
    // What shows meanwhile: no pick, no hit, but not a black picture.
    const QImage& waiting = plot->Picture();
    int ink = 0;
    for (int y = 0; y < waiting.height(); ++y)
        for (int x = 0; x < waiting.width(); ++x) {
            const QRgb c = At(waiting, x, y);
            ink += c != 0u ? 1 : 0;
            EXPECT_TRUE(c != 0x008000u && c != 0xFFFF00u && c != 0xFF0000u) << x << "," << y;
        }
    EXPECT_GT(ink, 20);
    plot->ImageMouseMove(first);
    EXPECT_TRUE(plot->hits.empty());
    ASSERT_TRUE(Settled(*plot));
    EXPECT_TRUE(plot->Picture() == whole);
    plot->ImageMouseMove(first);
    EXPECT_FALSE(plot->hits.empty());
    // A run starting meanwhile drops the drawing; the plot lists the picks itself.
    plot->SetReading(true);
    plot->SetReading(false);
    plot->RunResumes();
    EXPECT_FALSE(plot->Settling());
    plot->LiveRedraw();
    EXPECT_EQ(plot->Model().PickList().size(), 3u);
}

// A run's redraw that arrives while a modal dialog is open is done once the
// dialog has closed, not inside it.
TEST(PickPlotWindow, LiveRedrawDuringAModalDialogWaitsForItsEnd) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    const QPoint p = Mark(*plot, 0) + QPoint(1, 0);
    QDialog dialog;
    QRgb during = 0;
    QTimer::singleShot(0, &dialog, [&] {
        s.observations[0].status = kObsAutoRejected;
        plot->LiveRedraw();
        during = At(plot->Picture(), p.x(), p.y());
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(during, 0x008000u);
    QElapsedTimer clock;
    clock.start();
    while (At(plot->Picture(), p.x(), p.y()) != 0xFF0000u && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(At(plot->Picture(), p.x(), p.y()), 0xFF0000u);
}

// Print > Preview: the caption asked for, the page shown in the preview, a
// run's redraw meanwhile done afterwards on the screen picture.
TEST(PickPlotWindow, PreviewAsksForTheCaptionAndShowsThePage) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto plot = Open(s, observer);
    bool shown = false;
    testsupport::WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<TDialog*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Network Caption");
        box->Edit->setText(QStringLiteral("Line 9"));
        testsupport::WhenModal([&](QWidget* w2) {
            auto* preview = qobject_cast<TPreview*>(w2);
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->Page().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
            plot->LiveRedraw();
            plot->DrawPlot(true);
            shown = true;
            preview->reject();
        });
        box->accept();
    });
    plot->PrintPreview->trigger();
    // The page is built beside the window's events, then shown.
    QElapsedTimer clock;
    clock.start();
    while (!shown && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(shown);
    EXPECT_EQ(plot->title, "Line 9");
    EXPECT_FALSE(plot->last_preview_page_.isNull());
    // The redraw deferred during the preview comes with the event loop: wait
    // for it to a deadline rather than for a fixed time.
    clock.start();
    while (At(plot->Picture(), 5, 5) != 0u && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(At(plot->Picture(), 5, 5), 0u); // the screen again, white on black
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PickPlotWindow, SavedPictureReadsBackAndClosingTellsTheObserver) {
    Survey s = ThreeColours();
    RecordingObserver observer;
    window_placement_struct placement;
    placement.Left = kPlacementNeverSet;
    auto plot = Open(s, observer, &placement);
    testsupport::TempDir dir;
    const std::string path = (dir.Path() / "pick.bmp").string();
    ASSERT_TRUE(plot->SavePicture(path));
    QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.size(), plot->Picture().size());
    const QPoint o = Mark(*plot, 1);
    EXPECT_EQ(At(back, o.x() + 1, o.y()), 0xFFFF00u);

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    EXPECT_FALSE(plot->SavePicture((dir.Path() / "missing" / "pick.bmp").string()));
    EXPECT_EQ(bridge.Messages().size(), 1u);

    plot->close();
    EXPECT_EQ(observer.closed, 1);
    EXPECT_NE(placement.Left, kPlacementNeverSet);
    EXPECT_TRUE(placement.Visible);
}

namespace {

// The pick plot's page is written after the print's last step; the network
// plot's at once.
void WaitForPrint(TPickPlot& plot) {
    QElapsedTimer clock;
    clock.start();
    while (plot.PrintUnderWay() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(plot.PrintUnderWay());
}
void WaitForPrint(TNetworkPlot&) {}

// Print with no printer set up: the caption, then the PDF file asked for
// (offered beside the project), written there and named to the user.
template <typename Plot>
void PrintsToTheChosenPdf(Plot& plot, const char* plotName, const testsupport::TempDir& dir) {
    SCOPED_TRACE(plotName);
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    plot.project_path = [&] { return dir.File("survey.fbp"); };
    const std::string chosen = dir.File(std::string("chosen-") + plotName + ".pdf");
    QString offered;
    testsupport::WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<TDialog*>(w);
        ASSERT_NE(box, nullptr);
        testsupport::WhenModal([&](QWidget* w2) {
            auto* files = qobject_cast<QFileDialog*>(w2);
            ASSERT_NE(files, nullptr);
            offered = files->selectedFiles().value(0);
            testsupport::ChooseFile(files, chosen);
        });
        box->accept();
    });
    plot.Print->trigger();
    WaitForPrint(plot);
    EXPECT_EQ(
        QFileInfo(offered).absoluteFilePath(),
        QFileInfo(QString::fromStdString(dir.File(std::string("survey.") + plotName + ".pdf")))
            .absoluteFilePath());
    EXPECT_EQ(testsupport::ReadFile(chosen).rfind("%PDF", 0), 0u);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_NE(bridge.Messages()[0].text.find(chosen), std::string::npos)
        << bridge.Messages()[0].text;
}

} // namespace

TEST(PlotWindowsPrinting, WithoutAPrinterThePageGoesToTheFileChosen) {
    if (!Gui::NoPrinterSetUp())
        GTEST_SKIP() << "a printer is set up";
    testsupport::TempDir dir;
    Survey s = ThreeColours();
    RecordingObserver observer;
    auto pick = Open(s, observer);
    PrintsToTheChosenPdf(*pick, "PickPlot", dir);

    int32_t sma[3] = {5, 10, 20};
    TNetworkPlot network(nullptr, nullptr, &s.sources, &s.transponders, &s.observations);
    network.setAttribute(Qt::WA_DeleteOnClose, false);
    network.observer = &observer;
    network.sma_size = sma;
    network.current_transponder = [] { return 0; };
    network.show();
    PrintsToTheChosenPdf(network, "NetworkPlot", dir);
}

namespace {

int CountOf(const QByteArray& bytes, const char* needle) {
    int n = 0;
    for (qsizetype p = bytes.indexOf(needle); p >= 0; p = bytes.indexOf(needle, p + 1))
        ++n;
    return n;
}

} // namespace

// The demo computed through the core, the pick plot open in the plot windows'
// host and redrawn live by the worker; then its page previewed and printed to
// a one-page PDF with no printer.
TEST(PickPlotWindow, DemoRunDrawsEveryPickLiveAndPrintsOnePage) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    testsupport::DemoCopy app;
    apptest::RecordingHooks hooks;
    TFBMainCore core(app.Path().string());
    core.SetHooks(&hooks);
    core.StartUp({}, ScreenGeometry{1600, 1000, 0, 0});
    ASSERT_TRUE(core.OpenProjectCommand((app.Path() / "Project" / "demo.fbp").string()));

    RecordingObserver picks;
    TPlotWindows plots(nullptr, core, &picks);
    plots.ShowPickPlot();
    TPickPlot* plot = plots.PickPlot();
    ASSERT_NE(plot, nullptr);
    plot->resize(900, 640);
    bool ended = false;
    // The core keeps the run's worker and releases it after the end handler.
    TCompute* worker =
        core.StartComputeRun(nullptr, plots.LiveRedraw(), false, -1, [&] { ended = true; });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended; }, testsupport::kDemoRunTimeoutMs));
    plot->DrawPlot(true);

    // Every pick of the run drawn, in the three colours where its status says.
    const QImage& image = plot->Picture();
    int drawn = 0, green = 0, red = 0, yellow = 0;
    std::vector<PickMark> marks;
    plot->Model().BuildMarks(marks);
    std::vector<QPoint> shownAt(core.Observations().size(), QPoint(-1, -1));
    for (const PickMark& m : marks)
        shownAt[static_cast<std::size_t>(m.observation)] = QPoint(m.x, m.y);
    for (std::size_t i = 0; i < shownAt.size(); ++i) {
        const FB_struct& o = core.Observations()[i];
        if (o.type != kObsPick || o.status == 0 || !o.pick_plot)
            continue;
        ++drawn;
        const QRgb c = At(image, shownAt[i].x() + 1, shownAt[i].y() + 1);
        green += c == 0x008000u ? 1 : 0;
        yellow += c == 0xFFFF00u ? 1 : 0;
        red += c == 0xFF0000u ? 1 : 0;
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_GT(green, drawn / 4); // overdrawn neighbours take the rest
    std::printf("demo pick plot: %d picks, ring pixels green %d, yellow %d, red %d\n", drawn, green,
                yellow, red);
    testsupport::Shot(image, "demo-pick-plot");
    testsupport::Shot(plot->grab().toImage(), "demo-pick-window");
    int first = -1;
    for (std::size_t i = 0; i < shownAt.size() && first < 0; ++i) {
        const FB_struct& o = core.Observations()[i];
        if (o.type == kObsPick && o.status == kObsGood && o.pick_plot)
            first = static_cast<int>(i);
    }
    ASSERT_GE(first, 0);
    const QPoint firstAt = Mark(*plot, first);
    plot->ImageMouseMove(firstAt);
    ASSERT_FALSE(plot->hits.empty());
    plot->ImageMouseDown(Qt::LeftButton, firstAt);
    plot->ImageMouseUp(firstAt);
    ASSERT_EQ(picks.picked.size(), 1u);
    // A range zoom on the far end of the curve, where the rejected picks are.
    plot->ZoomFixedBtn->setChecked(true);
    const int w = plot->Picture().width(), h = plot->Picture().height();
    plot->ImageMouseDown(Qt::LeftButton, QPoint(w / 2, 5));
    plot->ImageMouseMove(QPoint(w - 5, h / 2));
    plot->ImageMouseUp(QPoint(w - 5, h / 2));
    EXPECT_TRUE(plot->Model().fixed_extents);
    testsupport::Shot(plot->grab().toImage(), "demo-pick-window-zoomed");
    plot->ZoomOriginalBtnClick();

    plot->title = "Demo picks";
    const QImage page = plot->RenderPreviewPage();
    testsupport::Shot(page, "demo-pick-page");
    EXPECT_EQ(At(page, 1, 1), 0xFFFFFFu);

    plot->Printer().setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = (app.Path() / "pick.pdf").string();
    plot->Printer().setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(plot->PrintOn(plot->Printer()));
    const QByteArray bytes = QByteArray::fromStdString(testsupport::ReadFile(pdf));
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(CountOf(bytes, "/Type /Page\n") + CountOf(bytes, "/Type /Page\r") +
                  CountOf(bytes, "/Type /Page "),
              1);
    EXPECT_EQ(CountOf(bytes, "/DCTDecode"), 0);
    const QByteArray dir = qgetenv("LODREX_SHOT_DIR");
    if (!dir.isEmpty())
        std::filesystem::copy_file(pdf, dir.toStdString() + "/demo-pick-page.pdf",
                                   std::filesystem::copy_options::overwrite_existing);

    plots.ClosePickPlot();
    EXPECT_EQ(picks.closed, 1);
    EXPECT_FALSE(plots.PickPlotOpen());
}
