#include "input/Dataformat.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

} // namespace

int32_t SecondsFromTimeText(std::string_view text) {
    // In 64 bits: absurd hour fields must not overflow; the sum wraps into
    // the 32-bit field as the stored value always did.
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

bool ParseDataFormat(DataFormatParser& p, bool& hasTime) {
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

    auto has = [&p](int letter) { return p.present_[letter]; };
    hasTime = has(kLetterDay) || has(kLetterTime);

    const bool sourceKnown =
        has(kLetterTime) || has(kLetterShotpoint) || (has(kLetterEasting) && has(kLetterNorthing));
    const bool valueKnown = has(kLetterValue) || has(kLetterUsblX) || has(kLetterUsblY) ||
                            has(kLetterHorizontalRange) || has(kLetterSlopeRange) ||
                            has(kLetterBearing);
    if (!(sourceKnown && has(kLetterReceiverNumber) && valueKnown)) {
        ErrorBox("Data file format specification is incomplete\nFormat:" + formatText, Ui::mbOK);
        return false;
    }

    if (p.Delimited()) {
        if (length > kMaxDelimitedFields) {
            ErrorBox("Data file format specification error\nFormat:" + formatText, Ui::mbOK);
            return false;
        }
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

namespace {

// A number field by the run-time rule (blanks read as 0; the number stops at
// the first other character), or false when the field holds a word ("nan",
// "-inf", "abc") where the number should begin, or a number beyond the double
// range: such a record is no record of the format, and reading it as 0 would
// pass junk off as data.
bool ReadNumberField(std::string_view text, double& value) {
    const std::string_view t = TrimView(text);
    value = 0;
    if (t.empty())
        return true;
    const std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z')))
        return false;
    value = AtofDot(t);
    return std::isfinite(value);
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

    if (has(kLetterDay)) {
        double day = 0;
        if (!ReadNumberField(view(kLetterDay), day))
            return false;
        sourceKey.day = AtoiDot(view(kLetterDay));
    }
    if (has(kLetterTime))
        sourceKey.seconds = SecondsFromTimeText(view(kLetterTime));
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
    transponderKey.index = has(kLetterReceiverIndex)
                               ? IndexFromCharacter(FirstCharacter(view(kLetterReceiverIndex)))
                               : 0;

    obs.raw = has(kLetterValue) ? number(kLetterValue) : 0.0;
    obs.type = kObsPick;
    if (has(kLetterType)) {
        const char c = FirstCharacter(view(kLetterType));
        if (!IsBlankCharacter(c))
            obs.type = c;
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
    int followed = 0; // fields followed by a delimiter
    std::size_t start = 0;
    if (delimiter.size() == 1) {
        // The usual case, one character: a character search, the same fields.
        // The fields are short, so a plain loop beats a library search call.
        const char d = delimiter.front();
        const std::size_t size = text.size();
        for (int k = 0; k < p.formatLength_; ++k) {
            std::size_t at = start;
            while (at < size && text[at] != d)
                ++at;
            fieldsSeen = k + 1;
            if (at >= size) {
                fields[k] = from(start, std::string_view::npos);
                break;
            }
            fields[k] = from(start, at - start);
            ++followed;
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
            ++followed;
            start = at + delimiter.size();
            if (p.format_.ignore_consecutive)
                while (start < text.size() && text.compare(start, delimiter.size(), delimiter) == 0)
                    start += delimiter.size();
        }
    }
    // Three delimited fields always did; a record that holds every field its
    // format uses is just as complete.
    if (followed < 3 && fieldsSeen < p.usedFieldCount_)
        return false;

    auto view = [&p, &fields, fieldsSeen](int letter) {
        const int k = p.field_[letter];
        return (k >= 0 && k < fieldsSeen) ? std::string_view(fields[k].data, fields[k].size)
                                          : std::string_view();
    };
    return StoreRecordOrNothing(p, view, sourceKey, transponderKey, obs, observations);
}
