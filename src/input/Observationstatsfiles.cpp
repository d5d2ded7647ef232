#include "input/Observationstatsfiles.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Uibridge.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace binfields;

namespace {

// Records are moved through a buffer of this many at a time.
constexpr std::size_t kRecordsPerChunk = 4096;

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

void EncodeRecord(const FB_struct& o, const SourceVector& sources,
                  const ReceiverVector& transponders, unsigned char* record) {
    std::memset(record, 0, kObservationStatsRecordSize);
    if (o.source_index >= 0 && o.source_index < static_cast<int>(sources.size())) {
        PutF64(record, kSourceLine, sources[o.source_index].line);
        PutF64(record, kSourcePoint, sources[o.source_index].point);
    }
    // An observation that no transponder claimed is saved as unconstrained,
    // with zero as its transponder's line and number.
    if (const receiver_struct* t = TransponderOf(o, transponders)) {
        PutF64(record, kTransponderLine, t->line);
        PutF64(record, kTransponderNumber, t->number);
        PutBool(record, kConstrained, t->constrained);
    }
    PutF64(record, kSd, o.sd);
    PutF64(record, kAdjusted, o.adjusted);
    PutF64(record, kComputed, o.computed);
    PutF64(record, kResidual, o.residual);
    PutF64(record, kWTest, o.w_test);
    PutI32(record, kStatus, o.status);
    PutBool(record, kPickPlot, o.pick_plot);
    PutF64(record, kMdb, o.mdb);
}

void ApplyRecord(const unsigned char* record, FB_struct& o) {
    o.sd = GetF64(record, kSd);
    o.adjusted = GetF64(record, kAdjusted);
    o.computed = GetF64(record, kComputed);
    o.residual = GetF64(record, kResidual);
    o.w_test = GetF64(record, kWTest);
    o.mdb = GetF64(record, kMdb);
    o.status = GetI32(record, kStatus);
    o.pick_plot = GetBool(record, kPickPlot);
}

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
                               const ReceiverVector& transponders) {
    const std::string path = ObservationStatsFileName(projectPath);
    SafeFileWriter writer(path);
    if (writer.Open()) {
        std::vector<unsigned char> buffer(kRecordsPerChunk * kObservationStatsRecordSize);
        std::size_t filled = 0;
        for (const FB_struct& o : observations) {
            if (!IsSavedObservation(o, transponders))
                continue;
            EncodeRecord(o, sources, transponders,
                         buffer.data() + filled * kObservationStatsRecordSize);
            if (++filled == kRecordsPerChunk) {
                if (!writer.Write(buffer.data(), filled * kObservationStatsRecordSize))
                    break;
                filled = 0;
            }
        }
        if (writer.Ok() && filled > 0)
            writer.Write(buffer.data(), filled * kObservationStatsRecordSize);
        if (writer.Ok() && writer.Commit())
            return true;
    }
    writer.Abort();
    ShowFileError(path, writer.ErrorNumber());
    return false;
}

bool ReadObservationStatsFile(const std::string& projectPath, ObservationVector& observations,
                              const ReceiverVector& transponders, bool stopRequested) {
    const std::string path = ObservationStatsFileName(projectPath);
    FileByteReader reader;
    if (!reader.Open(path))
        return false;
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    if (stopRequested)
        return false;

    Ui::CursorGuard hourglass(Ui::Cursor::HourGlass);
    // Whole records only: a truncated last record is never applied.
    std::uintmax_t remaining = length / kObservationStatsRecordSize;
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, kRecordsPerChunk)) *
        kObservationStatsRecordSize);
    std::size_t inBuffer = 0; // records in the buffer
    std::size_t next = 0;     // next record of the buffer to apply

    for (FB_struct& o : observations) {
        if (remaining == 0)
            break;
        if (!IsSavedObservation(o, transponders))
            continue;
        if (next == inBuffer) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, kRecordsPerChunk));
            const std::ptrdiff_t got =
                ReadFully(reader, buffer.data(), want * kObservationStatsRecordSize);
            if (got < 0)
                return false;
            inBuffer = static_cast<std::size_t>(got) / kObservationStatsRecordSize;
            next = 0;
            if (inBuffer == 0) // the file grew shorter since it was measured
                return true;
        }
        ApplyRecord(buffer.data() + next * kObservationStatsRecordSize, o);
        ++next;
        --remaining;
    }
    if (remaining > 0)
        ErrorBox("Number of saved observations does not match number of observations read from "
                 "files.\n\nObservation statistics may be incorrect.",
                 Ui::mbOK);
    return true;
}
