/*
 * Builds a synthetic survey, turns it into noisy observations and writes those either as
 * observation files in a given data format or straight into the program's in-memory vectors.
 * MakeSimpleSurveyTruth lays out transponders and shot lines, and SimulateEvents measures every
 * transponder from every source within range. WriteObservationFiles then calls
 * WriteObservationFile once per spec and adds a truth file; BuildSurveyVectors is the in-memory
 * alternative. Inside a file write, a RecordWriter has to be Prepared before Build is called. Each
 * function seeds its own Rng, so the same options always give the same output.
 */
#include "synth/Synthobservations.h"

#include "common/Fileutils.h"
#include "common/Stringutils.h"
#include "input/Datafiles.h"
#include "input/Dataformat.h"
#include "synth/Synthsurvey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stores the text only when the caller passed an error slot; callers return false either way.
void Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

} // namespace

// ---------------------------------------------------------------------------
// Truth

SurveyTruth MakeSimpleSurveyTruth(const SimpleSurveyOptions& o) {
    // Random draws happen in a fixed order: easting, northing and depth for each transponder in
    // turn. The sources draw nothing, so only the transponder count and seed change the scatter.
    SurveyTruth truth;
    truth.water_velocity = o.water_velocity;
    truth.source_depth = o.source_depth;
    truth.pick_delay_ms = o.pick_delay_ms;
    Rng rng(o.seed);

    for (int k = 0; k < o.transponder_count; ++k) {
        TruthTransponder t;
        t.line = o.transponder_line;
        t.number = o.first_transponder_id + k;
        // Every synthetic transponder gets index 1.
        t.index = 1;
        t.easting =
            o.origin_easting + k * o.transponder_spacing + rng.Normal() * o.transponder_scatter;
        t.northing = o.origin_northing + rng.Normal() * o.transponder_scatter;
        t.depth = o.water_depth + rng.Uniform(-1.0, 1.0);
        // The cable offset is the nominal spacing, not the scattered easting.
        t.cable_offset = k * o.transponder_spacing;
        truth.transponders.push_back(t);
    }

    // The middle of the transponder row, for example 5 transponders 50 m apart give origin + 100
    // m. With no transponders it falls back to the origin.
    const double centreE =
        o.origin_easting +
        0.5 * (o.transponder_count > 0 ? o.transponder_count - 1 : 0) * o.transponder_spacing;
    const double centreN = o.origin_northing;
    // Length of one shot line, for example 101 shots 25 m apart give 2500 m, shot from -1250 to
    // +1250 m about the centre.
    const double length = (o.shots_per_line > 0 ? o.shots_per_line - 1 : 0) * o.shot_spacing;
    const int lineCount = o.parallel_lines + o.crossing_lines;
    // The max with 0 keeps a negative product from becoming a huge unsigned size.
    truth.sources.reserve(static_cast<std::size_t>(std::max(0, lineCount * o.shots_per_line)));
    int64_t shot = 0;
    for (int j = 0; j < lineCount; ++j) {
        // Parallel lines alternate sides at growing distances; crossing lines
        // are spread evenly along the transponders.
        const bool crossing = j >= o.parallel_lines;
        double fixedCoordinate;
        if (!crossing) {
            const double side = (j % 2 == 0) ? 1.0 : -1.0;
            fixedCoordinate = centreN + side * (j / 2 + 0.5) * o.line_spacing;
        } else {
            const int c = j - o.parallel_lines;
            // Crossing lines cover the longer of the shot line and the transponder row. Three
            // lines over 2000 m sit at -1000, 0 and +1000 m east of the centre, and a single line
            // sits on the centre.
            const double span = std::max(length, (o.transponder_count - 1) * o.transponder_spacing);
            fixedCoordinate =
                centreE +
                (o.crossing_lines > 1 ? (c / double(o.crossing_lines - 1) - 0.5) * span : 0.0);
        }
        // Odd lines are shot backwards in time, but each point number stays tied to its position
        // i.
        const bool reverse = (j % 2) == 1;
        for (int n = 0; n < o.shots_per_line; ++n) {
            const int i = reverse ? o.shots_per_line - 1 - n : n;
            const double along = -0.5 * length + i * o.shot_spacing;
            source_struct s;
            s.line = o.first_source_line + j;
            s.point = o.first_shotpoint + i;
            if (!crossing) {
                s.easting = centreE + along;
                s.northing = fixedCoordinate;
            } else {
                s.easting = fixedCoordinate;
                s.northing = centreN + along;
            }
            // The shot counter runs across all lines, so times rise in vector order. For example,
            // first_second 86000 with a 10 s interval puts shot 50 at t = 86500, which is the next
            // day at 100 s.
            const int64_t t = o.first_second + shot * o.shot_interval_s;
            s.day = static_cast<int32_t>(o.first_day + t / 86400);
            s.seconds = static_cast<int32_t>(t % 86400);
            s.working_depth = o.source_depth;
            s.water_depth = o.water_depth;
            truth.sources.push_back(s);
            ++shot;
        }
    }
    return truth;
}

// Both indices index the vectors directly, with no bounds check.
double TrueHorizontalDistance(const SurveyTruth& truth, int source, int transponder) {
    const source_struct& s = truth.sources[static_cast<std::size_t>(source)];
    const TruthTransponder& t = truth.transponders[static_cast<std::size_t>(transponder)];
    return std::hypot(t.easting - s.easting, t.northing - s.northing);
}

// The vertical leg uses the survey-wide source depth, not each shot's working_depth.
double TrueSlantDistance(const SurveyTruth& truth, int source, int transponder) {
    const TruthTransponder& t = truth.transponders[static_cast<std::size_t>(transponder)];
    return std::hypot(TrueHorizontalDistance(truth, source, transponder),
                      t.depth - truth.source_depth);
}

// Travel time in ms plus the fixed delay: 1500 m at 1500 m/s gives 1000 ms + pick_delay_ms.
double TruePickTime(const SurveyTruth& truth, int source, int transponder) {
    return 1000.0 * TrueSlantDistance(truth, source, transponder) / truth.water_velocity +
           truth.pick_delay_ms;
}

// Events come grouped by transponder and, within a group, in source order. WriteObservationFile's
// headers depend on that grouping.
std::vector<TruthEvent> SimulateEvents(const SurveyTruth& truth, const ObservationOptions& o) {
    std::vector<TruthEvent> events;
    Rng rng(o.seed);
    const int sourceCount = static_cast<int>(truth.sources.size());
    const int transponderCount = static_cast<int>(truth.transponders.size());
    for (int t = 0; t < transponderCount; ++t) {
        const TruthTransponder& tr = truth.transponders[static_cast<std::size_t>(t)];
        for (int s = 0; s < sourceCount; ++s) {
            // A max_events of zero means no limit. The break leaves only the inner loop, but every
            // later transponder stops at once as well.
            if (o.max_events != 0 && events.size() >= o.max_events)
                break;
            const source_struct& src = truth.sources[static_cast<std::size_t>(s)];
            const double dE = tr.easting - src.easting;
            const double dN = tr.northing - src.northing;
            const double horizontal = std::hypot(dE, dN);
            // The range gate uses the true horizontal distance, before any noise.
            if (horizontal > o.max_horizontal_range)
                continue;
            const double dZ = tr.depth - truth.source_depth;
            TruthEvent e;
            e.source = s;
            e.transponder = t;
            // Each event takes eight draws in a fixed order (pick, two ranges, bearing, gyro,
            // three USBL axes). Reordering them changes every later value.
            e.pick_ms = TruePickTime(truth, s, t) + rng.Normal() * o.pick_noise_ms;
            e.horizontal_range = horizontal + rng.Normal() * o.range_noise_m;
            e.slope_range = std::hypot(horizontal, dZ) + rng.Normal() * o.range_noise_m;
            // A clockwise bearing from north, atan2(east, north), which the next lines wrap into
            // [0, 2π).
            e.bearing = std::atan2(dE, dN) + rng.Normal() * o.bearing_noise_deg * kDegreesToRadians;
            if (e.bearing < 0)
                e.bearing += 2 * kPi;
            e.gyro = rng.Uniform(0.0, 2 * kPi);
            const double g = e.gyro;
            // The USBL offsets are the true east and north offsets turned by the random gyro angle
            // g: x = dE·cos g − dN·sin g, y = dE·sin g + dN·cos g.
            e.usbl_x = dE * std::cos(g) - dN * std::sin(g) + rng.Normal() * o.usbl_noise_m;
            e.usbl_y = dE * std::sin(g) + dN * std::cos(g) + rng.Normal() * o.usbl_noise_m;
            e.usbl_z = dZ + rng.Normal() * o.usbl_noise_m;
            events.push_back(e);
        }
    }
    // Blunders hit random events without repeating one. The same signed offset goes on the pick
    // and both ranges, and bearing and USBL values stay clean. The attempt cap ends the loop even
    // if picks keep landing on blunders, so fewer than wanted may be made. A negative count makes
    // none.
    if (!events.empty()) {
        const int wanted = std::min<int>(o.blunder_count, static_cast<int>(events.size()));
        int made = 0;
        for (int attempt = 0; made < wanted && attempt < 100 * (wanted + 1); ++attempt) {
            TruthEvent& e = events[rng.Next() % events.size()];
            if (e.blunder)
                continue;
            const double sign = (rng.Next() & 1) ? 1.0 : -1.0;
            e.pick_ms += sign * o.blunder_pick_ms;
            e.horizontal_range += sign * o.blunder_range_m;
            e.slope_range += sign * o.blunder_range_m;
            e.blunder = true;
            ++made;
        }
    }
    return events;
}

// The predefined format is applied after the delimiter and format strings are copied into the
// record.
fbformat_struct MakeFormat(int fileFormat, const std::string& formatString, int fieldType,
                           const std::string& delimiter, bool ignoreConsecutive) {
    fbformat_struct f;
    f.field_type = fieldType;
    f.ignore_consecutive = ignoreConsecutive;
    CopyToCharBuffer(delimiter, f.delimiter, sizeof f.delimiter);
    CopyToCharBuffer(formatString, f.format, sizeof f.format);
    ApplyPredefinedFormat(f, fileFormat);
    return f;
}

// ---------------------------------------------------------------------------
// Writing records

namespace {

// Text of one letter for a record; numbers may lose decimals to fit.
struct LetterText {
    // The text as it will be written; Build may shorten it in place.
    std::string text;
    bool numeric = false; // right-aligned; may be reformatted with fewer decimals
    double value = 0;
    // Decimals still in the text, lowered one at a time when the value must be narrowed.
    int decimals = 0;
};

// Seconds of the day as HH:MM:SS, for example 3725 gives 01:02:05.
std::string TimeText(int32_t seconds) {
    return Format("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// Lays observation records out in one data format. In a fixed format each letter fills its own
// columns; otherwise the fields are separated by the delimiter. positions_ and letters_ are
// declared before parser_, so they already have their defaults when the parser is built with them.
class RecordWriter {
public:
    RecordWriter(const fbformat_struct& format, std::string* error)
        : format_(format), parser_(format, positions_, letters_), error_(error) {}

    // Must succeed before Build. It fails when the parser refuses the format, when two letters
    // share a column of a fixed format, or when a delimited format has no delimiter.
    bool Prepare() {
        bool hasTime = false;
        if (!ParseDataFormat(parser_, hasTime)) {
            Fail(error_, "format refused by the parser");
            return false;
        }
        if (!parser_.Delimited()) {
            // Letters must own their columns: the writer cannot interleave them.
            std::vector<int> owner(sizeof format_.format, -1);
            for (int l = 0; l < kFormatLetterCount; ++l) {
                if (!parser_.Has(l))
                    continue;
                for (int c = parser_.FirstColumn(l); c < parser_.FirstColumn(l) + parser_.Width(l);
                     ++c) {
                    if (owner[static_cast<std::size_t>(c)] >= 0) {
                        Fail(error_, std::string("letters overlap in the fixed format: ") +
                                         kFormatLetters[l]);
                        return false;
                    }
                    owner[static_cast<std::size_t>(c)] = l;
                }
            }
            // The record length of a fixed format is the format string's length, capped one below
            // the buffer.
            length_ = static_cast<int>(strnlen(format_.format, sizeof format_.format - 1));
        } else {
            delimiter_ = parser_.DelimiterText();
            if (delimiter_.empty()) {
                Fail(error_, "empty delimiter");
                return false;
            }
            // Empty fields get a one-character filler, '_' instead of '#' when the delimiter holds
            // '#'.
            filler_.assign(1, delimiter_.find('#') == std::string::npos ? '#' : '_');
        }
        return true;
    }

    // True when the parsed format reported observation letters, so one record carries several
    // measurements.
    bool MultiObservation() const { return letters_ > 0; }
    bool Has(int letter) const { return parser_.Has(letter); }

    // Builds a record from the letters' texts; false when a value cannot be
    // written. texts[l] holds the value text of every present letter l.
    bool Build(std::array<LetterText, kFormatLetterCount>& texts, std::string& out) {
        out.clear();
        if (!parser_.Delimited()) {
            out.assign(static_cast<std::size_t>(length_), ' ');
            for (int l = 0; l < kFormatLetterCount; ++l) {
                if (!parser_.Has(l))
                    continue;
                LetterText& t = texts[static_cast<std::size_t>(l)];
                const int width = parser_.Width(l);
                // For example, 12345.678 with 2 decimals is "12345.68", which becomes "12345.7" in
                // width 7 and "12346" in width 5. Whole values have no decimals, so they fail
                // instead.
                while (t.numeric && static_cast<int>(t.text.size()) > width && t.decimals > 0)
                    t.text = Format("%.*f", --t.decimals, t.value);
                if (static_cast<int>(t.text.size()) > width) {
                    Fail(error_, std::string("value too wide for letter ") + kFormatLetters[l] +
                                     ": " + t.text);
                    return false;
                }
                // Parser columns are 1-based.
                const std::size_t first = static_cast<std::size_t>(parser_.FirstColumn(l) - 1);
                const std::size_t at =
                    t.numeric ? first + static_cast<std::size_t>(width) - t.text.size() : first;
                out.replace(at, t.text.size(), t.text);
            }
            return true;
        }
        // A delimited record has one field per format character. A character that is not a letter,
        // or is a letter whose assigned field lies elsewhere, gets the filler.
        const int length = static_cast<int>(strnlen(format_.format, sizeof format_.format - 1));
        for (int k = 0; k < length; ++k) {
            if (k > 0)
                out += delimiter_;
            const int l = FormatLetterOf(format_.format[k]);
            if (l < 0 || parser_.FieldNumber(l) != k) {
                out += filler_;
                continue;
            }
            const std::string& t = texts[static_cast<std::size_t>(l)].text;
            // A field may be neither empty nor contain the delimiter, or the record could not be
            // split back into the same fields.
            if (t.empty() || t.find(delimiter_) != std::string::npos) {
                Fail(error_, "value holds the delimiter: " + t);
                return false;
            }
            out += t;
        }
        return true;
    }

private:
    fbformat_struct format_;
    bool positions_ = false;
    int letters_ = 0;
    DataFormatParser parser_;
    std::string* error_;
    // Used only by fixed formats; delimiter_ and filler_ only by delimited ones.
    int length_ = 0;
    std::string delimiter_;
    std::string filler_;
};

// Keeps the value so Build can format it again with fewer decimals.
LetterText Number(double value, int decimals) {
    LetterText t;
    t.numeric = true;
    t.value = value;
    t.decimals = decimals;
    t.text = Format("%.*f", decimals, value);
    return t;
}

LetterText Plain(std::string text) {
    LetterText t;
    t.text = std::move(text);
    return t;
}

// Numeric only so that it is right-aligned. With zero decimals, Build's narrowing loop never
// touches it.
LetterText Whole(double value) {
    LetterText t = Plain(FormatGeneral(value));
    t.numeric = true; // right-aligned, but never rounded
    return t;
}

// The record's letters that do not depend on the observation kind.
void FillCommon(const SurveyTruth& truth, const TruthEvent& e, const ObservationContent& content,
                std::array<LetterText, kFormatLetterCount>& t) {
    const source_struct& s = truth.sources[static_cast<std::size_t>(e.source)];
    const TruthTransponder& tr = truth.transponders[static_cast<std::size_t>(e.transponder)];
    t[kLetterDay] = Whole(s.day);
    t[kLetterTime] = Plain(TimeText(s.seconds));
    t[kLetterSourceLine] = Whole(s.line);
    t[kLetterShotpoint] = Whole(s.point);
    t[kLetterReceiverLine] = Whole(tr.line);
    t[kLetterReceiverNumber] = Whole(tr.number);
    t[kLetterReceiverIndex] = Plain(std::string(1, IndexCharacter(tr.index)));
    t[kLetterGyro] = Number(e.gyro / kDegreesToRadians, 2);
    t[kLetterDepth] = Number(e.usbl_z, 2);
    t[kLetterDelay] = Number(content.delay_field, 2);
    t[kLetterEasting] = Number(s.easting, 2);
    t[kLetterNorthing] = Number(s.northing, 2);
    t[kLetterHorizontalRange] = Number(e.horizontal_range, 2);
    t[kLetterSlopeRange] = Number(e.slope_range, 2);
    t[kLetterBearing] = Number(e.bearing / kDegreesToRadians, 3);
    t[kLetterUsblX] = Number(e.usbl_x, 2);
    t[kLetterUsblY] = Number(e.usbl_y, 2);
    t[kLetterUsblZ] = Number(e.usbl_z, 2);
    t[kLetterValue] = Number(e.pick_ms, 2);
    t[kLetterType] = Plain("T");
}

// Parses the written text, so the recorded truth equals the rounded value a reader would see.
double ReadBack(const LetterText& t) {
    return AtofDot(t.text);
}

} // namespace

// A multi-observation format writes one record per event. Other formats write one record per event
// and per chosen kind, in pick, horizontal and slope order. An empty transponder list selects all
// transponders. Nothing reaches disk unless every record builds.
bool WriteObservationFile(const std::string& path, const fbformat_struct& format,
                          const SurveyTruth& truth, const std::vector<TruthEvent>& events,
                          const ObservationContent& content, std::vector<TruthObservation>* written,
                          std::string* error) {
    RecordWriter writer(format, error);
    if (!writer.Prepare())
        return false;
    const bool multi = writer.MultiObservation();
    std::vector<char> kinds;
    if (!multi) {
        if (content.picks)
            kinds.push_back(kObsPick);
        if (content.horizontal_ranges)
            kinds.push_back(kObsHorizontalRange);
        if (content.slope_ranges)
            kinds.push_back(kObsSlopeRange);
        const bool onlyPicks = kinds.size() == 1 && kinds[0] == kObsPick;
        // Without a type letter the records could not tell kinds apart, so only picks on their own
        // are allowed.
        if (!writer.Has(kLetterType) && !kinds.empty() && !onlyPicks) {
            Fail(error, "ranges need the type letter T in a one-observation format");
            return false;
        }
    }
    std::unordered_set<int> chosen(content.transponders.begin(), content.transponders.end());

    std::string bytes;
    std::string record;
    std::array<LetterText, kFormatLetterCount> texts;
    if (written)
        written->clear();
    const double gyroScale = kDegreesToRadians;
    // Each transponder's header line comes after its group of records: it is written when the
    // group changes and once more at the end.
    auto header = [&](int transponder) {
        const TruthTransponder& t = truth.transponders[static_cast<std::size_t>(transponder)];
        bytes += Format("%-9s%-11s%-11s%s\n", "[TRAN_Y]", FormatGeneral(t.line).c_str(),
                        FormatGeneral(t.number).c_str(), FormatGeneral(t.cable_offset).c_str());
    };
    int group = -1;
    for (const TruthEvent& e : events) {
        if (!chosen.empty() && !chosen.count(e.transponder))
            continue;
        if (e.transponder != group) {
            if (group >= 0 && content.transponder_headers && !multi)
                header(group);
            group = e.transponder;
        }
        FillCommon(truth, e, content, texts);
        // Read back after Build, which may shorten a text to fit its columns.
        auto gyroOf = [&]() {
            return writer.Has(kLetterGyro) ? AtofDot(texts[kLetterGyro].text) * gyroScale : 0.0;
        };
        if (multi) {
            if (!writer.Build(texts, record))
                return false;
            const double gyro = gyroOf();
            bytes += record;
            bytes += '\n';
            if (written) {
                // Multi records list one truth observation per present letter, in this order. The
                // pick carried in the value letter is not listed.
                static constexpr std::array<std::pair<int, char>, 6> order{
                    {{kLetterHorizontalRange, kObsHorizontalRange},
                     {kLetterSlopeRange, kObsSlopeRange},
                     {kLetterBearing, kObsBearing},
                     {kLetterUsblX, kObsUsblX},
                     {kLetterUsblY, kObsUsblY},
                     {kLetterUsblZ, kObsUsblZ}}};
                for (const auto& [letter, type] : order) {
                    if (!writer.Has(letter))
                        continue;
                    TruthObservation o;
                    o.source = e.source;
                    o.transponder = e.transponder;
                    o.type = type;
                    o.value = ReadBack(texts[static_cast<std::size_t>(letter)]);
                    if (type == kObsBearing)
                        o.value *= kDegreesToRadians;
                    o.gyro = gyro;
                    o.blunder = e.blunder;
                    written->push_back(o);
                }
            }
            continue;
        }
        for (char kind : kinds) {
            // Overrides FillCommon's type and value for this kind.
            texts[kLetterType] = Plain(std::string(1, kind));
            if (kind == kObsHorizontalRange)
                texts[kLetterValue] = Number(e.horizontal_range, 2);
            else if (kind == kObsSlopeRange)
                texts[kLetterValue] = Number(e.slope_range, 2);
            else
                texts[kLetterValue] = Number(e.pick_ms, 2);
            if (!writer.Build(texts, record))
                return false;
            bytes += record;
            bytes += '\n';
            if (written) {
                TruthObservation o;
                o.source = e.source;
                o.transponder = e.transponder;
                o.type = kind;
                o.value = ReadBack(texts[kLetterValue]);
                o.gyro = gyroOf();
                o.blunder = e.blunder;
                written->push_back(o);
            }
        }
    }
    if (group >= 0 && content.transponder_headers && !multi)
        header(group);

    int errorNumber = 0;
    // The whole file is assembled in memory and written in one call at the end.
    if (!WriteFileSafely(path, bytes, false, &errorNumber)) {
        Fail(error, "cannot write " + path + ": " + std::strerror(errorNumber));
        return false;
    }
    return true;
}

bool WriteObservationFiles(const std::string& folder, const SurveyTruth& truth,
                           const std::vector<TruthEvent>& events,
                           const std::vector<ObservationFileSpec>& specs,
                           GeneratedObservationFiles& out, std::string* error) {
    // Cleared first, so after a failure out holds only the files that were written.
    out = {};
    for (const ObservationFileSpec& spec : specs) {
        const std::string path = JoinPath(folder, spec.name);
        std::vector<TruthObservation> written;
        if (!WriteObservationFile(path, spec.format, truth, events, spec.content, &written, error))
            return false;
        out.paths.push_back(path);
        out.files.push_back(std::move(written));
    }

    // %.17g keeps every double exact when the truth file is read back.
    std::string text = "# Synthetic survey truth: depths positive down, metres, ms, radians\n";
    text += Format("water_velocity_m_s %.17g\n", truth.water_velocity);
    text += Format("source_depth_m %.17g\n", truth.source_depth);
    text += Format("pick_delay_ms %.17g\n", truth.pick_delay_ms);
    text += Format("transponders %zu\n# line number index easting northing depth cable_offset\n",
                   truth.transponders.size());
    for (const TruthTransponder& t : truth.transponders)
        text += Format("%.17g %.17g %d %.17g %.17g %.17g %.17g\n", t.line, t.number, t.index,
                       t.easting, t.northing, t.depth, t.cable_offset);
    text +=
        Format("sources %zu\n# line point day seconds easting northing\n", truth.sources.size());
    for (const source_struct& s : truth.sources)
        text += Format("%.17g %.17g %d %d %.17g %.17g\n", s.line, s.point, s.day, s.seconds,
                       s.easting, s.northing);
    std::size_t blunders = 0;
    for (const TruthEvent& e : events)
        blunders += e.blunder ? 1 : 0;
    text += Format("blunders %zu\n# source transponder\n", blunders);
    for (const TruthEvent& e : events)
        if (e.blunder)
            text += Format("%d %d\n", e.source, e.transponder);
    // out.files[f] lines up with specs[f], since every successful write pushes exactly one entry.
    for (std::size_t f = 0; f < specs.size(); ++f) {
        text += Format("file %s %zu\n# source transponder type value gyro blunder\n",
                       specs[f].name.c_str(), out.files[f].size());
        for (const TruthObservation& o : out.files[f])
            text += Format("%d %d %c %.17g %.17g %d\n", o.source, o.transponder, o.type, o.value,
                           o.gyro, o.blunder ? 1 : 0);
    }
    out.truth_path = JoinPath(folder, kObservationTruthFileName);
    int errorNumber = 0;
    if (!WriteFileSafely(out.truth_path, text, false, &errorNumber)) {
        Fail(error, "cannot write " + out.truth_path + ": " + std::strerror(errorNumber));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// In memory

void BuildSurveyVectors(const SurveyTruth& truth, const std::vector<TruthEvent>& events,
                        const ObservationContent& content, double preplot_error, uint64_t seed,
                        SourceVector& sources, ReceiverVector& transponders,
                        ObservationVector& observations) {
    // Gives the in-memory counterpart of the files using the raw event values, with no rounding to
    // text. Preplot positions are pushed off the truth by up to ±preplot_error on each axis, with
    // two draws per transponder, while depths stay exact.
    Rng rng(seed);
    sources = truth.sources;
    transponders.clear();
    observations.clear();
    for (const TruthTransponder& t : truth.transponders) {
        receiver_struct r;
        r.line = t.line;
        r.number = t.number;
        r.index = t.index;
        r.file_name = "synthetic";
        // A preplot_error of zero leaves each preplot on its true position.
        r.preplot_easting = t.easting + rng.Uniform(-1.0, 1.0) * preplot_error;
        r.preplot_northing = t.northing + rng.Uniform(-1.0, 1.0) * preplot_error;
        r.preplot_depth = t.depth;
        r.current_easting = r.preplot_easting;
        r.current_northing = r.preplot_northing;
        r.current_depth = r.preplot_depth;
        r.cable_offset = t.cable_offset;
        r.status = 0;
        transponders.push_back(r);
    }
    std::unordered_set<int> chosen(content.transponders.begin(), content.transponders.end());
    // The content flags count as 0 or 1, giving the number of observations per kept event.
    observations.reserve(events.size() *
                         (content.picks + content.horizontal_ranges + content.slope_ranges));
    for (const TruthEvent& e : events) {
        if (!chosen.empty() && !chosen.count(e.transponder))
            continue;
        FB_struct o;
        o.source_index = e.source;
        // Transponders are pushed in truth order, so the truth index is also the vector index.
        o.transponder_index = e.transponder; // one transponder per truth transponder
        o.status = 0;
        source_struct& s = sources[static_cast<std::size_t>(e.source)];
        // Only sources that have a kept event are flagged; the rest keep their flags from the
        // truth.
        s.matched = true;
        s.marked = true;
        auto add = [&](char type, double value) {
            o.type = type;
            o.raw = value;
            observations.push_back(o);
        };
        if (content.picks)
            add(kObsPick, e.pick_ms);
        if (content.horizontal_ranges)
            add(kObsHorizontalRange, e.horizontal_range);
        if (content.slope_ranges)
            add(kObsSlopeRange, e.slope_range);
    }
    // Constraint observations are appended before the key map is built and the observations are
    // linked to their transponders.
    AddConstraintObservations(transponders, observations);
    TransponderKeyMap map;
    LinkObservationsToTransponders(transponders, map, observations);
}

} // namespace synth
