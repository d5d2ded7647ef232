#include "input/Datafiles.h"

#include "common/Memoryhints.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Threadparts.h"
#include "common/Uibridge.h"
#include "input/Datablocks.h"
#include "input/Dataformat.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

// ---------------------------------------------------------------------------
// Source matching

int SourceMatchingMode(bool matchByTime, bool matchById, bool formatHasTime) {
    if (!matchByTime && !matchById)
        matchByTime = true;
    if (matchByTime && !formatHasTime)
        return kSourceMatchById;
    if (matchByTime && matchById)
        return kSourceMatchByTimeAndId;
    return matchById ? kSourceMatchById : kSourceMatchByTime;
}

namespace {

bool SourceKeysEqual(int mode, const source_struct& a, const source_struct& b) {
    const bool time = a.day == b.day && a.seconds == b.seconds;
    const bool id = a.line == b.line && a.point == b.point;
    switch (mode) {
    case kSourceMatchByTime:
        return time;
    case kSourceMatchById:
        return id;
    default:
        return time && id;
    }
}

} // namespace

SourceFinder::SourceFinder(const SourceVector& sources, int mode) : sources_(sources), mode_(mode) {
    switch (mode) {
    case kSourceMatchByTime:
        less_ = SourceTimeLess;
        break;
    case kSourceMatchById:
        less_ = SourceLinePointLess;
        break;
    default:
        less_ = SourceTimeLinePointLess;
        mode_ = kSourceMatchByTimeAndId;
        break;
    }
    if (!std::is_sorted(sources.begin(), sources.end(), less_)) {
        order_.resize(sources.size());
        std::iota(order_.begin(), order_.end(), 0);
        // Stable: among equal sources the earliest in the vector comes first,
        // as in a vector sorted by a stable sort.
        std::stable_sort(order_.begin(), order_.end(), [this](int32_t a, int32_t b) {
            return less_(sources_[static_cast<std::size_t>(a)],
                         sources_[static_cast<std::size_t>(b)]);
        });
    }
}

bool SourceFinder::IsLowerBound(std::size_t p, const source_struct& key) const {
    return p < sources_.size() && !less_(At(p), key) && (p == 0 || less_(At(p - 1), key));
}

int SourceFinder::Find(const source_struct& key, Hint& hint) const {
    const std::size_t n = sources_.size();
    if (n == 0)
        return -1;
    std::size_t lower;
    if (hint.valid && IsLowerBound(hint.position, key)) {
        lower = hint.position;
    } else if (hint.valid && IsLowerBound(hint.position + 1, key)) {
        lower = hint.position + 1;
    } else {
        lower = 0;
        std::size_t count = n;
        while (count > 0) {
            const std::size_t step = count / 2;
            const std::size_t mid = lower + step;
            if (less_(At(mid), key)) {
                lower = mid + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
    }
    if (lower >= n)
        return -1;
    hint.position = lower;
    hint.valid = true;
    if (!SourceKeysEqual(mode_, At(lower), key))
        return -1;
    return order_.empty() ? static_cast<int>(lower) : order_[lower];
}

// ---------------------------------------------------------------------------
// Opening files

std::unique_ptr<ByteReader> OpenPlainDataFile(const std::string& path, int& errorNumber) {
    auto file = std::make_unique<FileByteReader>();
    if (!file->Open(path)) {
        errorNumber = file->ErrorNumber();
        return nullptr;
    }
    errorNumber = 0;
    return file;
}

// ---------------------------------------------------------------------------
// Constraints, linking, offsets

bool IsConstraintObservation(const ObservationVector& observations, const FB_struct& o) {
    return (o.type == kObsEasting || o.type == kObsNorthing) && o.source_index < 0 &&
           !observations.HasOwnPosition(o);
}

void AddConstraintObservations(const ReceiverVector& transponders,
                               ObservationVector& observations) {
    AddConstraintObservations(transponders, observations, observations.size());
}

void AddConstraintObservations(const ReceiverVector& transponders, ObservationVector& observations,
                               std::size_t scanEnd) {
    // A transponder counts as constrained when one of its key has a pair.
    std::unordered_set<TransponderKey, TransponderKeyHash> constrained;
    scanEnd = std::min(scanEnd, observations.size());
    const std::size_t nt = transponders.size();
    for (std::size_t i = 0; i < scanEnd; ++i) {
        const FB_struct& o = observations[i];
        if (IsConstraintObservation(observations, o) && o.transponder_index >= 0 &&
            static_cast<std::size_t>(o.transponder_index) < nt) {
            const receiver_struct& t = transponders[static_cast<std::size_t>(o.transponder_index)];
            constrained.insert(MakeTransponderKey(t.line, t.number, t.index));
        }
    }
    observations.reserve(observations.size() + 2 * nt);
    for (std::size_t i = 0; i < nt; ++i) {
        const receiver_struct& t = transponders[i];
        if (!constrained.insert(MakeTransponderKey(t.line, t.number, t.index)).second)
            continue;
        FB_struct c;
        c.source_index = -1;
        c.transponder_index = static_cast<int32_t>(i);
        c.raw = 0;
        record_extras_struct extras;
        extras.depth = 0;
        observations.SetExtras(c, extras);
        c.status = 3; // "Good"
        c.type = kObsEasting;
        observations.push_back(c);
        c.type = kObsNorthing;
        observations.push_back(c);
    }
}

namespace {

void LinkRange(const std::vector<int32_t>& newIndex, FB_struct* begin, FB_struct* end) {
    const std::size_t n = newIndex.size();
    for (FB_struct* o = begin; o != end; ++o) {
        const int32_t t = o->transponder_index;
        o->transponder_index =
            t >= 0 && static_cast<std::size_t>(t) < n ? newIndex[static_cast<std::size_t>(t)] : -1;
    }
}

} // namespace

void LinkObservationsToTransponders(ReceiverVector& transponders, TransponderKeyMap& keyMap,
                                    ObservationVector& observations, int threads) {
    // An observation's key is its transponder's: after the sort it links to
    // whichever transponder the rebuilt map gives that key.
    std::vector<TransponderKey> keys;
    keys.reserve(transponders.size());
    for (const receiver_struct& t : transponders)
        keys.push_back(MakeTransponderKey(t.line, t.number, t.index));
    std::stable_sort(transponders.begin(), transponders.end(), ReceiverKeyLess);
    keyMap.clear();
    keyMap.reserve(transponders.size());
    for (std::size_t i = 0; i < transponders.size(); ++i)
        InsertTransponderKey(transponders[i], static_cast<int>(i), keyMap);
    std::vector<int32_t> newIndex(keys.size(), -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto it = keyMap.find(keys[i]);
        if (it != keyMap.end())
            newIndex[i] = it->second;
    }
    // Each observation's new index depends on its old one alone.
    constexpr std::size_t kPerThread = 1 << 16;
    const std::size_t n = observations.size();
    const std::size_t parts = std::min<std::size_t>(
        static_cast<std::size_t>(ThreadCountFor(threads)), n / kPerThread + 1);
    FB_struct* const data = observations.data();
    RunInParts(n, parts, [&newIndex, data](std::size_t begin, std::size_t end) {
        LinkRange(newIndex, data + begin, data + end);
    });
}

void SetOffsetsFromIds(ReceiverVector& records) {
    for (receiver_struct& r : records)
        r.cable_offset = r.number;
}

// ---------------------------------------------------------------------------
// The readers

namespace {

const char* const kOffsetConflictText =
    "Some transponders or receivers do not have a unique offset on the cable, "
    "or there are different transponders with the same offset.\n\n"
    "This results from combining data files from different P2 files for the same "
    "cable where the streamer reference point is not defined as a unique location.\n\n"
    "Either set the Transponder Matching to ID or remove some data files and "
    "process the line in separate parts.\n\n"
    "If setting Transponder Matching to ID then transponder IDs must be referenced "
    "to receiver IDs.";

const char* const kNoMatchingSourcesText =
    "No matching sources found\n\n"
    "Check that source line number parsing is correct and data format string is correct";

const char* const kNoRecordOfFormatText =
    "Data file %s holds no record of its data format: none of its lines could be read with "
    "it.\n\nCheck the format given to the file and the data format string.";

std::string G(double v) {
    return FormatGeneral(v);
}

struct ReaderArgs {
    const std::vector<std::string>& files;
    fbformat_struct format;
    ObservationVector& observations;
    bool& pickTimesRead;
    bool& rangesRead;
    bool& bearingsRead;
    bool& positionsInData;
    SourceVector& sources;
    ReceiverVector& receivers;
    ReceiverVector& transponders;
    bool stop;
    bool matchByTime;
    bool matchById;
    int& transponderMatching;
    std::vector<std::string>& warnings;
    const DataFileOpener& opener;
    std::size_t maxLineLength;
    DataReadingOptions options;
};

// One call of a reader: the state that lives from its first file to its end.
//
// The files are cut into blocks of whole lines on the calling thread; worker
// threads parse the blocks (record fields, source search) into per-block
// buffers; the calling thread merges the blocks in file and line order,
// creating transponders, acting on header lines and storing observations
// exactly as a line-by-line reading would. A parsed record depends only on its
// own line: the parser's templates carry nothing from record to record that a
// format can tell apart (a field a format never fills keeps its cleared
// value), except what the merge itself keeps (the transponder template).
class DataReading {
public:
    DataReading(const ReaderArgs& args, bool single)
        : a_(args), single_(single), parser_(args.format, args.positionsInData, letterCount_) {}
    ~DataReading() { StopWorkers(); }

    bool Run();

private:
    enum class MergeResult { Continue, StopFiles, Abort };

    // Reading side (calling thread).
    bool FillBlock(DataBlock& block);
    // Merging (calling thread).
    MergeResult MergeBlock(DataBlock& block);
    void MergeEntries(DataBlock& block);
    void MergeRecord(BlockEntry& entry);
    void StoreObservations(const DataBlock& block);
    void ProcessHeader(std::string_view line);
    int TransponderOfTemplate();
    void BuildOffsetIndex();
    void IndexOffset(int transponder);
    void UnindexOffset(int transponder);
    void EndOfReading();
    void ReserveFromSample(const DataBlock& block);
    void PumpEvents();

    void StartWorkers(int count);
    void StopWorkers();
    void WorkerLoop();
    void ReaderLoop();
    // Read, parse and merge every block; false when the reading aborts.
    bool MergeAlone();
    bool MergeWithThreads();

    const ReaderArgs& a_;
    const bool single_;
    int letterCount_ = 0;
    DataFormatParser parser_;
    std::unique_ptr<SourceFinder> finder_;
    TransponderKeyMap keyMap_;
    // The record sets the transponder line (R or the format's line number);
    // otherwise the line is the one the last "[TRAN_Y]" line left.
    bool recordSetsLine_ = false;
    // What the threads that parse blocks read.
    BlockParsing parsing_;

    receiver_struct template_;
    std::string fileName_;
    std::size_t recordStart_ = 0;

    bool anyRecordMatched_ = false;
    bool headerFoundTransponder_ = false;
    std::vector<std::string> conflicts_;
    std::vector<std::string> noData_;
    std::set<std::string> noDataSeen_;
    // Transponders by line and cable offset, built at the first "[TRAN_Y]".
    std::map<std::pair<double, double>, std::set<int>> byLineOffset_;
    bool offsetIndexBuilt_ = false;

    TransponderKey lastKey_;
    int lastTransponder_ = -1;
    double lastRawLine_ = 0;
    double lastRawNumber_ = 0;
    int32_t lastRawIndex_ = 0;

    // Reading side: the file being cut into blocks.
    std::size_t readFile_ = 0;
    std::unique_ptr<ByteReader> readSource_;
    std::unique_ptr<LineBlockReader> blockReader_;
    bool readDone_ = false;

    // Merging side: the file being merged.
    std::size_t mergeFile_ = 0;
    bool mergeStarted_ = false;
    long mergeLines_ = 0;       // lines of the file merged so far
    bool fileSkipping_ = false; // the rest of the file is not read
    bool fileFailed_ = false;
    long fileTooLongLine_ = 0;
    long fileBadLines_ = 0;     // lines of the file that are no record of the format
    long fileFirstBadLine_ = 0; // the first of them, 0 none
    long fileRecords_ = 0;      // lines of the file that are records of the format
    // Files with lines none of which is a record of the format: the format
    // does not fit them, which the reading must not pass over.
    std::vector<std::string> noRecordFiles_;
    std::vector<std::string> skipped_; // a line per file with such lines
    std::size_t entriesSincePump_ = 0;

    // Growing the observation vector from small by doubling touches every
    // byte about twice; once the first block shows how long a record is and
    // how many observations it gives, the whole reading is reserved in one
    // step.
    std::uintmax_t totalBytes_ = 0;
    std::size_t observationsAtStart_ = 0;
    bool reserved_ = false;

    // Blocks in flight: block s of the reading is ring_[s % ring_.size()].
    std::vector<std::unique_ptr<DataBlock>> ring_;
    std::vector<std::thread> workers_;
    // With threads, the files are cut into blocks on a thread of their own,
    // so the calling thread only merges: a block is filled once the one a
    // ring before it is merged.
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable blockParsed_;
    std::condition_variable slotFree_;
    std::deque<DataBlock*> queue_;
    std::size_t filledShared_ = 0; // blocks the reader has handed out
    std::size_t mergedShared_ = 0; // blocks merged
    bool readerDone_ = false;      // no block follows those handed out
    bool quit_ = false;
    PageWarmer warmer_;
};

// Window events are let through every so many merged lines, and while the
// calling thread waits for the workers.
constexpr std::size_t kEntriesPerEventPump = 1024;
constexpr auto kWaitBeforePump = std::chrono::milliseconds(10);

// Threads that fault in the pages of the observation vector ahead of the merge.
constexpr int kWarmingThreads = 2;

// The threads that parse blocks when a reading has `threads`: with four and
// more, one fewer, so that the merge (on the calling thread) has a core of
// its own. Otherwise the system runs it and the parsing threads in turn, and
// every time the merge waits for the next block the parsed blocks behind it
// fill the ring and the parsing threads wait in their turn.
int ParsingThreadsFor(int threads) {
    return threads >= 4 ? threads - 1 : threads;
}

void DataReading::PumpEvents() {
    entriesSincePump_ = 0;
    Ui::Bridge().ProcessMessages();
}

void DataReading::ReserveFromSample(const DataBlock& block) {
    reserved_ = true;
    const std::size_t bytes = block.bytes.size();
    if (bytes == 0 || block.lines == 0 || totalBytes_ <= bytes)
        return;
    ObservationVector& obs = a_.observations;
    const double perByte = double(block.observations.size()) / double(bytes);
    const double perLine = double(block.observations.size()) / double(block.lines);
    const double wanted = 1.05 * double(totalBytes_) * perByte + 2.0 * 1024;
    // Never more than the bytes could hold, whatever the sample said.
    const double limit = double(totalBytes_) / 8.0 * std::max(perLine, 1.0) + 2.0 * 1024;
    const std::size_t extra = static_cast<std::size_t>(std::min(wanted, limit));
    if (obs.capacity() >= obs.size() + extra)
        return;
    obs.reserve(obs.size() + extra);
    AdviseHugePages(obs.data() + obs.size(), (obs.capacity() - obs.size()) * sizeof(FB_struct));
    // The pages are faulted in as far as the sample says the records go (the
    // margin beyond only if records reach it), in bulk: far cheaper than a
    // fault for each page as the merge reaches it. With threads to spare a
    // thread of its own does it ahead of the merge; on one thread it is done
    // here, a step at a time, with window events let through between.
    const double expected = std::min(double(totalBytes_) * perByte, double(extra));
    char* const from = reinterpret_cast<char*>(obs.data() + obs.size());
    const std::size_t warmBytes = static_cast<std::size_t>(expected) * sizeof(FB_struct);
    if (!workers_.empty()) {
        // The records will fill the range: the warmer need not wait for the
        // merge, and the further ahead it gets the fewer pages the merge
        // faults in itself when the cores are busy. Two threads: memory the
        // system has not handed out for a while can cost several times as
        // much to fault in (on some virtual machines) as the reading takes.
        warmer_.Start(from, warmBytes, warmBytes, kWarmingThreads);
    } else {
        constexpr std::size_t kStep = std::size_t(64) << 20;
        for (std::size_t at = 0; at < warmBytes; at += kStep) {
            PrefaultForWrite(from + at, std::min(kStep, warmBytes - at));
            PumpEvents();
        }
    }
}

void DataReading::StartWorkers(int count) {
    workers_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

void DataReading::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    workAvailable_.notify_all();
    slotFree_.notify_all();
    if (reader_.joinable())
        reader_.join();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void DataReading::ReaderLoop() {
    const std::size_t slots = ring_.size();
    for (std::size_t s = 0;; ++s) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            slotFree_.wait(lock, [&] { return quit_ || s < mergedShared_ + slots; });
            if (quit_)
                return;
        }
        // The slot's block is merged: nobody else looks at it until it is
        // handed out below.
        DataBlock& b = *ring_[s % slots];
        bool filled = false;
        try {
            filled = FillBlock(b);
        } catch (const std::exception&) {
            // Out of memory for the bytes: the file fails as a read error.
            b.bytes.clear();
            b.lastOfFile = b.readFailed = true;
            b.file = readFile_;
            readDone_ = filled = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!filled) {
                readerDone_ = true;
            } else {
                filledShared_ = s + 1;
                queue_.push_back(&b);
            }
        }
        if (!filled) {
            blockParsed_.notify_all();
            return;
        }
        workAvailable_.notify_one();
    }
}

bool DataReading::MergeAlone() {
    SourceFinder::Hint hint;
    for (;;) {
        DataBlock& b = *ring_[0];
        if (!FillBlock(b))
            return true;
        ParseDataBlock(parsing_, b, hint);
        const MergeResult result = MergeBlock(b);
        if (result == MergeResult::Abort)
            return false;
        if (result == MergeResult::StopFiles)
            return true;
    }
}

bool DataReading::MergeWithThreads() {
    std::size_t merged = 0;
    // The reader is told of free slots a few at a time, and always before
    // this thread waits: each call that wakes it costs this thread more than
    // merging a block does.
    const std::size_t refill = std::max<std::size_t>(1, ring_.size() / 4);
    std::size_t told = 0; // merged blocks the reader was told of
    for (;;) {
        DataBlock& next = *ring_[merged % ring_.size()];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A block's flag is looked at only once it is handed out: until
            // then the reader fills it.
            auto ready = [&] {
                return (merged < filledShared_ && next.parsed) ||
                       (readerDone_ && merged == filledShared_);
            };
            if (told < merged && !ready()) {
                told = merged;
                slotFree_.notify_one();
            }
            if (!blockParsed_.wait_for(lock, kWaitBeforePump, ready)) {
                lock.unlock();
                PumpEvents();
                continue;
            }
            if (merged == filledShared_)
                return true;
        }
        const MergeResult result = MergeBlock(next);
        ++merged;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mergedShared_ = merged;
        }
        if (merged - told >= refill) {
            told = merged;
            slotFree_.notify_one();
        }
        warmer_.WriterAt(a_.observations.data() + a_.observations.size());
        if (result == MergeResult::Abort)
            return false;
        if (result == MergeResult::StopFiles)
            return true; // blocks read ahead are dropped unmerged
    }
}

void DataReading::WorkerLoop() {
    SourceFinder::Hint hint;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_)
            return;
        DataBlock* block = queue_.front();
        queue_.pop_front();
        lock.unlock();
        ParseDataBlock(parsing_, *block, hint);
        lock.lock();
        block->parsed = true;
        // Only the block the merge takes next lets it go on; the others it
        // finds parsed when it comes to them.
        if (block == ring_[mergedShared_ % ring_.size()].get())
            blockParsed_.notify_all();
    }
}

bool DataReading::FillBlock(DataBlock& b) {
    b.bytes.clear();
    b.lastOfFile = b.openFailed = b.readFailed = b.tailTooLong = b.utf16 = false;
    b.errorNumber = 0;
    b.parsed = false;
    if (readDone_)
        return false;
    // The first time round the ring, a block's buffers are new: faulted in
    // in bulk, before the bytes reach each page.
    FaultInDataBlockBytes(b);
    bool firstBlockOfFile = false;
    if (!blockReader_) {
        if (readFile_ >= a_.files.size()) {
            readDone_ = true;
            return false;
        }
        const std::string& path = a_.files[readFile_];
        int errorNumber = 0;
        readSource_ =
            a_.opener ? a_.opener(path, errorNumber) : OpenPlainDataFile(path, errorNumber);
        if (!readSource_) {
            // The reading ends here once the files before are merged.
            b.file = readFile_;
            b.openFailed = true;
            b.lastOfFile = true;
            b.errorNumber = errorNumber;
            readDone_ = true;
            return true;
        }
        blockReader_ = std::make_unique<LineBlockReader>(*readSource_, a_.options.blockBytes,
                                                         a_.maxLineLength);
        firstBlockOfFile = true;
    }
    b.file = readFile_;
    blockReader_->Next(b.bytes);
    b.lineEnd = blockReader_->LineEnd();
    if (firstBlockOfFile && LooksLikeUtf16(std::string_view(b.bytes.data(), b.bytes.size()))) {
        // Its bytes as 8-bit text would be lines of NULs: the file is refused
        // whole, and the reading ends there once the files before are merged.
        b.bytes.clear();
        b.utf16 = true;
        b.lastOfFile = true;
        blockReader_.reset();
        readSource_.reset();
        readDone_ = true;
        return true;
    }
    if (blockReader_->Done()) {
        b.lastOfFile = true;
        b.readFailed = blockReader_->Failed();
        b.tailTooLong = blockReader_->TailTooLong();
        blockReader_.reset();
        readSource_.reset();
        ++readFile_;
    }
    return true;
}

bool DataReading::Run() {
    bool hasTime = false;
    if (!ParseDataFormat(parser_, hasTime, a_.files))
        return false;
    if (!single_ && letterCount_ == 0) {
        ErrorBox("No valid data fields defined in format specification", Ui::mbOK);
        return false;
    }
    if (!a_.positionsInData)
        finder_ = std::make_unique<SourceFinder>(
            a_.sources, SourceMatchingMode(a_.matchByTime, a_.matchById, hasTime));
    recordSetsLine_ = parser_.Format().override_line || parser_.Has(kLetterReceiverLine);
    parsing_.parser = &parser_;
    parsing_.finder = finder_.get();
    parsing_.single = single_;
    // Header lines are acted on only in offset matching by the single reader.
    parsing_.headersMatter = single_ && a_.transponderMatching == kTransponderMatchingOffset;
    parsing_.positionsInData = a_.positionsInData;
    parsing_.observationLetterCount = letterCount_;
    parsing_.maxLineLength = a_.maxLineLength;

    // A transponder named by files of an earlier format is the same
    // transponder here.
    keyMap_.reserve(a_.transponders.size() + 64);
    for (std::size_t i = 0; i < a_.transponders.size(); ++i)
        InsertTransponderKey(a_.transponders[i], static_cast<int>(i), keyMap_);

    observationsAtStart_ = a_.observations.size();
    bool sizesKnown = true; // a zip member's size is not the file's
    for (const std::string& path : a_.files) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec)
            totalBytes_ += size;
        else
            sizesKnown = false;
    }

    template_.index = 1;
    template_.marked = true;
    template_.selected = true;
    template_.cable_offset = kMissingDouble;
    template_.status = 0;

    if (!a_.stop && !a_.files.empty()) {
        // Threads only where there are blocks enough to share.
        int threads = ThreadCountFor(a_.options.threads);
        const std::uintmax_t blocks =
            totalBytes_ / std::max<std::size_t>(a_.options.blockBytes, 1) + 1;
        if (sizesKnown)
            threads = static_cast<int>(
                std::min<std::uintmax_t>(static_cast<std::uintmax_t>(threads), blocks));
        // With the reading on a thread of its own, three blocks a thread
        // keep every thread busy, and a block that takes long to parse does
        // not hold up the others for long.
        const std::size_t ringSize = threads > 1 ? 3 * static_cast<std::size_t>(threads) : 1;
        // The blocks' buffers are allocated here, before the threads start:
        // a thread that grows its heap waits for the memory map, which the
        // page warmer holds while it faults in the survey's pages. A block
        // holds its bytes and whole lines up to one read of 64 KiB more.
        const std::size_t blockRoom = a_.options.blockBytes + (std::size_t(1) << 16);
        for (std::size_t i = 0; i < ringSize; ++i) {
            ring_.push_back(std::make_unique<DataBlock>());
            try {
                ReserveDataBlock(parsing_, *ring_.back(), blockRoom);
            } catch (const std::exception&) {
                // Only a hint: the buffers grow as the blocks need.
            }
        }
        if (threads > 1) {
            // The blocks' byte buffers are faulted in side by side before the
            // reading starts: one reader faulting in each new buffer as it
            // first comes round would feed the parsing threads only slowly.
            RunInParts(ring_.size(), std::min(ring_.size(), static_cast<std::size_t>(threads)),
                       [this](std::size_t begin, std::size_t end) {
                           for (std::size_t i = begin; i < end; ++i)
                               FaultInDataBlockBytes(*ring_[i]);
                       });
            StartWorkers(ParsingThreadsFor(threads));
        }

        bool whole = true;
        if (!workers_.empty()) {
            try {
                reader_ = std::thread([this] { ReaderLoop(); });
            } catch (const std::exception&) {
                // No thread for the reading: the workers go and the calling
                // thread reads and parses alone.
                StopWorkers();
                quit_ = false;
            }
        }
        if (!workers_.empty())
            whole = MergeWithThreads();
        else
            whole = MergeAlone();
        StopWorkers();
        if (!whole) {
            // Ended before linking: what this reading stored names no
            // transponder.
            for (std::size_t i = observationsAtStart_; i < a_.observations.size(); ++i)
                a_.observations[i].transponder_index = -1;
            warmer_.Stop();
            ObservationVector& obs = a_.observations;
            ReleaseUnusedPages(obs.data() + obs.size(),
                               (obs.capacity() - obs.size()) * sizeof(FB_struct));
            return false;
        }
    }

    warmer_.Stop();
    EndOfReading();
    // Memory of the reading that the survey does not keep: the blocks, and
    // the pages of the observation vector's spare room that the warmer
    // faulted in ahead of records that never came.
    ring_.clear();
    ReturnFreedMemory();
    ObservationVector& obs = a_.observations;
    ReleaseUnusedPages(obs.data() + obs.size(), (obs.capacity() - obs.size()) * sizeof(FB_struct));
    // A file the format does not fit fails the reading like any file that
    // cannot be read.
    return !a_.transponders.empty() && noRecordFiles_.empty();
}

DataReading::MergeResult DataReading::MergeBlock(DataBlock& b) {
    if (!mergeStarted_ || b.file != mergeFile_) {
        mergeStarted_ = true;
        mergeFile_ = b.file;
        mergeLines_ = 0;
        fileSkipping_ = false;
        fileFailed_ = false;
        fileTooLongLine_ = 0;
        fileBadLines_ = 0;
        fileFirstBadLine_ = 0;
        fileRecords_ = 0;
        PumpEvents();
    }
    const std::string& path = a_.files[b.file];
    if (b.openFailed) {
        ReportFileAccessError(path, b.errorNumber);
        return MergeResult::Abort;
    }
    if (b.utf16) {
        // Read as 8-bit text it would give no record, or wrong ones: refused
        // as a file that cannot be read is.
        ShowUtf16FileBox("Data", path);
        return MergeResult::Abort;
    }
    if (mergeLines_ == 0 && !fileSkipping_) {
        fileName_ = FileNameOf(path);
        template_.file_name = fileName_;
    }
    if (!fileSkipping_) {
        if (!reserved_ && !b.observations.empty())
            ReserveFromSample(b);
        recordStart_ = a_.observations.size();
        try {
            MergeEntries(b);
        } catch (const std::exception&) {
            // Out of memory mid-record: drop that record's observations (a
            // finished record moves recordStart_ past its own).
            if (a_.observations.size() > recordStart_)
                a_.observations.erase(a_.observations.begin() +
                                          static_cast<std::ptrdiff_t>(recordStart_),
                                      a_.observations.end());
            fileFailed_ = true;
            fileSkipping_ = true;
        }
    }
    if (!fileSkipping_) {
        if (b.lastIndexKnown)
            template_.index = b.lastIndex;
        if (b.parseFailed) {
            fileFailed_ = true;
            fileSkipping_ = true;
        } else if (b.tooLongLine > 0) {
            fileTooLongLine_ = mergeLines_ + b.tooLongLine;
            fileSkipping_ = true;
        }
        if (b.badLines > 0 && fileBadLines_ == 0)
            fileFirstBadLine_ = mergeLines_ + b.firstBadLine;
        fileBadLines_ += b.badLines;
        fileRecords_ += b.records;
        mergeLines_ += b.lines;
    }
    if (!b.lastOfFile)
        return MergeResult::Continue;

    if (fileBadLines_ > 0)
        skipped_.push_back(Format("Data file %s: %ld line%s skipped, not a record of its format "
                                  "(first: line %ld)",
                                  path.c_str(), fileBadLines_, fileBadLines_ == 1 ? "" : "s",
                                  fileFirstBadLine_));

    if (!fileSkipping_ && b.tailTooLong)
        fileTooLongLine_ = mergeLines_ + 1;
    // A line too long ends the reading of its file before any later error.
    const bool tooLongInBlocks = fileTooLongLine_ > 0 && !b.tailTooLong;
    const bool failed = fileFailed_ || (b.readFailed && !tooLongInBlocks);
    if (!failed && fileTooLongLine_ == 0 && fileBadLines_ > 0 && fileRecords_ == 0)
        noRecordFiles_.push_back(path);
    if (failed) {
        const std::string text =
            single_ ? "Error reading FB file:\n\n" + path + "\n\nContinue reading FB files?"
                    : "Error reading FB file " + path + "\n\n Continue reading FB files?";
        if (ErrorBox(text, Ui::mbYesNo) != Ui::idYes)
            return MergeResult::StopFiles;
    } else if (fileTooLongLine_ > 0) {
        // Not text, or its line ends were lost: the rest of the file is
        // not read, and the user decides about the other files.
        const std::string text = Format("Error reading FB file %s: line %ld is longer than "
                                        "%zu characters\n\nContinue reading FB files?",
                                        path.c_str(), fileTooLongLine_, a_.maxLineLength);
        if (ErrorBox(text, Ui::mbYesNo) != Ui::idYes)
            return MergeResult::StopFiles;
    }
    return MergeResult::Continue;
}

void DataReading::MergeEntries(DataBlock& b) {
    // First every line in order as a line-by-line reading takes it (header
    // lines, transponders, source flags), each record's observations given
    // their transponder and extras in the block; they are then stored in one
    // step. Nothing in the survey changes on a throw before that step but
    // what the lines before changed (extras added are taken back).
    ObservationVector& parsed = b.observations;
    ObservationVector& obs = a_.observations;
    const std::size_t extrasAtStart = obs.extras.size();
    const std::size_t n = b.entries.size();
    // How far ahead the walk asks for the sources it will mark: records
    // follow the shots, but the sources of a block that another thread
    // parsed are rarely in this thread's cache.
    constexpr std::size_t kMarkAhead = 8;
    const bool marksAhead = !a_.positionsInData && !workers_.empty();
    try {
        for (std::size_t k = 0; k < n; ++k) {
            BlockEntry& e = b.entries[k];
            if (marksAhead && k + kMarkAhead < n) {
                const BlockEntry& ahead = b.entries[k + kMarkAhead];
                if (!ahead.header && ahead.source >= 0 &&
                    static_cast<std::size_t>(ahead.source) < a_.sources.size())
                    __builtin_prefetch(&a_.sources[static_cast<std::size_t>(ahead.source)], 1);
            }
            if (++entriesSincePump_ >= kEntriesPerEventPump)
                PumpEvents();
            if (e.header) {
                if (e.indexBefore)
                    template_.index = e.indexBeforeValue;
                ProcessHeader(std::string_view(b.bytes.data() + e.first, e.count));
                continue;
            }
            MergeRecord(e);
            const int32_t t = e.transponder;
            FB_struct* o = parsed.data() + e.first;
            for (uint32_t i = 0; i < e.count; ++i, ++o) {
                o->transponder_index = t;
                // The entry moves to the survey's extras (shared with the one
                // before when it is the same).
                if (o->extras >= 0)
                    obs.SetExtras(*o, parsed.Extras(*o));
            }
        }
        StoreObservations(b);
    } catch (...) {
        obs.extras.resize(extrasAtStart);
        throw;
    }
    if (b.kinds & kKindPicks)
        a_.pickTimesRead = true;
    if (b.kinds & kKindRanges)
        a_.rangesRead = true;
    if (b.kinds & kKindBearings)
        a_.bearingsRead = true;
}

int DataReading::TransponderOfTemplate() {
    // Records come in runs of one transponder: the same bits make the same key.
    if (lastTransponder_ >= 0 && template_.index == lastRawIndex_ &&
        std::memcmp(&template_.line, &lastRawLine_, sizeof lastRawLine_) == 0 &&
        std::memcmp(&template_.number, &lastRawNumber_, sizeof lastRawNumber_) == 0)
        return lastTransponder_;
    lastRawLine_ = template_.line;
    lastRawNumber_ = template_.number;
    lastRawIndex_ = template_.index;
    const TransponderKey key =
        MakeTransponderKey(template_.line, template_.number, template_.index);
    if (lastTransponder_ >= 0 && key == lastKey_)
        return lastTransponder_;
    int t;
    auto it = keyMap_.find(key);
    if (it != keyMap_.end()) {
        t = it->second;
    } else {
        t = static_cast<int>(a_.transponders.size());
        a_.transponders.push_back(template_);
        keyMap_.emplace(key, t);
        if (offsetIndexBuilt_)
            IndexOffset(t);
    }
    lastKey_ = key;
    lastTransponder_ = t;
    return t;
}

void DataReading::MergeRecord(BlockEntry& e) {
    // The transponder template as the record's parse left it.
    if (recordSetsLine_)
        template_.line = e.line;
    template_.number = e.number;
    template_.index = e.index;
    template_.cable_offset = kMissingDouble;

    if (!a_.positionsInData) {
        source_struct& s = a_.sources[static_cast<std::size_t>(e.source)];
        s.marked = true;
        s.matched = true;
    }
    anyRecordMatched_ = true;
    const int t = TransponderOfTemplate();
    e.transponder = t;
    // Only observation letters count what a transponder read.
    if (letterCount_ > 0)
        a_.transponders[static_cast<std::size_t>(t)].observations_read +=
            static_cast<int32_t>(e.count);
}

void DataReading::StoreObservations(const DataBlock& b) {
    // The records' observations stand in the block in record order, as a
    // rule one run after the other (a parse that ended early may leave some
    // of no record behind): each stretch of adjoining runs is appended in one
    // step, the survey's copy written once.
    const ObservationVector& parsed = b.observations;
    ObservationVector& obs = a_.observations;
    recordStart_ = obs.size();
    const auto from = [&parsed](uint32_t at) {
        return parsed.begin() + static_cast<std::ptrdiff_t>(at);
    };
    bool stretch = false;
    uint32_t stretchFirst = 0, stretchEnd = 0;
    for (const BlockEntry& e : b.entries) {
        if (e.header || e.count == 0)
            continue;
        if (stretch && e.first == stretchEnd) {
            stretchEnd += e.count;
            continue;
        }
        if (stretch)
            obs.insert(obs.end(), from(stretchFirst), from(stretchEnd));
        stretch = true;
        stretchFirst = e.first;
        stretchEnd = e.first + e.count;
    }
    if (stretch)
        obs.insert(obs.end(), from(stretchFirst), from(stretchEnd));
    recordStart_ = obs.size();
}

void DataReading::BuildOffsetIndex() {
    for (std::size_t i = 0; i < a_.transponders.size(); ++i)
        IndexOffset(static_cast<int>(i));
    offsetIndexBuilt_ = true;
}

void DataReading::IndexOffset(int t) {
    const receiver_struct& r = a_.transponders[static_cast<std::size_t>(t)];
    byLineOffset_[{r.line, r.cable_offset}].insert(t);
}

void DataReading::UnindexOffset(int t) {
    const receiver_struct& r = a_.transponders[static_cast<std::size_t>(t)];
    auto it = byLineOffset_.find({r.line, r.cable_offset});
    if (it == byLineOffset_.end())
        return;
    it->second.erase(t);
    if (it->second.empty())
        byLineOffset_.erase(it);
}

void DataReading::ProcessHeader(std::string_view line) {
    if (a_.transponderMatching != kTransponderMatchingOffset)
        return;
    const bool receiverHeader = line.starts_with("[RCVR_Y]");
    const bool transponderHeader = line.starts_with("[TRAN_Y]");
    if (!receiverHeader && !transponderHeader)
        return;
    // Values start in columns 10, 21 and 32 and run as far as a number does.
    const double headerLine = AtofDot(Tail(line, 9));
    const double headerId = AtofDot(Tail(line, 20));
    const double headerOffset = AtofDot(Tail(line, 31));

    if (receiverHeader) {
        receiver_struct key;
        key.line = headerLine;
        key.number = headerId;
        const int i = FindReceiverByLinePoint(a_.receivers, key);
        if (i < 0)
            return;
        receiver_struct& r = a_.receivers[static_cast<std::size_t>(i)];
        if (r.cable_offset != kMissingDouble && r.cable_offset != headerOffset)
            conflicts_.push_back("Receiver line " + G(headerLine) + " ID " + G(headerId) +
                                 " has offsets " + G(r.cable_offset) + " and " + G(headerOffset));
        r.cable_offset = headerOffset;
        return;
    }

    if (!offsetIndexBuilt_)
        BuildOffsetIndex();
    template_.line = headerLine;
    template_.number = headerId;
    template_.cable_offset = headerOffset;
    const int t = FindTransponderIndex(template_, keyMap_);
    if (t < 0) {
        if (parser_.Format().override_line)
            template_.line = parser_.Format().line_number;
        std::string text =
            "No data for transponder: line " + G(template_.line) + " ID " + G(template_.number);
        if (noDataSeen_.insert(text).second)
            noData_.push_back(std::move(text));
    } else {
        receiver_struct& tr = a_.transponders[static_cast<std::size_t>(t)];
        if (tr.cable_offset != kMissingDouble && tr.cable_offset != headerOffset)
            conflicts_.push_back("Transponder file: " + fileName_ + " line " + G(template_.line) +
                                 " ID " + G(template_.number) + " has offsets " +
                                 G(tr.cable_offset) + " (file " + tr.file_name + ")" + " and " +
                                 G(headerOffset) + " (file " + fileName_ + ")");
        UnindexOffset(t);
        tr.cable_offset = headerOffset;
        IndexOffset(t);
        headerFoundTransponder_ = true;
    }

    // Other transponders of the line at the same place on the cable.
    auto it = byLineOffset_.find({template_.line, template_.cable_offset});
    if (it == byLineOffset_.end())
        return;
    for (int j : it->second) {
        const receiver_struct& other = a_.transponders[static_cast<std::size_t>(j)];
        if (other.number == template_.number)
            continue;
        conflicts_.push_back("Transponder: file " + fileName_ + " line " + G(template_.line) +
                             " ID " + G(template_.number) + " and Transponder: file " +
                             other.file_name + " line " + G(other.line) + " ID " + G(other.number) +
                             " both have offset " + G(other.cable_offset));
    }
}

void DataReading::EndOfReading() {
    if (single_) {
        if (!headerFoundTransponder_ || a_.transponderMatching == kTransponderMatchingIdNumber) {
            SetOffsetsFromIds(a_.transponders);
            SetOffsetsFromIds(a_.receivers);
            a_.transponderMatching = kTransponderMatchingIdNumber;
        }
    } else {
        SetOffsetsFromIds(a_.transponders);
        SetOffsetsFromIds(a_.receivers);
    }
    // Observations this reading stored are data, never constraints.
    AddConstraintObservations(a_.transponders, a_.observations, observationsAtStart_);
    LinkObservationsToTransponders(a_.transponders, keyMap_, a_.observations, a_.options.threads);

    a_.warnings.insert(a_.warnings.end(), skipped_.begin(), skipped_.end());
    if (single_) {
        if (!conflicts_.empty()) {
            WarningBox(kOffsetConflictText, Ui::mbOK);
            a_.warnings.emplace_back();
            a_.warnings.insert(a_.warnings.end(), conflicts_.begin(), conflicts_.end());
        }
        if (!noData_.empty()) {
            a_.warnings.emplace_back();
            a_.warnings.insert(a_.warnings.end(), noData_.begin(), noData_.end());
        }
    }
    // The real cause of records that match nothing, named before anything
    // that follows from it.
    if (!noRecordFiles_.empty()) {
        std::string text = Format(kNoRecordOfFormatText, noRecordFiles_.front().c_str());
        if (noRecordFiles_.size() > 1)
            text += Format("\n\n%zu further data files of this format hold none either.",
                           noRecordFiles_.size() - 1);
        ErrorBox(text, Ui::mbOK);
        return;
    }
    // A stopped reading read nothing; it is no sign of a wrong format.
    if (!anyRecordMatched_ && !a_.stop)
        ErrorBox(kNoMatchingSourcesText, Ui::mbOK);
}

} // namespace

namespace {

// The two readers differ only in how a record's observations are taken.
bool ReadDataFilesOfFormat(bool singleObservation, const std::vector<std::string>& files,
                           const fbformat_struct& format, ObservationVector& observations,
                           bool& pickTimesRead, bool& rangesRead, bool& bearingsRead,
                           bool& positionsInData, SourceVector& sources, ReceiverVector& receivers,
                           ReceiverVector& transponders, bool stop, bool matchByTime,
                           bool matchById, int& transponderMatching,
                           std::vector<std::string>& warnings, const DataFileOpener& opener,
                           std::size_t maxLineLength, const DataReadingOptions& options) {
    const ReaderArgs args{
        files,        format,          observations, pickTimesRead,       rangesRead,
        bearingsRead, positionsInData, sources,      receivers,           transponders,
        stop,         matchByTime,     matchById,    transponderMatching, warnings,
        opener,       maxLineLength,   options};
    DataReading reading(args, singleObservation);
    return reading.Run();
}

} // namespace

bool ReadSingleObservationDataFiles(
    const std::vector<std::string>& files, fbformat_struct format, ObservationVector& observations,
    bool& pickTimesRead, bool& rangesRead, bool& bearingsRead, bool& positionsInData,
    SourceVector& sources, ReceiverVector& receivers, ReceiverVector& transponders, bool stop,
    bool matchByTime, bool matchById, int& transponderMatching, std::vector<std::string>& warnings,
    const DataFileOpener& opener, std::size_t maxLineLength, const DataReadingOptions& options) {
    return ReadDataFilesOfFormat(true, files, format, observations, pickTimesRead, rangesRead,
                                 bearingsRead, positionsInData, sources, receivers, transponders,
                                 stop, matchByTime, matchById, transponderMatching, warnings,
                                 opener, maxLineLength, options);
}

bool ReadMultiObservationDataFiles(const std::vector<std::string>& files, fbformat_struct format,
                                   ObservationVector& observations, bool& pickTimesRead,
                                   bool& rangesRead, bool& bearingsRead, bool& positionsInData,
                                   SourceVector& sources, ReceiverVector& receivers,
                                   ReceiverVector& transponders, bool stop, bool matchByTime,
                                   bool matchById, int& transponderMatching,
                                   std::vector<std::string>& warnings, const DataFileOpener& opener,
                                   std::size_t maxLineLength, const DataReadingOptions& options) {
    return ReadDataFilesOfFormat(false, files, format, observations, pickTimesRead, rangesRead,
                                 bearingsRead, positionsInData, sources, receivers, transponders,
                                 stop, matchByTime, matchById, transponderMatching, warnings,
                                 opener, maxLineLength, options);
}
