#pragma once
// The file pages' decisions without their widgets: what a folder holds, which
// files its folder list shows beside the used list, the order of a list by
// column, the receiver index of a receiver file and of a typed answer, the
// first S or R record of a file, the data formats given to data files, and
// the caption of a transponder in the transponder list.
#include "app/Inputreading.h"
#include "input/Fbfiles.h"
#include "input/Fbformat.h"

#include <cstdint>
#include <string>
#include <vector>

// One file of a folder: its name within the folder, its time stamp (seconds
// since the epoch) and its size in bytes.
struct FolderFile {
    std::string name;
    int64_t modified = 0;
    uint64_t size = 0;
};

// The files of a folder (folders left out), in name order. A folder that does
// not exist or cannot be read gives none; errorNumber, when given, receives
// why a folder that exists could not be listed (0 otherwise).
std::vector<FolderFile> ListFolder(const std::string& folder, int* errorNumber = nullptr);

// A time stamp as the "Modified" column shows it: "dd/mm/yy hh:nn:ss", local time.
std::string FormatModifiedTime(int64_t modified);

// Refreshes a page from a listing of its folder: used files that are not
// there are marked missing, and stay (a zip member counts while its archive
// exists); the result is the folder list, every listed file that is not used.
std::vector<FolderFile> FolderListBesideUsed(const std::string& folder,
                                             const std::vector<FolderFile>& listing,
                                             UsedFileList& used);

// Marks each used file missing that is not there now (a zip member counts
// while its archive exists) and clears the mark of one that is back. True
// when a mark changed.
bool MarkMissingUsedFiles(const std::string& folder, UsedFileList& used);

// The columns of the file lists, by number: 0 name, 1 modified, 2 size, 3 the
// used list's Index (receiver page) or Format (data page).
enum FileListColumn : int {
    kColumnName = 0,
    kColumnModified = 1,
    kColumnSize = 2,
    kColumnNumber = 3
};
// Compares two files by column: names byte for byte (file names are
// case-sensitive), the time stamp itself (not its day-first text), the size,
// the receiver index or format number. Negative, 0 or positive.
int CompareFileColumn(int column, const FolderFile& a, const FolderFile& b, int32_t numberA,
                      int32_t numberB);

// The receiver index the "Set Receiver Index" answer names: its leading
// decimal number, or, when that is 0, the upper-case first character as
// "A" = 10 .. "Z" = 35. 0 when the answer names no index from 1 to 35 (the
// answer is then ignored).
int32_t ReceiverIndexFromAnswer(const std::string& answer);

// The receiver index a receiver file enters the used list with: the point
// index of its first S or R record, or 1 when that is not a digit or the file
// cannot be read.
int32_t FirstReceiverIndexOfFile(const std::string& path);

// The first line of the file (a plain file or a zip member) whose first
// character is letter, read as 80-column records. False when there is none or
// the file cannot be read.
bool ReadFirstRecord(const std::string& path, char letter, std::string& line);

// Where the Data Format dialog applies: the names of the files and the
// 0-based number of the format it opens with.
struct DataFormatTarget {
    std::vector<std::string> files;
    int32_t formatIndex = 0;
};
// The Format button: the selected files, opening with the format of the first
// of them (format 1 when it has none). Files included into the used list: the
// files without a format, opening with the format of the first file in list
// order that is selected or has none; a file that has a format keeps it.
// selected[i] is whether used file i is selected (missing entries: not).
DataFormatTarget DataFormatTargets(const UsedFileList& used, const std::vector<bool>& selected,
                                   bool includedFiles);

// The format the dialog starts from: format k of the list, or the default
// format when the list has no such entry.
fbformat_struct DataFormatAt(const std::vector<fbformat_struct>& formats, int32_t k);

// Gives the named used files the format: an equal format of the list is
// reused, otherwise the format is appended. Files no longer in the used list
// are passed over. Then formats no file uses are dropped and the files'
// numbers follow. Returns the 1-based number the files got (0 when no file
// took it).
int32_t ApplyDataFormat(UsedFileList& used, std::vector<fbformat_struct>& formats,
                        const std::vector<std::string>& files, const fbformat_struct& format);
// Drops the formats no used file names and renumbers the files to the
// positions of their formats among those kept. True when a format was dropped.
bool DropUnusedFormats(UsedFileList& used, std::vector<fbformat_struct>& formats);

// "Line " + line + " Transponder " + number, both in the general form.
std::string TransponderCaption(const receiver_struct& transponder);

// The forms a transponder's caption takes in a list too narrow for it,
// longest first; form 0 is TransponderCaption, the last the two numbers
// alone. Only the words shorten: both numbers stay whole in every form, so a
// shortened caption still says which transponder it is. A form past the last
// gives the last.
inline constexpr int kTransponderCaptionForms = 4;
std::string TransponderCaptionForm(const receiver_struct& transponder, int form);
// The longest form that fits room, given the width each form needs (widths
// longest form first); the last form when none fits.
int FittingCaptionForm(const std::vector<int>& formWidths, int room);
