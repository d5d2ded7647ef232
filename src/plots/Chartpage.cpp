#include "plots/Chartpage.h"

#include "common/Stringutils.h"
#include "plots/Plotpage.h"

std::string PageNumberText(int page, double pages) {
    return Format("Page %d of %.0f", page, pages);
}

ChartPageHeader LayOutChartPageHeader(const TextMeasure& m, int32_t font, int32_t leftX,
                                      int32_t rightEnd, int32_t pageWidth,
                                      const std::string& titleLine, const std::string& pageTitle,
                                      const std::string& pageNumber) {
    const HeaderBand band(m, font);
    const int32_t gap = band.gap;
    ChartPageHeader h;

    // The page number first: it tells the pages apart.
    h.right = band.Elide(pageNumber, rightEnd - leftX);
    h.right_x = rightEnd - band.Width(h.right);
    const int32_t end = h.right.empty() ? rightEnd : h.right_x - gap;

    // The title line, leaving the page title room for a start of it.
    h.left = band.Elide(titleLine, end - band.TitleLeast(pageTitle) - leftX);
    h.left_x = leftX;
    const int32_t from = h.left.empty() ? leftX : leftX + band.Width(h.left) + gap;

    // The page title centred, moved clear of both neighbours, shortened to what lies between.
    h.centre = band.Elide(pageTitle, end - from);
    h.centre_x = HeaderBand::Centred(band.Width(h.centre), pageWidth, from, end);
    return h;
}
