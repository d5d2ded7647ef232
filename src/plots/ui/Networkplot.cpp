/*
 * Shows a survey network in its own window, with menus, a toolbar of toggles and zoom buttons,
 * receiver and observation counts, an ellipse legend, a drawing canvas and a status bar that wraps
 * onto more rows as needed. DrawPlot copies the toolbar switches into model_, has the model build
 * a display list for the surface, and paints that list into picture_, which the canvas draws at
 * PictureOrigin. Large surveys are built and painted on a helper thread through RunAside while the
 * window keeps handling events other than user input. While busy_ has an open scope, redraw
 * requests are only recorded, and one redraw runs once the last scope ends. Preview, print and
 * save reuse PaintPage with page sizes, and canvas mouse events, converted to picture coordinates,
 * drive panning, box zoom, measuring and hints.
 */
#include "plots/ui/Networkplot.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Elidedlabel.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Windowframe.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Plotpainter.h"
#include "plots/ui/Preview.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// Design size of the window, passed with the stored placement to PlacePlotWindow.
constexpr int kDesignWidth = 760;
constexpr int kDesignHeight = 390;
// Height of one toolbar row. Each further row adds kToolRowHeight - 4, so two rows are 30 + 26 =
// 56 px high.
constexpr int kToolRowHeight = 30;

// Makes a tool button with ToolBar as parent and adds it to row. Adding it to the layout reparents
// it to the widget that owns the layout, which is ButtonPanel. `down` sets the initial check,
// which only matters when `checkable` is true.
QToolButton* Button(QWidget* parent, QHBoxLayout* row, const char* name, const char* text,
                    const char* hint, bool checkable, bool down) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(hint));
    b->setCheckable(checkable);
    b->setChecked(down);
    // Clicking a button does not take keyboard focus from the window.
    b->setFocusPolicy(Qt::NoFocus);
    // As narrow as the text allows: the counts and the legend share the row.
    b->setFixedWidth(std::max(22, b->fontMetrics().horizontalAdvance(b->text()) + 10));
    row->addWidget(b);
    return b;
}

// A label that reports clicks.
class ClickLabel : public Gui::ElidedLabel {
public:
    // click_ is called on every press, so it must hold a target.
    ClickLabel(QWidget* parent, std::function<void()> click)
        : Gui::ElidedLabel(parent), click_(std::move(click)) {}

protected:
    // A press with any mouse button runs click_, and the event is not passed to the base label.
    void mousePressEvent(QMouseEvent*) override { click_(); }

private:
    std::function<void()> click_;
};

// Turns a label into a 12 x 12 colour patch. The palette's Window colour is painted only because
// auto-fill is switched on.
void Swatch(QLabel* l, TColor colour) {
    l->setFixedSize(12, 12);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, ColourToQColor(colour));
    l->setPalette(p);
}

// Geometry of the primary screen, or 1920 x 1080 when there is no screen.
QRect ScreenRect() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1920, 1080);
}

// How long the window's events may run at a time while a picture is drawn
// beside them (ms).
constexpr int kDrawAsideEventsMs = 20;

} // namespace

// sources, transponders and observations are dereferenced, so they must not be null. placement may
// be null, in which case nothing is stored.
TNetworkPlot::TNetworkPlot(QWidget* owner, window_placement_struct* placement,
                           SourceVector* sources, ReceiverVector* transponders,
                           ObservationVector* observations)
    : QWidget(owner, Qt::Window), model_(*sources, *transponders, *observations),
      placement_(placement), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      zoomClock_(std::make_unique<QElapsedTimer>()) {
    setObjectName(QStringLiteral("NetworkPlot"));
    setWindowTitle(QString::fromLatin1(kPlotWindowCaption));
    setAttribute(Qt::WA_DeleteOnClose, true);
    // A redraw asked while busy runs once when the last busy scope ends.
    busy_.when_free = [this] {
        // The redraw is queued through the event loop instead of running inside the code that
        // closes the last busy scope. QPointer skips it if the window, deleted on close, is
        // already gone.
        if (redrawPending_)
            QTimer::singleShot(0, this, [p = QPointer<TNetworkPlot>(this)] {
                if (p)
                    p->RunPendingRedraw();
            });
    };
    BuildControls();
    // With no printer set up, pages are A4 (the preview's proportions too).
    if (Gui::NoPrinterSetUp())
        printer_->setPageSize(QPageSize(QPageSize::A4));
    // Fires every 10 ms while a zoom button is held. ZoomTimerTick catches up on steps by elapsed
    // time, not by the number of ticks.
    zoomTimer_ = new QTimer(this);
    zoomTimer_->setInterval(10);
    connect(zoomTimer_, &QTimer::timeout, this, [this] { ZoomTimerTick(); });
    // Placement on the work area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, a 1920 x 1080 work area is assumed.
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // QRect::right() and bottom() are the last pixel, so adding 1 gives exclusive edges. For
    // example, a 1920-wide area spans 0 .. 1919, which gives right = 1920.
    WorkArea area{a.left(), a.top(), a.right() + 1, a.bottom() + 1};
    // With no placement record, a never-set placement is passed, so PlacePlotWindow works from the
    // design size alone.
    const window_placement_struct stored =
        placement_ ? *placement_ : window_placement_struct{0, kPlacementNeverSet};
    const WindowRect r = PlacePlotWindow(stored, area, kDesignWidth, kDesignHeight, true);
    Gui::PlaceOuterRect(*this, QRect(r.left, r.top, r.width, r.height));
}

// Stores the final geometry, then restores State and Visible to their values from before the
// store, so closing does not change those two fields.
TNetworkPlot::~TNetworkPlot() {
    if (placement_) {
        const window_placement_struct keep = *placement_;
        StoreWindowPlacement(*this, placement_);
        placement_->State = keep.State;
        placement_->Visible = keep.Visible;
    }
}

void TNetworkPlot::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    outer->setMenuBar(menuBar);
    QMenu* options = menuBar->addMenu(QStringLiteral("Options"));
    // The five output actions are kept as members and wired up just below.
    const PlotOutputActions outputs = AddPlotOutputMenus(options);
    SavePreview = outputs.save_preview;
    Save = outputs.save;
    PrintPreview = outputs.print_preview;
    Print = outputs.print;
    PrinterSetup = outputs.printer_setup;
    connect(SavePreview, &QAction::triggered, this, [this] { SavePreviewClick(); });
    connect(Save, &QAction::triggered, this, [this] { SaveClick(); });
    connect(PrintPreview, &QAction::triggered, this, [this] { PreviewClick(); });
    connect(Print, &QAction::triggered, this, [this] { PrintClick(); });
    connect(PrinterSetup, &QAction::triggered, this, [this] { PrinterSetupClick(); });
    QMenu* colours = options->addMenu(QStringLiteral("Colours"));
    NetworkColours& c = model_.colours;
    // Each item holds a pointer into model_.colours, which stays valid for the window's lifetime.
    // ColourClick writes the chosen colour through that pointer.
    const auto colourItem = [&](const char* text, TColor* target) {
        connect(colours->addAction(QString::fromLatin1(text)), &QAction::triggered, this,
                [this, target] { ColourClick(target); });
    };
    colourItem("Background", &c.background);
    colourItem("Font", &c.font);
    colourItem("Sources", &c.source);
    colourItem("Receivers", &c.receiver);
    // obs is indexed by the good flag: 1 for good observations, 0 for bad.
    colourItem("Good Obs", &c.obs[1]);
    colourItem("Bad Obs", &c.obs[0]);
    Monochrome = colours->addAction(QStringLiteral("Monochrome"));
    Monochrome->setCheckable(true);
    // The triggered signal carries the new check state, which is stored before a full rebuild.
    connect(Monochrome, &QAction::triggered, this, [this](bool on) {
        model_.switches.monochrome = on;
        DrawPlot(true);
    });
    QMenu* labels = options->addMenu(QStringLiteral("Labels"));
    IncreaseSize = labels->addAction(QStringLiteral("Increase Size"));
    // The steps are passed as StepLabelSize takes them: -1 for Increase Size and 1 for Decrease
    // Size.
    connect(IncreaseSize, &QAction::triggered, this, [this] { LabelSizeClick(-1); });
    DecreaseSize = labels->addAction(QStringLiteral("Decrease Size"));
    connect(DecreaseSize, &QAction::triggered, this, [this] { LabelSizeClick(1); });
    ShowToolbar = options->addAction(QStringLiteral("Show Toolbar"));
    ShowToolbar->setCheckable(true);
    ShowToolbar->setChecked(true);
    // Showing or hiding the toolbar changes the canvas height, so the picture is rebuilt for the
    // new box.
    connect(ShowToolbar, &QAction::triggered, this, [this](bool on) {
        ToolBar->setVisible(on);
        DrawPlot(true);
    });
    Exit = options->addAction(QStringLiteral("Exit"));
    connect(Exit, &QAction::triggered, this, &QWidget::close);

    ToolBar = new QWidget(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(kToolRowHeight);
    // The buttons, the counts and the legend side by side where the window
    // is wide enough, else the counts on a second row (ArrangeToolBar).
    toolRows_ = new QGridLayout(ToolBar);
    toolRows_->setContentsMargins(0, 0, 0, 0);
    toolRows_->setSpacing(0);
    ButtonPanel = new QWidget(ToolBar);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* row = new QHBoxLayout(ButtonPanel);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    // The last two arguments are checkable and initially down. ZoomFixedBtn, GoodBtn and
    // EllipseBtn start down.
    TrueScaleBtn = Button(ToolBar, row, "TrueScaleBtn", "1:1", "Both axes same scale", true, false);
    PanBtn = Button(ToolBar, row, "PanBtn", "Pan", "Pan or Zoom (shift)", true, false);
    ZoomFixedBtn = Button(ToolBar, row, "ZoomFixedBtn", "Box", "Fixed Zoom Window", true, true);
    ZoomInBtn = Button(ToolBar, row, "ZoomInBtn", "+", "Zoom In", false, false);
    ZoomOutBtn = Button(ToolBar, row, "ZoomOutBtn", "-", "Zoom Out", false, false);
    ZoomExtentsBtn = Button(ToolBar, row, "ZoomExtentsBtn", "[ ]", "Zoom Extents", false, false);
    SingleRxBtn = Button(ToolBar, row, "SingleRxBtn", "1", "Single Receiver", true, false);
    PlotLabelsBtn = Button(ToolBar, row, "PlotLabelsBtn", "L", "Plot Labels", true, false);
    GoodBtn = Button(ToolBar, row, "GoodBtn", "G", "Plot Good Obs", true, true);
    GoodBtn->setStyleSheet(QStringLiteral("color: green"));
    BadBtn = Button(ToolBar, row, "BadBtn", "B", "Plot Bad Obs", true, false);
    BadBtn->setStyleSheet(QStringLiteral("color: red"));
    EllipseBtn = Button(ToolBar, row, "EllipseBtn", "O", "Plot Ellipses", true, true);
    connect(TrueScaleBtn, &QToolButton::clicked, this, [this] { DrawPlot(false); });
    // Pan and Box are kept opposite. Turning Pan off puts Box down, and clicking Box always leaves
    // it down and Pan up, so Box cannot be released on its own.
    connect(PanBtn, &QToolButton::clicked, this,
            [this](bool on) { ZoomFixedBtn->setChecked(!on); });
    connect(ZoomFixedBtn, &QToolButton::clicked, this, [this](bool on) {
        PanBtn->setChecked(!on);
        ZoomFixedBtn->setChecked(true);
    });
    // Negative steps zoom in and positive steps zoom out. The first step runs at once, the timer
    // adds steps for as long as the button is held, and the view is fixed first.
    const auto zoomPress = [this](double step) {
        zoomStep_ = step;
        model_.View().fixed = true;
        zoomDone_ = 0;
        zoomClock_->start();
        ZoomTimerTick();
        zoomTimer_->start();
    };
    connect(ZoomInBtn, &QToolButton::pressed, this, [zoomPress] { zoomPress(-60); });
    connect(ZoomOutBtn, &QToolButton::pressed, this, [zoomPress] { zoomPress(60); });
    // Releasing stops the timer. The step count is reset on the next press.
    connect(ZoomInBtn, &QToolButton::released, this, [this] { zoomTimer_->stop(); });
    connect(ZoomOutBtn, &QToolButton::released, this, [this] { zoomTimer_->stop(); });
    connect(ZoomExtentsBtn, &QToolButton::clicked, this, [this] { ZoomExtentsClick(); });
    connect(SingleRxBtn, &QToolButton::clicked, this, [this] {
        Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
        DrawPlot(false);
    });
    connect(PlotLabelsBtn, &QToolButton::clicked, this, [this] { PlotLabelsBtnClick(); });
    connect(GoodBtn, &QToolButton::clicked, this, [this] { PlotBtnClick(GoodBtn); });
    connect(BadBtn, &QToolButton::clicked, this, [this] { PlotBtnClick(BadBtn); });
    connect(EllipseBtn, &QToolButton::clicked, this, [this] { PlotBtnClick(EllipseBtn); });
    row->addSpacing(6);
    // Where CountsPanel and LegendPanel sit is decided by ArrangeToolBar from the window width.
    CountsPanel = new QWidget(ToolBar);
    CountsPanel->setObjectName(QStringLiteral("CountsPanel"));
    LegendPanel = new QWidget(ToolBar);
    LegendPanel->setObjectName(QStringLiteral("LegendPanel"));
    row = new QHBoxLayout(CountsPanel);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    // The captions and counts shorten, down to nothing on a narrow window,
    // so that neither they nor a growing count widen the window.
    const auto text = [&row](const char* t) {
        auto* l = new Gui::ElidedLabel(row->parentWidget());
        l->setText(QString::fromLatin1(t));
        l->setMinimumWidth(1);
        row->addWidget(l);
        return l;
    };
    // text adds to whichever layout row holds at the time of the call, because it captures row by
    // reference. These labels go to CountsPanel, and "Ellipse:" later goes to LegendPanel.
    text("Receivers:");
    NumVisNodes = text("0");
    text("Good Obs:");
    NumGoodObs = text("0");
    text("Bad Obs:");
    NumBadObs = text("0");
    row->addStretch(1);
    row = new QHBoxLayout(LegendPanel);
    row->setContentsMargins(6, 1, 2, 1);
    row->setSpacing(2);
    text("Ellipse:");
    // The legend runs swatch, limit, swatch, limit, swatch, limit, swatch: four ellipse colours
    // and three SMA limits between them. Each of these can be clicked to edit it.
    for (int k = 0; k < 4; ++k) {
        EllipseShape[k] = new ClickLabel(LegendPanel, [this, k] { EllipseClick(k); });
        Swatch(EllipseShape[k], model_.colours.ellipse[k]);
        row->addWidget(EllipseShape[k]);
        if (k < 3) {
            SMA[k] = new ClickLabel(LegendPanel, [this, k] { SmaClick(k); });
            SMA[k]->setMinimumWidth(1);
            SMA[k]->setText(QString::fromLatin1(SmaCaption(model_.switches.sma_tags[k])));
            row->addWidget(SMA[k]);
        }
    }
    // Starts in the one-row arrangement, with the counts column taking the spare width.
    toolRows_->addWidget(ButtonPanel, 0, 0);
    toolRows_->addWidget(CountsPanel, 0, 1);
    toolRows_->addWidget(LegendPanel, 0, 2);
    toolRows_->setColumnStretch(1, 1);
    outer->addWidget(ToolBar);

    // The canvas gets all the height the toolbar and status bar leave.
    ImageBase = new TNetworkPlotCanvas(this);
    outer->addWidget(ImageBase, 1);

    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    statusRows_ = new QVBoxLayout(StatusBar);
    statusRows_->setContentsMargins(2, 1, 2, 1);
    statusRows_->setSpacing(0);
    // Panels 0 .. 5 show easting, northing, dE, dN, distance and bearing (see ImageMouseMove).
    // Panel 6 has no widest text, so its design width of 50 applies.
    const int widths[7] = {100, 100, 65, 65, 80, 80, 50};
    // Each panel is as wide as its design or as a full read-out of a
    // survey's figures, whichever is wider; panels that do not fit beside
    // each other go to further rows (ArrangeStatusBar), so a figure is
    // never cut. Only texts beyond such figures shorten, so that the window
    // still fits beside the main one.
    const char* widest[7] = {"E: -9999999.9",
                             "N: -9999999.9",
                             "dE: -99999.9",
                             "dN: -99999.9",
                             "Dist: 999999.9",
                             "Bearing: 359.9",
                             ""};
    // For example, if "E: -9999999.9" measures 92 px, the panel gets max(100, 92 + 8) = 100.
    for (int k = 0; k < 7; ++k) {
        const int text =
            StatusBar->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[k])) + 8;
        statusWidths_[k] = std::max(widths[k], text);
        StatusPanel[k] = new Gui::ElidedLabel(StatusBar, statusWidths_[k]);
        StatusPanel[k]->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    // Every signature is 0 or more, so -1 makes the first call lay out the rows.
    statusArrangement_ = -1;
    ArrangeStatusBar();
    outer->addWidget(StatusBar);
    // Covers the panels while it shows, as a status bar's message does,
    // so that the bar keeps its rows and the picture its box.
    progressText_ = new QLabel(StatusBar);
    progressText_->setObjectName(QStringLiteral("PreviewProgress"));
    progressText_->setAutoFillBackground(true);
    progressText_->setContentsMargins(4, 0, 4, 0);
    progressText_->hide();

    // A tooltip-type window that lets mouse input pass through, so the canvas keeps receiving
    // moves and clicks under it.
    HintWindow = new QLabel(this, Qt::ToolTip | Qt::WindowTransparentForInput);
    HintWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
    HintWindow->setFont(PlotFont(kPlotFontSize, 96));
    HintWindow->setStyleSheet(QStringLiteral("background: #ffffe1; color: black; padding: 1px"));
    HintWindow->hide();
}

// The model keeps each size times ten, so a size of 5 is stored as 50. SmaClick divides by ten to
// show it. sizes must hold three values.
void TNetworkPlot::SetSmaSizes(const int32_t sizes[3]) {
    for (int k = 0; k < 3; ++k) {
        model_.switches.sma_tags[k] = 10 * sizes[k];
        SMA[k]->setText(Ui::Latin1ToQString(SmaCaption(model_.switches.sma_tags[k])));
    }
}

// Only sets the button. The model reads it at the next DrawPlot.
void TNetworkPlot::SetSingleTransponder(bool on) {
    SingleRxBtn->setChecked(on);
}

// The window is disabled while reading. The index is prepared only after reading has ended, and
// then a redraw runs without a rebuild.
void TNetworkPlot::SetReading(bool reading) {
    model_.reading = reading;
    setEnabled(!reading);
    // The index being made reads the observations: the reading waits for it.
    model_.SurveyChanged();
    if (!reading)
        model_.PrepareIndex();
    DrawPlot(false);
}

// The box is at least 1 x 1 px, and the plot area is the box less 4 px (2 px each side), at least
// 1. In plain mode the picture is three boxes each way with the visible box in the middle cell.
// For example, a 400 x 300 canvas gives a 1188 x 888 picture with its box at (400, 300).
NetworkSurface TNetworkPlot::ScreenSurface() const {
    NetworkSurface s;
    const int bw = std::max(ImageBase->width(), 1), bh = std::max(ImageBase->height(), 1);
    s.page = paperStyle_;
    s.screen = true;
    s.box_width = bw;
    s.box_height = bh;
    const int32_t w = bw - 4 > 0 ? bw - 4 : 1, h = bh - 4 > 0 ? bh - 4 : 1;
    if (paperStyle_) {
        // The page as it prints: one box, frame, header and ticks in view.
        s.box_x = s.box_y = 0;
        s.page_width = s.plot_width = w;
        s.page_height = s.plot_height = h;
    } else {
        s.box_x = bw;
        s.box_y = bh;
        s.page_width = s.plot_width = 3 * w;
        s.page_height = s.plot_height = 3 * h;
    }
    s.title = title_;
    return s;
}

QPoint TNetworkPlot::PictureOrigin() const {
    // A page picture fills the box inside its border; the plain picture
    // shows its middle third.
    const QPoint rest =
        paperStyle_ ? QPoint(2, 2) : QPoint(-ImageBase->width(), -ImageBase->height());
    // panOffset_ is non-zero only while a pan drag is in progress, and it shifts the cached
    // picture without redrawing it.
    return rest + panOffset_;
}

// Does nothing if no redraw is pending or if a new busy scope opened before the queued call ran.
// The flags are cleared before drawing, so a request made during this draw is recorded again.
void TNetworkPlot::RunPendingRedraw() {
    if (!redrawPending_ || busy_.Active())
        return;
    const bool rebuild = rebuildPending_;
    redrawPending_ = rebuildPending_ = false;
    DrawPlot(rebuild);
}

// While busy, the request is only recorded. A rebuild asked during a pending preview or print is
// kept as a plain redraw, so it cannot open the preview again.
void TNetworkPlot::DrawPlot(bool rebuild) {
    if (busy_.Active()) {
        redrawPending_ = true;
        rebuildPending_ = rebuildPending_ || (rebuild && !previewing_ && !printing_);
        return;
    }
    // Holds busy_ for the whole draw, so DrawPlot calls reached from events handled during a
    // drawing aside are deferred, not nested.
    PlotBusy::Scope busy(busy_);
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    model_.switches.good = GoodBtn->isChecked();
    model_.switches.bad = BadBtn->isChecked();
    model_.switches.ellipses = EllipseBtn->isChecked();
    model_.switches.labels = PlotLabelsBtn->isChecked();
    model_.switches.single = SingleRxBtn->isChecked();
    model_.switches.true_scale = TrueScaleBtn->isChecked();
    // current_transponder is optional. Without it, the model keeps its last value.
    if (current_transponder)
        model_.current_transponder = current_transponder();
    // previewing_ is used up only by a rebuild request. The page is rendered and shown in a dialog
    // instead of the screen picture. A null page means the preview was dropped.
    if (rebuild && previewing_) {
        previewing_ = false;
        const QImage page = RenderPreviewPage();
        // A close asked while the page was drawn ends the preview.
        if (page.isNull())
            return;
        ++previewsOpened_;
        ShowPreviewDialog(this, page, preview);
        return;
    }
    const NetworkSurface s = ScreenSurface();
    // Kept as the default size for the preview and print pages.
    lastPlotWidth_ = s.plot_width;
    lastPlotHeight_ = s.plot_height;
    const int32_t ppi = SurfacePixelsPerInch(*this);
    // A large survey is drawn on a helper thread into the spare picture,
    // while the window goes on painting the last one; the two then change
    // places.
    const bool aside =
        model_.ObservationCount() >= draw_aside_from && QThread::currentThread() == thread();
    QImage& target = aside ? spare_ : picture_;
    // A new picture only when its size changes: the first touch of a fresh
    // picture of three boxes each way costs more than the whole drawing.
    if (target.width() != s.page_width || target.height() != s.page_height ||
        SurfacePixelsPerInch(target) != ppi)
        target = MakePlotImage(s.page_width, s.page_height, ppi);
    const QtTextMeasure measure(ppi);
    // The new picture is shown at its unshifted origin.
    if (aside) {
        DrawAside(s, measure, ppi);
        panOffset_ = QPoint();
        UpdateCounts();
        ImageBase->update();
        return;
    }
    panOffset_ = QPoint();
    // The display list is rebuilt for this surface and painted into picture_. The painter closes
    // before the canvas is asked to repaint.
    model_.Build(list_, s, measure);
    {
        QPainter p(&picture_);
        PaintDisplayList(p, list_, ppi);
    }
    UpdateCounts();
    ImageBase->update();
}

// The canvas keeps painting picture_ while the helper fills spare_. The swap after RunAside puts
// the new picture in front, and the old buffer is reused next time.
void TNetworkPlot::DrawAside(const NetworkSurface& s, const TextMeasure& measure, int32_t ppi) {
    RunAside([&] {
        model_.Build(list_, s, measure);
        QPainter p(&spare_);
        PaintDisplayList(p, list_, ppi);
    });
    picture_.swap(spare_);
}

// Runs work on a std::thread that borrows this frame's locals by reference, so the thread is
// joined before they go out of scope. The release and acquire on done make the thread's writes
// visible here. An exception in work is carried back and rethrown on the calling thread after the
// join. drawingAside_ tells closeEvent that a drawing is in progress.
void TNetworkPlot::RunAside(const std::function<void()>& work, const std::function<void()>& tick) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    drawingAside_ = true;
    std::thread drawer([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    });
    // Painting and timers go on meanwhile; clicks and keys wait, so nothing
    // the drawing reads is changed from here. A redraw asked meanwhile is
    // kept for when this one ends.
    do {
        // Posted events are sent, then other events run for up to 20 ms, with user input excluded.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kDrawAsideEventsMs);
        if (tick)
            tick();
        // A short sleep keeps the loop from spinning while the helper works.
        if (!done.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!done.load(std::memory_order_acquire));
    drawer.join();
    drawingAside_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Counts come from the model's last build.
void TNetworkPlot::UpdateCounts() {
    NumVisNodes->setText(QString::number(model_.VisibleReceivers()));
    NumGoodObs->setText(QString::number(model_.GoodCount()));
    NumBadObs->setText(QString::number(model_.BadCount()));
}

// The page is sized from the printer, the screen and the last screen plot, or from three canvas
// boxes each way when nothing has been drawn yet (size 0).
QImage TNetworkPlot::RenderPreviewPage() {
    const PreviewPage pp = PlotPreviewPage(
        *printer_, ScreenRect(), lastPlotWidth_ ? lastPlotWidth_ : 3 * ImageBase->width(),
        lastPlotHeight_ ? lastPlotHeight_ : 3 * ImageBase->height());
    QImage page = MakePlotImage(pp.sizes.page_width, pp.sizes.page_height, pp.pixels_per_inch);
    // A large survey's page is drawn as its screen picture is, beside the
    // window's events, telling in the status bar how far it is.
    if (model_.ObservationCount() >= draw_aside_from && QThread::currentThread() == thread() &&
        !drawingAside_) {
        // Tells closeEvent that a close should stop this page instead of leaving it to run on.
        previewAside_ = true;
        // Until the build finishes, PreviewPercent shows 0.
        pageBuilt_ = false;
        // Cleared before the page is told built, so that no count of an
        // earlier page is shown.
        previewProgress_.stop = false;
        previewProgress_.done = previewProgress_.total = 0;
        ShowPreviewProgress(0);
        // Clears the flag and hides the progress text on every way out, including an exception
        // rethrown by RunAside.
        const auto tidy = qScopeGuard([this] {
            previewAside_ = false;
            ShowPreviewProgress(-1);
        });
        // The tick updates the percentage each time the event loop pass ends.
        RunAside(
            [&] {
                QPainter p(&page);
                PaintPage(p, pp.sizes, pp.pixels_per_inch, false, &previewProgress_);
            },
            [this] { ShowPreviewProgress(PreviewPercent()); });
        // A close asked meanwhile drops the page and closes the window from
        // the event loop, once the caller that drew is done.
        if (previewProgress_.stop) {
            // A null page is returned, which DrawPlot takes as a dropped preview. The close runs
            // later from the event loop, after the caller that drew has returned.
            QTimer::singleShot(0, this, [this] { close(); });
            return {};
        }
    } else {
        // Small surveys, nested calls and other threads draw the page directly.
        QPainter p(&page);
        PaintPage(p, pp.sizes, pp.pixels_per_inch, false);
    }
    return page;
}

// Returns 0 until the page is built, then 25 + 75 x done / total. For example, 30 of 120 gives 25
// + 2250 / 120 = 43. With a total of 0 it stays at 25, and done is capped at total, so 100 is the
// most.
int TNetworkPlot::PreviewPercent() const {
    // Building the page takes the first part of the way, painting it the
    // rest.
    constexpr std::size_t kBuildShare = 25;
    if (!pageBuilt_.load(std::memory_order_acquire))
        return 0;
    const std::size_t total = previewProgress_.total.load(std::memory_order_relaxed);
    const std::size_t done = previewProgress_.done.load(std::memory_order_relaxed);
    return static_cast<int>(kBuildShare +
                            (total ? (100 - kBuildShare) * std::min(done, total) / total : 0));
}

// A negative percent hides the text. The same percent while the text is already visible does
// nothing, which avoids needless repaints.
void TNetworkPlot::ShowPreviewProgress(int percent) {
    if (percent < 0) {
        shownPercent_ = -1;
        progressText_->hide();
        return;
    }
    if (percent == shownPercent_ && progressText_->isVisible())
        return;
    shownPercent_ = percent;
    // Covers the whole status bar and is raised above the panels.
    progressText_->setGeometry(StatusBar->rect());
    progressText_->setText(QStringLiteral("Preview... %1%").arg(percent));
    progressText_->show();
    progressText_->raise();
}

// Builds a list of its own, so the screen's list_ stays untouched. With progress, pageBuilt_ is
// set between building and painting, which is where the percentage moves from 0 to 25.
void TNetworkPlot::PaintPage(QPainter& painter, const PageSizes& sizes, int32_t ppi, bool printing,
                             PaintProgress* progress) {
    NetworkSurface s;
    s.page = true;
    s.printing = printing;
    s.screen = false;
    s.page_width = sizes.page_width;
    s.page_height = sizes.page_height;
    s.plot_width = sizes.plot_width;
    s.plot_height = sizes.plot_height;
    s.title = title_;
    const QtTextMeasure measure(ppi);
    DisplayList list;
    model_.Build(list, s, measure);
    if (!progress) {
        PaintDisplayList(painter, list, ppi);
        return;
    }
    pageBuilt_.store(true, std::memory_order_release);
    PaintDisplayList(painter, list, ppi, progress);
}

// The busy scope defers screen redraws until printing ends.
bool TNetworkPlot::PrintOn(QPrinter& printer) {
    PlotBusy::Scope busy(busy_);
    return PrintPlotPage(printer, title_, lastPlotWidth_, lastPlotHeight_,
                         [this](QPainter& painter, const PageSizes& sizes, int32_t ppi) {
                             PaintPage(painter, sizes, ppi, true);
                         });
}

// Saves the current screen picture as it is, which is the page when paper style is on.
bool TNetworkPlot::SavePicture(const std::string& path) {
    return SavePlotBitmap(picture_, path);
}

// good_last records whether good or bad observations were switched on most recently.
void TNetworkPlot::PlotBtnClick(QToolButton* sender) {
    if (sender == GoodBtn && GoodBtn->isChecked())
        model_.switches.good_last = 1;
    if (sender == BadBtn && BadBtn->isChecked())
        model_.switches.good_last = 0;
    // A full redraw: the page header and ticks stay.
    DrawPlot(false);
}

// Each time labels are switched on, their offsets rotate first.
void TNetworkPlot::PlotLabelsBtnClick() {
    if (PlotLabelsBtn->isChecked())
        model_.RotateLabelOffsets();
    DrawPlot(false);
}

// The size is always stored. The picture is redrawn only if labels are shown.
void TNetworkPlot::LabelSizeClick(int step) {
    model_.switches.label_size = StepLabelSize(model_.switches.label_size, step);
    if (PlotLabelsBtn->isChecked())
        DrawPlot(false);
}

// The dialog runs inside a busy scope, so redraws asked while it is open wait until it closes. A
// cancelled dialog returns an invalid colour, which leaves the colour unchanged and returns false.
bool TNetworkPlot::ChooseColour(TColor& colour) {
    QColor chosen;
    {
        PlotBusy::Scope busy(busy_);
        chosen = QColorDialog::getColor(ColourToQColor(colour), this);
    }
    if (!chosen.isValid())
        return false;
    colour = QColorToColour(chosen);
    return true;
}

void TNetworkPlot::ColourClick(TColor* colour) {
    if (!ChooseColour(*colour))
        return;
    DrawPlot(false);
}

// The legend swatch is repainted in the new colour before the plot is redrawn.
void TNetworkPlot::EllipseClick(int k) {
    if (!ChooseColour(model_.colours.ellipse[k]))
        return;
    Swatch(EllipseShape[k], model_.colours.ellipse[k]);
    DrawPlot(false);
}

// The dialog offers tag / 10, so tag 50 shows as 5. Any message from parsing is shown as a
// warning, and the tag changes only when the parse reports a change. The sma_size mirror, when
// set, is rewritten with all three sizes either way.
void TNetworkPlot::SmaClick(int k) {
    std::string answer;
    {
        PlotBusy::Scope busy(busy_);
        answer = ShowInputDialog("Set SMA Threshold", "Threshold",
                                 std::to_string(model_.switches.sma_tags[k] / 10), false);
    }
    const SmaAnswer a = ParseSmaThreshold(answer, k, model_.switches.sma_tags);
    if (!a.message.empty())
        WarningBox(a.message);
    if (a.changed) {
        model_.switches.sma_tags[k] = a.tag;
        SMA[k]->setText(Ui::Latin1ToQString(a.caption));
        DrawPlot(false);
    }
    if (sma_size)
        for (int j = 0; j < 3; ++j)
            sma_size[j] = model_.switches.sma_tags[j] / 10;
}

// due is elapsed / 10 + 1, so the call from zoomPress (0 ms) does one step, and at 35 ms four
// steps are due in total. At most 1000 steps are taken per press. The plot is redrawn only if a
// step changed the view.
void TNetworkPlot::ZoomTimerTick() {
    // Steps follow the time the button is held, one per 10 ms, however
    // long a redraw takes.
    const qint64 due = zoomClock_->isValid() ? zoomClock_->elapsed() / 10 + 1 : 1;
    bool changed = false;
    for (; zoomDone_ < due && zoomDone_ < 1000; ++zoomDone_)
        changed = model_.ZoomStep(zoomStep_) || changed;
    if (changed)
        DrawPlot(false);
}

// The picture is rebuilt only if the view was fixed before the extents were applied.
void TNetworkPlot::ZoomExtentsClick() {
    const bool wasFixed = model_.View().fixed;
    model_.ZoomExtents();
    // A window not shown yet is drawn as it is shown, at its laid-out size.
    if (!shown_)
        return;
    DrawPlot(wasFixed);
}

// Save is enabled only in paper style, and a caption is asked for only when paper style is
// switched on.
void TNetworkPlot::SavePreviewClick() {
    paperStyle_ = SavePreview->isChecked();
    Save->setEnabled(paperStyle_);
    if (paperStyle_)
        title_ = AskPlotTitle(busy_, "Network Caption");
    DrawPlot(true);
}

void TNetworkPlot::SaveClick() {
    if (const auto path = AskBitmapPath(busy_, this))
        SavePicture(*path);
}

void TNetworkPlot::PreviewClick() {
    title_ = AskPlotTitle(busy_, "Network Caption");
    ShowPreview();
}

// The flag is used up by the DrawPlot(true) that follows, which shows the preview instead of a
// screen picture.
void TNetworkPlot::ShowPreview() {
    previewing_ = true;
    DrawPlot(true);
}

// Setting the action's check does not emit triggered, so SavePreviewClick does not run and no
// caption is asked for.
void TNetworkPlot::SetPaperStyle(bool on, const std::string& title) {
    SavePreview->setChecked(on);
    paperStyle_ = on;
    Save->setEnabled(on);
    title_ = title;
    DrawPlot(true);
}

// Without a project_path callback, an empty string is passed as the project path.
void TNetworkPlot::PrintClick() {
    title_ = AskPlotTitle(busy_, "Print Caption");
    PrintPlotToChosen(busy_, *printer_, this,
                      PlotPdfPath(project_path ? project_path() : std::string(), "NetworkPlot"),
                      [this](QPrinter& printer) { return PrintOn(printer); });
}

void TNetworkPlot::PrinterSetupClick() {
    PlotPrinterSetup(busy_, *printer_, this);
}

// The hint is at least as wide as r and as tall as its text, and it is moved inside the work area
// of the screen it would show on.
void TNetworkPlot::ShowHint(const HintRect& r, const std::string& text) {
    HintWindow->setText(Ui::Latin1ToQString(text));
    HintWindow->adjustSize();
    const QRect wanted(r.left, r.top, std::max(r.right - r.left, HintWindow->width()),
                       HintWindow->height());
    HintWindow->setGeometry(Gui::FitInside(wanted, Gui::WorkAreaFor(wanted)));
    HintWindow->show();
}

// HintWindow is tested because event() and leaveEvent may call this before it exists.
void TNetworkPlot::HideHint() {
    if (HintWindow)
        HintWindow->hide();
    hintShowing_ = false;
}

// A modal dialog or hiding the window removes any hint.
bool TNetworkPlot::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::Hide)
        HideHint();
    return QWidget::event(event);
}

// A non-left button starts a measuring line. A left press on empty ground starts a pan or a zoom
// box, depending on PanBtn. A left press on items shows a click hint.
void TNetworkPlot::ImageMouseDown(Qt::MouseButton button, int x, int y, const QPoint& global) {
    dragStart_ = dragEnd_ = QPoint(x, y);
    if (button != Qt::LeftButton) {
        measuring_ = true;
        return;
    }
    if (hits_.Empty()) {
        if (PanBtn->isChecked()) {
            panning_ = true;
            setCursor(Qt::SizeAllCursor);
        } else {
            zoomBand_ = true;
        }
        return;
    }
    // Repeated clicks on the same hits step through them in turn.
    const ClickHintCycle::Pick pick = hintCycle_.Next(hits_);
    const QtTextMeasure measure(SurfacePixelsPerInch(*this));
    HintText h;
    if (pick.kind == ClickHintCycle::Kind::Source)
        h = model_.SourceHintText(pick.record, measure);
    else if (pick.kind == ClickHintCycle::Kind::Observation)
        h = model_.ObservationHintText(pick.record, measure);
    else
        h = model_.ReceiverHintText(pick.record, measure);
    ShowHint(ClickHintRect(global.x(), global.y(), h.width, measure.TextHeight("1", kPlotFontSize),
                           h.lines, ScreenRect().width()),
             h.text);
    // The hint stays until the mouse is released; hover hints pause meanwhile.
    hintShowing_ = true;
    // The main window decides whether a running computation lets the
    // transponder be selected.
    if (pick.kind == ClickHintCycle::Kind::Transponder && observer)
        observer->TransponderPicked(pick.record);
}

void TNetworkPlot::ImageMouseMove(int x, int y, bool shift, const QPoint& global) {
    // Without shift, the offset comes to equal the pointer's move since the press. For example, a
    // press at x 100 followed by a move to 130 gives 30. The next move to canvas 140 reads x = 110
    // (because the origin now includes 30), so the offset becomes 110 - 100 + 30 = 40.
    if (panning_) {
        if (!shift) {
            panOffset_ = QPoint(x, y) - dragStart_ + panOffset_;
            ImageBase->update();
        } else if (y != dragStart_.y()) {
            // With shift, each vertical move zooms one 100 step, and the start point moves with
            // the pointer.
            model_.ZoomStep(y < dragStart_.y() ? -100 : 100);
            dragStart_ = QPoint(x, y);
            DrawPlot(false);
        }
        return;
    }
    StatusPanel[0]->setText(Ui::Latin1ToQString(model_.EastingText(x, y)));
    StatusPanel[1]->setText(Ui::Latin1ToQString(model_.NorthingText(x, y)));
    // Hits are cleared on every move and looked up again only when neither a zoom box nor a click
    // hint is active. The next press acts on what was found here.
    hits_ = NetworkHits();
    if (!zoomBand_ && !hintShowing_) {
        hits_ = model_.HitTest(x, y);
        if (hits_.Empty()) {
            HintWindow->hide();
        } else {
            const QtTextMeasure measure(SurfacePixelsPerInch(*this));
            const int sw = ScreenRect().width();
            // Hover text is limited to the screen width less 200 px.
            const HintText h = model_.HoverText(hits_, measure, sw - 200);
            ShowHint(HoverHintRect(global.x(), global.y(), h.width,
                                   measure.TextHeight("X", kPlotFontSize), h.lines, sw),
                     h.text);
        }
    }
    if (zoomBand_ || measuring_) {
        dragEnd_ = QPoint(x, y);
        ImageBase->update();
    }
    // The read-outs are relative to the press point, in picture pixels.
    if (measuring_) {
        const MeasureTexts t = model_.Measure(x - dragStart_.x(), y - dragStart_.y());
        StatusPanel[2]->setText(Ui::Latin1ToQString(t.de));
        StatusPanel[3]->setText(Ui::Latin1ToQString(t.dn));
        StatusPanel[4]->setText(Ui::Latin1ToQString(t.dist));
        StatusPanel[5]->setText(Ui::Latin1ToQString(t.bearing));
    }
}

// The click hint always closes on release.
void TNetworkPlot::ImageMouseUp(int x, int y) {
    if (hintShowing_) {
        HintWindow->hide();
        hintShowing_ = false;
    }
    if (panning_) {
        panning_ = false;
        unsetCursor();
        const QPoint moved = panOffset_;
        // The offset is cleared before Pan, so the rebuilt picture draws the moved view unshifted.
        // If the model reports no change, the picture is only repainted at its old origin.
        panOffset_ = QPoint();
        if (model_.Pan(moved.x(), moved.y()))
            DrawPlot(true);
        else
            ImageBase->update();
    } else if (zoomBand_) {
        zoomBand_ = false;
        ImageBase->update();
        // The box is taken in picture coordinates from the press point to the release point.
        if (model_.ZoomRectangle(dragStart_.x(), dragStart_.y(), x, y))
            DrawPlot(true);
    } else if (measuring_) {
        measuring_ = false;
        ImageBase->update();
    }
}

void TNetworkPlot::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Every move is recorded, also of a window moved without being focused.
    if (isVisible())
        StoreWindowPlacement(*this, placement_);
}

// Returns true only if the arrangement changed. Rows 1, 2 and 3 are that many lines, and 4 is the
// two-line case with the counts and legend sharing the second line.
bool TNetworkPlot::ArrangeToolBar() {
    // Counts are taken at seven digits, so a run's growing counts never
    // push them off a row that had room when it began.
    const int reserve = NumGoodObs->fontMetrics().horizontalAdvance(QStringLiteral("8888888"));
    int counts = CountsPanel->sizeHint().width();
    for (const QLabel* count : {NumVisNodes, NumGoodObs, NumBadObs})
        counts += std::max(0, reserve - count->sizeHint().width());
    const int buttons = ButtonPanel->sizeHint().width(), legend = LegendPanel->sizeHint().width();
    // One row; the counts below the buttons and legend; the counts and the
    // legend below the buttons; or each on a row of its own, so that the
    // legend's class limits are read whole.
    int rows = 3;
    // For example, at width 900 with buttons 350, counts 300 and legend 260, one row needs 910,
    // but buttons + legend = 610 fits, so rows = 2.
    if (buttons + counts + legend <= width())
        rows = 1;
    else if (buttons + legend <= width())
        rows = 2;
    else if (counts + legend <= width())
        rows = 4;
    if (rows == toolRowsMode_)
        return false;
    toolRowsMode_ = rows;
    // ButtonPanel stays at (0, 0). The other two panels are placed again.
    toolRows_->removeWidget(CountsPanel);
    toolRows_->removeWidget(LegendPanel);
    switch (rows) {
    case 1:
        toolRows_->addWidget(CountsPanel, 0, 1);
        toolRows_->addWidget(LegendPanel, 0, 2);
        break;
    case 2:
        toolRows_->addWidget(LegendPanel, 0, 2);
        toolRows_->addWidget(CountsPanel, 1, 0, 1, 3);
        break;
    case 4:
        toolRows_->addWidget(CountsPanel, 1, 0, 1, 2);
        toolRows_->addWidget(LegendPanel, 1, 2);
        break;
    default:
        toolRows_->addWidget(CountsPanel, 1, 0, 1, 3);
        toolRows_->addWidget(LegendPanel, 2, 0, 1, 3, Qt::AlignLeft);
        break;
    }
    const int lines = rows == 4 ? 2 : rows;
    // For example, three lines are 30 + 2 x 26 = 82 px high.
    ToolBar->setFixedHeight(kToolRowHeight + (lines - 1) * (kToolRowHeight - 4));
    // The window layout is applied now, so the canvas has its new size before any redraw that
    // follows.
    if (QLayout* l = layout())
        l->activate();
    return true;
}

// Wraps the panels greedily in order. The first panel of a row never wraps, even when it is wider
// than the room available.
bool TNetworkPlot::ArrangeStatusBar() {
    // Panels in order, a new row where the next does not fit.
    const QMargins margins = statusRows_->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    constexpr int kGap = 4;
    std::vector<int> rowOf(7, 0);
    int row = 0, used = 0;
    for (int k = 0; k < 7; ++k) {
        const int need = statusWidths_[k] + (used > 0 ? kGap : 0);
        if (used > 0 && used + need > room) {
            ++row;
            used = 0;
        }
        used += statusWidths_[k] + (used > 0 ? kGap : 0);
        rowOf[static_cast<std::size_t>(k)] = row;
    }
    const int rows = row + 1;
    // Each panel's row is one base-8 digit. With room 400 and the design widths, the rows are
    // 0,0,0,0,1,1,1, giving 64 + 8 + 1 = 73. The same signature means no rebuild.
    int signature = 0;
    for (int k = 0; k < 7; ++k)
        signature = signature * 8 + rowOf[static_cast<std::size_t>(k)];
    if (signature == statusArrangement_)
        return false;
    statusArrangement_ = signature;
    // Fresh row layouts; the panels stay children of the status bar.
    while (QLayoutItem* item = statusRows_->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0))
                delete inner;
        }
        delete item;
    }
    // Each row ends in a stretch, so its panels sit at the left.
    for (int r = 0; r < rows; ++r) {
        auto* line = new QHBoxLayout();
        line->setSpacing(kGap);
        for (int k = 0; k < 7; ++k)
            if (rowOf[static_cast<std::size_t>(k)] == r)
                line->addWidget(StatusPanel[k]);
        line->addStretch(1);
        statusRows_->addLayout(line);
    }
    // The bar's height follows its rows now, not at a later layout pass:
    // the caller sizes the picture from the box that is left.
    statusRows_->activate();
    StatusBar->setFixedHeight(statusRows_->sizeHint().height());
    if (QLayout* l = layout())
        l->activate();
    return true;
}

// The placement is stored, the bars are rearranged, and the progress text keeps covering the bar.
// Once the window has been shown, each resize rebuilds the picture for the new box.
void TNetworkPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        StoreWindowPlacement(*this, placement_);
    ArrangeToolBar();
    ArrangeStatusBar();
    if (progressText_->isVisible())
        progressText_->setGeometry(StatusBar->rect());
    // Only sizes after the first picture count; the window manager's first
    // resize comes after it and is as real as any later one.
    if (!shown_)
        return;
    DrawPlot(true);
}

// The first show arranges the bars and draws the picture. Later shows keep the picture they have.
void TNetworkPlot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ArrangeToolBar();
        ArrangeStatusBar();
        DrawPlot(true);
    }
}

void TNetworkPlot::closeEvent(QCloseEvent* event) {
    // The window manager's close is no user input: it can come while a
    // picture is drawn, whose caller still uses this window.
    if (drawingAside_) {
        // A preview's page being drawn is dropped and the window closed
        // once the drawing has ended; a screen picture's caller keeps the
        // window open.
        if (previewAside_)
            previewProgress_.stop = true;
        // While a drawing is in progress the window stays open. A preview ends through
        // previewProgress_.stop and RenderPreviewPage's queued close.
        event->ignore();
        return;
    }
    zoomTimer_->stop();
    HintWindow->hide();
    StoreWindowPlacement(*this, placement_);
    // on_closed is optional. Once the base accepts the close, WA_DeleteOnClose deletes the window.
    if (on_closed)
        on_closed();
    QWidget::closeEvent(event);
}

void TNetworkPlot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // On losing activation, the hint is hidden and the placement stored.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        HideHint();
        StoreWindowPlacement(*this, placement_);
    }
}

// ---- Canvas

TNetworkPlotCanvas::TNetworkPlotCanvas(TNetworkPlot* plot) : QWidget(plot), plot_(plot) {
    setObjectName(QStringLiteral("ImageBase"));
    // paintEvent covers the whole canvas, so Qt does not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setMinimumSize(40, 40);
}

// Canvas point to picture point. In plain mode the origin is negative, so x grows by the canvas
// width.
QPoint TNetworkPlotCanvas::ToPicture(const QPoint& p) const {
    return p - plot_->PictureOrigin();
}

void TNetworkPlotCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black shows wherever a shifted picture leaves part of the canvas uncovered.
    p.fillRect(rect(), Qt::black);
    const QPoint origin = plot_->PictureOrigin();
    p.drawImage(origin, plot_->picture_);
    // Overlays on the cached picture: nothing of them stays after a redraw.
    if (plot_->zoomBand_ || plot_->measuring_) {
        // A dashed rectangle shows a zoom box, and a solid line shows a measurement. Both ends are
        // in picture coordinates and are shifted by the origin.
        QPen pen(QColor(0x80, 0x80, 0x80));
        pen.setStyle(plot_->zoomBand_ ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        const QPoint a = plot_->dragStart_ + origin, b = plot_->dragEnd_ + origin;
        if (plot_->zoomBand_)
            p.drawRect(QRect(a, b).normalized());
        else
            p.drawLine(a, b);
    }
}

void TNetworkPlotCanvas::mousePressEvent(QMouseEvent* e) {
    // Every mouse event is converted to picture coordinates before it reaches the plot. The global
    // position is used to place hints.
    const QPoint p = ToPicture(e->position().toPoint());
    plot_->ImageMouseDown(e->button(), p.x(), p.y(), e->globalPosition().toPoint());
}

void TNetworkPlotCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = ToPicture(e->position().toPoint());
    plot_->ImageMouseMove(p.x(), p.y(), e->modifiers() & Qt::ShiftModifier,
                          e->globalPosition().toPoint());
}

void TNetworkPlotCanvas::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = ToPicture(e->position().toPoint());
    plot_->ImageMouseUp(p.x(), p.y());
}

void TNetworkPlotCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving the canvas hides any hint.
    plot_->HideHint();
}
