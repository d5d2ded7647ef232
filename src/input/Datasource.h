#pragma once
// A text source over a plain file or one member of a zip archive, and the
// SPS revision detection that reads through it.
//
// A path names a zip member as "<archive>.zip > <member>": the archive path,
// a blank, ">", a blank and the member's name. The path is split there only
// when the text before " > " names an existing file ending in ".zip" (any
// letter case), so a plain file whose name holds " > " still opens as itself.
// A ".zip" path without a member part stands for the archive's first member.
//
// The source is a ByteReader as well, so LineReader and the position readers
// read plain files and zip members alike.
#include "common/Contentfingerprint.h"
#include "common/Fileutils.h"

#include <unzip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Domain {

class TDataSource final : public ByteReader {
public:
    // Opens path as a plain file, or, when path ends in ".zip", the member
    // memberName of that archive (the first member when memberName is empty).
    // On failure Failed() is true; with reportErrors the user is told
    // (ShowFileError for a plain file, "Error opening %s in archive %s" for a
    // member). lineLength bounds the lines ReadLine returns (at least 1).
    TDataSource(const std::string& path, const std::string& memberName, int lineLength,
                bool reportErrors = true);
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    // The next line without its line end (LF, CR, CR LF or LF CR), at most
    // LineLength() characters
    // (a longer line goes on in the next call; a line end right after a full
    // line is consumed with it). With a line length of 80 the line is padded
    // with blanks to 80. Returns the bytes consumed, 0 at the end.
    int ReadLine(std::string& line);
    // Back to the first line.
    void Rewind();

    // ByteReader: raw bytes, after any that ReadLine has buffered.
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override;

    bool Failed() const { return failed_; }
    bool AtEnd() const { return atEnd_; }
    bool IsZip() const { return isZip_; }
    // Bytes of the plain file, or uncompressed bytes of the member.
    int64_t Size() const { return size_; }
    // Bytes consumed by ReadLine since the start or the last Rewind.
    int64_t Consumed() const { return consumed_; }
    int LineLength() const { return lineLength_; }
    const std::string& Path() const { return path_; }
    const std::string& MemberName() const { return memberName_; }
    // errno of the failed open or read (EIO for archive and member errors).
    int ErrorNumber() const { return errorNumber_; }
    // The name under which a reading to the end records the bytes'
    // fingerprint in the active log (ActiveFingerprintLog): the path, with
    // " > " and the member for a member named; the opening helpers give it
    // the path they were asked for.
    void SetFingerprintName(std::string name) { fingerprintName_ = std::move(name); }

private:
    // Reads from the file or member itself, bypassing the buffer.
    std::ptrdiff_t RawRead(char* buffer, std::size_t n);
    // Makes at least one unread byte available; false at the end or on error.
    bool FillBuffer();
    bool OpenMember();
    void CloseAll();
    // Takes the result of a raw read into the fingerprint: its bytes, or, at
    // the end, the whole stream's fingerprint into the log.
    void Fingerprint(const char* bytes, std::ptrdiff_t got);

    int64_t size_ = 0;
    bool failed_ = false;
    bool atEnd_ = false;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string memberName_;
    int lineLength_ = 0;
    bool isZip_ = false;
    bool memberExhausted_ = false;
    bool memberOpen_ = false;
    unzFile archive_ = nullptr;
    unz_file_info64 memberInfo_{};
    std::vector<char> buffer_;
    std::size_t bufferSize_ = 0;     // valid bytes in buffer_
    std::size_t bufferPosition_ = 0; // next unread byte
    int64_t consumed_ = 0;
    int errorNumber_ = 0;
    // The log in place when the source was opened; null: no fingerprint.
    FingerprintLog* fingerprintLog_ = ActiveFingerprintLog();
    ContentFingerprint fingerprint_; // of the raw bytes from the start
    std::string fingerprintName_;
};

// Opens path (a plain file, or a member of the zip archive path: the one named
// memberName, else the one with the 0-based memberNumber). Null when it fails.
std::unique_ptr<TDataSource> OpenDataSource(const std::string& path, const std::string& memberName,
                                            int memberNumber, int lineLength,
                                            bool reportErrors = true);

// Splits "<archive>.zip > <member>" when the text before " > " names an
// existing .zip file; false (and nothing split) otherwise.
bool SplitZipMemberPath(const std::string& path, std::string& archivePath, std::string& memberName);

// Opens a plain path or "<archive>.zip > <member>"; when no source results
// shows "Cannot open source file: <archive part>" and returns null.
std::unique_ptr<TDataSource> OpenDataSourcePath(const std::string& path, int lineLength);

// For readers that report failures themselves: opens as OpenDataSourcePath
// does but shows nothing; *errorNumber gets the errno of a plain file that
// would not open, 0 for archive failures.
std::unique_ptr<TDataSource> OpenDataSourceQuietly(const std::string& path, int lineLength,
                                                   int* errorNumber);

int ReadDataSourceLine(TDataSource& source, std::string& line);

// SPS revision of a file: 1 (revision 1.0), 2 (revision 2.1) or -1 (unknown).
// headerNumber: the number in columns 33-80 of a revision 2.1 header's "H023"
// line, -1 without one, 0 when the file does not open. firstPointIndex: the
// point index of the first S or R record (0 when unknown). firstRecordLetter:
// the first character of the first R, S or X record, 0 when there is none.
// Any output may be null.
int DetectSpsFormat(const char* path, int* headerNumber, int* firstPointIndex,
                    char* firstRecordLetter);
int DetectSpsFormatOfPath(const std::string& path, int* headerNumber, int* firstPointIndex,
                          char* firstRecordLetter);

// Asks the user (through the UI bridge's "SPS Format Revision" question) and
// returns 1 for revision 1.0, 2 for revision 2.1, or kSpsRevisionCancelled
// when the user cancels.
inline constexpr int kSpsRevisionCancelled = 0;
int AskSpsFormatRevision(const std::string& path);

} // namespace Domain
