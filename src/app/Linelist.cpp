/*
 * Collects the distinct transponder lines, comparing them by their general-form text, so that two
 * lines which print alike are offered once.
 */
#include "app/Linelist.h"

#include "common/Stringutils.h"

#include <unordered_set>

std::vector<double> DistinctLines(const ReceiverVector& transponders) {
    std::vector<double> lines;
    std::unordered_set<std::string> texts;
    for (std::size_t i = 0; i < transponders.size(); ++i) {
        const double line = transponders[i].line;
        // A repeat of the previous line is skipped before it is formatted.
        if (i > 0 && line == transponders[i - 1].line)
            continue;
        if (texts.insert(FormatGeneral(line)).second)
            lines.push_back(line);
    }
    return lines;
}
