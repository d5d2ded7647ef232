#include "plots/Chartpage.h"

#include "common/Stringutils.h"
#include "plots/Plotpage.h"

#include <algorithm>

std::string PageNumberText(int page, double pages) {
    return Format("Page %d of %.0f", page, pages);
}

ChartPageHeader LayOutChartPageHeader(const TextMeasure& m, int32_t font, int32_t leftX,
                                      int32_t rightEnd, int32_t pageWidth,
                                      const std::string& titleLine, const std::string& pageTitle,
                                      const std::string& pageNumber) {
    const auto width = [&](const std::string& t) { return t.empty() ? 0 : m.TextWidth(t, font); };
    const int32_t gap = m.TextWidth("X", font);
    ChartPageHeader h;

    // The page number first: it tells the pages apart.
    h.right = ElideToWidth(m, pageNumber, font, rightEnd - leftX);
    h.right_x = rightEnd - width(h.right);
    const int32_t end = h.right.empty() ? rightEnd : h.right_x - gap;

    // The title line, leaving the page title room for a start of it.
    const int32_t titleLeast =
        pageTitle.empty() ? 0
                          : std::min(width(pageTitle), width(pageTitle.substr(0, 3) + "...")) + gap;
    h.left = ElideToWidth(m, titleLine, font, end - titleLeast - leftX);
    h.left_x = leftX;
    const int32_t from = h.left.empty() ? leftX : leftX + width(h.left) + gap;

    // The page title centred, moved clear of both neighbours, shortened to what lies between.
    h.centre = ElideToWidth(m, pageTitle, font, end - from);
    const int32_t cw = width(h.centre);
    h.centre_x = std::max(std::min(pageWidth / 2 - cw / 2, end - cw), from);
    return h;
}
