/*
 * Fills, compares, builds and checks the data-format record that the Data Format dialog edits.
 * ApplyPredefinedFormat sets the fields a chosen list entry implies. DataFormatFromFields turns
 * the dialog's texts into a record, and DataFormatRefusal decides whether that record is accepted.
 */
#include "input/Fbformat.h"

#include "common/Stringutils.h"

#include <cstring>

void ApplyPredefinedFormat(fbformat_struct& format, int k) {
    if (k < 0 || k >= kPredefinedFormatCount)
        k = kFileFormatUser1;
    format.file_format = k;
    // The range 2..5 covers the Trackpoint formats and OBRL. Marivane (6) falls outside it and
    // gets fixed width from the last step instead.
    if (k >= kFileFormatTrackpointRange && k <= kFileFormatObrl) {
        format.field_type = kFormatDelimited;
        CopyToCharBuffer(" ", format.delimiter, sizeof format.delimiter);
        format.ignore_consecutive = true;
    }
    // The two user formats keep the format string already typed.
    if (k > kFileFormatUser2)
        CopyToCharBuffer(kPredefinedFormats[k].format, format.format, sizeof format.format);
    if (k == kFileFormatMarivaneSps21)
        format.field_type = kFormatFixedWidth;
}

namespace {

// The text of a fixed character field, never reading past its end.
std::string_view FieldText(const char* field, std::size_t size) {
    // strnlen stops at the first NUL, so bytes left after the terminator never affect comparisons.
    return std::string_view(field, strnlen(field, size));
}

} // namespace

bool DataFormatsEqual(const fbformat_struct& a, const fbformat_struct& b) {
    if (FieldText(a.format, sizeof a.format) != FieldText(b.format, sizeof b.format))
        return false;
    if (a.field_type != b.field_type || a.file_format != b.file_format)
        return false;
    if (FieldText(a.delimiter, sizeof a.delimiter) != FieldText(b.delimiter, sizeof b.delimiter))
        return false;
    if (a.ignore_consecutive != b.ignore_consecutive || a.override_line != b.override_line)
        return false;
    // The line number matters only while the override is on. With it off, two formats differing
    // only in line_number are equal.
    return !a.override_line || a.line_number == b.line_number;
}

std::string_view TrimTrailingWhiteSpace(std::string_view text) {
    std::size_t n = text.size();
    // The byte is cast to unsigned so that Latin-1 bytes above 127 are kept; every byte up to the
    // blank, control bytes included, is trimmed.
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ')
        --n;
    return text.substr(0, n);
}

fbformat_struct DataFormatFromFields(std::string_view formatText, int fileFormat, int fieldType,
                                     std::string_view delimiter, bool ignoreConsecutive,
                                     bool overrideLine, std::string_view lineNumberText) {
    fbformat_struct format;
    // Cut first, so a cut never leaves a blank at the end.
    const std::string_view fitting = formatText.substr(0, sizeof format.format - 1);
    CopyToCharBuffer(TrimTrailingWhiteSpace(fitting), format.format, sizeof format.format);
    format.file_format = fileFormat;
    format.field_type = fieldType;
    CopyToCharBuffer(delimiter, format.delimiter, sizeof format.delimiter);
    format.ignore_consecutive = ignoreConsecutive;
    format.override_line = overrideLine;
    // An empty or unreadable text gives 0, by the header's rule.
    format.line_number = AtofDot(lineNumberText);
    return format;
}

std::string DataFormatRefusal(const fbformat_struct& format) {
    // Only an empty delimiter is refused, and a single blank counts as a delimiter.
    if (format.field_type == kFormatDelimited && format.delimiter[0] == '\0')
        return "A delimited format needs its field delimiter.\n\n"
               "Type the delimiter character(s) in Field delimiter (^t for a tab), or choose "
               "Fixed Width.";
    return {};
}
