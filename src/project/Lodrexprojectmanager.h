#pragma once
// The project record and the class that fills, loads and saves it.
//
// A project is one file naming the input folders and files, the SPS and
// P1/90 reading options, the compute options, the window layout, the output
// options, a few miscellaneous options and the data-file formats. Projects
// are written as INI files (see Inisettings.h); projects of versions below
// 4.5 were binary and are still read (Lodrexlegacyproject.h).
//
// Units: positions, distances and depths in metres; times in milliseconds;
// bearings' standard deviation in degrees; placements in desktop pixels.
#include "input/Fbformat.h"
#include "project/Lodrexdefinitions.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace App {
class IniSettings;
}

// The most transponders an interpolation model is loaded with: more than any
// line holds (a larger model takes the whole line just the same), and small
// enough that window arithmetic on it can never overflow.
inline constexpr int32_t kMaxInterpModel = 100000;

// The project record. A new record holds empty texts and lists, zeros and
// false until ProjectManager::SetDefaults or a load fills it. Each field bears
// the name of its INI key; ParmFields() describes them all.
struct lodrex_parms_struct {
    // SOURCE_FILES, RECEIVER_FILES, DATA_FILES
    std::string Src_Folder;             // folder of the source position files
    std::vector<std::string> Src_Files; // file names within that folder
    std::string Rx_Folder;              // folder of the receiver (preplot) files
    std::vector<std::string> Rx_Files;
    std::vector<int32_t> Rx_Indexes; // receiver index of each receiver file, 0-based
    std::string Fb_Folder;           // folder of the observation data files
    std::vector<std::string> Fb_Files;
    std::vector<int32_t> Fb_Indexes; // format index (into Fb_Formats) of each data file, 0-based

    // SPS_FILE_SETTINGS: line numbers parsed from columns (1-based) of the record
    bool Sline_Parse = false;
    bool Rline_Parse = false;
    int32_t Sline_Col = 0;
    int32_t Sline_Len = 0;
    int32_t Rline_Col = 0;
    int32_t Rline_Len = 0;

    // P190_SETTINGS
    bool P1_Source = false; // source files are P1/90 (else SPS)
    char P1_Id[4] = {};     // identifiers: record, vessel, source, other

    // COMPUTE_SETTINGS
    int32_t Poly_Order = 0;  // order of the pick-time polynomial
    float Default_Fb_Sd = 0; // a-priori sd of a first-break pick, ms
    int32_t Max_Iterations = 0;
    float Convergence = 0;   // convergence limit, m
    int32_t Confidence = 0;  // item index of the confidence list
    int32_t Power = 0;       // item index of the power list
    int32_t Test_Type = 0;   // 0 none, 1 auto reject, 2 auto weight
    float Min_Pick_Time = 0; // ms
    float Max_Pick_Time = 0; // ms
    float Max_Delta_Pos = 0; // m
    float Max_Sma = 0;       // m
    float Max_Extrel = 0;    // m
    float Max_Uv = 0;
    float Max_Symmetry = 0;
    bool Use_Cable_Depth = false;
    float Cable_Depth = 0;         // m
    float Default_Acoustic_Sd = 0; // a-priori sd of ranges and USBL offsets, m
    float Constrained_Sd = 0;      // sd of a constrained receiver position, m
    float Scale = 0;               // range and USBL scale
    float Tat = 0;                 // turnaround time, ms
    float Default_Bearing_Sd = 0;  // degrees
    bool Compute_Depth = false;
    bool Use_Pinger_Depth = false;
    float Pinger_Depth = 0; // m
    bool Force_Uv = false;

    // FORM_SETTINGS
    int32_t Active_Page = 0;
    window_placement_struct Wp; // main window
    int32_t Panel_Width[3] = {};
    window_placement_struct Network_Wp;
    window_placement_struct Pick_Wp;
    bool Speedbutton_Down[7] = {};

    // OUTPUT_SETTINGS
    std::string Output_Folder;
    double Rx_Int = 0; // maximum transponder separation, m
    std::string Suffix;
    bool Override_Index = false;
    std::string Index_Override;
    int16_t Interpolation = 0; // 0 none, 1 unsolved receivers, 2 all receivers
    int32_t Interp_Poly_Order = 0;
    double Interpolate_Distance = 0; // m
    double Extrapolate_Distance = 0; // m
    int16_t Output_Receivers = 0;    // 0 all, 1 solved and interpolated, 2 transponders
    int32_t Interp_Model = 0;        // number of transponders of the interpolation model;
                                     // loaded at most kMaxInterpModel
    std::vector<std::string> Instr_Codes;

    // MISC_SETTINGS
    bool Suppress_Error_Messages = false;
    int32_t Sma_Size[3] = {};         // error-ellipse class limits, m
    int32_t SPS_Output_Format = 0;    // 1 revision 1.0, 2 revision 2.1
    int32_t Source_Matching = 0;      // 0 time, 1 identifier, 2 both
    int32_t Transponder_Matching = 0; // 0 offset, 1 identifier number

    // FBFORMATS
    std::vector<fbformat_struct> Fb_Formats;
};

// One field of the record as the INI project file holds it. The table of
// these (ParmFields) is the single description of the file's keys, in file
// order, with their read defaults (taken when a key is missing) and built-in
// defaults (ProjectManager::SetDefaults).
using ParmAccess =
    std::variant<std::string& (*)(lodrex_parms_struct&),
                 std::vector<std::string>& (*)(lodrex_parms_struct&),
                 std::vector<int32_t>& (*)(lodrex_parms_struct&), bool& (*)(lodrex_parms_struct&),
                 int32_t& (*)(lodrex_parms_struct&), int16_t& (*)(lodrex_parms_struct&),
                 float& (*)(lodrex_parms_struct&), double& (*)(lodrex_parms_struct&),
                 char& (*)(lodrex_parms_struct&)>;

// The screen the built-in window placements are taken from, in pixels.
struct ScreenGeometry {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t WorkAreaLeft = 0; // the work area excludes the task bar
    int32_t WorkAreaTop = 0;
};

struct ParmField {
    enum class Builtin {
        Value,  // builtinNumber / builtinText
        Screen, // screenDefault(screen)
        Keep    // SetDefaults leaves the field as it is
    };
    const char* section;
    const char* key;
    ParmAccess access;
    double readNumber;       // read default of numbers, bools (0/1) and chars (code)
    double builtinNumber;    // built-in default of the same
    const char* builtinText; // built-in text of strings; of a string list, its one entry
    int32_t decimals;        // reals: decimals written
    Builtin builtin;
    int32_t (*screenDefault)(const ScreenGeometry&);
};

// The fields of the INI project file, in file order (APPLICATION and
// FBFORMATS are written apart).
const std::vector<ParmField>& ParmFields();

inline constexpr const char* kApplicationSection = "APPLICATION";
inline constexpr const char* kComputeSection = "COMPUTE_SETTINGS";
inline constexpr const char* kFormatsSection = "FBFORMATS";
inline constexpr int32_t kMaxFormats = 100; // formats read back from a file

// Which inputs the two statistics files beside a project were saved from, as
// its project file records them (section STATISTICS_FILES, keys
// Transponder_Stats_Inputs and Observation_Stats_Inputs): the key of those
// inputs' signature and contents (StatisticsKey in app/Inputreading.h; 32
// hexadecimal digits of the signature alone from projects saved before the
// contents were kept), or kStatisticsOfNoInputs when the files beside the project describe none
// of its inputs. Empty when the file does not say: a project saved before
// the keys were kept, whose statistics belong to the inputs it names.
inline constexpr const char* kStatisticsFilesSection = "STATISTICS_FILES";
inline constexpr const char* kStatisticsOfNoInputs = "none";
struct StatisticsInputs {
    std::string transponders; // the ".rsf" file
    std::string observations; // the ".osf" file
};

// What a file loaded into a record is meant to be. Each kind but Any holds
// sections that its writer always writes (ProjectManager::RequiredSections);
// a file without them is damaged, or of another kind, and is refused rather
// than read as a record of zeros. Any requires nothing: every missing key
// takes its read default. The main window names the kind of each file it
// loads.
enum class ProjectFileKind { Any, Project, ProjectDefaults, ComputeDefaults };

// Fills, loads and saves the project record. Holds nothing; create one where
// needed. Every operation that can fail reports to the user through the
// message boxes at the point of failure and returns false.
class ProjectManager {
public:
    // The file's version: the binary header's version, or APPLICATION
    // Version of an INI file whose APPLICATION Name is the product name,
    // rounded to hundredths; 0 for anything else. An unreadable file shows
    // the file-access error box and gives 0.
    double GetProjectVersion(const std::string& path) const;

    // Probes the version and loads the record from the INI form (4.5 and
    // later) or the older binary form (below 4.5, and 0). On success the
    // record is replaced, version receives the file's version and true is
    // returned; on failure the error has been shown and record and version
    // are left as they were.
    bool LoadProject(const std::string& path, double& version, lodrex_parms_struct& parms,
                     ProjectFileKind kind = ProjectFileKind::Any) const;
    // Reads every field from an INI project file; missing keys take their
    // read defaults. A number field whose text is no number takes its
    // built-in default, and one warning names every such key. A file without
    // a section its kind must hold (RequiredSections, each with a key at
    // least) is refused with a message naming the section. Never writes the
    // file. Record untouched on failure.
    bool LoadIniProject(const std::string& path, lodrex_parms_struct& parms,
                        ProjectFileKind kind = ProjectFileKind::Any) const;
    // The sections an INI file of the kind always holds: COMPUTE_SETTINGS for
    // every kind but Any, and the three file sections (written even when
    // their lists are empty) for a project and the project defaults.
    static std::vector<const char*> RequiredSections(ProjectFileKind kind);
    // Reads the older binary form (see Lodrexlegacyproject.h). Fields the
    // file does not hold keep their values. Record untouched on failure.
    bool LoadLegacyProject(const std::string& path, lodrex_parms_struct& parms) const;

    // Writes the record as an INI project file (version: ProductVersionNumber
    // for every file the program saves). Keys of the existing file that this
    // writer does not write are kept, unless freshFile is set: then the file
    // is replaced whole, which callers use instead of deleting it first (the
    // old file then stays whole until the new one is in place). An empty
    // format list is first given the default format, in the record itself.
    // On failure the file-error box is shown, the old file is left as it was
    // and false is returned.
    // With statistics, the file also records which inputs the statistics
    // files beside it were saved from (StatisticsInputs); the defaults files
    // never do.
    bool SaveProject(const std::string& path, double version, lodrex_parms_struct& parms,
                     bool freshFile = false, const StatisticsInputs* statistics = nullptr) const;
    // What a project file records of its statistics files; both empty when
    // it records nothing (also for the older binary form, or a file that
    // cannot be read).
    StatisticsInputs ReadStatisticsInputs(const std::string& path) const;
    // Records, in the existing project file, which inputs its statistics
    // files were saved from, leaving every other key as it is; through the
    // safe writer. On failure the file-error box is shown and false returned.
    bool WriteStatisticsInputs(const std::string& path, const StatisticsInputs& statistics) const;
    // Writes the COMPUTE_SETTINGS section into an open store.
    void WriteComputeSettings(App::IniSettings& store, const lodrex_parms_struct& parms) const;

    // Writes the project defaults file: the copy without its three file
    // lists. An existing file is replaced only after the user answers Yes to
    // the overwrite question. True when the file was written.
    bool SaveProjectDefaults(const std::string& path, double version,
                             lodrex_parms_struct copy) const;
    // Writes the compute defaults file (APPLICATION and COMPUTE_SETTINGS
    // only), with the same overwrite question. True when written.
    bool SaveComputeDefaults(const std::string& path, double version,
                             const lodrex_parms_struct& parms) const;

    // The built-in defaults, with the three window placements and the panel
    // widths taken from the screen. The placements' State and Visible are
    // left as the record holds them.
    void SetDefaults(lodrex_parms_struct& parms, const ScreenGeometry& screen) const;
    // Replaces the format list by the one default format.
    void SetDefaultFbFormats(lodrex_parms_struct& parms) const;
    // The default data-file format: delimited by ",", consecutive delimiters
    // ignored, predefined format 6.
    static fbformat_struct DefaultFbFormat();

    static const char* ProjectDefaultsFileName() { return "_project_defaults._fbp"; }
    static const char* ComputeDefaultsFileName() { return "_compute_defaults._fbp"; }
};

// Versions compare in whole hundredths, so that 4.5 stored as a float (or
// 4.24, which a float holds as 4.2399998) routes as written.
int32_t VersionHundredths(double version);
