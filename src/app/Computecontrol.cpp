// The core of the Start and Step buttons and of the two commands that write
// a run's results (Report, Output SPS). The window keeps the buttons, the
// plots and the worker object; everything here runs on the main thread.
#include "app/Fbmaincore.h"

#include "common/Messageboxes.h"
#include "common/Uibridge.h"
#include "input/Dataformat.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

constexpr const char* kDataFileWithoutFormatText =
    "At least one data file has no format defined.\n\n"
    "Set the file format(s) or remove the file(s)";
constexpr const char* kNoTranspondersText = "No transponders";

// The line that names the data files whose Format column is empty or names no
// format of the list, "" for none.
std::string FilesWithoutFormatLine(const UsedFileList& dataFiles, std::size_t formatCount) {
    std::vector<std::string> names;
    for (const UsedFileItem& f : dataFiles)
        if (f.format < 1 || static_cast<std::size_t>(f.format) > formatCount)
            names.push_back(f.name);
    return DataFilesLine(names);
}
constexpr const char* kNothingFlaggedText = "No transponder is flagged for compute";

} // namespace

void TFBMainCore::RegisterOptionsIfModified() {
    // The project stays modified: the registration writes no file, and a
    // start that is refused afterwards must not let the window close without
    // offering to save the changed options.
    if (modified_)
        RegisterParameterSet();
}

void TFBMainCore::ComputeOptionEdited() {
    modified_ = true;
    // Not registered edit by edit (each keystroke would make a set): the
    // worker takes the options as they stand at its next wait or its end, or
    // when Resume, Step or Stop is pressed; until then the status line says
    // that they wait.
    if (run_ && !setsPending_) {
        setsPending_ = true;
        ShowStatusText();
    }
}

void TFBMainCore::SetAllComputeFlags() {
    for (receiver_struct& t : transponders_)
        t.selected = true;
    hooks_->RefreshTransponderList();
}

bool TFBMainCore::PrepareComputeRun(bool stepMode, int32_t listItemIndex) {
    // Reading or computing: the survey and the sets belong to that.
    if (!idle_)
        return false;
    RegisterOptionsIfModified();

    // A file without a format is never read (the reading leaves it out with a
    // warning line): an empty Format column, or a number that names no format
    // of the list (a project file may hold one), stops the start and the box
    // names the files.
    if (const std::string without =
            FilesWithoutFormatLine(usedFiles_[kDataPage], parms_.Fb_Formats.size());
        !without.empty()) {
        WarningBox(std::string(kDataFileWithoutFormatText) + "\n" + without, Ui::mbOK);
        hooks_->ShowFilePage(kDataPage);
        return false;
    }

    if (InputsStale()) {
        if (!LoadInputs(true))
            return false;
        SetAllComputeFlags();
    }
    if (transponders_.empty()) {
        ErrorBox(kNoTranspondersText, Ui::mbOK);
        return false;
    }
    // A run would compute nothing; it would still open the plots and zoom
    // the network plot onto the first transponder alone.
    if (std::none_of(transponders_.begin(), transponders_.end(),
                     [](const receiver_struct& t) { return t.selected; })) {
        InfoBox(kNothingFlaggedText, Ui::mbOK);
        return false;
    }

    // Start always begins with the first transponder; Step with no run under
    // way begins at the one chosen in the list.
    const int32_t count = static_cast<int32_t>(transponders_.size());
    int32_t index = stepMode ? listItemIndex : 0;
    if (index < 0 || index >= count)
        index = 0;
    currentTransponder_.store(index);
    transponders_[static_cast<std::size_t>(index)].current = true;

    for (source_struct& s : sources_) {
        s.used = false;
        s.working_depth = parms_.Use_Pinger_Depth ? parms_.Pinger_Depth : s.water_depth;
    }

    // A folder that cannot be made is not reported here: the writers report
    // the files they cannot create.
    if (!parms_.Output_Folder.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(parms_.Output_Folder, ec))
            std::filesystem::create_directories(parms_.Output_Folder, ec);
    }

    if (!CheckComputeOptions())
        return false;

    // Successive runs add to one report until the list is freed.
    if (!computeReport_) {
        computeReportName_ = ChooseComputeReportName(parms_.Output_Folder);
        computeReport_.emplace();
        for (compute_parms_struct& p : sets_.ParmsSets())
            p.In_Use = false;
        for (rejection_parms_struct& r : sets_.LimitSets())
            r.In_Use = false;
    }
    return true;
}

ComputeRunSettings TFBMainCore::MakeComputeRunSettings(bool stepMode, LivePlotRedraw* livePlots) {
    ComputeRunSettings settings;
    settings.copies = RunCopiesOf(ComputeSetFromRecord(parms_));
    settings.sets = sets_.Access();
    settings.suppressErrorMessages = &parms_.Suppress_Error_Messages;
    // A run always writes into the list the Report button reads.
    if (!computeReport_)
        computeReport_.emplace();
    settings.reportList = &*computeReport_;
    settings.livePlots = livePlots;
    settings.stepMode = stepMode;
    settings.threads = computeThreads_;
    return settings;
}

TCompute* TFBMainCore::StartComputeRun(ComputeObserver* observer, LivePlotRedraw* livePlots,
                                       bool stepMode, int32_t listItemIndex,
                                       std::function<void()> endHandler) {
    if (run_ || !PrepareComputeRun(stepMode, listItemIndex))
        return nullptr;
    auto worker = std::make_unique<TCompute>(observer, sources_, transponders_, observations_,
                                             currentTransponder_);
    TCompute* const raw = worker.get();
    const std::weak_ptr<int> life = life_;
    ComputeRunSettings settings = MakeComputeRunSettings(stepMode, livePlots);
    // Only a bridge of the window queues posted calls for the main thread;
    // the fallback would run this on the worker.
    if (Ui::InstalledUiBridge() != nullptr)
        settings.waitChanged = [this, life, raw] {
            if (!life.expired())
                RunWaitChanged(raw);
        };
    auto onEnd = [this, life, raw, endHandler = std::move(endHandler)] {
        if (life.expired() || run_.get() != raw)
            return;
        // The worker is released after everything of the end has run; the
        // core is idle and has no run from here on.
        std::unique_ptr<TCompute> finished = std::move(run_);
        ComputeTerminated();
        hooks_->RunStateChanged();
        if (endHandler)
            endHandler();
    };
    run_ = std::move(worker);
    if (!run_->Start(settings, std::move(onEnd))) {
        run_.reset();
        return nullptr;
    }
    ComputeStarted();
    hooks_->RunStateChanged();
    return raw;
}

void TFBMainCore::ComputeStarted() {
    idle_ = false;
    outputsPending_ = true;
    // The worker marks the transponder in hand for the plots.
    plotMarks_.FlagsChanged();
}

void TFBMainCore::ComputeTerminated() {
    idle_ = true;
    modified_ = true;
    // A run that solved nothing leaves nothing to write.
    outputsPending_ = outputsPending_ && AnyTransponderSolved(transponders_);
    plotMarks_.FlagsChanged();
    FlushDeferredRegistration();
}

// ---------------------------------------------------------------------------
// The run under way

ComputeRunState TFBMainCore::RunState() const {
    if (!run_)
        return ComputeRunState::None;
    return run_->IsWaiting() ? ComputeRunState::Waiting : ComputeRunState::Running;
}

void TFBMainCore::PauseRun() {
    if (run_)
        run_->Pause();
}

void TFBMainCore::ResumeRun() {
    if (run_)
        run_->Resume();
}

void TFBMainCore::StepRun() {
    if (run_)
        run_->Step();
}

void TFBMainCore::StopRun() {
    if (run_)
        run_->Stop();
}

bool TFBMainCore::WhenRunAllows(const std::function<void()>& change) {
    if (run_)
        return run_->WhileWaiting(change);
    if (change)
        change();
    return true;
}

void TFBMainCore::FlushDeferredRegistration() {
    if (setsPending_ && WhenRunAllows([this] { RegisterSetsNow(); }))
        SetsRegistered();
}

void TFBMainCore::RunWaitChanged(const TCompute* worker) {
    // A notification of a run already ended (and released) is stale.
    if (!run_ || run_.get() != worker)
        return;
    FlushDeferredRegistration();
    hooks_->RunStateChanged();
}

bool TFBMainCore::WriteComputeReport(const ReportClock& clock) {
    if (!computeReport_)
        return false;
    std::vector<std::string> lines;
    lines.reserve(computeReport_->Size());
    for (const ComputeReportLine& l : computeReport_->Lines())
        lines.push_back(l.text);
    if (computeReportName_.file_name.empty())
        computeReportName_ = ChooseComputeReportName(parms_.Output_Folder);
    return ::WriteComputeReport(computeReportName_, sets_.ParmsSets(), sets_.LimitSets(),
                                transponders_, lines, clock);
}

OutputSpsResult TFBMainCore::OutputSps(const ReportClock& clock) {
    // Inputs that cannot be read are named as Start names them, before the
    // results are found not to belong to them.
    if (InputsStale()) {
        if (const std::string why = InputsNotReadyText(parms_, usedFiles_); !why.empty()) {
            ErrorBox(why, Ui::mbOK);
            return OutputSpsResult{};
        }
    }
    OutputSpsResult result = WriteOutputSps(
        receivers_, receiverLineIndex_, transponders_, transponderLineIndex_,
        OutputSpsOptionsFromParms(parms_, transponderMatching_), firstReceiverRevision_,
        InputsStale(), clock, [this] { hooks_->ShowFilePage(kReceiverPage); });
    ShowStatusText();
    if (result.allWritten)
        outputsPending_ = false;
    return result;
}
