#include "plots/ui/Chartform.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Qtdialogutils.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/Chartpalette.h"
#include "plots/Chartsettings.h"
#include "plots/Plotattributes.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Printplot.h"
#include "plots/ui/Singleplot.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

using namespace ChartNavigation;

namespace {

constexpr int kOrdinateWidth = 65;
constexpr int kInfoHeight = 85;

QToolButton* MakeButton(QToolBar* bar, const char* text, const char* hint, bool checkable = false) {
    auto* b = new QToolButton(bar);
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(hint));
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

QLabel* MakeLabel(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

std::string UserConfigFolder() {
    return Gui::ToPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

ChartWorkArea WorkArea() {
    ChartWorkArea work;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    work.top = r.top();
    work.left = r.left();
    work.bottom = r.bottom() + 1;
    work.right = r.right() + 1;
    return work;
}

} // namespace

// ---- Construction ----

TChart::TChart(QWidget* owner) : XForm(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessaline Lodrex"));
    setSizeGripEnabled(false);
    model_.colours = DefaultChartColours(1);
    BuildForm();
    resize(1085, 443);
}

TChart::~TChart() {
    // A chart destroyed with its owner, never closed, still leaves its settings behind.
    if (initialised_ && !settingsWritten_)
        WriteSettings();
    if (initialised_ && model_.parms.open_counter)
        --*model_.parms.open_counter;
    FreeRows();
}

void TChart::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus();
    layout->setMenuBar(MenuBar);
    BuildToolBar();
    layout->addWidget(ToolBar);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    OrdinatePanel = new QWidget(this);
    OrdinatePanel->setFixedWidth(kOrdinateWidth);
    OrdinatePanel->setAutoFillBackground(true);
    middle->addWidget(OrdinatePanel);
    PlotBox = new QScrollArea(this);
    PlotBox->setFrameShape(QFrame::NoFrame);
    PlotBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlotBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlotBox->setWidgetResizable(false);
    PlotBox->setCursor(Qt::CrossCursor);
    PlotCanvas = new QWidget;
    PlotCanvas->setAutoFillBackground(true);
    PlotBox->setWidget(PlotCanvas);
    PlotBox->viewport()->installEventFilter(this);
    PlotBox->horizontalScrollBar()->setTracking(true);
    middle->addWidget(PlotBox, 1);
    layout->addLayout(middle, 1);

    BuildInfoPanel();
    layout->addWidget(Info);

    hint_window = new QLabel(this, Qt::ToolTip);
    hint_window->setFont(QFont(QStringLiteral("Arial")));
    hint_window->setStyleSheet(QStringLiteral("background: #ffffe1; color: black;"));
    hint_window->hide();

    Clock = new QTimer(this);
    Clock->setInterval(1);
    connect(Clock, &QTimer::timeout, this, &TChart::RedrawPlots);
    ZoomTimer = new QTimer(this);
    ZoomTimer->setInterval(10);
    connect(ZoomTimer, &QTimer::timeout, this, &TChart::StepTimerTick);
}

void TChart::BuildToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(16, 16));
    CloseBtn = MakeButton(ToolBar, "Exit", "Exit");
    PrintBtn = MakeButton(ToolBar, "Print", "Print Highlighted Plot");
    ToolBar->addSeparator();
    ZoomInBtn = MakeButton(ToolBar, "Zoom+", "Zoom In");
    ZoomOutBtn = MakeButton(ToolBar, "Zoom-", "Zoom Out");
    ZoomOriginalBtn = MakeButton(ToolBar, "1:1", "Zoom Original");
    ZoomWindowBtn = MakeButton(ToolBar, "[ ]", "Enable Zoom Window", true);
    ZoomInYBtn = MakeButton(ToolBar, "Y+", "Zoom In Y");
    ZoomOutYBtn = MakeButton(ToolBar, "Y-", "Zoom Out Y");
    ZoomInXBtn = MakeButton(ToolBar, "X+", "Zoom In X");
    ZoomOutXBtn = MakeButton(ToolBar, "X-", "Zoom Out X");
    BitBtn1 = MakeButton(ToolBar, "\xE2\x86\x91", "Pan Up");
    BitBtn2 = MakeButton(ToolBar, "\xE2\x86\x93", "Pan Down");
    LeftBtn = MakeButton(ToolBar, "\xE2\x86\x90", "Pan Left");
    RightBtn = MakeButton(ToolBar, "\xE2\x86\x92", "Pan Right");
    // The arrows are UTF-8; the hints stay Latin-1.
    BitBtn1->setText(QString::fromUtf8("\xE2\x86\x91"));
    BitBtn2->setText(QString::fromUtf8("\xE2\x86\x93"));
    LeftBtn->setText(QString::fromUtf8("\xE2\x86\x90"));
    RightBtn->setText(QString::fromUtf8("\xE2\x86\x92"));
    ToolBar->addSeparator();
    UpBtn = MakeButton(ToolBar, "Up", "Plot Up");
    DownBtn = MakeButton(ToolBar, "Down", "Plot Down");
    PageUpBtn = MakeButton(ToolBar, "PgUp", "Page Up");
    PageDownBtn = MakeButton(ToolBar, "PgDn", "Page Down");
    ToolBar->addSeparator();
    Shot_TimeBtn = MakeButton(ToolBar, "X=T", "X=Time", true);
    DeltaBtn = MakeButton(ToolBar, "Delta", "Delta", true);
    ROCBtn = MakeButton(ToolBar, "ROC", "Rate of Change", true);
    AccBtn = MakeButton(ToolBar, "Acc", "Acceleration", true);
    PolyDeltaBtn = MakeButton(ToolBar, "5", "Polynomial Delta", true);
    DPolyOrderUp = MakeButton(ToolBar, "\xE2\x96\xB4", "Polynomial order up");
    DPolyOrderDown = MakeButton(ToolBar, "\xE2\x96\xBE", "Polynomial order down");
    DPolyOrderUp->setText(QString::fromUtf8("\xE2\x96\xB4"));
    DPolyOrderDown->setText(QString::fromUtf8("\xE2\x96\xBE"));
    DeltaABBtn = MakeButton(ToolBar, "A-B", "Comparison");
    OverlayBtn = MakeButton(ToolBar, "Overlay", "Overlay");
    PlotPointsBtn = MakeButton(ToolBar, "Points", "Plot Points", true);
    NominalBtn = MakeButton(ToolBar, "Nominal", "Plot Nominal", true);
    ViewListBtn = MakeButton(ToolBar, "List", "List");

    connect(CloseBtn, &QToolButton::clicked, this, &QWidget::close);
    connect(PrintBtn, &QToolButton::clicked, this, [this] { FilePrintClick(PrintKind::Current); });
    connect(ZoomInBtn, &QToolButton::clicked, this, &TChart::ZoomInBtnClick);
    connect(ZoomOutBtn, &QToolButton::clicked, this, &TChart::ZoomOutBtnClick);
    connect(ZoomOriginalBtn, &QToolButton::clicked, this, &TChart::ZoomOriginalBtnClick);
    connect(ZoomWindowBtn, &QToolButton::clicked, this, &TChart::ZoomWindowBtnClick);
    const QToolButton* steps[8] = {ZoomInYBtn, ZoomOutYBtn, ZoomInXBtn, ZoomOutXBtn,
                                   BitBtn1,    BitBtn2,     LeftBtn,    RightBtn};
    for (int tag = 0; tag < 8; ++tag) {
        connect(steps[tag], &QToolButton::pressed, this, [this, tag] { StartStep(tag); });
        connect(steps[tag], &QToolButton::released, this, &TChart::StopStep);
        connect(steps[tag], &QToolButton::clicked, this,
                [this, tag] { ZoomStep(model_.active_plot, tag); });
    }
    connect(UpBtn, &QToolButton::clicked, this, &TChart::UpBtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TChart::DownBtnClick);
    connect(PageUpBtn, &QToolButton::clicked, this, &TChart::PageUpBtnClick);
    connect(PageDownBtn, &QToolButton::clicked, this, &TChart::PageDownBtnClick);
    connect(Shot_TimeBtn, &QToolButton::clicked, this, &TChart::Shot_TimeBtnClick);
    for (QToolButton* b : {DeltaBtn, ROCBtn, AccBtn, PolyDeltaBtn})
        connect(b, &QToolButton::clicked, this, [this, b] { ROCDeltaBtnClick(b); });
    connect(DPolyOrderUp, &QToolButton::clicked, this,
            [this] { SetPolyOrderPosition(DPolyOrderPosition + 1); });
    connect(DPolyOrderDown, &QToolButton::clicked, this,
            [this] { SetPolyOrderPosition(DPolyOrderPosition - 1); });
    connect(DeltaABBtn, &QToolButton::clicked, this, &TChart::DeltaABBtnClick);
    connect(OverlayBtn, &QToolButton::clicked, this, &TChart::OverlayBtnClick);
    connect(PlotPointsBtn, &QToolButton::clicked, this, &TChart::PlotPointsBtnClick);
    connect(NominalBtn, &QToolButton::clicked, this, &TChart::NominalBtnClick);
    connect(ViewListBtn, &QToolButton::clicked, this, &TChart::ViewListClick);
}

void TChart::BuildMenus() {
    MenuBar = new QMenuBar(this);
    FileMenu = MenuBar->addMenu(QStringLiteral("&File"));
    FilePrintCurrent = FileMenu->addAction(QStringLiteral("Print &Current"));
    FilePrintItem = FileMenu->addAction(QStringLiteral("&Print"));
    FilePrinterSetup = FileMenu->addAction(QStringLiteral("Printer &Setup"));
    FileMenu->addSeparator();
    SaveSelectedPlotBitmap = FileMenu->addAction(QStringLiteral("Save Selected Plot &Bitmap"));
    SaveFormBitmap = FileMenu->addAction(QStringLiteral("Save &Form Bitmap"));
    FileMenu->addSeparator();
    FileExit = FileMenu->addAction(QStringLiteral("E&xit"));
    connect(FilePrintCurrent, &QAction::triggered, this,
            [this] { FilePrintClick(PrintKind::Current); });
    connect(FilePrintItem, &QAction::triggered, this,
            [this] { FilePrintClick(PrintKind::Chosen); });
    connect(FilePrinterSetup, &QAction::triggered, this, &TChart::FilePrinterSetupClick);
    connect(SaveSelectedPlotBitmap, &QAction::triggered, this,
            [this] { SaveBitmapBtnClick(false); });
    connect(SaveFormBitmap, &QAction::triggered, this, [this] { SaveBitmapBtnClick(true); });
    connect(FileExit, &QAction::triggered, this, &QWidget::close);

    ViewMenu = MenuBar->addMenu(QStringLiteral("&View"));
    ViewZoomFactor = ViewMenu->addAction(QStringLiteral("Zoom &Factor"));
    ViewGridLines = ViewMenu->addAction(QStringLiteral("&Grid Lines"));
    ViewGridLines->setCheckable(true);
    ViewGridLines->setChecked(true);
    CursorMenu = ViewMenu->addMenu(QStringLiteral("C&ursor"));
    Hcursor = CursorMenu->addAction(QStringLiteral("&Horizontal"));
    Hcursor->setCheckable(true);
    Vcursor = CursorMenu->addAction(QStringLiteral("&Vertical"));
    Vcursor->setCheckable(true);
    Vcursor->setChecked(true);
    PlotsPerScreenMenu = ViewMenu->addMenu(QStringLiteral("&Plots per Screen"));
    auto* rowsGroup = new QActionGroup(this);
    for (int n = 1; n <= kMaxRowsPerScreen; ++n) {
        QAction* a = PlotsPerScreenMenu->addAction(QString::number(n));
        a->setCheckable(true);
        rowsGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { ViewPlotsperScreenClick(n); });
        PlotsPerScreenItems.push_back(a);
    }
    ColourMenu = ViewMenu->addMenu(QStringLiteral("&Colour"));
    ViewPlotNames = ViewMenu->addAction(QStringLiteral("Plot Names"));
    ViewPlotNames->setCheckable(true);
    ViewPlotNames->setChecked(true);
    ViewList = ViewMenu->addAction(QStringLiteral("&List"));
    connect(ViewZoomFactor, &QAction::triggered, this, &TChart::ViewZoomFactorClick);
    connect(ViewGridLines, &QAction::triggered, this, &TChart::ViewGridLinesClick);
    connect(ViewPlotNames, &QAction::triggered, this, &TChart::ViewPlotNamesClick);
    connect(ViewList, &QAction::triggered, this, &TChart::ViewListClick);
    // The cursor items toggle their own check; rows show the change with the next move.

    OptionsMenu = MenuBar->addMenu(QStringLiteral("&Options"));
    LoadPaletteItem = OptionsMenu->addAction(QStringLiteral("&Load Palette"));
    SavePaletteItem = OptionsMenu->addAction(QStringLiteral("&Save Palette"));
    HotkeysMenu = OptionsMenu->addMenu(QStringLiteral("&Hotkeys"));
    const char* hotkeyItems[4] = {"Delete &Above", "Delete Be&tween", "Delete &Below",
                                  "Toggle Obs &Use"};
    for (int t = 0; t < 4; ++t)
        connect(HotkeysMenu->addAction(QString::fromLatin1(hotkeyItems[t])), &QAction::triggered,
                this, [this, t] { HotkeysClick(t); });
    HotkeysMenu->menuAction()->setVisible(false);
    MouseWheelMenu = OptionsMenu->addMenu(QStringLiteral("Mouse Wheel"));
    auto* wheelGroup = new QActionGroup(this);
    PlotUpDown1 = MouseWheelMenu->addAction(QStringLiteral("Plot Up/Down"));
    PageUpDown1 = MouseWheelMenu->addAction(QStringLiteral("Page Up/Down"));
    for (QAction* a : {PlotUpDown1, PageUpDown1}) {
        a->setCheckable(true);
        wheelGroup->addAction(a);
    }
    PageUpDown1->setChecked(true);
    connect(LoadPaletteItem, &QAction::triggered, this, &TChart::LoadPaletteClick);
    connect(SavePaletteItem, &QAction::triggered, this, &TChart::SavePaletteClick);

    // The pop-up of a right click on a plot.
    PlotPopup = new QMenu(this);
    PopupTitle = PlotPopup->addAction(QString());
    PopupTitle->setEnabled(false);
    PlotPopup->addSeparator();
    Table1 = PlotPopup->addAction(QStringLiteral("Table"));
    OverlayKey1 = PlotPopup->addAction(QStringLiteral("Overlay Key"));
    ZoomOut1 = PlotPopup->addAction(QStringLiteral("Zoom Out"));
    Reset1 = PlotPopup->addAction(QStringLiteral("Reset"));
    connect(Table1, &QAction::triggered, this, &TChart::TableClick);
    connect(OverlayKey1, &QAction::triggered, this, &TChart::OverlayKeyClick);
    connect(ZoomOut1, &QAction::triggered, this, &TChart::PlotZoomOutClick);
    connect(Reset1, &QAction::triggered, this, &TChart::ResetClick);
    connect(PlotPopup, &QMenu::aboutToHide, this, [this] { popup_shown = true; });
}

void TChart::BuildInfoPanel() {
    Info = new QWidget(this);
    Info->setFixedHeight(kInfoHeight);
    auto* row = new QHBoxLayout(Info);
    row->setContentsMargins(4, 2, 4, 2);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    PlotNameLabel = MakeLabel("Plot:", Info);
    PlotLabel = MakeLabel("", Info);
    ActiveColour = MakeLabel("", Info);
    ActiveColour->setFixedSize(12, 12);
    SeriesNameLabel = MakeLabel("Series:", Info);
    SeriesType = MakeLabel("", Info);
    XLabel = MakeLabel("SP:", Info);
    Xcoord = MakeLabel("", Info);
    YLabel = MakeLabel("Value:", Info);
    Ycoord = MakeLabel("", Info);
    MeanLabel = MakeLabel("Mean:", Info);
    Mean = MakeLabel("", Info);
    StdevLabel = MakeLabel("Stdev:", Info);
    Stdev = MakeLabel("", Info);
    Label0 = MakeLabel("", Info);
    Info0 = MakeLabel("", Info);
    NumObsLabel = MakeLabel("No. Obs:", Info);
    InfoNumObs = MakeLabel("", Info);
    Label5 = MakeLabel("Point:", Info);
    Info5 = MakeLabel("", Info);
    for (QLabel* v : {PlotLabel, SeriesType, Xcoord, Ycoord, Mean, Stdev, Info0, InfoNumObs, Info5})
        v->setMinimumWidth(110);
    grid->addWidget(PlotNameLabel, 0, 0);
    grid->addWidget(PlotLabel, 0, 1, 1, 3);
    grid->addWidget(SeriesNameLabel, 1, 0);
    auto* seriesRow = new QHBoxLayout;
    seriesRow->addWidget(ActiveColour);
    seriesRow->addWidget(SeriesType, 1);
    grid->addLayout(seriesRow, 1, 1);
    grid->addWidget(XLabel, 2, 0);
    grid->addWidget(Xcoord, 2, 1);
    grid->addWidget(YLabel, 3, 0);
    grid->addWidget(Ycoord, 3, 1);
    grid->addWidget(MeanLabel, 1, 2);
    grid->addWidget(Mean, 1, 3);
    grid->addWidget(StdevLabel, 2, 2);
    grid->addWidget(Stdev, 2, 3);
    grid->addWidget(NumObsLabel, 3, 2);
    grid->addWidget(InfoNumObs, 3, 3);
    grid->addWidget(Label5, 0, 4);
    grid->addWidget(Info5, 0, 5);
    grid->addWidget(Label0, 1, 4);
    grid->addWidget(Info0, 1, 5);
    row->addLayout(grid);
    row->addStretch(1);

    SeriesBox = new QGroupBox(QStringLiteral("Series"), Info);
    SeriesBox->setFixedWidth(360);
    ApplySeriesAllBtn = new QPushButton(QStringLiteral("All"), SeriesBox);
    ApplySeriesAllBtn->setToolTip(QStringLiteral("Apply to all plots"));
    ApplySeriesAllBtn->setGeometry(360 - 45, 18, 40, 22);
    connect(ApplySeriesAllBtn, &QPushButton::clicked, this,
            [this] { ApplySeriesSelectedBtnClick(true); });
    row->addWidget(SeriesBox);

    ScaleBox = new QGroupBox(QStringLiteral("Scale"), Info);
    ScaleBox->setFixedWidth(365);
    auto* scale = new QGridLayout(ScaleBox);
    scale->setContentsMargins(4, 2, 4, 2);
    ScaleBy = new QComboBox(ScaleBox);
    ScaleByValueLabel = MakeLabel("Mean \xB1", ScaleBox);
    ScaleByValueLabel->setText(QString::fromLatin1("Mean \xB1"));
    ScaleByValue = new QLineEdit(QStringLiteral("10"), ScaleBox);
    ScaleMinLabel = MakeLabel("Min:", ScaleBox);
    ScaleMaxLabel = MakeLabel("Max:", ScaleBox);
    ScaleMin = new QLineEdit(QStringLiteral("0"), ScaleBox);
    ScaleMax = new QLineEdit(QStringLiteral("0"), ScaleBox);
    for (QLineEdit* e : {ScaleByValue, ScaleMin, ScaleMax})
        e->setFixedWidth(60);
    ApplyScaleSelectedBtn = new QPushButton(QStringLiteral("Select"), ScaleBox);
    ApplyScaleSelectedBtn->setToolTip(QStringLiteral("Apply to selected plot"));
    ApplyScaleAllBtn = new QPushButton(QStringLiteral("All"), ScaleBox);
    ApplyScaleAllBtn->setToolTip(QStringLiteral("Apply to all plots"));
    scale->addWidget(ScaleBy, 0, 0, 1, 2);
    scale->addWidget(ScaleByValueLabel, 1, 0);
    scale->addWidget(ScaleByValue, 1, 1);
    scale->addWidget(ScaleMinLabel, 0, 2);
    scale->addWidget(ScaleMin, 0, 3);
    scale->addWidget(ScaleMaxLabel, 1, 2);
    scale->addWidget(ScaleMax, 1, 3);
    scale->addWidget(ApplyScaleSelectedBtn, 0, 4);
    scale->addWidget(ApplyScaleAllBtn, 1, 4);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ScaleByValueLabel, ScaleByValue, ScaleMinLabel, ScaleMin, ScaleMaxLabel, ScaleMax})
        w->hide();
    connect(ScaleBy, &QComboBox::currentIndexChanged, this, &TChart::SelectScaleClick);
    connect(ApplyScaleSelectedBtn, &QPushButton::clicked, this,
            [this] { ApplyScaleBtnClick(false); });
    connect(ApplyScaleAllBtn, &QPushButton::clicked, this, [this] { ApplyScaleBtnClick(true); });
    for (QLineEdit* e : {ScaleByValue, ScaleMin, ScaleMax})
        connect(e, &QLineEdit::returnPressed, this, [this] { ApplyScaleBtnClick(false); });
    row->addWidget(ScaleBox);
}

// ---- Set-up ----

bool TChart::InitialiseChart(multiplot_parms_struct record) {
    if (initialised_)
        return false;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    setting_up_ = true;
    if (!PrepareChartRecord(record))
        return false;
    setWindowTitle(Gui::FromBytes(record.caption));
    const ChartWorkArea work = WorkArea();
    const std::string path =
        ChartSettingsPath(record.settings_path, ApplicationFolder(), UserConfigFolder());
    const ChartSettingsResult settings = ReadChartSettings(path, work, record);
    // The window takes its placement before the plot area is measured.
    const window_placement_struct& wp = record.placement;
    setGeometry(wp.Left, wp.Top, std::max(wp.Width, 200), std::max(wp.Height, 200));
    if (settings.apply_state && wp.State == kChartStateMaximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    layout()->activate();
    SetPolyOrderPosition(record.poly_order);

    model_ = MakeChartModel(std::move(record), PlotAreaWidth(), PlotAreaHeight());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    initialised_ = true;
    const int rows = model_.plots_per_screen;
    if (rows >= 1 && rows <= kMaxRowsPerScreen)
        PlotsPerScreenItems[static_cast<std::size_t>(rows - 1)]->setChecked(true);

    // Colour menu and series boxes.
    const int n = model_.NumSeries();
    ColourMenu->clear();
    ColourItems.clear();
    const std::vector<std::string> items = ColourMenuItems(model_.parms);
    for (std::size_t k = 0; k < items.size(); ++k) {
        QAction* a = ColourMenu->addAction(Gui::FromBytes(items[k]));
        const int item = static_cast<int>(k);
        connect(a, &QAction::triggered, this, [this, item] { ViewColourClick(item); });
        ColourItems.push_back(a);
    }
    SeriesBox->setVisible(n > 1);
    for (int i = 0; i < n; ++i)
        series_boxes.push_back(new MultiplotSeries(
            this, model_.colours[static_cast<std::size_t>(i)],
            model_.parms.series_names[static_cast<std::size_t>(i)], i, n, SeriesBox));

    // ScaleBy, nominal.
    const bool oldBlock = ScaleBy->blockSignals(true);
    ScaleBy->clear();
    for (const std::string& item : ScaleByItems(model_.parms))
        ScaleBy->addItem(Gui::FromBytes(item));
    ScaleBy->setCurrentIndex(ScaleModeFit(n));
    ScaleBy->blockSignals(oldBlock);
    NominalBtn->setEnabled(model_.HasNominal());
    if (!model_.HasNominal())
        NominalBtn->setChecked(false);

    QPalette background = PlotCanvas->palette();
    background.setColor(QPalette::Window, ColourToQColor(Colour(kColourBackground)));
    PlotCanvas->setPalette(background);
    PlotBox->viewport()->setPalette(background);
    PlotBox->viewport()->setAutoFillBackground(true);

    LoadPlotAttributes(model_);
    SetZoomButtons(ZoomOriginal(model_.unzoomed_width));
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    return true;
}

TColor TChart::Colour(int entry) const {
    if (entry < 0 || entry >= static_cast<int>(model_.colours.size()))
        return 0;
    return model_.colours[static_cast<std::size_t>(entry)];
}

bool TChart::VerticalCursor() const {
    return Vcursor->isChecked();
}

bool TChart::HorizontalCursor() const {
    return Hcursor->isChecked();
}

SinglePlot* TChart::Row(int plot) const {
    for (SinglePlot* row : rows_)
        if (row && row->PlotIndex() == plot)
            return row;
    return nullptr;
}

DerivedMode TChart::CurrentMode() const {
    if (ROCBtn->isChecked())
        return DerivedMode::kROC;
    if (AccBtn->isChecked())
        return DerivedMode::kAcc;
    if (DeltaBtn->isChecked())
        return DerivedMode::kDelta;
    if (PolyDeltaBtn->isChecked())
        return DerivedMode::kPolyD;
    return DerivedMode::kNone;
}

void TChart::SetPolyOrderPosition(int position) {
    if (position < 1 || position > kMaxPolyOrder)
        return;
    DPolyOrderPosition = position;
    PolyDeltaBtn->setText(QString::number(position));
    if (initialised_ && PolyDeltaBtn->isChecked())
        ROCDeltaBtnClick(PolyDeltaBtn);
}

// ---- Life cycle ----

void TChart::showEvent(QShowEvent* event) {
    XForm::showEvent(event);
    if (!initialised_ || !rows_.empty())
        return;
    // The window may have been sized since set-up: the first rows fit the plot area as shown.
    layout()->activate();
    model_.unzoomed_width = model_.row_width = UnzoomedWidth(PlotAreaWidth());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    GotoPlot(0);
    if (model_.parms.list_open)
        ViewListClick();
    ShowHook();
    FormResize();
    if (!model_.attributes_loaded)
        ApplySeriesSelectedBtnClick(true);
}

void TChart::closeEvent(QCloseEvent* event) {
    if (initialised_) {
        SaveAttributeFile(model_);
        WriteSettings();
    }
    if (list_window_)
        list_window_->close();
    if (legend_)
        legend_->close();
    DestroyHook();
    emit ChartClosed();
    XForm::closeEvent(event);
}

void TChart::WriteSettings() {
    settingsWritten_ = true;
    multiplot_parms_struct& p = model_.parms;
    const Qt::WindowStates state = windowState();
    p.placement.State = state & Qt::WindowMaximized   ? kChartStateMaximised
                        : state & Qt::WindowMinimized ? kChartStateMinimised
                                                      : kChartStateNormal;
    if (p.placement.State == kChartStateNormal) {
        const QRect g = frameGeometry();
        p.placement.Top = g.top();
        p.placement.Left = g.left();
        p.placement.Height = g.height();
        p.placement.Width = g.width();
    }
    p.poly_order = DPolyOrderPosition;
    p.list_open = list_window_ != nullptr;
    // A settings file kept in the per-user folder needs that folder.
    QDir().mkpath(QFileInfo(Gui::FromPath(p.settings_path)).absolutePath());
    WriteChartSettings(p);
}

void TChart::ListWindowClosed() {
    list_window_ = nullptr;
}

void TChart::LegendClosed() {
    legend_ = nullptr;
}

// ---- Rows ----

int TChart::PlotAreaWidth() const {
    return PlotBox->contentsRect().width();
}

int TChart::PlotAreaHeight() const {
    return PlotBox->contentsRect().height();
}

int TChart::ScrollPosition() const {
    return PlotBox->horizontalScrollBar()->value();
}

void TChart::SetScrollPosition(int position) {
    PlotBox->horizontalScrollBar()->setValue(position);
}

void TChart::SetScrolling(bool on) {
    PlotBox->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TChart::FreeRows() {
    for (SinglePlot* row : rows_)
        delete row;
    rows_.clear();
}

SinglePlot* TChart::CreatePlotImage(int plot, int top) {
    auto* row = new SinglePlot(this, PlotCanvas, OrdinatePanel);
    if (!row->model.SetUp(model_, plot, false, false, CurrentMode()))
        polyFailed_ = true;
    row->Place(top, model_.row_width, model_.row_height);
    return row;
}

void TChart::RebuildRows() {
    FreeRows();
    const int rows = model_.plots_per_screen;
    PlotCanvas->resize(std::max(model_.row_width, 1), std::max(rows * model_.row_height, 1));
    for (int i = 0; i < rows; ++i) {
        const int plot = model_.first_visible + i;
        if (plot >= model_.NumPlots())
            break;
        rows_.push_back(CreatePlotImage(plot, i * model_.row_height));
        DrawPlot(plot);
    }
    ReportPolyFailure();
}

void TChart::ReportPolyFailure() {
    if (!polyFailed_)
        return;
    polyFailed_ = false;
    ErrorBox(PolyFitFailureText());
}

void TChart::RedrawRowsOnScreen() {
    for (SinglePlot* row : rows_)
        DrawPlot(row->PlotIndex());
}

void TChart::UpdateNavigationButtons() {
    const NavigationButtons b =
        NavigationButtonStates(model_.active_plot, model_.NumPlots(), model_.plots_per_screen);
    UpBtn->setEnabled(b.plotUp);
    DownBtn->setEnabled(b.plotDown);
    PageUpBtn->setEnabled(b.pageUp);
    PageDownBtn->setEnabled(b.pageDown);
    // Keys go to the window, not to a control.
    if (QWidget* focus = focusWidget())
        if (focus != ScaleByValue && focus != ScaleMin && focus != ScaleMax)
            setFocus();
}

void TChart::SetPlotActive(int plot) {
    for (SinglePlot* row : rows_)
        if (row->Active() && row->PlotIndex() != plot)
            row->SetActive(false);
    model_.active_plot = plot;
    if (SinglePlot* row = Row(plot)) {
        row->SetActive(true);
        const bool old = ScaleBy->blockSignals(true);
        ScaleBy->setCurrentIndex(model_.plot_parms[static_cast<std::size_t>(plot)].scale_mode);
        ScaleBy->blockSignals(old);
        SelectScaleClick();
        SyncSeriesCheckBoxes(plot);
    }
    if (legend_)
        OverlayKeyClick();
}

void TChart::GotoPlot(int plot) {
    if (!initialised_)
        return;
    plot = std::clamp(plot, 0, model_.NumPlots() - 1);
    const int scroll = ScrollPosition();
    const PageChange change = GotoPlotPaging(plot, model_.active_plot, model_.first_visible,
                                             model_.plots_per_screen, model_.NumPlots());
    if (change.page || rows_.empty()) {
        FreeRows();
        model_.first_visible = change.firstVisible;
        model_.active_plot = model_.hot_plot = plot;
        SetScrollPosition(0);
        RebuildRows();
        SetScrollPosition(scroll);
    } else {
        SetPlotActive(plot);
    }
    UpdateInfoPanel(model_.active_plot);
    if (list_window_)
        list_window_->Select(model_.active_plot);
    UpdateNavigationButtons();
    // The plot under the mouse, if any.
    const QPoint mouse = PlotCanvas->mapFromGlobal(QCursor::pos());
    for (SinglePlot* row : rows_)
        if (row->geometry().contains(mouse))
            model_.hot_plot = row->PlotIndex();
}

void TChart::SetPlotsPerScreen(int count) {
    const int scroll = ScrollPosition();
    if (count == model_.plots_per_screen)
        return;
    const int rows = ClampRowsPerScreen(count, model_.NumPlots());
    FreeRows();
    model_.plots_per_screen = rows;
    model_.first_visible =
        FirstVisibleForRows(model_.active_plot, model_.first_visible, rows, model_.NumPlots());
    model_.row_height = RowHeight(PlotAreaHeight(), rows, model_.zoomed);
    RebuildRows();
    if (!Row(model_.active_plot))
        model_.active_plot = model_.first_visible;
    model_.hot_plot = model_.active_plot;
    SetPlotActive(model_.active_plot);
    UpdateInfoPanel(model_.active_plot);
    UpdateNavigationButtons();
    SetScrollPosition(scroll);
    if (list_window_)
        list_window_->Select(model_.active_plot);
}

void TChart::ViewPlotsperScreenClick(int count) {
    // The settings file keeps the count the user chose, not the count this chart can show.
    model_.parms.plots_per_screen = count;
    SetPlotsPerScreen(count);
    const int rows = model_.plots_per_screen;
    PlotsPerScreenItems[static_cast<std::size_t>(rows - 1)]->setChecked(true);
}

void TChart::RedrawPlots() {
    const int scroll = ScrollPosition();
    SetScrollPosition(0);
    RebuildRows();
    SetScrollPosition(scroll);
    Clock->stop();
}

void TChart::FormResize() {
    if (!initialised_)
        return;
    const int state = static_cast<int>(windowState());
    if (setting_up_) {
        lastWindowState_ = state;
        setting_up_ = false;
        return;
    }
    if (state & Qt::WindowMinimized) {
        minimisedNote_ = true;
        return;
    }
    if (minimisedNote_) {
        minimisedNote_ = false;
        if (state == lastWindowState_)
            return;
    }
    lastWindowState_ = state;
    model_.unzoomed_width = UnzoomedWidth(PlotAreaWidth());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    if (model_.zoomed) {
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, true);
    } else {
        model_.row_width = model_.unzoomed_width;
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
        ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    }
    if (!(state & Qt::WindowMaximized)) {
        const QRect g = frameGeometry();
        model_.parms.placement.Top = g.top();
        model_.parms.placement.Left = g.left();
        model_.parms.placement.Height = g.height();
        model_.parms.placement.Width = g.width();
    }
    Clock->start();
}

void TChart::resizeEvent(QResizeEvent* event) {
    XForm::resizeEvent(event);
    if (initialised_ && !rows_.empty())
        FormResize();
}

void TChart::changeEvent(QEvent* event) {
    XForm::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && initialised_ && !rows_.empty())
        FormResize();
}

// ---- Paging and zoom ----

void TChart::UpBtnClick() {
    if (model_.active_plot > 0)
        GotoPlot(model_.active_plot - 1);
}

void TChart::DownBtnClick() {
    if (model_.active_plot < model_.NumPlots() - 1)
        GotoPlot(model_.active_plot + 1);
}

void TChart::PageUpBtnClick() {
    GotoPlot(PageUpTarget(model_.first_visible, model_.plots_per_screen));
}

void TChart::PageDownBtnClick() {
    GotoPlot(PageDownTarget(model_.first_visible, model_.plots_per_screen, model_.NumPlots()));
}

void TChart::SetZoomButtons(const HorizontalZoom& z) {
    ZoomInBtn->setEnabled(z.zoomInEnabled);
    ZoomOutBtn->setEnabled(z.zoomOutEnabled);
    ZoomOriginalBtn->setEnabled(z.zoomOutEnabled);
}

void TChart::ZoomInBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const HorizontalZoom z = ZoomIn(model_.row_width, model_.unzoomed_width, model_.max_width,
                                    static_cast<float>(model_.zoom_factor), ScrollPosition(),
                                    PlotAreaWidth(), model_.left_margin);
    if (z.zoomed && !model_.zoomed) {
        SetScrolling(true);
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, true);
    }
    model_.row_width = z.rowWidth;
    model_.zoomed = model_.zoomed || z.zoomed;
    SetScrollPosition(0);
    RebuildRows();
    SetScrollPosition(z.scroll);
    SetZoomButtons(z);
    setFocus();
}

void TChart::ZoomOutBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const HorizontalZoom z =
        ZoomOut(model_.row_width, model_.unzoomed_width, static_cast<float>(model_.zoom_factor),
                ScrollPosition(), PlotAreaWidth(), model_.left_margin);
    model_.row_width = z.rowWidth;
    if (!z.zoomed) {
        model_.zoomed = false;
        SetScrolling(false);
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    }
    SetScrollPosition(0);
    RebuildRows();
    SetScrollPosition(z.scroll);
    SetZoomButtons(z);
    ZoomInBtn->setEnabled(model_.max_width > model_.row_width);
}

void TChart::ZoomOriginalBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const HorizontalZoom z = ZoomOriginal(model_.unzoomed_width);
    model_.row_width = z.rowWidth;
    model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    model_.zoomed = false;
    SetScrolling(false);
    RebuildRows();
    SetZoomButtons(z);
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
}

void TChart::ViewZoomFactorClick() {
    char current[32];
    std::snprintf(current, sizeof current, "%g", model_.zoom_factor);
    const std::string answer = ShowInputDialog("Zoom Factor", "Zoom Factor:", current, false);
    if (const std::optional<float> f = ParseZoomFactor(answer))
        model_.zoom_factor = *f;
}

namespace {

PlotView ViewOf(const SinglePlotModel& m) {
    return PlotView{m.x_view_min, m.x_view_max, m.y_min, m.y_max, m.x_zoomed, m.y_fixed};
}

void SetView(SinglePlotModel& m, const PlotView& v) {
    m.x_view_min = v.xViewMin;
    m.x_view_max = v.xViewMax;
    m.y_min = v.yMin;
    m.y_max = v.yMax;
    m.x_zoomed = v.xZoomed;
    m.y_fixed = v.yFixed;
}

} // namespace

void TChart::PlotZoomOutClick() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    row->model.x_zoomed = false;
    row->model.y_fixed = false;
    row->model.ComputeSeriesRanges(row->model.num_series);
    DrawPlot(model_.active_plot);
}

void TChart::ZoomStep(int plot, int tag) {
    SinglePlot* row = Row(plot);
    if (!row || row->model.num_points == 0)
        return;
    PlotView v = ViewOf(row->model);
    ChartNavigation::ZoomStep(v, tag, row->model.x_last);
    SetView(row->model, v);
    DrawPlot(plot);
}

void TChart::StartStep(int tag) {
    ZoomTimerTag = tag;
    ZoomTimer->start();
}

void TChart::StopStep() {
    ZoomTimer->stop();
}

void TChart::StepTimerTick() {
    ZoomStep(model_.active_plot, ZoomTimerTag);
}

void TChart::MouseWheel(bool up, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
    if (!initialised_ || rows_.empty())
        return;
    WheelInput in;
    in.up = up;
    in.ctrl = keys & Qt::ControlModifier;
    in.shift = keys & Qt::ShiftModifier;
    in.alt = keys & Qt::AltModifier;
    in.leftButton = buttons & Qt::LeftButton;
    in.rightButton = buttons & Qt::RightButton;
    in.middleButton = buttons & Qt::MiddleButton;
    in.plotMode = PlotUpDown1->isChecked();
    in.enabled = {UpBtn->isEnabled(), DownBtn->isEnabled(), PageUpBtn->isEnabled(),
                  PageDownBtn->isEnabled()};
    const WheelAction action = MouseWheelAction(in);
    switch (action) {
    case WheelAction::None:
        return;
    case WheelAction::PlotUp:
        UpBtn->click();
        return;
    case WheelAction::PlotDown:
        DownBtn->click();
        return;
    case WheelAction::PageUp:
        PageUpBtn->click();
        return;
    case WheelAction::PageDown:
        PageDownBtn->click();
        return;
    default:
        ZoomAboutCursor(action);
    }
}

void TChart::ZoomAboutCursor(WheelAction action) {
    SinglePlot* row = Row(model_.hot_plot);
    if (!row || row->model.num_points == 0)
        return;
    const QPoint at = row->mapFromGlobal(QCursor::pos());
    SinglePlotModel& m = row->model;
    const double fx = m.area_width > 0 ? (at.x() - m.left_margin) / m.area_width : 0.5;
    const double fy = m.area_height > 0 ? (at.y() - m.top_margin) / m.area_height : 0.5;
    PlotView v = ViewOf(m);
    if (!ChartNavigation::ZoomAboutCursor(v, action, fx, fy, m.x_last))
        return;
    SetView(m, v);
    DrawPlot(model_.hot_plot);
}

void TChart::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    MouseWheel(delta > 0, event->modifiers(), event->buttons());
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PlotBox->viewport() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return XForm::eventFilter(watched, event);
}

// ---- Keys ----

void TChart::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    HandleChartKey(key);
    XForm::keyPressEvent(event);
}

void TChart::HandleChartKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (UpBtn->isEnabled())
            UpBtn->click();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (DownBtn->isEnabled())
            DownBtn->click();
        break;
    case Qt::Key_PageUp:
        if (PageUpBtn->isEnabled())
            PageUpBtn->click();
        break;
    case Qt::Key_PageDown:
        if (PageDownBtn->isEnabled())
            PageDownBtn->click();
        break;
    case Qt::Key_End:
        if (DownBtn->isEnabled())
            GotoPlot(model_.NumPlots() - 1);
        break;
    case Qt::Key_Home:
        if (UpBtn->isEnabled())
            GotoPlot(0);
        break;
    default:
        break;
    }
}

void TChart::HotkeysClick(int tag) {
    static const char* captions[4] = {"Delete Above parms.hotkeys", "Delete Between parms.hotkeys",
                                      "Delete Below parms.hotkeys", "Toggle Obs Use parms.hotkeys"};
    if (tag < 0 || tag > 3)
        return;
    char* keys = model_.parms.hotkeys;
    const std::string current(1, keys[tag] ? keys[tag] : ' ');
    const std::string answer = ShowInputDialog(captions[tag], "Key:", current, false);
    if (!answer.empty()) {
        keys[tag] = answer[0];
        keys[4] = '\0';
    }
}

// ---- View toggles and modes ----

void TChart::ViewGridLinesClick() {
    RedrawRowsOnScreen();
}

void TChart::ViewPlotNamesClick() {
    model_.top_margin = ViewPlotNames->isChecked() ? 20 : 9;
    RebuildRows();
    SetPlotActive(model_.active_plot);
}

void TChart::NominalBtnClick() {
    RedrawRowsOnScreen();
}

void TChart::PlotPointsBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    RedrawRowsOnScreen();
}

void TChart::Shot_TimeBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    model_.x_is_shot = !Shot_TimeBtn->isChecked();
    XLabel->setText(Shot_TimeBtn->isChecked() ? QStringLiteral("Secs:") : QStringLiteral("SP:"));
    RedrawRowsOnScreen();
}

void TChart::ZoomWindowBtnClick() {
    ZoomWindowBtn->setToolTip(ZoomWindowBtn->isChecked() ? QStringLiteral("Disable Zoom Window")
                                                         : QStringLiteral("Enable Zoom Window"));
}

void TChart::ROCDeltaBtnClick(QToolButton* sender) {
    // One group: at most one mode button is down.
    for (QToolButton* b : {ROCBtn, AccBtn, DeltaBtn, PolyDeltaBtn})
        if (b != sender && sender && sender->isChecked())
            b->setChecked(false);
    if (sender == PolyDeltaBtn && PolyDeltaBtn->isChecked())
        model_.work_poly_order = DPolyOrderPosition;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const DerivedMode mode = CurrentMode();
    for (SinglePlot* row : rows_) {
        SinglePlotModel& m = row->model;
        const bool fixed = m.y_fixed;
        m.SetMode(mode);
        if (!m.ApplyDerivedMode())
            polyFailed_ = true;
        m.y_fixed = false;
        m.ComputeSeriesRanges(m.num_series);
        DrawPlot(row->PlotIndex());
        m.y_fixed = fixed;
    }
    ReportPolyFailure();
}

// ---- Scales and series ----

void TChart::SelectScaleClick() {
    if (setting_up_ || !initialised_)
        return;
    const int n = model_.NumSeries();
    const int item = ScaleBy->currentIndex();
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    auto number = [](float v) { return QString::fromStdString(FormatGeneral(v)); };
    const bool minMax = item == ScaleModeMinMax(n);
    const bool mean = item == ScaleModeMean(n);
    const bool nominal = item == ScaleModeNominal(n);
    ScaleMinLabel->setVisible(minMax);
    ScaleMin->setVisible(minMax);
    ScaleMaxLabel->setVisible(minMax);
    ScaleMax->setVisible(minMax);
    ScaleByValueLabel->setVisible(mean || nominal);
    ScaleByValue->setVisible(mean || nominal);
    if (minMax) {
        ScaleMin->setText(number(e.scale_min));
        ScaleMax->setText(number(e.scale_max));
    } else if (mean) {
        ScaleByValueLabel->setText(QString::fromLatin1("Mean \xB1"));
        ScaleByValue->setText(number(e.mean_range));
    } else if (nominal) {
        ScaleByValueLabel->setText(QString::fromLatin1("Nominal \xB1"));
        ScaleByValue->setText(number(e.nominal_range));
    }
}

void TChart::ApplyScaleBtnClick(bool all) {
    if (!initialised_)
        return;
    const int n = model_.NumSeries();
    plot_parms_struct values = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    const int item = ScaleBy->currentIndex();
    if (item >= 0)
        values.scale_mode = item;
    auto read = [](const QLineEdit* e) {
        return static_cast<float>(ParseFloatDot(Gui::ToBytes(e->text())));
    };
    if (item == ScaleModeMinMax(n)) {
        float lo = read(ScaleMin);
        float hi = read(ScaleMax);
        if (lo > hi) {
            std::swap(lo, hi);
            ScaleMin->setText(QString::fromStdString(FormatGeneral(lo)));
            ScaleMax->setText(QString::fromStdString(FormatGeneral(hi)));
        }
        values.scale_min = lo;
        values.scale_max = hi;
    } else if (item == ScaleModeMean(n)) {
        values.mean_range = read(ScaleByValue);
    } else if (item == ScaleModeNominal(n)) {
        values.nominal_range = read(ScaleByValue);
    }
    auto apply = [&](plot_parms_struct& e) {
        e.scale_mode = values.scale_mode;
        e.scale_min = values.scale_min;
        e.scale_max = values.scale_max;
        e.mean_range = values.mean_range;
        e.nominal_range = values.nominal_range;
    };
    if (all) {
        for (plot_parms_struct& e : model_.plot_parms)
            apply(e);
        RedrawRowsOnScreen();
    } else {
        apply(model_.plot_parms[static_cast<std::size_t>(model_.active_plot)]);
        DrawPlot(model_.active_plot);
    }
}

void TChart::ApplySeriesSelectedBtnClick(bool all) {
    if (!initialised_)
        return;
    std::vector<int32_t> visible;
    for (MultiplotSeries* box : series_boxes)
        if (box->isChecked())
            visible.push_back(box->series_index);
    const int main = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].main_series;
    if (all) {
        for (plot_parms_struct& e : model_.plot_parms) {
            e.visible_series = visible;
            e.main_series = main;
        }
    } else {
        model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].visible_series = visible;
    }
    RedrawRowsOnScreen();
    SyncSeriesCheckBoxes(model_.active_plot);
}

void TChart::SyncSeriesCheckBoxes(int plot) {
    if (plot < 0 || plot >= model_.NumPlots())
        return;
    const std::vector<int32_t>& visible =
        model_.plot_parms[static_cast<std::size_t>(plot)].visible_series;
    for (MultiplotSeries* box : series_boxes) {
        const bool on =
            std::find(visible.begin(), visible.end(), box->series_index) != visible.end();
        box->SetCheckedQuietly(on);
    }
}

void TChart::SeriesCheckClick(MultiplotSeries* box) {
    if (setting_up_ || !initialised_)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    for (MultiplotSeries* b : series_boxes)
        b->checked = b->isChecked();
    plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    const int n = model_.NumSeries();
    auto isChecked = [this](int series) {
        return series >= 0 && series < static_cast<int>(series_boxes.size()) &&
               series_boxes[static_cast<std::size_t>(series)]->checked;
    };
    if (box->isChecked()) {
        for (int k = n - 2; k >= 0; --k)
            e.previous_main_series[static_cast<std::size_t>(k + 1)] =
                e.previous_main_series[static_cast<std::size_t>(k)];
        e.previous_main_series[0] = e.main_series;
        e.main_series = box->series_index;
    } else if (e.main_series == box->series_index) {
        // The latest earlier main series still drawn, else the first drawn series: the info
        // panel never describes a series that is not drawn.
        int next = -1;
        for (int k = 0; k < n && next < 0; ++k) {
            const int candidate = e.previous_main_series[static_cast<std::size_t>(k)];
            if (candidate != box->series_index && isChecked(candidate))
                next = candidate;
        }
        for (int s = 0; s < n && next < 0; ++s)
            if (isChecked(s))
                next = s;
        if (next >= 0)
            e.main_series = next;
    }
    ApplySeriesSelectedBtnClick(false);
    UpdateInfoPanel(model_.hot_plot);
    if (legend_)
        OverlayKeyClick();
}

void TChart::LabelClick(MultiplotSeries* box) {
    if (!box->checked)
        return;
    model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].main_series = box->series_index;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    DrawPlot(model_.active_plot);
    if (legend_)
        OverlayKeyClick();
}

// ---- Info panel ----

void TChart::UpdateInfoPanel(int plot) {
    SinglePlot* row = Row(plot);
    if (!row)
        return;
    const SinglePlotModel& m = row->model;
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(plot)];
    PlotLabel->setText(Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(plot)]));
    ZoomOut1->setEnabled(m.x_zoomed || m.y_fixed);
    const int s = std::clamp<int>(e.main_series, 0, model_.NumSeries() - 1);
    std::string prefix;
    switch (m.Mode()) {
    case DerivedMode::kROC:
        prefix = "ROC ";
        break;
    case DerivedMode::kAcc:
        prefix = "Acc ";
        break;
    case DerivedMode::kDelta:
        prefix = "Delta ";
        break;
    case DerivedMode::kPolyD:
        prefix = "PolyD ";
        break;
    default:
        break;
    }
    SeriesType->setText(
        Gui::FromBytes(prefix + model_.parms.series_names[static_cast<std::size_t>(s)]));
    ActiveColour->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px;")
                                    .arg(ColourToQColor(Colour(s)).name()));
    // A series without a counted point has no mean to show.
    const bool counted = m.counted[static_cast<std::size_t>(s)] > 0;
    const double mean = m.mean[static_cast<std::size_t>(s)];
    if (!counted)
        Mean->clear();
    else if (mean != kMissingValue && std::isfinite(mean))
        Mean->setText(Gui::FromBytes(m.ValueText(mean)));
    const double sd = m.sd[static_cast<std::size_t>(s)];
    Stdev->setText(counted && sd != kMissingValue && std::isfinite(sd)
                       ? QString::fromStdString(Format("%.3lf", sd))
                       : QString());
    InfoNumObs->setText(QString::number(m.num_points));
    const int partner = model_.comparison_partner[static_cast<std::size_t>(plot)];
    if (partner >= 0) {
        Label0->setText(QStringLiteral("Vs"));
        Info0->setText(Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(partner)]));
    } else {
        Label0->clear();
        Info0->clear();
    }
}

// ---- Colours, palettes, bitmaps ----

void TChart::ViewColourClick(int item) {
    if (item < 0 || item >= static_cast<int>(ColourItems.size()))
        return;
    // The colour an item shows: a series colour, or the copy of a named colour.
    const QColor current = ColourToQColor(Colour(item));
    const QColor chosen = QColorDialog::getColor(current, this);
    if (!chosen.isValid())
        return;
    ApplyColour(item, QColorToColour(chosen));
}

void TChart::ApplyColour(int item, TColor colour) {
    const int n = model_.NumSeries();
    if (!ApplyColourChoice(model_.colours, n, item, colour))
        return;
    QPalette background = PlotCanvas->palette();
    background.setColor(QPalette::Window, ColourToQColor(Colour(kColourBackground)));
    PlotCanvas->setPalette(background);
    PlotBox->viewport()->setPalette(background);
    if (item < n)
        series_boxes[static_cast<std::size_t>(item)]->SetColour(Colour(item));
    RedrawRowsOnScreen();
}

void TChart::SavePaletteClick() {
    QFileDialog dialog(this, QStringLiteral("Save Palette"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Palette files (.pal) (*.pal)"));
    dialog.setDefaultSuffix(QStringLiteral("pal"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareSaveDialog(dialog, ApplicationFolder() + "/", "");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SavePalette(Gui::ToPath(dialog.selectedFiles().first()));
}

bool TChart::SavePalette(const std::string& path) {
    for (MultiplotSeries* box : series_boxes)
        model_.colours[static_cast<std::size_t>(box->series_index)] = box->Colour();
    return SavePaletteFile(path, model_.colours);
}

void TChart::LoadPaletteClick() {
    QFileDialog dialog(this, QStringLiteral("Load Palette"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Palette files (*.pal)"));
    dialog.setDefaultSuffix(QStringLiteral("pal"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareOpenDialog(dialog, ApplicationFolder() + "/", "");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadPalette(Gui::ToPath(dialog.selectedFiles().first()));
}

bool TChart::LoadPalette(const std::string& path) {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    if (!LoadPaletteFile(path, model_.colours, model_.NumSeries()))
        return false;
    for (MultiplotSeries* box : series_boxes)
        box->SetColour(Colour(box->series_index));
    QPalette background = PlotCanvas->palette();
    background.setColor(QPalette::Window, ColourToQColor(Colour(kColourBackground)));
    PlotCanvas->setPalette(background);
    PlotBox->viewport()->setPalette(background);
    RedrawRowsOnScreen();
    return true;
}

void TChart::SaveBitmapBtnClick(bool wholeForm) {
    QFileDialog dialog(this, QStringLiteral("Save Active Plot"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("PNG image (*.png)"), QStringLiteral("Windows Bitmap (*.bmp)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveBitmap(Gui::ToPath(dialog.selectedFiles().first()), wholeForm);
}

bool TChart::SaveBitmap(const std::string& path, bool wholeForm) {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    QImage image;
    if (wholeForm) {
        image = grab().toImage();
    } else if (SinglePlot* row = Row(model_.active_plot)) {
        image = row->Picture();
    }
    if (image.isNull())
        return false;
    const QString name = Gui::FromPath(path);
    const bool bmp = name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, bmp ? "BMP" : "PNG")) {
        ShowFileError(path, EIO);
        return false;
    }
    return WriteFileSafely(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// ---- The transponder chart ----

TChart1::TChart1(QWidget* owner) : TChart(owner) {
    XLabel->setText(QStringLiteral("Transponder:"));
}

TChart* OpenChart(QWidget* owner, multiplot_parms_struct record,
                  const std::function<void(TChart&)>& adjust) {
    auto* chart = new TChart1(owner);
    if (!chart->InitialiseChart(std::move(record))) {
        delete chart;
        return nullptr;
    }
    if (adjust)
        adjust(*chart);
    chart->show();
    return chart;
}
