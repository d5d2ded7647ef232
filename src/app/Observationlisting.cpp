/*
 * Builds the text of the observation listing. ListObservations writes header lines, then one
 * fixed-width row per observation of the chosen transponders. SourcePart fills the source columns,
 * and Fixed formats every number so the columns keep their width. ObservationsToList and
 * ListingQuestion give the count and the question asked before a long listing.
 */
#include "app/Observationlisting.h"

#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

std::string ListingQuestion(int64_t count) {
    return Format("Listing %lld obserations\n\nThis may take some time - are you sure you want "
                  "to continue?",
                  static_cast<long long>(count));
}

// Sums observations_read over the chosen transponder indexes; indexes outside the transponder
// vector add nothing.
int64_t ObservationsToList(const ReceiverVector& transponders, const std::vector<int32_t>& chosen) {
    int64_t n = 0;
    for (int32_t t : chosen)
        if (t >= 0 && static_cast<std::size_t>(t) < transponders.size())
            n += transponders[static_cast<std::size_t>(t)].observations_read;
    return n;
}

const char* ObservationTypeName(char type) {
    switch (type) {
    case kObsBearing:
        return "Bearing";
    case kObsHorizontalRange:
        return "Horiz Range";
    case kObsSlopeRange:
        return "Slope Range";
    case kObsPick:
        return "FB";
    case kObsUsblX:
        return "USBL-X";
    case kObsUsblY:
        return "USBL-Y";
    case kObsUsblZ:
        return "USBL-Z";
    case kObsEasting:
        return "Easting";
    case kObsNorthing:
        return "Northing";
    default:
        return "Unknown";
    }
}

namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;

// "%*.*f" of the value when that fits the width; a value too large for it
// (a pick of 1e308 would print 309 digits) in the exponent form that fits,
// so the columns of the listing stay where they are.
std::string Fixed(double value, int width, int decimals) {
    std::string text = Format("%*.*f", width, decimals, value);
    // Exponent precision starts at width minus 7, the room taken by a digit, the point, the e, the
    // sign and three exponent digits; 1e308 in width 9 becomes 1.00e+308. When even precision 0 is
    // too wide, the last text is kept.
    for (int precision = std::max(width - 7, 0);
         static_cast<int>(text.size()) > width && precision >= 0; --precision)
        text = Format("%*.*e", width, precision, value);
    return text;
}

std::string SourcePart(const FB_struct& o, const ObservationVector& observations,
                       const SourceVector& sources) {
    if (o.type == kObsEasting || o.type == kObsNorthing)
        return std::string(26, ' ');
    // A record with its own position shows that easting and northing in place of the source's day,
    // time, line and point.
    if (const record_extras_struct& ex = observations.Extras(o); ex.own_position)
        return Fixed(ex.own_easting, 10, 1) + "  " + Fixed(ex.own_northing, 10, 1) +
               "               ";
    // A source index outside the vector leaves a blank as wide as the day, time, line and point
    // columns: 13 + 13 + 1 + 10 + 1 = 38.
    if (o.source_index < 0 || static_cast<std::size_t>(o.source_index) >= sources.size())
        return std::string(38, ' ');
    const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
    // The time parts are single-precision values printed rounded.
    const float seconds = static_cast<float>(s.seconds % 60);
    // Seconds 45296 give 56 seconds, (45240 % 3600) / 60 = 34 minutes and floor(12.58) = 12 hours,
    // printed as 12:34:56.
    const float minutes = static_cast<float>((s.seconds - s.seconds % 60) % 3600 / 60);
    const float hours = std::floor(static_cast<float>(s.seconds) / 3600.0f);
    return Format("%3d %02.0f:%02.0f:%02.0f ", s.day, static_cast<double>(hours),
                  static_cast<double>(minutes), static_cast<double>(seconds)) +
           Fixed(s.line, 13, 2) + " " + Fixed(s.point, 10, 2) + " ";
}

} // namespace

ObservationListing ListObservations(const ObservationVector& observations,
                                    const SourceVector& sources, const ReceiverVector& transponders,
                                    const std::vector<int32_t>& chosen, bool positionsInData) {
    ObservationListing listing;
    listing.lines.push_back(
        Format("%3s %8s %13s %10s %13s %10s %-11s %9s %5s %5s %9s %9s %9s %9s %9s %-9s", "Day",
               "Time", "S Line", "S Num", "R Line", "R Num", "Type", "Raw Value", "Gyro", "SD",
               "Observed", "Computed", "Residual", "W Stat", "MDE", "Status"));
    // With positions in the data, a second header line labels the easting and northing that
    // SourcePart prints for such records.
    if (positionsInData)
        listing.lines.push_back("   Easting   Northing");
    listing.widthLine = listing.lines.back();

    std::vector<char> isChosen(transponders.size(), 0);
    for (int32_t t : chosen)
        if (t >= 0 && static_cast<std::size_t>(t) < transponders.size())
            isChosen[static_cast<std::size_t>(t)] = 1;

    const std::size_t headerLines = listing.lines.size();
    for (const FB_struct& o : observations) {
        if (o.transponder_index < 0 ||
            static_cast<std::size_t>(o.transponder_index) >= transponders.size() ||
            !isChosen[static_cast<std::size_t>(o.transponder_index)])
            continue;
        const receiver_struct& t = transponders[static_cast<std::size_t>(o.transponder_index)];
        if ((o.type == kObsEasting || o.type == kObsNorthing) && !t.constrained)
            continue;
        // Bearings are held in radians and listed in degrees; the same factor scales the SD,
        // observed, computed, residual and MDE values, but not the W statistic, which has no unit.
        const double scale = o.type == kObsBearing ? kRadiansToDegrees : 1.0;
        std::string line = SourcePart(o, observations, sources);
        line += Fixed(t.line, 13, 2) + " " + Fixed(t.number, 10, 2) +
                Format(" %-11s ", ObservationTypeName(o.type)) + Fixed(o.raw * scale, 9, 1) + " ";
        // Only USBL X and Y rows show the gyro, in degrees; other rows get six blanks, the gyro
        // width plus its separator.
        if (o.type == kObsUsblX || o.type == kObsUsblY)
            line += Fixed(observations.Gyro(o) * kRadiansToDegrees, 5, 1) + " ";
        else
            line += std::string(6, ' ');
        for (const auto& [value, width] :
             {std::pair{o.sd * scale, 5}, std::pair{o.adjusted * scale, 9},
              std::pair{o.computed * scale, 9}, std::pair{o.residual * scale, 9},
              std::pair{o.w_test, 9}, std::pair{o.mdb * scale, 9}})
            line += Fixed(value, width, 1) + " ";
        line += Format("%-9s", ObservationStatusText(o.status).c_str());
        listing.lines.push_back(std::move(line));
    }
    // When no row follows the header, a single "No data" line is added and widthLine stays on the
    // last header line; otherwise widthLine is the last row.
    if (listing.lines.size() == headerLines)
        listing.lines.push_back("No data");
    else
        listing.widthLine = listing.lines.back();
    return listing;
}
