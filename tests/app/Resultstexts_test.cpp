/*
 * Checks the texts shown for a transponder's results, and for the parameter values a set code says
 * were used. It also checks how a figure too wide for its field is turned into exponent form.
 * Solved() gives a transponder whose values test rounding, and sources and observations are sized
 * so a reliability observation can point inside or outside them. FormatTransponderResults follows
 * the reliability observation to its source for the Obs text. FormatUsedLabels looks up both parts
 * of a set code in a ParameterSetRegistry, leaving a label empty when that part is not registered.
 */
#include "app/Resultstexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

receiver_struct Solved() {
    receiver_struct t;
    t.line = 1001;
    t.number = 12.5;
    t.index = 11;
    t.status = 3;
    t.current_easting = 500123.46;
    t.current_northing = 6200000.04;
    t.preplot_easting = 500120;
    t.preplot_northing = 6200000.09;
    t.current_depth = 101.25;
    t.depth_known = true;
    t.unit_variance = 1.234f;
    t.degrees_of_freedom = 17;
    t.iterations = 4;
    t.semi_major = 2.46f;
    t.orientation = -0.5f;
    t.ext_reliability = 0.1234f;
    t.symmetry_e = 1.2f;
    t.symmetry_n = -3.0f;
    t.coefficient_count = 2;
    t.coefficients[0] = 1.2345678;
    t.coefficients[1] = -0.0000004;
    t.reliability_observation = 1;
    return t;
}

TEST(ResultsTexts, SolvedFailedAndRestoredTransponders) {
    SourceVector sources(2);
    sources[1].line = 5001;
    sources[1].point = 2101.5;
    ObservationVector observations(3);
    observations[1].source_index = 1;
    observations[2].source_index = 7; // outside the sources

    receiver_struct t = Solved();
    TransponderResultTexts r = FormatTransponderResults(t, observations, sources, true);
    EXPECT_EQ(r.Line, "1001");
    EXPECT_EQ(r.Station, "12.5");
    EXPECT_EQ(r.IndexNum, "B");
    EXPECT_EQ(r.Easting, "500123.5");
    EXPECT_EQ(r.Northing, "6200000.0");
    EXPECT_EQ(r.Depth, "101.2");
    EXPECT_EQ(r.DeltaE, "3.5");
    EXPECT_EQ(r.DeltaN, "0.0"); // -0.05 rounds to zero without a sign
    EXPECT_EQ(r.UnitVariance, "1.23");
    EXPECT_EQ(r.DegreesFreedom, "17");
    EXPECT_EQ(r.NumIterations, "4");
    EXPECT_EQ(r.SMA, "2.5");
    EXPECT_EQ(r.Skew, "331\xB0");
    EXPECT_EQ(r.Extrel, "0.123");
    EXPECT_EQ(r.ExtrelOb, "Line 5001 SP 2101.5");
    EXPECT_EQ(r.SymE, "1.2");
    EXPECT_EQ(r.SymN, "-3");
    EXPECT_EQ(r.CoeffList, (std::vector<std::string>{"1.234 568", "0.000 000"}));

    // Failed, depth unknown, its reliability observation's source out of range,
    // no pick times read.
    t.status = 1;
    t.depth_known = false;
    t.reliability_observation = 2;
    // Observation 2's source, 7, lies past the two sources, so no line is named. With no pick
    // times read, no coefficients are listed.
    r = FormatTransponderResults(t, observations, sources, false);
    EXPECT_EQ(r.Depth, "not computed");
    EXPECT_EQ(r.ExtrelOb, "");
    EXPECT_TRUE(r.CoeffList.empty());

    // Restored from statistics: an observation index past the observations.
    t.reliability_observation = 99;
    // 99 lies past the three observations, so nothing is named.
    EXPECT_EQ(FormatTransponderResults(t, observations, sources, true).ExtrelOb, "");
    record_extras_struct own;
    own.own_position = true;
    // Marking observation 1 as its own position empties the Obs text, although its source, 1, is
    // in range.
    observations.SetExtras(observations[1], own);
    t.reliability_observation = 1;
    EXPECT_EQ(FormatTransponderResults(t, observations, sources, true).ExtrelOb, "");
}

// "Obs:" stays empty where the reliability observation is not known, though
// the observation the index points at has a source of its own.
TEST(ResultsTexts, ObsIsEmptyWhereTheObservationIsNotKnown) {
    SourceVector sources(1);
    sources[0].line = 1154;
    sources[0].point = 1357;
    ObservationVector observations(2);
    observations[0].source_index = 0;
    observations[1].source_index = 0;
    struct Case {
        const char* name;
        float extReliability;
        int32_t observation;
        const char* expected;
    };
    // Index 0 names a real observation, not an absent one, and -1 stands for a restored result. A
    // zero reliability figure empties the text whatever the index.
    const Case cases[] = {
        {"computed", 0.25f, 1, "Line 1154 SP 1357"},
        {"computed, the survey's first observation", 0.25f, 0, "Line 1154 SP 1357"},
        {"restored from statistics", 0.25f, -1, ""},
        {"no reliability figure (failed, or under two observations)", 0.0f, 0, ""},
    };
    for (const Case& c : cases) {
        receiver_struct t = Solved();
        t.ext_reliability = c.extReliability;
        t.reliability_observation = c.observation;
        EXPECT_EQ(FormatTransponderResults(t, observations, sources, true).ExtrelOb, c.expected)
            << c.name;
    }
}

TEST(ResultsTexts, UsedLabelsOfASetCode) {
    ParameterSetRegistry sets;
    compute_parms_struct p;
    p.Convergence = 0.001f;
    p.Default_Fb_Sd = 5;
    sets.RegisterParms(p);
    // p is reused, so the second set keeps the first set's Convergence and FBSD and differs only
    // in test type and polynomial order. The one limits set registered is index 0.
    p.Test_Type = 0;
    p.Poly_Order = 5;
    sets.RegisterParms(p);
    rejection_parms_struct l;
    l.Max_Sma = 12.25f;
    sets.RegisterLimits(l);

    // Fields never set keep the structs' defaults, shown here as 3, 9999.9, "Auto Rej", 99.0, 20
    // and 2.576. Max_Sma 12.25 shows with one decimal as "12.2".
    UsedLabelTexts u = FormatUsedLabels(sets, MakeSetCode(0, 0));
    EXPECT_EQ(u.PolyOrderUsed, "3");
    EXPECT_EQ(u.FBSDUsed, "5.0");
    EXPECT_EQ(u.ConvergenceUsed, "0.001");
    EXPECT_EQ(u.MaxPickTimeUsed, "9999.9");
    EXPECT_EQ(u.StatTestUsed, "Auto Rej");
    EXPECT_EQ(u.ConfidenceUsed, "99.0");
    EXPECT_EQ(u.PowerUsed, "20");
    EXPECT_EQ(u.CriticalValUsed, "2.576");
    EXPECT_EQ(u.MaxSMAUsed, "12.2");

    u = FormatUsedLabels(sets, MakeSetCode(1, 0));
    EXPECT_EQ(u.PolyOrderUsed, "5");
    // With no statistical test, the confidence and critical value labels stay empty.
    EXPECT_EQ(u.StatTestUsed, "None");
    EXPECT_EQ(u.ConfidenceUsed, "");
    EXPECT_EQ(u.CriticalValUsed, "");

    // A code of -1, and one naming the unregistered limits set 1, both leave the limits label
    // empty. -1 and the unregistered parms set 2 do the same for the parms labels.
    for (int32_t code : {-1, MakeSetCode(0, 1)}) {
        u = FormatUsedLabels(sets, code);
        EXPECT_EQ(u.MaxSMAUsed, "") << code;
    }
    EXPECT_EQ(FormatUsedLabels(sets, -1).PolyOrderUsed, "");
    EXPECT_EQ(FormatUsedLabels(sets, MakeSetCode(2, 0)).PolyOrderUsed, "");
}

// A figure wider than its field takes the exponent form with the digits that
// fit; one that fits, and a value that is not finite, stay as they are.
TEST(ResultsTexts, FiguresTooWideForTheirFieldTakeTheExponentForm) {
    struct Case {
        double value;
        int decimals;
        std::size_t width;
        const char* expected;
    };
    // Worked through: 123456789.0 with one decimal is "123456789.0", eleven characters, so it
    // becomes "1.2346e+08", ten characters. A minus sign costs a digit, and so does a three-digit
    // exponent. -1e-30 rounds to zero and loses its sign. At width 3 not even "1e+30" fits, and it
    // is returned wider than the field.
    const Case cases[] = {
        {12345678.94, 1, 10, "12345678.9"},
        {123456789.0, 1, 10, "1.2346e+08"},
        {-123456789.0, 1, 10, "-1.235e+08"},
        {1e30, 1, 10, "1.0000e+30"},
        {1e300, 3, 10, "1.000e+300"},
        {-1e300, 1, 10, "-1.00e+300"},
        {1e30, 1, kUsedFieldWidth, "1.00e+30"},
        {99999.9, 1, kUsedFieldWidth, "99999.9"},
        {-1e-30, 1, 4, "0.0"},
        {1e30, 1, 3, "1e+30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixedInField(c.value, c.decimals, c.width), c.expected) << c.value;
    // A figure that is not finite keeps the text it was given.
    EXPECT_EQ(FitFigure("inf", HUGE_VAL, 2), "inf");

    // Every figure of the panel keeps to its field.
    receiver_struct t = Solved();
    t.semi_major = 1e30f;
    t.current_easting = -3e20;
    t.unit_variance = 1e25f;
    t.ext_reliability = 1e12f;
    t.symmetry_e = -1.2345678e30f;
    // Empty observations and sources, with no pick times, leave only the figures themselves to
    // check. Easting, DeltaE, UnitVariance and Extrel must each fit kResultFieldWidth, while SMA
    // and SymE are compared exactly.
    const TransponderResultTexts r = FormatTransponderResults(t, {}, {}, false);
    EXPECT_EQ(r.SMA, "1.0000e+30");
    EXPECT_EQ(r.SymE, "-1.235e+30");
    for (const std::string* text : {&r.Easting, &r.DeltaE, &r.UnitVariance, &r.Extrel})
        EXPECT_LE(text->size(), kResultFieldWidth) << *text;

    // The "Used" label of a huge typed value says what was used.
    ParameterSetRegistry sets;
    compute_parms_struct p;
    p.Default_Fb_Sd = 1e30f;
    p.Max_Pick_Time = 99999.9f;
    sets.RegisterParms(p);
    rejection_parms_struct l;
    l.Max_Sma = 123456789.0f;
    sets.RegisterLimits(l);
    // Both parts of the code are 0, the only sets in this registry. 123456789 shows in the
    // narrower used field as "1.23e+08".
    const UsedLabelTexts u = FormatUsedLabels(sets, MakeSetCode(0, 0));
    EXPECT_EQ(u.FBSDUsed, "1.00e+30");
    EXPECT_EQ(u.MaxPickTimeUsed, "99999.9");
    EXPECT_EQ(u.MaxSMAUsed, "1.23e+08");
}

} // namespace
