#pragma once
// Definitions shared by the project code, the file pages and the plots: the
// file-dialog filters, the maker's contact settings, a window's placement and
// a chart's point descriptor.
#include "common/Applicationutils.h"

#include <cstdint>

// File-dialog filters. Each is a description, a bar, a pattern list and a
// closing bar, so that several can be joined into one filter text. Names on
// this platform are case-sensitive but the dialogs match patterns without
// regard to case; "everything" is "*" here, not "*.*".
inline constexpr const char* FilterP1Files = "P1 files|*p1*|";
inline constexpr const char* FilterP2Files = "P2 files|*p2*|";
inline constexpr const char* FilterPx11Files = "Px11 files|*.??11|";
inline constexpr const char* FilterSpsFiles = "SPS files|*.s;*.s??;*.r;*.r??|";
inline constexpr const char* FilterZipFiles = "Zip files|*.zip|";
inline constexpr const char* FilterTextFiles = "Text files|*.txt|";
inline constexpr const char* FilterCsvFiles = "CSV files|*.csv|";
inline constexpr const char* FilterConfigFiles = "Config files|*.config|";
inline constexpr const char* FilterAllFiles = "All files|*|";

// The maker's contact settings (shown by the About box and the help menu).
// Made-up values on reserved example domains; they name no real company.
inline constexpr const char* CompanyMakerWord = kMakerWord; // "Holmgate"
inline constexpr const char* CompanyFullName = "Holmgate Survey Software";
inline constexpr const char* CompanyLegalName = "Holmgate Survey Software Ltd";
inline constexpr const char* CompanyWebAddress = "https://www.example.com/lodrex";
inline constexpr const char* CompanyWebLinkText = "www.example.com/lodrex";
inline constexpr const char* CompanyFullNameAndWeb =
    "Holmgate Survey Software - https://www.example.com/lodrex";
inline constexpr const char* CompanySupportEmail = "support@example.com";
inline constexpr const char* CompanyOfficeEmail = "office@example.com";
inline constexpr const char* CompanyPostalAddress = "1 Example Quay, Exampleton EX1 0AA";
inline constexpr const char* CompanyTelephone = "+00 0000 000000";

// Where a window stands on the desktop, in desktop pixels. Kept in the
// project record for the main window, the network plot and the pick plot,
// and in the chart settings file for the chart window. In a binary file it
// takes 24 bytes, little-endian: Top, Left, Height, Width, State (int32 each),
// Visible (one byte), three unused bytes.
inline constexpr int32_t kPlacementNeverSet = -99; // a Left of -99: never placed

struct window_placement_struct {
    int32_t Top = 0;
    int32_t Left = 0;   // kPlacementNeverSet when the window has never been placed
    int32_t Height = 0; // outer height
    int32_t Width = 0;  // outer width
    int32_t State = 0;  // window state; the plots always store 0
    bool Visible = false;

    bool operator==(const window_placement_struct&) const = default;
};

// One point descriptor of a time-series chart: the point's shot-point number
// and its X value. All zero when constructed; callers fill what they use.
struct shot_point_struct {
    int32_t shot_point = 0;
    float x = 0.0f;
};
