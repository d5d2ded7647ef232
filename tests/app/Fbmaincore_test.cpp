#include "app/Fbmaincore.h"

#include "Apptestsupport.h"
#include "app/Recentprojects.h"
#include "engine/Compute.h"
#include "input/Datafiles.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "synth/Synthobservations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

using apptest::CoreFixture;

namespace {

// A survey generated with its truth, written as the files of a project: two
// SPS source files listed latest first, a preplot file, picks in the
// "Marivane SPS V2.1" layout and ranges (H and L per record) in a delimited
// "User defined 2" layout.
class EndToEnd : public CoreFixture {
protected:
    void Generate() {
        synth::SimpleSurveyOptions so;
        so.transponder_count = 6;
        so.parallel_lines = 4;
        so.crossing_lines = 2;
        so.shots_per_line = 50;
        so.transponder_scatter = 0; // on the preplot line, so preplot = truth
        truth = synth::MakeSimpleSurveyTruth(so);
        synth::ObservationOptions oo;
        oo.max_horizontal_range = 800;
        oo.blunder_count = 2;
        events = synth::SimulateEvents(truth, oo);

        const std::size_t half = truth.sources.size() / 2;
        const SourceVector early(truth.sources.begin(), truth.sources.begin() + long(half));
        const SourceVector late(truth.sources.begin() + long(half), truth.sources.end());
        apptest::WriteSources(dir.File("late.s"), late);
        apptest::WriteSources(dir.File("early.s"), early);

        ReceiverVector preplot;
        for (const synth::TruthTransponder& t : truth.transponders)
            preplot.push_back(apptest::Receiver(t.line, t.number, 1, "HG", std::round(t.easting),
                                                std::round(t.northing)));
        for (int k = 0; k < 5; ++k)
            preplot.push_back(apptest::Receiver(5002, 101 + k, 1, "XX", 600000 + 50 * k, 6200000));
        apptest::WriteReceivers(dir.File("pre.r"), preplot);

        synth::ObservationFileSpec picks;
        picks.name = "picks.txt";
        picks.format = synth::MakeFormat(kFileFormatMarivaneSps21);
        synth::ObservationFileSpec ranges;
        ranges.name = "ranges.csv";
        ranges.format = synth::MakeFormat(kFileFormatUser2, "dhSsRrnHL", kFormatDelimited, ",");
        ranges.content.picks = false;
        std::string error;
        ASSERT_TRUE(synth::WriteObservationFiles(dir.Path().string(), truth, events,
                                                 {picks, ranges}, generated, &error))
            << error;

        ProjectManager pm;
        lodrex_parms_struct p;
        pm.SetDefaults(p, {1600, 1000, 0, 0});
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = dir.Path().string();
        p.Src_Files = {"late.s", "early.s"};
        p.Rx_Files = {"pre.r"};
        p.Rx_Indexes = {0};
        p.Fb_Files = {"ranges.csv", "picks.txt"};
        p.Fb_Indexes = {1, 0};
        p.Fb_Formats = {picks.format, ranges.format};
        p.Source_Matching = 0;
        project = dir.File("Project/survey.fbp");
        std::filesystem::create_directories(dir.File("Project"));
        ASSERT_TRUE(pm.SaveProject(project, ProductVersionNumber(), p));
    }

    // Solves a few transponders with the engine, by the registered sets.
    void Compute(TFBMainCore& c) {
        c.RegisterParameterSet();
        ASSERT_TRUE(c.CheckComputeOptions());
        for (source_struct& s : c.Sources())
            s.working_depth = truth.source_depth;
        const ComputeSetAccess access = c.Sets().Access();
        const bool suppress = true;
        TransponderAdjuster adjuster(c.Sources(), c.Transponders(), c.Observations());
        adjuster.PrepareRun(RunCopiesOf(access.Parms()), &access, &suppress);
        for (int32_t t : {0, 2, 3})
            adjuster.AdjustTransponder(t);
        c.Transponders()[4].constrained = true;
        c.Transponders()[4].selected = false;
        c.Transponders()[5].status = kRxInterpolated; // saved as failed
    }

    synth::SurveyTruth truth;
    std::vector<synth::TruthEvent> events;
    synth::GeneratedObservationFiles generated;
    std::string project;
};

std::vector<int32_t> Statuses(const ReceiverVector& v) {
    std::vector<int32_t> s;
    for (const receiver_struct& r : v)
        s.push_back(r.status);
    return s;
}

} // namespace

TEST_F(EndToEnd, OpenReadComputeSaveAndRestore) {
    Generate();
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_FALSE(core.InputsStale());
    EXPECT_FALSE(core.Modified());
    EXPECT_EQ(core.StatusText(), "Project: survey");
    EXPECT_EQ(hooks.networkPlotShown, 1);

    // Sources: all of them; the early file is file 0 although listed second.
    const SourceVector& sources = core.Sources();
    ASSERT_EQ(sources.size(), truth.sources.size());
    const std::size_t half = truth.sources.size() / 2;
    std::map<std::pair<double, double>, const source_struct*> byId;
    for (const source_struct& s : sources)
        byId[{s.line, s.point}] = &s;
    for (std::size_t i = 0; i < truth.sources.size(); ++i) {
        const source_struct* s = byId[{truth.sources[i].line, truth.sources[i].point}];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->file_number, i < half ? 0 : 1);
        EXPECT_EQ(s->easting, truth.sources[i].easting);
        EXPECT_EQ(s->seconds, truth.sources[i].seconds);
    }
    EXPECT_EQ(core.Receivers().size(), truth.transponders.size() + 5);
    EXPECT_EQ(core.InputComponents(), (std::vector<std::string>{"HG", "XX"}));

    // Transponders: those the generator heard, in key order.
    std::set<int32_t> heard;
    for (const synth::TruthEvent& e : events)
        heard.insert(e.transponder);
    const ReceiverVector& transponders = core.Transponders();
    ASSERT_EQ(transponders.size(), heard.size());
    ASSERT_EQ(transponders.size(), 6u);
    for (std::size_t t = 0; t < transponders.size(); ++t) {
        EXPECT_EQ(transponders[t].number, truth.transponders[t].number);
        // A-priori positions from the preplot of the same points.
        EXPECT_NEAR(transponders[t].preplot_easting, truth.transponders[t].easting, 0.6);
        EXPECT_NEAR(transponders[t].preplot_northing, truth.transponders[t].northing, 0.6);
    }
    EXPECT_TRUE(transponders[0].current);
    EXPECT_TRUE(core.DataKinds().pickTimesRead);
    EXPECT_TRUE(core.DataKinds().rangesRead);
    EXPECT_FALSE(core.DataKinds().bearingsRead);

    // Observations: format 1 (the picks) first with one E/N pair per
    // transponder after them, then format 2; each linked to its shot and its
    // transponder and holding exactly the value written.
    const ObservationVector& obs = core.Observations();
    const std::vector<synth::TruthObservation>& picks = generated.files[0];
    const std::vector<synth::TruthObservation>& ranges = generated.files[1];
    ASSERT_EQ(picks.size(), events.size());
    ASSERT_EQ(ranges.size(), 2 * events.size());
    const std::size_t constraints = 2 * transponders.size();
    ASSERT_EQ(obs.size(), picks.size() + constraints + ranges.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        if (i >= picks.size() && i < picks.size() + constraints) {
            EXPECT_TRUE(IsConstraintObservation(obs, obs[i])) << i;
            continue;
        }
        const synth::TruthObservation& w =
            i < picks.size() ? picks[i] : ranges[i - picks.size() - constraints];
        const FB_struct& o = obs[i];
        ASSERT_GE(o.source_index, 0) << i;
        ASSERT_GE(o.transponder_index, 0) << i;
        const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
        const source_struct& ts = truth.sources[static_cast<std::size_t>(w.source)];
        EXPECT_EQ(s.line, ts.line) << i;
        EXPECT_EQ(s.point, ts.point) << i;
        EXPECT_EQ(o.transponder_index, w.transponder) << i;
        EXPECT_EQ(o.type, w.type) << i;
        EXPECT_EQ(o.raw, w.value) << i;
    }

    // Compute some, save, and read the project again in a new session.
    Compute(core);
    const std::vector<int32_t> computed = Statuses(transponders);
    ASSERT_TRUE(std::count(computed.begin(), computed.end(), kRxSolved) +
                    std::count(computed.begin(), computed.end(), kRxFailed) >=
                3);
    core.SetModified(true);
    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_TRUE(FileExists(TransponderStatsFileName(project)));
    EXPECT_TRUE(FileExists(ObservationStatsFileName(project)));
    const ReceiverVector savedTransponders = transponders; // status 5 is now 1
    EXPECT_EQ(savedTransponders[5].status, kRxFailed);
    const ObservationVector savedObservations = obs;

    TFBMainCore again(dir.Path().string());
    apptest::RecordingHooks hooks2;
    again.SetHooks(&hooks2);
    ASSERT_TRUE(again.OpenProject(project));
    EXPECT_TRUE(again.Warnings().empty()) << again.Warnings().front();
    EXPECT_EQ(hooks2.timeSeriesEnabled, 1);
    const ReceiverVector& t2 = again.Transponders();
    ASSERT_EQ(t2.size(), savedTransponders.size());
    for (std::size_t t = 0; t < t2.size(); ++t) {
        const receiver_struct& a = savedTransponders[t];
        const receiver_struct& b = t2[t];
        EXPECT_EQ(b.status, a.status) << t;
        EXPECT_EQ(b.failures, a.failures) << t;
        EXPECT_EQ(b.selected, a.selected) << t;
        EXPECT_EQ(b.constrained, a.constrained) << t;
        EXPECT_EQ(b.iterations, a.iterations) << t;
        EXPECT_EQ(b.observation_count, a.observation_count) << t;
        EXPECT_EQ(b.rejected_count, a.rejected_count) << t;
        EXPECT_EQ(b.semi_major, a.semi_major) << t;
        if (a.status == kRxSolved) {
            EXPECT_EQ(b.current_easting, a.current_easting) << t;
            EXPECT_EQ(b.current_northing, a.current_northing) << t;
        }
    }
    const ObservationVector& o2 = again.Observations();
    ASSERT_EQ(o2.size(), savedObservations.size());
    std::size_t restored = 0;
    for (std::size_t i = 0; i < o2.size(); ++i) {
        if (!IsSavedObservation(savedObservations[i], savedTransponders))
            continue;
        const FB_struct& a = savedObservations[i];
        EXPECT_EQ(o2[i].status, a.status) << i;
        EXPECT_EQ(o2[i].residual, a.residual) << i;
        EXPECT_EQ(o2[i].w_test, a.w_test) << i;
        EXPECT_EQ(o2[i].sd, a.sd) << i;
        EXPECT_EQ(o2[i].pick_plot, a.pick_plot) << i;
        restored += a.status != 0 ? 1 : 0;
    }
    EXPECT_GT(restored, 100u);

    // Other inputs: the old statistics are not put onto other transponders.
    again.UsedFiles(kDataPage).erase(again.UsedFiles(kDataPage).begin());
    again.UsedFilesChanged();
    EXPECT_TRUE(again.InputsStale());
    ASSERT_TRUE(again.LoadInputs(true));
    for (const receiver_struct& r : again.Transponders())
        EXPECT_EQ(r.status, 0);
    ASSERT_EQ(again.Warnings().size(), 2u);
    EXPECT_NE(again.Warnings()[0].find("transponder statistics were not read"), std::string::npos);
    // The same inputs again: restored again.
    again.UsedFiles(kDataPage).insert(again.UsedFiles(kDataPage).begin(), {"ranges.csv", 1, 2});
    again.UsedFilesChanged();
    ASSERT_TRUE(again.LoadInputs(true));
    EXPECT_EQ(Statuses(again.Transponders()), Statuses(savedTransponders));
}

TEST_F(EndToEnd, StatisticsThatDoNotFitAreLeftOut) {
    Generate();
    ASSERT_TRUE(core.OpenProject(project));
    // A statistics file of another survey beside the project.
    testsupport::WriteFile(TransponderStatsFileName(project),
                           std::string(kTransponderStatsRecordSize * 2, '\0'));
    ASSERT_TRUE(core.LoadInputs(false));
    // Without its observation statistics beside it: neither is applied, and
    // each file is told apart.
    ASSERT_EQ(core.Warnings().size(), 2u);
    EXPECT_NE(core.Warnings()[0].find("does not hold one record for each of the 6 transponders"),
              std::string::npos);
    EXPECT_EQ(core.Warnings()[1], "The observation statistics were not read: " +
                                      ObservationStatsFileName(project) + " is missing");
    EXPECT_EQ(hooks.warnings, core.Warnings());
}

// ---------------------------------------------------------------------------
// Start-up and close

TEST_F(CoreFixture, FirstStartAndClose) {
    core.StartUp({}, {1200, 900, 0, 0});
    // No "fb.prm" yet: one file error, an empty recent list, a Project folder.
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_NE(bridge.Messages()[0].text.find("fb.prm"), std::string::npos);
    EXPECT_TRUE(DirectoryExists(dir.File("Project")));
    EXPECT_TRUE(core.RecentProjects().empty());
    EXPECT_TRUE(hooks.moveLog.empty());
    EXPECT_EQ(core.Parms().Fb_Formats.size(), 1u);
    const window_placement_struct& n = core.Parms().Network_Wp;
    const window_placement_struct& p = core.Parms().Pick_Wp;
    EXPECT_EQ(n.Top, 0);
    EXPECT_EQ(n.Left, 800);
    EXPECT_EQ(n.Height, 300);
    EXPECT_EQ(n.Width, 400);
    EXPECT_EQ(p.Top, 300);
    EXPECT_EQ(p.Left, 900);
    EXPECT_EQ(p.Height, 225);
    EXPECT_EQ(p.Width, 300);
    EXPECT_TRUE(core.CloseQuery());
    EXPECT_TRUE(core.Close());
    EXPECT_TRUE(core.Closing());
    EXPECT_EQ(testsupport::ReadFile(dir.File("fb.prm")),
              std::string(kRecentProjectRecordSize, '\0'));
}

TEST_F(CoreFixture, RecentProjectsAcrossSessions) {
    ProjectManager pm;
    lodrex_parms_struct p;
    pm.SetDefaults(p, {1200, 900, 0, 0});
    const std::string a = dir.File("Project/a.fbp"), b = dir.File("Project/b.fbp");
    std::filesystem::create_directories(dir.File("Project"));
    ASSERT_TRUE(pm.SaveProject(a, ProductVersionNumber(), p));
    ASSERT_TRUE(pm.SaveProject(b, ProductVersionNumber(), p));
    // A project left in the application folder moves at start-up and the
    // command line names it where it was given.
    testsupport::WriteFile(dir.File("c.fbp"), testsupport::ReadFile(a));
    testsupport::WriteFile(dir.File("c.rsf"), "");

    core.StartUp({"Project/a.fbp"}, {1200, 900, 0, 0});
    EXPECT_EQ(core.ProjectPath(), a);
    EXPECT_EQ(hooks.moveLog.size(), 2u);
    EXPECT_TRUE(FileExists(dir.File("Project/c.rsf")));
    EXPECT_FALSE(core.Modified());
    ASSERT_TRUE(core.OpenProjectCommand(b));
    EXPECT_EQ(core.RecentProjects(), (std::vector<std::string>{a}));
    EXPECT_EQ(hooks.recent, core.RecentProjects());
    ASSERT_TRUE(core.Close());
    const std::string bytes = testsupport::ReadFile(dir.File("fb.prm"));
    ASSERT_EQ(bytes.size(), 3 * kRecentProjectRecordSize);
    EXPECT_EQ(bytes.substr(0, b.size() + 1), b + '\0');
    EXPECT_EQ(bytes.substr(kRecentProjectRecordSize, b.size() + 1), b + '\0');
    EXPECT_EQ(bytes.substr(2 * kRecentProjectRecordSize, a.size() + 1), a + '\0');

    // The next session lists b then a and opens the recent items.
    TFBMainCore next(dir.Path().string());
    bridge.Clear();
    next.StartUp({"missing.fbp"}, {1200, 900, 0, 0});
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Unable to find project file:\n\n    missing.fbp"}));
    EXPECT_TRUE(next.ProjectPath().empty());
    EXPECT_EQ(next.RecentProjects(), (std::vector<std::string>{b, a}));
    ASSERT_TRUE(next.OpenRecentProject(1));
    EXPECT_EQ(next.ProjectPath(), a);
    EXPECT_FALSE(next.OpenRecentProject(7));
}

// A project named on the command line from the application folder itself
// ("cd survey && lodrex synthetic.fbp") is moved into "Project" at start-up
// and opened from there, without a word that it cannot be found.
TEST_F(CoreFixture, AProjectNamedFromTheApplicationFolderOpensWhereItWasMoved) {
    ProjectManager pm;
    lodrex_parms_struct p;
    pm.SetDefaults(p, {1200, 900, 0, 0});
    testsupport::WriteFile(dir.File("fb.prm"), std::string(kRecentProjectRecordSize, '\0'));
    const std::string moved = dir.File("Project/synthetic.fbp");
    const std::vector<std::string> names = {"synthetic.fbp", "./synthetic.fbp",
                                            dir.File("synthetic.fbp")};
    for (const std::string& named : names) {
        SCOPED_TRACE(named);
        std::filesystem::remove(moved);
        ASSERT_TRUE(pm.SaveProject(dir.File("synthetic.fbp"), ProductVersionNumber(), p));
        TFBMainCore fresh(dir.Path().string());
        apptest::RecordingHooks freshHooks;
        fresh.SetHooks(&freshHooks);
        bridge.Clear();
        fresh.StartUp({named}, {1200, 900, 0, 0});
        EXPECT_FALSE(FileExists(dir.File("synthetic.fbp")));
        EXPECT_EQ(freshHooks.moveLog.size(), 1u);
        EXPECT_EQ(fresh.ProjectPath(), moved);
        EXPECT_EQ(fresh.StatusText(), "Project: synthetic");
        EXPECT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    }
    // A project that could not be moved (one of its name is in "Project"
    // already) stays where it was named, and opens there.
    ASSERT_TRUE(pm.SaveProject(dir.File("synthetic.fbp"), ProductVersionNumber(), p));
    TFBMainCore stays(dir.Path().string());
    stays.StartUp({"synthetic.fbp"}, {1200, 900, 0, 0});
    EXPECT_EQ(stays.ProjectPath(), dir.File("synthetic.fbp"));
}

TEST_F(CoreFixture, CloseIsRefusedWhileBusyOrWhenTheSaveFails) {
    core.SetIdle(false);
    EXPECT_FALSE(core.CloseQuery());
    EXPECT_TRUE(bridge.Messages().empty());
    core.SetIdle(true);

    core.SetModified(true);
    bridge.QueueAnswer(Ui::idCancel);
    EXPECT_FALSE(core.CloseQuery());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Current project not saved - save now?"}));
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNoCancel);
    // Yes without a project path: the save dialog; cancelling it keeps the
    // window open, as the window's own close does.
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_FALSE(core.CloseQuery());
    EXPECT_TRUE(core.Modified());
    // A save that fails keeps the window open.
    testsupport::WriteFile(dir.File("plain"), "");
    hooks.savePath = dir.File("plain/x.fbp"); // under a file: cannot be written
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_FALSE(core.CloseQuery());
    EXPECT_TRUE(core.Modified());
    EXPECT_TRUE(core.ProjectPath().empty());
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_TRUE(core.CloseQuery());
}

// ---------------------------------------------------------------------------
// Compute options through the window's core

TEST_F(CoreFixture, RegistryAndCheckOfTheWindow) {
    ProjectManager().SetDefaults(core.Parms(), {1200, 900, 0, 0});
    core.Parms().Confidence = 2; // "95"
    core.Parms().Power = 2;      // "10"
    core.UpdateCriticalValue();
    EXPECT_EQ(core.CriticalValue(), 1.96);
    EXPECT_EQ(Format("%.3f", core.CriticalValue()), "1.960");
    core.RegisterParameterSet();
    core.RegisterParameterSet();
    ASSERT_EQ(core.Sets().ParmsSets().size(), 1u);
    ASSERT_EQ(core.Sets().LimitSets().size(), 1u);
    const compute_parms_struct& set = core.Sets().ParmsSets()[0];
    EXPECT_EQ(set.Confidence, 95.0f);
    EXPECT_EQ(set.Power, 10.0f);
    EXPECT_EQ(set.Critical_Value, 1.96f);
    EXPECT_EQ(set.Delta0, 3.242f);

    core.Parms().Max_Sma = 17;
    core.RegisterParameterSet();
    EXPECT_EQ(core.Sets().LimitSets().size(), 2u);
    EXPECT_EQ(core.Sets().ParmsIndex(), 0);
    core.Parms().Max_Sma = 5;
    core.RegisterParameterSet();
    EXPECT_EQ(core.Sets().LimitsIndex(), 0);
    EXPECT_EQ(core.Sets().Access().SetCode(), 0);

    // "None": the registered set holds Test_Type 0.
    core.Parms().Test_Type = 0;
    core.RegisterParameterSet();
    EXPECT_EQ(core.Sets().ParmsSets()[1].Test_Type, 0);

    // The check shows every message of the failing group and opens it.
    core.Parms().Max_Iterations = 0;
    core.Parms().Convergence = 0;
    core.Parms().Max_Sma = 0;
    EXPECT_FALSE(core.CheckComputeOptions());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Maximum iterations is 0", "Convergence is 0"}));
    EXPECT_EQ(hooks.groups, (std::vector<int>{kGroupAdjustment}));
    bridge.Clear();
    core.Parms().Max_Iterations = 10;
    core.Parms().Convergence = 0.001f;
    EXPECT_FALSE(core.CheckComputeOptions());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Maximum SMA is 0"}));
    core.Parms().Max_Sma = 5;
    EXPECT_TRUE(core.CheckComputeOptions());
    // Some transponder constrained: its group is checked and recorded.
    core.Transponders().resize(2);
    core.Transponders()[1].constrained = true;
    core.Parms().Constrained_Sd = 0;
    bridge.Clear();
    EXPECT_FALSE(core.CheckComputeOptions());
    EXPECT_TRUE(core.DataKinds().someConstrained);
    EXPECT_EQ(bridge.Messages().at(0).kind, Ui::MessageKind::Information);
}

TEST_F(CoreFixture, FoldersAndOutputFolder) {
    core.UsedFiles(kSourcePage) = {{"a.s"}};
    core.SetFolder(kSourcePage, "  /same  ");
    EXPECT_EQ(core.Parms().Src_Folder, "/same");
    EXPECT_TRUE(core.UsedFiles(kSourcePage).empty());
    EXPECT_TRUE(core.Modified());
    core.UsedFiles(kSourcePage) = {{"a.s"}};
    core.SetFolder(kSourcePage, "/same"); // unchanged: the list stays
    EXPECT_EQ(core.UsedFiles(kSourcePage).size(), 1u);

    testsupport::WriteFile(dir.File("fbreport.00.txt"), "");
    core.Parms().Output_Folder = dir.Path().string();
    core.OutputFolderChanged();
    EXPECT_EQ(core.ComputeReportFileName(), dir.File("fbreport.01.txt"));
}

TEST_F(CoreFixture, Manual) {
    // Looked for in the application folder first, then beside the program.
    testsupport::TempDir program;
    core.SetProgramFolder(program.Path().string());
    const auto whole = [](const std::string& path) {
        return std::filesystem::absolute(path).lexically_normal().string();
    };
    const std::string inApplication = whole(dir.File("Manual/Lodrex_Manual.pdf"));
    const std::string besideProgram = whole(program.File("Manual/Lodrex_Manual.pdf"));
    const auto put = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder / "Manual");
        testsupport::WriteFile((folder / "Manual" / "Lodrex_Manual.pdf").string(), "%PDF-");
    };

    // Nowhere: one box names every place looked in, and nothing is opened.
    EXPECT_FALSE(core.OpenManual());
    EXPECT_TRUE(bridge.ShellOpenTargets().empty());
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "File: " + inApplication + " - " + std::strerror(ENOENT) +
                                             "\nFile: " + besideProgram + " - " +
                                             std::strerror(ENOENT));

    // Only beside the program (a program started in a folder of the user's own).
    put(program.Path());
    bridge.Clear();
    EXPECT_TRUE(core.OpenManual());
    EXPECT_EQ(bridge.ShellOpenTargets(), (std::vector<std::string>{besideProgram}));
    EXPECT_TRUE(bridge.Messages().empty());

    // In the application folder too: that one.
    put(dir.Path());
    bridge.Clear();
    EXPECT_TRUE(core.OpenManual());
    EXPECT_EQ(bridge.ShellOpenTargets(), (std::vector<std::string>{inApplication}));
    EXPECT_TRUE(bridge.Messages().empty());

    // The program started in the application folder looks there once.
    EXPECT_EQ(ManualPlaces(dir.Path().string(), dir.Path().string() + "/."),
              (std::vector<std::string>{inApplication}));

    // The file is not there any more, or no program opens it: each said as it
    // is, with the file's whole path.
    struct Case {
        int result;
        const char* start;
        bool enoent;
    };
    const Case cases[] = {
        {Ui::kShellOpenFileNotFound, "File: ", true},
        {Ui::kShellOpenNoHandler, "No program to open the file was found.", false},
        {0, "No program to open the file was found.", false}};
    for (const Case& c : cases) {
        bridge.Clear();
        bridge.SetShellOpenResult(c.result);
        EXPECT_FALSE(core.OpenManual());
        ASSERT_EQ(bridge.Messages().size(), 1u);
        const std::string text = bridge.Messages()[0].text;
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        EXPECT_NE(text.find(inApplication), std::string::npos) << text;
        EXPECT_EQ(text.find(std::strerror(ENOENT)) != std::string::npos, c.enoent) << text;
    }
}
