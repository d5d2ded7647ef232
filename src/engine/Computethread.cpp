#include "engine/Computethread.h"

#include "common/Memoryhints.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Threadparts.h"
#include "engine/Maxseparation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>

namespace {

// How far ahead a copy of a transponder's observations asks for the records.
constexpr size_t kCopyAhead = 16;

// A number shown as a whole number: truncated, clamped into the int range,
// 0 when not finite (a conversion outside the range would be undefined).
int WholeNumber(double x) {
    if (!std::isfinite(x))
        return 0;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(t);
}

// The fields of an observation that an adjustment reads, or may leave as they
// are and publishes back, copied one by one off the main thread: the fields
// the main thread writes while a run is under way (the plot and used flags)
// are never read there. The used and plot flags start cleared on
// the copy; the adjustment sets those of the observations it selects.
void CopyObservationInputs(const FB_struct& from, FB_struct& to) {
    to.source_index = from.source_index;
    to.transponder_index = from.transponder_index;
    to.status = from.status;
    to.extras = from.extras;
    to.type = from.type;
    to.used = false;
    to.pick_plot = false;
    to.raw = from.raw;
    to.adjusted = from.adjusted;
    to.sd = from.sd;
    to.computed = from.computed;
    to.residual = from.residual;
    to.w_test = from.w_test;
    to.mdb = from.mdb;
}

// The fields of a source that an adjustment reads (its used flag is the
// main thread's while a run is under way: it starts cleared on the copy).
void CopySourceInputs(const source_struct& from, source_struct& to) {
    to.easting = from.easting;
    to.northing = from.northing;
    to.working_depth = from.working_depth;
    to.matched = from.matched;
    to.used = false;
}

// The fields of an observation that an adjustment writes: only these are
// published, so the main thread's own fields and everything the adjustment
// leaves alone are never overwritten. The plot flag is only ever set by an
// adjustment (on the observations it selects).
void PublishAdjustedFields(const FB_struct& from, FB_struct& to) {
    to.status = from.status;
    to.sd = from.sd;
    to.adjusted = from.adjusted;
    to.used = from.used;
    if (from.pick_plot)
        to.pick_plot = true;
    to.computed = from.computed;
    to.residual = from.residual;
    to.w_test = from.w_test;
    to.mdb = from.mdb;
}

// Makes room for n elements; new memory is faulted in in bulk, with a
// quarter to spare so that slightly larger transponders do not grow it again.
template <class Vector> void GrowFaultedIn(Vector& v, size_t n) {
    if (n <= v.capacity())
        return;
    v.reserve(n + n / 4);
    PrefaultForWrite(v.data() + v.size(),
                     (v.capacity() - v.size()) * sizeof(typename Vector::value_type));
}

} // namespace

void GroupObservationsInParts(const ObservationVector& observations, size_t transponderCount,
                              size_t threads, std::vector<int32_t>& start, RunList& list) {
    // A counting sort as GroupByTransponder does it, with the observations cut
    // into consecutive parts: each part counts its own, and a part's items of
    // a transponder go after those of the parts before it, so the order within
    // a transponder is the observations' order whatever the number of parts.
    // The counts of all parts stay small beside the observations.
    const size_t n = observations.size();
    const size_t nt = transponderCount;
    constexpr size_t kPartSize = size_t(1) << 16;
    size_t parts = std::min(std::max<size_t>(threads, 1), std::max<size_t>(1, n / kPartSize));
    while (parts > 1 && parts * (nt + 1) > n)
        --parts;
    std::vector<std::vector<int32_t>> next(parts, std::vector<int32_t>(nt, 0));
    // Visits (transponder, observation) for the linked observations of part p.
    const auto eachLinked = [&](size_t p, const auto& visit) {
        for (size_t i = n * p / parts, end = n * (p + 1) / parts; i < end; ++i) {
            const int32_t t = observations[i].transponder_index;
            if (t >= 0 && static_cast<size_t>(t) < nt)
                visit(static_cast<size_t>(t), i);
        }
    };
    // The list holds each observation at most once. It is filled by several
    // threads at scattered places, so its pages are faulted in beforehand in
    // bulk, each part faulting in its share while it counts.
    list.clear();
    list.shrink_to_fit();
    list.reserve(n);
    int32_t* const room = list.data();
    AdviseHugePages(room, n * sizeof(int32_t));
    RunParts(parts, [&](size_t p) {
        const size_t from = n * p / parts, to = n * (p + 1) / parts;
        PrefaultForWrite(room + from, (to - from) * sizeof(int32_t));
        std::vector<int32_t>& count = next[p];
        eachLinked(p, [&](size_t t, size_t) { ++count[t]; });
    });
    // Running sums: transponder t starts where t - 1 ends; within it, part
    // p's items start after those of parts 0 .. p - 1.
    start.assign(nt + 1, 0);
    int32_t at = 0;
    for (size_t t = 0; t < nt; ++t) {
        start[t] = at;
        for (size_t p = 0; p < parts; ++p) {
            const int32_t c = next[p][t];
            next[p][t] = at;
            at += c;
        }
    }
    start[nt] = at;
    list.resize(static_cast<size_t>(at));
    int32_t* const out = list.data();
    RunParts(parts, [&](size_t p) {
        std::vector<int32_t>& fill = next[p];
        eachLinked(p, [&](size_t t, size_t i) { out[fill[t]++] = static_cast<int32_t>(i); });
    });
}

// ---------------------------------------------------------------------------
// Redraw coalescing and the app-start cursor

bool RedrawCoalescer::Request(Clock::time_point now) {
    if (!last_ || now - *last_ >= interval_) {
        last_ = now;
        pending_ = false;
        return true;
    }
    pending_ = true;
    return false;
}

bool RedrawCoalescer::Flush(Clock::time_point now) {
    if (!pending_)
        return false;
    pending_ = false;
    last_ = now;
    return true;
}

TAppStartCursor::TAppStartCursor() : saved_(Ui::Cursor::Default) {
    Ui::Bridge().Synchronize([this] {
        saved_ = Ui::Bridge().GetCursor();
        Ui::Bridge().SetCursor(Ui::Cursor::AppStart);
    });
}

TAppStartCursor::~TAppStartCursor() {
    const Ui::Cursor saved = saved_;
    try {
        Ui::Bridge().Synchronize([saved] { Ui::Bridge().SetCursor(saved); });
    } catch (...) {
        // A destructor must not throw; the cursor is left as it is.
    }
}

// ---------------------------------------------------------------------------
// Texts

std::string FormatComputeReportLine(const receiver_struct& rx, int32_t parmsIndex,
                                    int32_t limitsIndex) {
    const std::string status = TransponderStatusText(rx.status);
    std::string line =
        Format("%10.2f %10.2f %4c %-12s %4d %4d %10.1f %10.1f %10.1f %5d %8d %8d %9.1f %9.1f %9.1f "
               "%5.0f %5.0f",
               rx.line, rx.number, IndexCharacter(rx.index), status.c_str(), parmsIndex + 1,
               limitsIndex + 1, rx.current_easting - rx.preplot_easting,
               rx.current_northing - rx.preplot_northing, static_cast<double>(rx.unit_variance),
               rx.degrees_of_freedom, rx.observation_count,
               rx.observation_count - rx.rejected_count, static_cast<double>(rx.semi_major),
               static_cast<double>(rx.depth_sd), static_cast<double>(rx.ext_reliability),
               static_cast<double>(rx.symmetry_e), static_cast<double>(rx.symmetry_n));
    if (rx.status == kRxFailed)
        line += FormatFailureReasons(rx.failures);
    return line;
}

std::string FormatSingularQuestion(const receiver_struct& rx) {
    return Format("Cannot solve transponder %d index %c line %d\n\nContinue adjustment?",
                  WholeNumber(rx.number), IndexCharacter(rx.index), WholeNumber(rx.line));
}

// ---------------------------------------------------------------------------
// The engine's calls into the worker: pause points and the busy cursor.

class TCompute::Hooks final : public AdjustmentHooks {
public:
    explicit Hooks(TCompute& owner) : owner_(owner) {}
    bool BeforePass(int32_t, int32_t) override { return owner_.PausePoint(true); }
    void PassesBegin() override {
        if (!cursor_)
            cursor_.emplace();
    }
    void PassesEnd() override { cursor_.reset(); }

private:
    TCompute& owner_;
    std::optional<TAppStartCursor> cursor_;
};

// A transponder adjusted ahead of its turn: its copy, then its results.
struct TCompute::AheadJob {
    enum class State { Queued, Running, Done };
    int32_t t = -1;
    SourceVector sources;
    ReceiverVector rx;
    ObservationVector obs;
    std::vector<int32_t> obsGlobal;
    std::vector<int32_t> sourceGlobal;
    State state = State::Queued;
    // Done: the results may be published as they are; otherwise the worker
    // adjusts the transponder again in its turn.
    bool usable = false;
    int64_t passes = 0;
    std::vector<double> depthTrace;
    // Done and usable: the survey sources the adjustment flagged as used,
    // in stage order, and the transponder's compute report line.
    std::vector<int32_t> usedSources;
    std::string reportLine;
};

// ---------------------------------------------------------------------------
// Life and control

TCompute::TCompute(ComputeObserver* observer, SourceVector& sources, ReceiverVector& transponders,
                   ObservationVector& observations, std::atomic<int32_t>& currentIndex)
    : observer_(observer), sources_(sources), transponders_(transponders),
      observations_(observations), currentIndex_(currentIndex),
      endCancelled_(std::make_shared<std::atomic<bool>>(false)) {}

TCompute::~TCompute() {
    endCancelled_->store(true);
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Released by its own end handler, run on this thread by a bridge
        // without an event loop: nothing of the object is used after that.
        thread_.detach();
        return;
    }
    abandon_.store(true);
    Stop();
    // The worker may be waiting for the main thread: keep its synchronised
    // calls running until it has finished.
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, std::chrono::milliseconds(2), [this] { return finished_; }))
                break;
        }
        Ui::Bridge().ProcessMessages();
    }
    thread_.join();
}

bool TCompute::Start(const ComputeRunSettings& settings, std::function<void()> endHandler) {
    std::lock_guard lock(mutex_);
    if (started_)
        return false;
    settings_ = settings;
    sets_ = settings.sets;
    redraw_ = RedrawCoalescer(settings.redrawInterval);
    stepMode_.store(settings.stepMode);
    endHandler_ = std::move(endHandler);
    try {
        thread_ = std::thread([this] { ThreadMain(); });
    } catch (const std::exception&) {
        return false;
    }
    started_ = true;
    return true;
}

void TCompute::Pause() {
    std::lock_guard lock(mutex_);
    pauseRequested_ = true;
}

void TCompute::Resume() {
    {
        std::lock_guard lock(mutex_);
        pauseRequested_ = false;
        stepMode_.store(false);
        ++releases_;
    }
    cv_.notify_all();
}

void TCompute::Step() {
    {
        std::lock_guard lock(mutex_);
        pauseRequested_ = false;
        stepMode_.store(true);
        ++releases_;
    }
    cv_.notify_all();
}

void TCompute::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    cv_.notify_all();
}

bool TCompute::IsWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool TCompute::PauseRequested() const {
    std::lock_guard lock(mutex_);
    return pauseRequested_;
}

bool TCompute::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool TCompute::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TCompute::WhileWaiting(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        const bool noRun = !started_ || finished_;
        if (!noRun && !waiting_)
            return false;
        ++holds_;
    }
    struct Release {
        TCompute& c;
        ~Release() {
            {
                std::lock_guard lock(c.mutex_);
                --c.holds_;
            }
            c.cv_.notify_all();
        }
    } release{*this};
    if (change)
        change();
    return true;
}

bool TCompute::RegisterSets(const ComputeSetAccess& sets) {
    return WhileWaiting([&] { sets_ = sets; });
}

bool TCompute::Sync(const std::function<void()>& fn) {
    bool ok = true;
    Ui::Bridge().Synchronize([&] {
        try {
            fn();
        } catch (...) {
            ok = false;
        }
    });
    return ok;
}

// ---------------------------------------------------------------------------
// Waiting

bool TCompute::PausePoint(bool inside) {
    {
        std::lock_guard lock(mutex_);
        if (!pauseRequested_ || stop_.load())
            return false;
    }
    // The windows show the transponder in hand as it stands while paused.
    if (inside && !abandon_.load())
        Sync([this] { PublishStage(false); });
    Wait([this] { return !pauseRequested_ || stop_.load(); });
    if (inside && !abandon_.load())
        Sync([this] { PullStage(); });
    return true;
}

void TCompute::StepWait() {
    uint64_t seen = 0;
    {
        std::lock_guard lock(mutex_);
        if (!stepMode_.load() || stop_.load())
            return;
        seen = releases_;
    }
    Wait([&] { return releases_ != seen || !stepMode_.load() || stop_.load(); });
}

void TCompute::Wait(const std::function<bool()>& released) {
    FlushRedraw();
    DropAhead();
    {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        cv_.notify_all();
    }
    PostWaitChanged();
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return holds_ == 0 && released(); });
        waiting_ = false;
    }
    PostWaitChanged();
    // The main thread may have changed the records and flags meanwhile.
    liveMarks_.dirty = true;
}

void TCompute::PostWaitChanged() {
    if (!settings_.waitChanged || abandon_.load())
        return;
    try {
        Ui::Bridge().Post([notify = settings_.waitChanged, cancelled = endCancelled_] {
            if (!cancelled->load())
                notify();
        });
    } catch (...) {
        // Out of memory for the posted call: the window learns the state at
        // the next notification or at the end.
    }
}

void TCompute::FlushRedraw() {
    if (abandon_.load())
        return;
    const bool pending = redraw_.Flush(RedrawCoalescer::Clock::now());
    if (!pending && !settings_.livePlots)
        return;
    Sync([this, pending] {
        if (pending)
            RedrawPlots();
        if (!abandon_.load() && settings_.livePlots)
            settings_.livePlots->RunSettled();
    });
}

void TCompute::RedrawPlots() {
    if (abandon_.load() || !settings_.livePlots)
        return;
    settings_.livePlots->RedrawNetworkPlot();
    settings_.livePlots->RedrawPickPlot();
}

// ---------------------------------------------------------------------------
// The run

void TCompute::ThreadMain() {
    try {
        Execute();
    } catch (...) {
        // Nothing may leave a thread; the run simply ends.
    }
    std::function<void()> handler;
    if (!abandon_.load())
        handler = endHandler_;
    std::shared_ptr<std::atomic<bool>> cancelled = endCancelled_;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    cv_.notify_all();
    // From here on the object may be released at any moment.
    if (!handler)
        return;
    try {
        Ui::Bridge().Post([handler = std::move(handler), cancelled] {
            if (!cancelled->load())
                handler();
        });
    } catch (...) {
        // Out of memory for the posted call: the end handler is lost, the
        // thread must still end cleanly.
    }
}

void TCompute::BuildRunIndex() {
    stageRx_.resize(1);
    GroupObservationsInParts(observations_, transponders_.size(),
                             static_cast<size_t>(ThreadCountFor(settings_.threads)), runStart_,
                             runList_);
}

void TCompute::Execute() {
    // The helpers start while the index is built: they wait for their first
    // jobs, which come only once it stands.
    struct HelpersScope {
        TCompute& c;
        ~HelpersScope() { c.StopHelpers(); }
    } helpersScope{*this};
    StartHelpers();
    BuildRunIndex();
    bool carryOn = true;
    // The next transponder was begun in the call that published the last one.
    bool begun = false;
    int32_t next = -1;
    while (carryOn) {
        int32_t t = -1;
        if (begun) {
            t = next;
            begun = false;
        } else {
            PausePoint(false);
            if (stop_.load() || abandon_.load())
                break;
            if (!BeginTransponder(t))
                break;
        }

        bool adjusted = false;
        AdjustOutcome outcome = AdjustOutcome::Completed;
        std::shared_ptr<AheadJob> job = std::move(taken_);
        taken_.reset();
        if (job) {
            {
                std::unique_lock lock(aheadMutex_);
                aheadDone_.wait(lock, [&] { return job->state == AheadJob::State::Done; });
            }
            if (job->usable) {
                outcome = InstallTaken(job, adjusted);
            } else {
                // Adjusted again here, where its boxes come in their turn.
                const bool ok = Sync([&] {
                    suppressCopy_ =
                        settings_.suppressErrorMessages && *settings_.suppressErrorMessages;
                    StageIn(t);
                });
                if (!ok)
                    StageFailed();
                job.reset();
            }
        }
        if (!job) {
            StageInputs();
            outcome = AdjustStage(adjusted);
        }
        ++adjustedCount_;
        adjuster_.FreeWorkArrays();
        if (abandon_.load())
            break;
        if (IsFatal(outcome)) {
            // The run ends at once: no report line, no separation pass.
            ErrorBox(FatalOutcomeText(outcome));
            Sync([this] { PublishStage(true); });
            fatal_ = true;
            break;
        }
        if (outcome == AdjustOutcome::Singular && !suppressCopy_ && stageValid_)
            carryOn = ErrorBox(FormatSingularQuestion(stageRx_[0]), Ui::mbYesNo) == Ui::idYes;

        const bool redrawNow = redraw_.Request(RedrawCoalescer::Clock::now());
        // One call publishes this transponder and begins the next, unless the
        // worker is to stop or wait before it: the request is looked at after
        // the window calls, which may have made it, as at the top of the loop.
        bool beginTried = false, found = false, published = false;
        bool ok = Sync([&] {
            FinishTransponder(t, redrawNow, adjusted);
            if (carryOn && MayGoStraightOn()) {
                beginTried = true;
                found = BeginOnMain(next);
                published = found && StartPublishing(next, adjusted);
            }
        });
        if (published) {
            // The main thread publishes the transponders the helpers have
            // done, one step of its event loop each; this worker goes on
            // where it leaves off.
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return !publishing_; });
            beginTried = publish_.beginTried;
            found = publish_.found;
            next = publish_.next;
            ok = ok && publish_.ok;
        }
        if (beginTried) {
            if (!found)
                break;
            begun = true;
            if (!ok)
                StageFailed();
            continue;
        }
        if (stepMode_.load())
            StepWait();
    }
    StopHelpers();
    if (!fatal_ && !abandon_.load())
        SeparationPass();
    FlushRedraw();
}

// ---------------------------------------------------------------------------
// Adjusting ahead

void TCompute::StartHelpers() {
    const int32_t n = ThreadCountFor(settings_.threads);
    threads_ = 1;
    if (n <= 1)
        return;
    for (int32_t i = 0; i < n; ++i) {
        try {
            helpers_.emplace_back([this] { HelperMain(); });
        } catch (...) {
            break; // fewer helpers, or none: the worker adjusts the rest
        }
    }
    if (!helpers_.empty())
        threads_ = n;
}

void TCompute::StopHelpers() {
    {
        std::lock_guard lock(aheadMutex_);
        helpersQuit_ = true;
        ahead_.clear();
        spareJobs_.clear();
    }
    aheadWork_.notify_all();
    for (std::thread& h : helpers_)
        if (h.joinable())
            h.join();
    helpers_.clear();
    threads_ = 1;
}

void TCompute::HelperMain() {
    SourceVector sources;
    ReceiverVector rx(1);
    ObservationVector obs;
    TransponderAdjuster adjuster(sources, rx, obs);
    // Boxes are never shown here: a transponder that would show one is
    // adjusted again by the worker.
    const bool quiet = true;
    std::unique_lock lock(aheadMutex_);
    for (;;) {
        std::shared_ptr<AheadJob> job;
        aheadWork_.wait(lock, [&] {
            if (helpersQuit_)
                return true;
            for (const std::shared_ptr<AheadJob>& j : ahead_)
                if (j->state == AheadJob::State::Queued) {
                    job = j;
                    return true;
                }
            return false;
        });
        if (helpersQuit_)
            return;
        job->state = AheadJob::State::Running;
        ++runningJobs_;
        const bool more =
            std::any_of(ahead_.begin(), ahead_.end(), [](const std::shared_ptr<AheadJob>& j) {
                return j->state == AheadJob::State::Queued;
            });
        lock.unlock();
        if (more)
            aheadWork_.notify_one();

        sources.swap(job->sources);
        rx.swap(job->rx);
        obs.swap(job->obs);
        job->depthTrace.clear();
        job->usable = false;
        try {
            CopyIn(job->t, sources, obs, job->obsGlobal, job->sourceGlobal);
            adjuster.PrepareRun(settings_.copies, &sets_, &quiet);
            adjuster.SetDepthTrace(&job->depthTrace);
            const AdjustOutcome outcome = adjuster.AdjustTransponder(0, nullptr);
            const receiver_struct& r = rx[0];
            job->usable =
                outcome == AdjustOutcome::Completed &&
                !(r.status == kRxFailed && (r.failures & FailureBit(kFailComputeError)) != 0);
            job->passes = adjuster.ObservationPasses();
            // The sources to flag, listed here where the copy is in the cache:
            // publishing then reads the list, not the whole copy.
            job->usedSources.clear();
            const size_t nSources = std::min(sources.size(), job->sourceGlobal.size());
            for (size_t j = 0; j < nSources; ++j) {
                const int32_t g = job->sourceGlobal[j];
                if (g >= 0 && sources[j].used && static_cast<size_t>(g) < sources_.size())
                    job->usedSources.push_back(g);
            }
            // The line reads only what publishing copies from the stage, and
            // the set numbers, which change only while the worker waits,
            // when every job ahead is dropped.
            job->reportLine.clear();
            if (job->usable)
                job->reportLine =
                    FormatComputeReportLine(r, sets_.ParmsIndex(), sets_.LimitsIndex());
        } catch (...) {
            job->usable = false;
        }
        adjuster.SetDepthTrace(nullptr);
        adjuster.FreeWorkArrays();
        sources.swap(job->sources);
        rx.swap(job->rx);
        obs.swap(job->obs);

        lock.lock();
        job->state = AheadJob::State::Done;
        --runningJobs_;
        aheadDone_.notify_all();
    }
}

AdjustOutcome TCompute::InstallTaken(const std::shared_ptr<AheadJob>& job, bool& adjusted) {
    const AdjustOutcome outcome = InstallAhead(*job, adjusted);
    // It now holds the stage's former buffers: kept for reuse.
    try {
        std::lock_guard lock(aheadMutex_);
        spareJobs_.push_back(job);
    } catch (...) {
        // Not kept for reuse.
    }
    return outcome;
}

bool TCompute::TakenIsReady() {
    if (!taken_)
        return false;
    std::lock_guard lock(aheadMutex_);
    return taken_->state == AheadJob::State::Done && taken_->usable;
}

bool TCompute::StartPublishing(int32_t next, bool adjusted) {
    if (!TakenIsReady())
        return false;
    // As the call that began it leaves the worker, until a step finishes it.
    publish_ = PublishState{};
    publish_.next = next;
    publish_.adjusted = adjusted;
    publish_.beginTried = true;
    publish_.found = true;
    {
        std::lock_guard lock(mutex_);
        publishing_ = true;
    }
    if (PostPublishStep())
        return true;
    std::lock_guard lock(mutex_);
    publishing_ = false;
    return false;
}

bool TCompute::PostPublishStep() {
    try {
        Ui::Bridge().Post([this] { PublishStep(); });
        return true;
    } catch (...) {
        return false; // out of memory: the worker publishes the rest
    }
}

void TCompute::PublishStep() {
    // A bridge without an event loop runs a posted call at once: the step
    // that posted it then takes the next one in turn, so the steps never nest.
    if (publishStepping_) {
        publishStepAgain_ = true;
        return;
    }
    publishStepping_ = true;
    do {
        publishStepAgain_ = false;
        if (!RunPublishStep())
            break;
    } while (publishStepAgain_);
    publishStepping_ = false;
}

bool TCompute::RunPublishStep() {
    // The worker's share of the transponder it would install and publish in
    // its turn, then the begin of the next, as in its own loop.
    PublishState& p = publish_;
    bool more = false;
    try {
        if (!abandon_.load()) {
            p.beginTried = false;
            p.found = false;
            std::shared_ptr<AheadJob> job = std::move(taken_);
            taken_.reset();
            InstallTaken(job, p.adjusted);
            ++adjustedCount_;
            adjuster_.FreeWorkArrays();
            FinishTransponder(p.next, redraw_.Request(RedrawCoalescer::Clock::now()), p.adjusted);
            if (MayGoStraightOn()) {
                p.beginTried = true;
                p.found = BeginOnMain(p.next);
                more = p.found && TakenIsReady() && PostPublishStep();
            }
        }
    } catch (...) {
        p.ok = false;
        more = false;
    }
    if (!more) {
        {
            std::lock_guard lock(mutex_);
            publishing_ = false;
        }
        cv_.notify_all();
    }
    return more;
}

AdjustOutcome TCompute::InstallAhead(AheadJob& job, bool& adjusted) {
    stageSources_.swap(job.sources);
    stageRx_.swap(job.rx);
    stageObs_.swap(job.obs);
    stageObsGlobal_.swap(job.obsGlobal);
    stageSourceGlobal_.swap(job.sourceGlobal);
    stageUsedSources_.swap(job.usedSources);
    stageReportLine_.swap(job.reportLine);
    stageUsedSourcesListed_ = true;
    stageT_ = job.t;
    stageValid_ = true;
    adjusted = true;
    observationPasses_ += job.passes;
    runningDefaultDepth_ = ReplayDefaultDepth(runningDefaultDepth_, job.depthTrace);
    return AdjustOutcome::Completed;
}

void TCompute::DropAhead() {
    if (helpers_.empty())
        return;
    std::unique_lock lock(aheadMutex_);
    ahead_.clear();
    aheadFrom_ = 0;
    // No helper may read the option sets while the main thread may change them.
    aheadDone_.wait(lock, [this] { return runningJobs_ == 0; });
}

std::shared_ptr<TCompute::AheadJob> TCompute::TakeAhead(int32_t t) {
    std::lock_guard lock(aheadMutex_);
    while (!ahead_.empty() && ahead_.front()->t < t)
        ahead_.pop_front();
    if (ahead_.empty() || ahead_.front()->t != t)
        return nullptr;
    std::shared_ptr<AheadJob> job = std::move(ahead_.front());
    ahead_.pop_front();
    if (job->state == AheadJob::State::Queued)
        return nullptr; // not begun: adjusted by the worker now
    return job;
}

void TCompute::StageAhead(int32_t t) {
    const int32_t nt = static_cast<int32_t>(transponders_.size());
    const size_t limit = static_cast<size_t>(threads_) * 4;
    // Jobs are queued in batches of two for each helper: a helper woken for
    // a batch takes one job after another, and waking a thread costs the
    // main thread more than queuing a job.
    const size_t batch = static_cast<size_t>(threads_) * 2;
    int added = 0;
    {
        std::lock_guard lock(aheadMutex_);
        if (helpersQuit_ || ahead_.size() + batch > limit)
            return;
        int32_t k = std::max(aheadFrom_, t + 1);
        for (; k < nt && ahead_.size() < limit; ++k) {
            const receiver_struct& r = transponders_[static_cast<size_t>(k)];
            // Without a preplot depth it waits for its predecessor's result.
            if (!r.selected || r.preplot_depth < 0.1)
                continue;
            try {
                std::shared_ptr<AheadJob> job;
                if (spareJobs_.empty()) {
                    job = std::make_shared<AheadJob>();
                } else {
                    job = std::move(spareJobs_.back());
                    spareJobs_.pop_back();
                    job->state = AheadJob::State::Queued;
                    job->usable = false;
                }
                job->t = k;
                // The record here; the helper copies the observations.
                job->rx.resize(1);
                job->rx[0] = r;
                ahead_.push_back(std::move(job));
                ++added;
            } catch (...) {
                break; // out of memory: the worker adjusts it in its turn
            }
        }
        aheadFrom_ = k;
    }
    // One helper is woken here; each helper that takes a job wakes the next
    // while jobs are left, so the main thread wakes at most one.
    if (added > 0)
        aheadWork_.notify_one();
}

AdjustOutcome TCompute::AdjustStage(bool& adjusted) {
    adjusted = false;
    if (!stageValid_)
        return AdjustOutcome::Completed;
    stageUsedSourcesListed_ = false;
    AdjustOutcome outcome = AdjustOutcome::Completed;
    Hooks hooks(*this);
    try {
        adjuster_.PrepareRun(settings_.copies, &sets_, &suppressCopy_);
        adjuster_.SetRunningDefaultDepth(runningDefaultDepth_);
        outcome = adjuster_.AdjustTransponder(0, &hooks);
        adjusted = true;
    } catch (...) {
        MarkTransponderFailed(stageRx_[0], kFailComputeError);
    }
    hooks.PassesEnd(); // the cursor is back on every path
    runningDefaultDepth_ = adjuster_.RunningDefaultDepth();
    observationPasses_ += adjuster_.ObservationPasses();
    return outcome;
}

void TCompute::SeparationPass() {
    const double s = sets_.Parms().Rx_Int;
    bool any = false;
    Sync([&] { any = MaximumSeparationPass(transponders_, s, Report()); });
    if (any) {
        redraw_.MarkPending(); // transponders may have moved
        WarningBox(kMaxSeparationWarning);
    }
}

// ---------------------------------------------------------------------------
// Main-thread steps (inside synchronised calls)

bool TCompute::BeginTransponder(int32_t& t) {
    bool found = false;
    const bool ok = Sync([&] { found = BeginOnMain(t); });
    if (found && !ok)
        StageFailed();
    return found;
}

void TCompute::StageFailed() {
    stageValid_ = false; // the copy failed: the transponder fails with "compute error"
    stageUsedSourcesListed_ = false;
    stageNeedsInputs_ = false;
    taken_.reset();
}

bool TCompute::MayGoStraightOn() const {
    if (abandon_.load() || stop_.load() || stepMode_.load())
        return false;
    std::lock_guard lock(mutex_);
    return !pauseRequested_ && !stop_.load();
}

bool TCompute::BeginOnMain(int32_t& t) {
    const int32_t nt = static_cast<int32_t>(transponders_.size());
    int32_t i = currentIndex_.load();
    if (i < 0)
        i = 0;
    while (i < nt && !transponders_[static_cast<size_t>(i)].selected)
        ++i;
    currentIndex_.store(i);
    if (i >= nt)
        return false;
    t = i;
    suppressCopy_ = settings_.suppressErrorMessages && *settings_.suppressErrorMessages;
    taken_.reset();
    stageNeedsInputs_ = false;
    // From here on the transponder is begun, even when its copy fails.
    try {
        if (threads_ > 1)
            taken_ = TakeAhead(i);
        if (!taken_)
            StageIn(i);
    } catch (...) {
        StageFailed();
    }
    if (threads_ > 1 && !stepMode_.load()) {
        try {
            StageAhead(i);
        } catch (...) {
            // Not queued: the worker adjusts them in their turn.
        }
    }
    return true;
}

void TCompute::StageIn(int32_t t) {
    stageT_ = t;
    stageValid_ = false;
    stageUsedSourcesListed_ = false;
    stageRx_.resize(1);
    stageRx_[0] = transponders_[static_cast<size_t>(t)];
    stageNeedsInputs_ = true;
}

void TCompute::StageInputs() {
    if (!stageNeedsInputs_)
        return;
    stageNeedsInputs_ = false;
    stageValid_ = false;
    stageUsedSourcesListed_ = false;
    try {
        CopyIn(stageT_, stageSources_, stageObs_, stageObsGlobal_, stageSourceGlobal_);
        stageValid_ = true;
    } catch (...) {
        // Out of memory for the copy: the transponder fails with "compute error".
    }
}

void TCompute::CopyIn(int32_t t, SourceVector& sources, ObservationVector& obs,
                      std::vector<int32_t>& obsGlobal, std::vector<int32_t>& sourceGlobal) const {
    const size_t tt = static_cast<size_t>(t);
    const size_t begin = tt + 1 < runStart_.size() ? static_cast<size_t>(runStart_[tt]) : 0;
    const size_t end = tt + 1 < runStart_.size() ? static_cast<size_t>(runStart_[tt + 1]) : 0;
    const size_t n = end - begin;
    // The buffers keep their size from one transponder to the next; when a
    // larger transponder makes them grow, the new memory is faulted in at
    // once rather than page by page as the copy reaches it.
    GrowFaultedIn(obs, n);
    GrowFaultedIn(sources, n);
    obs.resize(n);
    obsGlobal.assign(runList_.begin() + static_cast<std::ptrdiff_t>(begin),
                     runList_.begin() + static_cast<std::ptrdiff_t>(end));
    // A source is copied once for a run of observations that share it (the
    // readers store a shot's observations of a transponder side by side); one
    // heard again later is copied again, which the adjustment does not mind
    // (it only sets their used flags). The source buffer keeps its size from
    // one transponder to the next, so that only more sources than ever
    // before are constructed; the entries past those copied are unused.
    if (sources.size() < n)
        sources.resize(n);
    sourceGlobal.resize(n);
    size_t count = 0;
    const size_t sourceCount = sources_.size();
    obs.extras.clear();
    const size_t nObs = observations_.size();
    for (size_t k = 0; k < n; ++k) {
        // The records are scattered over the survey: asked for early, the
        // copy waits on memory for a few at a time instead of each one. A
        // source is asked for once its observation has had time to arrive.
        if (k + kCopyAhead < n) {
            const size_t ahead = static_cast<size_t>(obsGlobal[k + kCopyAhead]);
            if (ahead < nObs) {
                const char* a = reinterpret_cast<const char*>(&observations_[ahead]);
                __builtin_prefetch(a);
                __builtin_prefetch(a + sizeof(FB_struct) - 1);
            }
        }
        if (k + kCopyAhead / 2 < n) {
            const size_t half = static_cast<size_t>(obsGlobal[k + kCopyAhead / 2]);
            const int32_t s = half < nObs ? observations_[half].source_index : -1;
            if (s >= 0 && static_cast<size_t>(s) < sourceCount) {
                __builtin_prefetch(&sources_[static_cast<size_t>(s)].easting);
                __builtin_prefetch(&sources_[static_cast<size_t>(s)].matched);
            }
        }
        FB_struct& o = obs[k];
        CopyObservationInputs(observations_[static_cast<size_t>(obsGlobal[k])], o);
        o.transponder_index = 0;
        if (o.extras >= 0)
            obs.SetExtras(o, observations_.Extras(o));
        const int32_t s = o.source_index;
        if (s < 0 || static_cast<size_t>(s) >= sourceCount) {
            // Outside the source vector: unmatched, as the engine treats it.
            o.source_index = -1;
            continue;
        }
        if (count == 0 || sourceGlobal[count - 1] != s) {
            CopySourceInputs(sources_[static_cast<size_t>(s)], sources[count]);
            sourceGlobal[count++] = s;
        }
        o.source_index = static_cast<int32_t>(count - 1);
    }
    sourceGlobal.resize(count);
}

void TCompute::PullStage() {
    if (!stageValid_ || stageT_ < 0 || static_cast<size_t>(stageT_) >= transponders_.size())
        return;
    stageUsedSourcesListed_ = false;
    suppressCopy_ = settings_.suppressErrorMessages && *settings_.suppressErrorMessages;
    stageRx_[0] = transponders_[static_cast<size_t>(stageT_)];
    for (size_t k = 0; k < stageObs_.size(); ++k) {
        FB_struct& o = stageObs_[k];
        const int32_t local = o.source_index;
        const int32_t localExtras = o.extras;
        o = observations_[static_cast<size_t>(stageObsGlobal_[k])];
        o.transponder_index = 0;
        o.source_index = local;
        o.extras = localExtras;
    }
    // Stage sources beyond those copied are spare buffer: no observation refers to them.
    const size_t nSources = std::min(stageSources_.size(), stageSourceGlobal_.size());
    for (size_t j = 0; j < nSources; ++j)
        if (stageSourceGlobal_[j] >= 0)
            stageSources_[j] = sources_[static_cast<size_t>(stageSourceGlobal_[j])];
}

namespace {

// How far ahead the scattered walks over the observations ask for the
// records they will write: the walk then waits on memory for a few records
// at a time instead of for each one.
constexpr size_t kPublishAhead = 16;

// Asks for both cache lines an observation may straddle (the records are not
// aligned to the lines), for writing.
void PrefetchWholeRecord(const FB_struct* o) {
    __builtin_prefetch(o, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(o) + sizeof(FB_struct) - 1, 1);
}

// Sets the flag of every listed record (indices out of range are passed
// over), asking ahead for the records' flags: they lie scattered over the
// survey.
template <class Records, class Record>
void SetListedFlags(Records& records, const std::vector<int32_t>& listed, bool Record::*flag,
                    bool value) {
    const size_t n = records.size();
    for (size_t k = 0; k < listed.size(); ++k) {
        if (k + kPublishAhead < listed.size() && static_cast<size_t>(listed[k + kPublishAhead]) < n)
            __builtin_prefetch(&(records[static_cast<size_t>(listed[k + kPublishAhead])].*flag), 1);
        if (static_cast<size_t>(listed[k]) < n)
            records[static_cast<size_t>(listed[k])].*flag = value;
    }
}

} // namespace

void TCompute::ClearLiveFlags() {
    RunFlagMarks& marks = liveMarks_;
    if (!marks.dirty) {
        SetListedFlags(transponders_, marks.current, &receiver_struct::current, false);
        SetListedFlags(sources_, marks.usedSources, &source_struct::used, false);
        SetListedFlags(observations_, marks.usedObservations, &FB_struct::used, false);
        marks.current.clear();
        marks.usedSources.clear();
        marks.usedObservations.clear();
        return;
    }
    // Written only where set: mostly none is, and a sweep that only reads
    // moves half the memory of one that writes every record.
    for (receiver_struct& r : transponders_)
        if (r.current)
            r.current = false;
    for (source_struct& src : sources_)
        if (src.used)
            src.used = false;
    // Every observation: a sweep over the whole survey, shared among threads
    // while this (main) thread waits for them, so that nothing else reads or
    // writes the flags meanwhile.
    constexpr size_t kPartSize = size_t(1) << 18;
    const size_t n = observations_.size();
    const size_t parts = std::min<size_t>(static_cast<size_t>(ThreadCountFor(settings_.threads)),
                                          std::max<size_t>(1, n / kPartSize));
    FB_struct* const data = observations_.data();
    RunInParts(n, parts, [data](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (data[i].used)
                data[i].used = false;
    });
    marks.dirty = false;
    marks.current.clear();
    marks.usedSources.clear();
    marks.usedObservations.clear();
}

void TCompute::PublishStage(bool mapReliability) {
    if (abandon_.load() || stageT_ < 0 || static_cast<size_t>(stageT_) >= transponders_.size())
        return;
    receiver_struct& live = transponders_[static_cast<size_t>(stageT_)];
    ClearLiveFlags();
    if (!stageValid_) {
        MarkTransponderFailed(live, kFailComputeError);
        live.current = true;
        liveMarks_.current.push_back(stageT_);
        return;
    }
    const receiver_struct& s = stageRx_[0];
    // Written by the main thread during a run: kept.
    const bool marked = live.marked;
    const bool selected = live.selected;
    const int32_t screenX = live.screen_x, screenY = live.screen_y;
    live = s;
    live.marked = marked;
    live.selected = selected;
    live.screen_x = screenX;
    live.screen_y = screenY;
    // The engine names the observation by its stage index.
    if (mapReliability && s.ext_reliability != 0 && s.reliability_observation >= 0 &&
        static_cast<size_t>(s.reliability_observation) < stageObsGlobal_.size())
        live.reliability_observation =
            stageObsGlobal_[static_cast<size_t>(s.reliability_observation)];
    if (live.current)
        liveMarks_.current.push_back(stageT_);

    const size_t nObs = observations_.size();
    const size_t nStage = std::min(stageObs_.size(), stageObsGlobal_.size());
    for (size_t k = 0; k < nStage; ++k) {
        if (k + kPublishAhead < nStage &&
            static_cast<size_t>(stageObsGlobal_[k + kPublishAhead]) < nObs)
            PrefetchWholeRecord(
                &observations_[static_cast<size_t>(stageObsGlobal_[k + kPublishAhead])]);
        const int32_t g = stageObsGlobal_[k];
        if (static_cast<size_t>(g) >= nObs)
            continue;
        FB_struct& o = observations_[static_cast<size_t>(g)];
        PublishAdjustedFields(stageObs_[k], o);
        if (o.used)
            liveMarks_.usedObservations.push_back(g);
    }
    if (stageUsedSourcesListed_) {
        SetListedFlags(sources_, stageUsedSources_, &source_struct::used, true);
        liveMarks_.usedSources.insert(liveMarks_.usedSources.end(), stageUsedSources_.begin(),
                                      stageUsedSources_.end());
        return;
    }
    const size_t nSources = std::min(stageSources_.size(), stageSourceGlobal_.size());
    for (size_t j = 0; j < nSources; ++j) {
        if (j + kPublishAhead < nSources &&
            static_cast<size_t>(stageSourceGlobal_[j + kPublishAhead]) < sources_.size())
            __builtin_prefetch(
                &sources_[static_cast<size_t>(stageSourceGlobal_[j + kPublishAhead])].used, 1);
        const int32_t g = stageSourceGlobal_[j];
        if (g < 0 || !stageSources_[j].used || static_cast<size_t>(g) >= sources_.size())
            continue;
        sources_[static_cast<size_t>(g)].used = true;
        liveMarks_.usedSources.push_back(g);
    }
}

void TCompute::FinishTransponder(int32_t t, bool redrawNow, bool adjusted) {
    if (abandon_.load() || t < 0 || static_cast<size_t>(t) >= transponders_.size())
        return;
    PublishStage(adjusted);
    receiver_struct& rx = transponders_[static_cast<size_t>(t)];
    if (rx.status == kRxFailed)
        rx.result_valid = false;
    if (rx.status == kRxSolved)
        rx.selected = false; // computed: a failed one keeps its flag
    const std::string statusText =
        rx.status == kRxFailed ? FormatFailureReasons(rx.failures) : std::string();
    // A stage installed from a helper, as it was adjusted, comes with its line.
    std::string line = stageUsedSourcesListed_ && stageT_ == t
                           ? std::move(stageReportLine_)
                           : FormatComputeReportLine(rx, sets_.ParmsIndex(), sets_.LimitsIndex());
    stageReportLine_.clear();
    Report().Replace(MakeTransponderKey(rx.line, rx.number, rx.index), std::move(line));

    if (observer_)
        observer_->ShowComputedTransponder(t);
    if (redrawNow)
        RedrawPlots();
    if (observer_)
        observer_->RefreshTransponderItem(t, rx.result_valid, rx.status, statusText);

    // In step mode a failed transponder is not passed over: the next step
    // computes it again. Otherwise the index moves at least one place, so a
    // failed transponder that keeps its flag is not computed over and over.
    const bool stay = stepMode_.load() && rx.status == kRxFailed;
    int32_t next = t;
    if (!stay) {
        const int32_t nt = static_cast<int32_t>(transponders_.size());
        do
            ++next;
        while (next < nt && !transponders_[static_cast<size_t>(next)].selected);
        currentIndex_.store(next);
        if (next < nt && observer_)
            observer_->SelectNextTransponder(next);
    } else {
        currentIndex_.store(t);
    }
}
