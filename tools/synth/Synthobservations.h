#pragma once
// Synthetic observations for a survey whose truth is known: first-break pick
// times, ranges, bearings and USBL offsets computed from true source and
// transponder positions, with seeded noise and a few recorded blunders,
// written as observation data files in any format the readers take.
//
// Units: metres (depths positive down), milliseconds, radians in memory and
// degrees in files, water velocity in metres per second.
#include "input/Fbfiles.h"
#include "input/Fbformat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// One transponder as it truly is.
struct TruthTransponder {
    double line = 0;
    double number = 0;
    int32_t index = 1;
    double easting = 0;
    double northing = 0;
    double depth = 0; // below the surface
    double cable_offset = 0;
};

struct SurveyTruth {
    // In shot (time) order, every time and every line/point unique: easting,
    // northing, line, point, day, seconds; working and water depth filled.
    SourceVector sources;
    std::vector<TruthTransponder> transponders;
    double water_velocity = 1500.0; // m/s
    double source_depth = 6.0;      // every source, below the surface
    double pick_delay_ms = 0.0;     // added to every true pick time
};

// A survey around one line of transponders: source lines parallel to it on
// both sides and a few crossing it, shot alternately in opposite directions
// (so the time order is not the line/point order), one shot every interval.
struct SimpleSurveyOptions {
    uint64_t seed = 1;
    int transponder_count = 8;
    double transponder_line = 5001;
    double first_transponder_id = 101;
    double transponder_spacing = 100; // m along the line; also the cable offset step
    double transponder_scatter = 3;   // m, random departure from the straight line
    double water_depth = 100;         // transponders lie within a metre of it
    int parallel_lines = 6;
    int crossing_lines = 2;
    int shots_per_line = 80;
    double shot_spacing = 25;
    double line_spacing = 150;
    double first_source_line = 1001;
    double first_shotpoint = 1001;
    int first_day = 201; // 0 for formats that carry no day (Trackpoint)
    int first_second = 8 * 3600;
    int shot_interval_s = 10;
    double origin_easting = 500000;
    double origin_northing = 6200000;
    double water_velocity = 1500;
    double source_depth = 6;
    double pick_delay_ms = 0;
};

SurveyTruth MakeSimpleSurveyTruth(const SimpleSurveyOptions& options);

// True geometry of one shot heard at one transponder.
double TrueHorizontalDistance(const SurveyTruth& truth, int source, int transponder);
double TrueSlantDistance(const SurveyTruth& truth, int source, int transponder);
// Slant distance at the water velocity, in ms, plus the truth's pick delay.
double TruePickTime(const SurveyTruth& truth, int source, int transponder);

// One shot heard at one transponder, with every observation kind it could
// give (noise and blunder included).
struct TruthEvent {
    int32_t source = -1;
    int32_t transponder = -1;
    double pick_ms = 0;
    double horizontal_range = 0;
    double slope_range = 0;
    double bearing = 0; // radians from north, clockwise, source to transponder
    double gyro = 0;    // radians
    double usbl_x = 0;  // along the gyro frame
    double usbl_y = 0;
    double usbl_z = 0;    // transponder depth - source depth
    bool blunder = false; // the pick and the ranges carry a gross error
};

struct ObservationOptions {
    uint64_t seed = 7;
    double max_horizontal_range = 2500; // shots farther from a transponder are not heard
    double pick_noise_ms = 0.2;         // standard deviations
    double range_noise_m = 0.3;
    double bearing_noise_deg = 0.2;
    double usbl_noise_m = 0.5;
    int blunder_count = 3;
    double blunder_pick_ms = 120; // size of a gross error (its sign is random)
    double blunder_range_m = 150;
    std::size_t max_events = 0; // 0: no limit
};

// Events grouped by transponder (truth order), each group in time order.
std::vector<TruthEvent> SimulateEvents(const SurveyTruth& truth, const ObservationOptions& options);

// What a file holds. A format with observation letters (H, L, B, X, Y, Z)
// writes one record per event with those letters; any other format writes
// one record per event and kind chosen here, told apart by T when there is
// more than one kind.
struct ObservationContent {
    bool picks = true;
    bool horizontal_ranges = false;
    bool slope_ranges = false;
    double delay_field = 0;           // what a D letter holds
    bool transponder_headers = false; // "[TRAN_Y]" after each transponder's records
    std::vector<int> transponders;    // empty: all
};

// One observation as a reader gives it back, in file order.
struct TruthObservation {
    int32_t source = -1;      // index into SurveyTruth::sources
    int32_t transponder = -1; // index into SurveyTruth::transponders
    char type = kObsPick;
    double value = 0; // exactly as the reader converts the written text
    double gyro = 0;  // likewise; 0 without g
    bool blunder = false;
};

// Writes one observation file in the format (fixed or delimited). Fixed-width
// letters must not overlap and their values must fit their columns;
// delimited values must not contain the delimiter. False with a reason
// otherwise, or when the file cannot be written.
bool WriteObservationFile(const std::string& path, const fbformat_struct& format,
                          const SurveyTruth& truth, const std::vector<TruthEvent>& events,
                          const ObservationContent& content, std::vector<TruthObservation>* written,
                          std::string* error = nullptr);

struct ObservationFileSpec {
    std::string name; // file name inside the folder
    fbformat_struct format;
    ObservationContent content;
};

struct GeneratedObservationFiles {
    std::vector<std::string> paths;                   // one per spec
    std::vector<std::vector<TruthObservation>> files; // what each holds, in order
    std::string truth_path;                           // the truth text file
};

// Name of the truth file written beside the observation files.
inline constexpr const char* kObservationTruthFileName = "observations_truth.txt";

// Writes every spec's file into the folder and the truth beside them:
// survey constants, transponders, sources, blunders and every written
// observation. False with a reason on the first failure.
bool WriteObservationFiles(const std::string& folder, const SurveyTruth& truth,
                           const std::vector<TruthEvent>& events,
                           const std::vector<ObservationFileSpec>& specs,
                           GeneratedObservationFiles& out, std::string* error = nullptr);

// A format record ready to use: predefined k, or a user string.
fbformat_struct MakeFormat(int fileFormat, const std::string& formatString = {},
                           int fieldType = kFormatFixedWidth, const std::string& delimiter = ",",
                           bool ignoreConsecutive = false);

// The survey in memory as the readers would leave it, without files: the
// truth's sources (matched), transponders sorted by key with preplot and
// current positions = truth + a seeded error of preplot_error metres per
// axis, cable offsets from the truth, and one observation per event and kind
// chosen (no file rounding), constraints appended, all linked.
void BuildSurveyVectors(const SurveyTruth& truth, const std::vector<TruthEvent>& events,
                        const ObservationContent& content, double preplot_error, uint64_t seed,
                        SourceVector& sources, ReceiverVector& transponders,
                        ObservationVector& observations);

} // namespace synth
