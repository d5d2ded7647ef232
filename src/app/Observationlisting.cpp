#include "app/Observationlisting.h"

#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <cmath>
#include <numbers>

std::string ListingQuestion(int64_t count) {
    return Format("Listing %lld obserations\n\nThis may take some time - are you sure you want "
                  "to continue?",
                  static_cast<long long>(count));
}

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

std::string SourcePart(const FB_struct& o, const ObservationVector& observations,
                       const SourceVector& sources) {
    if (o.type == kObsEasting || o.type == kObsNorthing)
        return std::string(26, ' ');
    if (const record_extras_struct& ex = observations.Extras(o); ex.own_position)
        return Format("%10.1f  %10.1f               ", ex.own_easting, ex.own_northing);
    if (o.source_index < 0 || static_cast<std::size_t>(o.source_index) >= sources.size())
        return std::string(38, ' ');
    const source_struct& s = sources[static_cast<std::size_t>(o.source_index)];
    // The time parts are single-precision values printed rounded.
    const float seconds = static_cast<float>(s.seconds % 60);
    const float minutes = static_cast<float>((s.seconds - s.seconds % 60) % 3600 / 60);
    const float hours = std::floor(static_cast<float>(s.seconds) / 3600.0f);
    return Format("%3d %02.0f:%02.0f:%02.0f %13.2f %10.2f ", s.day, static_cast<double>(hours),
                  static_cast<double>(minutes), static_cast<double>(seconds), s.line, s.point);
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
        const double scale = o.type == kObsBearing ? kRadiansToDegrees : 1.0;
        std::string line = SourcePart(o, observations, sources);
        line += Format("%13.2f %10.2f %-11s %9.1f ", t.line, t.number, ObservationTypeName(o.type),
                       o.raw * scale);
        if (o.type == kObsUsblX || o.type == kObsUsblY)
            line += Format("%5.1f ", observations.Gyro(o) * kRadiansToDegrees);
        else
            line += std::string(6, ' ');
        line += Format("%5.1f %9.1f %9.1f %9.1f %9.1f %9.1f %-9s", o.sd * scale, o.adjusted * scale,
                       o.computed * scale, o.residual * scale, o.w_test, o.mdb * scale,
                       ObservationStatusText(o.status).c_str());
        listing.lines.push_back(std::move(line));
    }
    if (listing.lines.size() == headerLines)
        listing.lines.push_back("No data");
    else
        listing.widthLine = listing.lines.back();
    return listing;
}
