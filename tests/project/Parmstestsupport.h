/*
 * Helpers for the project tests that render settings values and data-file format records as
 * readable text, compare two project records field by field, and build format records from plain
 * arguments. `Differences` drives everything else. It walks the field table from `ParmFields()`
 * and uses `Show` for any field that differs. It then compares the `Fb_Formats` lists with
 * `SameFormat` and prints mismatches with `ShowFormat`.
 */
#pragma once
// Comparing and describing project records in the project tests.
#include "common/Stringutils.h"
#include "project/Lodrexprojectmanager.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

namespace parmstest {

// The branch is picked at compile time from the field's type, so each alternative
// `ParmField::access` can return needs a case here. A vector `{1, 2}` prints as `{1,2,}`, keeping
// the trailing comma, and a char prints both as a glyph and as a number.
template <typename T> std::string Show(const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return "\"" + v + "\"";
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::string s = "{";
        for (const auto& e : v)
            s += "\"" + e + "\",";
        return s + "}";
    } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
        std::string s = "{";
        for (int32_t e : v)
            s += std::to_string(e) + ",";
        return s + "}";
    } else if constexpr (std::is_same_v<T, char>)
        return Format("'%c'(%d)", v, int(v));
    else if constexpr (std::is_floating_point_v<T>)
        return FormatGeneral(v);
    else
        return std::to_string(v);
}

inline std::string ShowFormat(const fbformat_struct& f) {
    // The `%.*s` precisions cap how many characters are read from the `format` and `delimiter`
    // buffers.
    return Format("{\"%.*s\" %d %d \"%.*s\" %d %d %s}", 256, f.format, f.field_type, f.file_format,
                  9, f.delimiter, f.ignore_consecutive, f.override_line,
                  FormatGeneral(f.line_number).c_str());
}

inline bool SameFormat(const fbformat_struct& a, const fbformat_struct& b) {
    // Each text buffer is compared only up to its own size. `line_number` is compared with exact
    // `==`, so a value that has drifted by any amount counts as a difference.
    return std::strncmp(a.format, b.format, sizeof a.format) == 0 && a.field_type == b.field_type &&
           a.file_format == b.file_format &&
           std::strncmp(a.delimiter, b.delimiter, sizeof a.delimiter) == 0 &&
           a.ignore_consecutive == b.ignore_consecutive && a.override_line == b.override_line &&
           a.line_number == b.line_number;
}

// Every field of the table and the formats; empty when the records agree.
inline std::string Differences(lodrex_parms_struct a, lodrex_parms_struct b) {
    std::string diff;
    for (const ParmField& f : ParmFields())
        std::visit(
            [&](auto access) {
                const auto& x = access(a);
                const auto& y = access(b);
                // Only `==` is required of a field type, which is why the test is written as `!(x
                // == y)`.
                if (!(x == y))
                    diff += std::string(f.key) + ": " + Show(x) + " vs " + Show(y) + "\n";
            },
            f.access);
    // When the counts differ, only the counts are reported and no element-by-element comparison is
    // done.
    if (a.Fb_Formats.size() != b.Fb_Formats.size())
        diff += Format("format count: %zu vs %zu\n", a.Fb_Formats.size(), b.Fb_Formats.size());
    else
        for (std::size_t i = 0; i < a.Fb_Formats.size(); ++i)
            if (!SameFormat(a.Fb_Formats[i], b.Fb_Formats[i]))
                diff += Format("format %zu: %s vs %s\n", i, ShowFormat(a.Fb_Formats[i]).c_str(),
                               ShowFormat(b.Fb_Formats[i]).c_str());
    return diff;
}

inline fbformat_struct MakeFormat(const char* format, int32_t fieldType, int32_t fileFormat,
                                  const char* delimiter, bool ignore, bool override_, double line) {
    fbformat_struct f;
    // Both text fields are copied with their destination size, so no input can write past the
    // record's buffers.
    CopyToCharBuffer(format, f.format, sizeof f.format);
    f.field_type = fieldType;
    f.file_format = fileFormat;
    CopyToCharBuffer(delimiter, f.delimiter, sizeof f.delimiter);
    f.ignore_consecutive = ignore;
    f.override_line = override_;
    f.line_number = line;
    return f;
}

} // namespace parmstest
