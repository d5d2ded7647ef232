/*
 * Converts compute option values to and from edit texts and works out control decisions from the
 * option record. A number is written with its pattern's decimals, or more if it would not read
 * back as the same float or double. Text that is not finite, or is outside the target's range,
 * reads as 0.
 */
#include "app/Optiontexts.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Tries the pattern's decimals first, then more until the text reads back
// as the same value (17 significant digits always do for a double).
template <typename T> std::string FixedText(T value, int decimals) {
    if (!std::isfinite(value))
        return "0";
    decimals = std::clamp(decimals, 0, 30);
    // Example: 0.001f with 2 decimals gives "0.00", which reads back as 0, so the loop goes on to
    // 3 decimals and returns "0.001".
    for (int d = decimals; d <= 40; ++d) {
        std::string text = Format("%.*f", d, static_cast<double>(value));
        if (static_cast<T>(AtofDot(text)) == value)
            return text;
    }
    // Only values far below the smallest fixed step get here.
    return Format("%.9g", static_cast<double>(value));
}

} // namespace

std::string OptionFloatText(float value, int decimals) {
    return FixedText<float>(value, decimals);
}

std::string OptionDoubleText(double value, int decimals) {
    return FixedText<double>(value, decimals);
}

float OptionTextToFloat(std::string_view text) {
    const double v = TextToFloat(text);
    // A double beyond the float range would become infinity when narrowed, so it reads as 0 like
    // text that is not a number.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return 0;
    return static_cast<float>(v);
}

double OptionTextToDouble(std::string_view text) {
    const double v = TextToFloat(text);
    return std::isfinite(v) ? v : 0;
}

int32_t OptionTextToInt(std::string_view text) {
    return TextToInt(text);
}

int32_t PolyOrderFromText(std::string_view text) {
    return std::min(TextToInt(text), 10);
}

std::string CriticalValueText(double value) {
    return Format("%.3f", value);
}

void ApplyDepthBoxClick(DepthBox clicked, bool& useCableDepth, bool& computeDepth) {
    if (clicked == DepthBox::UseCableDepth)
        computeDepth = false;
    else
        useCableDepth = false;
}

OptionControlStates OptionControlStatesFor(const lodrex_parms_struct& parms) {
    OptionControlStates s;
    s.cableDepth = parms.Use_Cable_Depth;
    s.pingerDepth = parms.Use_Pinger_Depth;
    s.confidence = parms.Test_Type != 0;
    return s;
}
