#pragma once
// One data-file format: how the records of an observation file are laid out.
#include <cstdint>

inline constexpr int kFormatFixedWidth = 0;
inline constexpr int kFormatDelimited = 1;

struct fbformat_struct {
    char format[256] = {};       // the format string, at most 255 characters
    int32_t field_type = kFormatFixedWidth; // 0 fixed width, 1 delimited
    int32_t file_format = 0;     // index 0..6 into the predefined formats
    char delimiter[9] = {};      // at most 8 characters; "^t" stands for a tab
    bool ignore_consecutive = false;
    bool override_line = false;  // every record's receiver line is line_number
    double line_number = 0;
};
