/*
 * Tests ListObservations, which turns observations into fixed-column text lines below a header,
 * along with ObservationsToList and ListingQuestion. A small fixture shows which observations are
 * listed for the chosen transponders and how angles appear. A second fixture shows that oversized
 * numbers switch to exponent form without shifting any column.
 */
#include "app/Observationlisting.h"

#include "engine/Computeparms.h"

#include <gtest/gtest.h>

namespace {

// Builds a Good-status observation with the given type, transponder index, source index and raw
// value; all other fields keep their defaults.
FB_struct Obs(char type, int32_t transponder, int32_t source, double raw) {
    FB_struct o;
    o.type = type;
    o.transponder_index = transponder;
    o.source_index = source;
    o.raw = raw;
    o.status = kObsGood;
    return o;
}

TEST(ObservationListing, LinesOfASmallFixture) {
    SourceVector sources(1);
    sources[0].day = 123;
    sources[0].seconds = 3 * 3600 + 4 * 60 + 5;
    sources[0].line = 5001;
    sources[0].point = 2101;
    ReceiverVector transponders(2);
    transponders[0].line = 1001;
    transponders[0].number = 12;
    transponders[0].observations_read = 6000;
    transponders[1].observations_read = 5000;

    ObservationVector obs;
    obs.push_back(Obs(kObsBearing, 0, 0, 0.5));
    obs.push_back(Obs(kObsPick, -1, 0, 700));  // no transponder: never listed
    obs.push_back(Obs(kObsUsblX, 0, 5, 12.5)); // source index outside the sources
    obs.push_back(Obs(kObsEasting, 0, -1, 0)); // constraint of an unconstrained transponder
    obs.push_back(Obs(kObsPick, 1, 0, 800));   // not chosen
    record_extras_struct own;
    own.own_position = true;
    obs.SetExtras(obs.back(), own);
    record_extras_struct heading;
    heading.gyro = 0.5;
    // The gyro value of 0.5 on the USBL-X observation shows as 28.6 in the Gyro column.
    obs.SetExtras(obs[2], heading);

    // Chosen indexes are 0 and 7, and index 7 names no transponder. The result is the header plus
    // the bearing and USBL-X lines.
    ObservationListing l = ListObservations(obs, sources, transponders, {0, 7}, false);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0],
              "Day     Time        S Line      S Num        R Line      R Num Type        "
              "Raw Value  Gyro    SD  Observed  Computed  Residual    W Stat       MDE "
              "Status   ");
    EXPECT_EQ(l.lines[1].substr(0, 38), "123 03:04:05       5001.00    2101.00 ");
    // The raw bearing of 0.5 is printed as 28.6: 0.5 radians is 28.648 degrees, rounded to one
    // decimal.
    EXPECT_NE(l.lines[1].find("Bearing          28.6       "), std::string::npos) << l.lines[1];
    // The USBL-X observation names source 5, beyond the single source, so its day, time and source
    // columns stay blank.
    EXPECT_EQ(l.lines[2].substr(0, 38), std::string(38, ' '));
    EXPECT_NE(l.lines[2].find("USBL-X           12.5  28.6 "), std::string::npos) << l.lines[2];
    EXPECT_EQ(l.widthLine, l.lines[2]);
    EXPECT_EQ(l.lines[2].substr(l.lines[2].size() - 9), "Good     ");

    transponders[0].constrained = true;
    l = ListObservations(obs, sources, transponders, {0}, true);
    ASSERT_EQ(l.lines.size(), 5u);
    EXPECT_EQ(l.lines[1], "   Easting   Northing");
    EXPECT_EQ(l.lines[4].substr(0, 27), std::string(26, ' ') + " ");

    // An empty chosen list ends the listing with No data, and the width line becomes the
    // Easting/Northing heading.
    l = ListObservations(obs, sources, transponders, {}, true);
    EXPECT_EQ(l.lines.back(), "No data");
    EXPECT_EQ(l.widthLine, "   Easting   Northing");

    // 6000 + 5000 come from transponders 0 and 1; index 9 adds nothing.
    EXPECT_EQ(ObservationsToList(transponders, {0, 1, 9}), 11000);
    EXPECT_EQ(ListingQuestion(11000), "Listing 11000 obserations\n\nThis may take some time - are "
                                      "you sure you want to continue?");
}

// A value too large for its column is written in the exponent form that
// fits, so every line keeps the columns of the header.
TEST(ObservationListing, HugeValuesKeepTheColumns) {
    SourceVector sources(1);
    sources[0].line = 5001;
    ReceiverVector transponders(1);
    transponders[0].line = 1001;
    ObservationVector obs;
    for (double raw : {700.0, 1e308, -1e300, 123456789.0})
        obs.push_back(Obs(kObsPick, 0, 0, raw));
    obs[1].residual = -1e200;
    obs[2].w_test = 1e20;
    // The header and four pick lines make five lines. The residual and w_test overrides put
    // oversized values into further columns.
    const ObservationListing l = ListObservations(obs, sources, transponders, {0}, false);
    ASSERT_EQ(l.lines.size(), 5u);
    for (std::size_t i = 2; i < l.lines.size(); ++i)
        EXPECT_EQ(l.lines[i].size(), l.lines[1].size()) << l.lines[i];
    EXPECT_NE(l.lines[2].find(" 1.00e+308 "), std::string::npos) << l.lines[2];
    // The negative residual keeps one mantissa digit fewer than 1.00e+308 so that the sign fits
    // the same width.
    EXPECT_NE(l.lines[2].find(" -1.0e+200 "), std::string::npos) << l.lines[2];
    EXPECT_NE(l.lines[4].find("  1.23e+08 "), std::string::npos) << l.lines[4];
}

} // namespace
