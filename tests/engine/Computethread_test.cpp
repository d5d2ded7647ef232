#include "engine/Computethread.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "engine/Enginetestsurvey.h"
#include "engine/Maxseparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

using enginetest::TestSurvey;

namespace {

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------
// Survey builders. Transponders get distinct lines far apart, and S is large,
// so the separation pass reports "no exceptions" unless a test wants more.

void Key(receiver_struct& r, double line, double number, int index) {
    r.line = line;
    r.number = number;
    r.index = index;
}

// Eight exact horizontal ranges: solved in four passes.
int Solvable(TestSurvey& s, double line, double number, int index = 1) {
    const double e = 10000 * line, n = 5000;
    const int t = s.Transponder(e + 3, n - 2);
    Key(s.Rx(t), line, number, index);
    for (int i = 0; i < 8; ++i) {
        const double a = 2 * kPi * i / 8 + 0.3;
        const int src = s.Source(e + 500 * std::sin(a), n + 500 * std::cos(a));
        s.Obs(t, src, 'H', s.Horizontal(src, e, n));
    }
    return t;
}

// One observation: fails with "less than 2 obs".
int Lonely(TestSurvey& s, double line, double number, int index = 1) {
    const int t = s.Transponder(10000 * line, 5000);
    Key(s.Rx(t), line, number, index);
    s.Obs(t, s.Source(10000 * line + 300, 5000), 'H', 300);
    return t;
}

// Two easting constraints: the normal matrix is singular.
int Singular(TestSurvey& s, double line, double number, int index = 1) {
    const int t = s.Transponder(10000 * line, 5000);
    Key(s.Rx(t), line, number, index);
    s.Rx(t).constrained = true;
    s.Obs(t, -1, 'E', 0);
    s.Obs(t, -1, 'E', 0);
    return t;
}

// A bearing with an SD of 0: the weight matrix cannot be formed (fatal).
int BadWeight(TestSurvey& s, double line, double number) {
    const int t = Solvable(s, line, number);
    s.Obs(t, static_cast<int>(s.sources.size()) - 1, 'B', 1.0);
    return t;
}

// Two picks at one time: the pick polynomial cannot be fitted (fatal).
int BadPolynomial(TestSurvey& s, double line, double number) {
    const int t = s.Transponder(10000 * line, 5000);
    Key(s.Rx(t), line, number, 1);
    s.Obs(t, s.Source(10000 * line + 300, 5000), 'T', 1.0);
    s.Obs(t, s.Source(10000 * line, 5300), 'T', 1.0);
    return t;
}

// ---------------------------------------------------------------------------
// The main window's side, recorded.

class Recorder final : public ComputeObserver, public LivePlotRedraw {
public:
    void ShowComputedTransponder(int32_t index) override { Add("show " + std::to_string(index)); }
    void SelectNextTransponder(int32_t index) override { Add("select " + std::to_string(index)); }
    void RefreshTransponderItem(int32_t index, bool valid, int32_t status,
                                const std::string& text) override {
        Add("refresh " + std::to_string(index) + " " + (valid ? "valid" : "invalid") + " " +
            std::to_string(status) + " '" + text + "'");
    }
    void RedrawNetworkPlot() override { Add("network"); }
    void RedrawPickPlot() override { Add("pick"); }

    std::function<void(const std::string&)> onCall;

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls without the redraws.
    std::vector<std::string> ObserverCalls() const {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c != "network" && c != "pick")
                out.push_back(c);
        return out;
    }
    int Redraws() const {
        const auto c = Calls();
        return static_cast<int>(std::count(c.begin(), c.end(), "network"));
    }
    bool AllOn(std::thread::id id) const {
        std::lock_guard lock(mutex_);
        return std::all_of(threads_.begin(), threads_.end(),
                           [id](std::thread::id t) { return t == id; });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void Add(const std::string& call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            threads_.push_back(std::this_thread::get_id());
        }
        if (onCall)
            onCall(call);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
};

// A bridge that forwards to a scripted one and lets a test act when the
// worker sets the busy cursor (just before the first pass of an adjustment).
class HookedBridge final : public Ui::UiBridge {
public:
    explicit HookedBridge(Ui::ScriptedUiBridge& inner) : inner_(inner) {}
    std::function<void()> onBusy;

    int ShowMessage(const std::string& text, Ui::MessageKind kind, int buttons) override {
        return inner_.ShowMessage(text, kind, buttons);
    }
    Ui::Cursor GetCursor() override { return inner_.GetCursor(); }
    void SetCursor(Ui::Cursor cursor) override {
        inner_.SetCursor(cursor);
        if (cursor == Ui::Cursor::AppStart && onBusy)
            onBusy();
    }
    void Synchronize(const std::function<void()>& fn) override { inner_.Synchronize(fn); }
    void Post(std::function<void()> fn) override { inner_.Post(std::move(fn)); }
    void ProcessMessages() override { inner_.ProcessMessages(); }
    void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
    int AskSpsRevision(const std::string& p, const std::string& s) override {
        return inner_.AskSpsRevision(p, s);
    }

private:
    Ui::ScriptedUiBridge& inner_;
};

// A run over a test survey with the scripted bridge pumped by the test
// thread, which plays the main thread.
struct RunFixture {
    Ui::ScriptedUiBridge bridge{Ui::ScriptedUiBridge::SyncMode::Queued};
    HookedBridge hooked{bridge};
    Ui::BridgeInstaller installer{hooked};
    TestSurvey s;
    std::atomic<int32_t> current{0};
    ComputeReportList report;
    Recorder rec;
    std::unique_ptr<TCompute> compute;
    int ended = 0;
    std::thread::id endThread;

    RunFixture() {
        s.P().Rx_Int = 1e6f;
        s.P().Constrained_Sd = 1;
    }

    ComputeRunSettings Settings(bool stepMode = false) {
        ComputeRunSettings st;
        st.copies = RunCopiesOf(s.P());
        st.sets = s.sets;
        st.suppressErrorMessages = &s.suppress;
        st.reportList = &report;
        st.livePlots = &rec;
        st.stepMode = stepMode;
        st.redrawInterval = std::chrono::hours(1); // one redraw, then only flushes
        return st;
    }
    TCompute& Make() {
        compute =
            std::make_unique<TCompute>(&rec, s.sources, s.transponders, s.observations, current);
        return *compute;
    }
    void Start(const ComputeRunSettings& st) {
        if (!compute)
            Make();
        ASSERT_TRUE(compute->Start(st, [this] {
            ++ended;
            endThread = std::this_thread::get_id();
        }));
    }
    void Start(bool stepMode = false) { Start(Settings(stepMode)); }

    bool PumpUntilEnded() {
        return bridge.PumpUntil([this] { return ended > 0; });
    }
    bool PumpUntilWaiting() {
        return bridge.PumpUntil([this] { return compute->IsWaiting() || ended > 0; }) &&
               compute->IsWaiting();
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const ComputeReportLine& l : report.Lines())
            out.push_back(l.text);
        return out;
    }
    // Tagged lines by key text, in list order.
    std::vector<std::string> TaggedNumbers() const {
        std::vector<std::string> out;
        for (const ComputeReportLine& l : report.Lines())
            if (l.tag)
                out.push_back(std::to_string(l.tag->number_hundredths / 100));
        return out;
    }
    size_t SeparationLines() const {
        size_t n = 0;
        for (const ComputeReportLine& l : report.Lines())
            n += !l.tag && l.text == kMaxSeparationHeading;
        return n;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Ui::ScriptedMessage& m : bridge.Messages())
            out.push_back(m.text);
        return out;
    }
};

const std::vector<std::string> kNoExceptions = {"", kMaxSeparationHeading, "no exceptions", "", ""};

} // namespace

// ---------------------------------------------------------------------------
// Texts

TEST(ComputeTexts, ReportLinesAreByteExact) {
    receiver_struct r;
    r.line = 1001;
    r.number = 2005.5;
    r.index = 11;
    r.status = kRxSolved;
    r.preplot_easting = 100;
    r.preplot_northing = 200;
    r.current_easting = 101.25;
    r.current_northing = 199.94;
    r.unit_variance = 1.25f;
    r.degrees_of_freedom = 6;
    r.observation_count = 8;
    r.rejected_count = 1;
    r.semi_major = 0.75f;
    r.depth_sd = 0;
    r.ext_reliability = 3.05f;
    r.symmetry_e = -12;
    r.symmetry_n = 50;
    EXPECT_EQ(FormatComputeReportLine(r, 0, 2),
              "   1001.00    2005.50    B solved          1    3        1.2       -0.1        1.2"
              "     6        8        7       0.8       0.0       3.0   -12    50");

    // Failed: the reasons follow the last column directly; an index outside
    // the index text shows as '?'.
    receiver_struct f;
    f.line = -3;
    f.number = 7;
    f.index = 36;
    f.status = kRxFailed;
    f.observation_count = 1;
    f.failures = FailureBit(kFailTooFewObservations) | FailureBit(kFailSma);
    EXPECT_EQ(FormatComputeReportLine(f, 4, 0),
              "     -3.00       7.00    ? failed          5    1        0.0        0.0        0.0"
              "     0        1        1       0.0       0.0       0.0     0     0"
              "less than 2 obs, SMA");
}

TEST(ComputeTexts, SingularQuestionUsesWholeNumbers) {
    receiver_struct r;
    r.number = 7.9;
    r.line = 1001.2;
    r.index = 2;
    EXPECT_EQ(FormatSingularQuestion(r),
              "Cannot solve transponder 7 index 2 line 1001\n\nContinue adjustment?");
    r.number = 1e12; // beyond int: clamped, never undefined
    r.line = std::nan("");
    r.index = -1;
    EXPECT_EQ(FormatSingularQuestion(r),
              "Cannot solve transponder 2147483647 index ? line 0\n\nContinue adjustment?");
}

TEST(ComputeTexts, ReportListReplacesByKey) {
    ComputeReportList list;
    const TransponderKey a = MakeTransponderKey(1, 10, 1), b = MakeTransponderKey(1, 10, 2);
    list.Replace(a, "a1");
    list.Add("untagged");
    list.Replace(b, "b1");
    list.Replace(a, "a2");
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Lines()[0].text, "untagged");
    EXPECT_FALSE(list.Lines()[0].tag.has_value());
    EXPECT_EQ(list.Lines()[1].text, "b1");
    EXPECT_EQ(list.Lines()[2].text, "a2");
    EXPECT_EQ(*list.Lines()[2].tag, a);
    list.Replace(b, "b2");
    list.Replace(b, "b3");
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Lines()[1].text, "a2");
    EXPECT_EQ(list.Lines()[2].text, "b3");
    list.Clear();
    list.Replace(a, "a3");
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Lines()[0].text, "a3");
}

// The run's index, counted and filled in parts on several threads, is the
// one-thread grouping: the same starts and each transponder's observations in
// their order, also with indexes outside the transponders.
TEST(RunIndex, GroupingInPartsIsTheOneThreadGrouping) {
    struct Case {
        const char* name;
        size_t observations, transponders, threads;
        int runLength = 1;   // longest run of observations naming one transponder
        size_t runsUpTo = 0; // observations in runs, the others each drawn anew
    };
    const Case cases[] = {
        {"empty", 0, 5, 8},
        {"no transponders", 200000, 0, 8},
        {"one thread", 200000, 7, 1},
        {"three parts", 200000, 7, 3},
        {"more threads than parts", 150000, 2000, 8},
        {"many transponders", 300000, 20000, 8},
        {"in runs", 200000, 300, 3, 2000, 200000},
        {"in runs, then scattered", 200000, 300, 3, 300, 150000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        ObservationVector obs(c.observations);
        const int nt = static_cast<int>(c.transponders);
        std::uniform_int_distribution<int> pick(-2, nt + 1);
        std::uniform_int_distribution<int> runLength(1, c.runLength);
        int run = 0, t = 0;
        for (size_t i = 0; i < obs.size(); ++i) {
            if (run == 0 || i >= c.runsUpTo) {
                t = pick(rng);
                run = runLength(rng);
            }
            obs[i].transponder_index = t;
            --run;
        }
        std::vector<int32_t> start, list, partsStart;
        RunList partsList = {1, 2, 3};
        IndexObservationsByTransponder(obs, c.transponders, start, list);
        GroupObservationsInParts(obs, c.transponders, c.threads, partsStart, partsList);
        EXPECT_EQ(partsStart, start);
        EXPECT_TRUE(std::equal(partsList.begin(), partsList.end(), list.begin(), list.end()));
    }
}

TEST(ComputeTexts, RedrawCoalescerGrantsOnePerInterval) {
    using namespace std::chrono;
    RedrawCoalescer c(milliseconds(200));
    const auto t0 = RedrawCoalescer::Clock::time_point{} + hours(1);
    EXPECT_FALSE(c.Flush(t0)); // nothing pending
    EXPECT_TRUE(c.Request(t0));
    EXPECT_FALSE(c.Request(t0 + milliseconds(50)));
    EXPECT_FALSE(c.Request(t0 + milliseconds(199)));
    EXPECT_TRUE(c.Pending());
    EXPECT_TRUE(c.Request(t0 + milliseconds(200))); // takes the pending one with it
    EXPECT_FALSE(c.Pending());
    EXPECT_FALSE(c.Request(t0 + milliseconds(300)));
    EXPECT_TRUE(c.Flush(t0 + milliseconds(310))); // a wait or the end draws it
    EXPECT_FALSE(c.Flush(t0 + milliseconds(320)));
    EXPECT_FALSE(c.Request(t0 + milliseconds(400))); // the flush counts as a redraw
    c.MarkPending();
    EXPECT_TRUE(c.Flush(t0 + milliseconds(401)));
}

// ---------------------------------------------------------------------------
// Runs

TEST(ComputeRun, ObserverSequenceReportLinesAndFlags) {
    RunFixture f;
    const int t0 = Solvable(f.s, 1, 10);
    const int t1 = Solvable(f.s, 2, 20);
    f.s.Rx(t1).selected = false; // not flagged: passed over in silence
    const int t2 = Lonely(f.s, 3, 30);
    const int t3 = Solvable(f.s, 4, 40);
    f.s.Rx(t3).marked = false; // the main thread's flags are kept
    f.Start();
    ASSERT_TRUE(f.PumpUntilEnded());

    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 0", "refresh 0 valid 3 ''", "select 2", "show 2",
                                        "refresh 2 invalid 1 'less than 2 obs'", "select 3",
                                        "show 3", "refresh 3 valid 3 ''"}));
    // Every window call and the end handler ran on the main thread.
    EXPECT_TRUE(f.rec.AllOn(std::this_thread::get_id()));
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(f.endThread, std::this_thread::get_id());
    EXPECT_TRUE(f.compute->Finished());
    EXPECT_EQ(f.current.load(), 4);

    // One line per computed transponder, tagged by its key, then the pass.
    const auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 3u + kNoExceptions.size());
    EXPECT_EQ(lines[0], FormatComputeReportLine(f.s.Rx(t0), 0, 0));
    EXPECT_EQ(lines[1], FormatComputeReportLine(f.s.Rx(t2), 0, 0));
    EXPECT_EQ(lines[1].substr(lines[1].size() - 16), "0less than 2 obs");
    EXPECT_EQ(lines[2], FormatComputeReportLine(f.s.Rx(t3), 0, 0));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), kNoExceptions);
    EXPECT_EQ(*f.report.Lines()[1].tag, MakeTransponderKey(3, 30, 1));

    // Results were published: solved ones lose their compute flag, the failed
    // one keeps it; only the last transponder is current, with its sources
    // and observations used.
    EXPECT_EQ(f.s.Rx(t0).status, kRxSolved);
    EXPECT_NEAR(f.s.Rx(t0).current_easting, 10000, 1e-6);
    EXPECT_FALSE(f.s.Rx(t0).selected);
    EXPECT_EQ(f.s.Rx(t1).status, kRxNotComputed);
    EXPECT_EQ(f.s.Rx(t2).status, kRxFailed);
    EXPECT_TRUE(f.s.Rx(t2).selected);
    EXPECT_FALSE(f.s.Rx(t3).selected);
    EXPECT_FALSE(f.s.Rx(t3).marked);
    for (int t : {t0, t1, t2, t3})
        EXPECT_EQ(f.s.Rx(t).current, t == t3) << t;
    for (const FB_struct& o : f.s.observations) {
        EXPECT_EQ(o.used, o.transponder_index == t3);
        if (o.transponder_index == t3) {
            EXPECT_EQ(o.status, kObsGood);
            EXPECT_NEAR(o.residual, 0, 1e-6);
        }
    }
    for (const source_struct& src : f.s.sources) {
        const bool ofT3 = src.easting > 35000;
        EXPECT_EQ(src.used, ofT3);
    }
    // The external reliability names a survey observation of t3, not a row
    // of the worker's copy.
    const int32_t rel = f.s.Rx(t3).reliability_observation;
    ASSERT_GE(rel, 0);
    ASSERT_LT(rel, static_cast<int32_t>(f.s.observations.size()));
    EXPECT_EQ(f.s.Ob(rel).transponder_index, t3);

    // The busy cursor around each adjustment's passes (none for t2, which
    // failed before them), each put back.
    EXPECT_EQ(f.bridge.CursorHistory(),
              (std::vector<Ui::Cursor>{Ui::Cursor::AppStart, Ui::Cursor::Default,
                                       Ui::Cursor::AppStart, Ui::Cursor::Default}));
    // The first transponder's redraw is granted, the rest are coalesced into
    // the one at the end.
    EXPECT_EQ(f.rec.Redraws(), 2);
    EXPECT_TRUE(f.bridge.Messages().empty());
}

TEST(ComputeRun, NothingFlaggedGivesOnlyTheSeparationPass) {
    RunFixture f;
    f.s.Rx(Solvable(f.s, 1, 10)).selected = false;
    f.Start();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_TRUE(f.rec.ObserverCalls().empty());
    EXPECT_EQ(f.Lines(), kNoExceptions);
    EXPECT_EQ(f.current.load(), 1);
}

TEST(ComputeRun, StepModeOnSolvedAndFailedTransponders) {
    RunFixture f;
    Solvable(f.s, 1, 10);
    const int bad = Lonely(f.s, 2, 20);
    Solvable(f.s, 3, 30);
    f.Start(/*stepMode=*/true);

    // A solved transponder: the next one is selected, then the worker waits.
    ASSERT_TRUE(f.PumpUntilWaiting());
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 0", "refresh 0 valid 3 ''", "select 1"}));
    EXPECT_EQ(f.current.load(), 1);
    // A Step while the worker works does not pass the next wait; one while it
    // waits releases it for one transponder.
    f.rec.Clear();
    f.compute->Step();
    ASSERT_TRUE(f.bridge.PumpUntil([&] { return f.rec.ObserverCalls().size() >= 2; }));
    ASSERT_TRUE(f.PumpUntilWaiting());
    // A failed transponder: no selection, the worker stays on it.
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 1", "refresh 1 invalid 1 'less than 2 obs'"}));
    EXPECT_EQ(f.current.load(), 1);
    // The next Step computes it again: its line moves to the end.
    f.report.Add("marker");
    f.rec.Clear();
    f.compute->Step();
    ASSERT_TRUE(f.bridge.PumpUntil([&] { return f.rec.ObserverCalls().size() >= 2; }));
    ASSERT_TRUE(f.PumpUntilWaiting());
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 1", "refresh 1 invalid 1 'less than 2 obs'"}));
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(f.report.Lines()[1].text, "marker");
    EXPECT_EQ(f.s.Rx(bad).status, kRxFailed);

    // Resume leaves step mode: the failed one is computed once more and then
    // passed over (the index always moves on outside step mode).
    f.rec.Clear();
    f.compute->Resume();
    EXPECT_FALSE(f.compute->StepMode());
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 1", "refresh 1 invalid 1 'less than 2 obs'",
                                        "select 2", "show 2", "refresh 2 valid 3 ''"}));
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(f.SeparationLines(), 1u);
}

TEST(ComputeRun, StepModeWaitsAfterTheLastTransponderToo) {
    RunFixture f;
    Solvable(f.s, 1, 10);
    f.Start(true);
    ASSERT_TRUE(f.PumpUntilWaiting());
    EXPECT_EQ(f.SeparationLines(), 0u);
    f.compute->Step();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.SeparationLines(), 1u);
    EXPECT_EQ(f.rec.ObserverCalls(), (std::vector<std::string>{"show 0", "refresh 0 valid 3 ''"}));
    // At every wait and at the end the pending redraw is drawn.
    EXPECT_EQ(f.rec.Redraws(), 1);
}

TEST(ComputeRun, PauseBeforeATransponderAndSetRegistration) {
    RunFixture f;
    Solvable(f.s, 1, 10);
    Solvable(f.s, 2, 20);
    f.Make();
    // A registration while no run is under way applies at once.
    EXPECT_TRUE(f.compute->WhileWaiting([] {}));
    f.compute->Pause();
    f.Start();
    ASSERT_TRUE(f.PumpUntilWaiting());
    EXPECT_TRUE(f.compute->PauseRequested());
    EXPECT_TRUE(f.rec.ObserverCalls().empty());

    // While the worker waits: new arrays (the old ones freed), second sets current.
    auto parms = std::make_unique<std::vector<compute_parms_struct>>(2, f.s.P());
    auto limits = std::make_unique<std::vector<rejection_parms_struct>>(3, f.s.L());
    int32_t parmsIndex = 1, limitsIndex = 2;
    EXPECT_TRUE(f.compute->RegisterSets(
        ComputeSetAccess(parms.get(), &parmsIndex, limits.get(), &limitsIndex)));
    f.s.parms.clear();
    f.s.parms.shrink_to_fit();

    // The worker stays in its wait while a change runs, and a registration
    // made from inside a synchronised call is refused (the worker is busy).
    bool refusedInside = false;
    f.rec.onCall = [&](const std::string& call) {
        if (call == "show 0")
            refusedInside = !f.compute->WhileWaiting([] {});
    };
    f.compute->Resume();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_TRUE(refusedInside);
    // Both lines carry the registered sets' numbers.
    for (const ComputeReportLine& l : f.report.Lines()) {
        if (l.tag) {
            EXPECT_EQ(l.text.substr(40, 9), "   2    3") << l.text;
        }
    }
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10", "20"}));
}

TEST(ComputeRun, PauseInsideATransponderPublishesItAndKeepsMainThreadChanges) {
    RunFixture f;
    const int t0 = Solvable(f.s, 1, 10);
    Solvable(f.s, 2, 20);
    // Pause as the first adjustment's passes begin: the worker waits before
    // its first pass.
    bool paused = false;
    f.hooked.onBusy = [&] {
        if (!paused) {
            paused = true;
            f.compute->Pause();
        }
    };
    f.Start();
    ASSERT_TRUE(f.PumpUntilWaiting());
    EXPECT_TRUE(f.rec.ObserverCalls().empty());
    // The windows see the transponder in hand as it stands: current, its
    // observations selected.
    EXPECT_TRUE(f.s.Rx(t0).current);
    EXPECT_EQ(f.s.Rx(t0).observation_count, 8);
    const int first = 0;
    EXPECT_EQ(f.s.Ob(first).status, kObsGood);
    EXPECT_TRUE(f.s.Ob(first).used);
    // The main thread changes records while the worker waits; the worker
    // reads them back, so what it does not write itself survives (as it
    // would if the adjustment worked on the records in place).
    record_extras_struct heading;
    heading.gyro = 42; // a pick's gyro plays no part
    f.s.observations.SetExtras(f.s.Ob(first), heading);
    f.s.Ob(first + 1).status = kObsRejected;
    f.s.Rx(t0).water_depth = 77;
    // Stop while paused inside the transponder: it is finished, report line
    // and notifications included, and the separation pass follows.
    f.compute->Stop();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 0", "refresh 0 valid 3 ''", "select 1"}));
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10"}));
    const auto lines = f.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), kNoExceptions);
    EXPECT_EQ(f.s.observations.Gyro(f.s.Ob(first)), 42);
    EXPECT_EQ(f.s.Ob(first + 1).status, kObsRejected);
    EXPECT_EQ(f.s.Ob(first + 2).status, kObsGood);
    EXPECT_EQ(f.s.Rx(t0).water_depth, 77);
    EXPECT_EQ(f.s.Rx(t0).status, kRxSolved);
    EXPECT_EQ(f.s.Rx(1).status, kRxNotComputed);
    EXPECT_EQ(f.current.load(), 1);
    // Nothing was pending at the pause; the transponder's own redraw was granted.
    EXPECT_EQ(f.rec.Redraws(), 1);
}

TEST(ComputeRun, StopDuringATransponderFinishesIt) {
    RunFixture f;
    for (int i = 1; i <= 4; ++i)
        Solvable(f.s, i, 10 * i);
    // Stop from the main thread while the second adjustment runs.
    int busy = 0;
    f.hooked.onBusy = [&] {
        if (++busy == 2)
            f.compute->Stop();
    };
    f.Start();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(f.SeparationLines(), 1u);
    EXPECT_EQ(f.rec.ObserverCalls().back(), "select 2");
    EXPECT_EQ(f.current.load(), 2);
}

// Helpers adjust ahead on copies: positions carried by the records go with
// them, and every result is the one the worker alone gives.
TEST(ComputeRun, OwnPositionsAdjustedAheadGiveTheOneThreadRun) {
    std::vector<std::string> results[2];
    for (int run = 0; run < 2; ++run) {
        RunFixture f;
        for (int i = 1; i <= 6; ++i) {
            const int t = Solvable(f.s, i, 10 * i);
            f.s.Rx(t).preplot_depth = f.s.Rx(t).current_depth = 40; // adjusted ahead
        }
        // Every other observation has its shot's position in its own record.
        for (std::size_t k = 0; k < f.s.observations.size(); k += 2) {
            FB_struct& o = f.s.observations[k];
            const source_struct& src = f.s.sources[static_cast<std::size_t>(o.source_index)];
            record_extras_struct ex;
            ex.own_position = true;
            ex.own_easting = src.easting;
            ex.own_northing = src.northing;
            f.s.observations.SetExtras(o, ex);
            o.source_index = -1;
        }
        ComputeRunSettings st = f.Settings();
        st.threads = run == 0 ? 1 : 4;
        f.Start(st);
        ASSERT_TRUE(f.PumpUntilEnded());
        for (int t = 0; t < 6; ++t) {
            const receiver_struct& r = f.s.Rx(t);
            EXPECT_EQ(r.status, kRxSolved) << t;
            EXPECT_EQ(r.observation_count, 8) << t;
            EXPECT_NEAR(r.current_easting, 10000.0 * (t + 1), 1e-6) << t;
            EXPECT_NEAR(r.current_northing, 5000, 1e-6) << t;
            results[run].push_back(
                Format("%a %a %d", r.current_easting, r.current_northing, r.observation_count));
        }
        for (const FB_struct& o : f.s.observations)
            results[run].push_back(Format("%d %d %a %a", o.status, o.used, o.adjusted, o.residual));
        const std::vector<std::string> lines = f.Lines();
        results[run].insert(results[run].end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(ComputeRun, FatalErrorsEndTheRunWithoutSeparationPass) {
    struct Case {
        const char* name;
        int (*make)(TestSurvey&, double, double);
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"weight matrix",
         BadWeight,
         {"Cannot create weight matrix\n\nCheck that a priori SD is greater than 0"}},
        {"polynomial",
         BadPolynomial,
         {"Singular matrix", "Unable to compute polynomial coefficients"}},
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.s.suppress = false;
        Solvable(f.s, 1, 10);
        const int bad = c.make(f.s, 2, 20);
        Solvable(f.s, 3, 30);
        f.Start();
        ASSERT_TRUE(f.PumpUntilEnded()) << c.name;
        EXPECT_EQ(f.Texts(), c.messages) << c.name;
        // No line for it, none after it, no separation pass.
        EXPECT_EQ(f.Lines().size(), 1u) << c.name;
        EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10"})) << c.name;
        EXPECT_TRUE(f.compute->EndedFatally()) << c.name;
        EXPECT_EQ(f.rec.ObserverCalls().back(), "select 1") << c.name;
        // Its record is left failed with "compute error", and the cursor is back.
        EXPECT_EQ(FormatFailureReasons(f.s.Rx(bad).failures), "compute error") << c.name;
        EXPECT_EQ(f.s.Rx(2).status, kRxNotComputed) << c.name;
        EXPECT_EQ(f.bridge.GetCursor(), Ui::Cursor::Default) << c.name;
        EXPECT_EQ(f.ended, 1) << c.name;
    }
}

TEST(ComputeRun, SingularMatrixQuestion) {
    struct Case {
        const char* name;
        bool suppress;
        int answer;
        std::vector<std::string> messages;
        std::vector<std::string> tagged;
    };
    const std::string question =
        "Cannot solve transponder 20 index 1 line 2\n\nContinue adjustment?";
    const Case cases[] = {
        {"suppressed", true, Ui::idYes, {}, {"10", "20", "30"}},
        {"shown, Yes", false, Ui::idYes, {"Singular matrix", question}, {"10", "20", "30"}},
        {"shown, No", false, Ui::idNo, {"Singular matrix", question}, {"10", "20"}},
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.s.suppress = c.suppress;
        f.bridge.QueueAnswer(Ui::idOK); // the inversion's box
        f.bridge.QueueAnswer(c.answer);
        Solvable(f.s, 1, 10);
        const int sing = Singular(f.s, 2, 20);
        Solvable(f.s, 3, 30);
        f.Start();
        ASSERT_TRUE(f.PumpUntilEnded()) << c.name;
        EXPECT_EQ(f.Texts(), c.messages) << c.name;
        if (!c.messages.empty()) {
            EXPECT_EQ(f.bridge.Messages()[1].buttons, Ui::mbYesNo) << c.name;
        }
        EXPECT_EQ(f.TaggedNumbers(), c.tagged) << c.name;
        EXPECT_EQ(f.SeparationLines(), 1u) << c.name; // the pass runs after a No too
        EXPECT_EQ(f.s.Rx(sing).status, kRxFailed) << c.name;
        EXPECT_FALSE(f.compute->EndedFatally()) << c.name;
    }
}

TEST(ComputeRun, RecomputationMovesTheLineByKey) {
    RunFixture f;
    Lonely(f.s, 1, 10);
    Solvable(f.s, 2, 20);
    f.Start();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"10", "20"}));

    // The inputs are read again and the transponders land elsewhere: the
    // failed one (still flagged) is now second. A second run over the same
    // list replaces its line by key and appends it at the end.
    std::swap(f.s.transponders[0], f.s.transponders[1]);
    for (FB_struct& o : f.s.observations)
        o.transponder_index = 1 - o.transponder_index;
    f.current = 0;
    f.compute.reset();
    f.ended = 0;
    f.rec.Clear();
    f.Start();
    ASSERT_TRUE(f.PumpUntilEnded());
    EXPECT_EQ(f.rec.ObserverCalls(),
              (std::vector<std::string>{"show 1", "refresh 1 invalid 1 'less than 2 obs'"}));
    EXPECT_EQ(f.TaggedNumbers(), (std::vector<std::string>{"20", "10"}));
    EXPECT_EQ(f.SeparationLines(), 2u);
    EXPECT_EQ(f.report.Lines().back().text, "");
}

TEST(ComputeRun, ReleasingARunningWorkerEndsWithoutItsHandler) {
    RunFixture f;
    for (int i = 1; i <= 6; ++i)
        Solvable(f.s, i, 10 * i);
    f.Start();
    ASSERT_TRUE(f.bridge.PumpUntil([&] { return !f.rec.ObserverCalls().empty(); }));
    // The worker is now blocked in a synchronised call or busy: releasing it
    // keeps the main thread's side going until it has finished.
    f.compute.reset();
    f.bridge.Pump();
    EXPECT_EQ(f.ended, 0);
    EXPECT_EQ(f.SeparationLines(), 0u);
    EXPECT_LT(f.TaggedNumbers().size(), 6u);
}

TEST(ComputeRun, RunsInlineWithoutAQueue) {
    // The benchmark's mode: synchronised calls run on the worker itself.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    TestSurvey s;
    s.P().Rx_Int = 1e6f;
    for (int i = 1; i <= 3; ++i)
        Solvable(s, i, 10 * i);
    std::atomic<int32_t> current{0};
    ComputeReportList report;
    Recorder rec;
    TCompute compute(&rec, s.sources, s.transponders, s.observations, current);
    ComputeRunSettings st;
    st.copies = RunCopiesOf(s.P());
    st.sets = s.sets;
    st.reportList = &report;
    bool ended = false;
    ASSERT_TRUE(compute.Start(st, [&] { ended = true; }));
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended; }));
    EXPECT_EQ(report.Size(), 3u + kNoExceptions.size());
    EXPECT_EQ(compute.AdjustedCount(), 3);
    EXPECT_GT(compute.ObservationPasses(), 0);
}

// Random Pause, Step, Resume and Stop from the main thread, with sets
// registered (in newly allocated arrays) whenever the worker waits. Run under
// ThreadSanitizer in CI.
TEST(ComputeRunStress, RandomControlWithRegistrations) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        RunFixture f;
        for (int i = 1; i <= 30; ++i) {
            if (i % 7 == 0)
                Lonely(f.s, i, 10 * i);
            else if (i % 11 == 0)
                Singular(f.s, i, 10 * i);
            else
                Solvable(f.s, i, 10 * i);
        }
        std::vector<std::unique_ptr<std::vector<compute_parms_struct>>> parmsArrays;
        std::vector<std::unique_ptr<std::vector<rejection_parms_struct>>> limitArrays;
        int32_t parmsIndex = 0, limitsIndex = 0;
        ComputeRunSettings st = f.Settings(rng() % 2 == 0);
        st.redrawInterval = std::chrono::milliseconds(rng() % 3);
        f.Start(st);
        int registrations = 0;
        const bool stopEarly = round % 3 == 0;
        for (int op = 0; op < 400 && f.ended == 0; ++op) {
            switch (rng() % 6) {
            case 0:
                f.compute->Pause();
                break;
            case 1:
                f.compute->Step();
                break;
            case 2:
            case 3:
                f.compute->Resume();
                break;
            case 4:
                if (stopEarly && op > 20)
                    f.compute->Stop();
                break;
            default:
                break;
            }
            // The main thread reads and changes the survey whenever it likes.
            double sum = 0;
            for (const receiver_struct& r : f.s.transponders)
                sum += r.current_easting + r.status;
            for (const FB_struct& o : f.s.observations)
                sum += o.status + o.residual;
            EXPECT_TRUE(std::isfinite(sum));
            f.s.transponders[static_cast<size_t>(op) % f.s.transponders.size()].marked ^= true;
            if (f.compute->IsWaiting()) {
                const bool done = f.compute->WhileWaiting([&] {
                    parmsArrays.push_back(std::make_unique<std::vector<compute_parms_struct>>(
                        static_cast<size_t>(registrations % 3 + 1), f.s.P()));
                    limitArrays.push_back(
                        std::make_unique<std::vector<rejection_parms_struct>>(1, f.s.L()));
                    parmsIndex = registrations % 3;
                    f.compute->RegisterSets(ComputeSetAccess(parmsArrays.back().get(), &parmsIndex,
                                                             limitArrays.back().get(),
                                                             &limitsIndex));
                });
                registrations += done;
            }
            f.bridge.Pump();
            if (rng() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
        }
        f.compute->Resume();
        f.compute->Stop();
        ASSERT_TRUE(f.PumpUntilEnded()) << "round " << round;
        // At most one line per transponder, and the pass closes the list.
        auto tagged = f.TaggedNumbers();
        std::sort(tagged.begin(), tagged.end());
        EXPECT_EQ(std::adjacent_find(tagged.begin(), tagged.end()), tagged.end());
        EXPECT_EQ(f.SeparationLines(), 1u);
        EXPECT_EQ(f.report.Lines().back().text, "");
        EXPECT_EQ(f.bridge.GetCursor(), Ui::Cursor::Default);
    }
}

// ---------------------------------------------------------------------------
// Adjusting ahead on helper threads

namespace {

// Transponders with a preplot depth (so helpers adjust them ahead) hearing
// shared sources; each also hears one source twice in a row, one again
// later, and names a source outside the source vector. A few fail on too few
// observations.
void SharedSourceSurvey(TestSurvey& s, int count) {
    const int columns = count + 3;
    for (int c = 0; c < columns; ++c)
        for (int r = -1; r <= 1; ++r)
            s.Source(800.0 * c, 5000 + 700.0 * r);
    for (int t = 0; t < count; ++t) {
        const double e = 800.0 * t + 1200, n = 5000;
        const int rx = s.Transponder(e + 3, n - 2, 50);
        Key(s.Rx(rx), 1, t + 1, 1);
        if (t % 9 == 4) {
            s.Obs(rx, 3 * t, 'H', s.Horizontal(3 * t, e, n));
            continue;
        }
        for (int c = t; c < t + 4; ++c)
            for (int r = 0; r < 3; ++r) {
                const int src = 3 * c + r;
                s.Obs(rx, src, 'H', s.Horizontal(src, e, n) + 0.01 * ((c + r) % 3 - 1));
            }
        const int last = 3 * (t + 3) + 2;
        s.Obs(rx, last, 'H', s.Horizontal(last, e, n) + 0.02);
        s.Obs(rx, 3 * t + 4, 'H', s.Horizontal(3 * t + 4, e, n));
        s.Obs(rx, static_cast<int>(s.sources.size()) + 7, 'H', 100);
    }
}

struct AheadRun {
    std::vector<std::string> calls, lines, transponders, observations;
    // What the window could read at each observer call: every result field
    // and flag of the survey.
    std::vector<std::string> seen;
};

// The survey as the main thread sees it, every field a run writes.
std::string SurveyState(const TestSurvey& s, int32_t current) {
    std::string out = std::to_string(current);
    for (const receiver_struct& r : s.transponders)
        out += Format("|%d %d %d %d %d %a %a", r.status, r.current, r.selected, r.result_valid,
                      r.observation_count, r.current_easting, r.current_northing);
    for (const FB_struct& o : s.observations)
        out += Format("|%d %d %d %a %a", o.status, o.used, o.pick_plot, o.residual, o.w_test);
    for (const source_struct& src : s.sources)
        out += src.used ? '1' : '0';
    return out;
}

// A whole run with that many adjusters. meddle: the main thread writes, between
// its synchronised calls, every flag and screen point it owns during a run.
AheadRun RunAhead(int threads, bool meddle) {
    RunFixture f;
    SharedSourceSurvey(f.s, 40);
    ComputeRunSettings st = f.Settings();
    st.threads = threads;
    st.redrawInterval = std::chrono::milliseconds(0);
    std::vector<std::string> seen;
    if (!meddle)
        f.rec.onCall = [&](const std::string& call) {
            seen.push_back(call + ": " + SurveyState(f.s, f.current));
        };
    f.Start(st);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (f.ended == 0 && std::chrono::steady_clock::now() < deadline) {
        if (meddle) {
            for (receiver_struct& r : f.s.transponders) {
                r.marked = !r.marked;
                r.current = !r.current;
                ++r.screen_x;
            }
            for (source_struct& src : f.s.sources) {
                src.used = !src.used;
                src.marked = !src.marked;
                ++src.screen_x;
                --src.screen_y;
            }
            for (FB_struct& o : f.s.observations) {
                o.used = !o.used;
                o.pick_plot = !o.pick_plot;
            }
        }
        if (f.bridge.Pump(1) == 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(f.ended, 1);
    AheadRun out;
    out.calls = f.rec.ObserverCalls();
    out.lines = f.Lines();
    for (const receiver_struct& r : f.s.transponders)
        out.transponders.push_back(
            Format("%d %d %d %d %d %a %a %a %a %a %d", r.status, r.failures, r.result_valid,
                   r.selected, r.observation_count, r.current_easting, r.current_northing,
                   r.current_depth, static_cast<double>(r.unit_variance),
                   static_cast<double>(r.ext_reliability), r.reliability_observation));
    for (const FB_struct& o : f.s.observations)
        out.observations.push_back(Format("%d %a %a %a %a %a %a", o.status, o.sd, o.adjusted,
                                          o.computed, o.residual, o.w_test, o.mdb));
    f.rec.onCall = nullptr;
    out.seen = std::move(seen);
    return out;
}

} // namespace

// Transponders adjusted ahead are published one by one, each with its own
// observer calls: at every call the window sees the survey exactly as with
// one adjuster, never the results of a transponder not yet shown.
TEST(ParallelCompute, EveryObserverCallSeesTheSurveyOfOneAdjuster) {
    const AheadRun one = RunAhead(1, false);
    const AheadRun eight = RunAhead(8, false);
    ASSERT_EQ(one.calls, eight.calls);
    ASSERT_EQ(one.seen.size(), eight.seen.size());
    ASSERT_GT(one.seen.size(), 80u);
    for (size_t i = 0; i < one.seen.size(); ++i)
        ASSERT_EQ(one.seen[i], eight.seen[i]) << "at call " << i;
}

// The helpers copy their transponders' records off the main thread while it
// writes the flags and screen points it owns (under ThreadSanitizer in CI);
// the results are those of one adjuster left alone.
TEST(ParallelCompute, HelpersCopyWhileTheMainThreadWritesItsFlags) {
    const AheadRun one = RunAhead(1, false);
    const AheadRun eight = RunAhead(8, true);
    ASSERT_EQ(one.lines.size(), 40u + kNoExceptions.size());
    EXPECT_EQ(one.calls, eight.calls);
    EXPECT_EQ(one.lines, eight.lines);
    EXPECT_EQ(one.transponders, eight.transponders);
    EXPECT_EQ(one.observations, eight.observations);
    int solved = 0;
    for (const std::string& t : one.transponders)
        solved += t[0] == '0' + kRxSolved;
    EXPECT_GT(solved, 30);
}
