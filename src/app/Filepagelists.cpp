/*
 * Holds the file pages' list logic without their widgets. ListFolder reads a folder into
 * name-sorted FolderFile entries. FolderListBesideUsed and MarkMissingUsedFiles check those
 * entries against the used list to set missing marks and to pick out the files not in use, and
 * CompareFileColumn orders either list by column. Data formats are shared by 1-based number:
 * DataFormatTargets picks the files and the starting format, and ApplyDataFormat assigns a format
 * and then calls DropUnusedFormats so the list keeps only formats that some used file names.
 */
#include "app/Filepagelists.h"

#include "common/Fileutils.h"
#include "common/Stringutils.h"
#include "input/Datasource.h"
#include "input/Positionfiles.h"
#include "project/Lodrexprojectmanager.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Converting to the system clock makes the count seconds since the Unix epoch, the unit
// FormatModifiedTime turns back into a time_t.
int64_t SecondsOf(fs::file_time_type stamp) {
    const auto system = std::chrono::file_clock::to_sys(stamp);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// Needs only operator<, and returns -1, 0 or 1 instead of a difference, which for int64_t could
// overflow or for uint64_t would wrap.
template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

std::vector<FolderFile> ListFolder(const std::string& folder, int* errorNumber) {
    std::vector<FolderFile> files;
    std::error_code ec;
    if (errorNumber)
        *errorNumber = 0;
    const std::string trimmed = Trim(folder);
    if (trimmed.empty())
        return files;
    // When construction fails, ec is set and the loop below never runs, so the listing stays
    // empty.
    fs::directory_iterator it(trimmed, ec), end;
    // A folder that is not there lists as empty; one that is there but
    // cannot be read is no empty folder, and the caller says so.
    if (ec && errorNumber && ec != std::errc::no_such_file_or_directory)
        *errorNumber = ec.value();
    // A read error partway through stops the loop but keeps the files already listed.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // If is_directory fails it returns false, so the entry is still listed as a file; each
        // later call that succeeds clears entryError again.
        if (it->is_directory(entryError))
            continue;
        FolderFile f;
        f.name = it->path().filename().string();
        const auto stamp = it->last_write_time(entryError);
        // When the time stamp cannot be read, modified stays 0, the epoch.
        if (!entryError)
            f.modified = SecondsOf(stamp);
        const auto size = it->file_size(entryError);
        f.size = entryError ? 0 : static_cast<uint64_t>(size);
        files.push_back(std::move(f));
    }
    // Names compare byte for byte, so "Z.txt" sorts before "a.txt", the same order as
    // CompareFileColumn's name column.
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

std::string FormatModifiedTime(int64_t modified) {
    const std::time_t t = static_cast<std::time_t>(modified);
    std::tm local{};
    // A time that localtime_r cannot convert gives an empty string instead of a garbled date.
    if (!localtime_r(&t, &local))
        return std::string();
    // tm_mon counts from 0 and tm_year from 1900, so a year of 124 prints as "24".
    return Format("%02d/%02d/%02d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
}

std::vector<FolderFile> FolderListBesideUsed(const std::string& folder,
                                             const std::vector<FolderFile>& listing,
                                             UsedFileList& used) {
    std::unordered_set<std::string> listed;
    listed.reserve(listing.size());
    for (const FolderFile& f : listing)
        listed.insert(f.name);
    const std::string trimmed = Trim(folder);
    // Names in the listing count as present without a disk check; only the others, such as zip
    // members, go to InputFileExists.
    for (UsedFileItem& item : used)
        item.missing = !listed.count(item.name) && !InputFileExists(JoinPath(trimmed, item.name));

    std::unordered_set<std::string> inUse;
    inUse.reserve(used.size());
    for (const UsedFileItem& item : used)
        inUse.insert(item.name);
    std::vector<FolderFile> folderList;
    folderList.reserve(listing.size());
    // Keeps the listing's name order and drops every name the used list holds.
    for (const FolderFile& f : listing)
        if (!inUse.count(f.name))
            folderList.push_back(f);
    return folderList;
}

bool MarkMissingUsedFiles(const std::string& folder, UsedFileList& used) {
    const std::string trimmed = Trim(folder);
    bool changed = false;
    for (UsedFileItem& item : used) {
        const bool missing = !InputFileExists(JoinPath(trimmed, item.name));
        // Every item's mark is still written, even after a change has been found.
        changed = changed || missing != item.missing;
        item.missing = missing;
    }
    return changed;
}

int CompareFileColumn(int column, const FolderFile& a, const FolderFile& b, int32_t numberA,
                      int32_t numberB) {
    switch (column) {
    case kColumnModified:
        return Sign(a.modified, b.modified);
    case kColumnSize:
        return Sign(a.size, b.size);
    case kColumnNumber:
        return Sign(numberA, numberB);
    default:
        // Gives the same byte order as ListFolder's sort.
        return a.name.compare(b.name) < 0 ? -1 : (a.name == b.name ? 0 : 1);
    }
}

int32_t ReceiverIndexFromAnswer(const std::string& answer) {
    const std::string upper = ToUpper(answer);
    if (upper.empty())
        return 0;
    // A result of 0 means no leading digits (or a literal 0), so the first character is mapped
    // instead: 'C' (67) minus 55 is 12, the same as "12". A '0' maps to -7 and is rejected.
    int32_t index = AtoiDot(upper);
    if (index == 0)
        index = static_cast<unsigned char>(upper[0]) - 55;
    return index >= 1 && index <= 35 ? index : 0;
}

int32_t FirstReceiverIndexOfFile(const std::string& path) {
    int index = 0;
    // If detection leaves index at 0 or sets it out of range, the file starts at receiver index 1.
    Domain::DetectSpsFormatOfPath(path, nullptr, &index, nullptr);
    return index >= 1 && index <= 35 ? index : 1;
}

bool ReadFirstRecord(const std::string& path, char letter, std::string& line) {
    int errorNumber = 0;
    // The error number is not used; any failure to open just returns false.
    std::unique_ptr<Domain::TDataSource> source =
        Domain::OpenDataSourceQuietly(path, kRecordLineLength, &errorNumber);
    if (!source)
        return false;
    RecordLineReader reader(*source);
    std::string_view record;
    // Empty records are skipped, and the search stops at the first matching line.
    while (reader.ReadRecordLine(record)) {
        if (!record.empty() && record[0] == letter) {
            line.assign(record);
            return true;
        }
    }
    return false;
}

DataFormatTarget DataFormatTargets(const UsedFileList& used, const std::vector<bool>& selected,
                                   bool includedFiles) {
    DataFormatTarget target;
    bool first = true;
    for (std::size_t i = 0; i < used.size(); ++i) {
        // A selected vector shorter than used counts the extra files as not selected.
        const bool isSelected = i < selected.size() && selected[i];
        const bool unformatted = used[i].format <= 0;
        const bool opens = isSelected || (includedFiles && unformatted);
        if (opens && first) {
            // Formats 0 (none) and 1 both open at index 0, while format 3 opens at index 2.
            target.formatIndex = std::max(used[i].format - 1, 0);
            first = false;
        }
        // With includedFiles, selection only affects the starting format, never which files are
        // targeted.
        if (includedFiles ? unformatted : isSelected)
            target.files.push_back(used[i].name);
    }
    return target;
}

fbformat_struct DataFormatAt(const std::vector<fbformat_struct>& formats, int32_t k) {
    if (k >= 0 && static_cast<std::size_t>(k) < formats.size())
        return formats[static_cast<std::size_t>(k)];
    return ProjectManager::DefaultFbFormat();
}

int32_t ApplyDataFormat(UsedFileList& used, std::vector<fbformat_struct>& formats,
                        const std::vector<std::string>& files, const fbformat_struct& format) {
    std::size_t k = 0;
    // k is the 0-based position of an equal format; files store k + 1.
    while (k < formats.size() && !DataFormatsEqual(formats[k], format))
        ++k;
    if (k == formats.size())
        formats.push_back(format);
    const std::unordered_set<std::string> names(files.begin(), files.end());
    const UsedFileItem* marker = nullptr;
    for (UsedFileItem& item : used)
        if (names.count(item.name)) {
            // marker points at the item itself, so reading it after DropUnusedFormats returns the
            // renumbered value.
            item.format = static_cast<int32_t>(k) + 1;
            marker = &item;
        }
    DropUnusedFormats(used, formats);
    // When no named file is in the used list, an appended format is dropped again at once, because
    // nothing uses it.
    return marker ? marker->format : 0;
}

bool DropUnusedFormats(UsedFileList& used, std::vector<fbformat_struct>& formats) {
    // First flags each format in use, then turns the flags into new 1-based numbers. For formats 1
    // to 4 where 2 and 4 are used, the flags 0,1,0,1 become 0,1,0,2, and a file with format 4 gets
    // 2.
    std::vector<int32_t> newNumber(formats.size(), 0);
    for (const UsedFileItem& item : used)
        if (item.format >= 1 && static_cast<std::size_t>(item.format) <= formats.size())
            newNumber[static_cast<std::size_t>(item.format - 1)] = 1;
    int32_t kept = 0;
    for (int32_t& n : newNumber)
        if (n)
            n = ++kept;
    // When nothing is dropped, file numbers are left as they are, even out-of-range ones;
    // otherwise those are reset to 0.
    if (static_cast<std::size_t>(kept) == formats.size())
        return false;
    std::vector<fbformat_struct> inUse;
    inUse.reserve(static_cast<std::size_t>(kept));
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (newNumber[i])
            inUse.push_back(formats[i]);
    for (UsedFileItem& item : used)
        if (item.format >= 1 && static_cast<std::size_t>(item.format) <= formats.size())
            item.format = newNumber[static_cast<std::size_t>(item.format - 1)];
        else
            item.format = 0;
    formats = std::move(inUse);
    return true;
}

std::string TransponderCaption(const receiver_struct& transponder) {
    return TransponderCaptionForm(transponder, 0);
}

std::string TransponderCaptionForm(const receiver_struct& transponder, int form) {
    static constexpr const char* kWords[kTransponderCaptionForms][2] = {
        {"Line ", " Transponder "}, {"Line ", " Tr. "}, {"L ", " T "}, {"", " "}};
    // Negative forms give form 0.
    const auto& words = kWords[std::clamp(form, 0, kTransponderCaptionForms - 1)];
    return words[0] + FormatGeneral(transponder.line) + words[1] +
           FormatGeneral(transponder.number);
}

// Widths run longest form first, so the first one that fits is the longest form that fits; an
// empty list gives form 0.
int FittingCaptionForm(const std::vector<int>& formWidths, int room) {
    for (std::size_t k = 0; k < formWidths.size(); ++k)
        if (formWidths[k] <= room)
            return static_cast<int>(k);
    return formWidths.empty() ? 0 : static_cast<int>(formWidths.size()) - 1;
}
