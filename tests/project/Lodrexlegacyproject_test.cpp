/*
 * Exercises ReadLegacyProject, the loader of the binary project form, with files built byte by
 * byte from a LegacyContents description. Build lays out the header, three file groups and blocks
 * A to F in little-endian order, choosing which blocks appear from the version in hundredths, and
 * marks offsets so a test can cut the file at known points; Expected turns the same description
 * into the record a load should give over a base record. The fixture writes the bytes, loads them
 * over Before() and captures messages through a scripted UI bridge, so each refusal is checked for
 * one message and an untouched record.
 */
#include "project/Lodrexlegacyproject.h"

#include "common/Scriptedbridge.h"
#include "project/Lodrexprojectmanager.h"
#include "project/Parmstestsupport.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>
#include <variant>

using parmstest::Differences;
using parmstest::MakeFormat;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// What a test-side writer puts into an older binary project. Counts default
// to the sizes of their lists; the optional ones override what is written.
struct LegacyContents {
    // Without the header the file counts as version 0 for every block choice below.
    bool magic = true;
    // Compared in hundredths, so 4.35f stands for 435.
    float version = 4.35f;
    std::string folder[3] = {"/survey/src", "/survey/rx", "/survey/fb"};
    std::vector<std::string> names[3] = {
        {"s1.sps", "s2.sps"}, {"r1.sps", "r2.sps", "r3.sps"}, {"d1.txt"}};
    // When set, written instead of the list size, to forge counts that are negative or run past
    // the end of the file.
    std::optional<int32_t> nameCount[3];
    // Block A.
    bool sParse = true, rParse = false;
    int32_t sCol = 3, sLen = 8, rCol = 4, rLen = 9, poly = 2;
    float fbSd = 7.5f;
    int32_t iterations = 40;
    float convergence = 0.05f;
    int32_t confidence = 3, power = 2, testType = 2;
    float minPick = 1.5f, maxPick = 8000.0f;
    int32_t activePage = 2;
    window_placement_struct wp{11, 12, 500, 700, 1, true};
    // Block B.
    std::string outputFolder = "/survey/out", suffix = "sfx";
    float rxInt = 250.5f;
    int32_t panels[3] = {100, 200, 300};
    int32_t sma[3] = {7, 8, 9};
    float maxDelta = 50, maxSma = 4, maxExtrel = 3, maxUv = 2, maxSymmetry = 80;
    bool useCable = true;
    float cable = 12.5f, acoustic = 2.5f, constrained = 0.5f, scale = 1.001f, tat = 3.25f,
          bearing = 1.5f;
    bool computeDepth = false, usePinger = true;
    float pinger = 7;
    bool p1Source = true;
    // Three bytes with no terminator; Expected adds the NUL.
    char ids[3] = {'S', 'V', '1'};
    // Block C.
    std::vector<fbformat_struct> formats = {MakeFormat("tttx T", 1, 3, ";", true, true, 1001),
                                            MakeFormat("SSS", 0, 6, ",", false, false, 55)};
    // Count override for the formats, used like nameCount; the two below do the same for format
    // indexes and codes.
    std::optional<int32_t> formatCount;
    std::vector<int32_t> fbIndexes = {1, 0};
    std::optional<int32_t> fbIndexCount;
    // Block D.
    window_placement_struct network{20, 30, 300, 400, 0, true}, pick{40, 50, 100, 200, 0, false};
    bool forceUv = true;
    bool speed[7] = {true, false, true, false, true, false, true};
    std::vector<std::string> codes = {"HG", "XY"};
    std::optional<int32_t> codeCount;
    // Block E (1-based receiver indexes, one per receiver file).
    std::vector<int32_t> rxIndexes = {1, 2, 3};
    bool overrideIndex = true;
    // Only the first byte becomes Index_Override; a NUL there gives an empty text.
    char indexText[2] = {'B', '\0'};
    // Block F.
    int16_t interpolation = 1;
    int32_t interpPoly = 4, extrapolate = 75;
    int16_t outputReceivers = 2;
    int32_t interpModel = 3;
};

// Appends little-endian values to bytes and records named offsets in marks, so a test can cut a
// built file at a known point.
class Writer {
public:
    void Raw(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
    // Low byte first: 0x01020304 is written 04 03 02 01.
    void I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xff);
    }
    void I16(int16_t v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>(static_cast<uint16_t>(v) >> 8);
    }
    // Stores the float's bit pattern, so infinities and NaN reach the file unchanged.
    void F32(float v) { I32(std::bit_cast<int32_t>(v)); }
    void F64(double v) {
        const uint64_t b = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>(b >> (8 * i) & 0xff);
    }
    void Byte(int v) { bytes += static_cast<char>(v); }
    void Zeros(std::size_t n) { bytes.append(n, '\0'); }
    // A fixed text field: the text, NUL-padded; a text as long as the field
    // has no NUL at all.
    void Text(const std::string& s, std::size_t width = 256) {
        // A longer text is cut to the field; one of exactly the width fills it with no NUL, as the
        // 256-character folder case uses.
        const std::size_t n = std::min(s.size(), width);
        bytes.append(s, 0, n);
        Zeros(width - n);
    }
    // 24 bytes: five four-byte fields, the visible flag and three padding bytes.
    void Placement(const window_placement_struct& wp) {
        I32(wp.Top);
        I32(wp.Left);
        I32(wp.Height);
        I32(wp.Width);
        I32(wp.State);
        Byte(wp.Visible ? 1 : 0);
        Raw("\xAA\xBB\xCC", 3); // unused bytes: readers ignore them
    }
    // Records the current length under a name; substr(0, mark) then ends the file right there.
    void Mark(const std::string& name) { marks[name] = bytes.size(); }

    std::string bytes;
    std::map<std::string, std::size_t> marks;
};

// Rounds through double so float error cannot lose a step: 4.35f is 4.3499999..., times 100 gives
// 434.99999, which lround makes 435 where truncation would give 434.
int32_t Hundredths(float v) {
    return static_cast<int32_t>(std::lround(double(v) * 100));
}

// Lays the file out in reading order: optional header, then per group a 256-byte folder, a count
// and 256-byte names, then blocks A and B, block C only from 4.00, block D, block E only above
// 4.34, and block F.
Writer Build(const LegacyContents& c) {
    Writer w;
    const int32_t h = c.magic ? Hundredths(c.version) : 0;
    if (c.magic) {
        w.Raw("Lodrex\0", 7);
        w.F32(c.version);
    }
    for (int g = 0; g < 3; ++g) {
        w.Text(c.folder[g]);
        w.I32(c.nameCount[g].value_or(static_cast<int32_t>(c.names[g].size())));
        for (const std::string& n : c.names[g])
            w.Text(n);
    }
    w.Mark("groups");
    w.Byte(c.sParse);
    w.Byte(c.rParse);
    // 267 filler bytes that no field of the expected record comes from.
    w.Raw(std::string(267, '\x5A').data(), 267);
    for (int32_t v : {c.sCol, c.sLen, c.rCol, c.rLen, c.poly})
        w.I32(v);
    w.F32(c.fbSd);
    w.I32(c.iterations);
    w.F32(c.convergence);
    w.I32(c.confidence);
    w.I32(c.power);
    w.I32(c.testType);
    w.F32(c.minPick);
    w.F32(c.maxPick);
    w.I32(c.activePage);
    w.Mark("activePage");
    w.Placement(c.wp);
    w.Mark("A");
    w.Text(c.outputFolder);
    w.F32(c.rxInt);
    for (int32_t v : c.panels)
        w.I32(v);
    w.Mark("suffix");
    w.Text(c.suffix);
    for (int32_t v : c.sma)
        w.I32(v);
    for (float v : {c.maxDelta, c.maxSma, c.maxExtrel, c.maxUv, c.maxSymmetry})
        w.F32(v);
    w.Zeros(4);
    w.Byte(c.useCable);
    for (float v : {c.cable, c.acoustic, c.constrained, c.scale, c.tat, c.bearing})
        w.F32(v);
    w.Byte(c.computeDepth);
    w.Byte(c.usePinger);
    w.F32(c.pinger);
    w.Byte(0);
    w.Byte(c.p1Source);
    w.Raw(c.ids, 3);
    w.Mark("B");
    // Format records exist only from 4.00; version 0 files hold none, so the record keeps its
    // formats.
    if (h >= 400) {
        // A full record is 256+4+4+9+1+1+5+8 = 288 bytes; before 4.24 only the first 276 are
        // written, which ends before the line number.
        const std::size_t width = h >= 424 ? 288 : 276;
        w.I32(c.formatCount.value_or(static_cast<int32_t>(c.formats.size())));
        for (const fbformat_struct& f : c.formats) {
            Writer r;
            r.Raw(f.format, 256);
            r.I32(f.field_type);
            r.I32(f.file_format);
            r.Raw(f.delimiter, 9);
            r.Byte(f.ignore_consecutive);
            r.Byte(f.override_line);
            r.Raw("\x11\x22\x33\x44\x55", 5);
            r.F64(f.line_number);
            // Copies only the first width bytes of the full record.
            w.Raw(r.bytes.data(), width);
        }
        w.I32(c.fbIndexCount.value_or(static_cast<int32_t>(c.fbIndexes.size())));
        for (int32_t v : c.fbIndexes)
            w.I32(v);
    }
    w.Mark("C");
    w.Placement(c.network);
    w.Placement(c.pick);
    w.Byte(c.forceUv);
    w.Raw(std::string(186, '\x7E').data(), 186);
    for (bool b : c.speed)
        w.Byte(b);
    w.I32(c.codeCount.value_or(static_cast<int32_t>(c.codes.size())));
    // Each code fills a 2-byte field, so C is followed by one NUL.
    for (const std::string& code : c.codes)
        w.Text(code, 2);
    w.Mark("D");
    // Strictly above 434: 4.34 files lack block E, 4.35 files hold it.
    if (h > 434) {
        for (int32_t v : c.rxIndexes)
            w.I32(v);
        w.Byte(c.overrideIndex);
        w.Raw(c.indexText, 2);
    }
    w.Mark("E");
    w.I16(c.interpolation);
    w.I32(c.interpPoly);
    w.I32(c.extrapolate);
    w.I16(c.outputReceivers);
    w.I32(c.interpModel);
    w.Mark("F");
    return w;
}

// The record a reader should give for contents c loaded over `before`.
lodrex_parms_struct Expected(const LegacyContents& c, lodrex_parms_struct p) {
    const int32_t h = c.magic ? Hundredths(c.version) : 0;
    p.Src_Folder = c.folder[0];
    p.Rx_Folder = c.folder[1];
    p.Fb_Folder = c.folder[2];
    p.Src_Files = c.names[0];
    p.Rx_Files = c.names[1];
    p.Fb_Files = c.names[2];
    p.Sline_Parse = c.sParse;
    p.Rline_Parse = c.rParse;
    p.Sline_Col = c.sCol;
    p.Sline_Len = c.sLen;
    p.Rline_Col = c.rCol;
    p.Rline_Len = c.rLen;
    p.Poly_Order = c.poly;
    p.Default_Fb_Sd = c.fbSd;
    p.Max_Iterations = c.iterations;
    p.Convergence = c.convergence;
    p.Confidence = c.confidence;
    p.Power = c.power;
    p.Test_Type = c.testType;
    p.Min_Pick_Time = c.minPick;
    p.Max_Pick_Time = c.maxPick;
    p.Active_Page = c.activePage;
    p.Wp = c.wp;
    p.Output_Folder = c.outputFolder;
    p.Rx_Int = c.rxInt;
    std::copy(std::begin(c.panels), std::end(c.panels), p.Panel_Width);
    p.Suffix = c.suffix;
    std::copy(std::begin(c.sma), std::end(c.sma), p.Sma_Size);
    p.Max_Delta_Pos = c.maxDelta;
    p.Max_Sma = c.maxSma;
    p.Max_Extrel = c.maxExtrel;
    p.Max_Uv = c.maxUv;
    p.Max_Symmetry = c.maxSymmetry;
    p.Use_Cable_Depth = c.useCable;
    p.Cable_Depth = c.cable;
    p.Default_Acoustic_Sd = c.acoustic;
    p.Constrained_Sd = c.constrained;
    p.Scale = c.scale;
    p.Tat = c.tat;
    p.Default_Bearing_Sd = c.bearing;
    p.Compute_Depth = c.computeDepth;
    p.Use_Pinger_Depth = c.usePinger;
    p.Pinger_Depth = c.pinger;
    p.P1_Source = c.p1Source;
    std::copy(std::begin(c.ids), std::end(c.ids), p.P1_Id);
    // The file's three id bytes are unterminated; the record's fourth byte ends the text.
    p.P1_Id[3] = '\0';
    // Only files from 4.00 replace formats and format indexes; older ones leave the base record's.
    if (h >= 400) {
        p.Fb_Formats = c.formats;
        p.Fb_Indexes = c.fbIndexes;
    }
    p.Network_Wp = c.network;
    p.Pick_Wp = c.pick;
    // Version 0 and 4.00 files give both plot placements a Left of -99.
    if (h <= 400)
        p.Network_Wp.Left = p.Pick_Wp.Left = -99;
    p.Force_Uv = c.forceUv;
    std::copy(std::begin(c.speed), std::end(c.speed), p.Speedbutton_Down);
    p.Instr_Codes = c.codes;
    // From 4.35 the file's one-based receiver indexes replace the whole list, shifted to
    // zero-based: 1, 2, 3 become 0, 1, 2.
    if (h > 434) {
        p.Rx_Indexes.clear();
        for (int32_t v : c.rxIndexes)
            p.Rx_Indexes.push_back(v - 1);
        p.Override_Index = c.overrideIndex;
        p.Index_Override = c.indexText[0] ? std::string(1, c.indexText[0]) : "";
    }
    p.Interpolation = c.interpolation;
    p.Interp_Poly_Order = c.interpPoly;
    p.Extrapolate_Distance = c.extrapolate;
    p.Output_Receivers = c.outputReceivers;
    p.Interp_Model = c.interpModel;
    return p;
}

// A record that already holds values everywhere, so that "kept" is visible.
lodrex_parms_struct Before() {
    lodrex_parms_struct p;
    // Defaults for a 1366 by 768 screen, then fields that no legacy file touches or older versions
    // lack are set, so a kept value shows through.
    ProjectManager().SetDefaults(p, ScreenGeometry{1366, 768, 0, 0});
    p.Rx_Indexes = {9, 9, 9, 9, 9};
    p.Fb_Indexes = {4, 4};
    p.Fb_Formats.push_back(MakeFormat("kept", 0, 1, ",", false, false, 0));
    p.Override_Index = false;
    p.Index_Override = "Q";
    p.Interpolate_Distance = 123;
    p.Source_Matching = 1;
    p.Transponder_Matching = 1;
    p.SPS_Output_Format = 2;
    p.Suppress_Error_Messages = false;
    return p;
}

class LegacyProjectTest : public ::testing::Test {
protected:
    // Installs the scripted bridge for the fixture's whole life, so every message the reader shows
    // is captured.
    LegacyProjectTest() : installed_(bridge_) {}

    // Writes bytes and loads them over Before(); the record on success.
    bool Load(const std::string& bytes, lodrex_parms_struct& p) {
        WriteFile(path_, bytes);
        p = Before();
        return ReadLegacyProject(path_, p);
    }
    // A refusal must leave the record equal to Before() and show exactly one message: the fixed
    // prefix with the path, containing the given reason.
    void ExpectRefused(const std::string& bytes, const std::string& reason) {
        SCOPED_TRACE(reason);
        bridge_.Clear();
        lodrex_parms_struct p;
        EXPECT_FALSE(Load(bytes, p));
        EXPECT_EQ(Differences(p, Before()), "");
        ASSERT_EQ(bridge_.Messages().size(), 1u);
        const std::string text = bridge_.Messages()[0].text;
        // rfind from position 0 is a prefix test.
        EXPECT_EQ(text.rfind("File: " + path_ + " - not a project file, or a damaged one: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }

    TempDir dir_;
    // Initialised after dir_ because it is declared after it.
    std::string path_ = dir_.File("old.fbp");
    // Declared before installed_, so the bridge exists when the installer is constructed with it.
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installed_;
};

} // namespace

TEST_F(LegacyProjectTest, EachVersionReadsItsOwnBlocks) {
    struct Case {
        const char* name;
        bool magic;
        float version;
    };
    for (const Case& v : {Case{"0", false, 0}, Case{"4.0", true, 4.0f}, Case{"4.24", true, 4.24f},
                          Case{"4.34", true, 4.34f}, Case{"4.35", true, 4.35f}}) {
        SCOPED_TRACE(v.name);
        LegacyContents c;
        c.magic = v.magic;
        c.version = v.version;
        // What the reader does to formats: lower-case t becomes x, and the
        // line override only exists from 4.24 on and only counts when set.
        LegacyContents expected = c;
        const int32_t h = v.magic ? Hundredths(v.version) : 0;
        expected.formats[0] = MakeFormat("xxxx T", 1, 3, ";", true, h >= 424, h >= 424 ? 1001 : 0);
        expected.formats[1] = MakeFormat("SSS", 0, 6, ",", false, false, 0);
        lodrex_parms_struct p;
        ASSERT_TRUE(Load(Build(c).bytes, p));
        EXPECT_EQ(Differences(Expected(expected, Before()), p), "");
        EXPECT_TRUE(bridge_.Messages().empty());

        // The probe gives the same version, in whole hundredths.
        EXPECT_EQ(ProjectManager().GetProjectVersion(path_), h / 100.0);
        double version = -1;
        lodrex_parms_struct viaProbe = Before();
        // Loading through the manager must give the same version and the same record as the direct
        // read.
        ASSERT_TRUE(ProjectManager().LoadProject(path_, version, viaProbe));
        EXPECT_EQ(version, h / 100.0);
        EXPECT_EQ(Differences(viaProbe, p), "");
    }
}

TEST_F(LegacyProjectTest, OldFilesKeepWhatTheyDoNotHold) {
    LegacyContents c;
    c.magic = false;
    lodrex_parms_struct p;
    ASSERT_TRUE(Load(Build(c).bytes, p));
    const lodrex_parms_struct before = Before();
    // Version 0: no formats, format indexes or receiver indexes in the file.
    EXPECT_EQ(p.Rx_Indexes, before.Rx_Indexes);
    EXPECT_EQ(p.Fb_Indexes, before.Fb_Indexes);
    EXPECT_EQ(p.Fb_Formats.size(), before.Fb_Formats.size());
    EXPECT_EQ(p.Index_Override, "Q");
    EXPECT_EQ(p.Network_Wp.Left, -99);
    EXPECT_EQ(p.Pick_Wp.Left, -99);
    // Never in the file.
    EXPECT_EQ(p.Interpolate_Distance, 123);
    EXPECT_EQ(p.Source_Matching, 1);
    EXPECT_EQ(p.Transponder_Matching, 1);
    EXPECT_EQ(p.SPS_Output_Format, 2);
    EXPECT_FALSE(p.Suppress_Error_Messages);

    // A 4.35 file over a record holding five receiver indexes: only the file's three.
    c.magic = true;
    ASSERT_TRUE(Load(Build(c).bytes, p));
    EXPECT_EQ(p.Rx_Indexes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(p.Index_Override, "B");
    EXPECT_EQ(p.Fb_Indexes, (std::vector<int32_t>{1, 0}));
}

TEST_F(LegacyProjectTest, FieldValuesAreCleanedAsStored) {
    LegacyContents c;
    // Stored sizes 0, 30 and 51 load as 5, 30 and 20.
    c.sma[0] = 0;
    c.sma[1] = 30;
    c.sma[2] = 51;
    c.indexText[0] = '\0';
    // Unterminated texts: a folder filling its field, a format string of 256
    // characters and a delimiter of 9.
    c.folder[1] = std::string(256, 'f');
    std::memset(c.formats[1].format, 'a', sizeof c.formats[1].format);
    std::memset(c.formats[1].delimiter, 'd', sizeof c.formats[1].delimiter);
    c.codes = {"AB", "C"};
    lodrex_parms_struct p;
    ASSERT_TRUE(Load(Build(c).bytes, p));
    EXPECT_EQ(p.Sma_Size[0], 5);
    EXPECT_EQ(p.Sma_Size[1], 30);
    EXPECT_EQ(p.Sma_Size[2], 20);
    EXPECT_EQ(p.Index_Override, "");
    // A folder filling its field is kept whole, all 256 characters.
    EXPECT_EQ(p.Rx_Folder, std::string(256, 'f'));
    ASSERT_EQ(p.Fb_Formats.size(), 2u);
    // A format text filling all 256 bytes keeps 255 characters and a NUL; the 9-byte delimiter
    // keeps 8.
    EXPECT_EQ(std::string(p.Fb_Formats[1].format), std::string(255, 'a'));
    EXPECT_EQ(std::string(p.Fb_Formats[1].delimiter), std::string(8, 'd'));
    EXPECT_EQ(p.Instr_Codes, (std::vector<std::string>{"AB", "C"}));
    EXPECT_EQ(p.Interp_Model, c.interpModel) << "later fields stay in place";

    // A model size no line can have is loaded as the largest one kept.
    c.interpModel = INT32_MAX;
    ASSERT_TRUE(Load(Build(c).bytes, p));
    EXPECT_EQ(p.Interp_Model, kMaxInterpModel);
}

TEST_F(LegacyProjectTest, LongListsAreClampedAndLaterFieldsStayInPlace) {
    struct Case {
        const char* name;
        void (*change)(LegacyContents&);
        void (*check)(const lodrex_parms_struct&);
    };
    const Case cases[] = {
        {"150 receiver files",
         [](LegacyContents& c) {
             // 150 names and 150 one-based indexes of 4: the record keeps the first 100, indexes
             // shifted to 3, and the reader still steps over the other 50 entries, as Fb_Folder
             // shows.
             c.names[1].resize(150, "rx.sps");
             c.rxIndexes.assign(150, 4);
         },
         [](const lodrex_parms_struct& p) {
             EXPECT_EQ(p.Rx_Files.size(), 100u);
             EXPECT_EQ(p.Rx_Indexes, std::vector<int32_t>(100, 3));
             EXPECT_EQ(p.Rx_Folder, "/survey/rx");
             EXPECT_EQ(p.Fb_Folder, "/survey/fb");
         }},
        {"120 formats and indexes",
         [](LegacyContents& c) {
             // 120 formats and 120 indexes both stop at 100.
             c.formats.resize(120, MakeFormat("F", 0, 1, ",", false, false, 0));
             c.fbIndexes.assign(120, 7);
         },
         [](const lodrex_parms_struct& p) {
             EXPECT_EQ(p.Fb_Formats.size(), 100u);
             EXPECT_EQ(p.Fb_Indexes, std::vector<int32_t>(100, 7));
         }},
        {"10 instrument codes", [](LegacyContents& c) { c.codes.assign(10, "ZZ"); },
         [](const lodrex_parms_struct& p) { EXPECT_TRUE(p.Instr_Codes.empty()); }},
        {"no instrument codes, count -2",
         [](LegacyContents& c) {
             // A negative code count with no codes loads as an empty list instead of being
             // refused, unlike the negative file and format counts refused further down.
             c.codes.clear();
             c.codeCount = -2;
         },
         [](const lodrex_parms_struct& p) { EXPECT_TRUE(p.Instr_Codes.empty()); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LegacyContents c;
        // Ten codes are not cut down but dropped: the list reads empty, and the fields after them
        // still line up.
        k.change(c);
        lodrex_parms_struct p;
        ASSERT_TRUE(Load(Build(c).bytes, p));
        k.check(p);
        // Everything after the long list still reads right.
        EXPECT_EQ(p.Override_Index, c.overrideIndex);
        EXPECT_EQ(p.Interpolation, c.interpolation);
        EXPECT_EQ(p.Extrapolate_Distance, c.extrapolate);
        EXPECT_EQ(p.Interp_Model, c.interpModel);
    }
}

TEST_F(LegacyProjectTest, TruncatedFilesLoadWhatTheyHold) {
    LegacyContents c;
    const Writer w = Build(c);
    lodrex_parms_struct p;

    // Ending right after the active page (no main window block): the rest stays.
    ASSERT_TRUE(Load(w.bytes.substr(0, w.marks.at("activePage")), p));
    EXPECT_EQ(p.Active_Page, c.activePage);
    EXPECT_EQ(p.Rx_Files, c.names[1]);
    EXPECT_EQ(p.Wp, Before().Wp);
    EXPECT_EQ(p.Output_Folder, Before().Output_Folder);
    EXPECT_EQ(p.Network_Wp, Before().Network_Wp);

    // Ending inside block B: the fields before the cut load, the cut one and
    // the rest keep their values.
    ASSERT_TRUE(Load(w.bytes.substr(0, w.marks.at("suffix") + 10), p));
    EXPECT_EQ(p.Wp, c.wp);
    EXPECT_EQ(p.Output_Folder, c.outputFolder);
    EXPECT_EQ(p.Panel_Width[2], c.panels[2]);
    EXPECT_EQ(p.Suffix, Before().Suffix);
    EXPECT_EQ(p.Sma_Size[0], Before().Sma_Size[0]);
    EXPECT_EQ(p.Interp_Model, Before().Interp_Model);
    EXPECT_EQ(p.Fb_Formats.size(), Before().Fb_Formats.size());

    // Ending inside the last block: all but its cut fields.
    ASSERT_TRUE(Load(w.bytes.substr(0, w.bytes.size() - 2), p));
    EXPECT_EQ(p.Output_Receivers, c.outputReceivers);
    EXPECT_EQ(p.Interp_Model, Before().Interp_Model);
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(LegacyProjectTest, ImplausibleFilesAreRefusedAndChangeNothing) {
    const auto bytesOf = [](void (*change)(LegacyContents&)) {
        LegacyContents c;
        change(c);
        return Build(c).bytes;
    };
    ExpectRefused(bytesOf([](LegacyContents& c) { c.nameCount[0] = 0x7fffffff; }),
                  "the count of source files (2147483647) runs past the end of the file");
    ExpectRefused(bytesOf([](LegacyContents& c) { c.nameCount[1] = -1; }),
                  "the count of receiver files is negative (-1)");
    ExpectRefused(bytesOf([](LegacyContents& c) { c.formatCount = -3; }),
                  "the count of data-file formats is negative (-3)");
    ExpectRefused(bytesOf([](LegacyContents& c) { c.fbIndexCount = 1 << 28; }),
                  "the count of data-file format indexes (268435456) runs past the end");
    ExpectRefused(bytesOf([](LegacyContents& c) { c.codeCount = 1 << 30; }),
                  "the count of instrument codes (1073741824) runs past the end");
    // 4.6 and -1 lie outside the versions of the binary form.
    ExpectRefused(bytesOf([](LegacyContents& c) { c.version = 4.6f; }),
                  "version 4.6 is not one of the binary form");
    ExpectRefused(bytesOf([](LegacyContents& c) { c.version = -1.0f; }),
                  "version -1 is not one of the binary form");

    LegacyContents c;
    const Writer w = Build(c);
    // 100 bytes before the end of the groups falls inside the last group's single 256-byte name,
    // so its count of 1 runs past the end.
    ExpectRefused(w.bytes.substr(0, w.marks.at("groups") - 100),
                  "the count of data files (1) runs past the end");
    // One byte short of the whole active page: block A must be complete, whereas a file ending
    // right after it loads.
    ExpectRefused(w.bytes.substr(0, w.marks.at("activePage") - 1), "the file is too short");
    // Nine bytes: the 7-byte header text and half the version float.
    ExpectRefused(w.bytes.substr(0, 9), "the file is too short");
    ExpectRefused("", "the file is too short");
    // Text of any kind: its bytes read as a huge count.
    ExpectRefused(std::string(600, ' ') + "[APPLICATION]\r\nName=Other\r\n",
                  "the count of source files (538976288) runs past the end");

    // A file that cannot be opened: the file-access box.
    bridge_.Clear();
    lodrex_parms_struct p = Before();
    EXPECT_FALSE(ReadLegacyProject(dir_.File("none.fbp"), p));
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text,
              "File: " + dir_.File("none.fbp") + " - No such file or directory");
    EXPECT_EQ(Differences(p, Before()), "");
}

// A float of the file that is no finite number is out of range: the file is
// refused, naming the field, and the record stays as it was. Every float of
// blocks A and B and a format's line number are checked.
TEST_F(LegacyProjectTest, NonFiniteFloatsAreRefusedAsOutOfRange) {
    using Change = void (*)(LegacyContents&, float);
    struct Case {
        const char* field;
        Change change;
    };
    const Case cases[] = {
        {"Default_Fb_Sd", [](LegacyContents& c, float v) { c.fbSd = v; }},
        {"Convergence", [](LegacyContents& c, float v) { c.convergence = v; }},
        {"Min_Pick_Time", [](LegacyContents& c, float v) { c.minPick = v; }},
        {"Max_Pick_Time", [](LegacyContents& c, float v) { c.maxPick = v; }},
        {"Rx_Int", [](LegacyContents& c, float v) { c.rxInt = v; }},
        {"Max_Delta_Pos", [](LegacyContents& c, float v) { c.maxDelta = v; }},
        {"Max_Sma", [](LegacyContents& c, float v) { c.maxSma = v; }},
        {"Max_Extrel", [](LegacyContents& c, float v) { c.maxExtrel = v; }},
        {"Max_Uv", [](LegacyContents& c, float v) { c.maxUv = v; }},
        {"Max_Symmetry", [](LegacyContents& c, float v) { c.maxSymmetry = v; }},
        {"Cable_Depth", [](LegacyContents& c, float v) { c.cable = v; }},
        {"Default_Acoustic_Sd", [](LegacyContents& c, float v) { c.acoustic = v; }},
        {"Constrained_Sd", [](LegacyContents& c, float v) { c.constrained = v; }},
        {"Scale", [](LegacyContents& c, float v) { c.scale = v; }},
        {"Tat", [](LegacyContents& c, float v) { c.tat = v; }},
        {"Default_Bearing_Sd", [](LegacyContents& c, float v) { c.bearing = v; }},
        {"Pinger_Depth", [](LegacyContents& c, float v) { c.pinger = v; }},
        {"the line number of data-file format 1",
         [](LegacyContents& c, float v) { c.formats[0].line_number = v; }},
    };
    const std::pair<float, const char*> values[] = {
        {std::numeric_limits<float>::infinity(), "infinite"},
        {-std::numeric_limits<float>::infinity(), "minus infinite"},
        {std::numeric_limits<float>::quiet_NaN(), "not a number"},
    };
    // 18 fields times 3 values, each built into an otherwise valid file.
    for (const Case& c : cases)
        for (const auto& [value, text] : values) {
            LegacyContents contents;
            c.change(contents, value);
            ExpectRefused(Build(contents).bytes,
                          std::string(c.field) + " is out of range (" + text + ")");
        }
    // The largest finite floats are numbers, and stay as stored.
    LegacyContents contents;
    contents.fbSd = std::numeric_limits<float>::max();
    lodrex_parms_struct p;
    ASSERT_TRUE(Load(Build(contents).bytes, p));
    EXPECT_EQ(p.Default_Fb_Sd, std::numeric_limits<float>::max());
}

// A file of NUL bytes, long enough to hold every block of a version-0 file,
// is no project: refused, the record unchanged.
TEST_F(LegacyProjectTest, FilesOfNulBytesAreRefused) {
    for (std::size_t size : {1250u, 4096u, 70000u})
        ExpectRefused(std::string(size, '\0'), "it holds nothing but NUL bytes");
    // A header-less file with a single byte of data is read as before.
    std::string bytes(1250, '\0');
    // The byte lands in the source folder, the first field of a header-less file.
    bytes[0] = '/';
    lodrex_parms_struct p;
    ASSERT_TRUE(Load(bytes, p));
    EXPECT_EQ(p.Src_Folder, "/");
}

// Mutated binary projects (bytes changed, runs of bytes set to a float that
// is no number or to NUL, the file cut or grown): each is loaded whole, with
// every real number finite, or refused with one message and the record as it
// was. LODREX_FUZZ_CASES asks for more cases than the few thousand of a test
// run.
TEST_F(LegacyProjectTest, MutatedFilesLoadFiniteOrAreRefused) {
    // The default of 3000 can only be raised: max keeps it when the variable asks for fewer or
    // cannot be parsed, strtoull then giving 0.
    std::size_t cases = 3000;
    if (const char* more = std::getenv("LODREX_FUZZ_CASES"))
        cases = std::max<std::size_t>(cases, std::strtoull(more, nullptr, 10));
    // A fixed seed replays the same mutations, so a failing case number can be run again.
    std::mt19937_64 random(52);
    LegacyContents contents;
    const std::string seeds[] = {Build(contents).bytes, [] {
                                     LegacyContents old;
                                     old.magic = false;
                                     return Build(old).bytes;
                                 }()};
    const float specials[] = {std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    std::size_t loaded = 0, refused = 0;
    for (std::size_t n = 0; n < cases; ++n) {
        // Cases alternate between a 4.35 file and a version-0 file.
        std::string bytes = seeds[n % 2];
        const int edits = 1 + static_cast<int>(random() % 4);
        // Stops once the file is empty, since the next position would be a remainder by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1: { // a float that is no number at any offset
                // Writes the four bytes of an infinity or a NaN, cut short at the end of the file.
                const uint32_t b = std::bit_cast<uint32_t>(specials[random() % 3]);
                for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<char>(b >> (8 * i) & 0xff);
                break;
            }
            case 2:
                // Sets up to 599 bytes from the position to NUL, stopping at the end of the file.
                std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(bytes.size(), at + random() % 600)),
                          '\0');
                break;
            case 3:
                bytes.resize(at);
                break;
            default:
                // Inserts a run of 0 to 299 copies of one random byte.
                bytes.insert(at, std::string(random() % 300, static_cast<char>(random())));
                break;
            }
        }
        bridge_.Clear();
        lodrex_parms_struct p;
        if (Load(bytes, p)) {
            ++loaded;
            std::string notFinite;
            // Visits each field's accessor; the constexpr branch limits the finite check to
            // floating-point fields.
            for (const ParmField& f : ParmFields())
                std::visit(
                    [&](auto access) {
                        const auto& v = access(p);
                        if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(v)>>)
                            if (!std::isfinite(v))
                                notFinite += std::string(f.key) + " ";
                    },
                    f.access);
            // Format line numbers are checked as well, one per format.
            for (const fbformat_struct& f : p.Fb_Formats)
                if (!std::isfinite(f.line_number))
                    notFinite += "line number ";
            ASSERT_EQ(notFinite, "") << "case " << n;
            ASSERT_TRUE(bridge_.Messages().empty()) << "case " << n;
        } else {
            ++refused;
            // A refusal must change nothing and give exactly one message.
            ASSERT_EQ(Differences(p, Before()), "") << "case " << n;
            ASSERT_EQ(bridge_.Messages().size(), 1u) << "case " << n;
        }
    }
    // Both ends are reached: the mutations are neither all harmless nor all fatal.
    EXPECT_GT(loaded, cases / 20);
    EXPECT_GT(refused, cases / 20);
}
