#include "common/Fileutils.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The error for a file of this type; 0 for a regular file.
int TypeError(mode_t mode) {
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : kNotRegularFileError;
}

} // namespace

int RegularFileError(const std::string& path) {
    struct stat st {};
    if (path.empty())
        return ENOENT;
    if (::stat(path.c_str(), &st) != 0)
        return errno ? errno : ENOENT;
    return TypeError(st.st_mode);
}

int OpenRegularFileForReading(const std::string& path, int& errorNumber) {
    // Looked at first, so that a device is never opened at all: opening some
    // has effects of its own.
    errorNumber = RegularFileError(path);
    if (errorNumber != 0)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        errorNumber = errno ? errno : ENOENT;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        errorNumber = errno ? errno : EIO;
        ::close(fd);
        return -1;
    }
    errorNumber = TypeError(st.st_mode);
    if (errorNumber != 0) {
        ::close(fd);
        return -1;
    }
    // A regular file never blocks anyway; the flag goes so that the reads
    // behave exactly as on a file opened the plain way.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, int& errorNumber) {
    const int fd = OpenRegularFileForReading(path, errorNumber);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        errorNumber = errno ? errno : ENOMEM;
        ::close(fd);
    }
    return file;
}

FileByteReader::~FileByteReader() {
    Close();
}

bool FileByteReader::Open(const std::string& path) {
    Close();
    file_ = OpenRegularFileStream(path, errorNumber_);
    if (!file_)
        return false;
    errorNumber_ = 0;
    return true;
}

void FileByteReader::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

std::ptrdiff_t FileByteReader::ReadBytes(char* buffer, std::size_t n) {
    if (!file_)
        return -1;
    std::size_t got = std::fread(buffer, 1, n, file_);
    if (got == 0 && std::ferror(file_)) {
        errorNumber_ = errno ? errno : EIO;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

LineReader::LineReader(ByteReader& source, std::size_t chunkSize, std::size_t maxLineLength)
    : source_(source), buffer_(chunkSize < 256 ? 256 : chunkSize), maxLineLength_(maxLineLength) {}

bool LineReader::StopTooLong() {
    tooLong_ = true;
    ++lineNumber_;
    // Nothing of it is needed any more.
    begin_ = end_ = 0;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return false;
}

bool LineReader::Fill() {
    if (eof_)
        return false;
    // Keep the unread tail, then read behind it; grow when a line fills it all.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    std::ptrdiff_t got = source_.ReadBytes(buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
        failed_ = true;
        eof_ = true;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

char DetectLineEnd(std::string_view b, bool atEnd) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\n')
            return '\n';
        if (b[i] == '\r') {
            if (i + 1 < b.size())
                return b[i + 1] == '\n' ? '\n' : '\r';
            return atEnd ? '\r' : 0;
        }
    }
    return 0;
}

bool LineReader::Next(std::string_view& line) {
    if (tooLong_)
        return false;
    std::size_t scanFrom = begin_;
    for (;;) {
        const char* base = buffer_.data();
        if (!lineEnd_) {
            // Until the first line end is known every read looks from the
            // line's start: a CR as the last byte read may yet have an LF.
            scanFrom = begin_;
            lineEnd_ = DetectLineEnd(std::string_view(base + begin_, end_ - begin_), false);
        }
        const void* found =
            lineEnd_ ? std::memchr(base + scanFrom, lineEnd_, end_ - scanFrom) : nullptr;
        if (found) {
            const std::size_t pos =
                static_cast<std::size_t>(static_cast<const char*>(found) - base);
            const std::string_view text =
                LineText(std::string_view(base + begin_, pos - begin_), lineEnd_);
            if (text.size() > maxLineLength_)
                return StopTooLong();
            line = text;
            begin_ = pos + 1;
            ++lineNumber_;
            return true;
        }
        std::size_t scanned = end_ - begin_;
        // Two bytes more than the limit may still be the ends' other characters.
        if (scanned > maxLineLength_ + 2)
            return StopTooLong();
        if (!Fill()) {
            if (end_ > begin_) {
                const std::string_view text =
                    LineText(std::string_view(buffer_.data() + begin_, end_ - begin_),
                             lineEnd_ ? lineEnd_ : '\n');
                begin_ = end_;
                if (text.size() > maxLineLength_)
                    return StopTooLong();
                // Only the CR of a last LF CR line end: no line.
                if (text.empty())
                    return false;
                line = text;
                ++lineNumber_;
                return true;
            }
            return false;
        }
        scanFrom = begin_ + scanned;
    }
}

LineBlockReader::LineBlockReader(ByteReader& source, std::size_t blockBytes,
                                 std::size_t maxLineLength)
    : source_(source), blockBytes_(blockBytes < 1 ? 1 : blockBytes), maxLineLength_(maxLineLength) {
}

bool LineBlockReader::Next(std::vector<char>& block) {
    block.clear();
    if (done_)
        return false;
    // The bytes after the last whole line start the block. Copied, not
    // swapped in: each block keeps its own buffer, which is already faulted
    // in, while the buffer that held the tail may be new.
    block.assign(pending_.begin(), pending_.end());
    pending_.clear();
    // One past the last line end in the block, 0 when it has none. Until the
    // stream's line end is known no block is cut, so the block holds the
    // stream from its start.
    auto lastLineEnd = [this, &block](std::size_t from) -> std::size_t {
        if (!lineEnd_) {
            lineEnd_ = DetectLineEnd(
                std::string_view(block.data() + detectAt_, block.size() - detectAt_), false);
            if (!lineEnd_) {
                // A CR as the last byte may yet have an LF: looked at again.
                detectAt_ = block.size() - (!block.empty() && block.back() == '\r' ? 1 : 0);
                return 0;
            }
            from = 0;
        }
        for (std::size_t i = block.size(); i > from; --i)
            if (block[i - 1] == lineEnd_)
                return i;
        return 0;
    };
    std::size_t wholeEnd = lastLineEnd(0);
    for (;;) {
        // The line after the last line end cannot end within the limit any
        // more (two bytes over it may be the ends' other characters).
        if (block.size() - wholeEnd > maxLineLength_ + 2) {
            tooLong_ = true;
            done_ = true;
            block.resize(wholeEnd);
            return !block.empty();
        }
        if (wholeEnd > 0 && block.size() >= blockBytes_)
            break;
        if (eof_) {
            done_ = true;
            return !block.empty();
        }
        const std::size_t before = block.size();
        const std::size_t want = std::max<std::size_t>(blockBytes_ - std::min(blockBytes_, before),
                                                       std::size_t(1) << 16);
        block.resize(before + want);
        const std::ptrdiff_t got = source_.ReadBytes(block.data() + before, want);
        if (got <= 0) {
            block.resize(before);
            failed_ = got < 0;
            eof_ = true;
            continue;
        }
        block.resize(before + static_cast<std::size_t>(got));
        const std::size_t end = lastLineEnd(before);
        if (end > 0)
            wholeEnd = end;
    }
    pending_.assign(block.begin() + static_cast<std::ptrdiff_t>(wholeEnd), block.end());
    block.resize(wholeEnd);
    return true;
}

bool ReadFileLines(const std::string& path, std::vector<std::string>& lines, int* errorNumber) {
    FileByteReader file;
    if (!file.Open(path)) {
        if (errorNumber)
            *errorNumber = file.ErrorNumber();
        return false;
    }
    LineReader reader(file);
    std::string_view line;
    while (reader.Next(line))
        lines.emplace_back(line);
    if (reader.Failed() || reader.LineTooLong()) {
        if (errorNumber)
            *errorNumber = reader.LineTooLong() ? EFBIG : file.ErrorNumber();
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::string& bytes, int* errorNumber) {
    FileByteReader file;
    if (!file.Open(path)) {
        if (errorNumber)
            *errorNumber = file.ErrorNumber();
        return false;
    }
    bytes.clear();
    char buf[1 << 16];
    for (;;) {
        std::ptrdiff_t got = file.ReadBytes(buf, sizeof buf);
        if (got < 0) {
            if (errorNumber)
                *errorNumber = file.ErrorNumber();
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buf, static_cast<std::size_t>(got));
    }
}

SafeFileWriter::SafeFileWriter(std::string path) : path_(std::move(path)) {}

SafeFileWriter::~SafeFileWriter() {
    Abort();
}

void SafeFileWriter::Fail(int err) {
    if (errorNumber_ == 0)
        errorNumber_ = err ? err : EIO;
}

namespace {

// The file a write to path lands in: path itself, or, when path is a
// symbolic link, the file at the end of its chain of links (relative links
// resolved from their own folder). Renaming over the link would replace it
// with a plain file and leave its target without the write. False with
// ELOOP for a chain longer than the system follows, so the writer accepts
// exactly the paths a plain open accepts.
bool ResolveLinkTarget(const std::string& path, std::string& target, int& errorNumber) {
    // Linux's limit on links followed in one lookup (MAXSYMLINKS).
    constexpr int kMaxLinks = 40;
    fs::path p(path);
    // One look more than links followed: the last look finds the file the
    // chain ends in.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p.string();
            return true;
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) {
            errorNumber = ec.value();
            return false;
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    errorNumber = ELOOP;
    return false;
}

// What the writer may not replace at the end of a resolved path: 0 for a
// regular file or nothing at all, the type's error otherwise. The path itself
// is judged (lstat): a link put there meanwhile is no regular file either.
int ExistingTargetError(const std::string& path) {
    struct stat st {};
    // Nothing there (or nothing to be seen): the writing itself tells.
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return S_ISLNK(st.st_mode) ? kNotRegularFileError : TypeError(st.st_mode);
}

} // namespace

bool SafeFileWriter::Open() {
    Abort();
    errorNumber_ = 0;
    if (path_.empty()) {
        Fail(ENOENT);
        return false;
    }
    int linkError = 0;
    if (!ResolveLinkTarget(path_, targetPath_, linkError)) {
        Fail(linkError);
        return false;
    }
    // Only a regular file is replaced: renaming over a FIFO, a socket or a
    // device would turn it into a plain file and take it from whatever uses
    // it. The chain's end is no link, so lstat sees the thing itself.
    if (const int typeError = ExistingTargetError(targetPath_); typeError != 0) {
        Fail(typeError);
        return false;
    }
    // A file that may not be written must not be replaced either: renaming
    // over it needs only the folder's permission, which would quietly defeat
    // a write-protected file. Refuse it as a plain write would.
    struct stat existing {};
    if (::stat(targetPath_.c_str(), &existing) == 0 &&
        ::faccessat(AT_FDCWD, targetPath_.c_str(), W_OK, AT_EACCESS) != 0) {
        Fail(errno);
        return false;
    }
    fs::path target(targetPath_);
    fs::path folder = target.parent_path();
    std::string pattern = (folder.empty() ? fs::path(".") : folder).string() + "/." +
                          target.filename().string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    errno = 0;
    int fd = mkstemp(name.data());
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    // Keep the mode of the file being replaced; new files get the usual
    // permissions under the user's umask.
    struct stat st {};
    mode_t mode;
    if (::stat(targetPath_.c_str(), &st) == 0) {
        if (const int typeError = TypeError(st.st_mode); typeError != 0) {
            ::close(fd);
            ::unlink(name.data());
            Fail(typeError);
            return false;
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Some file systems (FAT, network shares) keep no modes; the write goes
    // on there with what they give.
    (void)::fchmod(fd, mode);
    tempPath_ = name.data();
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        Fail(errno);
        ::close(fd);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    return true;
}

bool SafeFileWriter::Write(const void* data, std::size_t size) {
    if (!file_ || errorNumber_)
        return false;
    if (size == 0)
        return true;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) {
        Fail(errno);
        return false;
    }
    return true;
}

bool SafeFileWriter::Write(std::string_view bytes) {
    return Write(bytes.data(), bytes.size());
}

bool SafeFileWriter::Printf(const char* format, ...) {
    if (!file_ || errorNumber_)
        return false;
    // Numbers in files always use ".", whatever the desktop's locale.
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    bool ok;
    if (n < 0) {
        Fail(EINVAL);
        ok = false;
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        ok = Write(small, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        ok = Write(big.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    return ok;
}

bool SafeFileWriter::Commit() {
    if (!file_) {
        Fail(EBADF);
        return false;
    }
    errno = 0;
    if (std::fflush(file_) != 0)
        Fail(errno);
    if (errorNumber_ == 0 && ::fsync(fileno(file_)) != 0 && errno != EINVAL)
        Fail(errno);
    errno = 0;
    if (std::fclose(file_) != 0)
        Fail(errno);
    file_ = nullptr;
    // Looked at again: the target may have been swapped for something else
    // while the file was written.
    if (errorNumber_ == 0)
        if (const int typeError = ExistingTargetError(targetPath_); typeError != 0)
            Fail(typeError);
    if (errorNumber_ == 0) {
        errno = 0;
        if (std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
            Fail(errno);
    }
    if (errorNumber_ != 0) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    tempPath_.clear();
    return true;
}

void SafeFileWriter::Abort() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, bool reportErrors,
                     int* errorNumber) {
    SafeFileWriter w(path);
    bool ok = w.Open() && w.Write(bytes) && w.Commit();
    if (!ok) {
        if (errorNumber)
            *errorNumber = w.ErrorNumber();
        if (reportErrors)
            ShowFileError(path, w.ErrorNumber());
    }
    return ok;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder + "/" + name;
}

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string PathWithoutExtension(const std::string& path) {
    if (path.empty())
        return "";
    fs::path p(path);
    return (p.parent_path() / p.stem()).string();
}

std::string NumberedFileName(const std::string& base, const std::string& extension, int mode) {
    int i = 0;
    std::string name;
    for (;; ++i) {
        name = Format("%s.%02d.%s", base.c_str(), i, extension.c_str());
        std::error_code ec;
        if (!fs::exists(name, ec))
            break;
    }
    if (mode == 1 && i > 0)
        return Format("%s.%02d.%s", base.c_str(), i - 1, extension.c_str());
    return name;
}

int64_t FileSize64(std::FILE* file) {
    if (!file)
        return 0;
    off_t here = ftello(file);
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    off_t size = ftello(file);
    fseeko(file, here, SEEK_SET);
    return static_cast<int64_t>(size);
}

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::string_view file = path.substr(nameStart);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || file == "..") {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    }
    return parts;
}

namespace {

// Length of the text in a path buffer, terminating it at size - 1 when no
// terminator lies within the buffer.
std::size_t TerminatedLength(char* path, std::size_t size) {
    std::size_t n = strnlen(path, size);
    if (n == size) {
        n = size - 1;
        path[n] = '\0';
    }
    return n;
}

// Replaces the buffer's contents by `part`, a view into the same buffer.
char* KeepPart(char* path, std::string_view part) {
    if (!part.empty())
        std::memmove(path, part.data(), part.size());
    path[part.size()] = '\0';
    return path;
}

enum class PathPiece { BaseName, NameExt, Extension, NoExtension, Folder };

char* StripPath(char* path, std::size_t size, PathPiece piece) {
    if (!path || size == 0)
        return path;
    const std::string_view text(path, TerminatedLength(path, size));
    const PathParts parts = SplitPath(text);
    switch (piece) {
    case PathPiece::BaseName:
        return KeepPart(path, parts.name);
    case PathPiece::NameExt:
        return KeepPart(path, text.substr(parts.folder.size()));
    case PathPiece::Extension:
        return KeepPart(path, parts.extension);
    case PathPiece::NoExtension:
        return KeepPart(path, text.substr(0, text.size() - parts.extension.size()));
    case PathPiece::Folder:
        return KeepPart(path, parts.folder);
    }
    return path;
}

std::string TakeWorkingFolder() {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec)
        return {};
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

const std::string& StartupFolder() {
    static const std::string folder = TakeWorkingFolder();
    return folder;
}

// Taken while the program's static objects are built, before main runs.
[[maybe_unused]] const bool startupFolderTaken = (StartupFolder(), true);

} // namespace

char* StripToBaseName(char* path, std::size_t size) {
    return StripPath(path, size, PathPiece::BaseName);
}
char* StripToNameExt(char* path, std::size_t size) {
    return StripPath(path, size, PathPiece::NameExt);
}
char* StripToExtension(char* path, std::size_t size) {
    return StripPath(path, size, PathPiece::Extension);
}
char* StripExtension(char* path, std::size_t size) {
    return StripPath(path, size, PathPiece::NoExtension);
}
char* StripToFolder(char* path, std::size_t size) {
    return StripPath(path, size, PathPiece::Folder);
}

std::string ApplicationFolder() {
    return StartupFolder();
}

void CaptureApplicationFolder() {
    StartupFolder();
}

void ApplicationFolderToBuffer(char* buffer, std::size_t length) {
    CopyToCharBuffer(StartupFolder(), buffer, length);
}
