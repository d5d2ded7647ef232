#include "input/Datasource.h"

#include "common/Messageboxes.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "input/Positionfiles.h"
#include "input/Zlibmain.h"
#include "synth/Synthpositions.h"
#include "testsupport/Specialfiles.h"
#include "testsupport/Testsupport.h"
#include "testsupport/Zipfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

using testsupport::MakeZip;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::vector<std::string> AllLines(ByteReader& reader) {
    LineReader lines(reader, 300); // small chunks: lines cross every refill
    std::vector<std::string> out;
    std::string_view line;
    while (lines.Next(line))
        out.emplace_back(line);
    EXPECT_FALSE(lines.Failed());
    return out;
}

std::string Pad80(std::string s) {
    s.resize(80, ' ');
    return s;
}

class DataSource : public ::testing::Test {
protected:
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    TempDir dir;
};

} // namespace

TEST_F(DataSource, ReadLineLengthsEndsAndRewind) {
    const std::string path = dir.File("lines.txt");
    WriteFile(path, "abcdefghijKLM\r\n\nabcdefghij\r\nlast");
    Domain::TDataSource source(path, "", 10);
    ASSERT_FALSE(source.Failed());
    EXPECT_EQ(source.Size(), 32);
    std::string line;
    const std::vector<std::pair<std::string, int>> expected = {
        {"abcdefghij", 10}, {"KLM", 5}, {"", 1}, {"abcdefghij", 12}, {"last", 4}};
    for (const auto& [text, used] : expected) {
        EXPECT_EQ(source.ReadLine(line), used);
        EXPECT_EQ(line, text);
    }
    EXPECT_TRUE(source.AtEnd());
    EXPECT_EQ(source.ReadLine(line), 0);
    EXPECT_EQ(source.Consumed(), 32);
    source.Rewind();
    EXPECT_FALSE(source.AtEnd());
    EXPECT_EQ(source.ReadLine(line), 10);
    EXPECT_EQ(line, "abcdefghij");

    // A line length of 80 pads every line with blanks.
    Domain::TDataSource padded(path, "", 80);
    EXPECT_EQ(padded.ReadLine(line), 15);
    EXPECT_EQ(line, Pad80("abcdefghijKLM"));
}

// A table of first lines and records: the revision, the header number, the
// first point index and the first record letter.
TEST_F(DataSource, DetectSpsFormat) {
    const std::string s21 = Pad80("S   1001.00   1001.00  3E1"); // column 25 a letter
    const std::string s21b = Pad80("S   1001.00   1002.00  5E1");
    const std::string s10 = Pad80("S      1001          10014E1"); // column 25 a digit
    const std::string r10 = Pad80("R      1001          10017G1");
    struct Case {
        const char* name;
        std::string text;
        int revision, header, index;
        char letter;
    };
    const std::vector<Case> cases = {
        {"H00 with 2.1, record as sixth line",
         "H00 SPS format version num.     SPS V2.1\nH01\nH02\nH03\nH04\n" + s21 + "\n", 2, -1, 3,
         'S'},
        // Lines 2 to 5 after a 2.1 first line are passed over unlooked-at.
        {"H00 with 2.1, records among the skipped lines",
         "H00 2.1\n" + s21 + "\n" + s21 + "\n" + s21 + "\n" + s21 + "\nH05\n" + s21b + "\n", 2, -1,
         5, 'S'},
        {"H00 with SPS001", "H00 SPS format version num.     SPS001\n" + s10 + "\n", 1, -1, 4, 'S'},
        {"H00 with 1.0", "H00 SPS format version 1.0\n" + r10 + "\n", 1, -1, 7, 'R'},
        {"H00 with neither", "H00 SPS format\n" + s21 + "\n", -1, -1, 0, 'S'},
        {"H but not H00", "H01 SPS V2.1\n" + s21 + "\n", -1, -1, 0, 'S'},
        {"2.1 with H023 header number",
         "H00 2.1\nH01\nH02\nH021\nH022\n" + Pad80("H023" + std::string(28, ' ') + "12") + "\n" +
             s21 + "\n",
         2, 12, 3, 'S'},
        {"2.1 with a short file", "H00 2.1\nH01\n", 2, -1, 0, 0},
        {"no header, letter in column 25", "\n" + s21 + "\n", 2, -1, 3, 'S'},
        {"no header, digit in column 25", s10 + "\n", 1, -1, 4, 'S'},
        {"no header, R record", "comment\n" + r10 + "\n", 1, -1, 7, 'R'},
        // "X" appended to: GCC 12 warns falsely (-Wrestrict) at -O2 on "literal" + string.
        {"X record 2.1",
         Pad80(std::string("X").append(23, ' ') + "." + std::string(41, ' ') + "." +
               std::string(9, ' ') + ".") +
             "\n" + s21 + "\n",
         2, -1, 0, 'X'},
        {"X record 1.0", Pad80("X") + "\n", 1, -1, 0, 'X'},
        {"no records", "comment\nmore\n", -1, -1, 0, 0},
        // Short records: columns past the end are not letters and read as 0.
        {"short S record", "S12\n", 1, -1, 0, 'S'},
        {"empty file", "", -1, -1, 0, 0},
    };
    // Every line end tells the same: CR, LF, CR LF and LF CR.
    for (const std::string end : {"\n", "\r", "\r\n", "\n\r"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", end " + std::to_string(end[0]) +
                         std::to_string(end.size()));
            std::string text;
            for (char ch : c.text)
                text += ch == '\n' ? end : std::string(1, ch);
            const std::string path = dir.File("detect.s");
            WriteFile(path, text);
            int header = 99, index = 99;
            char letter = '?';
            EXPECT_EQ(Domain::DetectSpsFormatOfPath(path, &header, &index, &letter), c.revision);
            EXPECT_EQ(header, c.header);
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(letter, c.letter);
        }
    EXPECT_TRUE(bridge.Messages().empty());

    // A file that does not open: two messages, revision -1, outputs 0.
    int header = 99, index = 99;
    char letter = '?';
    EXPECT_EQ(Domain::DetectSpsFormatOfPath(dir.File("none.s"), &header, &index, &letter), -1);
    EXPECT_EQ(header, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(letter, 0);
    const auto messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Cannot open source file: " + dir.File("none.s"));
}

// Zip members by name and by number, exact names of any length, and the same
// lines as the plain file through LineReader, the detection and the readers.
TEST_F(DataSource, ZipMembers) {
    synth::PositionSurveyOptions so;
    so.sourceLines = 2;
    so.shotsPerLine = 300;
    const synth::PositionSurvey survey = synth::GeneratePositionSurvey(so);
    const std::string plain = dir.File("plain.s");
    ASSERT_TRUE(
        synth::WriteSpsSourceFile(plain, survey.sources, {2, synth::LineEnding::CRLF, true, true}));
    const std::string content = ReadFile(plain);
    const std::string longName = std::string(300, 'n') + ".s";
    const std::string zip = dir.File("Survey.ZIP");
    MakeZip(zip, {{"first.txt", "first member\n"}, {"Sources.S", content}, {longName, "long\n"}});

    EXPECT_EQ(ListZipMembers(zip), (std::vector<std::string>{"first.txt", "Sources.S", longName}));

    // By name, through a " > " path.
    auto member = Domain::OpenDataSourcePath(zip + " > Sources.S", 87);
    ASSERT_TRUE(member);
    EXPECT_TRUE(member->IsZip());
    EXPECT_EQ(member->Size(), static_cast<int64_t>(content.size()));
    FileByteReader file;
    ASSERT_TRUE(file.Open(plain));
    const std::vector<std::string> plainLines = AllLines(file);
    EXPECT_EQ(AllLines(*member), plainLines);
    // Rewind reopens the member.
    member->Rewind();
    std::string line;
    ASSERT_GT(member->ReadLine(line), 0);
    EXPECT_EQ(line, plainLines[0]);

    // Without a member part: the first member.
    auto first = Domain::OpenDataSourcePath(zip, 87);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->MemberName(), "first.txt");
    ASSERT_GT(first->ReadLine(line), 0);
    EXPECT_EQ(line, "first member");

    // A name longer than minizip's own 256-byte limit.
    auto longMember = Domain::OpenDataSourcePath(zip + " > " + longName, 87);
    ASSERT_TRUE(longMember);
    ASSERT_GT(longMember->ReadLine(line), 0);
    EXPECT_EQ(line, "long");

    // Names are case-sensitive.
    EXPECT_TRUE(bridge.Messages().empty());
    EXPECT_FALSE(Domain::OpenDataSourcePath(zip + " > sources.s", 87));
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].text, "Cannot open source file: " + zip);
    bridge.Clear();

    // Detection and the position readers read the member as the plain file.
    int header = 0, index = 0;
    char letter = 0;
    EXPECT_EQ(Domain::DetectSpsFormatOfPath(zip + " > Sources.S", &header, &index, &letter), 2);
    EXPECT_EQ(header, 1);
    EXPECT_EQ(letter, 'S');
    SourceVector fromZip, fromPlain;
    ASSERT_TRUE(ReadSpsSourceFile(zip + " > Sources.S", 0, fromZip, 2, 2, 10));
    ASSERT_TRUE(ReadSpsSourceFile(plain, 0, fromPlain, 2, 2, 10));
    ASSERT_EQ(fromZip.size(), survey.sources.size());
    for (std::size_t i = 0; i < fromZip.size(); ++i) {
        EXPECT_EQ(fromZip[i].point, fromPlain[i].point);
        EXPECT_EQ(fromZip[i].easting, fromPlain[i].easting);
        EXPECT_EQ(fromZip[i].seconds, fromPlain[i].seconds);
    }
    int32_t t = 0;
    EXPECT_TRUE(ReadSpsFirstShotTime(zip + " > Sources.S", &t));
    const source_struct& s0 = survey.sources[0];
    EXPECT_EQ(t, s0.day * 1000000 + s0.seconds / 3600 * 10000 + s0.seconds / 60 % 60 * 100 +
                     s0.seconds % 60);
    EXPECT_TRUE(bridge.Messages().empty());
}

// " > " splits a path only when the text before it names an existing .zip.
TEST_F(DataSource, ZipPathSplit) {
    const std::string zip = dir.File("a.zip");
    MakeZip(zip, {{"m.s", "x\n"}});
    std::string archive, member;
    EXPECT_TRUE(Domain::SplitZipMemberPath(zip + " > m.s", archive, member));
    EXPECT_EQ(archive, zip);
    EXPECT_EQ(member, "m.s");
    EXPECT_TRUE(Domain::SplitZipMemberPath(zip + " > dir > m.s", archive, member));
    EXPECT_EQ(member, "dir > m.s");
    EXPECT_FALSE(Domain::SplitZipMemberPath(dir.File("missing.zip") + " > m.s", archive, member));
    EXPECT_FALSE(Domain::SplitZipMemberPath(dir.File("plain") + " > m.s", archive, member));

    // A plain file whose name holds " > " opens as itself.
    const std::string odd = dir.File("line 1 > 2.s");
    WriteFile(odd, "content\n");
    auto source = Domain::OpenDataSourcePath(odd, 87);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->IsZip());
    std::string line;
    source->ReadLine(line);
    EXPECT_EQ(line, "content");
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST_F(DataSource, BrokenArchives) {
    // Not an archive at all.
    const std::string fake = dir.File("fake.zip");
    WriteFile(fake, "this is not a zip archive\n");
    EXPECT_FALSE(Domain::OpenDataSourcePath(fake, 87));
    auto messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "No valid archive in file " + fake);
    EXPECT_EQ(messages[1].text, "Cannot open source file: " + fake);
    bridge.Clear();

    // A stored member with one byte changed: the CRC check at its end fails,
    // and the reader gives false with the vector as it was.
    std::string content;
    for (int i = 1; i <= 50; ++i)
        content += Pad80("S   1001.00" + Format("%10d", i) + ".00  1E1") + "\n";
    const std::string zip = dir.File("bad.zip");
    MakeZip(zip, {{"s.s", content}}, 0);
    std::string bytes = ReadFile(zip);
    const std::size_t at = bytes.find("S   1001.00        25.00");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 20] = '6';
    WriteFile(zip, bytes);
    SourceVector v(3);
    EXPECT_FALSE(ReadSpsSourceFile(zip + " > s.s", 0, v, 2, 2, 10));
    EXPECT_EQ(v.size(), 3u);
    messages = bridge.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find(zip), std::string::npos);
}

// A plain file or a zip archive that is a FIFO, a socket or a link to one is
// refused at once, named as not a regular file, never as a bad archive.
TEST_F(DataSource, SpecialFilesAreRefusedWithoutBlocking) {
    for (const auto& c : testsupport::SpecialCases()) {
        for (const char* name : {"demo.s", "survey.zip"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            TempDir here;
            const std::string path = here.File(name);
            testsupport::FifoWatch watch(testsupport::MakeSpecialFile(path, c.kind));
            bridge.Clear();
            int err = 0;
            EXPECT_FALSE(Domain::OpenDataSourceQuietly(path, 80, &err));
            EXPECT_EQ(err, kNotRegularFileError);
            EXPECT_FALSE(Domain::OpenDataSourcePath(path, 80));
            int header = -1;
            EXPECT_EQ(Domain::DetectSpsFormatOfPath(path, &header, nullptr, nullptr), -1);
            EXPECT_EQ(header, 0);
            EXPECT_TRUE(ListZipMembers(path).empty());
            EXPECT_FALSE(watch.Stop()) << "a reader waited on the FIFO";
            const std::string refused = "File: " + path + " - not a regular file";
            std::vector<std::string> texts;
            for (const auto& m : bridge.Messages())
                texts.push_back(m.text);
            EXPECT_EQ(texts, (std::vector<std::string>{refused, "Cannot open source file: " + path,
                                                       refused, "Cannot open source file: " + path,
                                                       refused}));
        }
    }
}

namespace {

class RevisionBridge final : public Ui::UiBridge {
public:
    int answer = 0;
    std::string path, sample;
    int ShowMessage(const std::string&, Ui::MessageKind, int) override { return Ui::idOK; }
    Ui::Cursor GetCursor() override { return Ui::Cursor::Default; }
    void SetCursor(Ui::Cursor) override {}
    void Synchronize(const std::function<void()>& fn) override { fn(); }
    void ProcessMessages() override {}
    void SetStatusText(const std::string&) override {}
    int AskSpsRevision(const std::string& p, const std::string& s) override {
        path = p;
        sample = s;
        return answer;
    }
};

} // namespace

TEST(SpsFormatRevision, AskedThroughTheBridge) {
    TempDir dir;
    const std::string path = dir.File("unknown.s");
    WriteFile(path, "first\r\nsecond\n");
    RevisionBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    bridge.answer = 0;
    EXPECT_EQ(Domain::AskSpsFormatRevision(path), 1);
    EXPECT_EQ(bridge.path, path);
    EXPECT_EQ(bridge.sample, "first\nsecond\n");
    bridge.answer = 1;
    EXPECT_EQ(Domain::AskSpsFormatRevision(path), 2);
}

// Binary and over-long input through the line source and the detection: no
// read past a line, and an answer from the rules alone.
TEST_F(DataSource, MalformedInputForDetection) {
    const std::string path = dir.File("bad.s");
    std::string binary(50000, '\0');
    uint64_t x = 88172645463325252ull;
    for (char& c : binary) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    struct Case {
        const char* name;
        std::string text;
        int revision; // 0: any answer will do
    };
    const std::vector<Case> cases = {
        {"binary", binary, 0},
        {"binary after H00 2.1", "H00 2.1\n" + binary, 2},
        // Lines are cut at 87 characters: the rest starts a line of its own.
        {"long line, then S at its column 88", std::string(87, 'x') + "S" + std::string(30, 'x'),
         2},
        {"truncated S record", "S   1001.00   10", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.text);
        int header = 0, index = 0;
        char letter = 0;
        const int revision = Domain::DetectSpsFormatOfPath(path, &header, &index, &letter);
        if (c.revision != 0)
            EXPECT_EQ(revision, c.revision);
        else
            EXPECT_TRUE(revision == -1 || revision == 1 || revision == 2);
    }
}

// A source read to its end records its bytes' fingerprint in the log in place,
// under the name it was opened with; one read in part records nothing.
TEST_F(DataSource, AReadingToTheEndRecordsItsFingerprint) {
    const std::string text = "line one\nline two\r\nlast";
    const std::string plain = dir.File("plain.txt");
    WriteFile(plain, text);
    const std::string archive = dir.File("a.zip");
    testsupport::MakeZip(archive, {{"first.txt", text}, {"second.txt", text + "!"}});
    ContentFingerprint expected;
    expected.Add(text.data(), text.size());

    FingerprintLog log;
    FingerprintLogInstaller installed(log);
    auto readAll = [](Domain::TDataSource& source) {
        std::string line;
        while (source.ReadLine(line) > 0) {
        }
    };
    {
        int error = 0;
        auto source = Domain::OpenDataSourceQuietly(plain, 5, &error);
        ASSERT_TRUE(source);
        std::string line;
        source->ReadLine(line); // the first line only
    }
    EXPECT_EQ(log.Find(plain), "");
    for (const std::string& name :
         {plain, archive, archive + " > second.txt", archive + " > first.txt"}) {
        int error = 0;
        auto source = Domain::OpenDataSourceQuietly(name, 1024, &error);
        ASSERT_TRUE(source) << name;
        readAll(*source);
        source->Rewind();
        readAll(*source);
    }
    EXPECT_EQ(log.Find(plain), expected.Text());
    EXPECT_EQ(log.Find(archive), expected.Text()); // its first member
    EXPECT_EQ(log.Find(archive + " > first.txt"), expected.Text());
    EXPECT_NE(log.Find(archive + " > second.txt"), "");
    EXPECT_NE(log.Find(archive + " > second.txt"), expected.Text());
}
