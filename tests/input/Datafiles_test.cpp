#include "input/Datafiles.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "synth/Synthobservations.h"
#include "synth/Synthsurvey.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"
#include "testsupport/Zipfiles.h"

#include "input/Datasource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Ten shots, two per line, in time order; within a line the points run
// backwards in time, so the line/point order is not the time order.
SourceVector TenShots(int day = 200) {
    SourceVector s;
    for (int i = 0; i < 10; ++i) {
        source_struct src;
        src.day = day;
        src.seconds = 3600 + 10 * i;
        src.line = 1001 + i / 2;
        src.point = 2000 - i % 2;
        src.easting = 1000 + i;
        src.northing = 2000 + i;
        s.push_back(src);
    }
    return s;
}

// "dhSsRrnTx" records.
std::string Rec(const source_struct& s, double rline, double rnum, char type, double value,
                char index = '1') {
    return Format("%d,%02d:%02d:%02d,%s,%s,%s,%s,%c,%c,%s\n", s.day, s.seconds / 3600,
                  (s.seconds / 60) % 60, s.seconds % 60, FormatGeneral(s.line).c_str(),
                  FormatGeneral(s.point).c_str(), FormatGeneral(rline).c_str(),
                  FormatGeneral(rnum).c_str(), index, type, FormatGeneral(value).c_str());
}

std::string Header(const char* tag, double line, double id, double offset) {
    return Format("%-9s%-11s%-11s%s\n", tag, FormatGeneral(line).c_str(), FormatGeneral(id).c_str(),
                  FormatGeneral(offset).c_str());
}

fbformat_struct MakeDelimited(const std::string& text, const std::string& delimiter = ",",
                              bool ignore = false) {
    fbformat_struct f;
    CopyToCharBuffer(text, f.format, sizeof f.format);
    CopyToCharBuffer(delimiter, f.delimiter, sizeof f.delimiter);
    f.field_type = kFormatDelimited;
    f.ignore_consecutive = ignore;
    return f;
}

const fbformat_struct kRecordFormat = MakeDelimited("dhSsRrnTx");

// A byte source that fails after handing out some bytes.
class FailingReader final : public ByteReader {
public:
    explicit FailingReader(std::string bytes) : bytes_(std::move(bytes)) {}
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override {
        if (pos_ >= bytes_.size())
            return -1;
        const std::size_t k = std::min(n, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, k);
        pos_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

class DataFilesTest : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = dir.File(name);
        testsupport::WriteFile(path, content);
        return path;
    }
    bool Single(const std::vector<std::string>& files, const fbformat_struct& format,
                const DataFileOpener& opener = {}) {
        return ReadSingleObservationDataFiles(
            files, format, obs, picks, ranges, bearings, positions, sources, receivers,
            transponders, stop, byTime, byId, matching, warnings, opener, kMaxLineLength, options);
    }
    bool Multi(const std::vector<std::string>& files, const fbformat_struct& format,
               const DataFileOpener& opener = {}) {
        return ReadMultiObservationDataFiles(files, format, obs, picks, ranges, bearings, positions,
                                             sources, receivers, transponders, stop, byTime, byId,
                                             matching, warnings, opener, kMaxLineLength, options);
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : bridge.Messages())
            texts.push_back(m.text);
        return texts;
    }
    std::size_t DataObservations() const {
        std::size_t n = 0;
        for (const FB_struct& o : obs)
            n += IsConstraintObservation(obs, o) ? 0 : 1;
        return n;
    }

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    SourceVector sources = TenShots();
    ReceiverVector receivers;
    ReceiverVector transponders;
    ObservationVector obs;
    bool picks = false, ranges = false, bearings = false, positions = false;
    bool stop = false, byTime = true, byId = false;
    int matching = kTransponderMatchingOffset;
    std::vector<std::string> warnings;
    DataReadingOptions options;
};

const char* const kNoMatch =
    "No matching sources found\n\n"
    "Check that source line number parsing is correct and data format string is correct";

} // namespace

TEST_F(DataFilesTest, SingleReaderMatchesLinksAndConstrains) {
    source_struct unknown = sources[0];
    unknown.seconds = 99999;
    const std::string text =
        Rec(sources[3], 5001, 102, 'H', 250.5) + Rec(sources[0], 5001, 101, 'T', 1234.5) + "   \n" +
        Rec(unknown, 5001, 999, 'T', 1.0) + Rec(sources[1], 5001, 101, ' ', 1240.25);
    ASSERT_TRUE(Single({File("a.fb", text)}, kRecordFormat));

    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_TRUE(warnings.empty());
    // Three data observations, then an E and an N per transponder.
    ASSERT_EQ(obs.size(), 3u + 2 * 2);
    ASSERT_EQ(transponders.size(), 2u); // 999 had no source: no transponder
    EXPECT_EQ(transponders[0].number, 101);
    EXPECT_EQ(transponders[1].number, 102);
    EXPECT_EQ(transponders[0].file_name, "a.fb");
    EXPECT_EQ(transponders[0].index, 1);
    EXPECT_TRUE(transponders[0].marked && transponders[0].selected);

    const int expectedSource[] = {3, 0, 1};
    const char expectedType[] = {'H', 'T', 'T'};
    const int expectedTransponder[] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(obs[i].source_index, expectedSource[i]);
        EXPECT_EQ(obs[i].type, expectedType[i]);
        EXPECT_EQ(obs[i].transponder_index, expectedTransponder[i]);
        EXPECT_EQ(transponders[static_cast<std::size_t>(expectedTransponder[i])].line, 5001);
        EXPECT_EQ(transponders[static_cast<std::size_t>(expectedTransponder[i])].index, 1);
        EXPECT_EQ(obs[i].status, 0);
    }
    EXPECT_EQ(obs[2].raw, 1240.25);
    // Constraints at the end, E and N alternating, in the creation order.
    const double constrained[] = {102, 101};
    for (int k = 0; k < 2; ++k) {
        const FB_struct& e = obs[3 + 2 * k];
        const FB_struct& n = obs[4 + 2 * k];
        EXPECT_EQ(e.type, kObsEasting);
        EXPECT_EQ(n.type, kObsNorthing);
        EXPECT_EQ(e.transponder_index, n.transponder_index);
        EXPECT_EQ(e.status, 3);
        EXPECT_EQ(e.source_index, -1);
        EXPECT_EQ(e.raw, 0);
        EXPECT_EQ(transponders[static_cast<std::size_t>(e.transponder_index)].number,
                  constrained[k]);
    }
    EXPECT_TRUE(picks);
    EXPECT_TRUE(ranges);
    EXPECT_FALSE(bearings);
    // No "[TRAN_Y]" line found its transponder: offsets from the IDs.
    EXPECT_EQ(matching, kTransponderMatchingIdNumber);
    EXPECT_EQ(transponders[0].cable_offset, 101);
    for (int i = 0; i < 10; ++i) {
        const bool used = i == 0 || i == 1 || i == 3;
        EXPECT_EQ(sources[i].matched, used) << i;
        EXPECT_EQ(sources[i].marked, used) << i;
    }
}

TEST_F(DataFilesTest, LinesReadWholeAndCrLf) {
    // An over-long line is one record: its tail past 255 characters does not
    // become a second record. CR LF reads as LF.
    std::string longLine = Rec(sources[0], 5001, 101, 'T', 100);
    longLine.pop_back();
    longLine += "," + std::string(300, ' ') + Rec(sources[1], 5001, 101, 'T', 200);
    const std::string crlf = Rec(sources[2], 5001, 101, 'T', 300);
    const std::string text = longLine + crlf.substr(0, crlf.size() - 1) + "\r\n\r\n" + "\t \r\n" +
                             Rec(sources[4], 5001, 101, 'T', 400);
    ASSERT_TRUE(Single({File("long.fb", text)}, kRecordFormat));
    ASSERT_EQ(DataObservations(), 3u);
    EXPECT_EQ(obs[0].source_index, 0);
    EXPECT_EQ(obs[0].raw, 100);
    EXPECT_EQ(obs[1].source_index, 2);
    EXPECT_EQ(obs[1].raw, 300);
    EXPECT_EQ(obs[2].source_index, 4);

    // Fixed width: the same, through the Marivane layout.
    fbformat_struct sps;
    ApplyPredefinedFormat(sps, kFileFormatMarivaneSps21);
    obs.clear();
    transponders.clear();
    const std::string a = "      1001       2000 200 01:00:00       5001        101 1 T  768.5";
    const std::string b = "      1001       1999 200 01:00:10       5001        101 1 H   12.5";
    ASSERT_TRUE(
        Single({File("sps.fb", a + " " + std::string(400, 'x') + "\r\n" + b + "\r\n")}, sps));
    ASSERT_EQ(DataObservations(), 2u);
    EXPECT_EQ(obs[0].raw, 768.5);
    EXPECT_EQ(obs[1].type, 'H');
    EXPECT_EQ(obs[1].source_index, 1);
}

TEST_F(DataFilesTest, LinePointFallbackNeverReordersSources) {
    // "Time" is checked but the format has no time: match by line and point
    // through an index; the vector keeps its time order.
    const SourceVector before = sources;
    const fbformat_struct idOnly = MakeDelimited("Ss#Rrx");
    std::string text;
    for (int i : {7, 2, 9})
        text += Format("%s,%s,-,5001,101,%d\n", FormatGeneral(sources[i].line).c_str(),
                       FormatGeneral(sources[i].point).c_str(), 100 + i);
    // Line 1000 has no sources, though every line has a point 1999: no match.
    text += "1000,1999,-,5001,101,150\n";
    ASSERT_TRUE(Single({File("id.fb", text)}, idOnly));
    ASSERT_EQ(DataObservations(), 3u);
    EXPECT_EQ(obs[0].source_index, 7);
    EXPECT_EQ(obs[1].source_index, 2);
    EXPECT_EQ(obs[2].source_index, 9);
    EXPECT_EQ(transponders[0].index, 0); // no n in the format
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].seconds, before[i].seconds);
        EXPECT_EQ(sources[i].point, before[i].point);
    }

    // Time matching still works afterwards on the same vector.
    ASSERT_TRUE(Single({File("t.fb", Rec(sources[5], 5001, 101, 'T', 55))}, kRecordFormat));
    EXPECT_EQ(obs[obs.size() - 3].source_index, 5);
}

TEST(SourceFinderTest, ModesHintsAndFirstOfEquals) {
    SourceVector s = TenShots();
    s.push_back(s[4]); // a duplicate at the end: the earlier one is found
    EXPECT_EQ(SourceMatchingMode(true, false, true), kSourceMatchByTime);
    EXPECT_EQ(SourceMatchingMode(false, true, true), kSourceMatchById);
    EXPECT_EQ(SourceMatchingMode(true, true, true), kSourceMatchByTimeAndId);
    EXPECT_EQ(SourceMatchingMode(true, true, false), kSourceMatchById);
    EXPECT_EQ(SourceMatchingMode(false, false, true), kSourceMatchByTime);
    EXPECT_EQ(SourceMatchingMode(false, false, false), kSourceMatchById);

    SourceFinder byTime(s, kSourceMatchByTime);
    SourceFinder byId(s, kSourceMatchById);
    SourceFinder byBoth(s, kSourceMatchByTimeAndId);
    EXPECT_FALSE(byTime.SearchesVectorDirectly()); // the duplicate breaks the order
    // In any order of keys, hinted or not, the result equals a plain scan.
    synth::Rng rng(3);
    for (int k = 0; k < 200; ++k) {
        const int i = static_cast<int>(rng.Next() % s.size());
        source_struct key = s[static_cast<std::size_t>(i)];
        if (k % 7 == 0)
            key.seconds += 1; // absent
        if (k % 5 == 0)
            key.line -= 0.5; // a line no source has, beside lines with the same point
        auto scan = [&](int mode) {
            for (std::size_t j = 0; j < s.size(); ++j) {
                const bool t = s[j].day == key.day && s[j].seconds == key.seconds;
                const bool d = s[j].line == key.line && s[j].point == key.point;
                if ((mode == 0 && t) || (mode == 1 && d) || (mode == 2 && t && d))
                    return static_cast<int>(j);
            }
            return -1;
        };
        EXPECT_EQ(byTime.Find(key), scan(0));
        EXPECT_EQ(byId.Find(key), scan(1));
        EXPECT_EQ(byBoth.Find(key), scan(2));
    }
    // A missing line whose point is the first of the next line's points:
    // the search lands on that source, which is still not the one named.
    source_struct missingLine = s[0];
    missingLine.line = 1000;
    missingLine.point = 1999;
    EXPECT_EQ(byId.Find(missingLine), -1);
    missingLine = s[3];
    missingLine.line = 1000;
    EXPECT_EQ(byBoth.Find(missingLine), -1);
    SourceVector sorted = TenShots();
    EXPECT_TRUE(SourceFinder(sorted, kSourceMatchByTime).SearchesVectorDirectly());
    SourceVector none;
    EXPECT_EQ(SourceFinder(none, kSourceMatchById).Find(sorted[0]), -1);
}

TEST_F(DataFilesTest, ReadingsShareTransponders) {
    // Two formats name transponder 101: one transponder, one constraint pair.
    ASSERT_TRUE(Single(
        {File("a.fb", Rec(sources[0], 5001, 101, 'T', 1) + Rec(sources[1], 5001, 102, 'T', 2))},
        kRecordFormat));
    const fbformat_struct other = MakeDelimited("hdSsRrnTx");
    const std::string b = Format("01:00:20,200,1002,2000,5001,101,1,T,3\n"
                                 "01:00:30,200,1002,1999,5001,103,1,T,4\n");
    ASSERT_TRUE(Single({File("b.fb", b)}, other));
    ASSERT_EQ(transponders.size(), 3u);
    EXPECT_EQ(transponders[0].file_name, "a.fb");
    EXPECT_EQ(transponders[2].file_name, "b.fb");
    std::size_t constraints = 0;
    for (const FB_struct& o : obs) {
        constraints += IsConstraintObservation(obs, o) ? 1 : 0;
        ASSERT_GE(o.transponder_index, 0);
        EXPECT_LT(o.transponder_index, 3);
    }
    EXPECT_EQ(constraints, 6u);
    EXPECT_EQ(obs.size(), 4u + 6u);
    EXPECT_EQ(obs[6].source_index, 2);
}

TEST_F(DataFilesTest, OwnPositionsNeedNoSources) {
    sources.clear();
    const fbformat_struct en = MakeDelimited("ENRrx", " ", true);
    ASSERT_TRUE(Single({File("en.fb", "500000.5 6200000.25 5001 101 1500\n"
                                      "500010.5 6200010.25 5001 102 1501\n")},
                       en));
    EXPECT_TRUE(positions);
    EXPECT_TRUE(bridge.Messages().empty()); // never "No matching sources found"
    ASSERT_EQ(transponders.size(), 2u);
    ASSERT_TRUE(obs.HasOwnPosition(obs[0]) && obs.HasOwnPosition(obs[1]));
    EXPECT_EQ(obs.Extras(obs[0]).own_easting, 500000.5);
    EXPECT_EQ(obs.Extras(obs[1]).own_northing, 6200010.25);
    EXPECT_EQ(obs[0].source_index, -1);
    EXPECT_EQ(obs[1].transponder_index, 1);
}

TEST_F(DataFilesTest, OwnPositionsStayWithTheirRecordsAcrossBlocksAndThreads) {
    sources.clear();
    const fbformat_struct f = MakeDelimited("ENRrHL", " ", true);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += Format("%d.5 %d.25 5001 %d %d %d\n", 500000 + i, 6200000 + i, 101 + i % 3, 1000 + i,
                       1100 + i);
    const std::string path = File("en.txt", text);
    options.threads = 3;
    options.blockBytes = 64; // about two records a block
    ASSERT_TRUE(Multi({path}, f));
    ASSERT_EQ(DataObservations(), 80u);
    // One entry a record, and one for the constraints.
    EXPECT_EQ(obs.extras.size(), 41u);
    for (std::size_t k = 0; k < 80; ++k) {
        const record_extras_struct& p = obs.Extras(obs[k]);
        ASSERT_TRUE(p.own_position) << k;
        const int record = static_cast<int>(k / 2);
        EXPECT_EQ(p.own_easting, 500000 + record + 0.5) << k;
        EXPECT_EQ(p.own_northing, 6200000 + record + 0.25) << k;
        EXPECT_EQ(obs[k].raw, (k % 2 ? 1100 : 1000) + record) << k;
        EXPECT_EQ(transponders.at(static_cast<std::size_t>(obs[k].transponder_index)).number,
                  101 + record % 3);
    }
}

TEST_F(DataFilesTest, HeaderLinesOffsetsAndConflicts) {
    receiver_struct r;
    r.line = 5001;
    r.number = 101;
    r.index = 1;
    receivers = {r};
    r.number = 103;
    receivers.push_back(r);
    const std::string text =
        Header("[TRAN_Y]", 5001, 999, 50) + Rec(sources[0], 5001, 101, 'T', 1) +
        Header("[TRAN_Y]", 5001, 101, 100) + Rec(sources[1], 5001, 102, 'T', 2) +
        Header("[TRAN_Y]", 5001, 102, 100) + Header("[TRAN_Y]", 5001, 101, 150) +
        Header("[RCVR_Y]", 5001, 101, 150) + Header("[RCVR_Y]", 5001, 101, 150) +
        Header("[RCVR_Y]", 5001, 101, 160) + Header("[RCVR_Y]", 5001, 555, 1) +
        Header("[TRAN_Y]", 5001, 999, 50) + "[COMMENT] anything\n[TRAN_Y]\n";
    const std::string path = File("a.fb", text);
    ASSERT_TRUE(Single({path}, kRecordFormat));

    EXPECT_EQ(matching, kTransponderMatchingOffset);
    ASSERT_EQ(transponders.size(), 2u);
    EXPECT_EQ(transponders[0].cable_offset, 150);
    EXPECT_EQ(transponders[1].cable_offset, 100);
    EXPECT_EQ(receivers[0].cable_offset, 160);
    EXPECT_EQ(receivers[1].cable_offset, kMissingDouble);

    const std::vector<std::string> expected = {
        // The bare "[TRAN_Y]" line holds no numbers: it names no transponder.
        "Data file " + path + ": 1 line skipped, not a record of its format (first: line 13)",
        "",
        "Transponder: file a.fb line 5001 ID 102 and Transponder: file a.fb line 5001 ID 101 "
        "both have offset 100",
        "Transponder file: a.fb line 5001 ID 101 has offsets 100 (file a.fb) and 150 (file a.fb)",
        "Receiver line 5001 ID 101 has offsets 150 and 160",
        "",
        "No data for transponder: line 5001 ID 999",
    };
    EXPECT_EQ(warnings, expected);
    const auto messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Ui::MessageKind::Warning);
    EXPECT_EQ(messages[0].text.rfind("Some transponders or receivers do not have a unique offset "
                                     "on the cable, or there are different transponders with the "
                                     "same offset.\n\nThis results from",
                                     0),
              0u);
    EXPECT_NE(messages[0].text.find("then transponder IDs must be referenced to receiver IDs."),
              std::string::npos);
}

TEST_F(DataFilesTest, HeadersWithoutTheirTransponders) {
    // A header before any data names nothing yet: listed, and with no header
    // finding its transponder the offsets become the IDs.
    ASSERT_TRUE(Single(
        {File("a.fb", Header("[TRAN_Y]", 5001, 101, 50) + Rec(sources[0], 5001, 101, 'T', 1))},
        kRecordFormat));
    EXPECT_EQ(matching, kTransponderMatchingIdNumber);
    EXPECT_EQ(transponders[0].cable_offset, 101);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"", "No data for transponder: line 5001 ID 101"}));

    // In "ID Number" mode header lines are skipped altogether.
    warnings.clear();
    obs.clear();
    transponders.clear();
    ASSERT_TRUE(Single(
        {File("b.fb", Rec(sources[0], 5001, 101, 'T', 1) + Header("[TRAN_Y]", 5001, 101, 50))},
        kRecordFormat));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(transponders[0].cable_offset, 101);
}

TEST_F(DataFilesTest, OverrideLineInHeaderNoData) {
    fbformat_struct f = kRecordFormat;
    f.override_line = true;
    f.line_number = 42;
    ASSERT_TRUE(Single(
        {File("a.fb", Rec(sources[0], 5001, 101, 'T', 1) + Header("[TRAN_Y]", 7, 300, 5))}, f));
    EXPECT_EQ(transponders[0].line, 42);
    EXPECT_EQ(warnings, (std::vector<std::string>{"", "No data for transponder: line 42 ID 300"}));
}

TEST_F(DataFilesTest, FailuresAndTheirMessages) {
    // A format that fails its check reads nothing.
    EXPECT_FALSE(Single({File("a.fb", Rec(sources[0], 5001, 101, 'T', 1))}, MakeDelimited("rh")));
    // The box names the file of the format and what the format lacks.
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{
                  "Data file format specification is incomplete\nFormat:rh\nData file: a.fb\n"
                  "Still missing: a data value (x, or one of X, Y, H, L, B)"}));
    EXPECT_TRUE(obs.empty());

    // The multi reader needs observation letters.
    bridge.Clear();
    EXPECT_FALSE(Multi({dir.File("a.fb")}, kRecordFormat));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"No valid data fields defined in format specification"}));

    // Nothing matches a source.
    bridge.Clear();
    source_struct late = sources[0];
    late.day = 300;
    EXPECT_FALSE(Single({File("late.fb", Rec(late, 5001, 101, 'T', 1))}, kRecordFormat));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kNoMatch}));
    EXPECT_TRUE(transponders.empty());

    // A stop request at the call: nothing read, and no complaint about sources.
    bridge.Clear();
    stop = true;
    EXPECT_FALSE(Single({dir.File("a.fb")}, kRecordFormat));
    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_TRUE(obs.empty());
}

TEST_F(DataFilesTest, FailedOpenEndsTheReadingAtOnce) {
    const std::string good = File("good.fb", Rec(sources[0], 5001, 101, 'T', 1));
    const std::string missing = dir.File("missing.fb");
    const std::string later = File("later.fb", Rec(sources[1], 5001, 101, 'T', 2));
    EXPECT_FALSE(Single({good, missing, later}, kRecordFormat));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"File: " + missing + " - " + std::strerror(ENOENT)}));
    // The first file's record stays; no constraints, no linking, no offsets.
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(obs[0].transponder_index, -1);
    EXPECT_EQ(transponders.size(), 1u);
    EXPECT_EQ(transponders[0].cable_offset, kMissingDouble);
    EXPECT_EQ(matching, kTransponderMatchingOffset);
}

// A data file that is a FIFO, a socket or a link to one (as a link to
// /dev/urandom would be) is refused at once, named as not a regular file,
// by both readers; the files before it keep their records.
TEST_F(DataFilesTest, SpecialFilesAreRefusedWithoutBlocking) {
    const std::string good = File("good.fb", Rec(sources[0], 5001, 101, 'T', 1));
    for (const auto& c : testsupport::SpecialCases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir here;
        const std::string path = here.File("special.fb");
        testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
        bridge.Clear();
        obs.clear();
        transponders.clear();
        EXPECT_FALSE(Single({good, path}, kRecordFormat));
        EXPECT_EQ(obs.size(), 1u);
        fbformat_struct trackpoint;
        ApplyPredefinedFormat(trackpoint, kFileFormatTrackpointRangeBearing);
        EXPECT_FALSE(Multi({path}, trackpoint));
        EXPECT_FALSE(watch.Stop()) << "a reader waited on the FIFO";
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{"File: " + path + " - not a regular file",
                                            "File: " + path + " - not a regular file"}));
    }
}

TEST_F(DataFilesTest, ReadErrorAsksWhetherToGoOn) {
    const std::string first =
        Rec(sources[0], 5001, 101, 'T', 1) + Rec(sources[1], 5001, 101, 'T', 2);
    const std::string third = Rec(sources[2], 5001, 101, 'T', 3);
    const std::vector<std::string> files = {"/data/a.fb", "/data/b.fb", "/data/c.fb"};
    // The second file fails after its first line; the others read cleanly.
    DataFileOpener clean = [&](const std::string& path, int& e) -> std::unique_ptr<ByteReader> {
        if (path == files[1])
            return std::make_unique<FailingReader>(Rec(sources[3], 5001, 101, 'T', 9));
        const std::string bytes = path == files[0] ? first : third;
        const std::string tmp = dir.File(FileNameOf(path));
        testsupport::WriteFile(tmp, bytes);
        return OpenPlainDataFile(tmp, e);
    };

    bridge.QueueAnswer(Ui::idYes);
    ASSERT_TRUE(Single(files, kRecordFormat, clean));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text,
              "Error reading FB file:\n\n/data/b.fb\n\nContinue reading FB files?");
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo);
    // The failing file's line read before the failure stays; the next file is read.
    EXPECT_EQ(DataObservations(), 4u);

    obs.clear();
    transponders.clear();
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo);
    ASSERT_TRUE(Single(files, kRecordFormat, clean));
    EXPECT_EQ(DataObservations(), 3u); // the third file is not read
    EXPECT_EQ(obs.size(), 3u + 2u);    // but the reading is finished
    EXPECT_EQ(obs[0].transponder_index, 0);

    obs.clear();
    transponders.clear();
    bridge.Clear();
    bridge.QueueAnswer(Ui::idNo);
    fbformat_struct range;
    ApplyPredefinedFormat(range, kFileFormatTrackpointRange);
    Multi(files, range, clean);
    ASSERT_FALSE(bridge.Messages().empty());
    EXPECT_EQ(bridge.Messages()[0].text,
              "Error reading FB file /data/b.fb\n\n Continue reading FB files?");
}

// A line longer than the limit, here in a zip member that holds far more
// than the limit without a line end, ends that file with an error box naming
// the file and the line; the records before it stay, and the answer decides
// about the other files. The limit is scaled down so the member stays small.
TEST_F(DataFilesTest, OverLongLineEndsItsFileAndAsks) {
    constexpr std::size_t kCap = 1000;
    const std::string zip = dir.File("picks.zip");
    // A line of exactly the limit is only a bad record, skipped silently.
    const std::string member = Rec(sources[0], 5001, 101, 'T', 1) + std::string(kCap, 'y') +
                               "\r\n" + Rec(sources[1], 5001, 101, 'T', 2) +
                               std::string(1 << 20, 'x');
    ASSERT_NO_FATAL_FAILURE(testsupport::MakeZip(zip, {{"big.txt", member}}));
    const std::vector<std::string> files = {zip + " > big.txt",
                                            File("c.fb", Rec(sources[2], 5001, 101, 'T', 3))};
    const DataFileOpener open = [](const std::string& path, int& e) {
        return std::unique_ptr<ByteReader>(Domain::OpenDataSourceQuietly(path, 1024, &e));
    };
    auto read = [&](int answer) {
        obs.clear();
        transponders.clear();
        bridge.Clear();
        bridge.QueueAnswer(answer);
        EXPECT_TRUE(ReadSingleObservationDataFiles(
            files, kRecordFormat, obs, picks, ranges, bearings, positions, sources, receivers,
            transponders, stop, byTime, byId, matching, warnings, open, kCap));
    };

    read(Ui::idYes);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "Error reading FB file " + files[0] +
                                             ": line 4 is longer than 1000 characters"
                                             "\n\nContinue reading FB files?");
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Error);
    EXPECT_EQ(bridge.Messages()[0].buttons, Ui::mbYesNo);
    EXPECT_EQ(DataObservations(), 3u); // two before the long line, one of the next file

    read(Ui::idNo);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(DataObservations(), 2u); // the next file is not read

    // The usual limit takes a line of 1 MiB: a bad record, skipped silently.
    obs.clear();
    transponders.clear();
    bridge.Clear();
    ASSERT_TRUE(Single(files, kRecordFormat, open));
    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_EQ(DataObservations(), 3u);
}

TEST_F(DataFilesTest, MultiReaderTrackpointRangeBearing) {
    for (source_struct& s : sources)
        s.day = 0; // Trackpoint records carry no day
    fbformat_struct f;
    ApplyPredefinedFormat(f, kFileFormatTrackpointRangeBearing);
    f.override_line = true;
    f.line_number = 5001;
    const std::string text = "101 01:00:00 a 45.0 1200.5\n"
                             "101 01:00:10 a 90.0 1210.5\n"
                             "102 05:00:00 a 10.0 999.0\n" // no such shot
                             "102 01:00:20 a 180.0 800.25\n";
    matching = kTransponderMatchingOffset;
    ASSERT_TRUE(Multi({File("tp.txt", text)}, f));
    EXPECT_EQ(matching, kTransponderMatchingOffset); // the multi reader leaves it
    ASSERT_EQ(DataObservations(), 6u);
    ASSERT_EQ(obs.size(), 6u + 4u);
    const int expectedSource[] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(obs[i].source_index, expectedSource[i]) << i;
        EXPECT_EQ(obs[i].type, i % 2 == 0 ? kObsSlopeRange : kObsBearing) << i;
        const receiver_struct& t =
            transponders.at(static_cast<std::size_t>(obs[i].transponder_index));
        EXPECT_EQ(t.line, 5001);
        EXPECT_EQ(t.index, 0);
    }
    EXPECT_EQ(obs[4].raw, 800.25);
    EXPECT_NEAR(obs[5].raw, 3.14159265358979, 1e-12);
    ASSERT_EQ(transponders.size(), 2u);
    EXPECT_EQ(transponders[0].observations_read, 4);
    EXPECT_EQ(transponders[1].observations_read, 2);
    EXPECT_EQ(transponders[1].cable_offset, 102);
    EXPECT_TRUE(ranges);
    EXPECT_TRUE(bearings);
    EXPECT_FALSE(picks);
}

TEST_F(DataFilesTest, SingleReaderWithObservationLetters) {
    // A one-observation format that uses H: one H per record, matched and
    // linked like the multi reader's, never an extra copy of the template.
    const fbformat_struct f = MakeDelimited("dhSsRrnH");
    std::string text;
    for (int i : {0, 1})
        text += Format("200,01:00:%02d,%s,%s,5001,101,1,%d.5\n", i * 10,
                       FormatGeneral(sources[i].line).c_str(),
                       FormatGeneral(sources[i].point).c_str(), 300 + i);
    ASSERT_TRUE(Single({File("h.fb", text)}, f));
    ASSERT_EQ(obs.size(), 2u + 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(obs[i].type, kObsHorizontalRange);
        EXPECT_EQ(obs[i].source_index, i);
        EXPECT_EQ(obs[i].transponder_index, 0);
        EXPECT_EQ(obs[i].raw, 300 + i + 0.5);
    }
    EXPECT_EQ(transponders[0].observations_read, 2);
    EXPECT_TRUE(ranges);
    EXPECT_FALSE(picks);
}

TEST(Linking, UnknownKeysAndLaterDuplicates) {
    ReceiverVector t(5);
    t[0].line = 2;
    t[0].number = 5;
    t[1].line = 1;
    t[1].number = 7;
    t[2].line = 1;
    t[2].number = 7; // same key as t[1]: the later one wins the map
    t[2].file_name = "later";
    // One key (the text rounds the number) that the sort puts the other way
    // round: the key decides, not the record named before the sort.
    t[3].line = 3;
    t[3].number = 4.004;
    t[4].line = 3;
    t[4].number = 4.001;
    // Observations name transponders as the vector stands before the sort.
    ObservationVector o(5);
    o[0].transponder_index = 0;
    o[1].transponder_index = 9; // outside the vector
    o[2].transponder_index = 1;
    o[3].transponder_index = 4;
    o[4].transponder_index = -1;
    TransponderKeyMap map;
    LinkObservationsToTransponders(t, map, o);
    EXPECT_EQ(t[0].line, 1);
    EXPECT_EQ(t[2].line, 2);
    EXPECT_EQ(t[3].number, 4.001);
    EXPECT_EQ(o[0].transponder_index, 2);
    EXPECT_EQ(o[1].transponder_index, -1);
    EXPECT_EQ(o[2].transponder_index, 1);
    EXPECT_EQ(o[3].transponder_index, 4); // 4.004, the later of the key after the sort
    EXPECT_EQ(o[4].transponder_index, -1);
    EXPECT_EQ(t[1].file_name, "later");

    SetOffsetsFromIds(t);
    EXPECT_EQ(t[0].cable_offset, 7);
}

// One survey through three formats: by time, by line and point (the format
// has no time), and by time again afterwards. Every observation must point
// at the shot that made it.
TEST_F(DataFilesTest, OneSurveyThroughTwoFormatsFindsTrueShots) {
    synth::SimpleSurveyOptions options;
    options.transponder_count = 4;
    options.shots_per_line = 40;
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(options);
    synth::ObservationOptions simulation;
    simulation.max_horizontal_range = 800;
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, simulation);
    ASSERT_GT(events.size(), 100u);

    std::vector<synth::ObservationFileSpec> specs(3);
    specs[0].name = "bytime.sps";
    specs[0].format = synth::MakeFormat(kFileFormatMarivaneSps21);
    specs[0].content.transponders = {0, 1};
    specs[1].name = "byid.csv";
    specs[1].format = synth::MakeFormat(kFileFormatUser1, "Ss#Rrnx", kFormatDelimited, ",");
    specs[1].content.transponders = {1, 2, 3};
    specs[2].name = "again.txt";
    specs[2].format = synth::MakeFormat(kFileFormatUser1, "ddd hhhhhhhh RRRR rrr n xxxxxxxx");
    specs[2].content.transponders = {3};
    synth::GeneratedObservationFiles files;
    std::string error;
    ASSERT_TRUE(
        synth::WriteObservationFiles(dir.Path().string(), truth, events, specs, files, &error))
        << error;

    sources = truth.sources; // in time order, as the loading leaves them for "Time"
    std::vector<synth::TruthObservation> expected;
    for (std::size_t f = 0; f < specs.size(); ++f) {
        ASSERT_TRUE(Single({files.paths[f]}, specs[f].format)) << specs[f].name;
        expected.insert(expected.end(), files.files[f].begin(), files.files[f].end());
    }
    EXPECT_TRUE(bridge.Messages().empty());
    ASSERT_EQ(DataObservations(), expected.size());
    std::size_t k = 0;
    for (const FB_struct& o : obs) {
        if (IsConstraintObservation(obs, o))
            continue;
        const synth::TruthObservation& t = expected[k++];
        ASSERT_EQ(o.source_index, t.source) << "observation " << k;
        const synth::TruthTransponder& tt =
            truth.transponders[static_cast<std::size_t>(t.transponder)];
        ASSERT_GE(o.transponder_index, 0);
        EXPECT_EQ(transponders[static_cast<std::size_t>(o.transponder_index)].number, tt.number);
        EXPECT_EQ(o.raw, t.value);
    }
    EXPECT_EQ(transponders.size(), 4u);
    EXPECT_EQ(obs.size(), expected.size() + 2 * 4);
}

// Truncated, binary, over-long and field-less input: read without a fault
// (run under AddressSanitizer in CI) and every index in range.
// Lines that are no record of the format (a number field that is no finite
// number makes one) are counted per file in the warnings, with the first
// one's line number, for one thread and for several.
TEST_F(DataFilesTest, SkippedLinesAreCountedPerFile) {
    const std::string good = Rec(sources[0], 5001, 101, 'T', 1);
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += i == 1200 || i == 2999 ? "junk\n" : Rec(sources[i % 10], 5001, 102, 'T', i);
    const std::vector<std::string> files = {
        File("a.fb", good + "garbage line\n" + Rec(sources[1], 5001, 101, 'T', 2) +
                         "200,01:00:10,1001,1999,5001,101,1,T,nan\n"),
        File("b.fb", good),
        File("c.fb", many),
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        options.threads = threads;
        options.blockBytes = 4096;
        obs.clear();
        transponders.clear();
        warnings.clear();
        ASSERT_TRUE(Single(files, kRecordFormat));
        EXPECT_EQ(warnings,
                  (std::vector<std::string>{
                      "Data file " + files[0] +
                          ": 2 lines skipped, not a record of its format (first: line 2)",
                      "Data file " + files[2] +
                          ": 2 lines skipped, not a record of its format (first: line 1201)"}));
        EXPECT_EQ(DataObservations(), 2u + 1u + 2998u);
    }
}

TEST_F(DataFilesTest, MalformedInputIsHarmless) {
    synth::Rng rng(11);
    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary.push_back(static_cast<char>(rng.Next() & 0xFF));
    std::string brackets;
    for (int i = 0; i < 2000; ++i)
        brackets += std::string(1 + rng.Next() % 20, i % 3 == 0 ? '[' : ',') + "\n";
    const std::string good = Rec(sources[0], 5001, 101, 'T', 1);
    static const char withNul[] = "200,01:00:00\0,1001,2000,5001,101,1,T,5\n";
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"truncated", good.substr(0, 17) + "\n" + good.substr(0, 3) + "\n2"},
        {"binary", binary},
        {"nul", std::string(withNul, sizeof withNul - 1)},
        {"huge", "1e400,01:00:00,1e300,1e300,-1e999,1e300,1,T,1e999\n"
                 "200,01:00:00,1001,2000,1e300,1e20,1,T,1e999\n"
                 "[TRAN_Y] 1e300      1e308      1e999\n[TRAN_Y] 1e300      1e20       1\n"},
        {"long", std::string(1 << 20, '7') + "\n" + std::string(300000, ',') + "\n"},
        {"headers", "[TRAN_Y]\n[RCVR_Y] 1\n[TRAN_Y] 5001      1\n[\n" + good},
        {"fields", ",,,,,,,,,,,,\n,\n:\n1,2\n" + good},
        {"brackets", brackets},
        {"empty", ""},
    };
    fbformat_struct sps;
    ApplyPredefinedFormat(sps, kFileFormatMarivaneSps21);
    fbformat_struct xy;
    ApplyPredefinedFormat(xy, kFileFormatTrackpointXY);
    const fbformat_struct tab = MakeDelimited("dhSsRrnTx", "^t", true);
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const std::string path = File(name + ".fb", bytes);
        for (int reader = 0; reader < 4; ++reader) {
            obs.clear();
            transponders.clear();
            receivers.assign(2, receiver_struct{});
            bridge.Clear();
            matching = kTransponderMatchingOffset;
            if (reader == 0)
                Single({path}, kRecordFormat);
            else if (reader == 1)
                Single({path}, sps);
            else if (reader == 2)
                Single({path}, tab);
            else
                Multi({path}, xy);
            for (const FB_struct& o : obs) {
                EXPECT_GE(o.source_index, -1);
                EXPECT_LT(o.source_index, static_cast<int>(sources.size()));
                EXPECT_GE(o.transponder_index, -1);
                EXPECT_LT(o.transponder_index, static_cast<int>(transponders.size()));
            }
        }
    }
}

namespace {

std::string G17(double v) {
    return Format("%.17g", v);
}

// What a reading leaves behind, field by field, as text that compares and
// prints well.
struct ReadingOutcome {
    std::vector<std::string> observations, transponders, sources, receivers, warnings, messages;
    std::string flags;
};

// A generated survey written as data files of two formats, with header
// lines, a zip member, bad records and a line too long for the reading's
// limit; read with any thread count and block size.
class ThreadedReading {
public:
    static constexpr std::size_t kLineLimit = 300;

    ThreadedReading() {
        synth::SimpleSurveyOptions options;
        options.transponder_count = 6;
        options.shots_per_line = 60;
        truth = synth::MakeSimpleSurveyTruth(options);
        synth::ObservationOptions simulation;
        simulation.max_horizontal_range = 1500;
        events = synth::SimulateEvents(truth, simulation);

        sps = synth::MakeFormat(kFileFormatMarivaneSps21);
        auto write = [&](const std::string& name, const fbformat_struct& format,
                         std::vector<int> chosen, bool headers) {
            synth::ObservationContent content;
            content.transponders = std::move(chosen);
            content.transponder_headers = headers;
            content.horizontal_ranges = !headers;
            std::string error;
            const std::string path = dir.File(name);
            EXPECT_TRUE(
                synth::WriteObservationFile(path, format, truth, events, content, nullptr, &error))
                << error;
            return testsupport::ReadFile(path);
        };
        const std::string a = write("a.sps", sps, {0, 1, 2}, true);
        const std::string b = write("b.sps", sps, {3, 4, 5}, true);
        std::string c = write("c.sps", sps, {0, 5}, false);
        const std::string d = write("d.sps", sps, {2, 4}, true);
        testsupport::WriteFile(dir.File("a.sps"), a);
        // b as a zip member.
        const std::string zip = dir.File("b.zip");
        testsupport::MakeZip(zip, {{"b.sps", b}});
        // c: bad records, unknown shots, conflicting headers, CR LF, then a
        // line too long; the records after it are not read.
        const std::size_t third = c.find('\n', c.size() / 3) + 1;
        const std::size_t twoThirds = c.find('\n', 2 * c.size() / 3) + 1;
        const std::string bad =
            "garbage\r\n\n   \n[COMMENT]\n"
            "      9999       9999 999 23:59:59       5001        101 1 T  100.0\r\n" +
            Header("[TRAN_Y]", 5001, 101, 12345) + Header("[TRAN_Y]", 5001, 999, 7) +
            Header("[RCVR_Y]", 5001, 102, 3) + Header("[RCVR_Y]", 5001, 102, 4) +
            Header("[TRAN_Y]", 5001, 103, 12345);
        c = c.substr(0, third) + bad + c.substr(third, twoThirds - third) +
            std::string(kLineLimit + 5, 'x') + "\n" + c.substr(twoThirds);
        testsupport::WriteFile(dir.File("c.sps"), c);
        testsupport::WriteFile(dir.File("d.sps"), d);
        singleFiles = {dir.File("a.sps"), zip + " > b.sps", dir.File("c.sps"), dir.File("d.sps")};

        // Several observations a record, with records of too few fields.
        multi = synth::MakeFormat(kFileFormatUser2, "dhRrnHL", kFormatDelimited, " ", true);
        std::string m = write("m.txt", multi, {}, false);
        const std::size_t half = m.find('\n', m.size() / 2) + 1;
        m = m.substr(0, half) + "1 2\n\n  \t\n1 01:00:00\nx y z w v u t\n" + m.substr(half);
        testsupport::WriteFile(dir.File("m.txt"), m);
        multiFiles = {dir.File("m.txt")};

        for (const synth::TruthTransponder& t : truth.transponders) {
            receiver_struct r;
            r.line = t.line;
            r.number = t.number;
            r.index = 1;
            preplot.push_back(r);
        }
    }

    // answer: whether to go on after the line too long; files: in place of
    // the single-observation files.
    ReadingOutcome Read(int threads, std::size_t blockBytes, int answer = Ui::idYes,
                        const std::vector<std::string>* files = nullptr) const {
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        bridge.QueueAnswer(answer);
        SourceVector sources = truth.sources;
        ReceiverVector receivers = preplot;
        ReceiverVector transponders;
        ObservationVector obs;
        bool picks = false, ranges = false, bearings = false, positions = false;
        int matching = kTransponderMatchingOffset;
        std::vector<std::string> warnings;
        const DataFileOpener open = [](const std::string& path, int& e) {
            return std::unique_ptr<ByteReader>(Domain::OpenDataSourceQuietly(path, 1024, &e));
        };
        DataReadingOptions options;
        options.threads = threads;
        options.blockBytes = blockBytes;
        const bool single = ReadSingleObservationDataFiles(
            files ? *files : singleFiles, sps, obs, picks, ranges, bearings, positions, sources,
            receivers, transponders, false, true, false, matching, warnings, open, kLineLimit,
            options);
        const int matchingAfterSingle = matching;
        const bool several = ReadMultiObservationDataFiles(
            multiFiles, multi, obs, picks, ranges, bearings, positions, sources, receivers,
            transponders, false, true, false, matching, warnings, open, kLineLimit, options);

        ReadingOutcome r;
        for (const FB_struct& o : obs) {
            const record_extras_struct& ex = obs.Extras(o);
            r.observations.push_back(
                Format("%d %d %s %c %s %s %s %d %d %s %s", o.source_index, o.transponder_index,
                       G17(o.raw).c_str(), o.type, G17(ex.gyro).c_str(), G17(ex.depth).c_str(),
                       G17(ex.delay).c_str(), int(ex.own_position), o.status,
                       G17(ex.own_easting).c_str(), G17(ex.own_northing).c_str()));
        }
        for (const receiver_struct& t : transponders)
            r.transponders.push_back(Format("%s %s %d %s %s %d %d %d", G17(t.line).c_str(),
                                            G17(t.number).c_str(), t.index, t.file_name.c_str(),
                                            G17(t.cable_offset).c_str(), t.observations_read,
                                            int(t.marked), int(t.selected)));
        for (const source_struct& s : sources)
            r.sources.push_back(Format("%d%d", int(s.marked), int(s.matched)));
        for (const receiver_struct& p : receivers)
            r.receivers.push_back(G17(p.cable_offset));
        r.warnings = warnings;
        for (const auto& m : bridge.Messages())
            r.messages.push_back(Format("%d %d %d ", int(m.kind), m.buttons, m.answer) + m.text);
        r.flags = Format("%d %d %d %d %d %d %d %d", int(single), int(several), int(picks),
                         int(ranges), int(bearings), int(positions), matchingAfterSingle, matching);
        return r;
    }

    testsupport::TempDir dir;
    synth::SurveyTruth truth;
    std::vector<synth::TruthEvent> events;
    fbformat_struct sps, multi;
    std::vector<std::string> singleFiles, multiFiles;
    ReceiverVector preplot;
};

void ExpectSameLines(const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual, const char* what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], actual[i]) << what << " " << i;
}

} // namespace

// The thread count and the cut into blocks change nothing: every
// observation, transponder, source and receiver flag, warning and message
// (with its answer) is that of a reading on one thread.
TEST(ThreadedDataReading, EightThreadsReadWhatOneReads) {
    const ThreadedReading survey;
    const ReadingOutcome one = survey.Read(1, DataReadingOptions().blockBytes);

    // The reading met what it was made to meet.
    ASSERT_GT(one.observations.size(), 1000u);
    EXPECT_EQ(one.flags, "1 1 1 1 0 0 0 0");
    const std::string tooLong = "Error reading FB file " + survey.dir.File("c.sps") + ": line ";
    ASSERT_EQ(one.messages.size(), 2u);
    EXPECT_NE(one.messages[0].find(tooLong), std::string::npos) << one.messages[0];
    EXPECT_NE(one.messages[1].find("Some transponders or receivers"), std::string::npos);
    EXPECT_NE(std::find(one.warnings.begin(), one.warnings.end(),
                        "No data for transponder: line 5001 ID 999"),
              one.warnings.end());
    EXPECT_NE(std::find(one.warnings.begin(), one.warnings.end(),
                        "Receiver line 5001 ID 102 has offsets 3 and 4"),
              one.warnings.end());

    const struct {
        int threads;
        std::size_t blockBytes;
    } cases[] = {{8, 1 << 12}, {8, 100}, {1, 100}, {3, 333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%d threads, blocks of %zu bytes", c.threads, c.blockBytes));
        const ReadingOutcome other = survey.Read(c.threads, c.blockBytes);
        ExpectSameLines(one.observations, other.observations, "observation");
        ExpectSameLines(one.transponders, other.transponders, "transponder");
        ExpectSameLines(one.sources, other.sources, "source");
        ExpectSameLines(one.receivers, other.receivers, "receiver");
        ExpectSameLines(one.warnings, other.warnings, "warning");
        ExpectSameLines(one.messages, other.messages, "message");
        EXPECT_EQ(one.flags, other.flags);
    }
}

// A reading that ends early ends as on one thread however far the threads
// have read ahead: a file that cannot be opened (what was stored names no
// transponder) and the answer No after a line too long (the later files are
// not read).
TEST(ThreadedDataReading, EarlyEndsAreThoseOfOneThread) {
    const ThreadedReading survey;
    const std::vector<std::string> withMissing = {
        survey.singleFiles[0], survey.dir.File("missing.sps"), survey.singleFiles[3]};
    const struct {
        const char* name;
        int answer;
        const std::vector<std::string>* files;
    } cases[] = {{"missing file", Ui::idYes, &withMissing},
                 {"stop after a line too long", Ui::idNo, &survey.singleFiles}};
    for (const auto& c : cases) {
        const ReadingOutcome one = survey.Read(1, 1 << 12, c.answer, c.files);
        ASSERT_FALSE(one.messages.empty()) << c.name;
        for (int threads : {2, 8}) {
            SCOPED_TRACE(Format("%s, %d threads", c.name, threads));
            const ReadingOutcome other = survey.Read(threads, 100, c.answer, c.files);
            ExpectSameLines(one.observations, other.observations, "observation");
            ExpectSameLines(one.transponders, other.transponders, "transponder");
            ExpectSameLines(one.sources, other.sources, "source");
            ExpectSameLines(one.messages, other.messages, "message");
            EXPECT_EQ(one.flags, other.flags);
        }
    }
}

// CR, LF, CR LF and LF CR line ends read alike, delimited and fixed width,
// with blocks cut anywhere and any number of threads.
TEST_F(DataFilesTest, EveryLineEndReadsAlike) {
    fbformat_struct sps;
    ApplyPredefinedFormat(sps, kFileFormatMarivaneSps21);
    std::vector<std::string> delimited, fixed;
    for (int i = 0; i < 300; ++i) {
        std::string r = Rec(sources[i % 10], 5001, 101 + i % 3, 'T', 100 + i);
        r.pop_back();
        delimited.push_back(r);
        const source_struct& s = sources[i % 10];
        fixed.push_back(Format("%10s %10s %3d %02d:%02d:%02d %10s %10d 1 T %7.2f",
                               FormatGeneral(s.line).c_str(), FormatGeneral(s.point).c_str(), s.day,
                               s.seconds / 3600, (s.seconds / 60) % 60, s.seconds % 60, "5001",
                               101 + i % 3, 100.0 + i));
        if (i % 50 == 7) {
            delimited.push_back("");
            fixed.push_back("");
        }
    }
    for (const char* end : {"\n", "\r\n", "\r", "\n\r"})
        for (int threads : {1, 4})
            for (bool isFixed : {false, true}) {
                SCOPED_TRACE(Format("end %d %d, threads %d, fixed %d", end[0], end[1] ? end[1] : 0,
                                    threads, int(isFixed)));
                std::string text;
                for (const std::string& line : isFixed ? fixed : delimited)
                    text += line + end;
                options.threads = threads;
                options.blockBytes = 1000;
                obs.clear();
                transponders.clear();
                warnings.clear();
                bridge.Clear();
                ASSERT_TRUE(Single({File("ends.fb", text)}, isFixed ? sps : kRecordFormat));
                EXPECT_EQ(DataObservations(), 300u);
                EXPECT_EQ(transponders.size(), 3u);
                EXPECT_TRUE(warnings.empty());
                EXPECT_TRUE(bridge.Messages().empty());
                double sum = 0;
                for (const FB_struct& o : obs)
                    sum += IsConstraintObservation(obs, o) ? 0 : o.raw;
                EXPECT_EQ(sum, 300 * 100 + 299 * 300 / 2);
            }
}

// A data file of UTF-16 text is refused, named in a box, as a file that
// cannot be read is: with a byte order mark, without one, big-endian.
TEST_F(DataFilesTest, Utf16DataFilesAreRefused) {
    const std::string text =
        Rec(sources[0], 5001, 101, 'T', 1) + Rec(sources[1], 5001, 101, 'T', 2);
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        std::string wide = variant == 0 ? "\xFF\xFE" : variant == 2 ? "\xFE\xFF" : "";
        for (char c : text) {
            if (variant == 2)
                wide += '\0';
            wide += c;
            if (variant != 2)
                wide += '\0';
        }
        const std::string good = File("good.fb", Rec(sources[2], 5001, 102, 'T', 3));
        const std::string path = File("wide.fb", wide);
        obs.clear();
        transponders.clear();
        bridge.Clear();
        EXPECT_FALSE(Single({good, path}, kRecordFormat));
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{Format(kUtf16FileText, "Data", path.c_str())}));
        EXPECT_EQ(DataObservations(), 1u); // the file before keeps its record
    }
}

// A "[TRAN_Y]" or "[RCVR_Y]" line whose line, ID or offset is no finite
// number is skipped and counted with the lines that are no record; it never
// gives an offset of 0 or an infinite one.
TEST_F(DataFilesTest, HeaderLinesWithoutNumbersAreSkipped) {
    receiver_struct r;
    r.line = 5001;
    r.number = 101;
    r.index = 1;
    receivers = {r};
    const std::string text =
        Rec(sources[0], 5001, 101, 'T', 1) + Rec(sources[1], 5001, 102, 'T', 2) +
        "[TRAN_Y] 5001       101        1e999\n" + "[TRAN_Y]\n" +
        "[RCVR_Y] 5001       abc        10\n" + "[RCVR_Y] 5001       101        nan\n" +
        Header("[TRAN_Y]", 5001, 102, 25) + Header("[RCVR_Y]", 5001, 101, 30);
    const std::string path = File("h.fb", text);
    ASSERT_TRUE(Single({path}, kRecordFormat));
    EXPECT_EQ(matching, kTransponderMatchingOffset);
    ASSERT_EQ(transponders.size(), 2u);
    EXPECT_EQ(transponders[0].cable_offset, kMissingDouble); // 101: its line was refused
    EXPECT_EQ(transponders[1].cable_offset, 25);
    EXPECT_EQ(receivers[0].cable_offset, 30);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Data file " + path +
                            ": 4 lines skipped, not a record of its format (first: line 3)"}));
}
