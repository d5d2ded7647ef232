// The compute worker with the Qt bridge: its window calls run on the main
// thread through blocking queued calls, its end handler is posted, and
// stopping or releasing it during a run never deadlocks the event loop.
#include "common/ui/Qtbridge.h"
#include "engine/Computethread.h"
#include "engine/Enginetestsurvey.h"
#include "engine/Maxseparation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using enginetest::TestSurvey;

namespace {

class MainThreadRecorder final : public ComputeObserver, public LivePlotRedraw {
public:
    void ShowComputedTransponder(int32_t i) override { Note("show", i); }
    void SelectNextTransponder(int32_t i) override { Note("select", i); }
    void RefreshTransponderItem(int32_t i, bool, int32_t, const std::string&) override {
        Note("refresh", i);
    }
    void RedrawNetworkPlot() override { Note("network", 0); }
    void RedrawPickPlot() override { Note("pick", 0); }

    std::function<void(const std::string&)> onCall;
    std::vector<std::string> calls; // only touched on the main thread
    int offMain = 0;                // calls seen on another thread (touched there)

private:
    void Note(const char* what, int32_t i) {
        if (QThread::currentThread() != qApp->thread()) {
            ++offMain;
            return;
        }
        calls.push_back(std::string(what) + " " + std::to_string(i));
        if (onCall)
            onCall(calls.back());
    }
};

class QtComputeRun : public ::testing::Test {
protected:
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
    TestSurvey s;
    std::atomic<int32_t> current{0};
    ComputeReportList report;
    MainThreadRecorder rec;
    std::unique_ptr<TCompute> compute;
    bool ended = false;
    bool endedOnMain = false;

    void AddTransponders(int count) {
        s.P().Rx_Int = 1e6f;
        for (int t = 0; t < count; ++t) {
            const double e = 10000.0 * (t + 1), n = 5000;
            const int rx = s.Transponder(e + 3, n - 2);
            s.Rx(rx).line = t + 1;
            s.Rx(rx).number = 10;
            for (int i = 0; i < 8; ++i) {
                const double a = 2 * std::numbers::pi * i / 8 + 0.3;
                const int src = s.Source(e + 500 * std::sin(a), n + 500 * std::cos(a));
                s.Obs(rx, src, 'H', s.Horizontal(src, e, n));
            }
        }
    }
    void Start() {
        compute =
            std::make_unique<TCompute>(&rec, s.sources, s.transponders, s.observations, current);
        ComputeRunSettings st;
        st.copies = RunCopiesOf(s.P());
        st.sets = s.sets;
        st.suppressErrorMessages = &s.suppress;
        st.reportList = &report;
        st.livePlots = &rec;
        st.redrawInterval = std::chrono::milliseconds(0);
        ASSERT_TRUE(compute->Start(st, [this] {
            ended = true;
            endedOnMain = QThread::currentThread() == qApp->thread();
            // The end handler releases the worker, as the main window does.
            compute.reset();
        }));
    }
    // Runs the event loop until pred holds; false on timeout.
    static bool LoopUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!pred()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    size_t Tagged() const {
        size_t n = 0;
        for (const ComputeReportLine& l : report.Lines())
            n += l.tag.has_value();
        return n;
    }
};

} // namespace

TEST_F(QtComputeRun, SynchronisedCallsRunOnTheMainThread) {
    AddTransponders(6);
    Start();
    ASSERT_TRUE(LoopUntil([&] { return ended; }));
    EXPECT_TRUE(endedOnMain);
    EXPECT_EQ(compute, nullptr);
    EXPECT_EQ(rec.offMain, 0);
    // Six transponders: show, redraw (every one: interval 0), refresh, and a
    // selection of the next for all but the last.
    EXPECT_EQ(rec.calls.size(), 6u * 4 + 5);
    EXPECT_EQ(rec.calls.front(), "show 0");
    EXPECT_EQ(rec.calls.back(), "refresh 5");
    EXPECT_EQ(Tagged(), 6u);
    EXPECT_EQ(report.Lines().back().text, "");
    // The busy cursor was set and put back on the main thread.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    for (const receiver_struct& r : s.transponders)
        EXPECT_EQ(r.status, kRxSolved);
}

TEST_F(QtComputeRun, StopDuringARunEndsWithoutDeadlock) {
    AddTransponders(300);
    // Stop from the event loop, while the worker goes on: the stop is queued
    // when the first transponder is shown, so it runs ahead of the worker's
    // next calls, whatever the machine's speed, and the run cannot finish
    // all 300 first.
    rec.onCall = [&](const std::string& call) {
        if (call == "show 0")
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (compute)
                        compute->Stop();
                },
                Qt::QueuedConnection);
    };
    Start();
    ASSERT_TRUE(LoopUntil([&] { return ended; }));
    EXPECT_EQ(rec.offMain, 0);
    EXPECT_GE(Tagged(), 1u);
    EXPECT_LT(Tagged(), 300u);
    // The separation pass ran after the stop.
    size_t headings = 0;
    for (const ComputeReportLine& l : report.Lines())
        headings += l.text == kMaxSeparationHeading;
    EXPECT_EQ(headings, 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtComputeRun, PausedWorkerStopsAndReleasingARunningOneReturns) {
    AddTransponders(300);
    rec.onCall = [&](const std::string& call) {
        if (call == "show 1")
            compute->Pause();
    };
    Start();
    ASSERT_TRUE(LoopUntil([&] { return compute && compute->IsWaiting(); }));
    EXPECT_FALSE(ended);
    compute->Stop();
    ASSERT_TRUE(LoopUntil([&] { return ended; }));
    EXPECT_EQ(Tagged(), 2u);

    // A second run released from the event loop while it works: the
    // destructor keeps the worker's blocking calls served until it is done.
    report.Clear();
    ended = false;
    current = 0;
    rec.onCall = [&](const std::string& call) {
        if (call == "show 3")
            QTimer::singleShot(0, qApp, [&] { compute.reset(); });
    };
    Start();
    ASSERT_TRUE(LoopUntil([&] { return compute == nullptr; }));
    EXPECT_FALSE(ended) << "a released worker's end handler does not run";
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
