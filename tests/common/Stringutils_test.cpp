/*
 * Tests the text helpers that read and write numbers with a dot whatever the C locale. AtofDot
 * must match the C run-time's leading-prefix rule and, for plain decimals, std::from_chars bit for
 * bit. The whole-field readers accept one number with blanks around it or nothing. The tests also
 * cover UTF-16 sniffing, 15-digit general formatting, trimming, 1-based column extraction and
 * bounded buffer copies, ASCII-only case folding, and a decimal-comma locale that none of the
 * number conversions may notice.
 */
#include "common/Stringutils.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// name labels a failure, text is converted, expected is the exact double wanted.
struct FloatCase {
    const char* name;
    const char* text;
    double expected;
};

// Relative tolerance for converted numbers: they must be the nearest double.
constexpr double kExact = 0.0;

} // namespace

TEST(AtofDot, FollowsTheRunTimeRule) {
    // The prefix rule: a comma ends the number, so "1,5" reads 1; "0x1A" reads its 0 and stops at
    // x; "nan" and "inf" are not words it reads; a dangling exponent is dropped.
    const FloatCase cases[] = {
        {"plain", "12.5", 12.5},
        {"leading blanks and sign", "  \t-0.25", -0.25},
        {"plus sign", "+3", 3.0},
        {"stops at first other character", "123.4abc", 123.4},
        {"comma stops", "1,5", 1.0},
        {"exponent", "1.5e3", 1500.0},
        {"capital exponent with sign", "-2E-2", -0.02},
        {"dangling exponent ignored", "7e", 7.0},
        {"dangling exponent sign ignored", "7e+", 7.0},
        {"leading dot", ".5", 0.5},
        {"trailing dot", "5.", 5.0},
        {"empty", "", 0.0},
        {"blanks only", "   ", 0.0},
        {"sign only", "-", 0.0},
        {"dot only", ".", 0.0},
        {"nan is no number", "nan", 0.0},
        {"inf is no number", "inf", 0.0},
        {"hex reads its leading zero", "0x1A", 0.0},
        {"long field", "  512345.67  1234567.89", 512345.67},
        {"many digits", "3.14159265358979323846264338", 3.14159265358979323846},
    };
    // kExact is 0, so EXPECT_NEAR passes only on exact equality.
    for (const auto& c : cases)
        EXPECT_NEAR(AtofDot(c.text), c.expected, kExact) << c.name << ": \"" << c.text << "\"";
    // 1e400 exceeds the double range and comes back as infinity.
    EXPECT_TRUE(std::isinf(AtofDot("1e400"))) << "overflow saturates as the C library does";
    // A view that is not terminated: the conversion must stop at its end.
    const std::string line = "12345678";
    // substr(2, 3) is "345"; reading on into "678" would give 345678.
    EXPECT_EQ(AtofDot(std::string_view(line).substr(2, 3)), 345.0);
}

// Every plain decimal (digits, a dot anywhere, leading and trailing zeros, up
// to twenty-five digits, either sign) converts to the very double the correctly
// rounded library conversion gives, down to the sign of zero.
TEST(AtofDot, PlainDecimalsMatchTheCorrectlyRoundedConversion) {
    // A fixed seed makes any failing text come back on every run.
    std::mt19937_64 rng(20261215);
    // Compares bit patterns, so -0.0 and +0.0 differ, which == would miss.
    const auto bits = [](double d) {
        std::uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "9007199254740991.5",
                                      "0.1",
                                      "-0",
                                      "-0.000",
                                      "1234567890123456.7",
                                      "0.00000000000000000000001",
                                      "100000000000000000000000",
                                      "4.35",
                                      "512345.67",
                                      "0.0000000000000000000000000000001"};
    for (int i = 0; i < 200000; ++i) {
        // One to twenty-five digits per text.
        const int digits = 1 + static_cast<int>(rng() % 25);
        std::string t;
        if (rng() % 2)
            t += '-';
        for (int k = 0; k < digits; ++k) {
            const std::uint64_t r = rng() % 10;
            // For the first three digits three draws in four give '0', so leading zeros are
            // common; later digits are always random.
            t += static_cast<char>('0' + (rng() % 4 == 0 ? r : (k < 3 ? 0 : r)));
        }
        // Seven texts in eight get a dot, from 0 to digits places before the end, so it can lead,
        // trail or sit inside, but never before the sign.
        if (rng() % 8)
            t.insert(t.size() - rng() % (digits + 1), 1, '.');
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        // The sign is taken off and negated afterwards, which also turns "-0" into -0.0.
        const char* p = t.data() + (t[0] == '-' ? 1 : 0);
        double expected = 0;
        // general accepts fixed notation, so these plain decimals are read with correct rounding.
        std::from_chars(p, t.data() + t.size(), expected, std::chars_format::general);
        if (t[0] == '-')
            expected = -expected;
        // ASSERT stops at the first mismatch instead of flooding the log.
        ASSERT_EQ(bits(AtofDot(t)), bits(expected)) << '"' << t << '"';
    }
}

TEST(AtoiDot, FollowsTheRunTimeRule) {
    EXPECT_EQ(AtoiDot("  42xyz"), 42);
    EXPECT_EQ(AtoiDot("-17"), -17);
    EXPECT_EQ(AtoiDot("+8"), 8);
    // The fraction is cut off: 12.9 gives 12.
    EXPECT_EQ(AtoiDot("12.9"), 12);
    EXPECT_EQ(AtoiDot(""), 0);
    EXPECT_EQ(AtoiDot("-"), 0);
    EXPECT_EQ(AtoiDot("2147483647"), 2147483647);
    EXPECT_EQ(AtoiDot("-2147483648"), INT32_MIN);
    // Out of int32 range gives 0, not a saturated value as AtofDot's infinity is.
    EXPECT_EQ(AtoiDot("2147483648"), 0) << "overflow gives 0";
    EXPECT_EQ(AtoiDot("99999999999999999999"), 0);
}

TEST(StrToFloatDot, WholeTextOrDefault) {
    // The default, 7.0, comes back unless the whole text, blanks aside, is one finite number:
    // junk, a comma, a half exponent, overflow or NaN all fall back.
    const FloatCase cases[] = {
        {"plain", "2.25", 2.25},
        {"surrounding blanks", "  -4.5  ", -4.5},
        {"comma is no separator", "1,5", 7.0},
        {"thousands separator", "1,000.5", 7.0},
        {"empty", "", 7.0},
        {"blanks", "   ", 7.0},
        {"trailing junk", "2.5x", 7.0},
        {"exponent", "1e-3", 0.001},
        {"half exponent", "1e", 7.0},
        {"overflow", "1e400", 7.0},
        {"nan", "NaN", 7.0},
        {"sign only", "+", 7.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToFloatDot(c.text, 7.0), c.expected) << c.name << ": \"" << c.text << "\"";
    // ParseFloatDot and TextToFloat give 0.0 where no whole number is found.
    EXPECT_EQ(ParseFloatDot("5.04"), 5.04);
    EXPECT_EQ(ParseFloatDot("abc"), 0.0);
    EXPECT_EQ(TextToFloat("1,5"), 0.0);
}

// A field taken whole: one finite number with blanks around it, or nothing;
// the value is AtofDot's, bit for bit.
TEST(ReadWholeNumber, OneFiniteNumberAndNothingElse) {
    struct Case {
        std::string text;
        bool whole;
    };
    // The last case is four bytes, 4, 2, NUL, 9: the NUL must count as a stray character, not end
    // the field.
    const Case cases[] = {
        {"797.56", true},
        {"  -4.5  ", true},
        {"1e-3", true},
        {"+.5", true},
        {"5.", true},
        {"\t12\r", true},
        {"797.56abc", false},
        {"7 97.56", false},
        {"", false},
        {"   ", false},
        {"nan", false},
        {"-inf", false},
        {"1e999", false},
        {"1e", false},
        {"1,5", false},
        {"0x1A", false},
        {"-", false},
        {".", false},
        {std::string("42\0"
                     "9",
                     4),
         false},
    };
    for (const Case& c : cases) {
        // Primed with 7 so a rejected field is seen to leave value untouched.
        double value = 7;
        EXPECT_EQ(ReadWholeNumber(c.text, value), c.whole) << "\"" << c.text << "\"";
        const double expected = c.whole ? AtofDot(c.text) : 7.0;
        // memcmp compares bits, so the sign of a zero must match too.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << c.text;
    }
    int32_t i = 5;
    EXPECT_TRUE(ReadWholeInteger(" 201 ", i));
    EXPECT_EQ(i, 201);
    EXPECT_TRUE(ReadWholeInteger("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    // A fraction, inner blank, lone sign or value past int32 range is rejected.
    for (const char* bad : {"", " ", "20x", "201.0", "1 2", "2147483648", "+", "99999999999"})
        EXPECT_FALSE(ReadWholeInteger(bad, i)) << bad;
}

// UTF-16 text shows in its first bytes; 8-bit text with a stray NUL, and
// binary bytes, do not.
TEST(LooksLikeUtf16, MarksAndNulPairs) {
    auto wide = [](const std::string& text, bool bigEndian) {
        return testsupport::Utf16Text(text, bigEndian, false);
    };
    const std::string record = "      2003       1018 201 08:07:30       5001       1001 1 T";
    EXPECT_TRUE(LooksLikeUtf16("\xFF\xFE" + wide(record, false)));
    EXPECT_TRUE(LooksLikeUtf16("\xFE\xFF" + wide(record, true)));
    EXPECT_TRUE(LooksLikeUtf16(wide(record, false)));
    EXPECT_TRUE(LooksLikeUtf16(wide(record, true)));
    // A byte-order mark alone is enough to count as UTF-16.
    EXPECT_TRUE(LooksLikeUtf16("\xFF\xFE"));
    EXPECT_FALSE(LooksLikeUtf16(record));
    // One NUL between two 8-bit records must not pass.
    EXPECT_FALSE(LooksLikeUtf16(record + '\0' + record));
    EXPECT_FALSE(LooksLikeUtf16(std::string(100, '\0')));
    EXPECT_FALSE(LooksLikeUtf16(""));
    // Binary bytes, NULs among them, must not pass as UTF-16 either.
    std::string binary;
    for (int k = 0; k < 512; ++k)
        binary += static_cast<char>((k * 7919 + 13) % 256);
    EXPECT_FALSE(LooksLikeUtf16(binary));
}

TEST(TextToInt, WholeTextOrZero) {
    EXPECT_EQ(TextToInt(" 42 "), 42);
    EXPECT_EQ(TextToInt("-42"), -42);
    EXPECT_EQ(TextToInt("+42"), 42);
    // Only one sign is allowed, so "+-42" gives 0.
    EXPECT_EQ(TextToInt("+-42"), 0);
    EXPECT_EQ(TextToInt("42a"), 0);
    EXPECT_EQ(TextToInt("4.2"), 0);
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("+"), 0);
    EXPECT_EQ(TextToInt("2147483648"), 0);
}

// Fifteen significant digits: 1/3 shows fifteen threes and 123456789012345 stays plain, but 1e15
// needs a sixteenth digit and switches to "1E15". Below 0.0001 the exponent form is used, written
// with a capital E, no plus sign and no padding. -0.0 prints as "0".
TEST(FormatGeneral, FifteenDigitsNoTrailingZeros) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-12.0, "-12"},
        {1001.0, "1001"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {512000.25, "512000.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.value), c.expected) << c.value;
}

TEST(TrimInPlace, TrailingThenLeadingInPlace) {
    // Trimming runs in place and returns the same pointer it was given.
    char text[] = " \t abc def \r\n";
    EXPECT_EQ(TrimInPlace(text), text);
    EXPECT_STREQ(text, "abc def");
    char blanks[] = "   ";
    EXPECT_STREQ(TrimInPlace(blanks), "");
    char empty[] = "";
    // Null in gives null out; an empty buffer is returned as is.
    EXPECT_EQ(TrimInPlace(empty), empty) << "an empty buffer comes back, not null";
    EXPECT_EQ(TrimInPlace(nullptr), nullptr);
    // Bytes above 127 are letters here whatever the locale.
    char latin1[] = "\xA0x\xA0";
    EXPECT_STREQ(TrimInPlace(latin1), "\xA0x\xA0");
    EXPECT_EQ(Trim("  a b  "), "a b");
}

TEST(CopyColumns, ColumnsLengthsAndBufferLimits) {
    const struct {
        const char* name;
        int column;
        int length;
        const char* expected;
        bool ok;
    } cases[] = {
        {"inside", 2, 3, "BCD", true},
        {"clipped at the end", 5, 10, "EF", true},
        {"last column", 6, 1, "F", true},
        {"one past the end", 7, 3, "", true},
        {"two past the end", 8, 3, "", false},
        {"zero length", 3, 0, "", true},
        {"negative length", 3, -1, "", false},
        {"column zero never reads before the text", 0, 3, "", false},
    };
    // Columns count from 1. A column one past the end gives an empty copy and true, while two past
    // the end, a negative length or column 0 gives false.
    for (const auto& c : cases) {
        char dest[16];
        // Prefilled with junk: every case, failing ones included, must leave dest empty or the
        // expected text.
        std::snprintf(dest, sizeof dest, "junk");
        EXPECT_EQ(CopyColumns("ABCDEF", c.column, c.length, dest, sizeof dest), c.ok) << c.name;
        EXPECT_STREQ(dest, c.expected) << c.name;
    }
    // Four bytes hold three characters and the terminator.
    char small[4];
    EXPECT_TRUE(CopyColumns("ABCDEFGH", 1, 8, small, sizeof small));
    EXPECT_STREQ(small, "ABC") << "never more than the buffer holds";
    char untouched[] = "keep";
    // A missing source returns false without writing to the destination.
    EXPECT_FALSE(CopyColumns(nullptr, 1, 2, untouched, sizeof untouched));
    EXPECT_STREQ(untouched, "keep") << "a missing source writes nothing";
    // A null destination returns false.
    EXPECT_FALSE(CopyColumns("ABC", 1, 2, nullptr, 8));
}

TEST(CopyToCharBuffer, TruncatesAndTerminates) {
    // Copies at most size - 1 characters and always terminates.
    char buf[6];
    CopyToCharBuffer("abc", buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    CopyToCharBuffer("abcdefgh", buf, sizeof buf);
    EXPECT_STREQ(buf, "abcde");
    // The Max variant keeps the smaller of n and size - 1: 3 here, 5 below.
    CopyToCharBufferMax("abcdefgh", buf, sizeof buf, 3);
    EXPECT_STREQ(buf, "abc");
    CopyToCharBufferMax("abcdefgh", buf, sizeof buf, 50);
    EXPECT_STREQ(buf, "abcde") << "the buffer's size wins over n";
}

TEST(ColumnView, ColumnsPastTheEndReadBlank) {
    // Columns count from 1 and are clipped at the end; a column past the end, column 0 or a zero
    // length gives an empty view.
    EXPECT_EQ(ColumnView("S1234  5678", 2, 4), "1234");
    EXPECT_EQ(ColumnView("S1234", 4, 10), "34");
    EXPECT_EQ(ColumnView("S1234", 6, 2), "");
    EXPECT_EQ(ColumnView("S1234", 0, 2), "");
    EXPECT_EQ(ColumnView("S1234", 1, 0), "");
    // One column: a blank past the end (and before the first), as a field is.
    EXPECT_EQ(ColumnChar("S1234", 1), 'S');
    EXPECT_EQ(ColumnChar("S1234", 5), '4');
    EXPECT_EQ(ColumnChar("S1234", 6), ' ');
    EXPECT_EQ(ColumnChar("S1234", 0), ' ');
    EXPECT_EQ(ColumnChar("", 1), ' ');
    // Tail's offset counts from 0, so 9 skips "[TRAN_Y] "; an offset at or past the end gives
    // empty.
    EXPECT_EQ(Tail("[TRAN_Y] 5001", 9), "5001");
    EXPECT_EQ(Tail("abc", 3), "");
    EXPECT_EQ(Tail("abc", 10), "");
}

TEST(CaseHelpers, AsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("Receiver.R01", "RECEIVER.r01"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    // Only ASCII letters change; byte 0xE9 is left as it was.
    EXPECT_EQ(ToUpper("ab\xE9z"), "AB\xE9Z");
    EXPECT_TRUE(StartsWithNoCase("Fb_Formats_3", "FB_FORMATS"));
    EXPECT_TRUE(StartsWithNoCase("abc", ""));
    EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
    EXPECT_FALSE(StartsWithNoCase("\xE9x", "\xC9X")); // only ASCII letters fold
}

// Qt sets the C library's locale from the desktop; numbers must not notice.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a std::string because the text setlocale returns may be overwritten by the
        // next setlocale call.
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        // The skip above covers a missing locale; this probe fails the test if the locale is there
        // but prints 2.5 with a dot.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5") << "the locale must really use a decimal comma";
    }
    // Puts back the locale saved in SetUp.
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(DecimalCommaLocale, ConversionsKeepTheDot) {
    EXPECT_EQ(TextToFloat("2.25"), 2.25);
    EXPECT_EQ(StrToFloatDot("1,5", 7.0), 7.0);
    EXPECT_EQ(StrToFloatDot("-1.5e2", 7.0), -150.0);
    EXPECT_EQ(AtofDot(" 512345.67 "), 512345.67);
    EXPECT_EQ(ParseFloatDot("5.04"), 5.04);
    EXPECT_EQ(Format("%.3f|%g", 2.5, 0.125), "2.500|0.125");
    EXPECT_EQ(FormatGeneral(1234.5), "1234.5");
    {
        // Inside this block snprintf prints a dot; once the scope ends the comma is back, which
        // the check below confirms.
        CLocaleScope cLocale;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 2.5);
        EXPECT_STREQ(buf, "2.5");
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    EXPECT_STREQ(buf, "2,5") << "the scope puts the thread's locale back";
}
