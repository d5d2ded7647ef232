// The main window's construction, layout, hooks, command states, placement
// and closing. The project commands are in Fbmaincommands.cpp and the run
// control in Fbmainrun.cpp.
#include "app/ui/Fbmain.h"

#include "app/Windowplacement.h"
#include "app/ui/Computeoptionspage.h"
#include "app/ui/Filepage.h"
#include "app/ui/Outputpanel.h"
#include "app/ui/Resultspanel.h"
#include "app/ui/Transponderlist.h"
#include "common/Applicationutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/ui/Logview.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Recentfilesmenu.h"
#include "common/ui/Windowframe.h"
#include "input/ui/Fbformatdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Text(const std::string& s) {
    return Ui::MessageToQString(s);
}

// The screens' work areas, for the saved placement.
std::vector<ScreenRect> AvailableScreens() {
    std::vector<ScreenRect> rects;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect r = s->availableGeometry();
        rects.push_back({r.left(), r.top(), r.width(), r.height()});
    }
    return rects;
}

} // namespace

TFBMain::TFBMain(std::string applicationFolder, QWidget* parent)
    : QMainWindow(parent), core_(std::move(applicationFolder)),
      plots_(std::make_unique<MainWindowPlots>()) {
    setObjectName(QStringLiteral("FBMain"));
    core_.SetHooks(this);
    runViewTimer_ = new QTimer(this);
    runViewTimer_->setSingleShot(true);
    connect(runViewTimer_, &QTimer::timeout, this, [this] { ShowRunView(); });
    setWindowTitle(Text(MainWindowTitle("")));

    BuildToolBar();
    BuildPages();
    BuildMenus();

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(StatusLabel, 1);

    // Esc anywhere in the window: while inputs are read it offers to stop.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { EscapePressed(); });

    resize(746, 672);
    UpdateCommandStates();
}

TFBMain::~TFBMain() {
    // The core releases a run still under way; it must not call back into a
    // half-destroyed window.
    core_.SetHooks(nullptr);
}

void TFBMain::BuildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto make = [&](QToolButton*& b, const char* name, const char* caption) {
        b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setMinimumWidth(72);
        b->setAutoRaise(false);
        bar->addWidget(b);
    };
    make(StartBtn, "StartBtn", "Start");
    make(PauseBtn, "PauseBtn", "Pause");
    make(StepBtn, "StepBtn", "Step");
    bar->addSeparator();
    make(PlotBtn, "PlotBtn", "Plot");
    make(TimeSeriesBtn, "TimeSeriesBtn", "Time Series");
    make(ReportBtn, "ReportBtn", "Report");
    make(OutputBtn, "OutputBtn", "Output SPS");
    connect(StartBtn, &QToolButton::clicked, this, [this] { StartBtnClick(StartBtn); });
    connect(PauseBtn, &QToolButton::clicked, this, [this] { StartBtnClick(PauseBtn); });
    connect(StepBtn, &QToolButton::clicked, this, [this] { StartBtnClick(StepBtn); });
    connect(PlotBtn, &QToolButton::clicked, this, [this] { PlotBtnClick(); });
    connect(TimeSeriesBtn, &QToolButton::clicked, this, [this] { TimeSeriesBtnClick(); });
    connect(ReportBtn, &QToolButton::clicked, this, [this] { ReportBtnClick(); });
    connect(OutputBtn, &QToolButton::clicked, this, [this] { OutputBtnClick(); });
}

void TFBMain::BuildPages() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const char* names[kFilePageCount] = {"SourcePage", "ReceiverPage", "FBPage"};
    const char* captions[kFilePageCount] = {"Source Files", "Receiver Files", "Data Files"};
    for (int page = 0; page < kFilePageCount; ++page) {
        auto* w = new TFilePage(core_, page);
        w->setObjectName(QString::fromLatin1(names[page]));
        FilePages[static_cast<std::size_t>(page)] = w;
        PageControl->addTab(w, QString::fromLatin1(captions[page]));
        connect(w, &TFilePage::Changed, this, [this] { UpdateCommandStates(); });
    }
    BuildProjectEdits();
    OptionsPage = new TComputeOptionsPage(core_, PageControl);
    TransponderList = new TTransponderList(core_);
    TransponderList->setObjectName(QStringLiteral("TransponderList"));
    TransponderList->SetPlots(plots_.get());
    ResultsPanel = new TResultsPanel;
    OptionsPage->SetListWidget(TransponderList);
    OptionsPage->SetResultsWidget(ResultsPanel);
    connect(TransponderList, &TTransponderList::ShowResultsRequested, this,
            [this](int index) { ShowTransponderResults(index); });
    connect(TransponderList, &TTransponderList::Changed, this, [this] { UpdateCommandStates(); });
    connect(TransponderList, &TTransponderList::EscapePressed, this, [this] { EscapePressed(); });
    PageControl->addTab(OptionsPage, QStringLiteral("Compute Options"));
    connect(OptionsPage, &TComputeOptionsPage::OptionEdited, this,
            [this] { UpdateCommandStates(); });
    setCentralWidget(PageControl);
}

void TFBMain::BuildMenus() {
    FileMenu = menuBar()->addMenu(QStringLiteral("File"));
    NewProjectItem =
        FileMenu->addAction(QStringLiteral("New Project"), this, [this] { NewProjectClick(); });
    OpenProjectItem =
        FileMenu->addAction(QStringLiteral("Open Project"), this, [this] { OpenProjectClick(); });
    SaveProjectItem =
        FileMenu->addAction(QStringLiteral("Save Project"), this, [this] { SaveProjectClick(); });
    SaveProjectAsItem = FileMenu->addAction(QStringLiteral("Save Project As"), this,
                                            [this] { SaveProjectAsClick(); });
    RecentMenu = FileMenu->addMenu(QStringLiteral("Recent Projects"));
    RecentMenu->setObjectName(QStringLiteral("RecentProjects"));
    ApplyRecentMenuEnabled();
    FileMenu->addSeparator();
    DeleteProjectItem = FileMenu->addAction(QStringLiteral("Delete Project"), this,
                                            [this] { DeleteProjectClick(); });
    FileMenu->addSeparator();
    ExitItem = FileMenu->addAction(QStringLiteral("Exit"), this, [this] { close(); });

    ToolsMenu = menuBar()->addMenu(QStringLiteral("Tools"));
    SaveProjectDefaultsItem = ToolsMenu->addAction(QStringLiteral("Save Project Defaults"), this,
                                                   [this] { SaveProjectDefaultsClick(); });
    LoadProjectDefaultsItem = ToolsMenu->addAction(QStringLiteral("Load Project Defaults"), this,
                                                   [this] { LoadProjectDefaultsClick(); });
    ToolsMenu->addSeparator();
    SaveComputeDefaultsItem = ToolsMenu->addAction(QStringLiteral("Save Compute Defaults"), this,
                                                   [this] { SaveComputeDefaultsClick(); });
    LoadComputeDefaultsItem = ToolsMenu->addAction(QStringLiteral("Load Compute Defaults"), this,
                                                   [this] { LoadComputeDefaultsClick(); });

    HelpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    ManualItem = HelpMenu->addAction(QStringLiteral("Manual"), this, [this] { ManualClick(); });
    AboutItem = HelpMenu->addAction(QStringLiteral("About"), this, [this] { AboutClick(); });
}

ScreenGeometry TFBMain::PrimaryScreen() {
    ScreenGeometry screen;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        screen.Width = s->geometry().width();
        screen.Height = s->geometry().height();
        screen.WorkAreaLeft = s->availableGeometry().left();
        screen.WorkAreaTop = s->availableGeometry().top();
    }
    return screen;
}

void TFBMain::StartUp(const std::vector<std::string>& arguments) {
    PageControl->setCurrentIndex(0);
    core_.StartUp(arguments, PrimaryScreen());
    SetStatusText(core_.StatusText());
    UpdateCommandStates();
}

void TFBMain::SetPlots(std::unique_ptr<MainWindowPlots> plots) {
    plots_ = plots ? std::move(plots) : std::make_unique<MainWindowPlots>();
    TransponderList->SetPlots(plots_.get());
}

void TFBMain::SetTimeSeriesChartOpener(std::unique_ptr<TimeSeriesChartOpener> opener) {
    chartOpener_ = std::move(opener);
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// Status line and command states

void TFBMain::SetStatusText(const std::string& text) {
    StatusLabel->setText(Text(text));
}

QString TFBMain::StatusText() const {
    return StatusLabel->text();
}

RunState TFBMain::CurrentRunState() const {
    if (reading_)
        return RunState::Reading;
    switch (core_.RunState()) {
    case ComputeRunState::Running:
        return RunState::RunActive;
    case ComputeRunState::Waiting:
        return RunState::RunWaiting;
    case ComputeRunState::None:
        break;
    }
    return RunState::Idle;
}

RunButtonsState TFBMain::CurrentRunButtonsState() const {
    const TCompute* worker = core_.Worker();
    if (!worker)
        return RunButtonsState::NoWorker;
    return RunButtonsStateOf(true, worker->PauseRequested(), worker->StepMode());
}

void TFBMain::RunStateChanged() {
    // A run that waits or has ended shows where it stands.
    ShowRunView();
    UpdateCommandStates();
    DropCloseRefusal();
}

void TFBMain::RepaintWhileBusy() {
    // Painting, the status text and timers go on; clicks and keys wait until
    // the work that called this is done, so no command starts inside it.
    if (QThread::currentThread() != thread())
        return;
    const bool outer = repaintingWhileBusy_;
    repaintingWhileBusy_ = true;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaintingWhileBusy_ = outer;
}

void TFBMain::UpdateCommandStates() {
    CommandInputs in;
    in.state = CurrentRunState();
    in.timeSeriesInstalled = chartOpener_ != nullptr;
    in.timeSeriesUnlocked = timeSeriesUnlocked_;
    in.reportList = core_.ComputeReport() != nullptr;
    const CommandStates c = CommandStatesFor(in);

    const RunButtons b = RunButtonsFor(CurrentRunButtonsState());
    StartBtn->setText(Text(b.startCaption));
    PauseBtn->setText(Text(b.pauseCaption));
    StepBtn->setText(Text(b.stepCaption));
    StartBtn->setEnabled(c.start);
    PauseBtn->setEnabled(c.pause && b.pauseEnabled);
    StepBtn->setEnabled(c.step);
    PlotBtn->setEnabled(c.plot);
    TimeSeriesBtn->setEnabled(c.timeSeries);
    ReportBtn->setEnabled(c.report);
    OutputBtn->setEnabled(c.outputSps);

    NewProjectItem->setEnabled(c.newProject);
    OpenProjectItem->setEnabled(c.openProject);
    recentAllowed_ = c.recentProjects;
    ApplyRecentMenuEnabled();
    SaveProjectItem->setEnabled(c.saveProject);
    SaveProjectAsItem->setEnabled(c.saveProjectAs);
    DeleteProjectItem->setEnabled(c.deleteProject);
    ExitItem->setEnabled(c.exit);
    SaveProjectDefaultsItem->setEnabled(c.saveProjectDefaults);
    LoadProjectDefaultsItem->setEnabled(c.loadProjectDefaults);
    SaveComputeDefaultsItem->setEnabled(c.saveComputeDefaults);
    LoadComputeDefaultsItem->setEnabled(c.loadComputeDefaults);

    for (TFilePage* page : FilePages)
        page->SetReading(!c.filePages);
    OptionsPage->SetCommandStates(c);
    SetOutputPending(core_.OutputsPending());
}

void TFBMain::SetOutputPending(bool pending) {
    QFont f = OutputBtn->font();
    f.setBold(pending);
    OutputBtn->setFont(f);
    QPalette p = OutputBtn->palette();
    p.setColor(QPalette::ButtonText, pending ? QColor(Qt::red) : QColor(Qt::black));
    OutputBtn->setPalette(p);
    OutputBtn->setProperty("pending", pending);
}

// ---------------------------------------------------------------------------
// Hooks

void TFBMain::ReadingStarted() {
    reading_ = true;
    warnings_ = nullptr;
    plots_->SetReading(true);
    // The figures on show belong to the survey being replaced; a read that
    // fails must not leave them looking current.
    ResultsPanel->ShowTransponderResults(core_, -1);
    OptionsPage->ClearUsedTexts();
    UpdateCommandStates();
}

void TFBMain::ReadingFinished() {
    reading_ = false;
    plots_->SetReading(false);
    if (TOutputPanel* output = FilePages[kReceiverPage]->OutputPanel())
        output->InputComponentsChanged();
    // What was read may have been restored, or gone, since the pages were listed.
    for (TFilePage* page : FilePages)
        page->FollowDisk();
    UpdateCommandStates();
    DropCloseRefusal();
}

void TFBMain::DropCloseRefusal() {
    if (!closeRefused_ || reading_ || !core_.Idle())
        return;
    closeRefused_ = false;
    SetStatusText(core_.StatusText());
}

void TFBMain::ShowWarnings(const std::vector<std::string>& lines) {
    auto* view = new TLogView(this);
    view->setWindowTitle(QStringLiteral("Warnings"));
    view->AddLines(lines);
    view->ScrollToStart();
    view->show();
    warnings_ = view;
}

void TFBMain::ShowProjectFileMoveLog(const std::vector<std::string>& lines) {
    auto* view = new TLogView(this);
    view->setWindowTitle(QStringLiteral("Project file move"));
    // It stays on top of the main window, as a window the main window owns
    // (a dialog's type makes it the main window's transient), but not above
    // every window: a message box that start-up shows after it (a missing
    // "fb.prm", a project that cannot be opened) must come above it, not
    // hide behind it.
    view->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    view->AddLines(lines);
    view->ScrollToStart();
    view->show();
}

void TFBMain::TransponderListCleared() {
    // The transponders are read anew, without results: Time Series waits for the statistics
    // of this survey or a run, as for the first survey.
    timeSeriesUnlocked_ = false;
    UpdateCommandStates();
    DropRunView();
    TransponderList->RefreshTransponderList();
    ResultsPanel->ShowTransponderResults(core_, -1);
    OptionsPage->ClearUsedTexts();
}

void TFBMain::RefreshTransponderList() {
    DropRunView();
    TransponderList->RefreshTransponderList();
}

void TFBMain::EnableTimeSeries() {
    timeSeriesUnlocked_ = true;
    UpdateCommandStates();
}

void TFBMain::ClosePlots() {
    plots_->ClosePlots();
    // The time-series charts and their tables show the survey that is being replaced too.
    if (chartOpener_)
        chartOpener_->CloseCharts();
}

void TFBMain::ShowNetworkPlot() {
    // After a project was opened: the whole network, without reading again.
    const NetworkPlotPreparation prepared =
        core_.PrepareNetworkPlot(false, TransponderList->ItemIndex());
    if (!prepared.show)
        return;
    // The pick plot first: a large survey's is drawn beside the window's
    // thread while the network plot is drawn; then it stands on top as ever.
    if (prepared.pickTimesMet)
        plots_->ShowPickPlot();
    plots_->ShowNetworkPlot(false);
    if (prepared.pickTimesMet)
        plots_->ShowPickPlot();
    // The warnings of the reading stand above the plots, which would hide
    // the file names at the end of their lines.
    if (warnings_ && warnings_->isVisible()) {
        warnings_->raise();
        warnings_->activateWindow();
    }
}

void TFBMain::ProjectSavedAs() {
    PlotBtnClick();
    OptionsPage->UpdateOptionControls();
    for (TFilePage* page : FilePages)
        page->FillFolderList(true);
}

void TFBMain::ProjectLoaded() {
    OptionsPage->LoadFromCore();
    FilePagesLoadFromCore();
    ParmsToWindow();
}

void TFBMain::FilePagesLoadFromCore() {
    for (TFilePage* page : FilePages)
        page->LoadFromCore();
    ProjectEditsFromCore();
}

// The P1/90 identifiers and the line-number columns: record fields the file
// pages show but do not own. Like the options, they are written only when
// edited; the columns decide the reading, so the inputs become stale.
void TFBMain::BuildProjectEdits() {
    auto edit = [](const char* name, int maxLength, int width) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setFixedWidth(width);
        return e;
    };
    TFilePage* source = FilePages[kSourcePage];
    if (QWidget* p1 = source->P1Panel()) {
        const char* captions[4] = {"Record ID:", "Vessel ID:", "Source ID:", "Other ID:"};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "P1ID" + std::to_string(i);
            QLineEdit* e = edit(name.c_str(), 1, 28);
            p1->layout()->addWidget(new QLabel(QString::fromLatin1(captions[i])));
            p1->layout()->addWidget(e);
            P1ID[static_cast<std::size_t>(i)] = e;
            connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
                const std::string text = Ui::QStringToLatin1(t);
                core_.Parms().P1_Id[i] = text.empty() ? ' ' : text[0];
                core_.SetModified(true);
                UpdateCommandStates();
            });
        }
    }
    auto columns = [&](TFilePage* page, QLineEdit*& col, QLineEdit*& len, const char* colName,
                       const char* lenName, int32_t lodrex_parms_struct::*colField,
                       int32_t lodrex_parms_struct::*lenField) {
        QWidget* panel = page->LineParsePanel();
        if (!panel)
            return;
        col = edit(colName, 3, 40);
        len = edit(lenName, 3, 40);
        panel->layout()->addWidget(new QLabel(QStringLiteral("Col:")));
        panel->layout()->addWidget(col);
        panel->layout()->addWidget(new QLabel(QStringLiteral("Len:")));
        panel->layout()->addWidget(len);
        // A plain pair, not a structured binding: clang 14 cannot capture a
        // binding in a lambda.
        for (const auto& edited : {std::pair{col, colField}, std::pair{len, lenField}}) {
            int32_t lodrex_parms_struct::*const field = edited.second;
            connect(edited.first, &QLineEdit::textEdited, this, [this, field](const QString& t) {
                core_.Parms().*field = TextToInt(Ui::QStringToLatin1(t));
                core_.SetModified(true);
                core_.MarkInputsStale();
                UpdateCommandStates();
            });
        }
    };
    columns(source, SLineCol, SLineLen, "SLineCol", "SLineLen", &lodrex_parms_struct::Sline_Col,
            &lodrex_parms_struct::Sline_Len);
    columns(FilePages[kReceiverPage], RLineCol, RLineLen, "RLineCol", "RLineLen",
            &lodrex_parms_struct::Rline_Col, &lodrex_parms_struct::Rline_Len);
}

void TFBMain::ProjectEditsFromCore() {
    const lodrex_parms_struct& p = core_.Parms();
    for (int i = 0; i < 4; ++i)
        if (QLineEdit* e = P1ID[static_cast<std::size_t>(i)])
            e->setText(p.P1_Id[i] ? Ui::Latin1ToQString(std::string(1, p.P1_Id[i])) : QString());
    for (auto [e, v] : {std::pair{SLineCol, p.Sline_Col}, std::pair{SLineLen, p.Sline_Len},
                        std::pair{RLineCol, p.Rline_Col}, std::pair{RLineLen, p.Rline_Len}})
        if (e)
            e->setText(QString::number(v));
}

void TFBMain::ShowFilePage(int page) {
    if (page >= 0 && page < kFilePageCount)
        PageControl->setCurrentIndex(page);
}

void TFBMain::OpenOptionGroup(int group) {
    PageControl->setCurrentWidget(OptionsPage);
    OptionsPage->OpenOptionGroup(group);
}

void TFBMain::RecentProjectsChanged(const std::vector<std::string>& recent) {
    recent_ = recent;
    UpdateRecentFilesMenu(
        RecentMenu, recent_, [this](int index) { RecentProjectClick(index); }, "");
    ApplyRecentMenuEnabled();
}

void TFBMain::ApplyRecentMenuEnabled() {
    // An empty submenu never pops up: once shown empty, its window stays
    // unmapped on X11 while the menu counts itself as shown, so items added
    // later would never appear for the rest of the session.
    RecentMenu->setEnabled(recentAllowed_ && !RecentMenu->actions().isEmpty());
}

bool TFBMain::ChooseSaveProjectPath(std::string& path) {
    ProjectDialogRequest r;
    r.title = "Save Project As";
    r.folder = JoinPath(core_.ApplicationFolderPath(), "Project");
    r.save = true;
    r.mustExist = false;
    path = AskProjectPath(r);
    return !path.empty();
}

// ---------------------------------------------------------------------------
// Placement

void TFBMain::WindowToParms() {
    lodrex_parms_struct& p = core_.Parms();
    const QRect g = Gui::OuterRect(*this);
    p.Wp.Top = g.top();
    p.Wp.Left = g.left();
    p.Wp.Height = g.height();
    p.Wp.Width = g.width();
    p.Wp.State = 0;
    p.Wp.Visible = true;
    p.Active_Page = PageControl->currentIndex();
    // A page never shown has no laid-out splitter: it keeps the width it was
    // given.
    for (int page = 0; page < kFilePageCount; ++page)
        if (const int32_t w = FilePages[static_cast<std::size_t>(page)]->FolderPanelWidth(); w > 0)
            p.Panel_Width[page] = w;
}

void TFBMain::ParmsToWindow() {
    const lodrex_parms_struct& p = core_.Parms();
    if (p.Active_Page >= 0 && p.Active_Page < PageControl->count())
        PageControl->setCurrentIndex(p.Active_Page);
    // The placement first: the resize it causes sets the panels to the
    // share of the width, and the project's own widths then take their
    // place, also where that resize (or the first showing) comes later.
    ScreenRect r{p.Wp.Left, p.Wp.Top, p.Wp.Width, p.Wp.Height};
    const bool placed =
        p.Wp.Left != kPlacementNeverSet && ClampPlacementToScreens(r, AvailableScreens());
    const QRect outer(r.left, r.top, r.width, r.height);
    PendingPanelWidths widths;
    for (int page = 0; page < kFilePageCount; ++page)
        widths.widths[page] =
            std::max(0, PanelWidthToApply(p.Panel_Width[page], placed ? r.width : width()));
    if (placed)
        widths.outer = outer.size();
    pendingPanelWidths_.reset();
    if (!isVisible() || (placed && Gui::OuterRect(*this).size() != outer.size()))
        pendingPanelWidths_ = widths;
    // The record holds the outer rectangle, as WindowToParms stores it.
    if (placed)
        Gui::PlaceOuterRect(*this, outer);
    for (int page = 0; page < kFilePageCount; ++page)
        FilePages[static_cast<std::size_t>(page)]->SetFolderPanelWidth(widths.widths[page]);
}

void TFBMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int32_t share = PanelWidthForWindow(width());
    for (TFilePage* page : FilePages)
        if (page)
            page->SetFolderPanelWidth(share);
    // The resize of a project's placement, or the window's first showing:
    // the project's own widths stand. A window manager that gives the window
    // another size than asked lets them go after a few resizes.
    if (!pendingPanelWidths_ || !isVisible())
        return;
    const bool arrived = pendingPanelWidths_->outer.isEmpty() ||
                         Gui::OuterRect(*this).size() == pendingPanelWidths_->outer;
    if (arrived || ++pendingPanelWidths_->resizes >= 4) {
        for (int page = 0; page < kFilePageCount; ++page)
            FilePages[static_cast<std::size_t>(page)]->SetFolderPanelWidth(
                arrived ? pendingPanelWidths_->widths[page] : share);
        pendingPanelWidths_.reset();
        return;
    }
    for (int page = 0; page < kFilePageCount; ++page)
        FilePages[static_cast<std::size_t>(page)]->SetFolderPanelWidth(
            pendingPanelWidths_->widths[page]);
}

// ---------------------------------------------------------------------------
// Closing

void TFBMain::closeEvent(QCloseEvent* event) {
    // Reading or computing: the survey is in use; say why the window stays.
    if (reading_ || !core_.Idle()) {
        SetStatusText(reading_ ? "Cannot close while the inputs are read (Esc stops reading)"
                               : "Cannot close while computing: press Stop first");
        closeRefused_ = true;
        event->ignore();
        return;
    }
    // The window manager's close is no user input: it can come while a
    // statistics file is written or a plot drawn, whose caller still uses
    // the window.
    if (repaintingWhileBusy_ || plots_->Drawing()) {
        event->ignore();
        return;
    }
    // Text windows with unsaved edits ask first.
    for (TLogView* view : findChildren<TLogView*>()) {
        if (view->isVisible() && view->Editable() && !view->close()) {
            event->ignore();
            return;
        }
    }
    WindowToParms();
    if (!core_.CloseQuery()) {
        event->ignore();
        return;
    }
    ClosePlots();
    core_.Close();
    event->accept();
}
