#pragma once
// How the plot models learn text sizes without a window system. Font sizes
// follow the plots' convention: a negative size -n is a character cell n
// points high at the surface's resolution (-8 is 11 pixels at 96 pixels per
// inch); every plot text uses one font face ("Arial"). Texts are 8-bit
// (Latin-1) bytes.
#include <cstdint>
#include <string_view>

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // Width and height, in surface pixels, of text drawn at fontSize.
    virtual int32_t TextWidth(std::string_view text, int32_t fontSize) const = 0;
    virtual int32_t TextHeight(std::string_view text, int32_t fontSize) const = 0;
    // The surface's pixels per inch (96 on a usual screen).
    virtual int32_t PixelsPerInch() const = 0;
};

// The cell height in pixels of a font size at a resolution: |size| points,
// rounded (11 for -8 at 96 pixels per inch); at least 1.
int32_t FontCellPixels(int32_t fontSize, int32_t pixelsPerInch);

// A fixed-width measure for tests and benchmarks: every character is
// charWidth(fontSize) pixels wide (0.6 of the cell, at least 1) and every
// text one cell high.
class FixedTextMeasure : public TextMeasure {
public:
    explicit FixedTextMeasure(int32_t pixelsPerInch = 96) : ppi_(pixelsPerInch) {}
    int32_t TextWidth(std::string_view text, int32_t fontSize) const override;
    int32_t TextHeight(std::string_view text, int32_t fontSize) const override;
    int32_t PixelsPerInch() const override { return ppi_; }
    int32_t CharWidth(int32_t fontSize) const;

private:
    int32_t ppi_;
};
