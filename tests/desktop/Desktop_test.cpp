// Window tests that need a real window manager: frames, focus, closing by
// the window manager and resizing by it. Run on the xcb platform under Xvfb
// with openbox (tests/desktop/Rundesktop.sh); events go through the X server
// with xdotool, so they take the focus routing a user's keys take.
#include "app/ui/Fbmain.h"
#include "common/Scriptedbridge.h"
#include "common/ui/Aboutbox.h"
#include "common/ui/Datatable.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Listdialog.h"
#include "common/ui/Windowframe.h"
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
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    const QRect saved(10, 10, 800, 640); // the demo project's placement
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
    const QRect where(100, 80, 1300, 640);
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
            << "frame " << chart->frameGeometry().x() << "," << chart->frameGeometry().y() << " "
            << chart->frameGeometry().width() << "x" << chart->frameGeometry().height();
        chart->close();
        ASSERT_TRUE(WaitFor([&] { return chart.isNull(); }));
        multiplot_parms_struct back = Record(6);
        ReadChartSettings(back.settings_path, ChartWorkArea{0, 0, 1000, 1600}, back);
        EXPECT_EQ(RectOf(back.placement), where);
    }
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

} // namespace
