#pragma once
// The lines of the compute report as a run builds them: one line per
// computed transponder, tagged with that transponder's key, and the untagged
// lines of the maximum-separation pass. The compute report writer reads them
// in order.
//
// Tags are transponder keys (line, number, index), not vector indexes, so a
// line stays with its transponder when the inputs are read again and the
// transponders land at other positions.
#include "input/Fbfiles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct ComputeReportLine {
    std::optional<TransponderKey> tag; // empty for untagged lines
    std::string text;
};

// Owned by the main window; a run writes it only on the main thread (in its
// synchronised calls), so the main thread may read it at any time.
class ComputeReportList {
public:
    void Clear() {
        lines_.clear();
        tagged_.clear();
    }
    // Appends an untagged line.
    void Add(std::string text);
    // Deletes every line tagged with key and appends text tagged with it: a
    // recomputed transponder keeps one line, moved to the end.
    void Replace(const TransponderKey& key, std::string text);

    const std::vector<ComputeReportLine>& Lines() const { return lines_; }
    size_t Size() const { return lines_.size(); }
    bool Empty() const { return lines_.empty(); }

private:
    std::vector<ComputeReportLine> lines_;
    // Whether a line is tagged with the key: a transponder computed for the
    // first time needs no search of the lines (a run over thousands of them
    // would search ever longer lists).
    std::unordered_map<TransponderKey, bool, TransponderKeyHash> tagged_;
};
