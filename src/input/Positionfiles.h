#pragma once
// The position readers: SPS source files (S records, revision 1.0 or 2.1),
// P1/90 source files and SPS receiver files (R records), the first-shot-time
// probes that order source files, and the 80-column record line readers that
// they share with the Output SPS writer and the file pages.
//
// Columns are 1-based; a field is the text of its columns, clipped at the end
// of the line (a column past the end reads as blank), converted with the
// locale-free AtofDot / AtoiDot. A path may name a zip member
// ("<archive>.zip > <member>", see Datasource.h).
#include "common/Fileutils.h"
#include "input/Fbfiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kRecordLineLength = 80;

// Reads a byte stream in the lines that 80-column record reading sees. A line
// is at most 80 characters: a longer line is returned in pieces of 80 and its
// remainder. Lines end as DetectLineEnd (Fileutils.h) finds: CR, LF, CR LF
// and LF CR files read alike, and the other character of a two-character
// line end never counts towards the 80. A lone line end met at the start of
// a read (the end of a line that filled the 80 columns, or an empty line) is
// passed over once, so an empty line only comes back when a second one
// follows.
class RecordLineReader {
public:
    explicit RecordLineReader(ByteReader& source, std::size_t chunkSize = 1 << 16);

    // The next line (without its line end). False when the end of the data was
    // met without a character read: there is no further line. The view stays
    // valid until the next call.
    bool ReadRecordLine(std::string_view& line);
    // As ReadRecordLine; candidate says whether the line may be a record: it
    // holds exactly 80 characters (79 followed by a line end count as 80), is
    // empty, or ran into the end of the data.
    bool ReadRecordLineChecked(std::string_view& line, bool& candidate);
    // True when the source reported a read error (the lines stop there).
    bool Failed() const { return failed_; }
    // The 1-based line of the file that the last line returned belongs to.
    long LineNumber() const { return pieceLine_; }
    // True when the data starts as UTF-16 text (LooksLikeUtf16); asked
    // before the first line is read.
    bool StartsAsUtf16();

private:
    enum class PieceEnd { Length, LineFeed, EndOfData };
    bool NextPiece(std::string_view& piece, PieceEnd& end);
    void Ensure(std::size_t n);

    ByteReader& source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    char lineEnd_ = 0;          // 0 until the first line end is seen
    bool afterLineEnd_ = false; // the last piece ended with a line end
    long linesEnded_ = 0;
    long pieceLine_ = 0;
};

// First time of a source file: day x 1000000 + hhmmss, a day of 0 or less
// counting as 1. Both probes return true when the file opened (and was read
// without error); a file without a suitable record leaves *firstTime as set.
// The SPS probe takes the first candidate line beginning with "S".
bool ReadSpsFirstShotTime(const std::string& path, int32_t* firstTime);
// The P1/90 probe takes the first candidate line that is neither empty nor a
// header ("H").
bool ReadP190FirstShotTime(const std::string& path, int32_t* firstTime);

// -1, 0 or 1 for first time ascending; use with std::stable_sort as
// CompareSourceFileTimes(a, b) < 0.
int CompareSourceFileTimes(const sf_struct& a, const sf_struct& b);

// Appends one source per S record (a candidate line beginning with "S").
// revision 1 reads revision 1.0 columns, any other value revision 2.1. The
// line number comes from lineColumn / lineLength (the project's parse-line
// settings, else 2 and 10); a column or length below 1 is refused with a
// message. False, with the vector unchanged, when the file does not open or
// cannot be read, or is UTF-16 text (refused with a box naming it).
//
// Every position reader skips a record that was cut short (an S or P1/90
// record of fewer than 79 columns, an R record that ends before its northing)
// or whose easting or northing is not a finite number, or whose water depth
// is neither that nor blank (ParseWholeField). A file with such records adds
// one line to warnings (when given) naming it, how many and the line of the
// first.
bool ReadSpsSourceFile(const std::string& path, int32_t fileNumber, SourceVector& sources,
                       int revision, int lineColumn, int lineLength,
                       std::vector<std::string>* warnings = nullptr);

// The P1/90 identifiers: the character each of columns 1 (record), 17
// (vessel), 18 (source) and 19 (other) must hold; 0 accepts any character.
struct P190Identifiers {
    char record = 0;
    char vessel = 0;
    char source = 0;
    char other = 0;
};

// Appends one source per P1/90 record: a candidate line that is not empty,
// not a header ("H") and matches every given identifier. The line is always
// 0. False, with the vector unchanged, when the file does not open or cannot
// be read.
bool ReadP190SourceFile(const std::string& path, int32_t fileNumber, SourceVector& sources,
                        const P190Identifiers& identifiers,
                        std::vector<std::string>* warnings = nullptr);

// How the source files of a list are read: SPS (revision, line column and
// length) or P1/90 (identifiers).
struct SourceFileReading {
    bool sps = true;
    int revision = 2;
    int lineColumn = 2;
    int lineLength = 10;
    P190Identifiers identifiers;
};
// Reads paths[i] with file number i as ReadSpsSourceFile or ReadP190SourceFile
// would, the files side by side on up to `threads` threads (0: one per core),
// and appends their sources in list order to a vector sized once for all.
// The result, the sources and the messages are those of reading the files one
// by one in list order: the first file that cannot be opened or read shows
// its message and ends the reading, with the files before it appended.
// stopRequested, asked between files, ends the reading with false. With
// whileBusy given, the files are read on threads of their own while this
// thread calls it about every 20 ms (see RunWhileBusy), so a window keeps
// painting through a large file; the sources are appended and the messages
// shown on this thread after, and `sources` is not touched meanwhile.
bool ReadSourceFilesSideBySide(const std::vector<std::string>& paths, SourceVector& sources,
                               const SourceFileReading& how, int threads,
                               const std::function<bool()>& stopRequested = {},
                               const std::function<void()>& whileBusy = {},
                               std::vector<std::string>* warnings = nullptr);
// Appends one preplot receiver per line beginning with "R" (no 80-column
// check), revision as for sources. A receiver with index k > 1 adds 1 to the index
// count of each of the k - 1 receivers at the end of the vector. Pending
// window events are processed while the file is read.
bool ReadSpsReceiverFile(const std::string& path, ReceiverVector& receivers, int revision,
                         int lineColumn, int lineLength, int32_t fileNumber,
                         std::vector<std::string>* warnings = nullptr);

// The number of a fixed-column field: exactly what AtofDot gives (the same
// bits), with a fast path for the plain decimals that position files hold
// (at most 15 digits, no exponent), which are exact as digits / 10^k.
double ParseFieldDouble(std::string_view text);

// A coordinate or depth field taken whole. Number, with exactly the value
// ParseFieldDouble gives, when the field holds one finite number with blanks
// around it only; Blank for a field of blanks (columns past the end of the
// line read as blank); NotNumber for anything else: a word, "nan", "inf",
// "1e999", a NUL or a blank inside the number, a number with more after it.
enum class PositionField { Number, Blank, NotNumber };
PositionField ParseWholeField(std::string_view text, double& value);

// True when the parse-line settings can be used; otherwise shows why and
// gives false.
bool CheckLineColumns(const std::string& path, int lineColumn, int lineLength);
