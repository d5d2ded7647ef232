/*
 * Tests ProjectManager, which sets a record's default window placements and saves and loads it as
 * an INI project file with CRLF lines, formats wrapped in << >> and keys numbered per format.
 * LoadProject routes a file by version between the INI and binary readers and checks that each
 * kind of file (project, project defaults, compute defaults) holds its sections. The fixture
 * installs a scripted UI bridge, so every message box is recorded and its answers come from a
 * queue. Refusals are checked by pre-filling the record from DistinctRecord or NewRecord and the
 * version with -1, then comparing them afterwards through Differences.
 */
#include "project/Lodrexprojectmanager.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "project/Inisettings.h"
#include "project/Parmstestsupport.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

using parmstest::Differences;
using parmstest::MakeFormat;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A 1366 x 768 screen with a zero work-area offset; the golden file below was written with it, so
// changing these numbers makes the golden comparison fail.
constexpr ScreenGeometry kScreen1366{1366, 768, 0, 0};

// The golden project file of SetDefaults on a 1366 x 768 screen.
// Regenerate: LODREX_UPDATE_GOLDEN=1 ./core_tests --gtest_filter=ProjectManagerTest.SetDefaults*
const std::string kGoldenDefaults =
    std::string(LODREX_TEST_DATA) + "/project/setdefaults_1366x768.fbp";

// A record in which every field of the table holds a value of its own that
// survives the file's decimals, plus formats that exercise quoting.
lodrex_parms_struct DistinctRecord() {
    // The counter starts at 1 for the first field, so each field gets a value derived from its own
    // position. Strings carry a blank and an '=', and string lists an empty item and a ';', so the
    // writer's quoting is exercised; floats get i + 0.5, which binary fractions hold exactly;
    // other numbers get -3i, so signs are covered.
    lodrex_parms_struct p;
    int i = 0;
    for (const ParmField& f : ParmFields()) {
        ++i;
        // Each field's access member is a variant of accessors; visiting it yields a reference
        // into p, and the if constexpr chain below picks a value that suits the field's type.
        std::visit(
            [&](auto access) {
                // A non-const reference, so assigning v writes straight into p.
                auto& v = access(p);
                using T = std::remove_reference_t<decltype(v)>;
                // The branches are tested in order, so the string and list types must come before
                // the general floating-point and integer cases.
                if constexpr (std::is_same_v<T, std::string>)
                    v = Format("/data/dir %d/a=b", i);
                else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                    v = {Format("one %d", i), "", "three;3"};
                else if constexpr (std::is_same_v<T, std::vector<int32_t>>)
                    v = {i, -1, 0, 7};
                else if constexpr (std::is_same_v<T, bool>)
                    v = i % 2 == 0;
                else if constexpr (std::is_same_v<T, char>)
                    v = static_cast<char>('A' + i % 26);
                else if constexpr (std::is_floating_point_v<T>)
                    v = static_cast<T>(i + 0.5);
                else
                    v = static_cast<T>(-i * 3);
            },
            f.access);
    }
    // Set after the loop because the formats are not among the table's fields; the three entries
    // mix leading and trailing blanks, a comma inside the format and an empty format.
    p.Fb_Formats = {MakeFormat(" SSSS  TTT ", 0, 2, " ", false, false, 0),
                    MakeFormat("x,S,T", 1, 6, "^t", true, true, 1234.5678),
                    MakeFormat("", 1, 0, ",;", true, false, 0)};
    // Returned by value, so every call gives an equal, fresh record that Differences can compare
    // against.
    return p;
}

// A record as the main window creates it: zeros, placements visible.
lodrex_parms_struct NewRecord() {
    // Zeros everywhere except the three Visible flags; the fuzz test compares a refused load
    // against exactly this state.
    lodrex_parms_struct p;
    p.Wp.Visible = p.Network_Wp.Visible = p.Pick_Wp.Visible = true;
    return p;
}

// Each test gets its own temporary folder, scripted bridge and ProjectManager, so recorded
// messages and queued answers never leak between tests.
class ProjectManagerTest : public ::testing::Test {
protected:
    // installed_ is given bridge_, so bridge_ must stay declared above it: members are built in
    // declaration order and destroyed in reverse.
    ProjectManagerTest() : installed_(bridge_) {}

    // Collects the text of each recorded message in the order shown, so a test can compare the
    // whole sequence of boxes at once.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : bridge_.Messages())
            texts.push_back(m.text);
        return texts;
    }

    TempDir dir_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installed_;
    ProjectManager pm_;
};

} // namespace

// Checks the placements SetDefaults computes, then that saving the result reproduces the golden
// file byte for byte.
TEST_F(ProjectManagerTest, SetDefaultsMatchesGoldenFile) {
    lodrex_parms_struct p = NewRecord();
    pm_.SetDefaults(p, kScreen1366);
    // In the expected values, the network plot's 829 is 10 + 819 and its 537 is 1366 - 829.
    EXPECT_EQ(p.Wp, (window_placement_struct{10, 10, 460, 819, 0, true}));
    // The network plot right of the main window, clear of its title bar.
    EXPECT_EQ(p.Network_Wp, (window_placement_struct{10, 829, 307, 537, 0, true}));
    // The pick plot under the network plot, as large (clear of the main window).
    EXPECT_EQ(p.Pick_Wp, (window_placement_struct{327, 829, 307, 537, 0, true}));
    // Every panel width gets the same value from SetDefaults.
    for (int32_t w : p.Panel_Width)
        EXPECT_EQ(w, 409);

    // State and Visible are the record's own; the work area moves the main window.
    lodrex_parms_struct other;
    // State values set beforehand must survive SetDefaults, and Visible stays false because this
    // record never set it.
    other.Wp.State = 2;
    other.Pick_Wp.State = 1;
    // A work area offset by 50 and 30: the first placement value moves by 30 and the second by 50,
    // so 10 becomes 40 and 60, and the network's fourth value shrinks to 1366 - 879 = 487.
    pm_.SetDefaults(other, ScreenGeometry{1366, 768, 50, 30});
    EXPECT_EQ(other.Wp, (window_placement_struct{40, 60, 460, 819, 2, false}));
    EXPECT_EQ(other.Network_Wp, (window_placement_struct{40, 879, 307, 487, 0, false}));
    EXPECT_EQ(other.Pick_Wp, (window_placement_struct{357, 879, 307, 487, 1, false}));

    const std::string path = dir_.File("defaults.fbp");
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    const std::string text = ReadFile(path);
    testsupport::ExpectMatchesGoldenFile(text, kGoldenDefaults);
    // A successful default save must raise no message box.
    EXPECT_TRUE(bridge_.Messages().empty());
}

// Round-trips two records: the SetDefaults result and one with a distinct value in every field.
TEST_F(ProjectManagerTest, SaveThenLoadGivesTheSameRecord) {
    lodrex_parms_struct defaults;
    pm_.SetDefaults(defaults, kScreen1366);
    for (const lodrex_parms_struct& original : {defaults, DistinctRecord()}) {
        const std::string path = dir_.File("roundtrip.fbp");
        lodrex_parms_struct saved = original;
        ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), saved));
        const std::string first = ReadFile(path);

        // Pre-filled with distinct values and with no formats, so a field the loader fails to set
        // keeps a value that Differences reports when the original is the defaults record.
        lodrex_parms_struct loaded = DistinctRecord();
        loaded.Fb_Formats.clear();
        double version = 0;
        ASSERT_TRUE(pm_.LoadProject(path, version, loaded));
        // An exact double comparison: the version read back must be 5.04 with no rounding drift.
        EXPECT_EQ(version, 5.04);
        EXPECT_EQ(Differences(original, loaded), "");

        // Saving the loaded record over the file rewrites it byte for byte:
        // keys keep their places and lists their order.
        ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), loaded));
        // The second save, from the loaded record, must match the first one byte for byte.
        EXPECT_EQ(ReadFile(path), first);
    }
    EXPECT_TRUE(bridge_.Messages().empty());
}

// Values smaller than a field's usual decimals must still come back exactly, so the writer has to
// add digits where rounding would otherwise lose them.
TEST_F(ProjectManagerTest, SmallOptionValuesKeepEveryDigitTheyNeed) {
    lodrex_parms_struct saved;
    pm_.SetDefaults(saved, kScreen1366);
    saved.Convergence = 0.001f;
    saved.Default_Fb_Sd = 0.04f;
    saved.Tat = 0.0005f;
    saved.Rx_Int = 0.00025;
    const std::string path = dir_.File("small.fbp");
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), saved));
    lodrex_parms_struct loaded;
    double version = 0;
    ASSERT_TRUE(pm_.LoadProject(path, version, loaded));
    // Compared as float literals, so writing and reading must land on the same float, not on a
    // nearby double.
    EXPECT_EQ(loaded.Convergence, 0.001f);
    EXPECT_EQ(loaded.Default_Fb_Sd, 0.04f);
    EXPECT_EQ(loaded.Tat, 0.0005f);
    EXPECT_EQ(loaded.Rx_Int, 0.00025);
    // Values the field's decimals hold are written as before.
    EXPECT_NE(ReadFile(path).find("Convergence=0.001\r\n"), std::string::npos);
}

// A file with only the APPLICATION section: every field of the table must take its read default,
// replacing what DistinctRecord put there.
TEST_F(ProjectManagerTest, EveryMissingKeyTakesItsReadDefault) {
    const std::string path = dir_.File("bare.fbp");
    WriteFile(path, "[APPLICATION]\r\nName=Lodrex\r\nVersion=5.04\r\n");
    lodrex_parms_struct p = DistinctRecord();
    double version = 0;
    ASSERT_TRUE(pm_.LoadProject(path, version, p));
    for (const ParmField& f : ParmFields())
        std::visit(
            [&](auto access) {
                const auto& v = access(p);
                using T = std::remove_cvref_t<decltype(v)>;
                // Text and list fields default to empty; every other type must equal the table's
                // readNumber cast to that type.
                if constexpr (std::is_same_v<T, std::string> ||
                              std::is_same_v<T, std::vector<std::string>> ||
                              std::is_same_v<T, std::vector<int32_t>>)
                    EXPECT_TRUE(v.empty()) << f.key;
                else
                    EXPECT_EQ(v, static_cast<T>(f.readNumber)) << f.key;
            },
            f.access);
    // The values that are not zero, false or empty.
    EXPECT_EQ(p.Source_Matching, 2);
    // Defaults that are not zero, so a loader that simply zero-filled would fail here.
    EXPECT_EQ(p.Interpolate_Distance, 350.0);
    EXPECT_EQ(p.Extrapolate_Distance, 50.0);
    EXPECT_TRUE(p.Wp.Visible && p.Network_Wp.Visible && p.Pick_Wp.Visible);
    // P1_Id is a fixed four-char array with no terminator, hence the explicit length; its default
    // is four blanks.
    EXPECT_EQ(std::string(p.P1_Id, 4), "    ");
    ASSERT_EQ(p.Fb_Formats.size(), 1u);
    EXPECT_TRUE(parmstest::SameFormat(p.Fb_Formats[0], ProjectManager::DefaultFbFormat()));
}

// Interp_Model above the kept range is loaded as kMaxInterpModel; 7 and -3 pass unchanged, so
// negative values are not clamped at this step.
TEST_F(ProjectManagerTest, HugeInterpolationModelIsLoadedAsTheLargestKept) {
    const std::string path = dir_.File("huge.fbp");
    const int32_t kMax = kMaxInterpModel;
    for (const auto& [text, expected] :
         {std::pair{"2147483647", kMax}, std::pair{"100001", kMax}, std::pair{"100000", kMax},
          std::pair{"7", int32_t{7}}, std::pair{"-3", int32_t{-3}}}) {
        // A fresh file per value, holding only the application header and the one key.
        WriteFile(path, std::string("[APPLICATION]\r\nName=Lodrex\r\nVersion=5.04\r\n"
                                    "[OUTPUT_SETTINGS]\r\nInterp_Model=") +
                            text + "\r\n");
        lodrex_parms_struct p;
        double version = 0;
        ASSERT_TRUE(pm_.LoadProject(path, version, p));
        EXPECT_EQ(p.Interp_Model, expected) << text;
    }
}

// Versions below 4.5 go to the binary reader, which refuses text; a wrong product name, a name in
// another case, or a short or empty file gives version 0 and is refused as well.
TEST_F(ProjectManagerTest, VersionRoutesBetweenIniAndBinaryReaders) {
    struct Case {
        const char* name;
        std::string bytes;
        double version;
        bool loads; // as an INI project
    };
    // Name is compared case-sensitively, as the LODREX case below shows.
    const std::string ini = "[APPLICATION]\r\nName=Lodrex\r\nVersion=";
    const std::vector<Case> cases = {
        {"4.49 is binary", ini + "4.49\r\n[MISC_SETTINGS]\r\nSource_Matching=1\r\n", 4.49, false},
        {"4.5 is INI", ini + "4.5\r\n[MISC_SETTINGS]\r\nSource_Matching=1\r\n", 4.5, true},
        {"5.04 is INI", ini + "5.04\r\n[MISC_SETTINGS]\r\nSource_Matching=1\r\n", 5.04, true},
        {"name case", "[APPLICATION]\r\nName=LODREX\r\nVersion=5.04\r\n", 0, false},
        {"other product", "[APPLICATION]\r\nName=Other\r\nVersion=5.04\r\n", 0, false},
        {"short", "Lodrex", 0, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        // Each case clears the recorded messages so its own count of exactly one refusal box can
        // be checked.
        SCOPED_TRACE(c.name);
        bridge_.Clear();
        const std::string path = dir_.File("probe.fbp");
        WriteFile(path, c.bytes);
        // GetProjectVersion is checked on its own before LoadProject routes by it.
        EXPECT_DOUBLE_EQ(pm_.GetProjectVersion(path), c.version);
        lodrex_parms_struct p = DistinctRecord();
        // -1 marks that LoadProject never wrote the version; refused loads must leave it so.
        double version = -1;
        const bool loaded = pm_.LoadProject(path, version, p);
        EXPECT_EQ(loaded, c.loads);
        if (c.loads) {
            EXPECT_EQ(p.Source_Matching, 1);
            EXPECT_DOUBLE_EQ(version, c.version);
            EXPECT_TRUE(bridge_.Messages().empty());
        } else {
            // Text is no binary project: refused, the record and version untouched.
            EXPECT_EQ(Differences(p, DistinctRecord()), "");
            EXPECT_EQ(version, -1);
            ASSERT_EQ(bridge_.Messages().size(), 1u);
            // Both the binary reader and the mismatched header lead to the same "not a project
            // file" wording.
            EXPECT_NE(bridge_.Messages()[0].text.find("not a project file"), std::string::npos)
                << bridge_.Messages()[0].text;
        }
    }

    // A file that cannot be opened: the probe's box, then the reader's.
    bridge_.Clear();
    const std::string missing = dir_.File("missing.fbp");
    lodrex_parms_struct p = DistinctRecord();
    double version = -1;
    EXPECT_FALSE(pm_.LoadProject(missing, version, p));
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>(2, "File: " + missing + " - No such file or directory"));
    EXPECT_EQ(Differences(p, DistinctRecord()), "");
    // Nor does a direct INI load of a missing file or a folder pass as a project.
    EXPECT_FALSE(pm_.LoadIniProject(missing, p));
    EXPECT_FALSE(pm_.LoadIniProject(dir_.Path().string(), p));
    EXPECT_EQ(Differences(p, DistinctRecord()), "");
}

// Format keys are numbered per format, such as 2_Format; gaps in the numbering are closed on load,
// and saving fewer formats removes the keys of the rest.
TEST_F(ProjectManagerTest, FormatListsWithNoneGapsAndFewerOverMore) {
    const std::string path = dir_.File("formats.fbp");
    const std::string head = "[APPLICATION]\r\nName=Lodrex\r\nVersion=5.04\r\n";
    lodrex_parms_struct p;
    double version = 0;

    // Formats 0 and 2 only: two formats, renumbered 0 and 1 on the next save.
    WriteFile(path, head + "[FBFORMATS]\r\n0_Format=<<A>>\r\n0_Delimiter=<<>>\r\n"
                           "2_Format=<<  C  >>\r\n2_Fieldtype=1\r\n2_Delimiter=<<;>>\r\n"
                           "2_Use_Rline_Num=1\r\n2_Rline_Num=77.5\r\n");
    // Formats 0 and 2 load as two entries, in file order, and the numbering gap is dropped.
    ASSERT_TRUE(pm_.LoadProject(path, version, p));
    ASSERT_EQ(p.Fb_Formats.size(), 2u);
    EXPECT_STREQ(p.Fb_Formats[0].format, "A");
    // The stored <<>> is an empty delimiter, which loads as a single blank.
    EXPECT_STREQ(p.Fb_Formats[0].delimiter, " ") << "an empty delimiter becomes a blank";
    EXPECT_STREQ(p.Fb_Formats[1].format, "  C  ");
    EXPECT_EQ(p.Fb_Formats[1].field_type, 1);
    EXPECT_TRUE(p.Fb_Formats[1].override_line);
    EXPECT_EQ(p.Fb_Formats[1].line_number, 77.5);
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    {
        // The true flag opens the file for reading through the same INI store the manager uses.
        App::IniSettings store(path, true);
        EXPECT_EQ(store.ReadString("FBFORMATS", "1_Format", ""), "<<  C  >>");
        EXPECT_FALSE(store.KeyExists("FBFORMATS", "2_Format"));
    }

    // Three formats saved over five leave nothing of formats 3 and 4.
    p.Fb_Formats.assign(5, MakeFormat("five", 0, 1, ",", false, false, 0));
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    p.Fb_Formats.resize(3);
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    {
        App::IniSettings store(path, true);
        const std::vector<std::string> keys = store.KeyNames("FBFORMATS");
        // Three formats times the seven keys per format (Format, Fieldtype, Fileformat, Delimiter,
        // Ignoreconsecdelim, Use_Rline_Num, Rline_Num) give 21.
        EXPECT_EQ(keys.size(), 21u);
        for (const std::string& k : keys)
            EXPECT_TRUE(k[0] >= '0' && k[0] <= '2') << k;
    }

    // An empty format list is saved as the default format, which stays in the record.
    p.Fb_Formats.clear();
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    ASSERT_EQ(p.Fb_Formats.size(), 1u);
    const std::string text = ReadFile(path);
    // The default format's exact text, including the four decimals of Rline_Num.
    EXPECT_NE(text.find("[FBFORMATS]\r\n0_Format=<<>>\r\n0_Fieldtype=0\r\n0_Fileformat=6\r\n"
                        "0_Delimiter=<<,>>\r\n0_Ignoreconsecdelim=1\r\n0_Use_Rline_Num=0\r\n"
                        "0_Rline_Num=0.0000\r\n"),
              std::string::npos)
        << text;

    // No FBFORMATS section at all: exactly the default format.
    WriteFile(path, head);
    // Four stale formats in the record must be replaced, not appended to, when the file has no
    // FBFORMATS section.
    p.Fb_Formats.assign(4, MakeFormat("old", 0, 1, ",", false, false, 0));
    ASSERT_TRUE(pm_.LoadProject(path, version, p));
    ASSERT_EQ(p.Fb_Formats.size(), 1u);
    EXPECT_TRUE(parmstest::SameFormat(p.Fb_Formats[0], ProjectManager::DefaultFbFormat()));
}

// A plain save merges into the existing file, keeping sections and keys the manager does not know;
// passing true writes a fresh file.
TEST_F(ProjectManagerTest, SavingKeepsUnknownKeysUnlessAskedForAFreshFile) {
    const std::string path = dir_.File("extra.fbp");
    WriteFile(path, "[USER]\r\nNote=keep me\r\n[COMPUTE_SETTINGS]\r\nFuture_Key=1\r\n");
    lodrex_parms_struct p = NewRecord();
    pm_.SetDefaults(p, kScreen1366);
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    {
        App::IniSettings store(path, true);
        EXPECT_EQ(store.ReadString("USER", "Note", ""), "keep me");
        EXPECT_EQ(store.ReadInteger("COMPUTE_SETTINGS", "Future_Key", 0), 1);
    }
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p, true));
    // The fresh file must equal the golden defaults file, so no trace of the USER section or
    // Future_Key remains.
    EXPECT_EQ(ReadFile(path), ReadFile(kGoldenDefaults));
}

// A NUL inside the fixed-size identifier must not reach the file: that slot is written with an
// empty value and read back as a blank.
TEST_F(ProjectManagerTest, NulIdentifierIsWrittenEmpty) {
    const std::string path = dir_.File("nul.fbp");
    lodrex_parms_struct p;
    pm_.SetDefaults(p, kScreen1366);
    p.P1_Id[0] = 'S';
    p.P1_Id[3] = '\0';
    ASSERT_TRUE(pm_.SaveProject(path, ProductVersionNumber(), p));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The untouched slots keep their default blank; slot 3 is written empty.
    EXPECT_NE(text.find("P1_Id_0=S\r\nP1_Id_1= \r\nP1_Id_2= \r\nP1_Id_3=\r\n"), std::string::npos);
    lodrex_parms_struct loaded;
    ASSERT_TRUE(pm_.LoadIniProject(path, loaded));
    EXPECT_EQ(std::string(loaded.P1_Id, 4), "S   ");
}

// Both defaults files ask before overwriting an existing file; No returns false and keeps the
// file, Yes rewrites it whole.
TEST_F(ProjectManagerTest, DefaultsFilesAndTheirOverwriteQuestion) {
    const std::string projectDefaults = dir_.File(ProjectManager::ProjectDefaultsFileName());
    const std::string computeDefaults = dir_.File(ProjectManager::ComputeDefaultsFileName());
    // The defaults file names end in ._fbp, not .fbp.
    EXPECT_EQ(FileNameOf(projectDefaults), "_project_defaults._fbp");
    EXPECT_EQ(FileNameOf(computeDefaults), "_compute_defaults._fbp");
    const lodrex_parms_struct p = DistinctRecord();

    // No file yet: no question.
    ASSERT_TRUE(pm_.SaveProjectDefaults(projectDefaults, ProductVersionNumber(), p));
    ASSERT_TRUE(pm_.SaveComputeDefaults(computeDefaults, ProductVersionNumber(), p));
    EXPECT_TRUE(bridge_.Messages().empty());
    {
        lodrex_parms_struct loaded;
        double version = 0;
        ASSERT_TRUE(pm_.LoadProject(projectDefaults, version, loaded));
        // Project defaults leave out the three file lists; every other field, folders included, is
        // kept.
        EXPECT_TRUE(loaded.Src_Files.empty() && loaded.Rx_Files.empty() && loaded.Fb_Files.empty());
        lodrex_parms_struct expected = p;
        expected.Src_Files.clear();
        expected.Rx_Files.clear();
        expected.Fb_Files.clear();
        EXPECT_EQ(Differences(expected, loaded), "") << "folders and index lists stay";
    }
    {
        App::IniSettings store(computeDefaults, true);
        EXPECT_EQ(store.SectionNames(),
                  (std::vector<std::string>{"APPLICATION", "COMPUTE_SETTINGS"}));
        // Compute defaults hold only the application header and the 25 compute keys.
        EXPECT_EQ(store.KeyNames("COMPUTE_SETTINGS").size(), 25u);
        // Loaded, it fills every field but the compute settings with read defaults.
        lodrex_parms_struct loaded = DistinctRecord();
        double version = 0;
        ASSERT_TRUE(pm_.LoadProject(computeDefaults, version, loaded));
        EXPECT_EQ(loaded.Max_Iterations, p.Max_Iterations);
        EXPECT_EQ(loaded.Tat, p.Tat);
        EXPECT_TRUE(loaded.Src_Folder.empty());
        // Fields outside the compute settings take their read defaults: folder empty,
        // Source_Matching 2.
        EXPECT_EQ(loaded.Source_Matching, 2);
    }

    // Existing files: No keeps them byte for byte, Yes replaces them whole.
    const std::string before = ReadFile(projectDefaults);
    const std::string computeBefore = ReadFile(computeDefaults);
    lodrex_parms_struct changed = p;
    changed.Max_Iterations = 999;
    // One answer per save, consumed in call order.
    bridge_.QueueAnswer(Ui::idNo);
    bridge_.QueueAnswer(Ui::idNo);
    EXPECT_FALSE(pm_.SaveProjectDefaults(projectDefaults, ProductVersionNumber(), changed));
    EXPECT_FALSE(pm_.SaveComputeDefaults(computeDefaults, ProductVersionNumber(), changed));
    EXPECT_EQ(ReadFile(projectDefaults), before);
    EXPECT_EQ(ReadFile(computeDefaults), computeBefore);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{
                  "There is already a project defaults file, do you want to overwrite it?",
                  "There is already a compute defaults file, do you want to overwrite it?"}));
    // The question is a warning box with Yes and No buttons.
    EXPECT_EQ(bridge_.Messages()[0].kind, Ui::MessageKind::Warning);
    EXPECT_EQ(bridge_.Messages()[0].buttons, Ui::mbYesNo);

    // An extra section is added so the Yes branch can be shown to replace the file rather than
    // merge into it.
    WriteFile(computeDefaults, computeBefore + "[STALE]\r\nx=1\r\n");
    bridge_.QueueAnswer(Ui::idYes);
    bridge_.QueueAnswer(Ui::idYes);
    EXPECT_TRUE(pm_.SaveProjectDefaults(projectDefaults, ProductVersionNumber(), changed));
    EXPECT_TRUE(pm_.SaveComputeDefaults(computeDefaults, ProductVersionNumber(), changed));
    App::IniSettings store(computeDefaults, true);
    EXPECT_EQ(store.SectionNames(), (std::vector<std::string>{"APPLICATION", "COMPUTE_SETTINGS"}));
    EXPECT_EQ(store.ReadInteger("COMPUTE_SETTINGS", "Max_Iterations", 0), 999);
}

// Save failures raise one error box that starts with the file name, and the existing file is left
// as it was.
TEST_F(ProjectManagerTest, FailedSaveReportsAndKeepsTheOldFile) {
    // A target whose folder is a regular file (permission bits would not
    // stop root): the save fails, says so and leaves that file alone.
    const std::string blocker = dir_.File("project.fbp");
    lodrex_parms_struct p;
    pm_.SetDefaults(p, kScreen1366);
    ASSERT_TRUE(pm_.SaveProject(blocker, ProductVersionNumber(), p));
    const std::string before = ReadFile(blocker);

    // The parent of this path is the regular file just saved, so the save cannot create the new
    // file.
    const std::string inside = blocker + "/copy.fbp";
    EXPECT_FALSE(pm_.SaveProject(inside, ProductVersionNumber(), p));
    bridge_.QueueAnswer(Ui::idYes);
    EXPECT_FALSE(pm_.SaveComputeDefaults(inside, ProductVersionNumber(), p));
    ASSERT_EQ(bridge_.Messages().size(), 2u);
    for (const auto& m : bridge_.Messages()) {
        EXPECT_EQ(m.kind, Ui::MessageKind::Error);
        // rfind with position 0 only matches at the start, so this checks the message prefix.
        EXPECT_EQ(m.text.rfind("File: " + inside + " - ", 0), 0u) << m.text;
    }
    EXPECT_EQ(ReadFile(blocker), before);

    // A target that is a folder cannot be replaced either; nothing changes.
    bridge_.Clear();
    const std::filesystem::path folder = dir_.Path() / "folder.fbp";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(pm_.SaveProject(folder.string(), ProductVersionNumber(), p));
    EXPECT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Only project.fbp and folder.fbp may remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2)
        << "no temporary file is left behind";
}

// Files that lack the sections their kind must hold (cut short, a section
// header damaged, a file of another kind, nothing but NUL bytes) are refused
// with a message naming the file and what is missing; the record and the
// version stay as they were. Well-formed files of each kind still load.
TEST_F(ProjectManagerTest, DamagedFilesOfEachKindAreRefusedAndChangeNothing) {
    using Kind = ProjectFileKind;
    // Each kind requires its own sections: compute defaults need COMPUTE_SETTINGS, project
    // defaults DATA_FILES, and projects SOURCE_FILES and COMPUTE_SETTINGS.
    lodrex_parms_struct full;
    pm_.SetDefaults(full, kScreen1366);
    const std::string project = dir_.File("whole.fbp");
    ASSERT_TRUE(pm_.SaveProject(project, ProductVersionNumber(), full));
    const std::string compute = dir_.File("whole._fbp");
    ASSERT_TRUE(pm_.SaveComputeDefaults(compute, ProductVersionNumber(), full));
    const std::string projectText = ReadFile(project);
    const std::string computeText = ReadFile(compute);
    const std::string application = "[APPLICATION]\r\nName=Lodrex\r\nVersion=5.04\r\n";
    // If the marker is missing, the lambda reports it and returns the text unchanged, so the case
    // does not quietly test something else.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };

    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        std::string reason; // empty: loads
    };
    const std::string noCompute =
        "not a compute defaults file, or a damaged one: it holds no [COMPUTE_SETTINGS] section";
    // A full project also holds COMPUTE_SETTINGS, so it loads as compute defaults; a header with
    // no keys still counts as missing.
    const std::vector<Case> cases = {
        {"compute defaults", computeText, Kind::ComputeDefaults, ""},
        {"project as compute defaults", projectText, Kind::ComputeDefaults, ""},
        {"project", projectText, Kind::Project, ""},
        {"project defaults", projectText, Kind::ProjectDefaults, ""},
        {"application alone", application, Kind::ComputeDefaults, noCompute},
        {"compute header damaged", replace(computeText, "[COMPUTE_SETTINGS]", "[COMPUTE_SETTINGS"),
         Kind::ComputeDefaults, noCompute},
        {"compute header without keys", application + "[COMPUTE_SETTINGS]\r\n",
         Kind::ComputeDefaults, noCompute},
        {"compute defaults as a project", computeText, Kind::Project,
         "not a project file, or a damaged one: it holds no [SOURCE_FILES] section"},
        {"project cut short", projectText.substr(0, projectText.find("[DATA_FILES]")),
         Kind::ProjectDefaults,
         "not a project defaults file, or a damaged one: it holds no [DATA_FILES] section"},
        {"project without compute settings",
         replace(projectText, "[COMPUTE_SETTINGS]", "[COMPUTE-SETTINGS]"), Kind::Project,
         "not a project file, or a damaged one: it holds no [COMPUTE_SETTINGS] section"},
        {"1.2 KB of NUL bytes", std::string(1230, '\0'), Kind::ComputeDefaults,
         "not a project file, or a damaged one: it holds nothing but NUL bytes"},
        {"8 KB of NUL bytes", std::string(8192, '\0'), Kind::Project,
         "not a project file, or a damaged one: it holds nothing but NUL bytes"},
    };
    // Every case loads into a fresh DistinctRecord and a version of -1, so any change on refusal
    // shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File("probe._fbp");
        WriteFile(path, c.bytes);
        bridge_.Clear();
        lodrex_parms_struct p = DistinctRecord();
        double version = -1;
        const bool loaded = pm_.LoadProject(path, version, p, c.kind);
        // The first message, if any, is printed to explain an unexpected result.
        EXPECT_EQ(loaded, c.reason.empty()) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
        if (c.reason.empty()) {
            EXPECT_TRUE(bridge_.Messages().empty());
            // Max_Iterations here comes from the saved file, not from DistinctRecord, so this
            // shows the file was actually read.
            EXPECT_EQ(p.Max_Iterations, full.Max_Iterations);
            continue;
        }
        // A refusal raises exactly one box, reading File:, the path, a dash and the reason.
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"File: " + path + " - " + c.reason});
        EXPECT_EQ(Differences(p, DistinctRecord()), "");
        EXPECT_EQ(version, -1);
    }
}

// A FIFO, a socket or a link to one as a project or defaults file is named
// as not a regular file (never as a folder), at once, and changes nothing.
TEST_F(ProjectManagerTest, SpecialFilesAreRefusedWithoutBlocking) {
    // Each special kind gets its own folder; the watch reports through Stop whether anything
    // opened the FIFO and waited on it.
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const std::string path = here.File("_compute_defaults._fbp");
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
        bridge_.Clear();
        lodrex_parms_struct p = DistinctRecord();
        double version = -1;
        // All three loaders and the INI store refuse the path without opening it for reading.
        EXPECT_FALSE(pm_.LoadProject(path, version, p, ProjectFileKind::ComputeDefaults));
        EXPECT_FALSE(pm_.LoadIniProject(path, p));
        EXPECT_FALSE(pm_.LoadLegacyProject(path, p));
        EXPECT_FALSE(App::IniSettings(path, true).HasFile());
        EXPECT_FALSE(watch.Stop()) << "a reader waited on the FIFO";
        // The four calls together raise four identical "not a regular file" boxes.
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>(4, "File: " + path + " - not a regular file"));
        EXPECT_EQ(Differences(p, DistinctRecord()), "");
        EXPECT_EQ(version, -1);
    }
}

// Mutated project and defaults files (lines dropped, section headers and keys
// damaged, bytes changed, NUL runs, the file cut), loaded as each kind: every
// one loads or is refused with a message naming it and the record and
// version as they were. LODREX_FUZZ_CASES asks for more cases.
TEST_F(ProjectManagerTest, MutatedFilesLoadOrAreRefusedWithoutChange) {
    // 600 cases by default; LODREX_FUZZ_CASES can raise the count but never lower it.
    std::size_t cases = 600;
    if (const char* more = std::getenv("LODREX_FUZZ_CASES"))
        cases = std::max<std::size_t>(cases, std::strtoull(more, nullptr, 10));
    lodrex_parms_struct full = DistinctRecord();
    const std::string seedPath = dir_.File("seed.fbp");
    ASSERT_TRUE(pm_.SaveProject(seedPath, ProductVersionNumber(), full));
    const std::string computePath = dir_.File("seed._fbp");
    ASSERT_TRUE(pm_.SaveComputeDefaults(computePath, ProductVersionNumber(), full));
    // Even cases start from the project file and odd ones from the compute defaults.
    const std::string seeds[] = {ReadFile(seedPath), ReadFile(computePath)};
    const ProjectFileKind kinds[] = {ProjectFileKind::Any, ProjectFileKind::Project,
                                     ProjectFileKind::ProjectDefaults,
                                     ProjectFileKind::ComputeDefaults};
    // A fixed seed, so a failing case number can be reproduced.
    std::mt19937_64 random(52);
    const std::string path = dir_.File("fuzz.fbp");
    std::size_t loaded = 0, refused = 0;
    for (std::size_t n = 0; n < cases; ++n) {
        std::string bytes = seeds[n % 2];
        // One to three edits per case; the loop stops early once the text is empty.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0: { // a whole line dropped, often a section header
                // Drops the line around at together with the newline before it; for "a\nbc\nd"
                // with at 3, from is 1 and to is 4, leaving "a\nd". If at is itself a newline,
                // from equals to and nothing is erased.
                const std::size_t from = bytes.rfind('\n', at);
                const std::size_t to = bytes.find('\n', at);
                bytes.erase(from == std::string::npos ? 0 : from,
                            (to == std::string::npos ? bytes.size() : to) -
                                (from == std::string::npos ? 0 : from));
                break;
            }
            case 1: { // a bracket or "=" damaged
                // The first bracket or '=' at or after at is replaced by '_', a blank or a NUL
                // byte.
                const std::size_t mark = bytes.find_first_of("[]=", at);
                if (mark != std::string::npos)
                    bytes[mark] = "_ \0"[random() % 3];
                break;
            }
            case 2:
                // A single byte is set to a random value.
                bytes[at] = static_cast<char>(random());
                break;
            case 3:
                // Up to 399 bytes from at are replaced by a run of up to 399 NUL bytes, so the
                // file may shrink or grow.
                bytes.replace(at, std::min<std::size_t>(bytes.size() - at, random() % 400),
                              random() % 400, '\0');
                break;
            default:
                // Cuts the file at at.
                bytes.resize(at);
                break;
            }
        }
        WriteFile(path, bytes);
        // The same bytes are tried as each kind, since the required sections differ between kinds.
        for (ProjectFileKind kind : kinds) {
            bridge_.Clear();
            lodrex_parms_struct p = NewRecord();
            double version = -1;
            if (pm_.LoadProject(path, version, p, kind)) {
                ++loaded;
                // A successful load must have set the version, which starts at -1.
                ASSERT_GE(version, 0) << "case " << n;
                continue;
            }
            ++refused;
            // A refused load must leave the record exactly as NewRecord made it.
            ASSERT_EQ(Differences(p, NewRecord()), "") << "case " << n;
            ASSERT_EQ(version, -1) << "case " << n;
            const std::vector<std::string> texts = MessageTexts();
            ASSERT_FALSE(texts.empty()) << "case " << n;
            // The last message must name the file.
            ASSERT_NE(texts.back().find(path), std::string::npos) << texts.back();
        }
    }
    // Each count runs over all four kinds, up to four per case; with 600 cases, loads and refusals
    // must each exceed 60.
    EXPECT_GT(loaded, cases / 10);
    EXPECT_GT(refused, cases / 10);
}
