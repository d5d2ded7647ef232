#pragma once
// The main window: tool bar, the four pages, menus, status line, the
// project dialogs and the run control. Every command calls its operation of
// TFBMainCore; what can be decided without a widget (which commands a state
// enables, captions, texts) is decided in src/app and only wired here.
#include "app/Commandstates.h"
#include "app/Fbmaincore.h"
#include "app/Mainwindowplots.h"
#include "app/Timeserieschartopener.h"
#include "common/ui/Logview.h"
#include "engine/Computethread.h"
#include "plots/Pickplotobserver.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class QLineEdit;
class TComputeOptionsPage;
class TFilePage;
class TResultsPanel;
class TTransponderList;

// One project file dialog: what it asks and where it starts.
struct ProjectDialogRequest {
    std::string title;
    std::string folder;   // the folder it opens in
    std::string fileName; // preselected name, may be ""
    bool save = false;    // a save dialog (asks before overwriting)
    bool mustExist = true;
    std::string acceptText; // the accept button's caption; "" keeps the dialog's own
};
// Returns the chosen path, "" when cancelled.
using ProjectDialogFunction = std::function<std::string(const ProjectDialogRequest&)>;
// Sets up a file dialog as the request asks.
void ConfigureProjectDialog(QFileDialog& dialog, const ProjectDialogRequest& request);

class QTimer;

class TFBMain : public QMainWindow,
                public MainWindowHooks,
                public ComputeObserver,
                public PickPlotObserver {
    Q_OBJECT
public:
    explicit TFBMain(std::string applicationFolder, QWidget* parent = nullptr);
    ~TFBMain() override;

    TFBMainCore& Core() { return core_; }
    // Start-up: moves left-behind project files, reads "fb.prm", opens the
    // project the first argument names, then puts the window where the
    // project placed it (within the screens).
    void StartUp(const std::vector<std::string>& arguments);

    // The plot windows (a do-nothing base until installed) and the chart opener.
    void SetPlots(std::unique_ptr<MainWindowPlots> plots);
    MainWindowPlots& Plots() { return *plots_; }
    void SetTimeSeriesChartOpener(std::unique_ptr<TimeSeriesChartOpener> opener);
    // Tests replace the file dialogs.
    void SetProjectDialog(ProjectDialogFunction dialog) { projectDialog_ = std::move(dialog); }

    // The worker of the run under way (the core's), or null.
    TCompute* Worker() const { return core_.Worker(); }
    RunState CurrentRunState() const;
    RunButtonsState CurrentRunButtonsState() const;
    // Enables every command from the one run state.
    void UpdateCommandStates();
    // The results panel and the "Used" labels for one transponder.
    void ShowTransponderResults(int32_t index);
    // The status line's text (main feeds it from the UI bridge).
    QString StatusText() const;
    void SetStatusText(const std::string& text);

    // Tool bar.
    void StartBtnClick(QToolButton* button);
    void PlotBtnClick();
    void ReportBtnClick();
    void OutputBtnClick();
    void TimeSeriesBtnClick();
    // Esc: while reading asks whether to stop; otherwise nothing.
    void EscapePressed();

    // Menu commands.
    void NewProjectClick();
    void OpenProjectClick();
    void RecentProjectClick(int index);
    void SaveProjectClick();
    void SaveProjectAsClick();
    void DeleteProjectClick();
    void SaveProjectDefaultsClick();
    void LoadProjectDefaultsClick();
    void SaveComputeDefaultsClick();
    void LoadComputeDefaultsClick();
    void ManualClick();
    void AboutClick();

    // MainWindowHooks.
    void ReadingStarted() override;
    void ReadingFinished() override;
    void ShowWarnings(const std::vector<std::string>& lines) override;
    void ShowProjectFileMoveLog(const std::vector<std::string>& lines) override;
    void TransponderListCleared() override;
    void RefreshTransponderList() override;
    void EnableTimeSeries() override;
    void ClosePlots() override;
    void ShowNetworkPlot() override;
    void ProjectSavedAs() override;
    void ProjectLoaded() override;
    void ShowFilePage(int page) override;
    void OpenOptionGroup(int group) override;
    void RecentProjectsChanged(const std::vector<std::string>& recent) override;
    bool ChooseSaveProjectPath(std::string& path) override;
    void RunStateChanged() override;
    void RepaintWhileBusy() override;

    // ComputeObserver.
    void ShowComputedTransponder(int32_t index) override;
    void SelectNextTransponder(int32_t index) override;
    void RefreshTransponderItem(int32_t index, bool resultValid, int32_t status,
                                const std::string& statusText) override;
    // PickPlotObserver.
    void PickPlotClosed() override;
    void TransponderPicked(int32_t index) override;

    // Widgets, by their names.
    QToolButton* StartBtn;
    QToolButton* PauseBtn;
    QToolButton* StepBtn;
    QToolButton* PlotBtn;
    QToolButton* TimeSeriesBtn;
    QToolButton* ReportBtn;
    QToolButton* OutputBtn;
    QTabWidget* PageControl;
    std::array<TFilePage*, kFilePageCount> FilePages{};
    // The P1/90 identifier edits (source page) and the line-number columns.
    std::array<QLineEdit*, 4> P1ID{};
    QLineEdit* SLineCol = nullptr;
    QLineEdit* SLineLen = nullptr;
    QLineEdit* RLineCol = nullptr;
    QLineEdit* RLineLen = nullptr;
    TComputeOptionsPage* OptionsPage;
    TTransponderList* TransponderList;
    TResultsPanel* ResultsPanel;
    QLabel* StatusLabel;
    QMenu* FileMenu;
    QMenu* ToolsMenu;
    QMenu* HelpMenu;
    QMenu* RecentMenu;
    QAction* NewProjectItem;
    QAction* OpenProjectItem;
    QAction* SaveProjectItem;
    QAction* SaveProjectAsItem;
    QAction* DeleteProjectItem;
    QAction* ExitItem;
    QAction* SaveProjectDefaultsItem;
    QAction* LoadProjectDefaultsItem;
    QAction* SaveComputeDefaultsItem;
    QAction* LoadComputeDefaultsItem;
    QAction* ManualItem;
    QAction* AboutItem;

    // The last text windows opened (for tests).
    TLogView* WarningsWindow() const { return warnings_; }
    TLogView* LastReportWindow() const { return lastReport_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolBar();
    void BuildPages();
    void BuildMenus();
    // The window's own settings into the record before it is written.
    void WindowToParms();
    // The primary screen's size and work area, for the project's defaults.
    static ScreenGeometry PrimaryScreen();
    // The record's placement, page and panel widths onto the window.
    void ParmsToWindow();
    std::string AskProjectPath(const ProjectDialogRequest& request);
    void SetOutputPending(bool pending);
    // The reason a close was refused leaves the status line once the reading
    // or the run has ended.
    void DropCloseRefusal();
    void FilePagesLoadFromCore();
    void BuildProjectEdits();
    void ProjectEditsFromCore();
    // A run's calls are shown at a frame rate: the results of the latest
    // transponder, the list rows refreshed since the last showing and the
    // list's selection as the calls left it. Shown at once when the last
    // showing is a frame old, else by the timer; and whenever the run
    // waits or ends.
    void RunViewChanged();
    void ShowRunView();
    void DropRunView();

    TFBMainCore core_;
    std::unique_ptr<MainWindowPlots> plots_;
    std::unique_ptr<TimeSeriesChartOpener> chartOpener_;
    ProjectDialogFunction projectDialog_;
    bool reading_ = false;
    bool timeSeriesUnlocked_ = false;
    bool closeRefused_ = false;
    // Inside RepaintWhileBusy: the command that called it is still under way.
    bool repaintingWhileBusy_ = false;
    // The warnings of the last reading of the inputs, while it is open.
    QPointer<TLogView> warnings_;
    QPointer<TLogView> lastReport_;
    // A project's panel widths wait for the resize that its placement of the
    // window causes (a window manager may deliver it later), which would
    // otherwise set them to the share of the window's width.
    struct PendingPanelWidths {
        QSize outer;                     // the placed outer size; empty: not placed
        int widths[kFilePageCount] = {}; // 0: none to apply
        int resizes = 0;                 // since shown, without the placed size
    };
    std::optional<PendingPanelWidths> pendingPanelWidths_;
    std::vector<std::string> recent_;
    // Whether the run state allows the Recent Projects items; the submenu
    // is enabled only when it also has items.
    bool recentAllowed_ = true;
    void ApplyRecentMenuEnabled();

    struct RunView {
        int32_t results = -1; // transponder whose results to show, or -1
        int32_t firstRow = -1, lastRow = -1;
        // The selection calls since the last that cleared the selection:
        // (clear first, row).
        std::vector<std::pair<bool, int32_t>> selection;
        bool pending = false;
    };
    RunView runView_;
    QTimer* runViewTimer_ = nullptr;
    QElapsedTimer runViewShown_;
};
