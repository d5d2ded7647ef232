#pragma once
// Colour helpers of the plots. Colours are 32-bit values 0x00BBGGRR (red in
// the low byte), as records and files store them; they become QColor only
// where something is drawn (common/ui/Qtgraphicsutils.h).
#include <cstdint>

using TColor = int32_t;

inline constexpr TColor kBlack = 0x000000;
inline constexpr TColor kWhite = 0xFFFFFF;

// Blends from into to by t in [0, 1]: each 8-bit channel is
// from + t * (to - from) + 0.5 truncated toward zero. A colour of 0 is taken
// as 1 first (black blends as the value 1); t <= 0 gives from, t >= 1 gives
// to. The result is exact for every t: the plots compare drawn pixels with it.
TColor BlendColours(TColor from, TColor to, float t);

// Black text on a light background, white on a dark one. The test is on the
// whole colour value, so blue, in the high byte, decides most of it.
TColor ContrastTextColour(TColor background);
