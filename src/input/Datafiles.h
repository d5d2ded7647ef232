#pragma once
// The observation data-file readers: every record of the files of one format
// is matched to its source and its transponder, transponders are created from
// the data, cable offsets come from header lines or from the IDs, position
// constraints are added and every observation is linked to its transponder.
//
// The readers append to the survey vectors and never reorder the source
// vector: observations of earlier readings keep pointing at their shots.
// Records are parsed on several threads; everything that changes the survey
// runs on the calling (main) thread, in file and line order.
#include "common/Fileutils.h"
#include "input/Fbfiles.h"
#include "input/Fbformat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Transponder-receiver matching modes.
inline constexpr int kTransponderMatchingOffset = 0;
inline constexpr int kTransponderMatchingIdNumber = 1;

// Source matching modes of a reading.
inline constexpr int kSourceMatchByTime = 0;      // day and seconds equal
inline constexpr int kSourceMatchById = 1;        // line and point equal
inline constexpr int kSourceMatchByTimeAndId = 2; // all four equal

// The mode for the "Time" and "ID" boxes. A format without d and h cannot
// match by time, so "Time" then means by line and point. With neither box
// checked (the window does not allow it) the boxes count as "Time".
int SourceMatchingMode(bool matchByTime, bool matchById, bool formatHasTime);

// Finds the source of a source key in the mode's order. When the vector is
// already in that order it is searched as it stands; otherwise a sorted index
// of positions is built once, so the vector itself is never reordered. Among
// equal sources the earliest in the vector's order is found. Consecutive keys
// near each other (records in time order) are found without a full search.
class SourceFinder {
public:
    // Where the last search ended; each thread that searches keeps its own.
    struct Hint {
        std::size_t position = 0;
        bool valid = false;
    };

    SourceFinder(const SourceVector& sources, int mode);
    // Index into the source vector, or -1.
    int Find(const source_struct& key) { return Find(key, hint_); }
    // The same through the caller's hint: the finder itself is only read, so
    // several threads may search at once while nobody changes the sources'
    // keys.
    int Find(const source_struct& key, Hint& hint) const;
    // True when the vector is searched directly (it is in the mode's order).
    bool SearchesVectorDirectly() const { return order_.empty() && !sources_.empty(); }

private:
    const source_struct& At(std::size_t position) const {
        return order_.empty() ? sources_[position]
                              : sources_[static_cast<std::size_t>(order_[position])];
    }
    bool IsLowerBound(std::size_t position, const source_struct& key) const;

    const SourceVector& sources_;
    bool (*less_)(const source_struct&, const source_struct&);
    int mode_;
    std::vector<int32_t> order_; // positions in the mode's order, when the vector is not
    Hint hint_;
};

// Opens one data file as a stream of bytes; null with errorNumber set (0 when
// unknown) when it cannot be opened. Zip members plug in here.
using DataFileOpener =
    std::function<std::unique_ptr<ByteReader>(const std::string& path, int& errorNumber)>;
// The plain-file opener the readers use when given none.
std::unique_ptr<ByteReader> OpenPlainDataFile(const std::string& path, int& errorNumber);

// How a reading shares its work among threads. Whatever the choice, the
// survey, the warnings and the messages are those of a reading on one thread.
struct DataReadingOptions {
    // Threads that parse records; 0: one for each core of the machine; 1:
    // everything on the calling thread.
    int threads = 0;
    // Bytes of whole lines a thread parses at a time.
    std::size_t blockBytes = std::size_t(1) << 18;
};

// Reads the files of a one-observation-per-record format ("User defined 1",
// "Marivane SPS V2.1"), with its "[RCVR_Y]" and "[TRAN_Y]" header lines.
//   files            full paths, read in list order
//   observations     appended to
//   pickTimesRead, rangesRead, bearingsRead
//                    set (never cleared) when an observation of type T; of H,
//                    L, X, Y or Z; of B is stored
//   positionsInData  reset, then set when the format has E
//   sources          matched in place (marked, matched); never reordered
//   receivers        the preplot, in ReceiverKeyLess order; offsets may change
//   transponders     appended to, then sorted by ReceiverKeyLess
//   stop             when set at the call no file is read
//   transponderMatching  the loading's copy of the matching mode; may become 1
//   warnings         lines for the caller's "Warnings" window
//   maxLineLength    a longer line ends its file's reading with an error box
//                    naming the file and the line, which asks whether to
//                    read the other files
//   options          threads; window events keep flowing on the calling
//                    thread while other threads parse
// True when the transponder vector is not empty at the end and every file
// with lines held some record of the format; false at once for a format that
// fails its check, a file that cannot be opened or a file of UTF-16 text
// (named in an error box). A file none of whose lines is a record of the
// format is named in an error box (before any "No matching sources found").
// Lines that are no record (a field that does not read whole as its type, a
// record without every field its format uses) or header lines without
// finite numbers are skipped and counted per file in the warnings.
bool ReadSingleObservationDataFiles(
    const std::vector<std::string>& files, fbformat_struct format, ObservationVector& observations,
    bool& pickTimesRead, bool& rangesRead, bool& bearingsRead, bool& positionsInData,
    SourceVector& sources, ReceiverVector& receivers, ReceiverVector& transponders, bool stop,
    bool matchByTime, bool matchById, int& transponderMatching, std::vector<std::string>& warnings,
    const DataFileOpener& opener = {}, std::size_t maxLineLength = kMaxLineLength,
    const DataReadingOptions& options = {});

// Reads the files of a format with several observations per record ("User
// defined 2" and the Trackpoint formats); no header lines. Arguments and
// result as above; the matching mode is not changed.
bool ReadMultiObservationDataFiles(
    const std::vector<std::string>& files, fbformat_struct format, ObservationVector& observations,
    bool& pickTimesRead, bool& rangesRead, bool& bearingsRead, bool& positionsInData,
    SourceVector& sources, ReceiverVector& receivers, ReceiverVector& transponders, bool stop,
    bool matchByTime, bool matchById, int& transponderMatching, std::vector<std::string>& warnings,
    const DataFileOpener& opener = {}, std::size_t maxLineLength = kMaxLineLength,
    const DataReadingOptions& options = {});

// True for a position-constraint observation: type E or N, no source and no
// position of its own.
bool IsConstraintObservation(const ObservationVector& observations, const FB_struct& observation);

// Appends an E then an N constraint (raw 0, status 3 "Good", source -1) for
// every transponder, in vector order, that has no constraint pair in the
// observations yet: each transponder gets one pair per loading, however many
// formats name it.
void AddConstraintObservations(const ReceiverVector& transponders, ObservationVector& observations);
// The same when only observations[0, scanEnd) can hold constraints (those
// after were read as data, which never counts as a constraint).
void AddConstraintObservations(const ReceiverVector& transponders, ObservationVector& observations,
                               std::size_t scanEnd);

// Sorts the transponders by ReceiverKeyLess, rebuilds the key map from them
// and moves every observation's transponder index (which names a transponder
// of the vector as it was before the sort) to the transponder the rebuilt
// map gives that transponder's key; -1 for an index outside the vector.
// threads: how many threads share the observations (0: one per core).
void LinkObservationsToTransponders(ReceiverVector& transponders, TransponderKeyMap& keyMap,
                                    ObservationVector& observations, int threads = 1);

// Every record's cable offset := its number.
void SetOffsetsFromIds(ReceiverVector& records);
