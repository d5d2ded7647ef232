/*
 * Checks that the transponder statistics file written from the golden survey matches the committed
 * golden bytes and that reading it back restores each transponder's fields. The reader checks
 * every record before it applies any, so damaged records, a missing file, a stop request or a FIFO
 * leave the vector unchanged. A truncated last record is skipped while the earlier records are
 * still applied. Each test gets its own temporary directory and a scripted UI bridge installed for
 * its lifetime, which collects any message the code under test would show. The statistics path
 * comes from the project path with ".rsf" in place of ".fbp".
 */
#include "input/Transponderstatsfiles.h"

#include "Statsfilesfixture.h"
#include "common/Scriptedbridge.h"
#include "engine/Computeparms.h"
#include "testsupport/Testsupport.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace statsfixture;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Three transponders as the readers make them, before the file is read.
ReceiverVector FreshTransponders() {
    ReceiverVector v{Transponder(5001, 11, 1), Transponder(5001, 12, 1), Transponder(5002, 7.5, 2)};
    for (receiver_struct& t : v) {
        // Sets -1 positions and set code 77 as markers, so a test can tell whether any record was
        // applied to a transponder.
        t.current_easting = t.current_northing = t.current_depth = -1;
        t.set_code = 77;
    }
    return v;
}

class TransponderStatsFile : public ::testing::Test {
protected:
    // bridge_ is declared before installed_, so the bridge already exists when it is installed and
    // is destroyed only after the installer.
    TransponderStatsFile() : installed_(bridge_) {}

    TempDir dir_;
    Ui::ScriptedUiBridge bridge_;
    Ui::BridgeInstaller installed_;
    // dir_ is declared first, so it exists when these paths are built from it.
    std::string project_ = dir_.File("survey.fbp");
    std::string path_ = dir_.File("survey.rsf");
};

} // namespace

TEST_F(TransponderStatsFile, WritesTheGoldenBytesAndSavesStatusFiveAsOne) {
    Survey s = GoldenSurvey();
    ASSERT_TRUE(WriteTransponderStatsFile(project_, s.transponders));
    const std::string bytes = ReadFile(path_);
    // Three records of fixed size; the 1176 bytes named in the file-size test give 392 bytes per
    // record.
    EXPECT_EQ(bytes.size(), 3 * kTransponderStatsRecordSize);
    EXPECT_TRUE(bytes == ReadFile(GoldenPath("golden.rsf"))) << "differs from the golden file";
    // Saving status 5 as 1 changes the caller's vector as well as the file.
    EXPECT_EQ(s.transponders[1].status, 1); // in memory too
    EXPECT_EQ(s.transponders[0].status, 3);
    EXPECT_EQ(TransponderStatsFileName("/p/q.fbp"), "/p/q.rsf");

    // Written while a window waits on this thread: the same bytes.
    Survey again = GoldenSurvey();
    // Removing the first file makes the second write create it anew, so the comparison cannot pass
    // on leftover bytes.
    std::filesystem::remove(path_);
    int busyCalls = 0;
    // With a callback given, the writer must call it at least once and still produce the same
    // bytes.
    ASSERT_TRUE(WriteTransponderStatsFile(project_, again.transponders, [&] { ++busyCalls; }));
    EXPECT_GE(busyCalls, 1);
    EXPECT_TRUE(ReadFile(path_) == bytes) << "differs when written with a waiting window";
}

TEST_F(TransponderStatsFile, ReadsTheGoldenFileBack) {
    ReceiverVector v = FreshTransponders();
    std::filesystem::copy_file(GoldenPath("golden.rsf"), path_);
    ASSERT_TRUE(ReadTransponderStatsFile(project_, v, false));

    const receiver_struct& a = v[0]; // solved: its computed position, result valid
    EXPECT_EQ(a.status, 3);
    EXPECT_TRUE(a.result_valid);
    EXPECT_EQ(a.current_easting, 1000.5);
    EXPECT_EQ(a.current_northing, 2000.25);
    EXPECT_EQ(a.current_depth, 30.125);
    // The saved set code 2003 is not restored, and the marker 77 is replaced too.
    EXPECT_EQ(a.set_code, kNoSetCode); // names no set of this session
    // The file keeps no reliability observation: none is named.
    EXPECT_EQ(a.reliability_observation, -1);
    EXPECT_TRUE(a.selected);
    EXPECT_EQ(a.semi_major, 1.5f);
    EXPECT_EQ(a.semi_minor, 0.75f);
    EXPECT_EQ(a.orientation, 0.5f);
    EXPECT_EQ(a.depth_sd, 0.25f);
    EXPECT_EQ(a.ext_reliability, 2.5f);
    EXPECT_EQ(a.unit_variance, 1.125f);
    EXPECT_EQ(a.iterations, 4);
    EXPECT_EQ(a.degrees_of_freedom, 7);
    EXPECT_EQ(a.symmetry_e, 12.5f);
    EXPECT_EQ(a.symmetry_n, -3.25f);
    EXPECT_EQ(a.observation_count, 8);
    EXPECT_EQ(a.rejected_count, 1);
    EXPECT_FALSE(a.constrained);
    EXPECT_TRUE(a.depth_known);
    EXPECT_EQ(a.coefficient_count, 3);
    EXPECT_EQ(a.coefficients[1], -0.25);
    EXPECT_EQ(a.coefficients[3], 0.0);

    const receiver_struct& b = v[1]; // failed: the preplot it had, not result valid
    EXPECT_EQ(b.status, 1);
    EXPECT_FALSE(b.result_valid);
    // A failed transponder takes its preplot 1101 as its current position, not the saved 1100.75.
    EXPECT_EQ(b.current_easting, 1101);
    EXPECT_EQ(b.current_northing, 2101);
    EXPECT_EQ(b.current_depth, 32);
    EXPECT_EQ(b.failures, 0x44);
    EXPECT_FALSE(b.selected);
    EXPECT_TRUE(b.constrained);
    EXPECT_FALSE(b.depth_known);
    EXPECT_EQ(b.set_code, kNoSetCode);

    // The third transponder was saved with the default status 0; its current easting becomes its
    // preplot 1200.
    EXPECT_EQ(v[2].status, 0);
    EXPECT_EQ(v[2].current_easting, 1200);
    EXPECT_EQ(v[2].coefficient_count, 10);
    EXPECT_EQ(v[2].coefficients[9], 5.0);
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(TransponderStatsFile, TruncatedLastRecordIsNeverApplied) {
    ReceiverVector v = FreshTransponders();
    const std::string golden = ReadFile(GoldenPath("golden.rsf"));
    // Cutting 200 bytes from 1176 leaves 976, which is two whole records and part of the third,
    // and the read still returns true.
    WriteFile(path_, golden.substr(0, golden.size() - 200));
    ASSERT_TRUE(ReadTransponderStatsFile(project_, v, false));
    EXPECT_EQ(v[0].status, 3);
    EXPECT_EQ(v[1].current_easting, 1101);
    EXPECT_EQ(v[2].current_easting, -1); // keeps what the readers gave it
    EXPECT_EQ(v[2].set_code, 77);

    // More records than transponders: the extra ones are passed over.
    ReceiverVector one = FreshTransponders();
    // One transponder against three records in the file: the read succeeds and fills only the
    // first.
    one.resize(1);
    std::filesystem::remove(path_);
    std::filesystem::copy_file(GoldenPath("golden.rsf"), path_);
    EXPECT_TRUE(ReadTransponderStatsFile(project_, one, false));
    EXPECT_EQ(one[0].current_easting, 1000.5);
}

// Every record is checked before any is applied: one that the writer cannot
// have written changes no transponder, and the failure names it. A damaged
// coefficient count, in particular, never makes a reader index past the ten
// slots.
TEST_F(TransponderStatsFile, ARecordTheWriterCannotHaveWrittenAppliesNothing) {
    constexpr std::size_t r = kTransponderStatsRecordSize;
    // Writes the value little-endian at byte offset `at`; offsets past r or 2r fall in the second
    // or third record, which failure messages number from 1.
    auto putF64 = [](std::string& bytes, std::size_t at, double v) {
        const uint64_t u = std::bit_cast<uint64_t>(v);
        for (int k = 0; k < 8; ++k)
            bytes[at + k] = static_cast<char>((u >> (8 * k)) & 0xff);
    };
    auto putI32 = [](std::string& bytes, std::size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
    };
    // The second record solved, with a position that no survey has.
    auto solvedAt = [&](double easting) {
        // Also sets the second record's status to 3, the solved status, so the record is read as
        // solved with that position.
        return [=](std::string& b) {
            putI32(b, r + 16, 3);
            putF64(b, r + 0, easting);
        };
    };
    const std::string position =
        "record 2 holds a position that is not a finite number within 1e9 m";
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string failure;
    };
    // Offset 52 holds the coefficient count and the coefficients follow from offset 56, eight
    // bytes each. Status 5 is rejected because the writer saves it as 1.
    const Case cases[] = {
        {"easting NaN", solvedAt(std::nan("")), position},
        {"easting inf", solvedAt(HUGE_VAL), position},
        {"easting 1e300", solvedAt(1e300), position},
        {"depth -1e10", [&](std::string& b) { putF64(b, r + 152, -1e10); }, position},
        {"status 42", [&](std::string& b) { putI32(b, r + 16, 42); },
         "record 2 holds a transponder status that the file does not keep"},
        {"status -7", [&](std::string& b) { putI32(b, r + 16, -7); },
         "record 2 holds a transponder status that the file does not keep"},
        {"status 5", [&](std::string& b) { putI32(b, r + 16, 5); },
         "record 2 holds a transponder status that the file does not keep"},
        {"failure bit 12", [](std::string& b) { b[2 * r + 21] = 0x10; },
         "record 3 holds a failure reason that does not exist"},
        {"selected 2", [](std::string& b) { b[22] = 2; },
         "record 1 holds a flag other than 0 or 1"},
        {"depth known 7", [](std::string& b) { b[2 * r + 172] = 7; },
         "record 3 holds a flag other than 0 or 1"},
        {"set code -2", [&](std::string& b) { putI32(b, 24, -2); },
         "record 1 holds a set code that names no set"},
        {"coefficient count 50", [&](std::string& b) { putI32(b, 52, 50); },
         "record 1 holds a count out of its range"},
        {"coefficient count -1", [&](std::string& b) { putI32(b, 52, -1); },
         "record 1 holds a count out of its range"},
        {"negative observation count", [&](std::string& b) { putI32(b, r + 164, -1); },
         "record 2 holds a count out of its range"},
        {"a coefficient beyond the count", [&](std::string& b) { putF64(b, 56 + 8 * 5, 2.5); },
         "record 1 holds a coefficient that the writer does not write"},
        {"a coefficient that is no number",
         [&](std::string& b) { putF64(b, 2 * r + 56, std::nan("")); },
         "record 3 holds a coefficient that the writer does not write"},
        {"unit variance inf",
         [](std::string& b) {
             const uint32_t inf = std::bit_cast<uint32_t>(HUGE_VALF);
             for (int k = 0; k < 4; ++k)
                 b[36 + k] = static_cast<char>((inf >> (8 * k)) & 0xff);
         },
         "record 1 holds a value that is not a finite number"},
        {"the byte after the selected flag", [](std::string& b) { b[r + 23] = 1; },
         "record 2 holds bytes where the layout leaves zeros"},
        {"the padding at the end", [](std::string& b) { b[3 * r - 1] = 1; },
         "record 3 holds bytes where the layout leaves zeros"},
    };
    // Each case starts again from the golden bytes, so one damage never carries into the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = ReadFile(GoldenPath("golden.rsf"));
        c.damage(bytes);
        WriteFile(path_, bytes);
        ReceiverVector v = FreshTransponders();
        std::string failure;
        EXPECT_FALSE(ReadTransponderStatsFile(project_, v, false, &failure));
        EXPECT_EQ(failure, c.failure);
        // All three transponders must keep their markers, including those whose records come
        // before the damaged one.
        for (const receiver_struct& t : v) {
            EXPECT_EQ(t.current_easting, -1);
            EXPECT_EQ(t.set_code, 77);
            EXPECT_EQ(t.status, 0);
        }
    }
    // A failed read shows no message; the reason comes back only through the failure argument.
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(TransponderStatsFile, MissingFileOrStopRequestReadsNothing) {
    ReceiverVector v = FreshTransponders();
    // No file exists yet.
    EXPECT_FALSE(ReadTransponderStatsFile(project_, v, false));
    std::filesystem::copy_file(GoldenPath("golden.rsf"), path_);
    // The stop flag makes the read fail even though the file is there.
    EXPECT_FALSE(ReadTransponderStatsFile(project_, v, true));
    EXPECT_EQ(v[0].current_easting, -1);
    EXPECT_EQ(v[0].set_code, 77);
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(TransponderStatsFile, FailedWriteKeepsTheOldFile) {
    Survey s = GoldenSurvey();
    const std::string old = ReadFile(GoldenPath("golden.rsf")).substr(0, 400);
    WriteFile(path_, old);
    bool ok;
    {
        // While the limit lives, any write past 500 bytes fails with EFBIG, and SIGXFSZ is ignored
        // so the process is not killed. The block ends the limit before the checks below.
        FileSizeLimit limit(500); // the new file would need 1176 bytes
        ok = WriteTransponderStatsFile(project_, s.transponders);
    }
    EXPECT_FALSE(ok);
    // The 400-byte file from before the write is still there unchanged.
    EXPECT_EQ(ReadFile(path_), old);
    // Only the old file is in the directory, so the failed write leaves no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    // The message shown to the user starts with the full path.
    EXPECT_EQ(bridge_.Messages()[0].text.rfind("File: " + path_ + " - ", 0), 0u);
}

// A FIFO named like the file is not opened for reading: that would wait for a
// writer.
TEST_F(TransponderStatsFile, AFifoInPlaceOfTheFileIsNotWaitedFor) {
    // A FIFO opened for reading blocks until a writer opens it, so the read runs on another
    // thread.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    ReceiverVector t = FreshTransponders();
    auto reading = std::async(std::launch::async,
                              [&] { return ReadTransponderStatsFile(project_, t, false); });
    // After ten seconds the test opens the write end so the blocked reader can return and get()
    // does not hang.
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the reader waits for a writer";
        ::close(::open(path_.c_str(), O_WRONLY)); // lets it go
    }
    EXPECT_FALSE(reading.get());
    // 77 is the marker from FreshTransponders, so nothing was applied to the first transponder.
    EXPECT_EQ(t[0].set_code, 77);
}
