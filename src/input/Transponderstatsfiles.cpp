#include "input/Transponderstatsfiles.h"

#include "common/Binaryfields.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Threadparts.h"
#include "engine/Computeparms.h"
#include "input/Observationstatsfiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace binfields;

namespace {

constexpr int32_t kStatusFailed = kRxFailed;
constexpr int32_t kStatusSolved = kRxSolved;
constexpr int32_t kStatusInterpolated = kRxInterpolated;

constexpr int kCoefficientSlots = 10;

// Field offsets of a record.
constexpr std::size_t kEasting = 0;
constexpr std::size_t kNorthing = 8;
constexpr std::size_t kStatus = 16;
constexpr std::size_t kFailures = 20;
constexpr std::size_t kSelected = 22;
constexpr std::size_t kSetCode = 24;
constexpr std::size_t kSemiMajor = 28;
constexpr std::size_t kExtReliability = 32;
constexpr std::size_t kUnitVariance = 36;
constexpr std::size_t kDegreesOfFreedom = 40;
constexpr std::size_t kSymmetryE = 44;
constexpr std::size_t kSymmetryN = 48;
constexpr std::size_t kCoefficientCount = 52;
constexpr std::size_t kCoefficients = 56;
constexpr std::size_t kSemiMinor = 136;
constexpr std::size_t kOrientation = 140;
constexpr std::size_t kIterations = 144;
constexpr std::size_t kConstrained = 148;
constexpr std::size_t kDepth = 152;
constexpr std::size_t kDepthSd = 160;
constexpr std::size_t kObservationCount = 164;
constexpr std::size_t kRejectedCount = 168;
constexpr std::size_t kDepthKnown = 172;

// The coefficients in use: the stored count kept within the ten slots, so that
// a damaged record can never make a reader index past them.
int UsedCoefficients(int32_t count) {
    return std::clamp(count, 0, kCoefficientSlots);
}

void EncodeRecord(const receiver_struct& t, unsigned char* record) {
    std::memset(record, 0, kTransponderStatsRecordSize);
    const bool solved = t.status == kStatusSolved;
    PutF64(record, kEasting, solved ? t.current_easting : t.preplot_easting);
    PutF64(record, kNorthing, solved ? t.current_northing : t.preplot_northing);
    PutI32(record, kStatus, t.status);
    PutU16(record, kFailures, t.failures);
    PutBool(record, kSelected, t.selected);
    PutI32(record, kSetCode, t.set_code);
    PutF32(record, kSemiMajor, t.semi_major);
    PutF32(record, kExtReliability, t.ext_reliability);
    PutF32(record, kUnitVariance, t.unit_variance);
    PutI32(record, kDegreesOfFreedom, t.degrees_of_freedom);
    PutF32(record, kSymmetryE, t.symmetry_e);
    PutF32(record, kSymmetryN, t.symmetry_n);
    PutI32(record, kCoefficientCount, t.coefficient_count);
    const int used = UsedCoefficients(t.coefficient_count);
    for (int k = 0; k < used; ++k)
        PutF64(record, kCoefficients + 8 * k, t.coefficients[k]);
    PutF32(record, kSemiMinor, t.semi_minor);
    PutF32(record, kOrientation, t.orientation);
    PutI32(record, kIterations, t.iterations);
    PutBool(record, kConstrained, t.constrained);
    PutF64(record, kDepth, solved ? t.current_depth : t.preplot_depth);
    PutF32(record, kDepthSd, t.depth_sd);
    PutI32(record, kObservationCount, t.observation_count);
    PutI32(record, kRejectedCount, t.rejected_count);
    PutBool(record, kDepthKnown, t.depth_known);
}

// Coordinates and depths beyond this many metres are no position of a survey
// (a projected coordinate of anywhere on Earth stays well within it), and
// would not fit the columns of an Output SPS record.
constexpr double kLargestCoordinate = 1e9;

// The bytes the writer leaves zero.
constexpr std::pair<std::size_t, std::size_t> kZeroBytes[] = {
    {23, 24}, {149, 152}, {173, kTransponderStatsRecordSize}};

// Why a record cannot be one the writer wrote; null when it can: a status the
// file keeps (5 is saved as 1), failure bits that exist, flags of 0 or 1, a
// set code that is one or none, counts not negative, finite figures,
// coordinates and depth within kLargestCoordinate, and zeros where the layout
// has them, the coefficient slots from the count on included.
const char* RecordFault(const unsigned char* record) {
    const int32_t status = GetI32(record, kStatus);
    if (status < kRxNotComputed || status > kStatusSolved)
        return "holds a transponder status that the file does not keep";
    if (GetU16(record, kFailures) >> kFailureReasonCount != 0)
        return "holds a failure reason that does not exist";
    for (const std::size_t at : {kSelected, kConstrained, kDepthKnown})
        if (record[at] > 1)
            return "holds a flag other than 0 or 1";
    if (GetI32(record, kSetCode) < kNoSetCode)
        return "holds a set code that names no set";
    const int32_t count = GetI32(record, kCoefficientCount);
    if (count < 0 || count > kCoefficientSlots || GetI32(record, kIterations) < 0 ||
        GetI32(record, kObservationCount) < 0 || GetI32(record, kRejectedCount) < 0)
        return "holds a count out of its range";
    for (const std::size_t at : {kEasting, kNorthing, kDepth}) {
        const double v = GetF64(record, at);
        if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate)
            return "holds a position that is not a finite number within 1e9 m";
    }
    for (int k = 0; k < kCoefficientSlots; ++k) {
        const double c = GetF64(record, kCoefficients + 8 * k);
        if (!std::isfinite(c) || (k >= count && GetU64(record, kCoefficients + 8 * k) != 0))
            return "holds a coefficient that the writer does not write";
    }
    for (const std::size_t at : {kSemiMajor, kExtReliability, kUnitVariance, kSymmetryE, kSymmetryN,
                                 kSemiMinor, kOrientation, kDepthSd})
        if (!std::isfinite(GetF32(record, at)))
            return "holds a value that is not a finite number";
    for (const auto& [from, to] : kZeroBytes)
        for (std::size_t k = from; k < to; ++k)
            if (record[k] != 0)
                return "holds bytes where the layout leaves zeros";
    return nullptr;
}

void ApplyRecord(const unsigned char* record, receiver_struct& t) {
    t.current_easting = GetF64(record, kEasting);
    t.current_northing = GetF64(record, kNorthing);
    t.current_depth = GetF64(record, kDepth);
    t.status = GetI32(record, kStatus);
    t.result_valid = t.status == kStatusSolved;
    t.failures = GetU16(record, kFailures);
    t.selected = GetBool(record, kSelected);
    t.semi_major = GetF32(record, kSemiMajor);
    t.semi_minor = GetF32(record, kSemiMinor);
    t.orientation = GetF32(record, kOrientation);
    t.depth_sd = GetF32(record, kDepthSd);
    t.ext_reliability = GetF32(record, kExtReliability);
    t.unit_variance = GetF32(record, kUnitVariance);
    t.iterations = GetI32(record, kIterations);
    t.degrees_of_freedom = GetI32(record, kDegreesOfFreedom);
    t.symmetry_e = GetF32(record, kSymmetryE);
    t.symmetry_n = GetF32(record, kSymmetryN);
    t.observation_count = GetI32(record, kObservationCount);
    t.rejected_count = GetI32(record, kRejectedCount);
    t.constrained = GetBool(record, kConstrained);
    t.depth_known = GetBool(record, kDepthKnown);
    t.coefficient_count = UsedCoefficients(GetI32(record, kCoefficientCount));
    for (int k = 0; k < kCoefficientSlots; ++k)
        t.coefficients[k] = GetF64(record, kCoefficients + 8 * k);
    // The parameter sets it named belong to an earlier session: the code
    // names none (0 would name this session's first set).
    t.set_code = kNoSetCode;
    // The file keeps the reliability figure but not its observation: none
    // is named, rather than whichever the index left behind.
    t.reliability_observation = -1;
}

} // namespace

std::string TransponderStatsFileName(const std::string& projectPath) {
    return PathWithoutExtension(projectPath) + ".rsf";
}

bool WriteTransponderStatsFile(const std::string& projectPath, ReceiverVector& transponders,
                               const StatsFileBusyHook& whileBusy) {
    const std::string path = TransponderStatsFileName(projectPath);
    SafeFileWriter writer(path);
    bool written = false;
    if (writer.Open()) {
        // A few thousand records: one buffer, one write.
        std::vector<unsigned char> bytes(transponders.size() * kTransponderStatsRecordSize);
        for (std::size_t i = 0; i < transponders.size(); ++i) {
            receiver_struct& t = transponders[i];
            // Status 5 marks a position made by interpolation for output, not
            // a result of the adjustment: it is saved, and kept, as 1.
            if (t.status == kStatusInterpolated)
                t.status = kStatusFailed;
            EncodeRecord(t, bytes.data() + i * kTransponderStatsRecordSize);
        }
        RunWhileBusy([&] { written = writer.Write(bytes.data(), bytes.size()) && writer.Commit(); },
                     whileBusy);
    }
    if (written)
        return true;
    writer.Abort();
    ShowFileError(path, writer.ErrorNumber());
    return false;
}

bool ReadTransponderStatsFile(const std::string& projectPath, ReceiverVector& transponders,
                              bool stopRequested, std::string* failure) {
    if (failure)
        failure->clear();
    const std::string path = TransponderStatsFileName(projectPath);
    int openError = 0;
    const int fd = OpenStatsFileForReading(path, openError);
    if (fd < 0) {
        // Missing is no failure: there is nothing to read.
        if (failure && openError != ENOENT)
            *failure = StatsFileOpenFailure(openError);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (failure)
            *failure = std::strerror(errno);
        return false;
    }
    if (stopRequested)
        return false;
    const auto length = static_cast<std::uintmax_t>(st.st_size);

    // Whole records only, and no more than there are transponders. They are
    // all read and checked before any is applied, so a read error, a file cut
    // short while it is read or one bad record changes nothing.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uintmax_t>(length / kTransponderStatsRecordSize, transponders.size()));
    std::vector<unsigned char> bytes(count * kTransponderStatsRecordSize);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            if (failure)
                *failure = std::strerror(errno);
            return false;
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    if (got < bytes.size()) {
        if (failure)
            *failure = Format("the file became shorter while it was read (it ended at record "
                              "%zu of %zu)",
                              got / kTransponderStatsRecordSize, count);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (const char* why = RecordFault(bytes.data() + i * kTransponderStatsRecordSize)) {
            if (failure)
                *failure = Format("record %zu %s", i + 1, why);
            return false;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        ApplyRecord(bytes.data() + i * kTransponderStatsRecordSize, transponders[i]);
    return true;
}
