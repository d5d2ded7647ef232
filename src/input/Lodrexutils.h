#pragma once
// Positions along a line. Transponders get their a-priori (preplot) position
// by interpolation along their line from the preplot receivers of the same
// line; the Output SPS writer positions receivers the same way from solved
// transponders. The abscissa is always the cable offset (metres, or the point
// number when transponders are matched to receivers by ID).
//
// Terms: a line-index entry gives the first and last index of one line's
// records in a line-ordered vector; model points carry known positions,
// targets are positioned from them. A model point is usable when its status is
// "solved" (3), usable and valid when its result-valid flag is set as well.
//
// Everything runs on the main thread and keeps no state between calls, except
// the offset index, which a caller builds once per pass over the lines.
#include "input/Fbfiles.h"

#include <cstdint>
#include <string>
#include <vector>

// Sets every transponder's preplot position: each transponder of a line that
// the preplot also has is interpolated along that line from the three
// receivers around the receiver nearest to it by number (a line of one
// receiver gives that receiver's position, a line of two the straight line
// through them); then every transponder's preplot position := its current
// one. When the preplot has lines but none matches a transponder line, shows
// "No matching lines between preplot and transponders in data files"; when it
// has lines, each transponder that got no position from them adds a line to
// warnings (if given). A transponder without a cable offset (the missing
// value, or one that is not finite) is not interpolated, and its line says
// so; neither is a receiver without one a model point, anywhere along a line.
// Both vectors are in ReceiverKeyLess order and the two indexes are built
// over them.
void AssignPreplotPositions(const ReceiverVector& receivers, ReceiverVector& transponders,
                            const LineIndex& receiverLineIndex,
                            const LineIndex& transponderLineIndex,
                            std::vector<std::string>* warnings = nullptr);

// Positions the targets [targetFirst, targetLast] from the model window
// [first, last] of the model line [lineFirst, lineLast] (all inclusive). With
// n = 2 or two usable model points the two nearest usable and valid points
// give a straight line (extrapolated beyond them); otherwise a weighted
// least-squares polynomial of at most coefficientCount coefficients through
// the window. Writes the targets' current easting, northing and depth.
// Returns positionDone && depthDone. Indexes outside the vectors or the line
// are clamped to them: the window never reaches into another line.
bool InterpolateAlongLine(const ReceiverVector& model, int first, int last, int n, int lineFirst,
                          int lineLast, ReceiverVector& targets, int targetFirst, int targetLast,
                          int coefficientCount, bool& positionDone, bool& depthDone);

// The receiver of [first, last] whose number is nearest to `number` (smallest
// absolute difference; on equal differences the first in vector order); -1
// when the range is empty. The range is in ascending number order, as one
// line of a ReceiverKeyLess-ordered vector is.
int FindNearestReceiverByNumber(const ReceiverVector& receivers, int first, int last,
                                double number);

// Every record's preplot easting, northing and depth := its current ones.
void CopyComputedToPreplot(ReceiverVector& receivers);

// The first entry of b whose line equals (exactly) the line of entry
// `entry` of a; -1 when none or when `entry` is outside a. b is in ascending
// line order, as BuildLineIndex gives over a line-ordered vector.
int FindLineIndex(int entry, const LineIndex& a, const LineIndex& b);

// The cable offsets of each transponder line, sorted, so that the per-receiver
// look-ups of the Output SPS writer are binary searches instead of scans of
// the line. Answers exactly as a scan of the line in vector order would,
// ties included. Offsets that are not numbers are left out (they equal
// nothing). Build again whenever the transponders or their index change.
class TransponderOffsetIndex {
public:
    TransponderOffsetIndex() = default;
    TransponderOffsetIndex(const ReceiverVector& transponders,
                           const LineIndex& transponderLineIndex) {
        Build(transponders, transponderLineIndex);
    }
    void Build(const ReceiverVector& transponders, const LineIndex& transponderLineIndex);

    // Lowest transponder index of entry `entry` whose cable offset equals
    // `offset` exactly; -1 when none.
    int FindFirstAtOffset(int entry, double offset) const;
    // Highest transponder index of the entry whose offset is at most (atMost)
    // or at least (!atMost) `offset`; -1 when none.
    int FindLastBeyond(int entry, double offset, bool atMost) const;
    // The transponder with the smallest absolute offset difference; among
    // equal differences the highest index. -1 when the entry has no offsets.
    int FindNearest(int entry, double offset) const;

private:
    struct Item {
        double offset;
        int32_t transponder;
    };
    bool Range(int entry, int& begin, int& end) const;

    std::vector<Item> items_;         // per entry: by offset, equal offsets in vector order
    std::vector<int32_t> entryBegin_; // entry e holds items [entryBegin_[e], entryBegin_[e + 1])
    std::vector<int32_t> prefixMax_;  // highest transponder index of the entry's items up to here
    std::vector<int32_t> suffixMax_;  // ... from here to the entry's end
    std::vector<int32_t> groupBegin_; // first item of this item's run of equal offsets
    std::vector<int32_t> groupEnd_;   // one past its last
    std::vector<int32_t> groupMax_;   // highest transponder index of the run
};

// The first transponder of the receiver's line (the transponder line entry
// that FindLineIndex pairs with receiver line entry `entry`) whose cable offset
// equals the receiver's exactly; -1 when none or when the line has no
// transponders.
int FindReceiverAtOffset(int entry, int receiverIndex, const LineIndex& receiverLineIndex,
                         const LineIndex& transponderLineIndex, const ReceiverVector& receivers,
                         const ReceiverVector& transponders, const TransponderOffsetIndex& offsets);

// The window of n transponders (n below 2 counts as 2) of transponder line
// entry `transponderEntry` around the receiver: from the reference transponder
// (the nearest by offset; for n = 2 the last one on the receiver's near side)
// outwards to transponders with status 3. first and last are -1 and the result
// false when the entry or the receiver does not exist.
bool SelectInterpolationWindow(int receiverIndex, int transponderEntry, int& first, int& last,
                               int n, const LineIndex& transponderLineIndex,
                               const ReceiverVector& receivers, const ReceiverVector& transponders,
                               const TransponderOffsetIndex& offsets);

// Whether the receiver is close enough to the solved transponders of the
// window [first, last]: the smallest offset difference to one of them (in
// metres; with matchingMode 1, ID numbers are turned into metres by the
// window's end-to-end distance per unit of number) must not exceed the
// interpolation distance when the receiver lies between the window's ends,
// else the extrapolation distance. False when the window's ends have equal
// numbers in mode 1 (no scale) or the window is outside the vector.
bool IsWithinInterpolationLimit(const ReceiverVector& transponders, const receiver_struct& receiver,
                                int first, int last, double interpolationDistance,
                                double extrapolationDistance, int matchingMode);

// The water-depth field of an SPS R record: four columns for revision 1
// (1.0), six for any other revision (2.1). Blank when the depth is missing;
// "%4.0f" above 99.94 else "%4.1f" (revision 1.0), "%6.0f" above 9999.94 else
// "%6.1f" (2.1). A value whose text would not fit the columns (in revision
// 1.0 from 9999.5 m up, or below -9.95 m) is written as the blank field too,
// so that it never shifts the rest of the record; so are a value that is not
// a number and a record index outside the vector.
std::string FormatSpsWaterDepth(int recordIndex, int revision, const ReceiverVector& receivers);
