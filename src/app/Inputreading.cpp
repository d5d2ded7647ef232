// Reading all inputs, in one fixed order on the main thread: source files,
// receiver files, data files format by format, the transponders' a-priori
// positions, then the project's statistics files.
#include "app/Inputreading.h"

#include "app/Fbmaincore.h"
#include "common/Contentfingerprint.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Datafiles.h"
#include "input/Dataformat.h"
#include "input/Datasource.h"
#include "input/Lodrexutils.h"
#include "input/Observationstatsfiles.h"
#include "input/Positionfiles.h"
#include "input/Transponderstatsfiles.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// ---------------------------------------------------------------------------
// Source matching and duplicate sources

SourceMatchBoxes SourceMatchBoxesOf(int32_t sourceMatching) {
    switch (sourceMatching) {
    case 0:
        return SourceMatchBoxes::Time;
    case 1:
        return SourceMatchBoxes::Id;
    case 2:
        return SourceMatchBoxes::Both;
    default:
        return SourceMatchBoxes::None;
    }
}

bool MatchesByTime(SourceMatchBoxes b) {
    return b == SourceMatchBoxes::Time || b == SourceMatchBoxes::Both;
}

bool MatchesById(SourceMatchBoxes b) {
    return b == SourceMatchBoxes::Id || b == SourceMatchBoxes::Both;
}

void SortSourcesForMatching(SourceVector& sources, SourceMatchBoxes boxes) {
    bool (*less)(const source_struct&, const source_struct&) = nullptr;
    switch (boxes) {
    case SourceMatchBoxes::Time:
        less = SourceTimeLess;
        break;
    case SourceMatchBoxes::Id:
        less = SourceLinePointLess;
        break;
    case SourceMatchBoxes::Both:
        less = SourceTimeLinePointLess;
        break;
    case SourceMatchBoxes::None:
        return;
    }
    // Files of shots in time order are already in time order: a stable sort
    // would leave them as they are, at the cost of a full sort.
    if (!std::is_sorted(sources.begin(), sources.end(), less))
        std::stable_sort(sources.begin(), sources.end(), less);
}

namespace {

bool SameSource(SourceMatchBoxes boxes, const source_struct& a, const source_struct& b) {
    const bool time = a.day == b.day && a.seconds == b.seconds;
    const bool id = a.line == b.line && a.point == b.point;
    switch (boxes) {
    case SourceMatchBoxes::Time:
        return time;
    case SourceMatchBoxes::Id:
        return id;
    case SourceMatchBoxes::Both:
        return time && id;
    case SourceMatchBoxes::None:
        break;
    }
    return false;
}

struct DuplicateTexts {
    const char* header;
    const char* row;
    const char* message;
};

DuplicateTexts TextsOf(SourceMatchBoxes boxes) {
    switch (boxes) {
    case SourceMatchBoxes::Id:
        return {"%22s%-40s %3s %8s %13s %10s",
                "Duplicate shot point: %-40s %3d %02.0f:%02.0f:%02.0f %13.2f %10.2f ",
                "There are duplicate source points.\n\n"
                "Either set source matching to Time or remove some data files "
                "or source files which may contain duplicate shot/pinger IDs"};
    case SourceMatchBoxes::Both:
        return {"%21s%-40s %3s %8s %13s %10s",
                "Duplicate shot time/ID: %-40s %3d %02.0f:%02.0f:%02.0f %13.2f %10.2f ",
                "There are duplicate sources - check warning log.\n\nRemove some data files."};
    default:
        return {"%21s%-40s %3s %8s %13s %10s",
                "Duplicate shot time: %-40s %3d %02.0f:%02.0f:%02.0f %13.2f %10.2f ",
                "There are duplicate source times - check warning log.\n\n"
                "Either set source matching to ID or remove some data files "
                "or source files which may contain duplicate shot/pinger times"};
    }
}

std::string DuplicateRow(const char* format, const source_struct& s,
                         const std::vector<sf_struct>& table) {
    std::string name;
    if (s.file_number >= 0 && static_cast<std::size_t>(s.file_number) < table.size())
        name = FileNameOf(table[static_cast<std::size_t>(s.file_number)].file_name);
    // The time parts are single-precision values, printed rounded.
    const float t = static_cast<float>(s.seconds);
    const float seconds = std::fmod(t, 60.0f);
    const float minutes = std::fmod(t - seconds, 3600.0f) / 60.0f;
    const float hours = std::floor(t / 3600.0f);
    return Format(format, name.c_str(), s.day, double(hours), double(minutes), double(seconds),
                  s.line, s.point);
}

} // namespace

DuplicateSourceReport ListDuplicateSources(const SourceVector& sorted,
                                           const std::vector<sf_struct>& table,
                                           SourceMatchBoxes boxes, std::size_t maxRows) {
    DuplicateSourceReport report;
    if (boxes == SourceMatchBoxes::None)
        return report;
    const DuplicateTexts texts = TextsOf(boxes);
    std::size_t rows = 0;
    std::size_t unlisted = 0;
    // Equal sources stand together in the sorted vector: each run of k equal
    // sources lists k (k - 1) rows, pair by pair.
    for (std::size_t begin = 0; begin < sorted.size();) {
        std::size_t end = begin + 1;
        while (end < sorted.size() && SameSource(boxes, sorted[begin], sorted[end]))
            ++end;
        const std::size_t k = end - begin;
        const std::size_t runRows = k * (k - 1);
        std::size_t listed = 0;
        for (std::size_t i = begin; i + 1 < end && rows + 2 <= maxRows; ++i) {
            for (std::size_t j = i + 1; j < end && rows + 2 <= maxRows; ++j) {
                if (report.lines.empty())
                    report.lines.push_back(
                        Format(texts.header, " ", "File", "Day", "Time", "S Line", "S Num"));
                report.lines.push_back(DuplicateRow(texts.row, sorted[i], table));
                report.lines.push_back(DuplicateRow(texts.row, sorted[j], table));
                rows += 2;
                listed += 2;
            }
        }
        // Past the limit the rows are only counted, never walked.
        unlisted += runRows - listed;
        begin = end;
    }
    if (rows == 0 && unlisted == 0)
        return report;
    if (unlisted > 0)
        report.lines.push_back(Format("%zu further duplicate rows not listed", unlisted));
    report.message = texts.message;
    return report;
}

// ---------------------------------------------------------------------------
// The used lists and the identity of the inputs

bool InputFileExists(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return true;
    std::string archive, member;
    return Domain::SplitZipMemberPath(path, archive, member);
}

const std::string& PageFolder(const lodrex_parms_struct& p, int page) {
    return page == kSourcePage ? p.Src_Folder : page == kReceiverPage ? p.Rx_Folder : p.Fb_Folder;
}

namespace {

const std::vector<std::string>& FilesOf(const lodrex_parms_struct& p, int page) {
    return page == kSourcePage ? p.Src_Files : page == kReceiverPage ? p.Rx_Files : p.Fb_Files;
}

} // namespace

void UsedFilesFromRecord(const lodrex_parms_struct& p, double version, bool keepMissing,
                         UsedFileList (&lists)[kFilePageCount]) {
    const int32_t v = VersionHundredths(version);
    for (int page = 0; page < kFilePageCount; ++page) {
        UsedFileList& list = lists[page];
        list.clear();
        const std::vector<std::string>& names = FilesOf(p, page);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool missing = !InputFileExists(JoinPath(PageFolder(p, page), names[i]));
            if (missing && !keepMissing)
                continue;
            UsedFileItem item;
            item.name = names[i];
            item.missing = missing;
            // Each file takes the entries saved at its own position, so a
            // missing file before it does not shift them onto other files.
            if (page == kReceiverPage && v > 434 && i < p.Rx_Indexes.size() &&
                p.Rx_Indexes[i] >= 0 && p.Rx_Indexes[i] < 35)
                item.receiverIndex = p.Rx_Indexes[i] + 1;
            // A saved entry that names no format of the list leaves the Format
            // column empty: the file is not read, and Start names it, never
            // reading it with another format. A file without an entry (a
            // project written by hand) keeps format 1.
            if (page == kDataPage && v >= 400 && i < p.Fb_Indexes.size())
                item.format = p.Fb_Indexes[i] >= 0 && static_cast<std::size_t>(p.Fb_Indexes[i]) <
                                                          p.Fb_Formats.size()
                                  ? p.Fb_Indexes[i] + 1
                                  : 0;
            list.push_back(std::move(item));
        }
    }
}

namespace {

constexpr const char* kPageWords[kFilePageCount] = {"Source", "Receiver", "Data"};

} // namespace

std::vector<std::string> MissingInputs(const lodrex_parms_struct& p,
                                       const UsedFileList (&lists)[kFilePageCount]) {
    std::vector<std::string> lines;
    for (int page = 0; page < kFilePageCount; ++page) {
        const UsedFileList& list = lists[page];
        if (list.empty())
            continue;
        const std::string& folder = PageFolder(p, page);
        std::error_code ec;
        // A folder that is not there (an unmounted disk) is named once, not
        // with each of its files.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            lines.push_back(Format("%s folder not found: %s (%zu file%s used)", kPageWords[page],
                                   folder.c_str(), list.size(), list.size() == 1 ? "" : "s"));
            continue;
        }
        for (const UsedFileItem& f : list) {
            const std::string path = JoinPath(folder, f.name);
            if (!InputFileExists(path))
                lines.push_back(Format("%s file not found: %s", kPageWords[page], path.c_str()));
        }
    }
    return lines;
}

std::string MissingInputsText(const std::vector<std::string>& lines, std::size_t maxLines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < maxLines; ++i)
        text += (i ? "\n" : "") + lines[i];
    if (lines.size() > maxLines)
        text += Format("\n... and %zu more", lines.size() - maxLines);
    return text;
}

bool SomeDataFileGivesPositions(const lodrex_parms_struct& p,
                                const UsedFileList (&lists)[kFilePageCount]) {
    // Records with their own positions (a format with E) need no sources.
    const auto givesPositions = [&p](const UsedFileItem& f) {
        if (f.format < 1 || static_cast<std::size_t>(f.format) > p.Fb_Formats.size())
            return false;
        const fbformat_struct& format = p.Fb_Formats[static_cast<std::size_t>(f.format - 1)];
        return std::memchr(format.format, 'E', strnlen(format.format, sizeof format.format)) !=
               nullptr;
    };
    const UsedFileList& data = lists[kDataPage];
    return std::any_of(data.begin(), data.end(), givesPositions);
}

std::string InputsNotReadyText(const lodrex_parms_struct& p,
                               const UsedFileList (&lists)[kFilePageCount]) {
    if (lists[kSourcePage].empty() && !lists[kDataPage].empty() &&
        !SomeDataFileGivesPositions(p, lists))
        return "No source files selected";
    if (lists[kReceiverPage].empty())
        return "No receiver files selected";
    if (lists[kDataPage].empty())
        return "No data files selected";
    const std::vector<std::string> missing = MissingInputs(p, lists);
    if (missing.empty())
        return std::string();
    return "The inputs cannot be read: files of the project are missing.\n\n" +
           MissingInputsText(missing) +
           "\n\nConnect the folder, or remove the files from the \"Files Used\" lists.";
}

void UsedFilesToRecord(const UsedFileList (&lists)[kFilePageCount], lodrex_parms_struct& p) {
    p.Src_Files.clear();
    for (const UsedFileItem& f : lists[kSourcePage])
        p.Src_Files.push_back(f.name);
    p.Rx_Files.clear();
    p.Rx_Indexes.clear();
    for (const UsedFileItem& f : lists[kReceiverPage]) {
        p.Rx_Files.push_back(f.name);
        p.Rx_Indexes.push_back(f.receiverIndex - 1);
    }
    p.Fb_Files.clear();
    p.Fb_Indexes.clear();
    for (const UsedFileItem& f : lists[kDataPage]) {
        p.Fb_Files.push_back(f.name);
        p.Fb_Indexes.push_back(f.format - 1);
    }
}

std::string InputsSignature(const lodrex_parms_struct& p,
                            const UsedFileList (&lists)[kFilePageCount]) {
    std::string s = "inputs";
    auto add = [&s](std::string_view text) {
        s += '\x1f';
        s += text;
    };
    for (int page = 0; page < kFilePageCount; ++page) {
        add(PageFolder(p, page));
        add(Format("%zu", lists[page].size()));
        for (const UsedFileItem& f : lists[page]) {
            add(f.name);
            if (page == kDataPage)
                add(Format("%d", f.format));
        }
    }
    add(Format("%zu", p.Fb_Formats.size()));
    for (const fbformat_struct& f : p.Fb_Formats) {
        add(std::string_view(f.format, strnlen(f.format, sizeof f.format)));
        add(std::string_view(f.delimiter, strnlen(f.delimiter, sizeof f.delimiter)));
        add(Format("%d %d %d %d %.17g", f.field_type, f.file_format, int(f.ignore_consecutive),
                   int(f.override_line), f.override_line ? f.line_number : 0.0));
    }
    add(Format("%d %d %d %d %d %d %d %d %d", int(p.P1_Source), int(p.Sline_Parse), p.Sline_Col,
               p.Sline_Len, int(p.Rline_Parse), p.Rline_Col, p.Rline_Len, p.Source_Matching,
               p.Transponder_Matching));
    // A blank identifier and none are the same to the reader, and a saved
    // project gives a blank for none: the signature must survive a save and
    // a load.
    std::string ids(p.P1_Id, sizeof p.P1_Id);
    std::replace(ids.begin(), ids.end(), '\0', ' ');
    add(ids);
    return s;
}

std::string InputsKey(std::string_view signature) {
    // FNV-1a, and a multiply-rotate hash with a final mix: unrelated, so a
    // text that collides in one almost surely does not in the other.
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    std::uint64_t mix = 0x9e3779b97f4a7c15ull ^ signature.size();
    for (const char c : signature) {
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(c));
        fnv = (fnv ^ byte) * 0x100000001b3ull;
        mix = std::rotl((mix ^ byte) * 0xff51afd7ed558ccdull, 29);
    }
    mix ^= mix >> 33;
    mix *= 0xc4ceb9fe1a85ec53ull;
    mix ^= mix >> 33;
    return Format("%016llx%016llx", static_cast<unsigned long long>(fnv),
                  static_cast<unsigned long long>(mix));
}

std::string InputsContents(const lodrex_parms_struct& p,
                           const UsedFileList (&lists)[kFilePageCount], const FingerprintLog& log) {
    std::string s = "contents";
    for (int page = 0; page < kFilePageCount; ++page) {
        for (const UsedFileItem& f : lists[page]) {
            const std::string text = log.Find(JoinPath(PageFolder(p, page), f.name));
            s += '\x1f';
            s += text.empty() ? std::string("-") : text;
        }
        s += '\x1e';
    }
    return s;
}

std::string StatisticsKey(std::string_view signature, std::string_view contents) {
    return InputsKey(signature) + ":" + InputsKey(contents);
}

StatisticsKeyMatch MatchStatisticsKey(std::string_view recorded, std::string_view signature,
                                      std::string_view contents) {
    if (recorded == kStatisticsOfNoInputs)
        return StatisticsKeyMatch::NoInputs;
    const std::size_t colon = recorded.find(':');
    if (recorded.substr(0, colon) != InputsKey(signature))
        return StatisticsKeyMatch::OtherInputs;
    if (colon != std::string_view::npos && recorded.substr(colon + 1) != InputsKey(contents))
        return StatisticsKeyMatch::OtherContents;
    return StatisticsKeyMatch::Same;
}

// ---------------------------------------------------------------------------
// TFBMainCore: reading all inputs

namespace fs = std::filesystem;

// A step's progress text in the status line; the project's text returns after.
class TFBMainCore::ProgressText {
public:
    ProgressText(const TFBMainCore& core, const char* text) : core_(core) {
        Ui::Bridge().SetStatusText(text);
    }
    // The text put back is painted at once: what follows a step may keep the
    // window busy for a while, and must not show a step that has ended.
    ~ProgressText() {
        core_.ShowStatusText();
        core_.hooks_->RepaintWhileBusy();
    }
    ProgressText(const ProgressText&) = delete;
    ProgressText& operator=(const ProgressText&) = delete;

private:
    const TFBMainCore& core_;
};

namespace {

// The revision of the first file of a list: detected, or asked when the file
// opened but does not tell.
int FirstFileRevision(const std::string& path) {
    int header = -1;
    int revision = Domain::DetectSpsFormatOfPath(path, &header, nullptr, nullptr);
    if (revision == -1 && header != 0)
        revision = Domain::AskSpsFormatRevision(path);
    return revision;
}

// What opening a used file (a plain file or a zip member) finds.
enum class UsedFileState { Fails, Empty, Ready };

// Opens a used file once. One that cannot be opened (gone meanwhile, not a
// regular file, not readable) fails; with reportFailure it is told there,
// once, with what is wrong with it, before its revision is looked for: that
// look and the reading would each tell it again. One without a single byte
// is named in the warnings and passed over, and tells no SPS revision.
UsedFileState OpenUsedInputFile(const std::string& path, const char* kind,
                                std::vector<std::string>& warnings, bool reportFailure) {
    int errorNumber = 0;
    const auto source = Domain::OpenDataSourceQuietly(path, 80, &errorNumber);
    if (!source) {
        if (reportFailure)
            ReportFileAccessError(path, errorNumber);
        return UsedFileState::Fails;
    }
    if (source->Size() != 0)
        return UsedFileState::Ready;
    warnings.push_back(Format("%s file is empty: %s", kind, path.c_str()));
    return UsedFileState::Empty;
}

// An empty used file, as above, where a file that cannot be opened is told
// by its reading.
bool EmptyInputFile(const std::string& path, const char* kind, std::vector<std::string>& warnings) {
    return OpenUsedInputFile(path, kind, warnings, false) == UsedFileState::Empty;
}

// Data files open through the text source, so a zip member reads as a file.
std::unique_ptr<ByteReader> OpenDataFile(const std::string& path, int& errorNumber) {
    return Domain::OpenDataSourceQuietly(path, 1024, &errorNumber);
}

// An SPS file says so in its first line ("H00 SPS format version ..."); read
// as P1/90 its S records would give sources without lines and with points
// and times from the wrong columns.
bool StartsAsSpsFile(const std::string& path) {
    int errorNumber = 0;
    std::unique_ptr<Domain::TDataSource> source =
        Domain::OpenDataSourceQuietly(path, kRecordLineLength, &errorNumber);
    std::string line;
    if (!source || Domain::ReadDataSourceLine(*source, line) <= 0)
        return false;
    return line.starts_with("H00") && line.find("SPS") != std::string::npos;
}

// A source file that gave not a single source (binary, another text
// encoding, other line ends, headers only) is named in the warnings with what
// it lacks; otherwise only the data files' "No matching sources found" would
// tell of it, naming none. The sources carry their file's position in table.
void NameSourceFilesWithoutRecords(const std::vector<sf_struct>& table, const SourceVector& sources,
                                   const char* record, std::vector<std::string>& warnings) {
    std::vector<char> hasRecord(table.size(), 0);
    for (const source_struct& s : sources)
        if (s.file_number >= 0 && static_cast<std::size_t>(s.file_number) < table.size())
            hasRecord[static_cast<std::size_t>(s.file_number)] = 1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!hasRecord[i])
            warnings.push_back(Format("Source file holds no readable %s record: %s", record,
                                      table[i].file_name.c_str()));
}

void SortSourceFileTable(std::vector<sf_struct>& table) {
    std::stable_sort(table.begin(), table.end(), [](const sf_struct& a, const sf_struct& b) {
        return CompareSourceFileTimes(a, b) < 0;
    });
}

// The files of the table (sorted by time) side by side, each with its
// position as file number; a close asked for meanwhile ends the reading. The
// window repaints while they are read: a survey's shots may fill one file of
// hundreds of megabytes.
bool ReadSourceFilesInTimeOrder(const std::vector<sf_struct>& table, const SourceFileReading& how,
                                SourceVector& sources, int threads,
                                const std::atomic<bool>& closing,
                                const std::function<void()>& whileBusy,
                                std::vector<std::string>& warnings) {
    std::vector<std::string> paths;
    paths.reserve(table.size());
    for (const sf_struct& entry : table)
        paths.push_back(entry.file_name);
    return ReadSourceFilesSideBySide(
        paths, sources, how, threads, [&closing] { return closing.load(); }, whileBusy, &warnings);
}

} // namespace

// What a reading of the inputs replaces. A reading that fails puts it back,
// so the survey stays the one read last. It is moved aside, never copied: a
// survey of millions of observations costs nothing extra to keep.
struct TFBMainCore::SurveyState {
    SourceVector sources;
    ReceiverVector receivers;
    ReceiverVector transponders;
    ObservationVector observations;
    LineIndex receiverLineIndex;
    LineIndex transponderLineIndex;
    std::vector<std::string> inputComponents;
    DataKindFlags kinds;
    bool positionsInData = false;
    int32_t firstReceiverRevision = -1;
    int32_t transponderMatching = 0;
    int32_t currentTransponder = 0;
    std::string readSignature;
    std::string readContents;
    bool skipTransponderStats = false;
    bool statsApplied[2] = {false, false};
};

TFBMainCore::SurveyState TFBMainCore::TakeSurvey() {
    SurveyState s;
    s.sources = std::exchange(sources_, {});
    s.receivers = std::exchange(receivers_, {});
    s.transponders = std::exchange(transponders_, {});
    s.observations = std::exchange(observations_, {});
    s.receiverLineIndex = std::exchange(receiverLineIndex_, {});
    s.transponderLineIndex = std::exchange(transponderLineIndex_, {});
    s.inputComponents = std::exchange(inputComponents_, {});
    s.kinds = kinds_;
    s.positionsInData = positionsInData_;
    s.firstReceiverRevision = firstReceiverRevision_;
    s.transponderMatching = transponderMatching_;
    s.currentTransponder = currentTransponder_.load();
    s.readSignature = readSignature_;
    s.readContents = std::exchange(readContents_, {});
    s.skipTransponderStats = skipTransponderStats_;
    s.statsApplied[0] = std::exchange(statsApplied_[0], false);
    s.statsApplied[1] = std::exchange(statsApplied_[1], false);
    return s;
}

void TFBMainCore::RestoreSurvey(SurveyState&& s) {
    sources_ = std::move(s.sources);
    receivers_ = std::move(s.receivers);
    transponders_ = std::move(s.transponders);
    observations_ = std::move(s.observations);
    receiverLineIndex_ = std::move(s.receiverLineIndex);
    transponderLineIndex_ = std::move(s.transponderLineIndex);
    inputComponents_ = std::move(s.inputComponents);
    kinds_ = s.kinds;
    positionsInData_ = s.positionsInData;
    firstReceiverRevision_ = s.firstReceiverRevision;
    transponderMatching_ = s.transponderMatching;
    currentTransponder_ = s.currentTransponder;
    readSignature_ = std::move(s.readSignature);
    readContents_ = std::move(s.readContents);
    skipTransponderStats_ = s.skipTransponderStats;
    statsApplied_[0] = s.statsApplied[0];
    statsApplied_[1] = s.statsApplied[1];
}

bool TFBMainCore::LoadInputs(bool showMessages) {
    if (!idle_)
        return false;
    // Nothing to read, or used files that are not there: the survey stays
    // as it is, and only the first reason is told.
    if (const std::string why = InputsNotReadyText(parms_, usedFiles_); !why.empty()) {
        if (showMessages)
            ErrorBox(why, Ui::mbOK);
        inputsStale_ = true;
        return false;
    }
    hooks_->ReadingStarted();
    idle_ = false;
    inputsStale_ = false;
    // A stop asked for while the positions are read still stops the data
    // files, which are read last.
    stopReading_ = false;
    warnings_.clear();
    SurveyState previous = TakeSurvey();
    plotMarks_.SurveyReplaced();
    readSignature_ = CurrentInputsSignature();
    // Every input file read to its end leaves its fingerprint here.
    FingerprintLog fingerprints;
    std::optional<FingerprintLogInstaller> fingerprinting(std::in_place, fingerprints);

    // The first step that fails ends the reading: its reader has told why,
    // and what would follow from a part of the inputs only misleads.
    sourceFileNotRead_.clear();
    sourcesDeclined_ = false;
    const bool sourcesRead = ReadSourceFiles(false, warnings_);
    // Sources read in part match no record as they should.
    if (!sourcesRead)
        sources_.clear();
    // A source list that is there but could not be read has been reported;
    // it, or an empty one, may be left when records carry their own
    // positions.
    const bool ownPositions = SomeDataFileGivesPositions(parms_, usedFiles_);
    bool ok =
        (sourcesRead || (!sourcesDeclined_ && (usedFiles_[kSourcePage].empty() || ownPositions))) &&
        ReadReceiverFiles(showMessages, warnings_) &&
        ReadDataFiles(showMessages, positionsInData_, warnings_);
    // Records without their own positions need their sources.
    if (ok && !sourcesRead && !positionsInData_) {
        if (showMessages && usedFiles_[kSourcePage].empty())
            ErrorBox("No source files selected", Ui::mbOK);
        ok = false;
    }
    if (ok && !sourcesRead && !usedFiles_[kSourcePage].empty()) {
        const std::string which = sourceFileNotRead_.empty() ? std::string("The source files")
                                                             : "Source file " + sourceFileNotRead_;
        warnings_.insert(warnings_.begin(),
                         which + " could not be read: only the data records that carry their "
                                 "own positions were read");
    }
    if (ok) {
        AssignPreplotPositions(receivers_, transponders_, receiverLineIndex_, transponderLineIndex_,
                               &warnings_);
        fingerprinting.reset();
        readContents_ = InputsContents(parms_, usedFiles_, fingerprints);
        ReadStatistics();
        // Results the Output SPS button waits for are only those still in
        // memory.
        outputsPending_ = outputsPending_ && AnyTransponderSolved(transponders_);
    } else {
        // The survey read last comes back whole; the inputs must be read
        // again before they are used.
        RestoreSurvey(std::move(previous));
        plotMarks_.SurveyReplaced();
        inputsStale_ = true;
        hooks_->RefreshTransponderList();
    }
    // Whatever ended the reading: what it gathered may be the very cause of
    // the failure.
    if (!warnings_.empty())
        hooks_->ShowWarnings(warnings_);
    hooks_->ReadingFinished();
    idle_ = true;
    return ok;
}

bool TFBMainCore::ReadSourceFiles(bool showMessages, std::vector<std::string>& warnings) {
    return parms_.P1_Source ? ReadP1SourceFiles(showMessages, warnings)
                            : ReadSpsSourceFiles(showMessages, warnings);
}

bool TFBMainCore::ReadSpsSourceFiles(bool showMessages, std::vector<std::string>& warnings) {
    ProgressText progress(*this, "Reading source files");
    const int column = parms_.Sline_Parse ? parms_.Sline_Col : 2;
    const int length = parms_.Sline_Parse ? parms_.Sline_Len : 10;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const UsedFileList& files = usedFiles_[kSourcePage];
    if (files.empty()) {
        if (showMessages)
            ErrorBox("No source files selected", Ui::mbOK);
        return false;
    }
    sources_.clear();
    std::vector<sf_struct> table;
    table.reserve(files.size());
    int revision = -1;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (closing_)
            return false;
        sf_struct entry;
        entry.file_name = JoinPath(parms_.Src_Folder, files[i].name);
        const UsedFileState state = OpenUsedInputFile(entry.file_name, "Source", warnings, true);
        if (state == UsedFileState::Fails) {
            sourceFileNotRead_ = entry.file_name;
            return false;
        }
        if (state == UsedFileState::Empty)
            continue;
        // The first file that has something tells the revision of them all.
        if (revision == -1)
            revision = FirstFileRevision(entry.file_name);
        if (revision == Domain::kSpsRevisionCancelled) {
            // The question declined: the reading ends as at a stop, even
            // where records carry their own positions.
            sourcesDeclined_ = true;
            return false;
        }
        if (!ReadSpsFirstShotTime(entry.file_name, &entry.first_time)) {
            sourceFileNotRead_ = entry.file_name;
            return false;
        }
        table.push_back(std::move(entry));
    }
    SortSourceFileTable(table);
    SourceFileReading how;
    how.sps = true;
    how.revision = revision;
    how.lineColumn = column;
    how.lineLength = length;
    if (!ReadSourceFilesInTimeOrder(
            table, how, sources_, readingThreads_, closing_, [this] { hooks_->RepaintWhileBusy(); },
            warnings))
        return false;
    NameSourceFilesWithoutRecords(table, sources_, "S", warnings);
    CheckDuplicateSources(table, warnings);
    return true;
}

bool TFBMainCore::ReadP1SourceFiles(bool showMessages, std::vector<std::string>& warnings) {
    ProgressText progress(*this, "Reading source files");
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const UsedFileList& files = usedFiles_[kSourcePage];
    if (files.empty()) {
        if (showMessages)
            ErrorBox("No source files selected", Ui::mbOK);
        return false;
    }
    sources_.clear();
    std::vector<sf_struct> table;
    table.reserve(files.size());
    for (const UsedFileItem& f : files) {
        if (closing_)
            return false;
        sf_struct entry;
        entry.file_name = JoinPath(parms_.Src_Folder, f.name);
        if (EmptyInputFile(entry.file_name, "Source", warnings))
            continue;
        // The cause, rather than the duplicates and unmatched records that
        // reading it as P1/90 would lead to.
        if (StartsAsSpsFile(entry.file_name)) {
            ErrorBox(Format(kSpsFileAsP190Text, entry.file_name.c_str()), Ui::mbOK);
            return false;
        }
        if (!ReadP190FirstShotTime(entry.file_name, &entry.first_time)) {
            sourceFileNotRead_ = entry.file_name;
            return false;
        }
        table.push_back(std::move(entry));
    }
    SortSourceFileTable(table);
    // A blank identifier (an empty edit) is no identifier: any column passes.
    auto given = [](char c) { return c == ' ' ? '\0' : c; };
    P190Identifiers ids;
    ids.record = given(parms_.P1_Id[0]);
    ids.vessel = given(parms_.P1_Id[1]);
    ids.source = given(parms_.P1_Id[2]);
    ids.other = given(parms_.P1_Id[3]);
    SourceFileReading how;
    how.sps = false;
    how.identifiers = ids;
    if (!ReadSourceFilesInTimeOrder(
            table, how, sources_, readingThreads_, closing_, [this] { hooks_->RepaintWhileBusy(); },
            warnings))
        return false;
    NameSourceFilesWithoutRecords(table, sources_, "P1/90 source", warnings);
    CheckDuplicateSources(table, warnings);
    return true;
}

void TFBMainCore::CheckDuplicateSources(const std::vector<sf_struct>& table,
                                        std::vector<std::string>& warnings) {
    const SourceMatchBoxes boxes = SourceMatchBoxesOf(parms_.Source_Matching);
    if (boxes == SourceMatchBoxes::None)
        return;
    SortSourcesForMatching(sources_, boxes);
    DuplicateSourceReport report = ListDuplicateSources(sources_, table, boxes);
    if (report.message.empty())
        return;
    warnings.insert(warnings.end(), std::make_move_iterator(report.lines.begin()),
                    std::make_move_iterator(report.lines.end()));
    WarningBox(report.message, Ui::mbOK);
}

bool TFBMainCore::ReadReceiverFiles(bool showMessages, std::vector<std::string>& warnings) {
    ProgressText progress(*this, "Reading receiver files");
    Ui::CursorGuard cursor(Ui::Cursor::AppStart);
    const UsedFileList& files = usedFiles_[kReceiverPage];
    if (files.empty()) {
        if (showMessages)
            ErrorBox("No receiver files selected", Ui::mbOK);
        return false;
    }
    const int column = parms_.Rline_Parse ? parms_.Rline_Col : 2;
    const int length = parms_.Rline_Parse ? parms_.Rline_Len : 10;
    receivers_.clear();
    // The index describes the vector only once it is read whole and sorted.
    receiverLineIndex_.clear();
    firstReceiverRevision_ = -1;
    int revision = -1;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (closing_)
            return false;
        const std::string path = JoinPath(parms_.Rx_Folder, files[k].name);
        const UsedFileState state = OpenUsedInputFile(path, "Receiver", warnings, true);
        if (state == UsedFileState::Fails)
            return false;
        if (state == UsedFileState::Empty)
            continue;
        if (revision == -1) {
            revision = FirstFileRevision(path);
            if (revision == Domain::kSpsRevisionCancelled)
                return false; // the question declined: the reading ends as at a stop
            firstReceiverRevision_ = revision;
        }
        if (!ReadSpsReceiverFile(path, receivers_, revision, column, length,
                                 static_cast<int32_t>(k), &warnings))
            return false;
    }
    if (receivers_.empty()) {
        ErrorBox("No valid receiver records", Ui::mbOK);
        return false;
    }
    std::stable_sort(receivers_.begin(), receivers_.end(), ReceiverKeyLess);

    // The distinct point codes in key order of their first receiver. Window
    // events are let through every ~50 ms, not per receiver.
    hooks_->TransponderListCleared();
    inputComponents_.clear();
    auto seen = std::make_unique<std::bitset<65536>>();
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastPump = Clock::now();
    for (std::size_t i = 0; i < receivers_.size(); ++i) {
        if ((i & 1023) == 0 && Clock::now() - lastPump >= std::chrono::milliseconds(50)) {
            Ui::Bridge().ProcessMessages();
            lastPump = Clock::now();
        }
        const char* code = receivers_[i].point_code;
        const std::size_t n = strnlen(code, sizeof receivers_[i].point_code);
        // Blank columns are no code.
        if (TrimView(std::string_view(code, n)).empty())
            continue;
        const unsigned key =
            static_cast<unsigned char>(code[0]) |
            (n > 1 ? static_cast<unsigned>(static_cast<unsigned char>(code[1])) << 8 : 0u);
        if (!seen->test(key)) {
            seen->set(key);
            inputComponents_.emplace_back(code, std::min<std::size_t>(n, 2));
        }
    }

    // Duplicates (same line text, number and index) stand next to each other
    // after the sort; the first of each run stays.
    auto same = [](const receiver_struct& a, const receiver_struct& b) {
        return std::strncmp(a.line_text, b.line_text, sizeof a.line_text) == 0 &&
               a.number == b.number && a.index == b.index;
    };
    const auto kept = std::unique(receivers_.begin(), receivers_.end(), same);
    const std::size_t removed = static_cast<std::size_t>(receivers_.end() - kept);
    receivers_.erase(kept, receivers_.end());
    if (removed > 0 && VersionHundredths(projectVersion_) < 403) {
        // Projects before 4.03 kept the duplicates, so their transponder
        // statistics do not fit this reading; they are left out of it with
        // the observation statistics that go with them (and the files are
        // kept).
        skipTransponderStats_ = true;
        warnings.push_back(Format("%zu duplicate receivers removed: the transponder and "
                                  "observation statistics of this project (version %.2f) are "
                                  "not read",
                                  removed, projectVersion_));
    }
    BuildLineIndex(receivers_, receiverLineIndex_);
    return true;
}

namespace {

// What a data file reads as once the user asked to stop: nothing.
class StoppedByteReader final : public ByteReader {
public:
    std::ptrdiff_t ReadBytes(char* /*buffer*/, std::size_t /*n*/) override { return 0; }
};

} // namespace

bool TFBMainCore::ReadDataFiles(bool showMessages, bool& positionsInData,
                                std::vector<std::string>& warnings) {
    ProgressText progress(*this, "Reading data files");
    const UsedFileList& files = usedFiles_[kDataPage];
    if (files.empty()) {
        if (showMessages)
            ErrorBox("No data files selected", Ui::mbOK);
        // Observations of an earlier reading would point into the sources
        // just read again, which need not be the same shots any more.
        if (!observations_.empty() || !transponders_.empty()) {
            observations_.clear();
            transponders_.clear();
            transponderLineIndex_.clear();
            hooks_->RefreshTransponderList();
        }
        return false;
    }
    bool result = true;
    for (source_struct& s : sources_) {
        s.marked = false;
        s.matched = false;
    }
    kinds_.pickTimesRead = kinds_.rangesRead = kinds_.bearingsRead = false;
    positionsInData = false;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    transponders_.clear();
    observations_.clear();
    // Window events run while the files are read; the index describes the
    // vector only once it is read whole and sorted.
    transponderLineIndex_.clear();

    // The files of each format (by 0-based position in the list), as paths.
    const std::vector<fbformat_struct>& formats = parms_.Fb_Formats;
    std::vector<std::vector<std::string>> pathsByFormat(formats.size());
    for (const UsedFileItem& f : files) {
        if (f.format < 1 || static_cast<std::size_t>(f.format) > formats.size()) {
            warnings.push_back("Data file not read, it has no data format: " + f.name);
            continue;
        }
        std::string path = JoinPath(parms_.Fb_Folder, f.name);
        EmptyInputFile(path, "Data", warnings);
        pathsByFormat[static_cast<std::size_t>(f.format) - 1].push_back(std::move(path));
    }

    // Between data files the window's events run, so Esc can ask to stop
    // (and a close request is seen); the files after a stop read as empty.
    // With reading threads the files are opened on a thread of its own: the
    // events then run where the blocks are merged, on this thread, and the
    // opener only looks at the flags they set.
    bool stopped = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    const DataFileOpener opener = [this, &stopped,
                                   windowThread](const std::string& path,
                                                 int& errorNumber) -> std::unique_ptr<ByteReader> {
        if (std::this_thread::get_id() == windowThread)
            Ui::Bridge().ProcessMessages();
        if (stopReading_ || closing_) {
            stopped = true;
            return std::make_unique<StoppedByteReader>();
        }
        return OpenDataFile(path, errorNumber);
    };

    // Every format that cannot read its files is told at once, each with its
    // files, and none is read: one Start shows all there is to mend.
    std::string faults;
    bool onlyObrl = true;
    for (std::size_t k = 0; k < formats.size(); ++k) {
        const std::vector<std::string>& paths = pathsByFormat[k];
        if (paths.empty())
            continue;
        const std::string fault = DataFormatFault(formats[k], paths);
        if (fault.empty())
            continue;
        faults += (faults.empty() ? "" : "\n\n") + fault;
        onlyObrl = onlyObrl && formats[k].file_format == kFileFormatObrl;
    }
    if (!faults.empty()) {
        ShowMessageBox(faults, onlyObrl ? Ui::MessageKind::Information : Ui::MessageKind::Error,
                       Ui::mbOK);
        transponderMatching_ = std::clamp<int32_t>(parms_.Transponder_Matching, 0, 1);
        result = false;
    }

    const SourceMatchBoxes boxes = SourceMatchBoxesOf(parms_.Source_Matching);
    DataReadingOptions options;
    options.threads = readingThreads_;
    for (std::size_t k = 0; result && k < formats.size(); ++k) {
        if (stopReading_ || closing_) {
            stopped = true;
            break;
        }
        const std::vector<std::string>& paths = pathsByFormat[k];
        transponderMatching_ = std::clamp<int32_t>(parms_.Transponder_Matching, 0, 1);
        if (paths.empty())
            continue;
        const fbformat_struct& format = formats[k];
        bool formatPositions = false;
        bool ok = false;
        // A format that cannot read its files, "OBRL" among them, was
        // refused above, so none reaches here.
        if (IsMultiObservationFileFormat(format.file_format)) {
            ok = ReadMultiObservationDataFiles(
                paths, format, observations_, kinds_.pickTimesRead, kinds_.rangesRead,
                kinds_.bearingsRead, formatPositions, sources_, receivers_, transponders_, closing_,
                MatchesByTime(boxes), MatchesById(boxes), transponderMatching_, warnings, opener,
                kMaxLineLength, options);
        } else {
            // "User defined 1", "Marivane SPS V2.1", and a file format the
            // "File format" list does not have (a project file may hold one),
            // which counts as "User defined 1".
            ok = ReadSingleObservationDataFiles(
                paths, format, observations_, kinds_.pickTimesRead, kinds_.rangesRead,
                kinds_.bearingsRead, formatPositions, sources_, receivers_, transponders_, closing_,
                MatchesByTime(boxes), MatchesById(boxes), transponderMatching_, warnings, opener,
                kMaxLineLength, options);
        }
        // Some format gives its records their own positions.
        positionsInData = positionsInData || formatPositions;
        result = ok;
        if (!result)
            break;
    }
    if (stopped) {
        // Part of the observations is no survey to compute: read again first.
        // Told first, as what ended the reading.
        warnings.insert(warnings.begin(),
                        "The reading was stopped: the survey read before stays, and the inputs "
                        "are read again before the next computation or plot");
        result = false;
    }

    hooks_->RefreshTransponderList();
    currentTransponder_ = 0;
    if (!transponders_.empty())
        transponders_.front().current = true;
    BuildLineIndex(transponders_, transponderLineIndex_);
    return result;
}

std::string TFBMainCore::ReadStatisticsKey() const {
    return StatisticsKey(readSignature_, readContents_);
}

bool TFBMainCore::StatsFilePresent(const std::string& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec));
}

std::string TFBMainCore::StatsFileRefusal(int kind, const std::string& file) const {
    // Statistics are matched to the survey by position: they fit only the
    // inputs, and the very contents, they were saved from.
    switch (MatchStatisticsKey(statsInputs_[kind], readSignature_, readContents_)) {
    case StatisticsKeyMatch::NoInputs:
        return Format("%s was not saved for this project's inputs", file.c_str());
    case StatisticsKeyMatch::OtherInputs:
        return Format("the input files or their settings differ from those they were saved with "
                      "(%s)",
                      file.c_str());
    case StatisticsKeyMatch::OtherContents:
        return Format("the contents of the input files differ from those they were saved with "
                      "(%s)",
                      file.c_str());
    case StatisticsKeyMatch::Same:
        break;
    }
    if (!StatsFilePresent(file))
        return Format("%s is missing", file.c_str());
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(file, ec)))
        return Format("%s: it is not a regular file", file.c_str());
    return {};
}

std::string TFBMainCore::StatsFileSizeRefusal(int kind, const std::string& file,
                                              std::size_t records, std::size_t recordSize) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size != records * recordSize)
        return Format("%s does not hold one record for each of the %zu %s", file.c_str(), records,
                      kind == 0 ? "transponders" : "saved observations");
    return {};
}

void TFBMainCore::ReadStatistics() {
    ProgressText progress(*this, "Reading transponder stats");
    const bool skip = std::exchange(skipTransponderStats_, false);
    if (projectPath_.empty())
        return;
    const std::string files[2] = {TransponderStatsFileName(projectPath_),
                                  ObservationStatsFileName(projectPath_)};
    // A project never saved has none: nothing to say. Duplicate receivers
    // removed from an old project's preplot: its warning says the
    // statistics are not read.
    if ((!StatsFilePresent(files[0]) && !StatsFilePresent(files[1])) || skip)
        return;
    const char* kinds[2] = {"transponder", "observation"};
    std::vector<std::string> told;
    bool refused[2] = {false, false};
    // What keeps the two files from the survey, each file told apart; the
    // other file, though sound by itself, is not applied either.
    auto refuse = [&](int kind, const std::string& why) {
        refused[kind] = true;
        told.push_back(Format("The %s statistics were not read: %s", kinds[kind], why.c_str()));
    };
    auto tell = [&] {
        for (int kind = 0; kind < 2; ++kind)
            if (!refused[kind])
                told.push_back(Format("The %s statistics were not read either: %s is applied "
                                      "only together with %s",
                                      kinds[kind], files[kind].c_str(), files[1 - kind].c_str()));
        // Told first: what the input files' lines say comes after.
        warnings_.insert(warnings_.begin(), told.begin(), told.end());
    };

    // The transponders' file first: the observation file holds the
    // constraints of the transponders that its constrained flags mark.
    std::string why = StatsFileRefusal(0, files[0]);
    if (why.empty())
        why = StatsFileSizeRefusal(0, files[0], transponders_.size(), kTransponderStatsRecordSize);
    if (!why.empty())
        refuse(0, why);
    if (why = StatsFileRefusal(1, files[1]); !why.empty())
        refuse(1, why);
    if (refused[0] || refused[1])
        return tell();

    // Every record of both files is checked before the survey keeps any:
    // the transponders as the inputs gave them come back when the
    // observations' file is refused.
    ReceiverVector asRead = transponders_;
    std::string failure;
    if (!ReadTransponderStatsFile(projectPath_, transponders_, closing_, &failure)) {
        if (!failure.empty()) {
            refuse(0, Format("%s: %s. The survey keeps what the input files gave, without the "
                             "saved results",
                             files[0].c_str(), failure.c_str()));
            tell();
        }
        return;
    }
    std::size_t saved = 0;
    for (const FB_struct& o : observations_)
        saved += IsSavedObservation(o, transponders_) ? 1 : 0;
    bool observationsRead = false;
    // Its inputs and type passed above: only its size is left to check.
    if (why = StatsFileSizeRefusal(1, files[1], saved, kObservationStatsRecordSize); !why.empty()) {
        refuse(1, why);
    } else {
        ProgressText observationsProgress(*this, "Reading observation stats");
        observationsRead = ReadObservationStatsFile(
            projectPath_, observations_, sources_, transponders_, closing_,
            [this] { hooks_->RepaintWhileBusy(); }, &failure);
        if (!observationsRead && !failure.empty())
            refuse(1, Format("%s: %s. The survey keeps what the input files gave, without the "
                             "saved results",
                             files[1].c_str(), failure.c_str()));
    }
    if (!observationsRead) {
        // Nothing of either file stays: a later save does not take the
        // survey for the files' contents.
        transponders_ = std::move(asRead);
        if (refused[1])
            tell();
        return;
    }
    statsApplied_[0] = statsApplied_[1] = true;
    hooks_->RefreshTransponderList();
    hooks_->EnableTimeSeries();
}

bool TFBMainCore::WriteTransponderStats() {
    if (projectPath_.empty())
        return false;
    ProgressText progress(*this, "Writing transponder stats");
    if (!WriteTransponderStatsFile(projectPath_, transponders_,
                                   [this] { hooks_->RepaintWhileBusy(); }))
        return false;
    statsInputs_[0] = ReadStatisticsKey();
    statsApplied_[0] = true;
    return true;
}

bool TFBMainCore::WriteObservationStats() {
    if (projectPath_.empty())
        return false;
    ProgressText progress(*this, "Writing observation stats");
    if (!WriteObservationStatsFile(projectPath_, observations_, sources_, transponders_,
                                   [this] { hooks_->RepaintWhileBusy(); }))
        return false;
    statsInputs_[1] = ReadStatisticsKey();
    statsApplied_[1] = true;
    return true;
}
