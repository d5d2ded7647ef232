/*
 * End-to-end tests on the committed demo survey. The first test regenerates the demo into a
 * temporary folder and requires it to match the committed files byte for byte. The second test
 * loads the demo project through `ReadSurvey`, which reads sources, receivers and observations in
 * the order the program does. It then adjusts each transponder, checks it against the generator's
 * truth, writes the compute report and Output SPS files, and saves and reloads the results.
 * `ReadSurvey::Read` must finish before any of its vectors or indexes are used.
 */
#include "synth/Synthdemo.h"

#include "app/Computeoptions.h"
#include "app/Outputreport.h"
#include "app/Outputsps.h"
#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "engine/Compute.h"
#include "engine/Computeparms.h"
#include "input/Datafiles.h"
#include "input/Datasource.h"
#include "input/Lodrexutils.h"
#include "input/Positionfiles.h"
#include "input/Transponderstatsfiles.h"
#include "project/Lodrexprojectmanager.h"
#include "testsupport/Testsupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Resolved against the source tree, so both tests read the committed demo rather than a built
// copy.
const fs::path kDemoFolder = fs::path(LODREX_SOURCE_DIR) / "examples" / "demo";

// Paths are made relative to `root`, use forward slashes and are sorted, so two trees can be
// compared as plain vectors whatever order the directory walk returns.
std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            names.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// The survey as the program reads it: the steps of reading all inputs, with
// the readers the program uses, on the project's own settings.
struct ReadSurvey {
    lodrex_parms_struct project;
    SourceVector sources;
    ReceiverVector receivers;
    ReceiverVector transponders;
    ObservationVector observations;
    LineIndex receiverIndex;
    LineIndex transponderIndex;
    // Starts as the project's `Transponder_Matching` and is handed to the observation reader; the
    // demo test then expects `kTransponderMatchingIdNumber` here.
    int matching = 0;
    // The revision detected from the receiver file, later passed on as the first revision for the
    // Output SPS writer.
    int revision = 0;

    // folder: the application folder against which the project's relative
    // folders are taken.
    void Read(const std::string& folder, const std::string& projectPath) {
        double version = 0;
        // A failed `ASSERT` inside this `void` method returns only from `Read`. Callers therefore
        // wrap the call in `ASSERT_NO_FATAL_FAILURE` so the test stops too.
        ASSERT_TRUE(ProjectManager().LoadProject(projectPath, version, project));
        // Builds `folder/sub/name`, taking the project's relative folders from the application
        // folder.
        const auto path = [&](const std::string& sub, const std::string& name) {
            return JoinPath(JoinPath(folder, sub), name);
        };
        ASSERT_EQ(project.Src_Files.size(), 1u);
        const std::string sourceFile = path(project.Src_Folder, project.Src_Files[0]);
        // Both position files tell their revision: the program asks nothing.
        ASSERT_EQ(Domain::DetectSpsFormatOfPath(sourceFile, nullptr, nullptr, nullptr), 2);
        // The source reader is given revision 2 directly, which the detection just above has
        // confirmed.
        ASSERT_TRUE(
            ReadSpsSourceFile(sourceFile, 0, sources, 2, project.Sline_Col, project.Sline_Len));
        ASSERT_EQ(project.Rx_Files.size(), 1u);
        const std::string receiverFile = path(project.Rx_Folder, project.Rx_Files[0]);
        revision = Domain::DetectSpsFormatOfPath(receiverFile, nullptr, nullptr, nullptr);
        ASSERT_EQ(revision, 2);
        ASSERT_TRUE(ReadSpsReceiverFile(receiverFile, receivers, revision, project.Rline_Col,
                                        project.Rline_Len, 0));
        // Receivers are sorted by key before the line index is built on that order. The stable
        // sort keeps file order among equal keys.
        std::stable_sort(receivers.begin(), receivers.end(), ReceiverKeyLess);
        BuildLineIndex(receivers, receiverIndex);

        std::vector<std::string> dataFiles;
        for (std::size_t i = 0; i < project.Fb_Files.size(); ++i) {
            // Only `Fb_Formats[0]` is handed to the reader, so every data file must point at
            // format index 0.
            ASSERT_EQ(project.Fb_Indexes.at(i), 0);
            dataFiles.push_back(path(project.Fb_Folder, project.Fb_Files[i]));
        }
        ASSERT_EQ(project.Fb_Formats.size(), 1u);
        bool picks = false, ranges = false, bearings = false, positions = false;
        std::vector<std::string> warnings;
        matching = project.Transponder_Matching;
        // `Source_Matching` 0 gives time only (`byTime` true, `byId` false), 1 gives id only, and
        // any other value, for example 2, gives both.
        const bool byTime = project.Source_Matching != 1;
        const bool byId = project.Source_Matching != 0;
        ASSERT_TRUE(ReadSingleObservationDataFiles(
            dataFiles, project.Fb_Formats[0], observations, picks, ranges, bearings, positions,
            sources, receivers, transponders, false, byTime, byId, matching, warnings));
        EXPECT_TRUE(picks);
        EXPECT_TRUE(warnings.empty());
        // The transponders exist only after the observation reader has run. Their index is built
        // here, and preplot positions come last because they need both indexes.
        BuildLineIndex(transponders, transponderIndex);
        AssignPreplotPositions(receivers, transponders, receiverIndex, transponderIndex);
    }
};

} // namespace

// The committed demo is exactly what the generator writes.
TEST(DemoSurvey, CommittedFilesAreTheGeneratorsOutput) {
    Ui::ScriptedUiBridge bridge;
    // Installs the scripted bridge for the rest of the test so the code under test talks to it.
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(synth::WriteDemoSurvey(dir.Path().string(), &error)) << error;
    const std::vector<std::string> generated = FilesUnder(dir.Path());
    const std::vector<std::string> committed = FilesUnder(kDemoFolder);
    // The tests' copies of the demo take exactly these files.
    std::vector<std::string> copied = testsupport::DemoFiles();
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(generated, copied);
    for (const std::string& name : generated) {
        // Each generated file must also be committed; committed files the generator does not write
        // are not checked here.
        ASSERT_NE(std::find(committed.begin(), committed.end(), name), committed.end()) << name;
        EXPECT_EQ(ReadFile((dir.Path() / name).string()), ReadFile((kDemoFolder / name).string()))
            << name << ": run gensurvey --demo examples/demo";
    }
    std::uintmax_t bytes = 0;
    for (const std::string& name : generated)
        bytes += fs::file_size(kDemoFolder / name);
    // `4u << 20` is 4,194,304 bytes, that is 4 MiB, summed over the committed copies of the
    // generated files.
    EXPECT_LT(bytes, 4u << 20) << "the demo is committed: keep it small";
}

// The demo read as the program reads it, every transponder adjusted with the
// project's options, the outputs written, the results saved and read back.
TEST(DemoSurvey, EveryTransponderIsSolvedNearItsTruePosition) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    ReadSurvey s;
    // `Read` asserts internally, so this wrapper turns its fatal failures into a stop of this
    // test.
    ASSERT_NO_FATAL_FAILURE(
        s.Read(kDemoFolder.string(), (kDemoFolder / "Project/demo.fbp").string()));
    const synth::DemoSurvey truth = synth::MakeDemoSurvey();
    ASSERT_EQ(s.transponders.size(), truth.truth.transponders.size());
    ASSERT_EQ(s.sources.size(), truth.truth.sources.size());
    EXPECT_EQ(s.matching, kTransponderMatchingIdNumber);

    // The sets the program registers from the project's options.
    std::vector<compute_parms_struct> parms{ComputeSetFromRecord(s.project)};
    std::vector<rejection_parms_struct> limits{LimitSetFromRecord(s.project)};
    // With one set of each kind, index 0 selects it for the whole run.
    int32_t parmsIndex = 0, limitsIndex = 0;
    const ComputeSetAccess sets(&parms, &parmsIndex, &limits, &limitsIndex);
    // Every source takes the set's `Pinger_Depth` as its working depth before the adjuster is
    // built on the sources.
    for (source_struct& src : s.sources)
        src.working_depth = parms[0].Pinger_Depth;
    const bool suppress = true;
    TransponderAdjuster adjuster(s.sources, s.transponders, s.observations);
    adjuster.PrepareRun(RunCopiesOf(parms[0]), &sets, &suppress);

    // Truth transponders are looked up by `(line, number)` rather than by position, so the order
    // of `s.transponders` does not matter.
    std::map<std::pair<double, double>, const synth::TruthTransponder*> byKey;
    for (const synth::TruthTransponder& t : truth.truth.transponders)
        byKey[{t.line, t.number}] = &t;
    std::vector<std::string> reportLines;
    double worst = 0;
    for (int32_t t = 0; t < static_cast<int32_t>(s.transponders.size()); ++t) {
        ASSERT_EQ(adjuster.AdjustTransponder(t), AdjustOutcome::Completed);
        const receiver_struct& r = s.transponders[static_cast<std::size_t>(t)];
        EXPECT_EQ(r.status, kRxSolved)
            << TransponderKeyText(r) << ": " << FormatFailureReasons(r.failures);
        const synth::TruthTransponder* tr = byKey.at({r.line, r.number});
        // Only horizontal error is measured; for example, errors of 3 m east and 4 m north give 5
        // m.
        const double error =
            std::hypot(r.current_easting - tr->easting, r.current_northing - tr->northing);
        worst = std::max(worst, error);
        EXPECT_LT(error, synth::kDemoPositionTolerance) << TransponderKeyText(r);
        reportLines.push_back(TransponderKeyText(r) + " " + TransponderStatusText(r.status));
    }
    std::printf("demo: %zu transponders, %zu observations, worst error %.3f m\n",
                s.transponders.size(), s.observations.size(), worst);

    // The compute report and the Output SPS files.
    TempDir out;
    ComputeReportName reportName = ChooseComputeReportName(out.Path().string());
    ASSERT_TRUE(WriteComputeReport(reportName, parms, limits, s.transponders, reportLines));
    // After the run and the report, the set is expected to be marked in use.
    EXPECT_TRUE(parms[0].In_Use);
    output_sps_options_struct options = OutputSpsOptionsFromParms(s.project, s.matching);
    options.Output_Folder = out.Path().string();
    options.Header_File =
        JoinPath(JoinPath(kDemoFolder.string(), s.project.Rx_Folder), s.project.Rx_Files[0]);
    // The writer receives a copy of the detected revision rather than `s.revision` itself.
    int32_t firstRevision = s.revision;
    const OutputSpsResult output =
        WriteOutputSps(s.receivers, s.receiverIndex, s.transponders, s.transponderIndex, options,
                       firstRevision, false);
    ASSERT_TRUE(output.allWritten);
    // One Output SPS file is expected per line of the demo truth.
    EXPECT_EQ(output.files.size(), truth.lines.size());
    // Every receiver is positioned: at its transponder, or interpolated
    // between transponders 100 m apart, so close to their middle.
    for (std::size_t i = 0; i < s.receivers.size(); ++i) {
        const receiver_struct& r = s.receivers[i];
        EXPECT_TRUE(r.output_positioned) << r.line << " " << r.number;
        if (r.status != kRxInterpolated)
            continue;
        // This comparison assumes an interpolated receiver has a neighbour on each side in the
        // sorted receiver vector.
        const receiver_struct& before = s.receivers[i - 1];
        const receiver_struct& after = s.receivers[i + 1];
        EXPECT_LT(
            std::hypot(r.output_easting - (before.output_easting + after.output_easting) / 2,
                       r.output_northing - (before.output_northing + after.output_northing) / 2),
            5.0)
            << r.line << " " << r.number;
    }

    // Save the results beside a copy of the project, open it again: the
    // results come back.
    const std::string projectCopy = (out.Path() / "demo.fbp").string();
    ASSERT_TRUE(ProjectManager().SaveProject(projectCopy, ProductVersionNumber(), s.project));
    // The statistics file is written beside the project copy and keyed by its path, which is the
    // same path the read-back uses.
    ASSERT_TRUE(WriteTransponderStatsFile(projectCopy, s.transponders));
    ReadSurvey again;
    // The copy lives in the temporary folder, but its relative folders still resolve against the
    // demo folder, so the same inputs are read.
    ASSERT_NO_FATAL_FAILURE(again.Read(kDemoFolder.string(), projectCopy));
    ASSERT_TRUE(ReadTransponderStatsFile(projectCopy, again.transponders, false));
    ASSERT_EQ(again.transponders.size(), s.transponders.size());
    // Transponders are compared by index, so the read-back must keep the original order. Positions
    // must survive the save and reload exactly, since `EXPECT_EQ` is used on doubles.
    for (std::size_t t = 0; t < s.transponders.size(); ++t) {
        EXPECT_EQ(again.transponders[t].status, kRxSolved);
        EXPECT_TRUE(again.transponders[t].result_valid);
        EXPECT_EQ(again.transponders[t].current_easting, s.transponders[t].current_easting);
        EXPECT_EQ(again.transponders[t].current_northing, s.transponders[t].current_northing);
    }
}
