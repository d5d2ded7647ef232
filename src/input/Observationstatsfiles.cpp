#include "input/Observationstatsfiles.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"
#include "common/Memoryhints.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Threadparts.h"
#include "common/Uibridge.h"
#include "engine/Computeparms.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace binfields;

namespace {

// The writer assembles the records of this many observations at a time in one
// buffer (at most 2.4 MB), which goes to the file in one write.
constexpr std::size_t kObservationsPerChunk = 16384;
// The reader takes this many records (1.2 MB) in one read.
constexpr std::size_t kRecordsPerRead = 8192;
// A part of the observation vector that the reader gives a thread of its own
// holds at least this many observations.
constexpr std::size_t kMinObservationsPerPart = 65536;
constexpr unsigned kMaxEncoders = 4;
constexpr unsigned kMaxReadParts = 8;

// Field offsets of a record.
constexpr std::size_t kSourceLine = 0;
constexpr std::size_t kSourcePoint = 8;
constexpr std::size_t kTransponderLine = 16;
constexpr std::size_t kTransponderNumber = 24;
constexpr std::size_t kSd = 32;
constexpr std::size_t kAdjusted = 40;
constexpr std::size_t kComputed = 48;
constexpr std::size_t kResidual = 56;
constexpr std::size_t kWTest = 64;
constexpr std::size_t kStatus = 72;
constexpr std::size_t kPickPlot = 76;
constexpr std::size_t kConstrained = 77;
constexpr std::size_t kMdb = 80;

const receiver_struct* TransponderOf(const FB_struct& o, const ReceiverVector& transponders) {
    if (o.transponder_index < 0 || o.transponder_index >= static_cast<int>(transponders.size()))
        return nullptr;
    return &transponders[o.transponder_index];
}

// Writes the key of o's record, its first kSd bytes: its source's line and
// point and its transponder's line and number, zero for one it has not.
// Returns its transponder, null when it has none.
const receiver_struct* EncodeRecordKey(const FB_struct& o, const SourceVector& sources,
                                       const ReceiverVector& transponders, unsigned char* key) {
    std::memset(key, 0, kSd);
    if (o.source_index >= 0 && o.source_index < static_cast<int>(sources.size())) {
        PutF64(key, kSourceLine, sources[o.source_index].line);
        PutF64(key, kSourcePoint, sources[o.source_index].point);
    }
    const receiver_struct* t = TransponderOf(o, transponders);
    if (t) {
        PutF64(key, kTransponderLine, t->line);
        PutF64(key, kTransponderNumber, t->number);
    }
    return t;
}

void EncodeRecord(const FB_struct& o, const SourceVector& sources,
                  const ReceiverVector& transponders, unsigned char* record) {
    std::memset(record + kSd, 0, kObservationStatsRecordSize - kSd);
    // An observation that no transponder claimed is saved as unconstrained,
    // with zero as its transponder's line and number.
    if (const receiver_struct* t = EncodeRecordKey(o, sources, transponders, record))
        PutBool(record, kConstrained, t->constrained);
    PutF64(record, kSd, o.sd);
    PutF64(record, kAdjusted, o.adjusted);
    PutF64(record, kComputed, o.computed);
    PutF64(record, kResidual, o.residual);
    PutF64(record, kWTest, o.w_test);
    PutI32(record, kStatus, o.status);
    PutBool(record, kPickPlot, o.pick_plot);
    PutF64(record, kMdb, o.mdb);
}

// Encodes the saved observations of [begin, end) into bytes; returns the
// number of bytes used.
std::size_t EncodeChunk(const ObservationVector& observations, std::size_t begin, std::size_t end,
                        const SourceVector& sources, const ReceiverVector& transponders,
                        unsigned char* bytes) {
    std::size_t used = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const FB_struct& o = observations[i];
        if (!IsSavedObservation(o, transponders))
            continue;
        EncodeRecord(o, sources, transponders, bytes + used);
        used += kObservationStatsRecordSize;
    }
    return used;
}

// Runs fn(0) .. fn(count - 1), fn(0) on this thread and the others on threads
// of their own; a thread that cannot be started leaves its call to this one.
void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& fn) {
    std::vector<std::thread> threads;
    std::vector<std::size_t> left;
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back(fn, k);
        } catch (const std::system_error&) {
            left.push_back(k);
        }
    }
    if (count > 0)
        fn(0);
    for (std::size_t k : left)
        fn(k);
    for (std::thread& t : threads)
        t.join();
}

// Writes the records of every saved observation, in vector order. Encoder
// threads fill a ring of chunk buffers, each chunk in the slot of its number;
// this thread writes the chunks in their order, and a slot is filled again
// only once its chunk is written, so the bytes are those of one pass.
bool WriteRecords(SafeFileWriter& writer, const ObservationVector& observations,
                  const SourceVector& sources, const ReceiverVector& transponders) {
    const std::size_t n = observations.size();
    const std::size_t chunks = (n + kObservationsPerChunk - 1) / kObservationsPerChunk;
    const std::size_t chunkBytes = kObservationsPerChunk * kObservationStatsRecordSize;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t encoders = std::min<std::size_t>({cores - 1, kMaxEncoders, chunks});

    auto oneByOne = [&] {
        std::vector<unsigned char> bytes(chunkBytes);
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t begin = c * kObservationsPerChunk;
            const std::size_t used =
                EncodeChunk(observations, begin, std::min(n, begin + kObservationsPerChunk),
                            sources, transponders, bytes.data());
            if (!writer.Write(bytes.data(), used))
                return false;
        }
        return true;
    };
    if (encoders <= 1)
        return oneByOne();

    struct Slot {
        std::vector<unsigned char> bytes;
        std::size_t used = 0;
        std::size_t chunk = SIZE_MAX; // the chunk the bytes hold, once encoded
    };
    const std::size_t slotCount = 2 * encoders;
    std::vector<Slot> slots(slotCount);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t written = 0; // chunks written so far
    bool failed = false;
    std::atomic<std::size_t> nextChunk{0};

    auto encode = [&](std::size_t) {
        for (;;) {
            const std::size_t c = nextChunk.fetch_add(1);
            if (c >= chunks)
                return;
            Slot& slot = slots[c % slotCount];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failed || c < written + slotCount; });
                if (failed)
                    return;
            }
            if (slot.bytes.size() < chunkBytes)
                slot.bytes.resize(chunkBytes);
            const std::size_t begin = c * kObservationsPerChunk;
            const std::size_t used =
                EncodeChunk(observations, begin, std::min(n, begin + kObservationsPerChunk),
                            sources, transponders, slot.bytes.data());
            {
                std::lock_guard lock(mutex);
                slot.used = used;
                slot.chunk = c;
            }
            changed.notify_all();
        }
    };

    bool ok = true;
    auto write = [&] {
        for (std::size_t c = 0; c < chunks && ok; ++c) {
            Slot& slot = slots[c % slotCount];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slot.chunk == c; });
            }
            ok = writer.Write(slot.bytes.data(), slot.used);
            {
                std::lock_guard lock(mutex);
                if (ok)
                    ++written;
                else
                    failed = true;
            }
            changed.notify_all();
        }
    };

    // This thread writes, the others encode: every chunk is claimed by a
    // running encoder, so the writer never waits for one that nobody makes.
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < encoders; ++k) {
        try {
            threads.emplace_back(encode, k);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty())
        return oneByOne();
    write();
    for (std::thread& t : threads)
        t.join();
    return ok;
}

// Reads up to n bytes at offset; the count read, or -1 on a read error.
std::ptrdiff_t ReadFullyAt(int fd, unsigned char* buffer, std::size_t n, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buffer + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<std::ptrdiff_t>(got);
}

// What a record sets in its observation, held between the reading of the
// whole file and its application.
// No member initialisers: the stage of millions of records is allocated
// without clearing and faulted in by one request; clearing it page by page
// took longer than the whole reading.
struct StagedRecord {
    double sd;
    double adjusted;
    double computed;
    double residual;
    double w_test;
    double mdb;
    int32_t status;
    bool pick_plot;
};

// The records read, in file order; every one of [0, size) is written by the
// reading before any is read.
struct StagedRecords {
    std::unique_ptr<StagedRecord[]> records;
    std::size_t size = 0;
};

void StageRecord(const unsigned char* record, StagedRecord& r) {
    r.sd = GetF64(record, kSd);
    r.adjusted = GetF64(record, kAdjusted);
    r.computed = GetF64(record, kComputed);
    r.residual = GetF64(record, kResidual);
    r.w_test = GetF64(record, kWTest);
    r.mdb = GetF64(record, kMdb);
    r.status = GetI32(record, kStatus);
    r.pick_plot = GetBool(record, kPickPlot);
}

void ApplyStaged(const StagedRecord& r, FB_struct& o) {
    o.sd = r.sd;
    o.adjusted = r.adjusted;
    o.computed = r.computed;
    o.residual = r.residual;
    o.w_test = r.w_test;
    o.mdb = r.mdb;
    o.status = r.status;
    o.pick_plot = r.pick_plot;
}

// How a part's reading ended.
struct PartReading {
    int errorNumber = 0;       // a read error's errno
    std::uint64_t shortAt = 0; // the record where the file ended too soon
    bool shortened = false;
    // The part's first record that cannot be its observation's, and why.
    std::uint64_t badAt = 0;
    const char* badWhy = nullptr;
};

// The bytes the writer leaves zero.
constexpr std::array<std::pair<std::size_t, std::size_t>, 2> kZeroBytes = {
    std::pair<std::size_t, std::size_t>{78, 80}, {88, kObservationStatsRecordSize}};

// Why a record cannot be the one the writer wrote for this observation; null
// when it can. Its key fields must be those the writer takes from the
// observation (its source's line and point, its transponder's line, number
// and constrained flag, compared byte for byte), and its values what the
// writer writes from a survey: a known status, a flag of 0 or 1, finite
// numbers, no negative SD or MDB, and zeros where the layout has them.
const char* RecordFault(const unsigned char* record, const FB_struct& o,
                        const SourceVector& sources, const ReceiverVector& transponders) {
    unsigned char key[kSd];
    const receiver_struct* t = EncodeRecordKey(o, sources, transponders, key);
    if (std::memcmp(record, key, sizeof key) != 0 ||
        record[kConstrained] != ((t && t->constrained) ? 1 : 0))
        return "belongs to another observation than the one it falls on";
    const int32_t status = GetI32(record, kStatus);
    if (status < kObsNotUsed || status > kObsGated)
        return "holds an observation status that does not exist";
    if (record[kPickPlot] > 1)
        return "holds a pick-plot flag other than 0 or 1";
    for (const std::size_t at : {kSd, kAdjusted, kComputed, kResidual, kWTest, kMdb})
        if (!std::isfinite(GetF64(record, at)))
            return "holds a value that is not a finite number";
    if (GetF64(record, kSd) < 0 || GetF64(record, kMdb) < 0)
        return "holds a negative standard deviation or MDB";
    for (const auto& [from, to] : kZeroBytes)
        for (std::size_t k = from; k < to; ++k)
            if (record[k] != 0)
                return "holds bytes where the layout leaves zeros";
    return nullptr;
}

// Reads records [begin, end) of the file into staged[begin, end), checking
// each against its observation: the saved observations of the vector from
// firstObservation on, in order.
PartReading StagePart(int fd, StagedRecords& staged, std::uint64_t begin, std::uint64_t end,
                      const ObservationVector& observations, std::size_t firstObservation,
                      const SourceVector& sources, const ReceiverVector& transponders) {
    PartReading result;
    std::vector<unsigned char> buffer;
    std::size_t i = firstObservation;
    for (std::uint64_t record = begin; record < end;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - record, kRecordsPerRead));
        if (buffer.size() < want * kObservationStatsRecordSize)
            buffer.resize(want * kObservationStatsRecordSize);
        const std::ptrdiff_t got =
            ReadFullyAt(fd, buffer.data(), want * kObservationStatsRecordSize,
                        record * kObservationStatsRecordSize);
        if (got < 0) {
            result.errorNumber = errno ? errno : EIO;
            return result;
        }
        const std::size_t whole = static_cast<std::size_t>(got) / kObservationStatsRecordSize;
        for (std::size_t k = 0; k < whole; ++k) {
            const unsigned char* bytes = buffer.data() + k * kObservationStatsRecordSize;
            while (!IsSavedObservation(observations[i], transponders))
                ++i;
            if (const char* why = RecordFault(bytes, observations[i], sources, transponders)) {
                result.badAt = record + k;
                result.badWhy = why;
                return result;
            }
            StageRecord(bytes, staged.records[static_cast<std::size_t>(record + k)]);
            ++i;
        }
        if (whole < want) {
            // The file grew shorter since it was measured.
            result.shortened = true;
            result.shortAt = record + whole;
            return result;
        }
        record += want;
    }
    return result;
}

// Applies staged records, in order from first, to the saved observations of
// [begin, end) while records remain.
void ApplyPart(const StagedRecords& staged, ObservationVector& observations, std::size_t begin,
               std::size_t end, const ReceiverVector& transponders, std::uint64_t first) {
    std::uint64_t record = first;
    for (std::size_t i = begin; i < end && record < staged.size; ++i) {
        FB_struct& o = observations[i];
        if (!IsSavedObservation(o, transponders))
            continue;
        ApplyStaged(staged.records[static_cast<std::size_t>(record)], o);
        ++record;
    }
}

// Why a reading that applied nothing failed: fewer records than saved
// observations, else the first part's read error, cut or bad record.
std::string ReadingFailure(const std::vector<PartReading>& readings, std::uint64_t records,
                           std::uint64_t total) {
    if (records < total)
        return Format("the file holds %llu records for the %llu saved observations",
                      static_cast<unsigned long long>(records),
                      static_cast<unsigned long long>(total));
    for (const PartReading& r : readings) {
        if (r.errorNumber != 0)
            return std::strerror(r.errorNumber);
        if (r.shortened)
            return Format("the file became shorter while it was read (it ended at record %llu "
                          "of %llu)",
                          static_cast<unsigned long long>(r.shortAt),
                          static_cast<unsigned long long>(total));
        if (r.badWhy)
            return Format("record %llu %s", static_cast<unsigned long long>(r.badAt + 1), r.badWhy);
    }
    return "the file could not be read";
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

} // namespace

std::string ObservationStatsFileName(const std::string& projectPath) {
    return PathWithoutExtension(projectPath) + ".osf";
}

bool IsSavedObservation(const FB_struct& observation, const ReceiverVector& transponders) {
    if (observation.type != kObsEasting && observation.type != kObsNorthing)
        return true;
    const receiver_struct* t = TransponderOf(observation, transponders);
    return t && t->constrained;
}

bool WriteObservationStatsFile(const std::string& projectPath,
                               const ObservationVector& observations, const SourceVector& sources,
                               const ReceiverVector& transponders,
                               const StatsFileBusyHook& whileBusy) {
    const std::string path = ObservationStatsFileName(projectPath);
    SafeFileWriter writer(path);
    bool written = false;
    RunWhileBusy(
        [&] {
            written = writer.Open() && WriteRecords(writer, observations, sources, transponders) &&
                      writer.Commit();
        },
        whileBusy);
    if (written)
        return true;
    writer.Abort();
    ShowFileError(path, writer.ErrorNumber());
    return false;
}

int OpenStatsFileForReading(const std::string& path, int& errorNumber) {
    const int fd = OpenRegularFileForReading(path, errorNumber);
    if (fd < 0)
        return -1;
    // The readers count records from the size: one they could not count is
    // refused as well.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        errorNumber = kNotRegularFileError;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string StatsFileOpenFailure(int errorNumber) {
    return errorNumber == kNotRegularFileError ? std::string("it is not a regular file")
                                               : std::strerror(errorNumber);
}

bool ReadObservationStatsFile(const std::string& projectPath, ObservationVector& observations,
                              const SourceVector& sources, const ReceiverVector& transponders,
                              bool stopRequested, const StatsFileBusyHook& whileBusy,
                              std::string* failure) {
    if (failure)
        failure->clear();
    const std::string path = ObservationStatsFileName(projectPath);
    int openError = 0;
    const int fd = OpenStatsFileForReading(path, openError);
    if (fd < 0) {
        // Missing is no failure: there is nothing to read.
        if (failure && openError != ENOENT)
            *failure = StatsFileOpenFailure(openError);
        return false;
    }
    FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (failure)
            *failure = std::strerror(errno);
        return false;
    }
    if (stopRequested)
        return false;

    Ui::CursorGuard hourglass(Ui::Cursor::HourGlass);
    // Whole records only: a truncated last record is never applied.
    const std::uint64_t records =
        static_cast<std::uint64_t>(st.st_size) / kObservationStatsRecordSize;

    // The vector is cut into parts, each counted on a thread of its own: a
    // part's first record is the count of saved observations before it.
    const std::size_t n = observations.size();
    const std::size_t parts = std::clamp<std::size_t>(
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxReadParts), 1,
        std::max<std::size_t>(1, n / kMinObservationsPerPart));
    auto partBegin = [&](std::size_t p) { return n / parts * p + std::min(p, n % parts); };
    std::vector<std::uint64_t> saved(parts, 0);
    std::vector<std::uint64_t> first(parts, 0);
    std::vector<PartReading> readings(parts);
    StagedRecords staged;
    bool allRead = false;
    std::uint64_t total = 0;
    RunWhileBusy(
        [&] {
            RunSideBySide(parts, [&](std::size_t p) {
                std::uint64_t count = 0;
                for (std::size_t i = partBegin(p), e = partBegin(p + 1); i < e; ++i)
                    count += IsSavedObservation(observations[i], transponders) ? 1 : 0;
                saved[p] = count;
            });
            for (std::size_t p = 1; p < parts; ++p)
                first[p] = first[p - 1] + saved[p - 1];
            total = first[parts - 1] + saved[parts - 1];
            // Every record is read and checked before any is applied: a read
            // error, a file cut short while it is read or one record that is
            // not its observation's changes nothing.
            if (records < total)
                return;
            staged.size = static_cast<std::size_t>(total);
            staged.records = std::make_unique_for_overwrite<StagedRecord[]>(staged.size);
            PrefaultForWrite(staged.records.get(), staged.size * sizeof(StagedRecord));
            RunSideBySide(parts, [&](std::size_t p) {
                readings[p] = StagePart(fd, staged, first[p], first[p] + saved[p], observations,
                                        partBegin(p), sources, transponders);
            });
            allRead = std::none_of(readings.begin(), readings.end(), [](const PartReading& r) {
                return r.errorNumber != 0 || r.shortened || r.badWhy;
            });
            if (!allRead)
                return;
            RunSideBySide(parts, [&](std::size_t p) {
                ApplyPart(staged, observations, partBegin(p), partBegin(p + 1), transponders,
                          first[p]);
            });
        },
        whileBusy);
    if (!allRead) {
        if (failure)
            *failure = ReadingFailure(readings, records, total);
        return false;
    }
    if (records > total)
        ErrorBox("Number of saved observations does not match number of observations read from "
                 "files.\n\nObservation statistics may be incorrect.",
                 Ui::mbOK);
    return true;
}
