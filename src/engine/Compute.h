#pragma once
// Least-squares positioning of one seabed transponder from its observations.
//
// Glossary (one transponder at a time; i runs over the n observations of the
// adjustment list, c over the u unknowns: easting, northing and, when the
// depth is solved, depth; all in metres):
//   A    n x u design matrix: row a(i) = d(computed value i) / d(unknowns)
//   l    n misclosures, observed - computed (metres; radians for bearings)
//   p    n weights, 1 / SD^2 of the a-priori SD (per metre^2 or radian^2)
//   N    u x u normal matrix A' P A, inverted in place into Qxx
//   dx   u corrections to the position, solved from N dx = A' P l
//   Qxx  cofactor matrix of the unknowns (not scaled by the unit variance)
//   v    n residuals l - a(i) dx
//   q    diagonal terms a(i) Qxx a(i)'; the residual SD is sqrt(|1/p - q|)
//   w    w-statistic v / residual SD (dimensionless)
//   MDB  minimal detectable bias Delta0 / p / residual SD (metres)
//   UV   unit variance, sum p v^2 / (n - u)
// Only the diagonal of the residuals' cofactor matrix is ever needed, so a
// pass costs O(n) time and memory: no n x n matrix is formed.
//
// Pick times are turned into ranges by a polynomial fitted at every pass to
// the horizontal distances from the current position; its basis values are
// computed once per transponder.
#include "common/Mathutils.h"
#include "common/Memoryhints.h"
#include "engine/Computeparms.h"
#include "input/Fbfiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

// Substitute for an exactly zero coordinate difference, so that a source
// exactly above the transponder gives a finite design row.
inline constexpr double kZeroDifference = 1e-7;
// SD of a pick in the polynomial fit when it is not a good pick, and weight
// of an auto-rejected observation that is still in the list.
inline constexpr double kFitOutsiderSd = 9999999.9;
inline constexpr double kRejectedSd = 99999.0;
// Caps of the data snooping: actions per transponder, residual and MDB range.
inline constexpr int32_t kMaxTestActions = 500;
inline constexpr double kResidualLimit = 10000.0;
inline constexpr double kUnitVarianceNoRedundancy = 100000.0;
inline constexpr double kInitialDefaultDepth = 10.0;

// The display flags a run sets on survey records (a transponder's current
// flag, the used flags of its sources and observations), remembered so that
// clearing them touches only the records set. While the records may have been
// changed elsewhere (at the start of a run, after a wait) the next clear is a
// full scan instead, which gives the same result.
struct RunFlagMarks {
    bool dirty = true;
    // Every observation's used flag was cleared (by the walk that indexes a
    // run) since the records were last changed elsewhere: the full scan
    // passes over the observations.
    bool observationsClear = false;
    std::vector<int32_t> current;
    std::vector<int32_t> usedSources;
    std::vector<int32_t> usedObservations;

    void Clear(ReceiverVector& transponders, SourceVector& sources,
               ObservationVector& observations);
    // The records may have been changed elsewhere.
    void MarkDirty() {
        dirty = true;
        observationsClear = false;
    }
};

struct ObservationEquation {
    double row[3] = {0, 0, 0}; // easting, northing, depth
    double computed = 0;
};

// The design row and computed value of one observation at the position
// (e, n, depth). sourceE/N: the source position (unused for 'E' and 'N');
// zs: the source depth of the equations; cosG/sinG: the gyro heading;
// solveDepth: depth is the third unknown. A slope range ('L') is a 3-D
// distance only when the depth is solved; otherwise it was reduced to a
// horizontal range and is compared with the horizontal distance.
inline ObservationEquation EvaluateObservation(char type, double e, double n, double depth,
                                               double sourceE, double sourceN, double zs,
                                               double cosG, double sinG, bool solveDepth) {
    ObservationEquation eq;
    if (type == kObsEasting) {
        eq.row[0] = 1;
        eq.computed = e;
        return eq;
    }
    if (type == kObsNorthing) {
        eq.row[1] = 1;
        eq.computed = n;
        return eq;
    }
    double dE = e - sourceE;
    double dN = n - sourceN;
    if (dE == 0)
        dE = kZeroDifference;
    if (dN == 0)
        dN = kZeroDifference;
    double dZ = 0;
    if (solveDepth) {
        dZ = depth - zs;
        if (dZ == 0)
            dZ = kZeroDifference;
    }
    switch (type) {
    case kObsSlopeRange:
        if (solveDepth) {
            const double d = std::sqrt(dE * dE + dN * dN + dZ * dZ);
            eq.row[0] = dE / d;
            eq.row[1] = dN / d;
            eq.row[2] = dZ / d;
            eq.computed = d;
            break;
        }
        [[fallthrough]];
    case kObsPick:
    case kObsHorizontalRange: {
        const double d = std::sqrt(dE * dE + dN * dN);
        eq.row[0] = dE / d;
        eq.row[1] = dN / d;
        eq.computed = d;
        break;
    }
    case kObsUsblX:
        eq.row[0] = cosG;
        eq.row[1] = -sinG;
        eq.computed = dE * cosG - dN * sinG;
        break;
    case kObsUsblY:
        eq.row[0] = sinG;
        eq.row[1] = cosG;
        eq.computed = dE * sinG + dN * cosG;
        break;
    case kObsUsblZ:
        eq.row[2] = 1;
        eq.computed = dZ;
        break;
    case kObsBearing: {
        const double d2 = dE * dE + dN * dN;
        eq.row[0] = dN / d2;
        eq.row[1] = -dE / d2;
        eq.computed = SafeAtan2(dE, dN);
        break;
    }
    default:
        break;
    }
    return eq;
}

// A bearing misclosure brought into -pi..pi by one turn.
inline double WrapBearingMisclosure(double l) {
    if (l > std::numbers::pi)
        return l - 2 * std::numbers::pi;
    if (l < -std::numbers::pi)
        return l + 2 * std::numbers::pi;
    return l;
}

// Entries between kept partial sums of a pass (AdjustmentWork).
inline constexpr int32_t kCheckpointStride = 32;

// The work state of one adjustment, entry i being the i-th observation of the
// adjustment list. Buffers keep their capacity from one transponder to the
// next; only the first n entries are meaningful.
struct AdjustmentWork {
    int32_t u = 2;           // unknowns: 2, or 3 with the depth
    int32_t n = 0;           // entries in the arrays (the list and the skipped entries)
    bool solveDepth = false; // depth is the third unknown
    int32_t coefficientCount = 0;
    int32_t passes = 0;  // j: completed passes
    int32_t actions = 0; // k: auto-weight actions and unit-variance forcings

    // Per entry, kept in list order (compaction moves them together).
    std::vector<int32_t> list;   // observation index
    std::vector<char> type;      // observation type letter
    std::vector<int32_t> status; // mirror of the observation's status
    std::vector<double> raw;     // raw value
    std::vector<double> observed;
    std::vector<double> sourceE, sourceN; // source position (own or the source's)
    std::vector<double> cosG, sinG;       // gyro heading
    std::vector<double> sd;               // a-priori SD, mirror of the observation's
    std::vector<double> basis;            // n x coefficientCount polynomial basis at raw

    // Per entry, per pass. A, computed and dist depend only on the position:
    // a pass restarted at the same position (after a w-test action) keeps
    // them, and p and invP are formed anew only when an SD changed.
    std::vector<double> A; // n x 3, third column used when the depth is solved
    std::vector<double> l, computed, p;
    std::vector<double> invP; // 1 / p
    std::vector<double> dist; // picks: horizontal distance, the polynomial's ordinate
    std::vector<double> v, residualSd, mdb, w;
    bool rowsValid = false; // A, computed and dist hold the rows at rowsAt
    double rowsAt[3] = {};  // easting, northing, depth
    bool weightsValid = false;
    bool statisticsComplete = false; // residual SD, MDB and w of every entry
    // The sums of a pass are taken in list order, so a pass restarted after
    // a change at entry i has the same partial sums before i. They are kept
    // before every kCheckpointStride-th entry; unchangedPrefix counts the
    // leading entries whose rows, weights and polynomial terms are those of
    // the kept sums.
    int32_t unchangedPrefix = 0;
    // The polynomial's normal matrix depends on the entries' statuses and
    // basis values alone, not on the position: fitMatrixPrefix counts the
    // leading entries whose terms are those of its kept sums (at least
    // unchangedPrefix). fitMatrixTotal holds the whole sum over the first
    // fitMatrixTotalCount entries, which stands while that count and
    // fitMatrixPrefix are both n.
    int32_t fitMatrixPrefix = 0;
    int32_t fitMatrixTotalCount = -1;
    double fitMatrixTotal[16] = {};
    // Entries auto-rejected at the current position stay in the arrays while
    // passes restart there: such a pass passes over them (their status is no
    // longer good) instead of moving every entry behind them, and the arrays
    // are compacted once a pass ends otherwise. skipped counts them;
    // rejectedSlot is the entry the last pass rejected, -1 for none.
    int32_t skipped = 0;
    int32_t rejectedSlot = -1;
    // The entries of the list: n less the skipped ones.
    int32_t ListSize() const { return n - skipped; }
    // No entry's status has left good since the last compaction, which then
    // has nothing to remove.
    bool allGood = false;
    std::vector<double> fitCheckpoints; // lower triangles of the polynomial's normal matrix
    std::vector<long double> fitBetaCheckpoints;
    int32_t fitCheckpointCount = 0;
    std::vector<double> normalCheckpoints; // n00, n01, n02, n11, n12, n22
    int32_t normalCheckpointCount = 0;

    double N[9] = {}; // u x u at stride 3: normal matrix, then Qxx
    double dx[3] = {};
    double largestW = 0;
    int32_t largestPos = 0;
    double sumPvv = 0; // sum of p v^2 of the pass

    double& Qxx(int r, int c) { return N[r * 3 + c]; }
    double Qxx(int r, int c) const { return N[r * 3 + c]; }
};

// Calls from inside an adjustment to its driver.
class AdjustmentHooks {
public:
    virtual ~AdjustmentHooks() = default;
    // The pause point before each pass (restarted passes included), with the
    // number of passes completed so far. The driver may wait here while
    // paused; it returns true when it did, since the main thread may then
    // have changed flags of the survey. The option sets are read anew after.
    virtual bool BeforePass(int32_t /*transponder*/, int32_t /*completedPasses*/) { return false; }
    // Bracket the passes and quality figures (the driver's busy cursor);
    // PassesEnd follows PassesBegin on every path.
    virtual void PassesBegin() {}
    virtual void PassesEnd() {}
};

enum class AdjustOutcome {
    Completed,          // results written: solved or failed with its reasons
    Singular,           // completed, failed on a singular normal matrix: the
                        // driver may ask whether to continue the run
    PolynomialFailed,   // fatal: the pick polynomial could not be fitted
    WeightMatrixFailed, // fatal: an a-priori SD is not positive
};
inline constexpr const char* kPolynomialFailedText = "Unable to compute polynomial coefficients";
inline constexpr const char* kWeightMatrixFailedText =
    "Cannot create weight matrix\n\nCheck that a priori SD is greater than 0";
inline bool IsFatal(AdjustOutcome o) {
    return o == AdjustOutcome::PolynomialFailed || o == AdjustOutcome::WeightMatrixFailed;
}
// The error-box text of a fatal outcome, nullptr for the others.
const char* FatalOutcomeText(AdjustOutcome o);

// The running default depth after a solved depth: the new depth when within
// 50 m of the running one, otherwise the initial default.
double NextDefaultDepth(double running, double solved);
// The running default depth after a transponder's adjustment, from the one
// before it and the depths the adjustment recorded (SetDepthTrace).
double ReplayDefaultDepth(double depth, std::span<const double> trace);

// Groups items 0 .. n - 1 by the transponder transponderOf(i) names, item
// order kept within a group: transponder t's are list[start[t] ..
// start[t + 1]). Items naming no transponder of 0 .. transponderCount - 1
// are left out. A counting sort: a count per transponder, their running
// sums, then each item into its transponder's next free place.
//
// Items mostly come in long runs naming one transponder (a file's records):
// the counting walk notes the runs, and while they are few the places are
// filled from them without asking transponderOf (reading every item) again.
// Lists at least this large are faulted in at once (GroupByTransponder).
inline constexpr std::size_t kPrefaultedListBytes = std::size_t(1) << 20;

template <class TransponderOf>
void GroupByTransponder(std::size_t n, TransponderOf transponderOf, std::size_t transponderCount,
                        std::vector<int32_t>& start, std::vector<int32_t>& list) {
    const std::size_t nt = transponderCount;
    start.assign(nt + 1, 0);
    struct Run {
        std::size_t first, count;
        int32_t t;
    };
    std::vector<Run> runs;
    const std::size_t maxRuns = n / 64 + 16;
    bool byRuns = true;
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t t = transponderOf(i);
        if (t >= 0 && static_cast<std::size_t>(t) < nt)
            ++start[static_cast<std::size_t>(t) + 1];
        if (!byRuns)
            continue;
        if (!runs.empty() && runs.back().t == t) {
            ++runs.back().count;
        } else if (runs.size() < maxRuns) {
            runs.push_back({i, 1, t});
        } else {
            byRuns = false;
        }
    }
    for (std::size_t t = 0; t < nt; ++t)
        start[t + 1] += start[t];
    const std::size_t total = static_cast<std::size_t>(start[nt]);
    if (total > list.capacity() && total * sizeof(int32_t) >= kPrefaultedListBytes) {
        // A list of millions of items is new memory: faulted in at once
        // rather than page by page as it is filled.
        list.clear();
        list.shrink_to_fit();
        list.reserve(total);
        PrefaultForWrite(list.data(), total * sizeof(int32_t));
    }
    list.resize(total);
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    if (byRuns) {
        for (const Run& r : runs) {
            if (r.t < 0 || static_cast<std::size_t>(r.t) >= nt)
                continue;
            int32_t& next = fill[static_cast<std::size_t>(r.t)];
            for (std::size_t i = r.first; i < r.first + r.count; ++i)
                list[static_cast<std::size_t>(next++)] = static_cast<int32_t>(i);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t t = transponderOf(i);
        if (t >= 0 && static_cast<std::size_t>(t) < nt)
            list[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] =
                static_cast<int32_t>(i);
    }
}

// The observations grouped by their transponder index (GroupByTransponder).
void IndexObservationsByTransponder(const ObservationVector& observations,
                                    std::size_t transponderCount, std::vector<int32_t>& start,
                                    std::vector<int32_t>& list);

inline constexpr const char* kSingularMatrixText = "Singular matrix";

// True when the u x u normal matrix N (rows 3 doubles apart) is singular: a
// non-positive or non-finite diagonal, or a Cholesky pivot of at most 1e-12
// once N is scaled to a unit diagonal. The pivots are formed to double
// length, so the decision holds however small the earlier pivots are.
bool NormalMatrixSingular(const double* N, int32_t u);

// A transponder without a valid solution: status failed, result not valid,
// the reason's failure bit set (none when negative), its position back at
// preplot, the depth made positive and the quality figures zeroed.
void MarkTransponderFailed(receiver_struct& rx, int reason);

// Adjusts transponders of one survey, one at a time, for one compute run.
// The survey vectors must neither move nor change size while the run lasts;
// the object writes the adjusted transponder, its observations and the
// sources' used flags.
class TransponderAdjuster {
public:
    TransponderAdjuster(SourceVector& sources, ReceiverVector& transponders,
                        ObservationVector& observations);

    // Once per run: the run's copies of the depth options, scale and
    // turnaround time; where the current option sets are read (kept by
    // pointer, read at each use); the suppress-error-messages flag (kept by
    // pointer, read at each use; null means messages are shown). Builds the
    // index from each transponder to its observations and starts the running
    // default depth at 10 m.
    void PrepareRun(const run_copies_struct& copies, const ComputeSetAccess* sets,
                    const bool* suppressErrorMessages);

    // Adjusts one transponder (index into the transponder vector) and writes
    // its results. On a fatal outcome the transponder is left failed with
    // "compute error" and the run must end.
    AdjustOutcome AdjustTransponder(int32_t transponder, AdjustmentHooks* hooks = nullptr);

    // The driver waited (paused or in step mode) and the main thread may have
    // set or cleared current and used flags: the next start clears them by a
    // full scan instead of by its own record of what it set.
    void NoteExternalFlagChanges() { marks_.MarkDirty(); }

    // Records the depth of every update of the running default depth, so
    // that a driver can carry the running depth over a transponder adjusted
    // ahead of its turn (ReplayDefaultDepth); null: not recorded.
    void SetDepthTrace(std::vector<double>* trace) { depthTrace_ = trace; }

    // Ends the transponder's work state. Buffers are kept for reuse.
    void FreeWorkArrays() {
        work_.n = 0;
        work_.skipped = 0;
    }

    double RunningDefaultDepth() const { return runningDefaultDepth_; }
    // Carries the running default depth over a PrepareRun, for a driver that
    // prepares each transponder on its own (the worker adjusts a copy of one
    // transponder's records at a time).
    void SetRunningDefaultDepth(double depth) { runningDefaultDepth_ = depth; }
    const AdjustmentWork& Work() const { return work_; }
    // Sum over all passes of the run (restarted ones included) of the entries
    // in the list: the measure of the adjustment's work.
    int64_t ObservationPasses() const { return observationPasses_; }
    // Passes of the run, restarted ones included.
    int64_t PassCount() const { return passCount_; }
    // The observations of a transponder in vector order (empty when out of range).
    std::span<const int32_t> ObservationsOf(int32_t transponder) const;

private:
    struct Flags; // what the selection found
    AdjustOutcome Adjust(int32_t t, AdjustmentHooks* hooks);
    // The start of an adjustment: the position and depth it starts from, the
    // observation list, reduced. False when fewer than two observations were
    // selected (the transponder has then failed).
    bool StartAdjustment(receiver_struct& rx, int32_t t, const ComputeSetAccess& sets);
    // How the passes ended; Next: run another pass.
    enum class PassEnd { Next, Converged, NotConverged, Singular, Fault, PolyFailed, BadWeight };
    // One pass: compaction, polynomial, normal equations and their inverse,
    // data snooping, the update and the convergence test.
    PassEnd RunPass(receiver_struct& rx, const ComputeSetAccess& sets);
    // The end: a failure written with its reason, or the quality figures
    // and rejection limits of a solution.
    AdjustOutcome FinishAdjustment(receiver_struct& rx, PassEnd end, const ComputeSetAccess& sets);
    void ClearRunFlags();
    void SelectObservations(receiver_struct& rx, int32_t t, const compute_parms_struct& parms,
                            Flags& flags, int32_t& n);
    void SizeWork(size_t n);
    void Reduce(receiver_struct& rx);
    // Removes the entries whose status is not good, all but keepSlot.
    void Compact(int32_t keepSlot = -1);
    enum class FitResult { Ok, Failed, Fault };
    FitResult FitPickPolynomial(receiver_struct& rx, bool quiet);
    // The failure of a singular normal matrix ("Singular matrix" unless
    // quiet), with "less than 2 obs" when the redundancy is negative.
    PassEnd SingularEnd(receiver_struct& rx, bool quiet);
    // Weights of the list without the design rows; false on an SD that is
    // not positive.
    bool FormWeights();
    enum class FormResult { Ok, BadWeight, Fault };
    FormResult FormNormalEquations(const receiver_struct& rx);
    bool Quiet() const { return suppress_ != nullptr && *suppress_; }
    // Status failed with the reason bit (none when negative), position back at
    // preplot, figures zeroed; the list's observations get what was computed.
    enum class ObsResults { None, Observed, WithComputed };
    void FailTransponder(receiver_struct& rx, int reason, ObsResults results);

    SourceVector& sources_;
    ReceiverVector& transponders_;
    ObservationVector& observations_;
    run_copies_struct copies_;
    const ComputeSetAccess* sets_ = nullptr;
    ComputeSetAccess defaultSets_;
    const bool* suppress_ = nullptr;

    // Per run: transponder t's observations are obsList_[obsStart_[t] .. obsStart_[t+1]).
    std::vector<int32_t> obsStart_;
    std::vector<int32_t> obsList_;
    // Flags this object set since the last full scan, so that each start
    // clears only those.
    RunFlagMarks marks_;

    double runningDefaultDepth_ = kInitialDefaultDepth;
    int64_t observationPasses_ = 0;
    int64_t passCount_ = 0;
    bool pickSelected_ = false;
    std::vector<double>* depthTrace_ = nullptr;
    AdjustmentWork work_;
    double fitCovar_[100] = {};
    long double fitBeta_[10] = {};
};
