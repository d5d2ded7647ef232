#include "input/Datapreview.h"

#include "common/Fileutils.h"
#include "input/Datasource.h"

#include <memory>
#include <string_view>

namespace {

// Passes at most `allowance` bytes of another reader on, and remembers
// whether the source had more and which byte came last.
class CappedByteReader final : public ByteReader {
public:
    CappedByteReader(ByteReader& source, std::size_t allowance)
        : source_(source), allowance_(allowance) {}

    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override {
        if (allowance_ == 0) {
            // Probe once so a file that ends exactly at the bound is not
            // reported as cut.
            if (!probed_) {
                probed_ = true;
                char probe = 0;
                cut_ = source_.ReadBytes(&probe, 1) > 0;
            }
            return 0;
        }
        const std::ptrdiff_t got = source_.ReadBytes(buffer, n < allowance_ ? n : allowance_);
        if (got > 0) {
            allowance_ -= static_cast<std::size_t>(got);
            last_ = buffer[got - 1];
        }
        return got;
    }

    bool Cut() const { return cut_; }
    char Last() const { return last_; }

private:
    ByteReader& source_;
    std::size_t allowance_;
    bool probed_ = false;
    bool cut_ = false;
    char last_ = '\n';
};

} // namespace

data_preview_struct ReadDataPreview(const std::string& path, std::size_t maxLines,
                                    std::size_t maxBytes) {
    data_preview_struct preview;
    if (path.empty() || maxLines == 0)
        return preview;
    int errorNumber = 0;
    // The line length matters only to TDataSource::ReadLine, which is not used here.
    std::unique_ptr<Domain::TDataSource> source =
        Domain::OpenDataSourceQuietly(path, 1024, &errorNumber);
    if (!source) {
        preview.failed = true;
        preview.error_number = errorNumber;
        return preview;
    }
    CappedByteReader capped(*source, maxBytes);
    LineReader reader(capped, 1 << 14);
    std::string_view line;
    bool moreLines = false; // a line followed the last one kept
    while (reader.Next(line)) {
        if (preview.lines.size() == maxLines) {
            moreLines = true;
            break;
        }
        preview.lines.emplace_back(line);
    }
    preview.truncated = moreLines || capped.Cut() || reader.Failed() || reader.LineTooLong();
    // The last line ran into the byte bound: only its start was read (a last
    // byte of CR or LF ended it, whatever the file's line end).
    if (!moreLines && capped.Cut() && capped.Last() != '\n' && capped.Last() != '\r' &&
        preview.lines.size() > 1)
        preview.lines.pop_back();
    return preview;
}
