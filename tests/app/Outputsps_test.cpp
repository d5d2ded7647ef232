/*
 * Tests for the Output SPS command. WriteOutputSps takes a receiver survey and its transponders,
 * writes one file per line and a numbered report into the output folder, and records the final
 * positions back into the receivers. Each test installs a ScriptedUiBridge, which records every
 * message box and plays back queued answers, and runs in its own TempDir. FixedTime keeps the
 * output reproducible, so whole folders can be checked against golden copies. Other tests cover
 * the receiver fields after a run, the refusals, write failures, the field-formatting helpers and
 * the building of options from the project record.
 */
#include "app/Outputsps.h"

#include "app/Outputgolden.h"
#include "common/Scriptedbridge.h"
#include "engine/Computeparms.h"
#include "input/Positionfiles.h"
#include "project/Lodrexprojectmanager.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace fs = std::filesystem;
using outputgolden::ExpectFolderMatchesGolden;
using outputgolden::ExpectMatchesGolden;
using outputgolden::FixedTime;
using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The tolerance for positions that must equal a transponder's exactly; interpolated values are
// checked to 1e-6 instead.
constexpr double kMetres = 1e-9; // positions copied, not computed

// One receiver line 5001 of 8 receivers (cable offsets 0 to 350 m, every
// 50 m; receiver 104 without a water depth) and a line 5002 of 2 receivers
// without transponders, read from the committed revision 2.1 file; three
// transponders on line 5001 at the offsets of receivers 102, 105 and 107, of
// which the second failed.
struct Survey {
    // LODREX_TEST_DATA is a build-time macro naming the committed test data folder; the same file
    // also serves as the header file in Options.
    std::string receiverFile = std::string(LODREX_TEST_DATA) + "/outputs/receivers.r";
    ReceiverVector receivers;
    ReceiverVector transponders;
    LineIndex receiverIndex;
    LineIndex transponderIndex;
    // Passed by reference to WriteOutputSps; after a golden run it equals the revision that was
    // written.
    int32_t firstRevision = 0;

    // Reading happens under a scripted bridge of its own, so the command's messages are the only
    // ones a test counts on the bridge it installed.
    Survey() {
        Ui::ScriptedUiBridge quiet;
        Ui::BridgeInstaller installed(quiet);
        // Only success is checked here; every other test relies on these receivers being loaded.
        EXPECT_TRUE(ReadSpsReceiverFile(receiverFile, receivers, 2, 2, 10, 0));
        for (receiver_struct& r : receivers)
            r.cable_offset = r.line == 5001 ? (r.number - 101) * 50 : r.number;
        // Offsets 50, 200 and 300 are those of receivers 102, 105 and 107.
        transponders = {
            Transponder(1, 50, kRxSolved, 500051.24, 6200001.76, 101.26),
            Transponder(2, 200, kRxFailed, 500200.0, 6200001.2, 101.6),
            Transponder(3, 300, kRxSolved, 500301.62, 6199998.45, 99.84),
        };
        // Each index has to be rebuilt after its vector changes; the tests that insert or append
        // transponders call BuildLineIndex again.
        BuildLineIndex(receivers, receiverIndex);
        BuildLineIndex(transponders, transponderIndex);
    }

    static receiver_struct Transponder(double id, double offset, int status, double e, double n,
                                       double depth) {
        receiver_struct t;
        t.line = 5001;
        t.number = id;
        t.index = 1;
        t.cable_offset = offset;
        t.status = status;
        t.result_valid = status == kRxSolved;
        t.current_easting = e;
        t.current_northing = n;
        t.current_depth = depth;
        t.depth_known = true;
        return t;
    }

    // Linear search by number that returns the first match, as a reference into receivers, so it
    // shows what the command wrote back. It throws for an unknown number instead of returning a
    // default.
    const receiver_struct& Rx(double number) const {
        for (const receiver_struct& r : receivers)
            if (r.number == number)
                return r;
        throw std::out_of_range("no such receiver");
    }
};

// Two codes and the committed header file; every other option keeps the default of
// output_sps_options_struct.
output_sps_options_struct Options(const std::string& folder) {
    output_sps_options_struct o;
    o.Output_Folder = folder;
    o.Instr_Codes = {"HG", "G2"};
    o.Header_File = std::string(LODREX_TEST_DATA) + "/outputs/receivers.r";
    return o;
}

// stale is false by default; the refusal test passes true to check the stale-inputs refusal.
OutputSpsResult RunOutput(Survey& s, const output_sps_options_struct& o, bool stale = false) {
    return WriteOutputSps(s.receivers, s.receiverIndex, s.transponders, s.transponderIndex, o,
                          s.firstRevision, stale, FixedTime);
}

// One row of the golden table. name is both the golden folder and the test name, and each field
// after it is copied into the option of the same role.
struct GoldenCase {
    const char* name;
    int mode;
    int revision;
    int interpolation;
    int model;
    double extrapolate;
    const char* index;
    const char* suffix;
    std::vector<std::string> codes;
    // Without a valid result of its own, the third transponder leaves only the first as a model
    // point.
    bool thirdFailed; // the third transponder failed too: one solved on the line
};

class OutputSpsGolden : public ::testing::TestWithParam<GoldenCase> {};

} // namespace

// The mode x revision x interpolation table against its golden files.
TEST_P(OutputSpsGolden, FilesAndReportMatch) {
    const GoldenCase& c = GetParam();
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    // Status and result_valid are changed together, keeping the pairing that Transponder sets up.
    if (c.thirdFailed) {
        s.transponders[2].status = kRxFailed;
        s.transponders[2].result_valid = false;
    }
    TempDir dir;
    const std::string folder = (dir.Path() / "out").string(); // created by the command
    output_sps_options_struct o = Options(folder);
    o.Output_Receivers = c.mode;
    o.SPS_Output_Format = c.revision;
    o.Interpolation = c.interpolation;
    o.Interp_Model = c.model;
    o.Extrapolate_Distance = c.extrapolate;
    o.Index_Override = c.index;
    o.Suffix = c.suffix;
    o.Instr_Codes = c.codes;

    const OutputSpsResult result = RunOutput(s, o);
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.allWritten);
    // The first run into a new folder gets report number 00.
    EXPECT_EQ(result.reportPath, folder + "/OutputReport.00.txt");
    EXPECT_EQ(s.firstRevision, c.revision);
    ExpectMatchesGolden(folder, c.name);

    // Only a receiver mode without interpolation shows the transponder-positions message.
    const bool warned = c.mode != kOutputTransponders && c.interpolation == kInterpolationNone;
    ASSERT_EQ(bridge.Messages().size(), warned ? 1u : 0u);
    if (warned) {
        EXPECT_EQ(bridge.Messages()[0].text, "If using acoustic transponders then positions "
                                             "output will be for transponders not receivers");
    }
}

// The name lambda makes each golden name the test's parameter name, so names must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputSpsGolden,
    ::testing::Values(
        // Transponder positions at their receivers, the rest preplot with "KL";
        // receiver 104's blank depth stays blank.
        GoldenCase{"none_rev21_all", 0, 2, 0, 2, 40, "1", "", {"HG", "G2"}, false},
        // Two codes on revision 2.1; 101 and 108 lie beyond the extrapolation
        // distance: preplot and "KL" in mode 0, left out in mode 1.
        GoldenCase{"unsolved_rev21_all", 0, 2, 1, 2, 40, "1", "", {"HG", "G2"}, false},
        GoldenCase{"unsolved_rev21_solved", 1, 2, 1, 2, 40, "", "", {"HG", "G2"}, false},
        // One solved transponder: the model fails for every receiver in reach;
        // 102 keeps its transponder's position and gets a blank depth.
        // Revision 1.0 from a revision 2.1 file, index 12 (C), a suffix.
        GoldenCase{"all_failing_rev10_all", 0, 1, 2, 5, 50, "12", "v1", {"HG"}, true},
        // A polynomial model over the two solved transponders.
        GoldenCase{"all_poly_rev10_solved", 1, 1, 2, 3, 50, "A", "", {"H "}, false},
        GoldenCase{"transponders_rev10", 2, 1, 0, 2, 50, "1", "", {"HG"}, false},
        GoldenCase{"transponders_rev21", 2, 2, 1, 2, 50, "1", "s", {"HG"}, false}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// Regenerating the golden copies is one explicit step that never passes:
// only LODREX_UPDATE_GOLDEN=1 rewrites them, and the case then fails.
TEST(OutputGolden, OnlyAnExplicitUpdateRewritesAndItFails) {
    // The variable is saved so the process environment can be restored at the end.
    const char* before = std::getenv("LODREX_UPDATE_GOLDEN");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    const fs::path golden = dir.Path() / "golden";
    fs::create_directories(out);
    fs::create_directories(golden);
    WriteFile((out / "a.txt").string(), "new");
    WriteFile((golden / "a.txt").string(), "old");
    const std::string goldenFile = (dir.Path() / "single.txt").string();
    WriteFile(goldenFile, "old");

    // Any value other than "1" counts as no update: the comparison fails and both golden copies
    // stay "old".
    for (const char* value : {"0", "", "yes"}) {
        SCOPED_TRACE(value);
        setenv("LODREX_UPDATE_GOLDEN", value, 1);
        // EXPECT_NONFATAL_FAILURE passes only if the call makes one non-fatal failure whose
        // message contains the given text, here the name of the differing file.
        EXPECT_NONFATAL_FAILURE(ExpectFolderMatchesGolden(out, golden), "a.txt");
        EXPECT_NONFATAL_FAILURE(testsupport::ExpectMatchesGoldenFile("new", goldenFile),
                                "single.txt");
        EXPECT_EQ(ReadFile((golden / "a.txt").string()), "old");
        EXPECT_EQ(ReadFile(goldenFile), "old");
    }
    // With "1" the copies are rewritten, yet each call still fails with "golden file rewritten",
    // so an update run never reports success.
    setenv("LODREX_UPDATE_GOLDEN", "1", 1);
    EXPECT_NONFATAL_FAILURE(ExpectFolderMatchesGolden(out, golden), "golden file rewritten");
    EXPECT_NONFATAL_FAILURE(testsupport::ExpectMatchesGoldenFile("new", goldenFile),
                            "golden file rewritten");
    EXPECT_EQ(ReadFile((golden / "a.txt").string()), "new");
    EXPECT_EQ(ReadFile(goldenFile), "new");

    // Once rewritten, an ordinary run compares and passes.
    unsetenv("LODREX_UPDATE_GOLDEN");
    // These calls sit outside EXPECT_NONFATAL_FAILURE, so any failure they raise fails this test.
    ExpectFolderMatchesGolden(out, golden);
    testsupport::ExpectMatchesGoldenFile("new", goldenFile);
    // If the variable was unset at the start, it stays unset.
    if (saved)
        setenv("LODREX_UPDATE_GOLDEN", saved->c_str(), 1);
}

// Unsolved interpolation, model 2, extrapolation distance 40 m.
TEST(OutputSps, ReceiverFieldsAfterTheCommand) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    TempDir dir;
    output_sps_options_struct o = Options(dir.Path().string());
    o.Interpolation = kInterpolationUnsolved;
    o.Interp_Model = 2;
    o.Extrapolate_Distance = 40;
    ASSERT_TRUE(RunOutput(s, o).allWritten);

    // At a solved transponder: its position and depth.
    const receiver_struct& r102 = s.Rx(102);
    // 102 sits at the offset of transponder 1 (50 m), so it takes that position and depth;
    // water_depth is a float.
    EXPECT_TRUE(r102.output_positioned);
    EXPECT_EQ(r102.status, 1);
    EXPECT_NEAR(r102.output_easting, 500051.24, kMetres);
    EXPECT_NEAR(r102.output_depth, 101.26, kMetres);
    EXPECT_FLOAT_EQ(r102.water_depth, 101.26f);
    // Interpolated on the straight line between the two solved transponders.
    const receiver_struct& r105 = s.Rx(105);
    // 105 lies at the failed transponder's offset (200 m), so it is interpolated.
    EXPECT_EQ(r105.status, kRxInterpolated);
    // 150 m of the 250 m from 50 to 300: 500051.24 + 250.38 × 0.6 = 500201.468.
    EXPECT_NEAR(r105.output_easting, 500051.24 + (500301.62 - 500051.24) * 150 / 250, 1e-6);
    EXPECT_NEAR(r105.output_depth, 101.26 + (99.84 - 101.26) * 150 / 250, 1e-6);
    // Out of reach: preplot, not positioned.
    const receiver_struct& r108 = s.Rx(108);
    // 108 is at 350 m, 50 m past the last solved transponder and beyond the 40 m distance.
    EXPECT_FALSE(r108.output_positioned);
    EXPECT_EQ(r108.status, 1);
    EXPECT_EQ(r108.output_easting, r108.preplot_easting);
    // A line without transponders is left alone.
    EXPECT_EQ(s.Rx(201).status, kRxSolved);
    EXPECT_FALSE(s.Rx(201).output_positioned);
}

// Only a solved transponder counts: one that is neither solved nor failed
// (not computed, or blank) positions no receiver, is no model point of the
// interpolation and is not written in the "Transponders" mode.
TEST(OutputSps, ATransponderNeitherSolvedNorFailedIsNotUsed) {
    // Run once for each status that is neither solved nor failed.
    for (const int32_t status : {kRxNotComputed, kRxBlank}) {
        SCOPED_TRACE(status);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        const auto survey = [status] {
            Survey s;
            // At receiver 103's offset, far from the line so that any use shows.
            s.transponders.insert(s.transponders.begin() + 1,
                                  Survey::Transponder(1.5, 100, status, 1000, 2000, 3));
            // The insertion shifts later entries, so the index is built again.
            BuildLineIndex(s.transponders, s.transponderIndex);
            return s;
        };

        // Default options: no interpolation, so only a matching transponder can position a
        // receiver.
        Survey none = survey();
        TempDir noneDir;
        ASSERT_TRUE(RunOutput(none, Options(noneDir.Path().string())).allWritten);
        EXPECT_FALSE(none.Rx(103).output_positioned);
        EXPECT_EQ(none.Rx(103).output_easting, none.Rx(103).preplot_easting);
        EXPECT_TRUE(none.Rx(102).output_positioned);

        // Receiver 103 lies between the solved transponders at 50 and 300 m:
        // 50 / 250 of the way from the first to the second. A model of three
        // finds only these two usable, so it is the straight line.
        Survey interpolated = survey();
        TempDir interpolatedDir;
        output_sps_options_struct o = Options(interpolatedDir.Path().string());
        o.Interpolation = kInterpolationUnsolved;
        // Model 3 with the inserted transponder ignored leaves two usable points.
        o.Interp_Model = 3;
        ASSERT_TRUE(RunOutput(interpolated, o).allWritten);
        const receiver_struct& r103 = interpolated.Rx(103);
        EXPECT_EQ(r103.status, kRxInterpolated);
        // 50 / 250 = 0.2 of the way: 500051.24 + 250.38 × 0.2 = 500101.316.
        EXPECT_NEAR(r103.output_easting, 500051.24 + (500301.62 - 500051.24) * 50 / 250, 1e-6);
        EXPECT_NEAR(r103.output_northing, 6200001.76 + (6199998.45 - 6200001.76) * 50 / 250, 1e-6);

        Survey transponders = survey();
        TempDir transpondersDir;
        o = Options(transpondersDir.Path().string());
        o.Output_Receivers = kOutputTransponders;
        ASSERT_TRUE(RunOutput(transponders, o).allWritten);
        std::vector<std::string> lines;
        // The transponders mode writes Transponder.<line>.R01.
        ASSERT_TRUE(ReadFileLines(transpondersDir.File("Transponder.5001.R01"), lines));
        EXPECT_EQ(lines.size(), 3u) << "H00 and the two solved transponders";
    }
}

// A missing offset must not match another missing offset.
TEST(OutputSps, AReceiverWithoutOffsetIsAtNoTransponder) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    // Receiver 101 and a solved transponder both lack a cable offset.
    for (receiver_struct& r : s.receivers)
        if (r.number == 101)
            r.cable_offset = kMissingDouble;
    // Placed first, so a match on missing offsets would be the one found first.
    s.transponders.insert(s.transponders.begin(),
                          Survey::Transponder(0, kMissingDouble, kRxSolved, 1, 2, 3));
    BuildLineIndex(s.transponders, s.transponderIndex);
    TempDir dir;
    ASSERT_TRUE(RunOutput(s, Options(dir.Path().string())).allWritten);
    // 101 stays at preplot even though a solved transponder also has no offset.
    EXPECT_FALSE(s.Rx(101).output_positioned);
    EXPECT_EQ(s.Rx(101).output_easting, s.Rx(101).preplot_easting);
    EXPECT_TRUE(s.Rx(102).output_positioned);
}

// The replace question comes before any change: declining leaves both files and receivers
// untouched.
TEST(OutputSps, AnsweringNoLeavesExistingFilesByteIdentical) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    TempDir dir;
    const output_sps_options_struct o = Options(dir.Path().string());
    // Only the line without transponders has a file: the check still asks.
    const std::string old = "old contents\r\nkept\n";
    // 5002 gets no file, yet an existing 5002.R01 is enough to bring up the question.
    WriteFile(dir.File("5002.R01"), old);

    bridge.QueueAnswer(Ui::idNo);
    const OutputSpsResult declined = RunOutput(s, o);
    // ran is false because the command stopped at the question.
    EXPECT_FALSE(declined.ran);
    EXPECT_FALSE(declined.allWritten);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "Files exist ... replace existing files?");
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo);
    EXPECT_EQ(ReadFile(dir.File("5002.R01")), old);
    // Nothing new was created, no report included.
    EXPECT_EQ(outputgolden::FileNames(dir.Path()), std::vector<std::string>{"5002.R01"});
    EXPECT_EQ(s.Rx(102).status, kRxSolved) << "nothing positioned before the answer";

    // With Yes the run goes ahead and writes 5001.R01 next to the old file.
    bridge.QueueAnswer(Ui::idYes);
    const OutputSpsResult replaced = RunOutput(s, o);
    EXPECT_TRUE(replaced.allWritten);
    EXPECT_EQ(ReadFile(dir.File("5002.R01")), old) << "no file for a line without transponders";
    EXPECT_TRUE(FileExists(dir.File("5001.R01")));
}

// The same folder serves both modes; the file name depends on the mode, so each pass makes its own
// old file.
TEST(OutputSps, WithNoTransponderSolvedItAsksBeforeWritingAnything) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    const std::string old = "good results\r\n";
    for (const int mode : {kOutputAllReceivers, kOutputTransponders}) {
        SCOPED_TRACE(mode);
        Survey s;
        for (receiver_struct& t : s.transponders) {
            t.status = kRxFailed;
            t.result_valid = false;
        }
        output_sps_options_struct o = Options(dir.Path().string());
        o.Output_Receivers = static_cast<int16_t>(mode);
        // The true flag gives the Transponder. prefix.
        const std::string file =
            OutputSpsFileName(o.Output_Folder, 5001, "", mode == kOutputTransponders);
        WriteFile(file, old);

        // Declined, or closed without an answer: nothing is written.
        for (const int answer : {Ui::idNo, Ui::idOK}) {
            bridge.Clear();
            bridge.QueueAnswer(answer);
            EXPECT_FALSE(RunOutput(s, o).ran);
            ASSERT_EQ(bridge.Messages().size(), 1u);
            EXPECT_EQ(bridge.Messages()[0].text, kNoTransponderSolvedText);
            // mbDefaultSecond makes No the default button.
            EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo | Ui::mbDefaultSecond);
            EXPECT_EQ(ReadFile(file), old);
        }

        // Confirmed: the replace question follows, then the files.
        bridge.Clear();
        // The first Yes answers the no-solved question and the second the replace question.
        bridge.QueueAnswer(Ui::idYes);
        bridge.QueueAnswer(Ui::idYes);
        EXPECT_TRUE(RunOutput(s, o).allWritten);
        ASSERT_GE(bridge.Messages().size(), 2u);
        EXPECT_EQ(bridge.Messages()[1].text, "Files exist ... replace existing files?");

        // The old contents were written over.
        EXPECT_NE(ReadFile(file), old);
    }

    // One solved transponder is enough not to ask.
    Survey s;
    bridge.Clear();
    TempDir fresh;
    bridge.QueueAnswer(Ui::idYes);
    // With a fresh folder no replace question is expected; the queued Yes only covers one if it
    // comes.
    EXPECT_TRUE(RunOutput(s, Options(fresh.Path().string())).allWritten);
    for (const Ui::ScriptedMessage& m : bridge.Messages())
        EXPECT_NE(m.text, kNoTransponderSolvedText);
}

// Reports are numbered from 00 upward, while line files are written over in place.
TEST(OutputSps, ReportsAreNumberedAndFilesReplaced) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    TempDir dir;
    output_sps_options_struct o = Options(dir.Path().string());
    o.Interpolation = kInterpolationAll;
    const OutputSpsResult first = RunOutput(s, o);
    EXPECT_EQ(first.reportPath, dir.File("OutputReport.00.txt"));
    const std::string firstFile = ReadFile(dir.File("5001.R01"));

    // The second run finds 5001.R01 and asks; Yes lets it replace the file.
    bridge.QueueAnswer(Ui::idYes);
    const OutputSpsResult second = RunOutput(s, o);
    EXPECT_EQ(second.reportPath, dir.File("OutputReport.01.txt"));
    // FixedTime and the unchanged survey make both runs byte-identical, reports included.
    EXPECT_EQ(ReadFile(dir.File("5001.R01")), firstFile) << "the same survey gives the same file";
    EXPECT_EQ(ReadFile(dir.File("OutputReport.00.txt")), ReadFile(dir.File("OutputReport.01.txt")));
    // Only the two reports and the one line file: no temporary file is left.
    EXPECT_EQ(outputgolden::FileNames(dir.Path()),
              (std::vector<std::string>{"5001.R01", "OutputReport.00.txt", "OutputReport.01.txt"}));
}

// Each case changes one input so that the command refuses before doing anything.
TEST(OutputSps, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(Survey&, output_sps_options_struct&, bool&)> change;
        const char* message;
    };
    // Index 36 is the first value outside the accepted 0 to 35; HGX is wider than the
    // two-character code.
    const Case cases[] = {
        {"stale inputs", [](Survey&, output_sps_options_struct&, bool& stale) { stale = true; },
         kOutputInputsStaleText},
        {"no receivers", [](Survey& s, output_sps_options_struct&, bool&) { s.receivers.clear(); },
         "No receivers"},
        {"no codes", [](Survey&, output_sps_options_struct& o, bool&) { o.Instr_Codes.clear(); },
         "No output components configured"},
        {"index 36", [](Survey&, output_sps_options_struct& o, bool&) { o.Index_Override = "36"; },
         kStationIndexRefusedText},
        {"wide code",
         [](Survey&, output_sps_options_struct& o, bool&) {
             o.Instr_Codes = {"HG", "HGX"};
         },
         kInstrumentCodeRefusedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        Survey s;
        TempDir dir;
        const std::string folder = (dir.Path() / "out").string();
        output_sps_options_struct o = Options(folder);
        bool stale = false;
        // Applies this case's single change to a fresh survey and options.
        c.change(s, o, stale);
        bool pageShown = false;
        const OutputSpsResult r =
            WriteOutputSps(s.receivers, s.receiverIndex, s.transponders, s.transponderIndex, o,
                           s.firstRevision, stale, FixedTime, [&] { pageShown = true; });
        EXPECT_FALSE(r.ran);
        EXPECT_FALSE(r.allWritten);
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_EQ(bridge.Messages()[0].text, c.message);
        EXPECT_EQ(pageShown, std::string(c.what) == "no codes");
        // A refusal leaves no output folder behind, since the command would create it.
        EXPECT_FALSE(std::filesystem::exists(folder));
        // The cursor must be back to its default after a refusal.
        EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::Default);
    }
}

// One file that cannot be written leaves ran true but allWritten false, and the other lines are
// still written.
TEST(OutputSps, AFileThatCannotBeWrittenIsReportedAndKeepsTheOutputsPending) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    // A second transponder line whose file name is taken by a folder.
    receiver_struct t = Survey::Transponder(9, 0, kRxSolved, 1, 2, 3);
    t.line = 5002;
    s.transponders.push_back(t);
    BuildLineIndex(s.transponders, s.transponderIndex);
    TempDir dir;
    // A folder where 5001.R01 should go makes that write fail.
    std::filesystem::create_directory(dir.Path() / "5001.R01");
    output_sps_options_struct o = Options(dir.Path().string());
    const OutputSpsResult r = RunOutput(s, o);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.allWritten);
    // files lists only the files actually written.
    EXPECT_EQ(r.files, std::vector<std::string>{dir.File("5002.R01")});
    const std::string report = ReadFile(r.reportPath);
    EXPECT_THAT(report, HasSubstr("Error writing " + dir.File("5001.R01") + "\r\n"));
    EXPECT_THAT(report, HasSubstr("Line: 5002\r\nNumber of receivers output: 2\r\n"));
    // The interpolation warning and one file-error box (a folder is no file
    // to replace, so nothing was asked).
    ASSERT_EQ(bridge.Messages().size(), 2u);
    EXPECT_THAT(bridge.Messages()[1].text, HasSubstr("File: " + dir.File("5001.R01")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "5001.R01"));
}

// An Output SPS file whose name is taken by a FIFO, a socket or a link to one
// is not written over: the box says it is not a regular file, the other
// lines are written and the special file stays what it was.
TEST(OutputSps, AFileThatIsNoRegularFileIsNotReplaced) {
    // Each case puts a FIFO, a socket or a link to one in place of 5001.R01.
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        Survey s;
        receiver_struct t = Survey::Transponder(9, 0, kRxSolved, 1, 2, 3);
        t.line = 5002;
        s.transponders.push_back(t);
        BuildLineIndex(s.transponders, s.transponderIndex);
        TempDir dir;
        const std::string taken = dir.File("5001.R01");
        // The watch wraps the special file; Stop must return false once the run is over.
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(taken, c.kind));
        // Yes is queued for any replace question, so refusal cannot come from a declined answer.
        for (int i = 0; i < 4; ++i)
            bridge.QueueAnswer(Ui::idYes); // replace the files that are there
        output_sps_options_struct o = Options(dir.Path().string());
        const OutputSpsResult r = RunOutput(s, o);
        EXPECT_FALSE(watch.Stop());
        EXPECT_TRUE(r.ran);
        EXPECT_FALSE(r.allWritten);
        EXPECT_EQ(r.files, std::vector<std::string>{dir.File("5002.R01")});
        EXPECT_THAT(ReadFile(r.reportPath), HasSubstr("Error writing " + taken + "\r\n"));
        ASSERT_FALSE(bridge.Messages().empty());
        // The last box carries the reason; an ordinary write error gives no such text.
        EXPECT_EQ(bridge.Messages().back().text, "File: " + taken + " - not a regular file");
        // The special file is left as it was.
        EXPECT_TRUE(testsupport::StillSpecial(taken));
    }
}

// A relative output folder: the box names the file by its whole path.
TEST(OutputSps, ErrorBoxesNameTheWholePath) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    TempDir dir;
    // rel/5001.R01 is a folder, so its write fails and a box is shown.
    std::filesystem::create_directories(dir.Path() / "rel" / "5001.R01");
    const OutputSpsResult r = [&] {
        // The working folder is changed only for this lambda, so the output folder "rel" is found
        // under the temporary folder.
        const testsupport::WorkingFolder inside(dir.Path());
        output_sps_options_struct o = Options("rel");
        return RunOutput(s, o);
    }();
    EXPECT_FALSE(r.allWritten);
    ASSERT_FALSE(bridge.Messages().empty());
    // weakly_canonical resolves links in the temporary path, matching the path shown in the box.
    const std::string whole =
        std::filesystem::weakly_canonical(dir.Path()).string() + "/rel/5001.R01";
    EXPECT_THAT(bridge.Messages().back().text, HasSubstr("File: " + whole + " - "));
}

TEST(OutputSps, AReportThatCannotBeCreatedIsShownAndReturned) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    Survey s;
    TempDir dir;
    // The output folder cannot be made: a plain file stands in its path.
    WriteFile(dir.File("plain"), "x");
    output_sps_options_struct o = Options((dir.Path() / "plain" / "out").string());
    // In transponders mode the first file is Transponder.5001.R01.
    o.Output_Receivers = kOutputTransponders;
    const OutputSpsResult r = RunOutput(s, o);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.allWritten);
    // An empty reportPath means the report was never created; files is empty as well.
    EXPECT_EQ(r.reportPath, "");
    EXPECT_TRUE(r.files.empty());
    // One box for the first output file that failed, one for the report.
    ASSERT_EQ(bridge.Messages().size(), 2u);
    EXPECT_THAT(bridge.Messages()[0].text, HasSubstr("Transponder.5001.R01"));
    EXPECT_THAT(bridge.Messages()[1].text, HasSubstr("OutputReport.00.txt"));
    // The report failure shows as an error box, and the cursor is reset after it.
    EXPECT_EQ(bridge.Messages()[1].kind, Ui::MessageKind::Error);
    EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::Default);
}

// Checks the depth field and the line field of the first transponder record in both revisions.
TEST(OutputSps, WaterDepthAndLineFieldsOfTransponderRecords) {
    struct Case {
        int revision;
        double depth;
        const char* field;
    };
    const Case cases[] = {
        // The depth is kept in single precision: 99.94 becomes 99.9400024,
        // which is above 99.94.
        {1, 99.9, "99.9"},      {1, 99.94, " 100"},    {1, 99.96, " 100"},
        {1, 12.0, "12.0"},      {1, 1234.4, "1234"},   {2, 9999.9, "9999.9"},
        {2, 9999.96, " 10000"}, {2, 101.26, " 101.3"}, {2, 0.0, "   0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installed(bridge);
        Survey s;
        // Only the first solved transponder, whose record is lines[1] after H00, gets the case
        // depth.
        s.transponders[0].current_depth = c.depth;
        TempDir dir;
        output_sps_options_struct o = Options(dir.Path().string());
        o.Output_Receivers = kOutputTransponders;
        o.SPS_Output_Format = c.revision;
        ASSERT_TRUE(RunOutput(s, o).allWritten);
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadFileLines(dir.File("Transponder.5001.R01"), lines));
        ASSERT_EQ(lines.size(), 3u); // H00 and the two solved transponders
        const std::string& record = lines[1];
        // Every record is 80 characters long.
        EXPECT_EQ(record.size(), 80u);
        // Revision 1 puts the depth in four characters starting at position 42, revision 2 in six
        // starting at 40; a value too wide for one decimal loses its decimals.
        EXPECT_EQ(record.substr(c.revision == 1 ? 42 : 40, c.revision == 1 ? 4 : 6), c.field);
        // The line number takes sixteen characters in revision 1 and ten in revision 2, with two
        // decimals in both.
        EXPECT_EQ(record.substr(1, c.revision == 1 ? 16 : 10),
                  c.revision == 1 ? "         5001.00" : "   5001.00");
        // The command stores the depth it wrote in water_depth as a float.
        EXPECT_FLOAT_EQ(s.transponders[0].water_depth, static_cast<float>(c.depth));
    }
}

// Fills text with ten characters and returns whether the value fits. Two decimals are used if
// there is room, then one, then none; a value that does not fit is still cut to ten characters, as
// -1234567.891 becomes "-1234567.8".
TEST(FormatField10, WidthsAndCuts) {
    struct Case {
        double value;
        const char* text;
        bool fits;
    };
    const Case cases[] = {
        {5001, "   5001.00", true},          {5001.5, "   5001.50", true},
        {9999999.99, "9999999.99", true},    {12345678.5, "12345678.5", true},
        {123456789, " 123456789", true},     {99999999.99, "100000000.", false},
        {-1234567.891, "-1234567.8", false}, {1e12, "1000000000", false},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(FormatField10(c.value, text), c.fits) << c.value;
        EXPECT_EQ(text, c.text) << c.value;
    }
}

// Empty text gives '1'; the numbers 0 to 35 give '0' to '9' and then 'A' to 'Z' (12 gives 'C', 35
// gives 'Z'). Other accepted texts give their first character, as "9Z" gives '9' and "x1" gives
// 'x'.
TEST(StationIndex, CharacterFromTheOverrideText) {
    struct Case {
        const char* text;
        bool accepted;
        char index;
    };
    const Case cases[] = {
        {"", true, '1'},   {"1", true, '1'},  {"0", true, '0'},  {"12", true, 'C'},
        {"35", true, 'Z'}, {"9Z", true, '9'}, {"A", true, 'A'},  {"x1", true, 'x'},
        {"36", false, 0},  {"99", false, 0},  {"123", false, 0}, {"ABC", false, 0},
    };
    for (const Case& c : cases) {
        char index = 0;
        EXPECT_EQ(StationIndexCharacter(c.text, index), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    // CheckIndexOverride applies the same rule and shows kStationIndexRefusedText on refusal.
    EXPECT_TRUE(CheckIndexOverride("12"));
    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_FALSE(CheckIndexOverride("40"));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, kStationIndexRefusedText);
}

TEST(InstrumentCodes, DefineAddAndTheTenCodeLimit) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    std::vector<std::string> codes;
    // Empty input is ignored and shows nothing; "H" is stored padded to two characters as "H ".
    EXPECT_EQ(DefineInstrumentCode(codes, ""), CodeEntry::Ignored);
    EXPECT_EQ(DefineInstrumentCode(codes, "H"), CodeEntry::Added);
    EXPECT_EQ(DefineInstrumentCode(codes, "HGX"), CodeEntry::Refused);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, kInstrumentCodeRefusedText);
    EXPECT_EQ(codes, std::vector<std::string>{"H "});

    // An empty selection adds nothing and asks for codes to be selected.
    EXPECT_EQ(AddInstrumentCodes(codes, {}), 0);
    ASSERT_EQ(bridge.Messages().size(), 2u);
    EXPECT_EQ(bridge.Messages()[1].text, "Select instrument codes in input list");

    // Duplicates are appended again; the list stops at ten.
    EXPECT_EQ(AddInstrumentCodes(
                  codes, {"G1", "G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "GA"}),
              9);
    EXPECT_EQ(codes.size(), kMaxInstrumentCodes);
    EXPECT_EQ(codes[1], "G1");
    EXPECT_EQ(codes[2], "G1");
    EXPECT_FALSE(CanAddInstrumentCodes(codes));
    // Once the list holds kMaxInstrumentCodes, a single definition returns Full and the list stays
    // as it was.
    EXPECT_EQ(DefineInstrumentCode(codes, "Z"), CodeEntry::Full);
    EXPECT_EQ(codes.size(), kMaxInstrumentCodes);
}

// Typed text is held between 0 and kMaxInterpModel: empty and negative give 0, and any value too
// large, even "1e300", gives the maximum.
TEST(OutputSps, InterpolationModelAndOrderStayWithinTheirBound) {
    // Typed texts: none may overflow the record's int32.
    const std::pair<const char*, int32_t> texts[] = {
        {"", 0},
        {"5", 5},
        {"0", 0},
        {"100000", kMaxInterpModel},
        {"999999", kMaxInterpModel},
        {"99999999999", kMaxInterpModel},
        {"1e300", kMaxInterpModel},
        {"-4", 0},
    };
    for (const auto& [text, value] : texts)
        EXPECT_EQ(InterpFieldValue(text), value) << text;

    // A record holding what an overflow once left there is taken in bounds.
    lodrex_parms_struct p;
    // Values already stored in the record are held in the same bounds when options are built, for
    // the model and the polynomial order alike.
    for (const auto& [stored, taken] :
         {std::pair{INT32_MIN, 0}, std::pair{INT32_MAX, kMaxInterpModel}, std::pair{7, 7}}) {
        p.Interp_Model = p.Interp_Poly_Order = stored;
        const output_sps_options_struct o = OutputSpsOptionsFromParms(p, 0);
        EXPECT_EQ(o.Interp_Model, taken) << stored;
        EXPECT_EQ(o.Interp_Poly_Order, taken) << stored;
    }
}

TEST(OutputSps, OptionsFromTheProjectRecord) {
    lodrex_parms_struct p;
    p.Output_Folder = "out";
    p.Suffix = "a";
    p.SPS_Output_Format = 1;
    p.Output_Receivers = 2;
    p.Interpolation = 1;
    p.Interp_Model = 4;
    p.Interp_Poly_Order = 3;
    p.Interpolate_Distance = 300;
    p.Extrapolate_Distance = 25;
    p.Index_Override = "7";
    p.Instr_Codes = {"HG"};
    p.Rx_Folder = "rx";
    p.Rx_Files = {"first.r", "second.r"};
    // The second argument becomes Transponder_Matching.
    const output_sps_options_struct o = OutputSpsOptionsFromParms(p, 1);
    EXPECT_EQ(o.Output_Folder, "out");
    EXPECT_EQ(o.Suffix, "a");
    EXPECT_EQ(o.SPS_Output_Format, 1);
    EXPECT_EQ(o.Output_Receivers, 2);
    EXPECT_EQ(o.Interpolation, 1);
    EXPECT_EQ(o.Interp_Model, 4);
    EXPECT_EQ(o.Interp_Poly_Order, 3);
    EXPECT_EQ(o.Interpolate_Distance, 300);
    EXPECT_EQ(o.Extrapolate_Distance, 25);
    EXPECT_EQ(o.Index_Override, "7");
    EXPECT_EQ(o.Instr_Codes, std::vector<std::string>{"HG"});
    // The header file is the first receiver file, joined to the receiver folder.
    EXPECT_EQ(o.Header_File, JoinPath("rx", "first.r"));
    EXPECT_EQ(o.Transponder_Matching, 1);
    // A fractional line number keeps its decimals in the name, and a suffix goes before .R01 with
    // a dot; without one the name is just the line number.
    EXPECT_EQ(OutputSpsFileName("out", 5001.5, "a", true),
              JoinPath("out", "Transponder.5001.5.a.R01"));
    EXPECT_EQ(OutputSpsFileName("out", 5001, "", false), JoinPath("out", "5001.R01"));
}
