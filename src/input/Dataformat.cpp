#include "input/Dataformat.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// More fields than the largest predefined layout has are refused: a format
// string of a delimited format names one field per character.
constexpr int kMaxDelimitedFields = 9;

char FirstCharacter(std::string_view text) {
    return text.empty() ? '\0' : text.front();
}

bool IsBlankCharacter(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A data file as the user chose it: without its folder; a zip member keeps
// its archive's name ("a.zip > member").
std::string ShownDataFileName(const std::string& path) {
    const std::size_t member = path.find(" > ");
    if (member != std::string::npos)
        return std::filesystem::path(path.substr(0, member)).filename().string() +
               path.substr(member);
    return std::filesystem::path(path).filename().string();
}

// The lines that follow "Format:" in the box of an incomplete format: the data
// files (by name; the first few and how many more) and one line per part of
// the minimum content that the letters present lack. Empty when nothing is
// lacking.
std::string IncompleteFormatDetails(const std::array<bool, kFormatLetterCount>& present,
                                    const std::vector<std::string>& files) {
    auto has = [&present](int letter) { return present[static_cast<std::size_t>(letter)]; };
    const bool sourceKnown =
        has(kLetterTime) || has(kLetterShotpoint) || (has(kLetterEasting) && has(kLetterNorthing));
    const bool valueKnown = has(kLetterValue) || has(kLetterUsblX) || has(kLetterUsblY) ||
                            has(kLetterHorizontalRange) || has(kLetterSlopeRange) ||
                            has(kLetterBearing);
    if (sourceKnown && has(kLetterReceiverNumber) && valueKnown)
        return {};
    std::string text = DataFilesLine(files);
    if (!sourceKnown)
        text += "\nStill missing: the time (h) or the shotpoint number (s), or both the "
                "easting (E) and the northing (N)";
    if (!has(kLetterReceiverNumber))
        text += "\nStill missing: the receiver number (r)";
    if (!valueKnown)
        text += "\nStill missing: a data value (x, or one of X, Y, H, L, B)";
    return text;
}

} // namespace

std::string DataFilesLine(const std::vector<std::string>& files) {
    std::string text;
    if (!files.empty()) {
        // A long list would make the box taller than the screen.
        constexpr std::size_t kNamesShown = 5;
        text += files.size() == 1 ? "\nData file: " : "\nData files: ";
        for (std::size_t i = 0; i < files.size() && i < kNamesShown; ++i) {
            if (i > 0)
                text += ", ";
            text += ShownDataFileName(files[i]);
        }
        if (files.size() > kNamesShown)
            text += " and " + std::to_string(files.size() - kNamesShown) + " more";
    }
    return text;
}

int32_t SecondsFromTimeText(std::string_view text) {
    // The usual "hh:mm:ss" (seconds maybe followed by a fraction), read at
    // once just as the three numbers below read it.
    const auto digit = [&text](std::size_t i) {
        return static_cast<unsigned char>(text[i]) - unsigned('0') < 10;
    };
    if (text.size() >= 8 && digit(0) && digit(1) && text[2] == ':' && digit(3) && digit(4) &&
        text[5] == ':' && digit(6) && digit(7) && (text.size() == 8 || !digit(8))) {
        const auto two = [&text](std::size_t i) {
            return int64_t(text[i] - '0') * 10 + int64_t(text[i + 1] - '0');
        };
        return static_cast<int32_t>(static_cast<uint32_t>(two(0) * 3600 + two(3) * 60 + two(6)));
    }
    // In 64 bits: absurd hour fields must not overflow; the sum wraps into
    // the 32-bit field that holds the time.
    const int64_t hours = AtoiDot(Tail(text, 0));
    const int64_t minutes = AtoiDot(Tail(text, 3));
    const int64_t seconds = AtoiDot(Tail(text, 6));
    return static_cast<int32_t>(static_cast<uint32_t>(hours * 3600 + minutes * 60 + seconds));
}

DataFormatParser::DataFormatParser(fbformat_struct format, bool& positionsInData,
                                   int& observationLetterCount)
    : format_(format), positionsInData_(positionsInData),
      observationLetterCount_(observationLetterCount) {
    Clear();
}

void DataFormatParser::Clear() {
    positionsInData_ = false;
    observationLetterCount_ = 0;
    present_.fill(false);
    firstColumn_.fill(-1);
    width_.fill(-1);
    field_.fill(-1);
    formatLength_ = static_cast<int>(strnlen(format_.format, sizeof format_.format - 1));
    delimiter_.clear();
    usedFieldCount_ = 0;
    checked_ = false;
}

bool ParseDataFormat(DataFormatParser& p, bool& hasTime, const std::vector<std::string>& files,
                     std::string* fault) {
    // The box, or its text for the caller to gather.
    const auto refuse = [fault](const std::string& text) {
        if (fault)
            *fault = text;
        else
            ErrorBox(text, Ui::mbOK);
        return false;
    };
    p.Clear();
    const char* text = p.format_.format;
    const int length = p.formatLength_;
    const std::string formatText(text, static_cast<std::size_t>(length));

    if (!p.Delimited()) {
        for (int column = 1; column <= length; ++column) {
            const int letter = FormatLetterOf(text[column - 1]);
            if (letter < 0 || p.present_[letter])
                continue;
            p.present_[letter] = true;
            p.firstColumn_[letter] = column;
            if (letter == kLetterEasting)
                p.positionsInData_ = true;
            if (IsObservationLetter(letter))
                ++p.observationLetterCount_;
        }
        // A letter's columns run from its first to its last occurrence,
        // whatever lies between.
        for (int column = length; column >= 1; --column) {
            const int letter = FormatLetterOf(text[column - 1]);
            if (letter >= 0 && p.width_[letter] < 0)
                p.width_[letter] = column - p.firstColumn_[letter] + 1;
        }
    } else {
        for (int k = 0; k < length; ++k) {
            const int letter = FormatLetterOf(text[k]);
            if (letter < 0)
                continue;
            p.present_[letter] = true;
            p.field_[letter] = k; // the last occurrence wins
            if (letter == kLetterEasting)
                p.positionsInData_ = true;
            if (IsObservationLetter(letter))
                ++p.observationLetterCount_;
        }
    }

    hasTime = p.present_[kLetterDay] || p.present_[kLetterTime];

    // The minimum content: (h or s or both E and N) and r and (x or X or Y or
    // H or L or B). The box names the files and what is lacking, so that the
    // user knows which format to complete and how.
    const std::string details = IncompleteFormatDetails(p.present_, files);
    if (!details.empty())
        return refuse("Data file format specification is incomplete\nFormat:" + formatText +
                      details);

    if (p.Delimited()) {
        if (length > kMaxDelimitedFields)
            return refuse("Data file format specification error\nFormat:" + formatText +
                          DataFilesLine(files));
        const char* d = p.format_.delimiter;
        const std::size_t n = strnlen(d, sizeof p.format_.delimiter - 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (d[i] == '^' && i + 1 < n && d[i + 1] == 't') {
                p.delimiter_.push_back('\t');
                ++i;
            } else {
                p.delimiter_.push_back(d[i]);
            }
        }
        for (int letter = 0; letter < kFormatLetterCount; ++letter)
            if (p.present_[letter])
                p.usedFieldCount_ = std::max(p.usedFieldCount_, p.field_[letter] + 1);
    }
    p.checked_ = true;
    return true;
}

std::string DataFormatFault(const fbformat_struct& format, const std::vector<std::string>& files) {
    if (format.file_format == kFileFormatObrl)
        return "OBRL not supported" + DataFilesLine(files);
    bool positionsInData = false;
    int observationLetters = 0;
    DataFormatParser parser(format, positionsInData, observationLetters);
    bool hasTime = false;
    std::string fault;
    if (!ParseDataFormat(parser, hasTime, files, &fault))
        return fault;
    if (IsMultiObservationFileFormat(format.file_format) && observationLetters == 0)
        return "No valid data fields defined in format specification\nFormat:" +
               std::string(format.format, strnlen(format.format, sizeof format.format - 1)) +
               DataFilesLine(files);
    return {};
}

namespace {

// The usual number field, read on its own: an optional sign and at most 15
// digits with at most one dot among them, and nothing else. Its digits and
// power of ten are then exact doubles, so the one division gives the double
// the general conversion gives, bit for bit. False, with nothing set, for
// every other text.
inline bool ReadPlainDecimal(std::string_view t, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = t.data();
    const char* const end = p + t.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t m = 0;
    int digits = 0;
    int after = 0;
    bool dot = false;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
        if (d < 10) {
            m = m * 10 + d;
            ++digits;
            after += dot ? 1 : 0;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15)
        return false;
    const double v =
        after > 0 ? static_cast<double>(m) / kPowersOfTen[after] : static_cast<double>(m);
    value = negative ? -v : v;
    return true;
}

// A number field taken whole: the run-time rule's number and nothing else
// around it but blanks, and finite. False for an empty or blank field, a
// word ("nan", "-inf", "abc"), a number followed by anything ("797.56abc",
// "7 97.56") and a number beyond the double range: such a record is no record
// of the format, and reading it as 0 or as its leading digits would pass junk
// off as data.
bool ReadNumberField(std::string_view text, double& value) {
    const std::string_view t = TrimView(text);
    value = 0;
    if (ReadPlainDecimal(t, value))
        return true;
    return ReadWholeNumber(t, value);
}

inline bool IsDigitCharacter(char c) {
    return c >= '0' && c <= '9';
}

// A time field "hh:mm:ss" taken whole: two-character hour, minute and second
// parts (a blank may stand for a leading zero), a fraction of a second, and
// nothing after but blanks. The seconds of day are then what
// SecondsFromTimeText reads from it.
bool ReadTimeField(std::string_view text, int32_t& seconds) {
    if (text.size() < 8 || text[2] != ':' || text[5] != ':')
        return false;
    for (std::size_t part = 0; part < 9; part += 3)
        if (!IsDigitCharacter(text[part + 1]) ||
            !(IsDigitCharacter(text[part]) || text[part] == ' '))
            return false;
    std::size_t i = 8;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigitCharacter(text[i]);)
            ++i;
    if (!TrimView(text.substr(i)).empty())
        return false;
    seconds = SecondsFromTimeText(text);
    return true;
}

// A single-character field (n, T) taken whole: blank or empty (the caller
// gives it the format's meaning), or one character at its start with only
// blanks after it. False for anything longer ("1x", " H").
bool ReadCharacterField(std::string_view text, char& c) {
    c = FirstCharacter(text);
    if (IsBlankCharacter(c))
        return TrimView(text).empty();
    return TrimView(text.substr(1)).empty();
}

// The observation types the adjustment has an equation for; a record of any
// other type would be stored and never used.
bool IsKnownObservationType(char c) {
    switch (c) {
    case kObsPick:
    case kObsHorizontalRange:
    case kObsSlopeRange:
    case kObsBearing:
    case kObsUsblX:
    case kObsUsblY:
    case kObsUsblZ:
    case kObsEasting:
    case kObsNorthing:
        return true;
    default:
        return false;
    }
}

// Stores one record's fields. view(letter) gives the text of a present
// letter's columns or field (empty past the record's end). False when a
// number field holds no number; what was stored then is the caller's to undo.
template <class View>
bool StoreRecord(const DataFormatParser& p, bool positionsInData, int observationLetterCount,
                 View view, source_struct& sourceKey, receiver_struct& transponderKey,
                 FB_struct& obs, ObservationVector& observations) {
    auto has = [&p](int letter) { return p.Has(letter); };
    bool bad = false;
    auto number = [&view, &bad](int letter) {
        double value = 0;
        if (!ReadNumberField(view(letter), value))
            bad = true;
        return value;
    };
    const fbformat_struct& format = p.Format();

    if (has(kLetterDay) && !ReadWholeInteger(view(kLetterDay), sourceKey.day))
        return false;
    if (has(kLetterTime) && !ReadTimeField(view(kLetterTime), sourceKey.seconds))
        return false;
    if (has(kLetterSourceLine))
        sourceKey.line = number(kLetterSourceLine);
    if (has(kLetterShotpoint))
        sourceKey.point = number(kLetterShotpoint);

    if (format.override_line)
        transponderKey.line = format.line_number;
    else if (has(kLetterReceiverLine))
        transponderKey.line = number(kLetterReceiverLine);
    if (has(kLetterReceiverNumber))
        transponderKey.number = number(kLetterReceiverNumber);
    transponderKey.index = 0;
    if (has(kLetterReceiverIndex)) {
        char c = 0;
        if (!ReadCharacterField(view(kLetterReceiverIndex), c))
            return false;
        transponderKey.index = IndexFromCharacter(c);
    }

    obs.raw = has(kLetterValue) ? number(kLetterValue) : 0.0;
    obs.type = kObsPick;
    if (has(kLetterType)) {
        char c = 0;
        if (!ReadCharacterField(view(kLetterType), c))
            return false;
        if (!IsBlankCharacter(c)) {
            if (!IsKnownObservationType(c))
                return false;
            obs.type = c;
        }
    }
    record_extras_struct extras;
    extras.gyro = has(kLetterGyro) ? number(kLetterGyro) * kDegreesToRadians : 0.0;
    extras.depth = has(kLetterDepth) ? number(kLetterDepth) : kMissingDouble;
    extras.delay = has(kLetterDelay) ? number(kLetterDelay) : 0.0;
    if (positionsInData) {
        extras.own_position = true;
        extras.own_easting = has(kLetterEasting) ? number(kLetterEasting) : 0.0;
        extras.own_northing = has(kLetterNorthing) ? number(kLetterNorthing) : 0.0;
    }
    observations.SetExtras(obs, extras);

    // The observation letters, in a fixed order, each appending a copy of the
    // template as it then stands. Only a format with observation letters
    // clears the depth for them: a one-observation format keeps its z depth.
    if (observationLetterCount > 0) {
        int counter = 0;
        auto append = [&]() {
            if (++counter <= observationLetterCount)
                observations.push_back(obs);
        };
        if (has(kLetterHorizontalRange)) {
            obs.type = kObsHorizontalRange;
            obs.raw = number(kLetterHorizontalRange);
            append();
        }
        // From the slope range on, the depth is the Z offset that comes with it.
        extras.depth =
            has(kLetterSlopeRange) && has(kLetterUsblZ) ? number(kLetterUsblZ) : kMissingDouble;
        observations.SetExtras(obs, extras);
        if (has(kLetterSlopeRange)) {
            obs.type = kObsSlopeRange;
            obs.raw = number(kLetterSlopeRange);
            append();
        }
        if (has(kLetterBearing)) {
            obs.type = kObsBearing;
            obs.raw = number(kLetterBearing) * kDegreesToRadians;
            append();
        }
        if (has(kLetterUsblX)) {
            obs.type = kObsUsblX;
            obs.raw = number(kLetterUsblX);
            append();
        }
        if (has(kLetterUsblY)) {
            obs.type = kObsUsblY;
            obs.raw = number(kLetterUsblY);
            append();
        }
        if (has(kLetterUsblZ)) {
            obs.type = kObsUsblZ;
            obs.raw = number(kLetterUsblZ);
            append();
        }
    }

    if (format.override_line)
        transponderKey.line = format.line_number;
    transponderKey.cable_offset = kMissingDouble;
    return !bad;
}

// StoreRecord, leaving the observations as they were when the record is bad.
template <class View>
bool StoreRecordOrNothing(const DataFormatParser& p, View view, source_struct& sourceKey,
                          receiver_struct& transponderKey, FB_struct& obs,
                          ObservationVector& observations) {
    const std::size_t first = observations.size();
    const std::size_t extras = observations.extras.size();
    if (StoreRecord(p, p.PositionsInData(), p.ObservationLetterCount(), view, sourceKey,
                    transponderKey, obs, observations))
        return true;
    observations.resize(first);
    observations.extras.resize(extras);
    obs.extras = -1;
    return false;
}

// Bit i of `bits` set where text[i] is the delimiter, for a text of at most
// 64 characters (nearly every record): each field's end is then found at
// once. False, with nothing set, for a longer text or without SSE2.
inline bool DelimiterBits(std::string_view text, char delimiter, std::uint64_t& bits) {
#if defined(__SSE2__)
    const std::size_t size = text.size();
    if (size > 64)
        return false;
    const char* const data = text.data();
    const __m128i d = _mm_set1_epi8(delimiter);
    const auto at = [data, d](std::size_t from) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, d))));
    };
    std::uint64_t b = 0;
    std::size_t from = 0;
    for (; from + 16 <= size; from += 16)
        b |= at(from) << from;
    if (from < size) {
        if (size >= 16) {
            // The last 16 characters, overlapping what was looked at: never a
            // read past the text.
            b |= at(size - 16) << (size - 16);
        } else {
            for (std::size_t i = from; i < size; ++i)
                if (data[i] == delimiter)
                    b |= std::uint64_t(1) << i;
        }
    }
    bits = b;
    return true;
#else
    (void)text;
    (void)delimiter;
    (void)bits;
    return false;
#endif
}

} // namespace

bool ParseDataRecord(const DataFormatParser& p, std::string_view line, source_struct& sourceKey,
                     receiver_struct& transponderKey, FB_struct& obs,
                     ObservationVector& observations) {
    if (!p.checked_)
        return false;

    if (!p.Delimited()) {
        auto view = [&p, line](int letter) {
            const int width =
                (letter == kLetterReceiverIndex || letter == kLetterType) ? 1 : p.width_[letter];
            return ColumnView(line, p.firstColumn_[letter], width);
        };
        return StoreRecordOrNothing(p, view, sourceKey, transponderKey, obs, observations);
    }

    // Delimited: split the trimmed line into at most as many fields as the
    // format names; each field's text ends at its delimiter.
    const std::string_view text = TrimView(line);
    // Only the fields seen are written and read: the array is left as it is,
    // since clearing it costs more than splitting a short record does.
    struct FieldSpan {
        const char* data;
        std::size_t size;
    };
    std::array<FieldSpan, kMaxDelimitedFields> fields;
    const auto from = [&text](std::size_t at, std::size_t length) {
        at = std::min(at, text.size());
        return FieldSpan{text.data() + at, std::min(length, text.size() - at)};
    };
    const std::string_view delimiter = p.delimiter_;
    int fieldsSeen = 0;
    std::size_t start = 0;
    if (delimiter.size() == 1) {
        // The usual case, one character: a character search, the same fields.
        // A short record's delimiters are found at once from its bit mask; in
        // a longer one a plain loop beats a library search call, the fields
        // being short.
        const char d = delimiter.front();
        const std::size_t size = text.size();
        std::uint64_t bits = 0;
        const bool masked = DelimiterBits(text, d, bits);
        for (int k = 0; k < p.formatLength_; ++k) {
            std::size_t at = start;
            if (masked) {
                const std::uint64_t rest = at < 64 ? bits & (~std::uint64_t(0) << at) : 0;
                at = rest ? static_cast<std::size_t>(std::countr_zero(rest)) : size;
            } else {
                while (at < size && text[at] != d)
                    ++at;
            }
            fieldsSeen = k + 1;
            if (at >= size) {
                fields[k] = from(start, std::string_view::npos);
                break;
            }
            fields[k] = from(start, at - start);
            start = at + 1;
            if (p.format_.ignore_consecutive)
                while (start < text.size() && text[start] == d)
                    ++start;
        }
    } else {
        for (int k = 0; k < p.formatLength_; ++k) {
            const std::size_t at =
                delimiter.empty() ? std::string_view::npos : text.find(delimiter, start);
            fieldsSeen = k + 1;
            if (at == std::string_view::npos) {
                fields[k] = from(start, std::string_view::npos);
                break;
            }
            fields[k] = from(start, at - start);
            start = at + delimiter.size();
            if (p.format_.ignore_consecutive)
                while (start < text.size() && text.compare(start, delimiter.size(), delimiter) == 0)
                    start += delimiter.size();
        }
    }
    // A record must hold every field its format uses: a letter past its last
    // field would read nothing as its value.
    if (fieldsSeen < p.usedFieldCount_)
        return false;

    auto view = [&p, &fields, fieldsSeen](int letter) {
        const int k = p.field_[letter];
        return (k >= 0 && k < fieldsSeen) ? std::string_view(fields[k].data, fields[k].size)
                                          : std::string_view();
    };
    return StoreRecordOrNothing(p, view, sourceKey, transponderKey, obs, observations);
}
