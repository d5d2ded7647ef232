#include "app/Inputreading.h"

#include "Apptestsupport.h"
#include "common/Fileutils.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"
#include "project/Inisettings.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Zipfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <utility>

using apptest::CoreFixture;
using apptest::Delimited;
using apptest::PickRecord;
using apptest::Receiver;
using apptest::Shot;

namespace {

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

// "File", day, time and the two numbers of a duplicate row after its prefix.
std::string Row(const std::string& prefix, const std::string& file, const std::string& tail) {
    return prefix + file + Spaces(40 - file.size()) + tail;
}

const std::string kHeaderTail = "File" + Spaces(36) + " Day     Time        S Line      S Num";

// Six sources over two files: 0 and 1 share a time; 0 and 2 share line and
// point; 3, 4 and 5 share both.
SourceVector DuplicateSurvey() {
    SourceVector s = {Shot(100, 3661, 1001, 10),  Shot(100, 3661, 1002, 20),
                      Shot(101, 86399, 1001, 10), Shot(102, 100, 1003, 30),
                      Shot(102, 100, 1003, 30),   Shot(102, 100, 1003, 30)};
    const int files[] = {0, 1, 1, 0, 1, 0};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i].file_number = files[i];
    return s;
}

const std::vector<sf_struct> kTable = {{"/data/a.s", 0}, {"/data/bb.s", 0}};

} // namespace

TEST(DuplicateSources, TimeRowsAndMessage) {
    SourceVector s = DuplicateSurvey();
    SortSourcesForMatching(s, SourceMatchBoxes::Time);
    const DuplicateSourceReport r = ListDuplicateSources(s, kTable, SourceMatchBoxes::Time);
    const std::string p = "Duplicate shot time: ";
    const std::string t1 = " 100 01:01:01       1001.00      10.00 ";
    const std::string t2 = " 100 01:01:01       1002.00      20.00 ";
    const std::string t3 = " 102 00:01:40       1003.00      30.00 ";
    // Three equal sources give six rows: (3,4), (3,5), (4,5).
    const std::vector<std::string> expected = {
        Spaces(21) + kHeaderTail, Row(p, "a.s", t1),  Row(p, "bb.s", t2),
        Row(p, "a.s", t3),        Row(p, "bb.s", t3), Row(p, "a.s", t3),
        Row(p, "a.s", t3),        Row(p, "bb.s", t3), Row(p, "a.s", t3)};
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.message, "There are duplicate source times - check warning log.\n\n"
                         "Either set source matching to ID or remove some data files or source "
                         "files which may contain duplicate shot/pinger times");
}

TEST(DuplicateSources, OrderHeaderAndMessageOfEachMode) {
    struct Mode {
        SourceMatchBoxes boxes;
        std::size_t headerIndent;
        const char* prefix;
        std::size_t rows;
        const char* message;
    };
    const Mode modes[] = {
        {SourceMatchBoxes::Id, 22, "Duplicate shot point: ", 8,
         "There are duplicate source points.\n\nEither set source matching to Time or remove "
         "some data files or source files which may contain duplicate shot/pinger IDs"},
        {SourceMatchBoxes::Both, 21, "Duplicate shot time/ID: ", 6,
         "There are duplicate sources - check warning log.\n\nRemove some data files."},
    };
    for (const Mode& m : modes) {
        SourceVector s = DuplicateSurvey();
        SortSourcesForMatching(s, m.boxes);
        const DuplicateSourceReport r = ListDuplicateSources(s, kTable, m.boxes);
        ASSERT_EQ(r.lines.size(), m.rows + 1);
        EXPECT_EQ(r.lines[0], Spaces(m.headerIndent) + kHeaderTail);
        for (std::size_t i = 1; i < r.lines.size(); ++i)
            EXPECT_EQ(r.lines[i].rfind(m.prefix, 0), 0u) << r.lines[i];
        EXPECT_EQ(r.message, m.message);
    }
    // ID: line then point, equal ones in file order (the sort is stable).
    SourceVector s = DuplicateSurvey();
    SortSourcesForMatching(s, SourceMatchBoxes::Id);
    EXPECT_EQ(s[0].day, 100);
    EXPECT_EQ(s[1].day, 101);
    EXPECT_EQ(s[1].seconds, 86399);
    EXPECT_EQ(s[2].line, 1002);
    EXPECT_EQ(s[3].file_number, 0);
    EXPECT_EQ(s[4].file_number, 1);
    EXPECT_EQ(s[5].file_number, 0);
    const std::string last = ListDuplicateSources(s, kTable, SourceMatchBoxes::Id).lines[2];
    EXPECT_NE(last.find(" 101 23:59:59 "), std::string::npos) << last;
    // Both: day, seconds, line, point.
    s = DuplicateSurvey();
    SortSourcesForMatching(s, SourceMatchBoxes::Both);
    EXPECT_EQ(s[1].line, 1002);
    EXPECT_EQ(s[2].day, 101);
    // Neither box: not sorted, nothing listed.
    s = DuplicateSurvey();
    SortSourcesForMatching(s, SourceMatchBoxes::None);
    EXPECT_EQ(s[2].day, 101);
    EXPECT_TRUE(ListDuplicateSources(s, kTable, SourceMatchBoxes::None).lines.empty());
    EXPECT_EQ(SourceMatchBoxesOf(7), SourceMatchBoxes::None);
}

TEST(DuplicateSources, RowsAreCappedNotQuadratic) {
    // One run of a million equal times (a file of blank time fields) would
    // give 10^12 rows: they are counted, not walked.
    SourceVector s(1000000, Shot(100, 0, 1, 1));
    const DuplicateSourceReport r = ListDuplicateSources(s, {}, SourceMatchBoxes::Time, 1000);
    ASSERT_EQ(r.lines.size(), 1u + 1000u + 1u);
    EXPECT_EQ(r.lines.back(), "999998999000 further duplicate rows not listed");
    EXPECT_FALSE(r.message.empty());
}

TEST(UsedFiles, EachFileKeepsItsOwnIndexAndFormat) {
    testsupport::TempDir dir;
    for (const char* name : {"r1", "r3", "d1", "d3"})
        testsupport::WriteFile(dir.File(name), "x");
    lodrex_parms_struct p;
    p.Rx_Folder = p.Fb_Folder = dir.Path().string();
    p.Rx_Files = {"r1", "r2", "r3"};
    p.Rx_Indexes = {4, 5, 6};
    p.Fb_Files = {"d1", "d2", "d3"};
    p.Fb_Indexes = {0, 1, 1};
    p.Fb_Formats.resize(2);
    UsedFileList lists[kFilePageCount];
    UsedFilesFromRecord(p, 5.04, false, lists);
    ASSERT_EQ(lists[kReceiverPage].size(), 2u);
    EXPECT_EQ(lists[kReceiverPage][0].receiverIndex, 5);
    EXPECT_EQ(lists[kReceiverPage][1].name, "r3");
    EXPECT_EQ(lists[kReceiverPage][1].receiverIndex, 7);
    ASSERT_EQ(lists[kDataPage].size(), 2u);
    EXPECT_EQ(lists[kDataPage][0].format, 1);
    EXPECT_EQ(lists[kDataPage][1].format, 2);
    // Indexes of older versions are not applied.
    UsedFilesFromRecord(p, 4.34, true, lists);
    EXPECT_EQ(lists[kReceiverPage].size(), 3u);
    EXPECT_EQ(lists[kReceiverPage][2].receiverIndex, 1);
    EXPECT_EQ(lists[kDataPage][2].format, 2);
    UsedFilesFromRecord(p, 3.9, true, lists);
    EXPECT_EQ(lists[kDataPage][2].format, 1);
    // A format index naming no format (past the list, or the -1 of an empty
    // column) leaves the column empty: the file is not read with format 1.
    // A file without a saved index (a project written by hand) takes 1.
    for (const int32_t none : {5, 2, -1}) {
        p.Fb_Indexes = {0, 1, none};
        UsedFilesFromRecord(p, 5.04, false, lists);
        EXPECT_EQ(lists[kDataPage][1].format, 0) << none;
    }
    p.Fb_Indexes = {0};
    UsedFilesFromRecord(p, 5.04, true, lists);
    EXPECT_EQ(lists[kDataPage][1].format, 1);
    EXPECT_EQ(lists[kDataPage][2].format, 1);
    p.Fb_Indexes = {0, 1, 5};
    UsedFilesFromRecord(p, 5.04, false, lists);

    lodrex_parms_struct back;
    UsedFilesToRecord(lists, back);
    EXPECT_EQ(back.Rx_Files, (std::vector<std::string>{"r1", "r3"}));
    EXPECT_EQ(back.Rx_Indexes, (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(back.Fb_Indexes, (std::vector<int32_t>{0, -1}));
}

namespace {

class ReadingTest : public CoreFixture {
protected:
    ReadingTest() {
        lodrex_parms_struct& p = core.Parms();
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = dir.Path().string();
        p.Source_Matching = 0;
        p.Fb_Formats = {Delimited("dhSsRrnTx")};
    }
};

// An older binary project (only what it must hold): its version and the
// three folders and file lists.
void WriteOldProject(const std::string& path, float version, const std::string& folder,
                     const std::vector<std::string> (&names)[3]) {
    std::string b("Lodrex\0", 7);
    auto i32 = [&b](int32_t v) {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xff);
    };
    auto text = [&b](const std::string& s) {
        b += s;
        b.append(256 - s.size(), '\0');
    };
    i32(std::bit_cast<int32_t>(version));
    for (const auto& group : names) {
        text(folder);
        i32(static_cast<int32_t>(group.size()));
        for (const std::string& n : group)
            text(n);
    }
    b.append(2 + 267, '\0');
    for (int k = 0; k < 14; ++k)
        i32(k == 8 ? 4 : 0); // the confidence position among zeros
    testsupport::WriteFile(path, b);
}

} // namespace

TEST_F(ReadingTest, SourceFilesReadInTheOrderOfTheirFirstTimes) {
    apptest::WriteSources(dir.File("a.s"), {Shot(101, 36000, 1001, 1), Shot(101, 36010, 1001, 2)});
    apptest::WriteSources(dir.File("b.s"), {Shot(100, 82800, 1002, 1), Shot(101, 36000, 1002, 2)});
    Use(kSourcePage, {{"a.s"}, {"b.s"}});
    std::vector<std::string> warnings;
    ASSERT_TRUE(core.ReadSourceFiles(true, warnings));

    const SourceVector& s = core.Sources();
    ASSERT_EQ(s.size(), 4u);
    // b.s starts first (day 100 23:00:00), so its shots carry file number 0;
    // the vector is left in time order.
    EXPECT_EQ(s[0].line, 1002);
    EXPECT_EQ(s[0].file_number, 0);
    for (const source_struct& x : s)
        EXPECT_EQ(x.file_number, x.line == 1002 ? 0 : 1);
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_FALSE(SourceTimeLess(s[i], s[i - 1]));

    // One pair at the same time: the header and two rows naming each file,
    // and the time message.
    const std::string tail = " 101 10:00:00 ";
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], Spaces(21) + kHeaderTail);
    EXPECT_EQ(warnings[1].rfind("Duplicate shot time: b.s" + Spaces(37) + tail, 0), 0u)
        << warnings[1];
    EXPECT_EQ(warnings[2].rfind("Duplicate shot time: a.s" + Spaces(37) + tail, 0), 0u)
        << warnings[2];
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Warning);
    EXPECT_EQ(bridge.Messages()[0].text.rfind("There are duplicate source times", 0), 0u);
    const std::vector<std::string> progress = bridge.StatusTexts();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), "Reading source files");
    EXPECT_EQ(progress.back(), core.StatusText());
}

TEST_F(ReadingTest, P190SourcesWithTheirIdentifiers) {
    SourceVector late, early;
    for (int i = 0; i < 6; ++i) {
        late.push_back(Shot(120, 7200 + i, 0, 101 + i, 500000 + i, 6200000));
        early.push_back(Shot(120, 3600 + i, 0, 201 + i, 500000 + i, 6200000));
    }
    ASSERT_TRUE(synth::WriteP190SourceFile(dir.File("late.p190"), late, {}));
    ASSERT_TRUE(synth::WriteP190SourceFile(dir.File("early.p190"), early, {}));
    core.Parms().P1_Source = true;
    std::memcpy(core.Parms().P1_Id, "    ", 4); // blank: not given
    Use(kSourcePage, {{"late.p190"}, {"early.p190"}});
    std::vector<std::string> warnings;
    ASSERT_TRUE(core.ReadSourceFiles(true, warnings));
    ASSERT_EQ(core.Sources().size(), 12u);
    EXPECT_EQ(core.Sources()[0].point, 201);
    EXPECT_EQ(core.Sources()[0].file_number, 0);
    EXPECT_EQ(core.Sources()[11].file_number, 1);
    // Source identifier "1": the odd points only.
    core.Parms().P1_Id[0] = 'S';
    core.Parms().P1_Id[2] = '1';
    ASSERT_TRUE(core.ReadSourceFiles(true, warnings));
    ASSERT_EQ(core.Sources().size(), 6u);
    for (const source_struct& x : core.Sources())
        EXPECT_EQ(std::fmod(x.point, 2.0), 1.0);
    EXPECT_TRUE(warnings.empty());
}

// A source file that is not empty but gives no source (binary bytes, headers
// alone, records of another kind) is named in the warnings with what it
// lacks, SPS and P1/90 alike; the files that have sources are read as ever.
TEST_F(ReadingTest, SourceFilesWithoutAReadableRecordAreNamed) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    ASSERT_TRUE(synth::WriteP190SourceFile(dir.File("s.p190"), shots, {}));
    File("binary.s", std::string("\x00\x01\x02S\xff\x00\n", 7) + std::string(300, '\x00'));
    File("headers.s", "H00 SPS format version num.     SPS V2.1\nH01 Description\n");
    File("receivers.s", "R    5001.00     101.00  1 \n");
    File("headers.p190", "H0100 SURVEY AREA\nH0200 DATE\n");
    struct Case {
        const char* name;
        bool p190;
        std::vector<std::string> files; // the first has sources, the others none
        const char* record;
    };
    const Case cases[] = {
        {"SPS", false, {"s.s", "binary.s", "headers.s", "receivers.s"}, "S"},
        {"P1/90", true, {"s.p190", "headers.p190"}, "P1/90 source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.Parms().P1_Source = c.p190;
        std::memcpy(core.Parms().P1_Id, "    ", 4);
        UsedFileList used;
        for (const std::string& name : c.files)
            used.push_back({name});
        Use(kSourcePage, used);
        std::vector<std::string> warnings;
        bridge.Clear();
        ASSERT_TRUE(core.ReadSourceFiles(true, warnings));
        EXPECT_TRUE(MessageTexts().empty());
        EXPECT_EQ(core.Sources().size(), 2u);
        std::vector<std::string> expected;
        for (std::size_t i = 1; i < c.files.size(); ++i)
            expected.push_back(Format("Source file holds no readable %s record: %s", c.record,
                                      dir.File(c.files[i]).c_str()));
        EXPECT_EQ(warnings, expected);
    }
}

TEST_F(ReadingTest, MissingFilesAndEmptyLists) {
    std::vector<std::string> warnings;
    // An empty list is reported only when asked to.
    EXPECT_FALSE(core.ReadSourceFiles(false, warnings));
    EXPECT_FALSE(core.ReadReceiverFiles(false, warnings));
    bool positions = false;
    EXPECT_FALSE(core.ReadDataFiles(false, positions, warnings));
    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_FALSE(core.ReadSourceFiles(true, warnings));
    EXPECT_FALSE(core.ReadReceiverFiles(true, warnings));
    EXPECT_FALSE(core.ReadDataFiles(true, positions, warnings));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"No source files selected", "No receiver files selected",
                                        "No data files selected"}));
    // Opening without receiver files shows nothing but leaves the inputs
    // stale; Start reads again and reports.
    // Only the first input missing is named, and nothing is read.
    bridge.Clear();
    EXPECT_FALSE(core.LoadInputs(false));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(core.InputsStale());
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"No receiver files selected"}));
    EXPECT_EQ(hooks.readingStarted, 0);
    EXPECT_TRUE(core.Idle());

    // A file without R records.
    File("empty.r", "H00 nothing here\n");
    Use(kReceiverPage, {{"empty.r"}});
    bridge.Clear();
    bridge.QueueRevision(1);
    EXPECT_FALSE(core.ReadReceiverFiles(true, warnings));
    EXPECT_EQ(MessageTexts().back(), "No valid receiver records");
}

// A source or receiver file that is no regular file (a FIFO, a socket, a link
// to one) is told once, with what it is, and the reading waits on nothing.
TEST_F(ReadingTest, ASpecialInputFileIsToldOnce) {
    std::vector<std::string> warnings;
    for (const auto& c : testsupport::SpecialCases()) {
        for (int page : {kSourcePage, kReceiverPage}) {
            SCOPED_TRACE(std::string(c.name) + (page == kSourcePage ? " source" : " receiver"));
            const std::string path = dir.File("special");
            for (const std::string& made : {path, path + ".special", path + ".link"})
                std::filesystem::remove(made);
            testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
            Use(page, {{"special"}});
            bridge.Clear();
            const bool read = page == kSourcePage ? core.ReadSourceFiles(true, warnings)
                                                  : core.ReadReceiverFiles(true, warnings);
            EXPECT_FALSE(read);
            EXPECT_FALSE(watch.Stop()) << "the reading waited on the FIFO";
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"File: " + path + " - not a regular file"});
        }
    }
}

// Start and Output SPS name the same first missing input, one message each.
TEST_F(ReadingTest, StartAndOutputSpsNameTheSameFirstMissingInput) {
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101)});
    File("d.txt", "");
    struct Case {
        std::vector<UsedFileItem> sources, receivers, data;
        const char* message;
    };
    const Case cases[] = {
        {{}, {}, {}, "No receiver files selected"},
        {{}, {{"r.r"}}, {}, "No data files selected"},
        {{}, {{"r.r"}}, {{"d.txt"}}, "No source files selected"},
    };
    for (const Case& c : cases) {
        Use(kSourcePage, c.sources);
        Use(kReceiverPage, c.receivers);
        Use(kDataPage, c.data);
        bridge.Clear();
        EXPECT_FALSE(core.PrepareComputeRun(false));
        EXPECT_FALSE(core.OutputSps().allWritten);
        EXPECT_EQ(MessageTexts(), (std::vector<std::string>{c.message, c.message}));
    }
}

TEST_F(ReadingTest, ReceiversDeduplicatedWithTheirPointCodes) {
    apptest::WriteReceivers(dir.File("r1.r"),
                            {Receiver(5001, 4, 1, "XX"), Receiver(5001, 1, 1, "HG"),
                             Receiver(5001, 2, 1, ""), Receiver(5001, 3, 1, "HG")});
    apptest::WriteReceivers(dir.File("r2.r"), {Receiver(5001, 2, 1, "ZZ", 9, 9)});
    Use(kReceiverPage, {{"r1.r"}, {"r2.r"}});
    std::vector<std::string> warnings;
    ASSERT_TRUE(core.ReadReceiverFiles(true, warnings));
    const ReceiverVector& r = core.Receivers();
    ASSERT_EQ(r.size(), 4u);
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i].number, double(i + 1));
    EXPECT_EQ(r[1].file_number, 0); // the first of the two stays
    EXPECT_STRNE(r[1].point_code, "ZZ");
    // Codes are collected in key order of their first receiver, before the
    // duplicate goes, so ZZ is among them.
    EXPECT_EQ(core.InputComponents(), (std::vector<std::string>{"HG", "ZZ", "XX"}));
    EXPECT_EQ(core.FirstReceiverRevision(), 2);
    ASSERT_EQ(core.ReceiverLineIndex().size(), 1u);
    EXPECT_EQ(core.ReceiverLineIndex()[0].last, 3);
    EXPECT_GE(hooks.listCleared, 1);

    // HG, an empty code, HG and XX give HG and XX.
    Use(kReceiverPage, {{"r1.r"}});
    ASSERT_TRUE(core.ReadReceiverFiles(true, warnings));
    EXPECT_EQ(core.InputComponents(), (std::vector<std::string>{"HG", "XX"}));
}

TEST_F(ReadingTest, OldProjectWithDuplicateReceiversKeepsItsStatistics) {
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 1), Receiver(5001, 1)});
    const std::vector<std::string> names[3] = {{}, {"r.r"}, {}};
    for (float version : {4.02f, 4.03f}) {
        const std::string project = dir.File(Format("old%.2f.fbp", double(version)));
        WriteOldProject(project, version, dir.Path().string(), names);
        const std::string rsf = TransponderStatsFileName(project);
        testsupport::WriteFile(rsf, "");
        ASSERT_TRUE(core.LoadProject(project));
        EXPECT_NEAR(core.ProjectVersion(), double(version), 1e-6);
        // A data file whose records carry their own positions, so the
        // reading goes through without source files.
        File("en.txt", "500100.0,6200000.0,5001,1,1,T,66.7\n");
        core.Parms().Fb_Formats = {Delimited("ENRrnTx")};
        Use(kDataPage, {{"en.txt"}});
        ASSERT_TRUE(core.LoadInputs(false));
        EXPECT_EQ(core.Receivers().size(), 1u);
        EXPECT_TRUE(FileExists(rsf));
        const bool skipped =
            !core.Warnings().empty() &&
            core.Warnings()[0].find("duplicate receivers removed") != std::string::npos;
        EXPECT_EQ(skipped, version < 4.025f) << version;
    }
}

TEST_F(ReadingTest, AStopAskedForBetweenDataFilesLeavesTheInputsStale) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    File("d1.txt", PickRecord(shots[0], 5001, 101, 100));
    File("d2.txt", PickRecord(shots[0], 5001, 102, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"d1.txt"}, {"d2.txt"}});
    // The window's events run between data files: here the user's Esc.
    bridge.Post([this] { core.SetStopReading(true); });
    EXPECT_FALSE(core.LoadInputs(false));
    EXPECT_TRUE(core.InputsStale());
    EXPECT_TRUE(core.Observations().empty());
    ASSERT_FALSE(core.Warnings().empty());
    EXPECT_EQ(core.Warnings().front().rfind("The reading was stopped", 0), 0u);
    // Told, though the reading failed.
    EXPECT_EQ(hooks.warnings, core.Warnings());
    EXPECT_TRUE(MessageTexts().empty()) << "a stop is no file error";
    // The next reading starts afresh.
    EXPECT_TRUE(core.LoadInputs(false));
    EXPECT_EQ(core.Transponders().size(), 2u);
}

// An empty source, receiver or data file is named once in the warnings and
// asks nothing: the revision comes from the first file that has something.
// A question declined ends the reading as a stop does: no message, the
// survey read before kept, the inputs stale.
TEST_F(ReadingTest, EmptyFilesAreNamedAndTheRevisionQuestionCanBeDeclined) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    File("d1.txt", PickRecord(shots[0], 5001, 101, 100));
    for (const char* name : {"empty.s01", "empty.r", "empty.txt"})
        File(name, "");
    Use(kSourcePage, {{"empty.s01"}, {"s.s"}});
    Use(kReceiverPage, {{"empty.r"}, {"r.r"}});
    Use(kDataPage, {{"empty.txt"}, {"d1.txt"}});
    ASSERT_TRUE(core.LoadInputs(true));
    EXPECT_TRUE(bridge.RevisionQuestions().empty());
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(core.Warnings(),
              (std::vector<std::string>{"Source file is empty: " + dir.File("empty.s01"),
                                        "Receiver file is empty: " + dir.File("empty.r"),
                                        "Data file is empty: " + dir.File("empty.txt")}));
    EXPECT_EQ(core.FirstReceiverRevision(), 2);
    ASSERT_EQ(core.Transponders().size(), 1u);

    // A file that does not tell its revision: the question, declined.
    File("unknown.s", "H00 nothing here\n");
    for (const int page : {kSourcePage, kReceiverPage}) {
        Use(kSourcePage, {{page == kSourcePage ? "unknown.s" : "s.s"}});
        Use(kReceiverPage, {{page == kReceiverPage ? "unknown.s" : "r.r"}});
        bridge.Clear();
        bridge.QueueRevision(Ui::kSpsRevisionDeclined);
        EXPECT_FALSE(core.LoadInputs(true)) << page;
        EXPECT_EQ(bridge.RevisionQuestions(), (std::vector<std::string>{dir.File("unknown.s")}));
        EXPECT_TRUE(MessageTexts().empty()) << page;
        EXPECT_TRUE(core.InputsStale());
        EXPECT_TRUE(core.Idle());
        ASSERT_EQ(core.Transponders().size(), 1u) << "the survey read before stays";
    }

    // After an empty first file the first file that has something tells the
    // revision: it is asked about.
    Use(kSourcePage, {{"empty.s01"}, {"unknown.s"}});
    Use(kReceiverPage, {{"r.r"}});
    bridge.Clear();
    bridge.QueueRevision(Ui::kSpsRevisionDeclined);
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_EQ(bridge.RevisionQuestions(), (std::vector<std::string>{dir.File("unknown.s")}));

    // Declined where the data records carry their own positions: the reading
    // still ends there, nothing is read and the inputs stay stale.
    File("en.txt", "500100.0,6200000.0,5001,102,1,T,66.7\n");
    core.Parms().Fb_Formats = {Delimited("ENRrnTx")};
    Use(kDataPage, {{"en.txt"}});
    bridge.Clear();
    bridge.QueueRevision(Ui::kSpsRevisionDeclined);
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_EQ(bridge.RevisionQuestions(), (std::vector<std::string>{dir.File("unknown.s")}));
    EXPECT_TRUE(core.InputsStale());
    ASSERT_EQ(core.Transponders().size(), 1u);
    EXPECT_EQ(core.Transponders()[0].number, 101) << "the survey read before stays";
    // Not declined, the same inputs read.
    bridge.Clear();
    bridge.QueueRevision(2);
    EXPECT_TRUE(core.LoadInputs(true));
    ASSERT_EQ(core.Transponders().size(), 1u);
    EXPECT_EQ(core.Transponders()[0].number, 102);
}

// With reading threads the files are opened on a reading thread, ahead of
// the merge: the window's events (here the user's Esc, asked for once the
// data files are being read) still run on the window's thread only, and the
// files opened after the stop read as empty.
TEST_F(ReadingTest, AStopAskedForWhileThreadsReadRunsOnTheWindowThread) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    // More bytes than the blocks in flight hold, in many files: the later
    // files are opened only after the stop has come.
    std::string records;
    while (records.size() < (std::size_t(1) << 19))
        records += PickRecord(shots[0], 5001, 101, 100) + PickRecord(shots[1], 5001, 102, 110);
    std::vector<UsedFileItem> files;
    for (int k = 0; k < 8; ++k) {
        const std::string name = "d" + std::to_string(k) + ".txt";
        File(name, records);
        files.push_back({name});
    }
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, files);
    core.SetReadingThreads(2);

    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<bool> ranOnWindowThread{false};
    std::atomic<bool> asked{false};
    std::thread user([&] {
        for (int wait = 0; wait < 20000 && !asked; ++wait) {
            for (const std::string& text : bridge.StatusTexts())
                if (text == "Reading data files" && !asked) {
                    asked = true;
                    bridge.Post([&] {
                        ranOnWindowThread = std::this_thread::get_id() == windowThread;
                        core.SetStopReading(true);
                    });
                }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const bool read = core.LoadInputs(false);
    user.join();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(ranOnWindowThread);
    if (!read) {
        ASSERT_FALSE(core.Warnings().empty());
        EXPECT_EQ(core.Warnings().front().rfind("The reading was stopped", 0), 0u);
        EXPECT_TRUE(core.InputsStale());
    }
    EXPECT_TRUE(MessageTexts().empty()) << "a stop is no file error";

    // The next reading reads every record of every file.
    core.SetStopReading(false);
    ASSERT_TRUE(core.LoadInputs(false));
    const auto lines = static_cast<std::size_t>(std::count(records.begin(), records.end(), '\n'));
    const auto picks = std::count_if(core.Observations().begin(), core.Observations().end(),
                                     [](const FB_struct& o) { return o.type == kObsPick; });
    EXPECT_EQ(static_cast<std::size_t>(picks), files.size() * lines);
}

// Every format that cannot read its files is told in one box, each with its
// files, before any data file is read: one Start shows all there is to mend.
TEST_F(ReadingTest, EveryFormatThatCannotReadIsToldAtOnce) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101)});
    for (const char* name :
         {"good.txt", "new1.txt", "new2.txt", "rng.txt", "wide.txt", "usbl.txt", "obrl.txt"})
        File(name, PickRecord(shots[0], 5001, 101, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    core.Parms().Fb_Formats = {
        Delimited("dhSsRrnTx"),                    // 1 reads
        Delimited(""),                             // 2 never described
        Delimited("hsRr"),                         // 3 no data value
        Delimited("dhSsRrnTx#"),                   // 4 ten fields
        Delimited("hsRrx", kFileFormatUser2),      // 5 several observations, none named
        Delimited(" ", kFileFormatObrl),           // 6 no reader
        Delimited("hRr", kFileFormatMarivaneSps21) // 7 no file uses it
    };
    Use(kDataPage, {{"good.txt", 1, 1},
                    {"new1.txt", 1, 2},
                    {"rng.txt", 1, 3},
                    {"new2.txt", 1, 2},
                    {"wide.txt", 1, 4},
                    {"usbl.txt", 1, 5},
                    {"obrl.txt", 1, 6}});
    EXPECT_FALSE(core.LoadInputs(true));
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Error);
    EXPECT_EQ(MessageTexts()[0],
              "Data file format specification is incomplete\nFormat:"
              "\nData files: new1.txt, new2.txt"
              "\nStill missing: the time (h) or the shotpoint number (s), or both the easting (E) "
              "and the northing (N)"
              "\nStill missing: the receiver number (r)"
              "\nStill missing: a data value (x, or one of X, Y, H, L, B)"
              "\n\n"
              "Data file format specification is incomplete\nFormat:hsRr"
              "\nData file: rng.txt"
              "\nStill missing: a data value (x, or one of X, Y, H, L, B)"
              "\n\n"
              "Data file format specification error\nFormat:dhSsRrnTx#\nData file: wide.txt"
              "\n\n"
              "No valid data fields defined in format specification\nFormat:hsRrx"
              "\nData file: usbl.txt"
              "\n\n"
              "OBRL not supported\nData file: obrl.txt");
    EXPECT_TRUE(core.Observations().empty());
    EXPECT_TRUE(core.InputsStale());

    // Their files removed, the rest is read.
    Use(kDataPage, {{"good.txt", 1, 1}});
    bridge.Clear();
    EXPECT_TRUE(core.LoadInputs(true));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(core.Transponders().size(), 1u);
}

TEST_F(ReadingTest, DataFilesFormatByFormat) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    File("d1.txt", PickRecord(shots[0], 5001, 101, 100) + PickRecord(shots[1], 5001, 101, 110));
    File("d2.txt", PickRecord(shots[0], 5001, 102, 100));
    File("d3.txt", PickRecord(shots[1], 5001, 103, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    // d2 names format 2 of a project with one format; d3 has none.
    Use(kDataPage, {{"d1.txt", 1, 1}, {"d2.txt", 1, 2}, {"d3.txt", 1, 0}});

    ASSERT_TRUE(core.LoadInputs(true));
    EXPECT_FALSE(core.InputsStale());
    ASSERT_EQ(core.Transponders().size(), 1u);
    EXPECT_EQ(core.Transponders()[0].number, 101);
    EXPECT_TRUE(core.Transponders()[0].current);
    EXPECT_EQ(core.CurrentTransponder(), 0);
    EXPECT_TRUE(core.DataKinds().pickTimesRead);
    EXPECT_FALSE(core.DataKinds().rangesRead);
    EXPECT_EQ(core.Warnings(),
              (std::vector<std::string>{"Data file not read, it has no data format: d2.txt",
                                        "Data file not read, it has no data format: d3.txt"}));
    EXPECT_EQ(hooks.warnings, core.Warnings());
    // The a-priori position comes from the preplot.
    EXPECT_EQ(core.TransponderLineIndex().size(), 1u);

    // OBRL stops the reading with its message; later formats are not read.
    core.Parms().Fb_Formats = {Delimited(" ", kFileFormatObrl), Delimited("dhSsRrnTx")};
    Use(kDataPage, {{"d2.txt", 1, 1}, {"d1.txt", 1, 2}});
    bridge.Clear();
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_TRUE(core.InputsStale());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"OBRL not supported\nData file: d2.txt"}));
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Information);
    // The survey read before stays.
    ASSERT_EQ(core.Transponders().size(), 1u);
    EXPECT_EQ(core.Transponders()[0].number, 101);
    EXPECT_EQ(core.TransponderLineIndex().size(), 1u);

    // No data files any more: nothing is read, so sources and observations
    // stay the pair read together.
    core.Parms().Fb_Formats = {Delimited("dhSsRrnTx")};
    Use(kDataPage, {{"d1.txt"}});
    ASSERT_TRUE(core.LoadInputs(false));
    const std::size_t observations = core.Observations().size();
    ASSERT_GT(observations, 0u);
    Use(kDataPage, {});
    EXPECT_FALSE(core.LoadInputs(false));
    EXPECT_TRUE(core.InputsStale());
    EXPECT_EQ(core.Observations().size(), observations);
    EXPECT_EQ(core.Sources().size(), 2u);
}

// SPS source files while the source format is P1/90: the cause is named,
// and nothing follows from reading them the wrong way.
TEST_F(ReadingTest, AnSpsSourceFileSetToP190IsNamed) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101)});
    File("d.txt", PickRecord(shots[0], 5001, 101, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"d.txt"}});
    core.Parms().Source_Matching = 2;
    core.Parms().P1_Source = true;
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{Format(kSpsFileAsP190Text, dir.File("s.s").c_str())}));
    EXPECT_TRUE(hooks.warnings.empty());
    core.Parms().P1_Source = false;
    EXPECT_TRUE(core.LoadInputs(true));
}

// A reading that fails shows its one error, opens no warnings window and
// leaves the survey read before as it was, with the inputs stale.
TEST_F(ReadingTest, AFailedReadingKeepsTheSurveyReadBefore) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000),
                                              Receiver(5002, 7, 1, "", 500100, 6200000)});
    const std::string d2 = dir.File("d2.txt");
    File("d1.txt", PickRecord(shots[0], 5001, 101, 100) + PickRecord(shots[1], 5001, 101, 110));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    const std::vector<fbformat_struct> formats = {Delimited("dhSsRrnTx"),
                                                  Delimited("dhSsRrnTx", kFileFormatUser1)};
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"a format that does not parse",
         [this] {
             CopyToCharBuffer("qqq ### zzz", core.Parms().Fb_Formats[1].format,
                              sizeof core.Parms().Fb_Formats[1].format);
         }},
        {"a data file that cannot be read",
         [&d2] {
             std::filesystem::remove(d2);
             std::filesystem::create_directory(d2);
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(d2);
        File("d2.txt", PickRecord(shots[1], 5002, 7, 100));
        core.Parms().Fb_Formats = formats;
        Use(kDataPage, {{"d1.txt", 1, 1}, {"d2.txt", 1, 2}});
        ASSERT_TRUE(core.LoadInputs(true)) << c.name;
        ASSERT_EQ(core.Transponders().size(), 2u) << c.name;
        const std::size_t observations = core.Observations().size();
        core.SetCurrentTransponder(1);
        hooks.warnings = {"untouched"};

        c.spoil();
        core.MarkInputsStale();
        bridge.Clear();
        EXPECT_FALSE(core.LoadInputs(true)) << c.name;
        EXPECT_EQ(bridge.Messages().size(), 1u)
            << c.name << ": " << ::testing::PrintToString(MessageTexts());
        EXPECT_EQ(hooks.warnings, std::vector<std::string>{"untouched"}) << c.name;
        EXPECT_TRUE(core.InputsStale()) << c.name;
        ASSERT_EQ(core.Transponders().size(), 2u) << c.name;
        EXPECT_EQ(core.Transponders()[1].line, 5002) << c.name;
        EXPECT_EQ(core.Transponders()[0].preplot_easting, 500000) << c.name;
        EXPECT_EQ(core.Observations().size(), observations) << c.name;
        EXPECT_EQ(core.Receivers().size(), 2u) << c.name;
        EXPECT_EQ(core.Sources().size(), 2u) << c.name;
        EXPECT_EQ(core.TransponderLineIndex().size(), 2u) << c.name;
        EXPECT_EQ(core.CurrentTransponder(), 1) << c.name;
        EXPECT_TRUE(core.DataKinds().pickTimesRead) << c.name;
        EXPECT_TRUE(core.Idle()) << c.name;
    }
}

TEST_F(ReadingTest, DataFilesInsideZipArchives) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    const std::string zip = dir.File("picks.zip");
    ASSERT_NO_FATAL_FAILURE(
        testsupport::MakeZip(zip, {{"first.txt", PickRecord(shots[0], 5001, 101, 100)},
                                   {"d1.txt", PickRecord(shots[1], 5001, 102, 100)}}));

    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    // A named member, and the archive alone for its first member.
    Use(kDataPage, {{"picks.zip > d1.txt"}, {"picks.zip"}});
    ASSERT_TRUE(core.LoadInputs(true));
    ASSERT_EQ(core.Transponders().size(), 2u);
    EXPECT_EQ(core.Transponders()[0].number, 101);
    EXPECT_EQ(core.Transponders()[1].file_name, "picks.zip > d1.txt");

    // A project naming the member keeps it while the archive is there.
    lodrex_parms_struct p = core.Parms();
    p.Fb_Files = {"picks.zip > d1.txt", "gone.zip > d1.txt"};
    UsedFileList lists[kFilePageCount];
    UsedFilesFromRecord(p, 5.04, false, lists);
    ASSERT_EQ(lists[kDataPage].size(), 1u);
    EXPECT_EQ(lists[kDataPage][0].name, "picks.zip > d1.txt");
}

namespace {

// Passes everything on to the fixture's bridge and counts the event pumps of
// each reading step, known by the status text it shows.
class PumpCounter final : public Ui::UiBridge {
public:
    explicit PumpCounter(Ui::UiBridge& inner) : inner_(inner) {}
    int ShowMessage(const std::string& text, Ui::MessageKind kind, int buttons) override {
        return inner_.ShowMessage(text, kind, buttons);
    }
    Ui::Cursor GetCursor() override { return inner_.GetCursor(); }
    void SetCursor(Ui::Cursor cursor) override { inner_.SetCursor(cursor); }
    void Synchronize(const std::function<void()>& fn) override { inner_.Synchronize(fn); }
    void ProcessMessages() override {
        ++pumps[status];
        inner_.ProcessMessages();
    }
    void SetStatusText(const std::string& text) override {
        status = text;
        inner_.SetStatusText(text);
    }
    int AskSpsRevision(const std::string& path, const std::string& sample) override {
        return inner_.AskSpsRevision(path, sample);
    }

    std::map<std::string, int> pumps;
    std::string status;

private:
    Ui::UiBridge& inner_;
};

} // namespace

// Data files let window events through as the other steps do, and a zip
// member of one endless line is cut off at the line limit with an error that
// names it and its line, instead of being held whole.
TEST_F(ReadingTest, DataReadingLetsEventsThroughAndStopsAtAnEndlessLine) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101), Receiver(5001, 102)});
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += PickRecord(shots[i % 2], 5001, 101, 100 + i % 7);
    File("d.txt", many);
    const std::string zip = dir.File("picks.zip");
    ASSERT_NO_FATAL_FAILURE(
        testsupport::MakeZip(zip, {{"endless.txt", PickRecord(shots[0], 5001, 102, 100) +
                                                       std::string(kMaxLineLength + 1, 'x')}}));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"picks.zip > endless.txt"}, {"d.txt"}});

    PumpCounter counter(bridge);
    Ui::BridgeInstaller counting(counter);
    bridge.QueueAnswer(Ui::idYes);
    ASSERT_TRUE(core.LoadInputs(true));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Error reading FB file " + zip +
                                        " > endless.txt: line 2 is longer than 1048576 "
                                        "characters\n\nContinue reading FB files?"}));
    // Every 1024 lines of the 3000, and at the start of each file.
    EXPECT_GE(counter.pumps["Reading data files"], 3);
    // The line before the endless one, every line of the next file and an
    // E/N pair for each of the two transponders.
    EXPECT_EQ(core.Transponders().size(), 2u);
    EXPECT_EQ(core.Observations().size(), 1u + 3000u + 4u);
}

// A transponder that no preplot line places is named in the warnings; one
// on a line of a single receiver takes that receiver's position.
TEST_F(ReadingTest, TransponderWithoutPreplotPositionIsListed) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000)});
    File("d.txt", PickRecord(shots[0], 5001, 101, 100) + PickRecord(shots[0], 5002, 7, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"d.txt"}});
    ASSERT_TRUE(core.LoadInputs(true));
    EXPECT_EQ(core.Warnings(),
              (std::vector<std::string>{"No preplot position for transponder: line 5002 ID 7"}));
    ASSERT_EQ(core.Transponders().size(), 2u);
    EXPECT_EQ(core.Transponders()[0].preplot_easting, 500000);
    EXPECT_EQ(core.Transponders()[0].preplot_northing, 6200000);
    EXPECT_TRUE(MessageTexts().empty());
}

// Source and receiver records that cannot be read whole are left out, and
// the warnings name each file with the line of its first such record.
TEST_F(ReadingTest, PositionRecordsThatDoNotReadWholeAreNamedInTheWarnings) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000),
                                              Receiver(5001, 102, 1, "", 500050, 6200000)});
    // The second shot's easting is a word; the second receiver is cut short.
    std::string sources = testsupport::ReadFile(dir.File("s.s"));
    const std::size_t second = sources.rfind("\nS") + 1;
    sources.replace(second + 46, 9, "      abc");
    File("s.s", sources);
    std::string receivers = testsupport::ReadFile(dir.File("r.r"));
    const std::size_t cut = receivers.rfind("\nR") + 1;
    receivers.resize(cut + 30);
    File("r.r", receivers + "\n");
    File("d.txt", PickRecord(shots[0], 5001, 101, 100));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"d.txt"}});
    ASSERT_TRUE(core.LoadInputs(true));
    EXPECT_EQ(core.Sources().size(), 1u);
    EXPECT_EQ(core.Receivers().size(), 1u);
    const auto lineOf = [](const std::string& text, std::size_t at) {
        return static_cast<long>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    };
    EXPECT_EQ(core.Warnings(),
              (std::vector<std::string>{
                  Format("Source file %s: 1 record skipped, cut short or with a coordinate or "
                         "depth that is not a number (first: line %ld)",
                         dir.File("s.s").c_str(), lineOf(sources, second)),
                  Format("Receiver file %s: 1 record skipped, cut short or with a coordinate or "
                         "depth that is not a number (first: line %ld)",
                         dir.File("r.r").c_str(), lineOf(receivers, cut))}));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ReadingTest, OwnPositionsNeedNoSourceFiles) {
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000)});
    File("en.txt", "500100.0,6200000.0,5001,101,1,T,66.7\n500000.0,6200100.0,5001,101,1,T,66.8\n");
    core.Parms().Fb_Formats = {Delimited("ENRrnTx")};
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"en.txt"}});
    EXPECT_TRUE(core.LoadInputs(true));
    EXPECT_FALSE(core.InputsStale());
    EXPECT_TRUE(core.PositionsInData());
    EXPECT_EQ(core.Observations().size(), 4u); // two picks and the E/N pair
    EXPECT_TRUE(MessageTexts().empty());

    // Without E the records need their sources: stale without source files.
    File("picks.txt", PickRecord(Shot(200, 3600, 1001, 1), 5001, 101, 100));
    core.Parms().Fb_Formats = {Delimited("dhSsRrnTx")};
    Use(kDataPage, {{"picks.txt"}});
    EXPECT_FALSE(core.LoadInputs(false));
    EXPECT_TRUE(core.InputsStale());
    // The survey read before, with its own positions, stays.
    EXPECT_TRUE(core.PositionsInData());
    EXPECT_EQ(core.Observations().size(), 4u);
    // Start says what is missing.
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"No source files selected"}));
}

TEST_F(ReadingTest, EverySettingOfTheReadingMakesTheInputsStale) {
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101)});
    File("en.txt", "500100.0,6200000.0,5001,101,1,T,66.7\n");
    core.Parms().Fb_Formats = {Delimited("ENRrnTx")};
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"en.txt"}});
    ASSERT_TRUE(core.LoadInputs(false));
    ASSERT_FALSE(core.InputsStale());

    lodrex_parms_struct& p = core.Parms();
    const lodrex_parms_struct before = p;
    const std::vector<std::pair<const char*, void (*)(lodrex_parms_struct&)>> changes = {
        {"P1 identifier", [](lodrex_parms_struct& x) { x.P1_Id[1] = '2'; }},
        {"P1 choice", [](lodrex_parms_struct& x) { x.P1_Source = true; }},
        {"parse line", [](lodrex_parms_struct& x) { x.Rline_Parse = true; }},
        {"line column", [](lodrex_parms_struct& x) { x.Sline_Col = 3; }},
        {"line length", [](lodrex_parms_struct& x) { x.Rline_Len = 8; }},
        {"source matching", [](lodrex_parms_struct& x) { x.Source_Matching = 2; }},
        {"transponder matching", [](lodrex_parms_struct& x) { x.Transponder_Matching = 1; }},
        {"format", [](lodrex_parms_struct& x) { x.Fb_Formats[0].ignore_consecutive = true; }},
        {"folder", [](lodrex_parms_struct& x) { x.Src_Folder += "/other"; }},
    };
    for (const auto& [what, change] : changes) {
        change(p);
        EXPECT_TRUE(core.InputsStale()) << what;
        p = before;
        EXPECT_FALSE(core.InputsStale()) << what;
    }
    // Output settings do not touch the reading.
    p.Suffix = "x";
    p.Max_Sma = 9;
    EXPECT_FALSE(core.InputsStale());
    core.UsedFiles(kReceiverPage)[0].receiverIndex = 3;
    EXPECT_FALSE(core.InputsStale());
    core.UsedFiles(kDataPage)[0].format = 2;
    EXPECT_TRUE(core.InputsStale());
    core.UsedFiles(kDataPage)[0].format = 1;
    core.MarkInputsStale();
    EXPECT_TRUE(core.InputsStale());
    ASSERT_TRUE(core.LoadInputs(false));
    EXPECT_FALSE(core.InputsStale());
}

TEST_F(ReadingTest, AFailedReadingShowsItsWarningsAndNamesTheRealCause) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    const std::vector<fbformat_struct> formats = {Delimited("dhSsRrnTx"), Delimited("dhSsRrnTx")};
    const std::string d2 = dir.File("d2.txt");
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> messageStarts; // the boxes, in order
        const char* warning;                    // a line the "Warnings" window shows
    };
    const Case cases[] = {
        {"duplicate sources, then no receiver record",
         [&] {
             apptest::WriteSources(dir.File("s.s"), {shots[0], shots[0], shots[1]});
             apptest::WriteReceivers(dir.File("r.r"), {});
         },
         {"There are duplicate source times", "No valid receiver records"},
         "Duplicate shot time"},
        {"every data value N/A",
         [&] { File("d2.txt", "N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\nN/A,N/A,N/A,N/A,N/A,N/A\n"); },
         {"Data file " + d2 + " holds no record of its data format"},
         "lines skipped, not a record of its format"},
        {"a format that fits no line of its file",
         [&] { CopyToCharBuffer(";", core.Parms().Fb_Formats[1].delimiter, 2); },
         {"Data file " + d2 + " holds no record of its data format"},
         "lines skipped, not a record of its format"},
    };
    for (const Case& c : cases) {
        apptest::WriteSources(dir.File("s.s"), shots);
        apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000),
                                                  Receiver(5002, 7, 1, "", 500100, 6200000)});
        File("d1.txt", PickRecord(shots[0], 5001, 101, 100));
        File("d2.txt", PickRecord(shots[1], 5002, 7, 100) + PickRecord(shots[0], 5002, 7, 90));
        core.Parms().Fb_Formats = formats;
        Use(kSourcePage, {{"s.s"}});
        Use(kReceiverPage, {{"r.r"}});
        Use(kDataPage, {{"d1.txt", 1, 1}, {"d2.txt", 1, 2}});
        ASSERT_TRUE(core.LoadInputs(true)) << c.name;
        ASSERT_EQ(core.Transponders().size(), 2u) << c.name;
        const std::size_t observations = core.Observations().size();

        c.spoil();
        core.MarkInputsStale();
        bridge.Clear();
        hooks.warnings.clear();
        EXPECT_FALSE(core.LoadInputs(true)) << c.name;
        const std::vector<std::string> texts = MessageTexts();
        ASSERT_EQ(texts.size(), c.messageStarts.size())
            << c.name << ": " << ::testing::PrintToString(texts);
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(c.messageStarts[i], 0), 0u) << c.name << ": " << texts[i];
        EXPECT_TRUE(std::any_of(
            hooks.warnings.begin(), hooks.warnings.end(),
            [&c](const std::string& line) { return line.find(c.warning) != std::string::npos; }))
            << c.name << ": " << ::testing::PrintToString(hooks.warnings);
        // The survey read before stays.
        EXPECT_TRUE(core.InputsStale()) << c.name;
        ASSERT_EQ(core.Transponders().size(), 2u) << c.name;
        EXPECT_EQ(core.Transponders()[1].line, 5002) << c.name;
        EXPECT_EQ(core.Observations().size(), observations) << c.name;
        EXPECT_EQ(core.Sources().size(), 2u) << c.name;
    }
}

TEST_F(ReadingTest, OwnPositionsAreReadPastAnUnreadableSourceFile) {
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "", 500000, 6200000)});
    File("en.txt", "500100.0,6200000.0,5001,101,1,T,66.7\n500000.0,6200100.0,5001,101,1,T,66.8\n");
    const std::string notAFile = dir.File("shots");
    std::filesystem::create_directory(notAFile);
    core.Parms().Fb_Formats = {Delimited("ENRrnTx")};
    Use(kSourcePage, {{"shots"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"en.txt"}});
    EXPECT_TRUE(core.LoadInputs(true));
    EXPECT_FALSE(core.InputsStale());
    ASSERT_EQ(core.Transponders().size(), 1u);
    EXPECT_EQ(core.Observations().size(), 4u); // two picks and the E/N pair
    EXPECT_TRUE(core.Sources().empty());
    ASSERT_FALSE(core.Warnings().empty());
    EXPECT_EQ(core.Warnings().front(), "Source file " + notAFile +
                                           " could not be read: only the data records that "
                                           "carry their own positions were read");
    EXPECT_EQ(hooks.warnings, core.Warnings());

    // Records that need their sources still fail without them.
    File("picks.txt", PickRecord(Shot(200, 3600, 1001, 1), 5001, 101, 100));
    core.Parms().Fb_Formats = {Delimited("dhSsRrnTx")};
    Use(kDataPage, {{"picks.txt"}});
    EXPECT_FALSE(core.LoadInputs(true));
    EXPECT_TRUE(core.InputsStale());
    EXPECT_EQ(core.Observations().size(), 4u);
}

TEST_F(ReadingTest, TheOutputSpsButtonFollowsTheResultsInMemory) {
    const SourceVector shots = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
    apptest::WriteSources(dir.File("s.s"), shots);
    apptest::WriteReceivers(dir.File("r.r"), {Receiver(5001, 101, 1, "HG", 500000, 6200000)});
    File("d.txt", PickRecord(shots[0], 5001, 101, 100) + PickRecord(shots[1], 5001, 101, 110));
    Use(kSourcePage, {{"s.s"}});
    Use(kReceiverPage, {{"r.r"}});
    Use(kDataPage, {{"d.txt"}});
    lodrex_parms_struct& p = core.Parms();
    p.Output_Folder = dir.File("out");
    p.Instr_Codes = {"HG"};
    p.Output_Receivers = kOutputTransponders;
    ASSERT_TRUE(core.LoadInputs(true));
    auto solveAll = [this](int32_t status) {
        core.ComputeStarted();
        for (receiver_struct& t : core.Transponders()) {
            t.status = status;
            t.result_valid = status == kRxSolved;
        }
        core.ComputeTerminated();
    };
    solveAll(kRxFailed);
    EXPECT_FALSE(core.OutputsPending()) << "a run that solved nothing";
    solveAll(kRxSolved);
    EXPECT_TRUE(core.OutputsPending());

    // Read again under other settings: nothing solved is left.
    p.Transponder_Matching = 1;
    ASSERT_TRUE(core.LoadInputs(true));
    ASSERT_EQ(core.Transponders().size(), 1u);
    ASSERT_NE(core.Transponders()[0].status, kRxSolved);
    EXPECT_FALSE(core.OutputsPending());

    // Output SPS says so before it replaces a file; No is the default.
    std::filesystem::create_directories(p.Output_Folder);
    const std::string file = OutputSpsFileName(p.Output_Folder, 5001, "", true);
    File("out/" + FileNameOf(file), "good results\r\n");
    bridge.Clear();
    const OutputSpsResult declined = core.OutputSps();
    EXPECT_FALSE(declined.ran);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, kNoTransponderSolvedText);
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo | Ui::mbDefaultSecond);
    EXPECT_EQ(testsupport::ReadFile(file), "good results\r\n");

    // Confirmed, and the replace question answered, it writes.
    bridge.Clear();
    bridge.QueueAnswer(Ui::idYes);
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_TRUE(core.OutputSps().ran);
    EXPECT_EQ(MessageTexts().size(), 2u);
    EXPECT_NE(testsupport::ReadFile(file), "good results\r\n");
}

// Statistics files match a survey by position: they are applied only to a
// reading of the inputs they were saved from, and written only from one.
class StatisticsTest : public ReadingTest {
protected:
    StatisticsTest() {
        std::filesystem::create_directories(dir.File("in"));
        lodrex_parms_struct& p = core.Parms();
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = dir.File("in");
        p.Fb_Formats = {Delimited("dhSsRrnTx"), Delimited("dhSsRrnTx")};
        const SourceVector first = {Shot(200, 3600, 1001, 1), Shot(200, 3610, 1001, 2)};
        const SourceVector second = {Shot(200, 7200, 1002, 1), Shot(200, 7210, 1002, 2)};
        apptest::WriteSources(dir.File("in/s1.s"), first);
        apptest::WriteSources(dir.File("in/s2.s"), second);
        apptest::WriteReceivers(dir.File("in/r1.r"), {Receiver(5001, 101, 1, "", 500000, 6200000),
                                                      Receiver(5001, 102, 1, "", 500050, 6200000)});
        apptest::WriteReceivers(dir.File("in/r2.r"), {Receiver(5002, 7, 1, "", 500100, 6200000)});
        File("in/d1.txt", PickRecord(first[0], 5001, 101, 100) +
                              PickRecord(first[1], 5001, 102, 110) +
                              PickRecord(second[0], 5001, 101, 120));
        d2Text = PickRecord(second[1], 5002, 7, 100) + PickRecord(first[0], 5002, 7, 90);
        File("in/d2.txt", d2Text);
        Use(kSourcePage, {{"s1.s"}, {"s2.s"}});
        Use(kReceiverPage, {{"r1.r"}, {"r2.r"}});
        Use(kDataPage, {{"d1.txt", 1, 1}, {"d2.txt", 1, 2}});
    }

    // Reads, gives every transponder a result and saves the project with
    // both statistics files; their bytes.
    std::string SaveWithResults() {
        EXPECT_TRUE(core.LoadInputs(true));
        for (receiver_struct& t : core.Transponders()) {
            t.status = kRxSolved;
            t.result_valid = true;
            t.current_easting = t.preplot_easting + 1;
        }
        for (FB_struct& o : core.Observations())
            o.computed = o.raw + 0.5;
        bridge.QueueAnswer(Ui::idYes);
        EXPECT_TRUE(core.SaveProjectAs(project));
        EXPECT_EQ(std::filesystem::file_size(TransponderStatsFileName(project)),
                  core.Transponders().size() * kTransponderStatsRecordSize);
        EXPECT_GT(std::filesystem::file_size(ObservationStatsFileName(project)), 0u);
        return Statistics();
    }
    std::string Statistics() const {
        std::string bytes;
        for (const std::string& file :
             {TransponderStatsFileName(project), ObservationStatsFileName(project)})
            bytes += FileExists(file) ? testsupport::ReadFile(file) + "|" : "(none)|";
        return bytes.substr(0, bytes.size() - 1);
    }
    bool AllSolved() const {
        return !core.Transponders().empty() &&
               std::all_of(core.Transponders().begin(), core.Transponders().end(),
                           [](const receiver_struct& t) { return t.status == kRxSolved; });
    }

    // No observation holds a saved result.
    bool NoObservationResults() const {
        return std::none_of(core.Observations().begin(), core.Observations().end(),
                            [](const FB_struct& o) { return o.computed == o.raw + 0.5; });
    }
    // The warnings that begin with this text.
    long WarningsStartingWith(const std::string& text) const {
        return std::count_if(core.Warnings().begin(), core.Warnings().end(),
                             [&](const std::string& line) { return line.rfind(text, 0) == 0; });
    }

    // The warnings that refuse statistics saved for other inputs.
    long Refused() const {
        return std::count_if(
            core.Warnings().begin(), core.Warnings().end(), [](const std::string& line) {
                return line.find("the input files or their settings differ from those they were "
                                 "saved with") != std::string::npos;
            });
    }

    std::string project = dir.File("p.fbp");
    std::string d2Text; // the second data file, of the second format
};

TEST_F(StatisticsTest, ASaveWithoutTheInputsReadLeavesTheStatisticsAsTheyAre) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());

    // The inputs' folder is gone (an unmounted disk): opened, nothing read.
    std::filesystem::rename(dir.File("in"), dir.File("gone"));
    bridge.Clear();
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(core.Transponders().empty());
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), saved);
    core.Parms().Max_Sma = 3; // an option changed, then saved
    core.SetModified(true);
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_FALSE(core.Modified());
    EXPECT_EQ(Statistics(), saved);

    // Inputs changed since they were read: the survey in memory is not theirs.
    std::filesystem::rename(dir.File("gone"), dir.File("in"));
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved()) << "the statistics are still those saved";
    for (receiver_struct& t : core.Transponders())
        t.status = kRxFailed;
    core.Parms().Transponder_Matching = 1;
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), saved);

    // A project never read writes none.
    TFBMainCore fresh(dir.Path().string());
    fresh.SetHooks(&hooks);
    hooks.savePath = dir.File("new.fbp");
    bridge.QueueAnswer(Ui::idYes);
    EXPECT_EQ(fresh.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_TRUE(FileExists(hooks.savePath));
    EXPECT_FALSE(FileExists(TransponderStatsFileName(hooks.savePath)));
    EXPECT_FALSE(FileExists(ObservationStatsFileName(hooks.savePath)));
}

TEST_F(StatisticsTest, StatisticsOfOtherInputsAreRefusedAndNotReplaced) {
    std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    const std::string folder = core.Parms().Src_Folder;
    auto swap = [this](int page) {
        UsedFileList& list = core.UsedFiles(page);
        std::swap(list[0], list[1]);
    };
    auto& parms = core.Parms();
    // Every setting that decides which observations belong to which
    // transponder, each changed to one that still reads.
    struct Change {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo = [] {};
    };
    const std::vector<Change> changes = {
        {"source file order", [&] { swap(kSourcePage); }},
        {"receiver file order", [&] { swap(kReceiverPage); }},
        {"data file order", [&] { swap(kDataPage); }},
        {"receiver file list", [&] { core.UsedFiles(kReceiverPage).pop_back(); }},
        {"data file's format", [&] { core.UsedFiles(kDataPage)[1].format = 1; }},
        {"delimiter",
         [&] {
             std::string text = d2Text;
             std::replace(text.begin(), text.end(), ',', ';');
             File("in/d2.txt", text);
             CopyToCharBuffer(";", parms.Fb_Formats[1].delimiter, 2);
         },
         [&] { File("in/d2.txt", d2Text); }},
        {"consecutive delimiters", [&] { parms.Fb_Formats[1].ignore_consecutive = true; }},
        {"source matching", [&] { parms.Source_Matching = 2; }},
        {"transponder matching", [&] { parms.Transponder_Matching = 1; }},
        // The columns every file is read with when parsing is off.
        {"source line parsing",
         [&] {
             parms.Sline_Parse = true;
             parms.Sline_Col = 2;
             parms.Sline_Len = 10;
         }},
        {"receiver line parsing",
         [&] {
             parms.Rline_Parse = true;
             parms.Rline_Col = 2;
             parms.Rline_Len = 10;
         }},
        {"folder", [&] { parms.Src_Folder = folder + "/."; }},
    };
    const lodrex_parms_struct before = parms;
    UsedFileList lists[kFilePageCount];
    for (int page = 0; page < kFilePageCount; ++page)
        lists[page] = core.UsedFiles(page);
    for (const auto& [what, change, undo] : changes) {
        change();
        core.UsedFilesChanged();
        bridge.Clear();
        ASSERT_TRUE(core.LoadInputs(true))
            << what << ": " << ::testing::PrintToString(MessageTexts());
        EXPECT_FALSE(AllSolved()) << what;
        EXPECT_EQ(Refused(), 2) << what << ": " << ::testing::PrintToString(core.Warnings());
        // A save now must not put a survey without results over them.
        EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved) << what;
        EXPECT_EQ(Statistics(), saved) << what;

        // Closed and opened again: the project names the changed inputs, and
        // still knows that its statistics are not theirs.
        ASSERT_TRUE(core.OpenProject(project)) << what;
        EXPECT_FALSE(AllSolved()) << what << ", reopened";
        EXPECT_EQ(Refused(), 2) << what << ", reopened";
        EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved) << what;
        EXPECT_EQ(Statistics(), saved) << what << ", reopened";

        parms = before;
        for (int page = 0; page < kFilePageCount; ++page)
            core.UsedFiles(page) = lists[page];
        undo();
        core.UsedFilesChanged();
        ASSERT_TRUE(core.LoadInputs(true)) << what;
        EXPECT_TRUE(AllSolved()) << what << ": the inputs they were saved with read them again";
        // Put back, saved and opened again: applied again.
        EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved) << what;
        saved = Statistics(); // written again from the survey that holds them
        ASSERT_TRUE(core.OpenProject(project)) << what;
        EXPECT_TRUE(AllSolved()) << what << ", put back and reopened";
        EXPECT_EQ(Refused(), 0) << what << ", put back and reopened";
    }
}

// A project saved before its file recorded the statistics' inputs opens with
// them as it always did; its first save records them, so a later change of
// the inputs refuses them after a reopen too.
TEST_F(StatisticsTest, AnOlderProjectKeepsItsStatisticsAndRecordsTheirInputs) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    {
        App::IniSettings store(project);
        ASSERT_TRUE(store.KeyExists(kStatisticsFilesSection, "Transponder_Stats_Inputs"));
        ASSERT_TRUE(store.KeyExists(kStatisticsFilesSection, "Observation_Stats_Inputs"));
        // The key of the names and settings, then that of the contents.
        for (const char* key : {"Transponder_Stats_Inputs", "Observation_Stats_Inputs"})
            EXPECT_EQ(store.ReadString(kStatisticsFilesSection, key, "")
                          .rfind(InputsKey(InputsSignature(
                                     core.Parms(),
                                     {core.UsedFiles(0), core.UsedFiles(1), core.UsedFiles(2)})) +
                                     ":",
                                 0),
                      0u);
        store.DeleteKey(kStatisticsFilesSection, "Transponder_Stats_Inputs");
        store.DeleteKey(kStatisticsFilesSection, "Observation_Stats_Inputs");
        ASSERT_TRUE(store.Flush());
    }
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved());
    EXPECT_EQ(Refused(), 0);

    // The data files listed in another order (a click on a list's header),
    // saved: the statistics stay, and are refused after a reopen.
    std::swap(core.UsedFiles(kDataPage)[0], core.UsedFiles(kDataPage)[1]);
    core.UsedFilesChanged();
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), saved);
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_FALSE(AllSolved());
    EXPECT_EQ(Refused(), 2);
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), saved);
}

// Saved as a new project without its statistics, the project's path may
// already hold statistics files: they belong to no inputs of it.
TEST_F(StatisticsTest, StatisticsLeftAtANewPathAreNoSurveysOfIt) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    const std::string other = dir.File("q.fbp");
    std::filesystem::copy_file(TransponderStatsFileName(project), TransponderStatsFileName(other));
    std::filesystem::copy_file(ObservationStatsFileName(project), ObservationStatsFileName(other));
    bridge.QueueAnswer(Ui::idNo);
    ASSERT_TRUE(core.SaveProjectAs(other));
    ASSERT_TRUE(core.OpenProject(other));
    EXPECT_FALSE(AllSolved());
    // Not of other inputs: of none of this project's.
    EXPECT_EQ(Refused(), 0);
    for (const std::string& file :
         {TransponderStatsFileName(other), ObservationStatsFileName(other)})
        EXPECT_EQ(std::count(core.Warnings().begin(), core.Warnings().end(),
                             (file == TransponderStatsFileName(other)
                                  ? "The transponder statistics were not read: "
                                  : "The observation statistics were not read: ") +
                                 file + " was not saved for this project's inputs"),
                  1)
            << ::testing::PrintToString(core.Warnings());
}

// The observation statistics are applied whole or not at all: a file cut
// short while it is read leaves the survey as the inputs gave it (the
// transponder statistics taken back too), says why, and counts as not read,
// so a save leaves both files alone.
TEST_F(StatisticsTest, AnObservationFileThatCannotBeReadWholeAppliesNothing) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    // The survey as the inputs give it, without statistics.
    const std::string osf = ObservationStatsFileName(project);
    std::filesystem::rename(osf, osf + ".away");
    ASSERT_TRUE(core.OpenProject(project));
    std::filesystem::rename(osf + ".away", osf);
    const ObservationVector asRead = core.Observations();

    const std::size_t half = std::filesystem::file_size(osf) / 2;
    hooks.onRepaint = [&] {
        const std::vector<std::string> texts = bridge.StatusTexts();
        if (!texts.empty() && texts.back() == "Reading observation stats" &&
            std::filesystem::file_size(osf) > half)
            std::filesystem::resize_file(osf, half);
    };
    ASSERT_TRUE(core.OpenProject(project));
    hooks.onRepaint = nullptr;
    ASSERT_EQ(std::filesystem::file_size(osf), half) << "cut while it was read";
    EXPECT_FALSE(std::any_of(core.Transponders().begin(), core.Transponders().end(),
                             [](const receiver_struct& t) { return t.result_valid; }));
    ASSERT_EQ(core.Observations().size(), asRead.size());
    for (std::size_t i = 0; i < asRead.size(); ++i) {
        const FB_struct& o = core.Observations()[i];
        EXPECT_EQ(o.status, asRead[i].status) << i;
        EXPECT_EQ(o.computed, asRead[i].computed) << i;
        EXPECT_EQ(o.residual, asRead[i].residual) << i;
        EXPECT_EQ(o.pick_plot, asRead[i].pick_plot) << i;
    }
    ASSERT_FALSE(core.Warnings().empty());
    EXPECT_EQ(core.Warnings()[0].rfind("The observation statistics were not read: " + osf +
                                           ": "
                                           "the file became shorter while it was read",
                                       0),
              0u)
        << core.Warnings()[0];
    EXPECT_EQ(hooks.warnings, core.Warnings());

    const std::string cut = Statistics();
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), cut);
    EXPECT_NE(cut, saved);
}

// The same names with other bytes: a data file reversed in place (the same
// records in another order) or re-picked (one pick time changed, the same
// size). Neither gets the statistics, after a reopen too, and a save leaves
// them; the same bytes again, copied elsewhere and back, get them back.
TEST_F(StatisticsTest, InputsWithOtherContentsUnderTheSameNamesAreRefused) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    const std::string d1 = testsupport::ReadFile(dir.File("in/d1.txt"));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < d1.size();) {
        const std::size_t end = d1.find('\n', at) + 1;
        lines.push_back(d1.substr(at, end - at));
        at = end;
    }
    const std::string reversed = lines[2] + lines[1] + lines[0];
    std::string repicked = d1;
    const std::size_t at = repicked.find(",110\n");
    ASSERT_NE(at, std::string::npos);
    repicked.replace(at, 5, ",111\n");
    ASSERT_EQ(repicked.size(), d1.size());

    for (const std::string& changed : {reversed, repicked}) {
        SCOPED_TRACE(changed == reversed ? "reversed" : "re-picked");
        File("in/d1.txt", changed);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(core.OpenProject(project));
            EXPECT_FALSE(AllSolved());
            EXPECT_TRUE(NoObservationResults());
            EXPECT_EQ(WarningsStartingWith("The transponder statistics were not read: the "
                                           "contents of the input files differ from those they "
                                           "were saved with (" +
                                           TransponderStatsFileName(project) + ")"),
                      1)
                << ::testing::PrintToString(core.Warnings());
            EXPECT_EQ(WarningsStartingWith("The observation statistics were not read: the "
                                           "contents of the input files differ"),
                      1);
            EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
            EXPECT_EQ(Statistics(), saved);
        }
    }
    // The original bytes, by way of another folder, with a new time.
    std::filesystem::create_directories(dir.File("elsewhere"));
    File("elsewhere/d1.txt", d1);
    std::filesystem::remove(dir.File("in/d1.txt"));
    std::filesystem::copy_file(dir.File("elsewhere/d1.txt"), dir.File("in/d1.txt"));
    std::filesystem::last_write_time(dir.File("in/d1.txt"),
                                     std::filesystem::file_time_type::clock::now());
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved());
    EXPECT_FALSE(NoObservationResults());
    EXPECT_TRUE(core.Warnings().empty()) << ::testing::PrintToString(core.Warnings());
}

// A project saved before the contents were kept records the key of names and
// settings alone: with the inputs it was saved from it opens with its
// results; its records' own keys still refuse a file reordered under the same
// name. A save records the key with the contents.
TEST_F(StatisticsTest, AnOlderKeyWithoutContentsStillOpensItsResults) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    auto recordOlderKeys = [&] {
        App::IniSettings store(project);
        for (const char* key : {"Transponder_Stats_Inputs", "Observation_Stats_Inputs"}) {
            const std::string full = store.ReadString(kStatisticsFilesSection, key, "");
            ASSERT_EQ(full.size(), 65u);
            store.WriteString(kStatisticsFilesSection, key, full.substr(0, 32));
        }
        ASSERT_TRUE(store.Flush());
    };
    recordOlderKeys();
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved());
    EXPECT_FALSE(NoObservationResults());
    EXPECT_TRUE(core.Warnings().empty()) << ::testing::PrintToString(core.Warnings());

    // Reversed in place: every record is checked against its observation.
    const std::string d1 = testsupport::ReadFile(dir.File("in/d1.txt"));
    const std::size_t second = d1.find('\n') + 1;
    File("in/d1.txt", d1.substr(second) + d1.substr(0, second));
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_FALSE(AllSolved());
    EXPECT_TRUE(NoObservationResults());
    EXPECT_EQ(WarningsStartingWith(
                  "The observation statistics were not read: " + ObservationStatsFileName(project) +
                  ": record 1 belongs to "
                  "another observation"),
              1)
        << ::testing::PrintToString(core.Warnings());
    EXPECT_EQ(WarningsStartingWith("The transponder statistics were not read either: "), 1);
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(Statistics(), saved);

    // Put back: applied, and saved with the contents' key.
    File("in/d1.txt", d1);
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved());
    core.SetModified(true);
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    const App::IniSettings store(project, true);
    EXPECT_EQ(store.ReadString(kStatisticsFilesSection, "Observation_Stats_Inputs", "").size(),
              65u);
}

// The two files are applied together or not at all: one refused for any
// reason refuses the other, the warnings name the refused file and the
// cause, and a save writes over neither.
TEST_F(StatisticsTest, OneStatisticsFileRefusedRefusesBoth) {
    const std::string saved = SaveWithResults();
    ASSERT_FALSE(HasFatalFailure());
    const std::string rsf = TransponderStatsFileName(project);
    const std::string osf = ObservationStatsFileName(project);
    const std::string rsfBytes = testsupport::ReadFile(rsf);
    const std::string osfBytes = testsupport::ReadFile(osf);
    auto putBack = [&] {
        for (const std::string& file : {rsf, osf})
            std::filesystem::remove_all(file);
        testsupport::WriteFile(rsf, rsfBytes);
        testsupport::WriteFile(osf, osfBytes);
    };
    auto fifo = [](const std::string& file) {
        std::filesystem::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    };
    auto folder = [](const std::string& file) {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    };
    auto damage = [](const std::string& file, std::size_t at, const std::string& bytes) {
        std::string all = testsupport::ReadFile(file);
        all.replace(at, bytes.size(), bytes);
        testsupport::WriteFile(file, all);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string refused; // the file the warning names
        std::string cause;   // what follows "were not read: "
    };
    const Case cases[] = {
        {"observation file cut short",
         [&] { std::filesystem::resize_file(osf, osfBytes.size() / 2); }, osf,
         osf + " does not hold one record for each of the 5 saved observations"},
        {"observation file a FIFO", [&] { fifo(osf); }, osf, osf + ": it is not a regular file"},
        {"observation file a folder", [&] { folder(osf); }, osf,
         osf + ": it is not a regular file"},
        {"observation file missing", [&] { std::filesystem::remove(osf); }, osf,
         osf + " is missing"},
        {"observation record damaged",
         [&] { damage(osf, kObservationStatsRecordSize + 72, "\x35\x0b\x42\x38"); }, osf,
         osf + ": record 2 holds an observation status that does not exist"},
        {"transponder file a FIFO", [&] { fifo(rsf); }, rsf, rsf + ": it is not a regular file"},
        {"transponder file missing", [&] { std::filesystem::remove(rsf); }, rsf,
         rsf + " is missing"},
        {"transponder record with a NaN easting",
         [&] { damage(rsf, kTransponderStatsRecordSize, std::string("\0\0\0\0\0\0\xf8\x7f", 8)); },
         rsf, rsf + ": record 2 holds a position that is not a finite number within 1e9 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putBack();
        c.change();
        const bool observationsRefused = c.refused == osf;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(core.OpenProject(project));
            EXPECT_FALSE(std::any_of(core.Transponders().begin(), core.Transponders().end(),
                                     [](const receiver_struct& t) { return t.status != 0; }));
            EXPECT_TRUE(NoObservationResults());
            EXPECT_EQ(WarningsStartingWith(
                          std::string(observationsRefused ? "The observation" : "The transponder") +
                          " statistics were not read: " + c.cause),
                      1)
                << ::testing::PrintToString(core.Warnings());
            EXPECT_EQ(WarningsStartingWith(
                          std::string(observationsRefused ? "The transponder" : "The observation") +
                          " statistics were not read either: "),
                      1);
            // Saved: neither file is written over, the refused one included.
            EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
            const std::string& kept = observationsRefused ? rsf : osf;
            EXPECT_EQ(testsupport::ReadFile(kept), observationsRefused ? rsfBytes : osfBytes);
            std::error_code ec;
            const std::string name = c.name;
            if (std::filesystem::is_regular_file(c.refused, ec)) {
                EXPECT_NE(testsupport::ReadFile(c.refused),
                          observationsRefused ? osfBytes : rsfBytes);
            }
            if (name.find("missing") != std::string::npos) {
                EXPECT_FALSE(std::filesystem::exists(c.refused));
            }
            if (name.find("FIFO") != std::string::npos) {
                EXPECT_TRUE(std::filesystem::is_fifo(c.refused));
            }
        }
    }
    // Both files sound again: both applied.
    putBack();
    ASSERT_TRUE(core.OpenProject(project));
    EXPECT_TRUE(AllSolved());
    EXPECT_FALSE(NoObservationResults());
    EXPECT_EQ(Statistics(), saved);

    // A survey with results of its own replaces refused files.
    std::filesystem::resize_file(osf, osfBytes.size() / 2);
    ASSERT_TRUE(core.OpenProject(project));
    ASSERT_FALSE(AllSolved());
    core.Transponders()[0].status = kRxFailed;
    EXPECT_EQ(core.SaveProjectCommand(), SaveOutcome::Saved);
    EXPECT_EQ(std::filesystem::file_size(osf), osfBytes.size());
}
