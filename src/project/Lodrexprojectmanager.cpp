/*
 * Loads and saves the project record in two forms. The text form (version 4.5 on) is driven by one
 * table of field descriptors, built once by ParmFields. Each descriptor pairs a section and key
 * with an accessor of one record member, so ReadField, WriteField and SetBuiltin can share the
 * table and dispatch on the member's type. The older binary form is handed to ReadLegacyProject.
 * LoadProject first probes the version with GetProjectVersion and then picks a reader. Saving
 * writes the application header, every table field with the compute section kept together, the
 * data-file formats and the optional statistics inputs, and commits only at the final flush.
 */
#include "project/Lodrexprojectmanager.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "project/Inisettings.h"
#include "project/Lodrexlegacyproject.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace {

// The field's decimals, or more when they are not enough to read the value
// back unchanged: a Turnaround Time of 0.0005 written with 3 decimals would
// come back as 0.001. Every reader takes fixed-point text of any length.
template <typename T> int32_t DecimalsToReadBack(T value, int32_t decimals) {
    // A NaN never compares equal to itself, so the search below could never succeed for it;
    // non-finite values keep the field's own decimals.
    if (!std::isfinite(value))
        return decimals;
    // Counts up from the field's decimals, prints the value, parses it back and compares in the
    // field's own type. For floats, the cast back to float lets a short text match even though the
    // double it parses to differs in the last bits.
    for (int32_t d = decimals; d <= 20; ++d)
        if (static_cast<T>(AtofDot(Format("%.*f", d, static_cast<double>(value)))) == value)
            return d;
    // A value that no count up to 20 reproduces, such as a nonzero one below 0.5e-20, is written
    // with 20 decimals.
    return 20;
}

using Builtin = ParmField::Builtin;

// An accessor of one member (or array element) of the record.
#define PARM(member) +[](lodrex_parms_struct& p) -> decltype(auto) { return (p.member); }

// A numeric or bool field. readNumber is the default passed to the store when the file is read,
// builtinNumber is what SetBuiltin assigns, and decimals is the fewest decimals written for a
// float or double.
ParmField Field(const char* section, const char* key, ParmAccess access, double readNumber = 0,
                double builtinNumber = 0, int32_t decimals = 0) {
    return ParmField{section, key,      access,         readNumber, builtinNumber,
                     "",      decimals, Builtin::Value, nullptr};
}
// A text or list field. For a list, a non-empty builtinText becomes its one built-in entry
// (Instr_Codes gets "HG"), and an empty one gives an empty list.
ParmField TextField(const char* section, const char* key, ParmAccess access,
                    const char* builtinText = "") {
    return ParmField{section, key, access, 0, 0, builtinText, 0, Builtin::Value, nullptr};
}
// A field whose built-in value comes from the screen through fromScreen. Its read default is 0.
ParmField ScreenField(const char* section, const char* key, ParmAccess access,
                      int32_t (*fromScreen)(const ScreenGeometry&)) {
    return ParmField{section, key, access, 0, 0, "", 0, Builtin::Screen, fromScreen};
}
// A field SetBuiltin leaves as it is; readNumber is used only when the field is read from a file.
ParmField KeptField(const char* section, const char* key, ParmAccess access, double readNumber) {
    return ParmField{section, key, access, readNumber, 0, "", 0, Builtin::Keep, nullptr};
}

// Products of the screen size are truncated toward zero; integer arithmetic
// gives the exact product (0.6 has no exact binary form).
int32_t Scaled(int32_t pixels, int tenths) {
    // The 64-bit product cannot overflow. Example: a 1920-pixel width and 6 tenths give 1920 * 6 /
    // 10 = 1152.
    return static_cast<int32_t>(static_cast<int64_t>(pixels) * tenths / 10);
}
int32_t MainWidth(const ScreenGeometry& s) {
    return Scaled(s.Width, 6);
}
int32_t MainHeight(const ScreenGeometry& s) {
    return Scaled(s.Height, 6);
}
// The main window and the network plot both stand 10 pixels inside the work area's top-left
// corner.
int32_t MainTop(const ScreenGeometry& s) {
    return s.WorkAreaTop + 10;
}
int32_t MainLeft(const ScreenGeometry& s) {
    return s.WorkAreaLeft + 10;
}
int32_t PanelWidth(const ScreenGeometry& s) {
    // Half the main window's width: 576 on a 1920-pixel screen.
    return MainWidth(s) / 2;
}
int32_t NetworkTop(const ScreenGeometry& s) {
    return s.WorkAreaTop + 10;
}
// The network plot stands right of the main window, clear of its title bar
// buttons, and on the screen: a little narrower than 0.4 of the screen.
int32_t NetworkLeft(const ScreenGeometry& s) {
    // Example with a 1920-pixel screen and a work area at 0: 1920 - 768 = 1152, while the main
    // window ends at 10 + 1152 = 1162, so the plot's left is 1162.
    return std::max(s.Width - Scaled(s.Width, 4), MainLeft(s) + MainWidth(s));
}
int32_t NetworkWidth(const ScreenGeometry& s) {
    // At least 1, so no zero or negative width is stored when the main window already reaches the
    // screen's right edge.
    return std::max(1, s.Width - NetworkLeft(s));
}
int32_t NetworkHeight(const ScreenGeometry& s) {
    // Example: a 1080-pixel screen height gives 432.
    return Scaled(s.Height, 4);
}
// The pick plot opens under the network plot, as large: at its design size
// or more, on the work area, and clear of the main window's menu and title
// bar.
int32_t PickTop(const ScreenGeometry& s) {
    // Example with a work area top of 0 and a 1080-pixel screen: 10 + 432 + 10 = 452.
    return NetworkTop(s) + NetworkHeight(s) + 10;
}
int32_t PickLeft(const ScreenGeometry& s) {
    return NetworkLeft(s);
}
int32_t PickHeight(const ScreenGeometry& s) {
    return NetworkHeight(s);
}
int32_t PickWidth(const ScreenGeometry& s) {
    return NetworkWidth(s);
}

// The table order is the order fields are written in, except that the compute fields are all
// written together where the first of them stands. Keys must stay unique within their section,
// since each key reads back into one member.
std::vector<ParmField> BuildParmFields() {
    const char* src = "SOURCE_FILES";
    const char* rx = "RECEIVER_FILES";
    const char* fb = "DATA_FILES";
    const char* sps = "SPS_FILE_SETTINGS";
    const char* p190 = "P190_SETTINGS";
    const char* cmp = kComputeSection;
    const char* form = "FORM_SETTINGS";
    const char* out = "OUTPUT_SETTINGS";
    const char* misc = "MISC_SETTINGS";
    // A blank stored as a number, because Field carries only doubles; ReadField and SetBuiltin
    // turn it back into the character ' '.
    const double blank = ' ';
    // Most read defaults are 0. Interpolate_Distance (350), Extrapolate_Distance (50),
    // Source_Matching (2) and the kept Visible flags (1) read as nonzero values when their keys
    // are missing.
    return {
        TextField(src, "Src_Folder", PARM(Src_Folder)),
        TextField(src, "Src_Files", PARM(Src_Files)),
        TextField(rx, "Rx_Folder", PARM(Rx_Folder)),
        TextField(rx, "Rx_Files", PARM(Rx_Files)),
        TextField(rx, "Rx_Indexes", PARM(Rx_Indexes)),
        TextField(fb, "Fb_Folder", PARM(Fb_Folder)),
        TextField(fb, "Fb_Files", PARM(Fb_Files)),
        TextField(fb, "Fb_Indexes", PARM(Fb_Indexes)),

        Field(sps, "Sline_Parse", PARM(Sline_Parse)),
        Field(sps, "Rline_Parse", PARM(Rline_Parse)),
        Field(sps, "Sline_Col", PARM(Sline_Col), 0, 2),
        Field(sps, "Sline_Len", PARM(Sline_Len), 0, 10),
        Field(sps, "Rline_Col", PARM(Rline_Col), 0, 2),
        Field(sps, "Rline_Len", PARM(Rline_Len), 0, 10),

        Field(p190, "P1_Source", PARM(P1_Source)),
        Field(p190, "P1_Id_0", PARM(P1_Id[0]), blank, blank),
        Field(p190, "P1_Id_1", PARM(P1_Id[1]), blank, blank),
        Field(p190, "P1_Id_2", PARM(P1_Id[2]), blank, blank),
        Field(p190, "P1_Id_3", PARM(P1_Id[3]), blank, blank),

        Field(cmp, "Poly_Order", PARM(Poly_Order), 0, 3),
        Field(cmp, "Default_Fb_Sd", PARM(Default_Fb_Sd), 0, 10, 2),
        Field(cmp, "Max_Iterations", PARM(Max_Iterations), 0, 50),
        Field(cmp, "Convergence", PARM(Convergence), 0, 0.1, 3),
        Field(cmp, "Confidence", PARM(Confidence), 0, 6),
        Field(cmp, "Power", PARM(Power), 0, 4),
        Field(cmp, "Test_Type", PARM(Test_Type), 0, 1),
        Field(cmp, "Min_Pick_Time", PARM(Min_Pick_Time), 0, 0, 2),
        Field(cmp, "Max_Pick_Time", PARM(Max_Pick_Time), 0, 9999, 2),
        Field(cmp, "Max_Delta_Pos", PARM(Max_Delta_Pos), 0, 100, 2),
        Field(cmp, "Max_Sma", PARM(Max_Sma), 0, 5, 2),
        Field(cmp, "Max_Extrel", PARM(Max_Extrel), 0, 5, 2),
        Field(cmp, "Max_Uv", PARM(Max_Uv), 0, 1.5, 2),
        Field(cmp, "Max_Symmetry", PARM(Max_Symmetry), 0, 99, 2),
        Field(cmp, "Use_Cable_Depth", PARM(Use_Cable_Depth)),
        Field(cmp, "Cable_Depth", PARM(Cable_Depth), 0, 0, 2),
        Field(cmp, "Default_Acoustic_Sd", PARM(Default_Acoustic_Sd), 0, 5, 2),
        Field(cmp, "Constrained_Sd", PARM(Constrained_Sd), 0, 0, 2),
        Field(cmp, "Scale", PARM(Scale), 0, 1, 4),
        Field(cmp, "Tat", PARM(Tat), 0, 0, 3),
        Field(cmp, "Default_Bearing_Sd", PARM(Default_Bearing_Sd), 0, 1, 2),
        Field(cmp, "Compute_Depth", PARM(Compute_Depth), 0, 1),
        Field(cmp, "Use_Pinger_Depth", PARM(Use_Pinger_Depth)),
        Field(cmp, "Pinger_Depth", PARM(Pinger_Depth), 0, 0, 2),
        Field(cmp, "Force_Uv", PARM(Force_Uv)),

        Field(form, "Active_Page", PARM(Active_Page), 0, 1),
        ScreenField(form, "Wp_Top", PARM(Wp.Top), MainTop),
        ScreenField(form, "Wp_Left", PARM(Wp.Left), MainLeft),
        ScreenField(form, "Wp_Height", PARM(Wp.Height), MainHeight),
        ScreenField(form, "Wp_Width", PARM(Wp.Width), MainWidth),
        KeptField(form, "Wp_State", PARM(Wp.State), 0),
        KeptField(form, "Wp_Visible", PARM(Wp.Visible), 1),
        ScreenField(form, "Panel_Width_0", PARM(Panel_Width[0]), PanelWidth),
        ScreenField(form, "Panel_Width_1", PARM(Panel_Width[1]), PanelWidth),
        ScreenField(form, "Panel_Width_2", PARM(Panel_Width[2]), PanelWidth),
        ScreenField(form, "Network_Wp_Top", PARM(Network_Wp.Top), NetworkTop),
        ScreenField(form, "Network_Wp_Left", PARM(Network_Wp.Left), NetworkLeft),
        ScreenField(form, "Network_Wp_Height", PARM(Network_Wp.Height), NetworkHeight),
        ScreenField(form, "Network_Wp_Width", PARM(Network_Wp.Width), NetworkWidth),
        KeptField(form, "Network_Wp_State", PARM(Network_Wp.State), 0),
        KeptField(form, "Network_Wp_Visible", PARM(Network_Wp.Visible), 1),
        ScreenField(form, "Pick_Wp_Top", PARM(Pick_Wp.Top), PickTop),
        ScreenField(form, "Pick_Wp_Left", PARM(Pick_Wp.Left), PickLeft),
        ScreenField(form, "Pick_Wp_Height", PARM(Pick_Wp.Height), PickHeight),
        ScreenField(form, "Pick_Wp_Width", PARM(Pick_Wp.Width), PickWidth),
        KeptField(form, "Pick_Wp_State", PARM(Pick_Wp.State), 0),
        KeptField(form, "Pick_Wp_Visible", PARM(Pick_Wp.Visible), 1),
        Field(form, "Speedbutton_Down_0", PARM(Speedbutton_Down[0]), 0, 1),
        Field(form, "Speedbutton_Down_1", PARM(Speedbutton_Down[1]), 0, 1),
        Field(form, "Speedbutton_Down_2", PARM(Speedbutton_Down[2]), 0, 1),
        Field(form, "Speedbutton_Down_3", PARM(Speedbutton_Down[3]), 0, 1),
        Field(form, "Speedbutton_Down_4", PARM(Speedbutton_Down[4]), 0, 1),
        Field(form, "Speedbutton_Down_5", PARM(Speedbutton_Down[5]), 0, 1),
        Field(form, "Speedbutton_Down_6", PARM(Speedbutton_Down[6]), 0, 1),

        TextField(out, "Output_Folder", PARM(Output_Folder)),
        Field(out, "Rx_Int", PARM(Rx_Int), 0, 500, 4),
        TextField(out, "Suffix", PARM(Suffix)),
        Field(out, "Override_Index", PARM(Override_Index)),
        TextField(out, "Index_Override", PARM(Index_Override)),
        Field(out, "Interpolation", PARM(Interpolation), 0, 2),
        Field(out, "Interp_Poly_Order", PARM(Interp_Poly_Order), 0, 3),
        Field(out, "Interpolate_Distance", PARM(Interpolate_Distance), 350, 350, 1),
        Field(out, "Extrapolate_Distance", PARM(Extrapolate_Distance), 50, 50, 1),
        Field(out, "Output_Receivers", PARM(Output_Receivers), 0, 1),
        Field(out, "Interp_Model", PARM(Interp_Model), 0, 2),
        TextField(out, "Instr_Codes", PARM(Instr_Codes), "HG"),

        Field(misc, "Suppress_Error_Messages", PARM(Suppress_Error_Messages), 0, 1),
        Field(misc, "Sma_Size_0", PARM(Sma_Size[0]), 0, 5),
        Field(misc, "Sma_Size_1", PARM(Sma_Size[1]), 0, 10),
        Field(misc, "Sma_Size_2", PARM(Sma_Size[2]), 0, 20),
        Field(misc, "SPS_Output_Format", PARM(SPS_Output_Format), 0, 1),
        Field(misc, "Source_Matching", PARM(Source_Matching), 2, 2),
        Field(misc, "Transponder_Matching", PARM(Transponder_Matching), 0, 0),
    };
}

#undef PARM

// Saving only reads the record; the accessors are shared with loading.
lodrex_parms_struct& Mutable(const lodrex_parms_struct& parms) {
    return const_cast<lodrex_parms_struct&>(parms);
}

// Dispatches on the member type the accessor yields. Each type uses the store call of that type,
// with readNumber as its default. Texts always default to empty whatever builtinText says, and
// lists are filled in place by the store.
void ReadField(const App::IniSettings& store, const ParmField& f, lodrex_parms_struct& parms) {
    std::visit(
        [&](auto access) {
            // The accessor returns a reference, because decltype(auto) of a parenthesised member
            // expression is an lvalue reference, so assigning to value writes into the record.
            auto& value = access(parms);
            using T = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>)
                value = store.ReadString(f.section, f.key, "");
            else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                store.ReadStringList(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, std::vector<int32_t>>)
                store.ReadIntList(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, bool>)
                value = store.ReadBool(f.section, f.key, f.readNumber != 0);
            else if constexpr (std::is_same_v<T, int32_t>)
                value = store.ReadInteger(f.section, f.key, static_cast<int32_t>(f.readNumber));
            else if constexpr (std::is_same_v<T, int16_t>)
                value = store.ReadShort(f.section, f.key, static_cast<int16_t>(f.readNumber));
            else if constexpr (std::is_same_v<T, float>)
                value = store.ReadFloat(f.section, f.key, static_cast<float>(f.readNumber));
            else if constexpr (std::is_same_v<T, double>)
                value = store.ReadDouble(f.section, f.key, f.readNumber);
            else if constexpr (std::is_same_v<T, char>) {
                // One character as a string; an empty value reads as the default (a blank).
                const std::string s = store.ReadString(f.section, f.key, "");
                // Only the first character of a longer value is kept.
                value = s.empty() ? static_cast<char>(f.readNumber) : s[0];
            }
        },
        f.access);
}

// Writes one field in the same type dispatch as ReadField. A member of a type neither function
// lists is skipped by both, so it is never saved or loaded.
void WriteField(App::IniSettings& store, const ParmField& f, const lodrex_parms_struct& parms) {
    std::visit(
        [&](auto access) {
            const auto& value = access(Mutable(parms));
            using T = std::remove_cvref_t<decltype(value)>;
            // Floats and doubles below get the fewest decimals that still read back as the same
            // value, never fewer than the field's own.
            if constexpr (std::is_same_v<T, std::string>)
                store.WriteString(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                store.WriteStringList(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, std::vector<int32_t>>)
                store.WriteIntList(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, bool>)
                store.WriteBool(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, int32_t>)
                store.WriteInteger(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, int16_t>)
                store.WriteShort(f.section, f.key, value);
            else if constexpr (std::is_same_v<T, float>)
                store.WriteFloat(f.section, f.key, value, DecimalsToReadBack(value, f.decimals));
            else if constexpr (std::is_same_v<T, double>)
                store.WriteDouble(f.section, f.key, value, DecimalsToReadBack(value, f.decimals));
            else if constexpr (std::is_same_v<T, char>)
                // A NUL identifier (the older binary form sets the fourth one
                // so) is written as an empty value, never as a NUL byte.
                store.WriteString(f.section, f.key,
                                  value == '\0' ? std::string() : std::string(1, value));
        },
        f.access);
}

// Keep fields are left alone. Screen fields take fromScreen's result for this geometry, and every
// other field takes builtinNumber or builtinText.
void SetBuiltin(const ParmField& f, lodrex_parms_struct& parms, const ScreenGeometry& screen) {
    if (f.builtin == Builtin::Keep)
        return;
    const double number = f.builtin == Builtin::Screen ? f.screenDefault(screen) : f.builtinNumber;
    std::visit(
        [&](auto access) {
            auto& value = access(parms);
            using T = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>)
                value = f.builtinText;
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                value.clear();
                // An empty built-in text leaves the list empty rather than holding one empty
                // entry.
                if (*f.builtinText)
                    value.emplace_back(f.builtinText);
            } else if constexpr (std::is_same_v<T, std::vector<int32_t>>)
                value.clear();
            else if constexpr (std::is_same_v<T, bool>)
                value = number != 0;
            else
                value = static_cast<T>(number);
        },
        f.access);
}

// Numbers of the file that are text but no number ("abc"; also beyond the
// float range for a float field) would read as 0 and be saved back so: each
// takes its built-in default instead (a field placed from the screen keeps
// its read default), and the lines returned name the keys for the user.
std::vector<std::string> ReplaceUnreadableNumbers(const App::IniSettings& store,
                                                  lodrex_parms_struct& parms) {
    std::vector<std::string> lines;
    for (const ParmField& f : ParmFields()) {
        std::visit(
            [&](auto access) {
                auto& value = access(parms);
                using T = std::remove_reference_t<decltype(value)>;
                // Bools count as integers here. Chars, texts and lists are not checked and keep
                // whatever was read.
                constexpr bool integer = std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                                         std::is_same_v<T, int16_t>;
                constexpr bool real = std::is_floating_point_v<T>;
                if constexpr (integer || real) {
                    if (!store.HoldsNoNumber(f.section, f.key, integer, std::is_same_v<T, float>))
                        return;
                    // An empty geometry is enough, because only Value fields reach SetBuiltin here
                    // and those never consult it. Screen and Keep fields keep the value ReadField
                    // gave them, but they are still named in the report.
                    if (f.builtin == Builtin::Value)
                        SetBuiltin(f, parms, ScreenGeometry{});
                    // Each line names the key, the text the file holds and the value now in the
                    // record.
                    lines.push_back(Format("%s=%s: %s used", f.key,
                                           store.ReadString(f.section, f.key, "").c_str(),
                                           FormatGeneral(static_cast<double>(value)).c_str()));
                }
            },
            f.access);
    }
    return lines;
}

// At most 20 keys are listed. With 23 lines, 20 are shown followed by "... and 3 more".
void ReportUnreadableNumbers(const std::string& path, const std::vector<std::string>& lines) {
    constexpr std::size_t kMaxNamed = 20;
    std::string list;
    for (std::size_t i = 0; i < lines.size() && i < kMaxNamed; ++i)
        list += "\n" + lines[i];
    if (lines.size() > kMaxNamed)
        list += Format("\n... and %zu more", lines.size() - kMaxNamed);
    WarningBox(Format("Settings of project file %s that are not numbers take their defaults:\n%s",
                      path.c_str(), list.c_str()),
               Ui::mbOK);
}

// For example, index 2 and "Format" give the key "2_Format".
std::string FormatKey(int k, const char* name) {
    return Format("%d_%s", k, name);
}

// The seven keys of one format, used by WriteFormats to delete old entries. A key written under a
// name missing from this list would survive a shorter list.
const char* const kFormatKeys[] = {"Format",    "Fieldtype",         "Fileformat",
                                   "Delimiter", "Ignoreconsecdelim", "Use_Rline_Num",
                                   "Rline_Num"};

// Scans every index below kMaxFormats and skips any index with no Format key, so gaps close up:
// formats stored as 0 and 3 load as two entries and are saved back as 0 and 1.
void ReadFormats(const App::IniSettings& store, std::vector<fbformat_struct>& formats) {
    formats.clear();
    for (int k = 0; k < kMaxFormats; ++k) {
        if (!store.KeyExists(kFormatsSection, FormatKey(k, "Format")))
            continue;
        fbformat_struct f;
        store.ReadChars(kFormatsSection, FormatKey(k, "Format"), "", f.format, sizeof f.format,
                        true);
        f.field_type = store.ReadInteger(kFormatsSection, FormatKey(k, "Fieldtype"), 0);
        f.file_format = store.ReadInteger(kFormatsSection, FormatKey(k, "Fileformat"), 0);
        store.ReadChars(kFormatsSection, FormatKey(k, "Delimiter"), " ", f.delimiter,
                        sizeof f.delimiter, true);
        // A Delimiter key that is present but empty would leave no delimiter, so it becomes a
        // blank, as if the key were missing.
        if (f.delimiter[0] == '\0')
            CopyToCharBuffer(" ", f.delimiter, sizeof f.delimiter);
        f.ignore_consecutive =
            store.ReadBool(kFormatsSection, FormatKey(k, "Ignoreconsecdelim"), false);
        f.override_line = store.ReadBool(kFormatsSection, FormatKey(k, "Use_Rline_Num"), false);
        f.line_number = store.ReadDouble(kFormatsSection, FormatKey(k, "Rline_Num"), 0);
        formats.push_back(f);
    }
}

// Deletes every format key of every index first, so saving fewer formats than the file held leaves
// no stale entries behind the new ones.
void WriteFormats(App::IniSettings& store, const std::vector<fbformat_struct>& formats) {
    for (int k = 0; k < kMaxFormats; ++k)
        for (const char* name : kFormatKeys)
            store.DeleteKey(kFormatsSection, FormatKey(k, name));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const int k = static_cast<int>(i);
        const fbformat_struct& f = formats[i];
        // The fixed fields are read up to their end even when a NUL is missing.
        store.WriteChars(kFormatsSection, FormatKey(k, "Format"),
                         std::string_view(f.format, strnlen(f.format, sizeof f.format)), true);
        store.WriteInteger(kFormatsSection, FormatKey(k, "Fieldtype"), f.field_type);
        store.WriteInteger(kFormatsSection, FormatKey(k, "Fileformat"), f.file_format);
        store.WriteChars(kFormatsSection, FormatKey(k, "Delimiter"),
                         std::string_view(f.delimiter, strnlen(f.delimiter, sizeof f.delimiter)),
                         true);
        store.WriteBool(kFormatsSection, FormatKey(k, "Ignoreconsecdelim"), f.ignore_consecutive);
        store.WriteBool(kFormatsSection, FormatKey(k, "Use_Rline_Num"), f.override_line);
        store.WriteDouble(kFormatsSection, FormatKey(k, "Rline_Num"), f.line_number, 4);
    }
}

// The version is written with 2 decimals; GetProjectVersion reads it back through
// VersionHundredths, so 4.5 is stored as "4.50" and probes as 450.
void WriteApplication(App::IniSettings& store, double version) {
    store.WriteString(kApplicationSection, "Name", ProductName());
    store.WriteFloat(kApplicationSection, "Version", static_cast<float>(version), 2);
}

// Commits a store and reports a failure with the file-error box.
bool FlushOrReport(App::IniSettings& store, const std::string& path) {
    // HasFile is false when the store could not take the file. An error number of 0 becomes EIO,
    // so the box always names an error.
    if (store.HasFile() && store.Flush())
        return true;
    ShowFileError(path, store.ErrorNumber() ? store.ErrorNumber() : EIO);
    return false;
}

// The overwrite question of the defaults files: true when the file may be
// written (it does not exist, or the user answered Yes).
bool MayOverwrite(const std::string& path, const char* question) {
    std::error_code ec;
    // An error while checking existence counts as no file, so no question is asked and the write
    // goes ahead.
    if (!std::filesystem::exists(path, ec))
        return true;
    return WarningBox(question, Ui::mbYesNo) == Ui::idYes;
}

// Any and Project both give the plain "project file" wording.
const char* KindText(ProjectFileKind kind) {
    switch (kind) {
    case ProjectFileKind::ProjectDefaults:
        return "project defaults file";
    case ProjectFileKind::ComputeDefaults:
        return "compute defaults file";
    case ProjectFileKind::Any:
    case ProjectFileKind::Project:
        break;
    }
    return "project file";
}

} // namespace

const std::vector<ParmField>& ParmFields() {
    // Built on the first call only. Every later call returns the same table.
    static const std::vector<ParmField> fields = BuildParmFields();
    return fields;
}

int32_t VersionHundredths(double version) {
    // Non-finite values and magnitudes over 1e7 give 0, which keeps lround and the int32 result in
    // range. Rounding rather than truncating matters: the float 4.34 is slightly below 4.34, times
    // 100 it is 433.99..., and lround gives 434.
    if (!std::isfinite(version) || std::fabs(version) > 1e7)
        return 0;
    return static_cast<int32_t>(std::lround(version * 100.0));
}

// Returns the version in hundredths divided by 100, or 0 when the file cannot be opened, is
// shorter than 11 bytes, or is a text file whose Name is not the product name. An open failure is
// reported with a message.
double ProjectManager::GetProjectVersion(const std::string& path) const {
    FileByteReader file;
    if (!file.Open(path)) {
        ReportFileAccessError(path, file.ErrorNumber());
        return 0;
    }
    unsigned char head[11] = {};
    std::size_t got = 0;
    // ReadBytes may return fewer bytes than asked for, so reading repeats until the 11 bytes are
    // in, the end is reached or an error occurs.
    while (got < sizeof head) {
        const std::ptrdiff_t n =
            file.ReadBytes(reinterpret_cast<char*>(head) + got, sizeof head - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    file.Close();
    if (got < sizeof head)
        return 0;
    if (HasLegacyMagic(head, got)) {
        // Bytes 7 to 10, after the 7-byte magic, hold the binary form's version as a little-endian
        // float.
        const uint32_t bits = uint32_t(head[7]) | uint32_t(head[8]) << 8 | uint32_t(head[9]) << 16 |
                              uint32_t(head[10]) << 24;
        return VersionHundredths(std::bit_cast<float>(bits)) / 100.0;
    }
    App::IniSettings store(path, true);
    if (store.ReadString(kApplicationSection, "Name", "") != ProductName())
        return 0;
    return VersionHundredths(store.ReadFloat(kApplicationSection, "Version", 0)) / 100.0;
}

bool ProjectManager::LoadProject(const std::string& path, double& version,
                                 lodrex_parms_struct& parms, ProjectFileKind kind) const {
    // Any probe below 4.5, including the 0 of an unreadable or headerless file, goes to the binary
    // reader. That reader takes headerless files as version 0 and refuses the rest with its own
    // message. version is set only on success.
    const double probed = GetProjectVersion(path);
    const bool ok = VersionHundredths(probed) >= 450 ? LoadIniProject(path, parms, kind)
                                                     : LoadLegacyProject(path, parms);
    if (ok)
        version = probed;
    return ok;
}

// Any requires no section; compute defaults need only the compute section; projects and project
// defaults need the three file groups and the compute section.
std::vector<const char*> ProjectManager::RequiredSections(ProjectFileKind kind) {
    if (kind == ProjectFileKind::Any)
        return {};
    if (kind == ProjectFileKind::ComputeDefaults)
        return {kComputeSection};
    return {"SOURCE_FILES", "RECEIVER_FILES", "DATA_FILES", kComputeSection};
}

bool ProjectManager::LoadIniProject(const std::string& path, lodrex_parms_struct& parms,
                                    ProjectFileKind kind) const {
    if (const int typeError = RegularFileError(path); typeError != 0) {
        ReportFileAccessError(path, typeError);
        return false;
    }
    App::IniSettings store(path, true);
    if (!store.HasFile()) {
        ReportFileAccessError(path, store.ErrorNumber());
        return false;
    }
    // Missing keys read as zeros, so a file that has lost a whole section
    // (cut short, or its header damaged) would load as settings of 0.
    for (const char* section : RequiredSections(kind)) {
        // A section with no keys counts as missing.
        if (store.KeyNames(section).empty()) {
            ErrorBox(Format("File: %s - not a %s, or a damaged one: it holds no [%s] section",
                            path.c_str(), KindText(kind), section),
                     Ui::mbOK);
            return false;
        }
    }
    // Every field is read, so a fresh record is the same as the caller's
    // one overwritten; it is swapped in only once the whole file is read.
    lodrex_parms_struct loaded;
    for (const ParmField& f : ParmFields())
        ReadField(store, f, loaded);
    // Must follow the ReadField loop, since it checks the values just read and replaces them with
    // built-in defaults.
    const std::vector<std::string> unreadable = ReplaceUnreadableNumbers(store, loaded);
    // Only an upper bound is applied, the same one the binary reader uses.
    loaded.Interp_Model = std::min(loaded.Interp_Model, kMaxInterpModel);
    ReadFormats(store, loaded.Fb_Formats);
    // A file with no formats gets the single default format.
    if (loaded.Fb_Formats.empty())
        SetDefaultFbFormats(loaded);
    // The warning comes after the swap, so the record is already loaded whatever the user does
    // with the box.
    parms = std::move(loaded);
    if (!unreadable.empty())
        ReportUnreadableNumbers(path, unreadable);
    return true;
}

bool ProjectManager::LoadLegacyProject(const std::string& path, lodrex_parms_struct& parms) const {
    return ReadLegacyProject(path, parms);
}

// Selects the compute fields by comparing section texts, not pointers, and writes them in table
// order.
void ProjectManager::WriteComputeSettings(App::IniSettings& store,
                                          const lodrex_parms_struct& parms) const {
    for (const ParmField& f : ParmFields())
        if (std::strcmp(f.section, kComputeSection) == 0)
            WriteField(store, f, parms);
}

namespace {

constexpr const char* kTransponderStatsInputsKey = "Transponder_Stats_Inputs";
constexpr const char* kObservationStatsInputsKey = "Observation_Stats_Inputs";

void WriteStatisticsSection(App::IniSettings& store, const StatisticsInputs& statistics) {
    store.WriteString(kStatisticsFilesSection, kTransponderStatsInputsKey, statistics.transponders);
    store.WriteString(kStatisticsFilesSection, kObservationStatsInputsKey, statistics.observations);
}

} // namespace

// Only regular files probing 4.5 or later are read. A missing file, a binary project or an
// unreadable one gives empty inputs, and the regular-file test spares a missing file the probe's
// error box.
StatisticsInputs ProjectManager::ReadStatisticsInputs(const std::string& path) const {
    StatisticsInputs statistics;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) ||
        VersionHundredths(GetProjectVersion(path)) < 450)
        return statistics;
    const App::IniSettings store(path, true);
    statistics.transponders =
        store.ReadString(kStatisticsFilesSection, kTransponderStatsInputsKey, "");
    statistics.observations =
        store.ReadString(kStatisticsFilesSection, kObservationStatsInputsKey, "");
    return statistics;
}

// Changes only the two statistics keys and leaves every other key of the file as it was.
bool ProjectManager::WriteStatisticsInputs(const std::string& path,
                                           const StatisticsInputs& statistics) const {
    App::IniSettings store(path, false);
    // With no file, FlushOrReport finds HasFile false, reports the error and returns false.
    if (!store.HasFile())
        return FlushOrReport(store, path);
    WriteStatisticsSection(store, statistics);
    return FlushOrReport(store, path);
}

// parms is not const because an empty format list is filled with the default format. freshFile
// clears the store first, so keys of older versions do not linger.
bool ProjectManager::SaveProject(const std::string& path, double version,
                                 lodrex_parms_struct& parms, bool freshFile,
                                 const StatisticsInputs* statistics) const {
    App::IniSettings store(path, false);
    if (!store.HasFile())
        return FlushOrReport(store, path);
    if (freshFile)
        store.Clear();
    WriteApplication(store, version);
    bool computeWritten = false;
    for (const ParmField& f : ParmFields()) {
        if (std::strcmp(f.section, kComputeSection) != 0) {
            WriteField(store, f, parms);
        } else if (!computeWritten) {
            WriteComputeSettings(store, parms);
            computeWritten = true;
        }
    }
    // The caller's record gains the default format too, so it matches what the file now holds.
    if (parms.Fb_Formats.empty())
        SetDefaultFbFormats(parms);
    WriteFormats(store, parms.Fb_Formats);
    if (statistics)
        WriteStatisticsSection(store, *statistics);
    return FlushOrReport(store, path);
}

// copy is taken by value, so clearing the file lists leaves the caller's record untouched. The
// folders are kept.
bool ProjectManager::SaveProjectDefaults(const std::string& path, double version,
                                         lodrex_parms_struct copy) const {
    copy.Src_Files.clear();
    copy.Rx_Files.clear();
    copy.Fb_Files.clear();
    if (!MayOverwrite(path,
                      "There is already a project defaults file, do you want to overwrite it?"))
        return false;
    // The old file is replaced whole, but only once the new one is written.
    return SaveProject(path, version, copy, true);
}

// After Clear, the file holds only the application section and the compute section, whatever it
// held before.
bool ProjectManager::SaveComputeDefaults(const std::string& path, double version,
                                         const lodrex_parms_struct& parms) const {
    if (!MayOverwrite(path,
                      "There is already a compute defaults file, do you want to overwrite it?"))
        return false;
    App::IniSettings store(path, false);
    if (!store.HasFile())
        return FlushOrReport(store, path);
    store.Clear();
    WriteApplication(store, version);
    WriteComputeSettings(store, parms);
    return FlushOrReport(store, path);
}

// Every table field except the Keep ones (the window states and visibility flags) gets its
// built-in value, and the format list becomes the single default format.
void ProjectManager::SetDefaults(lodrex_parms_struct& parms, const ScreenGeometry& screen) const {
    for (const ParmField& f : ParmFields())
        SetBuiltin(f, parms, screen);
    SetDefaultFbFormats(parms);
}

fbformat_struct ProjectManager::DefaultFbFormat() {
    // Every member the code relies on is set below except the format text, which keeps
    // fbformat_struct's own initial value.
    fbformat_struct f;
    f.field_type = 0;
    f.file_format = 6;
    CopyToCharBuffer(",", f.delimiter, sizeof f.delimiter);
    f.ignore_consecutive = true;
    f.override_line = false;
    f.line_number = 0;
    return f;
}

// Replaces any formats already held.
void ProjectManager::SetDefaultFbFormats(lodrex_parms_struct& parms) const {
    parms.Fb_Formats.clear();
    parms.Fb_Formats.push_back(DefaultFbFormat());
}
