/*
 * Implements the locale-free text and number helpers. Floating-point parsing for AtofDot,
 * ReadWholeNumber and StrToFloatDot all goes through ParseDecimal, so the three agree on what a
 * number is and on its double; integers are parsed by hand or with from_chars. Formatting that
 * needs printf runs under CLocaleScope, which switches only the calling thread to the C locale
 * object that CLocale creates once.
 */
#include "common/Stringutils.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// White space as the C locale knows it, whatever locale the desktop set.
inline bool IsSpace(char c) {
    return IsBlank(c);
}

locale_t CLocale() {
    // Created on the first call and then shared by every thread; it is never freed.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Parses a decimal number at [p, end) with optional sign; returns chars used
// (0 when none) and the value. The span is the longest prefix that is a
// decimal number by the run-time rule. The usual field ("512345.67",
// "-0.0123", "1500") has no exponent, at most 2^53 as a whole number of
// digits and at most 22 digits after the dot: its digits and power of ten are
// then exact doubles, and the one division rounds just as the correctly
// rounded conversion of the text does, so it gives the same double bit for
// bit. Every other span takes the general conversion.
std::size_t ParseDecimal(const char* p, const char* end, double& value) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Past 2^53 not every whole number is a double, so the fast path would round twice.
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 53;
    const char* start = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t m = 0;
    bool exact = true;
    auto take = [&m, &exact](char c) {
        // Once m passes kLimit / 10 another digit could leave the exact range, so the digit is
        // left out of m and exact is cleared; the general conversion below then reads the whole
        // span again.
        if (m > kLimit / 10)
            exact = false;
        else
            m = m * 10 + static_cast<std::uint64_t>(c - '0');
    };
    const char* q = p;
    bool digits = false;
    while (q < end && IsDigit(*q)) {
        take(*q);
        ++q;
        digits = true;
    }
    int after = 0;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && IsDigit(*q)) {
            take(*q);
            ++q;
            ++after;
            digits = true;
        }
    }
    // A lone sign or dot, such as "-" or ".", is no number: 0 characters used.
    if (!digits) {
        value = 0;
        return 0;
    }
    // The exponent counts only with a digit after it: in "1e" or "1e+" the span stops before the
    // "e", so "1e" reads as 1.
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* r = q + 1;
        if (r < end && (*r == '+' || *r == '-'))
            ++r;
        if (r < end && IsDigit(*r)) {
            while (r < end && IsDigit(*r))
                ++r;
            q = r;
            exact = false;
        }
    }
    double v = 0;
    if (exact && after <= 22 && m <= kLimit) {
        // e.g. "512345.67" gives m = 51234567 and after = 2, so v = 51234567 / 1e2.
        const double d = static_cast<double>(m);
        v = after > 0 ? d / kPowersOfTen[after] : d;
    } else {
        // Starts after the sign, which was taken above and is applied at the end.
        auto res = std::from_chars(p, q, v, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Rare: overflow or underflow. Let the C library saturate as it
            // does, in the C locale.
            std::string copy(p, q);
            v = strtod_l(copy.c_str(), nullptr, CLocale());
        } else if (res.ec != std::errc()) {
            value = 0;
            return 0;
        }
    }
    // The sign is applied last, so "-0" gives negative zero.
    value = negative ? -v : v;
    return static_cast<std::size_t>(q - start);
}

} // namespace

// uselocale returns the locale the thread had before, which the destructor puts back.
CLocaleScope::CLocaleScope() : previous_(uselocale(CLocale())) {}
CLocaleScope::~CLocaleScope() {
    uselocale(static_cast<locale_t>(previous_));
}

double AtofDot(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p))
        ++p;
    double v = 0;
    // The count of characters used is ignored: trailing text is dropped, and text with no number
    // leaves 0.
    ParseDecimal(p, end, v);
    return v;
}

int32_t AtoiDot(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    bool any = false;
    while (p < end && IsDigit(*p)) {
        v = v * 10 + (*p - '0');
        any = true;
        // The limit is INT32_MAX + 1 so that "-2147483648" still fits; stopping there also keeps v
        // far from int64 overflow.
        if (v > int64_t(INT32_MAX) + 1)
            return 0;
        ++p;
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return 0;
    return static_cast<int32_t>(v);
}

bool ReadWholeNumber(std::string_view text, double& value) {
    const std::string_view t = TrimView(text);
    double v = 0;
    // The parse must use every character of the trimmed text: "797.56abc" uses 6 of 9 and fails.
    if (t.empty() || ParseDecimal(t.data(), t.data() + t.size(), v) != t.size() ||
        !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ReadWholeInteger(std::string_view text, int32_t& value) {
    const std::string_view t = TrimView(text);
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    // At most 10 digits after the sign keep v inside int64 (at most 9999999999), so the range test
    // below sees the true value.
    if (i == t.size() || t.size() - i > 10)
        return false;
    int64_t v = 0;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (!IsDigit(t[k]))
            return false;
        v = v * 10 + (t[k] - '0');
    }
    // t is not empty here, since i < t.size() was required above.
    if (t[0] == '-')
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool LooksLikeUtf16(std::string_view firstBytes) {
    const std::string_view b = firstBytes.substr(0, kUtf16ProbeBytes);
    if (b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF')))
        return true;
    // ASCII text in UTF-16 has a NUL as one byte of every pair: at least
    // three pairs in four with a NUL in one half and hardly any in the other.
    const std::size_t pairs = b.size() / 2;
    if (pairs < 2)
        return false;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        even += b[i] == '\0' ? 1 : 0;
        odd += b[i + 1] == '\0' ? 1 : 0;
    }
    const std::size_t most = std::max(even, odd), least = std::min(even, odd);
    // e.g. 256 bytes make 128 pairs: at least 96 must have a NUL in the same half and at most 32 a
    // NUL in the other.
    return 4 * most >= 3 * pairs && 4 * least <= pairs;
}

double StrToFloatDot(std::string_view text, double defaultValue) {
    std::string_view t = TrimView(text);
    if (t.empty())
        return defaultValue;
    double v = 0;
    std::size_t used = ParseDecimal(t.data(), t.data() + t.size(), v);
    if (used == 0 || used != t.size() || !std::isfinite(v))
        return defaultValue;
    return v;
}

double ParseFloatDot(std::string_view text) {
    return StrToFloatDot(text, 0.0);
}
double TextToFloat(std::string_view text) {
    return StrToFloatDot(text, 0.0);
}

int32_t TextToInt(std::string_view text) {
    std::string_view t = TrimView(text);
    const char* p = t.data();
    const char* end = p + t.size();
    // from_chars takes no "+"; skip one, but never in front of a "-".
    if (p < end && *p == '+' && !(p + 1 < end && p[1] == '-'))
        ++p;
    int32_t v = 0;
    auto res = std::from_chars(p, end, v, 10);
    // Also rejects trailing text such as "12x" and values outside int32, both giving 0.
    if (res.ec != std::errc() || res.ptr != end || p == end)
        return 0;
    return v;
}

std::string FormatGeneral(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buf[64];
    // At most 15 significant digits; the general format drops trailing zeros and chooses exponent
    // form for very large or small values.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, res.ptr);
    // "1e+20" -> "1E20", "1e-05" -> "1E-5".
    std::size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        std::size_t k = (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) ? 1 : 0;
        // Leading zeros of the exponent go but its last digit stays, so an exponent of "+00" would
        // become "E0".
        while (k + 1 < exp.size() && exp[k] == '0')
            ++k;
        s = mant + "E" + (neg ? "-" : "") + exp.substr(k);
    }
    // Negative zero prints as "0".
    if (s == "-0")
        s = "0";
    return s;
}

std::string Format(const char* format, ...) {
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    char small[256];
    va_list copy;
    // vsnprintf consumes a va_list, so the first pass uses a copy and the original stays for a
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        // e.g. 300 characters: n = 300, the string gets 301 bytes for the terminator vsnprintf
        // writes, then shrinks to 300. A negative n from a format error leaves out empty.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

char* TrimInPlace(char* buffer) {
    if (!buffer)
        return buffer;
    std::size_t n = std::strlen(buffer);
    // Trailing space goes first, so the leading count below stops at the shortened length and an
    // all-space buffer ends as "".
    while (n > 0 && IsSpace(buffer[n - 1]))
        buffer[--n] = '\0';
    std::size_t lead = 0;
    while (lead < n && IsSpace(buffer[lead]))
        ++lead;
    if (lead > 0)
        std::memmove(buffer, buffer + lead, n - lead + 1);
    return buffer;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

bool CopyColumns(const char* source, int column, int length, char* dest, std::size_t destSize) {
    if (!source || !dest || destSize == 0)
        return false;
    dest[0] = '\0';
    // available is how many characters remain from column on: for "ABC", column 4 gives 0 ("" and
    // true) and column 5 gives -1 (false).
    const long available = static_cast<long>(std::strlen(source)) - column + 1;
    long n = available < length ? available : length;
    if (n < 0 || column < 1)
        return false;
    // Clipped to destSize - 1 so that the terminator always fits.
    if (static_cast<std::size_t>(n) >= destSize)
        n = static_cast<long>(destSize) - 1;
    std::memcpy(dest, source + column - 1, static_cast<std::size_t>(n));
    dest[n] = '\0';
    return true;
}

void CopyToCharBuffer(std::string_view text, char* dest, std::size_t destSize) {
    if (!dest || destSize == 0)
        return;
    std::size_t n = text.size() < destSize - 1 ? text.size() : destSize - 1;
    if (n > 0) // an empty view may have no data pointer at all
        std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

void CopyToCharBufferMax(std::string_view text, char* dest, std::size_t destSize, std::size_t n) {
    // The smaller of n and destSize - 1 wins, since CopyToCharBuffer clips again.
    CopyToCharBuffer(text.substr(0, n < text.size() ? n : text.size()), dest, destSize);
}

std::string_view ColumnView(std::string_view line, int column, int length) {
    if (column < 1 || length <= 0)
        return {};
    std::size_t start = static_cast<std::size_t>(column - 1);
    if (start >= line.size())
        return {};
    // substr clips the length at the line's end, so "AB" with column 2 and length 5 gives "B".
    return line.substr(start, static_cast<std::size_t>(length));
}

char ColumnChar(std::string_view line, int column) {
    return column >= 1 && static_cast<std::size_t>(column) <= line.size()
               ? line[static_cast<std::size_t>(column - 1)]
               : ' ';
}

std::string_view Tail(std::string_view text, std::size_t from) {
    return from < text.size() ? text.substr(from) : std::string_view();
}

char UpperAscii(char c) {
    // Only a to z change; bytes above 0x7F stay as they are whatever the text's code page.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // A prefix longer than the text is false at once.
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

std::string ToUpper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = UpperAscii(c);
    return s;
}
