#pragma once
// The in-memory model of one survey: sources, receivers (preplot) and
// transponders, observations, line-index entries and source-file names.
//
// Units: eastings, northings, depths, ranges, USBL offsets, distances and
// cable offsets in metres; pick times in milliseconds; bearings and gyro
// headings in radians (files hold degrees); times as day of year and seconds
// of day.
//
// Records are plain values copied member-wise; the vectors own them. The main
// thread writes them, except the adjustment worker, which writes the result
// fields while the main thread leaves the vectors alone.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// An absent double-precision quantity; compared by exact equality.
inline constexpr double kMissingDouble = -999999999.9;
// An absent single-precision quantity; compared by exact equality.
inline constexpr float kMissingFloat = -999999.9f;

inline constexpr double kDegreesToRadians = 0.017453292519943295;

// The box that refuses an input file of UTF-16 text (LooksLikeUtf16), which
// the 8-bit readers would read as lines of NULs: its kind ("Source",
// "Receiver", "Data") and path.
inline constexpr const char* kUtf16FileText =
    "%s file %s is UTF-16 text (two bytes to a character) and cannot be read.\n\nSave it "
    "as 8-bit text (ANSI or Latin-1) and read it again.";
// Shows that box (an error box with OK) for a file of this kind and path.
void ShowUtf16FileBox(const char* kind, const std::string& path);

// A receiver's or transponder's index is shown as the character at that
// position of this text ("1" is 1, "A" is 10).
inline constexpr const char* kIndexCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The index character of an index; '?' outside 0..35.
char IndexCharacter(int index);
// The index of an index character; 1 when the character is not in the text.
int IndexFromCharacter(char c);

struct source_struct {
    int32_t file_number = 0; // source file, in the time order of the files
    double line = 0;         // 0 for P1/90 sources
    double point = 0;
    double easting = 0;
    double northing = 0;
    double working_depth = 0; // depth the adjustment uses (set when a run starts)
    double water_depth = 0;   // the record's water-depth field
    bool marked = false;      // drawn as selected in the network plot
    bool matched = false;     // some data record matched this source
    bool used = false;        // used by the transponder adjusted or shown
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    int32_t day = 0;     // day of year
    int32_t seconds = 0; // seconds of day
};

// Transponder failure reasons, bit i for reason i.
using failure_set = uint16_t;

struct receiver_struct {
    int32_t file_number = 0;
    // Preplot: the number of index entries of its point from this record on.
    int32_t index_count = 1;
    std::string file_name; // transponder: data file where first met
    char line_text[17] = {};
    double line = 0;
    double number = 0; // point number (receiver) or ID (transponder)
    int32_t index = 0;
    char point_code[3] = {};
    char static_to_uphole_text[19] = {};
    char tail_text[16] = {}; // columns 66 to 80 of the record
    float point_depth = 0;
    float water_depth = 0;
    float elevation = 0;
    double preplot_easting = 0;
    double preplot_northing = 0;
    double preplot_depth = 0;
    double current_easting = 0;
    double current_northing = 0;
    double current_depth = 0;
    double output_easting = 0;
    double output_northing = 0;
    double output_depth = 0;
    float semi_major = 0; // error ellipse, metres
    float semi_minor = 0;
    float depth_sd = 0;
    float ext_reliability = 0;
    int32_t reliability_observation = 0;
    float orientation = 0; // error-ellipse orientation, radians from north
    int32_t iterations = 0;
    float unit_variance = 0;
    int32_t degrees_of_freedom = 0;
    float symmetry_e = 0; // percent
    float symmetry_n = 0;
    int32_t first_unknown = 0;
    bool marked = true;
    bool selected = true; // to be computed
    bool current = false; // the transponder being shown
    bool constrained = false;
    int32_t depth_count = 0;
    double depth_sum = 0;
    int32_t observations_read = 0;
    double coefficients[10] = {};
    int32_t coefficient_count = 0;
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    double cable_offset = kMissingDouble;
    bool output_positioned = false;
    int32_t status = 0;
    bool result_valid = false;
    bool depth_known = false;
    failure_set failures = 0;
    int32_t set_code = 0; // parameter-set index x 1000 + limit-set index; -1: none
    int32_t observation_count = 0;
    int32_t rejected_count = 0;
};

// Observation type letters.
inline constexpr char kObsPick = 'T';
inline constexpr char kObsHorizontalRange = 'H';
inline constexpr char kObsSlopeRange = 'L';
inline constexpr char kObsBearing = 'B';
inline constexpr char kObsUsblX = 'X';
inline constexpr char kObsUsblY = 'Y';
inline constexpr char kObsUsblZ = 'Z';
inline constexpr char kObsEasting = 'E';
inline constexpr char kObsNorthing = 'N';

// What a data record's format letters gave beyond its value and keys: the
// gyro heading, depth and delay, and the source position a record with
// positions in data carries. Kept aside and shared by the record's
// observations; an observation whose record gave only the defaults (most
// formats have none of these letters) holds no entry.
struct record_extras_struct {
    double gyro = 0; // radians
    double depth = kMissingDouble;
    double delay = 0;
    bool own_position = false;
    double own_easting = 0;
    double own_northing = 0;
};

// Equal to the last bit, so that sharing an entry never changes a value
// (0 and -0 differ).
bool SameExtras(const record_extras_struct& a, const record_extras_struct& b);

inline constexpr record_extras_struct kNoExtras{};

// An observation: what reading and the adjustment need, and the adjustment's
// results. What only the windows use (screen points) lives in the plot
// models.
struct FB_struct {
    int32_t source_index = -1; // -1: none (a position constraint, or positions in data)
    int32_t transponder_index = -1;
    int32_t status = 0;
    int32_t extras = -1; // entry of the vector's extras; -1: none, the defaults
    char type = kObsPick;
    bool used = false;
    bool pick_plot = false;
    double raw = 0;      // pick time (ms), range or USBL (m), bearing (rad)
    double adjusted = 0; // E/N constraint: preplot coordinate; pick: horizontal distance
    double sd = 0;       // a-priori standard deviation
    double computed = 0;
    double residual = 0;
    double w_test = 0;
    double mdb = 0;
};
static_assert(sizeof(FB_struct) <= 80, "the survey holds millions of observations");

// The observations in reading order, with their records' extras.
class ObservationVector : public std::vector<FB_struct> {
public:
    using std::vector<FB_struct>::vector;

    std::vector<record_extras_struct> extras;

    // An observation's extras; the defaults for one without (or one naming
    // an entry that does not exist).
    const record_extras_struct& Extras(const FB_struct& o) const {
        return o.extras >= 0 && static_cast<std::size_t>(o.extras) < extras.size()
                   ? extras[static_cast<std::size_t>(o.extras)]
                   : kNoExtras;
    }
    double Gyro(const FB_struct& o) const { return Extras(o).gyro; }
    double Depth(const FB_struct& o) const { return Extras(o).depth; }
    double Delay(const FB_struct& o) const { return Extras(o).delay; }
    bool HasOwnPosition(const FB_struct& o) const { return Extras(o).own_position; }

    // The entry for these extras: -1 for the defaults, the last entry when it
    // is the same, otherwise a new one.
    int32_t AddExtras(const record_extras_struct& e) {
        if (SameExtras(e, kNoExtras))
            return -1;
        if (extras.empty() || !SameExtras(extras.back(), e))
            extras.push_back(e);
        return static_cast<int32_t>(extras.size() - 1);
    }
    void SetExtras(FB_struct& o, const record_extras_struct& e) { o.extras = AddExtras(e); }

    void clear() noexcept {
        std::vector<FB_struct>::clear();
        extras.clear();
    }
    void swap(ObservationVector& other) noexcept {
        std::vector<FB_struct>::swap(other);
        extras.swap(other.extras);
    }
};

struct line_struct {
    double line = 0;
    int32_t first = 0; // first receiver of the line in the line-ordered vector
    int32_t last = 0;  // its last receiver
};

struct sf_struct {
    std::string file_name; // full path
    // day x 1000000 + hours x 10000 + minutes x 100 + seconds of the first
    // record; a day of 0 or less counts as 1.
    int32_t first_time = 0;
};

using SourceVector = std::vector<source_struct>;
using ReceiverVector = std::vector<receiver_struct>;
using LineIndex = std::vector<line_struct>;

// Orders. Sources: by day then seconds; by line then point; or by day,
// seconds, line, point. Receivers and transponders: line, number, index.
bool SourceTimeLess(const source_struct& a, const source_struct& b);
bool SourceLinePointLess(const source_struct& a, const source_struct& b);
bool SourceTimeLinePointLess(const source_struct& a, const source_struct& b);
bool ReceiverKeyLess(const receiver_struct& a, const receiver_struct& b);

// Lower-bound searches in the vector's own order: the first element equal to
// the key in every compared field, or -1.
int FindSourceByTime(const SourceVector& sources, const source_struct& key);
int FindSourceByLinePoint(const SourceVector& sources, const source_struct& key);
int FindSourceByTimeAndLinePoint(const SourceVector& sources, const source_struct& key);
// Compares line and number only (the first of equal numbers, whatever index).
int FindReceiverByLinePoint(const ReceiverVector& receivers, const receiver_struct& key);

// One entry per run of equal line values, in vector order.
void BuildLineIndex(const ReceiverVector& receivers, LineIndex& index);

// The transponder key: line, number as the key text rounds it (two decimals)
// and index. Structured so that two different transponders never share it.
// Numbers of magnitude 2^46 and more (where neighbouring doubles are already
// more than 0.01 apart, so the text's rounding merges none of them) and
// non-finite numbers are kept as the double itself in wide_number, with
// number_hundredths holding kWideNumber.
struct TransponderKey {
    static constexpr int64_t kWideNumber = INT64_MIN;
    double line = 0;
    int64_t number_hundredths = 0;
    double wide_number = 0;
    int32_t index = 0;
    bool operator==(const TransponderKey&) const = default;
};
struct TransponderKeyHash {
    std::size_t operator()(const TransponderKey& k) const noexcept;
};
using TransponderKeyMap = std::unordered_map<TransponderKey, int, TransponderKeyHash>;

TransponderKey MakeTransponderKey(double line, double number, int32_t index);
// The key as text: general form of the line, number "#.00", index "%i".
std::string TransponderKeyText(const receiver_struct& r);
void InsertTransponderKey(const receiver_struct& r, int vectorIndex, TransponderKeyMap& map);
int FindTransponderIndex(const receiver_struct& r, const TransponderKeyMap& map);
