// The project commands of the File and Tools menus, on the file side: which
// files are read, written, moved or deleted, and in which order. The window
// shows the dialogs and hands the chosen paths in.
#include "app/Fbmaincore.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Observationstatsfiles.h"
#include "input/Transponderstatsfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveQuestion = "Current project not saved - save now?";
constexpr const char* kMissingInputsText =
    "Input files of project %s are missing:\n\n%s\n\nThey stay in the project. The inputs are "
    "read when they are there again, or once they are removed from the \"Files Used\" lists.";
constexpr const char* kOpenProjectDeletedText =
    "Project %s was the open project. It stays open: Save Project writes it again.";
constexpr const char* kSaveStatisticsQuestion =
    "Save transponder and observation statistics?\n\n"
    "If copying a project as a template for a new project then do not save.";

// A record as a load starts from: empty texts and lists, zeros, the three
// window placements empty but visible.
lodrex_parms_struct EmptyRecord() {
    lodrex_parms_struct r;
    r.Wp.Visible = true;
    r.Network_Wp.Visible = true;
    r.Pick_Wp.Visible = true;
    return r;
}

bool LoadIntoRecord(const std::string& path, double& version, lodrex_parms_struct& record,
                    ProjectFileKind kind) {
    // A FIFO or a device is named as what it is, never as a folder.
    if (const int typeError = RegularFileError(path); typeError != 0) {
        ShowFileError(path, typeError);
        return false;
    }
    return ProjectManager().LoadProject(path, version, record, kind);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading and saving the project file

bool TFBMainCore::LoadProject(const std::string& path) {
    // An older binary file leaves what it does not hold as it was.
    lodrex_parms_struct loaded = parms_;
    double version = projectVersion_;
    if (!LoadIntoRecord(path, version, loaded, ProjectFileKind::Project))
        return false;
    // Settings that files of these versions do not hold keep their values; a
    // group open before stays open.
    const int32_t v = VersionHundredths(version);
    if (v <= 434)
        loaded.Index_Override = parms_.Index_Override;
    if (v <= 452)
        loaded.SPS_Output_Format = parms_.SPS_Output_Format;
    for (int i = 0; i < 7; ++i)
        loaded.Speedbutton_Down[i] = loaded.Speedbutton_Down[i] || parms_.Speedbutton_Down[i];
    ClampListPositions(loaded);

    loading_ = true;
    parms_ = std::move(loaded);
    projectVersion_ = version;
    projectPath_ = path;
    // Files that are not there stay listed, marked missing: a save must not
    // drop what an unmounted disk holds.
    UsedFilesFromRecord(parms_, version, true, usedFiles_);
    UsedFilesToRecord(usedFiles_, parms_);
    // The statistics beside the file belong to the inputs it records for
    // them; a file saved before it recorded them, to the inputs it names.
    // An older key, of the names and settings alone, keeps its form: the
    // statistics are then taken on it and on their records' own keys.
    const StatisticsInputs recorded = ProjectManager().ReadStatisticsInputs(path);
    const std::string named = InputsKey(InputsSignature(parms_, usedFiles_));
    statsInputs_[0] = recorded.transponders.empty() ? named : recorded.transponders;
    statsInputs_[1] = recorded.observations.empty() ? named : recorded.observations;
    UpdateCriticalValue();
    RegisterParameterSet();
    hooks_->ProjectLoaded();
    loading_ = false;
    modified_ = false;
    SetProjectStatus();
    const std::vector<std::string> missing = MissingInputs(parms_, usedFiles_);
    if (!missing.empty())
        WarningBox(Format(kMissingInputsText, RecentFileCaption(path).c_str(),
                          MissingInputsText(missing).c_str()),
                   Ui::mbOK);
    return true;
}

bool TFBMainCore::OpenProject(const std::string& path) {
    // The survey vectors are replaced: never while reading or computing.
    if (!idle_)
        return false;
    if (!LoadProject(path))
        return false;
    // Closing the old project's plots records where they stood; the new
    // project's plots open where the new project had them.
    const window_placement_struct network = parms_.Network_Wp, pick = parms_.Pick_Wp;
    hooks_->ClosePlots();
    parms_.Network_Wp = network;
    parms_.Pick_Wp = pick;
    EmptySurvey();
    hooks_->TransponderListCleared();
    FreeComputeReport();
    LoadInputs(false);
    hooks_->ShowNetworkPlot();
    modified_ = false;
    return true;
}

bool TFBMainCore::SaveProject() {
    if (projectPath_.empty())
        return false;
    if (modified_)
        RegisterParameterSet();
    UsedFilesToRecord(usedFiles_, parms_);
    // The old file stays whole until the new one has replaced it. It records
    // which inputs the statistics files beside it hold now: the save may
    // leave them as they are.
    const StatisticsInputs statistics = StatisticsInputsNow();
    if (!ProjectManager().SaveProject(projectPath_, ProductVersionNumber(), parms_, true,
                                      &statistics))
        return false;
    RegisterParameterSet();
    modified_ = false;
    projectVersion_ = ProductVersionNumber();
    SetProjectStatus();
    return true;
}

bool TFBMainCore::QuerySaveProject() {
    if (!modified_)
        return true;
    const int answer = InfoBox(kSaveQuestion, Ui::mbYesNoCancel);
    if (answer == Ui::idCancel)
        return false;
    return answer != Ui::idYes || SaveProjectCommand() == SaveOutcome::Saved;
}

// ---------------------------------------------------------------------------
// File menu

bool TFBMainCore::NewProject(const std::string& path, const ScreenGeometry& screen) {
    if (path.empty() || RefuseWhileBusy())
        return false;
    std::error_code ec;
    if (fs::exists(path, ec) &&
        WarningBox(Format("Project file %s already exists.\n\nReplace it with a new project?",
                          path.c_str()),
                   Ui::mbYesNo) != Ui::idYes)
        return false;
    if (!QuerySaveProject())
        return false;

    // Kept to put back if the new file cannot be written.
    const lodrex_parms_struct oldParms = parms_;
    const std::string oldPath = projectPath_;
    const bool oldStale = inputsStale_;
    UsedFileList oldLists[kFilePageCount];
    for (int page = 0; page < kFilePageCount; ++page)
        oldLists[page] = usedFiles_[page];

    const std::string oldStatsInputs[2] = {statsInputs_[0], statsInputs_[1]};
    // The new project keeps the current settings without the folders, the
    // output folder and suffix and the files; what the window does not
    // hold takes the built-in defaults. Statistics files left at its path
    // are no survey's of it.
    projectPath_ = path;
    statsInputs_[0] = statsInputs_[1] = kStatisticsOfNoInputs;
    parms_.Src_Folder.clear();
    parms_.Rx_Folder.clear();
    parms_.Fb_Folder.clear();
    parms_.Output_Folder.clear();
    parms_.Suffix.clear();
    for (UsedFileList& list : usedFiles_)
        list.clear();
    inputsStale_ = true;
    lodrex_parms_struct defaults;
    ProjectManager().SetDefaults(defaults, screen);
    for (auto [to, from] : {std::pair{&parms_.Network_Wp, &defaults.Network_Wp},
                            std::pair{&parms_.Pick_Wp, &defaults.Pick_Wp}}) {
        to->Top = from->Top;
        to->Left = from->Left;
        to->Height = from->Height;
        to->Width = from->Width;
    }
    parms_.Override_Index = defaults.Override_Index;
    std::memcpy(parms_.Sma_Size, defaults.Sma_Size, sizeof parms_.Sma_Size);
    parms_.Fb_Formats = defaults.Fb_Formats;

    if (!SaveProject()) {
        parms_ = oldParms;
        projectPath_ = oldPath;
        inputsStale_ = oldStale;
        statsInputs_[0] = oldStatsInputs[0];
        statsInputs_[1] = oldStatsInputs[1];
        for (int page = 0; page < kFilePageCount; ++page)
            usedFiles_[page] = std::move(oldLists[page]);
        SetProjectStatus();
        return false;
    }
    // The old survey is not the new project's: the list, Time Series and the
    // plots must not go on showing it.
    hooks_->ClosePlots();
    EmptySurvey();
    hooks_->TransponderListCleared();
    LoadProject(path);
    FreeComputeReport();
    return true;
}

bool TFBMainCore::OpenProjectCommand(const std::string& path) {
    // Asked before the save question: a save that cannot lead anywhere is
    // not offered.
    if (RefuseWhileBusy() || !QuerySaveProject())
        return false;
    const std::string oldPath = projectPath_;
    if (!OpenProject(path))
        return false;
    UpdateRecentFilesList(recent_, oldPath);
    hooks_->RecentProjectsChanged(recent_);
    return true;
}

bool TFBMainCore::OpenRecentProject(std::size_t index) {
    if (index >= recent_.size() || RefuseWhileBusy() || !QuerySaveProject())
        return false;
    const std::string path = recent_[index];
    const std::string oldPath = projectPath_;
    if (!OpenProject(path))
        return false;
    UpdateRecentFilesList(recent_, oldPath);
    hooks_->RecentProjectsChanged(recent_);
    return true;
}

SaveOutcome TFBMainCore::SaveProjectCommand() {
    if (projectPath_.empty()) {
        std::string path;
        if (!hooks_->ChooseSaveProjectPath(path) || path.empty())
            return SaveOutcome::Cancelled;
        return SaveProjectAs(path) ? SaveOutcome::Saved : SaveOutcome::Failed;
    }
    if (!SaveProject())
        return SaveOutcome::Failed;
    return WriteStatisticsAfterSave() ? SaveOutcome::Saved : SaveOutcome::Failed;
}

namespace {

// A transponder that was computed (solved, failed or interpolated), marked by
// hand, or took its results from a statistics file.
bool AnyResults(const ReceiverVector& transponders) {
    return std::any_of(transponders.begin(), transponders.end(),
                       [](const receiver_struct& t) { return t.status != 0 || t.result_valid; });
}

} // namespace

bool TFBMainCore::StatisticsToWrite(int kind) const {
    // The files are matched to a survey by position, so they may only hold
    // one read from the inputs the saved project names. Otherwise (inputs
    // never read, not there, or changed since) the files on disk stay as
    // they are.
    if (readSignature_.empty() || readSignature_ != CurrentInputsSignature())
        return false;
    // The survey holds the files' results, or results of its own: these
    // replace the files. Files that were not applied (saved for other
    // inputs, or refused, which refuses both) are not replaced by a survey
    // without results, neither of them: one written beside the other kept
    // would pair results of different surveys.
    if (statsApplied_[kind] || AnyResults(transponders_))
        return true;
    return !StatsFilePresent(TransponderStatsFileName(projectPath_)) &&
           !StatsFilePresent(ObservationStatsFileName(projectPath_));
}

StatisticsInputs TFBMainCore::StatisticsInputsNow() const {
    return StatisticsInputs{statsInputs_[0], statsInputs_[1]};
}

bool TFBMainCore::RecordStatisticsInputs() {
    return ProjectManager().WriteStatisticsInputs(projectPath_, StatisticsInputsNow());
}

bool TFBMainCore::WriteStatisticsAfterSave() {
    const StatisticsInputs before = StatisticsInputsNow();
    // Both decided before either is written: the first file written must
    // not change what the second one sees.
    const bool toWrite[2] = {StatisticsToWrite(0), StatisticsToWrite(1)};
    const bool transpondersWritten = !toWrite[0] || WriteTransponderStats();
    const bool observationsWritten = !toWrite[1] || WriteObservationStats();
    // The project file was written first, naming what the files held then;
    // once a file is replaced it names what the file holds now. Should that
    // fail, the file names other inputs than the statistics: they are
    // refused, never applied to the wrong survey.
    const StatisticsInputs after = StatisticsInputsNow();
    const bool recorded =
        (after.transponders == before.transponders && after.observations == before.observations) ||
        RecordStatisticsInputs();
    // The project counts as saved only with both statistics files beside it:
    // otherwise a later close must still offer to save.
    if (transpondersWritten && observationsWritten && recorded)
        return true;
    modified_ = true;
    return false;
}

bool TFBMainCore::SaveProjectAs(const std::string& path) {
    if (path.empty())
        return false;
    const std::string oldPath = projectPath_;
    const std::vector<std::string> oldRecent = recent_;
    const std::string oldStatsInputs[2] = {statsInputs_[0], statsInputs_[1]};
    const bool oldApplied[2] = {statsApplied_[0], statsApplied_[1]};
    UpdateRecentFilesList(recent_, oldPath);
    projectPath_ = path;
    // Statistics files already at the new path are not this survey's.
    statsInputs_[0] = statsInputs_[1] = kStatisticsOfNoInputs;
    statsApplied_[0] = statsApplied_[1] = false;
    if (!SaveProject()) {
        projectPath_ = oldPath;
        recent_ = oldRecent;
        for (int kind = 0; kind < 2; ++kind) {
            statsInputs_[kind] = oldStatsInputs[kind];
            statsApplied_[kind] = oldApplied[kind];
        }
        SetProjectStatus();
        return false;
    }
    hooks_->RecentProjectsChanged(recent_);
    bool written = true;
    if (InfoBox(kSaveStatisticsQuestion, Ui::mbYesNo) == Ui::idYes) {
        // The survey's results are written whatever their source: computed,
        // or read from the old project's files.
        statsApplied_[0] = oldApplied[0];
        statsApplied_[1] = oldApplied[1];
        written = WriteStatisticsAfterSave();
    }
    hooks_->ProjectSavedAs();
    return written;
}

bool TFBMainCore::DeleteProject(const std::string& path) {
    if (path.empty())
        return false;
    const std::string name = RecentFileCaption(path);
    if (WarningBox(Format("Project %s will be deleted", name.c_str()), Ui::mbOKCancel) != Ui::idOK)
        return false;
    // Known before its file goes: whether this is the open project.
    std::error_code sameError;
    const bool isOpen = !projectPath_.empty() && fs::exists(path, sameError) &&
                        fs::equivalent(path, projectPath_, sameError);
    const std::string base = PathWithoutExtension(path);
    bool ok = true;
    // The statistics files (".rsf", ".osf") go with the project they describe.
    for (const char* extension : {".fbp", ".rsf", ".cps", ".rps", ".osf"}) {
        const std::string file = base + extension;
        std::error_code ec;
        // A missing file is passed over; one that will not go is reported.
        if (!fs::remove(file, ec) && ec) {
            ShowFileError(file, ec.value());
            ok = false;
        }
    }
    if (isOpen) {
        // The project stays open with nothing on the disk behind it: it now
        // differs from its (missing) file, so closing offers to save it.
        modified_ = true;
        InfoBox(Format(kOpenProjectDeletedText, name.c_str()), Ui::mbOK);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Tools menu: the defaults files

std::string TFBMainCore::DefaultsFolder() const {
    const std::string folder = fs::path(projectPath_).parent_path().string();
    return folder.empty() ? applicationFolder_ : folder;
}

bool TFBMainCore::SaveProjectDefaults() {
    UsedFilesToRecord(usedFiles_, parms_);
    return ProjectManager().SaveProjectDefaults(
        JoinPath(DefaultsFolder(), ProjectManager::ProjectDefaultsFileName()),
        ProductVersionNumber(), parms_);
}

bool TFBMainCore::SaveComputeDefaults() {
    return ProjectManager().SaveComputeDefaults(
        JoinPath(DefaultsFolder(), ProjectManager::ComputeDefaultsFileName()),
        ProductVersionNumber(), parms_);
}

bool TFBMainCore::LoadComputeDefaults() {
    if (!QuerySaveProject())
        return false;
    if (projectPath_.empty()) {
        InfoBox("Load project first", Ui::mbOK);
        return false;
    }
    lodrex_parms_struct loaded = EmptyRecord();
    double version = 0;
    if (!LoadIntoRecord(JoinPath(DefaultsFolder(), ProjectManager::ComputeDefaultsFileName()),
                        version, loaded, ProjectFileKind::ComputeDefaults))
        return false;
    loading_ = true;
    // The file holds the compute section alone: the two options kept in other
    // sections stay as they are.
    CopyComputeOptions(loaded, parms_, true);
    ClampListPositions(parms_);
    UpdateCriticalValue();
    RegisterParameterSet();
    hooks_->ProjectLoaded();
    loading_ = false;
    modified_ = true;
    SetProjectStatus();
    return true;
}

bool TFBMainCore::LoadProjectDefaults() {
    if (!QuerySaveProject())
        return false;
    std::error_code ec;
    const std::string folder = !projectPath_.empty() && fs::is_regular_file(projectPath_, ec)
                                   ? DefaultsFolder()
                                   : JoinPath(applicationFolder_, "Project");
    lodrex_parms_struct loaded = EmptyRecord();
    double version = 0;
    if (!LoadIntoRecord(JoinPath(folder, ProjectManager::ProjectDefaultsFileName()), version,
                        loaded, ProjectFileKind::ProjectDefaults))
        return false;
    loading_ = true;
    ApplyProjectSettings(loaded);
    CopyComputeOptions(loaded, parms_, false);
    ClampListPositions(parms_);
    UpdateCriticalValue();
    RegisterParameterSet();
    hooks_->ProjectLoaded();
    loading_ = false;
    modified_ = true;
    SetProjectStatus();
    return true;
}

void TFBMainCore::ApplyProjectSettings(const lodrex_parms_struct& f) {
    const int32_t v = VersionHundredths(projectVersion_);
    SetFolder(kSourcePage, f.Src_Folder);
    SetFolder(kReceiverPage, f.Rx_Folder);
    SetFolder(kDataPage, f.Fb_Folder);
    parms_.Sline_Parse = f.Sline_Parse;
    parms_.Rline_Parse = f.Rline_Parse;
    std::memcpy(parms_.P1_Id, f.P1_Id, sizeof parms_.P1_Id);
    parms_.Sline_Col = f.Sline_Col;
    parms_.Sline_Len = f.Sline_Len;
    parms_.Rline_Col = f.Rline_Col;
    parms_.Rline_Len = f.Rline_Len;
    parms_.P1_Source = f.P1_Source;
    parms_.Active_Page = f.Active_Page;
    parms_.Wp = f.Wp;
    std::memcpy(parms_.Panel_Width, f.Panel_Width, sizeof parms_.Panel_Width);
    for (int i = 0; i < 7; ++i)
        parms_.Speedbutton_Down[i] = parms_.Speedbutton_Down[i] || f.Speedbutton_Down[i];
    const bool outputFolderChanged = parms_.Output_Folder != f.Output_Folder;
    parms_.Output_Folder = f.Output_Folder;
    parms_.Suffix = f.Suffix;
    if (v > 434)
        parms_.Index_Override = f.Index_Override;
    parms_.Interpolation = f.Interpolation;
    parms_.Output_Receivers = f.Output_Receivers;
    parms_.Interp_Poly_Order = f.Interp_Poly_Order;
    parms_.Interp_Model = f.Interp_Model;
    parms_.Interpolate_Distance = f.Interpolate_Distance;
    parms_.Extrapolate_Distance = f.Extrapolate_Distance;
    parms_.Instr_Codes = f.Instr_Codes;
    if (v > 452)
        parms_.SPS_Output_Format = f.SPS_Output_Format;
    // Boxes that a value outside 0..2 would leave both unchecked keep theirs.
    if (f.Source_Matching >= 0 && f.Source_Matching <= 2)
        parms_.Source_Matching = f.Source_Matching;
    parms_.Transponder_Matching = f.Transponder_Matching;
    static constexpr int32_t kDefaultSmaSizes[3] = {5, 10, 20};
    for (int i = 0; i < 3; ++i)
        parms_.Sma_Size[i] =
            f.Sma_Size[i] >= 1 && f.Sma_Size[i] <= 50 ? f.Sma_Size[i] : kDefaultSmaSizes[i];
    if (outputFolderChanged)
        OutputFolderChanged();
}
