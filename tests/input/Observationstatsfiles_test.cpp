#include "input/Observationstatsfiles.h"

#include "Statsfilesfixture.h"
#include "common/Scriptedbridge.h"
#include "testsupport/Testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace statsfixture;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Indexes of the golden survey's observations that the file holds: the ten
// data observations and the E and N of the constrained second transponder.
const int kSaved[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13};

void ClearResults(ObservationVector& observations) {
    for (FB_struct& o : observations) {
        o.sd = o.adjusted = o.computed = o.residual = o.w_test = o.mdb = -1;
        o.status = -1;
        o.pick_plot = true;
    }
}

// The results that the golden survey gave observation i.
void ExpectRestored(const FB_struct& o, int i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.sd, 0.5 * (i + 1));
    EXPECT_EQ(o.adjusted, 100.25 + i);
    EXPECT_EQ(o.computed, 100.0 + i);
    EXPECT_EQ(o.residual, 0.25 - 0.125 * i);
    EXPECT_EQ(o.w_test, 0.5 * i - 1.0);
    EXPECT_EQ(o.mdb, 2.0 + 0.25 * i);
    EXPECT_EQ(o.status, i % 6);
    EXPECT_EQ(o.pick_plot, i % 2 == 0);
}

void ExpectUntouched(const FB_struct& o) {
    EXPECT_EQ(o.sd, -1);
    EXPECT_EQ(o.mdb, -1);
    EXPECT_EQ(o.status, -1);
    EXPECT_TRUE(o.pick_plot);
}

class ObservationStatsFile : public ::testing::Test {
protected:
    ObservationStatsFile() : installed_(bridge_) {}

    TempDir dir_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installed_;
    std::string project_ = dir_.File("survey.fbp");
    std::string path_ = dir_.File("survey.osf");
};

} // namespace

TEST_F(ObservationStatsFile, WritesTheGoldenBytes) {
    Survey s = GoldenSurvey();
    ASSERT_TRUE(WriteObservationStatsFile(project_, s.observations, s.sources, s.transponders));
    const std::string bytes = ReadFile(path_);
    EXPECT_EQ(bytes.size(), 12 * kObservationStatsRecordSize);
    EXPECT_TRUE(bytes == ReadFile(GoldenPath("golden.osf"))) << "differs from the golden file";
    EXPECT_TRUE(bridge_.Messages().empty());
    EXPECT_EQ(ObservationStatsFileName(dir_.File("a.b/p.fbp")), dir_.File("a.b/p.osf"));
}

TEST_F(ObservationStatsFile, ReadsTheGoldenFileBackByPosition) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    std::filesystem::copy_file(GoldenPath("golden.osf"), path_);
    ASSERT_TRUE(ReadObservationStatsFile(project_, s.observations, s.transponders, false));
    for (int i : kSaved)
        ExpectRestored(s.observations[i], i);
    for (int i : {10, 11, 14, 15}) // constraints of unconstrained transponders
        ExpectUntouched(s.observations[i]);
    EXPECT_TRUE(bridge_.Messages().empty());
    // The file may be read again: it is the same.
    EXPECT_TRUE(ReadObservationStatsFile(project_, s.observations, s.transponders, false));
}

TEST_F(ObservationStatsFile, ConstraintsWithoutAConstrainedTransponderAreNotSaved) {
    ReceiverVector transponders(1);
    FB_struct east;
    east.type = kObsEasting;
    FB_struct pick;
    EXPECT_FALSE(IsSavedObservation(east, transponders)); // no transponder at all
    EXPECT_TRUE(IsSavedObservation(pick, transponders));
    east.transponder_index = 0;
    EXPECT_FALSE(IsSavedObservation(east, transponders));
    transponders[0].constrained = true;
    EXPECT_TRUE(IsSavedObservation(east, transponders));
    east.transponder_index = 1; // beyond the vector
    EXPECT_FALSE(IsSavedObservation(east, transponders));
}

TEST_F(ObservationStatsFile, ExtraRecordsGiveOneMessageAndStillRead) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    s.observations.resize(8); // fewer observations read than were saved
    std::filesystem::copy_file(GoldenPath("golden.osf"), path_);
    EXPECT_TRUE(ReadObservationStatsFile(project_, s.observations, s.transponders, false));
    for (int i = 0; i < 8; ++i)
        ExpectRestored(s.observations[i], i);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text,
              "Number of saved observations does not match number of observations read from "
              "files.\n\nObservation statistics may be incorrect.");
    EXPECT_EQ(bridge_.Messages()[0].kind, Ui::MessageKind::Error);
}

TEST_F(ObservationStatsFile, TruncatedLastRecordIsNeverApplied) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    const std::string golden = ReadFile(GoldenPath("golden.osf"));
    WriteFile(path_, golden.substr(0, golden.size() - 1));
    ASSERT_TRUE(ReadObservationStatsFile(project_, s.observations, s.transponders, false));
    for (int k = 0; k < 11; ++k)
        ExpectRestored(s.observations[kSaved[k]], kSaved[k]);
    ExpectUntouched(s.observations[13]); // its record lost a byte
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(ObservationStatsFile, MissingFileOrStopRequestReadsNothing) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    EXPECT_FALSE(ReadObservationStatsFile(project_, s.observations, s.transponders, false));
    std::filesystem::copy_file(GoldenPath("golden.osf"), path_);
    EXPECT_FALSE(ReadObservationStatsFile(project_, s.observations, s.transponders, true));
    for (const FB_struct& o : s.observations)
        ExpectUntouched(o);
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(ObservationStatsFile, FailedWriteKeepsTheOldFile) {
    Survey s = GoldenSurvey();
    const std::string old(3 * kObservationStatsRecordSize, 'x');
    WriteFile(path_, old);
    bool ok;
    {
        FileSizeLimit limit(1000); // the new file would need 1728 bytes
        ok = WriteObservationStatsFile(project_, s.observations, s.sources, s.transponders);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(path_), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text.rfind("File: " + path_ + " - ", 0), 0u);

    // A folder that does not exist cannot even be opened: the same box, false.
    EXPECT_FALSE(WriteObservationStatsFile(dir_.File("none/p.fbp"), s.observations, s.sources,
                                           s.transponders));
    EXPECT_EQ(bridge_.Messages().size(), 2u);
}
