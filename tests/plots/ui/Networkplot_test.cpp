#include "plots/ui/Networkplot.h"

#include "common/Scriptedbridge.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Plotpainter.h"
#include "plots/ui/Preview.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"
#include "testsupport/ui/Painterrender.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

QRgb Rgb(TColor c) {
    return ColourToQColor(c).rgb();
}

int CountColour(const QImage& image, TColor colour, QRect area = QRect()) {
    if (area.isNull())
        area = image.rect();
    const QRgb want = Rgb(colour);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
}

class Observer : public PickPlotObserver {
public:
    void PickPlotClosed() override {}
    void TransponderPicked(int32_t index) override { picked.push_back(index); }
    std::vector<int32_t> picked;
};

class NetworkPlotWindowTest : public ::testing::Test {
protected:
    NetworkPlotWindowTest() : install_(bridge_) {
        placement_.Left = kPlacementNeverSet;
        // A transponder in the middle, one source north-east with a good
        // line, one south-west with a bad (Auto-rej) line.
        AddTransponder(1000, 1000, 2.0);
        AddSource(1400, 1300);
        AddSource(600, 700);
        AddObservation(0, 0, 3);
        AddObservation(1, 0, 4);
    }
    ~NetworkPlotWindowTest() override { delete plot_.data(); }

    void AddTransponder(double e, double n, double sma) {
        receiver_struct t;
        t.current_easting = e, t.current_northing = n;
        t.semi_major = static_cast<float>(sma), t.semi_minor = static_cast<float>(sma / 2);
        t.orientation = static_cast<float>(M_PI / 2);
        t.marked = t.result_valid = true;
        transponders_.push_back(t);
    }
    void AddSource(double e, double n) {
        source_struct s;
        s.easting = e, s.northing = n;
        s.marked = s.matched = s.used = true;
        sources_.push_back(s);
    }
    void AddObservation(int32_t s, int32_t t, int32_t status) {
        FB_struct o;
        o.source_index = s, o.transponder_index = t, o.status = status, o.used = true;
        observations_.push_back(o);
    }

    // 24 more transponders and 2,000 more sources, each transponder seeing
    // each source (one line in nine bad).
    void AddGrid() {
        for (int t = 0; t < 24; ++t)
            AddTransponder(800 + 90.0 * (t % 6), 800 + 110.0 * (t / 6), 1.0 + t % 4);
        for (int k = 0; k < 2000; ++k)
            AddSource(500 + 13.0 * (k % 80), 500 + 21.0 * (k / 80));
        for (int t = 1; t <= 24; ++t)
            for (int k = 0; k < 2000; ++k)
                AddObservation(2 + k, t, k % 9 == 0 ? 4 : 3);
    }

    TNetworkPlot* Open(QSize size = QSize(760, 420)) {
        plot_ = new TNetworkPlot(nullptr, &placement_, &sources_, &transponders_, &observations_);
        plot_->observer = &observer_;
        plot_->sma_size = sma_;
        plot_->current_transponder = [] { return 0; };
        plot_->resize(size);
        plot_->show();
        QApplication::processEvents();
        plot_->DrawPlot(true);
        return plot_;
    }

    // The pixel of a world point on the screen picture.
    QPoint At(double e, double n) {
        double x, y;
        plot_->Model().Transform().ToSurface(e, n, x, y);
        return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    }

    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller install_;
    window_placement_struct placement_;
    int32_t sma_[3] = {5, 10, 20};
    SourceVector sources_;
    ReceiverVector transponders_;
    ObservationVector observations_;
    Observer observer_;
    QPointer<TNetworkPlot> plot_;
};

TEST_F(NetworkPlotWindowTest, BadLinesAreRedAndGoodLinesGreen) {
    TNetworkPlot* p = Open();
    const QImage& pic = p->Picture();
    ASSERT_FALSE(pic.isNull());
    const QPoint mid = (At(1000, 1000) + At(1400, 1300)) / 2;
    EXPECT_GT(CountColour(pic, 0x008000, QRect(mid - QPoint(2, 2), QSize(5, 5))), 0);
    const QPoint bad = (At(1000, 1000) + At(600, 700)) / 2;
    EXPECT_EQ(CountColour(pic, 0x0000FF, QRect(bad - QPoint(2, 2), QSize(5, 5))), 0);
    p->BadBtn->click();
    const QImage& again = p->Picture();
    EXPECT_GT(CountColour(again, 0x0000FF, QRect(bad - QPoint(2, 2), QSize(5, 5))), 0);
    // 0x0000FF is red.
    EXPECT_EQ(ColourToQColor(0x0000FF), QColor(Qt::red));
    EXPECT_EQ(p->NumGoodObs->text(), QStringLiteral("1"));
    EXPECT_EQ(p->NumBadObs->text(), QStringLiteral("1"));
}

TEST_F(NetworkPlotWindowTest, EllipseOfTwoByOneMetresIs32By16PixelsAt96Ppi) {
    TNetworkPlot* p = Open();
    p->Model().switches.monochrome = false;
    // Paint at 96 pixels per inch whatever the test screen says.
    DisplayList list;
    NetworkSurface s;
    s.page_width = s.plot_width = 900, s.page_height = s.plot_height = 600;
    s.box_width = 300, s.box_height = 200, s.box_x = 300, s.box_y = 200;
    const QtTextMeasure measure(96);
    p->Model().Build(list, s, measure);
    QImage image = MakePlotImage(900, 600, 96);
    {
        QPainter painter(&image);
        PaintDisplayList(painter, list, 96);
    }
    int x0 = 10000, x1 = -1, y0 = 10000, y1 = -1;
    const QRgb lime = Rgb(0x00FF00);
    const QPoint c(static_cast<int>(transponders_[0].screen_x), transponders_[0].screen_y);
    for (int y = c.y() - 40; y <= c.y() + 40; ++y)
        for (int x = c.x() - 40; x <= c.x() + 40; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (lime & 0xFFFFFF) &&
                (std::abs(x - c.x()) > 3 || std::abs(y - c.y()) > 3)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    EXPECT_EQ(x1 - x0, 32);
    EXPECT_EQ(y1 - y0, 16);
}

TEST_F(NetworkPlotWindowTest, PageTurnsBlackWhiteAndTheScreenBlackAgain) {
    TNetworkPlot* p = Open();
    EXPECT_EQ(p->Picture().pixel(5, 5) & 0xFFFFFF, 0u);
    p->SetPaperStyle(true, "Client A");
    EXPECT_EQ(p->Picture().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    // A colour chosen meanwhile is kept.
    p->Model().colours.receiver = 0xFF0000; // blue
    p->SetPaperStyle(false, "");
    EXPECT_EQ(p->Picture().pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(p->Model().colours.background, kBlack);
    EXPECT_EQ(p->Model().colours.receiver, 0xFF0000);
    const QPoint t = At(1000, 1000);
    EXPECT_GT(CountColour(p->Picture(), 0xFF0000, QRect(t - QPoint(3, 3), QSize(7, 7))), 0);
}

// The longest run of dark pixels along one column (vertical) or row.
int LongestDarkRun(const QImage& image, int index, bool vertical) {
    const int n = vertical ? image.height() : image.width();
    int best = 0, run = 0;
    for (int i = 0; i < n; ++i) {
        const QRgb c = vertical ? image.pixel(index, i) : image.pixel(i, index);
        run = qGray(c) < 96 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Save > Preview shows the page as it prints: the frame's four sides, the
// header band and the ticks are all in the visible box.
TEST_F(NetworkPlotWindowTest, PaperStyleShowsTheWholePageInTheBox) {
    TNetworkPlot* p = Open();
    p->SetPaperStyle(true, "Client A");
    const QImage shown = p->ImageBase->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(shown.width(), 100);
    ASSERT_GT(shown.height(), 100);
    const auto sides = [&](bool vertical, int from, int to) {
        int best = 0;
        for (int i = from; i < to; ++i)
            best = std::max(best, LongestDarkRun(shown, i, vertical));
        return best;
    };
    const int w = shown.width(), h = shown.height();
    // Frame lines within the page's margins, each most of the box long.
    EXPECT_GT(sides(true, 3, w / 4), h / 2) << "left side";
    EXPECT_GT(sides(true, 3 * w / 4, w - 3), h / 2) << "right side";
    EXPECT_GT(sides(false, 3, h / 4), w / 2) << "top side";
    EXPECT_GT(sides(false, 3 * h / 4, h - 3), w / 2) << "bottom side";
    // A click on the transponder still finds it.
    const QPoint t = At(1000, 1000);
    EXPECT_TRUE(QRect(QPoint(0, 0), p->Picture().size()).contains(t));
}

TEST_F(NetworkPlotWindowTest, GAndBKeepThePageHeader) {
    TNetworkPlot* p = Open();
    p->SetPaperStyle(true, "Header kept");
    const QImage before = p->Picture();
    const int hh = p->Model().HeaderHeight();
    ASSERT_GT(hh, 0);
    const int y0 = p->Model().Transform().top_margin / 4;
    const QRect band(0, y0, before.width(), hh);
    const int dark = CountColour(before, kBlack, band);
    ASSERT_GT(dark, 20);
    p->BadBtn->click();
    p->GoodBtn->click();
    EXPECT_EQ(CountColour(p->Picture(), kBlack, band), dark);
}

TEST_F(NetworkPlotWindowTest, MonochromeKeepsLinesVisible) {
    TNetworkPlot* p = Open();
    p->Model().colours.obs[1] = kBlack; // a line colour equal to the background
    p->DrawPlot(false);
    const QPoint mid = (At(1000, 1000) + At(1400, 1300)) / 2;
    const QRect near(mid - QPoint(2, 2), QSize(5, 5));
    EXPECT_EQ(CountColour(p->Picture(), kWhite, near), 0);
    p->Monochrome->trigger();
    EXPECT_GT(CountColour(p->Picture(), kWhite, near), 0);
}

TEST_F(NetworkPlotWindowTest, DeepZoomWithFarSourcesDrawsClippedLines) {
    sources_[0].easting = 1e7, sources_[0].northing = 1e7;
    TNetworkPlot* p = Open();
    p->Model().View() = {999.999, 1000.001, 999.999, 1000.001, true};
    p->DrawPlot(false);
    EXPECT_GT(CountColour(p->Picture(), 0x008000), 50);
}

TEST_F(NetworkPlotWindowTest, EmptyPageFinishes) {
    sources_.clear();
    transponders_.clear();
    observations_.clear();
    TNetworkPlot* p = Open();
    const QImage page = p->RenderPreviewPage();
    EXPECT_FALSE(page.isNull());
    EXPECT_EQ(page.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(p->Model().View().Empty());
}

TEST_F(NetworkPlotWindowTest, WorkerRedrawDuringPreviewOpensNoSecondOne) {
    TNetworkPlot* p = Open();
    bool checked = false;
    testsupport::WhenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TPreview*>(w);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->size(), PreviewWindowSize(preview->Page().size()));
        // The worker's redraw arrives while the preview is open.
        p->DrawPlot(false);
        p->DrawPlot(true);
        EXPECT_EQ(p->PreviewsOpened(), 1);
        checked = true;
        preview->reject();
    });
    p->ShowPreview();
    EXPECT_TRUE(checked);
    QApplication::processEvents();
    EXPECT_EQ(p->PreviewsOpened(), 1);
    EXPECT_FALSE(p->Busy());
    // The deferred redraw ran once, on the screen picture.
    EXPECT_EQ(p->Picture().pixel(5, 5) & 0xFFFFFF, 0u);
}

TEST_F(NetworkPlotWindowTest, PreviewShadow) {
    QImage page(40, 30, QImage::Format_RGB32);
    page.fill(Qt::white);
    DrawPreviewShadow(page, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(page.pixel(39, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(page.pixel(10, 29) & 0xFFFFFF, 0u);
    EXPECT_EQ(page.pixel(39, 1) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(page.pixel(1, 29) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(page.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(PreviewWindowSize(QSize(850, 1100)), QSize(1000, 1294));
}

TEST_F(NetworkPlotWindowTest, PrintWithoutPrinterGivesOnePagePdfAndReportsAnUnwritableFolder) {
    TNetworkPlot* p = Open();
    TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("network.pdf")));
    ASSERT_TRUE(p->PrintOn(printer));
    const std::string pdf = ReadFile(dir.File("network.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1u);

    printer.setOutputFileName(QString::fromStdString(dir.File("missing/folder/network.pdf")));
    EXPECT_FALSE(p->PrintOn(printer));
    EXPECT_FALSE(bridge_.Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing/folder/network.pdf")));

    // Save writes a bitmap; a failed write is reported, not claimed.
    ASSERT_TRUE(p->SavePicture(dir.File("network.bmp")));
    EXPECT_EQ(ReadFile(dir.File("network.bmp")).substr(0, 2), "BM");
    const std::size_t before = bridge_.Messages().size();
    EXPECT_FALSE(p->SavePicture(dir.File("missing/x.bmp")));
    EXPECT_GT(bridge_.Messages().size(), before);
}

// Beside a main window of 0.6 of a 1366-pixel screen there are 546 pixels,
// frame included; long read-outs and counts shorten rather than widen it.
TEST_F(NetworkPlotWindowTest, FitsBesideTheMainWindowWhateverItsTextsSay) {
    TNetworkPlot* p = Open(QSize(530, 330));
    EXPECT_LE(p->minimumSizeHint().width(), 530);
    const QString longText(200, QLatin1Char('8'));
    for (QLabel* panel : p->StatusPanel)
        panel->setText(longText);
    p->NumGoodObs->setText(longText);
    QApplication::processEvents();
    EXPECT_LE(p->minimumSizeHint().width(), 530);
    EXPECT_EQ(p->width(), 530);
    EXPECT_EQ(p->StatusPanel[4]->text(), longText); // only shown shortened
}

// At the window's default width the counts, their captions and the legend
// are read whole, however large the survey's counts.
TEST_F(NetworkPlotWindowTest, CountsAndLegendReadWholeAtTheDefaultWidth) {
    for (const int width : {535, 544, 690, 760}) {
        SCOPED_TRACE(width);
        TNetworkPlot* p = Open(QSize(width, 330));
        p->NumVisNodes->setText(QStringLiteral("12345"));
        p->NumGoodObs->setText(QStringLiteral("1234567"));
        p->NumBadObs->setText(QStringLiteral("123456"));
        QApplication::processEvents();
        const QList<QLabel*> labels =
            p->CountsPanel->findChildren<QLabel*>() + p->LegendPanel->findChildren<QLabel*>();
        ASSERT_GE(labels.size(), 14);
        for (const QLabel* l : labels) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
            const QRect inWindow(l->mapTo(p, QPoint(0, 0)), l->size());
            EXPECT_TRUE(p->rect().contains(inWindow));
        }
        EXPECT_LE(p->minimumSizeHint().width(), 530);
        delete plot_.data();
    }
}

// In a narrow window the read-outs under the cursor and the legend's class
// limits are read whole: the status panels and the legend take further rows.
TEST_F(NetworkPlotWindowTest, ReadoutsAndLegendReadWholeInANarrowWindow) {
    const char* readouts[6] = {"E: 420993.4", "N: 6409999.9",  "dE: -12345.6",
                               "dN: 1234.5",  "Dist: 12345.6", "Bearing: 359.9"};
    for (const int width : {374, 450, 535, 760}) {
        SCOPED_TRACE(width);
        TNetworkPlot* p = Open(QSize(width, 330));
        for (int k = 0; k < 6; ++k)
            p->StatusPanel[k]->setText(QString::fromLatin1(readouts[k]));
        QApplication::processEvents();
        QList<QLabel*> labels = p->LegendPanel->findChildren<QLabel*>();
        for (int k = 0; k < 6; ++k)
            labels.append(p->StatusPanel[k]);
        for (const QLabel* l : labels) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_TRUE(l->isVisible());
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()));
            const QRect inWindow(l->mapTo(p, QPoint(0, 0)), l->size());
            EXPECT_TRUE(p->rect().contains(inWindow));
        }
        EXPECT_LE(p->minimumSizeHint().width(), 374);
        delete plot_.data();
    }
}

// The hover hint goes when the mouse leaves the picture or a dialog opens
// over the window, and never takes the mouse.
TEST_F(NetworkPlotWindowTest, HoverHintHidesOnLeaveAndDialogs) {
    AddTransponder(1000, 2000, 2);
    AddTransponder(1100, 2100, 2);
    TNetworkPlot* p = Open();
    const QPoint t(transponders_[0].screen_x, transponders_[0].screen_y);
    const struct {
        const char* name;
        std::function<void()> hide;
    } ways[] = {
        {"leave",
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(p->ImageBase, &leave);
         }},
        {"dialog opens",
         [&] {
             QEvent blocked(QEvent::WindowBlocked);
             QApplication::sendEvent(p, &blocked);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        p->ImageMouseMove(t.x(), t.y(), false, QPoint(400, 300));
        ASSERT_TRUE(p->HintWindow->isVisible());
        EXPECT_TRUE(p->HintWindow->testAttribute(Qt::WA_TransparentForMouseEvents));
        way.hide();
        EXPECT_FALSE(p->HintWindow->isVisible());
    }
}

TEST_F(NetworkPlotWindowTest, ClickingATransponderAsksTheMainWindowToSelectIt) {
    TNetworkPlot* p = Open();
    const QPoint t(transponders_[0].screen_x, transponders_[0].screen_y);
    p->ImageMouseMove(t.x(), t.y(), false, QPoint(100, 100));
    p->ImageMouseDown(Qt::LeftButton, t.x(), t.y(), QPoint(100, 100));
    p->ImageMouseUp(t.x(), t.y());
    EXPECT_EQ(observer_.picked, (std::vector<int32_t>{0}));
    // A 9-pixel zoom rectangle on an empty spot changes nothing.
    const NetworkView before = p->Model().View();
    p->ImageMouseMove(5, 5, false, QPoint());
    p->ImageMouseDown(Qt::LeftButton, 5, 5, QPoint());
    p->ImageMouseMove(14, 40, false, QPoint());
    p->ImageMouseUp(14, 40);
    EXPECT_EQ(p->Model().View().min_easting, before.min_easting);
    // The threshold written back to the main window's settings.
    EXPECT_EQ(sma_[1], 10);
}

} // namespace

namespace {

TEST_F(NetworkPlotWindowTest, WhileInputsAreReadNothingIsDrawnFromTheRecords) {
    TNetworkPlot* p = Open();
    EXPECT_GT(CountColour(p->Picture(), 0x008000), 0);
    p->SetReading(true);
    EXPECT_FALSE(p->isEnabled());
    const QImage& pic = p->Picture();
    EXPECT_EQ(CountColour(pic, kBlack), pic.width() * pic.height());
    p->SetReading(false);
    EXPECT_TRUE(p->isEnabled());
    EXPECT_GT(CountColour(p->Picture(), 0x008000), 0);
}

} // namespace

// Through a sequence of zoom steps and pans of a network with more lines
// than one thread draws, the window's picture stays the painter's own to the
// pixel: the same drawing from scratch with every line left to the painter
// (a clip over the whole picture).
TEST_F(NetworkPlotWindowTest, ZoomAndPanStepsKeepThePaintersPicture) {
    for (int t = 0; t < 24; ++t)
        AddTransponder(800 + 90.0 * (t % 6), 800 + 110.0 * (t / 6), 1.0 + t % 4);
    for (int k = 0; k < 4000; ++k)
        AddSource(500 + 13.0 * (k % 80), 500 + 21.0 * (k / 80));
    for (int t = 1; t <= 24; ++t)
        for (int k = 0; k < 4000; ++k)
            AddObservation(2 + k, t, k % 9 == 0 ? 4 : 3);
    TNetworkPlot* p = Open();
    p->BadBtn->click();
    // A fresh model of the same view, so that nothing the window keeps
    // between steps takes part.
    const auto fromScratch = [&](int64_t& lines) {
        NetworkPlotModel model(sources_, transponders_, observations_);
        model.colours = p->Model().colours;
        model.switches = p->Model().switches;
        model.View() = p->Model().View();
        model.current_transponder = p->Model().current_transponder;
        return testsupport::PainterRender(*p, model, &lines);
    };
    struct Step {
        double zoom;
        int dx, dy;
    };
    const Step steps[] = {{0, 0, 0},   {-60, 0, 0},  {-60, 0, 0}, {0, 37, -21},
                          {-20, 0, 0}, {0, -90, 55}, {60, 0, 0},  {0, 150, 90}};
    for (const Step& step : steps) {
        if (step.zoom != 0) {
            p->Model().ZoomStep(step.zoom);
            p->DrawPlot(false);
        } else if (step.dx != 0 || step.dy != 0) {
            p->Model().Pan(step.dx, step.dy);
            p->DrawPlot(true);
        }
        int64_t lines = 0;
        const QImage want = fromScratch(lines);
        EXPECT_GT(lines, 10000) << "zoom " << step.zoom << " pan " << step.dx << "," << step.dy;
        ASSERT_EQ(want.size(), p->Picture().size());
        EXPECT_TRUE(want == p->Picture())
            << "zoom " << step.zoom << " pan " << step.dx << "," << step.dy;
    }
}

// A large survey's picture, drawn on a helper thread while the window's
// events run, is the painter's own to the pixel; a close that comes
// meanwhile (the window manager's is no user input) is refused, and a
// redraw asked meanwhile is drawn once the drawing has ended.
TEST_F(NetworkPlotWindowTest, DrawnBesideTheEventsAsThePainterDrawsItAndKeptOpen) {
    AddGrid();
    TNetworkPlot* p = Open();
    p->draw_aside_from = 0;
    const auto fromScratch = [&] {
        NetworkPlotModel model(sources_, transponders_, observations_);
        model.colours = p->Model().colours;
        model.switches = p->Model().switches;
        model.View() = p->Model().View();
        model.current_transponder = p->Model().current_transponder;
        int64_t lines = 0;
        return testsupport::PainterRender(*p, model, &lines);
    };

    bool ranDuringDrawing = false, closed = true;
    QTimer::singleShot(0, p, [&] {
        ranDuringDrawing = p->DrawingAside();
        closed = p->close();
        p->Model().ZoomStep(-60);
        p->DrawPlot(false);
    });
    p->DrawPlot(false);
    ASSERT_TRUE(ranDuringDrawing);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->DrawingAside());
    // The zoomed picture follows once the events run again.
    QApplication::processEvents();
    const QImage want = fromScratch();
    ASSERT_EQ(want.size(), p->Picture().size());
    EXPECT_TRUE(want == p->Picture());
}

// A large survey's preview page is drawn beside the window's events, the
// same page as one drawn while waiting; a close that comes meanwhile drops
// the preview and closes the window once the page's drawing has ended.
TEST_F(NetworkPlotWindowTest, PreviewPageDrawnBesideTheEventsAndDroppedByAClose) {
    AddGrid();
    TNetworkPlot* p = Open();
    QImage waited = p->RenderPreviewPage();
    ASSERT_FALSE(waited.isNull());
    p->draw_aside_from = 0;

    bool ranDuringDrawing = false;
    QTimer::singleShot(0, p, [&] { ranDuringDrawing = p->DrawingAside(); });
    QImage shown;
    testsupport::WhenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TPreview*>(w);
        ASSERT_NE(preview, nullptr);
        DrawPreviewShadow(waited, preview->palette().color(QPalette::Window));
        shown = preview->Page();
        preview->reject();
    });
    p->ShowPreview();
    EXPECT_TRUE(ranDuringDrawing);
    ASSERT_EQ(shown.size(), waited.size());
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) ==
                waited.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(p->PreviewsOpened(), 1);

    bool closed = true;
    QTimer::singleShot(0, p, [&] { closed = p->close(); });
    p->ShowPreview();
    EXPECT_FALSE(closed) << "not while the page is drawn";
    EXPECT_EQ(p->PreviewsOpened(), 1);
    // Closed (and so deleted) from the event loop, no preview shown.
    QElapsedTimer clock;
    clock.start();
    while (plot_ && plot_->isVisible() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(!plot_ || !plot_->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// While a large survey's preview page is drawn beside the window's events,
// the status bar tells how far it is, covering the panels without changing
// the bar's height or the picture's box; the text goes once the preview
// shows, and once a close dropped the page.
TEST_F(NetworkPlotWindowTest, PreviewTellsItsProgressInTheStatusBarUntilShownOrDropped) {
    AddGrid();
    TNetworkPlot* p = Open();
    p->draw_aside_from = 0;
    auto* progress = p->StatusBar->findChild<QLabel*>(QStringLiteral("PreviewProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    const QSize box = p->ImageBase->size();
    const int barHeight = p->StatusBar->height();

    const QRegularExpression told(QStringLiteral("^Preview\\.\\.\\. (\\d+)%$"));
    std::vector<int> seen;
    bool covered = true, kept = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, p, [&] {
        if (!p->DrawingAside())
            return;
        ASSERT_TRUE(progress->isVisible());
        const QRegularExpressionMatch m = told.match(progress->text());
        ASSERT_TRUE(m.hasMatch()) << progress->text().toStdString();
        seen.push_back(m.captured(1).toInt());
        covered = covered && progress->geometry() == p->StatusBar->rect();
        kept = kept && p->StatusBar->height() == barHeight && p->ImageBase->size() == box;
    });
    watch.start(0);
    bool shownWhileTold = true;
    testsupport::WhenModal([&](QWidget* w) {
        shownWhileTold = progress->isVisible();
        w->close();
    });
    p->ShowPreview();
    ASSERT_EQ(p->PreviewsOpened(), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 100);
    EXPECT_TRUE(covered);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(shownWhileTold);
    EXPECT_FALSE(progress->isVisible());

    // A close while the page is drawn: no preview, and the text gone.
    seen.clear();
    QTimer::singleShot(0, p, [&] { p->close(); });
    p->ShowPreview();
    watch.stop();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(p->PreviewsOpened(), 1);
    ASSERT_TRUE(plot_);
    EXPECT_FALSE(progress->isVisible());
}
