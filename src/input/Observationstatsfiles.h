#pragma once
// The observation statistics file (".osf" beside the project file): the
// results of the last adjustments of every observation, kept from one session
// to the next. No header; one 144-byte little-endian record per saved
// observation, in vector order. The E and N constraint observations of
// transponders that are not constrained are left out. Records are matched to
// observations by position when read back, after all inputs have been read
// again in the same order.
//
// Record layout (offset, width, content):
//   0 f64 line of the observation's source (0 when it has no source)
//   8 f64 point of that source (0 likewise)
//  16 f64 line of its transponder (0 when it has none)
//  24 f64 number of its transponder (0 likewise)
//  32 f64 a-priori standard deviation
//  40 f64 adjusted value
//  48 f64 computed value
//  56 f64 residual
//  64 f64 w-test statistic
//  72 i32 observation status
//  76 u8  pick-plot flag
//  77 u8  constrained flag of its transponder (0 when it has none)
//  78 2 bytes zero
//  80 f64 minimal detectable bias
//  88 56 bytes zero
#include "input/Fbfiles.h"

#include <cstddef>
#include <functional>
#include <string>

inline constexpr std::size_t kObservationStatsRecordSize = 144;

// The project path with its extension replaced by ".osf".
std::string ObservationStatsFileName(const std::string& projectPath);

// Whether the file holds a record for this observation: every observation but
// the E and N constraints of a transponder that is not constrained (or of no
// transponder at all).
bool IsSavedObservation(const FB_struct& observation, const ReceiverVector& transponders);

// Called on the calling thread, about every 20 ms, while a large file is
// written or read on threads of its own, so that a window can repaint in the
// meantime. It must not change the vectors the file is made from or read
// into. When empty, the work may run on the calling thread alone.
using StatsFileBusyHook = std::function<void()>;

// Writes the file through the safe writer. On failure shows the file-error box
// with the file's path, leaves any earlier file whole and returns false.
// The records are assembled on several threads and written in large blocks;
// the file's bytes are the same whatever the number of threads.
bool WriteObservationStatsFile(const std::string& projectPath,
                               const ObservationVector& observations, const SourceVector& sources,
                               const ReceiverVector& transponders,
                               const StatsFileBusyHook& whileBusy = {});

// Restores the a-priori standard deviation, adjusted and computed values,
// residual, w-test, minimal detectable bias, status and pick-plot flag of the
// saved observations from the file's records, in order. All or nothing:
// every record is read, in parts side by side, and checked against the
// observation it falls on before any is applied. A record is that
// observation's only when its key fields are those the writer takes from it
// (its source's line and point, its transponder's line, number and
// constrained flag, byte for byte) and its values are ones the writer writes
// (a known status, a pick-plot flag of 0 or 1, finite numbers, no negative SD
// or MDB, zeros where the layout has them). More records than saved
// observations: one error box, and the result is still true (the records
// that fall on observations were all checked). False, and no observation
// changed, when the file is missing, is no regular file, cannot be opened or
// read whole (a read error, or the file grew shorter while it was read),
// holds fewer records than there are saved observations or a record that is
// not its observation's, or when stopRequested is set (then nothing is read).
// Without a message: failure, when given, receives the cause of a failure
// other than a missing file or a stop, for the caller to tell (a bad record
// is named by its 1-based number).
bool ReadObservationStatsFile(const std::string& projectPath, ObservationVector& observations,
                              const SourceVector& sources, const ReceiverVector& transponders,
                              bool stopRequested, const StatsFileBusyHook& whileBusy = {},
                              std::string* failure = nullptr);

// Opens a statistics file for reading as OpenRegularFileForReading does
// (Fileutils.h: nothing but a regular file is opened, and nothing blocks), and
// refuses one whose size cannot be told as well. The file descriptor, or -1
// with errorNumber set (kNotRegularFileError: not a regular file).
int OpenStatsFileForReading(const std::string& path, int& errorNumber);
// The cause told for a statistics file that OpenStatsFileForReading could not
// open: "it is not a regular file", or the system's text for errorNumber.
std::string StatsFileOpenFailure(int errorNumber);
