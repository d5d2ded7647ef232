#include "engine/Computereportlist.h"

#include <algorithm>
#include <utility>

void ComputeReportList::Add(std::string text) {
    lines_.push_back({std::nullopt, std::move(text)});
}

void ComputeReportList::Replace(const TransponderKey& key, std::string text) {
    bool& tagged = tagged_.try_emplace(key, false).first->second;
    if (tagged)
        std::erase_if(lines_,
                      [&key](const ComputeReportLine& l) { return l.tag && *l.tag == key; });
    // Set again only once the new line stands: an append that throws leaves
    // the key with no line.
    tagged = false;
    lines_.push_back({key, std::move(text)});
    tagged = true;
}
