#pragma once
// Pieces of reading all inputs that need none of the main window's state:
// the duplicate-source check and the identity of a project's inputs. The
// reading itself is TFBMainCore's (Fbmaincore.h).
#include "input/Fbfiles.h"
#include "project/Lodrexprojectmanager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two source-matching boxes, "Time" and "ID", as the project record's
// Source_Matching holds them: 0 Time, 1 ID, 2 both; any other value means
// neither box is checked.
enum class SourceMatchBoxes { None, Time, Id, Both };
SourceMatchBoxes SourceMatchBoxesOf(int32_t sourceMatching);
bool MatchesByTime(SourceMatchBoxes boxes);
bool MatchesById(SourceMatchBoxes boxes);

// Sorts the sources for the data readers' searches (stable, so equal sources
// keep their file order): Time by day then seconds; ID by line then point;
// both by day, seconds, line, point; None leaves them in file order.
void SortSourcesForMatching(SourceVector& sources, SourceMatchBoxes boxes);

// The duplicates of a vector sorted by SortSourcesForMatching: for every
// source i and every later source j equal to it in the mode's fields, the rows
// of i and then j (three equal sources give six rows). lines holds the header
// and the rows for the "Warnings" window, message the text of the warning box
// (empty when there is no duplicate). File names come from the source-file
// table at each source's file number. Rows stop at maxRows; a last line then
// says how many were left out.
struct DuplicateSourceReport {
    std::vector<std::string> lines;
    std::string message;
};
inline constexpr std::size_t kMaxDuplicateSourceRows = 200000;
DuplicateSourceReport ListDuplicateSources(const SourceVector& sorted,
                                           const std::vector<sf_struct>& table,
                                           SourceMatchBoxes boxes,
                                           std::size_t maxRows = kMaxDuplicateSourceRows);

// A source file with an SPS header while the source files are set to P1/90.
inline constexpr const char* kSpsFileAsP190Text =
    "Source file %s is an SPS file, but the source file format is set to P1/90.\n\n"
    "Choose SPS on the \"Source Files\" page.";

// One file of a page's "Files Used" list.
struct UsedFileItem {
    std::string name;          // file name within the page's folder
    int32_t receiverIndex = 1; // receiver page: the file's receiver index, 1..35
    int32_t format = 1;        // data page: 1-based number of its data format; 0 none
    // Not found when its page was last listed or the project loaded (an
    // unmounted disk, a file moved away). It stays in the list, and in the
    // project, with its index and format, until the user removes it.
    bool missing = false;
};
using UsedFileList = std::vector<UsedFileItem>;

// The three file pages, by page number.
enum FilePage : int { kSourcePage = 0, kReceiverPage = 1, kDataPage = 2 };
inline constexpr int kFilePageCount = 3;

// A used file is there when the file exists, or, for a zip member, its archive.
bool InputFileExists(const std::string& path);
// The record's folder of a file page.
const std::string& PageFolder(const lodrex_parms_struct& parms, int page);

// The used lists a project record names. A file that is not in its page's
// folder (a zip member counts when its archive exists) is listed marked
// missing when keepMissing is set, else left out. Each listed file takes its
// own entry of Rx_Indexes (1..35, projects above version 4.34) and of
// Fb_Indexes (an existing format, projects of version 4.0 and above);
// otherwise 1.
void UsedFilesFromRecord(const lodrex_parms_struct& parms, double version, bool keepMissing,
                         UsedFileList (&lists)[kFilePageCount]);

// The used files that are not there, in reading order (source, receiver and
// data page): a page whose folder does not exist gives one line naming the
// folder; otherwise each file not found gives a line naming its path.
std::vector<std::string> MissingInputs(const lodrex_parms_struct& parms,
                                       const UsedFileList (&lists)[kFilePageCount]);
// The lines of MissingInputs as one message text: at most maxLines of them,
// then how many more there are.
std::string MissingInputsText(const std::vector<std::string>& lines, std::size_t maxLines = 12);

// Whether some used data file has a format that gives its records their own
// positions (an E field): those records need no source files.
bool SomeDataFileGivesPositions(const lodrex_parms_struct& parms,
                                const UsedFileList (&lists)[kFilePageCount]);

// Why the inputs cannot be read, naming the first thing missing in reading
// order: no used source file while data files are used and none of their
// formats gives the records their own positions (E) ("No source files
// selected"); no used receiver file ("No receiver files selected"); no used
// data file ("No data files selected"); then used files or folders that are
// not there. Empty when the reading can start.
std::string InputsNotReadyText(const lodrex_parms_struct& parms,
                               const UsedFileList (&lists)[kFilePageCount]);
// The record's three file lists, receiver indexes and format indexes (0-based)
// from the used lists.
void UsedFilesToRecord(const UsedFileList (&lists)[kFilePageCount], lodrex_parms_struct& parms);

// Everything that decides what reading the inputs gives: folders, used files
// and their formats, the data formats, the source and P1/90 settings, the
// parse-line settings and both matching choices. Two equal signatures read
// the same survey from the same files. Never empty.
std::string InputsSignature(const lodrex_parms_struct& parms,
                            const UsedFileList (&lists)[kFilePageCount]);
// A signature in 32 hexadecimal digits (two independent 64-bit hashes), short
// enough for the project file to record which inputs its statistics files
// were saved from. Equal signatures give equal keys; different ones differ
// but by a chance of about 2^-128.
std::string InputsKey(std::string_view signature);

class FingerprintLog;
// The contents of the used files as a reading found them: in reading order
// (source, receiver and data page, each list in order), the fingerprint the
// log recorded for each file's path (ContentFingerprint::Text), "-" for a
// file it holds none of (not read to its end). Equal texts: the same bytes.
std::string InputsContents(const lodrex_parms_struct& parms,
                           const UsedFileList (&lists)[kFilePageCount], const FingerprintLog& log);
// The key a project file records for statistics saved from a reading:
// InputsKey of the inputs' signature, a colon, and InputsKey of their
// contents (InputsContents). A key of 32 digits alone, without the colon,
// was recorded before the contents were kept: it names the signature only.
std::string StatisticsKey(std::string_view signature, std::string_view contents);
// What a recorded key (StatisticsKey, an older InputsKey, or
// kStatisticsOfNoInputs) says of a reading with this signature and these
// contents. A key without contents is taken on its signature alone: the
// statistics of a project saved before contents were kept still open with
// the inputs they were saved from, and each of their observation records is
// still checked against its observation.
enum class StatisticsKeyMatch {
    Same,
    OtherInputs,   // other files, folders or settings
    OtherContents, // the same names and settings, other bytes
    NoInputs,      // saved for none of this project's inputs
};
StatisticsKeyMatch MatchStatisticsKey(std::string_view recorded, std::string_view signature,
                                      std::string_view contents);
