#include "input/Datablocks.h"

#include "common/Memoryhints.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

unsigned ObservationKindBit(char type) {
    switch (type) {
    case kObsPick:
        return kKindPicks;
    case kObsHorizontalRange:
    case kObsSlopeRange:
    case kObsUsblX:
    case kObsUsblY:
    case kObsUsblZ:
        return kKindRanges;
    case kObsBearing:
        return kKindBearings;
    default:
        return 0;
    }
}

namespace {

// Room for the records of lines of a usual length in a block of `bytes`.
constexpr std::size_t kUsualLineBytes = 32;
std::size_t UsualRecords(std::size_t bytes) {
    return bytes / kUsualLineBytes + 16;
}
std::size_t ObservationsPerRecord(const BlockParsing& p) {
    return p.single ? 1 : static_cast<std::size_t>(std::max(p.observationLetterCount, 1));
}

// A value of a "[RCVR_Y]" or "[TRAN_Y]" line: from its column it runs as far
// as a number does, but a number must start there (after blanks) and be
// finite. Otherwise the line would name line 0, ID 0 or give an offset that
// places nothing.
bool HeaderValueReads(std::string_view line, std::size_t from) {
    const std::string_view text = Tail(line, from);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i < text.size() && text[i] == '.')
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    return std::isfinite(AtofDot(text));
}

// The line, ID and offset of a header line, in columns 10, 21 and 32.
bool HeaderReads(std::string_view line) {
    return HeaderValueReads(line, 9) && HeaderValueReads(line, 20) && HeaderValueReads(line, 31);
}

} // namespace

void ReserveDataBlock(const BlockParsing& p, DataBlock& b, std::size_t bytes) {
    const std::size_t records = UsualRecords(bytes);
    b.bytes.reserve(bytes);
    b.entries.reserve(records);
    b.observations.reserve(records * ObservationsPerRecord(p));
}

void FaultInDataBlockBytes(DataBlock& b) {
    if (b.bytesFaultedIn)
        return;
    b.bytesFaultedIn = true;
    PrefaultForFileReads(b.bytes.data(), b.bytes.capacity());
}

void ParseDataBlock(const BlockParsing& p, DataBlock& b, SourceFinder::Hint& hint) {
    b.lines = 0;
    b.tooLongLine = 0;
    b.badLines = 0;
    b.records = 0;
    b.firstBadLine = 0;
    b.parseFailed = false;
    b.lastIndexKnown = false;
    b.lastIndex = 0;
    b.entries.clear();
    b.observations.clear();
    // Room for the records of lines of a usual length at once: a block's
    // buffers grow once instead of doubling up while other threads fault in
    // the survey's pages (each growth waits for the memory map).
    const std::size_t records = UsualRecords(b.bytes.size());
    const std::size_t perRecord = ObservationsPerRecord(p);
    // Cleared templates, as at the start of a reading.
    source_struct sourceKey;
    receiver_struct key;
    key.index = 1;
    FB_struct obsTemplate;
    ObservationVector& obs = b.observations;
    const char* const base = b.bytes.data();
    const std::size_t size = b.bytes.size();
    std::size_t at = 0;
    const bool matching = !p.positionsInData;
    unsigned kinds = 0;
    try {
        if (b.entries.capacity() < records)
            b.entries.reserve(records);
        if (b.observations.capacity() < records * perRecord)
            b.observations.reserve(records * perRecord);
    } catch (const std::exception&) {
        // Only a hint: the buffers grow as the records need.
    }
    // The first time round, on this thread: the threads fault in the blocks
    // they parse side by side.
    if (!b.resultsFaultedIn) {
        b.resultsFaultedIn = true;
        PrefaultForWrite(b.entries.data(), b.entries.capacity() * sizeof(BlockEntry));
        PrefaultForWrite(b.observations.data(), b.observations.capacity() * sizeof(FB_struct));
    }
    try {
        const char lineEnd = b.lineEnd;
        while (at < size) {
            const void* found = std::memchr(base + at, lineEnd, size - at);
            std::size_t next;
            std::string_view line;
            if (found) {
                const std::size_t end =
                    static_cast<std::size_t>(static_cast<const char*>(found) - base);
                line = LineText(std::string_view(base + at, end - at), lineEnd);
                next = end + 1;
            } else {
                line = LineText(std::string_view(base + at, size - at), lineEnd);
                next = size;
                // Only the CR of a last LF CR line end: no line.
                if (line.empty())
                    break;
            }
            if (line.size() > p.maxLineLength) {
                b.tooLongLine = b.lines + 1;
                break;
            }
            ++b.lines;
            const std::size_t length = line.size();
            const std::size_t lineStart = static_cast<std::size_t>(line.data() - base);
            at = next;
            if (TrimView(line).empty())
                continue;
            if (p.single && line.front() == '[') {
                if (p.headersMatter &&
                    (line.starts_with("[RCVR_Y]") || line.starts_with("[TRAN_Y]"))) {
                    if (!HeaderReads(line)) {
                        if (b.badLines++ == 0)
                            b.firstBadLine = b.lines;
                        continue;
                    }
                    BlockEntry e;
                    e.header = true;
                    e.first = static_cast<uint32_t>(lineStart);
                    e.count = static_cast<uint32_t>(length);
                    e.indexBefore = b.lastIndexKnown;
                    e.indexBeforeValue = b.lastIndex;
                    b.entries.push_back(e);
                }
                continue;
            }
            const std::size_t first = obs.size();
            if (!ParseDataRecord(*p.parser, line, sourceKey, key, obsTemplate, obs)) {
                // Counted, so the reading can say which lines it left out.
                if (b.badLines++ == 0)
                    b.firstBadLine = b.lines;
                continue;
            }
            ++b.records;
            b.lastIndexKnown = true;
            b.lastIndex = key.index;
            int source = -1;
            if (!p.positionsInData) {
                source = p.finder->Find(sourceKey, hint);
                if (source < 0) {
                    obs.resize(first);
                    continue;
                }
            }
            // A format without observation letters stores its template.
            if (p.observationLetterCount == 0)
                obs.push_back(obsTemplate);
            // What the merge would give every stored observation, done here
            // where the record is still in the cache.
            FB_struct* const end = obs.data() + obs.size();
            for (FB_struct* o = obs.data() + first; o != end; ++o) {
                if (matching)
                    o->source_index = source;
                o->status = 0;
                kinds |= ObservationKindBit(o->type);
            }
            BlockEntry e;
            e.line = key.line;
            e.number = key.number;
            e.index = key.index;
            e.source = source;
            e.first = static_cast<uint32_t>(first);
            e.count = static_cast<uint32_t>(obs.size() - first);
            b.entries.push_back(e);
        }
    } catch (const std::exception&) {
        // Out of memory: the records before stand, the reading of the file
        // ends with an error.
        b.parseFailed = true;
    }
    b.kinds = kinds;
}
