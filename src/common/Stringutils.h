#pragma once
// Text and number helpers. Every conversion here is locale-free: "." is the
// decimal separator whatever the desktop's locale (Qt sets the C library's
// locale from the desktop, so the C library's own conversions cannot be used).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The run-time rule used for position and data files: leading blanks
// skipped, optional sign, digits, ".", digits, optional exponent; conversion
// stops at the first other character; no digits gives 0. "nan", "inf" and
// hexadecimal read as 0.
double AtofDot(std::string_view text);
// Same rule for integers: leading blanks, sign, digits, stop at the first
// other character; no digits or overflow of int32 gives 0.
int32_t AtoiDot(std::string_view text);

// A field taken whole by the rule above: true when the text, blanks around it
// allowed, is one number and nothing else, and the number is finite. Then
// value is exactly what AtofDot gives. False for blank text, a word ("nan",
// "inf", "abc"), a number with anything after it ("797.56abc", "7 97.56", a
// NUL inside) and a number beyond the double range ("1e999").
bool ReadWholeNumber(std::string_view text, double& value);
// The same for a whole number (sign and digits only) that fits int32.
bool ReadWholeInteger(std::string_view text, int32_t& value);

// True when the first bytes of a file show UTF-16 text, which the 8-bit
// readers cannot read: a byte order mark (FF FE or FE FF), or a NUL in the
// same half of nearly every byte pair, as ASCII text in UTF-16 has. A stray
// NUL in 8-bit text, or binary bytes, do not count.
bool LooksLikeUtf16(std::string_view firstBytes);
// How many bytes of a file's start LooksLikeUtf16 looks at.
inline constexpr std::size_t kUtf16ProbeBytes = 256;

// Whole-text conversions: surrounding blanks are allowed, anything else that
// does not convert gives the default (so "1,5" is not a number).
double StrToFloatDot(std::string_view text, double defaultValue);
double ParseFloatDot(std::string_view text);
double TextToFloat(std::string_view text);
int32_t TextToInt(std::string_view text);

// The general floating-point form: at most 15 significant digits, no trailing
// zeros, no decimal point for a whole number, "1E20" / "1E-5" beyond that.
std::string FormatGeneral(double value);

// Makes this thread's formatting use the C locale for the scope (so "%f"
// writes "." under any desktop locale); the thread's previous locale returns
// afterwards.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous_;
};

// printf into a std::string, always in the C locale.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Removes trailing then leading white space of a NUL-terminated buffer in
// place and returns the buffer (never null for a non-null buffer).
char* TrimInPlace(char* buffer);
// Without leading and trailing white space (as the C locale knows it).
// Inline: readers trim every field of millions of records.
inline std::string_view TrimView(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    std::size_t b = 0, e = text.size();
    while (b < e && space(text[b]))
        ++b;
    while (e > b && space(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}
std::string Trim(std::string_view text);

// Copies `length` characters from 1-based `column` of source into dest
// (capacity destSize including the terminator, never overrun). A column one
// past the end gives "" and true; further past, "" and false.
bool CopyColumns(const char* source, int column, int length, char* dest, std::size_t destSize);
// Copies text into a fixed buffer of destSize bytes, truncating to fit and
// always terminating.
void CopyToCharBuffer(std::string_view text, char* dest, std::size_t destSize);
// At most n characters of text, into a buffer of destSize bytes (n + 1 is
// what the caller intends; the smaller limit wins).
void CopyToCharBufferMax(std::string_view text, char* dest, std::size_t destSize, std::size_t n);

// Field of a fixed-column record: `length` characters from 1-based `column`,
// clipped at the end of the line (columns past the end read as blank).
std::string_view ColumnView(std::string_view line, int column, int length);
// The character of 1-based `column`; a column before the first or past the
// end of the line reads as a blank, as every column past a line's end does.
char ColumnChar(std::string_view line, int column);
// The text from 0-based position `from` on; empty when it starts past the end.
std::string_view Tail(std::string_view text, std::size_t from);

// ASCII case folding. Only the ASCII letters fold, so the desktop's locale
// cannot change which texts are equal.
char UpperAscii(char c);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string ToUpper(std::string_view text);
