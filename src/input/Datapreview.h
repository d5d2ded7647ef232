#pragma once
// The first lines of a data file, read for the Data Format dialog to show
// under the format string. A preview is bounded in lines and in bytes, so a
// huge file, or a file without line ends, opens as fast as a small one.
#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kPreviewMaxLines = 500;
inline constexpr std::size_t kPreviewMaxBytes = std::size_t{1} << 20;

struct data_preview_struct {
    std::vector<std::string> lines; // 8-bit bytes without line ends (CR before LF dropped)
    bool truncated = false;         // the file goes on past the preview
    bool failed = false;            // the file did not open
    int error_number = 0;           // errno of a plain file that did not open, else 0
};

// Reads at most maxLines lines and maxBytes bytes of path, a plain file or
// "<archive>.zip > <member>" (a bare ".zip" path stands for its first
// member). When the byte bound cuts a line, that line is left out
// unless it is the only one. An empty path gives an empty preview. Nothing is
// shown to the user.
data_preview_struct ReadDataPreview(const std::string& path,
                                    std::size_t maxLines = kPreviewMaxLines,
                                    std::size_t maxBytes = kPreviewMaxBytes);
