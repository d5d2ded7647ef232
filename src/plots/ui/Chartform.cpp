/*
 * Builds and runs a chart window: a menu bar, a tool bar that wraps into rows, a strip of Y labels
 * beside a scrolling canvas of plot rows, and an info panel with series and scale boxes.
 * InitialiseChart must run once before the window is shown: it reads the stored settings, places
 * the window and builds model_ from the record. showEvent then builds the first page of SinglePlot
 * rows. GotoPlot and SetPlotsPerScreen rebuild rows when the page changes, and resize and state
 * changes go through FormResize, which arms Clock so that RedrawPlots rebuilds once. Closing
 * writes the settings and attributes, and the destructor writes them if the window was never
 * closed.
 */
#include "plots/ui/Chartform.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Datatable.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Qtdialogutils.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Windowframe.h"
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
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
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
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

using namespace ChartNavigation;

namespace {

// The least width of the Y-label strip, used at set-up and as the floor when FitOrdinateStrip
// sizes the strip to its labels.
constexpr int kOrdinateWidth = 65;
// The widest the Y-label strip grows to fit its labels.
constexpr int kMaxOrdinateWidth = 200;
// The fixed height of the info panel below the plot area.
constexpr int kInfoHeight = 85;

// Lays its widgets out left to right in rows as wide as it is: a control that does not fit
// the row starts the next, so every control stays in sight at every width.
class WrappingLayout : public QLayout {
public:
    // Passing the parent makes Qt install this layout on that widget, so building one is enough to
    // make it the bar's layout.
    explicit WrappingLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(2, 1, 2, 1);
        setSpacing(1);
    }
    // The qualified call avoids virtual dispatch during destruction; the layout owns its items and
    // deletes each one.
    ~WrappingLayout() override {
        while (QLayoutItem* item = WrappingLayout::takeAt(0))
            delete item;
    }
    // Items are kept in insertion order, which is also the left-to-right order in which they are
    // placed.
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    // The layout never asks for more room than its rows need, so the column gives spare height to
    // the plot area instead.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass as placement but without moving anything, so the parent learns how many
    // rows the tools take at a given width.
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }
    // One row.
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : items_) {
            width += item->sizeHint().width() + spacing();
            height = std::max(height, item->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
    }
    // The widest control alone.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : items_)
            size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
        const QMargins m = contentsMargins();
        return size.grownBy(m);
    }

private:
    // The height the rows take at rect's width; with apply, the controls are placed.
    int Arrange(const QRect& rect, bool apply) const {
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        int x = area.x();
        int y = area.y();
        int rowHeight = 0;
        for (QLayoutItem* item : items_) {
            const QSize hint = item->sizeHint();
            // The first control on a row never wraps, even when it is wider than the row; without
            // this test it would start a new row and leave an empty one. Example: three 40-wide
            // buttons, spacing 1, margins 2, width 90: the area spans x 2 to 88; the first sits at
            // 2, the second at 43 and ends at 83, and the third would end at 124, so it wraps.
            if (x > area.x() && x + hint.width() > area.x() + area.width()) {
                x = area.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing();
            rowHeight = std::max(rowHeight, hint.height());
        }
        // The height is measured from rect's top, with the top margin carried by area.y and the
        // bottom margin added here. Continuing the example with 22-high buttons: y starts at 1,
        // becomes 24 after the wrap, and the result is 24 + 22 + 1 = 47.
        return y + rowHeight - rect.y() + m.bottom();
    }

    // Owned items; takeAt hands ownership back to the caller.
    std::vector<QLayoutItem*> items_;
};

// The window's column: tool bar, plot area, info panel. Its least height counts the rows a
// wrapping tool bar takes at the column's least width (Qt's own least size of a window counts
// every widget at its least height, one row of tools), so at the window's least size the plot
// area and the info panel keep their room beside a tool bar of two rows and never overlap.
class ChartColumnLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    // Example: if the tool bar's least height is 24 (one row) but at the column's least width it
    // takes two rows, heightForWidth gives 47, so 23 is added to the column's least height.
    QSize minimumSize() const override {
        QSize size = QVBoxLayout::minimumSize();
        const QMargins m = contentsMargins();
        const int width = size.width() - m.left() - m.right();
        int extra = 0;
        for (int i = 0; i < count(); ++i) {
            const QLayoutItem* item = itemAt(i);
            // Hidden items and items without height-for-width keep the base layout's own count.
            if (item->isEmpty() || !item->hasHeightForWidth())
                continue;
            extra += std::max(0, item->heightForWidth(width) - item->minimumSize().height());
        }
        size.rheight() += extra;
        return size;
    }
};

// Adds the button to the bar's layout, so the bar must already have one. No focus, so navigation
// keys stay with the window.
QToolButton* MakeButton(QWidget* bar, const char* text, const char* hint, bool checkable = false) {
    auto* b = new QToolButton(bar);
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(hint));
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    bar->layout()->addWidget(b);
    return b;
}

void AddSeparator(QWidget* bar) {
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // The height matches a default tool button's hint, taken from a temporary button, so
    // separators line up with the buttons on any style.
    line->setFixedSize(8, QToolButton().sizeHint().height());
    bar->layout()->addWidget(line);
}

QLabel* MakeLabel(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

// The per-user configuration folder, which ChartSettingsPath may choose for the settings file.
std::string UserConfigFolder() {
    return Gui::ToPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// Uses the primary screen's available area, or a 1024 by 768 area when there is no screen.
ChartWorkArea WorkArea() {
    ChartWorkArea work;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    work.top = r.top();
    work.left = r.left();
    // QRect's right and bottom are inclusive, so one is added to make exclusive edges: a 1920-wide
    // area at x 0 has right() 1919 and gives right 1920.
    work.bottom = r.bottom() + 1;
    work.right = r.right() + 1;
    return work;
}

} // namespace

// ---- Construction ----

TChart::TChart(QWidget* owner) : XForm(owner, Qt::Window) {
    // Closing deletes the window, which runs the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessaline Lodrex"));
    setSizeGripEnabled(false);
    // Colours for one series until InitialiseChart builds the model from the record.
    model_.colours = DefaultChartColours(1);
    BuildForm();
    resize(1085, 443);
}

// A chart that was never initialised writes no settings and leaves the open counter alone.
TChart::~TChart() {
    // A chart destroyed with its owner, never closed, still leaves its settings behind.
    if (initialised_ && !settingsWritten_)
        WriteSettings();
    // The counter in the record was presumably incremented by whoever opened the chart; each
    // initialised chart decrements it once here.
    if (initialised_ && model_.parms.open_counter)
        --*model_.parms.open_counter;
    FreeRows();
}

void TChart::BuildForm() {
    // The custom column layout keeps the plot area and info panel clear of a wrapped tool bar at
    // the window's least size.
    auto* layout = new ChartColumnLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus();
    // setMenuBar places the menu bar above the column and outside its items.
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
    // The canvas is not resized with the viewport: RebuildRows and FitOrdinateStrip size it to the
    // rows, and the scroll area scrolls it sideways when zoomed.
    PlotBox->setWidgetResizable(false);
    PlotBox->setCursor(Qt::CrossCursor);
    // The navigation keys are the window's: a focused scroll area would take
    // the arrows and Page keys for scrolling.
    PlotBox->setFocusPolicy(Qt::NoFocus);
    PlotCanvas = new QWidget;
    PlotCanvas->setAutoFillBackground(true);
    PlotBox->setWidget(PlotCanvas);
    // Mouse events on the plot area reach this window's event filter before the scroll area sees
    // them.
    PlotBox->viewport()->installEventFilter(this);
    // With tracking on, the scroll value changes while the bar is dragged, not only on release.
    PlotBox->horizontalScrollBar()->setTracking(true);
    middle->addWidget(PlotBox, 1);
    layout->addLayout(middle, 1);

    BuildInfoPanel();
    layout->addWidget(Info);

    // A tool-tip style label that ignores mouse input, so hovering over it never steals events
    // from the plots.
    hint_window = new QLabel(this, Qt::ToolTip | Qt::WindowTransparentForInput);
    hint_window->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_window->setFont(QFont(QStringLiteral("Arial")));
    hint_window->setStyleSheet(QStringLiteral("background: #ffffe1; color: black;"));
    hint_window->hide();

    Clock = new QTimer(this);
    // FormResize starts Clock and RedrawPlots stops it. Because start() restarts a running timer,
    // a burst of resize events ends in a single rebuild.
    Clock->setInterval(1);
    connect(Clock, &QTimer::timeout, this, &TChart::RedrawPlots);
    ZoomTimer = new QTimer(this);
    // While a step button is held, StepTimerTick repeats the step every 10 ms.
    ZoomTimer->setInterval(10);
    connect(ZoomTimer, &QTimer::timeout, this, &TChart::StepTimerTick);
}

void TChart::BuildToolBar() {
    ToolBar = new QWidget(this);
    // The layout installs itself on ToolBar through its constructor, and MakeButton adds to it.
    new WrappingLayout(ToolBar);
    CloseBtn = MakeButton(ToolBar, "Exit", "Exit");
    PrintBtn = MakeButton(ToolBar, "Print", "Print Highlighted Plot");
    AddSeparator(ToolBar);
    ZoomInBtn = MakeButton(ToolBar, "Zoom+", "Zoom In");
    ZoomOutBtn = MakeButton(ToolBar, "Zoom-", "Zoom Out");
    ZoomOriginalBtn = MakeButton(ToolBar, "1:1", "Zoom Original");
    ZoomWindowBtn = MakeButton(ToolBar, "[ ]", "Enable Zoom Window", true);
    ZoomInYBtn = MakeButton(ToolBar, "Y+", "Zoom In Y");
    ZoomOutYBtn = MakeButton(ToolBar, "Y-", "Zoom Out Y");
    ZoomInXBtn = MakeButton(ToolBar, "X+", "Zoom In X");
    ZoomOutXBtn = MakeButton(ToolBar, "X-", "Zoom Out X");
    // MakeButton reads its text as Latin-1, which would garble these UTF-8 bytes, so the arrow
    // texts are set again below.
    BitBtn1 = MakeButton(ToolBar, "\xE2\x86\x91", "Pan Up");
    BitBtn2 = MakeButton(ToolBar, "\xE2\x86\x93", "Pan Down");
    LeftBtn = MakeButton(ToolBar, "\xE2\x86\x90", "Pan Left");
    RightBtn = MakeButton(ToolBar, "\xE2\x86\x92", "Pan Right");
    // The arrows are UTF-8; the hints stay Latin-1.
    BitBtn1->setText(QString::fromUtf8("\xE2\x86\x91"));
    BitBtn2->setText(QString::fromUtf8("\xE2\x86\x93"));
    LeftBtn->setText(QString::fromUtf8("\xE2\x86\x90"));
    RightBtn->setText(QString::fromUtf8("\xE2\x86\x92"));
    AddSeparator(ToolBar);
    UpBtn = MakeButton(ToolBar, "Up", "Plot Up");
    DownBtn = MakeButton(ToolBar, "Down", "Plot Down");
    PageUpBtn = MakeButton(ToolBar, "PgUp", "Page Up");
    PageDownBtn = MakeButton(ToolBar, "PgDn", "Page Down");
    AddSeparator(ToolBar);
    Shot_TimeBtn = MakeButton(ToolBar, "X=T", "X=Time", true);
    DeltaBtn = MakeButton(ToolBar, "Delta", "Delta", true);
    ROCBtn = MakeButton(ToolBar, "ROC", "Rate of Change", true);
    AccBtn = MakeButton(ToolBar, "Acc", "Acceleration", true);
    // The button text shows the polynomial order, and SetPolyOrderPosition keeps it in step.
    PolyDeltaBtn = MakeButton(ToolBar, "5", "Polynomial Delta", true);
    DPolyOrderUp = MakeButton(ToolBar, "\xE2\x96\xB4", "Polynomial order up");
    DPolyOrderDown = MakeButton(ToolBar, "\xE2\x96\xBE", "Polynomial order down");
    // Set again as UTF-8, for the same reason as the arrows.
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
    // The index in this array is the tag passed to StartStep and ZoomStep, so reordering it
    // changes what each button does.
    const QToolButton* steps[8] = {ZoomInYBtn, ZoomOutYBtn, ZoomInXBtn, ZoomOutXBtn,
                                   BitBtn1,    BitBtn2,     LeftBtn,    RightBtn};
    for (int tag = 0; tag < 8; ++tag) {
        // Pressing starts the repeat and releasing stops it; clicked adds one step on the active
        // plot, so a short click still moves once.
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
    // The group makes the counts exclusive. Item n-1 holds count n, an indexing that
    // InitialiseChart and ViewPlotsperScreenClick rely on.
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
    // The tag t is the position in hotkeyItems, passed to HotkeysClick.
    for (int t = 0; t < 4; ++t)
        connect(HotkeysMenu->addAction(QString::fromLatin1(hotkeyItems[t])), &QAction::triggered,
                this, [this, t] { HotkeysClick(t); });
    // The Hotkeys submenu is built but hidden from the Options menu.
    HotkeysMenu->menuAction()->setVisible(false);
    MouseWheelMenu = OptionsMenu->addMenu(QStringLiteral("Mouse Wheel"));
    auto* wheelGroup = new QActionGroup(this);
    PlotUpDown1 = MouseWheelMenu->addAction(QStringLiteral("Plot Up/Down"));
    PageUpDown1 = MouseWheelMenu->addAction(QStringLiteral("Page Up/Down"));
    for (QAction* a : {PlotUpDown1, PageUpDown1}) {
        a->setCheckable(true);
        wheelGroup->addAction(a);
    }
    // The wheel modes are exclusive, and page up/down is checked at start.
    PageUpDown1->setChecked(true);
    connect(LoadPaletteItem, &QAction::triggered, this, &TChart::LoadPaletteClick);
    connect(SavePaletteItem, &QAction::triggered, this, &TChart::SavePaletteClick);

    // The pop-up of a right click on a plot.
    PlotPopup = new QMenu(this);
    // A disabled first entry; its text is left empty here.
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
    // Set every time the pop-up closes, whether or not an entry was chosen.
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
    // A least width keeps the columns from shifting as the value texts change length.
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
    // The box has no layout: the All button sits at a fixed spot near its right edge (360 - 45 =
    // 315), and the series boxes built in InitialiseChart are placed inside it.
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
    // The value and min/max fields start hidden and are shown as the chosen scale mode needs.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ScaleByValueLabel, ScaleByValue, ScaleMinLabel, ScaleMin, ScaleMaxLabel, ScaleMax})
        w->hide();
    connect(ScaleBy, &QComboBox::currentIndexChanged, this, &TChart::SelectScaleClick);
    connect(ApplyScaleSelectedBtn, &QPushButton::clicked, this,
            [this] { ApplyScaleBtnClick(false); });
    connect(ApplyScaleAllBtn, &QPushButton::clicked, this, [this] { ApplyScaleBtnClick(true); });
    // Return in any scale field applies the scale to the selected plot only.
    for (QLineEdit* e : {ScaleByValue, ScaleMin, ScaleMax})
        connect(e, &QLineEdit::returnPressed, this, [this] { ApplyScaleBtnClick(false); });
    row->addWidget(ScaleBox);
}

// ---- Set-up ----

bool TChart::InitialiseChart(multiplot_parms_struct record) {
    // Set-up runs once per window. A second call, or a record that PrepareChartRecord rejects,
    // returns false and leaves the window unset.
    if (initialised_)
        return false;
    // The guard shows the hourglass for the whole set-up and restores the cursor on every return
    // path.
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // Makes the first FormResize only record the window state instead of rebuilding.
    setting_up_ = true;
    if (!PrepareChartRecord(record))
        return false;
    setWindowTitle(Gui::FromBytes(record.caption));
    const ChartWorkArea work = WorkArea();
    const std::string path =
        ChartSettingsPath(record.settings_path, ApplicationFolder(), UserConfigFolder());
    // The settings may change the record, including its placement, before the model is built from
    // it.
    const ChartSettingsResult settings = ReadChartSettings(path, work, record);
    // The Series box shows only for several series. It is settled before the window is placed:
    // the layout's minimum width at placement counts every box not hidden, and a box still to
    // be hidden would widen a stored size that the finished window can take.
    SeriesBox->setVisible(record.num_series > 1);
    // The window takes its placement before the plot area is measured.
    const window_placement_struct& wp = record.placement;
    Gui::PlaceOuterRect(*this,
                        QRect(wp.Left, wp.Top, std::max(wp.Width, 200), std::max(wp.Height, 200)));
    if (settings.apply_state && wp.State == kChartStateMaximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    // Lays out the column now, so that PlotAreaWidth and PlotAreaHeight measure the placed window
    // for MakeChartModel.
    layout()->activate();
    // Runs before initialised_ is set, so it only sets the order and the button text and never
    // redraws.
    SetPolyOrderPosition(record.poly_order);

    // The record is moved into the model; from here on, model_.parms holds the settings.
    model_ = MakeChartModel(std::move(record), PlotAreaWidth(), PlotAreaHeight());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    initialised_ = true;
    const int rows = model_.plots_per_screen;
    PlotBox->setMinimumHeight(MinimumPlotAreaHeight(rows));
    // Only a count within the menu's range gets its item checked.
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
        // Each entry passes its position in the list from ColourMenuItems.
        connect(a, &QAction::triggered, this, [this, item] { ViewColourClick(item); });
        ColourItems.push_back(a);
    }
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
    // A chart without nominal values also clears a check that may have been left on.
    if (!model_.HasNominal())
        NominalBtn->setChecked(false);

    ApplyBackgroundColour();
    PlotBox->viewport()->setAutoFillBackground(true);

    LoadPlotAttributes(model_);
    SetZoomButtons(ZoomOriginal(model_.unzoomed_width));
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    // The form's least size is known only now that its rows and series boxes are built: the
    // window opens whole on the work area at the size it will take.
    if (!(windowState() & Qt::WindowMaximized)) {
        QRect outer = Gui::OuterRect(*this);
        outer.setSize(
            size().expandedTo(minimumSizeHint()).grownBy(Gui::ExpectedFrameMargins(*this)));
        const QRect fitted = Gui::FitInside(outer, Gui::WorkAreaFor(outer));
        if (fitted != outer)
            Gui::PlaceOuterRect(*this, fitted);
    }
    return true;
}

// Any entry outside the colour list gives colour 0.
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

// A linear search over the rows on screen; null when the plot is not on the current page.
SinglePlot* TChart::Row(int plot) const {
    for (SinglePlot* row : rows_)
        if (row && row->PlotIndex() == plot)
            return row;
    return nullptr;
}

// When several buttons are checked, the first match wins: ROC, then acceleration, then delta, then
// polynomial delta.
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

// Orders outside 1 to kMaxPolyOrder are ignored.
void TChart::SetPolyOrderPosition(int position) {
    if (position < 1 || position > kMaxPolyOrder)
        return;
    DPolyOrderPosition = position;
    PolyDeltaBtn->setText(QString::number(position));
    // Changing the order while polynomial delta is shown applies the new order through the same
    // handler as the mode buttons.
    if (initialised_ && PolyDeltaBtn->isChecked())
        ROCDeltaBtnClick(PolyDeltaBtn);
}

// ---- Life cycle ----

void TChart::showEvent(QShowEvent* event) {
    XForm::showEvent(event);
    // Runs once: after the first show, rows exist and later shows return here.
    if (!initialised_ || !rows_.empty())
        return;
    // The window may have been sized since set-up: the first rows fit the plot area as shown.
    layout()->activate();
    // The widths are recomputed from the plot area as shown, since the window may have been
    // resized or maximised after set-up.
    model_.unzoomed_width = model_.row_width = UnzoomedWidth(PlotAreaWidth());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    // With no rows yet, GotoPlot always builds the first page, here starting at plot 0.
    GotoPlot(0);
    // The window holds the focus from the start, so the keys navigate at once
    // (the first control in the tab order would take it otherwise).
    setFocus(Qt::ActiveWindowFocusReason);
    if (model_.parms.list_open)
        ViewListClick();
    // On this first call setting_up_ is still set, so FormResize only records the window state and
    // clears the flag.
    FormResize();
    if (!model_.attributes_loaded)
        ApplySeriesSelectedBtnClick(true);
}

void TChart::closeEvent(QCloseEvent* event) {
    if (initialised_) {
        // Saving here marks the settings as written, so the destructor that follows the close does
        // not write them again.
        SaveAttributeFile(model_);
        WriteSettings();
    }
    if (list_window_)
        list_window_->close();
    if (legend_)
        legend_->close();
    // The data tables stay on top of every window: none outlives its chart on screen.
    for (TDataTable* table : findChildren<TDataTable*>(Qt::FindDirectChildrenOnly))
        table->close();
    // Emitted before the base close handling, which then deletes the window through
    // WA_DeleteOnClose.
    emit ChartClosed();
    XForm::closeEvent(event);
}

void TChart::WriteSettings() {
    settingsWritten_ = true;
    multiplot_parms_struct& p = model_.parms;
    const Qt::WindowStates state = windowState();
    // A maximised state wins over a minimised one when both flags are set.
    p.placement.State = state & Qt::WindowMaximized   ? kChartStateMaximised
                        : state & Qt::WindowMinimized ? kChartStateMinimised
                                                      : kChartStateNormal;
    // Only a normal window stores its rectangle, so a maximised or minimised chart keeps the last
    // normal placement for the next opening.
    if (p.placement.State == kChartStateNormal) {
        const QRect g = Gui::OuterRect(*this);
        p.placement.Top = g.top();
        p.placement.Left = g.left();
        p.placement.Height = g.height();
        p.placement.Width = g.width();
    }
    p.poly_order = DPolyOrderPosition;
    // The list window pointer is cleared by ListWindowClosed, so a non-null pointer means the list
    // is open now.
    p.list_open = list_window_ != nullptr;
    // A settings file kept in the per-user folder needs that folder.
    QDir().mkpath(QFileInfo(Gui::FromPath(p.settings_path)).absolutePath());
    WriteChartSettings(p);
}

// Called when the list window closes, so closeEvent and GotoPlot no longer use it.
void TChart::ListWindowClosed() {
    list_window_ = nullptr;
}

// Called when the legend closes, so SetPlotActive stops refreshing it and closeEvent skips it.
void TChart::LegendClosed() {
    legend_ = nullptr;
}

// ---- Rows ----

int TChart::PlotAreaWidth() const {
    // The plot area's width without the scroll area's frame; the row widths are derived from it.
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
    // Horizontal scrolling is switched on only as needed; the vertical bar is always off because
    // rows page instead of scrolling.
    PlotBox->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// The chart owns its rows and deletes each one.
void TChart::FreeRows() {
    for (SinglePlot* row : rows_)
        delete row;
    rows_.clear();
}

SinglePlot* TChart::CreatePlotImage(int plot, int top) {
    auto* row = new SinglePlot(this, PlotCanvas, OrdinatePanel);
    // A failed set-up still places the row; the failure is reported once for the whole page by
    // ReportPolyFailure.
    if (!row->model.SetUp(model_, plot, false, false, CurrentMode()))
        polyFailed_ = true;
    row->Place(top, model_.row_width, model_.row_height);
    return row;
}

void TChart::RebuildRows() {
    FreeRows();
    const int rows = model_.plots_per_screen;
    // The canvas is at least 1 by 1 even with a zero row width or height.
    PlotCanvas->resize(std::max(model_.row_width, 1), std::max(rows * model_.row_height, 1));
    for (int i = 0; i < rows; ++i) {
        const int plot = model_.first_visible + i;
        // The last page can be short: with 10 plots, first_visible 8 and 4 rows per screen, only
        // plots 8 and 9 get rows.
        if (plot >= model_.NumPlots())
            break;
        rows_.push_back(CreatePlotImage(plot, i * model_.row_height));
        DrawPlot(plot);
    }
    // One error box for the whole rebuild, however many rows failed.
    ReportPolyFailure();
}

void TChart::RequestOrdinateFit(const SinglePlotModel& row) {
    // Requests coalesce: while a fit is pending, later requests are dropped, since the fit
    // measures every row anyway.
    if (ordinateFitPending_)
        return;
    const int now = OrdinatePanel->width();
    const int need = OrdinateWidthNeeded(row, PaintStyle(false).font);
    // A fit is scheduled only when the strip can move toward the need: at 65 wide needing 90 it
    // grows, at 200 needing 250 nothing is done, and at 90 needing 70 it shrinks.
    if ((need > now && now < kMaxOrdinateWidth) || (need < now && now > kOrdinateWidth)) {
        ordinateFitPending_ = true;
        // Deferred to the event loop, so the strip is not resized while the row that asked is
        // still drawing.
        QTimer::singleShot(0, this, &TChart::FitOrdinateStrip);
    }
}

void TChart::FitOrdinateStrip() {
    ordinateFitPending_ = false;
    if (!initialised_ || rows_.empty())
        return;
    // The widest label among the rows on screen, kept within 65 to 200.
    int need = kOrdinateWidth;
    const QFont font = PaintStyle(false).font;
    for (SinglePlot* row : rows_)
        need = std::max(need, OrdinateWidthNeeded(row->model, font));
    need = std::min(need, kMaxOrdinateWidth);
    if (need == OrdinatePanel->width())
        return;
    OrdinatePanel->setFixedWidth(need);
    layout()->activate();
    // A changed strip changes the plot area's width, so the unzoomed and maximum widths are
    // recomputed; a zoomed chart keeps its row width.
    model_.unzoomed_width = UnzoomedWidth(PlotAreaWidth());
    model_.max_width = MaxRowWidth(model_.parms.x_extent, model_.unzoomed_width);
    if (!model_.zoomed) {
        model_.row_width = model_.unzoomed_width;
        ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    }
    // The scroll offset is saved before the canvas resize, which could clamp it.
    const int scroll = ScrollPosition();
    PlotCanvas->resize(std::max(model_.row_width, 1),
                       std::max(model_.plots_per_screen * model_.row_height, 1));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->Place(static_cast<int>(i) * model_.row_height, model_.row_width,
                        model_.row_height);
        DrawPlot(rows_[i]->PlotIndex());
    }
    SetScrollPosition(scroll);
}

void TChart::ReportPolyFailure() {
    if (!polyFailed_)
        return;
    // Cleared before the box is shown, so each failure is reported once.
    polyFailed_ = false;
    ErrorBox(PolyFitFailureText());
}

void TChart::RedrawRowsOnScreen() {
    for (SinglePlot* row : rows_)
        DrawPlot(row->PlotIndex());
}

void TChart::UpdateNavigationButtons() {
    // The button states come from the active plot's position among all plots and the page size.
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
    // At most one row stays marked active, the one for the new plot.
    for (SinglePlot* row : rows_)
        if (row->Active() && row->PlotIndex() != plot)
            row->SetActive(false);
    model_.active_plot = plot;
    if (SinglePlot* row = Row(plot)) {
        row->SetActive(true);
        // The combo is set silently and SelectScaleClick is then called once, so the scale fields
        // follow the plot's scale mode without the combo's signal applying a scale.
        const bool old = ScaleBy->blockSignals(true);
        ScaleBy->setCurrentIndex(model_.plot_parms[static_cast<std::size_t>(plot)].scale_mode);
        ScaleBy->blockSignals(old);
        SelectScaleClick();
        SyncSeriesCheckBoxes(plot);
    }
    // An open legend is rebuilt for the newly active plot.
    if (legend_)
        OverlayKeyClick();
}

void TChart::GotoPlot(int plot) {
    if (!initialised_)
        return;
    // The target is kept within 0 to the last plot.
    plot = std::clamp(plot, 0, model_.NumPlots() - 1);
    const int scroll = ScrollPosition();
    const PageChange change = GotoPlotPaging(plot, model_.active_plot, model_.first_visible,
                                             model_.plots_per_screen, model_.NumPlots());
    // A page change, or no rows at all, rebuilds the page around the target; otherwise the rows
    // stay and only the active row changes.
    if (change.page || rows_.empty()) {
        FreeRows();
        model_.first_visible = change.firstVisible;
        model_.active_plot = model_.hot_plot = plot;
        // The offset is cleared for the rebuild and then restored, so a zoomed chart keeps its
        // horizontal view across pages.
        SetScrollPosition(0);
        RebuildRows();
        SetScrollPosition(scroll);
    }
    // Paged or not, the plot becomes active the one way: its scale and series boxes, and the
    // legend of its overlays.
    SetPlotActive(plot);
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
    // Asking for the current count changes nothing.
    if (count == model_.plots_per_screen)
        return;
    // The count may be lowered by ClampRowsPerScreen to suit the number of plots, and the page is
    // then chosen so the active plot can stay in view.
    const int rows = ClampRowsPerScreen(count, model_.NumPlots());
    FreeRows();
    model_.plots_per_screen = rows;
    model_.first_visible =
        FirstVisibleForRows(model_.active_plot, model_.first_visible, rows, model_.NumPlots());
    // The window grows when the rows would be too low to read.
    PlotBox->setMinimumHeight(MinimumPlotAreaHeight(rows));
    // Layout runs after the new least height, so the row height is computed from the plot area as
    // it will be.
    layout()->activate();
    model_.row_height = RowHeight(PlotAreaHeight(), rows, model_.zoomed);
    RebuildRows();
    // If the active plot is not on the new page, the page's first plot becomes active.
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
    // Checks the item for the count actually shown, which can differ from the count stored above
    // when SetPlotsPerScreen lowered it.
    PlotsPerScreenItems[static_cast<std::size_t>(rows - 1)]->setChecked(true);
}

// Run by Clock after resizes: rebuilds every row at the new size, keeps the scroll offset and
// stops the timer, so it runs once per burst.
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
    // The first call after set-up only records the state.
    if (setting_up_) {
        lastWindowState_ = state;
        setting_up_ = false;
        return;
    }
    // Minimising changes nothing and is noted, so that restoring to the same state as before skips
    // the rebuild, since the geometry is unchanged.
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
    // Zoomed rows keep their width and get a new height; unzoomed rows take the new plot area
    // width.
    if (model_.zoomed) {
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, true);
    } else {
        model_.row_width = model_.unzoomed_width;
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
        ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
    }
    // A minimised window has already returned above, so this records the rectangle of a normal
    // window for the settings.
    if (!(state & Qt::WindowMaximized)) {
        const QRect g = Gui::OuterRect(*this);
        model_.parms.placement.Top = g.top();
        model_.parms.placement.Left = g.left();
        model_.parms.placement.Height = g.height();
        model_.parms.placement.Width = g.width();
    }
    // The rebuild is deferred to Clock, so repeated resizes lead to one RedrawPlots.
    Clock->start();
}

void TChart::resizeEvent(QResizeEvent* event) {
    XForm::resizeEvent(event);
    // Resizes during set-up, before the first rows exist, are ignored; showEvent sizes the rows
    // itself.
    if (initialised_ && !rows_.empty())
        FormResize();
}

void TChart::changeEvent(QEvent* event) {
    XForm::changeEvent(event);
    // No hint stays over other windows or over a dialog opened from here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        hint_window->hide();
    if (event->type() == QEvent::WindowStateChange && initialised_ && !rows_.empty())
        FormResize();
}

// ---- The transponder chart ----

TChart1::TChart1(QWidget* owner) : TChart(owner) {
    // The X coordinate in the info panel is labelled as a transponder.
    XLabel->setText(QStringLiteral("Transponder:"));
}

// Returns null and deletes the chart when set-up fails. Otherwise the chart deletes itself on
// close, so callers must not delete it.
TChart* OpenChart(QWidget* owner, multiplot_parms_struct record,
                  const std::function<void(TChart&)>& adjust) {
    auto* chart = new TChart1(owner);
    if (!chart->InitialiseChart(std::move(record))) {
        delete chart;
        return nullptr;
    }
    // The adjustment runs after set-up but before showing, so whatever it changes is in place when
    // showEvent builds the first rows.
    if (adjust)
        adjust(*chart);
    chart->show();
    return chart;
}
