#pragma once
// The transponder statistics file (".rsf" beside the project file): every
// transponder's result, kept from one session to the next. No header; one
// 392-byte little-endian record per transponder, in vector (ReceiverKeyLess)
// order, matched to the transponders by position when read back.
//
// Record layout (offset, width, content):
//   0 f64 easting: the current one when the status is 3 (solved), else the preplot one
//   8 f64 northing, by the same rule
//  16 i32 status (5, interpolated, is saved as 1)
//  20 u16 failure set
//  22 u8  selected flag
//  23 1 byte zero
//  24 i32 set code
//  28 f32 semi-major axis
//  32 f32 external reliability
//  36 f32 unit variance
//  40 i32 degrees of freedom
//  44 f32 symmetry E
//  48 f32 symmetry N
//  52 i32 coefficient count
//  56 f64 x 10 polynomial coefficients (0 from the coefficient count on)
// 136 f32 semi-minor axis
// 140 f32 orientation
// 144 i32 iterations
// 148 u8  constrained flag
// 149 3 bytes zero
// 152 f64 depth: the current one when solved, else the preplot one
// 160 f32 depth standard deviation
// 164 i32 observation count
// 168 i32 rejected count
// 172 u8  depth-known flag
// 173 219 bytes zero
#include "input/Fbfiles.h"
#include "input/Observationstatsfiles.h"

#include <cstddef>
#include <string>

inline constexpr std::size_t kTransponderStatsRecordSize = 392;

// The project path with its extension replaced by ".rsf".
std::string TransponderStatsFileName(const std::string& projectPath);

// Writes the file through the safe writer. A transponder whose status is 5
// (interpolated) gets status 1 in its record in memory as well as in the
// file, as it is written. On failure shows the file-error box with the file's
// path, leaves any earlier file whole and returns false. The file is written
// and committed while whileBusy runs (see RunWhileBusy).
bool WriteTransponderStatsFile(const std::string& projectPath, ReceiverVector& transponders,
                               const StatsFileBusyHook& whileBusy = {});

// Restores each transponder, in order, from the file's whole records (a
// truncated last record is never applied; transponders beyond the records
// keep their values): current position and depth, status, result valid (status
// 3), failure set, selected, error ellipse, depth SD, reliability, unit
// variance, iterations, degrees of freedom, symmetry, counts, constrained,
// depth known, coefficient count and coefficients; the set code names none.
// All or nothing: every record is read and checked before any is applied. A
// record is one the writer wrote only with a status it keeps (0 to 3),
// failure bits that exist, flags of 0 or 1, a set code of -1 or more, counts
// within their ranges, finite figures, a position and depth within 1e9 m,
// and zeros where the layout has them (the coefficient slots from the count
// on included). False, and no transponder changed, when the file is missing,
// is no regular file, cannot be opened or read whole (a read error, or it
// grew shorter while it was read) or holds a bad record, or when
// stopRequested is set (then nothing is read). Without a message: failure,
// when given, receives the cause of a failure other than a missing file or a
// stop (a bad record is named by its 1-based number).
bool ReadTransponderStatsFile(const std::string& projectPath, ReceiverVector& transponders,
                              bool stopRequested, std::string* failure = nullptr);
