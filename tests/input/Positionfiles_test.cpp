/*
 * Tests for the SPS source, SPS receiver and P1/90 source readers, the record line reader under
 * them, the first-shot-time readers, the side-by-side reading of source lists and the field number
 * parsers. Surveys made by the synth writers are read back and compared field by field, while
 * hand-built 80-column records probe the column rules, the line ends and damaged or special input.
 * Each fixture test installs a scripted UI bridge for its lifetime, so the message boxes a reader
 * raises can be counted and compared. Readers append to the vector they are given, which several
 * tests rely on when they index the results.
 */
#include "input/Positionfiles.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "synth/Synthpositions.h"
#include "synth/Synthsurvey.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// An 80-column S record (revision 2.1) with the given point, so that a test
// can tell which lines were read.
std::string S21(int point, int length = 80) {
    // Only the point varies between calls, so the points read back show which lines became
    // sources; the other fields are fixed, well-formed values.
    source_struct s;
    s.line = 7;
    s.point = point;
    s.easting = 1000.5;
    s.northing = 2000.5;
    s.water_depth = 12;
    s.day = 3;
    s.seconds = 3723;
    // The revision argument 2 selects the 2.1 layout; the line column settings of 2 and 10 used by
    // the tests read this record's line number.
    std::string rec = synth::SpsSourceRecord(s, 2);
    // resize cuts the record to a shorter length, or pads it with blanks past 80, so S21(2, 79) is
    // a 79-column record and S21(1, 85) ends in five blanks.
    rec.resize(static_cast<std::size_t>(length), ' ');
    return rec;
}

// Keeps read order, so a comparison checks both which records were taken and their order.
std::vector<double> Points(const SourceVector& v) {
    std::vector<double> out;
    for (const source_struct& s : v)
        out.push_back(s.point);
    return out;
}

// Working depth and the marked, matched and used flags are checked against fixed values rather
// than the expected source, so every reader must leave them at 0 and false.
void ExpectSameSources(const SourceVector& actual, const SourceVector& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        const source_struct& a = actual[i];
        const source_struct& e = expected[i];
        EXPECT_EQ(a.file_number, e.file_number);
        EXPECT_EQ(a.line, e.line);
        EXPECT_EQ(a.point, e.point);
        EXPECT_EQ(a.easting, e.easting);
        EXPECT_EQ(a.northing, e.northing);
        EXPECT_EQ(a.water_depth, e.water_depth);
        EXPECT_EQ(a.working_depth, 0);
        EXPECT_EQ(a.day, e.day);
        EXPECT_EQ(a.seconds, e.seconds);
        EXPECT_FALSE(a.marked);
        EXPECT_FALSE(a.matched);
        EXPECT_FALSE(a.used);
    }
}

// The last group of checks uses fixed values rather than the expected receiver: each receiver read
// comes out marked and selected, with status 3, no valid result, a missing cable offset and an
// empty file name.
void ExpectSameReceivers(const ReceiverVector& actual, const ReceiverVector& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("receiver " + std::to_string(i));
        const receiver_struct& a = actual[i];
        const receiver_struct& e = expected[i];
        EXPECT_EQ(a.file_number, e.file_number);
        EXPECT_EQ(a.index_count, e.index_count);
        // The text fields are character arrays, so they are compared as C strings up to their
        // terminating NUL.
        EXPECT_STREQ(a.line_text, e.line_text);
        EXPECT_EQ(a.line, e.line);
        EXPECT_EQ(a.number, e.number);
        EXPECT_EQ(a.index, e.index);
        EXPECT_STREQ(a.point_code, e.point_code);
        EXPECT_STREQ(a.static_to_uphole_text, e.static_to_uphole_text);
        EXPECT_STREQ(a.tail_text, e.tail_text);
        EXPECT_EQ(a.point_depth, e.point_depth);
        EXPECT_EQ(a.water_depth, e.water_depth);
        EXPECT_EQ(a.elevation, e.elevation);
        EXPECT_EQ(a.depth_known, e.depth_known);
        EXPECT_EQ(a.preplot_easting, e.preplot_easting);
        EXPECT_EQ(a.preplot_northing, e.preplot_northing);
        EXPECT_EQ(a.preplot_depth, e.preplot_depth);
        EXPECT_EQ(a.current_easting, e.current_easting);
        EXPECT_EQ(a.current_northing, e.current_northing);
        EXPECT_EQ(a.current_depth, e.current_depth);
        EXPECT_TRUE(a.marked);
        EXPECT_TRUE(a.selected);
        EXPECT_EQ(a.status, 3);
        EXPECT_FALSE(a.result_valid);
        EXPECT_EQ(a.cable_offset, kMissingDouble);
        EXPECT_TRUE(a.file_name.empty());
    }
}

// Members are built in declaration order, so the bridge exists before the installer that takes it
// by reference, and every box raised during a test goes to it.
class PositionReaders : public ::testing::Test {
protected:
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    TempDir dir;
};

} // namespace

// Generated files of every kind, revision and line ending read back to the
// exact values written.
TEST_F(PositionReaders, GeneratedFilesReadBackExactly) {
    // The fixed seed makes the generated survey the same on each run, so a failure can be
    // reproduced.
    synth::PositionSurveyOptions so;
    so.seed = 7;
    so.sourceLines = 3;
    so.shotsPerLine = 40;
    so.receiverLines = 3;
    so.receiversPerLine = 30;
    so.multiIndexShare = 0.3;
    so.blankDepthShare = 0.2;
    const synth::PositionSurvey survey = synth::GeneratePositionSurvey(so);

    // Sixteen rounds: two revisions, two line endings, with and without a final line end, with and
    // without a header.
    for (int revision : {1, 2})
        for (synth::LineEnding ending : {synth::LineEnding::LF, synth::LineEnding::CRLF})
            for (bool finalLineEnd : {true, false})
                for (bool header : {true, false}) {
                    SCOPED_TRACE(Format("revision %d, %s, final line end %d, header %d", revision,
                                        ending == synth::LineEnding::LF ? "LF" : "CRLF",
                                        finalLineEnd, header));
                    // The aggregate's order is revision, ending, header, final line end, which
                    // differs from the loop order above.
                    synth::PositionFileOptions fo{revision, ending, header, finalLineEnd};
                    // Each round overwrites the same three files, so every round reads only what
                    // it wrote.
                    const std::string s = dir.File("a.s"), r = dir.File("a.r"),
                                      p = dir.File("a.p1");
                    ASSERT_TRUE(synth::WriteSpsSourceFile(s, survey.sources, fo));
                    ASSERT_TRUE(synth::WriteSpsReceiverFile(r, survey.receivers, fo));
                    ASSERT_TRUE(synth::WriteP190SourceFile(p, survey.sources, fo));

                    SourceVector sources;
                    // File number 4, the round's revision, and the line number taken from 10
                    // columns starting at column 2; the expected sources carry the same file
                    // number.
                    ASSERT_TRUE(ReadSpsSourceFile(s, 4, sources, revision, 2, 10));
                    ExpectSameSources(sources, synth::ExpectedSpsSources(survey.sources, 4));

                    ReceiverVector receivers;
                    // The last argument, 2, is the file number given to each receiver, matching
                    // the expected receivers built with 2.
                    ASSERT_TRUE(ReadSpsReceiverFile(r, receivers, revision, 2, 10, 2));
                    ExpectSameReceivers(receivers,
                                        synth::ExpectedSpsReceivers(survey.receivers, revision, 2));

                    SourceVector p190;
                    // Empty identifiers take every record; the second read takes only records
                    // whose identifier columns match the four given characters, a 0 matching
                    // anything.
                    ASSERT_TRUE(ReadP190SourceFile(p, 1, p190, {}));
                    ExpectSameSources(p190, synth::ExpectedP190Sources(survey.sources, 1));
                    // The reader appends, so the vector is emptied before the filtered read.
                    p190.clear();
                    ASSERT_TRUE(ReadP190SourceFile(p, 1, p190, {'S', '1', '2', 0}));
                    ExpectSameSources(p190, synth::ExpectedP190Sources(survey.sources, 1, '2'));
                }
    // None of the sixteen rounds may raise a box, not even for the files without a final line end.
    EXPECT_TRUE(bridge.Messages().empty());
}

// The 80-column rule on S records: lengths 78, 79, 80 and over-long lines,
// with LF and CR LF, with and without a final line end.
TEST_F(PositionReaders, EightyColumnRule) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> points;
    };
    // A line is read as an S record only with 79 or 80 columns; 78 columns or a short last line is
    // skipped, and empty lines between records are passed over.
    const std::vector<Case> cases = {
        {"80 LF, last without end", S21(1) + "\n" + S21(2) + "\n" + S21(3), {1, 2, 3}},
        {"80 CRLF, last without end", S21(1) + "\r\n" + S21(2) + "\r\n" + S21(3), {1, 2, 3}},
        {"80 with final end", S21(1) + "\n" + S21(2) + "\n", {1, 2}},
        {"78 skipped, 79 read", S21(1, 78) + "\n" + S21(2, 79) + "\n" + S21(3) + "\n", {2, 3}},
        {"78 and 79 with CR LF", S21(1, 78) + "\r\n" + S21(2, 79) + "\r\n", {2}},
        {"short last line without end is cut short", S21(1) + "\n" + S21(2, 50), {1}},
        {"last line of 79 without end is read", S21(1) + "\n" + S21(2, 79), {1, 2}},
        {"short last line with end is skipped", S21(1) + "\n" + S21(2, 50) + "\n", {1}},
        {"empty lines between records", S21(1) + "\n\n\n" + S21(2) + "\n", {1, 2}},
        // A longer line gives its first 80 columns; the rest is a line of its own.
        {"85 columns", S21(1, 85) + "\n" + S21(2) + "\n", {1, 2}},
        {"160 columns, S at 81", S21(1) + S21(2) + "\n", {1, 2}},
        {"no S records", "H00 header\nR1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("rule.s");
        WriteFile(path, c.text);
        SourceVector v;
        // File number 0 and revision 2.1; the line number settings do not affect which lines are
        // taken.
        ASSERT_TRUE(ReadSpsSourceFile(path, 0, v, 2, 2, 10));
        // The points come back in file order, and an empty vector when no line qualifies.
        EXPECT_EQ(Points(v), c.points);
    }
}

// The line reader itself: what each read returns and whether it is a record
// candidate.
TEST(RecordLineReader, PiecesAndCandidates) {
    // A piece is one returned line; candidate says whether its length lets it stand as a record.
    struct Piece {
        std::string line;
        bool candidate;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Piece> pieces;
    };
    const std::string a80(80, 'a'), b79(79, 'b'), c78(78, 'c');
    const std::vector<Case> cases = {
        {"80 then 79", a80 + "\n" + b79 + "\n", {{a80, true}, {b79, true}}},
        {"78 is no candidate", c78 + "\r\n", {{c78, false}}},
        {"last line without end", "xy", {{"xy", true}}},
        {"one empty line is passed over", "\n" + b79 + "\n", {{b79, true}}},
        {"a second empty line comes back",
         a80 + "\n\n" + b79 + "\n",
         {{a80, true}, {"", true}, {b79, true}}},
        {"long line in pieces", a80 + "bb\n", {{a80, true}, {"bb", false}}},
        {"CR inside a line of an LF file is text", "x\na\rb\n", {{"x", false}, {"a\rb", false}}},
        {"CR before LF does not count", b79 + "\r\n", {{b79, true}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct StringReader : ByteReader {
            std::string data;
            std::size_t at = 0;
            std::ptrdiff_t ReadBytes(char* b, std::size_t n) override {
                // Reads of at most 7 bytes make line ends and the 80-column cut fall across reads,
                // so the reader must join its buffer across calls.
                n = std::min<std::size_t>(n, 7); // small reads cross every boundary
                // Returns 0 once all the text is given, which the reader takes as the end of the
                // input.
                n = std::min(n, data.size() - at);
                std::memcpy(b, data.data() + at, n);
                at += n;
                return static_cast<std::ptrdiff_t>(n);
            }
        } source;
        source.data = c.text;
        RecordLineReader reader(source, 1024);
        std::vector<Piece> got;
        std::string_view line;
        bool candidate = false;
        // The loop runs until the reader has no more pieces; an empty text gives none.
        while (reader.ReadRecordLineChecked(line, candidate))
            got.push_back({std::string(line), candidate});
        ASSERT_EQ(got.size(), c.pieces.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].line, c.pieces[i].line) << i;
            EXPECT_EQ(got[i].candidate, c.pieces[i].candidate) << i;
        }
        // Reaching the end of the text is not a failure in any case.
        EXPECT_FALSE(reader.Failed());
    }
}

TEST_F(PositionReaders, P190IdentifiersHeadersAndLineZero) {
    // Builds an 80-column P1/90 record: the record letter in column 1, three identifier characters
    // in columns 17 to 19, the point in columns 20 to 25, then easting, northing, depth, day and
    // time from column 47.
    auto rec = [](char record, char vessel, int point) {
        std::string r(80, ' ');
        r[0] = record;
        std::memcpy(&r[1], "LINE12345678", 12); // columns 2-13: ignored, line is 0
        r[16] = vessel;
        r[17] = '1';
        r[18] = '1';
        const std::string p = Format("%6d", point);
        std::memcpy(&r[19], p.data(), 6);
        // 33 characters: easting in columns 47 to 55, northing 56 to 64, depth 65 to 70, day 71 to
        // 73 and the time 102030 in 74 to 79, which reads as 37230 seconds.
        std::memcpy(&r[46], " 12345.6 7654321.0  25.5123102030", 33);
        return r;
    };
    const std::string path = dir.File("p.p190");
    // The empty lines must not become sources at 0, 0.
    WriteFile(path, "H0100 header\n" + rec('S', '1', 1) + "\n\n\n" + rec('S', '2', 2) + "\n" +
                        rec('V', '1', 3) + "\n");
    struct Case {
        P190Identifiers ids;
        std::vector<double> points;
    };
    // No filter takes all three records; 'S' alone drops the V record; 'S' and '1' also drop
    // vessel 2; with no record letter, '1','1','1' takes the two vessel-1 records of either
    // letter; '2' in column 18 matches none, since every record has '1' there.
    for (const Case& c : std::vector<Case>{{{}, {1, 2, 3}},
                                           {{'S', 0, 0, 0}, {1, 2}},
                                           {{'S', '1', 0, 0}, {1}},
                                           {{0, '1', '1', '1'}, {1, 3}},
                                           {{0, 0, '2', 0}, {}}}) {
        SourceVector v;
        // Every source carries the file number 5 passed in, whatever the filter.
        ASSERT_TRUE(ReadP190SourceFile(path, 5, v, c.ids));
        EXPECT_EQ(Points(v), c.points);
        for (const source_struct& s : v) {
            EXPECT_EQ(s.line, 0);
            EXPECT_EQ(s.file_number, 5);
            EXPECT_EQ(s.easting, 12345.6);
            EXPECT_EQ(s.northing, 7654321.0);
            EXPECT_EQ(s.water_depth, 25.5);
            EXPECT_EQ(s.day, 123);
            EXPECT_EQ(s.seconds, 10 * 3600 + 20 * 60 + 30);
        }
    }
}

TEST_F(PositionReaders, ReceiverIndexesCountsAndBlankDepth) {
    // Builds a revision 1.0 receiver record: the line in columns 2 to 17, the number in 22 to 25,
    // the index character in 26, the depth in 43 to 46, easting and northing after it, the
    // northing ending at column 65.
    auto rec = [](int number, char index, const char* depth) {
        std::string r = "R      5001          " + Format("%4d", number) + index + "G1" +
                        std::string(14, ' ') + depth + " 400000.0 6500000.0";
        r.resize(80, ' ');
        return r;
    };
    const std::string path = dir.File("idx.r");
    // The first three records are one receiver with indexes 1, 2 and 3 and a blank third depth;
    // the last record is cut at column 65, just after its northing.
    WriteFile(path, rec(1, '1', " 100") + "\n" + rec(1, '2', " 100") + "\n" + rec(1, '3', "    ") +
                        "\n" + rec(2, 'A', "  50") + "\n" + rec(3, ' ', "  50") + "\n" +
                        rec(4, '0', "  50") + "\n" + rec(5, 'a', "  50") + "\n" +
                        rec(6, '1', "  50").substr(0, 65) + "\n"); // ends at its northing
    ReceiverVector v;
    // Revision 1.0, the line from 10 columns at column 2, file number 0.
    ASSERT_TRUE(ReadSpsReceiverFile(path, v, 1, 2, 10, 0));
    ASSERT_EQ(v.size(), 8u);
    // The index character '1' to '3' reads as its digit, 'A' as 10, a blank and 'a' as 1, and '0'
    // as 0.
    const int indexes[] = {1, 2, 3, 10, 1, 0, 1, 1};
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].index, indexes[i]) << i;
    // Index 10 adds to the 9 records before it, as far as there are.
    EXPECT_EQ(v[0].index_count, 4);
    EXPECT_EQ(v[1].index_count, 3);
    EXPECT_EQ(v[2].index_count, 2);
    EXPECT_EQ(v[3].index_count, 1);
    // Revision 1.0 line text: columns 2-17 exactly, blanks included.
    EXPECT_STREQ(v[0].line_text, "      5001      ");
    EXPECT_EQ(v[0].line, 5001);
    EXPECT_TRUE(v[0].depth_known);
    EXPECT_EQ(v[0].water_depth, 100.0f);
    EXPECT_EQ(v[0].preplot_depth, 100.0);
    // A blank depth leaves the depth unknown and all three depths at 0.
    EXPECT_FALSE(v[2].depth_known);
    EXPECT_EQ(v[2].water_depth, 0.0f);
    EXPECT_EQ(v[2].preplot_depth, 0.0);
    EXPECT_EQ(v[2].current_depth, 0.0);
    // A record that ends at its northing is read whole; one that ends before
    // its index column, or before its coordinates, was cut and is skipped.
    EXPECT_EQ(v[7].number, 6);
    EXPECT_EQ(v[7].preplot_northing, 6500000.0);
    EXPECT_STREQ(v[7].tail_text, "");
    const std::string cut = dir.File("cut.r");
    // The second line ends at column 22, before the index column, so it is skipped and counted in
    // the one warning while reading still succeeds.
    WriteFile(cut, rec(1, '1', " 100") + "\nR      5001          6\n");
    std::vector<std::string> warnings;
    ReceiverVector w;
    ASSERT_TRUE(ReadSpsReceiverFile(cut, w, 1, 2, 10, 0, &warnings));
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(warnings.size(), 1u);

    // Index counts reach back into the receivers of an earlier file.
    const std::string second = dir.File("idx2.r");
    WriteFile(second, rec(5, '2', "  50") + "\n");
    // The index-2 record of the second file reaches back to the last receiver of the first file,
    // whose count becomes 2, and is numbered as file 1.
    ASSERT_TRUE(ReadSpsReceiverFile(second, v, 1, 2, 10, 1));
    EXPECT_EQ(v[7].index_count, 2);
    EXPECT_EQ(v[8].file_number, 1);
}

// Water depth in revision 2.1 uses six columns; single precision is kept
// and widened for the depths.
TEST_F(PositionReaders, ReceiverDepthIsSinglePrecision) {
    // A revision 2.1 record: line in columns 2 to 11, the number in 12 to 21, and a six-column
    // depth at column 41.
    std::string r =
        "R   5001.00   1001.00  1G1" + std::string(14, ' ') + " 123.3 400000.0 6500000.0";
    r.resize(80, ' ');
    const std::string path = dir.File("d.r");
    WriteFile(path, r + "\n");
    ReceiverVector v;
    ASSERT_TRUE(ReadSpsReceiverFile(path, v, 2, 2, 10, 0));
    ASSERT_EQ(v.size(), 1u);
    // 123.3 has no exact float value, so the depths are expected as the float widened to double,
    // not the double 123.3.
    EXPECT_EQ(v[0].water_depth, 123.3f);
    EXPECT_EQ(v[0].preplot_depth, static_cast<double>(123.3f));
    EXPECT_EQ(v[0].current_depth, static_cast<double>(123.3f));
    EXPECT_STREQ(v[0].line_text, "   5001.00");
}

TEST_F(PositionReaders, FirstShotTimesAndFileOrder) {
    // Writes day and time into columns 72 to 80 of an S record; the time read is day times a
    // million plus hhmmss, so day 45 at 102030 gives 45102030.
    auto sps = [](int day, const char* hhmmss) {
        std::string r = S21(1);
        std::memcpy(&r[71], Format("%3d%s", day, hhmmss).data(), 9);
        return r;
    };
    // P1/90 keeps day and time one column earlier, at columns 71 to 79.
    auto p190 = [](int day, const char* hhmmss) {
        std::string r(80, ' ');
        r[0] = 'S';
        std::memcpy(&r[70], Format("%3d%s", day, hhmmss).data(), 9);
        return r;
    };
    struct Case {
        std::string name;
        std::string text;
        bool p1;
        int32_t expected;
    };
    // Only the first record counts: the 78-column line before it is skipped, and the day-46 record
    // after it is ignored; day 0 reads as 1, and a file without records returns true with the
    // caller's -7 untouched.
    const std::vector<Case> cases = {
        {"sps", "H00 x\n" + S21(1, 78) + "\n" + sps(45, "102030") + "\n" + sps(46, "000000"), false,
         45102030},
        {"sps day 0 counts as 1", sps(0, "235959") + "\n", false, 1235959},
        {"sps without S keeps the time", "H00 only\n", false, -7},
        {"p190 skips headers and empty lines", "H0100\n\n\n" + p190(300, "010203") + "\n", true,
         300010203},
        {"p190 without records keeps the time", "H0100\n", true, -7},
    };
    // Each file with the time read from it, to be ordered as a list of source files.
    std::vector<sf_struct> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteFile(path, c.text);
        int32_t t = -7;
        ASSERT_TRUE(c.p1 ? ReadP190FirstShotTime(path, &t) : ReadSpsFirstShotTime(path, &t));
        EXPECT_EQ(t, c.expected);
        files.push_back({path, t});
    }
    // Order by first time; equal times keep their order.
    files.push_back({"equal", 1235959});
    // stable_sort keeps equal times in list order, so "equal", pushed last, lands after the other
    // 1235959 file at index 3.
    std::stable_sort(files.begin(), files.end(), [](const sf_struct& a, const sf_struct& b) {
        return CompareSourceFileTimes(a, b) < 0;
    });
    std::vector<int32_t> times;
    for (const sf_struct& f : files)
        times.push_back(f.first_time);
    EXPECT_EQ(times, (std::vector<int32_t>{-7, -7, 1235959, 1235959, 45102030, 300010203}));
    EXPECT_EQ(files[3].file_name, "equal");
    EXPECT_EQ(CompareSourceFileTimes({"", 1}, {"", 2}), -1);
    EXPECT_EQ(CompareSourceFileTimes({"", 2}, {"", 1}), 1);
    EXPECT_EQ(CompareSourceFileTimes({"", 2}, {"", 2}), 0);
}

// The parse-line settings pick the line number's columns; settings below 1
// are refused with a message before anything is read.
TEST_F(PositionReaders, LineColumnsAndRefusedSettings) {
    const std::string path = dir.File("cols.s");
    std::string r = S21(1);
    // Columns 2 to 11 become "  AB123.5 ", so the line number depends only on the start column and
    // length given.
    std::memcpy(&r[1], "  AB123.5 ", 10);
    WriteFile(path, r + "\n");
    SourceVector v;
    // Column 5, length 5 takes "B123.", which does not start with a number and reads 0; column 6
    // takes "123.5".
    ASSERT_TRUE(ReadSpsSourceFile(path, 0, v, 2, 5, 5));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].line, 0); // "B123." does not start with a number
    ASSERT_TRUE(ReadSpsSourceFile(path, 0, v, 2, 6, 5));
    // The second read appended to the first, so its source is v[1].
    EXPECT_EQ(v[1].line, 123.5);

    // A start column or a length below 1 is refused by both readers before the file is opened:
    // false, the one element of each vector left as it was, and one box per call.
    for (auto [column, length] : {std::pair{0, 10}, {2, 0}, {-3, 5}}) {
        bridge.Clear();
        SourceVector sv(1);
        ReceiverVector rv(1);
        EXPECT_FALSE(ReadSpsSourceFile(path, 0, sv, 2, column, length));
        EXPECT_FALSE(ReadSpsReceiverFile(path, rv, 2, column, length, 0));
        EXPECT_EQ(sv.size(), 1u);
        EXPECT_EQ(rv.size(), 1u);
        ASSERT_EQ(bridge.Messages().size(), 2u);
        EXPECT_NE(bridge.Messages()[0].text.find("must both be 1 or more"), std::string::npos);
    }
}

// All five readers fail on a missing file with a box naming the path, and none touches the vectors
// or the time.
TEST_F(PositionReaders, MissingFileReportsAndLeavesVectors) {
    const std::string path = dir.File("missing.s");
    SourceVector sv(2);
    ReceiverVector rv(3);
    int32_t t = 9;
    EXPECT_FALSE(ReadSpsSourceFile(path, 0, sv, 2, 2, 10));
    EXPECT_FALSE(ReadP190SourceFile(path, 0, sv, {}));
    EXPECT_FALSE(ReadSpsReceiverFile(path, rv, 2, 2, 10, 0));
    EXPECT_FALSE(ReadSpsFirstShotTime(path, &t));
    EXPECT_FALSE(ReadP190FirstShotTime(path, &t));
    EXPECT_EQ(sv.size(), 2u);
    EXPECT_EQ(rv.size(), 3u);
    EXPECT_EQ(t, 9);
    const auto messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 5u);
    for (const auto& m : messages)
        EXPECT_NE(m.text.find(path), std::string::npos) << m.text;
}

// A FIFO, a socket or a link to one in place of a source or receiver file is
// refused at once by every position reader, named with what is wrong with it.
TEST_F(PositionReaders, SpecialFilesAreRefusedWithoutBlocking) {
    // Each special kind is made in a fresh folder; the watch reports through Stop whether a reader
    // waited on a FIFO.
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const std::string path = here.File("demo.s");
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
        bridge.Clear();
        SourceVector sv(2);
        ReceiverVector rv(3);
        int32_t t = 9;
        EXPECT_FALSE(ReadSpsSourceFile(path, 0, sv, 2, 2, 10));
        EXPECT_FALSE(ReadP190SourceFile(path, 0, sv, {}));
        EXPECT_FALSE(ReadSpsReceiverFile(path, rv, 2, 2, 10, 0));
        EXPECT_FALSE(ReadSpsFirstShotTime(path, &t));
        EXPECT_FALSE(ReadP190FirstShotTime(path, &t));
        EXPECT_FALSE(ReadSourceFilesSideBySide({path}, sv, SourceFileReading{}, 2));
        EXPECT_FALSE(watch.Stop()) << "a reader waited on the FIFO";
        EXPECT_EQ(sv.size(), 2u);
        EXPECT_EQ(rv.size(), 3u);
        EXPECT_EQ(t, 9);
        const auto messages = bridge.Messages();
        // Six calls, six boxes, each exactly the file name and "not a regular file", including the
        // side-by-side reading.
        ASSERT_EQ(messages.size(), 6u);
        for (const auto& m : messages)
            EXPECT_EQ(m.text, "File: " + path + " - not a regular file");
    }
}

// Source files read side by side on threads give the reading file by file:
// the same sources in list order with their file numbers, the same result and
// the same messages when a file is missing or the line columns are refused;
// the vector is sized once for all the files.
TEST_F(PositionReaders, SideBySideReadingIsTheFileByFileReading) {
    // Four lines of 300 shots, split below into five contiguous parts, each written both as SPS
    // and as P1/90.
    synth::PositionSurveyOptions so;
    so.seed = 11;
    so.sourceLines = 4;
    so.shotsPerLine = 300;
    const synth::PositionSurvey survey = synth::GeneratePositionSurvey(so);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t n = survey.sources.size();
        // The parts' bounds are n*k/5, so the five files together hold every source once and in
        // order.
        const SourceVector part(survey.sources.begin() + static_cast<long>(n * k / 5),
                                survey.sources.begin() + static_cast<long>(n * (k + 1) / 5));
        const std::string name = Format("f%zu", k);
        ASSERT_TRUE(synth::WriteSpsSourceFile(dir.File(name + ".s"), part, {}));
        ASSERT_TRUE(synth::WriteP190SourceFile(dir.File(name + ".p1"), part, {}));
        names.push_back(name);
    }
    struct Case {
        const char* name;
        bool sps;
        int lineColumn;
        // A missing file takes the name "gone" in the list, so its path does not exist.
        int missing; // the file of the list that does not exist, -1 none
        std::size_t files;
    };
    const Case cases[] = {
        {"SPS", true, 2, -1, 5},
        {"P1/90", false, 2, -1, 5},
        {"SPS, third file missing", true, 2, 2, 5},
        {"P1/90, first file missing", false, 2, 0, 5},
        {"refused line column", true, 0, -1, 5},
        {"one file", true, 2, -1, 1},
        {"one file, missing", false, 2, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < c.files; ++k)
            paths.push_back(dir.File((static_cast<int>(k) == c.missing ? "gone" : names[k]) +
                                     (c.sps ? ".s" : ".p1")));
        SourceFileReading how;
        how.sps = c.sps;
        how.lineColumn = c.lineColumn;
        // File by file, stopping at the first that fails.
        bridge.Clear();
        SourceVector expected;
        bool expectedResult = true;
        // The reference reading numbers each file by its list position and stops at the first
        // failure, keeping the sources of the files read before it.
        for (std::size_t i = 0; i < paths.size() && expectedResult; ++i)
            expectedResult =
                c.sps ? ReadSpsSourceFile(paths[i], static_cast<int32_t>(i), expected, 2,
                                          c.lineColumn, 10)
                      : ReadP190SourceFile(paths[i], static_cast<int32_t>(i), expected, {});
        std::vector<std::string> expectedMessages;
        for (const auto& m : bridge.Messages())
            expectedMessages.push_back(m.text);
        // The reference reading succeeds exactly when it raised no box.
        ASSERT_EQ(expectedMessages.empty(), expectedResult) << c.name;
        // Beside a window's events, the hook runs on this thread while the
        // files are read and the vector is not touched before they are.
        for (int threads : {1, 3, 8})
            for (bool beside : {false, true}) {
                SCOPED_TRACE(Format("%s, %d threads%s", c.name, threads, beside ? ", beside" : ""));
                bridge.Clear();
                SourceVector sources;
                int hooks = 0;
                bool touched = false;
                std::function<void()> whileBusy;
                if (beside)
                    whileBusy = [&] {
                        ++hooks;
                        // Notes whether sources were already appended while the hook ran, which
                        // the test forbids.
                        touched = touched || !sources.empty();
                    };
                EXPECT_EQ(ReadSourceFilesSideBySide(paths, sources, how, threads, {}, whileBusy),
                          expectedResult);
                EXPECT_FALSE(touched);
                // With a refused line column the hook is not required to run, since nothing is
                // read.
                if (beside && c.lineColumn > 0) {
                    EXPECT_GE(hooks, 1);
                }
                ExpectSameSources(sources, expected);
                std::vector<std::string> messages;
                for (const auto& m : bridge.Messages())
                    messages.push_back(m.text);
                EXPECT_EQ(messages, expectedMessages);
                // After a successful reading of several files the vector holds no spare capacity,
                // so it was sized once for all of them.
                if (expectedResult && c.files > 1) {
                    EXPECT_EQ(sources.capacity(), sources.size());
                }
            }
    }
}

// Truncated, binary and over-long input: no crash, no read past a line, and
// records taken or skipped by the line rules alone.
TEST_F(PositionReaders, MalformedInput) {
    const std::string path = dir.File("bad");
    const int revisions[] = {1, 2};

    // Truncated in the middle of a record: the cut record is the last line,
    // and is skipped rather than read with the fields that are there.
    WriteFile(path, S21(1) + "\n" + S21(2).substr(0, 60));
    for (int revision : revisions) {
        SourceVector v;
        ASSERT_TRUE(ReadSpsSourceFile(path, 0, v, revision, 2, 10));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].point, 1);
    }
    // The only line is a short receiver record without a line end, and no receiver comes of it.
    WriteFile(path, "R   5001.00   1001.00  1G1   0 1.0");
    {
        ReceiverVector v;
        ASSERT_TRUE(ReadSpsReceiverFile(path, v, 2, 2, 10, 0));
        EXPECT_TRUE(v.empty());
    }

    // Over-long lines: 100 000 characters without a line end, then records.
    std::string longLine(100000, 'x');
    // The line is read in pieces of 80, so the piece at column 81 starts with S and the piece at
    // column 161 with R.
    longLine[80] = 'S'; // a piece of it starts with S but has 80 columns
    longLine[160] = 'R';
    WriteFile(path, longLine + "\n" + S21(9) + "\n");
    {
        SourceVector v;
        ASSERT_TRUE(ReadSpsSourceFile(path, 0, v, 2, 2, 10));
        // The piece at column 81 starts with S but its coordinates are
        // letters: only the real record is read.
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].point, 9);
        ReceiverVector rv;
        ASSERT_TRUE(ReadSpsReceiverFile(path, rv, 2, 2, 10, 0));
        EXPECT_TRUE(rv.empty());
        // Read as P1/90, the S record's columns 65-70 (the end of its
        // northing and its elevation) are no depth: nothing is read.
        SourceVector p;
        // With only S records taken, S21(9) is the single candidate, and its columns 65 to 70 fail
        // as a depth.
        ASSERT_TRUE(ReadP190SourceFile(path, 0, p, {'S', 0, 0, 0}));
        EXPECT_TRUE(p.empty());
    }

    // Binary: random bytes with NULs, CRs and record letters sprinkled in.
    synth::Rng rng(3);
    std::string binary(200000, '\0');
    for (char& c : binary) {
        const uint64_t x = rng.Next();
        // About one byte in fifty is a record letter, X or a line end character; the rest are
        // arbitrary bytes, NUL included.
        c = x % 50 == 0 ? "SRHX\n\r"[x / 50 % 6] : static_cast<char>(x >> 8);
    }
    WriteFile(path, binary);
    for (int revision : revisions) {
        SourceVector sv;
        ReceiverVector rv;
        int32_t t = 0;
        // Every reader must return true on such input; the receivers taken must still hold
        // terminated line text and an index count of at least 1.
        EXPECT_TRUE(ReadSpsSourceFile(path, 0, sv, revision, 2, 10));
        EXPECT_TRUE(ReadP190SourceFile(path, 0, sv, {}));
        EXPECT_TRUE(ReadSpsReceiverFile(path, rv, revision, 2, 10, 0));
        EXPECT_TRUE(ReadSpsFirstShotTime(path, &t));
        EXPECT_TRUE(ReadP190FirstShotTime(path, &t));
        for (const receiver_struct& r : rv) {
            EXPECT_LT(std::strlen(r.line_text), sizeof r.line_text);
            EXPECT_GE(r.index_count, 1);
        }
    }
}

// The fast field conversion gives the very bits AtofDot gives, on plain
// decimals and on everything else a field may hold.
TEST(ParseFieldDouble, SameBitsAsAtofDot) {
    // Fixed cases cover signs without digits, exponents without digits, trailing text, tabs,
    // commas, nan, inf, hex, leading zeros and a value beyond exact double precision.
    const std::vector<std::string> fixed = {"",
                                            " ",
                                            "-",
                                            "+",
                                            ".",
                                            "-.",
                                            "0",
                                            "-0",
                                            "-0.0",
                                            "  1001.00",
                                            "12345678.9",
                                            "-999.5",
                                            "123456789012345",
                                            "1234567890123456",
                                            "0.000000000000001",
                                            "1e5",
                                            "1.5e",
                                            "1.5e+",
                                            "2.5E-3x",
                                            "\t7",
                                            "12 34",
                                            "1,5",
                                            "nan",
                                            "inf",
                                            "0x1A",
                                            "00000000000000000001.5",
                                            "9007199254740993",
                                            "+.5",
                                            "5.",
                                            "\x01\x02"};
    auto same = [](const std::string& text) {
        const double a = ParseFieldDouble(text), b = AtofDot(text);
        // memcmp compares the bits, so -0 against 0 or two different NaNs count as different.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const std::string& text : fixed)
        EXPECT_TRUE(same(text)) << "\"" << text << "\"";
    synth::Rng rng(11);
    // The digits appear four times each, so most random fields are close to numbers; lengths run
    // from 0 to 17.
    const char alphabet[] = "0123456789012345678901234567890123456789 .-+eE";
    for (int i = 0; i < 200000; ++i) {
        std::string text(rng.Next() % 18, ' ');
        for (char& c : text)
            c = alphabet[rng.Next() % (sizeof alphabet - 1)];
        ASSERT_TRUE(same(text)) << "\"" << text << "\"";
    }
}

namespace {

// The position record kinds, each with a well-formed 80-column record of a
// given point and where its number fields lie.
enum class RecordKind { Sps21, Sps10, P190, Receiver21 };

// Fixed values with only the point varying; for the receiver kind the point becomes the receiver
// number.
std::string GoodRecord(RecordKind kind, int point) {
    source_struct s;
    s.line = 7;
    s.point = point;
    s.easting = 422989.6;
    s.northing = 6408950.8;
    s.water_depth = 59;
    s.day = 201;
    s.seconds = 29250;
    receiver_struct r;
    r.line = 5001;
    r.number = point;
    r.index = 1;
    r.water_depth = 91.5f;
    r.depth_known = true;
    r.preplot_easting = 420150;
    r.preplot_northing = 6410000;
    switch (kind) {
    case RecordKind::Sps21:
        return synth::SpsSourceRecord(s, 2);
    case RecordKind::Sps10:
        return synth::SpsSourceRecord(s, 1);
    case RecordKind::P190:
        return synth::P190SourceRecord(s);
    default:
        return synth::SpsReceiverRecord(r, 2);
    }
}

// The kind's name as it begins the skip warnings and the UTF-16 box.
const char* KindName(RecordKind kind) {
    return kind == RecordKind::Receiver21 ? "Receiver" : "Source";
}

// Reads a file as the kind's reader does; the points (receiver numbers) read.
struct KindReading {
    bool ok = false;
    std::vector<double> points;
    SourceVector sources;
    ReceiverVector receivers;
};
// Only one of the two vectors is filled, chosen by kind, and the receiver numbers follow the
// source points, so one comparison serves every kind.
KindReading ReadAsKind(RecordKind kind, const std::string& path,
                       std::vector<std::string>* warnings) {
    KindReading r;
    switch (kind) {
    case RecordKind::Sps21:
        r.ok = ReadSpsSourceFile(path, 0, r.sources, 2, 2, 10, warnings);
        break;
    case RecordKind::Sps10:
        r.ok = ReadSpsSourceFile(path, 0, r.sources, 1, 2, 10, warnings);
        break;
    case RecordKind::P190:
        r.ok = ReadP190SourceFile(path, 0, r.sources, {}, warnings);
        break;
    default:
        r.ok = ReadSpsReceiverFile(path, r.receivers, 2, 2, 10, 0, warnings);
        break;
    }
    r.points = Points(r.sources);
    for (const receiver_struct& x : r.receivers)
        r.points.push_back(x.number);
    return r;
}

} // namespace

// A record whose coordinate or depth field does not hold one finite number,
// or that was cut short, is skipped and counted: the file's warning names it
// and the line of the first such record. A blank water depth keeps its
// meaning (0 for a source, depth unknown for a receiver).
TEST_F(PositionReaders, RecordsThatDoNotReadWholeAreSkippedAndCounted) {
    // A NUL in the middle of an easting, which must not end the field early.
    const std::string nulInside = std::string("4229") + '\0' + "89.6";
    struct Case {
        const char* name;
        RecordKind kind;
        int column; // 1-based column the text replaces; 0: the record is cut
        std::string text;
        bool kept;
        bool cutLast = false; // the bad record is the last line, without a line end
        std::size_t cutAt = 0;
    };
    const std::vector<Case> cases = {
        {"easting a word", RecordKind::Sps21, 47, "      abc", false},
        {"easting nan", RecordKind::Sps21, 47, "      nan", false},
        {"easting inf", RecordKind::Sps21, 47, "     -inf", false},
        {"easting blank", RecordKind::Sps21, 47, "         ", false},
        {"easting with a NUL inside", RecordKind::Sps21, 47, nulInside, false},
        {"easting with a blank inside", RecordKind::Sps21, 47, "4229 89.6", false},
        {"easting with a letter after", RecordKind::Sps21, 47, "422989.6x", false},
        {"northing beyond the range", RecordKind::Sps21, 56, "     1e999", false},
        {"northing with an exponent", RecordKind::Sps21, 56, "  6.4089e6", true},
        {"depth a word", RecordKind::Sps21, 41, "   abc", false},
        {"depth blank reads 0", RecordKind::Sps21, 41, "      ", true},
        {"revision 1.0 easting beyond the range", RecordKind::Sps10, 47, "    1e999", false},
        {"revision 1.0 depth a word", RecordKind::Sps10, 43, "x1.0", false},
        {"P1/90 easting a word", RecordKind::P190, 47, "      abc", false},
        {"P1/90 northing nan", RecordKind::P190, 56, "      nan", false},
        {"P1/90 depth blank reads 0", RecordKind::P190, 65, "      ", true},
        {"P1/90 depth 12a", RecordKind::P190, 65, "   12a", false},
        {"receiver depth beyond single precision", RecordKind::Receiver21, 41, " 1e300", false},
        {"receiver depth blank is unknown", RecordKind::Receiver21, 41, "      ", true},
        {"receiver easting with a blank inside", RecordKind::Receiver21, 47, "4201 50.0", false},
        {"receiver northing a word", RecordKind::Receiver21, 56, "     north", false},
        {"receiver cut to 30 characters", RecordKind::Receiver21, 0, "", false, false, 30},
        {"receiver cut at its northing", RecordKind::Receiver21, 0, "", false, false, 60},
        {"last S record cut at column 59", RecordKind::Sps21, 0, "", false, true, 59},
        {"last P1/90 record cut at column 70", RecordKind::P190, 0, "", false, true, 70},
        {"last S record of 79 columns", RecordKind::Sps21, 0, "", true, true, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad record is point 2, with its field overwritten at the column given or the record
        // cut to cutAt characters.
        std::string bad = GoodRecord(c.kind, 2);
        if (c.column > 0)
            bad.replace(static_cast<std::size_t>(c.column - 1), c.text.size(), c.text);
        else
            bad.resize(c.cutAt);
        const std::string one = GoodRecord(c.kind, 1), three = GoodRecord(c.kind, 3);
        const std::string text =
            c.cutLast ? one + "\n" + three + "\n" + bad : one + "\n" + bad + "\n" + three + "\n";
        const std::string path = dir.File("bad.pos");
        WriteFile(path, text);
        std::vector<std::string> warnings;
        const KindReading read = ReadAsKind(c.kind, path, &warnings);
        // A skipped record never fails the reading nor raises a box; it only adds to the warning.
        ASSERT_TRUE(read.ok);
        EXPECT_TRUE(bridge.Messages().empty());
        if (c.kept) {
            EXPECT_EQ(read.points.size(), 3u);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(read.points, (std::vector<double>{1, 3}));
            // The warning names the line of the bad record, counting from 1.
            const long line = c.cutLast ? 3 : 2;
            EXPECT_EQ(warnings,
                      std::vector<std::string>{Format(
                          "%s file %s: 1 record skipped, cut short or with a coordinate or depth "
                          "that is not a number (first: line %ld)",
                          KindName(c.kind), path.c_str(), line)});
        }
        // No source taken may carry a non-finite or zero easting, so a bad coordinate never
        // becomes 0.
        for (const source_struct& s : read.sources) {
            EXPECT_TRUE(std::isfinite(s.easting) && std::isfinite(s.northing));
            EXPECT_NE(s.easting, 0);
        }
        // A blank receiver depth keeps the record but leaves its depth unknown and 0.
        if (c.kept && c.kind == RecordKind::Receiver21) {
            ASSERT_EQ(read.receivers.size(), 3u);
            EXPECT_FALSE(read.receivers[1].depth_known);
            EXPECT_EQ(read.receivers[1].water_depth, 0.0f);
            EXPECT_TRUE(read.receivers[0].depth_known);
        }
    }

    // Several in one file: counted together, the first named; the files of
    // a list read side by side report in file order.
    const std::string many = dir.File("many.s");
    std::string text = GoodRecord(RecordKind::Sps21, 1) + "\n";
    for (int point = 2; point <= 4; ++point) {
        std::string r = GoodRecord(RecordKind::Sps21, point);
        r.replace(46, 9, "      nan");
        text += r + "\n";
    }
    WriteFile(many, text);
    const std::string good = dir.File("good.s");
    WriteFile(good, GoodRecord(RecordKind::Sps21, 5) + "\n");
    SourceFileReading how;
    for (int threads : {1, 4}) {
        SourceVector v;
        std::vector<std::string> warnings;
        ASSERT_TRUE(
            ReadSourceFilesSideBySide({good, many, many}, v, how, threads, {}, {}, &warnings));
        EXPECT_EQ(Points(v), (std::vector<double>{5, 1, 1}));
        const std::string line = "Source file " + many +
                                 ": 3 records skipped, cut short or with a coordinate or depth "
                                 "that is not a number (first: line 2)";
        EXPECT_EQ(warnings, (std::vector<std::string>{line, line}));
    }
}

// CR, LF, CR LF and LF CR line ends read alike, in every position reader,
// with and without a final line end, empty lines and headers between.
TEST_F(PositionReaders, EveryLineEndReadsAlike) {
    for (RecordKind kind :
         {RecordKind::Sps21, RecordKind::Sps10, RecordKind::P190, RecordKind::Receiver21}) {
        // A header, an empty line, a 79-column record and two empty lines around the four records,
        // all of which must read alike under every line end.
        const std::vector<std::string> lines = {"H00 header",
                                                GoodRecord(kind, 1),
                                                "",
                                                GoodRecord(kind, 2).substr(0, 79),
                                                GoodRecord(kind, 3),
                                                "",
                                                "",
                                                GoodRecord(kind, 4)};
        for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
            for (bool finalEnd : {true, false}) {
                SCOPED_TRACE(Format("kind %d, end %d %d, final %d", int(kind), end[0],
                                    end[1] ? end[1] : 0, int(finalEnd)));
                std::string text;
                for (std::size_t i = 0; i < lines.size(); ++i)
                    text += lines[i] + (i + 1 < lines.size() || finalEnd ? end : "");
                const std::string path = dir.File("ends.pos");
                WriteFile(path, text);
                std::vector<std::string> warnings;
                const KindReading read = ReadAsKind(kind, path, &warnings);
                ASSERT_TRUE(read.ok);
                EXPECT_EQ(read.points, (std::vector<double>{1, 2, 3, 4}));
                EXPECT_TRUE(warnings.empty());
                for (const source_struct& s : read.sources)
                    EXPECT_EQ(s.easting, 422989.6);
            }
        }
    }
    // The line reader's own pieces and line numbers with CR ends.
    struct StringReader : ByteReader {
        std::string data;
        std::size_t at = 0;
        std::ptrdiff_t ReadBytes(char* b, std::size_t n) override {
            // Reads of at most 5 bytes split the two-character LF CR end across reads.
            n = std::min<std::size_t>(n, 5);
            n = std::min(n, data.size() - at);
            std::memcpy(b, data.data() + at, n);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        }
    };
    const std::string a80(80, 'a'), b79(79, 'b');
    for (const char* end : {"\r", "\n\r"}) {
        StringReader source;
        // a80, then an empty line, b79 and a one-character line, each ended with CR or with LF CR.
        source.data = a80 + end + end + b79 + end + "c" + end;
        RecordLineReader reader(source, 1024);
        std::string_view line;
        bool candidate = false;
        std::vector<std::pair<std::string, long>> got;
        // LineNumber counts from 1 and includes the empty line, so warnings can name the lines of
        // the file.
        while (reader.ReadRecordLineChecked(line, candidate))
            got.emplace_back(std::string(line), reader.LineNumber());
        EXPECT_EQ(got, (std::vector<std::pair<std::string, long>>{
                           {a80, 1}, {"", 2}, {b79, 3}, {"c", 4}}));
    }
}

// A file of UTF-16 text is refused by every position reader, with a box
// naming it; nothing is appended.
TEST_F(PositionReaders, Utf16FilesAreRefused) {
    const auto utf16 = testsupport::Utf16Text;
    for (RecordKind kind : {RecordKind::Sps21, RecordKind::P190, RecordKind::Receiver21}) {
        const std::string text = GoodRecord(kind, 1) + "\r\n" + GoodRecord(kind, 2) + "\r\n";
        for (int variant = 0; variant < 3; ++variant) {
            // Each kind is written in three UTF-16 variants, and every one must be refused.
            SCOPED_TRACE(Format("kind %d, variant %d", int(kind), variant));
            const std::string path = dir.File("wide.pos");
            WriteFile(path, utf16(text, variant == 2, variant != 1));
            bridge.Clear();
            const KindReading read = ReadAsKind(kind, path, nullptr);
            // A refused file appends nothing and raises exactly one box, formatted with the kind's
            // name and the path.
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.points.empty());
            ASSERT_EQ(bridge.Messages().size(), 1u);
            EXPECT_EQ(bridge.Messages()[0].text,
                      Format(kUtf16FileText, KindName(kind), path.c_str()));
        }
    }
    // Read side by side, the file is named in its turn.
    const std::string good = dir.File("good.s");
    WriteFile(good, GoodRecord(RecordKind::Sps21, 1) + "\n");
    const std::string wide = dir.File("wide.s");
    WriteFile(wide, utf16(GoodRecord(RecordKind::Sps21, 2) + "\n", false, true));
    bridge.Clear();
    SourceVector v;
    // good.s reads first; the box then names the UTF-16 second file, and the reading fails.
    EXPECT_FALSE(ReadSourceFilesSideBySide({good, wide}, v, SourceFileReading{}, 2));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, Format(kUtf16FileText, "Source", wide.c_str()));
}

// The whole-field conversion gives ParseFieldDouble's very bits for every
// field that holds one number, and tells blanks from everything else.
TEST(ParseWholeField, NumbersBlanksAndTheRest) {
    struct Case {
        std::string text;
        PositionField holds;
    };
    // Blanks around a number are allowed, a field of only blanks or tabs is Blank, and a value
    // beyond double range is NotNumber.
    const std::vector<Case> cases = {
        {"  1001.00", PositionField::Number},
        {"-999.5", PositionField::Number},
        {"1e5", PositionField::Number},
        {"  2.5E-3 ", PositionField::Number},
        {"1234567890123456", PositionField::Number},
        {"5.", PositionField::Number},
        {"+.5", PositionField::Number},
        {"", PositionField::Blank},
        {"      ", PositionField::Blank},
        {"\t ", PositionField::Blank},
        {"nan", PositionField::NotNumber},
        {"inf", PositionField::NotNumber},
        {"1e999", PositionField::NotNumber},
        {"-1e999", PositionField::NotNumber},
        {"12 34", PositionField::NotNumber},
        {"1,5", PositionField::NotNumber},
        {"7x", PositionField::NotNumber},
        {"1.5e", PositionField::NotNumber},
        {"-", PositionField::NotNumber},
        {".", PositionField::NotNumber},
        {"0x1A", PositionField::NotNumber},
        {std::string("42\0"
                     "9",
                     4),
         PositionField::NotNumber},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(ParseWholeField(c.text, value), c.holds) << "\"" << c.text << "\"";
        // Where the field holds one number, its value must be ParseFieldDouble's bit for bit.
        if (c.holds == PositionField::Number) {
            const double expected = ParseFieldDouble(c.text);
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << c.text;
        }
    }
    synth::Rng rng(5);
    const char alphabet[] = "0123456789012345678901234567890123456789 .-+eE";
    for (int i = 0; i < 100000; ++i) {
        std::string text(rng.Next() % 18, ' ');
        for (char& ch : text)
            ch = alphabet[rng.Next() % (sizeof alphabet - 1)];
        double value = 0;
        // The random fields check only that the values agree wherever a field reads as a number.
        if (ParseWholeField(text, value) == PositionField::Number) {
            const double expected = ParseFieldDouble(text);
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << "\"" << text << "\"";
        }
    }
}
