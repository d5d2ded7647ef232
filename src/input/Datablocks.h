#pragma once
// Blocks of whole lines of a data file and what parsing them gives: the
// share of a data-file reading that runs on several threads. Parsing a block
// reads the checked format, the source finder and the sources' keys and
// changes nothing else; the reading merges the blocks in file and line order.
#include "input/Datafiles.h"
#include "input/Dataformat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What parsing one line of a block gave: a record that matched its source
// (its observations stand in the block's observation buffer) or a header line
// that the reading must act on.
struct BlockEntry {
    double line = 0; // transponder key
    double number = 0;
    int32_t index = 0;
    int32_t source = -1;          // record: its source; -1 with positions in data
    uint32_t first = 0;           // record: first observation; header: first byte
    uint32_t count = 0;           // record: observations; header: bytes
    bool header = false;          // a "[RCVR_Y]" or "[TRAN_Y]" line
    bool indexBefore = false;     // header: a record of the block was parsed before it
    int32_t indexBeforeValue = 0; // ... and this was its transponder index
    int32_t transponder = -1;     // record: set by the merge
};

// A block of whole lines of one file and what parsing it gave. Blocks are
// recycled, so their buffers are allocated once per reading.
struct DataBlock {
    std::size_t file = 0; // position in the file list
    std::vector<char> bytes;
    bool lastOfFile = false;
    bool openFailed = false; // the file could not be opened (no bytes)
    int errorNumber = 0;
    bool readFailed = false;  // last of file: the source reported an error
    bool tailTooLong = false; // last of file: an endless line followed the bytes
    bool utf16 = false;       // the file is UTF-16 text: refused, its bytes not read
    char lineEnd = '\n';      // the file's line end (LineBlockReader::LineEnd)

    // Results of parsing.
    long lines = 0;           // lines parsed, up to a line too long
    long tooLongLine = 0;     // 1-based line of the block that is too long, 0 none
    long badLines = 0;        // lines that are no record of the format (skipped)
    long records = 0;         // lines that are records of the format, matched or not
    long firstBadLine = 0;    // 1-based line of the block of the first of them, 0 none
    bool parseFailed = false; // an exception ended the parsing
    bool lastIndexKnown = false;
    int32_t lastIndex = 0; // transponder index of the block's last parsed record
    std::vector<BlockEntry> entries;
    // The records' observations, each already given its source (unless the
    // records carry their own positions) and a cleared status; the merge
    // adds the transponder and moves the extras to the survey's.
    ObservationVector observations;
    // The kinds of observation the block's records gave (kKindPicks, ...).
    unsigned kinds = 0;
    bool parsed = false; // guarded by the reading's mutex while threads run
    // The reserved room of the bytes, and of the entries and observations, is
    // faulted in.
    bool bytesFaultedIn = false;
    bool resultsFaultedIn = false;
};

// Bits of DataBlock::kinds.
inline constexpr unsigned kKindPicks = 1;    // T
inline constexpr unsigned kKindRanges = 2;   // H, L, X, Y, Z
inline constexpr unsigned kKindBearings = 4; // B

// The kind bit of an observation type letter; 0 for the others.
unsigned ObservationKindBit(char type);

// What every thread that parses reads; set once before the first block.
struct BlockParsing {
    const DataFormatParser* parser = nullptr; // checked
    const SourceFinder* finder = nullptr;     // null with positions in data
    bool single = false;                      // header lines are recognised
    bool headersMatter = false;               // "[RCVR_Y]" and "[TRAN_Y]" are kept
    bool positionsInData = false;
    int observationLetterCount = 0;
    std::size_t maxLineLength = 0;
};

// Reserves a block's buffers for `bytes` of lines of a usual length at once.
void ReserveDataBlock(const BlockParsing& parsing, DataBlock& block, std::size_t bytes);
// Faults in the reserved room of a block's byte buffer in bulk, once, for the
// file reads that fill it: far cheaper than a fault for each page as the bytes
// first reach it. Only the thread that holds the block may call it; blocks
// not yet handed to a reader may be faulted in side by side. The room of the
// entries and observations is faulted in the same way by the block's first
// parse, on the parsing thread: the first blocks of a reading are then not
// held up by a reader faulting in the buffers of every block in turn.
void FaultInDataBlockBytes(DataBlock& block);

// Parses the lines of a block: each record that matches its source becomes an
// entry with its observations, each header line that matters an entry with
// its place in the bytes; parsing stops at a line too long. A line that is no
// record of the format, and a header line whose line, ID or offset is no
// finite number, count as bad lines. Lines are split as LineReader splits
// them, at the block's line end. Each record starts from cleared templates: a
// field that a format never fills reads as it does at the start of a reading.
void ParseDataBlock(const BlockParsing& parsing, DataBlock& block, SourceFinder::Hint& hint);
