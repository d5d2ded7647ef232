#include "input/Positionfiles.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Datasource.h"

#include "common/Memoryhints.h"
#include "common/Threadparts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

// ---------------------------------------------------------------------------
// Record lines

RecordLineReader::RecordLineReader(ByteReader& source, std::size_t chunkSize)
    : source_(source), buffer_(std::max<std::size_t>(chunkSize, 1024)) {}

// Makes at least n unread bytes available, unless the data ends first.
void RecordLineReader::Ensure(std::size_t n) {
    while (end_ - begin_ < n && !eof_) {
        if (buffer_.size() - begin_ < n || begin_ >= buffer_.size() / 2) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        const std::ptrdiff_t got = source_.ReadBytes(buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0)
            failed_ = true;
        if (got <= 0)
            eof_ = true;
        else
            end_ += static_cast<std::size_t>(got);
    }
}

// One read of at most 80 characters, or up to and including the next line
// end: what a C-library line read into an 81-byte buffer returns, with the
// file's line end (DetectLineEnd) in place of the line feed.
bool RecordLineReader::NextPiece(std::string_view& piece, PieceEnd& end) {
    // The other character of an LF CR end, 80 characters, a CR and the LF:
    // enough to see how the piece ends.
    constexpr std::size_t kLook = kRecordLineLength + 3;
    Ensure(kLook);
    if (afterLineEnd_ && end_ > begin_ && lineEnd_ &&
        buffer_[begin_] == OtherLineEndCharacter(lineEnd_))
        ++begin_; // the CR of an LF CR line end
    afterLineEnd_ = false;
    const std::size_t available = end_ - begin_;
    if (available == 0)
        return false;
    const char* base = buffer_.data() + begin_;
    const std::size_t look = std::min(available, kLook - 1);
    if (!lineEnd_)
        lineEnd_ = DetectLineEnd(std::string_view(base, look), eof_ && look == available);
    const void* found = lineEnd_ ? std::memchr(base, lineEnd_, look) : nullptr;
    if (found) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        std::size_t length = at;
        if (length > 0 && base[length - 1] == OtherLineEndCharacter(lineEnd_))
            --length;
        if (length < kRecordLineLength) {
            piece = std::string_view(base, length);
            end = PieceEnd::LineFeed;
            begin_ += at + 1;
            pieceLine_ = ++linesEnded_;
            afterLineEnd_ = true;
            return true;
        }
    }
    pieceLine_ = linesEnded_ + 1;
    if (available >= static_cast<std::size_t>(kRecordLineLength)) {
        // A full 80 columns; the line end, if one follows, is the next read.
        piece = std::string_view(base, kRecordLineLength);
        end = PieceEnd::Length;
        begin_ += kRecordLineLength;
        return true;
    }
    piece = LineText(std::string_view(base, available), lineEnd_ ? lineEnd_ : '\n');
    end = PieceEnd::EndOfData;
    begin_ = end_;
    // Only the CR of a last LF CR line end: no piece.
    return !piece.empty();
}

bool RecordLineReader::ReadRecordLine(std::string_view& line) {
    bool candidate = false;
    return ReadRecordLineChecked(line, candidate);
}

bool RecordLineReader::ReadRecordLineChecked(std::string_view& line, bool& candidate) {
    PieceEnd end;
    if (!NextPiece(line, end))
        return false;
    if (end == PieceEnd::LineFeed && line.empty() && !NextPiece(line, end))
        return false;
    candidate =
        line.size() == static_cast<std::size_t>(kRecordLineLength) ||
        (end == PieceEnd::LineFeed &&
         (line.empty() || line.size() == static_cast<std::size_t>(kRecordLineLength - 1))) ||
        end == PieceEnd::EndOfData;
    return true;
}

bool RecordLineReader::StartsAsUtf16() {
    Ensure(kUtf16ProbeBytes);
    return begin_ == 0 && LooksLikeUtf16(std::string_view(buffer_.data(), end_));
}

// ---------------------------------------------------------------------------
// Shared reading steps

namespace {

inline double FieldDouble(std::string_view line, int column, int length) {
    return ParseFieldDouble(ColumnView(line, column, length));
}

inline int32_t FieldInt(std::string_view line, int column, int length) {
    return AtoiDot(ColumnView(line, column, length));
}

// Seconds of day from hh, mm and ss in three 2-column fields.
inline int32_t FieldSeconds(std::string_view line, int column) {
    return FieldInt(line, column, 2) * 3600 + FieldInt(line, column + 2, 2) * 60 +
           FieldInt(line, column + 4, 2);
}

// True when every column of the field is blank; columns past the end of the
// line read as blank.
bool FieldIsBlank(std::string_view line, int column, int length) {
    for (char c : ColumnView(line, column, length))
        if (c != ' ')
            return false;
    return true;
}

inline bool IsNumberBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// True when the field holds blanks only (or nothing).
bool IsBlankField(std::string_view text) {
    for (char c : text)
        if (!IsNumberBlank(c))
            return false;
    return true;
}

// The leading number of a field as the usual field holds it: at most 15
// digits with or without a fraction, no exponent. With at most 15 digits the
// digits form an integer below 2^53 and 10^k is exact for k <= 15, so one
// division rounds correctly: the same double as the full conversion. `fast`
// is false where the full conversion must decide; `count` is 0 where no digit
// stands; `rest` points behind the digits.
struct FastNumber {
    double value = 0;
    std::ptrdiff_t count = 0;
    bool fast = true;
    const char* rest = nullptr;
};

inline FastNumber ScanFastNumber(std::string_view text) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && IsNumberBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t digits = 0;
    const char* first = p;
    while (p < end && isDigit(*p))
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    FastNumber number;
    number.count = p - first;
    std::ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && isDigit(*p))
            digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        decimals = p - fraction;
        number.count += decimals;
    }
    number.rest = p;
    if (number.count > 15 || (p < end && (*p == 'e' || *p == 'E'))) [[unlikely]] {
        number.fast = false;
        return number;
    }
    const double v = static_cast<double>(digits) / kPow10[decimals];
    number.value = negative ? -v : v;
    return number;
}

// The value of a field that holds one finite number with blanks around it
// only, exactly as ParseFieldDouble gives it; NaN for any other field, blank
// or not. Inline, with the usual field's fast path: the readers take three
// such fields from each of millions of records.
inline double WholeFieldOrNaN(std::string_view text) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const FastNumber number = ScanFastNumber(text);
    if (number.count == 0)
        return kNaN;
    if (!number.fast) [[unlikely]] {
        double value = 0;
        return ReadWholeNumber(text, value) ? value : kNaN;
    }
    const char* p = number.rest;
    const char* const end = text.data() + text.size();
    while (p < end && IsNumberBlank(*p))
        ++p;
    return p == end ? number.value : kNaN;
}

// A coordinate: the field must hold one finite number; NaN otherwise.
inline double CoordinateField(std::string_view line, int column, int length) {
    return WholeFieldOrNaN(ColumnView(line, column, length));
}

// A source's water depth: a finite number, or blanks, which read as 0; NaN
// otherwise.
inline double SourceDepthField(std::string_view line, int column, int length) {
    const std::string_view text = ColumnView(line, column, length);
    const double v = WholeFieldOrNaN(text);
    if (std::isnan(v) && IsBlankField(text)) [[unlikely]]
        return 0;
    return v;
}

// A value kept in single precision: one beyond its range becomes an infinity
// of its sign instead of a conversion the language leaves undefined.
inline float ToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax || value < -kMax)
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The columns a record must reach to hold every field it is read for: an S
// or P1/90 record its time (79 columns, as the 80-column rule counts a
// 79-character line with its end), an R record its northing. A shorter record
// was cut, and its last fields would read as 0.
constexpr std::size_t kSourceRecordMinLength = kRecordLineLength - 1;
constexpr std::size_t kReceiverRecordMinLength = 65;

// Records of one file left out, for its warning line.
struct SkippedRecords {
    long count = 0;
    long firstLine = 0;
    void Add(long line) {
        if (count++ == 0)
            firstLine = line;
    }
};

void WarnSkippedRecords(const char* kind, const std::string& path, const SkippedRecords& skipped,
                        std::vector<std::string>* warnings) {
    if (skipped.count == 0 || !warnings)
        return;
    warnings->push_back(Format("%s file %s: %ld record%s skipped, cut short or with a coordinate "
                               "or depth that is not a number (first: line %ld)",
                               kind, path.c_str(), skipped.count, skipped.count == 1 ? "" : "s",
                               skipped.firstLine));
}

// A file of UTF-16 text is refused whole: read as 8-bit text its records
// would be lines of NULs, or worse, records with NULs in their fields.
bool RefuseUtf16(RecordLineReader& reader, const char* kind, const std::string& path) {
    if (!reader.StartsAsUtf16())
        return false;
    ShowUtf16FileBox(kind, path);
    return true;
}

// Opens a position file (plain or zip member); reports a failure the way the
// readers do and gives null.
std::unique_ptr<Domain::TDataSource> OpenPositionFile(const std::string& path) {
    int errorNumber = 0;
    auto source = Domain::OpenDataSourceQuietly(path, kRecordLineLength, &errorNumber);
    if (!source)
        ReportFileAccessError(path, errorNumber);
    return source;
}

// Room for the records a file of this size may hold, growing geometrically
// over many files and never asking for more than 1 GiB up front (a file full
// of other lines would otherwise reserve for records it does not hold). A zip
// member's size is only what its header claims, so it is trusted for a
// modest start only.
template <class Vector> void ReserveForFile(Vector& v, const Domain::TDataSource& source) {
    using Record = typename Vector::value_type;
    const int64_t lines = source.Size() / (kRecordLineLength + 1) + 16;
    const int64_t cap = source.IsZip()
                            ? (int64_t(1) << 16)
                            : static_cast<int64_t>((std::size_t(1) << 30) / sizeof(Record));
    const std::size_t extra = static_cast<std::size_t>(std::clamp<int64_t>(lines, 0, cap));
    const std::size_t need = v.size() + extra;
    if (need > v.capacity())
        v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
    // The records the file may hold are faulted in at once, not page by page.
    PrefaultForWrite(v.data() + v.size(), extra * sizeof(Record));
}

// A read error part way: the records appended so far are dropped so that the
// caller never works on half a file it believes whole.
bool FinishRead(const RecordLineReader& reader, const Domain::TDataSource& source,
                const std::string& path) {
    if (!reader.Failed())
        return true;
    ShowFileError(path, source.ErrorNumber());
    return false;
}

int32_t FirstTime(int32_t day, int32_t hhmmss) {
    if (day <= 0)
        day = 1;
    return hhmmss + 1000000 * day;
}

} // namespace

double ParseFieldDouble(std::string_view text) {
    const FastNumber number = ScanFastNumber(text);
    if (number.count == 0)
        return 0.0;
    if (!number.fast)
        return AtofDot(text);
    return number.value;
}

PositionField ParseWholeField(std::string_view text, double& value) {
    const double v = WholeFieldOrNaN(text);
    if (!std::isnan(v)) {
        value = v;
        return PositionField::Number;
    }
    return IsBlankField(text) ? PositionField::Blank : PositionField::NotNumber;
}

bool CheckLineColumns(const std::string& path, int lineColumn, int lineLength) {
    if (lineColumn >= 1 && lineLength >= 1)
        return true;
    ErrorBox(Format("Cannot read the line numbers of %s: the line column (%d) and the line length "
                    "(%d) must both be 1 or more.",
                    path.c_str(), lineColumn, lineLength),
             Ui::mbOK);
    return false;
}

// ---------------------------------------------------------------------------
// First-shot times

bool ReadSpsFirstShotTime(const std::string& path, int32_t* firstTime) {
    auto source = OpenPositionFile(path);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    std::string_view line;
    bool candidate = false;
    // A record cut short has no time to tell.
    while (reader.ReadRecordLineChecked(line, candidate)) {
        if (candidate && line.size() >= kSourceRecordMinLength && line[0] == 'S') {
            if (firstTime)
                *firstTime = FirstTime(FieldInt(line, 72, 3), FieldInt(line, 75, 6));
            break;
        }
    }
    return FinishRead(reader, *source, path);
}

bool ReadP190FirstShotTime(const std::string& path, int32_t* firstTime) {
    auto source = OpenPositionFile(path);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    std::string_view line;
    bool candidate = false;
    while (reader.ReadRecordLineChecked(line, candidate)) {
        if (candidate && line.size() >= kSourceRecordMinLength && line[0] != 'H') {
            if (firstTime)
                *firstTime = FirstTime(FieldInt(line, 71, 3), FieldInt(line, 74, 6));
            break;
        }
    }
    return FinishRead(reader, *source, path);
}

int CompareSourceFileTimes(const sf_struct& a, const sf_struct& b) {
    if (a.first_time < b.first_time)
        return -1;
    return a.first_time > b.first_time ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Source files

namespace {

// The fields of one source record that the record must hold whole.
struct SourceFields {
    double depth = 0;
    double easting = 0;
    double northing = 0;
};

// An S record (revision 1.0 or 2.1) the reader takes: long enough, with
// finite coordinates and a finite or blank water depth.
inline bool ReadSpsSourceFields(std::string_view line, bool v1, SourceFields& f) {
    f.depth = SourceDepthField(line, v1 ? 43 : 41, v1 ? 4 : 6);
    f.easting = CoordinateField(line, 47, 9);
    f.northing = CoordinateField(line, 56, 10);
    return line.size() >= kSourceRecordMinLength &&
           !(std::isnan(f.depth) || std::isnan(f.easting) || std::isnan(f.northing));
}

inline bool ReadP190SourceFields(std::string_view line, SourceFields& f) {
    f.easting = CoordinateField(line, 47, 9);
    f.northing = CoordinateField(line, 56, 9);
    f.depth = SourceDepthField(line, 65, 6);
    return line.size() >= kSourceRecordMinLength &&
           !(std::isnan(f.depth) || std::isnan(f.easting) || std::isnan(f.northing));
}

// The records of an opened source file, appended; the reader tells whether
// the bytes ran out on a read error. Records that cannot be read whole are
// counted in skipped.
void ReadSpsSourceRecords(RecordLineReader& reader, int32_t fileNumber, SourceVector& sources,
                          int revision, int lineColumn, int lineLength, SkippedRecords& skipped) {
    const bool v1 = revision == 1;
    const int pointColumn = v1 ? 18 : 12;
    const int pointLength = v1 ? 8 : 10;
    std::string_view line;
    bool candidate = false;
    SourceFields f;
    while (reader.ReadRecordLineChecked(line, candidate)) {
        if (!candidate || line.empty() || line[0] != 'S')
            continue;
        if (!ReadSpsSourceFields(line, v1, f)) {
            skipped.Add(reader.LineNumber());
            continue;
        }
        source_struct& s = sources.emplace_back();
        s.file_number = fileNumber;
        s.line = FieldDouble(line, lineColumn, lineLength);
        s.point = FieldDouble(line, pointColumn, pointLength);
        s.water_depth = f.depth;
        s.easting = f.easting;
        s.northing = f.northing;
        s.day = FieldInt(line, 72, 3);
        s.seconds = FieldSeconds(line, 75);
    }
}

// An identifier that is given must stand in its column.
bool MatchesP190Identifiers(std::string_view line, const P190Identifiers& identifiers) {
    return (!identifiers.record || ColumnChar(line, 1) == identifiers.record) &&
           (!identifiers.vessel || ColumnChar(line, 17) == identifiers.vessel) &&
           (!identifiers.source || ColumnChar(line, 18) == identifiers.source) &&
           (!identifiers.other || ColumnChar(line, 19) == identifiers.other);
}

void ReadP190SourceRecords(RecordLineReader& reader, int32_t fileNumber, SourceVector& sources,
                           const P190Identifiers& identifiers, SkippedRecords& skipped) {
    std::string_view line;
    bool candidate = false;
    SourceFields f;
    while (reader.ReadRecordLineChecked(line, candidate)) {
        // An empty line is no record: it would add a source at 0, 0.
        if (!candidate || line.empty() || line[0] == 'H' ||
            !MatchesP190Identifiers(line, identifiers))
            continue;
        if (!ReadP190SourceFields(line, f)) {
            skipped.Add(reader.LineNumber());
            continue;
        }
        source_struct& s = sources.emplace_back();
        s.file_number = fileNumber;
        s.line = 0;
        s.point = FieldInt(line, 20, 6);
        s.easting = f.easting;
        s.northing = f.northing;
        s.water_depth = f.depth;
        s.day = FieldInt(line, 71, 3);
        s.seconds = FieldSeconds(line, 74);
    }
}

void ReadSourceRecords(RecordLineReader& reader, int32_t fileNumber, SourceVector& sources,
                       const SourceFileReading& how, SkippedRecords& skipped) {
    if (how.sps)
        ReadSpsSourceRecords(reader, fileNumber, sources, how.revision, how.lineColumn,
                             how.lineLength, skipped);
    else
        ReadP190SourceRecords(reader, fileNumber, sources, how.identifiers, skipped);
}

} // namespace

bool ReadSpsSourceFile(const std::string& path, int32_t fileNumber, SourceVector& sources,
                       int revision, int lineColumn, int lineLength,
                       std::vector<std::string>* warnings) {
    if (!CheckLineColumns(path, lineColumn, lineLength))
        return false;
    auto source = OpenPositionFile(path);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    if (RefuseUtf16(reader, "Source", path))
        return false;
    const std::size_t before = sources.size();
    ReserveForFile(sources, *source);
    SkippedRecords skipped;
    ReadSpsSourceRecords(reader, fileNumber, sources, revision, lineColumn, lineLength, skipped);
    if (!FinishRead(reader, *source, path)) {
        sources.resize(before);
        return false;
    }
    WarnSkippedRecords("Source", path, skipped, warnings);
    return true;
}

bool ReadP190SourceFile(const std::string& path, int32_t fileNumber, SourceVector& sources,
                        const P190Identifiers& identifiers, std::vector<std::string>* warnings) {
    auto source = OpenPositionFile(path);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    if (RefuseUtf16(reader, "Source", path))
        return false;
    const std::size_t before = sources.size();
    ReserveForFile(sources, *source);
    SkippedRecords skipped;
    ReadP190SourceRecords(reader, fileNumber, sources, identifiers, skipped);
    if (!FinishRead(reader, *source, path)) {
        sources.resize(before);
        return false;
    }
    WarnSkippedRecords("Source", path, skipped, warnings);
    return true;
}

bool ReadSourceFilesSideBySide(const std::vector<std::string>& paths, SourceVector& sources,
                               const SourceFileReading& how, int threads,
                               const std::function<bool()>& stopRequested,
                               const std::function<void()>& whileBusy,
                               std::vector<std::string>* warnings) {
    if (how.sps && !paths.empty() && !CheckLineColumns(paths[0], how.lineColumn, how.lineLength))
        return false;
    if (paths.size() == 1 && !whileBusy) {
        // Nothing to share: read straight into the vector, with no copy.
        if (stopRequested && stopRequested())
            return false;
        return how.sps ? ReadSpsSourceFile(paths[0], 0, sources, how.revision, how.lineColumn,
                                           how.lineLength, warnings)
                       : ReadP190SourceFile(paths[0], 0, sources, how.identifiers, warnings);
    }
    // Each file is read into a vector of its own, quietly; what went wrong is
    // kept and shown below, in file order, as a reading file by file shows it.
    struct FileResult {
        SourceVector sources;
        bool opened = false;
        bool failed = false;
        bool utf16 = false;
        int errorNumber = 0;
        SkippedRecords skipped;
    };
    // A single file beside the window's events is read the same way, into a
    // vector that takes the place of an empty `sources` at no cost.
    if (paths.size() == 1 && stopRequested && stopRequested())
        return false;
    std::vector<FileResult> results(paths.size());
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t) {
        for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
            FileResult& r = results[i];
            try {
                auto source =
                    Domain::OpenDataSourceQuietly(paths[i], kRecordLineLength, &r.errorNumber);
                if (!source)
                    continue;
                r.opened = true;
                RecordLineReader reader(*source);
                if (reader.StartsAsUtf16()) {
                    r.utf16 = true;
                    continue;
                }
                ReserveForFile(r.sources, *source);
                ReadSourceRecords(reader, static_cast<int32_t>(i), r.sources, how, r.skipped);
                if (reader.Failed()) {
                    r.failed = true;
                    r.errorNumber = source->ErrorNumber();
                }
            } catch (const std::exception&) {
                // Out of memory: the file counts as not read.
                r.sources = SourceVector();
                r.opened = true;
                r.failed = true;
                r.errorNumber = ENOMEM;
            }
        }
    };
    const std::size_t parts = std::min<std::size_t>(
        static_cast<std::size_t>(ThreadCountFor(threads)), std::max<std::size_t>(paths.size(), 1));
    RunWhileBusy([&] { RunParts(parts, work); }, whileBusy);

    // The whole vector is sized once, and its pages faulted in at once; a
    // single file's vector becomes an empty one whole.
    const bool takeWhole = paths.size() == 1 && sources.empty();
    std::size_t total = sources.size();
    for (const FileResult& r : results)
        total += r.sources.size();
    if (!takeWhole && total > sources.capacity()) {
        sources.reserve(total);
        PrefaultForWrite(sources.data() + sources.size(),
                         (sources.capacity() - sources.size()) * sizeof(source_struct));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (stopRequested && stopRequested())
            return false;
        FileResult& r = results[i];
        if (!r.opened) {
            ReportFileAccessError(paths[i], r.errorNumber);
            return false;
        }
        if (r.utf16) {
            ShowUtf16FileBox("Source", paths[i]);
            return false;
        }
        if (r.failed) {
            ShowFileError(paths[i], r.errorNumber);
            return false;
        }
        WarnSkippedRecords("Source", paths[i], r.skipped, warnings);
        if (takeWhole) {
            sources.swap(r.sources);
            continue;
        }
        sources.insert(sources.end(), r.sources.begin(), r.sources.end());
        SourceVector().swap(r.sources);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Receiver files

bool ReadSpsReceiverFile(const std::string& path, ReceiverVector& receivers, int revision,
                         int lineColumn, int lineLength, int32_t fileNumber,
                         std::vector<std::string>* warnings) {
    if (!CheckLineColumns(path, lineColumn, lineLength))
        return false;
    auto source = OpenPositionFile(path);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    if (RefuseUtf16(reader, "Receiver", path))
        return false;
    const bool v1 = revision == 1;
    const int lineTextLength = v1 ? 16 : 10;
    const int numberColumn = v1 ? 18 : 12;
    const int numberLength = v1 ? 8 : 10;
    const int indexColumn = v1 ? 26 : 24;
    const int codeColumn = v1 ? 27 : 25;
    const int staticColumn = v1 ? 29 : 27;
    const int pointDepthColumn = v1 ? 33 : 31;
    const int depthColumn = v1 ? 43 : 41;
    const int depthLength = v1 ? 4 : 6;

    // Window events are let through every so many lines: often enough to keep
    // the window responsive, rarely enough not to slow a large file down.
    constexpr unsigned kLinesPerEventPump = 1024;
    Ui::UiBridge& bridge = Ui::Bridge();

    // The records of this file may raise the index counts of up to 34
    // receivers read before it; keep them to put back after a failed read.
    const std::size_t before = receivers.size();
    const std::size_t keptFrom = before - std::min<std::size_t>(before, 35);
    std::vector<int32_t> keptCounts;
    for (std::size_t i = keptFrom; i < before; ++i)
        keptCounts.push_back(receivers[i].index_count);
    ReserveForFile(receivers, *source);
    std::string_view line;
    unsigned lines = 0;
    SkippedRecords skipped;
    for (;;) {
        if (lines++ % kLinesPerEventPump == 0)
            bridge.ProcessMessages();
        if (!reader.ReadRecordLine(line))
            break;
        if (line.empty() || line[0] != 'R')
            continue;
        // The coordinates must be finite numbers and the water depth one or
        // blank (depth unknown); a record cut before its northing is none.
        const double easting = CoordinateField(line, 47, 9);
        const double northing = CoordinateField(line, 56, 10);
        const bool depthKnown = !FieldIsBlank(line, depthColumn, depthLength);
        const double depth = depthKnown ? CoordinateField(line, depthColumn, depthLength) : 0;
        if (line.size() < kReceiverRecordMinLength || std::isnan(easting) || std::isnan(northing) ||
            !std::isfinite(ToFloat(depth))) {
            skipped.Add(reader.LineNumber());
            continue;
        }
        receiver_struct& r = receivers.emplace_back();
        r.file_number = fileNumber;
        r.index_count = 1;
        CopyToCharBuffer(ColumnView(line, 2, lineTextLength), r.line_text, sizeof r.line_text);
        r.line = FieldDouble(line, lineColumn, lineLength);
        r.number = FieldDouble(line, numberColumn, numberLength);
        const char indexChar = static_cast<std::size_t>(indexColumn) <= line.size()
                                   ? line[static_cast<std::size_t>(indexColumn - 1)]
                                   : '\0';
        r.index = IndexFromCharacter(indexChar);
        CopyToCharBuffer(ColumnView(line, codeColumn, 2), r.point_code, sizeof r.point_code);
        CopyToCharBuffer(ColumnView(line, staticColumn, 14), r.static_to_uphole_text,
                         sizeof r.static_to_uphole_text);
        r.point_depth = ToFloat(FieldDouble(line, pointDepthColumn, 4));
        r.depth_known = depthKnown;
        if (depthKnown) {
            r.water_depth = ToFloat(depth);
            r.preplot_depth = r.water_depth;
            r.current_depth = r.water_depth;
        }
        r.preplot_easting = r.current_easting = easting;
        r.preplot_northing = r.current_northing = northing;
        r.elevation = ToFloat(FieldDouble(line, 66, 6));
        CopyToCharBuffer(ColumnView(line, 66, 15), r.tail_text, sizeof r.tail_text);
        r.marked = true;
        r.selected = true;
        r.status = 3;
        r.result_valid = false;
        r.cable_offset = kMissingDouble;
        // Index k counts itself into the k - 1 entries of its point read just
        // before it (the new record is the last element now).
        const std::size_t earlier = receivers.size() - 1;
        const std::size_t k = r.index > 1 ? static_cast<std::size_t>(r.index - 1) : 0;
        for (std::size_t j = 1; j <= k && j <= earlier; ++j)
            ++receivers[earlier - j].index_count;
    }
    if (!FinishRead(reader, *source, path)) {
        receivers.resize(before);
        for (std::size_t i = keptFrom; i < before; ++i)
            receivers[i].index_count = keptCounts[i - keptFrom];
        return false;
    }
    WarnSkippedRecords("Receiver", path, skipped, warnings);
    return true;
}
