/*
 * Provides the survey model's shared helpers: index-character conversion, orderings and binary
 * searches over sorted source and receiver vectors, a per-line index of receiver runs, and a
 * hashed transponder key. The Find functions use lower_bound, so each expects its vector sorted by
 * the matching Less function and returns the first equal element or -1. The transponder key is
 * built by MakeTransponderKey, hashed by TransponderKeyHash and used by the insert and find
 * helpers. Inserting and finding must go through the same key so that numbers that print alike as
 * two decimals land on one entry.
 */
#include "input/Fbfiles.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

void ShowUtf16FileBox(const char* kind, const std::string& path) {
    ErrorBox(Format(kUtf16FileText, kind, path.c_str()), Ui::mbOK);
}

char IndexCharacter(int index) {
    if (index < 0 || index > 35)
        return '?';
    return kIndexCharacters[index];
}

// Built once at compile time: every byte starts at 1, then each character of kIndexCharacters gets
// its position, so 'A' gives 10 and '#' gives 1.
int IndexFromCharacter(char c) {
    // A table rather than a search of the characters: every record asks.
    static constexpr auto kIndexOf = [] {
        std::array<signed char, 256> table{};
        table.fill(1);
        for (int i = 0; kIndexCharacters[i] != '\0'; ++i)
            table[static_cast<unsigned char>(kIndexCharacters[i])] = static_cast<signed char>(i);
        return table;
    }();
    return kIndexOf[static_cast<unsigned char>(c)];
}

bool SourceTimeLess(const source_struct& a, const source_struct& b) {
    if (a.day != b.day)
        return a.day < b.day;
    return a.seconds < b.seconds;
}

bool SourceLinePointLess(const source_struct& a, const source_struct& b) {
    if (a.line != b.line)
        return a.line < b.line;
    return a.point < b.point;
}

bool SourceTimeLinePointLess(const source_struct& a, const source_struct& b) {
    if (a.day != b.day)
        return a.day < b.day;
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds;
    if (a.line != b.line)
        return a.line < b.line;
    return a.point < b.point;
}

// Compares bit patterns, not values, so 0 and -0 count as different and a NaN equals a NaN with
// the same bits.
bool SameExtras(const record_extras_struct& a, const record_extras_struct& b) {
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return bits(a.gyro) == bits(b.gyro) && bits(a.depth) == bits(b.depth) &&
           bits(a.delay) == bits(b.delay) && a.own_position == b.own_position &&
           bits(a.own_easting) == bits(b.own_easting) &&
           bits(a.own_northing) == bits(b.own_northing);
}

bool ReceiverKeyLess(const receiver_struct& a, const receiver_struct& b) {
    if (a.line != b.line)
        return a.line < b.line;
    if (a.number != b.number)
        return a.number < b.number;
    return a.index < b.index;
}

namespace {

// The vector must be sorted by less. The result is the first element not less than the key, and
// only if it is also equal in the compared fields.
template <class Vec, class Less, class Equal>
int LowerBoundFind(const Vec& v, const typename Vec::value_type& key, Less less, Equal equal) {
    auto it = std::lower_bound(v.begin(), v.end(), key, less);
    if (it == v.end() || !equal(*it, key))
        return -1;
    return static_cast<int>(it - v.begin());
}

} // namespace

int FindSourceByTime(const SourceVector& sources, const source_struct& key) {
    return LowerBoundFind(sources, key, SourceTimeLess,
                          [](const source_struct& a, const source_struct& b) {
                              return a.day == b.day && a.seconds == b.seconds;
                          });
}

int FindSourceByLinePoint(const SourceVector& sources, const source_struct& key) {
    return LowerBoundFind(sources, key, SourceLinePointLess,
                          [](const source_struct& a, const source_struct& b) {
                              return a.line == b.line && a.point == b.point;
                          });
}

int FindSourceByTimeAndLinePoint(const SourceVector& sources, const source_struct& key) {
    return LowerBoundFind(sources, key, SourceTimeLinePointLess,
                          [](const source_struct& a, const source_struct& b) {
                              return a.day == b.day && a.seconds == b.seconds && a.line == b.line &&
                                     a.point == b.point;
                          });
}

// Because index is ignored in both comparisons, the search lands on the first receiver of that
// line and number whatever index the key carries.
int FindReceiverByLinePoint(const ReceiverVector& receivers, const receiver_struct& key) {
    // Line and number only: search as if the key had the lowest index.
    auto less = [](const receiver_struct& a, const receiver_struct& b) {
        if (a.line != b.line)
            return a.line < b.line;
        return a.number < b.number;
    };
    return LowerBoundFind(receivers, key, less,
                          [](const receiver_struct& a, const receiver_struct& b) {
                              return a.line == b.line && a.number == b.number;
                          });
}

void BuildLineIndex(const ReceiverVector& receivers, LineIndex& index) {
    index.clear();
    const int n = static_cast<int>(receivers.size());
    for (int i = 0; i < n; ++i) {
        if (i == 0 || receivers[i].line != receivers[i - 1].line) {
            if (!index.empty())
                index.back().last = i - 1;
            index.push_back({receivers[i].line, i, i});
        }
    }
    if (!index.empty())
        index.back().last = n - 1;
}

namespace {

// Beyond this magnitude neighbouring doubles are more than 0.01 apart.
constexpr double kWideNumberLimit = 70368744177664.0; // 2^46

// The number in hundredths exactly as "%.2f" rounds it (the exact binary
// value, ties to even). The product number * 100 carries a rounding error of
// up to half a unit in its last place, so wherever it lies that close to a
// half the formatter itself decides.
int64_t NumberHundredths(double number) {
    // Away from a half, rounding to the nearest hundredth is unambiguous. For example, 1.234
    // scales to 123.4, its fraction 0.4 lies outside the tolerance, and it gives floor(123.9) =
    // 123.
    const double scaled = number * 100.0;
    const double fraction = scaled - std::floor(scaled);
    const double tolerance = 1e-6 + std::fabs(scaled) * 4.5e-16;
    if (std::fabs(fraction - 0.5) > tolerance)
        return static_cast<int64_t>(std::floor(scaled + 0.5));
    // Near a half, the formatted text decides. Removing the point turns "-1.25" into "-125", which
    // from_chars reads with its sign.
    std::string text = Format("%.2f", number);
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

TransponderKey MakeTransponderKey(double line, double number, int32_t index) {
    TransponderKey k;
    // Hashing uses the raw bits, so 0 and -0 must be merged first or two equal keys would hash
    // differently.
    k.line = line == 0 ? 0.0 : line; // -0 and 0 are one line
    if (std::fabs(number) < kWideNumberLimit) {
        k.number_hundredths = NumberHundredths(number);
    } else {
        k.number_hundredths = TransponderKey::kWideNumber;
        // NaN never equals itself; give it one fixed key so that it can be found.
        k.wide_number = std::isnan(number) ? 0.0 : number;
    }
    k.index = index;
    return k;
}

// Mixes each field's bits with its own multiplier and shifts. The index goes through uint32_t
// first so that a negative index is not sign-extended.
std::size_t TransponderKeyHash::operator()(const TransponderKey& k) const noexcept {
    uint64_t bits;
    std::memcpy(&bits, &k.line, sizeof bits);
    uint64_t h = bits * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.number_hundredths) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    std::memcpy(&bits, &k.wide_number, sizeof bits);
    h ^= bits * 0xD6E8FEB86659FD93ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(k.index)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::string TransponderKeyText(const receiver_struct& r) {
    // For example, number 0.5 with index 3 gives ".50" then "3" after the line's text, and -0.5
    // gives "-.50".
    std::string number = Format("%.2f", r.number);
    // "#.00": no leading zero before the point.
    if (number.rfind("0.", 0) == 0)
        number.erase(0, 1);
    else if (number.rfind("-0.", 0) == 0)
        number.erase(1, 1);
    return FormatGeneral(r.line) + number + Format("%i", r.index);
}

// A repeated key overwrites the earlier vector index, so the last insert wins.
void InsertTransponderKey(const receiver_struct& r, int vectorIndex, TransponderKeyMap& map) {
    map[MakeTransponderKey(r.line, r.number, r.index)] = vectorIndex;
}

int FindTransponderIndex(const receiver_struct& r, const TransponderKeyMap& map) {
    auto it = map.find(MakeTransponderKey(r.line, r.number, r.index));
    return it == map.end() ? -1 : it->second;
}
