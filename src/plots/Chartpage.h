#pragma once
// The header band of a printed chart page: the program's title line after the logo, the page
// title centred on the page and the page number at the right end. Qt-free; x in page pixels.
#include "plots/Textmeasure.h"

#include <cstdint>
#include <string>

// The page number of a printed page: "Page 1 of 2".
std::string PageNumberText(int page, double pages);

// The header's three texts as they are drawn and where each starts (an empty text is not
// drawn).
struct ChartPageHeader {
    std::string left, centre, right;
    int32_t left_x = 0, centre_x = 0, right_x = 0;
};

// Lays the texts out in the band from leftX to rightEnd at fontSize, each a character ("X")
// apart from the next, so none is written over another. The page number ends at rightEnd and
// stays whole (it is short). The page title is centred on the page (pageWidth / 2), moved
// aside to stay clear of its neighbours and shortened with "..." when the room between them is
// too narrow for it; it keeps room for its first three characters and the dots, for which the
// title line on the left is shortened first. A text without room for a character and the dots
// is left out.
ChartPageHeader LayOutChartPageHeader(const TextMeasure& measure, int32_t fontSize, int32_t leftX,
                                      int32_t rightEnd, int32_t pageWidth,
                                      const std::string& titleLine, const std::string& pageTitle,
                                      const std::string& pageNumber);
