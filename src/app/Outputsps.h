#pragma once
// The Output SPS command: the survey's result as SPS receiver files, one per
// line, and the numbered output report beside them.
//
// Receiver modes ("All receivers", "Solved/Interpolated receivers"): one file
// per receiver line that has transponders, one R record per receiver and
// instrument code. A receiver takes the position of the solved transponder at
// its cable offset, or is interpolated along its line between solved
// transponders, or keeps its preplot position with the code "KL".
// "Transponders" mode: one file per transponder line, one R record per solved
// transponder.
//
// Every file goes through the safe writer (a temporary file renamed over the
// old one), lines end with CR LF, numbers are written in the C locale. Main
// thread only, while no compute run is under way or while the run waits (the
// writer reads the transponders' results and, in the "Transponders" mode,
// writes their water depth); the caller ensures that.
//
// Units: metres for positions, depths, cable offsets and distances.
#include "app/Outputreport.h"
#include "input/Fbfiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct lodrex_parms_struct;

// Output modes and interpolation choices, as the Output panel's lists index them.
inline constexpr int kOutputAllReceivers = 0;
inline constexpr int kOutputSolvedReceivers = 1;
inline constexpr int kOutputTransponders = 2;
inline constexpr int kInterpolationNone = 0;
inline constexpr int kInterpolationUnsolved = 1;
inline constexpr int kInterpolationAll = 2;

// At most this many instrument codes, each of at most two characters.
inline constexpr std::size_t kMaxInstrumentCodes = 10;
inline constexpr std::size_t kInstrumentCodeLength = 2;
// The highest station index: the index table has 36 characters, 0 to 35.
inline constexpr int kMaxStationIndex = 35;

// The values of the Output panel that the command uses (their project keys).
struct output_sps_options_struct {
    std::string Output_Folder;            // created with its parents when missing
    std::string Suffix;                   // "" for none
    int32_t SPS_Output_Format = 2;        // 1 revision 1.0, any other value 2.1
    int32_t Output_Receivers = 0;         // kOutputAllReceivers .. kOutputTransponders
    int32_t Interpolation = 0;            // kInterpolationNone .. kInterpolationAll
    int32_t Interp_Model = 5;             // transponders in the interpolating model
    int32_t Interp_Poly_Order = 4;        // nominal order of the interpolating polynomial
    double Interpolate_Distance = 350;    // limit between the model's end transponders
    double Extrapolate_Distance = 50;     // limit outside them
    std::string Index_Override = "1";     // station index text, at most two characters
    std::vector<std::string> Instr_Codes; // codes to write, in order
    // The first receiver file of the receiver page's "Files Used" list (full
    // path), whose H records head the files of the receiver modes; "" for none.
    std::string Header_File;
    // Matching of the last data-file reading: 0 by cable offset, 1 by ID number.
    int32_t Transponder_Matching = 0;
};

// The model size and polynomial order edits of the Output panel take at most
// this many digits.
inline constexpr int kInterpFieldDigits = 6;
// The value of one of those two edits: the number within 0 .. kMaxInterpModel
// (the largest model a project file keeps), so that no text can overflow the
// record's int32; empty text is 0.
int32_t InterpFieldValue(std::string_view text);

// The options from the project record (the form copied into it first): the
// output settings, the receiver folder's first used file and the matching
// mode of the last data-file reading. The model size and polynomial order are
// taken within 0 .. kMaxInterpModel, whatever the record holds.
output_sps_options_struct OutputSpsOptionsFromParms(const lodrex_parms_struct& parms,
                                                    int32_t transponderMatching);

struct OutputSpsResult {
    // Past every check and the replace question: files were (attempted to be)
    // written and the report made.
    bool ran = false;
    // Every output file and the report were written: the outputs are no longer
    // pending (the Output SPS button goes back to black and regular).
    bool allWritten = false;
    // The report as written, for the text window; "" when it was not written.
    std::string reportPath;
    // Output files written, in order.
    std::vector<std::string> files;
};

// Runs the Output SPS command on the survey that the last reading of the
// inputs left:
//   receivers, receiverLineIndex        all receivers (preplot), line-ordered,
//                                       and their line index; the receivers of
//                                       every line with transponders get their
//                                       output fields, status and water depth
//   transponders, transponderLineIndex  line-ordered, with their results; in
//                                       the "Transponders" mode the solved ones
//                                       get their water depth
//   options                             the Output panel's values
//   firstReceiverRevision               replaced by the chosen revision (1, 2)
//   inputsStale                         the inputs changed since they were read:
//                                       the command refuses to run (the results
//                                       belong to the inputs read, and reading
//                                       again would drop them), telling the user
//   clock                               the report's date and time
//   showReceiverPage                    brings the receiver page forward before
//                                       the "no output components" message
// A file that cannot be written is named in its error box by its whole path
// (a relative output folder is relative to the working folder, not to the
// project).
// The status-bar text is set to "Writing ..." per file; the caller puts its
// own text back afterwards. Messages go through the UI bridge.
OutputSpsResult WriteOutputSps(ReceiverVector& receivers, const LineIndex& receiverLineIndex,
                               ReceiverVector& transponders, const LineIndex& transponderLineIndex,
                               const output_sps_options_struct& options,
                               int32_t& firstReceiverRevision, bool inputsStale,
                               const ReportClock& clock = CurrentLocalTime,
                               const std::function<void()>& showReceiverPage = {});

// Also after a reading that failed: the inputs need not have changed, so the
// text says what to do rather than what happened.
inline constexpr const char* kOutputInputsStaleText =
    "The results do not belong to the inputs as they are set now - read the inputs again and "
    "compute before Output SPS";
// Asked (default No) before anything is written when no transponder is
// solved.
inline constexpr const char* kNoTransponderSolvedText =
    "No transponder is solved: the output files would hold no computed position and replace "
    "any existing ones of the same lines.\n\nWrite them anyway?";
// Whether some transponder is solved (status 3).
bool AnyTransponderSolved(const ReceiverVector& transponders);
inline constexpr const char* kStationIndexRefusedText =
    "Station index must be a number from 0 to 35 or a single character";
inline constexpr const char* kInstrumentCodeRefusedText =
    "Instrument codes have at most 2 characters";

// A value in a 10-character field: "%10.0f" from 100000000 up, "%10.1f" from
// 10000000 up, else "%10.2f"; a longer text is cut to its first 10 characters
// and the result is false (true otherwise).
bool FormatField10(double value, std::string& text);

// The station index character of the override text: "1" when empty; the k-th
// character of the index table when the text starts with a digit (k read
// from the text); else the text's first character. False (and index
// untouched) when k is above 35 or the text is longer than two characters.
bool StationIndexCharacter(const std::string& overrideText, char& index);

// Checks where the values are entered. Each refuses with a warning box and
// returns false; the caller then keeps the previous value.
bool CheckIndexOverride(const std::string& text);
bool IsValidInstrumentCode(const std::string& code); // at most two characters

// The instrument-code list of the Output panel.
// "Define new": an empty answer does nothing (Ignored); a code longer than two
// characters is refused with a warning (Refused); a one-character code is
// padded with a blank; a full list takes nothing (Full). Added otherwise.
enum class CodeEntry { Ignored, Refused, Full, Added };
CodeEntry DefineInstrumentCode(std::vector<std::string>& codes, const std::string& answer);
// "Add from input list": appends the selected input codes in order until the
// list holds ten (codes already present are appended again). With nothing
// selected shows "Select instrument codes in input list". Returns the number
// appended.
int AddInstrumentCodes(std::vector<std::string>& codes, const std::vector<std::string>& selected);
// Whether the two add buttons are enabled: fewer than ten codes.
bool CanAddInstrumentCodes(const std::vector<std::string>& codes);

// The Output SPS file of a line (folder, line in the general form, suffix).
std::string OutputSpsFileName(const std::string& folder, double line, const std::string& suffix,
                              bool transponders);
