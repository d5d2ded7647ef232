#include "input/Datafiles.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Dataformat.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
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

int SourceFinder::Find(const source_struct& key) {
    const std::size_t n = sources_.size();
    if (n == 0)
        return -1;
    std::size_t lower;
    if (haveHint_ && IsLowerBound(hint_, key)) {
        lower = hint_;
    } else if (haveHint_ && IsLowerBound(hint_ + 1, key)) {
        lower = hint_ + 1;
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
    hint_ = lower;
    haveHint_ = true;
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

bool IsConstraintObservation(const FB_struct& o) {
    return (o.type == kObsEasting || o.type == kObsNorthing) && o.source_index < 0 &&
           !o.own_position;
}

void AddConstraintObservations(const ReceiverVector& transponders,
                               ObservationVector& observations) {
    std::unordered_set<TransponderKey, TransponderKeyHash> constrained;
    for (const FB_struct& o : observations)
        if (IsConstraintObservation(o))
            constrained.insert(MakeTransponderKey(o.key_line, o.key_number, o.key_index));
    observations.reserve(observations.size() + 2 * transponders.size());
    for (const receiver_struct& t : transponders) {
        if (!constrained.insert(MakeTransponderKey(t.line, t.number, t.index)).second)
            continue;
        FB_struct c;
        c.source_index = -1;
        c.transponder_index = -1;
        c.key_line = t.line;
        c.key_number = t.number;
        c.key_index = t.index;
        c.raw = 0;
        c.depth = 0;
        c.status = 3; // "Good"
        c.type = kObsEasting;
        observations.push_back(c);
        c.type = kObsNorthing;
        observations.push_back(c);
    }
}

void LinkObservationsToTransponders(ReceiverVector& transponders, TransponderKeyMap& keyMap,
                                    ObservationVector& observations) {
    std::stable_sort(transponders.begin(), transponders.end(), ReceiverKeyLess);
    keyMap.clear();
    keyMap.reserve(transponders.size());
    for (std::size_t i = 0; i < transponders.size(); ++i)
        InsertTransponderKey(transponders[i], static_cast<int>(i), keyMap);
    // Records come in runs of one transponder: look a key up once per run.
    TransponderKey last;
    int lastIndex = -1;
    bool haveLast = false;
    for (FB_struct& o : observations) {
        const TransponderKey key = MakeTransponderKey(o.key_line, o.key_number, o.key_index);
        if (!haveLast || !(key == last)) {
            auto it = keyMap.find(key);
            lastIndex = it == keyMap.end() ? -1 : it->second;
            last = key;
            haveLast = true;
        }
        o.transponder_index = lastIndex;
    }
}

void SetOffsetsFromIds(ReceiverVector& records) {
    for (receiver_struct& r : records)
        r.cable_offset = r.number;
}

// ---------------------------------------------------------------------------
// The readers

namespace {

// Window events are let through every so many lines, as the position readers
// do: often enough to keep the window responsive, rarely enough not to slow a
// large file down.
constexpr long kLinesPerEventPump = 1024;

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
};

// One call of a reader: the state that lives from its first file to its end.
class DataReading {
public:
    DataReading(const ReaderArgs& args, bool single)
        : a_(args), single_(single), parser_(args.format, args.positionsInData, letterCount_) {}

    bool Run();

private:
    void ProcessLine(std::string_view line);
    void ProcessRecord(std::string_view line);
    void ProcessHeader(std::string_view line);
    int TransponderOfTemplate();
    void SetKindFlag(char type);
    void BuildOffsetIndex();
    void IndexOffset(int transponder);
    void UnindexOffset(int transponder);
    void EndOfReading();
    void ReserveFromSample();

    const ReaderArgs& a_;
    const bool single_;
    int letterCount_ = 0;
    DataFormatParser parser_;
    std::unique_ptr<SourceFinder> finder_;
    TransponderKeyMap keyMap_;

    source_struct sourceKey_;
    receiver_struct template_;
    FB_struct obsTemplate_;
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

    // Growing the observation vector from small by doubling touches every
    // byte about twice; once the first lines show how long a record is and
    // how many observations it gives, the rest is reserved in one step.
    std::uintmax_t totalBytes_ = 0;
    std::uintmax_t bytesSeen_ = 0;
    std::size_t linesSeen_ = 0;
    std::size_t observationsAtStart_ = 0;
    bool reserved_ = false;
};

void DataReading::ReserveFromSample() {
    reserved_ = true;
    if (totalBytes_ <= bytesSeen_ || linesSeen_ == 0 || bytesSeen_ == 0)
        return;
    ObservationVector& obs = a_.observations;
    const double perLine = double(obs.size() - observationsAtStart_) / double(linesSeen_);
    const double bytesPerLine = double(bytesSeen_) / double(linesSeen_);
    const double remainingLines = double(totalBytes_ - bytesSeen_) / bytesPerLine;
    const double wanted = 1.05 * remainingLines * perLine + 2.0 * 1024;
    // Never more than the bytes could hold, whatever the sample said.
    const double limit =
        double(totalBytes_ - bytesSeen_) / 8.0 * std::max(perLine, 1.0) + 2.0 * 1024;
    const std::size_t extra = static_cast<std::size_t>(std::min(wanted, limit));
    if (obs.capacity() < obs.size() + extra)
        obs.reserve(obs.size() + extra);
}

bool DataReading::Run() {
    bool hasTime = false;
    if (!ParseDataFormat(parser_, hasTime))
        return false;
    if (!single_ && letterCount_ == 0) {
        ErrorBox("No valid data fields defined in format specification", Ui::mbOK);
        return false;
    }
    if (!a_.positionsInData)
        finder_ = std::make_unique<SourceFinder>(
            a_.sources, SourceMatchingMode(a_.matchByTime, a_.matchById, hasTime));

    // A transponder named by files of an earlier format is the same
    // transponder here.
    keyMap_.reserve(a_.transponders.size() + 64);
    for (std::size_t i = 0; i < a_.transponders.size(); ++i)
        InsertTransponderKey(a_.transponders[i], static_cast<int>(i), keyMap_);

    observationsAtStart_ = a_.observations.size();
    for (const std::string& path : a_.files) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec)
            totalBytes_ += size;
    }

    template_.index = 1;
    template_.marked = true;
    template_.selected = true;
    template_.cable_offset = kMissingDouble;
    template_.status = 0;

    for (const std::string& path : a_.files) {
        if (a_.stop)
            break;
        int errorNumber = 0;
        std::unique_ptr<ByteReader> source =
            a_.opener ? a_.opener(path, errorNumber) : OpenPlainDataFile(path, errorNumber);
        if (!source) {
            ReportFileAccessError(path, errorNumber);
            return false;
        }
        fileName_ = FileNameOf(path);
        template_.file_name = fileName_;
        bool failed = false;
        long tooLongLine = 0;
        recordStart_ = a_.observations.size();
        try {
            LineReader lines(*source, 1 << 16, a_.maxLineLength);
            std::string_view line;
            for (;;) {
                if (lines.LineNumber() % kLinesPerEventPump == 0)
                    Ui::Bridge().ProcessMessages();
                if (!lines.Next(line))
                    break;
                ProcessLine(line);
            }
            failed = lines.Failed();
            if (lines.LineTooLong())
                tooLongLine = lines.LineNumber();
        } catch (const std::exception&) {
            // Out of memory mid-record: drop that record's observations (a
            // finished record moves recordStart_ past its own).
            if (a_.observations.size() > recordStart_)
                a_.observations.erase(a_.observations.begin() +
                                          static_cast<std::ptrdiff_t>(recordStart_),
                                      a_.observations.end());
            failed = true;
        }
        if (failed) {
            const std::string text =
                single_ ? "Error reading FB file:\n\n" + path + "\n\nContinue reading FB files?"
                        : "Error reading FB file " + path + "\n\n Continue reading FB files?";
            if (ErrorBox(text, Ui::mbYesNo) != Ui::idYes)
                break;
        } else if (tooLongLine > 0) {
            // Not text, or its line ends were lost: the rest of the file is
            // not read, and the user decides about the other files.
            const std::string text = Format("Error reading FB file %s: line %ld is longer than "
                                            "%zu characters\n\nContinue reading FB files?",
                                            path.c_str(), tooLongLine, a_.maxLineLength);
            if (ErrorBox(text, Ui::mbYesNo) != Ui::idYes)
                break;
        }
    }

    EndOfReading();
    return !a_.transponders.empty();
}

void DataReading::ProcessLine(std::string_view line) {
    if (!reserved_) {
        bytesSeen_ += line.size() + 1;
        if (++linesSeen_ == 4096)
            ReserveFromSample();
    }
    if (TrimView(line).empty())
        return;
    if (single_ && line.front() == '[') {
        ProcessHeader(line);
        return;
    }
    ProcessRecord(line);
}

void DataReading::SetKindFlag(char type) {
    switch (type) {
    case kObsPick:
        a_.pickTimesRead = true;
        break;
    case kObsHorizontalRange:
    case kObsSlopeRange:
    case kObsUsblX:
    case kObsUsblY:
    case kObsUsblZ:
        a_.rangesRead = true;
        break;
    case kObsBearing:
        a_.bearingsRead = true;
        break;
    default:
        break;
    }
}

int DataReading::TransponderOfTemplate() {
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

void DataReading::ProcessRecord(std::string_view line) {
    ObservationVector& obs = a_.observations;
    recordStart_ = obs.size();
    if (!ParseDataRecord(parser_, line, sourceKey_, template_, obsTemplate_, obs))
        return;

    int sourceIndex = -1;
    if (!a_.positionsInData) {
        sourceIndex = finder_->Find(sourceKey_);
        if (sourceIndex < 0) {
            obs.resize(recordStart_);
            return;
        }
        source_struct& s = a_.sources[static_cast<std::size_t>(sourceIndex)];
        s.marked = true;
        s.matched = true;
    }
    anyRecordMatched_ = true;
    const int t = TransponderOfTemplate();

    if (letterCount_ > 0) {
        // The observation letters appended this record's observations; a
        // one-observation format with such letters stores just those too.
        receiver_struct& transponder = a_.transponders[static_cast<std::size_t>(t)];
        for (std::size_t i = recordStart_; i < obs.size(); ++i) {
            FB_struct& o = obs[i];
            if (!a_.positionsInData)
                o.source_index = sourceIndex;
            o.key_line = template_.line;
            o.key_number = template_.number;
            o.key_index = template_.index;
            ++transponder.observations_read;
            SetKindFlag(o.type);
            o.status = 0;
        }
        recordStart_ = obs.size();
        return;
    }

    if (!a_.positionsInData)
        obsTemplate_.source_index = sourceIndex;
    obsTemplate_.key_line = template_.line;
    obsTemplate_.key_number = template_.number;
    obsTemplate_.key_index = template_.index;
    SetKindFlag(obsTemplate_.type);
    obsTemplate_.status = 0;
    obs.push_back(obsTemplate_);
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
    AddConstraintObservations(a_.transponders, a_.observations);
    LinkObservationsToTransponders(a_.transponders, keyMap_, a_.observations);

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
                           std::size_t maxLineLength) {
    const ReaderArgs args{
        files,        format,          observations, pickTimesRead,       rangesRead,
        bearingsRead, positionsInData, sources,      receivers,           transponders,
        stop,         matchByTime,     matchById,    transponderMatching, warnings,
        opener,       maxLineLength};
    DataReading reading(args, singleObservation);
    return reading.Run();
}

} // namespace

bool ReadSingleObservationDataFiles(const std::vector<std::string>& files, fbformat_struct format,
                                    ObservationVector& observations, bool& pickTimesRead,
                                    bool& rangesRead, bool& bearingsRead, bool& positionsInData,
                                    SourceVector& sources, ReceiverVector& receivers,
                                    ReceiverVector& transponders, bool stop, bool matchByTime,
                                    bool matchById, int& transponderMatching,
                                    std::vector<std::string>& warnings,
                                    const DataFileOpener& opener, std::size_t maxLineLength) {
    return ReadDataFilesOfFormat(true, files, format, observations, pickTimesRead, rangesRead,
                                 bearingsRead, positionsInData, sources, receivers, transponders,
                                 stop, matchByTime, matchById, transponderMatching, warnings,
                                 opener, maxLineLength);
}

bool ReadMultiObservationDataFiles(const std::vector<std::string>& files, fbformat_struct format,
                                   ObservationVector& observations, bool& pickTimesRead,
                                   bool& rangesRead, bool& bearingsRead, bool& positionsInData,
                                   SourceVector& sources, ReceiverVector& receivers,
                                   ReceiverVector& transponders, bool stop, bool matchByTime,
                                   bool matchById, int& transponderMatching,
                                   std::vector<std::string>& warnings, const DataFileOpener& opener,
                                   std::size_t maxLineLength) {
    return ReadDataFilesOfFormat(false, files, format, observations, pickTimesRead, rangesRead,
                                 bearingsRead, positionsInData, sources, receivers, transponders,
                                 stop, matchByTime, matchById, transponderMatching, warnings,
                                 opener, maxLineLength);
}
