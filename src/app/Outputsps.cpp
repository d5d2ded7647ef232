/*
 * Writes the Output SPS files. In receiver mode there is one file per receiver line, holding
 * receivers placed by solved transponders or interpolated between them. In transponder mode there
 * is one file per transponder line, holding the solved transponders. Every file opens with an H00
 * line, and receiver files add the first receiver file's H records after it. WriteOutputSps checks
 * the inputs and options and asks before writing over results or existing files, then hands the
 * work to OutputSpsWriter, which adds to its report and file lists as each file is committed
 * through the safe writer. A numbered OutputReport text file is written last.
 */
#include "app/Outputsps.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "engine/Computeparms.h"
#include "input/Datasource.h"
#include "input/Lodrexutils.h"
#include "input/Positionfiles.h"
#include "project/Lodrexprojectmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// The H00 line that opens every file, one for each revision; HeaderText pads it to 80 columns.
constexpr const char* kH00Revision1 =
    "H00 SPS format version num.     SPS001,01.10.90(Shell EP 90-2935);";
constexpr const char* kH00Revision2 = "H00 SPS format version num.     SPS 2.1;";
// Revision 1 has a 16-column line text and an 8-column station number with no decimals. Revision 2
// has a 10-column line field and a 10.2 number followed by two spaces. Both go on with the index
// character, a 2-column code, statics, depth, easting, northing and tail, and each record ends in
// CR LF itself.
constexpr const char* kRecordRevision1 = "R%16s%8.0f%c%2s%14s%4s%9.1f%10.1f%15s\r\n";
constexpr const char* kRecordRevision2 = "R%10s%10.2f  %c%2s%14s%6s%9.1f%10.1f%15s\r\n";
// The code of a receiver that no transponder or interpolation positioned.
constexpr const char* kUnpositionedCode = "KL";

// Indexed by the Interpolation option after WriteOutputSps has clamped it.
const char* const kInterpolationTexts[3] = {"None", "Unsolved receivers", "All receivers"};

// Short form of the general number format used in file names and report lines.
std::string G(double value) {
    return FormatGeneral(value);
}

// Appends printf output to a buffer that keeps its capacity from one record
// to the next. The caller holds a CLocaleScope.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first attempt formats into a stack buffer through a copy of the argument list, because a
    // va_list can be used only once; args is kept for the retry.
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // n is the full length that printf wanted, so a result below 256 characters fitted and is
    // appended directly.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(args);
}

// A fixed character field of a record as text, never reading past its end.
template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte with no NUL still gives all N
    // characters.
    return std::string_view(field, strnlen(field, N));
}

// The H records of the first receiver file, without its H00 line, read from
// the start while lines begin with "H". None when the file cannot be opened.
std::vector<std::string> ReceiverFileHeaderLines(const std::string& path) {
    std::vector<std::string> lines;
    // An empty path, as when no receiver files are listed, gives no header lines.
    if (path.empty())
        return lines;
    int errorNumber = 0;
    // A source that fails to open gives no lines; the quiet open shows no box, and errorNumber is
    // not read.
    auto source = Domain::OpenDataSourceQuietly(path, kRecordLineLength, &errorNumber);
    if (!source)
        return lines;
    RecordLineReader reader(*source);
    std::string_view line;
    while (reader.ReadRecordLine(line)) {
        // The first empty line, or the first line that is not an H record, ends the header, so H
        // records that come after data are not copied.
        if (line.empty() || line[0] != 'H')
            break;
        // The file's own H00 line is dropped because every output file starts with the H00 line of
        // its own revision.
        if (line.substr(0, 3) == "H00")
            continue;
        lines.emplace_back(line);
    }
    return lines;
}

// The whole header as written: every line padded to 80 columns, CR LF.
std::string HeaderText(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        if (line.size() < 80)
            out.append(80 - line.size(), ' ');
        out += "\r\n";
    }
    return out;
}

// The path made absolute, so a box does not leave the user to guess what a
// relative output folder was relative to.
std::string WholePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    // If absolute fails, the path is shown as given; otherwise lexically_normal removes "." and
    // ".." parts.
    return ec ? path : whole.lexically_normal().string();
}

// One output file: through the safe writer, its failures noted in the
// report and the first one shown to the user.
struct FileFailures {
    bool any = false;
    bool shown = false;
    void Note(const std::string& path, int errorNumber) {
        any = true;
        // Only the first failure raises a box, so a run with many unwritable files shows a single
        // box; every failure still sets any and gets its own report line from the caller.
        if (!shown) {
            shown = true;
            ShowFileError(WholePath(path), errorNumber);
        }
    }
};

} // namespace

int32_t InterpFieldValue(std::string_view text) {
    const double v = AtofDot(text);
    // Text that is not a positive finite number gives 0. Fractions are cut toward zero, so "3.7"
    // gives 3, and values from kMaxInterpModel upward give kMaxInterpModel.
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return v >= kMaxInterpModel ? kMaxInterpModel : static_cast<int32_t>(v);
}

output_sps_options_struct OutputSpsOptionsFromParms(const lodrex_parms_struct& parms,
                                                    int32_t transponderMatching) {
    output_sps_options_struct o;
    o.Output_Folder = parms.Output_Folder;
    o.Suffix = parms.Suffix;
    o.SPS_Output_Format = parms.SPS_Output_Format;
    o.Output_Receivers = parms.Output_Receivers;
    o.Interpolation = parms.Interpolation;
    // The model and order are clamped to 0..kMaxInterpModel, so out-of-range numbers from a
    // project file do not reach the interpolation.
    o.Interp_Model = std::clamp(parms.Interp_Model, 0, kMaxInterpModel);
    o.Interp_Poly_Order = std::clamp(parms.Interp_Poly_Order, 0, kMaxInterpModel);
    o.Interpolate_Distance = parms.Interpolate_Distance;
    o.Extrapolate_Distance = parms.Extrapolate_Distance;
    o.Index_Override = parms.Index_Override;
    o.Instr_Codes = parms.Instr_Codes;
    // The header lines come from the first receiver file in the list; with no receiver files,
    // Header_File stays empty.
    if (!parms.Rx_Files.empty())
        o.Header_File = JoinPath(parms.Rx_Folder, parms.Rx_Files.front());
    o.Transponder_Matching = transponderMatching;
    return o;
}

bool FormatField10(double value, std::string& text) {
    // Fewer decimals for larger values keep the text within 10 columns: 12345678.9 (at least
    // 10,000,000) gets one decimal and 123456789 gets none. Text that is still wider, such as a
    // long negative value, is cut to its first 10 characters and false is returned.
    if (value >= 100000000.0)
        text = Format("%10.0f", value);
    else if (value >= 10000000.0)
        text = Format("%10.1f", value);
    else
        text = Format("%10.2f", value);
    if (text.size() > 10) {
        text.resize(10);
        return false;
    }
    return true;
}

bool StationIndexCharacter(const std::string& overrideText, char& index) {
    // More than two characters can name no index.
    if (overrideText.size() > 2)
        return false;
    if (overrideText.empty()) {
        index = '1';
        return true;
    }
    const char first = overrideText[0];
    // A leading digit makes the text a number that picks a character from kIndexCharacters: "2"
    // gives kIndexCharacters[2]. Any other first character is used as the index itself.
    if (first >= '0' && first <= '9') {
        const int k = AtoiDot(overrideText);
        if (k < 0 || k > kMaxStationIndex)
            return false;
        index = kIndexCharacters[k];
        return true;
    }
    index = first;
    return true;
}

bool CheckIndexOverride(const std::string& text) {
    char index = 0;
    if (StationIndexCharacter(text, index))
        return true;
    // The refusal box is shown here, so the caller only needs the result.
    WarningBox(kStationIndexRefusedText);
    return false;
}

bool IsValidInstrumentCode(const std::string& code) {
    return code.size() <= kInstrumentCodeLength;
}

CodeEntry DefineInstrumentCode(std::vector<std::string>& codes, const std::string& answer) {
    // An empty answer adds nothing and shows no box.
    if (answer.empty())
        return CodeEntry::Ignored;
    if (!IsValidInstrumentCode(answer)) {
        WarningBox(kInstrumentCodeRefusedText);
        return CodeEntry::Refused;
    }
    if (!CanAddInstrumentCodes(codes))
        return CodeEntry::Full;
    std::string code = answer;
    // A one-character code is padded with a space, so it fills both characters of the record's %2s
    // code field.
    if (code.size() == 1)
        code += ' ';
    codes.push_back(code);
    return CodeEntry::Added;
}

int AddInstrumentCodes(std::vector<std::string>& codes, const std::vector<std::string>& selected) {
    if (selected.empty()) {
        InfoBox("Select instrument codes in input list");
        return 0;
    }
    int added = 0;
    // Codes are added in selection order until the list is full, each cut to
    // kInstrumentCodeLength, so the count returned can be below the size of the selection.
    for (const std::string& code : selected) {
        if (!CanAddInstrumentCodes(codes))
            break;
        codes.push_back(code.substr(0, kInstrumentCodeLength));
        ++added;
    }
    return added;
}

bool CanAddInstrumentCodes(const std::vector<std::string>& codes) {
    return codes.size() < kMaxInstrumentCodes;
}

std::string OutputSpsFileName(const std::string& folder, double line, const std::string& suffix,
                              bool transponders) {
    // The name is [Transponder.]<line>[.<suffix>].R01, and an empty suffix adds no dot.
    std::string name = transponders ? "Transponder." : "";
    name += G(line);
    if (!suffix.empty())
        name += "." + suffix;
    name += ".R01";
    return JoinPath(folder, name);
}

// ---------------------------------------------------------------------------

namespace {

// Everything one run of the command needs, so the two modes read as the steps
// they are.
class OutputSpsWriter {
public:
    OutputSpsWriter(ReceiverVector& receivers, const LineIndex& receiverLineIndex,
                    ReceiverVector& transponders, const LineIndex& transponderLineIndex,
                    const output_sps_options_struct& options, int revision, char stationIndex)
        : receivers_(receivers), receiverLineIndex_(receiverLineIndex), transponders_(transponders),
          transponderLineIndex_(transponderLineIndex), options_(options), revision_(revision),
          stationIndex_(stationIndex) {}

    std::vector<std::string> report;
    std::vector<std::string> files;
    FileFailures failures;

    void WriteTransponderFiles(const std::string& header);
    void WriteReceiverFiles(const std::string& header, int n, int order);

private:
    // Positions the receivers of receiver line entry e from transponder line
    // entry t; returns the interpolated count and fills notInterpolated.
    int PositionLine(int e, int t, int n, int order, std::vector<std::string>& notInterpolated);
    void AppendReceiverRecords(const receiver_struct& r, int recordIndex, std::string& out);
    bool Commit(SafeFileWriter& writer);

    ReceiverVector& receivers_;
    const LineIndex& receiverLineIndex_;
    ReceiverVector& transponders_;
    const LineIndex& transponderLineIndex_;
    const output_sps_options_struct& options_;
    const int revision_;
    const char stationIndex_;
    TransponderOffsetIndex offsets_;
    std::string lineField_;
    std::string record_;
};

// A committed file joins files. A failed commit gets a report line and a file box, and its caller
// then skips the line's summary.
bool OutputSpsWriter::Commit(SafeFileWriter& writer) {
    if (writer.Commit()) {
        files.push_back(writer.Path());
        return true;
    }
    report.push_back("Error writing " + writer.Path());
    failures.Note(writer.Path(), writer.ErrorNumber());
    return false;
}

void OutputSpsWriter::WriteTransponderFiles(const std::string& header) {
    const int count = static_cast<int>(transponders_.size());
    for (const line_struct& entry : transponderLineIndex_) {
        SafeFileWriter writer(
            OutputSpsFileName(options_.Output_Folder, entry.line, options_.Suffix, true));
        if (!writer.Open()) {
            report.push_back("Error writing " + writer.Path());
            failures.Note(writer.Path(), writer.ErrorNumber());
            continue;
        }
        Ui::Bridge().SetStatusText("Writing " + writer.Path());
        writer.Write(header);
        int written = 0;
        // The entry's range is clamped to the vector, so an index entry that reaches past the
        // transponders reads nothing beyond them.
        const int first = std::max(entry.first, 0);
        const int last = std::min(entry.last, count - 1);
        for (int k = first; k <= last; ++k) {
            receiver_struct& t = transponders_[static_cast<std::size_t>(k)];
            if (!t.result_valid)
                continue;
            // water_depth is set from the solved depth before FormatSpsWaterDepth, which is given
            // the record index and the vector rather than the value.
            t.water_depth = static_cast<float>(t.current_depth);
            const std::string depth = FormatSpsWaterDepth(k, revision_, transponders_);
            record_.clear();
            // Both revisions get the 10.2 line text here, and revision 1 right-aligns it in its 16
            // columns. For transponders the index character is a space and the code, statics and
            // tail are empty.
            lineField_ = Format("%10.2f", t.line);
            if (revision_ == 1)
                AppendFormat(record_, kRecordRevision1, lineField_.c_str(), t.number, ' ', "", "",
                             depth.c_str(), t.current_easting, t.current_northing, "");
            else
                AppendFormat(record_, kRecordRevision2, lineField_.c_str(), t.number, ' ', "", "",
                             depth.c_str(), t.current_easting, t.current_northing, "");
            writer.Write(record_);
            ++written;
        }
        if (!Commit(writer))
            continue;
        report.push_back("Line: " + G(entry.line));
        report.push_back("Number of transponders output: " + std::to_string(written));
    }
}

int OutputSpsWriter::PositionLine(int e, int t, int n, int order,
                                  std::vector<std::string>& notInterpolated) {
    const line_struct& entry = receiverLineIndex_[static_cast<std::size_t>(e)];
    const line_struct& tEntry = transponderLineIndex_[static_cast<std::size_t>(t)];
    const int first = std::max(entry.first, 0);
    const int last = std::min(entry.last, static_cast<int>(receivers_.size()) - 1);
    int interpolated = 0;
    for (int i = first; i <= last; ++i) {
        receiver_struct& r = receivers_[static_cast<std::size_t>(i)];
        // Every receiver of the line is first reset to its preplot position and marked
        // unpositioned, so output fields from an earlier run do not carry over.
        r.status = 1;
        r.output_positioned = false;
        r.output_easting = r.preplot_easting;
        r.output_northing = r.preplot_northing;
        r.output_depth = r.preplot_depth;
        // A depth that the receiver file left blank stays blank: its preplot
        // depth holds 0 then, which is no depth at all.
        r.water_depth = r.depth_known ? static_cast<float>(r.preplot_depth) : kMissingFloat;

        // A receiver whose place on the cable is unknown is at no transponder,
        // not at one whose offset happens to be unknown as well.
        const int k = r.cable_offset == kMissingDouble
                          ? -1
                          : FindReceiverAtOffset(e, i, receiverLineIndex_, transponderLineIndex_,
                                                 receivers_, transponders_, offsets_);
        // Only a transponder with status kRxSolved passes on its position and depth; otherwise the
        // receiver keeps its preplot values.
        if (k >= 0 && transponders_[static_cast<std::size_t>(k)].status == kRxSolved) {
            const receiver_struct& tr = transponders_[static_cast<std::size_t>(k)];
            r.output_easting = tr.current_easting;
            r.output_northing = tr.current_northing;
            r.output_depth = tr.current_depth;
            r.water_depth = static_cast<float>(tr.current_depth);
            r.output_positioned = true;
        }

        // Unsolved mode interpolates only the receivers that no transponder placed. All mode
        // interpolates every receiver, and a successful interpolation replaces a transponder
        // match's position.
        const bool interpolate =
            (options_.Interpolation == kInterpolationUnsolved && !r.output_positioned) ||
            options_.Interpolation == kInterpolationAll;
        if (!interpolate)
            continue;
        int wFirst = -1, wLast = -1;
        // SelectInterpolationWindow picks transponder indexes wFirst..wLast for receiver i. When
        // IsWithinInterpolationLimit refuses them, the receiver keeps its values from above and
        // gets no warning line.
        SelectInterpolationWindow(i, t, wFirst, wLast, options_.Interp_Model, transponderLineIndex_,
                                  receivers_, transponders_, offsets_);
        if (!IsWithinInterpolationLimit(
                transponders_, r, wFirst, wLast, options_.Interpolate_Distance,
                options_.Extrapolate_Distance, options_.Transponder_Matching))
            continue;
        bool positionDone = false, depthDone = false;
        // The receiver range i..i asks for this one receiver only. The results land in its
        // current_easting, current_northing and current_depth, which are copied to the output
        // fields only when the matching flag is set.
        InterpolateAlongLine(transponders_, wFirst, wLast, n, tEntry.first, tEntry.last, receivers_,
                             i, i, order, positionDone, depthDone);
        if (positionDone) {
            r.output_easting = r.current_easting;
            r.output_northing = r.current_northing;
            r.status = kRxInterpolated;
            r.output_positioned = true;
            ++interpolated;
        } else {
            notInterpolated.push_back("Line " + G(r.line) + " ID " + G(r.number));
        }
        if (depthDone) {
            r.output_depth = r.current_depth;
            r.water_depth = static_cast<float>(r.current_depth);
        } else {
            r.water_depth = kMissingFloat;
        }
    }
    return interpolated;
}

void OutputSpsWriter::AppendReceiverRecords(const receiver_struct& r, int recordIndex,
                                            std::string& out) {
    const std::string depth = FormatSpsWaterDepth(recordIndex, revision_, receivers_);
    const std::string_view statics = FieldText(r.static_to_uphole_text);
    const std::string_view tail = FieldText(r.tail_text);
    // The records take NUL-terminated texts.
    char staticsText[sizeof r.static_to_uphole_text];
    char tailText[sizeof r.tail_text];
    CopyToCharBuffer(statics, staticsText, sizeof staticsText);
    CopyToCharBuffer(tail, tailText, sizeof tailText);
    char lineText[sizeof r.line_text];
    // Revision 1 takes the line as the receiver file's own text. Revision 2 formats the number
    // into lineField_ and keeps the 10-character cut when FormatField10 returns false.
    if (revision_ == 1)
        CopyToCharBuffer(FieldText(r.line_text), lineText, sizeof lineText);
    else
        FormatField10(r.line, lineField_);

    // Each configured instrument code gives one record, all at the same position; an unpositioned
    // receiver carries kUnpositionedCode in each of its records.
    for (const std::string& outputCode : options_.Instr_Codes) {
        const char* code = r.output_positioned ? outputCode.c_str() : kUnpositionedCode;
        if (revision_ == 1)
            AppendFormat(out, kRecordRevision1, lineText, r.number, stationIndex_, code,
                         staticsText, depth.c_str(), r.output_easting, r.output_northing, tailText);
        else
            AppendFormat(out, kRecordRevision2, lineField_.c_str(), r.number, stationIndex_, code,
                         staticsText, depth.c_str(), r.output_easting, r.output_northing, tailText);
    }
}

void OutputSpsWriter::WriteReceiverFiles(const std::string& header, int n, int order) {
    // The offset index is built from the transponders once per run, before any line's receivers
    // are matched through it.
    offsets_.Build(transponders_, transponderLineIndex_);
    std::vector<std::string> notInterpolated;
    const int lines = static_cast<int>(receiverLineIndex_.size());
    for (int e = 0; e < lines; ++e) {
        const line_struct& entry = receiverLineIndex_[static_cast<std::size_t>(e)];
        // A receiver line with no matching transponder line gets a report line and no file.
        const int t = FindLineIndex(e, receiverLineIndex_, transponderLineIndex_);
        if (t < 0) {
            report.push_back("Receiver line " + G(entry.line) + " has no transponders");
            continue;
        }
        notInterpolated.clear();
        // Receivers are positioned before the file is opened, so the receivers of a line whose
        // file cannot open are still updated in memory.
        const int interpolated = PositionLine(e, t, n, order, notInterpolated);

        SafeFileWriter writer(
            OutputSpsFileName(options_.Output_Folder, entry.line, options_.Suffix, false));
        if (!writer.Open()) {
            report.push_back("Error writing " + writer.Path());
            failures.Note(writer.Path(), writer.ErrorNumber());
            continue;
        }
        Ui::Bridge().SetStatusText("Writing " + writer.Path());
        writer.Write(header);
        int written = 0;
        const int first = std::max(entry.first, 0);
        const int last = std::min(entry.last, static_cast<int>(receivers_.size()) - 1);
        for (int i = first; i <= last; ++i) {
            const receiver_struct& r = receivers_[static_cast<std::size_t>(i)];
            // In solved-receivers mode, unpositioned receivers are left out; other modes write
            // them with the unpositioned code.
            if (options_.Output_Receivers == kOutputSolvedReceivers && !r.output_positioned)
                continue;
            record_.clear();
            AppendReceiverRecords(r, i, record_);
            // A failed write of one receiver's records is reported and not counted, and the loop
            // goes on with the next receiver.
            if (!writer.Write(record_)) {
                report.push_back("ERROR: Line " + G(entry.line) + "Receiver " + G(r.number));
                continue;
            }
            ++written;
        }
        if (!Commit(writer))
            continue;
        report.push_back("Line: " + G(entry.line));
        report.push_back("Number of receivers output: " + std::to_string(written));
        report.push_back("Number of receivers interpolated/extrapolated: " +
                         std::to_string(interpolated));
        if (!notInterpolated.empty()) {
            report.push_back("WARNING: Receivers not interpolated:");
            report.insert(report.end(), notInterpolated.begin(), notInterpolated.end());
        }
    }
}

} // namespace

bool AnyTransponderSolved(const ReceiverVector& transponders) {
    return std::any_of(transponders.begin(), transponders.end(),
                       [](const receiver_struct& t) { return t.status == kRxSolved; });
}

OutputSpsResult WriteOutputSps(ReceiverVector& receivers, const LineIndex& receiverLineIndex,
                               ReceiverVector& transponders, const LineIndex& transponderLineIndex,
                               const output_sps_options_struct& options,
                               int32_t& firstReceiverRevision, bool inputsStale,
                               const ReportClock& clock,
                               const std::function<void()>& showReceiverPage) {
    OutputSpsResult result;
    // The files must describe the inputs that were computed: inputs changed
    // since then would give headers and records from different surveys, and
    // reading them again would drop the results.
    if (inputsStale) {
        InfoBox(kOutputInputsStaleText);
        return result;
    }
    if (receivers.empty()) {
        InfoBox("No receivers");
        return result;
    }
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // Out-of-range option numbers are clamped, so Output_Receivers and Interpolation always select
    // a known mode.
    const int mode =
        std::clamp<int32_t>(options.Output_Receivers, kOutputAllReceivers, kOutputTransponders);
    const int interpolation =
        std::clamp<int32_t>(options.Interpolation, kInterpolationNone, kInterpolationAll);
    // Any format other than 1 writes revision 2, and the revision chosen is passed back through
    // firstReceiverRevision.
    const int revision = options.SPS_Output_Format == 1 ? 1 : 2;
    firstReceiverRevision = revision;

    if (options.Instr_Codes.empty()) {
        if (showReceiverPage)
            showReceiverPage();
        InfoBox("No output components configured");
        return result;
    }
    // Values a project file may hold although the panel refuses them: a
    // wrong station index or a code wider than its two columns would spoil
    // every record, so nothing is written.
    char stationIndex = '1';
    if (!StationIndexCharacter(options.Index_Override, stationIndex)) {
        WarningBox(kStationIndexRefusedText);
        return result;
    }
    for (const std::string& code : options.Instr_Codes) {
        if (!IsValidInstrumentCode(code)) {
            WarningBox(kInstrumentCodeRefusedText);
            return result;
        }
    }

    if (!options.Output_Folder.empty()) {
        // A failure shows later, when the files do not open.
        std::error_code ec;
        std::filesystem::create_directories(options.Output_Folder, ec);
    }

    // Files without a computed position would replace good ones unnoticed
    // (after a reading that gave no results, say): asked first, No by
    // default.
    if (!AnyTransponderSolved(transponders) &&
        WarningBox(kNoTransponderSolvedText, Ui::mbYesNo | Ui::mbDefaultSecond) != Ui::idYes)
        return result;

    const bool transponderMode = mode == kOutputTransponders;
    const LineIndex& lines = transponderMode ? transponderLineIndex : receiverLineIndex;
    // One existing file is enough to ask once for the whole run; a Yes ends the search, and every
    // existing file is then replaced.
    for (const line_struct& entry : lines) {
        if (FileExists(OutputSpsFileName(options.Output_Folder, entry.line, options.Suffix,
                                         transponderMode))) {
            if (WarningBox("Files exist ... replace existing files?", Ui::mbYesNo) != Ui::idYes)
                return result;
            break;
        }
    }
    // From here on the run counts as having run, even if every file then fails.
    result.ran = true;

    // Numbers in every record and report line are written with ".".
    CLocaleScope cLocale;
    // The writer keeps references to the vectors and options, so they must outlive it; it lives
    // only within this call.
    OutputSpsWriter writer(receivers, receiverLineIndex, transponders, transponderLineIndex,
                           options, revision, stationIndex);
    std::vector<std::string>& report = writer.report;
    report.push_back("Tessaline - Lodrex ver. " + ProductVersionText());
    report.push_back("Output SPS Receiver file");
    report.push_back(FormatReportDateTime(clock ? clock() : CurrentLocalTime()));
    report.push_back("");

    // n is the number of transponders in the model, at least 2, and the order is at most n - 1.
    // Example: Interp_Model 4 with Interp_Poly_Order 5 gives n 4 and order 3, reported as
    // polynomial; Interp_Model 0 or 2 gives n 2, reported as linear.
    const int n = std::max(2, static_cast<int>(options.Interp_Model));
    const int order = std::min(n - 1, static_cast<int>(options.Interp_Poly_Order));
    if (!transponderMode) {
        report.push_back(std::string("Interpolation: ") + kInterpolationTexts[interpolation]);
        if (interpolation != kInterpolationNone) {
            if (n > 2) {
                report.push_back("Interpolation method: polynomial");
                report.push_back("Number of transponders used in polynomial model: " +
                                 std::to_string(n));
                report.push_back("Nominal polynomial order: " + std::to_string(order));
            } else {
                report.push_back("Interpolation method: linear (nearest two transponders)");
            }
            report.push_back("Maximum extrapolation distance: " + G(options.Extrapolate_Distance));
        } else {
            WarningBox("If using acoustic transponders then positions output will be for "
                       "transponders not receivers");
        }
        // The empty line before the codes is a line of its own, so that the
        // file keeps CR LF line ends throughout.
        report.push_back("");
        report.push_back("Instrument codes:");
        for (const std::string& code : options.Instr_Codes)
            report.push_back(code);
        report.push_back(std::string("SPS format revision: ") + (revision == 1 ? "1.0" : "2.1"));
    }
    report.push_back(std::string("Station index: ") + stationIndex);

    // Transponder files carry only the H00 line; receiver files add the first receiver file's H
    // records after it.
    std::vector<std::string> headerLines{revision == 1 ? kH00Revision1 : kH00Revision2};
    if (!transponderMode) {
        std::vector<std::string> fileLines = ReceiverFileHeaderLines(options.Header_File);
        headerLines.insert(headerLines.end(), fileLines.begin(), fileLines.end());
    }
    const std::string header = HeaderText(headerLines);

    if (transponderMode)
        writer.WriteTransponderFiles(header);
    else
        writer.WriteReceiverFiles(header, n, order);
    result.files = writer.files;

    std::string text;
    for (const std::string& line : report) {
        text += line;
        text += "\r\n";
    }
    // The run report gets its own numbered name, chosen from the OutputReport base in the output
    // folder.
    const std::string reportPath =
        NumberedFileName(JoinPath(options.Output_Folder, "OutputReport"), "txt", 0);
    if (WriteFileSafely(reportPath, text))
        result.reportPath = reportPath;
    // allWritten needs every output file committed and the report written.
    result.allWritten = !writer.failures.any && !result.reportPath.empty();
    return result;
}
