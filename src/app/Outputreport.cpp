/*
 * Builds and writes the compute report: a version and date head, then one option table per kind of
 * set with a 12-column field for each set in use, then the transponder table header and the run's
 * lines, all with CR LF ends. WriteComputeReport marks the in-use flags on copies of the sets and
 * renders the text from those copies. Only after the safe writer succeeds does it mark the
 * caller's own sets and set the name as written. FormatReportDateTime also gives the date line of
 * the Output SPS report.
 */
#include "app/Outputreport.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <chrono>
#include <cmath>
#include <cstddef>

std::tm CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form: it fills a tm owned by the caller rather than a
    // shared static one.
    localtime_r(&now, &local);
    return local;
}

std::string FormatReportDateTime(const std::tm& time) {
    static constexpr const char* kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
    static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
    // The weekday from the date itself, so a caller's broken-down time need
    // not carry a consistent tm_wday.
    using namespace std::chrono;
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. An impossible date such
    // as 31 February fails ok() and leaves the day name empty, so no weekday is read from it.
    const year_month_day date{year{time.tm_year + 1900},
                              month{static_cast<unsigned>(time.tm_mon + 1)},
                              day{static_cast<unsigned>(time.tm_mday)}};
    const char* dayName = "";
    if (date.ok())
        dayName = kDays[weekday{sys_days{date}}.c_encoding()];
    const char* monthName = (time.tm_mon >= 0 && time.tm_mon < 12) ? kMonths[time.tm_mon] : "";
    // Example: tm_hour 0 gives 0, turned into 12, with "am"; 12 gives 0, turned into 12, with
    // "pm"; 14 gives 2 with "pm".
    int hour12 = time.tm_hour % 12;
    if (hour12 == 0)
        hour12 = 12;
    return Format("%s %02d %s %04d - %02d:%02d%s", dayName, time.tm_mday, monthName,
                  time.tm_year + 1900, hour12, time.tm_min, time.tm_hour < 12 ? "am" : "pm");
}

ComputeReportName ChooseComputeReportName(const std::string& outputFolder) {
    ComputeReportName name;
    name.base = JoinPath(outputFolder, kComputeReportBaseName);
    name.file_name = NumberedFileName(name.base, "txt", 0);
    // The name starts as not written, so WriteComputeReport checks for the file again before its
    // first write.
    name.written = false;
    return name;
}

std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Checking the previous character leaves existing CR LF pairs as they are: "a\r\nb\n"
        // becomes "a\r\nb\r\n", with no doubled CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

void MarkSetsInUse(std::vector<compute_parms_struct>& parmsSets,
                   std::vector<rejection_parms_struct>& limitSets,
                   const ReceiverVector& transponders) {
    // All flags are cleared first, so a set that no valid result uses any more does not stay
    // marked from an earlier call.
    for (compute_parms_struct& p : parmsSets)
        p.In_Use = false;
    for (rejection_parms_struct& r : limitSets)
        r.In_Use = false;
    for (const receiver_struct& t : transponders) {
        // Results restored from a statistics file name no set.
        if (!t.result_valid || !SetCodeNamesSets(t.set_code))
            continue;
        const int64_t p = SetCodeParmsIndex(t.set_code);
        const int64_t r = SetCodeLimitsIndex(t.set_code);
        // Negative or too-large indexes are skipped, so a set code that names an unregistered set
        // marks nothing and never writes out of range.
        if (p >= 0 && p < static_cast<int64_t>(parmsSets.size()))
            parmsSets[static_cast<std::size_t>(p)].In_Use = true;
        if (r >= 0 && r < static_cast<int64_t>(limitSets.size()))
            limitSets[static_cast<std::size_t>(r)].In_Use = true;
    }
}

namespace {

// The four 12-character texts that stand in a field as they are.
constexpr const char* kFromInput = "  from input";
// Like kFromInput, exactly 12 characters, so it fills a field in line with the %12 numeric
// columns.
constexpr const char* kComputed = "    computed";
constexpr const char* kFromFile = "   from file";

const char* TestTypeText(int32_t testType) {
    switch (testType) {
    case 0:
        return "None";
    case 1:
        return "Auto Rej";
    case 2:
        return "Auto Wt";
    default:
        // An unknown test type gives an empty text, which the row's %12s still pads to 12 columns.
        return "";
    }
}

// One option row: a line end (two when spaced), the label in 35 columns, then
// one 12-column field per set in use.
template <class Set, class Field>
void Row(std::string& out, const char* label, const std::vector<Set>& sets, Field field,
         bool spaced = false) {
    // Each row begins with its own line end, so a section title written before it needs none; a
    // spaced row adds a blank line above itself.
    out += spaced ? "\n\n" : "\n";
    out += Format("%35s", label);
    // Only sets with In_Use get a column, but the index passed is the set's position in the whole
    // vector. The Parameter Set row therefore shows the registered numbers, such as 1 and 3 when
    // set 2 is unused.
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i].In_Use)
            out += field(sets[i], static_cast<int>(i));
}

std::string Blank12() {
    // Twelve spaces, for options that do not apply to a set.
    return Format("%12s", " ");
}

} // namespace

std::string ComputeReportText(const std::vector<compute_parms_struct>& parmsSets,
                              const std::vector<rejection_parms_struct>& limitSets,
                              const std::vector<std::string>& reportLines, const std::tm& time) {
    using P = compute_parms_struct;
    using R = rejection_parms_struct;
    std::string out;
    out += Format("Lodrex version: %.2f\n", ProductVersionNumber());
    out += FormatReportDateTime(time);
    out += "\n";

    out += "\nCompute Options:";
    const auto& ps = parmsSets;
    Row(out, "Parameter Set:", ps, [](const P&, int i) { return Format("%12d", i + 1); });
    Row(out, "Polynomial Order:", ps, [](const P& p, int) { return Format("%12d", p.Poly_Order); });
    Row(out, "Min Pick Time (ms):", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Min_Pick_Time)); });
    Row(out, "Max Pick Time (ms):", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Max_Pick_Time)); });
    Row(out, "Cable depth:", ps, [](const P& p, int) {
        // Use_Cable_Depth is tested first, so a set that has both flags set shows "from input".
        return std::string(p.Use_Cable_Depth ? kFromInput
                           : p.Compute_Depth ? kComputed
                                             : kFromFile);
    });
    // The second Cable depth row shows the value only when it was typed in; otherwise the field is
    // blank.
    Row(out, "Cable depth:", ps, [](const P& p, int) {
        return p.Use_Cable_Depth ? Format("%12.1f", double(p.Cable_Depth)) : Blank12();
    });
    Row(out, "Pinger depth:", ps,
        [](const P& p, int) { return std::string(p.Use_Pinger_Depth ? kFromInput : kFromFile); });
    Row(out, "Pinger depth:", ps, [](const P& p, int) {
        return p.Use_Pinger_Depth ? Format("%12.1f", double(p.Pinger_Depth)) : Blank12();
    });
    Row(out, "Acoustic parms.scale:", ps,
        [](const P& p, int) { return Format("%12.3f", double(p.Scale)); });
    Row(out, "FB Observation SD:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Default_Fb_Sd)); });
    Row(out, "Acoustic Observation SD:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Default_Acoustic_Sd)); });
    Row(out, "Bearing Observation SD:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Default_Bearing_Sd)); });
    Row(out, "Turnaround Time:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Tat)); });
    Row(out, "Constrained Observation SD:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Constrained_Sd)); });
    Row(out, "Max. Iterations:", ps,
        [](const P& p, int) { return Format("%12d", p.Max_Iterations); });
    Row(out, "Convergence:", ps,
        [](const P& p, int) { return Format("%12.3f", double(p.Convergence)); });
    Row(out, "Force UV unity:", ps,
        [](const P& p, int) { return Format("%12s", p.Force_Uv ? "On" : "Off"); });
    Row(
        out, "Max Rcvr Separation:", ps,
        [](const P& p, int) { return Format("%12.1f", double(p.Rx_Int)); }, true);
    Row(out, "Statistical Testing:", ps,
        [](const P& p, int) { return Format("%12s", TestTypeText(p.Test_Type)); });
    // Confidence, Power and Critical Value stay blank for sets with no statistical testing
    // (Test_Type 0).
    Row(out, "Confidence:", ps, [](const P& p, int) {
        return p.Test_Type != 0 ? Format("%12.1f", double(p.Confidence)) : Blank12();
    });
    Row(out, "Power:", ps, [](const P& p, int) {
        return p.Test_Type != 0 ? Format("%12.0f", double(p.Power)) : Blank12();
    });
    Row(out, "Critical Value:", ps, [](const P& p, int) {
        return p.Test_Type != 0 ? Format("%12.3f", double(p.Critical_Value)) : Blank12();
    });

    out += "\n\nPosition Rejection Criteria:";
    const auto& rs = limitSets;
    Row(out, "Parameter Set:", rs, [](const R&, int i) { return Format("%12d", i + 1); });
    Row(out, "Max Delta:", rs,
        [](const R& r, int) { return Format("%12.1f", double(r.Max_Delta_Pos)); });
    Row(out, "Max SMA:", rs, [](const R& r, int) { return Format("%12.1f", double(r.Max_Sma)); });
    Row(out, "Max Ext Reliability:", rs,
        [](const R& r, int) { return Format("%12.1f", double(r.Max_Extrel)); });
    Row(out, "Max Unit Variance:", rs,
        [](const R& r, int) { return Format("%12.1f", double(r.Max_Uv)); });
    Row(out, "Max Symmetry:", rs,
        [](const R& r, int) { return Format("%12.1f", double(r.Max_Symmetry)); });

    // The header is fixed text; the report lines after it are appended as they come, one per line.
    out += Format("\n\n%10s %10s %4s %-12s %4s %4s %10s %10s %10s %5s %8s %8s %9s %9s %9s %5s %5s "
                  "%-16s\n",
                  "Line", "Rcvr", "Ndx", "Status", "Comp", "Rej", "dE", "dN", "Unit Var.", "DoF",
                  "Obs Init", "Obs Used", "SMA (95%)", "SDZ (95%)", "Ext. Rel.", "sE", "sN",
                  "Failure Reasons");
    for (const std::string& line : reportLines) {
        out += line;
        out += '\n';
    }
    // CR LF ends are applied to the whole text at the end, so the rows above can use plain "\n".
    return ToCrLf(out);
}

bool WriteComputeReport(ComputeReportName& name, std::vector<compute_parms_struct>& parmsSets,
                        std::vector<rejection_parms_struct>& limitSets,
                        const ReceiverVector& transponders,
                        const std::vector<std::string>& reportLines, const ReportClock& clock) {
    // A name chosen earlier may have been taken since by another file (another
    // run, another program): choose again rather than overwrite it.
    if (!name.written && !name.base.empty() && FileExists(name.file_name))
        name.file_name = NumberedFileName(name.base, "txt", 0);

    // An empty clock falls back to the local time.
    const std::tm now = clock ? clock() : CurrentLocalTime();
    // The flags change only when the report was written, as a report that
    // could not be created leaves everything as it was.
    std::vector<compute_parms_struct> parms = parmsSets;
    // The copies are marked and rendered here; the caller's own vectors get the same marks at the
    // end, and only after the write succeeds.
    std::vector<rejection_parms_struct> limits = limitSets;
    MarkSetsInUse(parms, limits, transponders);
    const std::string text = ComputeReportText(parms, limits, reportLines, now);

    int errorNumber = 0;
    // The writer fills errorNumber on failure, and ReportFileAccessError receives it so the box
    // can name the cause.
    if (!WriteFileSafely(name.file_name, text, false, &errorNumber)) {
        ReportFileAccessError(name.file_name, errorNumber);
        return false;
    }
    MarkSetsInUse(parmsSets, limitSets, transponders);
    // Once the file is written, later calls skip the existence check and rewrite this same file.
    name.written = true;
    return true;
}
