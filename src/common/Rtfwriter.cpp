/*
 * Builds an RTF document from 8-bit lines: a fixed header with one font table entry and one
 * colour, then each line escaped by AppendEscaped and followed by a paragraph mark, then the
 * closing brace.
 */
#include "common/Rtfwriter.h"

#include "common/Stringutils.h"

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    for (char ch : text) {
        // Compared unsigned so that bytes above 0x7F fall into the hex branch instead of reading
        // as negative; e.g. byte 0xE9 becomes \'e9.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += ch;
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x20 || c >= 0x80) {
            out += "\\'";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
}

} // namespace

std::string PlainTextToRtf(const std::vector<std::string>& lines, bool finalLineBreak,
                           std::string_view fontName, int halfPoints) {
    std::string out;
    std::size_t total = 0;
    for (const auto& l : lines)
        total += l.size() + 8;
    out.reserve(total + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 ";
    AppendEscaped(out, fontName);
    out += ";}}\r\n";
    out += "{\\colortbl ;\\red0\\green0\\blue0;}\r\n";
    out += "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs" + Format("%d", halfPoints) + " ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AppendEscaped(out, lines[i]);
        if (i + 1 < lines.size() || finalLineBreak)
            out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}
