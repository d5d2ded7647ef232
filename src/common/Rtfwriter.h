#pragma once
// A small RTF writer for the text window's "Rich Text Files" save: plain
// 8-bit lines (Windows-1252, of which Latin-1 is the shown part) in one
// fixed-pitch font, readable by word processors.
#include <string>
#include <string_view>
#include <vector>

// One paragraph per line; bytes above 0x7F and control characters are
// written as \'hh escapes, tabs as \tab, and "\", "{", "}" are escaped. The
// last line gets its paragraph mark only when finalLineBreak is set.
// halfPoints is the font size in half points (20 = 10 pt).
std::string PlainTextToRtf(const std::vector<std::string>& lines, bool finalLineBreak,
                           std::string_view fontName = "Courier New", int halfPoints = 20);
