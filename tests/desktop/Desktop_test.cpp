// Window tests that need a real window manager: frames, focus, closing by
// the window manager and resizing by it. Run on the xcb platform under Xvfb
// with openbox (tests/desktop/Rundesktop.sh); events go through the X server
// with xdotool, so they take the focus routing a user's keys take.
#include "app/ui/Fbmain.h"
#include "app/ui/Filepage.h"
#include "common/Scriptedbridge.h"
#include "common/ui/Aboutbox.h"
#include "common/ui/Datatable.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Listdialog.h"
#include "common/ui/Qtbridge.h"
#include "common/ui/Windowframe.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "input/ui/Fbformatdialog.h"
#include "plots/Chartsettings.h"
#include "plots/Networkplot.h"
#include "plots/ui/Chartform.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"
#include "testsupport/Testsupport.h"

#include "plots/Charttestsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Polls cond while the events run, for at most timeoutMs: a loaded machine
// may take its time, a broken window never gets there.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Runs xdotool; true when it succeeded.
bool Xdo(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

QString WindowId(const QWidget& w) {
    return QString::number(static_cast<qulonglong>(w.winId()));
}

bool Framed(const QWidget& w) {
    return w.isVisible() && w.windowHandle() && !w.windowHandle()->frameMargins().isNull();
}

// A window as the X server has it.
struct XWindow {
    qlonglong root = 0, parent = 0;
    QRect rect; // in root coordinates
};

std::optional<XWindow> XWindowInfo(qlonglong id) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-stats"),
                                         QStringLiteral("-id"), QString::number(id)});
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const auto field = [&](const char* pattern, int base) -> std::optional<qlonglong> {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption)
                .match(out);
        bool ok = false;
        const qlonglong v = m.hasMatch() ? m.captured(1).toLongLong(&ok, base) : 0;
        return ok ? std::optional(v) : std::nullopt;
    };
    const auto root = field(R"(Root window id: 0x([0-9a-fA-F]+))", 16);
    const auto parent = field(R"(Parent window id: 0x([0-9a-fA-F]+))", 16);
    const auto x = field(R"(^\s*Absolute upper-left X:\s+(-?\d+))", 10);
    const auto y = field(R"(^\s*Absolute upper-left Y:\s+(-?\d+))", 10);
    const auto width = field(R"(^\s*Width:\s+(\d+))", 10);
    const auto height = field(R"(^\s*Height:\s+(\d+))", 10);
    if (!root || !parent || !x || !y || !width || !height)
        return std::nullopt;
    return XWindow{*root, *parent,
                   QRect(static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*width),
                         static_cast<int>(*height))};
}

// A window's frame as the X server has it: the window manager's frame
// window (the top-level window that holds the window's own) and the
// window's client area inside it.
struct XFrame {
    QRect outer, client;
    bool operator==(const XFrame& o) const { return outer == o.outer && client == o.client; }
};

// None while the window is not framed.
std::optional<XFrame> XFrameOf(const QWidget& w) {
    std::optional<XWindow> client = XWindowInfo(static_cast<qlonglong>(w.winId()));
    if (!client || client->parent == client->root)
        return std::nullopt;
    std::optional<XWindow> frame = client;
    for (int depth = 0; frame && frame->parent != frame->root; ++depth) {
        if (depth > 8)
            return std::nullopt;
        frame = XWindowInfo(frame->parent);
    }
    if (!frame)
        return std::nullopt;
    return XFrame{frame->rect, client->rect};
}

// Framed by the window manager and standing where it was asked to, in the
// X server and in the program's own view of its frame.
bool FramedAt(const QWidget& w, const QRect& outer) {
    if (!Framed(w) || Gui::OuterRect(w) != outer)
        return false;
    const std::optional<XFrame> frame = XFrameOf(w);
    return frame && frame->outer == outer;
}

// Waits until w is the active window, then gives the window manager's focus
// and the X server's key routing a moment to agree.
bool WaitActive(QWidget& w) {
    return WaitFor([&] { return w.isActiveWindow() && QApplication::focusWidget() != nullptr; });
}

// Waits until the window's frame in the X server has stood still for a
// moment (a dialog may still be sized and centred just after it is shown),
// and the program sees its frame there too; gives that frame.
std::optional<XFrame> WaitSettled(const QWidget& w) {
    std::optional<XFrame> last;
    QElapsedTimer still;
    still.start();
    const bool settled = WaitFor([&] {
        const std::optional<XFrame> now = XFrameOf(w);
        if (!now || now != last || !Framed(w) || Gui::OuterRect(w) != now->outer) {
            last = now;
            still.restart();
            return false;
        }
        return still.elapsed() >= 300;
    });
    return settled ? last : std::nullopt;
}

QRect RectOf(const window_placement_struct& p) {
    return {p.Left, p.Top, p.Width, p.Height};
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server with a window manager";
    }
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installed_{bridge_};
};

// The demo open in a shown main window with its plot windows, which start
// closed.
struct DemoWithPlots {
    testsupport::DemoCopy copy;
    TFBMain window{copy.Path().string()};
    TPlotWindows& host = Attach(window);
    DemoWithPlots() {
        window.show();
        window.StartUp({"Project/demo.fbp"});
        host.ClosePlots(); // the project may have opened them
    }
    static TPlotWindows& Attach(TFBMain& w) {
        auto plots = std::make_unique<TPlotWindows>(&w, w.Core(), &w);
        TPlotWindows& h = *plots;
        w.SetPlots(std::move(plots));
        return h;
    }
};

// ---- Placement round trips

TEST_F(DesktopTest, MainWindowReopensWhereItWasSaved) {
    testsupport::DemoCopy demo;
    const QRect saved(10, 10, 809, 640); // the demo project's placement
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        TFBMain window(demo.Path().string());
        window.show();
        window.StartUp({"Project/demo.fbp"});
        ASSERT_TRUE(WaitFor([&] { return FramedAt(window, saved); }))
            << "frame at " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
        window.SaveProjectClick();
        EXPECT_EQ(RectOf(window.Core().Parms().Wp), saved);
    }
}

TEST_F(DesktopTest, PlotWindowsReopenWhereTheyWereLeft) {
    DemoWithPlots demo;
    TFBMain& window = demo.window;
    TPlotWindows& host = demo.host;
    lodrex_parms_struct& parms = window.Core().Parms();
    const struct {
        const char* name;
        window_placement_struct* placement;
        QRect where;
        std::function<void()> open;
        std::function<QWidget*()> get;
        std::function<void()> close;
    } plotWindows[] = {
        {"network", &parms.Network_Wp, QRect(700, 60, 600, 420),
         [&] { host.ShowNetworkPlot(false); }, [&] { return host.NetworkPlot(); },
         [&] { host.ClosePlots(); }},
        {"pick", &parms.Pick_Wp, QRect(120, 300, 520, 380), [&] { host.ShowPickPlot(); },
         [&] { return host.PickPlot(); }, [&] { host.ClosePickPlot(); }},
    };
    for (const auto& plot : plotWindows) {
        SCOPED_TRACE(plot.name);
        *plot.placement = {
            plot.where.top(), plot.where.left(), plot.where.height(), plot.where.width(), 0, true};
        for (int cycle = 0; cycle < 2; ++cycle) {
            plot.open();
            QWidget* w = plot.get();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(WaitFor([&] { return FramedAt(*w, plot.where); }))
                << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                << w->frameGeometry().width() << "x" << w->frameGeometry().height();
            plot.close();
            EXPECT_EQ(RectOf(*plot.placement), plot.where);
        }
    }
}

// A plot moved by the window manager alone (no focus change) is recorded at
// once; opening another project brings that project's plot places, not the
// places the last project's plots were left at.
TEST_F(DesktopTest, EachProjectBringsItsOwnPlotPlacesAndEveryMoveIsRecorded) {
    DemoWithPlots demo;
    TFBMain& window = demo.window;
    TPlotWindows& host = demo.host;
    lodrex_parms_struct& parms = window.Core().Parms();
    // Project B: the demo with its plots somewhere else.
    const QRect networkB(900, 420, 560, 360), pickB(260, 90, 500, 400);
    std::string text = testsupport::ReadFile(demo.copy.ProjectFile());
    const auto set = [&](const std::string& key, int value) {
        const std::size_t at = text.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + std::to_string(value));
    };
    for (const auto& [prefix, r] :
         {std::pair{"Network_Wp_", networkB}, std::pair{"Pick_Wp_", pickB}}) {
        set(std::string(prefix) + "Top", r.top());
        set(std::string(prefix) + "Left", r.left());
        set(std::string(prefix) + "Height", r.height());
        set(std::string(prefix) + "Width", r.width());
    }
    const std::string projectB = demo.copy.File("Project/other.fbp");
    testsupport::WriteFile(projectB, text);

    // In project A, both plots are moved by the window manager.
    host.ShowNetworkPlot(false);
    host.ShowPickPlot();
    const struct {
        const char* name;
        window_placement_struct* placement;
        std::function<QWidget*()> get;
        QPoint to;
    } plots[] = {{"network", &parms.Network_Wp, [&] { return host.NetworkPlot(); }, {400, 300}},
                 {"pick", &parms.Pick_Wp, [&] { return host.PickPlot(); }, {150, 520}}};
    for (const auto& plot : plots) {
        SCOPED_TRACE(plot.name);
        QWidget* w = plot.get();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitSettled(*w));
        const QRect before = Gui::OuterRect(*w);
        ASSERT_TRUE(Xdo({"windowmove", WindowId(*w), QString::number(plot.to.x()),
                         QString::number(plot.to.y())}));
        ASSERT_TRUE(WaitFor([&] { return Gui::OuterRect(*w).topLeft() != before.topLeft(); }));
        const std::optional<XFrame> moved = WaitSettled(*w);
        ASSERT_TRUE(moved);
        EXPECT_TRUE(WaitFor([&] { return RectOf(*plot.placement) == moved->outer; }))
            << "recorded " << plot.placement->Left << "," << plot.placement->Top << ", frame at "
            << moved->outer.left() << "," << moved->outer.top();
    }

    // Project B opened: its plots stand where B had them.
    ASSERT_TRUE(window.Core().OpenProjectCommand(projectB));
    EXPECT_TRUE(RectOf(parms.Network_Wp) == networkB)
        << "network at " << parms.Network_Wp.Left << "," << parms.Network_Wp.Top;
    EXPECT_TRUE(RectOf(parms.Pick_Wp) == pickB)
        << "pick at " << parms.Pick_Wp.Left << "," << parms.Pick_Wp.Top;
    host.ShowNetworkPlot(false);
    host.ShowPickPlot();
    for (const auto& [name, get, where] :
         {std::tuple<const char*, std::function<QWidget*()>, QRect>{
              "network", [&] { return host.NetworkPlot(); }, networkB},
          std::tuple<const char*, std::function<QWidget*()>, QRect>{
              "pick", [&] { return host.PickPlot(); }, pickB}}) {
        SCOPED_TRACE(name);
        QWidget* w = get();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(WaitFor([&] { return FramedAt(*w, where); }))
            << "frame " << Gui::OuterRect(*w).x() << "," << Gui::OuterRect(*w).y() << " "
            << Gui::OuterRect(*w).width() << "x" << Gui::OuterRect(*w).height();
    }
    host.ClosePlots();
}

// A new project's plots open at a usable size on the work area, clear of
// the main window's menu bar and title bar.
TEST_F(DesktopTest, NewProjectsPlotsOpenUsableAndClearOfTheMainWindowsMenu) {
    testsupport::TempDir app;
    TFBMain window(app.Path().string());
    TPlotWindows& host = DemoWithPlots::Attach(window);
    window.show();
    window.StartUp({});
    ASSERT_TRUE(WaitFor([&] { return Framed(window); }));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect work = screen->availableGeometry();
    const ScreenGeometry geometry{screen->geometry().width(), screen->geometry().height(),
                                  work.left(), work.top()};
    // The main window where a new project places it.
    const QRect mainDefault(work.left() + 10, work.top() + 10, geometry.Width * 6 / 10,
                            geometry.Height * 6 / 10);
    Gui::PlaceOuterRect(window, mainDefault);
    ASSERT_TRUE(WaitFor([&] { return FramedAt(window, mainDefault); }));
    ASSERT_TRUE(window.Core().NewProject(app.File("Project/fresh.fbp"), geometry));
    const QRect mainOuter = Gui::OuterRect(window);
    SCOPED_TRACE(QStringLiteral("main window %1,%2 %3x%4")
                     .arg(mainOuter.x())
                     .arg(mainOuter.y())
                     .arg(mainOuter.width())
                     .arg(mainOuter.height())
                     .toStdString());
    // The title bar and the menu bar, across the whole main window.
    const QRect menu(mainOuter.topLeft(),
                     QPoint(mainOuter.right(), window.menuBar()->mapToGlobal(QPoint(0, 0)).y() +
                                                   window.menuBar()->height() - 1));
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        QSize least; // the client size at which axes and counts read whole
    } plotWindows[] = {
        {"network",
         [&]() -> QWidget* {
             host.ShowNetworkPlot(false);
             return host.NetworkPlot();
         },
         QSize(400, 250)},
        {"pick",
         [&]() -> QWidget* {
             host.ShowPickPlot();
             return host.PickPlot();
         },
         QSize(400, 250)},
    };
    for (const auto& plot : plotWindows) {
        SCOPED_TRACE(plot.name);
        QPointer<QWidget> w = plot.open();
        ASSERT_TRUE(w);
        const std::optional<XFrame> frame = WaitSettled(*w);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(work.contains(frame->outer))
            << frame->outer.x() << "," << frame->outer.y() << " " << frame->outer.width() << "x"
            << frame->outer.height();
        EXPECT_GE(w->width(), plot.least.width());
        EXPECT_GE(w->height(), plot.least.height());
        EXPECT_FALSE(frame->outer.intersects(menu))
            << "at " << frame->outer.x() << "," << frame->outer.y() << ", menu to y "
            << menu.bottom();
    }
    host.ClosePlots();
    host.ClosePickPlot();
}

class ChartDesktopTest : public DesktopTest {
protected:
    multiplot_parms_struct Record(int plots) {
        multiplot_parms_struct r = charttest::MakeRecord(plots, 1, 40);
        r.settings_path = dir_.File("multiplt.prm");
        return r;
    }
    testsupport::TempDir dir_;
};

TEST_F(ChartDesktopTest, ChartReopensWhereItWasLeft) {
    // Any size at or above the window's minimum comes back as it was left.
    for (const QRect where :
         {QRect(100, 80, 1300, 640), QRect(100, 80, 1000, 640), QRect(60, 120, 1081, 520)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(where.width()).arg(where.height()).toStdString());
        multiplot_parms_struct r = Record(6);
        r.placement = {where.top(), where.left(), where.height(), where.width(), 0, true};
        r.plots_per_screen = 3;
        r.poly_order = 5;
        ASSERT_TRUE(WriteChartSettings(r));
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            QPointer<TChart> chart = OpenChart(nullptr, Record(6));
            ASSERT_TRUE(chart);
            ASSERT_TRUE(WaitFor([&] { return FramedAt(*chart, where); }))
                << "frame " << chart->frameGeometry().x() << "," << chart->frameGeometry().y()
                << " " << chart->frameGeometry().width() << "x" << chart->frameGeometry().height()
                << ", minimum " << chart->minimumSize().width();
            chart->close();
            ASSERT_TRUE(WaitFor([&] { return chart.isNull(); }));
            multiplot_parms_struct back = Record(6);
            ReadChartSettings(back.settings_path, ChartWorkArea{0, 0, 1000, 1600}, back);
            EXPECT_EQ(RectOf(back.placement), where);
        }
    }
}

// The first chart, with no settings file, opens wholly on the work area.
TEST_F(ChartDesktopTest, FirstChartFitsTheWorkArea) {
    ASSERT_FALSE(std::filesystem::exists(dir_.File("multiplt.prm")));
    // Opened from a framed main window, as the Time Series command does.
    QWidget owner;
    owner.setGeometry(10, 40, 800, 500);
    owner.show();
    ASSERT_TRUE(WaitFor([&] { return Framed(owner); }));
    QPointer<TChart> chart = OpenChart(&owner, Record(6));
    ASSERT_TRUE(chart);
    const std::optional<XFrame> frame = WaitSettled(*chart);
    ASSERT_TRUE(frame);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(work.contains(frame->outer))
        << frame->outer.x() << "," << frame->outer.y() << " " << frame->outer.width() << "x"
        << frame->outer.height() << " on " << work.width() << "x" << work.height();
    delete chart.data();
}

// Made as small as the window manager lets it, the chart keeps the tool bar's second row, the
// plot area and the info panel apart: nothing covers the info panel.
TEST_F(ChartDesktopTest, AtTheLeastSizeNothingCoversTheInfoPanel) {
    multiplot_parms_struct r = Record(10);
    r.placement = {100, 100, 640, 1300, 0, true};
    r.plots_per_screen = 4;
    r.poly_order = 5;
    ASSERT_TRUE(WriteChartSettings(r));
    QPointer<TChart> chart = OpenChart(nullptr, std::move(r));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(WaitSettled(*chart));
    ASSERT_TRUE(Xdo({"windowsize", WindowId(*chart), "300", "200"}));
    ASSERT_TRUE(WaitFor([&] { return chart->size() == chart->minimumSize(); }))
        << chart->width() << "x" << chart->height() << ", least " << chart->minimumWidth() << "x"
        << chart->minimumHeight();
    QApplication::processEvents();
    const auto at = [&](QWidget* w) { return QRect(w->mapTo(chart, QPoint(0, 0)), w->size()); };
    const QRect tools = at(chart->ToolBar), plots = at(chart->PlotBox), info = at(chart->Info);
    EXPECT_GT(chart->ToolBar->height(), chart->ToolBar->minimumSizeHint().height())
        << "one row of tools";
    EXPECT_LT(tools.bottom(), plots.top());
    EXPECT_LT(plots.bottom(), info.top()) << "the plot area covers the info panel";
    EXPECT_LE(info.bottom(), chart->rect().bottom());
    delete chart.data();
}

// ---- Focus

TEST_F(ChartDesktopTest, FreshChartNavigatesByKeys) {
    multiplot_parms_struct r = Record(10);
    r.placement = {100, 100, 640, 1300, 0, true};
    r.plots_per_screen = 4;
    r.poly_order = 5;
    ASSERT_TRUE(WriteChartSettings(r));
    QPointer<TChart> chart = OpenChart(nullptr, std::move(r));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(WaitActive(*chart));
    ASSERT_EQ(chart->Model().active_plot, 0);
    ASSERT_TRUE(Xdo({"key", "Down"}));
    EXPECT_TRUE(WaitFor([&] { return chart->Model().active_plot == 1; }))
        << "active plot " << chart->Model().active_plot;
    ASSERT_TRUE(Xdo({"key", "Next"}));
    EXPECT_TRUE(WaitFor([&] { return chart->Model().active_plot > 1; }))
        << "active plot " << chart->Model().active_plot;
    delete chart.data();
}

// ---- Closing by Esc and by the window manager

TEST_F(ChartDesktopTest, DialogsAndToolWindowsCloseByEscCloseButtonAndAltF4) {
    // A chart for its tool window.
    multiplot_parms_struct r = Record(4);
    ASSERT_TRUE(WriteChartSettings(r));
    QPointer<TChart> chart = OpenChart(nullptr, Record(4));
    ASSERT_TRUE(chart);
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        bool closeButton = true; // the list dialog has none: its title bar is bare
    } windows[] = {
        {"data table",
         [] {
             auto* t = new TDataTable(nullptr);
             t->SetSize(3, 4);
             t->show();
             return t;
         }},
        {"about box",
         [] {
             auto* a = new Gui::TAboutBox(nullptr, "About", AboutInfo{"Lodrex", 0});
             a->setAttribute(Qt::WA_DeleteOnClose);
             a->open();
             return a;
         }},
        {"list dialog",
         [] {
             auto* d = new TListDialog(nullptr);
             d->setAttribute(Qt::WA_DeleteOnClose);
             d->open();
             return d;
         },
         false},
        {"chart's plot list",
         [&]() -> QWidget* {
             chart->ViewListClick();
             return chart->findChild<TPlotListWindow*>();
         }},
        {"input box",
         [] {
             auto* d = new TDialog("Caption", "Prompt", "text");
             d->setAttribute(Qt::WA_DeleteOnClose);
             d->open();
             return d;
         }},
    };
    // The title bar's close button (openbox puts it at the right end of the
    // frame window the X server has), and Alt+F4, openbox's close key, which
    // sends the same request.
    const auto clickCloseButton = [](QWidget& w) {
        const std::optional<XFrame> frame = WaitSettled(w);
        if (!frame)
            return false;
        const int right = frame->outer.right() - frame->client.right();
        const int top = frame->client.top() - frame->outer.top();
        const int x = frame->outer.right() - right - 8, y = frame->outer.top() + top / 2;
        // From elsewhere onto the button, so that the window manager sees the
        // pointer arrive even when the last window's button stood there.
        return Xdo({"mousemove", "0", "0", "mousemove", QString::number(x), QString::number(y),
                    "sleep", "0.2", "click", "1"});
    };
    const struct {
        const char* name;
        std::function<bool(QWidget&)> close;
        bool byButton = false;
    } ways[] = {
        {"Esc",
         [](QWidget&) {
             return Xdo({"key", "Escape"});
         }},
        {"close button", clickCloseButton, true},
        {"Alt+F4",
         [](QWidget&) {
             return Xdo({"key", "alt+F4"});
         }},
    };
    for (const auto& way : ways) {
        for (const auto& window : windows) {
            SCOPED_TRACE(std::string(window.name) + " by " + way.name);
            if (way.byButton && !window.closeButton)
                continue;
            QPointer<QWidget> w = window.open();
            ASSERT_TRUE(WaitFor([&] { return Framed(*w); }));
            // A tool window may open without the focus: the user clicks it first.
            if (!WaitFor([&] { return w->isActiveWindow(); }, 2000)) {
                ASSERT_TRUE(Xdo({"windowactivate", "--sync", WindowId(*w)}));
            }
            ASSERT_TRUE(WaitActive(*w));
            // Settled, and the program knows its frame: the window's outer
            // rectangle is the window manager's frame.
            ASSERT_TRUE(WaitSettled(*w))
                << "program's frame " << Gui::OuterRect(*w).x() << "," << Gui::OuterRect(*w).y()
                << " " << Gui::OuterRect(*w).width() << "x" << Gui::OuterRect(*w).height();
            ASSERT_TRUE(way.close(*w));
            EXPECT_TRUE(WaitFor([&] { return w.isNull(); })) << "still open";
            delete w.data();
        }
    }
    Xdo({"mousemove", "1590", "990"}); // out of the way of later tests
    delete chart.data();
}

// ---- Resizing

TEST_F(DesktopTest, PlotWindowsFirstResizeRedrawsAtTheNewSize) {
    DemoWithPlots demo;
    TFBMain& window = demo.window;
    TPlotWindows& host = demo.host;
    window.Core().Parms().Network_Wp = {100, 300, 400, 600, 0, true};
    window.Core().Parms().Pick_Wp = {100, 300, 400, 600, 0, true};
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        std::function<QSize()> picture;
        std::function<QSize()> wanted; // the picture's size for the window's size
    } plotWindows[] = {
        {"network",
         [&]() -> QWidget* {
             host.ShowNetworkPlot(false);
             return host.NetworkPlot();
         },
         [&] { return host.NetworkPlot()->Picture().size(); },
         [&] {
             const QWidget* box = host.NetworkPlot()->ImageBase;
             return QSize(3 * (box->width() - 4), 3 * (box->height() - 4));
         }},
        {"pick",
         [&]() -> QWidget* {
             host.ShowPickPlot();
             return host.PickPlot();
         },
         [&] { return host.PickPlot()->Picture().size(); },
         [&] {
             const auto* box = host.PickPlot()->findChild<QWidget*>(QStringLiteral("ImageBase"));
             return QSize(box->width() - 4, box->height() - 4);
         }},
    };
    for (const auto& plot : plotWindows) {
        SCOPED_TRACE(plot.name);
        QPointer<QWidget> w = plot.open();
        ASSERT_TRUE(WaitFor([&] { return Framed(*w); }));
        ASSERT_TRUE(WaitFor([&] { return plot.picture() == plot.wanted(); }));
        const QSize before = w->size();
        ASSERT_TRUE(Xdo({"windowsize", WindowId(*w), "820", "560"}));
        ASSERT_TRUE(WaitFor([&] { return w->size() != before; }));
        EXPECT_TRUE(WaitFor([&] { return plot.picture() == plot.wanted(); }))
            << "picture " << plot.picture().width() << "x" << plot.picture().height() << ", wanted "
            << plot.wanted().width() << "x" << plot.wanted().height();
        w->close();
        ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
    }
}

// A stored place is the frame's: a window placed near the top of the work area before the
// window manager framed it has its title bar there at its first showing, also when it was
// shown before it was placed (the main window at start-up), created before it was placed, or
// sized again before its frame came (a plot window stored at Top 10 once had its client
// area at y 10, its title bar at y -10).
TEST_F(DesktopTest, ATitleBarLandsOnTheWorkAreaAtTheFirstShowing) {
    DemoWithPlots demo; // a framed window of the program, whose frame is borrowed
    ASSERT_TRUE(WaitFor([&] { return Framed(demo.window); }));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    enum class Before { Nothing, Shown, Created };
    const struct {
        const char* name;
        Before before;
        bool resizedBeforeFramed;
        QRect where;
    } cases[] = {
        {"hidden", Before::Nothing, false, QRect(300, 10, 500, 300)},
        {"hidden, at the top", Before::Nothing, false, QRect(320, 0, 500, 300)},
        {"shown first", Before::Shown, false, QRect(340, 10, 500, 300)},
        {"shown first, sized again", Before::Shown, true, QRect(360, 10, 500, 300)},
        {"created first", Before::Created, false, QRect(380, 10, 500, 300)},
        {"created first, sized again", Before::Created, true, QRect(400, 0, 500, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
        window->setWindowTitle(QString::fromLatin1(c.name));
        window->resize(200, 150);
        if (c.before == Before::Shown)
            window->show();
        else if (c.before == Before::Created)
            window->winId();
        Gui::PlaceOuterRect(*window, c.where);
        if (c.resizedBeforeFramed)
            window->resize(c.where.width() + 40, c.where.height() + 30);
        window->show();
        const std::optional<XFrame> frame = WaitSettled(*window);
        ASSERT_TRUE(frame.has_value());
        EXPECT_GE(frame->outer.top(), work.top()) << "the title bar is above the work area";
        EXPECT_EQ(frame->outer.topLeft(), c.where.topLeft())
            << "frame at " << frame->outer.x() << "," << frame->outer.y() << ", client at "
            << frame->client.x() << "," << frame->client.y();
    }
}

// ---- Start-up messages and the Recent Projects submenu

// The client windows of the screen, bottom to top, as the window manager
// stacks them.
std::vector<qulonglong> Stacking() {
    QProcess p;
    p.start(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    std::vector<qulonglong> ids;
    if (!p.waitForFinished(15000))
        return ids;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("0x([0-9a-fA-F]+)")).globalMatch(out);
    while (it.hasNext())
        ids.push_back(it.next().captured(1).toULongLong(nullptr, 16));
    return ids;
}

// Whether a is stacked above b.
bool StackedAbove(const QWidget& a, const QWidget& b) {
    const std::vector<qulonglong> ids = Stacking();
    const auto at = [&](const QWidget& w) {
        return std::find(ids.begin(), ids.end(), static_cast<qulonglong>(w.winId())) - ids.begin();
    };
    const auto ia = at(a), ib = at(b);
    return ia < static_cast<std::ptrdiff_t>(ids.size()) &&
           ib < static_cast<std::ptrdiff_t>(ids.size()) && ia > ib;
}

// Whether the X server shows the window (mapped, its parents too).
bool XViewable(const QWidget& w) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), WindowId(w)});
    return p.waitForFinished(15000) &&
           QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QStringLiteral("IsViewable"));
}

bool ClickAt(QPoint global) {
    return Xdo({QStringLiteral("mousemove"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool HoverAt(QPoint global) {
    return Xdo(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// A project named from the application folder is moved and opened; the
// "Project file move" window stays above the main window, and the message
// a first start shows (no "fb.prm") comes above that window, not behind it.
TEST_F(DesktopTest, StartUpMessagesComeAboveTheProjectFileMoveWindow) {
    testsupport::DemoCopy demo;
    std::filesystem::copy_file(demo.ProjectFile(), demo.File("synthetic.fbp"));
    std::filesystem::remove(demo.File("fb.prm"));
    Ui::QtUiBridge real;
    Ui::BridgeInstaller installed(real);
    TFBMain window(demo.Path().string());
    window.show();
    ASSERT_TRUE(WaitFor([&] { return Framed(window); }));

    // Every box that start-up shows is looked at once it is framed, then
    // answered.
    std::vector<std::string> texts;
    std::vector<bool> aboveLog;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QWidget* log = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Project file move"))
                log = w;
        const bool settled = Framed(*box) && log && Framed(*log);
        if (!settled && clock.elapsed() < 15000)
            return;
        if (settled && !StackedAbove(*box, *log) && clock.elapsed() < 15000)
            return; // the window manager may still be raising it
        texts.push_back(box->text().toStdString());
        aboveLog.push_back(settled && StackedAbove(*box, *log));
        clock.restart();
        box->done(QMessageBox::Ok);
    });
    poll.start();
    window.StartUp({"synthetic.fbp"});
    poll.stop();

    ASSERT_EQ(texts.size(), 1u) << "the missing fb.prm only, not " << texts.back();
    EXPECT_NE(texts[0].find("fb.prm"), std::string::npos) << texts[0];
    EXPECT_TRUE(aboveLog[0]) << "the message box hides behind the Project file move window";
    EXPECT_EQ(window.Core().ProjectPath(), demo.File("Project/synthetic.fbp"));

    // The move window stays above the main window when the main window is
    // clicked.
    QWidget* log = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Project file move"))
            log = w;
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(ClickAt(window.mapToGlobal(QPoint(window.width() - 20, window.height() / 2))));
    QThread::msleep(300);
    EXPECT_TRUE(WaitFor([&] { return StackedAbove(*log, window); }, 3000));
}

// The Recent Projects submenu follows the list at once, also after it was
// hovered while empty: start with no "fb.prm", the demo from the command
// line, File > Open the same project, Save As demo2.
TEST_F(DesktopTest, RecentProjectsMenuFollowsTheListAtOnce) {
    testsupport::DemoCopy demo;
    std::filesystem::remove(demo.File("fb.prm"));
    TFBMain window(demo.Path().string());
    std::vector<std::string> paths = {demo.ProjectFile(), demo.File("Project/demo2.fbp")};
    window.SetProjectDialog([&](const ProjectDialogRequest&) {
        std::string path = paths.empty() ? std::string() : paths.front();
        if (!paths.empty())
            paths.erase(paths.begin());
        return path;
    });
    window.show();
    window.StartUp({"Project/demo.fbp"});
    ASSERT_TRUE(WaitActive(window));

    // Opens File and hovers Recent Projects through the window system; true
    // when the submenu is on the screen.
    const auto hoverRecent = [&] {
        QMenuBar* bar = window.menuBar();
        const QRect title = bar->actionGeometry(window.FileMenu->menuAction());
        if (!ClickAt(bar->mapToGlobal(title.center())) ||
            !WaitFor([&] { return window.FileMenu->isVisible(); }, 5000))
            return false;
        QThread::msleep(200);
        const QRect item = window.FileMenu->actionGeometry(window.RecentMenu->menuAction());
        HoverAt(window.FileMenu->mapToGlobal(item.center() - QPoint(20, 0)));
        HoverAt(window.FileMenu->mapToGlobal(item.center()));
        return WaitFor(
            [&] { return window.RecentMenu->isVisible() && XViewable(*window.RecentMenu); }, 3000);
    };
    const auto closeMenus = [&] {
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
            Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
            WaitFor([&] { return false; }, 200);
        }
        return WaitFor([&] { return !QApplication::activePopupWidget(); }, 3000);
    };
    const auto captions = [&] {
        std::vector<std::string> c;
        for (QAction* a : window.RecentMenu->actions())
            c.push_back(a->text().toStdString());
        return c;
    };

    EXPECT_TRUE(captions().empty());
    EXPECT_FALSE(hoverRecent()) << "an empty submenu pops up";
    ASSERT_TRUE(closeMenus());

    window.OpenProjectClick();
    ASSERT_EQ(captions(), (std::vector<std::string>{"demo"}));
    EXPECT_TRUE(hoverRecent()) << "the submenu does not show its item";
    ASSERT_TRUE(closeMenus());

    bridge_.QueueAnswer(Ui::idNo); // no statistics
    window.SaveProjectAsClick();
    ASSERT_EQ(window.Core().ProjectPath(), demo.File("Project/demo2.fbp"));
    EXPECT_EQ(captions(), (std::vector<std::string>{"demo"}));
    EXPECT_TRUE(hoverRecent()) << "the submenu does not show its item";
    ASSERT_TRUE(closeMenus());
}

// Nothing is left to save after the Data Format dialog is left with Esc and
// the project saved as another (statistics declined): Alt+F4 closes at once.
TEST_F(DesktopTest, EscInTheFormatDialogAndSaveAsLeaveNothingToSave) {
    DemoWithPlots demo;
    TFBMain& window = demo.window;
    window.SetProjectDialog(
        [&](const ProjectDialogRequest&) { return demo.copy.File("Project/demo2.fbp"); });
    ASSERT_TRUE(WaitActive(window));
    ASSERT_FALSE(window.Core().Modified());

    TFilePage* data = window.FilePages[kDataPage];
    window.PageControl->setCurrentWidget(data);
    data->DstList->selectionModel()->select(data->DstList->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    data->FBFileFormatBtnClick();
    QPointer<TFBFormat> dialog = data->FormatDialog();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(WaitFor([&] { return Framed(*dialog); }));
    if (!WaitFor([&] { return dialog->isActiveWindow(); }, 2000)) {
        ASSERT_TRUE(Xdo({"windowactivate", "--sync", WindowId(*dialog)}));
    }
    ASSERT_TRUE(WaitActive(*dialog));
    ASSERT_TRUE(Xdo({"key", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_FALSE(window.Core().Modified()) << "Esc in the Data Format dialog";

    bridge_.QueueAnswer(Ui::idNo); // no statistics
    window.SaveProjectAsClick();
    ASSERT_EQ(window.Core().ProjectPath(), demo.copy.File("Project/demo2.fbp"));
    EXPECT_FALSE(window.Core().Modified()) << "after Save As";

    const std::size_t asked = bridge_.Messages().size();
    ASSERT_TRUE(Xdo({"windowactivate", "--sync", WindowId(window)}));
    ASSERT_TRUE(WaitActive(window));
    ASSERT_TRUE(Xdo({"key", "alt+F4"}));
    EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(bridge_.Messages().size(), asked) << bridge_.Messages().back().text;
}

} // namespace

// The Warnings window of a project opened again stands above the network and
// pick plots that the opening shows, which would hide the file names at the
// end of its lines.
TEST_F(DesktopTest, TheWarningsOfAReopenStandAboveThePlots) {
    DemoWithPlots demo;
    TFBMain& window = demo.window;
    const std::string project = window.Core().ProjectPath();
    // Statistics beside the project that cannot be applied: the reading
    // warns.
    testsupport::WriteFile(ObservationStatsFileName(project), "not the observations' results");
    std::filesystem::remove(TransponderStatsFileName(project));
    ASSERT_TRUE(window.Core().OpenProject(project));
    TLogView* warnings = window.WarningsWindow();
    ASSERT_NE(warnings, nullptr);
    ASSERT_NE(demo.host.NetworkPlot(), nullptr);
    std::vector<QWidget*> plots = {demo.host.NetworkPlot()};
    if (demo.host.PickPlot())
        plots.push_back(demo.host.PickPlot());
    EXPECT_TRUE(WaitFor([&] {
        if (!Framed(*warnings))
            return false;
        for (QWidget* plot : plots)
            if (!plot->isVisible() || !Framed(*plot) || !StackedAbove(*warnings, *plot))
                return false;
        return true;
    })) << "the Warnings window is under a plot";
}
