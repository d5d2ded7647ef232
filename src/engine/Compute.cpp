#include "engine/Compute.h"

#include "engine/Computequality.h"

#include <algorithm>
#include <cmath>
#include <exception>

const char* FatalOutcomeText(AdjustOutcome o) {
    switch (o) {
    case AdjustOutcome::PolynomialFailed:
        return kPolynomialFailedText;
    case AdjustOutcome::WeightMatrixFailed:
        return kWeightMatrixFailedText;
    default:
        return nullptr;
    }
}

namespace {

bool IsConstraint(char type) {
    return type == kObsEasting || type == kObsNorthing;
}

// Brackets the passes with the driver's busy hooks on every path.
class PassesScope {
public:
    explicit PassesScope(AdjustmentHooks* hooks) : hooks_(hooks) {
        if (hooks_)
            hooks_->PassesBegin();
    }
    ~PassesScope() {
        if (hooks_)
            hooks_->PassesEnd();
    }
    PassesScope(const PassesScope&) = delete;
    PassesScope& operator=(const PassesScope&) = delete;

private:
    AdjustmentHooks* hooks_;
};

// The figures of a transponder that has no valid solution.
void ZeroFigures(receiver_struct& rx) {
    rx.unit_variance = 0;
    rx.degrees_of_freedom = 0;
    rx.semi_major = 0;
    rx.semi_minor = 0;
    rx.orientation = 0;
    rx.depth_sd = 0;
    rx.ext_reliability = 0;
    rx.reliability_observation = 0;
    rx.symmetry_e = 0;
    rx.symmetry_n = 0;
}

} // namespace

struct TransponderAdjuster::Flags {
    bool pick = false;
    bool slopeRange = false; // a slope range with a positive raw value
    bool depthObservation = false;
};

TransponderAdjuster::TransponderAdjuster(SourceVector& sources, ReceiverVector& transponders,
                                         ObservationVector& observations)
    : sources_(sources), transponders_(transponders), observations_(observations) {}

void TransponderAdjuster::PrepareRun(const run_copies_struct& copies, const ComputeSetAccess* sets,
                                     const bool* suppressErrorMessages) {
    copies_ = copies;
    sets_ = sets;
    suppress_ = suppressErrorMessages;
    runningDefaultDepth_ = kInitialDefaultDepth;
    observationPasses_ = 0;
    passCount_ = 0;
    marks_.MarkDirty();
    work_.n = 0;

    // The index walk reads every observation: it clears their used flags as
    // it goes (writing only those set), which spares the start of the first
    // adjustment its own walk over them.
    GroupByTransponder(
        observations_.size(),
        [&](std::size_t i) {
            FB_struct& o = observations_[i];
            if (o.used)
                o.used = false;
            return o.transponder_index;
        },
        transponders_.size(), obsStart_, obsList_);
    marks_.observationsClear = true;
}

double NextDefaultDepth(double running, double solved) {
    return std::fabs(running - solved) < 50.0 ? solved : kInitialDefaultDepth;
}

double ReplayDefaultDepth(double depth, std::span<const double> trace) {
    for (const double d : trace)
        depth = NextDefaultDepth(depth, d);
    return depth;
}

void IndexObservationsByTransponder(const ObservationVector& observations,
                                    std::size_t transponderCount, std::vector<int32_t>& start,
                                    std::vector<int32_t>& list) {
    GroupByTransponder(
        observations.size(), [&](std::size_t i) { return observations[i].transponder_index; },
        transponderCount, start, list);
}

std::span<const int32_t> TransponderAdjuster::ObservationsOf(int32_t t) const {
    if (t < 0 || static_cast<size_t>(t) + 1 >= obsStart_.size())
        return {};
    const size_t b = static_cast<size_t>(obsStart_[static_cast<size_t>(t)]);
    const size_t e = static_cast<size_t>(obsStart_[static_cast<size_t>(t) + 1]);
    return std::span<const int32_t>(obsList_.data() + b, e - b);
}

void RunFlagMarks::Clear(ReceiverVector& transponders, SourceVector& sources,
                         ObservationVector& observations) {
    if (dirty) {
        // Written only where set: mostly none is, and a sweep that only
        // reads moves half the memory of one that writes every record.
        for (receiver_struct& r : transponders)
            if (r.current)
                r.current = false;
        for (source_struct& src : sources)
            if (src.used)
                src.used = false;
        if (!observationsClear)
            for (FB_struct& o : observations)
                if (o.used)
                    o.used = false;
        dirty = false;
    } else {
        for (int32_t i : current)
            if (static_cast<size_t>(i) < transponders.size())
                transponders[static_cast<size_t>(i)].current = false;
        for (int32_t i : usedSources)
            if (static_cast<size_t>(i) < sources.size())
                sources[static_cast<size_t>(i)].used = false;
        for (int32_t i : usedObservations)
            if (static_cast<size_t>(i) < observations.size())
                observations[static_cast<size_t>(i)].used = false;
    }
    observationsClear = false;
    current.clear();
    usedSources.clear();
    usedObservations.clear();
}

void TransponderAdjuster::ClearRunFlags() {
    marks_.Clear(transponders_, sources_, observations_);
}

AdjustOutcome TransponderAdjuster::AdjustTransponder(int32_t transponder, AdjustmentHooks* hooks) {
    if (transponder < 0 || static_cast<size_t>(transponder) >= transponders_.size())
        return AdjustOutcome::Completed;
    if (obsStart_.size() != transponders_.size() + 1) {
        // Not prepared for this survey: prepare with the current sets.
        PrepareRun(copies_, sets_, suppress_);
    }
    try {
        return Adjust(transponder, hooks);
    } catch (const std::exception&) {
        // Out of memory for the work state: the transponder fails, the run goes on.
        FailTransponder(transponders_[static_cast<size_t>(transponder)], kFailComputeError,
                        ObsResults::None);
        return AdjustOutcome::Completed;
    }
}

void MarkTransponderFailed(receiver_struct& rx, int reason) {
    rx.status = kRxFailed;
    rx.result_valid = false;
    if (reason >= 0)
        rx.failures |= FailureBit(reason);
    rx.current_easting = rx.preplot_easting;
    rx.current_northing = rx.preplot_northing;
    rx.current_depth = std::fabs(rx.current_depth);
    ZeroFigures(rx);
}

void TransponderAdjuster::FailTransponder(receiver_struct& rx, int reason, ObsResults results) {
    MarkTransponderFailed(rx, reason);
    // The list's observations get results that were really computed; the
    // statistics of a pass that did not complete are not.
    if (results == ObsResults::None)
        return;
    for (int32_t i = 0; i < work_.n; ++i) {
        const size_t k = static_cast<size_t>(i);
        FB_struct& o = observations_[static_cast<size_t>(work_.list[k])];
        o.adjusted = work_.observed[k];
        o.computed = results == ObsResults::WithComputed ? work_.computed[k] : 0.0;
        o.residual = 0;
        o.mdb = 0;
        o.w_test = 0;
    }
}

void TransponderAdjuster::SelectObservations(receiver_struct& rx, int32_t t,
                                             const compute_parms_struct& parms, Flags& flags,
                                             int32_t& n) {
    const double minTime = parms.Min_Pick_Time;
    const double maxTime = parms.Max_Pick_Time;
    auto inWindow = [minTime, maxTime](double raw) { return raw >= minTime && raw <= maxTime; };
    const size_t sourceCount = sources_.size();
    const std::span<const int32_t> candidates = ObservationsOf(t);
    // The work arrays are filled as the entries are selected: sized for every
    // candidate, of which the first n hold the selection in vector order.
    SizeWork(candidates.size());
    AdjustmentWork& wk = work_;
    // Locals, so that the stores to the observations (flags and letters
    // among them) do not make the compiler read these again at every entry.
    int32_t* list = wk.list.data();
    char* type = wk.type.data();
    int32_t* status = wk.status.data();
    double* raw = wk.raw.data();
    double* observed = wk.observed.data();
    double* sourceE = wk.sourceE.data();
    double* sourceN = wk.sourceN.data();
    double* cosG = wk.cosG.data();
    double* sinG = wk.sinG.data();
    double* sd = wk.sd.data();
    const bool constrained = rx.constrained;
    const double pickSd = parms.Default_Fb_Sd;
    n = 0;
    for (int32_t oi : candidates) {
        FB_struct& o = observations_[static_cast<size_t>(oi)];
        if (o.status == kObsRejected)
            o.status = kObsNotUsed;
        const bool constraint = IsConstraint(o.type);
        const record_extras_struct& ex = observations_.Extras(o);
        // A source index outside the source vector counts as unmatched.
        const bool sourceValid =
            o.source_index >= 0 && static_cast<size_t>(o.source_index) < sourceCount;
        const bool matched = sourceValid && sources_[static_cast<size_t>(o.source_index)].matched;
        if (!ex.own_position && !constraint && !matched)
            continue;
        if (!constrained && constraint)
            continue;
        if (o.status == kObsGated)
            o.status = kObsNotUsed;
        switch (o.type) {
        case kObsPick:
            if (!inWindow(o.raw)) {
                o.status = kObsGated;
                continue;
            }
            o.sd = pickSd;
            flags.pick = true;
            break;
        case kObsBearing:
            o.sd = parms.Default_Bearing_Sd * kDegreesToRadians;
            break;
        case kObsSlopeRange:
            if (!inWindow(o.raw)) {
                o.status = kObsGated;
                continue;
            }
            o.sd = parms.Default_Acoustic_Sd;
            // Only a slope range that survives the reduction (a positive
            // value) can carry the depth.
            if (o.raw > 0)
                flags.slopeRange = true;
            break;
        case kObsHorizontalRange:
            if (!inWindow(o.raw))
                continue;
            o.sd = parms.Default_Acoustic_Sd;
            break;
        case kObsUsblX:
        case kObsUsblY:
            o.sd = parms.Default_Acoustic_Sd;
            break;
        case kObsUsblZ:
            if (!copies_.Compute_Depth)
                continue;
            o.sd = parms.Default_Acoustic_Sd;
            flags.depthObservation = true;
            break;
        case kObsEasting:
        case kObsNorthing:
            break;
        default:
            // No equation exists for another letter: never adjusted.
            continue;
        }
        if (constrained) {
            if (o.type == kObsEasting) {
                o.adjusted = rx.preplot_easting;
                o.sd = parms.Constrained_Sd;
            } else if (o.type == kObsNorthing) {
                o.adjusted = rx.preplot_northing;
                o.sd = parms.Constrained_Sd;
            }
        }
        const size_t k = static_cast<size_t>(n);
        if (constraint) {
            sourceE[k] = 0;
            sourceN[k] = 0;
        } else if (ex.own_position) {
            sourceE[k] = ex.own_easting;
            sourceN[k] = ex.own_northing;
        } else {
            source_struct& s = sources_[static_cast<size_t>(o.source_index)];
            if (!s.used) {
                s.used = true;
                marks_.usedSources.push_back(o.source_index);
            }
            sourceE[k] = s.easting;
            sourceN[k] = s.northing;
        }
        o.used = true;
        marks_.usedObservations.push_back(oi);
        o.status = kObsGood;
        o.pick_plot = true;
        list[k] = oi;
        type[k] = o.type;
        status[k] = kObsGood;
        raw[k] = o.raw;
        observed[k] = 0;
        if (o.type == kObsUsblX || o.type == kObsUsblY) {
            cosG[k] = std::cos(ex.gyro);
            sinG[k] = std::sin(ex.gyro);
        } else {
            cosG[k] = 1;
            sinG[k] = 0;
        }
        sd[k] = o.sd;
        ++n;
    }
}

void TransponderAdjuster::SizeWork(size_t n) {
    AdjustmentWork& wk = work_;
    wk.list.resize(n);
    wk.type.resize(n);
    wk.status.resize(n);
    wk.raw.resize(n);
    wk.observed.resize(n);
    wk.sourceE.resize(n);
    wk.sourceN.resize(n);
    wk.cosG.resize(n);
    wk.sinG.resize(n);
    wk.sd.resize(n);
    wk.A.resize(3 * n);
    wk.l.resize(n);
    wk.computed.resize(n);
    wk.p.resize(n);
    wk.invP.resize(n);
    wk.dist.resize(n);
    wk.v.resize(n);
    wk.residualSd.resize(n);
    wk.mdb.resize(n);
    wk.w.resize(n);
}

void TransponderAdjuster::Reduce(receiver_struct& rx) {
    AdjustmentWork& wk = work_;
    const double tat = copies_.Tat;
    const double scale = copies_.Scale;
    const double cable = copies_.Cable_Depth;
    const double pinger = copies_.Pinger_Depth;
    // Measured depths below replace the current depth only after the loop.
    const double aprioriDepth = rx.current_depth;
    for (int32_t i = 0; i < wk.n; ++i) {
        const size_t k = static_cast<size_t>(i);
        FB_struct& o = observations_[static_cast<size_t>(wk.list[k])];
        const double raw = wk.raw[k];
        switch (wk.type[k]) {
        case kObsHorizontalRange:
        case kObsUsblX:
        case kObsUsblY:
        case kObsUsblZ:
            wk.observed[k] = (raw - tat - observations_.Delay(o)) * scale;
            break;
        case kObsBearing:
            wk.observed[k] = raw;
            break;
        case kObsEasting:
        case kObsNorthing:
            wk.observed[k] = o.adjusted;
            break;
        case kObsSlopeRange: {
            if (raw <= 0) {
                o.status = kObsRejected;
                wk.status[k] = kObsRejected;
                wk.allGood = false;
                ++rx.rejected_count;
                break;
            }
            const double r = raw - tat - observations_.Delay(o);
            if (wk.solveDepth) {
                wk.observed[k] = r * scale;
                break;
            }
            double dz = 0;
            // A record with its own position has no source record and so no
            // working depth: it was fired at the surface. Its slope range
            // still spans the whole vertical difference to the transponder.
            const double sourceDepth =
                observations_.HasOwnPosition(o)
                    ? 0.0
                    : sources_[static_cast<size_t>(o.source_index)].working_depth;
            if (copies_.Use_Cable_Depth && copies_.Use_Pinger_Depth) {
                dz = cable - pinger;
            } else if (copies_.Use_Cable_Depth) {
                dz = cable - sourceDepth;
            } else if (const double depth = observations_.Depth(o); depth != kMissingDouble) {
                dz = depth;
                rx.depth_sum += depth;
                ++rx.depth_count;
            } else {
                // The depth the adjustment holds for the transponder (from
                // the preplot, else the running default), never the water
                // depth field: that is 0 after reading and holds an earlier
                // result after Output SPS, so the result would depend on the
                // commands run before.
                dz = aprioriDepth - sourceDepth;
            }
            wk.observed[k] = std::sqrt(std::fabs(r * r - dz * dz)) * scale;
            break;
        }
        default: // picks: from the polynomial at each pass
            break;
        }
    }
    if (rx.depth_count > 0) {
        rx.current_depth = rx.depth_sum / rx.depth_count + pinger;
        rx.depth_known = true;
    }
}

AdjustOutcome TransponderAdjuster::Adjust(int32_t t, AdjustmentHooks* hooks) {
    receiver_struct& rx = transponders_[static_cast<size_t>(t)];
    const ComputeSetAccess& sets = sets_ ? *sets_ : defaultSets_;
    if (!StartAdjustment(rx, t, sets))
        return AdjustOutcome::Completed;

    PassesScope busy(hooks);
    work_.passes = 0;
    work_.actions = 0;
    PassEnd end = PassEnd::Next;
    while (end == PassEnd::Next) {
        // The sets are read anew after each pause point: a wait may have
        // registered others.
        if (hooks && hooks->BeforePass(t, work_.passes)) {
            marks_.MarkDirty();
            // What was formed before the wait is formed anew.
            work_.rowsValid = false;
            work_.weightsValid = false;
            work_.fitMatrixPrefix = 0;
        }
        end = RunPass(rx, sets);
    }
    return FinishAdjustment(rx, end, sets);
}

bool TransponderAdjuster::StartAdjustment(receiver_struct& rx, int32_t t,
                                          const ComputeSetAccess& sets) {
    AdjustmentWork& wk = work_;
    wk.n = 0;
    wk.rowsValid = false;
    wk.weightsValid = false;
    wk.statisticsComplete = false;
    wk.unchangedPrefix = 0;
    wk.fitMatrixPrefix = 0;
    wk.fitMatrixTotalCount = -1;
    wk.skipped = 0;
    wk.rejectedSlot = -1;
    wk.allGood = false;

    // Start: only this transponder is current and no source is used yet.
    ClearRunFlags();
    rx.current = true;
    marks_.current.push_back(t);
    rx.current_easting = rx.preplot_easting;
    rx.current_northing = rx.preplot_northing;
    rx.current_depth = rx.preplot_depth;
    if (rx.current_depth < 0.1)
        rx.current_depth = runningDefaultDepth_;
    rx.failures = 0;
    rx.first_unknown = 0;
    // The sets this computation starts with, so that a transponder that fails
    // before any pass still names the options it was tried with; a pass that
    // solves records the sets in force then.
    rx.set_code = sets.SetCode();

    Flags flags;
    int32_t n = 0;
    const compute_parms_struct& parms = sets.Parms();
    SelectObservations(rx, t, parms, flags, n);
    // Whether the depth is solved is known only from slope ranges that the
    // reduction keeps, so a rejected one cannot leave an empty depth column.
    wk.solveDepth = copies_.Compute_Depth && (flags.slopeRange || flags.depthObservation);
    rx.depth_known = wk.solveDepth;
    rx.depth_count = 0;
    rx.depth_sum = 0;
    rx.observation_count = n;
    rx.rejected_count = 0;
    if (n < 2) {
        ZeroFigures(rx);
        rx.status = kRxFailed;
        rx.result_valid = false;
        rx.failures |= FailureBit(kFailTooFewObservations);
        return false;
    }
    wk.n = n;
    wk.coefficientCount = std::clamp<int32_t>(parms.Poly_Order, 1, 10);
    rx.coefficient_count = wk.coefficientCount;
    wk.u = wk.solveDepth ? 3 : 2;

    pickSelected_ = flags.pick;
    Reduce(rx);
    if (pickSelected_) {
        // Basis values at every entry's raw value, once per transponder: the
        // powers of PolyBasis, written out here so that they inline.
        const size_t cc = static_cast<size_t>(wk.coefficientCount);
        wk.basis.resize(static_cast<size_t>(wk.n) * cc);
        double* b = wk.basis.data();
        for (int32_t i = 0; i < wk.n; ++i, b += cc) {
            const float x = static_cast<float>(wk.raw[static_cast<size_t>(i)]);
            b[0] = 1.0;
            for (size_t k = 1; k < cc; ++k)
                b[k] = b[k - 1] * x;
        }
    }
    return true;
}

AdjustOutcome TransponderAdjuster::FinishAdjustment(receiver_struct& rx, PassEnd end,
                                                    const ComputeSetAccess& sets) {
    if (end != PassEnd::Converged) {
        rx.current_easting = rx.preplot_easting;
        rx.current_northing = rx.preplot_northing;
    }
    rx.current_depth = std::fabs(rx.current_depth);
    if (work_.skipped > 0)
        Compact();

    switch (end) {
    case PassEnd::PolyFailed:
        FailTransponder(rx, kFailComputeError, ObsResults::Observed);
        return AdjustOutcome::PolynomialFailed;
    case PassEnd::BadWeight:
        FailTransponder(rx, kFailComputeError, ObsResults::Observed);
        return AdjustOutcome::WeightMatrixFailed;
    case PassEnd::Fault:
        FailTransponder(rx, kFailComputeError, ObsResults::Observed);
        return AdjustOutcome::Completed;
    case PassEnd::Singular:
        // Its reason bit (negative redundancy only) was set at the inversion.
        // The redundancy and the balance of the sources are figures of the
        // selection, not of a solution: they stay for the report.
        FailTransponder(rx, -1, ObsResults::WithComputed);
        rx.degrees_of_freedom = work_.n - work_.u;
        ComputeSymmetry(work_, rx);
        return AdjustOutcome::Singular;
    default:
        break;
    }

    // The last pass formed only what its test needed.
    if (!work_.statisticsComplete)
        ComputeResidualStatistics(work_, sets.Parms().Delta0);
    ComputeQualityFigures(work_, rx, observations_);
    ApplyRejectionLimits(rx, sets.Limits(), work_.n);
    if (rx.status == kRxFailed)
        rx.result_valid = false;
    return AdjustOutcome::Completed;
}
