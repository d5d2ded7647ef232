#pragma once
// Files: a fast line reader over any byte source, the safe writer through
// which every file the program writes goes, and path helpers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Input is read only from regular files. A FIFO would hold the opening (or
// the reading) until some other program writes to it, a device such as
// /dev/urandom never ends, and a socket cannot be read as a file at all; a
// link is judged by what it leads to. Every reader of a file the user names
// opens it through these.
//
// 0 when path names a regular file (through any links); otherwise the error a
// reader reports for it: ENOENT, EISDIR for a folder, kNotRegularFileError
// (Messageboxes.h) for anything else, or the errno of the look-up.
int RegularFileError(const std::string& path);
// Opens a regular file for reading without ever blocking: what is not a
// regular file is refused before it is opened, and the opening itself does not
// wait (O_NONBLOCK, then fstat on the descriptor, so a file swapped for a FIFO
// in between is still refused). The descriptor is returned in blocking mode;
// -1 with errorNumber set as RegularFileError sets it on failure.
int OpenRegularFileForReading(const std::string& path, int& errorNumber);
// The same as a buffered stream ("rb"); null with errorNumber on failure.
std::FILE* OpenRegularFileStream(const std::string& path, int& errorNumber);

// A sequential source of bytes: a plain file or a zip member.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to n bytes; returns the count, 0 at the end, -1 on error.
    virtual std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) = 0;
};

class FileByteReader final : public ByteReader {
public:
    FileByteReader() = default;
    ~FileByteReader() override;
    FileByteReader(const FileByteReader&) = delete;
    FileByteReader& operator=(const FileByteReader&) = delete;

    // Opens a regular file for reading (OpenRegularFileStream); on failure
    // ErrorNumber() holds the errno or kNotRegularFileError.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    int ErrorNumber() const { return errorNumber_; }
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override;

private:
    std::FILE* file_ = nullptr;
    int errorNumber_ = 0;
};

// The longest line a text input may have. No file the program reads needs
// more than a few kilobytes; a longer "line" is a file that is not text (or
// has lost its line ends), and holding it whole could take gigabytes.
inline constexpr std::size_t kMaxLineLength = std::size_t(1) << 20;

// Line ends. A file's lines end as its first line end does: LF, CR LF and
// LF CR make LF the line end, a CR without an LF after it makes CR the line
// end. The other of the two characters belongs to the line end where it
// stands just before it (CR LF) or just after it (LF CR) and is dropped, so
// files with CR, LF, CR LF and LF CR line ends read alike; elsewhere in a
// line it is text. DetectLineEnd tells a file's line end from its first
// bytes: '\n' or '\r', or 0 while they do not tell yet (no CR or LF, or a CR
// as their last byte while more may follow).
char DetectLineEnd(std::string_view firstBytes, bool atEnd);
// The other character of a line end.
inline char OtherLineEndCharacter(char lineEnd) {
    return lineEnd == '\r' ? '\n' : '\r';
}
// The text of a line: the bytes between two line ends (or the start or the
// end of the data) without the other character next to either end.
inline std::string_view LineText(std::string_view bytes, char lineEnd) {
    const char other = OtherLineEndCharacter(lineEnd);
    if (!bytes.empty() && bytes.back() == other)
        bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.front() == other)
        bytes.remove_prefix(1);
    return bytes;
}

// Splits a byte stream into lines, line ends as above; a last line without
// an end is returned too, unless it is empty or only the second character of
// an LF CR line end. Line views stay valid until the next call to Next. A
// line longer than maxLineLength characters (line-end characters not
// counted) ends the reading: Next returns false there, LineTooLong() is true
// and LineNumber() is that line's number. At most about twice the limit is
// ever held.
class LineReader {
public:
    explicit LineReader(ByteReader& source, std::size_t chunkSize = 1 << 16,
                        std::size_t maxLineLength = kMaxLineLength);

    bool Next(std::string_view& line);
    // 1-based number of the line last returned (or of the over-long line).
    long LineNumber() const { return lineNumber_; }
    // True when the source reported a read error.
    bool Failed() const { return failed_; }
    // True when the reading stopped at a line longer than the limit.
    bool LineTooLong() const { return tooLong_; }

private:
    bool Fill();
    bool StopTooLong();

    ByteReader& source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // start of unread data
    std::size_t end_ = 0;   // end of valid data
    bool eof_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
    std::size_t maxLineLength_;
    long lineNumber_ = 0;
    char lineEnd_ = 0; // 0 until the first line end is seen
};

// Cuts a byte stream into blocks of whole lines, so that the lines of one
// file can be handed to several threads: each block ends with a line end
// (LineEnd(); the CR of an LF CR end may start the next block, where
// LineText drops it), except the last, which ends with the stream. A block
// holds at least blockBytes when the stream has that many left (or one line
// more when a line is longer). Lines are those of LineReader: a line is too
// long when it holds more than maxLineLength characters (line-end characters
// not counted). The blocks do not check the lines they hold; only a line that
// runs on for more than maxLineLength + 2 bytes without an end is found here
// (TailTooLong), as it cannot be held in a block. On a read error the bytes
// read so far end the stream, as in LineReader.
class LineBlockReader {
public:
    LineBlockReader(ByteReader& source, std::size_t blockBytes,
                    std::size_t maxLineLength = kMaxLineLength);

    // Replaces block with the next block's bytes. False when none is left.
    bool Next(std::vector<char>& block);
    // No block follows the last one returned.
    bool Done() const { return done_; }
    bool Failed() const { return failed_; }
    // The stream went on, after the last block, with a line too long to hold.
    bool TailTooLong() const { return tooLong_; }
    // The stream's line end, as DetectLineEnd finds it: LF until a CR without
    // an LF after it comes first.
    char LineEnd() const { return lineEnd_ ? lineEnd_ : '\n'; }

private:
    ByteReader& source_;
    std::vector<char> pending_; // bytes read past the last whole line
    std::size_t blockBytes_;
    std::size_t maxLineLength_;
    bool eof_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
    bool done_ = false;
    char lineEnd_ = 0;         // 0 until the first line end is seen
    std::size_t detectAt_ = 0; // the bytes before it hold no line end
};

// Reads every line of a file (CR before LF dropped). False and errno on
// failure; a line longer than kMaxLineLength fails with EFBIG.
bool ReadFileLines(const std::string& path, std::vector<std::string>& lines,
                   int* errorNumber = nullptr);
// Reads a whole file as bytes. False and errno on failure.
bool ReadFileBytes(const std::string& path, std::string& bytes, int* errorNumber = nullptr);

// Writes a file without ever leaving a half-written one: the bytes go to a
// temporary file in the target's folder, every write and the close are
// checked, and only then is it renamed over the target. An abandoned or
// failed writer removes its temporary file and leaves the target untouched.
// A path that is a symbolic link is written through: the target is the file
// the link (or chain of links) leads to, and the link stays a link. Only a
// regular file is replaced (or a new one made where nothing is): a folder is
// refused with EISDIR, and a FIFO, socket or device, whether named directly
// or at the end of the links, with kNotRegularFileError, and stays as it is.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool Open();
    bool Write(std::string_view bytes);
    bool Write(const void* data, std::size_t size);
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and renames over the target. False on any failure so far.
    bool Commit();
    void Abort();

    bool Ok() const { return errorNumber_ == 0 && file_ != nullptr; }
    int ErrorNumber() const { return errorNumber_; }
    const std::string& Path() const { return path_; }

private:
    void Fail(int err);

    std::string path_;
    std::string targetPath_; // path_, or the file its links lead to
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    int errorNumber_ = 0;
};

// Writes bytes through SafeFileWriter. On failure shows the file-error box
// when reportErrors is set, and returns false; the old file stays whole.
bool WriteFileSafely(const std::string& path, std::string_view bytes, bool reportErrors = true,
                     int* errorNumber = nullptr);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// A path split the way the buffer helpers below need it: folder with its
// trailing separator, name, and extension with its dot. The extension starts
// at the last dot of the file name; a leading dot (a hidden file such as
// ".fbrc") belongs to the name, as do "." and "..". Views into the argument.
struct PathParts {
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
};
PathParts SplitPath(std::string_view path);

// In-place helpers on a NUL-terminated 8-bit path buffer of `size` bytes.
// The result is never longer than the path, so it always fits; a buffer
// without a terminator within `size` is cut at size - 1 first. Each returns
// the buffer.
char* StripToBaseName(char* path, std::size_t size);  // name alone
char* StripToNameExt(char* path, std::size_t size);   // name and extension
char* StripToExtension(char* path, std::size_t size); // ".ext" or ""
char* StripExtension(char* path, std::size_t size);   // folder and name
char* StripToFolder(char* path, std::size_t size);    // folder with its trailing "/"

// The application folder: the working folder when the program started
// (captured once, before main runs), without a trailing separator.
std::string ApplicationFolder();
// Takes the start-up folder now if that has not happened yet; main calls it
// first thing so nothing can change the working folder before.
void CaptureApplicationFolder();
// ApplicationFolder() into buffer (length bytes, truncated to length - 1
// characters and terminated).
void ApplicationFolderToBuffer(char* buffer, std::size_t length);

// folder + separator + name; an empty folder gives name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FileNameOf(const std::string& path);
std::string PathWithoutExtension(const std::string& path);
// "%s.%02d.%s" from base, the lowest free number and extension; mode 1 gives
// the last existing numbered file instead when there is one.
std::string NumberedFileName(const std::string& base, const std::string& extension, int mode);
// Size of an open stream in bytes; the position is restored.
int64_t FileSize64(std::FILE* file);
