#include "common/Graphicsutils.h"

#include <cmath>
#include <initializer_list>

namespace {

uint32_t Channel(TColor colour, int shift) {
    return (static_cast<uint32_t>(colour) >> shift) & 0xFFu;
}

// The product of a float and a whole number below 256 and the sums that
// follow are exact in double, so the channel is the formula's true value.
uint32_t BlendChannel(uint32_t from, uint32_t to, float t) {
    const double value =
        static_cast<double>(from) +
        static_cast<double>(t) * (static_cast<double>(to) - static_cast<double>(from)) + 0.5;
    return static_cast<uint32_t>(std::trunc(value)) & 0xFFu;
}

} // namespace

TColor BlendColours(TColor from, TColor to, float t) {
    if (from == 0)
        from = 1;
    if (to == 0)
        to = 1;
    if (t <= 0.0f)
        return from;
    if (t >= 1.0f)
        return to;
    if (std::isnan(t))
        return from;
    uint32_t result = 0;
    for (int shift : {16, 8, 0})
        result |= BlendChannel(Channel(from, shift), Channel(to, shift), t) << shift;
    return static_cast<TColor>(result);
}

TColor ContrastTextColour(TColor background) {
    return background > 0x7FFFFE ? kBlack : kWhite;
}
