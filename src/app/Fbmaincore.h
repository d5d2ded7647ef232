#pragma once
// The main window's workflow without its widgets: the project record and
// file, the survey read from the inputs, the state flags, the used-file lists
// of the three file pages, the registry of compute-option sets, the compute
// report list and file, the recent projects, the project commands, and the
// core of starting a compute run and of the Report and Output SPS commands.
//
// The project record is the single source of truth for what the controls
// show: the window copies its controls into Parms() before it calls an
// operation here and copies the record back afterwards (after ProjectLoaded
// and the other hooks below). Everything runs on the main thread, and the
// operations that replace the survey vectors refuse to run while the window
// is not idle (reading or computing), since the compute worker uses them
// without locks.
//
// The user is reached through the UI bridge: message boxes with the texts
// the program has always shown, progress texts in the status line, cursors.
// What the window shows or does itself goes through MainWindowHooks.
#include "app/Computeoptions.h"
#include "app/Inputreading.h"
#include "app/Outputreport.h"
#include "app/Outputsps.h"
#include "app/Transponderselection.h"
#include "common/Fileutils.h"
#include "engine/Computereportlist.h"
#include "engine/Computethread.h"
#include "input/Fbfiles.h"
#include "project/Lodrexprojectmanager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Calls from the workflow to the main window. Every call has a no-op default,
// so a window implements only what it shows.
class MainWindowHooks {
public:
    virtual ~MainWindowHooks() = default;
    // Reading all inputs began / ended: disable and enable again the tool
    // bar, the File menu and an open network plot.
    virtual void ReadingStarted() {}
    virtual void ReadingFinished() {}
    // The lines of the "Warnings" text window (not called when empty).
    virtual void ShowWarnings(const std::vector<std::string>& /*lines*/) {}
    // The lines of the "Project file move" window at start-up.
    virtual void ShowProjectFileMoveLog(const std::vector<std::string>& /*lines*/) {}
    // The transponder list must be emptied / rebuilt from the transponders.
    virtual void TransponderListCleared() {}
    virtual void RefreshTransponderList() {}
    // Transponder statistics were read: the Time Series button may be used.
    virtual void EnableTimeSeries() {}
    // Destroy an open network plot and pick plot, and every time-series chart.
    virtual void ClosePlots() {}
    // Show the network plot without reading the inputs again.
    virtual void ShowNetworkPlot() {}
    // After Save Project As: the Plot command, the option controls brought up
    // to date and the three folder lists refreshed.
    virtual void ProjectSavedAs() {}
    // The record was replaced or changed by a load: copy it into the
    // controls (the loading flag is set meanwhile).
    virtual void ProjectLoaded() {}
    // Bring a file page forward (kSourcePage .. kDataPage): the data page
    // when a data file has no format, the receiver page when Output SPS has
    // no output code.
    virtual void ShowFilePage(int /*page*/) {}
    // The compute-option check failed in this group: press its button, open
    // it and scroll it into view.
    virtual void OpenOptionGroup(int /*group*/) {}
    virtual void RecentProjectsChanged(const std::vector<std::string>& /*recent*/) {}
    // The parameter-set registry changed; a waiting worker reads it anew.
    virtual void ParameterSetsChanged() {}
    // The compute run's state (TFBMainCore::RunState) may have changed: a
    // run started, its worker acknowledged a pause or step wait, left it, or
    // the run ended (called after ComputeTerminated, before the end handler).
    // Always on the main thread, posted from the worker for the waits; the
    // window enables or disables its commands from RunState().
    virtual void RunStateChanged() {}
    // A statistics file is written or read on other threads, or a reading
    // step has put the status text back: let the windows repaint (and their
    // timers run), keeping user input for later. Main thread only.
    virtual void RepaintWhileBusy() {}
    // Save Project without a project path: ask for one with the save dialog
    // titled "Save Project As". False when the user cancelled.
    virtual bool ChooseSaveProjectPath(std::string& /*path*/) { return false; }
};

// How a save command ended.
enum class SaveOutcome { Saved, Cancelled, Failed };

// The compute run as the window's commands see it.
enum class ComputeRunState {
    None,    // no worker: idle, or reading the inputs
    Running, // the worker computes (or has finished and its end is on its way)
    Waiting, // the worker has acknowledged a pause or step wait and stays there
};

// The status-line note while changed options wait for the run to pause or end.
inline constexpr const char* kOptionsDeferredText =
    "Changed options apply when the computation pauses or ends";
// Why Open, a recent project, New and the defaults loads did nothing.
inline constexpr const char* kBusyComputingText =
    "A computation is under way.\n\nStop it before opening another project.";
inline constexpr const char* kBusyReadingText =
    "The inputs are being read.\n\nWait until the reading has finished.";

// Where Help > Manual looks for the manual, in this order: the application
// folder (the manual's place in a survey's own folder), then the folder of
// the program file, where the build puts it beside the program (the build
// installs nothing elsewhere). A folder named twice is looked in once.
std::vector<std::string> ManualPlaces(const std::string& applicationFolder,
                                      const std::string& programFolder);

class TFBMainCore {
public:
    // applicationFolder: the working folder at start-up, where "fb.prm" is
    // kept and project files left behind are moved from.
    explicit TFBMainCore(std::string applicationFolder = ApplicationFolder());
    // Releases a run under way first (stopping its worker).
    ~TFBMainCore();
    TFBMainCore(const TFBMainCore&) = delete;
    TFBMainCore& operator=(const TFBMainCore&) = delete;

    void SetHooks(MainWindowHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }

    // ---- Project record, file and lists
    lodrex_parms_struct& Parms() { return parms_; }
    const lodrex_parms_struct& Parms() const { return parms_; }
    const std::string& ProjectPath() const { return projectPath_; }
    double ProjectVersion() const { return projectVersion_; }
    const std::string& ApplicationFolderPath() const { return applicationFolder_; }
    UsedFileList& UsedFiles(int page);
    const UsedFileList& UsedFiles(int page) const;
    // A used list was changed (a file added, removed or selected): modified,
    // inputs stale, the compute report list freed.
    void UsedFilesChanged();
    // A folder edit changed: the page's used list is emptied (its files are
    // those of the old folder) and the project is modified. The window asks
    // the user first when the list is not empty.
    void SetFolder(int page, const std::string& folder);
    // The output folder changed: the compute report file name follows it.
    void OutputFolderChanged();
    // The compute report's numbered file; its file_name is "" until a run
    // started a report list or the output folder was edited.
    const ComputeReportName& ComputeReportFile() const { return computeReportName_; }
    ComputeReportName& ComputeReportFile() { return computeReportName_; }
    const std::string& ComputeReportFileName() const { return computeReportName_.file_name; }
    // The compute report list: created by the first run (null before), freed
    // when another project is opened or started and when a used list changes
    // between runs.
    ComputeReportList* ComputeReport() { return computeReport_ ? &*computeReport_ : nullptr; }
    const ComputeReportList* ComputeReport() const {
        return computeReport_ ? &*computeReport_ : nullptr;
    }
    const std::vector<std::string>& RecentProjects() const { return recent_; }
    // "Project: " and the project's name, or what the status line shows
    // between progress texts.
    const std::string& StatusText() const { return statusText_; }

    // ---- State flags
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // True when the inputs must be read again: marked stale, or any setting
    // that decides the reading differs from the one last read.
    bool InputsStale() const;
    void MarkInputsStale() { inputsStale_ = true; }
    bool Idle() const { return idle_; }
    void SetIdle(bool idle) { idle_ = idle; }
    bool Loading() const { return loading_; }
    bool Closing() const { return closing_; }
    bool StopReading() const { return stopReading_; }
    void SetStopReading(bool stop) { stopReading_ = stop; }
    const DataKindFlags& DataKinds() const { return kinds_; }
    bool PositionsInData() const { return positionsInData_; }
    int32_t FirstReceiverRevision() const { return firstReceiverRevision_; }
    int32_t TransponderMatching() const { return transponderMatching_; }
    // The transponder shown in the results panel and computed next. While a
    // run is under way it belongs to the worker, which takes it by reference.
    int32_t CurrentTransponder() const { return currentTransponder_.load(); }
    void SetCurrentTransponder(int32_t index) { currentTransponder_.store(index); }
    std::atomic<int32_t>& CurrentTransponderIndex() { return currentTransponder_; }
    // Output SPS has not written the results of the last run yet (the
    // Output SPS button shows it).
    bool OutputsPending() const { return outputsPending_; }

    // ---- Survey
    SourceVector& Sources() { return sources_; }
    ReceiverVector& Receivers() { return receivers_; }
    ReceiverVector& Transponders() { return transponders_; }
    ObservationVector& Observations() { return observations_; }
    const SourceVector& Sources() const { return sources_; }
    const ReceiverVector& Receivers() const { return receivers_; }
    const ReceiverVector& Transponders() const { return transponders_; }
    const ObservationVector& Observations() const { return observations_; }
    const LineIndex& ReceiverLineIndex() const { return receiverLineIndex_; }
    const LineIndex& TransponderLineIndex() const { return transponderLineIndex_; }
    // The distinct point codes of the receivers, in key order of their first
    // receiver.
    const std::vector<std::string>& InputComponents() const { return inputComponents_; }
    // The warnings of the last reading; the "Warnings" window shows them
    // whatever ended the reading.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // ---- Reading all inputs
    // Threads that parse data files: 0 (the default) one for each core, 1
    // the main thread alone. The survey read is the same whatever the count.
    void SetReadingThreads(int threads) { readingThreads_ = threads < 0 ? 0 : threads; }
    int ReadingThreads() const { return readingThreads_; }
    // Reads every input into a new survey. True when every step succeeded;
    // the inputs are then no longer stale. Refused, with the reason when
    // showMessages (InputsNotReadyText), while a used list that must not be
    // empty is, or a used file is missing. A reading that fails shows its
    // error and the warnings gathered so far, and leaves the survey read
    // last as it was, with the inputs stale. Source files that cannot be
    // read do not stop records that carry their own positions; a warning
    // names them.
    bool LoadInputs(bool showMessages);
    bool ReadSourceFiles(bool showMessages, std::vector<std::string>& warnings);
    bool ReadSpsSourceFiles(bool showMessages, std::vector<std::string>& warnings);
    bool ReadP1SourceFiles(bool showMessages, std::vector<std::string>& warnings);
    void CheckDuplicateSources(const std::vector<sf_struct>& table,
                               std::vector<std::string>& warnings);
    bool ReadReceiverFiles(bool showMessages, std::vector<std::string>& warnings);
    bool ReadDataFiles(bool showMessages, bool& positionsInData,
                       std::vector<std::string>& warnings);
    // The last step of a reading: both statistics files applied together,
    // or neither. Both missing (a project never saved) is silent; any file
    // refused (other inputs or contents, missing beside the other, not a
    // regular file, a wrong size, unreadable, a bad record) leaves the survey
    // as the inputs gave it, with warnings that name the file and why.
    void ReadStatistics();
    bool WriteTransponderStats();
    bool WriteObservationStats();

    // ---- Compute options
    double CriticalValue() const { return criticalValue_; }
    double NonCentrality() const { return nonCentrality_; }
    void UpdateCriticalValue();
    // Registers the record's options as the current parameter set and
    // rejection-limit set: at once when no run is under way, through the
    // worker's WhileWaiting while it waits; while it computes the
    // registration is deferred to its next wait or its end (the status line
    // says so, OptionsRegistrationPending is true meanwhile).
    void RegisterParameterSet();
    bool OptionsRegistrationPending() const { return setsPending_; }
    ParameterSetRegistry& Sets() { return sets_; }
    const ParameterSetRegistry& Sets() const { return sets_; }
    // The check before a computation starts: shows each message of the first
    // failing group and opens that group. Records whether some transponder
    // is constrained. True when the computation may start.
    bool CheckComputeOptions();
    // A modified project's options become the current sets (Start, Pause
    // and Step begin with it); the project stays modified until it is saved.
    // Deferred as RegisterParameterSet while the worker computes.
    void RegisterOptionsIfModified();
    // A compute option was changed in its control: the project is modified.
    // During a run the registration is pending from this moment (the status
    // line says so) until the worker's next wait or its end, or a press of
    // Resume, Step or Stop, registers it.
    void ComputeOptionEdited();

    // ---- Compute run (the core of the Start and Step buttons)
    // Every transponder is to be computed; the list is refreshed.
    void SetAllComputeFlags();
    // What Start (or Step with no run under way) does before a worker is
    // made, in order: registers modified options; refuses when a used data
    // file has no format (the data page is shown); reads stale inputs again
    // and then flags every transponder; refuses without transponders; takes
    // the current transponder (0 for Start, listItemIndex for Step, 0 when
    // that is outside the list) and sets its current flag; clears the
    // sources' used flags and sets their working depth; creates the output
    // folder; runs the option check; starts a compute report list with a new
    // numbered name when there is none, clearing the sets' in-use flags.
    // False when the run must not start (the user has been told why). Only
    // while no worker exists.
    bool PrepareComputeRun(bool stepMode, int32_t listItemIndex = -1);
    // What a new worker is handed: the record's depth, scale and turnaround
    // options, the registry's sets, the suppress flag and the report list.
    ComputeRunSettings MakeComputeRunSettings(bool stepMode, LivePlotRedraw* livePlots = nullptr);
    // Adjusters a run computes with side by side (0: one per core); the
    // results are the same for every count.
    void SetComputeThreads(int32_t threads) { computeThreads_ = threads; }
    // Start or Step with no run under way: PrepareComputeRun, then a worker
    // on the survey and the current index is made, started and kept by the
    // core (Worker()). At the run's end, on the main thread: ComputeTerminated
    // (idle, deferred options registered), RunStateChanged, endHandler, then
    // the worker is released. Null when nothing started. The survey must not
    // be replaced until the end: the core is not idle meanwhile.
    TCompute* StartComputeRun(ComputeObserver* observer, LivePlotRedraw* livePlots, bool stepMode,
                              int32_t listItemIndex, std::function<void()> endHandler = {});
    // A worker was started on MakeComputeRunSettings: not idle, outputs pending.
    void ComputeStarted();
    // The worker's end: idle again, the project modified, deferred options
    // registered.
    void ComputeTerminated();

    // ---- The run under way (main thread)
    ComputeRunState RunState() const;
    // The worker of the run under way; null when none. Owned by the core.
    TCompute* Worker() const { return run_.get(); }
    // The run-control buttons; each does nothing without a run.
    void PauseRun();
    void ResumeRun(); // the Pause button showing "Resume"
    void StepRun();   // Step while a run is under way
    void StopRun();   // Start while a run is under way
    // Runs change at once when no run is under way, through the worker's
    // WhileWaiting while it waits (the worker stays waiting meanwhile), and
    // not at all while it computes: false then. For every change of the
    // parameter-set registry or of what the worker reads between
    // synchronised calls.
    bool WhenRunAllows(const std::function<void()>& change);

    // ---- Outputs (only while no run is under way or while the run waits)
    // The Report button: writes the compute report list with the registered
    // sets (their in-use flags set from the solved transponders). False when
    // there is no list or the file could not be written (the user was told).
    bool WriteComputeReport(const ReportClock& clock = CurrentLocalTime);
    // The Output SPS button on the survey last read, with the record's output
    // options; the status text is put back afterwards and the outputs are no
    // longer pending when every file was written.
    OutputSpsResult OutputSps(const ReportClock& clock = CurrentLocalTime);

    // ---- Project file
    // Loads the project file at path into the record and the used lists,
    // registers its options; modified false. Used files that are not there
    // stay listed, marked missing, and one warning names them (or their
    // folder). The record, path and lists are left as they were when the
    // file cannot be read.
    bool LoadProject(const std::string& path);
    // Opens a project: loads it, empties the survey and reads all inputs.
    bool OpenProject(const std::string& path);
    // Writes the project file (registering the options before and after).
    // False, and still modified, when it could not be written.
    bool SaveProject();
    // Offers to save a modified project. False when the user cancelled or
    // the save failed (the command asking must not go on).
    bool QuerySaveProject();

    // ---- Project commands (the file side; the window shows the dialogs)
    // New Project at the chosen path (asks before replacing an existing file).
    bool NewProject(const std::string& path, const ScreenGeometry& screen);
    // Open Project and the Recent Projects items.
    bool OpenProjectCommand(const std::string& path);
    bool OpenRecentProject(std::size_t index);
    // Save Project: the project file and both statistics files; without a
    // project path, Save Project As with the path the window asks for.
    SaveOutcome SaveProjectCommand();
    // False when the project file, or the statistics files the user asked
    // for, could not be written (the project then stays modified).
    bool SaveProjectAs(const std::string& path);
    // Delete Project: the chosen project's ".fbp", ".rsf", ".cps", ".rps" and
    // ".osf". The open project may be deleted: it stays open and modified,
    // and the user is told so.
    bool DeleteProject(const std::string& path);
    bool SaveProjectDefaults();
    bool SaveComputeDefaults();
    bool LoadProjectDefaults();
    bool LoadComputeDefaults();

    // Help > Manual: opens the first "Manual/Lodrex_Manual.pdf" of
    // ManualPlaces with the desktop. When there is none, one box names every
    // place looked in, a file-error line each; a file that no program opens
    // is named whole.
    bool OpenManual();
    // The running program's folder, the second place Help > Manual looks in
    // (the build makes the manual beside the program). Tests name another.
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

    // ---- Transponder list and Plot: the flags the plots read
    // The Plot command before the network plot shows (reading the inputs
    // again first when readAgain): the list's item (0 when none) becomes the
    // current transponder unless a run owns it, and its observations and
    // sources are marked used for the plot.
    NetworkPlotPreparation PrepareNetworkPlot(bool readAgain, int32_t listItemIndex);
    // The list's current item changed. Idle: it becomes the current
    // transponder and, with the network plot open, it alone is marked with its
    // pick-plot observations and their sources. During a run only its results
    // are shown.
    ListClickOutcome TransponderListClick(int32_t item, bool networkPlotOpen);
    // Something besides these two set the plot flags (a plot's own selection):
    // the next marking clears every flag once.
    void PlotFlagsChanged();

    // ---- Start-up and close
    // Moves project files left in the application folder into "Project",
    // sets the default plot placements, reads "fb.prm" and opens the
    // project named by the first argument.
    void StartUp(const std::vector<std::string>& arguments, const ScreenGeometry& screen);
    // Whether the window may close: not while reading or computing; a
    // modified project is offered for saving first (Cancel, and a Yes whose
    // save was cancelled or failed, keep it open). The window's close asks
    // this.
    bool CloseQuery();
    // The window closes: readers stop, "fb.prm" is written.
    bool Close();

private:
    class ProgressText;
    struct SurveyState;
    // The survey and what describes it, moved out (the members are left
    // empty) and back.
    SurveyState TakeSurvey();
    void RestoreSurvey(SurveyState&& state);
    void SetProjectStatus();
    // The window's status line: the status text with the deferred-options
    // note while options wait for the run.
    void ShowStatusText() const;
    void RegisterSetsNow();
    // After a registration: nothing waits any more, and the status line
    // drops its note if it had one.
    void SetsRegistered();
    // A deferred registration runs when the run allows it.
    void FlushDeferredRegistration();
    // The worker's wait notification, on the main thread.
    void RunWaitChanged(const TCompute* worker);
    // Refuses a command that replaces the survey or the project while the
    // core is reading or computing, telling the user why. True when busy.
    bool RefuseWhileBusy();
    bool AskToSaveModified(); // the three-button question; false: do not go on
    // Both statistics files after the project file, each when
    // StatisticsToWrite; the project stays modified unless both were
    // written or left alone.
    bool WriteStatisticsAfterSave();
    // kind 0: transponder statistics, 1: observation statistics.
    bool StatisticsToWrite(int kind) const;
    StatisticsInputs StatisticsInputsNow() const;
    // The project file after its statistics files were written: it records
    // the inputs they now describe.
    bool RecordStatisticsInputs();
    std::string DefaultsFolder() const;
    void ApplyProjectSettings(const lodrex_parms_struct& from);
    void EmptySurvey();
    // A statistics file is there: any entry of its name, a broken link too.
    static bool StatsFilePresent(const std::string& file);
    // Why the statistics file of kind (0 transponder, 1 observation) may not
    // be applied before its records are read: its recorded inputs and its
    // type; empty when it may.
    std::string StatsFileRefusal(int kind, const std::string& file) const;
    // Why its size refuses it: it holds other than records of recordSize
    // bytes; empty when it does not.
    static std::string StatsFileSizeRefusal(int kind, const std::string& file, std::size_t records,
                                            std::size_t recordSize);
    // The key of the inputs in memory for the project file to record
    // (StatisticsKey).
    std::string ReadStatisticsKey() const;
    std::string CurrentInputsSignature() const;
    void FreeComputeReport();

    std::string applicationFolder_;
    std::string programFolder_;
    MainWindowHooks noHooks_;
    MainWindowHooks* hooks_ = &noHooks_;

    lodrex_parms_struct parms_;
    std::string projectPath_;
    double projectVersion_ = 0;
    UsedFileList usedFiles_[kFilePageCount];
    std::vector<std::string> recent_;
    std::string statusText_;
    ComputeReportName computeReportName_;
    std::optional<ComputeReportList> computeReport_;

    bool modified_ = false;
    bool inputsStale_ = false;
    bool idle_ = true;
    bool loading_ = false;
    // Read by the reading threads while the window's events set them.
    std::atomic<bool> closing_{false};
    std::atomic<bool> stopReading_{false};
    DataKindFlags kinds_;
    bool positionsInData_ = false;
    int32_t firstReceiverRevision_ = -1;
    int32_t transponderMatching_ = 0;
    int readingThreads_ = 0;
    std::atomic<int32_t> currentTransponder_{0};
    bool outputsPending_ = false;

    SourceVector sources_;
    ReceiverVector receivers_;
    ReceiverVector transponders_;
    ObservationVector observations_;
    LineIndex receiverLineIndex_;
    LineIndex transponderLineIndex_;
    std::vector<std::string> inputComponents_;
    std::vector<std::string> warnings_;

    double criticalValue_ = 0;
    double nonCentrality_ = 0;
    ParameterSetRegistry sets_;

    // The transponders' observation index and the plot flags set last.
    PlotFlagMarks plotMarks_;

    // What the inputs in memory were read from (InputsSignature), and their
    // contents as read (InputsContents).
    std::string readSignature_;
    std::string readContents_;
    // Which inputs each statistics file beside the project was saved from
    // (StatisticsKey, an older project's InputsKey, or
    // kStatisticsOfNoInputs): the project file records it
    // (StatisticsInputs), and a file is applied only to a reading of those
    // inputs. Index 0 the transponder, 1 the observation statistics.
    std::string statsInputs_[2];
    // The survey in memory holds what the statistics file holds: it was read
    // from the file whole, or the file was written from it.
    bool statsApplied_[2] = {false, false};
    // Duplicate receivers were removed from an old project's preplot: its
    // transponder statistics do not fit and are not read.
    bool skipTransponderStats_ = false;
    // The source file whose reading failed in the last source step, when
    // known.
    std::string sourceFileNotRead_;
    // The SPS revision question of the source files was declined.
    bool sourcesDeclined_ = false;

    // Options changed while the worker computed, registered at its next wait
    // or its end.
    bool setsPending_ = false;
    int32_t computeThreads_ = 0;
    // Posted notifications hold a weak reference: they do nothing once the
    // core is gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Last member: released first, while the survey it works on still exists.
    std::unique_ptr<TCompute> run_;
};
