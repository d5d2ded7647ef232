#include "app/Fbmaincore.h"

#include "Apptestsupport.h"
#include "app/Outputgolden.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "engine/Computethread.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using apptest::PickRecord;
using apptest::Receiver;
using apptest::Shot;

namespace fs = std::filesystem;

namespace {

// A project with three transponders on one line, heard by a few shots, and
// options that pass the check.
class ComputeControl : public apptest::CoreFixture {
protected:
    ComputeControl() {
        lodrex_parms_struct& p = core.Parms();
        ProjectManager().SetDefaults(p, {1200, 900, 0, 0});
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = dir.Path().string();
        p.Output_Folder = dir.File("out/run");
        p.Source_Matching = 0;
        p.Fb_Formats = {apptest::Delimited("dhSsRrnTx")};
        SourceVector shots;
        std::string picks;
        for (int k = 0; k < 6; ++k) {
            shots.push_back(Shot(200, 3600 + 10 * k, 1001, k + 1, 1000.0 + 50 * k, 0));
            shots.back().water_depth = 7;
            for (int t = 0; t < 3; ++t)
                picks += PickRecord(shots.back(), 5001, 101 + t, 200 + 10 * k + t);
        }
        apptest::WriteSources(dir.File("s.s"), shots);
        apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 1000, 100),
                                                  Receiver(5001, 102, 1, "", 1100, 100),
                                                  Receiver(5001, 103, 1, "", 1200, 100)});
        File("d.txt", picks);
        Use(kSourcePage, {{"s.s"}});
        Use(kReceiverPage, {{"r.r"}});
        Use(kDataPage, {{"d.txt"}});
    }
};

} // namespace

TEST_F(ComputeControl, StartRefusesWhatItCannotCompute) {
    // A data file without a format: the data page is brought forward.
    Use(kDataPage, {{"d.txt", 1, 0}});
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "At least one data file has no format defined.\n\nSet the file "
                                  "format(s) or remove the file(s)\n\nData file: d.txt"}));
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Warning);
    EXPECT_EQ(hooks.pagesShown, std::vector<int>{kDataPage});

    // A format number that names no format of the list is no format either:
    // the start is refused, naming that file, and nothing is read with some
    // other format.
    File("e.txt", "");
    Use(kDataPage, {{"d.txt"}, {"e.txt", 1, 2}});
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "At least one data file has no format defined.\n\nSet the file "
                                  "format(s) or remove the file(s)\n\nData file: e.txt"}));
    EXPECT_TRUE(core.Transponders().empty());
    // Many are named by the first few.
    Use(kDataPage,
        {{"a", 1, 0}, {"b", 1, 0}, {"d.txt"}, {"c", 1, 3}, {"d", 1, 0}, {"e", 1, 0}, {"f", 1, 0}});
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts()[0].find("\n\nData files: a, b, c, d, e and 1 more"), std::string::npos)
        << MessageTexts()[0];

    // Once the file has a format it is read, and the run may start.
    Use(kDataPage, {{"d.txt"}, {"e.txt", 1, 1}});
    bridge.Clear();
    EXPECT_TRUE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(core.Transponders().size(), 3u);

    // No transponder in the inputs read.
    Use(kDataPage, {{"d.txt"}});
    ASSERT_TRUE(core.LoadInputs(true));
    core.Transponders().clear();
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No transponders"});
    EXPECT_EQ(core.ComputeReport(), nullptr);

    // Transponders, but none flagged for compute: said so, nothing prepared.
    ASSERT_TRUE(core.LoadInputs(true));
    for (receiver_struct& t : core.Transponders())
        t.selected = t.current = false;
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No transponder is flagged for compute"});
    EXPECT_EQ(core.ComputeReport(), nullptr);
    EXPECT_FALSE(core.Transponders()[0].current);

    // A failing option: its group opens. The changed options were registered
    // on the way, and the project still offers to be saved.
    File("d.txt", PickRecord(Shot(200, 3600, 1001, 1), 5001, 101, 200));
    core.UsedFilesChanged();
    core.Parms().Max_Iterations = 0;
    core.SetModified(true);
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Maximum iterations is 0"});
    EXPECT_EQ(hooks.groups, std::vector<int>{kGroupAdjustment});
    EXPECT_EQ(core.Sets()
                  .ParmsSets()
                  .at(static_cast<std::size_t>(core.Sets().ParmsIndex()))
                  .Max_Iterations,
              0);
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(core.ComputeReport(), nullptr);

    // Busy: nothing happens.
    core.Parms().Max_Iterations = 10;
    core.SetIdle(false);
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST_F(ComputeControl, StartPreparesTheSurveyAndTheReport) {
    ASSERT_TRUE(core.LoadInputs(true));
    ASSERT_EQ(core.Transponders().size(), 3u);
    core.Transponders()[0].selected = false;
    core.Parms().Use_Pinger_Depth = false;

    // Inputs unchanged: kept as they are, flags included.
    const int readings = hooks.readingStarted;
    ASSERT_TRUE(core.PrepareComputeRun(false));
    EXPECT_EQ(hooks.readingStarted, readings);
    EXPECT_FALSE(core.Transponders()[0].selected);
    for (const source_struct& s : core.Sources()) {
        EXPECT_EQ(s.working_depth, s.water_depth);
        EXPECT_FALSE(s.used);
    }
    EXPECT_TRUE(fs::is_directory(dir.File("out/run")));
    ASSERT_NE(core.ComputeReport(), nullptr);
    EXPECT_EQ(core.ComputeReportFileName(), dir.File("out/run/fbreport.00.txt"));
    EXPECT_FALSE(core.ComputeReportFile().written);

    // Stale inputs are read again and every transponder is to be computed;
    // Step begins at the list's item, Start always at the first.
    core.MarkInputsStale();
    core.Parms().Use_Pinger_Depth = true;
    core.Parms().Pinger_Depth = 6;
    ASSERT_TRUE(core.PrepareComputeRun(true, 2));
    EXPECT_EQ(hooks.readingStarted, readings + 1);
    EXPECT_FALSE(core.InputsStale());
    for (const receiver_struct& t : core.Transponders())
        EXPECT_TRUE(t.selected);
    EXPECT_EQ(core.CurrentTransponder(), 2);
    EXPECT_TRUE(core.Transponders()[2].current);
    for (const source_struct& s : core.Sources())
        EXPECT_EQ(s.working_depth, 6);
    ASSERT_TRUE(core.PrepareComputeRun(true, 3)); // outside the list
    EXPECT_EQ(core.CurrentTransponder(), 0);
    ASSERT_TRUE(core.PrepareComputeRun(false, 2));
    EXPECT_EQ(core.CurrentTransponder(), 0);

    // One list for successive runs, with the name chosen when it began, even
    // though a file of that name has appeared since; a new list clears the
    // sets' in-use flags.
    testsupport::WriteFile(dir.File("out/run/fbreport.00.txt"), "");
    core.Sets().ParmsSets()[0].In_Use = true;
    ASSERT_TRUE(core.PrepareComputeRun(false));
    EXPECT_EQ(core.ComputeReportFileName(), dir.File("out/run/fbreport.00.txt"));
    EXPECT_TRUE(core.Sets().ParmsSets()[0].In_Use);
    Use(kDataPage, {{"d.txt"}}); // a used list changed between runs: the list goes
    EXPECT_EQ(core.ComputeReport(), nullptr);
    EXPECT_FALSE(core.WriteComputeReport());
    ASSERT_TRUE(core.PrepareComputeRun(false));
    EXPECT_EQ(core.ComputeReportFileName(), dir.File("out/run/fbreport.01.txt"));
    EXPECT_FALSE(core.Sets().ParmsSets()[0].In_Use);
}

TEST_F(ComputeControl, RunSettingsComeFromTheRecordAndTheRegistry) {
    lodrex_parms_struct& p = core.Parms();
    p.Use_Pinger_Depth = true;
    p.Pinger_Depth = 4.5f;
    p.Scale = 1.25f;
    p.Tat = 3;
    p.Compute_Depth = true;
    core.RegisterParameterSet();
    const ComputeRunSettings s = core.MakeComputeRunSettings(true);
    EXPECT_TRUE(s.copies.Use_Pinger_Depth);
    EXPECT_EQ(s.copies.Pinger_Depth, 4.5f);
    EXPECT_EQ(s.copies.Scale, 1.25f);
    EXPECT_EQ(s.copies.Tat, 3.0f);
    EXPECT_TRUE(s.copies.Compute_Depth);
    EXPECT_EQ(&s.sets.Parms(), &core.Sets().ParmsSets().at(0));
    EXPECT_EQ(s.suppressErrorMessages, &p.Suppress_Error_Messages);
    ASSERT_NE(core.ComputeReport(), nullptr);
    EXPECT_EQ(s.reportList, core.ComputeReport());
    EXPECT_TRUE(s.stepMode);

    // While a run is under way a changed used list keeps the list it writes.
    core.ComputeStarted();
    EXPECT_FALSE(core.Idle());
    EXPECT_TRUE(core.OutputsPending());
    core.UsedFilesChanged();
    EXPECT_NE(core.ComputeReport(), nullptr);
    core.SetModified(false);
    // The run solved a transponder (one that solved none leaves nothing
    // pending).
    receiver_struct solved;
    solved.status = kRxSolved;
    solved.result_valid = true;
    core.Transponders().push_back(solved);
    core.ComputeTerminated();
    EXPECT_TRUE(core.Idle());
    EXPECT_TRUE(core.Modified());
    EXPECT_TRUE(core.OutputsPending());

    // Output SPS refuses results of inputs changed since, and they stay pending.
    bridge.Clear();
    EXPECT_FALSE(core.OutputSps().ran);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kOutputInputsStaleText});
    EXPECT_TRUE(core.OutputsPending());
}

// Step with no run under way: the worker computes the chosen transponder and
// waits; Resume runs on to the end, and the core is idle again.
TEST(ComputeControlRun, StepStartsAtTheChosenTransponder) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    testsupport::TempDir dir;
    TFBMainCore core(dir.Path().string());
    lodrex_parms_struct& p = core.Parms();
    ProjectManager().SetDefaults(p, {1200, 900, 0, 0});
    p.Src_Folder = p.Rx_Folder = p.Fb_Folder = p.Output_Folder = dir.Path().string();
    p.Source_Matching = 0;
    p.Suppress_Error_Messages = true;
    p.Fb_Formats = {apptest::Delimited("dhSsRrnTx")};
    const SourceVector shots = {Shot(200, 3600, 1001, 1, 1000, 0),
                                Shot(200, 3610, 1001, 2, 1100, 0)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    testsupport::WriteFile(dir.File("d.txt"), PickRecord(shots[0], 5001, 101, 200) +
                                                  PickRecord(shots[1], 5001, 102, 200));
    core.UsedFiles(kSourcePage) = {{"s.s"}};
    core.UsedFiles(kReceiverPage) = {{"r.r"}};
    core.UsedFiles(kDataPage) = {{"d.txt"}};
    core.UsedFilesChanged();

    int ended = 0;
    TCompute* worker = core.StartComputeRun(nullptr, nullptr, true, 1, [&] {
        ++ended;
        EXPECT_TRUE(core.Idle()); // the core's part ran first
        EXPECT_EQ(core.RunState(), ComputeRunState::None);
    });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(bridge.PumpUntil([&] { return worker->IsWaiting(); }));
    EXPECT_EQ(core.RunState(), ComputeRunState::Waiting);
    ASSERT_EQ(core.ComputeReport()->Size(), 1u);
    EXPECT_EQ(core.ComputeReport()->Lines()[0].tag, MakeTransponderKey(5001, 102, 1));
    EXPECT_FALSE(core.Idle());
    core.ResumeRun();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }));
    EXPECT_EQ(core.Worker(), nullptr);
    EXPECT_TRUE(core.Idle());
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(core.ComputeReport()->Lines().front().tag, MakeTransponderKey(5001, 102, 1));
}

namespace {

// A run long enough to be caught computing: eight transponders heard by
// twenty-four shots each, a project file to save, the worker's calls queued until
// the test pumps them.
class RunControl : public ::testing::Test {
protected:
    RunControl() {
        core.SetHooks(&hooks);
        hooks.core = &core;
        lodrex_parms_struct& p = core.Parms();
        ProjectManager().SetDefaults(p, {1200, 900, 0, 0});
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = p.Output_Folder = dir.Path().string();
        p.Source_Matching = 0;
        p.Suppress_Error_Messages = true;
        p.Fb_Formats = {apptest::Delimited("dhSsRrnTx")};
        SourceVector shots;
        ReceiverVector receivers;
        std::string picks;
        for (int t = 0; t < 8; ++t)
            receivers.push_back(Receiver(5001, 101 + t, 1, "", 1000 + 100 * t, 100));
        for (int k = 0; k < 24; ++k) {
            shots.push_back(Shot(200, 3600 + 10 * k, 1001, k + 1, 900 + 35 * k, 0));
            for (int t = 0; t < 8; ++t)
                picks += PickRecord(shots.back(), 5001, 101 + t, 200 + 7 * ((k + t) % 9));
        }
        apptest::WriteSources(dir.File("s.s"), shots);
        apptest::WriteReceivers(dir.File("r.r"), receivers);
        testsupport::WriteFile(dir.File("d.txt"), picks);
        core.UsedFiles(kSourcePage) = {{"s.s"}};
        core.UsedFiles(kReceiverPage) = {{"r.r"}};
        core.UsedFiles(kDataPage) = {{"d.txt"}};
        core.UsedFilesChanged();
        bridge.QueueAnswer(Ui::idNo); // no statistics yet
        EXPECT_TRUE(core.SaveProjectAs(dir.File("run.fbp")));
    }

    TCompute* Start(bool stepMode) {
        TCompute* worker = core.StartComputeRun(nullptr, nullptr, stepMode, 0, [this] { ++ended; });
        EXPECT_NE(worker, nullptr);
        return worker;
    }
    // A changed option that makes a new parameter set.
    void ChangeOption(int k) {
        core.Parms().Max_Iterations = 20 + k;
        core.SetModified(true);
    }

    Ui::ScriptedUiBridge bridge{Ui::ScriptedUiBridge::SyncMode::Queued};
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    apptest::RecordingHooks hooks;
    TFBMainCore core{dir.Path().string()};
    int ended = 0;
};

} // namespace

// Saving after an option change while the worker computes must not touch the
// sets it reads: the registration waits for the run's end (the status line
// says so), and the project file is written all the same. Run under
// ThreadSanitizer, a registration racing the worker's reads fails the test.
TEST_F(RunControl, SavingWhileTheWorkerComputesDefersTheOptions) {
    Start(false);
    EXPECT_EQ(core.RunState(), ComputeRunState::Running);
    ChangeOption(0);
    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    // Nothing was pumped: the worker cannot have reached its end.
    EXPECT_TRUE(core.OptionsRegistrationPending());
    EXPECT_NE(bridge.StatusTexts().back().find(kOptionsDeferredText), std::string::npos);
    EXPECT_FALSE(core.Modified());
    int k = 1;
    while (ended == 0) {
        // Right after each of its calls into the main thread the worker
        // computes again: the options change then.
        if (bridge.Pump(1) == 0) {
            std::this_thread::yield();
            continue;
        }
        ChangeOption(k++);
        if (k % 2 == 0) {
            ASSERT_NE(core.SaveProjectCommand(), SaveOutcome::Failed);
        } else {
            core.RegisterOptionsIfModified();
        }
    }
    // The end registered the options as they stood last.
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_EQ(core.Sets()
                  .ParmsSets()
                  .at(static_cast<std::size_t>(core.Sets().ParmsIndex()))
                  .Max_Iterations,
              20 + k - 1);
    EXPECT_EQ(bridge.StatusTexts().back().find(kOptionsDeferredText), std::string::npos);
    EXPECT_EQ(core.RunState(), ComputeRunState::None);
}

// The window learns of each wait and its end without polling: options
// changed while the worker computed are registered when it pauses, and
// options changed while it waits are registered at once.
TEST_F(RunControl, WaitsAreNotifiedAndRegisterTheOptions) {
    Start(false);
    ChangeOption(0);
    core.RegisterOptionsIfModified();
    ASSERT_TRUE(core.OptionsRegistrationPending());
    const std::size_t setsBefore = core.Sets().ParmsSets().size();
    core.PauseRun();
    ASSERT_TRUE(bridge.PumpUntil([&] {
        return !hooks.runStates.empty() && hooks.runStates.back() == ComputeRunState::Waiting;
    }));
    EXPECT_EQ(core.RunState(), ComputeRunState::Waiting);
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_EQ(core.Sets().ParmsSets().size(), setsBefore + 1);

    // While it waits a save registers at once.
    ChangeOption(1);
    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_EQ(core.Sets().ParmsSets().size(), setsBefore + 2);
    EXPECT_EQ(core.RunState(), ComputeRunState::Waiting);

    // Step: the wait ends, and the next one (after the transponder) is told.
    const int before = hooks.runStateChanged;
    core.StepRun();
    ASSERT_TRUE(bridge.PumpUntil([&] {
        return hooks.runStateChanged >= before + 2 && core.RunState() == ComputeRunState::Waiting;
    }));
    core.StopRun();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }));
    EXPECT_EQ(hooks.runStates.front(), ComputeRunState::Running); // the start
    EXPECT_EQ(hooks.runStates.back(), ComputeRunState::None);     // the end
    EXPECT_EQ(core.Worker(), nullptr);
}

// An option changed in its control during a run is shown as waiting from that
// moment until the run takes it up: while the worker computes, at its next
// wait or its end; while it waits, when Step (or Resume, or Stop) is pressed.
TEST_F(RunControl, AnOptionEditedDuringARunIsShownWaitingUntilTakenUp) {
    const auto noteShown = [this] {
        return !bridge.StatusTexts().empty() &&
               bridge.StatusTexts().back().find(kOptionsDeferredText) != std::string::npos;
    };
    const auto currentMaxSma = [this] {
        return core.Sets()
            .LimitSets()
            .at(static_cast<std::size_t>(core.Sets().LimitsIndex()))
            .Max_Sma;
    };
    const auto editMaxSma = [this](float value) {
        core.Parms().Max_Sma = value;
        core.ComputeOptionEdited();
    };

    // In step mode: the edit comes while the worker computes its first
    // transponder (nothing is pumped, so it cannot have waited yet).
    Start(true);
    ASSERT_EQ(core.RunState(), ComputeRunState::Running);
    editMaxSma(9);
    EXPECT_TRUE(core.Modified());
    EXPECT_TRUE(core.OptionsRegistrationPending());
    EXPECT_TRUE(noteShown());
    ASSERT_TRUE(bridge.PumpUntil([&] {
        return !hooks.runStates.empty() && hooks.runStates.back() == ComputeRunState::Waiting;
    }));
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_FALSE(noteShown());
    EXPECT_EQ(currentMaxSma(), 9.0f);

    // While it waits the edit waits for the next press.
    editMaxSma(11);
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(currentMaxSma(), 9.0f);
    core.RegisterOptionsIfModified(); // as the window does before it steps
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_FALSE(noteShown());
    EXPECT_EQ(currentMaxSma(), 11.0f);

    // Stepping on, an edit during the computation waits for the end.
    core.StepRun();
    editMaxSma(13);
    EXPECT_TRUE(noteShown());
    core.StopRun();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }));
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_FALSE(noteShown());
    EXPECT_EQ(currentMaxSma(), 13.0f);

    // With no run an edit only marks the project modified.
    bridge.Clear();
    editMaxSma(15);
    EXPECT_FALSE(core.OptionsRegistrationPending());
    EXPECT_TRUE(bridge.StatusTexts().empty());
}

// Open and a recent project while busy: nothing is saved, nothing opened, and
// the user is told why.
TEST_F(RunControl, OpenWhileComputingRefusesBeforeTheSaveQuestion) {
    const std::string other = dir.File("other.fbp");
    std::filesystem::copy_file(dir.File("run.fbp"), other);
    ASSERT_TRUE(core.OpenProjectCommand(other));
    ASSERT_EQ(core.RecentProjects(), std::vector<std::string>{dir.File("run.fbp")});
    core.UsedFilesChanged(); // modified: the save question would come
    Start(false);
    bridge.Clear();
    EXPECT_FALSE(core.OpenProjectCommand(dir.File("run.fbp")));
    EXPECT_FALSE(core.OpenRecentProject(0));
    EXPECT_FALSE(core.NewProject(dir.File("new.fbp"), {1200, 900, 0, 0}));
    std::vector<std::string> texts;
    for (const Ui::ScriptedMessage& m : bridge.Messages())
        texts.push_back(m.text);
    EXPECT_EQ(texts, std::vector<std::string>(3, kBusyComputingText));
    EXPECT_EQ(core.ProjectPath(), other);
    EXPECT_FALSE(fs::exists(dir.File("new.fbp")));
    EXPECT_TRUE(core.Modified());
    core.StopRun();
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }));
}

// ---------------------------------------------------------------------------
// The demo survey computed with one adjuster and with several side by side:
// every figure, report line, window call and file written is the same, also
// when the run is paused, stepped, given other options while it waits and
// stopped in the middle.

namespace {

std::string Bits(double x) {
    return Format("%a", x);
}

// The run's window calls in order; at the chosen counts of computed
// transponders it pauses or stops the worker, from inside the call, as a
// window would.
class ScriptedRunObserver final : public ComputeObserver, public LivePlotRedraw {
public:
    TFBMainCore* core = nullptr;
    int pauseAt = -1, stopAt = -1, shown = 0;
    std::vector<std::string> calls;

    void ShowComputedTransponder(int32_t index) override {
        calls.push_back("show " + std::to_string(index));
        ++shown;
        if (shown == pauseAt)
            core->Worker()->Pause();
        if (shown == stopAt)
            core->Worker()->Stop();
    }
    void SelectNextTransponder(int32_t index) override {
        calls.push_back("select " + std::to_string(index));
    }
    void RefreshTransponderItem(int32_t index, bool valid, int32_t status,
                                const std::string& text) override {
        calls.push_back(Format("refresh %d %d %d ", index, valid ? 1 : 0, status) + text);
    }
    // Redraws are coalesced by the clock, so their count is a matter of
    // timing in any run; only that the plots are drawn is checked.
    void RedrawNetworkPlot() override { ++redraws; }
    void RedrawPickPlot() override { ++redraws; }
    int redraws = 0;
};

struct RunScript {
    int pauseAt = -1; // pause after this many transponders, then step once
    int stopAt = -1;  // stop after this many
};

// Everything a run leaves, as text, so that a difference names its place.
struct RunRecord {
    int published = 0;
    int aheadable = 0;             // transponders with a preplot depth
    std::vector<std::string> read; // the observations as read
    std::vector<std::string> calls, lines, transponders, observations, messages;
    std::map<std::string, std::string> files; // every output and statistics file
};

// Fills out; stops at the first step the rest cannot go on from.
void ComputeDemo(int threads, const RunScript& script, RunRecord& out) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    const testsupport::DemoCopy app;

    apptest::RecordingHooks hooks;
    TFBMainCore core(app.Path().string());
    core.SetHooks(&hooks);
    core.StartUp({}, {1600, 1000, 0, 0});
    // The reading is part of the run.
    core.SetReadingThreads(threads);
    ASSERT_TRUE(core.OpenProjectCommand(app.ProjectFile()));
    bridge.Clear();
    for (const receiver_struct& r : core.Transponders())
        out.aheadable += r.preplot_depth >= 0.1 ? 1 : 0;
    for (const FB_struct& o : core.Observations())
        out.read.push_back(
            Format("%d %d %d %c ", o.source_index, o.transponder_index, o.extras, o.type) +
            Bits(o.raw));
    core.SetComputeThreads(threads);

    ScriptedRunObserver observer;
    observer.core = &core;
    observer.pauseAt = script.pauseAt;
    observer.stopAt = script.stopAt;
    int ended = 0;
    ASSERT_NE(core.StartComputeRun(&observer, &observer, false, -1, [&] { ++ended; }), nullptr);
    const auto waiting = [&] { return core.Worker() && core.Worker()->IsWaiting(); };
    if (script.pauseAt > 0) {
        ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0 || waiting(); },
                                     testsupport::kDemoRunTimeoutMs));
        ASSERT_TRUE(waiting()) << "the run ended before its pause";
        EXPECT_EQ(observer.shown, script.pauseAt);
        // Options changed while waiting hold for every later transponder.
        core.Parms().Max_Delta_Pos = 0.5f;
        core.RegisterParameterSet();
        core.Worker()->Step();
        ASSERT_TRUE(bridge.PumpUntil(
            [&] { return ended > 0 || (waiting() && observer.shown == script.pauseAt + 1); },
            testsupport::kDemoRunTimeoutMs));
        ASSERT_TRUE(waiting()) << "the run ended instead of stepping";
        EXPECT_EQ(observer.shown, script.pauseAt + 1);
        core.Worker()->Resume();
    }
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }, testsupport::kDemoRunTimeoutMs));
    out.published = observer.shown;
    out.calls = observer.calls;
    EXPECT_GT(observer.redraws, 0);
    ASSERT_NE(core.ComputeReport(), nullptr);
    for (const ComputeReportLine& l : core.ComputeReport()->Lines())
        out.lines.push_back(l.text);
    for (const receiver_struct& r : core.Transponders())
        out.transponders.push_back(
            Format("%d %d %d %d %d %d %d %d ", r.status, r.failures, r.result_valid, r.selected,
                   r.degrees_of_freedom, r.observation_count, r.rejected_count, r.iterations) +
            Bits(r.current_easting) + " " + Bits(r.current_northing) + " " + Bits(r.current_depth) +
            " " + Bits(r.unit_variance) + " " + Bits(r.semi_major) + " " + Bits(r.semi_minor) +
            " " + Bits(r.orientation) + " " + Bits(r.depth_sd) + " " + Bits(r.ext_reliability) +
            " " + std::to_string(r.reliability_observation) + " " + Bits(r.symmetry_e) + " " +
            Bits(r.symmetry_n) + " " + Bits(r.coefficients[0]) + " " + Bits(r.coefficients[1]) +
            " " + std::to_string(r.set_code));
    for (const FB_struct& o : core.Observations())
        out.observations.push_back(Format("%d %d %d ", o.status, o.used, o.pick_plot) + Bits(o.sd) +
                                   " " + Bits(o.adjusted) + " " + Bits(o.computed) + " " +
                                   Bits(o.residual) + " " + Bits(o.w_test) + " " + Bits(o.mdb));
    for (const Ui::ScriptedMessage& m : bridge.Messages())
        out.messages.push_back(m.text);

    EXPECT_TRUE(core.WriteComputeReport(outputgolden::FixedTime));
    EXPECT_TRUE(core.OutputSps(outputgolden::FixedTime).allWritten);
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    for (const char* folder : {"Output", "Project"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(app.Path() / folder))
            if (e.is_regular_file())
                out.files[fs::relative(e.path(), app.Path()).generic_string()] =
                    testsupport::ReadFile(e.path().string());
}

void ExpectSameRun(const RunRecord& one, const RunRecord& many) {
    EXPECT_EQ(one.read, many.read);
    EXPECT_EQ(one.published, many.published);
    EXPECT_EQ(one.calls, many.calls);
    EXPECT_EQ(one.lines, many.lines);
    EXPECT_EQ(one.transponders, many.transponders);
    EXPECT_EQ(one.observations, many.observations);
    EXPECT_EQ(one.messages, many.messages);
    ASSERT_EQ(one.files.size(), many.files.size());
    for (const auto& [name, bytes] : one.files) {
        const auto it = many.files.find(name);
        ASSERT_NE(it, many.files.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
}

} // namespace

TEST(ParallelCompute, EightAdjustersGiveTheOneAdjusterRunByteForByte) {
    RunRecord one, eight;
    ASSERT_NO_FATAL_FAILURE(ComputeDemo(1, {}, one));
    ASSERT_NO_FATAL_FAILURE(ComputeDemo(8, {}, eight));
    ASSERT_GT(one.published, 40);
    EXPECT_GT(one.aheadable, one.published / 2); // most are adjusted ahead
    EXPECT_GE(one.files.size(), 5u); // report, Output SPS files and their report, statistics
    ExpectSameRun(one, eight);
}

TEST(ParallelCompute, PauseStepOptionsAndStopGiveTheOneAdjusterRun) {
    const RunScript script{12, 30};
    RunRecord one, eight, full;
    ASSERT_NO_FATAL_FAILURE(ComputeDemo(1, script, one));
    ASSERT_NO_FATAL_FAILURE(ComputeDemo(8, script, eight));
    EXPECT_EQ(one.published, 30);
    ExpectSameRun(one, eight);
    // Up to the pause the run is the uninterrupted one; the options given
    // while it waited fail later transponders on their offset.
    ASSERT_NO_FATAL_FAILURE(ComputeDemo(8, {}, full));
    ASSERT_GT(full.lines.size(), 30u);
    EXPECT_EQ(std::vector<std::string>(one.lines.begin(), one.lines.begin() + 12),
              std::vector<std::string>(full.lines.begin(), full.lines.begin() + 12));
    EXPECT_NE(one.lines[20], full.lines[20]);
}
