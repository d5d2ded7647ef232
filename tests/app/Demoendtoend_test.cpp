// The demo survey through the whole workflow, as a user works it: open the
// project, let the worker compute every transponder, write the compute
// report and the Output SPS files, save, open again. The worker runs on its
// own thread; the test thread plays the main thread and pumps the scripted
// bridge, so every synchronised call and the end handler run here.
#include "app/Fbmaincore.h"

#include "Apptestsupport.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "engine/Maxseparation.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The generator's truth beside the demo: a few "name value" head lines, then
// one transponder a line.
struct DemoTruth {
    struct Position {
        double easting = 0, northing = 0, depth = 0;
    };
    std::map<std::string, double> head;
    std::map<std::pair<double, double>, Position> transponders; // by line and number
};

DemoTruth ReadTruth(const std::string& path) {
    DemoTruth truth;
    std::istringstream in(testsupport::ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            f.push_back(w);
        if (f.size() == 2)
            truth.head[f[0]] = AtofDot(f[1]);
        else if (f.size() == 6)
            truth.transponders[{AtofDot(f[0]), AtofDot(f[1])}] = {AtofDot(f[3]), AtofDot(f[4]),
                                                                  AtofDot(f[5])};
    }
    return truth;
}

// The main window's side of the run: counts the calls and checks that each
// comes on the main thread.
class RunObserver final : public ComputeObserver {
public:
    void ShowComputedTransponder(int32_t) override { Note(shown); }
    void SelectNextTransponder(int32_t) override { Note(selected); }
    void RefreshTransponderItem(int32_t, bool, int32_t, const std::string&) override {
        Note(refreshed);
    }
    int shown = 0, selected = 0, refreshed = 0, offMainThread = 0;

private:
    void Note(int& counter) {
        ++counter;
        offMainThread += Ui::IsMainThread() ? 0 : 1;
    }
};

std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    return t;
}

std::vector<std::string> MessageTexts(const Ui::ScriptedUiBridge& bridge) {
    std::vector<std::string> texts;
    for (const Ui::ScriptedMessage& m : bridge.Messages())
        texts.push_back(m.text);
    return texts;
}

constexpr ScreenGeometry kScreen{1600, 1000, 0, 0};

} // namespace

TEST(DemoEndToEnd, ComputedOutputSavedAndReopened) {
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installer(bridge);
    testsupport::DemoCopy app;
    const DemoTruth truth = ReadTruth((app.Path() / "demo_truth.txt").string());
    const double tolerance = truth.head.at("position_tolerance_m");
    ASSERT_GT(tolerance, 0);
    ASSERT_EQ(truth.transponders.size(), static_cast<std::size_t>(truth.head.at("transponders")));
    const std::string projectPath = (app.Path() / "Project" / "demo.fbp").string();

    // Open: every input is read, nothing to warn about.
    apptest::RecordingHooks hooks;
    TFBMainCore core(app.Path().string());
    core.SetHooks(&hooks);
    core.StartUp({}, kScreen);
    bridge.Clear();
    ASSERT_TRUE(core.OpenProjectCommand(projectPath));
    EXPECT_EQ(MessageTexts(bridge), std::vector<std::string>{});
    EXPECT_TRUE(core.Warnings().empty());
    ASSERT_FALSE(core.InputsStale());
    ASSERT_EQ(core.Transponders().size(), truth.transponders.size());
    EXPECT_EQ(core.Sources().size(), static_cast<std::size_t>(truth.head.at("sources")));
    // Every pick, and the two position constraints of each transponder.
    const auto picks = std::count_if(core.Observations().begin(), core.Observations().end(),
                                     [](const FB_struct& o) { return o.type == kObsPick; });
    EXPECT_EQ(picks, static_cast<long>(truth.head.at("picks")));
    EXPECT_EQ(core.Observations().size(),
              static_cast<std::size_t>(picks) + 2 * core.Transponders().size());
    EXPECT_TRUE(core.DataKinds().pickTimesRead);
    EXPECT_EQ(core.ComputeReport(), nullptr);

    // Start: the worker computes every transponder; the core releases it
    // after the end handler.
    RunObserver observer;
    int ended = 0;
    TCompute* worker = core.StartComputeRun(&observer, nullptr, false, -1, [&] { ++ended; });
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(core.Worker(), worker);
    EXPECT_FALSE(core.Idle());
    EXPECT_TRUE(core.OutputsPending());
    ASSERT_NE(core.ComputeReport(), nullptr);
    EXPECT_EQ(core.ComputeReportFileName(), JoinPath("Output", "fbreport.00.txt"));
    ASSERT_TRUE(bridge.PumpUntil([&] { return ended > 0; }, testsupport::kDemoRunTimeoutMs));
    EXPECT_EQ(core.Worker(), nullptr);
    EXPECT_EQ(core.RunState(), ComputeRunState::None);
    EXPECT_TRUE(core.Idle());
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(MessageTexts(bridge), std::vector<std::string>{}); // nothing moved apart

    const auto n = static_cast<int>(core.Transponders().size());
    EXPECT_EQ(observer.shown, n);
    EXPECT_EQ(observer.refreshed, n);
    EXPECT_EQ(observer.selected, n - 1); // never past the last one
    EXPECT_EQ(observer.offMainThread, 0);
    EXPECT_EQ(core.CurrentTransponder(), n);

    // Every transponder solved within the generator's tolerance.
    double worst = 0, sumSquares = 0, worstDepth = 0;
    for (const receiver_struct& r : core.Transponders()) {
        const std::string key = FormatGeneral(r.line) + " " + FormatGeneral(r.number);
        EXPECT_EQ(r.status, kRxSolved) << key << ": " << FormatFailureReasons(r.failures);
        EXPECT_TRUE(r.result_valid) << key;
        EXPECT_FALSE(r.selected) << key << ": a solved transponder is not computed again";
        const auto t = truth.transponders.find({r.line, r.number});
        ASSERT_NE(t, truth.transponders.end()) << key;
        const double error = std::hypot(r.current_easting - t->second.easting,
                                        r.current_northing - t->second.northing);
        EXPECT_LT(error, tolerance) << key;
        worst = std::max(worst, error);
        sumSquares += error * error;
        worstDepth = std::max(worstDepth, std::abs(r.current_depth - t->second.depth));
    }
    const auto rejected =
        std::count_if(core.Observations().begin(), core.Observations().end(),
                      [](const FB_struct& o) { return o.status == kObsAutoRejected; });
    std::printf("demo end to end: %d transponders, %zu sources, %zu observations (%ld rejected, "
                "%.0f blunders made); horizontal error worst %.3f m, RMS %.3f m; depth error "
                "worst %.3f m\n",
                n, core.Sources().size(), core.Observations().size(), static_cast<long>(rejected),
                truth.head.at("blunders"), worst, std::sqrt(sumSquares / n), worstDepth);

    // The report list: one tagged line per transponder, in computing order,
    // then the separation pass, which found nothing to move.
    const std::vector<ComputeReportLine>& lines = core.ComputeReport()->Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 5);
    for (int i = 0; i < n; ++i) {
        const receiver_struct& r = core.Transponders()[static_cast<std::size_t>(i)];
        ASSERT_TRUE(lines[static_cast<std::size_t>(i)].tag.has_value());
        EXPECT_EQ(*lines[static_cast<std::size_t>(i)].tag,
                  MakeTransponderKey(r.line, r.number, r.index));
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(n) + 1].text, kMaxSeparationHeading);
    EXPECT_EQ(lines[static_cast<std::size_t>(n) + 2].text, kMaxSeparationNoExceptions);

    // Report: the file holds the head, one column of options and every line.
    ASSERT_TRUE(core.WriteComputeReport(FixedTime));
    const std::string reportPath = (app.Path() / "Output" / "fbreport.00.txt").string();
    const std::string report = testsupport::ReadFile(reportPath);
    EXPECT_NE(report.find("Thursday 07 March 2024 - 02:05pm\r\n"), std::string::npos);
    EXPECT_NE(report.find(Format("%35s%12d\r\n", "Parameter Set:", 1)), std::string::npos);
    EXPECT_TRUE(core.Sets().ParmsSets().at(0).In_Use);
    for (const ComputeReportLine& l : lines)
        EXPECT_NE(report.find(l.text + "\r\n"), std::string::npos) << l.text;

    // Output SPS: one file per receiver line, every receiver positioned at
    // its transponder or between two of them.
    const OutputSpsResult output = core.OutputSps(FixedTime);
    ASSERT_TRUE(output.allWritten);
    EXPECT_FALSE(core.OutputsPending());
    EXPECT_EQ(output.files.size(), core.ReceiverLineIndex().size());
    for (const std::string& file : output.files)
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_TRUE(fs::is_regular_file(output.reportPath));
    EXPECT_EQ(core.StatusText(), "Project: demo");
    const ReceiverVector& receivers = core.Receivers();
    int interpolated = 0;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const receiver_struct& r = receivers[i];
        const std::string key = FormatGeneral(r.line) + " " + FormatGeneral(r.number);
        EXPECT_TRUE(r.output_positioned) << key;
        if (r.status != kRxInterpolated)
            continue;
        ++interpolated;
        // Transponders stand 100 m apart on every other receiver: an
        // interpolated receiver lies near the middle of its neighbours.
        ASSERT_TRUE(i > 0 && i + 1 < receivers.size()) << key;
        const receiver_struct& before = receivers[i - 1];
        const receiver_struct& after = receivers[i + 1];
        EXPECT_LT(
            std::hypot(r.output_easting - (before.output_easting + after.output_easting) / 2,
                       r.output_northing - (before.output_northing + after.output_northing) / 2),
            5.0)
            << key;
    }
    EXPECT_GT(interpolated, 0);

    // Save the project with its statistics, then open it again in a new
    // session: the results come back as they were.
    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_FALSE(core.Modified());
    ASSERT_TRUE(core.Close());

    bridge.Clear();
    TFBMainCore again(app.Path().string());
    again.StartUp({projectPath}, kScreen);
    EXPECT_EQ(again.ProjectPath(), projectPath);
    EXPECT_EQ(MessageTexts(bridge), std::vector<std::string>{});
    EXPECT_TRUE(again.Warnings().empty()); // the statistics fit the inputs
    ASSERT_EQ(again.Transponders().size(), core.Transponders().size());
    for (std::size_t t = 0; t < core.Transponders().size(); ++t) {
        const receiver_struct& was = core.Transponders()[t];
        const receiver_struct& is = again.Transponders()[t];
        EXPECT_EQ(is.status, kRxSolved) << t;
        EXPECT_TRUE(is.result_valid) << t;
        EXPECT_EQ(is.selected, was.selected) << t;
        EXPECT_EQ(is.current_easting, was.current_easting) << t;
        EXPECT_EQ(is.current_northing, was.current_northing) << t;
        EXPECT_EQ(is.current_depth, was.current_depth) << t;
        EXPECT_EQ(is.set_code, kNoSetCode) << t; // the sets were the other session's
    }
    ASSERT_EQ(again.Observations().size(), core.Observations().size());
    int differing = 0;
    for (std::size_t i = 0; i < core.Observations().size(); ++i) {
        const FB_struct& was = core.Observations()[i];
        const FB_struct& is = again.Observations()[i];
        differing +=
            is.status != was.status || is.residual != was.residual || is.w_test != was.w_test;
    }
    EXPECT_EQ(differing, 0);
    // Nothing is left to compute: a new Start finds no flagged transponder.
    EXPECT_EQ(std::count_if(again.Transponders().begin(), again.Transponders().end(),
                            [](const receiver_struct& r) { return r.selected; }),
              0);
}
