/*
 * Generates a seeded survey of shots and receivers, builds 80-column SPS 1.0/2.1 and P1/90 records
 * from it, and writes them through a buffered line writer. Each record starts as kWidth spaces,
 * and the Put helpers overwrite fixed columns in place. The same vectors feed the record builders
 * and the Expected functions, which give what a reader should return. ExpectedSpsReceivers
 * rebuilds each receiver record to take its line text. GeneratePositionSurvey draws from one Rng
 * in a fixed order, so a seed reproduces the survey only while that order stays the same.
 */
#include "synth/Synthpositions.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "synth/Synthsurvey.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace synth {

namespace {

// Width of every record and header line; the Put helpers assume the record is at least this long.
constexpr int kWidth = 80;

// Values on a 0.1 grid, so that "%.1f"-style fields hold them exactly.
double Tenths(double v) {
    return std::round(v * 10.0) / 10.0;
}

// Writes value right-justified in `width` columns from 1-based `column`, with
// `decimals` decimals, locale-free. A value that does not fit is a generator
// fault, not data: it throws.
void PutFixed(std::string& rec, int column, int width, double value, int decimals) {
    // Only four scales exist, so decimals must be 0 to 3.
    static const double kScale[] = {1, 10, 100, 1000};
    // Rounds half away from zero. For example, value -0.25 with 2 decimals gives scaled -25.
    const long long scaled = std::llround(value * kScale[decimals]);
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the most negative long long,
    // where signed negation would overflow.
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(scaled)
                                    : static_cast<unsigned long long>(scaled);
    char digits[40];
    int n = 0;
    // Digits from the last one, the point after `decimals` of them, at least
    // one digit before the point.
    for (int i = 0;; ++i) {
        // Tracing -0.25 with 2 decimals: i=0 adds '5', i=1 adds '2', i=2 adds '.' then '0' and
        // stops. The sign comes next, giving "52.0-", which is copied in reverse as "-0.25".
        if (decimals > 0 && i == decimals)
            digits[n++] = '.';
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
        if (i >= decimals && u == 0)
            break;
    }
    if (negative)
        digits[n++] = '-';
    // The width includes the sign and the point.
    if (n > width)
        throw std::logic_error("synthetic value does not fit its field");
    // Right-justifies the text. For example, "400025.3" (n=8) at column 47 width 9 starts at index
    // 47, so column 47 stays blank. There is no bounds check, so rec must hold column-1+width
    // characters.
    const std::size_t start = static_cast<std::size_t>(column - 1 + width - n);
    for (int i = 0; i < n; ++i)
        rec[start + static_cast<std::size_t>(i)] = digits[n - 1 - i];
}

void PutInt(std::string& rec, int column, int width, long long value) {
    PutFixed(rec, column, width, static_cast<double>(value), 0);
}

// Two digits with a leading zero.
void PutTwo(std::string& rec, int column, int value) {
    // Keeps only the last two digits; used for hours, minutes and seconds, so 7 becomes "07".
    rec[static_cast<std::size_t>(column - 1)] = static_cast<char>('0' + value / 10 % 10);
    rec[static_cast<std::size_t>(column)] = static_cast<char>('0' + value % 10);
}

void PutText(std::string& rec, int column, const char* text) {
    const std::size_t n = std::strlen(text);
    const std::size_t start = static_cast<std::size_t>(column - 1);
    // Unlike PutFixed, text running past the record end is cut off silently.
    for (std::size_t i = 0; i < n && start + i < rec.size(); ++i)
        rec[start + i] = text[i];
}

// Day right-justified in 3 columns, then HHMMSS from seconds into the day. For example, 30725 s is
// written as 083205.
void PutTime(std::string& rec, int dayColumn, int day, int seconds) {
    PutInt(rec, dayColumn, 3, day);
    PutTwo(rec, dayColumn + 3, seconds / 3600);
    PutTwo(rec, dayColumn + 5, seconds / 60 % 60);
    PutTwo(rec, dayColumn + 7, seconds % 60);
}

// Cuts header text to kWidth columns, or pads it with spaces.
std::string Padded(const std::string& text) {
    std::string s = text.substr(0, kWidth);
    s.resize(kWidth, ' ');
    return s;
}

// Collects lines and writes them through the safe writer in large blocks.
class LineFileWriter {
public:
    // Opens at construction; a failed open leaves ok_ false, so every later write is skipped and
    // the error is reported by Finish.
    LineFileWriter(const std::string& path, const PositionFileOptions& options)
        : writer_(path), options_(options) {
        ok_ = writer_.Open();
        block_.reserve(kBlock + 256);
    }
    void Line(const std::string& line) {
        // The line end goes before each line except the first, so the last line gets one only if
        // Finish adds it.
        if (!first_)
            block_ += options_.ending == LineEnding::CRLF ? "\r\n" : "\n";
        first_ = false;
        block_ += line;
        // Hands text to the file writer in blocks of at least 1 MiB rather than per line.
        if (block_.size() >= kBlock)
            Flush();
    }
    // Must be called to write the buffered tail and commit. It commits only if every write
    // succeeded, and shows any failure once with the path and error number.
    bool Finish() {
        if (!first_ && options_.finalLineEnd)
            block_ += options_.ending == LineEnding::CRLF ? "\r\n" : "\n";
        Flush();
        if (ok_)
            ok_ = writer_.Commit();
        if (!ok_)
            ShowFileError(writer_.Path(), writer_.ErrorNumber());
        return ok_;
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    void Flush() {
        // After the first failed write, later blocks are dropped. The block is cleared either way
        // so it never grows past one block.
        if (ok_ && !block_.empty())
            ok_ = writer_.Write(block_);
        block_.clear();
    }
    SafeFileWriter writer_;
    PositionFileOptions options_;
    std::string block_;
    bool ok_ = false;
    bool first_ = true;
};

} // namespace

// Each draw below changes every later value for a seed, so adding, removing or reordering draws
// changes the whole survey.
PositionSurvey GeneratePositionSurvey(const PositionSurveyOptions& options) {
    Rng rng(options.seed);
    PositionSurvey survey;

    // Negative counts are clamped to 0, so they reserve nothing and the loops below do not run.
    survey.sources.reserve(static_cast<std::size_t>(std::max(0, options.sourceLines)) *
                           static_cast<std::size_t>(std::max(0, options.shotsPerLine)));
    int day = options.firstDay;
    // The clock starts between 06:00:00 and 06:59:59, before the first shot's increment.
    long long seconds = 6 * 3600 + static_cast<long long>(rng.Next() % 3600);
    for (int i = 0; i < options.sourceLines; ++i) {
        // Source lines are odd numbers 1001, 1003, ... with northings 50 m apart.
        const double line = 1001 + 2 * i;
        const double northing0 = 6500000.0 + 50.0 * i;
        for (int j = 0; j < options.shotsPerLine; ++j) {
            source_struct s;
            s.line = line;
            s.point = 1001 + j;
            s.easting = Tenths(400000.0 + 25.0 * j + rng.Normal() * 2.0);
            s.northing = Tenths(northing0 + rng.Normal() * 2.0);
            // Whole metres, about 495 to 1105.
            s.water_depth =
                std::round(800.0 + 300.0 * std::sin(0.001 * j + 0.3 * i) + rng.Uniform(-5.0, 5.0));
            // Shots are 5 to 15 s apart, so times strictly increase and the vector is in time
            // order.
            seconds += 5 + static_cast<long long>(rng.Next() % 11);
            // Midnight rollover. For example, 86405 s becomes 5 s of the next day, and day 366 is
            // followed by day 1.
            while (seconds >= 86400) {
                seconds -= 86400;
                day = day >= 366 ? 1 : day + 1;
            }
            s.day = day;
            s.seconds = static_cast<int32_t>(seconds);
            survey.sources.push_back(s);
        }
        // Gap between lines of 600 to 1799 s.
        seconds += 600 + static_cast<long long>(rng.Next() % 1200);
    }

    for (int i = 0; i < options.receiverLines; ++i) {
        const double line = 5001 + i;
        const double northing0 = 6499800.0 + 100.0 * i;
        for (int j = 0; j < options.receiversPerLine; ++j) {
            // With probability multiIndexShare a point gets 2 or 3 entries with indexes 1..n
            // written in a row, otherwise one.
            const int entries =
                rng.Uniform() < options.multiIndexShare ? 2 + static_cast<int>(rng.Next() % 2) : 1;
            const double easting0 = 400100.0 + 50.0 * j;
            for (int k = 1; k <= entries; ++k) {
                receiver_struct r;
                r.line = line;
                r.number = 1001 + j;
                r.index = k;
                CopyToCharBuffer(k == 1 ? "G1" : "G2", r.point_code, sizeof r.point_code);
                // Later index entries of a point sit 0.5 m further east.
                r.preplot_easting = Tenths(easting0 + 0.5 * (k - 1) + rng.Normal());
                r.preplot_northing = Tenths(northing0 + rng.Normal());
                r.point_depth = static_cast<float>(Tenths(rng.Uniform(0.0, 9.9)));
                // static, point depth, datum, uphole: 4 + 4 + 4 + 2 columns.
                std::string text(14, ' ');
                // Static from -100 to 99.
                PutInt(text, 1, 4, static_cast<long long>(rng.Next() % 200) - 100);
                PutFixed(text, 5, 4, r.point_depth, 1);
                PutInt(text, 9, 4, 0);
                // Uphole from 0 to 49.
                PutInt(text, 13, 2, static_cast<long long>(rng.Next() % 50));
                CopyToCharBuffer(text, r.static_to_uphole_text, sizeof r.static_to_uphole_text);
                // A blank-depth receiver keeps its default water depth and preplot depth, and its
                // elevation below follows that water depth.
                if (rng.Uniform() < options.blankDepthShare) {
                    r.depth_known = false;
                } else {
                    r.depth_known = true;
                    r.water_depth = static_cast<float>(
                        std::round(700.0 + 200.0 * std::cos(0.01 * j) + rng.Uniform(-3.0, 3.0)));
                    r.preplot_depth = r.water_depth;
                }
                r.elevation = static_cast<float>(Tenths(-static_cast<double>(r.water_depth)));
                // The tail holds the elevation in its first 6 of 15 columns; SpsReceiverRecord
                // copies it to columns 66-80.
                std::string tail(15, ' ');
                PutFixed(tail, 1, 6, r.elevation, 1);
                CopyToCharBuffer(tail, r.tail_text, sizeof r.tail_text);
                survey.receivers.push_back(r);
            }
        }
    }
    return survey;
}

char P190SourceIdOf(const source_struct& s) {
    // Point parity picks the source, so 1001 gives '1' and 1002 gives '2'.
    return static_cast<long long>(s.point) % 2 != 0 ? '1' : '2';
}

std::string SpsSourceRecord(const source_struct& s, int revision) {
    std::string rec(kWidth, ' ');
    rec[0] = 'S';
    if (revision == 1) {
        // Revision 1 writes whole-number line and point and puts the point index at column 26.
        PutFixed(rec, 2, 10, s.line, 0); // columns 2-17 hold the line, 12-17 blank
        PutFixed(rec, 18, 8, s.point, 0);
        rec[25] = '1';
        PutText(rec, 27, "E1");
        PutFixed(rec, 33, 4, 5.0, 1);
        PutFixed(rec, 43, 4, s.water_depth, 0);
    } else {
        PutFixed(rec, 2, 10, s.line, 2);
        PutFixed(rec, 12, 10, s.point, 2);
        rec[23] = '1';
        PutText(rec, 25, "E1");
        PutFixed(rec, 31, 4, 5.0, 1);
        PutFixed(rec, 41, 6, s.water_depth, 1);
    }
    PutFixed(rec, 47, 9, s.easting, 1);
    PutFixed(rec, 56, 10, s.northing, 1);
    PutFixed(rec, 66, 6, 0.0, 1); // elevation
    // Day and time fill columns 72-80.
    PutTime(rec, 72, s.day, s.seconds);
    return rec;
}

std::string SpsReceiverRecord(const receiver_struct& r, int revision) {
    std::string rec(kWidth, ' ');
    rec[0] = 'R';
    const bool v1 = revision == 1;
    if (v1) {
        PutFixed(rec, 2, 10, r.line, 0);
        PutFixed(rec, 18, 8, r.number, 0);
    } else {
        PutFixed(rec, 2, 10, r.line, 2);
        PutFixed(rec, 12, 10, r.number, 2);
    }
    rec[static_cast<std::size_t>(v1 ? 25 : 23)] = IndexCharacter(r.index);
    PutText(rec, v1 ? 27 : 25, r.point_code);
    // Its 14 characters end just before the water-depth field, at column 43 for revision 1 and 41
    // for revision 2.
    PutText(rec, v1 ? 29 : 27, r.static_to_uphole_text);
    // An unknown depth leaves the field blank instead of writing 0.
    if (r.depth_known)
        PutFixed(rec, v1 ? 43 : 41, v1 ? 4 : 6, r.water_depth, v1 ? 0 : 1);
    PutFixed(rec, 47, 9, r.preplot_easting, 1);
    PutFixed(rec, 56, 10, r.preplot_northing, 1);
    PutText(rec, 66, r.tail_text);
    return rec;
}

std::string P190SourceRecord(const source_struct& s) {
    std::string rec(kWidth, ' ');
    rec[0] = 'S';
    PutFixed(rec, 2, 12, s.line, 0); // the line name, which readers ignore
    rec[16] = '1';                   // vessel
    rec[17] = P190SourceIdOf(s);     // source
    rec[18] = '1';                   // other
    PutFixed(rec, 20, 6, s.point, 0);
    // Fixed latitude and longitude text at columns 26-46, the same for every shot.
    PutText(rec, 26, "584512.34N");
    PutText(rec, 36, "0013045.67E");
    PutFixed(rec, 47, 9, s.easting, 1);
    PutFixed(rec, 56, 9, s.northing, 1);
    PutFixed(rec, 65, 6, s.water_depth, 1);
    // Time fills columns 71-79; column 80 stays blank.
    PutTime(rec, 71, s.day, s.seconds);
    return rec;
}

std::vector<std::string> SpsHeader(int revision, char kind) {
    // Any kind other than 'R' gives the source wording.
    const std::string what = kind == 'R' ? "Receiver" : "Source";
    if (revision == 1)
        return {Padded("H00 SPS format version num.     SPS001"),
                Padded("H01 Description of survey area  Synthetic " + what + " positions"),
                Padded("H02 Date of survey              "),
                Padded("H26 Generated by the Lodrex synthetic survey tool")};
    return {Padded("H00 SPS format version num.     SPS V2.1"),
            Padded("H01 Description of survey area  Synthetic " + what + " positions"),
            Padded("H02 Date of survey              "),
            Padded("H021Post-plot date of issue     "),
            Padded("H022Tape/disk identifier        "),
            Padded("H023Header number               1"),
            Padded("H26 Generated by the Lodrex synthetic survey tool")};
}

std::vector<std::string> P190Header() {
    return {Padded("H0100SURVEY AREA                 SYNTHETIC"), Padded("H0200DATE OF SURVEY"),
            Padded("H0800SOURCE IDENTIFIERS          1 AND 2")};
}

bool WriteSpsSourceFile(const std::string& path, const SourceVector& sources,
                        const PositionFileOptions& options) {
    LineFileWriter out(path, options);
    // Header lines go first only when options.header is set; each data record follows as one line.
    if (options.header)
        for (const std::string& h : SpsHeader(options.revision, 'S'))
            out.Line(h);
    for (const source_struct& s : sources)
        out.Line(SpsSourceRecord(s, options.revision));
    return out.Finish();
}

bool WriteSpsReceiverFile(const std::string& path, const ReceiverVector& receivers,
                          const PositionFileOptions& options) {
    LineFileWriter out(path, options);
    if (options.header)
        for (const std::string& h : SpsHeader(options.revision, 'R'))
            out.Line(h);
    for (const receiver_struct& r : receivers)
        out.Line(SpsReceiverRecord(r, options.revision));
    return out.Finish();
}

bool WriteP190SourceFile(const std::string& path, const SourceVector& sources,
                         const PositionFileOptions& options) {
    LineFileWriter out(path, options);
    if (options.header)
        for (const std::string& h : P190Header())
            out.Line(h);
    for (const source_struct& s : sources)
        out.Line(P190SourceRecord(s));
    return out.Finish();
}

SourceVector ExpectedSpsSources(const SourceVector& written, int32_t fileNumber) {
    SourceVector out = written;
    for (source_struct& s : out)
        s.file_number = fileNumber;
    return out;
}

// The P1/90 line name is not read back, so the expected line is 0. A sourceId of 0 keeps every
// shot.
SourceVector ExpectedP190Sources(const SourceVector& written, int32_t fileNumber, char sourceId) {
    SourceVector out;
    for (const source_struct& w : written) {
        if (sourceId && P190SourceIdOf(w) != sourceId)
            continue;
        source_struct s = w;
        s.file_number = fileNumber;
        s.line = 0;
        out.push_back(s);
    }
    return out;
}

ReceiverVector ExpectedSpsReceivers(const ReceiverVector& written, int revision,
                                    int32_t fileNumber) {
    ReceiverVector out = written;
    const bool v1 = revision == 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        receiver_struct& r = out[i];
        const std::string rec = SpsReceiverRecord(written[i], revision);
        // Line text is cut from the rebuilt record, columns 2-17 for revision 1 and 2-11 for
        // revision 2, so it matches what a reader sees in the file.
        CopyToCharBuffer(rec.substr(1, v1 ? 16 : 10), r.line_text, sizeof r.line_text);
        r.file_number = fileNumber;
        r.current_easting = r.preplot_easting;
        r.current_northing = r.preplot_northing;
        r.current_depth = r.preplot_depth;
        r.marked = true;
        r.selected = true;
        r.status = 3;
        r.result_valid = false;
        r.cable_offset = kMissingDouble;
        // The generator writes a point's entries with indexes 1..n in a row:
        // entry k of n has n - k + 1 entries from itself on.
        std::size_t n = i;
        // The index > 1 test stops the scan at the next entry that starts a new run. For example,
        // indexes 1, 2, 3 get counts 3, 2, 1.
        while (n + 1 < written.size() && written[n + 1].line == r.line &&
               written[n + 1].number == r.number && written[n + 1].index > 1)
            ++n;
        r.index_count = static_cast<int32_t>(n - i + 1);
    }
    return out;
}

} // namespace synth
