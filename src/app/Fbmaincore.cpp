#include "app/Fbmaincore.h"

#include "app/Recentprojects.h"
#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/Versioninfo.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<std::string> ManualPlaces(const std::string& applicationFolder,
                                      const std::string& programFolder) {
    std::vector<std::string> places;
    for (const std::string& folder : {applicationFolder, programFolder}) {
        if (folder.empty())
            continue;
        // Whole paths, so that the user can find the file another way.
        std::error_code ec;
        const fs::path whole = fs::absolute(fs::path(folder) / "Manual" / "Lodrex_Manual.pdf", ec);
        const std::string place = ec ? JoinPath(JoinPath(folder, "Manual"), "Lodrex_Manual.pdf")
                                     : whole.lexically_normal().string();
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
    return places;
}

TFBMainCore::TFBMainCore(std::string applicationFolder)
    : applicationFolder_(std::move(applicationFolder)),
      programFolder_(fs::path(Utils::RunningProgramPath()).parent_path().string()) {
    // A new record's window placements are empty but visible.
    parms_.Wp.Visible = true;
    parms_.Network_Wp.Visible = true;
    parms_.Pick_Wp.Visible = true;
    SetFormDefaults(parms_);
    UpdateCriticalValue();
}

TFBMainCore::~TFBMainCore() {
    // The worker stops and is released while everything it uses still
    // exists; its pending notifications see no run and do nothing.
    std::unique_ptr<TCompute> run = std::move(run_);
    run.reset();
}

UsedFileList& TFBMainCore::UsedFiles(int page) {
    return usedFiles_[std::clamp(page, 0, kFilePageCount - 1)];
}

const UsedFileList& TFBMainCore::UsedFiles(int page) const {
    return usedFiles_[std::clamp(page, 0, kFilePageCount - 1)];
}

void TFBMainCore::UsedFilesChanged() {
    UsedFilesToRecord(usedFiles_, parms_);
    modified_ = true;
    inputsStale_ = true;
    // A run under way writes the list; it is freed only between runs.
    if (idle_)
        computeReport_.reset();
}

void TFBMainCore::SetFolder(int page, const std::string& folder) {
    std::string& field = page == kSourcePage     ? parms_.Src_Folder
                         : page == kReceiverPage ? parms_.Rx_Folder
                                                 : parms_.Fb_Folder;
    std::string trimmed = Trim(folder);
    if (trimmed == field)
        return;
    field = std::move(trimmed);
    UsedFiles(page).clear();
    UsedFilesChanged();
}

void TFBMainCore::OutputFolderChanged() {
    computeReportName_ = ChooseComputeReportName(parms_.Output_Folder);
    modified_ = true;
}

std::string TFBMainCore::CurrentInputsSignature() const {
    return InputsSignature(parms_, usedFiles_);
}

bool TFBMainCore::InputsStale() const {
    return inputsStale_ || CurrentInputsSignature() != readSignature_;
}

void TFBMainCore::SetProjectStatus() {
    statusText_ = "Project: " + RecentFileCaption(projectPath_);
    ShowStatusText();
}

void TFBMainCore::ShowStatusText() const {
    Ui::Bridge().SetStatusText(setsPending_ ? statusText_ + " - " + kOptionsDeferredText
                                            : statusText_);
}

bool TFBMainCore::RefuseWhileBusy() {
    if (idle_ && !run_)
        return false;
    InfoBox(run_ ? kBusyComputingText : kBusyReadingText, Ui::mbOK);
    return true;
}

void TFBMainCore::EmptySurvey() {
    observations_.clear();
    receivers_.clear();
    sources_.clear();
    transponders_.clear();
    receiverLineIndex_.clear();
    transponderLineIndex_.clear();
    currentTransponder_ = 0;
    // Nothing in memory was read from any inputs now.
    readSignature_.clear();
    statsApplied_[0] = statsApplied_[1] = false;
    // Results that are gone cannot wait for Output SPS.
    outputsPending_ = false;
    plotMarks_.SurveyReplaced();
}

void TFBMainCore::FreeComputeReport() {
    computeReport_.reset();
    computeReportName_ = ComputeReportName{};
}

// ---------------------------------------------------------------------------
// Compute options

void TFBMainCore::UpdateCriticalValue() {
    const TestLevels levels = TestLevelsOf(parms_.Confidence, parms_.Power);
    criticalValue_ = levels.criticalValue;
    nonCentrality_ = levels.nonCentrality;
}

void TFBMainCore::RegisterParameterSet() {
    UpdateCriticalValue();
    // The worker reads the set arrays without a lock while it computes: a
    // new set (which may move an array) waits for it to pause or end, and
    // is then taken from the record as it stands.
    if (WhenRunAllows([this] { RegisterSetsNow(); })) {
        SetsRegistered();
        return;
    }
    setsPending_ = true;
    ShowStatusText();
}

void TFBMainCore::SetsRegistered() {
    if (!setsPending_)
        return;
    setsPending_ = false;
    ShowStatusText();
}

void TFBMainCore::RegisterSetsNow() {
    sets_.RegisterParms(ComputeSetFromRecord(parms_));
    sets_.RegisterLimits(LimitSetFromRecord(parms_));
    hooks_->ParameterSetsChanged();
}

bool TFBMainCore::CheckComputeOptions() {
    kinds_.someConstrained = std::any_of(transponders_.begin(), transponders_.end(),
                                         [](const receiver_struct& t) { return t.constrained; });
    const OptionCheckResult result = ::CheckComputeOptions(parms_, kinds_);
    for (const OptionMessage& m : result.messages)
        ShowMessageBox(m.text, m.kind, Ui::mbOK);
    if (!result.Passed())
        hooks_->OpenOptionGroup(result.group);
    return result.Passed();
}

bool TFBMainCore::OpenManual() {
    std::string notFound;
    for (const std::string& place : ManualPlaces(applicationFolder_, programFolder_)) {
        if (const int why = RegularFileError(place); why != 0) {
            notFound += (notFound.empty() ? "" : "\n") + std::string("File: ") + place + " - " +
                        FileErrorText(why);
            continue;
        }
        const int result = Ui::Bridge().ShellOpen(place, "");
        if (result > 32)
            return true;
        if (result == Ui::kShellOpenFileNotFound)
            ShowFileError(place, ENOENT); // gone since it was looked at
        else
            ErrorBox("No program to open the file was found.\n\nFile: " + place, Ui::mbOK);
        return false;
    }
    // The file-error box, one line for each place looked in.
    ErrorBox(notFound, Ui::mbOKCancel);
    return false;
}

// ---------------------------------------------------------------------------
// Start-up and close

void TFBMainCore::StartUp(const std::vector<std::string>& arguments, const ScreenGeometry& screen) {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    idle_ = true;
    closing_ = false;
    stopReading_ = false;
    projectPath_.clear();

    // The project named on the command line, as a path: the move below may
    // take it from the application folder into "Project".
    std::string named;
    if (!arguments.empty() && !arguments.front().empty()) {
        named = arguments.front();
        if (fs::path(named).is_relative())
            named = JoinPath(applicationFolder_, named);
        named = fs::path(named).lexically_normal().string();
    }
    std::error_code namedError;
    const bool namedWasThere = !named.empty() && fs::is_regular_file(named, namedError);

    const std::vector<std::string> moved = MoveProjectFilesToProjectFolder(applicationFolder_);
    if (!moved.empty())
        hooks_->ShowProjectFileMoveLog(moved);
    // A project that was in the application folder and is there no more was
    // moved: the user meant that project, now in "Project".
    if (namedWasThere && !fs::exists(named, namedError)) {
        std::error_code sameFolder;
        const std::string inProject = JoinPath(JoinPath(applicationFolder_, kProjectFolderName),
                                               fs::path(named).filename().string());
        if (fs::equivalent(fs::path(named).parent_path(), applicationFolder_, sameFolder) &&
            fs::is_regular_file(inProject, sameFolder))
            named = inProject;
    }

    // The plots' placements until a project brings its own.
    const int32_t w = screen.Width;
    const int32_t h = screen.Height;
    parms_.Network_Wp.Top = 0;
    parms_.Network_Wp.Left = 2 * w / 3;
    parms_.Network_Wp.Height = h / 3;
    parms_.Network_Wp.Width = w / 3;
    parms_.Pick_Wp.Top = h / 3;
    parms_.Pick_Wp.Left = 3 * w / 4;
    parms_.Pick_Wp.Height = h / 4;
    parms_.Pick_Wp.Width = w / 4;

    ReadRecentProjectsFile(JoinPath(applicationFolder_, kRecentProjectsFileName),
                           applicationFolder_, recent_);
    hooks_->RecentProjectsChanged(recent_);

    if (!arguments.empty()) {
        // A FIFO or a device of that name is there: the opening tells what it is.
        const int why = RegularFileError(named);
        if (why == 0 || why == kNotRegularFileError)
            OpenProject(named);
        else
            WarningBox("Unable to find project file:\n\n    " + arguments.front(), Ui::mbOK);
    }
    modified_ = false;
    loading_ = false;
    if (parms_.Fb_Formats.empty())
        ProjectManager().SetDefaultFbFormats(parms_);
}

bool TFBMainCore::CloseQuery() {
    if (!idle_)
        return false;
    if (modified_) {
        const int answer = InfoBox("Current project not saved - save now?", Ui::mbYesNoCancel);
        if (answer == Ui::idCancel)
            return false;
        // A Yes whose save was cancelled (the save dialog of a project
        // without a path) or failed keeps the window open, so the changes
        // are not lost unasked.
        if (answer == Ui::idYes && SaveProjectCommand() != SaveOutcome::Saved)
            return false;
    }
    return true;
}

bool TFBMainCore::Close() {
    closing_ = true;
    UpdateRecentFilesList(recent_, projectPath_);
    hooks_->RecentProjectsChanged(recent_);
    return WriteRecentProjectsFile(JoinPath(applicationFolder_, kRecentProjectsFileName),
                                   projectPath_, recent_);
}
