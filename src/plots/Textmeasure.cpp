/*
 * Works out text sizes in pixels from a font size and a resolution. The cell height is |size|
 * points scaled by pixels per inch over 72, and the fixed measure makes each character 0.6 of a
 * cell wide.
 */
#include "plots/Textmeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int32_t FontCellPixels(int32_t fontSize, int32_t pixelsPerInch) {
    const double points = std::abs(static_cast<double>(fontSize));
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(points * pixelsPerInch / 72.0)));
}

int32_t FixedTextMeasure::CharWidth(int32_t fontSize) const {
    // For -8 at 96 pixels per inch the cell is 11 (10.67 rounded), and the width is 11 * 6 / 10 =
    // 6 by integer division.
    return std::max<int32_t>(1, FontCellPixels(fontSize, ppi_) * 6 / 10);
}

int32_t FixedTextMeasure::TextWidth(std::string_view text, int32_t fontSize) const {
    return static_cast<int32_t>(text.size()) * CharWidth(fontSize);
}

int32_t FixedTextMeasure::TextHeight(std::string_view, int32_t fontSize) const {
    return FontCellPixels(fontSize, ppi_);
}
