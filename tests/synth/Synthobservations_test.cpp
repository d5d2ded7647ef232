/*
 * Tests for the synthetic survey generator. `MakeSimpleSurveyTruth` builds sources and
 * transponders, `SimulateEvents` turns them into noisy observation events, and the writers lay
 * those events out in data files. The first tests check the truth's shape and the events against
 * geometry recomputed here. The later tests write files in predefined and user layouts and read
 * them back through the program's readers. They also check that impossible layouts are refused and
 * that `BuildSurveyVectors` fills in-memory vectors consistently with the events.
 */
#include "synth/Synthobservations.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "input/Datafiles.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

TEST(SyntheticSurvey, SimpleTruthIsWellFormed) {
    synth::SimpleSurveyOptions o;
    const synth::SurveyTruth a = synth::MakeSimpleSurveyTruth(o);
    // A second call with the same options must give identical positions, which shows the generator
    // is seeded rather than random per call.
    const synth::SurveyTruth b = synth::MakeSimpleSurveyTruth(o);
    // One source per shot on every parallel and crossing line.
    ASSERT_EQ(a.sources.size(),
              static_cast<std::size_t>((o.parallel_lines + o.crossing_lines) * o.shots_per_line));
    ASSERT_EQ(a.transponders.size(), static_cast<std::size_t>(o.transponder_count));
    EXPECT_EQ(a.transponders[3].easting, b.transponders[3].easting); // seeded

    // Times strictly increase; line/point pairs are unique; the time order is
    // not the line/point order (lines are shot both ways).
    std::set<std::pair<double, double>> ids;
    bool lineOrder = true;
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        ids.insert({a.sources[i].line, a.sources[i].point});
        if (i > 0) {
            EXPECT_TRUE(SourceTimeLess(a.sources[i - 1], a.sources[i]));
            // `lineOrder` stays true only while every source is not below its predecessor in
            // line/point order. One backwards pair is enough to make it false, as expected.
            lineOrder = lineOrder && !SourceLinePointLess(a.sources[i], a.sources[i - 1]);
        }
    }
    EXPECT_EQ(ids.size(), a.sources.size());
    EXPECT_FALSE(lineOrder);

    // Sources lie on both sides of the transponders.
    double minN = 1e300, maxN = -1e300;
    for (const source_struct& s : a.sources) {
        minN = std::min(minN, s.northing);
        maxN = std::max(maxN, s.northing);
    }
    // The sources must reach more than one line spacing beyond the origin northing on both sides.
    EXPECT_LT(minN, o.origin_northing - o.line_spacing);
    EXPECT_GT(maxN, o.origin_northing + o.line_spacing);
}

TEST(SyntheticSurvey, EventsFollowTheTruth) {
    synth::SimpleSurveyOptions so;
    so.pick_delay_ms = 3.5;
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(so);
    synth::ObservationOptions oo;
    oo.blunder_count = 4;
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, oo);
    ASSERT_GT(events.size(), 500u);
    int blunders = 0;
    for (const synth::TruthEvent& e : events) {
        const source_struct& s = truth.sources[static_cast<std::size_t>(e.source)];
        const synth::TruthTransponder& t =
            truth.transponders[static_cast<std::size_t>(e.transponder)];
        const double dE = t.easting - s.easting, dN = t.northing - s.northing;
        const double dZ = t.depth - truth.source_depth;
        const double slant = std::sqrt(dE * dE + dN * dN + dZ * dZ);
        // The slant range in metres divided by the velocity gives seconds, and `1000` converts
        // that to ms before the configured 3.5 ms delay is added. For example, 1500 m at 1500 m/s
        // gives 1003.5 ms.
        const double truePick = 1000.0 * slant / truth.water_velocity + 3.5;
        EXPECT_NEAR(synth::TruePickTime(truth, e.source, e.transponder), truePick, 1e-9);
        EXPECT_LE(std::hypot(dE, dN), oo.max_horizontal_range);
        if (e.blunder) {
            ++blunders;
            // A blunder moves the pick by about `blunder_pick_ms` in either direction, within the
            // same six-sigma noise band.
            EXPECT_NEAR(std::fabs(e.pick_ms - truePick), oo.blunder_pick_ms, 6 * oo.pick_noise_ms);
            continue;
        }
        EXPECT_NEAR(e.pick_ms, truePick, 6 * oo.pick_noise_ms);
        EXPECT_NEAR(e.slope_range, slant, 6 * oo.range_noise_m);
        // The USBL offsets are the offset vector turned by the gyro.
        const double g = e.gyro;
        // The expected values are the east/north offset rotated by the gyro angle `g`, in radians.
        EXPECT_NEAR(e.usbl_x, dE * std::cos(g) - dN * std::sin(g), 6 * oo.usbl_noise_m);
        EXPECT_NEAR(e.usbl_y, dE * std::sin(g) + dN * std::cos(g), 6 * oo.usbl_noise_m);
        double db = e.bearing - std::atan2(dE, dN);
        // Wraps the bearing difference to the nearest turn. For example, 6.2 rad gives
        // `round(6.2/6.283) = 1`, so the difference becomes about -0.083 rad.
        db -= 2 * kPi * std::round(db / (2 * kPi));
        EXPECT_NEAR(db, 0, 6 * oo.bearing_noise_deg * kDegreesToRadians);
    }
    EXPECT_EQ(blunders, 4);
    // Grouped by transponder, each group in time order.
    for (std::size_t i = 1; i < events.size(); ++i) {
        ASSERT_LE(events[i - 1].transponder, events[i].transponder);
        if (events[i - 1].transponder == events[i].transponder) {
            // Strictly increasing source indices within a group also mean that no source appears
            // twice for one transponder.
            ASSERT_LT(events[i - 1].source, events[i].source);
        }
    }
}

namespace {

struct ReadBack {
    ObservationVector obs;
    ReceiverVector transponders;
    bool ok = false;
    // Starts as offset matching; the readers receive it and the test checks the value after the
    // read.
    int matching = kTransponderMatchingOffset;
    std::vector<std::string> warnings;
};

// The sources are taken by value, so each read starts from a fresh copy of the truth sources.
ReadBack Read(const std::string& path, const fbformat_struct& format, SourceVector sources) {
    ReadBack r;
    ReceiverVector receivers;
    bool picks = false, ranges = false, bearings = false, positions = false;
    // The multi-observation reader is used only for layouts that `IsMultiObservationFileFormat`
    // accepts. Both calls match by time (`true`) and not by id (`false`).
    if (IsMultiObservationFileFormat(format.file_format))
        r.ok = ReadMultiObservationDataFiles({path}, format, r.obs, picks, ranges, bearings,
                                             positions, sources, receivers, r.transponders, false,
                                             true, false, r.matching, r.warnings);
    else
        r.ok = ReadSingleObservationDataFiles({path}, format, r.obs, picks, ranges, bearings,
                                              positions, sources, receivers, r.transponders, false,
                                              true, false, r.matching, r.warnings);
    return r;
}

} // namespace

// Every predefined layout and user layouts, fixed and delimited: the readers
// give back exactly the observations written, on their shots and linked to
// the right transponders.
TEST(SyntheticSurvey, GeneratedFilesReadBackExactly) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    testsupport::TempDir dir;

    synth::SimpleSurveyOptions so;
    so.first_day = 0; // the Trackpoint layouts carry no day
    so.transponder_count = 5;
    so.shots_per_line = 80; // the Marivane file then has more lines than the reader samples
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(so);
    synth::ObservationOptions oo;
    oo.max_horizontal_range = 900;
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, oo);

    // Builds a predefined layout that forces every observation onto the truth's transponder line.
    auto overridden = [&](int k) {
        fbformat_struct f = synth::MakeFormat(k);
        f.override_line = true;
        f.line_number = so.transponder_line;
        return f;
    };
    std::vector<synth::ObservationFileSpec> specs;
    {
        synth::ObservationFileSpec s;
        s.name = "marivane.sps";
        s.format = synth::MakeFormat(kFileFormatMarivaneSps21);
        s.content.horizontal_ranges = true;
        s.content.slope_ranges = true;
        s.content.transponder_headers = true;
        specs.push_back(s);
        // Resetting clears Marivane's content flags. The three Trackpoint specs after it share the
        // default content, because `s` is not reset between them.
        s = {};
        s.name = "range.tp";
        s.format = overridden(kFileFormatTrackpointRange);
        specs.push_back(s);
        s.name = "rangebearing.tp";
        s.format = overridden(kFileFormatTrackpointRangeBearing);
        specs.push_back(s);
        s.name = "xy.tp";
        s.format = overridden(kFileFormatTrackpointXY);
        specs.push_back(s);
        s.name = "user-fixed.txt";
        s.format = synth::MakeFormat(kFileFormatUser1,
                                     "SSSS-ssss hhhhhhhh RRRR rrrrr n T xxxxxxxxx ggggggg DDDD");
        s.content.slope_ranges = true;
        s.content.delay_field = 1.25;
        specs.push_back(s);
        // Clears the slope ranges and delay set for the fixed user layout. The tab and multi specs
        // then start from defaults, and the multi spec adds only its transponder list.
        s = {};
        s.name = "user-tab.txt";
        s.format = synth::MakeFormat(kFileFormatUser1, "hSs#Rrnx", kFormatDelimited, "^t");
        specs.push_back(s);
        s.name = "user-multi.txt";
        s.format = synth::MakeFormat(kFileFormatUser2, "hrHLBXYZg", kFormatDelimited, ";");
        s.format.override_line = true;
        s.format.line_number = so.transponder_line;
        s.content.transponders = {1, 3};
        specs.push_back(s);
    }
    synth::GeneratedObservationFiles files;
    std::string error;
    ASSERT_TRUE(
        synth::WriteObservationFiles(dir.Path().string(), truth, events, specs, files, &error))
        << error;
    ASSERT_EQ(files.paths.size(), specs.size());

    for (std::size_t f = 0; f < specs.size(); ++f) {
        SCOPED_TRACE(specs[f].name);
        const std::vector<synth::TruthObservation>& written = files.files[f];
        ASSERT_FALSE(written.empty());
        const ReadBack r = Read(files.paths[f], specs[f].format, truth.sources);
        ASSERT_TRUE(r.ok);
        // The reader returns the written observations first and then two extra records per
        // transponder. For example, 100 written with 5 transponders gives 110, so only the first
        // `written.size()` are compared.
        ASSERT_EQ(r.obs.size(), written.size() + 2 * r.transponders.size());
        std::set<int> seen;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const FB_struct& o = r.obs[i];
            const synth::TruthObservation& w = written[i];
            const synth::TruthTransponder& t =
                truth.transponders[static_cast<std::size_t>(w.transponder)];
            ASSERT_EQ(o.source_index, w.source) << i;
            ASSERT_EQ(o.type, w.type) << i;
            // Raw values are compared exactly, so writing and reading must round-trip without
            // loss.
            ASSERT_EQ(o.raw, w.value) << i;
            ASSERT_EQ(r.obs.Gyro(o), w.gyro) << i;
            ASSERT_GE(o.transponder_index, 0);
            const receiver_struct& linked =
                r.transponders[static_cast<std::size_t>(o.transponder_index)];
            ASSERT_EQ(linked.line, t.line);
            ASSERT_EQ(linked.number, t.number);
            seen.insert(w.transponder);
        }
        // The reader creates exactly the transponders that appear in the file, no more.
        EXPECT_EQ(r.transponders.size(), seen.size());
        if (specs[f].content.transponder_headers) {
            // The "[TRAN_Y]" lines gave the true cable offsets.
            EXPECT_EQ(r.matching, kTransponderMatchingOffset);
            EXPECT_TRUE(r.warnings.empty());
            for (const receiver_struct& t : r.transponders)
                EXPECT_EQ(
                    t.cable_offset,
                    truth.transponders[static_cast<std::size_t>(t.number - so.first_transponder_id)]
                        .cable_offset);
        }
    }
    // None of the reads may have sent anything to the bridge.
    EXPECT_TRUE(bridge.Messages().empty());

    // The truth file lists the blunders and every written observation.
    const std::string text = testsupport::ReadFile(files.truth_path);
    EXPECT_NE(text.find(Format("blunders %d\n", oo.blunder_count)), std::string::npos);
    EXPECT_NE(text.find(Format("file marivane.sps %zu\n", files.files[0].size())),
              std::string::npos);
    int blunderRecords = 0;
    for (const synth::TruthObservation& w : files.files[0])
        blunderRecords += w.blunder ? 1 : 0;
    // Marivane writes each blunder as three records, so the count is three times the configured
    // blunders.
    EXPECT_EQ(blunderRecords, 3 * oo.blunder_count); // pick, H and L of each
}

TEST(SyntheticSurvey, WriterRefusesWhatItCannotWrite) {
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth({});
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, {});
    testsupport::TempDir dir;
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    std::string error;
    synth::ObservationContent ranges;
    ranges.slope_ranges = true;
    // No T letter to tell a range from a pick.
    EXPECT_FALSE(synth::WriteObservationFile(dir.File("a"), synth::MakeFormat(0, "hrx"), truth,
                                             events, ranges, nullptr, &error));
    // Values too wide for their columns.
    EXPECT_FALSE(synth::WriteObservationFile(dir.File("b"), synth::MakeFormat(0, "hhhhhhhh rr xx"),
                                             truth, events, {}, nullptr, &error));
    // Only this refusal is checked by the text of its error.
    EXPECT_NE(error.find("too wide"), std::string::npos);
    // The delimiter inside a value.
    EXPECT_FALSE(synth::WriteObservationFile(dir.File("c"),
                                             synth::MakeFormat(0, "hrx", kFormatDelimited, ":"),
                                             truth, events, {}, nullptr, &error));
    EXPECT_FALSE(synth::WriteObservationFile(dir.File("d"), synth::MakeFormat(0, "rh"), truth,
                                             events, {}, nullptr, &error));
}

TEST(SyntheticSurvey, SurveyVectorsInMemory) {
    synth::SimpleSurveyOptions so;
    const synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(so);
    const std::vector<synth::TruthEvent> events = synth::SimulateEvents(truth, {});
    synth::ObservationContent content;
    content.slope_ranges = true;
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector obs;
    synth::BuildSurveyVectors(truth, events, content, 20.0, 5, sources, transponders, obs);
    ASSERT_EQ(transponders.size(), truth.transponders.size());
    // Each event gives two observations, pick then slope range, and two extra records per
    // transponder follow them.
    ASSERT_EQ(obs.size(), 2 * events.size() + 2 * transponders.size());
    for (std::size_t i = 0; i < 2 * events.size(); ++i) {
        // `i / 2` maps each observation pair to its event: even `i` holds the pick and odd `i` the
        // slope range.
        const synth::TruthEvent& e = events[i / 2];
        const FB_struct& o = obs[i];
        ASSERT_EQ(o.source_index, e.source);
        ASSERT_EQ(transponders[static_cast<std::size_t>(o.transponder_index)].number,
                  truth.transponders[static_cast<std::size_t>(e.transponder)].number);
        EXPECT_EQ(o.raw, i % 2 == 0 ? e.pick_ms : e.slope_range);
        // Every source that produced an event is expected to be marked matched.
        EXPECT_TRUE(sources[static_cast<std::size_t>(e.source)].matched);
    }
    for (std::size_t k = 0; k < transponders.size(); ++k) {
        const synth::TruthTransponder& t = truth.transponders[k];
        // Preplot positions must lie within 20 m east of the truth, the same 20.0 passed to
        // `BuildSurveyVectors`.
        EXPECT_LE(std::fabs(transponders[k].preplot_easting - t.easting), 20.0);
        EXPECT_EQ(transponders[k].cable_offset, t.cable_offset);
    }
}
