#pragma once
// The compute report: the text file that documents a computation (which
// option sets and rejection limits the solved transponders used, then one
// line per computed transponder), and the date line that it shares with the
// Output SPS report.
//
// The report lines themselves are made by the compute run; this unit writes
// the head, the option tables and the table header above them. Main thread
// only, while no run is under way or while the run waits.
#include "engine/Computeparms.h"
#include "input/Fbfiles.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Where report heads take the current local time from. Tests install a fixed
// time; only the year, month, day, hour and minute fields are read (the
// weekday is worked out from the date).
using ReportClock = std::function<std::tm()>;
// The local time now.
std::tm CurrentLocalTime();

// "dddd dd mmmm yyyy - hh:nnam/pm" in English, whatever the desktop's
// language: "Thursday 07 March 2024 - 02:05pm". The hour is on the 12-hour
// clock (00:xx is 12:xxam, 12:xx is 12:xxpm).
std::string FormatReportDateTime(const std::tm& time);

// The compute report's file: the numbered name a run chose ("fbreport.NN.txt"
// in the output folder, the lowest number whose file did not exist) and
// whether this program has written that file since. A name not yet written
// is checked again when the report is written, so a file that appeared in the
// meantime is never overwritten; once written, pressing Report again
// rewrites the same file.
struct ComputeReportName {
    std::string base;      // output folder + "/fbreport"
    std::string file_name; // base + ".NN.txt"
    bool written = false;
};

inline constexpr const char* kComputeReportBaseName = "fbreport";

// Chooses the name in a folder (at Start of a new report list and whenever the
// output folder is edited).
ComputeReportName ChooseComputeReportName(const std::string& outputFolder);

// Writes the compute report (CR LF line ends, C-locale numbers) through the
// safe writer:
//   name          the file; chosen anew from its base when not yet written
//                 and a file of that name exists now; marked written on success
//   parmsSets     the registered parameter sets; their in-use flags are set
//                 from the set codes of the result-valid transponders
//   limitSets     the registered rejection-limit sets, likewise
//   transponders  read: result-valid flag and set code
//   reportLines   the compute run's lines, in list order
//   clock         the time of the head
// False, after the file-error box, when the file cannot be written; the old
// file (if any) is left whole and the caller keeps its list.
bool WriteComputeReport(ComputeReportName& name, std::vector<compute_parms_struct>& parmsSets,
                        std::vector<rejection_parms_struct>& limitSets,
                        const ReceiverVector& transponders,
                        const std::vector<std::string>& reportLines,
                        const ReportClock& clock = CurrentLocalTime);

// The report's bytes as WriteComputeReport writes them (the in-use flags must
// have been set already). For tests and previews.
std::string ComputeReportText(const std::vector<compute_parms_struct>& parmsSets,
                              const std::vector<rejection_parms_struct>& limitSets,
                              const std::vector<std::string>& reportLines, const std::tm& time);

// Clears every in-use flag, then marks the sets named by the set code of each
// transponder whose result-valid flag is set. Codes naming a set outside the
// arrays mark nothing.
void MarkSetsInUse(std::vector<compute_parms_struct>& parmsSets,
                   std::vector<rejection_parms_struct>& limitSets,
                   const ReceiverVector& transponders);

// Lines joined for a file: every LF not already preceded by CR becomes CR LF.
std::string ToCrLf(const std::string& text);
