#pragma once
// One data-file format: how the records of an observation file are laid out,
// the letters a format string is written in, and the predefined formats of
// the "File format" list.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kFormatFixedWidth = 0;
inline constexpr int kFormatDelimited = 1;

struct fbformat_struct {
    char format[256] = {};                  // the format string, at most 255 characters
    int32_t field_type = kFormatFixedWidth; // 0 fixed width, 1 delimited
    int32_t file_format = 0;                // index 0..6 into the predefined formats
    char delimiter[9] = {};                 // at most 8 characters; "^t" stands for a tab
    bool ignore_consecutive = false;
    bool override_line = false; // every record's receiver line is line_number
    double line_number = 0;
};

// The letters of a format string, case sensitive. In a fixed-width format the
// run of a letter marks its columns; in a delimited format one character is
// one field. Any other character marks columns or a field that is not read.
enum FormatLetter : int {
    kLetterDay,             // d  day of year
    kLetterTime,            // h  hh:mm:ss
    kLetterSourceLine,      // S
    kLetterShotpoint,       // s
    kLetterReceiverLine,    // R
    kLetterReceiverNumber,  // r
    kLetterReceiverIndex,   // n  one index character
    kLetterValue,           // x  the observation's value
    kLetterType,            // T  the observation's type letter
    kLetterGyro,            // g  degrees
    kLetterDepth,           // z  metres
    kLetterDelay,           // D  in the units of the data
    kLetterEasting,         // E  the record's own position
    kLetterNorthing,        // N
    kLetterHorizontalRange, // H  one H observation
    kLetterSlopeRange,      // L  one L observation
    kLetterBearing,         // B  one B observation, degrees
    kLetterUsblX,           // X  one X observation
    kLetterUsblY,           // Y  one Y observation
    kLetterUsblZ,           // Z  one Z observation (also the L observation's depth)
    kFormatLetterCount
};

// The letters in FormatLetter order.
inline constexpr char kFormatLetters[kFormatLetterCount + 1] = "dhSsRrnxTgzDENHLBXYZ";

// The FormatLetter of a character, or -1 when it is not a format letter.
constexpr int FormatLetterOf(char c) {
    for (int i = 0; i < kFormatLetterCount; ++i)
        if (kFormatLetters[i] == c)
            return i;
    return -1;
}

// True for the letters that each add one observation of their own type.
constexpr bool IsObservationLetter(int letter) {
    return letter >= kLetterHorizontalRange && letter <= kLetterUsblZ;
}

// The predefined formats; the index is fbformat_struct::file_format.
enum PredefinedFormat : int {
    kFileFormatUser1 = 0, // one observation per record
    kFileFormatUser2 = 1, // several observations per record
    kFileFormatTrackpointRange = 2,
    kFileFormatTrackpointRangeBearing = 3,
    kFileFormatTrackpointXY = 4,
    kFileFormatObrl = 5, // listed, but no reader takes it
    kFileFormatMarivaneSps21 = 6,
    kPredefinedFormatCount = 7
};

struct predefined_format_struct {
    const char* name;        // as the "File format" list shows it
    const char* description; // the text shown under the list
    const char* format;      // the format string; "" for the user's own
};

inline constexpr predefined_format_struct kPredefinedFormats[kPredefinedFormatCount] = {
    {"User defined 1",
     "One observation per record. Used for first break data, SBL acoustic ranges, USBL data "
     "exported from Marivane.",
     ""},
    {"User defined 2",
     "Multiple observations per record. Used for USBL data formats e.g. Trackpoint.", ""},
    {"Trackpoint range", "Trackpoint II slope range", "rh##L"},
    {"Trackpoint range/bearing", "Trackpoint II slope range and bearing", "rh#BL"},
    {"Trackpoint X/Y", "Trackpoint II X and Y", "rh###XY#g"},
    {"OBRL", "OBRL", " "},
    {"Marivane SPS V2.1", "Marivane SPS V2.1",
     "SSSSSSSSSS ssssssssss ddd hhhhhhhh RRRRRRRRRR rrrrrrrrrr n T xxxxxxx"},
};

// Formats whose records hold one observation each ("User defined 1",
// "Marivane SPS V2.1"); the others but "OBRL" hold several.
constexpr bool IsSingleObservationFileFormat(int fileFormat) {
    return fileFormat == kFileFormatUser1 || fileFormat == kFileFormatMarivaneSps21;
}
constexpr bool IsMultiObservationFileFormat(int fileFormat) {
    return fileFormat >= kFileFormatUser2 && fileFormat <= kFileFormatTrackpointXY;
}

// Chooses predefined format k for a format record as the "File format" list
// does: the Trackpoint formats and "OBRL" are delimited by one blank with
// consecutive delimiters ignored, every predefined format but the two user
// ones brings its format string, "Marivane SPS V2.1" is fixed width. A k
// outside the list counts as "User defined 1". Other fields are kept.
void ApplyPredefinedFormat(fbformat_struct& format, int k);

// Two formats are the same format when their strings, field types, file
// formats, delimiters and both flags are equal and, with the line override
// on, their line numbers too. Strings compare byte for byte.
bool DataFormatsEqual(const fbformat_struct& a, const fbformat_struct& b);

// The format record that the Data Format dialog's fields describe. The format
// text loses its trailing white space (any byte up to the blank; leading
// blanks are columns of a fixed-width format and stay) and is cut at 255
// characters, the delimiter at 8; the line number's text is read by the file
// rule (0 when it does not convert). A file format outside the list is kept
// as given.
fbformat_struct DataFormatFromFields(std::string_view formatText, int fileFormat, int fieldType,
                                     std::string_view delimiter, bool ignoreConsecutive,
                                     bool overrideLine, std::string_view lineNumberText);

// Why the Data Format dialog cannot take a format, as the text it shows, or
// "" when it can: a delimited format without its field delimiter splits no
// record into fields (a blank is a delimiter).
std::string DataFormatRefusal(const fbformat_struct& format);

// text without its trailing bytes up to the blank (tabs, CR, LF and the other
// control bytes included).
std::string_view TrimTrailingWhiteSpace(std::string_view text);
