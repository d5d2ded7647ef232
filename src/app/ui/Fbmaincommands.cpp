// The project commands of the File, Tools and Help menus: the dialogs are
// shown here, the work is the core's.
#include "app/ui/Fbmain.h"

#include "app/ui/Computeoptionspage.h"
#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/ui/Aboutbox.h"
#include "common/ui/Qtstrings.h"

#include <QFileDialog>

#include <filesystem>

namespace {

// The "Project" subfolder of the application folder: where New and Open start, and where Save As
// starts while the project has no path yet.
std::string ProjectFolder(const TFBMainCore& core) {
    return JoinPath(core.ApplicationFolderPath(), "Project");
}

// Only the parent part of the path; for a bare name such as "a.fbp" this is "".
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

// Filters to *.fbp and appends "fbp" to a typed name without a suffix; the title and accept
// caption are read as Latin-1.
void ConfigureProjectDialog(QFileDialog& dialog, const ProjectDialogRequest& r) {
    dialog.setWindowTitle(QString::fromLatin1(r.title.c_str()));
    dialog.setNameFilter(QStringLiteral("FB Project (*.fbp)"));
    dialog.setDefaultSuffix(QStringLiteral("fbp"));
    dialog.setDirectory(Ui::PathToQString(r.folder));
    if (!r.fileName.empty())
        dialog.selectFile(Ui::PathToQString(r.fileName));
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!r.save && !r.mustExist)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.acceptText.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromLatin1(r.acceptText.c_str()));
}

// An installed dialog function replaces the Qt dialog entirely; otherwise a cancel or an empty
// selection gives "" and only the first selected file is returned.
std::string TFBMain::AskProjectPath(const ProjectDialogRequest& r) {
    if (projectDialog_)
        return projectDialog_(r);
    QFileDialog dialog(this);
    ConfigureProjectDialog(dialog, r);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return Ui::QStringToPath(dialog.selectedFiles().front());
}

// Ignored unless the core is idle; a cancelled dialog leaves the project and the record untouched.
void TFBMain::NewProjectClick() {
    if (!core_.Idle())
        return;
    ProjectDialogRequest r;
    r.title = "New Project";
    r.folder = ProjectFolder(core_);
    r.mustExist = false;
    // An open dialog underneath, but it opens nothing: the file is made.
    r.acceptText = "Create";
    const std::string path = AskProjectPath(r);
    if (path.empty())
        return;
    // The window's placement goes into the record before the core acts, as each command here that
    // loads or writes a project does.
    WindowToParms();
    core_.NewProject(path, PrimaryScreen());
    UpdateCommandStates();
}

void TFBMain::OpenProjectClick() {
    if (!core_.Idle())
        return;
    WindowToParms();
    // Asked before the dialog: the user settles the open project's changes
    // before choosing another.
    if (!core_.QuerySaveProject())
        return;
    ProjectDialogRequest r;
    r.title = "Open Project";
    r.folder = ProjectFolder(core_);
    const std::string path = AskProjectPath(r);
    if (path.empty())
        return;
    // The question was answered above; a No must not be asked again. When
    // the project cannot be opened the old one stays, still modified.
    const bool stillModified = core_.Modified();
    core_.SetModified(false);
    if (!core_.OpenProjectCommand(path) && stillModified)
        core_.SetModified(true);
    UpdateCommandStates();
}

// A negative index, or any click while the core is busy, is ignored.
void TFBMain::RecentProjectClick(int index) {
    if (!core_.Idle() || index < 0)
        return;
    WindowToParms();
    core_.OpenRecentProject(static_cast<std::size_t>(index));
    UpdateCommandStates();
}

void TFBMain::SaveProjectClick() {
    // Saving goes through WhenRunAllows, while the command states are refreshed in any case.
    core_.WhenRunAllows([this] {
        WindowToParms();
        core_.SaveProjectCommand();
    });
    UpdateCommandStates();
}

// The dialog comes before any run check; it starts in the current project's folder with its name
// preselected, or in the Project folder with no name.
void TFBMain::SaveProjectAsClick() {
    ProjectDialogRequest r;
    r.title = "Save Project";
    const std::string& current = core_.ProjectPath();
    r.folder = current.empty() ? ProjectFolder(core_) : FolderOf(current);
    r.fileName = current.empty() ? std::string() : FileNameOf(current);
    r.save = true;
    r.mustExist = false;
    const std::string path = AskProjectPath(r);
    if (path.empty())
        return;
    core_.WhenRunAllows([this, &path] {
        WindowToParms();
        core_.SaveProjectAs(path);
    });
    UpdateCommandStates();
}

// Starts in the application folder itself and needs an existing file; the command states are not
// refreshed afterwards.
void TFBMain::DeleteProjectClick() {
    ProjectDialogRequest r;
    r.title = "Delete Project";
    r.folder = core_.ApplicationFolderPath();
    r.acceptText = "Delete";
    const std::string path = AskProjectPath(r);
    if (!path.empty())
        core_.DeleteProject(path);
}

// Unlike the load commands, the saves of defaults are not held back by a busy core.
void TFBMain::SaveProjectDefaultsClick() {
    WindowToParms();
    core_.SaveProjectDefaults();
}

void TFBMain::SaveComputeDefaultsClick() {
    core_.SaveComputeDefaults();
}

// Loading defaults changes the open project, so it is allowed only when idle and the command
// states are refreshed afterwards.
void TFBMain::LoadProjectDefaultsClick() {
    if (!core_.Idle())
        return;
    WindowToParms();
    core_.LoadProjectDefaults();
    UpdateCommandStates();
}

void TFBMain::LoadComputeDefaultsClick() {
    if (!core_.Idle())
        return;
    WindowToParms();
    core_.LoadComputeDefaults();
    UpdateCommandStates();
}

void TFBMain::ManualClick() {
    core_.OpenManual();
}

// The about box takes its title from the window's title, converted to Latin-1.
void TFBMain::AboutClick() {
    ShowAboutBox(Ui::QStringToLatin1(windowTitle()), ProgramAboutInfo());
}
