// The project commands on the file side (TFBMainCore, Projectcommands.cpp).
#include "Apptestsupport.h"
#include "common/Applicationutils.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "testsupport/Specialfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using apptest::CoreFixture;

namespace {

class ProjectCommands : public CoreFixture {
protected:
    ProjectCommands() { std::filesystem::create_directories(dir.File("Project")); }

    // A saved project with a folder, a file of each page and some options.
    // The files are empty, or, when readable, hold one shot, one receiver and
    // one pick (statistics are written only for inputs that were read).
    std::string SavedProject(const std::string& name, bool readable = false) {
        lodrex_parms_struct p;
        ProjectManager().SetDefaults(p, kScreen);
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = dir.Path().string();
        p.Src_Files = {"s.s"};
        p.Rx_Files = {"r.r"};
        p.Fb_Files = {"d.txt"};
        p.Output_Folder = "/out";
        p.Suffix = "sfx";
        p.Max_Sma = 7;
        p.Rx_Int = 300;
        for (const char* file : {"s.s", "r.r", "d.txt"})
            File(file, "");
        if (readable) {
            const source_struct shot = apptest::Shot(200, 3600, 1001, 1);
            apptest::WriteSources(dir.File("s.s"), {shot});
            apptest::WriteReceivers(dir.File("r.r"), {apptest::Receiver(5001, 101)});
            File("d.txt", apptest::PickRecord(shot, 5001, 101, 100));
            p.Fb_Formats = {apptest::Delimited("dhSsRrnTx")};
            p.Source_Matching = 0;
        }
        const std::string path = dir.File("Project/" + name);
        EXPECT_TRUE(ProjectManager().SaveProject(path, ProductVersionNumber(), p));
        return path;
    }

    static constexpr ScreenGeometry kScreen{1200, 900, 0, 0};
};

} // namespace

TEST_F(ProjectCommands, NewProjectKeepsTheSettingsButNotTheFiles) {
    ASSERT_TRUE(core.OpenProject(SavedProject("old.fbp")));
    core.ComputeReportFile().file_name = "/out/fbreport.00.txt";
    core.MakeComputeRunSettings(false); // a run made the report list
    ASSERT_NE(core.ComputeReport(), nullptr);
    core.Parms().Fb_Formats.push_back(apptest::Delimited("dhSsRrnTx"));
    core.Parms().Pick_Wp.Left = 1;

    // An existing file is replaced only when the user says so.
    const std::string existing = File("Project/taken.fbp", "keep me");
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_FALSE(core.NewProject(existing, kScreen));
    EXPECT_EQ(testsupport::ReadFile(existing), "keep me");
    EXPECT_NE(MessageTexts().back().find("already exists"), std::string::npos);
    EXPECT_EQ(core.ProjectPath(), dir.File("Project/old.fbp"));

    const std::string path = dir.File("Project/new.fbp");
    ASSERT_TRUE(core.NewProject(path, kScreen));
    EXPECT_EQ(core.ProjectPath(), path);
    EXPECT_FALSE(core.Modified());
    EXPECT_TRUE(core.InputsStale());
    EXPECT_EQ(core.StatusText(), "Project: new");
    const lodrex_parms_struct& p = core.Parms();
    EXPECT_TRUE(p.Src_Folder.empty() && p.Rx_Folder.empty() && p.Fb_Folder.empty());
    EXPECT_TRUE(p.Output_Folder.empty() && p.Suffix.empty());
    EXPECT_TRUE(core.UsedFiles(kSourcePage).empty() && core.UsedFiles(kDataPage).empty());
    EXPECT_EQ(p.Max_Sma, 7);            // the window's settings stay
    EXPECT_EQ(p.Rx_Int, 300);           //
    EXPECT_EQ(p.Fb_Formats.size(), 1u); // what the window does not hold: defaults
    EXPECT_NE(p.Pick_Wp.Left, 1);
    EXPECT_TRUE(core.ComputeReportFileName().empty());
    EXPECT_EQ(core.ComputeReport(), nullptr);

    // The file was written and reads back as the record.
    lodrex_parms_struct back;
    double version = 0;
    ASSERT_TRUE(ProjectManager().LoadProject(path, version, back));
    EXPECT_DOUBLE_EQ(version, ProductVersionNumber());
    EXPECT_EQ(back.Max_Sma, 7);
    EXPECT_TRUE(back.Src_Files.empty());
}

// Before any project is opened the record holds the option form's defaults:
// a new project made then is saved with them and passes the option check up
// to the position rejection limits, which the form leaves at 0.
TEST_F(ProjectCommands, NewProjectAfterStartUpKeepsTheFormDefaults) {
    core.StartUp({}, kScreen);
    const std::string path = dir.File("Project/first.fbp");
    ASSERT_TRUE(core.NewProject(path, kScreen));
    lodrex_parms_struct saved;
    double version = 0;
    ASSERT_TRUE(ProjectManager().LoadProject(path, version, saved));
    for (const lodrex_parms_struct* p : {&core.Parms(), &saved}) {
        const char* which = p == &saved ? "saved" : "record";
        EXPECT_EQ(p->Max_Iterations, 10) << which;
        EXPECT_EQ(p->Convergence, 0.1f) << which;
        EXPECT_EQ(p->Max_Pick_Time, 9999.9f) << which;
        EXPECT_EQ(p->Min_Pick_Time, 0.0f) << which;
        EXPECT_EQ(p->Poly_Order, 3) << which;
        EXPECT_EQ(p->Default_Fb_Sd, 5.0f) << which;
        EXPECT_EQ(p->Default_Acoustic_Sd, 2.0f) << which;
        EXPECT_EQ(p->Scale, 1.0f) << which;
        EXPECT_EQ(p->Test_Type, 1) << which;
        EXPECT_STREQ(kConfidenceTexts[p->Confidence], "99") << which;
        EXPECT_STREQ(kPowerTexts[p->Power], "20") << which;
        EXPECT_TRUE(p->Suppress_Error_Messages) << which;
        EXPECT_EQ(p->Max_Sma, 0.0f) << which;
        EXPECT_EQ(p->Default_Bearing_Sd, 0.0f) << which;
        EXPECT_EQ(p->Source_Matching, 2) << which;
    }
    DataKindFlags kinds;
    kinds.pickTimesRead = kinds.rangesRead = true;
    EXPECT_EQ(CheckComputeOptions(core.Parms(), kinds).group, kGroupPositionRejection);
    EXPECT_NEAR(core.CriticalValue(), 2.576, 1e-9);
}

// Values the form would never store: an order above 10 is clamped on load,
// and text that is no number takes its default, with one warning naming the
// keys; a save writes what was used.
TEST_F(ProjectCommands, ImpossibleOptionValuesAreMendedOnLoad) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        int32_t poly;
        float convergence;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"order 12", {{"Poly_Order", "12"}}, 10, 0.1f, {}},
        {"junk",
         {{"Poly_Order", "abc"}, {"Convergence", "xyz"}},
         3,
         0.1f,
         {"Poly_Order=abc", "Convergence=xyz"}},
        {"float overflow", {{"Convergence", "1e300"}}, 3, 0.1f, {"Convergence=1e300"}},
    };
    for (const Case& c : cases) {
        const std::string path = SavedProject("junk.fbp");
        std::string text = testsupport::ReadFile(path);
        for (const auto& [key, value] : c.keys) {
            const std::size_t at = text.find("\n" + key + "=");
            ASSERT_NE(at, std::string::npos) << key;
            text.replace(at + 1, text.find('\r', at) - at - 1, key + "=" + value);
        }
        testsupport::WriteFile(path, text);
        bridge.Clear();
        ASSERT_TRUE(core.LoadProject(path)) << c.name;
        EXPECT_EQ(core.Parms().Poly_Order, c.poly) << c.name;
        EXPECT_EQ(core.Parms().Convergence, c.convergence) << c.name;
        const std::vector<std::string> messages = MessageTexts();
        ASSERT_EQ(messages.size(), c.named.empty() ? 0u : 1u) << c.name;
        for (const std::string& key : c.named)
            EXPECT_NE(messages[0].find(key), std::string::npos) << c.name << ": " << messages[0];

        ASSERT_TRUE(core.SaveProject()) << c.name;
        lodrex_parms_struct back;
        double version = 0;
        ASSERT_TRUE(ProjectManager().LoadProject(path, version, back));
        EXPECT_EQ(back.Poly_Order, c.poly) << c.name;
        EXPECT_EQ(back.Convergence, c.convergence) << c.name;
    }
}

// Files a project names that are not there (an unmounted disk, a file moved
// away) stay in it: opening warns once naming them, Start and Output SPS
// refuse naming them, and a save keeps them with their indexes and formats.
TEST_F(ProjectCommands, MissingInputFilesStayInTheProject) {
    lodrex_parms_struct p;
    ProjectManager().SetDefaults(p, kScreen);
    p.Src_Folder = p.Rx_Folder = dir.Path().string();
    p.Src_Files = {"s.s", "gone.s"};
    p.Rx_Files = {"r.r"};
    p.Rx_Indexes = {2};
    const std::string unmounted = dir.File("unmounted");
    p.Fb_Folder = unmounted;
    p.Fb_Files = {"d1.txt", "d2.txt"};
    p.Fb_Indexes = {1, 0};
    p.Fb_Formats = {apptest::Delimited("dhSsRrnTx"), apptest::Delimited("dhSsRrnTxy")};
    File("s.s", "");
    File("r.r", "");
    const std::string path = dir.File("Project/missing.fbp");
    ASSERT_TRUE(ProjectManager().SaveProject(path, ProductVersionNumber(), p));

    ASSERT_TRUE(core.OpenProject(path));
    const std::string lines = "Source file not found: " + dir.File("gone.s") +
                              "\nData folder not found: " + unmounted + " (2 files used)";
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Input files of project missing are missing:\n\n" + lines +
                                        "\n\nThey stay in the project. The inputs are read when "
                                        "they are there again, or once they are removed from the "
                                        "\"Files Used\" lists."}));
    ASSERT_EQ(core.UsedFiles(kSourcePage).size(), 2u);
    EXPECT_FALSE(core.UsedFiles(kSourcePage)[0].missing);
    EXPECT_TRUE(core.UsedFiles(kSourcePage)[1].missing);
    ASSERT_EQ(core.UsedFiles(kDataPage).size(), 2u);
    EXPECT_TRUE(core.UsedFiles(kDataPage)[0].missing);
    EXPECT_EQ(core.UsedFiles(kDataPage)[0].format, 2);
    EXPECT_EQ(core.UsedFiles(kReceiverPage)[0].receiverIndex, 3);
    EXPECT_TRUE(core.InputsStale());

    // Start and Output SPS refuse with the same message naming them.
    const std::string refusal = "The inputs cannot be read: files of the project are missing.\n\n" +
                                lines +
                                "\n\nConnect the folder, or remove the files from the \"Files "
                                "Used\" lists.";
    bridge.Clear();
    EXPECT_FALSE(core.PrepareComputeRun(false));
    EXPECT_FALSE(core.OutputSps().allWritten);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Error);

    // The save keeps them.
    core.SetModified(true);
    ASSERT_TRUE(core.SaveProject());
    lodrex_parms_struct back;
    double version = 0;
    ASSERT_TRUE(ProjectManager().LoadProject(path, version, back));
    EXPECT_EQ(back.Src_Files, p.Src_Files);
    EXPECT_EQ(back.Rx_Indexes, p.Rx_Indexes);
    EXPECT_EQ(back.Fb_Files, p.Fb_Files);
    EXPECT_EQ(back.Fb_Indexes, p.Fb_Indexes);
    EXPECT_EQ(back.Fb_Formats.size(), 2u);
}

TEST_F(ProjectCommands, AProjectThatCannotBeReadChangesNothing) {
    const std::string good = SavedProject("good.fbp");
    ASSERT_TRUE(core.OpenProject(good));
    core.Parms().Max_Uv = 9;
    core.SetModified(true);
    core.ComputeReportFile().file_name = "/out/fbreport.03.txt";
    core.MakeComputeRunSettings(false);
    const std::string bad = File("Project/bad.fbp", "this is no project");
    bridge.Clear();
    // The save question (No), then the reader's message.
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_FALSE(core.OpenProjectCommand(bad));
    EXPECT_FALSE(core.OpenProjectCommand(dir.File("Project/none.fbp")));
    EXPECT_GE(bridge.Messages().size(), 2u);
    EXPECT_EQ(core.ProjectPath(), good);
    EXPECT_EQ(core.Parms().Max_Uv, 9);
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(core.ComputeReportFileName(), "/out/fbreport.03.txt");
    EXPECT_NE(core.ComputeReport(), nullptr);
    EXPECT_TRUE(core.RecentProjects().empty());

    // Opening another project frees the compute report list.
    bridge.QueueAnswer(Ui::idNo);
    ASSERT_TRUE(core.OpenProjectCommand(SavedProject("other.fbp")));
    EXPECT_TRUE(core.ComputeReportFileName().empty());
    EXPECT_EQ(core.ComputeReport(), nullptr);
    EXPECT_EQ(core.RecentProjects(), (std::vector<std::string>{good}));
    // Busy: the survey is not replaced.
    core.SetIdle(false);
    EXPECT_FALSE(core.OpenProject(good));
    core.SetIdle(true);
}

TEST_F(ProjectCommands, FailedSavesKeepTheProjectModified) {
    const std::string path = SavedProject("p.fbp", true);
    ASSERT_TRUE(core.OpenProject(path));
    // A computed survey: its statistics are always written.
    ASSERT_EQ(core.Transponders().size(), 1u);
    core.Transponders()[0].status = kRxFailed;
    core.SetModified(true);
    // Under a file no project can be written.
    EXPECT_FALSE(core.SaveProjectAs(dir.File("s.s") + "/p.fbp"));
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(core.ProjectPath(), path);
    EXPECT_TRUE(core.RecentProjects().empty());
    EXPECT_EQ(core.StatusText(), "Project: p");
    EXPECT_FALSE(core.NewProject(dir.File("s.s") + "/n.fbp", kScreen));
    EXPECT_EQ(core.ProjectPath(), path);
    EXPECT_EQ(core.Parms().Suffix, "sfx");
    EXPECT_EQ(core.UsedFiles(kDataPage).size(), 1u);

    // A statistics file that cannot be written (a folder in its place): the
    // command fails and a later close still offers to save.
    std::filesystem::create_directory(ObservationStatsFileName(path));
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Failed);
    EXPECT_TRUE(core.Modified());
    bridge.Clear();
    bridge.QueueAnswer(Ui::idCancel);
    EXPECT_FALSE(core.CloseQuery());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Current project not saved - save now?"});
    // Save As with the statistics asked for fails the same way.
    const std::string copy = dir.File("Project/copy.fbp");
    std::filesystem::create_directories(TransponderStatsFileName(copy));
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_FALSE(core.SaveProjectAs(copy));
    EXPECT_TRUE(core.Modified());
    core.SaveProjectAs(path); // back, statistics not asked for
    std::filesystem::remove(ObservationStatsFileName(path));

    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_FALSE(core.Modified());
    EXPECT_TRUE(FileExists(TransponderStatsFileName(path)));
    EXPECT_TRUE(FileExists(ObservationStatsFileName(path)));
}

// Save Project says which statistics file it writes and lets the window
// repaint while each is written; the project's status text comes back after.
TEST_F(ProjectCommands, SaveShowsWhichStatisticsFileIsWritten) {
    const std::string path = SavedProject("p.fbp", true);
    ASSERT_TRUE(core.OpenProject(path));
    core.Transponders().resize(3);
    core.Observations().resize(50000);
    for (FB_struct& o : core.Observations())
        o.transponder_index = 1;
    bridge.Clear();
    hooks.repaints = 0;
    ASSERT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    const std::vector<std::string> texts = bridge.StatusTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
              (std::vector<std::string>{"Writing transponder stats", "Project: p",
                                        "Writing observation stats", "Project: p"}));
    EXPECT_GE(hooks.repaints, 2);
    EXPECT_EQ(std::filesystem::file_size(TransponderStatsFileName(path)),
              3 * kTransponderStatsRecordSize);
    std::size_t saved = 0;
    for (const FB_struct& o : core.Observations())
        saved += IsSavedObservation(o, core.Transponders()) ? 1 : 0;
    EXPECT_GT(saved, 40000u);
    EXPECT_EQ(std::filesystem::file_size(ObservationStatsFileName(path)),
              saved * kObservationStatsRecordSize);
}

TEST_F(ProjectCommands, SaveAsAsksForTheStatistics) {
    const std::string path = SavedProject("p.fbp");
    ASSERT_TRUE(core.OpenProject(path));
    const std::string copy = dir.File("Project/copy.fbp");
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo);
    ASSERT_TRUE(core.SaveProjectAs(copy));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Save transponder and observation statistics?\n\nIf "
                                        "copying a project as a template for a new project then "
                                        "do not save."}));
    EXPECT_FALSE(FileExists(TransponderStatsFileName(copy)));
    EXPECT_EQ(core.ProjectPath(), copy);
    EXPECT_EQ(core.RecentProjects(), (std::vector<std::string>{path}));
    EXPECT_EQ(hooks.savedAs, 1);

    // Save Project without a path goes through the save dialog.
    TFBMainCore fresh(dir.Path().string());
    fresh.SetHooks(&hooks);
    hooks.savePath = dir.File("Project/named.fbp");
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_EQ(fresh.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_TRUE(FileExists(hooks.savePath));
    // Nothing was read: no statistics to write.
    EXPECT_FALSE(FileExists(TransponderStatsFileName(hooks.savePath)));
    hooks.savePath.clear();
    TFBMainCore unnamed(dir.Path().string());
    unnamed.SetHooks(&hooks);
    EXPECT_EQ(unnamed.SaveProjectCommand(), SaveOutcome::Cancelled);
}

TEST_F(ProjectCommands, QuerySave) {
    const std::string path = SavedProject("p.fbp");
    ASSERT_TRUE(core.OpenProject(path));
    bridge.Clear();
    EXPECT_TRUE(core.QuerySaveProject()); // not modified: no question
    EXPECT_TRUE(bridge.Messages().empty());
    core.SetModified(true);
    core.Parms().Max_Sma = 11;
    bridge.QueueAnswer(Ui::idCancel);
    EXPECT_FALSE(core.QuerySaveProject());
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_TRUE(core.QuerySaveProject());
    EXPECT_TRUE(core.Modified());
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_TRUE(core.QuerySaveProject());
    EXPECT_FALSE(core.Modified());
    lodrex_parms_struct back;
    double version = 0;
    ASSERT_TRUE(ProjectManager().LoadProject(path, version, back));
    EXPECT_EQ(back.Max_Sma, 11);
}

TEST_F(ProjectCommands, DeleteProjectLeavesTheCurrentOneAlone) {
    const std::string current = SavedProject("p.fbp", true);
    ASSERT_TRUE(core.OpenProject(current));
    for (const char* ext : {".fbp", ".rsf", ".cps", ".rps", ".osf"})
        File(std::string("Project/a") + ext, "x");
    bridge.QueueAnswer(Ui::idCancel);
    EXPECT_FALSE(core.DeleteProject(dir.File("Project/a.fbp")));
    EXPECT_TRUE(FileExists(dir.File("Project/a.fbp")));
    EXPECT_EQ(MessageTexts().back(), "Project a will be deleted");
    EXPECT_EQ(bridge.Messages().back().buttons, Ui::mbOKCancel);

    std::filesystem::remove(dir.File("Project/a.cps")); // a missing file is passed over
    bridge.Clear();
    EXPECT_TRUE(core.DeleteProject(dir.File("Project/a.fbp")));
    EXPECT_EQ(bridge.Messages().size(), 1u);
    for (const char* ext : {".fbp", ".rsf", ".rps", ".osf"})
        EXPECT_FALSE(FileExists(dir.File(std::string("Project/a") + ext))) << ext;
    EXPECT_EQ(core.ProjectPath(), current);
    EXPECT_TRUE(FileExists(current));
    EXPECT_FALSE(core.Modified());

    // The open project itself: its files go, it stays open, modified, and
    // the user is told.
    ASSERT_TRUE(core.SaveProjectCommand() == SaveOutcome::Saved);
    ASSERT_TRUE(FileExists(ObservationStatsFileName(current)));
    bridge.Clear();
    EXPECT_TRUE(core.DeleteProject(current));
    EXPECT_FALSE(FileExists(current));
    EXPECT_FALSE(FileExists(ObservationStatsFileName(current)));
    EXPECT_FALSE(FileExists(TransponderStatsFileName(current)));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Project p will be deleted",
                                        "Project p was the open project. It stays open: Save "
                                        "Project writes it again."}));
    EXPECT_EQ(core.ProjectPath(), current);
    EXPECT_TRUE(core.Modified());
}

TEST_F(ProjectCommands, ComputeDefaults) {
    bridge.Clear();
    EXPECT_FALSE(core.LoadComputeDefaults());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Load project first"}));

    const std::string path = SavedProject("p.fbp");
    ASSERT_TRUE(core.OpenProject(path));
    core.Parms().Convergence = 0.001f;
    core.Parms().Confidence = 2;
    ASSERT_TRUE(core.SaveComputeDefaults());
    EXPECT_TRUE(FileExists(dir.File("Project/_compute_defaults._fbp")));

    core.Parms().Convergence = 0.5f;
    core.Parms().Confidence = 5;
    core.Parms().Rx_Int = 123;
    core.Parms().Suppress_Error_Messages = false;
    const std::size_t sets = core.Sets().ParmsSets().size();
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo); // not saved
    core.SetModified(true);
    ASSERT_TRUE(core.LoadComputeDefaults());
    EXPECT_EQ(core.Parms().Convergence, 0.001f);
    EXPECT_EQ(core.Parms().Confidence, 2);
    EXPECT_EQ(core.CriticalValue(), 1.96);
    // Settings the compute defaults file does not hold are kept.
    EXPECT_EQ(core.Parms().Rx_Int, 123);
    EXPECT_FALSE(core.Parms().Suppress_Error_Messages);
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(core.ProjectPath(), path);
    EXPECT_EQ(core.StatusText(), "Project: p");
    EXPECT_GE(core.Sets().ParmsSets().size(), sets);
    EXPECT_EQ(core.Sets().ParmsSets()[std::size_t(core.Sets().ParmsIndex())].Convergence, 0.001f);

    // A second save asks before overwriting.
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_FALSE(core.SaveComputeDefaults());
    EXPECT_EQ(bridge.Messages().size(), 1u);
}

TEST_F(ProjectCommands, ProjectDefaults) {
    const std::string a = SavedProject("a.fbp");
    ASSERT_TRUE(core.OpenProject(a));
    core.Parms().Suffix = "from-defaults";
    core.Parms().Interpolation = 1;
    core.Parms().Source_Matching = 1;
    ASSERT_TRUE(core.SaveProjectDefaults());

    // Another project in the same folder: same input folders, so its files stay.
    core.Parms().Suffix = "mine";
    core.Parms().Source_Matching = 0;
    ASSERT_EQ(core.SaveProjectAs(dir.File("Project/b.fbp")), true);
    const std::size_t files = core.UsedFiles(kDataPage).size();
    ASSERT_TRUE(core.LoadProjectDefaults());
    EXPECT_EQ(core.Parms().Suffix, "from-defaults");
    EXPECT_EQ(core.Parms().Interpolation, 1);
    EXPECT_EQ(core.Parms().Source_Matching, 1);
    EXPECT_EQ(core.UsedFiles(kDataPage).size(), files);
    EXPECT_TRUE(core.Modified());
    EXPECT_EQ(hooks.loaded, 2);

    // Defaults naming another data folder empty that page's used list.
    core.Parms().Fb_Folder = "/elsewhere";
    core.UsedFiles(kDataPage) = {{"d.txt"}};
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo); // modified: not saved
    ASSERT_TRUE(core.LoadProjectDefaults());
    EXPECT_EQ(core.Parms().Fb_Folder, dir.Path().string());
    EXPECT_TRUE(core.UsedFiles(kDataPage).empty());
    EXPECT_TRUE(core.InputsStale());
}

// A FIFO, a socket or a link to one as fb.prm: the start-up goes on at once
// (the window shows) and the close says that it cannot write there, leaving
// the special file as it is.
TEST_F(ProjectCommands, SpecialRecentProjectsFileNeitherHoldsTheStartNorIsReplaced) {
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("fb.prm");
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".special");
        std::filesystem::remove(path + ".link");
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
        bridge.Clear();
        TFBMainCore started(dir.Path().string());
        started.SetHooks(&hooks);
        started.StartUp({}, kScreen);
        EXPECT_FALSE(watch.Stop()) << "the start-up waited on the FIFO";
        EXPECT_FALSE(started.Close());
        EXPECT_TRUE(testsupport::StillSpecial(path));
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>(2, "File: " + path + " - not a regular file"));
    }
}

// A project or defaults file that is a FIFO, a socket or a link to one is
// named as not a regular file (not as a folder), at once; nothing changes.
TEST_F(ProjectCommands, SpecialProjectAndDefaultsFilesAreRefused) {
    const std::string good = SavedProject("good.fbp");
    ASSERT_TRUE(core.OpenProject(good));
    core.Parms().Convergence = 0.25f;
    core.SetModified(false);
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"_compute_defaults._fbp", "_project_defaults._fbp", "p.fbp"}) {
            const std::string path = dir.File(std::string("Project/") + name);
            for (const std::string& made : {path, path + ".special", path + ".link"})
                std::filesystem::remove(made);
            testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
            bridge.Clear();
            if (std::string(name) == "p.fbp")
                EXPECT_FALSE(core.OpenProjectCommand(path));
            else if (std::string(name)[1] == 'c')
                EXPECT_FALSE(core.LoadComputeDefaults());
            else
                EXPECT_FALSE(core.LoadProjectDefaults());
            EXPECT_FALSE(watch.Stop()) << name << ": a reader waited on the FIFO";
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"File: " + path + " - not a regular file"})
                << name;
            EXPECT_EQ(core.ProjectPath(), good);
            EXPECT_EQ(core.Parms().Convergence, 0.25f);
            EXPECT_FALSE(core.Modified());
        }
        // Named on the command line, it is there, but no project.
        const std::string path = dir.File("Project/p.fbp");
        File("fb.prm", "");
        testsupport::FifoWatch watch(c.kind == testsupport::SpecialKind::Fifo ? path : "");
        bridge.Clear();
        TFBMainCore started(dir.Path().string());
        started.SetHooks(&hooks);
        started.StartUp({path}, kScreen);
        EXPECT_FALSE(watch.Stop()) << "the start-up waited on the FIFO";
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{"File: " + path + " - not a regular file"});
        EXPECT_TRUE(started.ProjectPath().empty());
    }
}

// Defaults files that lack the sections their kind must hold are refused
// with a message, and the project's options stay as they were.
TEST_F(ProjectCommands, DamagedDefaultsFilesChangeNothing) {
    const std::string good = SavedProject("good.fbp");
    ASSERT_TRUE(core.OpenProject(good));
    core.Parms().Convergence = 0.25f;
    core.Parms().Suffix = "mine";
    core.SetModified(false);
    const std::string application = "[APPLICATION]\r\nName=Lodrex\r\nVersion=5.04\r\n";
    const std::string compute = dir.File("Project/_compute_defaults._fbp");
    const std::string project = dir.File("Project/_project_defaults._fbp");
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"application alone", application, "it holds no [COMPUTE_SETTINGS] section"},
        {"compute header damaged", application + "[COMPUTE_SETTINGS\r\nMax_Iterations=5\r\n",
         "it holds no [COMPUTE_SETTINGS] section"},
        {"NUL bytes", std::string(1300, '\0'), "it holds nothing but NUL bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {compute, project}) {
            testsupport::WriteFile(path, c.bytes);
            bridge.Clear();
            EXPECT_FALSE(path == compute ? core.LoadComputeDefaults() : core.LoadProjectDefaults());
            ASSERT_EQ(bridge.Messages().size(), 1u);
            EXPECT_EQ(bridge.Messages()[0].text.rfind("File: " + path + " - not a ", 0), 0u);
            const bool sectionMissing = c.reason.find("section") != std::string::npos;
            // The project defaults miss their file sections first.
            EXPECT_NE(bridge.Messages()[0].text.find(sectionMissing && path == project
                                                         ? "it holds no [SOURCE_FILES] section"
                                                         : c.reason),
                      std::string::npos)
                << bridge.Messages()[0].text;
            EXPECT_EQ(core.Parms().Convergence, 0.25f);
            EXPECT_EQ(core.Parms().Suffix, "mine");
            EXPECT_FALSE(core.Modified());
        }
    }
}

// The project, the compute defaults and the statistics files are never
// written over a FIFO, a socket or a link to one: each save says so, keeps
// the project marked modified and leaves the special file as it was.
TEST_F(ProjectCommands, SavesRefuseSpecialFiles) {
    const std::string path = SavedProject("p.fbp", true);
    ASSERT_TRUE(core.OpenProject(path));
    ASSERT_EQ(core.Transponders().size(), 1u);
    core.Transponders()[0].status = kRxFailed; // computed: statistics are written
    auto refused = [this](const std::string& file) {
        for (const std::string& text : MessageTexts())
            if (text == "File: " + file + " - not a regular file")
                return true;
        return false;
    };
    auto clear = [](const std::string& file) {
        for (const std::string& made : {file, file + ".special", file + ".link"})
            std::filesystem::remove(made);
    };
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        const std::string other = dir.File("Project/other.fbp");
        const std::string defaults = dir.File("Project/_compute_defaults._fbp");
        const std::string statistics = TransponderStatsFileName(path);
        struct Target {
            std::string file;
            std::function<bool()> save;
        };
        const Target targets[] = {
            {other, [&] { return core.SaveProjectAs(other); }},
            {defaults,
             [&] {
                 bridge.QueueAnswer(Ui::idYes); // the overwrite question
                 return core.SaveComputeDefaults();
             }},
            {statistics, [&] { return core.SaveProjectCommand() == SaveOutcome::Saved; }},
        };
        for (const Target& t : targets) {
            clear(t.file);
            testsupport::FifoWatch watch(testsupport::MakeSpecialFile(t.file, c.kind));
            core.SetModified(true);
            bridge.Clear();
            EXPECT_FALSE(t.save()) << t.file;
            EXPECT_FALSE(watch.Stop()) << t.file;
            EXPECT_TRUE(refused(t.file)) << t.file;
            EXPECT_TRUE(testsupport::StillSpecial(t.file)) << t.file;
            EXPECT_TRUE(core.Modified()) << t.file;
            EXPECT_EQ(core.ProjectPath(), path);
            clear(t.file);
        }
    }
}
