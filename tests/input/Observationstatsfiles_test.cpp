#include "input/Observationstatsfiles.h"

#include "Statsfilesfixture.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "testsupport/Testsupport.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    ASSERT_TRUE(
        ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders, false));
    for (int i : kSaved)
        ExpectRestored(s.observations[i], i);
    for (int i : {10, 11, 14, 15}) // constraints of unconstrained transponders
        ExpectUntouched(s.observations[i]);
    EXPECT_TRUE(bridge_.Messages().empty());
    // The file may be read again: it is the same.
    EXPECT_TRUE(
        ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders, false));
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
    EXPECT_TRUE(
        ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders, false));
    for (int i = 0; i < 8; ++i)
        ExpectRestored(s.observations[i], i);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text,
              "Number of saved observations does not match number of observations read from "
              "files.\n\nObservation statistics may be incorrect.");
    EXPECT_EQ(bridge_.Messages()[0].kind, Ui::MessageKind::Error);
}

// Fewer records than saved observations (here a last record cut short, which
// is never a record) fail the reading itself: no observation changes.
TEST_F(ObservationStatsFile, FewerRecordsThanSavedObservationsApplyNothing) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    const std::string golden = ReadFile(GoldenPath("golden.osf"));
    WriteFile(path_, golden.substr(0, golden.size() - 1));
    std::string failure;
    EXPECT_FALSE(ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders,
                                          false, {}, &failure));
    for (const FB_struct& o : s.observations)
        ExpectUntouched(o);
    EXPECT_EQ(failure, "the file holds 11 records for the 12 saved observations");
    EXPECT_TRUE(bridge_.Messages().empty());
}

// A record is applied only to the observation the writer wrote it from: its
// key fields byte for byte, and values the writer writes. One bad record
// anywhere applies none, and the failure names it.
TEST_F(ObservationStatsFile, ARecordThatIsNotItsObservationsAppliesNothing) {
    struct Case {
        const char* name;
        std::function<void(Survey&, std::string&)> damage;
        std::string failure;
    };
    auto putF64 = [](std::string& bytes, std::size_t at, double v) {
        const uint64_t u = std::bit_cast<uint64_t>(v);
        for (int k = 0; k < 8; ++k)
            bytes[at + k] = static_cast<char>((u >> (8 * k)) & 0xff);
    };
    constexpr std::size_t r = kObservationStatsRecordSize;
    const std::string belongs = "belongs to another observation than the one it falls on";
    const Case cases[] = {
        {"two observations swapped",
         [](Survey& s, std::string&) { std::swap(s.observations[0], s.observations[1]); },
         "record 1 " + belongs},
        {"another source point", [](Survey& s, std::string&) { s.sources[2].point += 1; },
         "record 3 " + belongs},
        {"another transponder number", [&](Survey&, std::string& b) { putF64(b, 4 * r + 24, 12); },
         "record 5 " + belongs},
        {"a source where it has none", [&](Survey&, std::string& b) { putF64(b, 6 * r + 0, 101); },
         "record 7 " + belongs},
        {"the constrained flag", [](Survey&, std::string& b) { b[2 * r + 77] = 0; },
         "record 3 " + belongs},
        {"a status that does not exist", [](Survey&, std::string& b) { b[5 * r + 72] = 6; },
         "record 6 holds an observation status that does not exist"},
        {"a negative status",
         [](Survey&, std::string& b) { b[5 * r + 75] = static_cast<char>(0x80); },
         "record 6 holds an observation status that does not exist"},
        {"a pick-plot flag of 2", [](Survey&, std::string& b) { b[11 * r + 76] = 2; },
         "record 12 holds a pick-plot flag other than 0 or 1"},
        {"a w-test that is no number",
         [&](Survey&, std::string& b) { putF64(b, 8 * r + 64, std::nan("")); },
         "record 9 holds a value that is not a finite number"},
        {"an infinite computed value",
         [&](Survey&, std::string& b) { putF64(b, 8 * r + 48, HUGE_VAL); },
         "record 9 holds a value that is not a finite number"},
        {"a negative SD", [&](Survey&, std::string& b) { putF64(b, 10 * r + 32, -3.4e193); },
         "record 11 holds a negative standard deviation or MDB"},
        {"a byte of the padding", [](Survey&, std::string& b) { b[3 * r + 140] = 1; },
         "record 4 holds bytes where the layout leaves zeros"},
        {"a byte between the flags and the MDB", [](Survey&, std::string& b) { b[78] = 1; },
         "record 1 holds bytes where the layout leaves zeros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = GoldenSurvey();
        std::string bytes = ReadFile(GoldenPath("golden.osf"));
        c.damage(s, bytes);
        WriteFile(path_, bytes);
        ClearResults(s.observations);
        std::string failure;
        EXPECT_FALSE(ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders,
                                              false, {}, &failure));
        EXPECT_EQ(failure, c.failure);
        for (const FB_struct& o : s.observations)
            ExpectUntouched(o);
    }
    EXPECT_TRUE(bridge_.Messages().empty());
}

TEST_F(ObservationStatsFile, MissingFileOrStopRequestReadsNothing) {
    Survey s = GoldenSurvey();
    ClearResults(s.observations);
    EXPECT_FALSE(
        ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders, false));
    std::filesystem::copy_file(GoldenPath("golden.osf"), path_);
    EXPECT_FALSE(
        ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders, true));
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

namespace {

// A survey large enough for the writer's and the reader's threads and blocks
// (many blocks of records, several parts of the vector), with every kind of
// observation the writer treats apart: constraints of constrained and of
// unconstrained transponders, observations without a source or with one past
// the sources, and observations that no transponder claimed.
Survey LargeSurvey(std::size_t count) {
    Survey s;
    for (int k = 0; k < 5000; ++k) {
        source_struct src;
        src.line = 1000.0 + k / 100;
        src.point = 0.5 * (k % 100);
        s.sources.push_back(src);
    }
    for (int t = 0; t < 300; ++t) {
        receiver_struct r = Transponder(5000 + t / 30, t % 30, 1);
        r.constrained = t % 7 == 0;
        s.transponders.push_back(r);
    }
    uint64_t x = 88172645463325252ull; // xorshift: the same survey every time
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (std::size_t i = 0; i < count; ++i) {
        FB_struct o;
        const uint64_t r = next();
        o.type = r % 10 == 0 ? kObsEasting : (r % 10 == 1 ? kObsNorthing : kObsPick);
        o.source_index = static_cast<int32_t>(r % 5003) - 1;             // -1 .. 5001
        o.transponder_index = static_cast<int32_t>((r >> 16) % 303) - 1; // -1 .. 301
        o.sd = static_cast<double>(next() % 1000) / 7.0;
        o.adjusted = static_cast<double>(next()) * 1e-12;
        o.computed = -static_cast<double>(next() % 100000) / 3.0;
        o.residual = static_cast<double>(static_cast<int64_t>(next())) * 1e-15;
        o.w_test = static_cast<double>(next() % 997) - 498.5;
        o.mdb = static_cast<double>(next() % 123457) / 11.0;
        o.status = static_cast<int32_t>(next() % 6);
        o.pick_plot = next() % 2 == 0;
        s.observations.push_back(o);
    }
    return s;
}

void PutLE(std::string& bytes, std::size_t at, uint64_t value, int width) {
    for (int k = 0; k < width; ++k)
        bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
}

// The file as the record layout defines it, one record after the other,
// assembled here independently of the writer.
std::string ExpectedFile(const Survey& s) {
    std::string bytes;
    for (const FB_struct& o : s.observations) {
        const bool ownTransponder =
            o.transponder_index >= 0 &&
            o.transponder_index < static_cast<int32_t>(s.transponders.size());
        const receiver_struct* t = ownTransponder ? &s.transponders[o.transponder_index] : nullptr;
        if ((o.type == kObsEasting || o.type == kObsNorthing) && !(t && t->constrained))
            continue;
        std::string r(kObservationStatsRecordSize, '\0');
        auto f64 = [&r](std::size_t at, double v) { PutLE(r, at, std::bit_cast<uint64_t>(v), 8); };
        if (o.source_index >= 0 && o.source_index < static_cast<int32_t>(s.sources.size())) {
            f64(0, s.sources[o.source_index].line);
            f64(8, s.sources[o.source_index].point);
        }
        if (t) {
            f64(16, t->line);
            f64(24, t->number);
            r[77] = t->constrained ? 1 : 0;
        }
        f64(32, o.sd);
        f64(40, o.adjusted);
        f64(48, o.computed);
        f64(56, o.residual);
        f64(64, o.w_test);
        PutLE(r, 72, static_cast<uint32_t>(o.status), 4);
        r[76] = o.pick_plot ? 1 : 0;
        f64(80, o.mdb);
        bytes += r;
    }
    return bytes;
}

bool SameResults(const FB_struct& a, const FB_struct& b) {
    return a.sd == b.sd && a.adjusted == b.adjusted && a.computed == b.computed &&
           a.residual == b.residual && a.w_test == b.w_test && a.mdb == b.mdb &&
           a.status == b.status && a.pick_plot == b.pick_plot;
}

} // namespace

// Hundreds of thousands of observations go through the writer's threads and
// blocks and the reader's parts: the bytes are the layout's, record for
// record, with and without a window waiting on the calling thread, and they
// read back into the observations they came from.
TEST_F(ObservationStatsFile, LargeSurveyWritesTheLayoutsBytesAndReadsThemBack) {
    const Survey s = LargeSurvey(300001);
    const std::string expected = ExpectedFile(s);
    ASSERT_GT(expected.size() / kObservationStatsRecordSize, 200000u);

    ASSERT_TRUE(WriteObservationStatsFile(project_, s.observations, s.sources, s.transponders));
    EXPECT_TRUE(ReadFile(path_) == expected) << "the file differs from the record layout";

    const std::thread::id caller = std::this_thread::get_id();
    int busyCalls = 0;
    bool busyOnCaller = true;
    auto busy = [&] {
        ++busyCalls;
        busyOnCaller = busyOnCaller && std::this_thread::get_id() == caller;
    };
    std::filesystem::remove(path_);
    ASSERT_TRUE(
        WriteObservationStatsFile(project_, s.observations, s.sources, s.transponders, busy));
    EXPECT_TRUE(ReadFile(path_) == expected) << "the file differs from the record layout";
    EXPECT_GE(busyCalls, 1);

    Survey read = s;
    ClearResults(read.observations);
    busyCalls = 0;
    ASSERT_TRUE(ReadObservationStatsFile(project_, read.observations, read.sources,
                                         read.transponders, false, busy));
    EXPECT_GE(busyCalls, 1);
    EXPECT_TRUE(busyOnCaller);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < s.observations.size(); ++i) {
        const bool saved = IsSavedObservation(s.observations[i], s.transponders);
        const bool ok = saved ? SameResults(read.observations[i], s.observations[i])
                              : read.observations[i].status == -1;
        differing += ok ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(bridge_.Messages().empty());
}

// Records are matched by position across the reader's parts: a file cut short
// in a later part restores nothing (fewer records than saved observations),
// one with a record too many restores all and says so once, and damage in the
// middle of a part (a megabyte of other bytes, the size unchanged) restores
// nothing and names the first record it reaches.
TEST_F(ObservationStatsFile, LargeSurveyReadsByPositionWhenTheCountsDiffer) {
    const Survey s = LargeSurvey(300001);
    const std::string expected = ExpectedFile(s);
    const std::size_t records = expected.size() / kObservationStatsRecordSize;
    const std::size_t kept = records * 4 / 5;
    std::string damaged = expected;
    const std::size_t damageAt = 20000000 + 37;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t k = 0; k < 1000000; ++k) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        damaged[damageAt + k] = static_cast<char>(x >> 56);
    }

    struct Case {
        const char* name;
        std::string file;
        std::size_t restored;
        std::size_t messages;
        std::string failure;
    };
    const Case cases[] = {
        {"cut short", expected.substr(0, kept * kObservationStatsRecordSize + 100), 0, 0,
         Format("the file holds %zu records for the %zu saved observations", kept, records)},
        {"one record too many", expected + std::string(kObservationStatsRecordSize, '\0'), records,
         1, ""},
        {"damaged in the middle", damaged, 0, 0,
         Format("record %zu belongs to another observation than the one it falls on",
                damageAt / kObservationStatsRecordSize + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path_, c.file);
        Survey read = s;
        ClearResults(read.observations);
        const std::size_t messagesBefore = bridge_.Messages().size();
        std::string failure;
        EXPECT_EQ(ReadObservationStatsFile(project_, read.observations, read.sources,
                                           read.transponders, false, {}, &failure),
                  c.failure.empty());
        EXPECT_EQ(failure, c.failure);
        std::size_t restored = 0, wrong = 0;
        for (std::size_t i = 0; i < s.observations.size(); ++i) {
            if (!IsSavedObservation(s.observations[i], s.transponders)) {
                wrong += read.observations[i].status == -1 ? 0 : 1;
                continue;
            }
            const FB_struct& o = read.observations[i];
            const bool ok = restored < c.restored ? SameResults(o, s.observations[i])
                                                  : o.status == -1 && o.sd == -1;
            wrong += ok ? 0 : 1;
            ++restored;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(bridge_.Messages().size() - messagesBefore, c.messages);
    }
}

// A write that fails in the middle of a large file, while the encoding
// threads are ahead of it, ends (no thread left waiting), reports the file
// once and leaves the old file whole.
TEST_F(ObservationStatsFile, LargeWriteFailingHalfwayKeepsTheOldFile) {
    const Survey s = LargeSurvey(300001);
    const std::string old(7 * kObservationStatsRecordSize, 'x');
    WriteFile(path_, old);
    bool ok;
    {
        FileSizeLimit limit(10 * 1000 * 1000);
        ok = WriteObservationStatsFile(project_, s.observations, s.sources, s.transponders, [] {});
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(path_), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
    ASSERT_EQ(bridge_.Messages().size(), 1u);
    EXPECT_EQ(bridge_.Messages()[0].text.rfind("File: " + path_ + " - ", 0), 0u);
}

// All or nothing across the reader's parts: a file cut short while it is read
// (by the busy hook, which runs once the file is measured and before the
// parts read) changes no observation, and the cause is given.
TEST_F(ObservationStatsFile, AFileCutShortWhileItIsReadChangesNothing) {
    const Survey s = LargeSurvey(300001);
    WriteFile(path_, ExpectedFile(s));
    Survey read = s;
    ClearResults(read.observations);
    const ObservationVector before = read.observations;
    bool cut = false;
    std::string failure;
    EXPECT_FALSE(ReadObservationStatsFile(
        project_, read.observations, read.sources, read.transponders, false,
        [&] {
            if (!cut)
                std::filesystem::resize_file(path_, 100000 * kObservationStatsRecordSize);
            cut = true;
        },
        &failure));
    ASSERT_TRUE(cut);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += SameResults(read.observations[i], before[i]) ? 0 : 1;
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(failure.rfind("the file became shorter while it was read", 0), 0u) << failure;
    EXPECT_TRUE(bridge_.Messages().empty());
}

// A FIFO named like the file is not opened for reading (that would wait for a
// writer), nor is a folder: nothing read, and the cause given.
TEST_F(ObservationStatsFile, AFifoOrAFolderInPlaceOfTheFileIsNotWaitedFor) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    for (const char* what : {"fifo", "folder"}) {
        SCOPED_TRACE(what);
        if (std::string(what) == "folder") {
            std::filesystem::remove(path_);
            std::filesystem::create_directory(path_);
        }
        Survey s = GoldenSurvey();
        ClearResults(s.observations);
        std::string failure;
        auto reading = std::async(std::launch::async, [&] {
            return ReadObservationStatsFile(project_, s.observations, s.sources, s.transponders,
                                            false, {}, &failure);
        });
        if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the reader waits for a writer";
            ::close(::open(path_.c_str(), O_WRONLY)); // lets it go
        }
        EXPECT_FALSE(reading.get());
        EXPECT_FALSE(failure.empty());
        for (const FB_struct& o : s.observations)
            ExpectUntouched(o);
    }
}
