#pragma once
// The record parser of the observation data files: a format string is checked
// once, then every record of every file of that format is turned into a
// source key, a transponder key and one or more observations.
//
// The keys and the observation template live for a whole reading and are
// reused from record to record: a field that the format does not fill keeps
// the value the reader put there or the previous record left.
#include "input/Fbfiles.h"
#include "input/Fbformat.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class DataFormatParser {
public:
    // Resets the caller's positions-in-data flag and observation-letter count;
    // ParseDataFormat sets them from the format. Both must outlive the parser.
    DataFormatParser(fbformat_struct format, bool& positionsInData, int& observationLetterCount);

    const fbformat_struct& Format() const { return format_; }
    bool Delimited() const { return format_.field_type == kFormatDelimited; }
    // After a successful ParseDataFormat: whether the format has the letter,
    // and where (1-based first column and width, or 0-based field number).
    bool Has(int letter) const { return present_[letter]; }
    int FirstColumn(int letter) const { return firstColumn_[letter]; }
    int Width(int letter) const { return width_[letter]; }
    int FieldNumber(int letter) const { return field_[letter]; }
    // The delimiter with "^t" turned into a tab.
    const std::string& DelimiterText() const { return delimiter_; }
    int ObservationLetterCount() const { return observationLetterCount_; }
    bool PositionsInData() const { return positionsInData_; }

private:
    friend bool ParseDataFormat(DataFormatParser& parser, bool& hasTime,
                                const std::vector<std::string>& files, std::string* fault);
    friend bool ParseDataRecord(const DataFormatParser& parser, std::string_view line,
                                source_struct& sourceKey, receiver_struct& transponderKey,
                                FB_struct& observation, ObservationVector& observations);

    void Clear();

    fbformat_struct format_;
    bool& positionsInData_;
    int& observationLetterCount_;
    std::array<bool, kFormatLetterCount> present_{};
    std::array<int, kFormatLetterCount> firstColumn_{};
    std::array<int, kFormatLetterCount> width_{};
    std::array<int, kFormatLetterCount> field_{};
    int formatLength_ = 0;
    std::string delimiter_;
    // Fields a delimited record must hold: up to the last field a letter uses.
    int usedFieldCount_ = 0;
    bool checked_ = false; // ParseDataFormat accepted the format
};

// Checks the format and prepares the parser. hasTime is set when the format
// has d or h. False after an error box: the format is incomplete, or a
// delimited format has more than 9 fields. The box names, on lines after the
// format, the files given (the files of this format in the reading) and, for
// an incomplete format, what it still lacks. With fault given, the box's text
// goes there instead and no box is shown.
bool ParseDataFormat(DataFormatParser& parser, bool& hasTime,
                     const std::vector<std::string>& files = {}, std::string* fault = nullptr);

// The line that names data files in an error box, "" for none: a line break,
// "Data file: " or "Data files: ", then the first few names (without their
// folder; a zip member as "archive.zip > member") and how many more.
std::string DataFilesLine(const std::vector<std::string>& files);

// Why no file of the format can be read, as the text of the box that says so
// (naming the files given), or "" when the format can read them: "OBRL", a
// format that ParseDataFormat refuses, or a format of several observations
// per record without any of H, L, B, X, Y, Z. Shows nothing.
std::string DataFormatFault(const fbformat_struct& format, const std::vector<std::string>& files);

// Parses one record line (8-bit text, without its line end). Fills the source
// key (day, seconds, line, point), the transponder key (line, number, index;
// cable offset missing) and the observation template; each observation
// letter (H, L, B, X, Y, Z) appends its observation to the vector. Every field
// the format names must read whole as its type: a number (blanks around it
// only, finite; an empty field is none), d a whole number, h "hh:mm:ss" with
// an optional fraction, n and T one character or blank, T a type the
// adjustment knows (T H L B X Y Z E N; blank is T). False, with no
// observation stored, for a record with a field that does not, for a
// delimited record with fewer fields than its format uses, or when the
// format has not passed ParseDataFormat. The parser is only read, so several
// threads may parse records through one checked parser at once.
bool ParseDataRecord(const DataFormatParser& parser, std::string_view line,
                     source_struct& sourceKey, receiver_struct& transponderKey,
                     FB_struct& observation, ObservationVector& observations);

// Seconds of day from an "hh:mm:ss" text: whole numbers read from its first,
// fourth and seventh characters (so fractions of a second are dropped); a
// part past the text's end reads as 0.
int32_t SecondsFromTimeText(std::string_view text);
