/*
 * Reads a plain file or one zip member through one buffer, and finds an SPS file's revision from
 * its first lines. RawRead is the only code that touches the file or member, and it feeds every
 * raw byte into the content fingerprint. FillBuffer refills the buffer from it, and ReadLine
 * splits lines out of that buffer byte by byte. ReadBytes first hands over whatever ReadLine left
 * in the buffer, so both readers may be mixed on one source. Rewind clears the buffer, the end
 * flag, the consumed count and the fingerprint before it restarts the stream. The opening helpers
 * resolve "<archive>.zip > <member>" paths and decide whether failures are shown or returned as
 * errno.
 */
#include "input/Datasource.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Zlibmain.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace Domain {

namespace {

// Large enough that a member is inflated in few calls; ReadLine works through
// it byte by byte, ReadBytes hands it over whole.
constexpr std::size_t kBufferBytes = 1 << 16;

} // namespace

// The fingerprint name is built from the member name as passed, before memberName_ may be replaced
// below. An empty member name therefore records under the bare archive path. A line length of 0 or
// less becomes 1.
TDataSource::TDataSource(const std::string& path, const std::string& memberName, int lineLength,
                         bool reportErrors)
    : path_(path), memberName_(memberName), lineLength_(std::max(1, lineLength)),
      isZip_(IsZipPath(path)), buffer_(kBufferBytes),
      fingerprintName_(memberName.empty() ? path : path + " > " + memberName) {
    if (isZip_) {
        if (memberName_.empty()) {
            std::vector<std::string> names = ListZipMembers(path_, reportErrors);
            if (!names.empty())
                memberName_ = names.front();
        }
        if (memberName_.empty() || !OpenZipMember(path_, memberName_, &archive_, &memberInfo_)) {
            failed_ = true;
            errorNumber_ = EIO;
            // An archive without members leaves memberName_ empty, so this constructor shows no
            // box for it.
            if (reportErrors && !memberName_.empty())
                ErrorBox(
                    Format("Error opening %s in archive %s", memberName_.c_str(), path_.c_str()),
                    Ui::mbOK);
            return;
        }
        memberOpen_ = true;
        size_ = static_cast<int64_t>(memberInfo_.uncompressed_size);
        return;
    }
    // OpenRegularFileStream fills errorNumber_ through its reference argument.
    file_ = OpenRegularFileStream(path_, errorNumber_);
    if (!file_) {
        failed_ = true;
        if (reportErrors)
            ShowFileError(path_, errorNumber_);
        return;
    }
    size_ = FileSize64(file_);
}

TDataSource::~TDataSource() {
    CloseAll();
}

// Closes the member before its archive and nulls each handle, so a second call does nothing.
void TDataSource::CloseAll() {
    if (archive_) {
        if (memberOpen_)
            CloseZipMember(archive_);
        CloseZipArchive(archive_);
        archive_ = nullptr;
        memberOpen_ = false;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// A read error (negative got) adds nothing. A zero read, the end of the stream, records the
// fingerprint so far under fingerprintName_.
void TDataSource::Fingerprint(const char* bytes, std::ptrdiff_t got) {
    if (!fingerprintLog_)
        return;
    if (got > 0)
        fingerprint_.Add(bytes, static_cast<std::size_t>(got));
    else if (got == 0)
        fingerprintLog_->Record(fingerprintName_, fingerprint_);
}

std::ptrdiff_t TDataSource::RawRead(char* buffer, std::size_t n) {
    if (failed_)
        return -1;
    if (!isZip_) {
        std::size_t got = std::fread(buffer, 1, n, file_);
        // Only an empty read with the error flag set counts as a failure. A short read that has
        // bytes is returned as data.
        if (got == 0 && std::ferror(file_)) {
            // errno may be 0 after a failed fread, hence the EIO fallback.
            errorNumber_ = errno ? errno : EIO;
            return -1;
        }
        Fingerprint(buffer, static_cast<std::ptrdiff_t>(got));
        return static_cast<std::ptrdiff_t>(got);
    }
    // Once the member is exhausted and closed, later reads return 0 here without touching the
    // archive or the fingerprint.
    if (!memberOpen_)
        return 0;
    // ReadZipMember takes an unsigned count and returns an int, so the request is capped at
    // UINT_MAX/2 and the byte count fits the result.
    const unsigned ask = static_cast<unsigned>(std::min<std::size_t>(n, UINT_MAX / 2));
    const int got = ReadZipMember(archive_, buffer, ask);
    if (got < 0) {
        errorNumber_ = EIO;
        return -1;
    }
    if (got == 0) {
        // End of the member: closing checks its CRC, so a damaged member is
        // an error rather than a quietly short file.
        memberExhausted_ = true;
        memberOpen_ = false;
        if (CloseZipMember(archive_) == UNZ_CRCERROR) {
            errorNumber_ = EIO;
            return -1;
        }
    }
    Fingerprint(buffer, got);
    return got;
}

bool TDataSource::FillBuffer() {
    // Moves the unread tail to the front first. With 65536 valid bytes and the position at 65000,
    // the 536 unread bytes move to offset 0 and up to 65000 new bytes are read after them.
    if (bufferPosition_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + bufferPosition_,
                     bufferSize_ - bufferPosition_);
        bufferSize_ -= bufferPosition_;
        bufferPosition_ = 0;
    }
    if (bufferSize_ == buffer_.size())
        return true;
    const std::ptrdiff_t got = RawRead(buffer_.data() + bufferSize_, buffer_.size() - bufferSize_);
    // Both the end (0) and an error (-1) give false, so peek reports -1 in either case.
    if (got <= 0)
        return false;
    bufferSize_ += static_cast<std::size_t>(got);
    return true;
}

std::ptrdiff_t TDataSource::ReadBytes(char* buffer, std::size_t n) {
    // Returns only the buffered bytes, even when n asks for more, so callers must expect short
    // reads. The raw stream is used only once the buffer is empty.
    if (bufferPosition_ < bufferSize_) {
        const std::size_t k = std::min(n, bufferSize_ - bufferPosition_);
        std::memcpy(buffer, buffer_.data() + bufferPosition_, k);
        bufferPosition_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }
    return RawRead(buffer, n);
}

int TDataSource::ReadLine(std::string& line) {
    line.clear();
    if (failed_ || atEnd_)
        return 0;
    // Byte k ahead of the read position, or -1 past the end.
    auto peek = [this](std::size_t k) -> int {
        // Each FillBuffer adds at least one byte or fails. Compaction may reset bufferPosition_ to
        // 0, so the index is recomputed from it on every pass.
        while (bufferPosition_ + k >= bufferSize_)
            if (!FillBuffer())
                return -1;
        return static_cast<unsigned char>(buffer_[bufferPosition_ + k]);
    };
    // A line ends at LF or CR; the other one right after it belongs to the
    // line end, so CR, LF, CR LF and LF CR files read alike.
    auto lineEndLength = [&]() -> int {
        const int c = peek(0);
        if (c != '\n' && c != '\r')
            return 0;
        const int d = peek(1);
        // "\r\n" and "\n\r" give 2. "\n\n" gives 1, so it reads as two separate line ends, which
        // makes an empty line.
        return (d == '\n' || d == '\r') && d != c ? 2 : 1;
    };
    int used = 0;
    const std::size_t limit = static_cast<std::size_t>(lineLength_);
    // The loop stops at the limit without consuming more. The rest of a longer line is returned by
    // the next call.
    while (line.size() < limit) {
        const int end = lineEndLength();
        if (end > 0) {
            bufferPosition_ += static_cast<std::size_t>(end);
            used += end;
            break;
        }
        const int c = peek(0);
        if (c < 0)
            break;
        line.push_back(static_cast<char>(c));
        ++bufferPosition_;
        ++used;
    }
    // With limit 87, an 87-character line followed by CR LF takes the CR LF too. Without this, the
    // next call would return an empty line.
    if (line.size() == limit) {
        // A line end right after a full line belongs to it.
        const int end = lineEndLength();
        bufferPosition_ += static_cast<std::size_t>(end);
        used += end;
    }
    // Nothing was read and no line end was seen: the data has ended or failed.
    if (used == 0) {
        atEnd_ = true;
        return 0;
    }
    // Set here so that a file ending in a line end gives no empty last line: the next call returns
    // 0 at once.
    if (peek(0) < 0)
        atEnd_ = true;
    // Only a line length of exactly 80 pads. Other lengths return lines as read.
    if (lineLength_ == 80)
        line.resize(80, ' ');
    // Counts line-end bytes as well. Bytes taken through ReadBytes are not counted.
    consumed_ += used;
    return used;
}

// The state is reset even for a failed source. ReadLine then still returns 0 because of failed_.
void TDataSource::Rewind() {
    bufferSize_ = 0;
    bufferPosition_ = 0;
    atEnd_ = false;
    memberExhausted_ = false;
    consumed_ = 0;
    fingerprint_ = ContentFingerprint();
    if (failed_)
        return;
    if (isZip_) {
        // Reopens the member by name. If that fails, the whole source is marked failed.
        memberOpen_ = SelectZipMember(archive_, memberName_, &memberInfo_);
        if (!memberOpen_) {
            failed_ = true;
            errorNumber_ = EIO;
        }
        return;
    }
    // Clears the end-of-file flag as well, so reads after the seek are not taken as at the end.
    std::clearerr(file_);
    if (fseeko(file_, 0, SEEK_SET) != 0) {
        failed_ = true;
        errorNumber_ = errno ? errno : EIO;
    }
}

std::unique_ptr<TDataSource> OpenDataSource(const std::string& path, const std::string& memberName,
                                            int memberNumber, int lineLength, bool reportErrors) {
    std::string member;
    // For a plain path the member stays empty, and memberName and memberNumber are ignored.
    if (IsZipPath(path)) {
        const std::vector<std::string> names = ListZipMembers(path, reportErrors);
        // A named member must appear in the listing. memberNumber is used only when no name is
        // given, and an out-of-range number gives null.
        if (!memberName.empty()) {
            if (std::find(names.begin(), names.end(), memberName) == names.end())
                return nullptr;
            member = memberName;
        } else if (memberNumber >= 0 && static_cast<std::size_t>(memberNumber) < names.size()) {
            member = names[static_cast<std::size_t>(memberNumber)];
        } else {
            return nullptr;
        }
    }
    // A failed source is discarded. Any box was already shown by the constructor when reportErrors
    // is set.
    auto source = std::make_unique<TDataSource>(path, member, lineLength, reportErrors);
    if (source->Failed())
        return nullptr;
    return source;
}

bool SplitZipMemberPath(const std::string& path, std::string& archivePath,
                        std::string& memberName) {
    static constexpr std::string_view kSeparator = " > ";
    // Tries each " > " from the left, and the first prefix that is an existing zip wins. For "a >
    // b.zip > c > d", where "a > b.zip" exists, the member is "c > d".
    for (std::size_t at = path.find(kSeparator); at != std::string::npos;
         at = path.find(kSeparator, at + 1)) {
        std::string before = path.substr(0, at);
        if (IsZipPath(before) && FileExists(before)) {
            archivePath = std::move(before);
            memberName = path.substr(at + kSeparator.size());
            return true;
        }
    }
    return false;
}

std::unique_ptr<TDataSource> OpenDataSourcePath(const std::string& path, int lineLength) {
    std::string archive, member;
    const bool split = SplitZipMemberPath(path, archive, member);
    // Member number 0: a bare ".zip" path opens its first member.
    auto source = split ? OpenDataSource(archive, member, 0, lineLength)
                        : OpenDataSource(path, std::string(), 0, lineLength);
    if (!source)
        ErrorBox("Cannot open source file: " + (split ? archive : path), Ui::mbOK);
    return source;
}

std::unique_ptr<TDataSource> OpenDataSourceQuietly(const std::string& path, int lineLength,
                                                   int* errorNumber) {
    if (errorNumber)
        *errorNumber = 0;
    std::string archive, member;
    // A split member path leaves *errorNumber at 0 when it fails.
    if (SplitZipMemberPath(path, archive, member))
        return OpenDataSource(archive, member, 0, lineLength, false);
    if (IsZipPath(path)) {
        auto source = OpenDataSource(path, std::string(), 0, lineLength, false);
        // A FIFO or a device is told as what it is; an archive that is a
        // regular file but no zip gives 0, as the callers expect.
        if (!source && errorNumber)
            *errorNumber = RegularFileError(path);
        // The archive's first member, under the name it was asked for.
        if (source)
            source->SetFingerprintName(path);
        return source;
    }
    // Built directly rather than through OpenDataSource, so the errno of a failed open can still
    // be read before the source is dropped.
    auto source = std::make_unique<TDataSource>(path, std::string(), lineLength, false);
    if (source->Failed()) {
        if (errorNumber)
            *errorNumber = source->ErrorNumber();
        return nullptr;
    }
    return source;
}

int ReadDataSourceLine(TDataSource& source, std::string& line) {
    return source.ReadLine(line);
}

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsRecordLine(const std::string& line) {
    const char c = ColumnChar(line, 1);
    return c == 'R' || c == 'S' || c == 'X';
}

} // namespace

// Lines are read at length 87. The header number stays 0 only when the file does not open; once it
// opens, it starts at -1.
int DetectSpsFormat(const char* path, int* headerNumber, int* firstPointIndex,
                    char* firstRecordLetter) {
    int header = 0;
    int pointIndex = 0;
    char letter = 0;
    int result = -1;
    std::unique_ptr<TDataSource> source = OpenDataSourcePath(path ? path : "", 87);
    if (source) {
        header = -1;
        std::string line;
        bool have = source->ReadLine(line) > 0;
        const std::string_view first(line);
        if (have && first.starts_with('H')) {
            // A header line not starting with "H00" keeps the result at -1, but the record scan
            // below still finds the first record letter.
            if (!first.starts_with("H00")) {
                result = -1;
            } else if (first.find("2.1") != std::string_view::npos) {
                // The sixth header line may carry the header number.
                for (int i = 0; i < 5 && have; ++i)
                    have = source->ReadLine(line) > 0;
                if (have && std::string_view(line).starts_with("H023"))
                    header = AtoiDot(ColumnView(line, 33, 48));
                // "2.1" is checked before "SPS001" and "1.0", so a first line holding both kinds
                // of token is taken as revision 2.
                result = 2;
            } else if (first.find("SPS001") != std::string_view::npos ||
                       first.find("1.0") != std::string_view::npos) {
                result = 1;
            }
        } else {
            while (have && !IsRecordLine(line))
                have = source->ReadLine(line) > 0;
            if (have) {
                // An X record counts as revision 2 only when columns 25, 67 and 77 all hold '.'.
                // An R or S record counts as revision 2 when column 25 holds a letter.
                if (line[0] == 'X')
                    result = ColumnChar(line, 25) == '.' && ColumnChar(line, 67) == '.' &&
                                     ColumnChar(line, 77) == '.'
                                 ? 2
                                 : 1;
                else
                    result = IsAsciiLetter(ColumnChar(line, 25)) ? 2 : 1;
            }
        }
        // Goes on from where the header reading stopped. In the branch without a header, line is
        // already a record, so the loop does not move.
        while (have && !IsRecordLine(line))
            have = source->ReadLine(line) > 0;
        if (have) {
            letter = line[0];
            if ((letter == 'S' || letter == 'R') && result != -1)
                pointIndex = AtoiDot(ColumnView(line, result == 1 ? 26 : 24, 1));
        }
        source->Rewind();
    }
    if (headerNumber)
        *headerNumber = header;
    if (firstPointIndex)
        *firstPointIndex = pointIndex;
    if (firstRecordLetter)
        *firstRecordLetter = letter;
    return result;
}

int DetectSpsFormatOfPath(const std::string& path, int* headerNumber, int* firstPointIndex,
                          char* firstRecordLetter) {
    return DetectSpsFormat(path.c_str(), headerNumber, firstPointIndex, firstRecordLetter);
}

int AskSpsFormatRevision(const std::string& path) {
    // The first lines go with the question so that the user can see them.
    std::string sample;
    int errorNumber = 0;
    if (auto source = OpenDataSourceQuietly(path, 87, &errorNumber)) {
        std::string line;
        // Takes up to 12 lines of at most 87 characters each; a longer line goes on in the next
        // sample line. A file that does not open gives an empty sample.
        for (int i = 0; i < 12 && source->ReadLine(line) > 0; ++i)
            sample += line + "\n";
    }
    const int answer = Ui::Bridge().AskSpsRevision(path, sample);
    if (answer == Ui::kSpsRevisionDeclined)
        return kSpsRevisionCancelled;
    // Answer 0 means revision 1. Any other answer that is not a refusal means revision 2.
    return answer == 0 ? 1 : 2;
}

} // namespace Domain
