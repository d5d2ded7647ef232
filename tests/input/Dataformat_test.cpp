#include "input/Dataformat.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

fbformat_struct Fixed(const std::string& text) {
    fbformat_struct f;
    CopyToCharBuffer(text, f.format, sizeof f.format);
    f.field_type = kFormatFixedWidth;
    return f;
}

fbformat_struct Delimited(const std::string& text, const std::string& delimiter,
                          bool ignoreConsecutive = false) {
    fbformat_struct f = Fixed(text);
    f.field_type = kFormatDelimited;
    CopyToCharBuffer(delimiter, f.delimiter, sizeof f.delimiter);
    f.ignore_consecutive = ignoreConsecutive;
    return f;
}

// A parser over one format with the reader's templates, as a reading holds them.
struct Parsed {
    explicit Parsed(const fbformat_struct& f) : parser(f, positionsInData, letters) {
        transponder.index = 1;
    }
    bool Check() { return ParseDataFormat(parser, hasTime); }
    bool Record(const std::string& line) {
        return ParseDataRecord(parser, line, source, transponder, obs, appended);
    }

    bool positionsInData = true; // the parser must reset both
    int letters = 99;
    bool hasTime = false;
    DataFormatParser parser;
    source_struct source;
    receiver_struct transponder;
    FB_struct obs;
    ObservationVector appended;
};

class DataFormatTest : public ::testing::Test {
protected:
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
};

} // namespace

TEST_F(DataFormatTest, FormatCheckTable) {
    const std::string incomplete = "Data file format specification is incomplete\nFormat:";
    // What the box says the format still lacks, one line each.
    const std::string noSource = "\nStill missing: the time (h) or the shotpoint number (s), or "
                                 "both the easting (E) and the northing (N)";
    const std::string noNumber = "\nStill missing: the receiver number (r)";
    const std::string noValue = "\nStill missing: a data value (x, or one of X, Y, H, L, B)";
    const std::string tooLong = "Data file format specification error\nFormat:";
    struct Case {
        const char* name;
        fbformat_struct format;
        bool ok;
        std::string message; // "" when no box
        bool hasTime;
        bool positions;
        int letters;
    };
    const Case cases[] = {
        {"rh lacks a value", Fixed("rh"), false, incomplete + "rh" + noValue, true, false, 0},
        {"hrx is complete", Fixed("hrx"), true, "", true, false, 0},
        {"ENrx is complete", Fixed("ENrx"), true, "", false, true, 0},
        {"E alone is not a source", Fixed("Erx"), false, incomplete + "Erx" + noSource, false, true,
         0},
        {"no receiver number", Fixed("hRx"), false, incomplete + "hRx" + noNumber, true, false, 0},
        {"help example", Fixed("   SSSS     ssss     RRRR rrrr n xxxxx"), true, "", false, false,
         0},
        {"day only is time", Fixed("dsrx"), true, "", true, false, 0},
        {"fixed counts first occurrences", Fixed("hrHHH LL"), true, "", true, false, 2},
        {"delimited counts every occurrence", Delimited("hrHH#L", ","), true, "", true, false, 3},
        {"Trackpoint X/Y", Delimited("rh###XY#g", " "), true, "", true, false, 2},
        {"10 delimited fields", Delimited("Ssdh#Rrxn#", ","), false, tooLong + "Ssdh#Rrxn#", true,
         false, 0},
        {"10 fields, incomplete first", Delimited("Ssdh#Rn###", ","), false,
         incomplete + "Ssdh#Rn###" + noNumber + noValue, true, false, 0},
        {"10 fixed columns are fine", Fixed("Ssdh#Rrxn#"), true, "", true, false, 0},
        {"empty", Fixed(""), false, incomplete + noSource + noNumber + noValue, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.Clear();
        Parsed p(c.format);
        EXPECT_FALSE(p.positionsInData);
        EXPECT_EQ(p.letters, 0);
        EXPECT_EQ(p.Check(), c.ok);
        EXPECT_EQ(p.hasTime, c.hasTime);
        EXPECT_EQ(p.positionsInData, c.positions);
        if (c.ok) {
            EXPECT_EQ(p.letters, c.letters);
        }
        const auto messages = bridge.Messages();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].kind, Ui::MessageKind::Error);
            EXPECT_EQ(messages[0].buttons, Ui::mbOK);
        }
    }
}

TEST_F(DataFormatTest, IncompleteFormatNamesItsFiles) {
    // The files of the format follow the format on a line of their own,
    // without their folder, before what the format lacks.
    const std::string head = "Data file format specification is incomplete\nFormat:rh";
    const std::string lacks = "\nStill missing: a data value (x, or one of X, Y, H, L, B)";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string details;
    };
    const Case cases[] = {
        {"no files given", {}, ""},
        {"one file", {"Data/line5001.fb"}, "\nData file: line5001.fb"},
        {"many files: the first five and how many more",
         {"/d/a.fb", "b.fb", "/d/c.zip > m.txt", "d.fb", "e.fb", "f.fb", "g.fb"},
         "\nData files: a.fb, b.fb, c.zip > m.txt, d.fb, e.fb and 2 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.Clear();
        Parsed p(Fixed("rh"));
        EXPECT_FALSE(ParseDataFormat(p.parser, p.hasTime, c.files));
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_EQ(bridge.Messages()[0].text, head + c.details + lacks);
    }
    // A complete format says nothing, whatever the files.
    bridge.Clear();
    Parsed complete(Fixed("hrx"));
    EXPECT_TRUE(ParseDataFormat(complete.parser, complete.hasTime, {"a.fb"}));
    EXPECT_TRUE(bridge.Messages().empty());
}

TEST_F(DataFormatTest, FixedWidthAndDelimitedExamples) {
    Parsed fixed(Fixed("   SSSS     ssss     RRRR rrrr n xxxxx"));
    ASSERT_TRUE(fixed.Check());
    EXPECT_FALSE(fixed.hasTime);
    ASSERT_TRUE(fixed.Record("ABC1001P001 1001 S01L1234 0101 1 768.5"));

    Parsed delimited(Delimited("Ss#Rrx", ","));
    ASSERT_TRUE(delimited.Check());
    ASSERT_TRUE(delimited.Record("1001,1001,skip,1234,0101,768.5"));

    for (Parsed* p : {&fixed, &delimited}) {
        EXPECT_EQ(p->source.line, 1001);
        EXPECT_EQ(p->source.point, 1001);
        EXPECT_EQ(p->transponder.line, 1234);
        EXPECT_EQ(p->transponder.number, 101);
        EXPECT_EQ(p->transponder.cable_offset, kMissingDouble);
        EXPECT_EQ(p->obs.raw, 768.5);
        EXPECT_EQ(p->obs.type, kObsPick);
        EXPECT_EQ(p->obs.extras, -1); // the defaults: nothing kept aside
        EXPECT_TRUE(p->appended.empty());
    }
    EXPECT_EQ(fixed.transponder.index, 1);     // "1" in the n column
    EXPECT_EQ(delimited.transponder.index, 0); // no n
}

TEST_F(DataFormatTest, FixedWidthColumnsAndSingleCharacters) {
    // x occurs at columns 10 and 14 with other letters between: it reads 10..14.
    Parsed p(Fixed("hhhhhhhh x r x  n T"));
    ASSERT_TRUE(p.Check());
    EXPECT_EQ(p.parser.FirstColumn(kLetterValue), 10);
    EXPECT_EQ(p.parser.Width(kLetterValue), 5);
    ASSERT_TRUE(p.Record("09:21:33 12350  A H"));
    EXPECT_EQ(p.source.seconds, 9 * 3600 + 21 * 60 + 33);
    EXPECT_EQ(p.obs.raw, 12350);
    EXPECT_EQ(p.transponder.number, 3);
    EXPECT_EQ(p.transponder.index, 10); // "A"
    EXPECT_EQ(p.obs.type, 'H');

    // A short line: columns past its end are blank; a blank type is a pick,
    // a blank index 1.
    ASSERT_TRUE(p.Record("10:00:00 70300"));
    EXPECT_EQ(p.source.seconds, 36000);
    EXPECT_EQ(p.obs.raw, 70300);
    EXPECT_EQ(p.transponder.index, 1);
    EXPECT_EQ(p.obs.type, kObsPick);
    // A line that ends before a number field has no number there.
    EXPECT_FALSE(p.Record("10:00:00 7"));
}

TEST_F(DataFormatTest, TimeFieldsDropFractions) {
    EXPECT_EQ(SecondsFromTimeText("09:21:33.75"), 33693);
    EXPECT_EQ(SecondsFromTimeText("09:21"), 9 * 3600 + 21 * 60);
    EXPECT_EQ(SecondsFromTimeText(""), 0);
    // Absurd hours wrap instead of overflowing.
    EXPECT_NO_FATAL_FAILURE(SecondsFromTimeText("2147483647:00:00"));

    Parsed p(Delimited("hrx", ","));
    ASSERT_TRUE(p.Check());
    ASSERT_TRUE(p.Record("09:21:33.75,12,768"));
    EXPECT_EQ(p.source.seconds, 33693);
    // The time field is cut at its delimiter before its parts are read, and
    // "9" is no time: not 9 h 2 min 68 s from the text that follows either.
    EXPECT_FALSE(p.Record("9,12,768.5"));
    EXPECT_EQ(p.source.seconds, 33693);
}

TEST_F(DataFormatTest, TrackpointRangeBearingRecord) {
    fbformat_struct f;
    ApplyPredefinedFormat(f, kFileFormatTrackpointRangeBearing);
    Parsed p(f);
    ASSERT_TRUE(p.Check());
    EXPECT_EQ(p.letters, 2);
    ASSERT_TRUE(p.Record("12   09:21:33  a   45.5    310.2"));
    EXPECT_EQ(p.transponder.number, 12);
    EXPECT_EQ(p.source.seconds, 33693);
    ASSERT_EQ(p.appended.size(), 2u);
    EXPECT_EQ(p.appended[0].type, kObsSlopeRange);
    EXPECT_EQ(p.appended[0].raw, 310.2);
    EXPECT_EQ(p.appended.Depth(p.appended[0]), kMissingDouble);
    EXPECT_EQ(p.appended[1].type, kObsBearing);
    EXPECT_NEAR(p.appended[1].raw, 45.5 * kDegreesToRadians, 1e-15);
}

TEST_F(DataFormatTest, ObservationLettersInOrderWithDepths) {
    // H keeps the z depth; L takes the Z depth, which the later letters keep.
    Parsed p(Delimited("hrzHLBXYZg", ","));
    ASSERT_FALSE(p.Check()); // ten fields: refused
    Parsed q(Delimited("hrzHLXYZg", ","));
    ASSERT_TRUE(q.Check());
    EXPECT_EQ(q.letters, 5);
    ASSERT_TRUE(q.Record("00:00:10,7,3.5,100,101,1,2,94,90"));
    ASSERT_EQ(q.appended.size(), 5u);
    const char types[] = {kObsHorizontalRange, kObsSlopeRange, kObsUsblX, kObsUsblY, kObsUsblZ};
    const double raws[] = {100, 101, 1, 2, 94};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(q.appended[i].type, types[i]);
        EXPECT_EQ(q.appended[i].raw, raws[i]);
        EXPECT_NEAR(q.appended.Gyro(q.appended[i]), 90 * kDegreesToRadians, 1e-15);
    }
    EXPECT_EQ(q.appended.Depth(q.appended[0]), 3.5);
    EXPECT_EQ(q.appended.Depth(q.appended[1]), 94);
    EXPECT_EQ(q.appended.Depth(q.appended[4]), 94);
    EXPECT_EQ(q.appended.extras.size(), 2u); // shared while the same
}

TEST_F(DataFormatTest, OneObservationFormatKeepsItsDepth) {
    Parsed p(Delimited("hrxz", ","));
    ASSERT_TRUE(p.Check());
    ASSERT_TRUE(p.Record("00:00:01,5,100.5,42"));
    EXPECT_EQ(p.appended.Depth(p.obs), 42);
    // An empty field is no depth: the record is refused, not read as 0.
    EXPECT_FALSE(p.Record("00:00:01,5,100.5,"));
}

TEST_F(DataFormatTest, TemplatesCarryUnfilledFields) {
    Parsed p(Delimited("hrx", ","));
    ASSERT_TRUE(p.Check());
    p.source.day = 42; // what the reader put there
    p.source.line = 7;
    p.transponder.line = 3; // e.g. from a header line
    ASSERT_TRUE(p.Record("01:00:00,5,100"));
    EXPECT_EQ(p.source.day, 42);
    EXPECT_EQ(p.source.line, 7);
    EXPECT_EQ(p.transponder.line, 3);
    EXPECT_EQ(p.source.seconds, 3600);
    ASSERT_TRUE(p.Record("01:00:10,6,101"));
    EXPECT_EQ(p.source.day, 42);
    EXPECT_EQ(p.transponder.number, 6);
}

TEST_F(DataFormatTest, OverrideLineAndOwnPositions) {
    fbformat_struct f = Delimited("ENRrx", " ", true);
    f.override_line = true;
    f.line_number = 77.5;
    Parsed p(f);
    ASSERT_TRUE(p.Check());
    EXPECT_TRUE(p.positionsInData);
    ASSERT_TRUE(p.Record("500100.5   6200200.25 12 101 1500"));
    EXPECT_EQ(p.transponder.line, 77.5);
    EXPECT_EQ(p.transponder.number, 101);
    ASSERT_TRUE(p.appended.HasOwnPosition(p.obs));
    EXPECT_EQ(p.appended.Extras(p.obs).own_easting, 500100.5);
    EXPECT_EQ(p.appended.Extras(p.obs).own_northing, 6200200.25);
}

TEST_F(DataFormatTest, DelimitedFieldCounts) {
    Parsed p(Delimited("Ss#Rrx", ","));
    ASSERT_TRUE(p.Check());
    // Fewer than three delimited fields and fewer fields than used: refused,
    // nothing stored.
    EXPECT_FALSE(p.Record("1001,1002,x"));
    EXPECT_EQ(p.source.line, 0);
    // Three delimiters, but letters past the last field: refused too, as the
    // letters would read nothing.
    p.obs.raw = 55;
    EXPECT_FALSE(p.Record("1001,1002,skip,1234"));
    EXPECT_EQ(p.transponder.line, 0);
    EXPECT_EQ(p.obs.raw, 55);
    ASSERT_TRUE(p.Record("1001,1002,skip,1234,0101,768.5,more,fields"));
    EXPECT_EQ(p.obs.raw, 768.5);

    // A three-letter format reads three-field records.
    Parsed q(Delimited("hrx", ","));
    ASSERT_TRUE(q.Check());
    EXPECT_TRUE(q.Record("00:00:05,12,768"));
    EXPECT_EQ(q.obs.raw, 768);
    EXPECT_FALSE(q.Record("00:00:05,12"));
}

TEST_F(DataFormatTest, DelimitersTabsAndRuns) {
    Parsed tab(Delimited("Ss#Rrx", "^t"));
    ASSERT_TRUE(tab.Check());
    EXPECT_EQ(tab.parser.DelimiterText(), "\t");
    ASSERT_TRUE(tab.Record("1001\t1002\tskip\t1234\t0101\t768.5"));
    EXPECT_EQ(tab.obs.raw, 768.5);
    EXPECT_EQ(tab.transponder.number, 101);

    // Without ignoring runs an empty field sits between two delimiters, and
    // an empty number field refuses the record.
    Parsed strict(Delimited("Ss#rx", " "));
    ASSERT_TRUE(strict.Check());
    ASSERT_TRUE(strict.Record("1 5  2 3"));
    EXPECT_EQ(strict.source.point, 5);
    EXPECT_EQ(strict.transponder.number, 2);
    EXPECT_EQ(strict.obs.raw, 3);
    EXPECT_FALSE(strict.Record("1  2 3 4"));

    Parsed loose(Delimited("Ssrx", " ", true));
    ASSERT_TRUE(loose.Check());
    ASSERT_TRUE(loose.Record("  1  2   3 4  "));
    EXPECT_EQ(loose.transponder.number, 3);
    EXPECT_EQ(loose.obs.raw, 4);

    // A multi-character delimiter, cut exactly.
    Parsed multi(Delimited("Ssrx", "::"));
    ASSERT_TRUE(multi.Check());
    ASSERT_TRUE(multi.Record("1::2::3::4.5"));
    EXPECT_EQ(multi.obs.raw, 4.5);

    // No delimiter at all: every record is refused, nothing is read.
    Parsed none(Delimited("Ssrx", ""));
    ASSERT_TRUE(none.Check());
    EXPECT_FALSE(none.Record("1,2,3,4"));
}

// A number field that holds no number, or one beyond the double range, or a
// number with more after it, or nothing, makes the record bad (nothing
// stored) instead of reading as 0 or as its leading digits.
TEST_F(DataFormatTest, NumberFieldsThatAreNoNumbersRefuseTheRecord) {
    struct Case {
        const char* record;
        bool accepted;
        double raw;
    };
    const Case cases[] = {
        {"200,1001,2000,5001,101,H,12.5", true, 12.5}, {"200,1001,2000,5001,101,H,nan", false, 0},
        {"200,1001,2000,5001,101,H,-inf", false, 0},   {"200,1001,2000,5001,101,H,abc", false, 0},
        {"200,1001,2000,5001,101,H,1e999", false, 0},  {"200,1001,2000,5001,nan,H,5", false, 0},
        {"200,inf,2000,5001,101,H,5", false, 0},       {"nan,1001,2000,5001,101,H,5", false, 0},
        {"200,1001,2000,5001,101,H,-.5", true, -0.5},  {"200,1001,2000,5001,101,H, 7x", false, 0},
        {"200,1001,2000,5001,101,H,", false, 0},       {"200,1001,2000,5001,101,H, 7 ", true, 7},
    };
    for (const Case& c : cases) {
        Parsed p(Delimited("dSsRrTH", ","));
        ASSERT_TRUE(p.Check());
        EXPECT_EQ(p.Record(c.record), c.accepted) << c.record;
        EXPECT_EQ(p.appended.size(), c.accepted ? 1u : 0u) << c.record;
        if (c.accepted) {
            EXPECT_EQ(p.appended.back().raw, c.raw) << c.record;
        }
    }
    // The same in fixed columns.
    Parsed fixed(Fixed("SSSSsssrrrxxxxx"));
    ASSERT_TRUE(fixed.Check());
    EXPECT_TRUE(fixed.Record("1001200101  2.5"));
    EXPECT_EQ(fixed.obs.raw, 2.5);
    EXPECT_FALSE(fixed.Record("1001200101  nan"));
}

// Number fields read bit for bit as the general conversion reads them,
// whether they take the short way (a sign, up to 15 digits, a dot) or not.
TEST_F(DataFormatTest, NumberFieldsReadAsTheGeneralConversion) {
    const char* const values[] = {"603.38",
                                  "-0",
                                  "+12.",
                                  ".5",
                                  "-.5",
                                  "0.1",
                                  "2.675",
                                  "123456789012345",
                                  "12345678901234.5",
                                  "1234567890123456",
                                  "000000000000001.25",
                                  "9007199254740993",
                                  "1.5.5",
                                  " 12 ",
                                  "1e3",
                                  "-2.5E-3",
                                  "7x",
                                  "0.000000000000001",
                                  "99999999999999.9",
                                  "6.4708321257442331",
                                  "103.03515748823385"};
    for (const char* value : values) {
        Parsed p(Delimited("Ssrx", ","));
        ASSERT_TRUE(p.Check());
        // A value with more after its number is no value (see above).
        const bool whole = std::string_view(value) != "1.5.5" && std::string_view(value) != "7x";
        ASSERT_EQ(p.Record(std::string("1,2,3,") + value), whole) << value;
        if (!whole)
            continue;
        const double expected = AtofDot(TrimView(value));
        EXPECT_EQ(std::memcmp(&p.obs.raw, &expected, sizeof expected), 0)
            << value << ": " << p.obs.raw << " against " << expected;
    }
    for (const char* time : {"08:07:30", "23:59:59.5", "08:07:301", "8:07:30", "08-07-30", "08:07",
                             "99:99:99", " 08:07:30"}) {
        const int64_t seconds = int64_t(AtoiDot(time)) * 3600 +
                                int64_t(AtoiDot(Tail(time, 3))) * 60 + AtoiDot(Tail(time, 6));
        EXPECT_EQ(SecondsFromTimeText(time), static_cast<int32_t>(seconds)) << time;
    }
}

// Fields are cut at every delimiter wherever it falls in the line, short
// lines and long, around every 16th and the 64th character.
TEST_F(DataFormatTest, DelimitedFieldsCutAtEveryLength) {
    const std::string tail = ",2,37,4.25";
    for (std::size_t length = tail.size() + 3; length <= 90; ++length) {
        for (const bool padFirst : {false, true}) {
            Parsed p(Delimited("S#srx", ","));
            ASSERT_TRUE(p.Check());
            const std::size_t pad = length - tail.size() - 3;
            const std::string record = padFirst ? std::string(pad, '0') + "1,z" + tail
                                                : "1,z" + std::string(pad, 'z') + tail;
            ASSERT_EQ(record.size(), length);
            ASSERT_TRUE(p.Record(record)) << record;
            EXPECT_EQ(p.source.line, 1) << record;
            EXPECT_EQ(p.source.point, 2) << record;
            EXPECT_EQ(p.transponder.number, 37) << record;
            EXPECT_EQ(p.obs.raw, 4.25) << record;
        }
    }
}

TEST_F(DataFormatTest, UncheckedFormatParsesNothing) {
    Parsed p(Fixed("hrx"));
    EXPECT_FALSE(p.Record("123"));
    Parsed bad(Fixed("rh"));
    EXPECT_FALSE(bad.Check());
    EXPECT_FALSE(bad.Record("12 09:00:00"));
}

// The dialog's fields as a record: trailing white space of the format string
// goes (leading blanks are columns and stay), the texts are cut to their
// buffers, the line number is read as far as it converts.
TEST(PredefinedFormats, FormatFromFields) {
    fbformat_struct f = DataFormatFromFields("  SSSS  rrr x \t\r\n", kFileFormatUser2,
                                             kFormatDelimited, "^t", true, true, " 12.5e1x");
    EXPECT_STREQ(f.format, "  SSSS  rrr x");
    EXPECT_EQ(f.file_format, kFileFormatUser2);
    EXPECT_EQ(f.field_type, kFormatDelimited);
    EXPECT_STREQ(f.delimiter, "^t");
    EXPECT_TRUE(f.ignore_consecutive);
    EXPECT_TRUE(f.override_line);
    EXPECT_DOUBLE_EQ(f.line_number, 125.0);

    // 8-bit bytes are not white space.
    f = DataFormatFromFields("hrx\xA0", 0, 0, "123456789", false, false, "1,5");
    EXPECT_STREQ(f.format, "hrx\xA0");
    EXPECT_STREQ(f.delimiter, "12345678");
    EXPECT_DOUBLE_EQ(f.line_number, 1.0);

    // A blank that a cut at 255 characters would leave at the end goes too.
    const std::string longText = std::string(254, 'x') + "  yy";
    f = DataFormatFromFields(longText, 0, 0, "", false, false, "");
    EXPECT_EQ(std::string(f.format), std::string(254, 'x'));
    EXPECT_DOUBLE_EQ(f.line_number, 0.0);
    EXPECT_STREQ(DataFormatFromFields(" \t ", 0, 0, "", false, false, "").format, "");
}

TEST(PredefinedFormats, ApplyAndCompare) {
    fbformat_struct f;
    CopyToCharBuffer("hrx", f.format, sizeof f.format);
    CopyToCharBuffer(",", f.delimiter, sizeof f.delimiter);

    fbformat_struct user = f;
    ApplyPredefinedFormat(user, kFileFormatUser2);
    EXPECT_STREQ(user.format, "hrx"); // the user's own string stays
    EXPECT_EQ(user.file_format, 1);

    fbformat_struct xy = f;
    ApplyPredefinedFormat(xy, kFileFormatTrackpointXY);
    EXPECT_STREQ(xy.format, "rh###XY#g");
    EXPECT_EQ(xy.field_type, kFormatDelimited);
    EXPECT_STREQ(xy.delimiter, " ");
    EXPECT_TRUE(xy.ignore_consecutive);

    fbformat_struct sps = xy;
    ApplyPredefinedFormat(sps, kFileFormatMarivaneSps21);
    EXPECT_EQ(sps.field_type, kFormatFixedWidth);
    EXPECT_STREQ(sps.format,
                 "SSSSSSSSSS ssssssssss ddd hhhhhhhh RRRRRRRRRR rrrrrrrrrr n T xxxxxxx");
    EXPECT_EQ(sps.file_format, 6);

    fbformat_struct outside = f;
    ApplyPredefinedFormat(outside, 42);
    EXPECT_EQ(outside.file_format, 0);

    // Equal formats compare equal whatever their buffers hold after the text.
    fbformat_struct same = f;
    same.format[sizeof same.format - 1] = 'x';
    same.format[std::strlen(same.format) + 1] = 'y';
    same.delimiter[sizeof same.delimiter - 1] = 'z';
    EXPECT_TRUE(DataFormatsEqual(f, same));
    fbformat_struct g = f;
    g.line_number = 5; // ignored while the override is off
    EXPECT_TRUE(DataFormatsEqual(f, g));
    g.override_line = true;
    EXPECT_FALSE(DataFormatsEqual(f, g));
    fbformat_struct h = g;
    EXPECT_TRUE(DataFormatsEqual(g, h));
    h.line_number = 6;
    EXPECT_FALSE(DataFormatsEqual(g, h));
    h = f;
    CopyToCharBuffer("hrx ", h.format, sizeof h.format);
    EXPECT_FALSE(DataFormatsEqual(f, h));
    h = f;
    h.ignore_consecutive = !f.ignore_consecutive;
    EXPECT_FALSE(DataFormatsEqual(f, h));

    // The Marivane layout reads its documented columns.
    bool positions = false;
    int letters = 0;
    DataFormatParser p(sps, positions, letters);
    bool hasTime = false;
    ASSERT_TRUE(ParseDataFormat(p, hasTime));
    const struct {
        int letter, first, width;
    } columns[] = {{kLetterSourceLine, 1, 10},    {kLetterShotpoint, 12, 10},
                   {kLetterDay, 23, 3},           {kLetterTime, 27, 8},
                   {kLetterReceiverLine, 36, 10}, {kLetterReceiverNumber, 47, 10},
                   {kLetterReceiverIndex, 58, 1}, {kLetterType, 60, 1},
                   {kLetterValue, 62, 7}};
    for (const auto& c : columns) {
        EXPECT_EQ(p.FirstColumn(c.letter), c.first) << kFormatLetters[c.letter];
        EXPECT_EQ(p.Width(c.letter), c.width) << kFormatLetters[c.letter];
    }
}

// Every field a record's format names must read whole as its type; a record
// with one that does not, or missing fields its format uses, is refused and
// stores nothing. The meanings the format gives blanks stay: a blank type is
// a pick, a blank index 1.
TEST_F(DataFormatTest, FieldsThatDoNotReadWholeRefuseTheRecord) {
    struct Case {
        const char* record;
        bool accepted;
    };
    const Case cases[] = {
        {"201,08:07:30,2003,1018,5001,1001,1,T,797.56", true},
        {"201,08:07:30.5,2003,1018,5001,1001,1,T,797.56", true},
        {"201,08:07:30,2003,1018,5001,1001,,,797.56", true}, // blank index and type
        {" 201 ,08:07:30 ,2003 , 1018,5001,1001,1 ,T ,797.56 ", true},
        {"201, 08:07:30,2003,1018,5001,1001,1,T,797.56", false}, // the hour's parts shift
        {"201,08:07:30,2003,1018,5001,1001,1,T,797.56abc", false},
        {"201,08:07:30,2003,1018,5001,1001,1,T,7 97.56", false},
        {"201,08:07:30,2003,1018,5001,1001,1,T,", false}, // an empty value
        {"201,08:07:30,2003,1018,5001,1001,1,T,  ", false},
        {"201,ab:cd:ef,2003,1018,5001,1001,1,T,797.56", false},
        {"201,8:07:30,2003,1018,5001,1001,1,T,797.56", false},
        {"201,08:07:30x,2003,1018,5001,1001,1,T,797.56", false},
        {"201,08-07-30,2003,1018,5001,1001,1,T,797.56", false},
        {"201,,2003,1018,5001,1001,1,T,797.56", false},
        {"201,08:07:30,2003,1018,5001,1001,1,Q,797.56", false}, // unknown type
        {"201,08:07:30,2003,1018,5001,1001,1,t,797.56", false},
        {"201,08:07:30,2003,1018,5001,1001,1,TT,797.56", false},
        {"201,08:07:30,2003,1018,5001,1001,1x,T,797.56", false},
        {"20x,08:07:30,2003,1018,5001,1001,1,T,797.56", false},
        {"201.5,08:07:30,2003,1018,5001,1001,1,T,797.56", false},
        {",08:07:30,2003,1018,5001,1001,1,T,797.56", false},
        {"201,08:07:30,2003,1018,5001,10a1,1,T,797.56", false},
        {"201,08:07:30,2003,1018", false}, // 4 of its 9 fields
        {"201,08:07:30,2003,1018,5001,1001,1,T", false},
    };
    for (const Case& c : cases) {
        Parsed p(Delimited("dhSsRrnTx", ","));
        ASSERT_TRUE(p.Check());
        p.source.line = 77; // what a refused record must leave alone
        p.obs.raw = 77;
        EXPECT_EQ(p.Record(c.record), c.accepted) << c.record;
        EXPECT_TRUE(p.appended.empty()) << c.record;
        if (c.accepted) {
            EXPECT_EQ(p.source.day, 201) << c.record;
            EXPECT_EQ(p.source.seconds, 8 * 3600 + 7 * 60 + 30) << c.record;
            EXPECT_EQ(p.source.line, 2003) << c.record;
            EXPECT_EQ(p.transponder.number, 1001) << c.record;
            EXPECT_EQ(p.transponder.index, 1) << c.record;
            EXPECT_EQ(p.obs.type, kObsPick) << c.record;
            EXPECT_EQ(p.obs.raw, 797.56) << c.record;
        }
    }

    // Fixed columns: the value and the type are checked the same way; a line
    // that ends before a number field has none.
    fbformat_struct sps;
    ApplyPredefinedFormat(sps, kFileFormatMarivaneSps21);
    const std::string good = "      2003       1018 201 08:07:30       5001       1001 1 T  797.56";
    const Case fixed[] = {
        {good.c_str(), true},
        {"      2003       1018 201 08:07:30       5001       1001 1 H  797.5x", false},
        {"      2003       1018 201 08:07:30       5001       1001 1 Q  797.56", false},
        {"      2003       1018 201 ab:cd:ef       5001       1001 1 T  797.56", false},
        {"      2003       1018 201 08:07:30       5001       1001 1 T", false},
        {"      2003       1018 201 08:07:30       5001       1001 1 T       ", false},
        {"      2003       1018 201 08:07:30       5001", false},
    };
    for (const Case& c : fixed) {
        Parsed p(sps);
        ASSERT_TRUE(p.Check());
        EXPECT_EQ(p.Record(c.record), c.accepted) << c.record;
    }

    // The observation letters of a several-observation format as well.
    fbformat_struct xy;
    ApplyPredefinedFormat(xy, kFileFormatTrackpointXY);
    for (const Case& c : std::vector<Case>{{"12 09:21:33 a b c 10.5 -3.25 x 45", true},
                                           {"12 09:21:33 a b c 10.5 -3.25x x 45", false},
                                           {"12 09:21:33 a b c 10.5 nan x 45", false},
                                           {"12 09:21:33 a b c 10.5", false}}) {
        Parsed p(xy);
        ASSERT_TRUE(p.Check());
        EXPECT_EQ(p.Record(c.record), c.accepted) << c.record;
        EXPECT_EQ(p.appended.size(), c.accepted ? 2u : 0u) << c.record;
    }
}
