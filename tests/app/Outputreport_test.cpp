#include "app/Outputreport.h"

#include "app/Outputgolden.h"
#include "common/Fileutils.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using outputgolden::ExpectMatchesGolden;
using outputgolden::FixedTime;
using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

receiver_struct Transponder(bool valid, int32_t setCode) {
    receiver_struct t;
    t.result_valid = valid;
    t.status = valid ? kRxSolved : kRxFailed;
    t.set_code = setCode;
    return t;
}

// Three parameter sets that differ in every column the report shows, and two
// rejection-limit sets.
struct Sets {
    std::vector<compute_parms_struct> parms = std::vector<compute_parms_struct>(3);
    std::vector<rejection_parms_struct> limits = std::vector<rejection_parms_struct>(2);

    Sets() {
        compute_parms_struct& a = parms[0]; // depth computed, auto reject at 95 %
        a.Compute_Depth = true;
        a.Poly_Order = 3;
        a.Test_Type = 1;
        SetTestLevels(a, 2, 2);
        compute_parms_struct& b = parms[1]; // depths given, auto weight
        b.Use_Cable_Depth = true;
        b.Cable_Depth = 12.5f;
        b.Use_Pinger_Depth = true;
        b.Pinger_Depth = 6.25f;
        b.Scale = 1.0005f;
        b.Poly_Order = 4;
        b.Min_Pick_Time = 180;
        b.Max_Pick_Time = 3500;
        b.Default_Fb_Sd = 4.5f;
        b.Default_Acoustic_Sd = 1.5f;
        b.Default_Bearing_Sd = 0.5f;
        b.Tat = 12.3f;
        b.Constrained_Sd = 25;
        b.Max_Iterations = 30;
        b.Convergence = 0.005f;
        b.Force_Uv = true;
        b.Rx_Int = 75.5f;
        b.Test_Type = 2;
        compute_parms_struct& c = parms[2]; // depth from the file, no testing
        c.Test_Type = 0;
        limits[0] = {50, 5, 5, 3, 60, false};
        limits[1] = {25.5f, 2.5f, 3.25f, 1.5f, 45, false};
    }
};

const std::vector<std::string> kLines = {
    "      5001        101    1 solved",
    "      5001        102    1 failed      Too few observations",
};

struct ReportCase {
    const char* name;
    std::vector<receiver_struct> transponders;
};

class ComputeReportGolden : public ::testing::TestWithParam<ReportCase> {};

} // namespace

TEST_P(ComputeReportGolden, Matches) {
    const ReportCase& c = GetParam();
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    Sets sets;
    ComputeReportName name = ChooseComputeReportName(dir.Path().string());
    ASSERT_TRUE(
        WriteComputeReport(name, sets.parms, sets.limits, c.transponders, kLines, FixedTime));
    EXPECT_EQ(name.file_name, dir.File("fbreport.00.txt"));
    EXPECT_TRUE(name.written);
    EXPECT_TRUE(bridge.Messages().empty());
    ExpectMatchesGolden(dir.Path(), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComputeReportGolden,
    ::testing::Values(
        // Every solved transponder used parameter set 2 and rejection set 1;
        // the failed one names set 3 and marks nothing.
        ReportCase{"compute_one_column",
                   {Transponder(true, 1000), Transponder(false, 2001), Transponder(true, 1000)}},
        // Nothing solved: the labels with no columns, the header and the lines.
        ReportCase{"compute_no_solved", {Transponder(false, 0), Transponder(false, 1001)}},
        // All three sets: cable depth given / computed / from file, testing
        // off in the third (blanks), both rejection sets.
        ReportCase{"compute_three_columns",
                   {Transponder(true, 2001), Transponder(true, 0), Transponder(true, 1000),
                    Transponder(true, 7)}}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(ComputeReport, InUseFlagsFollowTheSolvedTransponders) {
    Sets sets;
    sets.parms[0].In_Use = true; // stale flags of an earlier report are cleared
    sets.limits[1].In_Use = true;
    // Codes naming sets outside the arrays, or negative, mark nothing.
    const ReceiverVector transponders = {Transponder(true, 2000), Transponder(true, 5001),
                                         Transponder(true, -1), Transponder(false, 0)};
    MarkSetsInUse(sets.parms, sets.limits, transponders);
    EXPECT_FALSE(sets.parms[0].In_Use);
    EXPECT_FALSE(sets.parms[1].In_Use);
    EXPECT_TRUE(sets.parms[2].In_Use);
    EXPECT_TRUE(sets.limits[0].In_Use);
    EXPECT_TRUE(sets.limits[1].In_Use);

    // A result restored from the statistics file names no set, however many
    // there are (the code once split into limit set 999).
    sets.limits.resize(1000);
    MarkSetsInUse(sets.parms, sets.limits, {Transponder(true, kNoSetCode)});
    EXPECT_FALSE(sets.parms[0].In_Use);
    EXPECT_FALSE(sets.limits[999].In_Use);
}

TEST(ComputeReport, AFailedCreateIsReportedAndChangesNothing) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    Sets sets;
    ComputeReportName name = ChooseComputeReportName((dir.Path() / "missing").string());
    const std::vector<std::string> lines = kLines;
    EXPECT_FALSE(WriteComputeReport(name, sets.parms, sets.limits, {Transponder(true, 0)}, lines,
                                    FixedTime));
    EXPECT_FALSE(name.written);
    EXPECT_EQ(lines, kLines);
    EXPECT_FALSE(sets.parms[0].In_Use);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Error);
    EXPECT_THAT(bridge.Messages()[0].text, HasSubstr("File: " + name.file_name + " - "));
}

TEST(ComputeReport, NeverOverwritesAFileThatAppearedAfterTheNameWasChosen) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    TempDir dir;
    Sets sets;
    ComputeReportName name = ChooseComputeReportName(dir.Path().string());
    ASSERT_EQ(name.file_name, dir.File("fbreport.00.txt"));
    WriteFile(dir.File("fbreport.00.txt"), "another run's report");

    ASSERT_TRUE(WriteComputeReport(name, sets.parms, sets.limits, {}, kLines, FixedTime));
    EXPECT_EQ(name.file_name, dir.File("fbreport.01.txt"));
    EXPECT_EQ(ReadFile(dir.File("fbreport.00.txt")), "another run's report");

    // Report pressed again in the same run: the same file, written anew.
    ASSERT_TRUE(WriteComputeReport(name, sets.parms, sets.limits, {}, {"more"}, FixedTime));
    EXPECT_EQ(name.file_name, dir.File("fbreport.01.txt"));
    EXPECT_THAT(ReadFile(name.file_name), HasSubstr("\r\nmore\r\n"));
    EXPECT_FALSE(FileExists(dir.File("fbreport.02.txt")));
}

TEST(ReportDateTime, EnglishTwelveHourClock) {
    struct Case {
        int year, month, day, hour, minute;
        const char* text;
    };
    const Case cases[] = {
        {2024, 3, 7, 14, 5, "Thursday 07 March 2024 - 02:05pm"},
        {2024, 3, 7, 0, 0, "Thursday 07 March 2024 - 12:00am"},
        {2024, 3, 7, 12, 30, "Thursday 07 March 2024 - 12:30pm"},
        {2024, 2, 29, 11, 59, "Thursday 29 February 2024 - 11:59am"},
        {2000, 1, 1, 23, 1, "Saturday 01 January 2000 - 11:01pm"},
        {2023, 12, 31, 9, 9, "Sunday 31 December 2023 - 09:09am"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_wday = 3; // ignored: the weekday comes from the date
        EXPECT_EQ(FormatReportDateTime(t), c.text);
    }
}

TEST(ReportText, LineEndsBecomeCrLfOnce) {
    EXPECT_EQ(ToCrLf("a\nb\r\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(ToCrLf("\n"), "\r\n");
    EXPECT_EQ(ToCrLf(""), "");
}
