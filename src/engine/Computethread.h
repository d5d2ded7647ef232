#pragma once
// The worker thread of one compute run and its contract with the main window.
//
// The worker walks the transponder list from the current index, adjusts
// every transponder whose compute flag (receiver_struct::selected) is set,
// writes one report line per transponder, tells the main window through
// ComputeObserver, has the live plots redrawn, honours pause, step mode and
// stop, and ends with the maximum-separation pass.
//
// Threading invariants:
// - The worker adjusts a private copy (the stage) of the transponder in hand,
//   its observations and their sources. The transponder record is copied
//   inside a synchronised call; the observations and sources are copied off
//   the main thread, field by field, and only the fields the adjustment
//   reads or publishes back: while a run is under way the main thread writes
//   none of those (it writes screen points, the plot, used, marked and
//   current flags, and publishes the records of other transponders), and it
//   changes records otherwise only while the worker waits, when no copy is
//   being made. Results are published inside synchronised calls, each
//   transponder's in one step, so the main thread may read and draw the
//   survey at any time and never sees a half-written record.
// - Publication keeps what the main thread may write during a run: the
//   marked and compute flags and screen points of transponders; of the
//   observations only the fields an adjustment writes are published. A pause
//   inside an adjustment publishes the stage as it stands and reads it back
//   after the wait, so the windows show the transponder in hand and changes
//   made meanwhile are kept, as if the records had been adjusted in place.
// - The option sets and their current indexes are read by the worker at
//   each use, without a lock: while a run is under way the main window
//   changes them only through WhileWaiting (RegisterSets).
// - Every window operation (observer, plots, boxes, cursor) runs on the main
//   thread through Ui::Bridge().Synchronize, the worker waiting for it.
// - The worker waits (paused, or in step mode after a transponder) holding no
//   lock and outside any synchronised call. The main thread never blocks on
//   the worker: the control calls only set flags; WhileWaiting runs a change
//   only when the worker has acknowledged a wait (and keeps it waiting while
//   the change runs), else returns false at once.
// - With more than one thread, helper threads adjust the transponders that
//   come next ahead of their turn, each on its own copy (the record made on
//   the main thread when the job is queued, the observations and sources by
//   the helper, as above), and the worker publishes them one by one in index
//   order exactly as if it had adjusted them itself. The call that publishes
//   a transponder also begins the next one unless a stop, pause or step wait
//   is due: the same steps in the same order, one round trip fewer. When the
//   next one's helper is already done, the main thread installs, publishes
//   and begins the following ones itself, one posted step of its event loop
//   each (the window gets its turn between them), while the worker waits. A
//   transponder without a preplot depth starts from the running default
//   depth its predecessor leaves, so the worker adjusts it itself in its
//   turn; the others carry the running depth over by replaying the depths
//   they recorded. Before any wait the worker lets the helpers finish and
//   throws away everything computed ahead: what the main thread changes
//   while the worker waits (option sets, records) then applies to every
//   later transponder. A transponder whose adjustment would ask or show an
//   error is adjusted again by the worker in its turn, so every box comes in
//   order. The helpers write neither the survey nor the windows.
// - The end handler is posted to the main thread (Ui::Bridge().Post) after
//   the worker has finished its work; it may release the TCompute. So is the
//   wait notification (ComputeRunSettings::waitChanged), when a wait is
//   acknowledged and when it ends.
#include "common/Uibridge.h"
#include "common/Unsetvectors.h"
#include "engine/Compute.h"
#include "engine/Computeparms.h"
#include "engine/Computereportlist.h"
#include "input/Fbfiles.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The main window's side of a run. Called only on the main thread, inside the
// worker's synchronised calls; the worker waits until each returns.
class ComputeObserver {
public:
    virtual ~ComputeObserver() = default;
    // The transponder has been computed: show its results.
    virtual void ShowComputedTransponder(int32_t index) = 0;
    // The worker moves on to this transponder: select it in the list.
    virtual void SelectNextTransponder(int32_t index) = 0;
    // Refresh that transponder's list item.
    virtual void RefreshTransponderItem(int32_t index, bool resultValid, int32_t status,
                                        const std::string& statusText) = 0;
};

// The live plots a run redraws. Called only on the main thread; each does
// nothing while its plot window is not open.
class LivePlotRedraw {
public:
    virtual ~LivePlotRedraw() = default;
    virtual void RedrawNetworkPlot() = 0; // full redraw
    virtual void RedrawPickPlot() = 0;    // full redraw of the pick plot
    // The run waits (pause or step) or has ended, after the last redraw:
    // plots that followed the run in part draw themselves whole.
    virtual void RunSettled() {}
};

// Coalesces redraw requests so that a run over thousands of transponders is
// not bound by drawing: a request is granted when none was granted within
// the interval, otherwise it stays pending until the next granted request or
// a flush (at every wait and at the end of the run).
class RedrawCoalescer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kDefaultInterval = std::chrono::milliseconds(200);

    explicit RedrawCoalescer(Clock::duration interval = kDefaultInterval) : interval_(interval) {}
    // True when the redraw should be done now.
    bool Request(Clock::time_point now);
    // True when a request is pending; it is then taken (drawn now).
    bool Flush(Clock::time_point now);
    // Something changed that the next flush must show.
    void MarkPending() { pending_ = true; }
    bool Pending() const { return pending_; }

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> last_;
    bool pending_ = false;
};

// Sets the application-start cursor for a scope and restores the cursor that
// was in force, on every path out of it. Each change is one synchronised
// call, so the worker may use it.
class TAppStartCursor {
public:
    TAppStartCursor();
    ~TAppStartCursor();
    TAppStartCursor(const TAppStartCursor&) = delete;
    TAppStartCursor& operator=(const TAppStartCursor&) = delete;

private:
    Ui::Cursor saved_;
};

// The compute report line of a transponder: line, number, index character,
// status text, the current set numbers (index + 1), the offsets from preplot,
// unit variance, degrees of freedom, observation counts, ellipse, depth SD,
// external reliability and symmetry; a failed transponder's failure reasons
// follow the last column directly.
std::string FormatComputeReportLine(const receiver_struct& rx, int32_t parmsIndex,
                                    int32_t limitsIndex);
// "Cannot solve transponder %d index %c line %d\n\nContinue adjustment?"
// with the number and line as whole numbers (truncated, clamped to the int
// range, 0 when not finite).
std::string FormatSingularQuestion(const receiver_struct& rx);

// What the main window hands a run when it starts it.
struct ComputeRunSettings {
    run_copies_struct copies;                    // fixed for the run
    ComputeSetAccess sets;                       // where the current sets are read, at each use
    const bool* suppressErrorMessages = nullptr; // read on the main thread
    ComputeReportList* reportList = nullptr;     // main window's; null: kept by the worker
    LivePlotRedraw* livePlots = nullptr;         // null: nothing is redrawn
    bool stepMode = false;
    // Posted to the main thread (Ui::Bridge().Post) each time the worker has
    // acknowledged a pause or step wait and each time it has left one; it
    // asks IsWaiting for the state, since several may be queued. Not run
    // once the TCompute is released.
    std::function<void()> waitChanged;
    RedrawCoalescer::Clock::duration redrawInterval = RedrawCoalescer::kDefaultInterval;
    // Adjusters computing transponders side by side; 0: one per core.
    int32_t threads = 0;
};

// A run's observations grouped by transponder.
using RunList = UnsetVector<int32_t>;

// The observations grouped by their transponder index, as GroupByTransponder
// groups them (the same start and list), with the counting and the filling
// shared among up to `threads` threads.
void GroupObservationsInParts(const ObservationVector& observations, size_t transponderCount,
                              size_t threads, std::vector<int32_t>& start, RunList& list);

class TCompute {
public:
    // The survey vectors and the current index are the main window's; they
    // must outlive the object and must not be resized or moved during a run.
    TCompute(ComputeObserver* observer, SourceVector& sources, ReceiverVector& transponders,
             ObservationVector& observations, std::atomic<int32_t>& currentIndex);
    // Releasing a running worker stops it, keeps the main thread's pending
    // synchronised calls running (Ui::Bridge().ProcessMessages) while it
    // finishes the transponder in hand, and makes no further window calls;
    // its end handler is not run. The normal place to release it is its end
    // handler, when it has finished. Never release it from inside its own
    // observer or plot calls: the worker waits for those to return.
    ~TCompute();
    TCompute(const TCompute&) = delete;
    TCompute& operator=(const TCompute&) = delete;

    // Starts the run at the current index (once per object; false when
    // started before or no thread could be made). endHandler runs on the
    // main thread after the run, posted through the bridge.
    bool Start(const ComputeRunSettings& settings, std::function<void()> endHandler);

    // Run control, from the main thread (any thread is safe). Pause: the
    // worker waits at its next pause point (before each transponder and each
    // pass). Resume: clears pause and step mode and lets a waiting worker go
    // on. Step: sets step mode and lets a waiting worker go on; in step mode
    // the worker waits after each transponder. Stop: the loop ends before the
    // next transponder (the one in hand is finished, the separation pass
    // runs); wakes a waiting worker.
    void Pause();
    void Resume();
    void Step();
    void Stop();

    // The worker has acknowledged a wait (paused or in step mode) and stays
    // there until released.
    bool IsWaiting() const;
    bool PauseRequested() const;
    bool StepMode() const { return stepMode_.load(); }
    bool StopRequested() const { return stop_.load(); }
    bool Started() const;
    // The run's work is done (the end handler may still be on its way).
    bool Finished() const;

    // Runs change on the calling thread while no run is under way or while
    // the worker waits, keeping the worker waiting until it returns; returns
    // false without running it when the worker is busy. The main window
    // registers parameter and rejection-limit sets through it. change may use
    // the control calls above and RegisterSets (no lock is held meanwhile).
    bool WhileWaiting(const std::function<void()>& change);
    // Hands the worker new set array addresses (WhileWaiting's rule).
    bool RegisterSets(const ComputeSetAccess& sets);

    // After the run: the adjustment work done (sum of the entries of every
    // pass) and the transponders adjusted.
    int64_t ObservationPasses() const { return observationPasses_; }
    int32_t AdjustedCount() const { return adjustedCount_; }
    // The run ended on one of its two fatal errors (no separation pass).
    bool EndedFatally() const { return fatal_; }

private:
    class Hooks;
    friend class Hooks;
    struct AheadJob;

    void ThreadMain();
    void Execute();
    // Runs fn on the main thread; an exception from it is swallowed there
    // (nothing may unwind into the main thread's event loop); false then.
    bool Sync(const std::function<void()>& fn);

    // Pause point: waits while paused. inside: within an adjustment, so the
    // stage is published before the wait and read back after it. True when
    // it waited.
    bool PausePoint(bool inside);
    void StepWait();
    // The wait both share: redraws flushed and work ahead dropped, the wait
    // announced, then held until released() (and no change is under way)
    // and its end announced.
    void Wait(const std::function<bool()>& released);
    // Posts settings_.waitChanged to the main thread (no lock held).
    void PostWaitChanged();
    void FlushRedraw();

    // Worker thread.
    void BuildRunIndex();
    AdjustOutcome AdjustStage(bool& adjusted);
    void SeparationPass();

    // Adjusting ahead. The helpers' loop; starting and ending them (worker);
    // waiting for a job taken for publication and putting its results on the
    // stage (worker); ending and forgetting every job (worker, before a wait).
    void HelperMain();
    void StartHelpers();
    void StopHelpers();
    AdjustOutcome InstallAhead(AheadJob& job, bool& adjusted);
    // Installs a done, usable job taken for publication and keeps its
    // buffers for reuse (worker, or the main thread while the worker waits
    // for it in a synchronised call).
    AdjustOutcome InstallTaken(const std::shared_ptr<AheadJob>& job, bool& adjusted);
    // The job taken for the transponder in hand is done and usable.
    bool TakenIsReady();
    // Publishing ahead (main thread): when the job of the transponder just
    // begun is done, the main thread installs and publishes it, and the ones
    // after it while they are done, one posted step of its event loop each,
    // while the worker waits for publishing_ to clear; false when it does not
    // start.
    bool StartPublishing(int32_t next, bool adjusted);
    bool PostPublishStep();
    void PublishStep();
    bool RunPublishStep();
    void DropAhead();

    // Worker: begins the transponder at the current index (one synchronised
    // call); false when none is left. Copies the stage's observations when
    // the main thread has staged the record. Marks the stage failed.
    bool BeginTransponder(int32_t& t);
    void StageInputs();
    void StageFailed();
    // Any thread: copies transponder t's observations and their sources, only
    // the fields the adjustment uses, field by field.
    void CopyIn(int32_t t, SourceVector& sources, ObservationVector& obs,
                std::vector<int32_t>& obsGlobal, std::vector<int32_t>& sourceGlobal) const;

    // Main thread (inside synchronised calls).
    bool BeginOnMain(int32_t& t);
    // No stop, pause or step wait is due: the next transponder may be begun
    // in the same call that published the last.
    bool MayGoStraightOn() const;
    void StageIn(int32_t t);
    // Takes the job of transponder t when a helper has begun it; forgets
    // those before it. Then copies the next transponders for the helpers.
    std::shared_ptr<AheadJob> TakeAhead(int32_t t);
    void StageAhead(int32_t t);
    void PullStage();
    void ClearLiveFlags();
    void PublishStage(bool mapReliability);
    void FinishTransponder(int32_t t, bool redrawNow, bool adjusted);
    void RedrawPlots();
    ComputeReportList& Report() {
        return settings_.reportList ? *settings_.reportList : ownReport_;
    }

    ComputeObserver* observer_;
    SourceVector& sources_;
    ReceiverVector& transponders_;
    ObservationVector& observations_;
    std::atomic<int32_t>& currentIndex_;
    ComputeRunSettings settings_;
    ComputeReportList ownReport_;

    // Read by the worker (and by the engine through a pointer); replaced only
    // while the worker waits.
    ComputeSetAccess sets_;
    // The worker's copy of the main window's suppress flag, refreshed in the
    // synchronised calls; the engine reads it through a pointer.
    bool suppressCopy_ = false;

    // Run control, guarded by mutex_ (the atomics are also read without it).
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;
    bool finished_ = false;
    bool pauseRequested_ = false;
    bool waiting_ = false;
    uint64_t releases_ = 0; // counts Resume and Step: a step wait ends on a new one
    int holds_ = 0;         // WhileWaiting calls in progress
    std::atomic<bool> stepMode_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandon_{false}; // being released: no more window calls
    std::function<void()> endHandler_;
    std::shared_ptr<std::atomic<bool>> endCancelled_;
    std::thread thread_;

    // Per run: transponder t's observations are runList_[runStart_[t] .. runStart_[t+1]).
    std::vector<int32_t> runStart_;
    RunList runList_;

    // The stage: one transponder with its observations and, for observation
    // k, its source as stage source k.
    SourceVector stageSources_;
    ReceiverVector stageRx_;
    ObservationVector stageObs_;
    std::vector<int32_t> stageObsGlobal_;    // stage observation -> survey observation
    std::vector<int32_t> stageSourceGlobal_; // stage source -> survey source, -1: none
    // Installed from a helper: the survey sources the stage flags as used
    // (the rest of the stage stays as it was adjusted until published).
    std::vector<int32_t> stageUsedSources_;
    std::string stageReportLine_; // ... and its compute report line
    bool stageUsedSourcesListed_ = false;
    int32_t stageT_ = -1;
    bool stageValid_ = false;
    bool stageNeedsInputs_ = false; // the record is staged, the observations not yet
    TransponderAdjuster adjuster_{stageSources_, stageRx_, stageObs_};
    double runningDefaultDepth_ = kInitialDefaultDepth;

    // The current and used flags the worker set in the survey at its last
    // publication; all of them are cleared instead after a wait, when the
    // main thread may have set others.
    RunFlagMarks liveMarks_;

    // Adjusting ahead: the jobs in index order, guarded by aheadMutex_ (a job
    // belongs to the helper running it until it is done).
    int32_t threads_ = 1;
    std::mutex aheadMutex_;
    std::condition_variable aheadWork_; // helpers: a job was queued, or quit
    std::condition_variable aheadDone_; // worker: a job is done
    std::deque<std::shared_ptr<AheadJob>> ahead_;
    // Jobs done with, kept with their buffers for the next ones.
    std::vector<std::shared_ptr<AheadJob>> spareJobs_;
    int32_t aheadFrom_ = 0; // the next transponder to look at for a job
    int runningJobs_ = 0;
    bool helpersQuit_ = false;
    std::vector<std::thread> helpers_;
    std::shared_ptr<AheadJob> taken_; // the job of the transponder in hand

    // Publishing ahead: set by the main thread, read by the worker once
    // publishing_ (guarded by mutex_) is clear.
    struct PublishState {
        int32_t next = -1; // the transponder begun last
        bool adjusted = false;
        bool beginTried = false, found = false;
        bool ok = true;
    };
    PublishState publish_;
    bool publishing_ = false;
    bool publishStepping_ = false, publishStepAgain_ = false; // main thread

    RedrawCoalescer redraw_;
    int64_t observationPasses_ = 0;
    int32_t adjustedCount_ = 0;
    bool fatal_ = false;
};
